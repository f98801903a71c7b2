// Pictures (.CMP) and tile sets (.ICN) for the asset tools: checking and unpacking a file into its
// 32000-byte picture, and making a file from colour numbers or from a sheet of tiles.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

// The largest body (order byte and packets) the game can load: pictures go through the 32768-byte
// compressed buffer, tile sets through the 32000-byte picture buffer.
inline constexpr std::size_t picture_body_limit = 32768;
inline constexpr std::size_t tile_set_body_limit = 32000;

// A tile sheet shows tiles 0-255 in 16 rows of 16, each 16 x 16 pixels; tiles 250-255 do not fit
// the page and stay empty.
inline constexpr int tile_sheet_size = 256;

// Checks a picture or tile-set file and unpacks it: false with a message when the length word,
// the size or the packets are wrong.
bool unpack_picture_file(const std::vector<u8>& file, std::size_t body_limit,
                         std::vector<u8>& picture, u8& order, std::string& error);

// Packs a 32000-byte picture into a file body in the given order (0 columns, 1 rows), or in the
// smaller of the two when order is negative. False when it does not fit body_limit.
bool pack_picture_file(const std::vector<u8>& picture, int order, std::size_t body_limit,
                       std::vector<u8>& file, std::string& error);

// Colour numbers of the tile sheet (256 x 256) from a tile-set picture, and back.
std::vector<u8> tile_sheet_from_picture(const std::vector<u8>& picture);
bool picture_from_tile_sheet(const std::vector<u8>& sheet, std::vector<u8>& picture,
                             std::string& error);
