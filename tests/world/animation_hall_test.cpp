// play_animation on the headless platform, the entry into the underground hall, and a new game's
// first steps in a small town.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "asset_dir.h"
#include "assets/cmp.h"
#include "combat/battle_units.h"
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
