/*
 * Saves and loads RGBA images through libpng's simplified interface. A png_image structure carries
 * the size, format and error text from one library call to the next, and must be zeroed and given
 * its version before the first.
 */
#include "png_io.h"

#include <png.h>

#include <cstdio>
#include <cstring>

bool write_png(const std::string& path, const rgba_image& image, std::string& error) {
    // libpng gets only a pointer and the dimensions, so a short pixel vector would be read past
    // its end.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
        error = "image has no pixels";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) == 0) {
        error = png.message;
        return false;
    }
    return true;
}

bool read_png(const std::string& path, rgba_image& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        error = png.message;
        return false;
    }
    // Set between the two read calls: the first fills in the file's own format, the second
    // converts to the one requested here.
    png.format = PNG_FORMAT_RGBA;
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
        // Leaving before png_image_finish_read means the reader's memory must be released by hand.
        png_image_free(&png);
        error = "unsupported image size";
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.assign(static_cast<size_t>(png.width) * png.height, 0);
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        error = png.message;
        return false;
    }
    return true;
}
