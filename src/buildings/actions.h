// The numbered building actions through which building scripts reach the game: training and
// courses, shops, the hospital, conversation, recruits, and (as their modules land) missions, the
// arena, the repair bay and the stock exchange. Arguments and results pass through `flags`.
#pragma once

#include "platform/types.h"

// Performs action n (1-47); every other value does nothing.
void building_action(s16 n);
// The amount entry of the stock exchange and the ammunition bay.
u32 read_amount();
