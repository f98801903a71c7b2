/*
 * Turns the emulated page into a 4-bit palette PNG without an image library and files it under a
 * free number. take_screenshot finds the folder, copies the pixels and colours once, and passes
 * them to encode_indexed_png, which builds the whole file in memory for write_file to store.
 * Inside the encoder, packed rows go through zlib_stored and then put_chunk, which adds PNG's
 * length and checksum. Failures come back as an empty path after a message on standard error.
 */
#include "platform/screenshot.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/ega.h"
#include "platform/video.h"

std::string screenshot_folder;
int screenshot_scale = 0;

namespace {
constexpr std::array<u32, 256> make_crc_table() {
    std::array<u32, 256> table{};
    for (u32 n = 0; n < 256; ++n) {
        u32 c = n;
        // PNG's CRC-32 runs with the lowest bit first, so the polynomial is bit-reversed and the
        // register shifts right.
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<u32, 256> crc_table = make_crc_table();

void put_u32(std::vector<u8>& out, u32 v) {
    out.push_back(static_cast<u8>(v >> 24));
    out.push_back(static_cast<u8>(v >> 16));
    out.push_back(static_cast<u8>(v >> 8));
    out.push_back(static_cast<u8>(v));
}

void put_chunk(std::vector<u8>& out, const char type[4], const std::vector<u8>& data) {
    put_u32(out, static_cast<u32>(data.size()));
    // Marks where the checksum begins: it covers the type and the data but not the length just
    // written.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    u32 crc = 0xFFFFFFFFu;
    for (size_t i = start; i < out.size(); ++i) crc = crc_table[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
    put_u32(out, crc ^ 0xFFFFFFFFu);
}

// A zlib stream of stored (uncompressed) deflate blocks: a picture of 16 colours is small enough
// that compression is not worth a dependency.
std::vector<u8> zlib_stored(const std::vector<u8>& raw) {
    std::vector<u8> out{0x78, 0x01};
    size_t pos = 0;
    // Tested at the end, so that empty input still yields one block marked as last, which the
    // stream must have.
    do {
        // A stored block holds its length in 16 bits. At 320x200 the rows take 161 x 200 = 32200
        // bytes, one block; enlarged 3 times they take 481 x 600 = 288600, five blocks.
        const size_t n = std::min<size_t>(raw.size() - pos, 65535);
        const bool last = pos + n == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<u8>(n & 0xFF));
        out.push_back(static_cast<u8>(n >> 8));
        out.push_back(static_cast<u8>(~n & 0xFF));
        out.push_back(static_cast<u8>((~n >> 8) & 0xFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                   raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed bytes; unlike the block lengths it is stored high byte first.
    u32 a = 1;
    u32 b = 0;
    for (u8 byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(out, (b << 16) | a);
    return out;
}

bool file_exists(const std::string& path) {
    SDL_PathInfo info;
    return SDL_GetPathInfo(path.c_str(), &info);
}

bool write_file(const std::string& path, const std::vector<u8>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first in the test, so the file is closed even after a short write, and an
    // error while flushing counts as failure.
    return std::fclose(file) == 0 && written;
}

// The screenshot folder, ending with a separator, created if needed; empty when there is none.
std::string folder_for_screenshots() {
    std::string folder = screenshot_folder;
    if (folder.empty()) {
        char* pref = SDL_GetPrefPath("", "ironvale");
        if (pref == nullptr) return {};
        folder = std::string(pref) + "screenshots";
        SDL_free(pref);
    }
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    if (!SDL_CreateDirectory(folder.c_str())) return {};
    return folder;
}
}  // namespace

std::vector<u8> encode_indexed_png(const u8* pixels, int width, int height, const u32 colours[16],
                                   int scale) {
    // Keeps the division by scale below away from zero.
    if (scale < 1) scale = 1;
    const auto out_width = static_cast<u32>(width * scale);
    const auto out_height = static_cast<u32>(height * scale);
    std::vector<u8> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<u8> header;
    put_u32(header, out_width);
    put_u32(header, out_height);
    header.insert(header.end(), {4, 3, 0, 0, 0});  // 4 bits, palette, deflate, no filter, plain
    put_chunk(png, "IHDR", header);

    std::vector<u8> palette;
    for (int i = 0; i < 16; ++i) {
        palette.push_back(static_cast<u8>(colours[i]));
        palette.push_back(static_cast<u8>(colours[i] >> 8));
        palette.push_back(static_cast<u8>(colours[i] >> 16));
    }
    put_chunk(png, "PLTE", palette);

    // Each row: filter type 0, then two pixels per byte, the left one in the high nibble.
    const size_t row_bytes = 1 + (out_width + 1) / 2;
    std::vector<u8> raw;
    raw.reserve(row_bytes * out_height);
    std::vector<u8> row(row_bytes);
    for (int y = 0; y < height; ++y) {
        // The pixels are merged in with OR, so nibbles of the previous row must be cleared.
        std::fill(row.begin(), row.end(), 0);
        for (u32 x = 0; x < out_width; ++x) {
            // Dividing x by the scale repeats pixels: at scale 2, x = 4 and 5 both read source
            // pixel 2. The mask keeps a colour from spilling into its neighbour's nibble.
            const u8 c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                                x / static_cast<u32>(scale)] &
                         0x0F;
            row[1 + x / 2] |= static_cast<u8>((x & 1) == 0 ? c << 4 : c);
        }
        for (int k = 0; k < scale; ++k) raw.insert(raw.end(), row.begin(), row.end());
    }
    put_chunk(png, "IDAT", zlib_stored(raw));
    put_chunk(png, "IEND", {});
    return png;
}

std::string take_screenshot() {
    const std::string folder = folder_for_screenshots();
    if (folder.empty()) {
        std::fprintf(stderr, "Screenshot not saved: no folder for screenshots (%s).\n",
                     SDL_GetError());
        return {};
    }
    static u8 pixels[320 * 200];
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = page_pixel(seg_a000, x, y);
    }
    u32 colours[16];
    build_colour_table(colours);

    std::string path;
    for (int number = 1; number <= 9999; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "ironvale-%04d.png", number);
        if (!file_exists(folder + name)) {
            path = folder + name;
            break;
        }
    }
    // With all 9999 numbers taken the path is still empty, and that counts as a failure to write.
    if (path.empty() || !write_file(path, encode_indexed_png(pixels, 320, 200, colours, 1))) {
        std::fprintf(stderr, "Screenshot not saved in %s.\n", folder.c_str());
        return {};
    }
    if (screenshot_scale >= 2) {
        // Cuts off ".png": ironvale-0001.png at scale 3 gives ironvale-0001-x3.png, which replaces
        // an existing copy. If this write fails, the main picture still counts as saved.
        const std::string scaled =
            path.substr(0, path.size() - 4) + "-x" + std::to_string(screenshot_scale) + ".png";
        if (!write_file(scaled, encode_indexed_png(pixels, 320, 200, colours, screenshot_scale))) {
            std::fprintf(stderr, "Screenshot copy not saved: %s.\n", scaled.c_str());
        }
    }
    std::printf("Screenshot saved: %s\n", path.c_str());
    std::fflush(stdout);
    return path;
}
