// play_animation on the headless platform, the entry into the underground hall, and a new game's
// first steps in a small town.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "asset_dir.h"
#include "assets/cmp.h"
#include "combat/battle_units.h"
#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

// Frame f: pixel (x, y) has colour (x / 8 + y / 8 + f) & 15.
animation_frame test_frame(int f) {
    animation_frame frame{};
    for (int y = 0; y < 88; ++y) {
        for (int x = 0; x < 88; x += 2) {
            const int left = (x / 8 + y / 8 + f) & 15;
            const int right = ((x + 1) / 8 + y / 8 + f) & 15;
            frame[static_cast<size_t>(y * 44 + x / 2)] = static_cast<u8>((left << 4) | right);
        }
    }
    return frame;
}

// The view panel on the screen: 88 x 88 pixels at x 8, y 8.
bool panel_shows(int f) {
    for (int y = 0; y < 88; ++y) {
        for (int x = 0; x < 88; ++x) {
            if (page_pixel(seg_a000, 8 + x, 8 + y) != ((x / 8 + y / 8 + f) & 15)) return false;
        }
    }
    return true;
}

class AnimationTest : public AssetDirTest {
  protected:
    void SetUp() override {
        AssetDirTest::SetUp();
        session = std::make_unique<harness_session>();
        set_graphics_mode();
        reset_text_state();
        std::memset(&game_state, 0, sizeof game_state);
        random_state = {4, 3, 2};
    }
    void TearDown() override {
        clear_schedule();
        session.reset();
        AssetDirTest::TearDown();
    }
    // Three frames with delays 4, 8, 2 and speed 2: waits of 6, 12 and 3 ticks.
    void write_animation(const char* name) {
        animation_contents a;
        a.speed = 2;
        for (int f = 0; f < 3; ++f) a.frames.push_back(test_frame(f));
        a.delays = {4, 8, 2};
        std::vector<u8> file;
        ASSERT_TRUE(encode_animation(a, file));
        write_file(name, file);
    }
    std::unique_ptr<harness_session> session;
};

TEST_F(AnimationTest, PlaysEveryFrameWithItsDelays) {
    write_animation("O6.ANM");
    const u32 start = harness_ticks();
    play_animation(6, 1);
    EXPECT_TRUE(panel_shows(2));
    // 6 ticks, the pause of 50 after the first frame, 12 and 3.
    EXPECT_EQ(harness_ticks() - start, 6u + 50u + 12u + 3u);
    EXPECT_EQ(random_byte(), 4);  // an animation always shown draws no chance
}

// The panel's pixel (x, y) of the frame as the file's bytes give it (two pixels a byte, the left
// in the high nibble), read back from the screen.
u8 panel_pixel(int x, int y) {
    return page_pixel(seg_a000, 8 + x, 8 + y);
}

// The first frame's pixels at a few places, taken once the clock passes `tick` after the start.
u32 sample_tick = 0;
u32 sample_start = 0;
std::vector<u8> first_frame_sample;
void sample_the_panel(u64) {
    if (!first_frame_sample.empty() || harness_ticks() - sample_start < sample_tick) return;
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {86, 87}, {87, 87}, {40, 30}}) {
        first_frame_sample.push_back(panel_pixel(x, y));
    }
}

// An animation file written byte by byte, not by the project's encoder: the frame list "BC" and
// its end, the delay bytes of codes 'B' (at 66 - 33 = 33) and 'C' (at 34), the speed at 50, and
// two delta records from 51. The first XORs 0x21 into 3,871 bytes (a run with the big-endian
// count 0x0F1F), then a literal of 3 bytes of which only 0xAA fits; the second record starts
// with the literal's unused bytes: 0x80 0x44 XORs 0x44 into 128 bytes, then 0x0EA0 (3,744) bytes
// get 0x01. Waits: (5 x 3 x 3) / 4 = 11 ticks, the 50 after the first frame, (7 x 3 x 3) / 4 =
// 15 ticks.
TEST_F(AnimationTest, AFileMadeByHandPlaysAsItsBytesSay) {
    std::vector<u8> file(51, 0);
    file[0] = 'B';
    file[1] = 'C';
    file[2] = 0;
    file[33] = 5;
    file[34] = 7;
    file[50] = 3;
    const u8 records[] = {0x00, 0x0F, 0x1F, 0x21, 0x03, 0xAA, 0x80, 0x44, 0x00, 0x0E, 0xA0, 0x01};
    file.insert(file.end(), std::begin(records), std::end(records));
    write_file("O6.ANM", file);
    sample_start = harness_ticks();
    sample_tick = 30;  // inside the pause after the first frame
    first_frame_sample.clear();
    clock_set_advance_hook(sample_the_panel);
    play_animation(6, 1);
    clock_set_advance_hook(nullptr);
    EXPECT_EQ(harness_ticks() - sample_start, 11u + 50u + 15u);
    // Frame 1: 0x21 everywhere but the last byte, 0xAA.
    EXPECT_EQ(first_frame_sample, (std::vector<u8>{2, 1, 10, 10, 2}));
    // Frame 2: bytes 0-127 0x21 ^ 0x44 = 0x65 (rows 0 and 1, and 40 bytes of row 2), then
    // 0x21 ^ 0x01 = 0x20, the last byte 0xAA ^ 0x01 = 0xAB.
    EXPECT_EQ(panel_pixel(0, 0), 6);
    EXPECT_EQ(panel_pixel(1, 0), 5);
    EXPECT_EQ(panel_pixel(79, 2), 5);
    EXPECT_EQ(panel_pixel(80, 2), 2);
    EXPECT_EQ(panel_pixel(81, 2), 0);
    EXPECT_EQ(panel_pixel(40, 30), 2);
    EXPECT_EQ(panel_pixel(86, 87), 10);
    EXPECT_EQ(panel_pixel(87, 87), 11);
}

TEST_F(AnimationTest, ModeZeroWaitsAndClearsTheWindow) {
    write_animation("O6.ANM");
    const u32 start = harness_ticks();
    play_animation(6, 0);
    EXPECT_EQ(harness_ticks() - start, 6u + 50u + 12u + 3u + 60u);
    EXPECT_EQ(current_window.number, 4);
    EXPECT_FALSE(panel_shows(2));  // window 4 covers the panel and was cleared
}

TEST_F(AnimationTest, OuttakesByChance) {
    write_animation("O3.ANM");
    game_state.flags[flag_outtake_frequency] = 2;  // shown when a draw AND 63 is 0
    const u32 start = harness_ticks();
    play_animation(3, 1);  // the first draw is 4: not shown
    EXPECT_EQ(harness_ticks(), start);
    EXPECT_FALSE(panel_shows(2));
    EXPECT_EQ(random_byte(), 141);  // one draw was taken

    play_animation(3, 2);  // mode 2 always plays, without a draw
    EXPECT_TRUE(panel_shows(2));
    EXPECT_EQ(random_byte(), 88);

    game_state.flags[flag_outtake_frequency] = 3;  // mask 0: every draw shows it
    std::memset(video_planes, 0, sizeof video_planes);
    play_animation(3, 1);
    EXPECT_TRUE(panel_shows(2));
    EXPECT_EQ(random_byte(), 176);
}

TEST_F(AnimationTest, AMissingLateAnimationIsSkipped) {
    const u32 start = harness_ticks();
    play_animation(20, 1);
    EXPECT_EQ(harness_ticks(), start);
    write_animation("O20.ANM");
    play_animation(20, 1);
    EXPECT_TRUE(panel_shows(2));
}

TEST_F(AnimationTest, AnimationEightPlaysSevenTimesWithoutThePause) {
    write_animation("O8.ANM");
    const u32 start = harness_ticks();
    play_animation(8, 1);
    EXPECT_EQ(harness_ticks() - start, 7u * (6u + 12u + 3u));
    EXPECT_TRUE(panel_shows(2));
}

TEST_F(AnimationTest, ADamagedAnimationStopsWithADiagnostic) {
    write_animation("O6.ANM");
    std::vector<u8> file = file_bytes("O6.ANM");
    file.resize(file.size() - 10);
    write_file("O6.ANM", file);
    testing::internal::CaptureStderr();
    play_animation(6, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("O6.ANM"), std::string::npos) << err;
}

// ---------------------------------------------------------------------------------------------

map_file_contents hall_map() {
    map_file_contents m{};
    m.first_col = 0;
    m.first_row = 0;
    m.width = 64;
    m.height = 64;
    for (int b = 0; b < 64; ++b) std::memset(m.place_tiles[b], 20, 64);
    return m;
}

TEST_F(AnimationTest, EnteringTheHall) {
    write_tile_set("GEARFALL.ICN", 0);
    write_hall_arrival_building();
    write_tile_set("ELDERHAL.ICN", 9);
    map_file_contents m = hall_map();
    m.width = 32;  // 4 x 8 cells
    write_map(14, m);
    loaded_tile_set = 0;
    for (int w = 0; w < 4; ++w) game_state.walkers[w].name[0] = 'C';
    game_state.walkers[4].name[0] = 'E';
    for (character& c : game_state.party) c.seat = 2;
    const u32 start = harness_ticks();
    enter_elder_hall();
    EXPECT_GE(harness_ticks() - start, 60u);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(game_state.walkers[w].name[0], 0xFF);
    EXPECT_EQ(game_state.walkers[4].name[0], 'E');
    for (const character& c : game_state.party) EXPECT_EQ(c.seat, 8);
    EXPECT_EQ(party_x, 0x0C06);
    EXPECT_EQ(party_y, 0xC07E);
    EXPECT_EQ(loaded_tile_set, 2);
    EXPECT_EQ(blocking_terrain, 33);
    EXPECT_EQ(game_state.flags[flag_in_elder_hall], 1);
    for (int s = 0; s < 9; ++s) {
        for (int i = 0; i < 64; ++i) {
            const bool place = s == 4 && (i & 7) < 4;
            const int expected = place ? 0x90 + (i >> 3) * 4 + (i & 7) : 0xD0;
            ASSERT_EQ(cell_buffer[s][i], expected) << s << " " << i;
        }
    }
    // The view was drawn and shown: the party's cell (0, 7) is hall floor, tile 20, which the
    // hall's tile set paints in colour (20 + 9) & 15.
    EXPECT_EQ(page_pixel(seg_a000, 26 * 8 + 3, 12 * 8 + 3), (20 + 9) & 15);
}

TEST_F(AnimationTest, LoadingAGameInTheHallEntersItAgain) {
    write_tile_set("GEARFALL.ICN", 0);
    write_hall_arrival_building();
    write_tile_set("ELDERHAL.ICN", 9);
    write_map(14, hall_map());
    write_file("KESTRIN.CMP", {1});
    menu_table = initial_menu_table;
    game_state.flags[flag_in_elder_hall] = 1;
    party_x = 0x0C10;
    party_y = 0xC010;
    std::vector<u8> image(save_file_size);
    build_save_image(image.data());
    write_file("Game1", image);
    party_x = 0;
    schedule_char_at_tick(1, '\r');
    load_game();
    EXPECT_EQ(party_x, 0x0C06);
    EXPECT_EQ(party_y, 0xC07E);
    EXPECT_EQ(loaded_tile_set, 2);
}

TEST_F(AnimationTest, LeavingTheHallByLoadingBringsTheTownTilesBack) {
    write_tile_set("GEARFALL.ICN", 0);
    write_file("KESTRIN.CMP", {1});
    menu_table = initial_menu_table;
    party_x = 0x0340;
    party_y = 0x3040;
    std::vector<u8> image(save_file_size);
    build_save_image(image.data());
    write_file("Game1", image);
    loaded_tile_set = 2;
    schedule_char_at_tick(1, '\r');
    load_game();
    EXPECT_EQ(loaded_tile_set, 0);
}

// ---------------------------------------------------------------------------------------------

TEST_F(AnimationTest, ANewGameWalksTheTownAndAWallRefusesTheStep) {
    // A town filling sector 204: floor tiles 20 everywhere, a wall (tile 90) in the tile east of
    // the start position's tile.
    map_file_contents town = hall_map();
    write_map(1, town);
    write_tile_set("GEARFALL.ICN", 0);
    loaded_tile_set = -1;
    random_state = {4, 3, 2};
    fill_terrain_noise();
    new_game();
    ASSERT_EQ(party_x, 0x0C45);
    ASSERT_EQ(party_y, 0xC019);
    // The start is step 5 of cell column 4 and step 9 of cell row 1 (block 1 x 8 + 4 = 12). A
    // position's tile in the view: its view cell column 26 + dx and row 12 + dy counted in half
    // tiles from the window's origin; from x 0x0C44 the step east lands on tile column 3, row 4
    // of the cell.
    place_tiles[12][4 * 8 + 3] = 90;
    build_view_window(party_x, party_y);
    take_step(key_left);
    EXPECT_EQ(party_x, 0x0C44);
    take_step(key_right);
    EXPECT_EQ(party_x, 0x0C44);  // the wall refuses the step
    take_step(key_down);
    EXPECT_EQ(party_y, 0xC01A);
    take_step(key_page_up);  // north-east onto the wall again
    EXPECT_EQ(party_x, 0x0C44);
    EXPECT_EQ(party_y, 0xC01A);
    take_step(key_page_down);
    EXPECT_EQ(party_x, 0x0C45);
    EXPECT_EQ(party_y, 0xC01B);
    EXPECT_EQ(view_origin_tile, 50 + 24 * 5 + 2);
}

}  // namespace
