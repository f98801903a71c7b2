#include "flow/startup.h"

#include <cstring>

#include "assets/cells.h"
#include "assets/cmp.h"
#include "assets/cmp_shapes.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/video.h"

s16 display_kind = 0;

namespace {
// Written byte by byte to the console, each line ended by CR LF.
constexpr const char* banner_lines[] = {
    "",
    "Gearfall",
    "Copyright (c) Kestrin.  All rights reserved.",
    "Version 1.03",
};

void write_banner() {
    for (const char* line : banner_lines) {
        for (const char* p = line; *p != '\0'; ++p) console_char_out(static_cast<u8>(*p));
        console_char_out('\r');
        console_char_out('\n');
    }
}

// Reads a picture, unpacks it and writes it into the picture page A800.
void load_into_picture_page(const char* name) {
    load_picture(name, picture_buffer);
    put_packed_picture(picture_buffer, seg_a800);
}

// Copies a captured block of cells into its fixed store; a failed allocation leaves the store as
// it was.
void keep_cells(u8* store, size_t store_bytes, const u8* block) {
    if (block != nullptr) std::memcpy(store, block, store_bytes);
}

// A small opaque-and-transparent diamond, 16x12 pixels, in colours 14 and 4 with a transparent
// surround: shows that colour 0 leaves the screen alone.
struct test_shape {
    u8 bytes[4 + 12 * 2 * 4] = {};
    test_shape() {
        bytes[1] = 11;  // rows minus 1
        bytes[2] = 2;   // width in bytes
        for (int row = 0; row < 12; ++row) {
            const int half = row < 6 ? row + 1 : 12 - row;
            for (int x = 0; x < 16; ++x) {
                const int d = x < 8 ? 7 - x : x - 8;
                if (d >= half) continue;
                const u8 colour = d + 1 == half ? 4 : 14;
                const int column = x / 8;
                const u8 bit = static_cast<u8>(0x80 >> (x & 7));
                for (int j = 0; j < 4; ++j) {
                    if (((colour >> j) & 1) != 0) bytes[4 + (row * 2 + column) * 4 + j] |= bit;
                }
            }
        }
    }
};
}  // namespace

void show_title_picture() {
    set_palette(start_palette);
    select_disk(2);
    load_into_picture_page("GFTITLE.CMP");
    show_picture_rect(0, 0, 40, 200);
    loaded_tile_set = -1;
}

void prepare_start_up() {
    write_banner();
    display_kind = 2;
    set_graphics_mode();

    // The logo, for up to 700 ticks or until a key.
    select_disk(2);
    load_into_picture_page("KESTRIN.CMP");
    set_palette(start_palette);
    show_picture_rect(0, 0, 40, 200);
    flush_keyboard();
    for (u16 tick = 0; tick < logo_wait_ticks; ++tick) {
        wait_ticks(1);
        if (key_available()) break;
    }
    flush_keyboard();

    show_title_picture();

    // The border and land-map cells pass through the picture page only; the title stays visible.
    load_into_picture_page("GFBORDER.CMP");
    keep_cells(&border_cells[0][0], sizeof border_cells, capture_cells(0, 0, 8));
    load_into_picture_page("TINYLAND.CMP");
    keep_cells(&tiny_land_cells[0][0], sizeof tiny_land_cells, capture_cells(0, 0, 66));

    // The shapes sheet never reaches video memory.
    load_picture("GOLMSHAP.CMP", picture_buffer);
    convert_to_plane_order(picture_buffer, picture_buffer, picture_bytes / 2);
    cut_shape_sheet();
}

void game_main() {
    prepare_start_up();
    // Until the attract cycle exists, the title stays until a key.
    read_key();
    set_text_mode();
}

void draw_test_card() {
    u8 colours[16];
    for (u8 i = 0; i < 16; ++i) colours[i] = i;
    set_palette(colours);
    for (s16 i = 0; i < 16; ++i) {
        fill_rect(static_cast<s16>(i * 20), 40, static_cast<s16>(i * 20 + 19), 119,
                  static_cast<u8>(i));
    }
    draw_hv_line(0, 0, 319, 0, 15);
    draw_hv_line(0, 199, 319, 199, 15);
    draw_hv_line(0, 0, 0, 199, 15);
    draw_hv_line(319, 0, 319, 199, 15);
    for (s16 y = 130; y < 190; y = static_cast<s16>(y + 6)) {
        draw_hv_line(20, y, 140, y, static_cast<u8>(9 + (y / 6) % 6));
    }
    fill_rect(180, 130, 299, 189, 1);
    static const test_shape shape;
    draw_shape(seg_a000, 0, shape.bytes, -5, 10);
    draw_shape(seg_a000, 0, shape.bytes, 150, 10);
    draw_shape(seg_a000, 0, shape.bytes, 232, 150);
}
