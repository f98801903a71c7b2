/*
 * Turns pixels or tiles into finished file images held in memory. Bytes are first put in the order
 * the unpacker will produce them, then a search from the end backwards picks the cheapest packets,
 * and the order byte and length word are set in front. Tile sets take the same path once their
 * pixels are spread over a picture whose plane-ordered form holds each tile's bytes together. An
 * empty vector reports failure, and no state is kept between calls.
 */
#include "assets/cmp_encode.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int picture_pixels = 320 * 200;
constexpr int column_height = 200;
constexpr u32 max_body = 0xFFFF;

enum class packet_kind : u8 { literal, short_run, long_run };

// One decision of the packet search: the packet to emit at a position and the cost in bytes from
// there to the end. The length counts source bytes covered, not packet bytes.
struct step {
    // The maximum stands for no packet chosen yet, so the first literal tried replaces it.
    u32 cost = std::numeric_limits<u32>::max();
    packet_kind kind = packet_kind::literal;
    u32 length = 0;
};

// The bytes of a picture in the order in which the unpacker produces them.
std::vector<u8> production_order(const u8* picture, u8 order) {
    if (order == cmp_order_rows) return {picture, picture + picture_bytes};
    std::vector<u8> bytes;
    bytes.reserve(picture_bytes);
    for (int col = 0; col < picture_row_bytes; ++col) {
        // Walks down one byte column before moving right, so the output starts with picture bytes
        // 0, 160, 320 and so on.
        for (int row = 0; row < column_height; ++row) {
            bytes.push_back(picture[row * picture_row_bytes + col]);
        }
    }
    return bytes;
}

void append_length_word(std::vector<u8>& file, size_t length) {
    file.push_back(static_cast<u8>(length & 0xFF));
    file.push_back(static_cast<u8>((length >> 8) & 0xFF));
}
}  // namespace

std::vector<u8> pack_pixels(const u8* colours) {
    std::vector<u8> picture(picture_bytes);
    for (int i = 0; i < picture_bytes; ++i) {
        // Masking drops the high bits of a colour number, which would otherwise spill into the
        // neighbour: 0x13 and 0x0A give 0x3A.
        picture[static_cast<size_t>(i)] =
            static_cast<u8>(((colours[2 * i] & 0x0F) << 4) | (colours[2 * i + 1] & 0x0F));
    }
    return picture;
}

std::vector<u8> unpack_pixels(const u8* picture) {
    std::vector<u8> colours(picture_pixels);
    for (int i = 0; i < picture_bytes; ++i) {
        colours[static_cast<size_t>(2 * i)] = static_cast<u8>(picture[i] >> 4);
        colours[static_cast<size_t>(2 * i + 1)] = static_cast<u8>(picture[i] & 0x0F);
    }
    return colours;
}

std::vector<u8> encode_packets(const u8* bytes, size_t count) {
    // run[i]: how many equal bytes start at i (capped at the long run's 16-bit count).
    std::vector<u32> run(count + 1, 0);
    // Going backwards lets each entry extend its right neighbour's: bytes A A B give 2, 1, 1.
    for (size_t i = count; i-- > 0;) {
        run[i] =
            (i + 1 < count && bytes[i] == bytes[i + 1]) ? std::min<u32>(run[i + 1] + 1, 0xFFFF) : 1;
    }
    // best[i]: the cheapest packets for bytes i ... count - 1.
    std::vector<step> best(count + 1);
    // The empty tail costs nothing. The extra entry lets a packet that ends exactly at the last
    // byte look up its remainder.
    best[count].cost = 0;
    // Backwards again, because each choice needs the final costs of all later positions.
    for (size_t i = count; i-- > 0;) {
        step choice;
        const size_t literal_max = std::min<size_t>(127, count - i);
        for (size_t length = 1; length <= literal_max; ++length) {
            const u32 cost = static_cast<u32>(1 + length) + best[i + length].cost;
            // At equal cost the longer literal wins, so literals are filled up to 127 bytes.
            if (cost <= choice.cost)
                choice = {cost, packet_kind::literal, static_cast<u32>(length)};
        }
        const u32 short_max = std::min<u32>(128, run[i]);
        for (u32 length = 1; length <= short_max; ++length) {
            // A short run costs two bytes whatever its length. The strict comparison below leaves
            // ties with the literal, so a lone byte becomes a literal, while two equal bytes at
            // the end cost 2 as a run against 3.
            const u32 cost = 2 + best[i + length].cost;
            if (cost < choice.cost) choice = {cost, packet_kind::short_run, length};
        }
        // Up to 128 bytes a short run is always cheaper. A final run of 300 costs 4 here against 6
        // for three short runs; one of 200 ties at 4 and stays with two short runs.
        if (run[i] > 128) {
            const u32 cost = 4 + best[i + run[i]].cost;
            if (cost < choice.cost) choice = {cost, packet_kind::long_run, run[i]};
        }
        best[i] = choice;
    }
    std::vector<u8> packets;
    // The cost at position 0 is the exact size of the output, and 0 for empty input.
    packets.reserve(best[0].cost);
    for (size_t i = 0; i < count;) {
        const step& s = best[i];
        switch (s.kind) {
            case packet_kind::literal:
                packets.push_back(static_cast<u8>(s.length));
                packets.insert(packets.end(), bytes + i, bytes + i + s.length);
                break;
            case packet_kind::short_run:
                // A run of 3 is stored as 253; the longest, 128, is stored as 128, the lowest
                // value that still means a short run.
                packets.push_back(static_cast<u8>(256 - s.length));
                packets.push_back(bytes[i]);
                break;
            case packet_kind::long_run:
                packets.push_back(0);
                packets.push_back(static_cast<u8>(s.length & 0xFF));
                packets.push_back(static_cast<u8>(s.length >> 8));
                packets.push_back(bytes[i]);
                break;
        }
        i += s.length;
    }
    return packets;
}

std::vector<u8> encode_cmp_body(const u8* picture, u8 order) {
    const std::vector<u8> bytes = production_order(picture, order);
    std::vector<u8> body;
    body.push_back(order);
    const std::vector<u8> packets = encode_packets(bytes.data(), bytes.size());
    body.insert(body.end(), packets.begin(), packets.end());
    return body;
}

std::vector<u8> encode_cmp_file(const u8* picture, u8 order) {
    const std::vector<u8> body = encode_cmp_body(picture, order);
    if (body.size() > max_body) return {};
    std::vector<u8> file;
    file.reserve(body.size() + 2);
    append_length_word(file, body.size());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

std::vector<u8> icn_picture_from_tiles(const u8* tile_pixels, int tile_count) {
    // Zero tiles is valid and gives a picture of colour 0; only a count out of range gives an
    // empty result.
    if (tile_count < 0 || tile_count > icn_max_tiles) return {};
    std::vector<u8> picture(picture_bytes, 0);
    for (int t = 0; t < tile_count; ++t) {
        const u8* tile = tile_pixels + t * icn_tile_size * icn_tile_size;
        for (int y = 0; y < icn_tile_size; ++y) {
            for (int x = 0; x < icn_tile_size; ++x) {
                // Byte position 32t + 2y + x / 8 of the page holds 8 pixels, which are the 4
                // bytes from 4 x position on in the packed picture.
                const int position = t * icn_tile_bytes + 2 * y + x / 8;
                // Tile 1, row 2, column 9 has position 32 + 4 + 1 = 37 and pixel 297, which is the
                // low half of packed byte 148. The half that belongs to the neighbouring pixel is
                // kept.
                const int pixel = position * 8 + (x & 7);
                u8& byte = picture[static_cast<size_t>(pixel / 2)];
                const u8 colour = tile[y * icn_tile_size + x] & 0x0F;
                byte = (pixel & 1) == 0 ? static_cast<u8>((byte & 0x0F) | (colour << 4))
                                        : static_cast<u8>((byte & 0xF0) | colour);
            }
        }
    }
    return picture;
}

std::vector<u8> encode_icn_file(const u8* tile_pixels, int tile_count, u8 order) {
    const std::vector<u8> picture = icn_picture_from_tiles(tile_pixels, tile_count);
    if (picture.empty()) return {};
    std::vector<u8> file = encode_cmp_file(picture.data(), order);
    // The game loads icon sets into its 32000-byte picture buffer.
    if (file.size() < 2 || file.size() - 2 > static_cast<size_t>(picture_bytes)) return {};
    return file;
}
