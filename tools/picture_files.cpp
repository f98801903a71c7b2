/*
 * Converts packed picture files to flat pictures and back, and tile-set pictures to a square sheet
 * of colour numbers and back. A tile set travels through unpack_picture_file and then
 * tile_sheet_from_picture; the way home is picture_from_tile_sheet and then pack_picture_file.
 * Both file functions measure the body, which excludes the two-byte length word, against a limit
 * the caller chooses. Nothing is kept between calls.
 */
#include "picture_files.h"

#include "assets/cmp.h"
#include "assets/cmp_encode.h"

bool unpack_picture_file(const std::vector<u8>& file, std::size_t body_limit,
                         std::vector<u8>& picture, u8& order, std::string& error) {
    // Two length bytes and the order byte are the minimum; this also keeps the later size() - 2
    // from wrapping.
    if (file.size() < 3) {
        error = "too short for a picture (" + std::to_string(file.size()) + " bytes)";
        return false;
    }
    // Low byte first: 0x34 0x12 means 0x1234 = 4660, so the file needs at least 4662 bytes. Extra
    // bytes after the body are accepted.
    const std::size_t length = file[0] | (file[1] << 8);
    if (length + 2 > file.size()) {
        error = "the length word says " + std::to_string(length) + " bytes but the file holds " +
                std::to_string(file.size() - 2);
        return false;
    }
    if (length > body_limit) {
        error = "the length word says " + std::to_string(length) +
                " bytes, more than the game's buffer of " + std::to_string(body_limit);
        return false;
    }
    // A body of length 0 has no order byte, so file[2] would lie outside it.
    if (length == 0) {
        error = "the length word is 0";
        return false;
    }
    // The decoder gets a bare pointer, so the full size must exist first. If the packets end
    // early, picture is already overwritten but order is untouched.
    picture.assign(picture_bytes, 0);
    const u16 produced = unpack_cmp(file.data() + 2, length, picture.data());
    if (produced < picture_bytes) {
        error = "the packets end after " + std::to_string(produced) + " of 32000 bytes";
        return false;
    }
    order = file[2];
    return true;
}

bool pack_picture_file(const std::vector<u8>& picture, int order, std::size_t body_limit,
                       std::vector<u8>& file, std::string& error) {
    std::vector<u8> best;
    // On equal sizes the row order stays, because only a strictly smaller result replaces it.
    for (const u8 candidate : {cmp_order_rows, cmp_order_columns}) {
        if (order >= 0 && candidate != order) continue;
        std::vector<u8> encoded = encode_cmp_file(picture.data(), candidate);
        if (encoded.empty()) continue;
        if (best.empty() || encoded.size() < best.size()) best = std::move(encoded);
    }
    // The empty test must come first, or size() - 2 would wrap. With a limit of 32000, a
    // 32002-byte file still passes.
    if (best.empty() || best.size() - 2 > body_limit) {
        error = "the packed picture needs " +
                (best.empty() ? std::string("more than 65535") : std::to_string(best.size() - 2)) +
                " bytes, more than the game's buffer of " + std::to_string(body_limit);
        return false;
    }
    file = std::move(best);
    return true;
}

namespace {
// Pixel (x, y) of tile t lies at byte 32t + 2y + x / 8 of the page, which holds the eight pixels
// 8 x that byte ... + 7 of the picture in reading order.
std::size_t tile_pixel_index(int t, int x, int y) {
    // Tile 1, x = 9, y = 3: byte 32 + 6 + 1 = 39, pixel 39 * 8 + 1 = 313.
    return static_cast<std::size_t>((t * icn_tile_bytes + 2 * y + x / 8) * 8 + (x & 7));
}
}  // namespace

std::vector<u8> tile_sheet_from_picture(const std::vector<u8>& picture) {
    const std::vector<u8> colours = unpack_pixels(picture.data());
    std::vector<u8> sheet(static_cast<std::size_t>(tile_sheet_size * tile_sheet_size), 0);
    for (int t = 0; t < icn_max_tiles; ++t) {
        for (int y = 0; y < icn_tile_size; ++y) {
            for (int x = 0; x < icn_tile_size; ++x) {
                // Tile 17 goes to column 1, row 1, so its top left corner is (16, 16) on the
                // sheet.
                const int sx = (t % 16) * icn_tile_size + x;
                const int sy = (t / 16) * icn_tile_size + y;
                sheet[static_cast<std::size_t>(sy * tile_sheet_size + sx)] =
                    colours[tile_pixel_index(t, x, y)];
            }
        }
    }
    return sheet;
}

bool picture_from_tile_sheet(const std::vector<u8>& sheet, std::vector<u8>& picture,
                             std::string& error) {
    // The sheet must hold 256 x 256 entries, since every cell is read. The picture is assigned
    // only after all cells pass.
    std::vector<u8> tiles(static_cast<std::size_t>(icn_max_tiles * icn_tile_size * icn_tile_size));
    for (int t = 0; t < 256; ++t) {
        for (int y = 0; y < icn_tile_size; ++y) {
            for (int x = 0; x < icn_tile_size; ++x) {
                const int sx = (t % 16) * icn_tile_size + x;
                const int sy = (t / 16) * icn_tile_size + y;
                const u8 c = sheet[static_cast<std::size_t>(sy * tile_sheet_size + sx)];
                // The cells past the last tile are visited only to check for colour 0, so that
                // anything drawn there is reported instead of silently dropped.
                if (t >= icn_max_tiles) {
                    if (c != 0) {
                        error = "tile " + std::to_string(t) +
                                " is not empty, but a tile set holds only tiles 0-249";
                        return false;
                    }
                    continue;
                }
                tiles[static_cast<std::size_t>((t * icn_tile_size + y) * icn_tile_size + x)] = c;
            }
        }
    }
    picture = icn_picture_from_tiles(tiles.data(), icn_max_tiles);
    return true;
}
