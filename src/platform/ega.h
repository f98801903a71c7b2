// The EGA card's memory in its 320x200 16-colour mode: four bit planes addressed through the old
// segment numbers, 8-pixel bytes, and 16 palette registers of 6 bits. Everything the game shows is
// drawn into these planes through the operations below; only the page at A000 is presented.
#pragma once

#include "platform/types.h"

inline constexpr u16 seg_a000 = 0xA000;  // the visible screen
inline constexpr u16 seg_a400 = 0xA400;  // icon and tile graphics, small cached strips
inline constexpr u16 seg_a800 = 0xA800;  // the picture page
inline constexpr u16 seg_ac00 = 0xAC00;  // the off-screen map view

inline constexpr int plane_count = 4;
inline constexpr int plane_size = 65536;
inline constexpr int page_bytes = 8000;  // 40 bytes x 200 rows

// Plane j holds bit j of each pixel's colour number; the most significant bit is the leftmost
// pixel.
extern u8 video_planes[plane_count][plane_size];
extern u8 palette_registers[16];

// The base offset of a page in every plane: segment x 16, mod 65536.
constexpr u16 page_base(u16 segment) {
    return static_cast<u16>(segment << 4);
}

void copy_page_rect(u16 src_seg, u16 src_off, u16 dst_seg, u16 dst_off, u16 col, u16 y, u16 width,
                    u16 height);
void copy_page_byte(u16 src_seg, u16 src_off, u16 dst_seg, u16 dst_off);
void show_picture_rect(u16 col, u16 y, u16 width, u16 height);
void show_map_view();
// Waits one tick, then loads the 16 registers: colours 8-15 become register values 16-23.
void set_palette(const u8 colours[16]);
void set_palette_register(u16 index, u8 value);
// The game's palette, set with the logo and kept for the whole game: colour 1 shows black, 5
// light blue and 9 blue.
inline constexpr u8 game_palette[16] = {0, 0, 2, 3, 4, 9, 6, 7, 8, 1, 10, 11, 12, 13, 14, 15};
// The register value that shows the game's colour number c (0-15).
constexpr u8 palette_value_for_colour(u8 c) {
    return c < 8 ? c : static_cast<u8>(c + 8);
}
void put_packed_picture(const u8* pixels, u16 segment);
void clear_video_memory();
void draw_cell(const u8* cell, u16 col, u16 cellrow);
void grab_cell(u8* cell, u16 col, u16 cellrow);
void draw_view_panel(const u8* block);
void store_page_a400_bytes(const u8* block, u16 offset);
void draw_shape(u16 segment, u16 offset, const u8* shape, s16 x, s16 y);
void draw_glyph(const u8* glyph, u16 offset, u8 fg, u8 bg);
void fill_byte_run(u16 x, u16 y, u16 count, u8 colour);
void draw_vertical_run(u16 x, s16 y_first, s16 y_last, u8 colour);
void xor_bar(u16 col, u16 cellrow, u16 width, u8 planes);
void draw_hv_line(s16 x0, s16 y0, s16 x1, s16 y1, u8 colour);
void fill_rect(s16 x0, s16 y0, s16 x1, s16 y1, u8 colour);

// The colour number (0-15) of the pixel at (x, y) of a page; for tests and tools.
u8 page_pixel(u16 segment, int x, int y);
