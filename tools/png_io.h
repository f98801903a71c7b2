// Reading and writing 8-bit RGBA PNG files, for the asset tools and the test harness.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct rgba_image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // bytes R, G, B, A in memory, row-major
};

// Writes the image; false with a message in error on failure.
bool write_png(const std::string& path, const rgba_image& image, std::string& error);
// Reads any PNG as RGBA; false with a message in error on failure.
bool read_png(const std::string& path, rgba_image& image, std::string& error);
