// Fixed-width integer names used throughout the game logic, as the DOS program sized its values.
#pragma once

#include <cstdint>

using u8 = std::uint8_t;
using s8 = std::int8_t;
using u16 = std::uint16_t;
using s16 = std::int16_t;
using u32 = std::uint32_t;
using s32 = std::int32_t;
using u64 = std::uint64_t;

static_assert(sizeof(u16) == 2 && sizeof(u32) == 4);

// Save files and asset files are little-endian byte images.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Ironvale needs a little-endian host");
