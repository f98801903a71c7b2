// The recovery point: closing the window while the game runs leaves the game at once and ends the
// program cleanly. The platform throws recovery_unwind (and nothing else throws); run_with_recovery
// is the only place that catches it, so every destructor on the way runs.
#pragma once

struct recovery_unwind {};

// True only while the game entry runs under run_with_recovery.
extern bool recovery_armed;

// Arms the recovery point, runs the entry, disarms it. Returns 0 when the entry returned normally,
// 1 when the platform unwound to the recovery point.
int run_with_recovery(void (*entry)());

// Unwinds to the recovery point (platform use only).
[[noreturn]] void jump_to_recovery();
