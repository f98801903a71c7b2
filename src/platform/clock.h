// The one seam for time and waiting. In the program it is SDL's clock; tests install a virtual
// clock so that long waits take no real time and the same inputs always give the same frames.
#pragma once

#include "platform/types.h"

// Current time in nanoseconds (SDL_GetTicksNS in the program).
u64 clock_now_ns();
// Sleep for ns nanoseconds (SDL_DelayNS in the program).
void clock_sleep_ns(u64 ns);
// Wait until an event is queued or timeout_ns has passed; true when an event is waiting.
bool clock_wait_event_ns(u64 timeout_ns);

// Fast-forward: while it is on, the game's time runs fast_forward_rate times as fast as the wall
// clock: every sleep and wait through this seam takes an eighth of the wall time, and the time
// read here moves eight times as fast. The game's own time (what clock_now_ns returns and what it
// sleeps) is the same as without it, so the game goes exactly the same way, only sooner. Safe to
// read from the audio thread. On the real clock switching it on or off queues an event, so that a
// wait in progress (reckoned at the old rate) ends and the rest is waited at the new one.
inline constexpr u32 fast_forward_rate = 8;
void clock_set_fast_forward(bool on);
bool clock_fast_forward();
// Wall time in nanoseconds: SDL's clock in the program; on the virtual clock its own wall time,
// which moves with the game's time, by an eighth of it while fast-forward is on.
u64 clock_wall_ns();

// Virtual clock for tests: time (the game's and the wall's) starts at start_ns and moves only when
// someone sleeps or waits. A sleep advances it at once; a wait on an empty event queue advances it
// by the timeout.
void clock_use_virtual(u64 start_ns);
void clock_use_real();
bool clock_is_virtual();
// Moves virtual time forward by ns (used by test drivers).
void clock_advance_virtual(u64 ns);
// Called by the virtual clock whenever its time moves, with the new time; a test driver uses it to
// queue key events that are due. Null to remove.
using clock_advance_hook = void (*)(u64 now_ns);
void clock_set_advance_hook(clock_advance_hook hook);
