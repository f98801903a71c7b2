// The whole start of the game on the sample world, through game_main: the logo, the title with its
// music, the demo, the first-time question, the load offer, the town after "Yes", the game menu, a
// failed load and quitting; and the keys that end each stage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "assets/cells.h"
#include "combat/battle_units.h"
#include "flow/sample_game.h"
#include "platform/sounds.h"
#include "ui/menus.h"

namespace {

class AttractTest : public SampleWorldTest {
  protected:
    // Runs game_main with the recording and the script until it ends or max_ticks pass.
    replay_result play(const char* events, test_script& script, u32 max_ticks,
                       const std::function<void(u32)>& every_tick = {}) {
        replay_options options;
        options.max_ticks = max_ticks;
        options.on_tick = [&](u32 tick) {
            if (every_tick) every_tick(tick);
            script(tick);
        };
        ::testing::internal::CaptureStdout();
        replay_result result = replay_session(game_main, recording(events), options);
        banner = ::testing::internal::GetCapturedStdout();
        return result;
    }
    std::string banner;
};

// The colour of pixel (x, y) of a shape record, 0 where it is transparent.
u8 shape_pixel(const u8* shape, int x, int y) {
    const int width = shape[2];
    const u8* bytes = shape + 4 + (y * width + x / 8) * 4;
    u8 colour = 0;
    for (int j = 0; j < 4; ++j) colour |= static_cast<u8>(((bytes[j] >> (7 - (x & 7))) & 1) << j);
    return colour;
}

// Whether the hero's picture (shape 150 + 16) stands at the party's place, view cell (26, 12).
bool hero_figure_shown() {
    const u8* shape = shape_table[166];
    if (shape == nullptr) return false;
    int opaque = 0;
    for (int y = 0; y <= shape[1]; ++y) {
        for (int x = 0; x < 8 * shape[2]; ++x) {
            const u8 c = shape_pixel(shape, x, y);
            if (c == 0) continue;
            ++opaque;
            if (page_pixel(seg_a000, 208 + x, 96 + y) != c) return false;
        }
    }
    return opaque > 0;
}

// The town view as the tile rule gives it: screen cell (k, r) of the view shows half a tile of
// view_terrain (the first and last columns and rows are half tiles at odd positions), each tile
// 16 x 16 pixels at 32 bytes a plane from offset 32 t of page A400. Counts the pixels that differ,
// outside the cells where figures stand.
int view_pixels_differing() {
    bool figure[40][25] = {};
    figure[26][12] = true;
    for (int k = 0; k < 8; ++k) {
        const battle_unit& u = battle_units[unit_enemy_on_foot + k];
        // A townsperson still waiting to set out stands drawn at his door as well.
        if (u.x == 0 && u.y == 0) continue;
        const int dx = ((u.x >> 8) & 15) * 128 + (u.x & 0x7F) -
                       (((party_x >> 8) & 15) * 128 + (party_x & 0x7F));
        const int dy =
            (u.y >> 12) * 128 + (u.y & 0x7F) - ((party_y >> 12) * 128 + (party_y & 0x7F));
        if (26 + dx >= 13 && 26 + dx < 40 && 12 + dy >= 0 && 12 + dy < 25) {
            figure[26 + dx][12 + dy] = true;
        }
    }
    const u16 tiles = page_base(seg_a400);
    int wrong = 0;
    for (int r = 0; r < 24; ++r) {
        for (int k = 13; k < 39; ++k) {
            if (figure[k][r]) continue;
            const int px = (k - 13) + (party_x & 1);
            const int py = r + (party_y & 1);
            const u8 t = view_terrain[view_origin_tile + 24 * (py >> 1) + (px >> 1)];
            for (int j = 0; j < 8; ++j) {
                const int row = 8 * (py & 1) + j;
                const auto at = static_cast<u16>(tiles + 32 * t + 2 * row + (px & 1));
                for (int i = 0; i < 8; ++i) {
                    u8 c = 0;
                    for (int p = 0; p < 4; ++p) {
                        c |= static_cast<u8>(((video_planes[p][at] >> (7 - i)) & 1) << p);
                    }
                    if (page_pixel(seg_a000, 8 * k + i, 8 * r + j) != c) ++wrong;
                }
            }
        }
    }
    return wrong;
}

// Whether the 8 x 8 cell (col, row) of the screen shows border cell n.
bool border_cell_at(int col, int row, int n) {
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            u8 c = 0;
            for (int p = 0; p < 4; ++p) {
                c |= static_cast<u8>(((border_cells[n][4 * y + p] >> (7 - x)) & 1) << p);
            }
            if (page_pixel(seg_a000, 8 * col + x, 8 * row + y) != c) return false;
        }
    }
    return true;
}

bool window_4_blank() {
    for (int y = 8; y < 96; ++y) {
        for (int x = 8; x < 96; ++x) {
            if (page_pixel(seg_a000, x, y) != 0) return false;
        }
    }
    return true;
}

// The notice and the question in window 6 (25 characters wide), as the printer wraps them.
const std::vector<std::string> question_lines = {
    "Gearfall is a trademark",
    "of the Ironvale project,",
    "used under its free",
    "licence.",
    "",
    "Board game (c) the",
    "Ironvale designers.",
    "",
    "Computer program (c) the",
    "Ironvale contributors.",
    "",
    "Developed by the Ironvale",
    "project.",
    "",
    "Is this your first time",
    "playing Gearfall?",
    "Yes No",
};

bool question_waiting() {
    return tune_playing == false && demo_mode == 0 && text_at("playing Gearfall?", 14, 16, 15, 0);
}

TEST_F(AttractTest, FromTheLogoToTheTownAMenuAFailedLoadAndQuitting) {
    const std::vector<u8> logo = picture_pixels("KESTRIN.CMP");
    const std::vector<u8> title = picture_pixels("GFTITLE.CMP");
    int demos = 0;
    bool demo_was_on = false;
    struct {
        int logo_early = -1, logo_late = -1, title = -1, title_again = -1;
        u32 logo_blue = 0, title_blue = 0;
        bool music = false;
        std::string window_4;
        bool panel = false, hero = false, hero_in_town = false, window_4_cleared = false;
        std::vector<std::string> question;
        bool yes_highlighted = false, border = false;
        int town = -1;
        std::vector<std::string> menu;
        bool bar = false;
        std::vector<std::string> load_menu;
        std::string load_failed;
        bool name_in_colour_2 = false;
    } seen;
    test_script script({
        // The logo, whole, with the start palette (colour 5 shows light blue).
        {[] { return harness_ticks() > 0; },
         [&] {
             const screen_capture c = capture_screen();
             seen.logo_early = pixels_differing(c, logo);
             // Colour 5 shows light blue.
             for (int i = 0; i < 320 * 200 && seen.logo_blue == 0; ++i) {
                 if (logo[static_cast<std::size_t>(i)] == 5) seen.logo_blue = c.rgba[i];
             }
         },
         3},
        {always(), [&] { seen.logo_late = pixels_differing(capture_screen(), logo); }, 680},
        // No key: after 700 ticks the title, with its music.
        {[] { return tune_playing; },
         [&] {
             seen.title = pixels_differing(capture_screen(), title);
             seen.music = tune_playing;
         },
         5},
        // The demo: the party walks south through the town. Its first tick was a market day:
        // the new game's 20 Scrip, below the wealth floor of 50, got the allowance of 15.
        {[] { return demo_mode == 1 && game_state.flags[flag_day_counter] != 0; },
         [&] {
             seen.window_4 = area_words(1, 1, 11, 11);
             seen.panel = text_at("BDC", 9, 13, 15, 0) && text_at("Arlen", 1, 14, 15, 0) &&
                          text_at("Scrip:", 1, 22, 15, 0) && text_at("35", 1, 23, 15, 0);
             seen.hero = hero_figure_shown();
             inject_char('k');  // ends the demo
         },
         20},
        // The title and its music again; no key: the next demo.
        {[] { return tune_playing; },
         [&] { seen.title_again = pixels_differing(capture_screen(), title); }, 5},
        {[&] { return demos == 2; }, [] { inject_char('k'); }, 20},
        // A key during the music: no demo, the notice and the question.
        {[] { return tune_playing; }, [] { inject_char('k'); }, 20},
        {question_waiting,
         [&] {
             seen.question = area_lines(14, 1, 17, 25);
             seen.yes_highlighted = text_at("Yes", 14, 17, 0, 14) && text_at(" No", 17, 17, 15, 0);
             // Window 6 framed with style 0: corners 0, 1, 6, 7; edges 4 and 5.
             seen.border = border_cell_at(13, 0, 0) && border_cell_at(39, 0, 1) &&
                           border_cell_at(13, 24, 6) && border_cell_at(39, 24, 7) &&
                           border_cell_at(20, 0, 4) && border_cell_at(13, 5, 5);
             inject_char('y');
         }},
        // The town of a new game, once the loop has run its first tick.
        {[] { return demo_mode == 0 && game_state.flags[flag_day_counter] != 0; },
         [&] {
             seen.town = view_pixels_differing();
             seen.hero_in_town = hero_figure_shown();
             seen.window_4_cleared = window_4_blank();
             inject_char(' ');
         }},
        // The game menu, then Load Game.
        {[] { return current_window.number == 1; },
         [&] {
             seen.menu = area_lines(14, 15, 22, 25);
             seen.bar = text_at("Return to game", 14, 15, 1, 14);
             inject_char('x');
         }},
        {always(), [] { inject_char('x'); }},
        {always(), [] { inject_char('x'); }},
        {always(), [] { inject_char('x'); }},
        {always(), [] { inject_char('\r'); }},
        {[] { return text_at("Load Game:", 1, 13, 15, 0); },
         [&] {
             seen.load_menu = area_lines(1, 13, 20, 11);
             inject_char('\r');  // slot One: no such file
         }},
        {[] { return text_at("failed!", 1, 14, 15, 0); },
         [&] {
             seen.load_failed = area_words(1, 13, 23, 11);
             seen.name_in_colour_2 = text_at("Game1", 6, 15, 2, 0);
             inject_char(' ');
         }},
        // Quitting through the settings: the game menu opens on Load Game.
        {[] { return current_window.number == 4 && text_at("BDC", 9, 13, 15, 0); },
         [] { inject_char(' '); }, 20},
        {[] { return current_window.number == 1; }, [] { inject_char('w'); }},
        {always(), [] { inject_char('w'); }},
        {always(), [] { inject_char('w'); }},
        {always(), [] { inject_char('\r'); }},
        {always(), [] { inject_char('w'); }},
        {always(), [] { inject_char('w'); }},
        {always(), [] { inject_char('\r'); }},
        {always(), [] { inject_char('y'); }},
    });
    const replay_result result = play("", script, 20000, [&](u32) {
        if (demo_mode == 1 && !demo_was_on) ++demos;
        demo_was_on = demo_mode == 1;
    });

    EXPECT_EQ(banner,
              "\r\nGearfall\r\nCopyright (c) Kestrin.  All rights reserved.\r\nVersion 1.03\r\n");
    EXPECT_EQ(script.done(), script.size());
    EXPECT_EQ(result.status, 0) << "the game returned after Quit";
    EXPECT_EQ(seen.logo_early, 0);
    EXPECT_EQ(seen.logo_blue, rgba(0x55, 0x55, 0xFF)) << "colour 5 of the logo";
    EXPECT_EQ(seen.logo_late, 0) << "the logo stays while no key comes";
    EXPECT_EQ(seen.title, 0);
    EXPECT_TRUE(seen.music);
    EXPECT_EQ(seen.window_4.substr(0, 11), "South South") << seen.window_4;
    EXPECT_TRUE(seen.panel);
    EXPECT_TRUE(seen.hero);
    EXPECT_EQ(seen.title_again, 0);
    EXPECT_EQ(demos, 2);
    EXPECT_EQ(seen.question, question_lines);
    EXPECT_TRUE(seen.yes_highlighted);
    EXPECT_TRUE(seen.border);
    EXPECT_EQ(seen.town, 0);
    EXPECT_TRUE(seen.hero_in_town);
    EXPECT_TRUE(seen.window_4_cleared) << "the outtake's panel is cleared after it";
    EXPECT_EQ(seen.menu,
              (std::vector<std::string>{"Return to game", "Change game settings",
                                        "Inspect Character", "Heal Characters", "Load Game",
                                        "Save Game", "Show Overhead Map", ""}));
    EXPECT_TRUE(seen.bar);
    EXPECT_EQ(seen.load_menu, (std::vector<std::string>{"Load Game:", "One", "Two", "Three", "Four",
                                                        "Five", "Six", "Cancel"}));
    EXPECT_EQ(seen.load_failed, "Load game failed! File Game1 not found. Press a key.");
    EXPECT_TRUE(seen.name_in_colour_2);
    EXPECT_EQ(quit_requested, 1);
}

TEST_F(AttractTest, AKeyDuringTheLogoIsFlushedAndAnswersNothing) {
    u32 title_tick = 0;
    u32 music_end = 0;
    u32 question_tick = 0;
    bool still_asking = false;
    bool demo_seen = false;
    test_script script({
        {[] { return tune_playing; }, [&] { title_tick = harness_ticks(); }, 0},
        // The music plays on to its end: the logo's key is gone.
        {[] { return !tune_playing; }, [&] { music_end = harness_ticks(); }, 0},
        {[] { return demo_mode == 1; }, [&] { demo_seen = true; }, 0},
        // A key during the demo, another during the music: the question.
        {always(), [] { inject_char('k'); }, 30},
        {[] { return tune_playing; }, [] { inject_char('k'); }, 10},
        {question_waiting, [&] { question_tick = harness_ticks(); }, 0},
        {always(),
         [&] {
             still_asking = question_waiting() && text_at("Yes", 14, 17, 0, 14) &&
                            game_state.flags[flag_day_counter] == 0;
         },
         300},
    });
    const replay_result result = play("10 k", script, 6000);
    EXPECT_EQ(script.done(), 7u);
    EXPECT_EQ(result.status, 1);
    EXPECT_GT(title_tick, 10u);
    EXPECT_LT(title_tick, 20u) << "the key ended the logo's wait at once";
    EXPECT_GT(music_end, title_tick + 100) << "the whole tune played";
    EXPECT_TRUE(demo_seen);
    EXPECT_TRUE(still_asking) << "nobody answered the question";
}

TEST_F(AttractTest, AKeyDuringTheTitleMusicSkipsTheDemo) {
    bool demo_seen = false;
    test_script script({
        {[] { return tune_playing; }, [] { inject_char('k'); }, 30},
        {question_waiting, [] {}, 0},
        {always(), [] { inject_char('n'); }},  // not the first time
        {[] { return text_at("load an old game?", 14, 22, 15, 0); }, [] { inject_char('n'); }},
        {[] { return game_state.flags[flag_day_counter] != 0; }, [] {}, 0},
    });
    std::vector<std::string> offer;
    const replay_result result = play("3 x", script, 3000, [&](u32) {
        demo_seen = demo_seen || demo_mode != 0;
        if (offer.empty() && text_at("load an old game?", 14, 22, 15, 0)) {
            offer = area_lines(14, 17, 23, 25);
        }
    });
    EXPECT_EQ(script.done(), 5u) << "No and No: a new game in the town";
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(demo_seen);
    EXPECT_EQ(offer, (std::vector<std::string>{
                         "Yes No", "", "You can load a previously", "saved game, or start a",
                         "new game.  Do you want to", "load an old game?", "Yes No"}));
    EXPECT_EQ(party_x, 0x0C45);
    EXPECT_EQ(party_y, 0xC019);
}

TEST_F(AttractTest, NoAndThenYesOpensLoadGame) {
    std::vector<std::string> load_menu;
    test_script script({
        {[] { return tune_playing; }, [] { inject_char('k'); }, 30},
        {question_waiting, [] { inject_char('n'); }},
        {[] { return text_at("load an old game?", 14, 22, 15, 0); }, [] { inject_char('y'); }},
        {[] { return text_at("Load Game:", 1, 13, 15, 0); },
         [&] {
             load_menu = area_lines(1, 13, 20, 11);
             inject_char('w');  // Cancel
         }},
        {always(), [] { inject_char('\r'); }},
        {[] { return game_state.flags[flag_day_counter] != 0; }, [] {}, 0},
    });
    const replay_result result = play("3 x", script, 3000);
    EXPECT_EQ(script.done(), 6u);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(load_menu, (std::vector<std::string>{"Load Game:", "One", "Two", "Three", "Four",
                                                   "Five", "Six", "Cancel"}));
    EXPECT_EQ(game_state.party[0].name, 0) << "Cancel leaves the new game";
}

TEST_F(AttractTest, TheDemoReplaysTheSameWayEveryTime) {
    // Per tick of each demo run: the position, the generator and the text windows' screen.
    using sample = std::tuple<u16, u16, u8, u8, u8>;
    std::vector<std::vector<sample>> runs;
    bool was_on = false;
    test_script script({{[&] { return runs.size() == 3; }, [] {}, 0}});
    const replay_result result = play("3 x", script, 8000, [&](u32) {
        const bool on = demo_mode == 1;
        if (on && !was_on) runs.emplace_back();
        if (on) {
            runs.back().emplace_back(party_x, party_y, random_state.a, random_state.b,
                                     random_state.c);
        }
        was_on = on;
    });
    ASSERT_GE(runs.size(), 3u);
    ASSERT_GT(runs[0].size(), 200u);
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(runs[2], runs[0]);
    // The demo walks down 48 steps and comes back: it passes 48 steps south of the start.
    bool south = false;
    for (const sample& s : runs[0]) south = south || std::get<1>(s) == 0xC019 + 48;
    EXPECT_TRUE(south);
    EXPECT_EQ(result.status, 1);
}

}  // namespace
