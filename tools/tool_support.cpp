/*
 * Moves data between files and memory for tools that handle 16-colour images, as raw bytes, text
 * or PNG. Colour numbers become packed pixels by table lookup, and pixels become colour numbers
 * again by a search for the closest table entry. Failures are reported by returning false and
 * filling an error string, which the file and PNG functions start with the path. The text
 * functions are built on the byte ones, and the PNG functions wrap the in-memory conversions.
 */
#include "tool_support.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/ega.h"

namespace {
// The standard colours of the 16-colour modes, by colour number.
constexpr u32 standard_colours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// With the game's palette, colour number n shows standard colour game_palette[n].

u32 pack_rgba(u32 rgb) {
    // Red moves to the low byte and blue to bits 16-23, with alpha fully opaque: 0xAA5500 becomes
    // 0xFF0055AA. image_to_colours unpacks pixels in this same order.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16) | 0xFF000000u;
}
}  // namespace

// The limit is inclusive, so a file of exactly max_size bytes is accepted. The caller's vector is
// replaced only on success.
bool read_whole_file(const std::string& path, std::size_t max_size, std::vector<u8>& bytes,
                     std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    std::vector<u8> data;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // A short final read puts the stream in a failed state although it delivered data, so the
        // byte count decides whether there is something to append.
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        data.insert(data.end(), buffer, buffer + got);
        // Checking after each chunk stops an oversized file early, at most one buffer past the
        // limit.
        if (data.size() > max_size) {
            error = path + ": larger than " + std::to_string(max_size) + " bytes";
            return false;
        }
    }
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    bytes = std::move(data);
    return true;
}

bool write_whole_file(const std::string& path, const std::vector<u8>& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = path + ": cannot create";
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered data, so a late write failure shows up in the check below only if
    // the close comes first.
    out.close();
    if (!out) {
        error = path + ": write error";
        return false;
    }
    return true;
}

bool write_text_file(const std::string& path, const std::string& text, std::string& error) {
    return write_whole_file(path, std::vector<u8>(text.begin(), text.end()), error);
}

bool read_text_file(const std::string& path, std::string& text, std::string& error) {
    std::vector<u8> bytes;
    // The limit is 16 MiB (16 * 1048576 bytes).
    if (!read_whole_file(path, 16u << 20, bytes, error)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

u32 colour_rgb(u8 colour, png_palette palette) {
    // Keeps the index within the 16-entry table: 0x1F is treated as 15.
    const u8 c = colour & 0x0F;
    return palette == png_palette::game ? standard_colours[game_palette[c]] : standard_colours[c];
}

// The caller must supply at least width * height colour numbers, stored row by row.
rgba_image colours_to_image(const u8* colours, int width, int height, png_palette palette) {
    rgba_image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = pack_rgba(colour_rgb(colours[i], palette));
    }
    return image;
}

// Matches against the standard colours, without going back through game_palette. Alpha is ignored.
// On failure, colours is already resized and partly filled.
bool image_to_colours(const rgba_image& image, bool nearest, std::vector<u8>& colours,
                      std::string& error) {
    colours.assign(image.pixels.size(), 0);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const u32 p = image.pixels[i];
        const int r = static_cast<int>(p & 0xFF);
        const int g = static_cast<int>((p >> 8) & 0xFF);
        const int b = static_cast<int>((p >> 16) & 0xFF);
        int best = -1;
        long best_distance = 0;
        for (int c = 0; c < 16; ++c) {
            const u32 rgb = standard_colours[c];
            const long dr = r - static_cast<int>(rgb >> 16);
            const long dg = g - static_cast<int>((rgb >> 8) & 0xFF);
            const long db = b - static_cast<int>(rgb & 0xFF);
            const long distance = dr * dr + dg * dg + db * db;
            // The strict comparison gives ties to the lower colour number. Grey 0x808080 is 5547
            // from colour 8 and 5292 from colour 7, so it maps to 7.
            if (best < 0 || distance < best_distance) {
                best = c;
                best_distance = distance;
            }
        }
        // A distance of zero means an exact match, which is accepted in both modes.
        if (best_distance != 0 && !nearest) {
            const int x = static_cast<int>(i % static_cast<std::size_t>(image.width));
            const int y = static_cast<int>(i / static_cast<std::size_t>(image.width));
            error = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has colour #" +
                    hex_text(static_cast<unsigned>((r << 16) | (g << 8) | b), 6).substr(2) +
                    ", which is not one of the 16 colours (use --nearest to map it)";
            return false;
        }
        colours[i] = static_cast<u8>(best);
    }
    return true;
}

bool read_colour_png(const std::string& path, int width, int height, bool nearest,
                     std::vector<u8>& colours, std::string& error) {
    rgba_image image;
    std::string message;
    if (!read_png(path, image, message)) {
        error = path + ": " + message;
        return false;
    }
    // Dimensions are checked before conversion, so a mismatch leaves colours untouched.
    if (image.width != width || image.height != height) {
        error = path + ": the image is " + std::to_string(image.width) + "x" +
                std::to_string(image.height) + ", expected " + std::to_string(width) + "x" +
                std::to_string(height);
        return false;
    }
    if (!image_to_colours(image, nearest, colours, message)) {
        error = path + ": " + message;
        return false;
    }
    return true;
}

bool write_colour_png(const std::string& path, const u8* colours, int width, int height,
                      png_palette palette, std::string& error) {
    std::string message;
    if (!write_png(path, colours_to_image(colours, width, height, palette), message)) {
        error = path + ": " + message;
        return false;
    }
    return true;
}

// The digits argument is a minimum width that excludes the prefix: value 0x1F with 6 digits gives
// "0x00001F".
std::string hex_text(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}
