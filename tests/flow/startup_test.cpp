#include "flow/startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/cells.h"
#include "assets/cmp.h"
#include "flow/flow_support.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/recovery.h"
#include "support/harness.h"
#include "ui/text.h"

namespace {
// The colours of the start palette as the screen shows them, worked out from the register rule
// (colours 8-15 load as 16-23; bit 4 adds 0x55, bits 2, 1, 0 add 0xAA to red, green, blue; value
// 6 is brown).
const u32 start_palette_rgb[16] = {
    rgba(0x00, 0x00, 0x00),  // 0: 0
    rgba(0x00, 0x00, 0x00),  // 1: 0, black
    rgba(0x00, 0xAA, 0x00),  // 2: 2
    rgba(0x00, 0xAA, 0xAA),  // 3: 3
    rgba(0xAA, 0x00, 0x00),  // 4: 4
    rgba(0x55, 0x55, 0xFF),  // 5: 9 -> 17, light blue
    rgba(0xAA, 0x55, 0x00),  // 6: 6, brown
    rgba(0xAA, 0xAA, 0xAA),  // 7: 7
    rgba(0x55, 0x55, 0x55),  // 8: 8 -> 16
    rgba(0x00, 0x00, 0xAA),  // 9: 1, blue
    rgba(0x55, 0xFF, 0x55),  // 10: 18
    rgba(0x55, 0xFF, 0xFF),  // 11: 19
    rgba(0xFF, 0x55, 0x55),  // 12: 20
    rgba(0xFF, 0x55, 0xFF),  // 13: 21
    rgba(0xFF, 0xFF, 0x55),  // 14: 22
    rgba(0xFF, 0xFF, 0xFF),  // 15: 23
};

// The test pictures: 16 vertical bars for the logo, horizontal bands for the title, and patterns
// that differ in every cell for the border, land-map and shapes sheets.
u8 logo_pixel(int x, int) {
    return static_cast<u8>(x / 20);
}
u8 title_pixel(int, int y) {
    return static_cast<u8>((y / 13 + 3) % 16);
}
u8 border_pixel(int x, int y) {
    return static_cast<u8>((x * 3 + y * 5 + x / 8) % 16);
}
u8 land_pixel(int x, int y) {
    return static_cast<u8>((x / 8 * 7 + y / 8 * 3 + x + y * y) % 16);
}
u8 shapes_pixel(int x, int y) {
    return static_cast<u8>((x ^ (y * 3)) % 16);
}

void write_all_start_up_files() {
    write_picture("KESTRIN.CMP", logo_pixel, cmp_order_rows);
    write_picture("GFTITLE.CMP", title_pixel, cmp_order_columns);
    write_picture("GFBORDER.CMP", border_pixel, cmp_order_rows);
    write_picture("TINYLAND.CMP", land_pixel, cmp_order_columns);
    write_picture("GOLMSHAP.CMP", shapes_pixel, cmp_order_rows);
}

bool screen_shows(const screen_capture& capture, u8 (*pixel)(int, int)) {
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (capture.at(x, y) != pixel(x, y)) return false;
        }
    }
    return true;
}

// The picture everywhere outside window 4 and its border (cells 0-12 by 0-12), where the disk
// prompt stands once the attract cycle asks for its files.
bool screen_shows_beside_prompt(const screen_capture& capture, u8 (*pixel)(int, int)) {
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (x < 13 * 8 && y < 13 * 8) continue;
            if (capture.at(x, y) != pixel(x, y)) return false;
        }
    }
    return true;
}

// The 32 bytes of the cell at (col, cellrow) of a picture: 8 rows of four plane bytes.
std::vector<u8> expected_cell(u8 (*pixel)(int, int), int col, int cellrow) {
    std::vector<u8> cell;
    for (int r = 0; r < 8; ++r) {
        const std::vector<u8> row = plane_bytes(pixel, col, cellrow * 8 + r);
        cell.insert(cell.end(), row.begin(), row.end());
    }
    return cell;
}

void reset_text_windows() {
    text_windows = initial_text_windows;
    current_window = {initial_text_windows[0], -1};
}

TEST(GameMain, AnEmptyAssetDirectoryBringsTheDiskPromptUntilTheLogoIsThere) {
    asset_directory directory("startup_empty");
    harness_session session;
    reset_text_windows();
    std::vector<std::vector<std::string>> prompts;
    screen_capture logo;
    bool logo_seen = false;
    start_timed_actions({
        {10,
         [&] {
             prompts.push_back(disk_prompt_lines(capture_screen()));
             inject_char('a');  // nothing has changed: the prompt comes back
         }},
        {20,
         [&] {
             prompts.push_back(disk_prompt_lines(capture_screen()));
             write_picture("KESTRIN.CMP", logo_pixel);
             inject_char('b');
         }},
        {100,
         [&] {
             logo = capture_screen();
             logo_seen = true;
             inject_quit();
         }},
    });
    ::testing::internal::CaptureStdout();
    const int result = run_with_recovery(game_main);
    const std::string banner = ::testing::internal::GetCapturedStdout();
    stop_timed_actions();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(banner,
              "\r\nGearfall\r\nCopyright (c) Kestrin.  All rights reserved.\r\nVersion 1.03\r\n");
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0], disk_2_prompt) << "the logo is expected on disk 2";
    EXPECT_EQ(prompts[1], disk_2_prompt);
    ASSERT_TRUE(logo_seen);
    save_capture_artifact(logo, "startup_logo_after_prompt");
    EXPECT_TRUE(screen_shows(logo, logo_pixel)) << "the whole logo, the prompt gone";
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(logo.rgba_at(c * 20 + 10, 100), start_palette_rgb[c]) << "colour " << c;
    }
}

// The very first prompt, before any picture: its text is light red (colour 12 of the start palette,
// register value 20: 0x55 in every component plus 0xAA red) on black, as the player sees it.
TEST(GameMain, TheFirstDiskPromptIsLightRedOnBlack) {
    asset_directory directory("startup_prompt_colours");
    harness_session session;
    screen_capture prompt;
    bool prompt_seen = false;
    start_timed_actions({{10, [&] {
                              prompt = capture_screen();
                              prompt_seen = true;
                              inject_quit();
                          }}});
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run_with_recovery(game_main), 1);
    ::testing::internal::GetCapturedStdout();
    stop_timed_actions();
    ASSERT_TRUE(prompt_seen);
    save_capture_artifact(prompt, "startup_first_prompt");

    const u32 light_red = rgba(0xFF, 0x55, 0x55);
    const u32 black = rgba(0x00, 0x00, 0x00);
    // Window 4 (cells 1-11 by 1-11) holds only the two colours; the text lines 2-7 ("Put the" to
    // "key.") have light red in every one of them.
    for (int y = 8; y < 96; ++y) {
        for (int x = 8; x < 96; ++x) {
            const u32 seen = prompt.rgba_at(x, y);
            ASSERT_TRUE(seen == light_red || seen == black)
                << std::hex << seen << " at " << std::dec << x << "," << y;
        }
    }
    for (int line = 2; line <= 7; ++line) {
        int lit = 0;
        for (int y = line * 8; y < line * 8 + 8; ++y) {
            for (int x = 8; x < 96; ++x) lit += prompt.rgba_at(x, y) == light_red ? 1 : 0;
        }
        EXPECT_GT(lit, 8) << "line " << line;
    }
}

TEST(GameMain, WithoutAKeyTheLogoStays700Ticks) {
    asset_directory directory("startup_logo_wait");
    write_all_start_up_files();
    harness_session session;
    reset_text_windows();
    bool logo_at_690 = false;
    bool title_at_710 = false;
    start_timed_actions({
        {690, [&] { logo_at_690 = screen_shows(capture_screen(), logo_pixel); }},
        {710,
         [&] {
             // The attract cycle then asks for the animation icons, which this directory lacks.
             title_at_710 = screen_shows_beside_prompt(capture_screen(), title_pixel);
             inject_quit();
         }},
    });
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run_with_recovery(game_main), 1);
    ::testing::internal::GetCapturedStdout();
    stop_timed_actions();
    EXPECT_TRUE(logo_at_690);
    EXPECT_TRUE(title_at_710);
}

TEST(GameMain, AKeyEndsTheLogoAndTheStartUpPreparesCellsAndShapes) {
    asset_directory directory("startup_full");
    write_all_start_up_files();
    harness_session session;
    reset_text_windows();
    std::memset(border_cells, 0, sizeof border_cells);
    std::memset(tiny_land_cells, 0, sizeof tiny_land_cells);
    for (u8*& shape : shape_table) shape = nullptr;
    screen_capture title;
    u32 title_tick = 0;
    start_timed_actions({
        {30, [] { inject_char('x'); }},  // ends the logo's wait; flushed, not seen by anyone after
        {60,
         [&] {
             title = capture_screen();
             title_tick = harness_ticks();
         }},
        {400, [] { inject_quit(); }},
    });
    ::testing::internal::CaptureStdout();
    const int result = run_with_recovery(game_main);
    ::testing::internal::GetCapturedStdout();
    const u32 end_tick = harness_ticks();
    stop_timed_actions();

    // The attract cycle follows the shapes and asks for the animation icons on disk 2 until the
    // window is closed.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(end_tick, 400u);
    EXPECT_EQ(disk_prompt_lines(title), disk_2_prompt);
    save_capture_artifact(title, "startup_title");
    EXPECT_TRUE(screen_shows_beside_prompt(title, title_pixel))
        << "the title stays while the sheets load";
    EXPECT_EQ(title.rgba_at(5, 13 * 2), start_palette_rgb[5]);
    EXPECT_EQ(display_kind, 2);
    EXPECT_EQ(loaded_tile_set, -1);

    for (int i = 0; i < 8; ++i) {
        const std::vector<u8> cell(border_cells[i], border_cells[i] + 32);
        EXPECT_EQ(cell, expected_cell(border_pixel, i, 0)) << "border cell " << i;
    }
    for (int i = 0; i < 66; ++i) {
        const std::vector<u8> cell(tiny_land_cells[i], tiny_land_cells[i] + 32);
        // 40 cells to a cell row; cell 40 is column 0 of the next.
        EXPECT_EQ(cell, expected_cell(land_pixel, i % 40, i / 40)) << "land cell " << i;
    }

    struct shape_case {
        int index, col, row, width, height;
    };
    for (const shape_case& s : {shape_case{0, 0, 0, 3, 24}, shape_case{47, 23, 72, 1, 8},
                                shape_case{122, 9, 120, 3, 24}, shape_case{125, 10, 160, 2, 14},
                                shape_case{269, 35, 120, 1, 8}, shape_case{375, 2, 144, 2, 11}}) {
        const u8* shape = shape_table[s.index];
        ASSERT_NE(shape, nullptr) << s.index;
        EXPECT_EQ(shape[1], s.height - 1) << s.index;
        EXPECT_EQ(shape[2], s.width) << s.index;
        for (int r = 0; r < s.height; ++r) {
            for (int b = 0; b < s.width; ++b) {
                const std::vector<u8> expected = plane_bytes(shapes_pixel, s.col + b, s.row + r);
                const std::vector<u8> got(shape + 4 + (r * s.width + b) * 4,
                                          shape + 8 + (r * s.width + b) * 4);
                ASSERT_EQ(got, expected) << "shape " << s.index << " row " << r << " byte " << b;
            }
        }
    }
    for (int i = 0; i < shape_count; ++i) EXPECT_NE(shape_table[i], nullptr) << i;
}

TEST(GameMain, AMissingSheetLaterInTheStartUpAlsoBringsThePrompt) {
    asset_directory directory("startup_missing_sheet");
    write_picture("KESTRIN.CMP", logo_pixel);
    write_picture("GFTITLE.CMP", title_pixel);
    harness_session session;
    reset_text_windows();
    screen_capture seen;
    start_timed_actions({
        {5, [] { inject_char('x'); }},
        {40,
         [&] {
             seen = capture_screen();
             inject_quit();
         }},
    });
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run_with_recovery(game_main), 1);
    ::testing::internal::GetCapturedStdout();
    stop_timed_actions();
    save_capture_artifact(seen, "startup_prompt_over_title");
    EXPECT_EQ(disk_prompt_lines(seen), disk_2_prompt);
    // Outside window 4 the title stands.
    EXPECT_EQ(seen.at(200, 150), title_pixel(200, 150));
    EXPECT_EQ(seen.at(0, 0), title_pixel(0, 0));
}

TEST(StartUp, TheTestCardStillDraws) {
    harness_session session;
    set_graphics_mode();
    draw_test_card();
    const screen_capture card = capture_screen();
    EXPECT_EQ(card.at(0, 0), 15);
    EXPECT_EQ(card.at(5 * 20 + 3, 60), 5);
}
}  // namespace
