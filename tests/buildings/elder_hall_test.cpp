// The story events of the Elder Hall on the sample world: each event against the flags, tiles and
// texts worked out by hand from the hall's rules and the sample's map files (MAP14, the hall, and
// MAP15, the map room), and a walk through the sample hall from the Old Stone Hut to the end.
//
// Tile places: a tile column c holds the position steps 2c - 1 and 2c, a tile row r the steps 2r
// and 2r + 1; the hall is 8 cells across, so its tile (c, r) is byte
// ((r / 8) x 8 + c / 8) x 64 + (r mod 8) x 8 + c mod 8 of place_tiles; the map room is 4 cells
// across: ((r / 8) x 4 + c / 8) x 64 + (r mod 8) x 8 + c mod 8.
#include "buildings/elder_hall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "assets/cmp.h"
#include "buildings/actions.h"
#include "buildings/scripts.h"
#include "counter_keys.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

// What the player reads in the right column (the script window, 25 x 23 at (14, 1), which also
// holds the message window): its rows trimmed and joined by single blanks.
std::string right_column_text() {
    return counter_keys::window_text(text_window{14, 1, 25, 23, 0, 0, 0, 0});
}

// The key feed (counter_keys): each key is pressed 300 ticks after the one before, and the text
// is noted just before each press.
std::vector<std::string>& seen = counter_keys::feed.seen;

// Runs `action` with the keys fed one by one; true when it came back by itself with every key
// used. The first key comes long after the event starts, so that doors, pauses and sounds are
// over (the refusing sound of the map room's panel lasts about 1,500 ticks).
bool run_with_keys(const std::string& keys, void (*action)()) {
    return counter_keys::run_with_keys(action, keys, 3000, 300, right_column_text);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Everything the player was shown before each key, joined.
std::string all_seen() {
    std::string all;
    for (const std::string& s : seen) all += s + " | ";
    return all;
}

u8* flags() {
    return game_state.flags;
}

// The hall's tile (c, r) and the map room's, as laid out in place_tiles.
u8& hall_tile(int c, int r) {
    return place_tiles[(r / 8) * 8 + c / 8][(r % 8) * 8 + c % 8];
}
u8& room_tile(int c, int r) {
    return place_tiles[(r / 8) * 4 + c / 8][(r % 8) * 8 + c % 8];
}
// The first 768 bytes of place_tiles (the part the map room takes).
std::vector<u8> room_bytes() {
    std::vector<u8> bytes(768);
    std::memcpy(bytes.data(), place_tiles, bytes.size());
    return bytes;
}
// A position in the hall's sector (204) from its steps within the sector.
u16 hx(int step) {
    return static_cast<u16>(0x0C00 + step);
}
u16 hy(int step) {
    return static_cast<u16>(0xC000 + step);
}

class ElderHallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_directory = std::filesystem::current_path();
        // The sample world is built beside the executable, in the build directory.
        std::filesystem::current_path(IRV_BINARY_DIR);
        reset_text_screen();
        new_game_state();
        random_state = {4, 3, 2};
        mission_action_hook = nullptr;
        closing_picture_hook = nullptr;
        install_elder_hall_hooks();
        std::memset(terminal_used, 0, sizeof terminal_used);
        for (int k = 0; k < 8; ++k) game_state.pedestrians(k).active = 0;
        game_won = 0;
        move_blocked = 0;
        movement_rate = 1;
        party_x = 0x0C45;
        party_y = 0xC019;
    }
    void TearDown() override {
        clock_set_advance_hook(nullptr);
        for (u16 h = 0; h < file_handle_count; ++h) dos_close(h);
        std::filesystem::current_path(previous_directory);
    }

    // Into the hall as the game enters it: the arrival visit (building 23) reads three keys.
    static void enter_hall() {
        ASSERT_TRUE(run_with_keys("xxx", [] { enter_elder_hall(); })) << all_seen();
        move_blocked = 0;
    }
    // One event of the dispatch, with its keys.
    static bool event(u8 tile, u16 tx, u16 ty, const std::string& keys) {
        static u8 t;
        static u16 x, y;
        t = tile;
        x = tx;
        y = ty;
        move_blocked = 0;
        return run_with_keys(keys, [] { story_tile_event(t, x, y); });
    }
    static void set_key(u8 red, u8 blue, u8 yellow) {
        flags()[59] = red;
        flags()[60] = blue;
        flags()[61] = yellow;
    }

    std::filesystem::path previous_directory;
    harness_session session;
};

// ---- The hall's entry

TEST_F(ElderHallTest, EnteringOpensTheEntranceWipesTheKeyAndReplaysOpenedDoors) {
    // Doors 0 and 6 were opened before; a key and a spent terminal are left from earlier.
    flags()[67] = 1;
    flags()[73] = 1;
    set_key(1, 2, 3);
    terminal_used[30] = 1;
    enter_hall();
    EXPECT_TRUE(has(seen.at(0), "The Elder Hall")) << seen.at(0);
    EXPECT_TRUE(has(seen.at(1), "Door codes")) << seen.at(1);
    EXPECT_EQ(flags()[59], 0xFF);
    EXPECT_EQ(flags()[60], 0xFF);
    EXPECT_EQ(flags()[61], 0xFF);
    EXPECT_EQ(flags()[78], 1);  // the entrance, door 11
    // Door 11 at (0x04, 0x7C): tiles 2-5 of row 62, open.
    EXPECT_EQ(hall_tile(2, 62), 116);
    EXPECT_EQ(hall_tile(3, 62), 0);
    EXPECT_EQ(hall_tile(4, 62), 1);
    EXPECT_EQ(hall_tile(5, 62), 117);
    // Door 0 at (0x30, 0x7A): tiles 24-27 of row 61; door 6 at (0x58, 0x48): 44-47 of row 36.
    EXPECT_EQ(hall_tile(24, 61), 116);
    EXPECT_EQ(hall_tile(26, 61), 1);
    EXPECT_EQ(hall_tile(44, 36), 116);
    EXPECT_EQ(hall_tile(47, 36), 117);
    // A door not opened stays shut: door 1 at (0x50, 0x7A), tiles 40-43 of row 61.
    EXPECT_EQ(hall_tile(41, 61), 127);
    // Spent: door 0's RED 1, BLUE 9, YELLOW 21 and door 6's RED 20, BLUE 12, YELLOW 6.
    for (int k = 0; k < 33; ++k) {
        const bool spent = k == 0 || k == 8 || k == 20 || k == 19 || k == 11 || k == 5;
        EXPECT_EQ(terminal_used[k], spent ? 1 : 0) << k;
    }
    for (const character& c : game_state.party) EXPECT_EQ(c.seat, 8);
}

TEST_F(ElderHallTest, TheStoryIsWiredIntoMovementAndTheHallEntry) {
    story_tile_event_hook = nullptr;
    hall_map_event_hook = nullptr;
    elder_hall_cache_hook = nullptr;
    install_elder_hall_hooks();
    EXPECT_EQ(story_tile_event_hook, &story_tile_event);
    EXPECT_EQ(hall_map_event_hook, &open_security_door);
    EXPECT_EQ(elder_hall_cache_hook, &enter_elder_hall);
}

// ---- Terminals

struct terminal_case {
    int tx, ty;  // steps within the sector
    const char* text;
    int colour_flag;
    u8 number;  // the terminal's index, as the key stores it
};

TEST_F(ElderHallTest, TerminalsImprintTheirColourAndNumber) {
    enter_hall();
    const terminal_case cases[] = {
        {0x12, 0x73, "imprint RED code 1 on your code key?", 59, 0},
        {0x14, 0x73, "imprint RED code 1 on your code key?", 59, 0},
        {0x7E, 0x75, "imprint YELLOW code 6 on your code key?", 61, 5},
        {0x54, 0x1B, "imprint BLUE code 33 on your code key?", 60, 32},
        {0x02, 0x31, "imprint BLUE code 31 on your code key?", 60, 30},
    };
    for (const terminal_case& c : cases) {
        set_key(0xFF, 0xFF, 0xFF);
        ASSERT_TRUE(event(182, hx(c.tx), hy(c.ty), "y")) << c.text;
        EXPECT_TRUE(has(seen.at(0), "Security Terminal.")) << seen.at(0);
        EXPECT_TRUE(has(seen.at(0), c.text)) << seen.at(0);
        EXPECT_EQ(flags()[c.colour_flag], c.number) << c.text;
        EXPECT_EQ(move_blocked, 1);
    }
    // No: the key stays as it is.
    set_key(0xFF, 0xFF, 0xFF);
    ASSERT_TRUE(event(183, hx(0x13), hy(0x73), "n"));
    EXPECT_EQ(flags()[59], 0xFF);
}

TEST_F(ElderHallTest, ATerminalAnswersOnlyOnItsLineAndColumns) {
    enter_hall();
    set_key(0xFF, 0xFF, 0xFF);
    // Terminal 1 covers X 0x13-0x15 of line 0x73: X 0x12 (step 0x11) and line 0x72 are outside.
    ASSERT_TRUE(event(182, hx(0x11), hy(0x73), ""));
    ASSERT_TRUE(event(182, hx(0x13), hy(0x72), ""));
    EXPECT_EQ(flags()[59], 0xFF);
    EXPECT_EQ(move_blocked, 1);
}

TEST_F(ElderHallTest, AUsedTerminalKeepsTheKey) {
    enter_hall();
    terminal_used[8] = 1;
    set_key(0xFF, 4, 0xFF);
    ASSERT_TRUE(event(182, hx(0x2B), hy(0x61), "x"));
    EXPECT_TRUE(has(seen.at(0), "You've already used this terminal's code.")) << seen.at(0);
    EXPECT_EQ(flags()[60], 4);
}

// ---- Doors

TEST_F(ElderHallTest, AKeyWithOnlyTheRedCodeRightLeavesTheDoorShut) {
    enter_hall();
    // Door 0 wants RED 1, BLUE 9, YELLOW 21: the key holds terminal 0 (code 1) for RED only.
    set_key(0, 0xFF, 0xFF);
    // Its west leaf (tile 127) is tile 25 of row 61: steps 0x31-0x32.
    ASSERT_TRUE(event(127, hx(0x32), hy(0x7A), "x"));
    EXPECT_TRUE(has(seen.at(0), "Incorrect BLUE code. Incorrect YELLOW code.")) << seen.at(0);
    EXPECT_FALSE(has(seen.at(0), "RED")) << seen.at(0);
    EXPECT_EQ(flags()[67], 0);
    EXPECT_EQ(hall_tile(24, 61), 126);
    EXPECT_EQ(hall_tile(25, 61), 127);
    EXPECT_EQ(hall_tile(26, 61), 128);
    EXPECT_EQ(hall_tile(27, 61), 125);
    EXPECT_EQ(move_blocked, 1);
}

TEST_F(ElderHallTest, TheRightCodesOpenTheDoorAndSpendTheirTerminals) {
    enter_hall();
    set_key(0, 8, 20);
    const u32 start = harness_ticks();
    // The east leaf (tile 128), tile 26 of row 61: steps 0x33-0x34, four steps east of the post.
    ASSERT_TRUE(event(128, hx(0x34), hy(0x7B), ""));
    EXPECT_GE(harness_ticks() - start, 60u);  // three frames of 20 ticks
    EXPECT_EQ(flags()[67], 1);
    EXPECT_EQ(hall_tile(24, 61), 116);
    EXPECT_EQ(hall_tile(25, 61), 0);
    EXPECT_EQ(hall_tile(26, 61), 1);
    EXPECT_EQ(hall_tile(27, 61), 117);
    for (int k = 0; k < 33; ++k) EXPECT_EQ(terminal_used[k], k == 0 || k == 8 || k == 20) << k;
    // The key is kept.
    EXPECT_EQ(flags()[59], 0);
    EXPECT_EQ(flags()[60], 8);
    EXPECT_EQ(flags()[61], 20);
    // Its terminal now refuses.
    ASSERT_TRUE(event(182, hx(0x13), hy(0x73), "x"));
    EXPECT_TRUE(has(seen.at(0), "You've already used this terminal's code.")) << seen.at(0);
}

TEST_F(ElderHallTest, AReplayedDoorOpensAtOnceAcrossACellEdge) {
    enter_hall();
    const u32 start = harness_ticks();
    open_security_door(0, 0, 2);
    EXPECT_EQ(harness_ticks(), start);
    // Door 2 at (0x5C, 0x70): tiles 46-49 of row 56, the last two in the next cell.
    EXPECT_EQ(hall_tile(46, 56), 116);
    EXPECT_EQ(hall_tile(47, 56), 0);
    EXPECT_EQ(hall_tile(48, 56), 1);
    EXPECT_EQ(hall_tile(49, 56), 117);
    EXPECT_EQ(flags()[69], 1);
    // RED 8, BLUE 7, YELLOW 5.
    EXPECT_EQ(terminal_used[7], 1);
    EXPECT_EQ(terminal_used[6], 1);
    EXPECT_EQ(terminal_used[4], 1);
}

// ---- Boxes, power, radio, holes

TEST_F(ElderHallTest, GyroBoxesHintAtTheCache) {
    enter_hall();
    for (int tile : {131, 165, 166, 167}) {
        ASSERT_TRUE(event(static_cast<u8>(tile), hx(0x6E), hy(0x06), "x")) << tile;
        EXPECT_TRUE(
            has(seen.at(0), "These boxes are full of 'Golm gyros! The cache must be around here!"))
            << seen.at(0) << tile;
        EXPECT_EQ(move_blocked, 1);
    }
}

TEST_F(ElderHallTest, ThePowerSwitchAnswersInColumn0x4EOnLines12To16) {
    enter_hall();
    for (int ty : {12, 14, 16, 17}) {
        flags()[64] = 0;
        ASSERT_TRUE(event(61, hx(0x4D), hy(ty), "x")) << ty;
        EXPECT_TRUE(has(seen.at(0), "You have turned on the power to the Farcall Generator."));
        EXPECT_EQ(flags()[64], 1);
    }
    flags()[64] = 0;
    ASSERT_TRUE(event(58, hx(0x4D), hy(18), ""));  // line 18
    ASSERT_TRUE(event(58, hx(0x4F), hy(14), ""));  // X 0x50
    EXPECT_EQ(flags()[64], 0);
}

struct radio_case {
    u8 power, white, cache;
    const char* text;
};

TEST_F(ElderHallTest, TheRadioNamesTheFirstThingMissing) {
    enter_hall();
    const radio_case cases[] = {
        {0, 0, 0, "It seems the power to these terminals is turned off."},
        {0, 1, 1, "It seems the power to these terminals is turned off."},
        {1, 0, 1, "Incorrect WHITE code."},
        {1, 2, 1, "Incorrect WHITE code."},
        {1, 1, 0, "You want to radio Liesl, but you haven't found the cache."},
    };
    for (const radio_case& c : cases) {
        flags()[64] = c.power;
        flags()[62] = c.white;
        flags()[65] = c.cache;
        // (X, Y) = (4, 4) and (2, 14).
        ASSERT_TRUE(event(77, hx(0x03), hy(0x05), "x")) << c.text;
        EXPECT_TRUE(has(seen.at(0), c.text)) << seen.at(0);
        ASSERT_TRUE(event(77, hx(0x01), hy(0x0E), "x")) << c.text;
        EXPECT_TRUE(has(seen.at(0), c.text)) << seen.at(0);
        EXPECT_EQ(game_won, 0);
    }
    // Elsewhere nothing answers.
    ASSERT_TRUE(event(77, hx(0x05), hy(0x05), ""));
}

TEST_F(ElderHallTest, WithPowerWhiteCodeAndCacheTheRadioEndsTheGame) {
    enter_hall();
    flags()[64] = 1;
    flags()[62] = 1;
    flags()[65] = 1;
    ASSERT_TRUE(event(77, hx(0x04), hy(0x04), "xx")) << all_seen();
    EXPECT_TRUE(has(seen.at(0), "The Radio")) << seen.at(0);
    EXPECT_TRUE(has(seen.at(1), "Ironvale")) << seen.at(1);
    EXPECT_EQ(current_building, 25);
    EXPECT_EQ(game_won, 1);
    EXPECT_EQ(move_blocked, 1);
}

TEST_F(ElderHallTest, TheHoleInTheCacheRoomIsTheCache) {
    enter_hall();
    ASSERT_TRUE(event(40, hx(0x7B), hy(0x05), "x")) << all_seen();
    EXPECT_TRUE(has(seen.at(0), "The Cache")) << seen.at(0);
    EXPECT_EQ(current_building, 24);
    EXPECT_EQ(flags()[65], 1);
    EXPECT_EQ(move_blocked, 1);
}

TEST_F(ElderHallTest, TheGreatWalkerShowsItselfOnce) {
    enter_hall();
    ASSERT_TRUE(event(246, hx(0x03), hy(0x58), "x")) << all_seen();
    EXPECT_TRUE(has(seen.at(0), "The Great Walker")) << seen.at(0);
    EXPECT_EQ(flags()[63], 1);  // the scene marks itself
    ASSERT_TRUE(event(249, hx(0x03), hy(0x58), ""));
}

TEST_F(ElderHallTest, TheCrackedWallCrumblesOnlyAtItsPlace) {
    enter_hall();
    const std::vector<u8> before(std::begin(place_tiles[40]), std::end(place_tiles[40]));
    ASSERT_TRUE(event(245, hx(0x05), hy(0x54), ""));  // X 6: outside 0x0C01-0x0C04
    ASSERT_TRUE(event(245, hx(0x03), hy(0x55), ""));  // line 0x55
    EXPECT_EQ(std::vector<u8>(std::begin(place_tiles[40]), std::end(place_tiles[40])), before);
    ASSERT_TRUE(event(245, hx(0x04), hy(0x54), ""));
    EXPECT_TRUE(has(right_column_text(),
                    "Part of the hallway here crumbles away, revealing a secret passageway!"))
        << right_column_text();
    // The cracked wall (tiles 1-2 of row 42) and the rock behind it (row 43) are floor now.
    EXPECT_EQ(hall_tile(1, 42), 2);
    EXPECT_EQ(hall_tile(2, 42), 2);
    EXPECT_EQ(hall_tile(1, 43), 2);
    EXPECT_EQ(hall_tile(2, 43), 2);
    EXPECT_EQ(move_blocked, 1);
}

// ---- The map room

TEST_F(ElderHallTest, DownTheHoleIntoTheMapRoomAndBackUp) {
    enter_hall();
    std::vector<u8> hall_blocks = room_bytes();
    hall_tile(3, 3) = 7;  // a mark in the saved part
    hall_blocks[3 * 8 + 3] = 7;
    // The hole above the map room: (X, Y) = (0x48, 0x38), tile 36 of row 28.
    ASSERT_TRUE(event(40, hx(0x47), hy(0x39), "xx")) << all_seen();
    EXPECT_TRUE(has(seen.at(0), "You peer down the hole and see a huge map painted on the floor."))
        << seen.at(0);
    EXPECT_TRUE(has(seen.at(1), "You climb down the ladder to investigate it.")) << seen.at(1);
    EXPECT_EQ(party_x, 0x0C04);
    EXPECT_EQ(party_y, 0xC022);
    EXPECT_EQ(flags()[66], 1);
    EXPECT_EQ(blocking_terrain, 139);
    EXPECT_EQ(loaded_tile_set, 3);
    EXPECT_EQ(movement_rate, 1);
    for (int s = 0; s < 9; ++s) {
        for (int i = 0; i < 64; ++i) {
            const bool room = s == 4 && (i & 7) < 4 && (i >> 3) < 3;
            const int expected = room ? 144 + (i >> 3) * 4 + (i & 7) : 0xD1;
            ASSERT_EQ(cell_buffer[s][i], expected) << s << " " << i;
        }
    }
    // The room's floor from MAP15: the ladder in the west wall at row 17, the panel at (2, 23),
    // Ironvale's square at (25, 19), unlit.
    EXPECT_EQ(room_tile(0, 17), 148);
    EXPECT_EQ(room_tile(2, 23), 140);
    EXPECT_EQ(room_tile(25, 19), 161);

    // Up the ladder.
    ASSERT_TRUE(event(148, hx(0x00), hy(0x23), "x"));
    EXPECT_TRUE(has(seen.at(0), "You easily scale the ladder back up to the Elder Hall cache."))
        << seen.at(0);
    EXPECT_EQ(party_x, 0x0C45);
    EXPECT_EQ(party_y, 0xC039);
    EXPECT_EQ(flags()[66], 0);
    EXPECT_EQ(blocking_terrain, 33);
    EXPECT_EQ(loaded_tile_set, 2);
    EXPECT_EQ(room_bytes(), hall_blocks);
    for (int s = 0; s < 9; ++s) {
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(cell_buffer[s][i], s == 4 ? 144 + i : 0xD0) << s << " " << i;
        }
    }

    // With the WHITE code the hole only says so.
    flags()[62] = 1;
    ASSERT_TRUE(event(40, hx(0x48), hy(0x38), "x"));
    EXPECT_TRUE(has(seen.at(0), "You already have the WHITE code.")) << seen.at(0);
    EXPECT_EQ(flags()[66], 0);
}

TEST_F(ElderHallTest, ASquareBumpedTwiceIsAsBefore) {
    enter_hall();
    ASSERT_TRUE(event(40, hx(0x47), hy(0x39), "xx"));
    // Ironvale's square, tile 25 of row 19: steps 0x31-0x32 and 0x26-0x27; byte 729.
    EXPECT_EQ(map_room_tile_index(hx(0x31), hy(0x26)), 729);
    ASSERT_TRUE(event(161, hx(0x31), hy(0x26), ""));
    EXPECT_EQ(room_tile(25, 19), 162);
    ASSERT_TRUE(event(162, hx(0x32), hy(0x27), ""));
    EXPECT_EQ(room_tile(25, 19), 161);
}

TEST_F(ElderHallTest, TheSevenMarketTownsAreTheWhiteCode) {
    enter_hall();
    ASSERT_TRUE(event(40, hx(0x47), hy(0x39), "xx"));
    // The squares of the painted map (MAP15): Ironvale (25, 19), Brassmoor (22, 13),
    // Stonebridge (25, 10), Tanner's Cross (19, 16), Flintcombe (10, 19), Lark Hollow (13, 19),
    // Cogsworth Mill (16, 16); North Watch (22, 7) is not one of them.
    const int towns[7][2] = {{25, 19}, {22, 13}, {25, 10}, {19, 16}, {10, 19}, {13, 19}, {16, 16}};
    auto light = [](int c, int r) {
        const u8 tile = room_tile(c, r);
        ASSERT_TRUE(event(tile, hx(2 * c), hy(2 * r), ""));
        EXPECT_EQ(room_tile(c, r), tile + 1);
    };
    // Six towns and North Watch: refused, and every lit square goes out.
    for (int i = 0; i < 6; ++i) light(towns[i][0], towns[i][1]);
    light(22, 7);
    ASSERT_TRUE(event(140, hx(0x04), hy(0x2E), "x")) << all_seen();
    EXPECT_TRUE(has(seen.at(0), "Incorrect password.")) << seen.at(0);
    EXPECT_EQ(flags()[62], 0);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(room_tile(towns[i][0], towns[i][1]) % 2, 1) << i;
    EXPECT_EQ(room_tile(22, 7), 175);
    // All seven and nothing else.
    for (const auto& t : towns) light(t[0], t[1]);
    ASSERT_TRUE(event(141, hx(0x06), hy(0x2E), "x"));
    EXPECT_TRUE(
        has(seen.at(0),
            "Password accepted. WHITE code installed. You can trigger the Farcall Generator "
            "now."))
        << seen.at(0);
    EXPECT_EQ(flags()[62], 1);
    EXPECT_EQ(move_blocked, 1);
}

// ---- Outside the hall

TEST_F(ElderHallTest, OnlyStepsRefusedInTheHallGoToTheStory) {
    enter_hall();
    static int calls;
    static u8 last_tile;
    calls = 0;
    story_tile_event_hook = [](u8 tile, u16, u16) {
        ++calls;
        last_tile = tile;
    };
    // Below the hall's start (row 63) lies the next sector, cracked rock (0xD0 cells, tile 245).
    take_step(-80);
    EXPECT_EQ(party_y, 0xC07F);
    EXPECT_EQ(calls, 0);
    flags()[58] = 0;
    take_step(-80);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(move_blocked, 1);
    flags()[58] = 1;
    move_blocked = 0;
    take_step(-80);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last_tile, 245);
    EXPECT_EQ(party_y, 0xC07F);
    EXPECT_EQ(move_blocked, 1);
}

// ---- The whole hall

struct leg {
    const char* what;
    const char* walk;  // the keys to walk there: U, D, L, R, each letter one step
    char bump;         // the key that starts the event
    const char* keys;  // the keys the event reads
};

// The way through the sample hall for the hero and one companion, worked out on the map text:
// codes, doors, the cracked wall, the generator's power, the cache, the map room and the radio.
constexpr leg route[] = {
    {"terminal 1", "U9 R13", 'U', "y"},
    {"terminal 9", "L11 U16 R3 U2 R32", 'U', "y"},
    {"terminal 21", "D2 L35 U32 L5", 'U', "y"},
    {"door 0", "D14 R2 D38 R45", 'D', ""},
    {"cracked wall", "U4 L42 U34 L5", 'D', ""},
    {"great walker", "D4", 'D', "x"},
    {"terminal 2", "R2 D30 R18", 'U', "y"},
    {"terminal 3", "D4 R26 D4 R42", 'U', "y"},
    {"terminal 4", "R8", 'U', "y"},
    {"door 1", "L17", 'U', ""},
    {"terminal 8", "L30 U8 L44 U16 R3 U6 R8", 'U', "y"},
    {"terminal 7", "D8 L11 D18 R41 D4 R32 U10 R30", 'U', "y"},
    {"terminal 5", "D6 L27 D4 R19", 'U', "y"},
    {"door 2", "L19 U10 R10", 'U', ""},
    {"terminal 20", "D6 L10 D4 L32 U8 L44 U36 R5", 'U', "y"},
    {"terminal 12", "D2 L5 D38 R41 D4 R32 U10 R12 U20 R10", 'U', "y"},
    {"terminal 6", "D16 L7 D8 R29", 'U', "y"},
    {"door 6", "L3 U4 L26 U20 L14 U18 R7 U2 R1", 'U', ""},
    {"terminal 25", "U24 R9", 'U', "y"},
    {"terminal 24", "D8 L16", 'U', "y"},
    {"terminal 26", "R2 U8 R20", 'U', "y"},
    {"door 10", "L3 U10 L2", 'U', ""},
    {"terminal 13", "D6 L4 D24 L4 D18 L10 D6 R31 U2 R4", 'U', "y"},
    {"terminal 27", "D2 L35 U18 R7 U36 R10 U8 R26", 'U', "y"},
    {"terminal 32", "L3 U4 L23", 'U', "y"},
    {"door 9", "R2 U6 R15", 'U', ""},
    {"power switch", "U4 L40 U4", 'R', "x"},
    {"cache", "U4 R35 U2 R2 U2 R11", 'U', "x"},
    {"map room", "D2 L2 D2 L2 D8 L2 D18 L16 D18 L32 D2", 'R', "xx"},
    {"Flintcombe", "D3 R11 D2 R3", 'R', ""},
    {"Lark Hollow", "U2 R3 D2 R3", 'R', ""},
    {"Cogsworth Mill", "U4 R3 U2 R3", 'R', ""},
    {"Tanner's Cross", "U2 R3 D2 R3", 'R', ""},
    {"Brassmoor", "U4 R3 U2 R3", 'R', ""},
    {"Stonebridge", "U4 R3 U2 R3", 'R', ""},
    {"Ironvale", "D18", 'R', ""},
    {"password panel", "D4 L36 D2 L8", 'D', "x"},
    {"ladder", "U10 L3", 'L', "x"},
    {"radio", "U14 R12 U2 R18 U12 R2 U6 R14 U6 L1 U12 L109", 'L', "xx"},
};

s16 key_code(char k) {
    switch (k) {
        case 'U':
            return -72;
        case 'D':
            return -80;
        case 'L':
            return -75;
        default:
            return -77;
    }
}

// The key letters of a walk ("U9 R13") one by one.
std::string expand(const char* walk) {
    std::string keys;
    for (const char* p = walk; *p != 0;) {
        const char k = *p++;
        int n = 0;
        while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
        keys.append(static_cast<std::size_t>(n), k);
        while (*p == ' ') ++p;
    }
    return keys;
}

TEST_F(ElderHallTest, TheSampleHallCanBeWalkedFromTheOldStoneHutToTheEnd) {
    // The hero and one companion, with the hermit's key, at the Old Stone Hut's door.
    game_state.party[1] = game_state.party[0];
    game_state.party[1].name = 2;
    flags()[54] = 1;
    sector_door_buildings[0] = 20;
    // The hut's visit (a key), then the hall's arrival (three keys).
    ASSERT_TRUE(run_with_keys("xxxx", [] { enter_building(0); })) << all_seen();
    EXPECT_TRUE(has(seen.at(0), "You climb down.")) << seen.at(0);
    ASSERT_EQ(flags()[58], 1);
    ASSERT_EQ(party_x, 0x0C06);
    ASSERT_EQ(party_y, 0xC07E);

    static s16 bump_key;
    for (const leg& l : route) {
        const std::string walk = expand(l.walk);
        for (char k : walk) {
            const u16 x = party_x;
            const u16 y = party_y;
            move_blocked = 0;
            take_step(key_code(k));
            ASSERT_EQ(move_blocked, 0)
                << l.what << ": a step was refused at " << std::hex << x << " " << y;
        }
        bump_key = key_code(l.bump);
        const u16 x = party_x;
        const u16 y = party_y;
        move_blocked = 0;
        ASSERT_TRUE(run_with_keys(l.keys, [] { take_step(bump_key); }))
            << l.what << " at " << std::hex << x << " " << y << ": " << all_seen();
        ASSERT_EQ(move_blocked, 1) << l.what;
        if (std::string(l.what) == "door 0") {
            EXPECT_EQ(flags()[67], 1);
        }
        if (std::string(l.what) == "door 9") {
            EXPECT_EQ(flags()[76], 1);
        }
        if (std::string(l.what) == "great walker") {
            EXPECT_EQ(flags()[63], 1);
        }
        if (std::string(l.what) == "power switch") {
            EXPECT_EQ(flags()[64], 1);
        }
        if (std::string(l.what) == "cache") {
            EXPECT_EQ(flags()[65], 1);
        }
        if (std::string(l.what) == "map room") {
            EXPECT_EQ(flags()[66], 1);
        }
        if (std::string(l.what) == "password panel") {
            EXPECT_TRUE(has(seen.at(0),
                            "Password accepted. WHITE code installed. You can trigger the Farcall "
                            "Generator now."))
                << seen.at(0);
        }
        if (std::string(l.what) == "ladder") {
            EXPECT_EQ(flags()[66], 0);
        }
    }
    EXPECT_EQ(flags()[62], 1);
    EXPECT_EQ(game_won, 1);
    EXPECT_TRUE(has(seen.at(0), "The Radio")) << seen.at(0);
}

}  // namespace
