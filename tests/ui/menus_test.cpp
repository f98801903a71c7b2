#include "ui/menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen_text.h"
#include "support/harness.h"
#include "ui/text.h"

namespace {
// The standard colours in the palette registers, so the capture shows real colours.
void load_standard_palette() {
    for (u8 c = 0; c < 16; ++c) set_palette_register(c, palette_value_for_colour(c));
}

constexpr u32 black = rgba(0x00, 0x00, 0x00);
constexpr u32 blue = rgba(0x00, 0x00, 0xAA);
constexpr u32 yellow = rgba(0xFF, 0xFF, 0x55);
constexpr u32 white = rgba(0xFF, 0xFF, 0xFF);

class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_graphics_mode();
        reset_text_state();
        load_standard_palette();
        menu_table = initial_menu_table;
        demo_mode = 0;
        quit_requested = 0;
    }
    void TearDown() override { demo_mode = 0; }
    harness_session session;
};

// In the capture, the cell shows character ch with the two colours.
bool capture_cell_shows(const screen_capture& capture, int column, int row, char ch, u8 fg, u8 bg) {
    for (int y = 0; y < 8; ++y) {
        const u8 bits = font_glyphs[static_cast<u8>(ch)][static_cast<std::size_t>(y)];
        for (int x = 0; x < 8; ++x) {
            const bool set = ((bits >> (7 - x)) & 1) != 0;
            if (capture.at(column * 8 + x, row * 8 + y) != (set ? fg : bg)) return false;
        }
    }
    return true;
}

bool capture_text_shows(const screen_capture& capture, int column, int row, const std::string& s,
                        u8 fg, u8 bg) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!capture_cell_shows(capture, column + static_cast<int>(i), row, s[i], fg, bg)) {
            return false;
        }
    }
    return true;
}

void play_demo_keys(const std::vector<u8>& bytes) {
    if (!bytes.empty()) std::memcpy(demo_keys, bytes.data(), bytes.size());
    start_demo_playback(static_cast<u16>(bytes.size()));
    demo_mode = 1;
}

// ---- Yes/No ----

TEST_F(MenuTest, YesNoStringsAreExact) {
    const char yes[] = "\r\x06\x00\x02\x0eYes\x06\x0f\x02\x00 No";
    const char no[] = "\r\x02\x00Yes \x06\x00\x02\x0eNo\x06\x0f\x02\x00";
    ASSERT_EQ(sizeof yes, sizeof yes_chosen_text);
    ASSERT_EQ(sizeof no, sizeof no_chosen_text);
    EXPECT_EQ(std::memcmp(yes, yes_chosen_text, sizeof yes), 0);
    EXPECT_EQ(std::memcmp(no, no_chosen_text, sizeof no), 0);
    EXPECT_EQ(yes_no_texts[0], yes_chosen_text);
    EXPECT_EQ(yes_no_texts[1], no_chosen_text);
}

TEST_F(MenuTest, YesNoRightThenEnterChoosesNo) {
    open_message_window();  // window 7: left 14, top 10
    print_text("Continue?");
    schedule_char_at_tick(3, 'd');  // 'd' is Right once folded
    schedule_char_at_tick(6, '\r');
    EXPECT_EQ(ask_yes_no(1), 0);
    const screen_capture capture = capture_screen();
    save_capture_artifact(capture, "yes_no_after_right");
    EXPECT_TRUE(capture_text_shows(capture, 14, 10, "Continue?", 15, 0));
    // "No" highlighted (colour 0 on yellow) on the line after the question.
    EXPECT_TRUE(capture_text_shows(capture, 14, 11, "Yes ", 15, 0));
    EXPECT_TRUE(capture_text_shows(capture, 18, 11, "No", 0, 14));
    EXPECT_EQ(capture.rgba_at(18 * 8, 11 * 8 + 7), yellow);  // the bottom row of the 'N'
    EXPECT_EQ(current_window.cursor_line, 1);
    EXPECT_EQ(current_window.text_colour, 15);
    EXPECT_EQ(current_window.background_colour, 0);
}

TEST_F(MenuTest, YesNoDefaultYesAndEnter) {
    open_message_window();
    print_text("Sure?");
    schedule_char_at_tick(2, ' ');
    EXPECT_EQ(ask_yes_no(1), 1);
    const screen_capture capture = capture_screen();
    EXPECT_TRUE(capture_text_shows(capture, 14, 11, "Yes", 0, 14));
    EXPECT_TRUE(capture_text_shows(capture, 17, 11, " No", 15, 0));
    EXPECT_EQ(capture.rgba_at(14 * 8, 11 * 8 + 7), yellow);
    EXPECT_EQ(capture.rgba_at(17 * 8, 11 * 8), black);
}

TEST_F(MenuTest, YesNoLettersAnswerAtOnce) {
    const struct {
        s16 default_yes;
        char key;
        s16 expected;
    } cases[] = {{0, 'y', 1}, {0, 'Y', 1}, {1, 'n', 0}, {1, 'N', 0}};
    for (const auto& c : cases) {
        reset_text_state();
        open_message_window();
        schedule_char_at_tick(1, c.key);
        EXPECT_EQ(ask_yes_no(c.default_yes), c.expected) << c.key;
    }
}

TEST_F(MenuTest, YesNoLeftAndRightMoveOtherKeysRedisplay) {
    open_message_window();
    current_window.text_colour = 12;  // the question's colour comes back afterwards
    schedule_char_at_tick(1, '6');    // right: No
    schedule_char_at_tick(2, 'q');    // folds to Home: redisplay only
    schedule_char_at_tick(3, 'a');    // left: Yes
    schedule_char_at_tick(4, '6');    // right: No
    schedule_char_at_tick(5, '4');    // left: Yes
    schedule_char_at_tick(6, '\r');
    EXPECT_EQ(ask_yes_no(0), 1);
    EXPECT_EQ(current_window.text_colour, 12);
    EXPECT_EQ(current_window.cursor_line, 1);
    const screen_capture capture = capture_screen();
    EXPECT_TRUE(capture_text_shows(capture, 14, 11, "Yes", 0, 14));
    // Every redisplay printed on the same line: nothing on the lines below.
    EXPECT_EQ(screen_text(14, 12, 6), "      ");
}

TEST_F(MenuTest, YesNoWithRealCursorKeysFromTheDemo) {
    open_message_window();
    play_demo_keys({0xB3, 0xB5, 0xB3, 13});  // Right, Left, Right, Enter
    EXPECT_EQ(ask_yes_no(1), 0);
}

TEST_F(MenuTest, ADemoThatRunsOutIsNoYesToAQuestion) {
    // The keys end before the question is answered: the question with Yes first is answered No
    // (its 'P' is no answer, the No after it is), and the demo is over.
    open_message_window();
    play_demo_keys({0xB3, 0xB5});  // Right, Left: back on Yes
    EXPECT_EQ(ask_yes_no(1), 0);
    EXPECT_EQ(quit_requested, 1);
}

TEST_F(MenuTest, ADemoThatRunsOutLeavesAMenu) {
    select_window(1);
    play_demo_keys({0xB0});  // Down
    EXPECT_EQ(run_menu(7), 1);
}

TEST_F(MenuTest, YesNoKeysPressedBeforeTheQuestionAreFlushed) {
    open_message_window();
    inject_char('y');
    schedule_char_at_tick(2, 'n');
    EXPECT_EQ(ask_yes_no(1), 0);
}

TEST_F(MenuTest, YesNoOnTheLastLineScrollsOnce) {
    open_message_window();  // 5 lines
    print_text("1\r2\r3\r4\r5");
    schedule_char_at_tick(1, 'd');
    schedule_char_at_tick(2, '\r');
    EXPECT_EQ(ask_yes_no(1), 0);
    EXPECT_EQ(screen_text(14, 10, 2), "2 ");
    EXPECT_EQ(screen_text(14, 13, 2), "5 ");
    const screen_capture capture = capture_screen();
    EXPECT_TRUE(capture_text_shows(capture, 18, 14, "No", 0, 14));
}

// ---- Menus ----

TEST_F(MenuTest, MenuTableValues) {
    const int fields[41][3] = {
        {2, 38, 20}, {0, 25, 8},  {0, 0, 0},   {0, 11, 11}, {1, 25, 5},  {1, 10, 1},  {2, 25, 2},
        {1, 25, 3},  {7, 25, 5},  {4, 25, 4},  {19, 25, 3}, {16, 25, 3}, {10, 25, 4}, {9, 25, 6},
        {9, 25, 5},  {5, 25, 4},  {11, 25, 7}, {10, 25, 4}, {9, 25, 3},  {6, 25, 3},  {1, 25, 3},
        {5, 25, 6},  {6, 25, 2},  {1, 25, 7},  {8, 25, 2},  {14, 25, 5}, {11, 25, 8}, {14, 25, 6},
        {14, 25, 7}, {14, 25, 2}, {10, 25, 3}, {8, 25, 2},  {14, 25, 3}, {0, 25, 6},  {0, 25, 6},
        {7, 25, 2},  {13, 25, 2}, {4, 16, 20}, {1, 25, 3},  {0, 25, 8},  {1, 11, 7}};
    for (int m = 0; m < 41; ++m) {
        const menu_record& r = initial_menu_table[static_cast<std::size_t>(m)];
        EXPECT_EQ(r.first_line, fields[m][0]) << m;
        EXPECT_EQ(r.bar_width, fields[m][1]) << m;
        EXPECT_EQ(r.item_count, fields[m][2]) << m;
        EXPECT_EQ(r.selection, 0) << m;
        EXPECT_EQ(r.unused_0, m == 0 ? 1 : 0) << m;
        EXPECT_EQ(r.unused_5, m == 2 ? 0 : 15) << m;
        EXPECT_EQ(r.plane_set, m == 2 ? 0 : 14) << m;
        EXPECT_EQ(r.unused_7, 0) << m;
    }
    static_assert(sizeof(menu_record) == 16);
}

// Window 1 (left 14, top 15) with three items on lines 1-3, as menu 7 expects.
void print_three_items() {
    select_window(1);
    clear_window();
    print_text_at("One\rTwo\rThree", 0, 1);
}

TEST_F(MenuTest, HighlightBarInvertsThreePlanes) {
    print_three_items();
    schedule_char_at_tick(1, '8');  // up from item 0 wraps to item 2
    schedule_char_at_tick(2, '\r');
    EXPECT_EQ(run_menu(7), 2);
    EXPECT_EQ(menu_table[7].selection, 2);
    const screen_capture capture = capture_screen();
    save_capture_artifact(capture, "menu_item_2");
    // Item 2 is on row 15 + 1 + 2; the bar spans the window's 25 cells from its left edge:
    // black becomes yellow and white text becomes blue.
    EXPECT_TRUE(capture_text_shows(capture, 14, 18, "Three", 1, 14));
    for (int col = 19; col < 39; ++col) {
        EXPECT_TRUE(capture_cell_shows(capture, col, 18, ' ', 1, 14)) << col;
    }
    EXPECT_EQ(capture.rgba_at(20 * 8, 18 * 8), yellow);
    EXPECT_EQ(capture.rgba_at(14 * 8 + 2, 18 * 8 + 1), blue);  // a pixel of the 'T'
    EXPECT_EQ(capture.at(39 * 8, 18 * 8), 0);                  // the bar ends at the window edge
    // The other items are back to white on black.
    EXPECT_TRUE(capture_text_shows(capture, 14, 16, "One", 15, 0));
    EXPECT_TRUE(capture_text_shows(capture, 14, 17, "Two", 15, 0));
    EXPECT_EQ(capture.rgba_at(14 * 8 + 2, 16 * 8 + 1), white);
}

TEST_F(MenuTest, DownWrapsAndDigitsAndLettersMove) {
    print_three_items();
    menu_table[7].selection = 2;
    schedule_char_at_tick(1, '2');  // down from item 2 wraps to item 0
    schedule_char_at_tick(2, ' ');
    EXPECT_EQ(run_menu(7), 0);
    print_three_items();            // the bar stays on the chosen item until the window is redrawn
    schedule_char_at_tick(1, '8');  // up: 2
    schedule_char_at_tick(2, 'w');  // up: 1
    schedule_char_at_tick(3, 'P');  // ignored
    schedule_char_at_tick(4, '\r');
    EXPECT_EQ(run_menu(7), 1);
    const screen_capture capture = capture_screen();
    EXPECT_TRUE(capture_text_shows(capture, 14, 17, "Two", 1, 14));
    EXPECT_TRUE(capture_text_shows(capture, 14, 16, "One", 15, 0));
    EXPECT_TRUE(capture_text_shows(capture, 14, 18, "Three", 15, 0));
}

TEST_F(MenuTest, MenuRemembersItsItemButNotInDemoMode) {
    select_window(1);
    for (int i = 0; i < 4; ++i) schedule_char_at_tick(static_cast<u32>(i + 1), 'x');  // down
    schedule_char_at_tick(5, '\r');
    EXPECT_EQ(run_menu(4), 4);
    clear_window();  // the bar stays on the chosen item until the window is cleared
    schedule_char_at_tick(1, '\r');
    EXPECT_EQ(run_menu(4), 4);
    // The bar opened on item 4: line 1 + 4 of window 1.
    EXPECT_EQ(capture_screen().at(14 * 8, (15 + 5) * 8), 14);
    play_demo_keys({13});
    EXPECT_EQ(run_menu(4), 0);
    EXPECT_EQ(menu_table[4].selection, 0);
}

TEST_F(MenuTest, RealCursorKeysFromTheDemo) {
    select_window(1);
    play_demo_keys({0xB8, 0xB8, 0xB0, 0xB5, 13});  // Up, Up, Down, Left (ignored), Enter
    EXPECT_EQ(run_menu(7), 2);
}

TEST_F(MenuTest, ShortenedMenuStartsAtTheTop) {
    select_window(1);
    menu_table[1].selection = 7;
    menu_table[1].item_count = 7;
    schedule_char_at_tick(1, '\r');
    EXPECT_EQ(run_menu(1), 0);
    EXPECT_EQ(menu_table[1].selection, 0);
}

TEST_F(MenuTest, NarrowMenuBarInTheStatusPanel) {
    select_window(3);  // left 1, top 13
    schedule_char_at_tick(1, '2');
    schedule_char_at_tick(2, '\r');
    EXPECT_EQ(run_menu(40), 1);
    const screen_capture capture = capture_screen();
    // Menu 40: first line 1, bar 11 cells wide: row 13 + 1 + 1, columns 1-11.
    for (int col = 0; col < 14; ++col) {
        EXPECT_EQ(capture.at(col * 8 + 3, 15 * 8 + 3), (col >= 1 && col <= 11) ? 14 : 0) << col;
    }
    EXPECT_EQ(capture.at(5 * 8, 14 * 8), 0);
}

TEST_F(MenuTest, EmptyMenuReturnsItemZero) {
    select_window(1);
    schedule_char_at_tick(1, '8');
    schedule_char_at_tick(2, '2');
    schedule_char_at_tick(3, '8');
    schedule_char_at_tick(4, '\r');
    EXPECT_EQ(run_menu(2), 0);
    EXPECT_EQ(run_menu(41), 0);  // no such menu
}

TEST_F(MenuTest, NormalizeDirectionKeys) {
    const struct {
        s16 result;
        std::vector<s16> keys;
    } table[] = {
        {-71, {'7', 'Q', 'q', '\\'}}, {-72, {'8', 'W', 'w', '~'}}, {-73, {'9', 'E', 'e'}},
        {-75, {'4', 'A', 'a', '|'}},  {-77, {'6', 'D', 'd', 12}},  {-79, {'1', 'Z', 'z'}},
        {-80, {'2', 'X', 'x', '`'}},  {-81, {'3', 'C', 'c'}},
    };
    int mapped = 0;
    for (const auto& row : table) {
        for (s16 key : row.keys) {
            EXPECT_EQ(normalize_direction_key(key), row.result) << key;
            ++mapped;
        }
    }
    EXPECT_EQ(mapped, 29);
    // Everything else is unchanged, the cursor codes included.
    int unchanged = 0;
    for (int key = -128; key < 256; ++key) {
        bool listed = false;
        for (const auto& row : table) {
            for (s16 k : row.keys) listed = listed || k == key;
        }
        if (listed) continue;
        EXPECT_EQ(normalize_direction_key(static_cast<s16>(key)), key);
        ++unchanged;
    }
    EXPECT_EQ(unchanged, 384 - 29);
    EXPECT_EQ(normalize_direction_key('P'), 'P');
    EXPECT_EQ(normalize_direction_key('0'), '0');
    EXPECT_EQ(normalize_direction_key('5'), '5');
}

// ---- Pauses ----

TEST_F(MenuTest, PressAKeyPrintsAndReturnsTheKey) {
    open_message_window();
    print_text("Done");
    schedule_char_at_tick(4, 'k');
    EXPECT_EQ(press_a_key(), 'k');
    EXPECT_EQ(screen_text(14, 10, 5), "Done ");
    EXPECT_EQ(screen_text(14, 11, 13), "Press a key. ");
}

TEST_F(MenuTest, PrintAndPauseWaitsAndFlushes) {
    open_message_window();
    inject_char('z');
    const u32 before = harness_ticks();
    print_and_pause("Hold on.");
    EXPECT_EQ(harness_ticks() - before, 50u);
    EXPECT_EQ(key_waiting_raw(), 0);
    EXPECT_EQ(screen_text(14, 10, 9), "Hold on. ");
}

TEST_F(MenuTest, CannotAfford) {
    open_message_window();
    print_cannot_afford();
    EXPECT_EQ(screen_text(14, 10, 25), "Come back when you can   ");
    EXPECT_EQ(screen_text(14, 11, 11), "afford it. ");
}

TEST_F(MenuTest, FontSheet) {
    // All 128 glyphs in four rows of 32, for people to look at.
    for (int c = 0; c < 128; ++c) {
        const char text[2] = {static_cast<char>(c | 0x80), 0};  // 0 and '\r' drawn as glyphs
        draw_text_at(text, static_cast<s16>(4 + (c % 32)), static_cast<s16>(2 + 2 * (c / 32)), 15,
                     1);
    }
    const screen_capture capture = capture_screen();
    save_capture_artifact(capture, "font_sheet");
    EXPECT_TRUE(capture_cell_shows(capture, 4 + 1, 6, 'A', 15, 1));
    EXPECT_TRUE(capture_cell_shows(capture, 4 + 13, 2, 13, 15, 1));
}
}  // namespace
