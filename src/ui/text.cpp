#include "ui/text.h"

random_generator_state random_state = {4, 3, 2};

u8 random_byte() {
    const u8 a = random_state.a;
    const u8 b = random_state.b;
    const u8 c = random_state.c;
    const int feedback = 1 ^ ((b >> 7) & 1) ^ ((a >> 2) & 1) ^ (a & 1);
    random_state.b = static_cast<u8>((b << 1) | (c >> 7));
    random_state.c = static_cast<u8>((c << 1) | ((a >> 1) & 1));
    random_state.a = static_cast<u8>((a >> 1) | (feedback << 7));
    return static_cast<u8>(random_state.a ^ random_state.b);
}
