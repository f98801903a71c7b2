#include "platform/clock.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstring>

namespace {
bool virtual_mode = false;
u64 virtual_now = 0;
clock_advance_hook advance_hook = nullptr;

// How fast the game's time runs against the wall clock (1, or fast_forward_rate).
std::atomic<u32> time_rate{1};
// The real clock: the game's time is game_anchor + (wall - wall_anchor) x rate, both anchors taken
// when the rate last changed, so the game's time never jumps or goes back.
u64 game_anchor_ns = 0;
u64 wall_anchor_ns = 0;
// The virtual clock's wall time, and the part of a wall nanosecond not yet counted.
u64 virtual_wall = 0;
u64 virtual_wall_frac = 0;
// The event that ends a wait on the real clock when the rate changes (0 until registered).
Uint32 rate_change_event_type = 0;

void move_virtual_time(u64 ns) {
    virtual_now += ns;
    const u64 rate = time_rate.load(std::memory_order_relaxed);
    const u64 total = ns + virtual_wall_frac;
    virtual_wall += total / rate;
    virtual_wall_frac = total % rate;
    if (advance_hook != nullptr) advance_hook(virtual_now);
}

u64 real_game_now() {
    const u64 wall = SDL_GetTicksNS();
    return game_anchor_ns + (wall - wall_anchor_ns) * time_rate.load(std::memory_order_relaxed);
}

// Wall nanoseconds for ns of the game's time, rounded up so a short sleep still sleeps.
u64 wall_for(u64 ns) {
    const u64 rate = time_rate.load(std::memory_order_relaxed);
    return (ns + rate - 1) / rate;
}

bool event_waiting() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) > 0;
}
}  // namespace

u64 clock_now_ns() {
    return virtual_mode ? virtual_now : real_game_now();
}

u64 clock_wall_ns() {
    return virtual_mode ? virtual_wall : SDL_GetTicksNS();
}

void clock_set_fast_forward(bool on) {
    const u32 rate = on ? fast_forward_rate : 1;
    if (time_rate.load() == rate) return;
    if (!virtual_mode) {
        game_anchor_ns = real_game_now();
        wall_anchor_ns = SDL_GetTicksNS();
    }
    virtual_wall_frac = 0;  // below one wall nanosecond
    time_rate.store(rate);
    // A wait in progress was reckoned at the old rate (the logo's, of up to ten seconds, would run
    // on at it): an event ends it, and the game reckons the rest of its wait at the new rate.
    if (virtual_mode || SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
    if (rate_change_event_type == 0) rate_change_event_type = SDL_RegisterEvents(1);
    if (rate_change_event_type == 0) return;
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = rate_change_event_type;
    SDL_PushEvent(&event);
}

bool clock_fast_forward() {
    return time_rate.load(std::memory_order_relaxed) != 1;
}

void clock_sleep_ns(u64 ns) {
    if (virtual_mode) {
        move_virtual_time(ns);
        return;
    }
    SDL_DelayNS(wall_for(ns));
}

bool clock_wait_event_ns(u64 timeout_ns) {
    if (virtual_mode) {
        if (event_waiting()) return true;
        move_virtual_time(timeout_ns);
        return event_waiting();
    }
    // SDL waits for events in whole milliseconds. At the game's own speed a wait is rounded up to
    // them, one wake-up a wait (the still screens' cost); during fast-forward a millisecond of the
    // game's time is an eighth of one, so the whole ones are waited and the rest is slept after
    // them, and a wait lasts the game's time it was asked for at either rate.
    const u64 wall = wall_for(timeout_ns);
    if (time_rate.load(std::memory_order_relaxed) == 1) {
        const u64 whole = (wall + 999999) / 1000000;
        return SDL_WaitEventTimeout(nullptr,
                                    static_cast<Sint32>(whole > 0x7FFFFFFF ? 0x7FFFFFFF : whole));
    }
    const u64 ms = wall / 1000000;
    if (ms > 0x7FFFFFFF) return SDL_WaitEventTimeout(nullptr, 0x7FFFFFFF);
    const u64 start = SDL_GetTicksNS();
    if (ms > 0 ? SDL_WaitEventTimeout(nullptr, static_cast<Sint32>(ms)) : event_waiting()) {
        return true;
    }
    const u64 waited = SDL_GetTicksNS() - start;
    if (waited >= wall) return false;
    SDL_DelayNS(wall - waited);
    return event_waiting();
}

void clock_use_virtual(u64 start_ns) {
    virtual_mode = true;
    virtual_now = start_ns;
    virtual_wall = start_ns;
    virtual_wall_frac = 0;
}

void clock_use_real() {
    // The real clock goes on from the game's time where it stands on the wall clock now.
    virtual_mode = false;
    advance_hook = nullptr;
    game_anchor_ns = SDL_GetTicksNS();
    wall_anchor_ns = game_anchor_ns;
    time_rate.store(1);
}

bool clock_is_virtual() {
    return virtual_mode;
}

void clock_advance_virtual(u64 ns) {
    if (virtual_mode) move_virtual_time(ns);
}

void clock_set_advance_hook(clock_advance_hook hook) {
    advance_hook = hook;
}
