// The game itself on the sample world: the start-up reads every picture it needs from the build
// directory without a disk prompt, and the demo's keys walk a new game's party through the home
// town with the game's own movement rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "assets/cmp.h"
#include "flow/flow_support.h"
#include "flow/startup.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/video.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

// Runs in the build directory, where the sample world lies, as the game runs in its asset
// directory.
class SamplePlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(IRV_BINARY_DIR);
        session = std::make_unique<harness_session>();
        set_graphics_mode();
        reset_text_state();
        menu_table = initial_menu_table;
        std::memset(&game_state, 0, sizeof game_state);
    }
    void TearDown() override {
        clear_schedule();
        demo_mode = 0;
        session.reset();
        for (u16 h = 0; h < file_handle_count; ++h) dos_close(h);
        std::filesystem::current_path(previous);
    }
    std::filesystem::path previous;
    std::unique_ptr<harness_session> session;
};

std::vector<u8> read_file(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The colour numbers of a sample picture, unpacked from its file.
std::vector<u8> picture_colours(const char* name) {
    const std::vector<u8> file = read_file(name);
    std::vector<u8> picture(picture_bytes, 0);
    unpack_cmp(file.data() + 2, file.size() - 2, picture.data());
    std::vector<u8> colours(64000);
    for (int i = 0; i < picture_bytes; ++i) {
        colours[static_cast<std::size_t>(2 * i)] =
            static_cast<u8>(picture[static_cast<std::size_t>(i)] >> 4);
        colours[static_cast<std::size_t>(2 * i + 1)] =
            static_cast<u8>(picture[static_cast<std::size_t>(i)] & 15);
    }
    return colours;
}

bool screen_is(const screen_capture& capture, const std::vector<u8>& colours) {
    for (int i = 0; i < 64000; ++i) {
        if (capture.colour[static_cast<std::size_t>(i)] != colours[static_cast<std::size_t>(i)])
            return false;
    }
    return true;
}

TEST_F(SamplePlayTest, StartUpShowsTheSampleLogoAndTitle) {
    // The logo waits up to 700 ticks for a key; the title follows, and the border, land cells and
    // shapes are read behind it. A missing or damaged file would show the disk prompt instead.
    screen_capture logo;
    screen_capture title;
    start_timed_actions({
        {100, [&] { logo = capture_screen(); }},
        {900,
         [&] {
             title = capture_screen();
             inject_quit();
         }},
    });
    ::testing::internal::CaptureStdout();
    run_with_recovery(game_main);
    ::testing::internal::GetCapturedStdout();
    stop_timed_actions();
    EXPECT_TRUE(screen_is(logo, picture_colours("KESTRIN.CMP")));
    EXPECT_TRUE(screen_is(title, picture_colours("GFTITLE.CMP")));
    save_capture_artifact(logo, "sample_logo");
    save_capture_artifact(title, "sample_title");
    // Every shape was cut.
    for (int i = 0; i < shape_count; ++i) EXPECT_NE(shape_table[i], nullptr) << i;
}

TEST_F(SamplePlayTest, TheDemoWalksThroughTheTownAndBack) {
    random_state = {37, 19, 144};
    fill_terrain_noise();
    loaded_tile_set = -1;
    new_game();
    ASSERT_EQ(party_x, 0x0C45);
    ASSERT_EQ(party_y, 0xC019);
    set_palette(game_palette);
    show_map_view();
    save_capture_artifact(capture_screen(), "sample_new_game");

    const std::vector<u8> demo = read_file("DEMOFILE");
    ASSERT_FALSE(demo.empty());
    std::memcpy(demo_keys, demo.data(), demo.size());
    start_demo_playback(static_cast<u16>(demo.size()));
    demo_mode = 1;
    int questions = 0;
    u16 question_x = 0;
    u16 question_y = 0;
    for (int pass = 0; pass < 2000 && quit_requested == 0; ++pass) {
        const s16 key = normalize_direction_key(read_key());
        if (key == 'P') break;
        move_blocked = 0;
        const u16 before_x = party_x;
        const u16 before_y = party_y;
        take_step(key);
        if (move_blocked != 0) {
            // The garage's door asks, and the demo's next key answers; the party stays put.
            ++questions;
            question_x = party_x;
            question_y = party_y;
            EXPECT_EQ(party_x, before_x);
            EXPECT_EQ(party_y, before_y);
        } else {
            EXPECT_TRUE(party_x != before_x || party_y != before_y)
                << "a refused step at pass " << pass;
        }
    }
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(question_x, 0x0C68);
    EXPECT_EQ(question_y, 0xC040);
    EXPECT_EQ(party_x, 0x0C45);
    EXPECT_EQ(party_y, 0xC019);
}

}  // namespace
