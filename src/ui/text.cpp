#include "ui/text.h"

u8 random_state[3] = {4, 3, 2};

u8 random_byte() {
    u8& a = random_state[0];
    u8& b = random_state[1];
    u8& c = random_state[2];
    const int feedback = 1 ^ ((b >> 7) & 1) ^ ((a >> 2) & 1) ^ (a & 1);
    const auto b2 = static_cast<u8>((b << 1) | (c >> 7));
    const auto c2 = static_cast<u8>((c << 1) | ((a >> 1) & 1));
    const auto a2 = static_cast<u8>((a >> 1) | (feedback << 7));
    a = a2;
    b = b2;
    c = c2;
    return static_cast<u8>(a2 ^ b2);
}
