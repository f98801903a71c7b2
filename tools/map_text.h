// Map files ("MAP" n ".MTP") as readable text, for the asset tools.
//
//   ; a comment (a line whose first non-blank character is ';')
//   map                           the 4637-byte map file; or `room`: the map room's 768 bytes
//   unused N                      header byte 0
//   origin COL ROW                first cell column and row of the place in its sector
//   size WIDTH HEIGHT             in tiles, multiples of 8 (a room is 32 x 24: 12 cells)
//   sector S                      the place's sector (0-255), for door positions given as tiles
//   person N "NAME"               people name N (0-7), at most 16 characters
//   door N X Y BUILDING "NAME"    door N (0-15): position words, building number, place name;
//                                 X and Y may also be given as @T.H: tile T (0-63) of the sector,
//                                 half-tile step H (0 or 1)
//   spawn D0 D1 ... D7            the pedestrians' eight spawn doors (0-15)
//   unread N B0 ... B31           the 32 bytes of the unread block N (0 or 1)
//   symbol C CODE                 tile rows may use the character C for the tile code
//   tiles                         then HEIGHT rows of WIDTH tile codes: two hexadecimal digits
//                                 each, separated by blanks; or, once symbols are defined,
//                                 WIDTH symbol characters
//   block K                       then 8 rows of 8 hexadecimal codes: block K, outside the place
// Entries that are not given are zero. In names, \" \\ and \xHH stand for bytes.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

// The text of a map file's bytes (4637 bytes, or 768 for the map room). False with a message for
// any other size.
bool map_file_to_text(const std::vector<u8>& file, std::string& text, std::string& error);
// The bytes of a map file from its text. False with "line N: ..." on bad input.
bool map_text_to_file(const std::string& text, std::vector<u8>& file, std::string& error);
