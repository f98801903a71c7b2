// Encoders for the picture format, the counterparts of unpack_cmp, for the asset tools and the
// tests: 16-colour pixels to packed bytes, packed pictures to .CMP files in either order, and tile
// sets to .ICN files.
#pragma once

#include <cstddef>
#include <vector>

#include "assets/cmp.h"
#include "platform/types.h"

inline constexpr u8 cmp_order_rows = 1;
inline constexpr u8 cmp_order_columns = 0;

inline constexpr int icn_tile_size = 16;   // pixels square
inline constexpr int icn_tile_bytes = 32;  // byte positions per tile in page A400
inline constexpr int icn_max_tiles = 250;  // whole tiles within one 8000-byte page

// Packs 64000 colour numbers (320 x 200, row by row, only the low 4 bits used) into the 32000-byte
// picture form, two pixels a byte, the left one in the high nibble.
std::vector<u8> pack_pixels(const u8* colours);
// The reverse: 64000 colour numbers from a 32000-byte packed picture.
std::vector<u8> unpack_pixels(const u8* picture);

// The packets for a byte sequence, choosing for every stretch the cheapest of literal bytes, a
// short run (up to 128) and a long run (a 16-bit count), so the result is as small as this format
// allows for runs taken whole.
std::vector<u8> encode_packets(const u8* bytes, size_t count);

// The body of a picture file (order byte and packets) for a 32000-byte packed picture, in row order
// (order 1) or column order (any other value).
std::vector<u8> encode_cmp_body(const u8* picture, u8 order);
// A whole picture file: the 16-bit length word, then the body. Empty if the body would not fit the
// length word.
std::vector<u8> encode_cmp_file(const u8* picture, u8 order);

// The packed picture whose page image holds the given tiles: tile t (16 x 16 colour numbers, row
// by row, 256 bytes each) at byte positions 32t ... 32t + 31 of page A400, two bytes per tile row.
// At most 250 tiles; the rest of the picture is colour 0. Empty when there are too many tiles.
std::vector<u8> icn_picture_from_tiles(const u8* tile_pixels, int tile_count);
// A whole tile-set file for the tiles, in the given order. Empty when there are too many tiles or
// when the packets would not fit the 32000 bytes that the game reads an icon set into.
std::vector<u8> encode_icn_file(const u8* tile_pixels, int tile_count, u8 order);
