/*
 * Serves time, sleeps and waits from SDL's clock or, in virtual mode, from a counter that sleeps
 * and waits push forward, running a hook that may queue input.
 */
#include "platform/clock.h"

#include <SDL3/SDL.h>

namespace {
bool virtual_mode = false;
u64 virtual_now = 0;
clock_advance_hook advance_hook = nullptr;

void move_virtual_time(u64 ns) {
    // Time moves before the hook runs, so a hook calling clock_now_ns sees the new time.
    virtual_now += ns;
    if (advance_hook != nullptr) advance_hook(virtual_now);
}

bool event_waiting() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) > 0;
}
}  // namespace

u64 clock_now_ns() {
    return virtual_mode ? virtual_now : SDL_GetTicksNS();
}

void clock_sleep_ns(u64 ns) {
    if (virtual_mode) {
        move_virtual_time(ns);
        return;
    }
    SDL_DelayNS(ns);
}

bool clock_wait_event_ns(u64 timeout_ns) {
    if (virtual_mode) {
        if (event_waiting()) return true;
        move_virtual_time(timeout_ns);
        // The hook may have queued input during the move, so look again; the full timeout has
        // passed either way.
        return event_waiting();
    }
    // SDL waits in whole milliseconds; round up so that a short wait still sleeps.
    const u64 ms = (timeout_ns + 999999) / 1000000;
    // The cap keeps the cast from going negative, since SDL takes -1 as waiting forever.
    const auto wait_ms = static_cast<Sint32>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms);
    return SDL_WaitEventTimeout(nullptr, wait_ms);
}

void clock_use_virtual(u64 start_ns) {
    virtual_mode = true;
    virtual_now = start_ns;
}

void clock_use_real() {
    virtual_mode = false;
    // Dropped here because clock_use_virtual keeps whatever hook is set.
    advance_hook = nullptr;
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
