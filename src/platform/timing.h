// The sound cycles setting: the emulated CPU speed in cycles per millisecond, and the durations of
// one pass through each of the game's three calibrated busy-wait loops at that speed.
#pragma once

#include "platform/types.h"

extern u32 sound_cycles;
extern u32 delay_long_ns;   // 18 cycles per pass
extern u32 delay_short_ns;  // 8 cycles per pass
extern u32 tone_unit_ns;    // 10.5 cycles per pass

// Stores the speed and derives the three constants (integer division); 0 changes nothing.
void set_sound_cycles(u32 cycles);
