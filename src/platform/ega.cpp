/*
 * Keeps the screen as four bit planes in memory and draws by changing their bytes, so one pixel's
 * colour is spread over the same bit of four bytes. A position is a 16-bit offset shared by the
 * four planes, 40 bytes to a row, and hidden pages sit in the same planes at higher offsets.
 * Pictures and cells are written or grabbed there, and rectangle copies bring them to the visible
 * page at offset 0. Lines and rectangles break down into masked pixels and whole-byte fills.
 * Drawing only changes memory; show_map_view is the one operation here that also presents a frame.
 */
#include "platform/ega.h"

#include <cstring>
#include <utility>

#include "platform/video.h"

// A plane has 65536 bytes, so an index cast to u16 is in range by itself. Keep those casts: they
// provide both the wrap-around and the bounds.
u8 video_planes[plane_count][plane_size];
u8 palette_registers[16];

namespace {
// Addresses inside a plane are 16-bit and wrap at 65536.
constexpr u16 address(u16 segment, u16 offset) {
    return static_cast<u16>(page_base(segment) + offset);
}

void copy_position(u16 from, u16 to) {
    for (auto& plane : video_planes) plane[to] = plane[from];
}

// Sets eight neighbouring pixels to one colour: a plane whose colour bit is 1 gets 0xFF, the
// others 0x00.
void set_plane_byte_to_colour(u16 position, u8 colour) {
    for (int j = 0; j < plane_count; ++j) {
        video_planes[j][position] = ((colour >> j) & 1) != 0 ? 0xFF : 0x00;
    }
}

void set_pixel(u16 x, u16 y, u8 colour) {
    draw_vertical_run(x, static_cast<s16>(y), static_cast<s16>(y), colour);
}

// Pixels first..last of row y in colour, one pixel at a time as the addresses run; pixels that
// share a byte are set together.
void set_pixel_span(s16 y, int first, int last, u8 colour) {
    // A span that crosses a byte boundary cannot share one mask, so it goes pixel by pixel.
    if ((first >> 3) != (last >> 3)) {
        for (int x = first; x <= last; ++x)
            set_pixel(static_cast<u16>(x), static_cast<u16>(y), colour);
        return;
    }
    u8 mask = 0;
    // Bit 7 is the leftmost pixel, so pixels 2 to 4 give 0x20 | 0x10 | 0x08 = 0x38.
    for (int x = first; x <= last; ++x) mask = static_cast<u8>(mask | (0x80 >> (x & 7)));
    const auto position = static_cast<u16>(static_cast<u16>(first) / 8 + (y & 0xFF) * 40);
    for (int j = 0; j < plane_count; ++j) {
        u8& b = video_planes[j][position];
        b = ((colour >> j) & 1) != 0 ? static_cast<u8>(b | mask) : static_cast<u8>(b & ~mask);
    }
}

// One row of a horizontal line or filled rectangle: single pixels up to a byte boundary, whole
// bytes in the middle, single pixels for the rest.
void horizontal_run(s16 y, s16 x_first, s16 x_last, u8 colour) {
    // Example for pixels 5 to 20: 5-7 are set singly up to boundary 8, one whole byte covers 8-15,
    // then 16-20 are set through a mask.
    int x = x_first;
    if ((x & 7) != 0) {
        if (x > x_last) return;
        const int boundary = (x | 7) + 1;
        if (x_last < boundary) {
            set_pixel_span(y, x, x_last, colour);
            return;
        }
        set_pixel_span(y, x, boundary - 1, colour);
        x = boundary;
    }
    if (x < x_last) {
        // The count leaves out the byte that holds x_last, even when it is full: for 8 to 15 it is
        // 7 >> 3 = 0, and the last step sets those pixels with mask 0xFF.
        const int n = (x_last - x) >> 3;
        if (n > 0) {
            fill_byte_run(static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(n), colour);
        }
        // Rounds down to the start of the byte holding x_last, for coordinates up to 511.
        x = x_last & 0x1F8;
    }
    if (x <= x_last) set_pixel_span(y, x, x_last, colour);
}

s16 clamp_to(s16 v, s16 hi) {
    return v < 0 ? s16{0} : (v > hi ? hi : v);
}
}  // namespace

// Columns and widths count bytes of 8 pixels, while y and height count pixel rows. The rectangle
// has the same place in both pages.
void copy_page_rect(u16 src_seg, u16 src_off, u16 dst_seg, u16 dst_off, u16 col, u16 y, u16 width,
                    u16 height) {
    if (static_cast<u16>(col + width) > 40) width = static_cast<u16>(40 - col);
    if (static_cast<u16>(y + height) > 200) height = static_cast<u16>(200 - y);
    // For col above 40 or y above 200 the subtractions above wrap to large numbers, so this return
    // must come before width and height are used.
    if (col >= 40 || y >= 200) return;
    u16 from = static_cast<u16>(address(src_seg, src_off) + y * 40 + col);
    u16 to = static_cast<u16>(address(dst_seg, dst_off) + y * 40 + col);
    for (u16 row = 0; row < height; ++row) {
        // A row that neither wraps at the end of the planes nor overlaps itself is one block per
        // plane; otherwise byte by byte, as the copy walks the addresses.
        const bool apart = from + width <= to || to + width <= from;
        if (apart && from + width <= plane_size && to + width <= plane_size) {
            for (auto& plane : video_planes) std::memcpy(plane + to, plane + from, width);
            from = static_cast<u16>(from + width);
            to = static_cast<u16>(to + width);
        } else {
            // Copying upwards one byte at a time matters when a row overlaps itself: with the
            // target one byte after the source, the first byte is repeated along the row. memcpy
            // does not allow such an overlap.
            for (u16 i = 0; i < width; ++i) {
                copy_position(from, to);
                ++from;
                ++to;
            }
        }
        from = static_cast<u16>(from + 40 - width);
        to = static_cast<u16>(to + 40 - width);
    }
}

void copy_page_byte(u16 src_seg, u16 src_off, u16 dst_seg, u16 dst_off) {
    copy_position(address(src_seg, src_off), address(dst_seg, dst_off));
}

void show_picture_rect(u16 col, u16 y, u16 width, u16 height) {
    copy_page_rect(seg_a800, 0, seg_a000, 0, col, y, width, height);
}

void show_map_view() {
    // Columns 13 to 39 (13 + 27 = 40), from pixel 104 to the right edge; the columns to the left
    // stay as they are.
    copy_page_rect(seg_ac00, 0, seg_a000, 0, 13, 0, 27, 200);
    present_frame_paced();
}

void set_palette(const u8 colours[16]) {
    wait_ticks(1);
    for (int i = 0; i < 16; ++i) {
        palette_registers[i] = palette_value_for_colour(static_cast<u8>(colours[i] & 0x0F));
    }
}

// Stores a raw 6-bit register value at once, without the tick or the colour conversion of
// set_palette. An index above 15 wraps.
void set_palette_register(u16 index, u8 value) {
    palette_registers[index & 0x0F] = static_cast<u8>(value & 0x3F);
}

namespace {
// For each packed byte (two pixels, the high nibble on the left) and each plane, the two bits that
// the pair puts into that plane's byte, the left pixel's bit first.
struct packed_pair_bits {
    u8 bits[256][plane_count];
};

constexpr packed_pair_bits make_packed_pair_bits() {
    packed_pair_bits t{};
    for (int v = 0; v < 256; ++v) {
        for (int j = 0; j < plane_count; ++j) {
            // For the pair 0x4C (left 4, right 12), plane 2 gets binary 11, plane 3 gets 01 and
            // planes 0 and 1 get 00.
            t.bits[v][j] = static_cast<u8>((((v >> 4) >> j) & 1) << 1 | (((v & 0x0F) >> j) & 1));
        }
    }
    return t;
}

constexpr packed_pair_bits packed_pairs = make_packed_pair_bits();
}  // namespace

// Reads 32000 bytes, four for each of the page's 8000 positions, since two pixels share a source
// byte and eight share a position. The first source byte supplies the two leftmost pixels.
void put_packed_picture(const u8* pixels, u16 segment) {
    u16 position = page_base(segment);
    for (int i = 0; i < page_bytes; ++i) {
        const u8* four = pixels + i * 4;
        for (int j = 0; j < plane_count; ++j) {
            video_planes[j][position] = static_cast<u8>(
                packed_pairs.bits[four[0]][j] << 6 | packed_pairs.bits[four[1]][j] << 4 |
                packed_pairs.bits[four[2]][j] << 2 | packed_pairs.bits[four[3]][j]);
        }
        ++position;
    }
}

void clear_video_memory() {
    for (auto& plane : video_planes) {
        // Offsets 0 to 15999 take in the visible page but end below 0x4000, where page A400
        // starts, so the graphics stored from there on survive.
        for (int i = 0; i < 16000; ++i) plane[i] = 0;
    }
}

// A cell is 32 bytes: eight rows, each with one byte per plane in plane order. A cell row is 8 x
// 40 = 320 bytes, so column 2 of cell row 3 starts at 962. Nothing is clipped.
void draw_cell(const u8* cell, u16 col, u16 cellrow) {
    u16 position = static_cast<u16>(col + cellrow * 320);
    for (int row = 0; row < 8; ++row) {
        for (int j = 0; j < plane_count; ++j) video_planes[j][position] = *cell++;
        position = static_cast<u16>(position + 40);
    }
}

// Reads from the picture page in the byte order that draw_cell takes, so a grabbed cell can be
// drawn on the visible page unchanged.
void grab_cell(u8* cell, u16 col, u16 cellrow) {
    u16 position = static_cast<u16>(page_base(seg_a800) + col + cellrow * 320);
    for (int row = 0; row < 8; ++row) {
        for (int j = 0; j < plane_count; ++j) *cell++ = video_planes[j][position];
        position = static_cast<u16>(position + 40);
    }
}

void draw_view_panel(const u8* block) {
    // 321 is row 8, column 1. The panel is 11 bytes wide, and 11 + 29 = 40 leads to the next row;
    // the block holds 88 x 11 x 4 = 3872 bytes.
    u16 position = 321;
    for (int row = 0; row < 88; ++row) {
        for (int i = 0; i < 11; ++i) {
            for (int j = 0; j < plane_count; ++j) video_planes[j][position] = *block++;
            ++position;
        }
        position = static_cast<u16>(position + 29);
    }
}

// Takes 128 bytes and fills 32 consecutive positions, four plane bytes at a time, not a cell's
// column of rows.
void store_page_a400_bytes(const u8* block, u16 offset) {
    u16 position = address(seg_a400, offset);
    for (int i = 0; i < 32; ++i) {
        for (int j = 0; j < plane_count; ++j) video_planes[j][position] = *block++;
        ++position;
    }
}

// Byte 1 of the shape is its height less one, byte 2 its width in bytes, and the pixels start at
// byte 4, with four plane bytes for each group of eight. Pixels of colour 0 are transparent.
void draw_shape(u16 segment, u16 offset, const u8* shape, s16 x, s16 y) {
    const int h = shape[1] + 1;
    const int w = shape[2];
    const int k = x >> 3;  // floor(x / 8): x = -1 gives -1
    const int s = x & 7;

    int first_row = 0;
    int screen_row = y;
    int rows = 0;
    if (y < 0) {
        if (-y >= h) return;
        // With y = -3 and h = 10, drawing starts at the shape's row 3 on screen row 0 and covers 7
        // rows.
        first_row = -y;
        screen_row = 0;
        rows = h + y;
    } else {
        if (y >= 200) return;
        rows = h < 200 - y ? h : 200 - y;
    }

    int first_col = 0;
    int screen_col = k;
    int cols = 0;
    if (k < 0) {
        if (-k >= w) return;
        first_col = -k;
        screen_col = 0;
        cols = w + k;
    } else {
        if (k >= 40) return;
        cols = w < 40 - k ? w : 40 - k;
    }

    const u16 base = address(segment, offset);
    for (int r = 0; r < rows; ++r) {
        const u8* source = shape + 4 + ((first_row + r) * w + first_col) * 4;
        for (int c = 0; c < cols; ++c, source += 4) {
            const int column = screen_col + c;
            const u8 opaque = source[0] | source[1] | source[2] | source[3];
            // A pixel is opaque if any plane has its bit set. The 16-bit window spans two screen
            // bytes: opaque 0xF0 with s = 4 gives keep 0xF0FF, which clears only the low half of
            // the first byte.
            const auto keep = static_cast<u16>(~((opaque << 8) >> s));
            const auto position = static_cast<u16>(base + (screen_row + r) * 40 + column);
            for (int j = 0; j < plane_count; ++j) {
                const auto data = static_cast<u16>((source[j] << 8) >> s);
                u8& high = video_planes[j][position];
                high = static_cast<u8>((high & (keep >> 8)) | (data >> 8));
                // Past column 39 the next byte belongs to the following row's left edge, so pixels
                // shifted out there are dropped.
                if (column < 39) {
                    u8& low = video_planes[j][static_cast<u16>(position + 1)];
                    low = static_cast<u8>((low & keep) | data);
                }
            }
        }
    }
}

// Writes whole bytes, so background pixels replace what was there. With fg 15 and bg 1, plane 0
// gets 0xFF and the other planes get the glyph bits. The offset counts from the start of the
// planes.
void draw_glyph(const u8* glyph, u16 offset, u8 fg, u8 bg) {
    for (int row = 0; row < 8; ++row) {
        const u8 bits = glyph[row];
        for (int j = 0; j < plane_count; ++j) {
            const u8 fg_part = ((fg >> j) & 1) != 0 ? bits : 0;
            const u8 bg_part = ((bg >> j) & 1) != 0 ? static_cast<u8>(~bits) : 0;
            video_planes[j][offset] = static_cast<u8>(fg_part | bg_part);
        }
        offset = static_cast<u16>(offset + 40);
    }
}

// x is in pixels and is rounded down to its byte, while count is in bytes. A run passing the end
// of the planes goes on at offset 0, which the loop's u16 position provides.
void fill_byte_run(u16 x, u16 y, u16 count, u8 colour) {
    auto position = static_cast<u16>(x / 8 + (y & 0xFF) * 40);
    if (position + count <= plane_size) {
        // A run that stays inside the planes is one block per plane.
        for (int j = 0; j < plane_count; ++j) {
            std::memset(video_planes[j] + position, ((colour >> j) & 1) != 0 ? 0xFF : 0x00, count);
        }
        return;
    }
    for (u16 i = 0; i < count; ++i) {
        set_plane_byte_to_colour(position, colour);
        ++position;
    }
}

void draw_vertical_run(u16 x, s16 y_first, s16 y_last, u8 colour) {
    const auto bit = static_cast<u8>(0x80 >> (x & 7));
    auto position = static_cast<u16>(x / 8 + (y_first & 0xFF) * 40);
    int y = y_first;
    // The test comes last, so the first pixel is drawn even if y_last is smaller; callers put the
    // ends in order.
    do {
        for (int j = 0; j < plane_count; ++j) {
            u8& b = video_planes[j][position];
            b = ((colour >> j) & 1) != 0 ? static_cast<u8>(b | bit) : static_cast<u8>(b & ~bit);
        }
        position = static_cast<u16>(position + 40);
        ++y;
    } while (y <= y_last);
}

// Inverting the chosen planes turns colour c into c ^ planes: with 15, colour 5 becomes 10. A
// second identical call restores the picture.
void xor_bar(u16 col, u16 cellrow, u16 width, u8 planes) {
    auto position = static_cast<u16>(col + cellrow * 320);
    for (int row = 0; row < 8; ++row) {
        for (u16 i = 0; i < width; ++i) {
            for (int j = 0; j < plane_count; ++j) {
                if (((planes >> j) & 1) != 0) {
                    auto& b = video_planes[j][static_cast<u16>(position + i)];
                    b = static_cast<u8>(~b);
                }
            }
        }
        position = static_cast<u16>(position + 40);
    }
}

void draw_hv_line(s16 x0, s16 y0, s16 x1, s16 y1, u8 colour) {
    // The runs only go right and down, so the ends are ordered first. A line still slanted after
    // clamping draws nothing.
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    x0 = clamp_to(x0, 319);
    x1 = clamp_to(x1, 319);
    y0 = clamp_to(y0, 199);
    y1 = clamp_to(y1, 199);
    if (x0 == x1) {
        draw_vertical_run(static_cast<u16>(x0), y0, y1, colour);
    } else if (y0 == y1) {
        horizontal_run(y0, x0, x1, colour);
    }
}

void fill_rect(s16 x0, s16 y0, s16 x1, s16 y1, u8 colour) {
    // Both corners are included, and reversed ones draw nothing. Coordinates are not clamped here,
    // unlike in draw_hv_line. The int counter lets the loop end even when y1 is the largest s16.
    for (int y = y0; y <= y1; ++y) horizontal_run(static_cast<s16>(y), x0, x1, colour);
}

u8 page_pixel(u16 segment, int x, int y) {
    const auto position = static_cast<u16>(page_base(segment) + y * 40 + x / 8);
    // Pixel 10 is in byte 1 at bit 5; that bit of plane j becomes bit j of the colour.
    const int bit = 7 - (x & 7);
    u8 colour = 0;
    for (int j = 0; j < plane_count; ++j) {
        colour |= static_cast<u8>(((video_planes[j][position] >> bit) & 1) << j);
    }
    return colour;
}
