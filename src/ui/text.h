// Temporary: the random generator only, until the text module lands.
#pragma once

#include "platform/types.h"

extern u8 random_state[3];
u8 random_byte();
