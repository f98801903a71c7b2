// Small helpers shared by the asset tools: whole-file reading and writing, and the 16 colours that
// pictures use when they are shown as PNG images.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"
#include "png_io.h"

// Reads a whole file of at most max_size bytes. False with a message (naming the file) otherwise.
bool read_whole_file(const std::string& path, std::size_t max_size, std::vector<u8>& bytes,
                     std::string& error);
// Writes the bytes to exactly this path. False with a message on failure.
bool write_whole_file(const std::string& path, const std::vector<u8>& bytes, std::string& error);
bool write_text_file(const std::string& path, const std::string& text, std::string& error);
bool read_text_file(const std::string& path, std::string& text, std::string& error);

// How colour numbers 0-15 look in a PNG image.
enum class png_palette {
    standard,  // the 16 standard colours, one per colour number: converts back exactly
    game,      // as the game shows them after start-up (colours 0 and 1 both black): for viewing
};

// The RGB value (0xRRGGBB) of a colour number.
u32 colour_rgb(u8 colour, png_palette palette);

// Colour numbers (width x height, row by row) as an image.
rgba_image colours_to_image(const u8* colours, int width, int height, png_palette palette);
// An image back to colour numbers: every pixel must show one of the 16 standard colours exactly,
// unless `nearest` is set, which takes the closest colour. False with a message naming the first
// pixel that is not one of them.
bool image_to_colours(const rgba_image& image, bool nearest, std::vector<u8>& colours,
                      std::string& error);
// Reads a PNG of the given size as colour numbers.
bool read_colour_png(const std::string& path, int width, int height, bool nearest,
                     std::vector<u8>& colours, std::string& error);
bool write_colour_png(const std::string& path, const u8* colours, int width, int height,
                      png_palette palette, std::string& error);

// "0x1F" style.
std::string hex_text(unsigned value, int digits);
