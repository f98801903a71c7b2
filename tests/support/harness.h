// The headless test harness: the real platform on SDL's dummy drivers, a virtual clock, injected
// SDL events, screen capture and a small driver that feeds keys at given ticks.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/types.h"

// Starts the platform on the dummy drivers with the virtual clock. The game's video memory and
// palette are cleared so every test starts from the same screen.
void harness_start();
// Shuts the platform down and returns to the real clock.
void harness_stop();

// RAII form for tests.
struct harness_session {
    harness_session() { harness_start(); }
    ~harness_session() { harness_stop(); }
    harness_session(const harness_session&) = delete;
    harness_session& operator=(const harness_session&) = delete;
};

// Pushes a real SDL key-down event (so the game's key mapping runs on it).
void inject_key(SDL_Keycode key, SDL_Scancode scancode, SDL_Keymod mod = SDL_KMOD_NONE,
                bool repeat = false);
// Pushes a key-down for a printable character (letters, digits, space, Return, Escape).
void inject_char(char c);
// Pushes a quit request, as closing the window does.
void inject_quit();

// Schedules an event to be pushed when the virtual clock reaches the given tick (1/70 s after the
// moment of scheduling counts as tick 1).
void schedule_char_at_tick(u32 tick, char c);
void schedule_quit_at_tick(u32 tick);
void clear_schedule();
// Ticks of virtual time since the harness started.
u32 harness_ticks();

struct screen_capture {
    std::array<u8, 320 * 200> colour{};  // colour numbers 0-15
    std::array<u32, 320 * 200> rgba{};   // through the palette, bytes R, G, B, A
    u8 at(int x, int y) const { return colour[static_cast<size_t>(y * 320 + x)]; }
    u32 rgba_at(int x, int y) const { return rgba[static_cast<size_t>(y * 320 + x)]; }
    // FNV-1a over colour numbers and RGB: stable across runs and builds.
    u64 hash() const;
    // Writes a PNG for people to look at; returns false on failure.
    bool write_png(const std::string& path) const;
};

// The visible page as the player sees it.
screen_capture capture_screen();

// Writes a capture to $IRV_TEST_ARTIFACTS/<name>.png when that variable is set (for humans).
void save_capture_artifact(const screen_capture& capture, const std::string& name);

// RGBA value for an (r, g, b) triple as the capture stores it.
constexpr u32 rgba(u32 r, u32 g, u32 b) {
    return r | (g << 8) | (b << 16) | 0xFF000000u;
}
