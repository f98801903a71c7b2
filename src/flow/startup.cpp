#include "flow/startup.h"

#include "platform/ega.h"
#include "platform/video.h"

namespace {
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

// The test card: the 16 colours in bars, a white frame on the screen's edge, lines, a filled
// rectangle, and a transparent shape drawn partly off the left edge.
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
}  // namespace

void game_main() {
    set_graphics_mode();
    draw_test_card();
    // Until the start-up sequence exists, the card stays until the window is closed.
    idle_until_closed();
}
