// Screenshots: the emulated 320x200 screen saved as a PNG file with exactly the colours the
// palette registers show, taken with F12 at any moment.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

// A 16-colour PNG (palette of 16 entries, 4 bits per pixel, stored without compression) of a
// width x height picture of colour numbers, each pixel repeated scale x scale times. colours are
// RGBA values (bytes R, G, B, A in memory); alpha is not written.
std::vector<u8> encode_indexed_png(const u8* pixels, int width, int height, const u32 colours[16],
                                   int scale);

// The folder screenshots are written to; empty (the start) means the "screenshots" folder in the
// user's data directory (SDL's preference path), created on the first screenshot.
extern std::string screenshot_folder;
// Besides the 320x200 picture, a copy enlarged this many times (nearest neighbour) is written
// when it is 2 or more; 0 or 1 writes none.
extern int screenshot_scale;

// Writes the visible page as "ironvale-NNNN.png" (the first number not yet taken) into the
// screenshot folder and prints one line on standard output naming the file. Returns the file's
// path, or an empty string when it could not be written (a line on standard error says why).
std::string take_screenshot();
