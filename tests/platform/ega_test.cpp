#include "platform/ega.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
class EgaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(video_planes, 0, sizeof video_planes);
        std::memset(palette_registers, 0, sizeof palette_registers);
    }
};

// Sets one pixel of a page to a colour, plane by plane.
void put_pixel(u16 segment, int x, int y, u8 colour) {
    const auto position = static_cast<u16>(page_base(segment) + y * 40 + x / 8);
    const auto bit = static_cast<u8>(0x80 >> (x & 7));
    for (int j = 0; j < 4; ++j) {
        if (((colour >> j) & 1) != 0) {
            video_planes[j][position] |= bit;
        } else {
            video_planes[j][position] &= static_cast<u8>(~bit);
        }
    }
}

// A shape record of w byte columns and h rows, every pixel of the given colour.
std::vector<u8> solid_shape(int w, int h, u8 colour) {
    std::vector<u8> shape(4 + static_cast<size_t>(w * h * 4), 0);
    shape[1] = static_cast<u8>(h - 1);
    shape[2] = static_cast<u8>(w);
    for (int i = 0; i < w * h; ++i) {
        for (int j = 0; j < 4; ++j) {
            shape[4 + static_cast<size_t>(i * 4 + j)] = ((colour >> j) & 1) != 0 ? 0xFF : 0x00;
        }
    }
    return shape;
}

int count_pixels(u16 segment, u8 colour) {
    int n = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) n += page_pixel(segment, x, y) == colour ? 1 : 0;
    }
    return n;
}
}  // namespace

TEST_F(EgaTest, CopyPageRectClipsToScreen) {
    struct {
        u16 col, y, w, h;
        int expected_pixels;
    } cases[] = {
        {38, 10, 5, 1, 2 * 8},  // col 38, width 5: two columns
        {0, 199, 1, 4, 8},      // y 199, height 4: one row
        {40, 0, 1, 1, 0},       // col 40: nothing
        {0, 200, 1, 1, 0},      // y 200: nothing
        {5, 5, 0, 3, 0},        // width 0: nothing
    };
    for (const auto& c : cases) {
        std::memset(video_planes, 0, sizeof video_planes);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) put_pixel(seg_a800, x, y, 5);
        }
        copy_page_rect(seg_a800, 0, seg_a000, 0, c.col, c.y, c.w, c.h);
        EXPECT_EQ(count_pixels(seg_a000, 5), c.expected_pixels)
            << "col " << c.col << " y " << c.y << " w " << c.w << " h " << c.h;
    }
}

TEST_F(EgaTest, CopyPageRectScrollsUpOneCellRowForward) {
    // Each cell row of the screen carries its own colour; copying from offset 320 to offset 0
    // moves every row up by eight pixel rows, which only works when the copy runs forward.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) put_pixel(seg_a000, x, y, static_cast<u8>((y / 8) % 16));
    }
    copy_page_rect(seg_a000, 320, seg_a000, 0, 0, 0, 40, 192);
    for (int y = 0; y < 192; ++y) EXPECT_EQ(page_pixel(seg_a000, 17, y), ((y / 8) + 1) % 16);
}

TEST_F(EgaTest, CopyPageRectWalksRowsThatWrapOrOverlapByteByByte) {
    // A row starting at AC00:3FF0 (0xFFF0) runs past the end of the planes and goes on at 0x0000.
    for (int i = 0; i < 16; ++i) video_planes[1][0xFFF0 + i] = static_cast<u8>(i + 1);
    for (int i = 0; i < 24; ++i) video_planes[1][i] = static_cast<u8>(0x40 + i);
    copy_page_rect(seg_ac00, 0x3FF0, seg_a000, 0x0200, 0, 0, 40, 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(video_planes[1][0x0200 + i], i + 1) << i;
    for (int i = 16; i < 40; ++i) EXPECT_EQ(video_planes[1][0x0200 + i], 0x40 + i - 16) << i;

    // A row copied one byte to the right onto itself repeats its first byte, as a forward walk
    // over the addresses does.
    for (int i = 0; i < 5; ++i) video_planes[3][0xC000 + i] = static_cast<u8>(0x10 + i);
    copy_page_rect(seg_ac00, 0, seg_ac00, 1, 0, 0, 4, 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(video_planes[3][0xC000 + i], 0x10) << i;
}

TEST_F(EgaTest, CopyPageByteWrapsAt64K) {
    video_planes[2][0x0005] = 0xA5;
    // AC00:4005 is 0xC000 + 0x4005 = 0x10005, which wraps to 0x0005.
    copy_page_byte(seg_ac00, 0x4005, seg_a000, 0x0100);
    EXPECT_EQ(video_planes[2][0x0100], 0xA5);
}

TEST_F(EgaTest, DrawShapeClipsLeftEdgeWithShift) {
    // Two byte columns: the left one colour 3, the right one colour 9.
    auto shape = solid_shape(2, 1, 3);
    for (int j = 0; j < 4; ++j) shape[4 + 4 + j] = ((9 >> j) & 1) != 0 ? 0xFF : 0x00;
    draw_shape(seg_a000, 0, shape.data(), -3, 0);
    // The first shape column is skipped entirely: its last three pixels would have landed on
    // screen pixels 0-2, but they are not drawn. The second column starts at pixel 5.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(page_pixel(seg_a000, x, 0), 0) << x;
    for (int x = 5; x < 13; ++x) EXPECT_EQ(page_pixel(seg_a000, x, 0), 9) << x;
    EXPECT_EQ(page_pixel(seg_a000, 13, 0), 0);
}

TEST_F(EgaTest, DrawShapeDropsSpillPastColumn39) {
    const auto shape = solid_shape(1, 1, 7);
    draw_shape(seg_a000, 0, shape.data(), 316, 0);
    for (int x = 316; x < 320; ++x) EXPECT_EQ(page_pixel(seg_a000, x, 0), 7);
    // The byte after column 39 of row 0 is column 0 of row 1: untouched.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(page_pixel(seg_a000, x, 1), 0);
}

TEST_F(EgaTest, DrawShapeClipsTopRows) {
    auto small = solid_shape(1, 4, 6);
    draw_shape(seg_a000, 0, small.data(), 0, -5);
    EXPECT_EQ(count_pixels(seg_a000, 6), 0);

    // Ten rows, each its own colour 1-10: the last five (6-10) land on screen rows 0-4.
    std::vector<u8> tall(4 + 10 * 4, 0);
    tall[1] = 9;
    tall[2] = 1;
    for (int row = 0; row < 10; ++row) {
        for (int j = 0; j < 4; ++j) {
            tall[4 + static_cast<size_t>(row * 4 + j)] = (((row + 1) >> j) & 1) != 0 ? 0xFF : 0;
        }
    }
    draw_shape(seg_a000, 0, tall.data(), 0, -5);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(page_pixel(seg_a000, 0, y), 6 + y);
    EXPECT_EQ(page_pixel(seg_a000, 0, 5), 0);
}

TEST_F(EgaTest, DrawShapeTransparencyAndColour8) {
    for (int x = 0; x < 16; ++x) put_pixel(seg_a000, x, 0, 7);
    // Left byte: pixels 0-3 colour 0 (transparent), pixels 4-7 colour 8 (only plane 3).
    std::vector<u8> shape(4 + 4, 0);
    shape[2] = 1;
    shape[4 + 3] = 0x0F;
    draw_shape(seg_a000, 0, shape.data(), 0, 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(page_pixel(seg_a000, x, 0), 7);
    for (int x = 4; x < 8; ++x) EXPECT_EQ(page_pixel(seg_a000, x, 0), 8);
}

TEST_F(EgaTest, FillRectHeadMiddleTail) {
    fill_rect(3, 10, 20, 10, 12);
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(page_pixel(seg_a000, x, 10), (x >= 3 && x <= 20) ? 12 : 0) << x;
    }
    // Both ends inclusive over several rows.
    fill_rect(100, 20, 100, 22, 4);
    EXPECT_EQ(count_pixels(seg_a000, 4), 3);
}

TEST_F(EgaTest, FillRectMatchesAPixelByPixelModel) {
    // The model: single pixels up to a byte boundary, whole bytes while more than eight pixels are
    // left, then single pixels from the last pixel's byte; left of the screen the addresses wrap.
    static u8 model[plane_count][plane_size];
    std::memset(model, 0, sizeof model);
    const auto model_pixel = [](int x, int y, u8 colour) {
        const auto position = static_cast<u16>(static_cast<u16>(x) / 8 + (y & 0xFF) * 40);
        const auto bit = static_cast<u8>(0x80 >> (x & 7));
        for (int j = 0; j < plane_count; ++j) {
            u8& b = model[j][position];
            b = ((colour >> j) & 1) != 0 ? static_cast<u8>(b | bit) : static_cast<u8>(b & ~bit);
        }
    };
    const auto model_row = [&](int y, int x_first, int x_last, u8 colour) {
        int x = x_first;
        for (; (x & 7) != 0; ++x) {
            if (x > x_last) return;
            model_pixel(x, y, colour);
        }
        if (x < x_last) {
            // Whole bytes follow each other from the first one's address.
            auto position = static_cast<u16>(static_cast<u16>(x) / 8 + (y & 0xFF) * 40);
            for (int n = (x_last - x) >> 3; n > 0; --n, ++position) {
                for (int j = 0; j < plane_count; ++j) {
                    model[j][position] = ((colour >> j) & 1) != 0 ? 0xFF : 0x00;
                }
            }
            x = x_last & 0x1F8;
        }
        for (; x <= x_last; ++x) model_pixel(x, y, colour);
    };
    u32 seed = 99;
    const auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<u32>(range));
    };
    for (int i = 0; i < 400; ++i) {
        const int x0 = next(360) - 20;
        const int x1 = x0 + next(40) - 4;
        const int y0 = next(200);
        const int y1 = y0 + next(4);
        const auto colour = static_cast<u8>(next(16));
        fill_rect(static_cast<s16>(x0), static_cast<s16>(y0), static_cast<s16>(x1),
                  static_cast<s16>(y1), colour);
        for (int y = y0; y <= y1; ++y) model_row(y, x0, x1, colour);
        ASSERT_EQ(std::memcmp(model, video_planes, sizeof model), 0)
            << "fill_rect(" << x0 << ", " << y0 << ", " << x1 << ", " << y1 << ")";
    }
}

TEST_F(EgaTest, HorizontalLineIsClampedToTheScreen) {
    draw_hv_line(-10, 50, 400, 50, 11);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(page_pixel(seg_a000, x, 50), 11) << x;
    EXPECT_EQ(count_pixels(seg_a000, 11), 320);
}

TEST_F(EgaTest, LinesVerticalReversedAndDiagonal) {
    draw_hv_line(30, 90, 30, 80, 2);  // drawn from the smaller y
    for (int y = 80; y <= 90; ++y) EXPECT_EQ(page_pixel(seg_a000, 30, y), 2);
    EXPECT_EQ(count_pixels(seg_a000, 2), 11);
    draw_hv_line(0, 0, 10, 10, 3);  // diagonals are not drawn
    EXPECT_EQ(count_pixels(seg_a000, 3), 0);
}

TEST_F(EgaTest, PaletteRules) {
    u8 colours[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    set_palette(colours);
    EXPECT_EQ(palette_registers[14], 22);
    EXPECT_EQ(palette_registers[7], 7);
    EXPECT_EQ(palette_registers[8], 16);
    set_palette_register(3, 0xFF);
    EXPECT_EQ(palette_registers[3], 0x3F);
}

TEST_F(EgaTest, PutPackedPictureHighNibbleLeft) {
    std::vector<u8> picture(32000, 0);
    picture[0] = 0x1F;  // pixel 0 colour 1, pixel 1 colour 15
    picture[3] = 0x08;  // pixel 7 colour 8
    put_packed_picture(picture.data(), seg_a800);
    EXPECT_EQ(page_pixel(seg_a800, 0, 0), 1);
    EXPECT_EQ(page_pixel(seg_a800, 1, 0), 15);
    EXPECT_EQ(page_pixel(seg_a800, 7, 0), 8);
    EXPECT_EQ(video_planes[0][0x8000], 0xC0);
    EXPECT_EQ(video_planes[3][0x8000], 0x41);
}

TEST_F(EgaTest, PutPackedPictureKeepsEveryPixel) {
    // Every byte value in every position: pixel x of row y is nibble x of the row's 160 bytes.
    std::vector<u8> picture(32000);
    u32 seed = 12345;
    for (auto& b : picture) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<u8>(seed >> 16);
    }
    put_packed_picture(picture.data(), seg_a400);
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const u8 packed = picture[static_cast<size_t>(y * 160 + x / 2)];
            const int colour = (x & 1) == 0 ? packed >> 4 : packed & 0x0F;
            wrong += page_pixel(seg_a400, x, y) != colour ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(EgaTest, CellsGlyphsAndXorBar) {
    u8 cell[32];
    for (int i = 0; i < 32; ++i) cell[i] = static_cast<u8>(i * 7 + 1);
    // Put the cell in the picture page at column 3, cell row 2, then read it back.
    for (int row = 0; row < 8; ++row) {
        for (int j = 0; j < 4; ++j) {
            video_planes[j][0x8000 + 3 + 2 * 320 + row * 40] = cell[row * 4 + j];
        }
    }
    u8 grabbed[32];
    grab_cell(grabbed, 3, 2);
    EXPECT_EQ(std::memcmp(grabbed, cell, 32), 0);
    draw_cell(grabbed, 39, 24);
    EXPECT_EQ(video_planes[1][39 + 24 * 320 + 7 * 40], cell[29]);

    const u8 glyph[8] = {0x80, 0, 0, 0, 0, 0, 0, 0x01};
    draw_glyph(glyph, 0, 14, 1);
    EXPECT_EQ(page_pixel(seg_a000, 0, 0), 14);
    EXPECT_EQ(page_pixel(seg_a000, 1, 0), 1);
    EXPECT_EQ(page_pixel(seg_a000, 7, 7), 14);

    xor_bar(0, 0, 1, 0x0F);
    EXPECT_EQ(page_pixel(seg_a000, 0, 0), 14 ^ 15);
    xor_bar(0, 0, 1, 0x0F);
    EXPECT_EQ(page_pixel(seg_a000, 0, 0), 14);
}

TEST_F(EgaTest, ClearVideoMemoryCoversScreenOnly) {
    std::memset(video_planes, 0xFF, sizeof video_planes);
    clear_video_memory();
    EXPECT_EQ(video_planes[0][15999], 0);
    EXPECT_EQ(video_planes[3][16000], 0xFF);
    EXPECT_EQ(video_planes[1][0x4000], 0xFF);
}
