#include "assets/cmp.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

u8 compressed_buffer[compressed_buffer_size];
u8 picture_buffer[picture_bytes];
u8* shape_table[shape_count];
u8 animation_strips[animation_strip_bytes];
s16 loaded_tile_set = -1;

namespace {
constexpr int column_height = 200;
// After the last row of a byte column the next byte goes to the top of the next column.
constexpr u32 column_wrap = static_cast<u32>(picture_row_bytes * (column_height - 1) - 1);

// Writes bytes down the byte columns of the picture: 200 rows of column 0, then column 1, ...
struct column_writer {
    u8* picture;
    u32 position = 0;
    u32 row = 0;

    void run(u8 value, u32 count) {
        while (count > 0) {
            const u32 piece = std::min(count, column_height - row);
            u8* p = picture + position;
            for (u32 i = 0; i < piece; ++i) p[i * picture_row_bytes] = value;
            advance(piece);
            count -= piece;
        }
    }
    void literal(const u8* bytes, u32 count) {
        while (count > 0) {
            const u32 piece = std::min(count, column_height - row);
            u8* p = picture + position;
            for (u32 i = 0; i < piece; ++i) p[i * picture_row_bytes] = bytes[i];
            advance(piece);
            bytes += piece;
            count -= piece;
        }
    }
    void advance(u32 rows) {
        row += rows;
        if (row == column_height) {
            row = 0;
            position = position + (rows - 1) * picture_row_bytes - column_wrap;
        } else {
            position += rows * picture_row_bytes;
        }
    }
};

// Bytes written straight along the rows.
struct row_writer {
    u8* picture;
    u32 position = 0;

    void run(u8 value, u32 count) {
        std::memset(picture + position, value, count);
        position += count;
    }
    void literal(const u8* bytes, u32 count) {
        std::memcpy(picture + position, bytes, count);
        position += count;
    }
};

template <typename writer>
u32 unpack_packets(const u8* source, size_t available, writer& out) {
    size_t in = 1;  // after the order byte
    u32 remaining = picture_bytes;
    while (remaining > 0 && in < available) {
        const u8 k = source[in++];
        if (k >= 1 && k <= 127) {
            // Literal bytes: stop at the end of the picture or of the loaded bytes.
            const u32 count = static_cast<u32>(std::min<size_t>({k, remaining, available - in}));
            out.literal(source + in, count);
            in += count;
            remaining -= count;
            if (count < k && remaining > 0) break;
        } else if (k >= 128) {
            if (in >= available) break;
            const u8 value = source[in++];
            const u32 count = std::min<u32>(256u - k, remaining);
            out.run(value, count);
            remaining -= count;
        } else {
            if (available - in < 3) break;
            const u32 n = static_cast<u32>(source[in] | (source[in + 1] << 8));
            const u8 value = source[in + 2];
            in += 3;
            const u32 count = std::min(n, remaining);
            out.run(value, count);
            remaining -= count;
        }
    }
    return picture_bytes - remaining;
}

// Lanes of a packed byte's two pixels in plane order: plane j's byte gets bit j of the left pixel
// at bit 7 and bit j of the right pixel at bit 6. Shifting the whole word right by 2, 4 or 6 places
// the pair for the 2nd, 3rd or 4th byte of a group; no bit crosses into the next plane's byte.
constexpr std::array<u32, 256> make_plane_pairs() {
    std::array<u32, 256> table{};
    for (u32 b = 0; b < 256; ++b) {
        const u32 left = b >> 4;
        const u32 right = b & 0x0F;
        u32 v = 0;
        for (u32 j = 0; j < 4; ++j) {
            if (((left >> j) & 1) != 0) v |= 0x80u << (8 * j);
            if (((right >> j) & 1) != 0) v |= 0x40u << (8 * j);
        }
        table[b] = v;
    }
    return table;
}
constexpr std::array<u32, 256> plane_pairs = make_plane_pairs();

// Mended [short-picture]: unpacking stops at the loaded bytes; a picture that ends early is named
// on stderr rather than read past its data.
void report_short_picture(const char* name, u32 produced) {
    std::fprintf(stderr, "%s: picture data ends after %u of %d bytes\n", name,
                 static_cast<unsigned>(produced), picture_bytes);
}

// Reads an icon set into picture_buffer and unpacks it into compressed_buffer.
void load_icon_set(const char* name) {
    u16 loaded = 0;
    read_asset_sized(name, picture_buffer, picture_bytes, &loaded);
    const u16 produced = unpack_cmp(picture_buffer, loaded, compressed_buffer);
    if (produced < picture_bytes) report_short_picture(name, produced);
}

// Shows a work-memory message on the bottom half of the screen and waits for a key.
void show_alloc_message(const char* text) {
    if (alloc_message_hook != nullptr) alloc_message_hook(text, 0, 10, 15, 0);
    read_key();
}
}  // namespace

void (*alloc_message_hook)(const char* text, s16 column, s16 row, u8 fg, u8 bg) = nullptr;

work_host_allocator work_alloc_host = host_malloc;

u16 unpack_cmp(const u8* source, size_t available, u8* destination) {
    if (source == nullptr || destination == nullptr || available == 0) return 0;
    u32 produced = 0;
    if (source[0] == 1) {
        row_writer out{destination};
        produced = unpack_packets(source, available, out);
    } else {
        column_writer out{destination};
        produced = unpack_packets(source, available, out);
    }
    return static_cast<u16>(produced);
}

void convert_to_plane_order(const u8* source, u8* destination, u16 words) {
    const u32 groups = words / 2u;
    for (u32 g = 0; g < groups; ++g) {
        const u8* s = source + 4 * g;
        const u32 v = plane_pairs[s[0]] | (plane_pairs[s[1]] >> 2) | (plane_pairs[s[2]] >> 4) |
                      (plane_pairs[s[3]] >> 6);
        u8* d = destination + 4 * g;
        d[0] = static_cast<u8>(v);
        d[1] = static_cast<u8>(v >> 8);
        d[2] = static_cast<u8>(v >> 16);
        d[3] = static_cast<u8>(v >> 24);
    }
}

// Mended [alloc-size-32-bit]: the size is taken in 32 bits, so a request of 64 KB or more is
// refused as too big instead of wrapping to a small block.
u8* work_alloc(u32 size) {
    if (size >= 65536) {
        show_alloc_message("Alloc too big!");
        std::fputs("Unresolved original1F3D:05BC stack return on oversized allocation\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
    void* block = work_alloc_host(size == 0 ? 1 : size);
    if (block == nullptr) {
        show_alloc_message("Alloc: Null pointer return!");
        return nullptr;
    }
    // Cleared so that the unused header bytes of a shape are the same on every run.
    std::memset(block, 0, size == 0 ? 1 : size);
    return static_cast<u8*>(block);
}

void cut_shape(u16 index, u16 col, u16 row, u16 width, u16 height) {
    if (index >= shape_count) return;
    // The record's size is a 16-bit quantity, as the allocator takes it.
    const u32 size = (static_cast<u32>(height) * width * 4 + 4) & 0xFFFF;
    u8* block = work_alloc(size);
    shape_table[index] = block;
    if (block == nullptr) return;
    const u32 stored = size == 0 ? 1 : size;
    // Mended [shape-block-bounds]: a size that wrapped round gives a smaller block: nothing is
    // written past its end.
    if (stored > 1) block[1] = static_cast<u8>(height - 1);
    if (stored > 2) block[2] = static_cast<u8>(width);
    const u32 row_bytes = static_cast<u32>(width) * 4;
    for (u32 r = 0; r < height; ++r) {
        const u32 from = (static_cast<u32>(row) + r) * picture_row_bytes + col * 4u;
        const u32 to = 4 + r * row_bytes;
        if (to >= stored || from >= picture_bytes) break;
        const u32 count = std::min({row_bytes, stored - to, picture_bytes - from});
        std::memcpy(block + to, picture_buffer + from, count);
    }
}

u8* capture_cells(u16 col, u16 cellrow, u16 count) {
    u8* block = work_alloc(static_cast<u32>(count) * 32);
    if (block == nullptr) return nullptr;
    for (u32 i = 0; i < count; ++i) {
        grab_cell(block + 32 * i, col, cellrow);
        if (++col > 39) {
            col = 0;
            ++cellrow;
        }
    }
    return block;
}

void load_picture(const char* name, u8* destination) {
    u16 loaded = 0;
    read_asset_sized(name, compressed_buffer, compressed_buffer_size, &loaded);
    const u16 produced = unpack_cmp(compressed_buffer, loaded, destination);
    if (produced < picture_bytes) report_short_picture(name, produced);
}

void load_town_icons() {
    select_disk(2);
    load_icon_set("GEARFALL.ICN");
    put_packed_picture(compressed_buffer, seg_a400);
    loaded_tile_set = 0;
}

void load_animation_icons() {
    select_disk(2);
    load_icon_set("ANIMATE.ICN");
    convert_to_plane_order(compressed_buffer + 128, compressed_buffer + 128,
                           animation_strip_bytes / 2);
    std::memcpy(animation_strips, compressed_buffer + 128, animation_strip_bytes);
    load_town_icons();
    select_disk(1);
}
