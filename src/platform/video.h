// The host side of the emulated PC: SDL3 window, renderer, the streaming texture that shows the
// visible EGA page, the audio stream, the 70 Hz tick waits and the close request.
#pragma once

#include "platform/types.h"

inline constexpr u32 present_rate_hz = 70;
inline constexpr u64 frame_period_ns = 1000000000ull / present_rate_hz;  // 14285714

extern bool presentation_enabled;
extern u64 last_present_ns;
// Number of frames actually presented since start; for tests and measurements.
extern u64 presented_frame_count;

// How the window shows the screen and how loud the speaker plays; the host sets them from the
// configuration before platform_start. None of them changes the game.
struct presentation_settings {
    bool fullscreen = false;       // start in full screen (Alt+Enter switches at any moment)
    bool integer_scaling = false;  // enlarge by whole multiples only
    bool classic_aspect = false;   // show the 320x200 screen as 320x240 (4:3) instead of 8:5
    u8 volume = 100;               // percent of the speaker's full output
    // The key held for fast-forward (an SDL scancode; 0 for none): while it is held the game's
    // clock runs eight times as fast and the speaker is silent. The game never sees this key.
    u32 fast_forward_scancode = 67;  // F10
};
extern presentation_settings presentation;
// For tests of the window's pixels: false makes every presentation scale through SDL (the window's
// pixels must be the same either way), and true presents on SDL's dummy video driver too (set
// before platform_start), whose window then holds the drawn pixels.
extern bool enlarge_by_whole_factors;
extern bool present_on_dummy_video;

// Called after each presentation of a changed screen, with the visible page and palette as they
// were presented (the video renderer takes its frames from here); null otherwise.
extern void (*frame_presented_hook)();

bool platform_start();
void platform_shutdown();
bool platform_is_open();
void present_frame(bool force);
void present_frame_paced();
void poll_quit();
// Asks the host for its events, unless it was asked less than 1 ms ago on the real clock: the
// game looks for keys and close requests several times in a tick, and each look asks the display
// server. (Events pushed by the program itself are queued at once and need no pump.)
void pump_events();
// A wait for events (clock_wait_event_ns) has just asked the host for its events on its way out:
// the next pump_events within 1 ms need not ask again. The title music's loop wakes some 70 times
// a second, and each pump asks the display server several times.
void events_pumped_by_wait();
void set_graphics_mode();
void set_text_mode();
void wait_ticks(u16 n);
// Nanoseconds until a waiting loop has something to do when no event comes: the next timer
// interrupt, or the end of the frame period when the screen (or the window) changed and is not
// presented yet. u64 max when nothing is due: a still screen waits for events alone.
u64 ns_until_service_due();
void console_char_out(u8 byte);

// The 16 colours (bytes R, G, B, A in memory) that the palette registers currently show.
void build_colour_table(u32 colours[16]);
// The RGBA colour of one 6-bit palette register value on the 200-line monitor.
u32 palette_register_rgba(u8 value);
// Converts the visible page through the palette into 320x200 pixels, row-major.
void convert_visible_page(u32* pixels);
