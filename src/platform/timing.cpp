/*
 * Derives loop durations in nanoseconds from the cycle rate; at 240 they are 75000, 33333 and
 * 43750.
 */
#include "platform/timing.h"

u32 sound_cycles = 240;
u32 delay_long_ns = 18000000 / 240;
u32 delay_short_ns = 8000000 / 240;
u32 tone_unit_ns = 10500000 / 240;

void set_sound_cycles(u32 cycles) {
    if (cycles == 0) return;
    sound_cycles = cycles;
    delay_long_ns = 18000000 / cycles;
    delay_short_ns = 8000000 / cycles;
    tone_unit_ns = 10500000 / cycles;
}
