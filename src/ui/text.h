// Temporary: the random generator only, until the text module lands.
#pragma once

#include "platform/types.h"

struct random_generator_state {
    u8 a;
    u8 b;
    u8 c;
};
extern random_generator_state random_state;
u8 random_byte();
