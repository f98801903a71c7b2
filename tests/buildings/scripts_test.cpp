// Building visits: every instruction of the interpreter against bytes written by hand from the
// opcode table, the screen they leave, the entry and the events after a visit, the recovery of the
// scrambling constants from the files present, and damaged scripts that end a visit.
#include "buildings/scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/cells.h"
#include "buildings/actions.h"
#include "flow/flow_support.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "support/asset_dir_fixture.h"
#include "support/harness.h"
#include "support/replay.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

using bytes = std::vector<u8>;

// A TEXT instruction: 0xFC, the characters, 0.
bytes text(const std::string& s) {
    bytes b{0xFC};
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return b;
}

bytes join(std::initializer_list<bytes> parts) {
    bytes all;
    for (const bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A building file as the game's files are made: the length word, then each byte stored as
// ((b XOR mask) - add) mod 256, so that ((s + add) mod 256) XOR mask gives it back.
bytes scrambled_file(const bytes& script, u8 add, u8 mask) {
    bytes file{static_cast<u8>(script.size() & 0xFF), static_cast<u8>(script.size() >> 8)};
    for (const u8 b : script) file.push_back(static_cast<u8>((b ^ mask) - add));
    return file;
}

int occupied_companions() {
    int n = 0;
    for (int k = 1; k < 8; ++k) n += static_cast<u8>(game_state.party[k].name) != 0xFF ? 1 : 0;
    return n;
}

class ScriptTest : public AssetDirFixture {
  protected:
    void SetUp() override {
        AssetDirFixture::SetUp();
        harness_start();
        reset_text_state();
        // A party of the hero alone; everything else of the record empty.
        std::memset(&game_state, 0, sizeof game_state);
        for (character& c : game_state.party) c.name = static_cast<s8>(0xFF);
        game_state.party[0].name = 0;
        for (walker& w : game_state.walkers) w.name[0] = 0xFF;
        cache_entries = 0;
        elder_hall_cache_hook = [] { ++cache_entries; };
        script_step_limit = default_script_step_limit;
        script_quiet_limit_ns = default_script_quiet_limit_ns;
        script_run_limit = 0;
        building_script_key = {};
        std::memset(sector_door_buildings, 0, sizeof sector_door_buildings);
        current_building = 0;
        stats_picture_cached = 0;
        demo_mode = 0;
    }
    void TearDown() override {
        harness_stop();
        AssetDirFixture::TearDown();
    }

    // Runs hand-written bytes as a script (from a block of exactly their size); returns whether
    // it reached END, with standard error in `err`.
    bool run(const bytes& script, std::string* err = nullptr) {
        testing::internal::CaptureStderr();
        const bool ended = run_building_script(script.data(), static_cast<u16>(script.size()));
        const std::string e = testing::internal::GetCapturedStderr();
        if (err != nullptr) *err = e;
        return ended;
    }

    // The party's companions and the flag the visit's action 14 leaves, kept in step.
    static void set_companions(int n) {
        for (int k = 1; k < 8; ++k) game_state.party[k].name = static_cast<s8>(k <= n ? k : 0xFF);
        game_state.flags[14] = static_cast<u8>(occupied_companions());
    }

    // The hero on foot one step west of door 3, which leads to the hospital, on open ground.
    static void stand_west_of_the_hospital_door() {
        party_x = 0x0C45;
        party_y = 0xC044;
        game_state.party[0].seat = 8;
        std::memset(view_terrain, 0x10, sizeof view_terrain);
        std::memset(view_cells, 0, sizeof view_cells);
        blocking_terrain = 85;
        move_blocked = 0;
        update_view_origin();
        sector_door_x[3] = 0x0C46;
        sector_door_y[3] = 0xC044;
        sector_door_buildings[3] = 9;
        std::memcpy(sector_place_names[3], "Hospital        ", 16);
    }

    static inline int cache_entries = 0;
};

// ---- Instructions without a screen ------------------------------------------------------------

struct state_case {
    const char* what;
    bytes script;
    std::function<void()> before;
    std::function<void()> check;
};

TEST_F(ScriptTest, EachInstructionChangesTheGameStateAsItsTableRowSays) {
    auto& f = game_state.flags;
    const state_case cases[] = {
        {"END alone returns at once", {0xFF}, [] {}, [] {}},
        {"ADD_CASH 0xFFF6 subtracts 10",
         {0xE5, 0xF6, 0xFF, 0xFF},
         [] { game_state.cash = 100; },
         [] { EXPECT_EQ(game_state.cash, 90u); }},
        {"ADD_CASH 0x7FFF adds 32767",
         {0xE5, 0xFF, 0x7F, 0xFF},
         [] { game_state.cash = 1; },
         [] { EXPECT_EQ(game_state.cash, 32768u); }},
        {"SUB_CASH 500 with 300 empties the account",
         {0xEE, 0xF4, 0x01, 0xFF},
         [] { game_state.cash = 300; },
         [] { EXPECT_EQ(game_state.cash, 0u); }},
        {"SUB_CASH 200 with 300 leaves 100",
         {0xEE, 0xC8, 0x00, 0xFF},
         [] { game_state.cash = 300; },
         [] { EXPECT_EQ(game_state.cash, 100u); }},
        {"SUB_CASH 0xFFFF is 0xFFFFFFFF sign-extended: empties 70000",
         {0xEE, 0xFF, 0xFF, 0xFF},
         [] { game_state.cash = 70000; },
         [] { EXPECT_EQ(game_state.cash, 0u); }},
        {"SET_POS",
         {0xE6, 0x34, 0x12, 0x78, 0x56, 0xFF},
         [] {},
         [] {
             EXPECT_EQ(party_x, 0x1234);
             EXPECT_EQ(party_y, 0x5678);
         }},
        {"SET_FLAG 12, 200", {0xF4, 12, 200, 0xFF}, [] {}, [&f] { EXPECT_EQ(f[12], 200); }},
        {"ADD_FLAG 12, 10 wraps at 256",
         {0xF1, 12, 10, 0xFF},
         [&f] { f[12] = 250; },
         [&f] { EXPECT_EQ(f[12], 4); }},
        {"ADD_FLAG 79, 0xFF subtracts one",
         {0xF1, 79, 0xFF, 0xFF},
         [&f] { f[79] = 3; },
         [&f] { EXPECT_EQ(f[79], 2); }},
        {"bytes 0x00-0xE3 between instructions are stepped over",
         {0x00, 0x41, 0x0D, 0xE3, 0xF4, 5, 1, 0x20, 0xFF},
         [] {},
         [&f] { EXPECT_EQ(f[5], 1); }},
    };
    for (const state_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(game_state.flags, 0, sizeof game_state.flags);
        c.before();
        std::string err;
        EXPECT_TRUE(run(c.script, &err));
        EXPECT_EQ(err, "");
        c.check();
    }
}

// Each conditional: a script that jumps over "SET_FLAG 5, 1" to END when the condition holds,
// written as  [condition ... target 0x000N] [F4 05 01] [FF]  with N the offset of the END.
struct branch_case {
    const char* what;
    bytes condition;  // without its target
    std::function<void()> setup;
    bool jumps;
};

TEST_F(ScriptTest, EachConditionalJumpsExactlyWhenItsConditionHolds) {
    auto member = [](int k, int skill, int level) {
        game_state.party[k].name = static_cast<s8>(k);
        game_state.party[k].skill[skill] = static_cast<s8>(level);
    };
    const branch_case cases[] = {
        {"IF_X equal", {0xE7, 0x06, 0x0C}, [] { party_x = 0x0C06; }, true},
        {"IF_X different", {0xE7, 0x06, 0x0C}, [] { party_x = 0x0C07; }, false},
        {"IF_RANDOM mask 0 never", {0xE8, 0x00}, [] {}, false},
        {"IF_SURGERY_KIT with one", {0xEB}, [] { game_state.has_surgery_kit = 1; }, true},
        {"IF_SURGERY_KIT without", {0xEB}, [] { game_state.has_medkit = 1; }, false},
        {"IF_MEDKIT with one", {0xEC}, [] { game_state.has_medkit = 1; }, true},
        {"IF_MEDKIT without", {0xEC}, [] { game_state.has_surgery_kit = 1; }, false},
        {"IF_SKILL 2, 3 by a companion",
         {0xED, 2, 3},
         [&] {
             member(0, 2, 1);
             member(3, 2, 3);
         },
         true},
        {"IF_SKILL 2, 3 only an empty slot has it",
         {0xED, 2, 3},
         [&] {
             member(0, 2, 2);
             member(5, 2, 4);
             game_state.party[5].name = static_cast<s8>(0xFF);
         },
         false},
        {"IF_SKILL -3 reaches body", {0xED, 0xFD, 6}, [] { game_state.party[0].body = 6; }, true},
        {"IF_SKILL -1 reaches charisma, signed compare",
         {0xED, 0xFF, 0x80},
         [] { game_state.party[0].charisma = -5; },
         true},
        {"IF_CASH 300 with exactly 300", {0xEF, 0x2C, 0x01}, [] { game_state.cash = 300; }, true},
        {"IF_CASH 300 with 299", {0xEF, 0x2C, 0x01}, [] { game_state.cash = 299; }, false},
        {"IF_CASH -1 is 0xFFFFFFFF", {0xEF, 0xFF, 0xFF}, [] { game_state.cash = 1000000; }, false},
        {"IF_FLAG set", {0xF7, 33}, [] { game_state.flags[33] = 0x80; }, true},
        {"IF_FLAG clear", {0xF7, 33}, [] {}, false},
        {"GOTO always", {0xF8}, [] {}, true},
    };
    for (const branch_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(&game_state, 0, sizeof game_state);
        for (character& ch : game_state.party) ch.name = static_cast<s8>(0xFF);
        game_state.party[0].name = 0;
        c.setup();
        bytes script = c.condition;
        const auto end_at = static_cast<u8>(script.size() + 2 + 3);
        script.insert(script.end(), {end_at, 0x00, 0xF4, 0x05, 0x01, 0xFF});
        std::string err;
        EXPECT_TRUE(run(script, &err)) << err;
        EXPECT_EQ(game_state.flags[5], c.jumps ? 0 : 1);
    }
}

TEST_F(ScriptTest, IfRandomDrawsOneByteAndTestsItAgainstTheMask) {
    // The next byte of the generator, worked out from a copy of its state.
    const random_generator_state start = random_state;
    const u8 next = random_byte();
    random_state = start;
    const u8 mask = static_cast<u8>(next == 0 ? 0xFF : (next & -next));  // its lowest set bit
    const bytes script{0xE8, mask, 0x07, 0x00, 0xF4, 0x05, 0x01, 0xFF};
    EXPECT_TRUE(run(script));
    EXPECT_EQ(game_state.flags[5], next == 0 ? 1 : 0);
    random_state = start;
    random_byte();
    const random_generator_state after_one = random_state;
    random_state = start;
    run(script);
    EXPECT_EQ(std::memcmp(&random_state, &after_one, sizeof after_one), 0) << "exactly one draw";
}

TEST_F(ScriptTest, SwitchFlagTakesTheEntryOfTheFlagsValue) {
    // 0: F3 07, table at 2: 0A 00, 0E 00, 12 00 (entries 0, 1, 2)
    // 8: FF FF filler / END
    // 10: F4 06 0A FF   14: F4 06 0B FF   18: F4 06 0C FF
    const bytes script{0xF3, 7,    0x0A, 0x00, 0x0E, 0x00, 0x12, 0x00, 0xFF, 0xFF, 0xF4,
                       6,    0x0A, 0xFF, 0xF4, 6,    0x0B, 0xFF, 0xF4, 6,    0x0C, 0xFF};
    for (int v = 0; v < 3; ++v) {
        game_state.flags[7] = static_cast<u8>(v);
        game_state.flags[6] = 0;
        EXPECT_TRUE(run(script));
        EXPECT_EQ(game_state.flags[6], 10 + v) << "flags[7] = " << v;
    }
}

TEST_F(ScriptTest, TextAndWindowInstructionsPrintWhereTheWindowIs) {
    // WINDOW 6, CLEAR, CURSOR 2, 3, TEXT "Hi" 13 6 12 "Ow", END.
    const bytes script = join({{0xFE, 6, 0xFD, 0xF0, 2, 3}, text("Hi\r\x06\x0cOw"), {0xFF}});
    EXPECT_TRUE(run(script));
    // Window 6 starts at column 14, line 1: "Hi" at (16, 4), "Ow" at the start of the next line
    // in colour 12.
    EXPECT_EQ(screen_text(16, 4, 2), "Hi");
    EXPECT_TRUE(cell_shows(16, 4, 'H', 15, 0));
    EXPECT_TRUE(cell_shows(14, 5, 'O', 12, 0));
    EXPECT_TRUE(cell_shows(15, 5, 'w', 12, 0));
    EXPECT_EQ(current_window.number, 6);
    save_capture_artifact(capture_screen(), "scripts_text");

    // CLEAR wipes it again (the window's background is colour 0).
    EXPECT_TRUE(run({0xFD, 0xFF}));
    EXPECT_EQ(screen_text(14, 4, 4), "    ");
}

TEST_F(ScriptTest, TextEndsAtItsZeroByteAndTheEndMarkStopsOnlyThePrinting) {
    // TEXT "AB" with bit 7 on B, then "C" and a zero; then TEXT "D".
    const bytes script = join({{0xFE, 5, 0xFC, 'A', 'B' | 0x80, 'C', 0}, text("D"), {0xFF}});
    EXPECT_TRUE(run(script));
    // Window 5 at (10, 1): "AB" printed, "C" not, then "D" right after.
    EXPECT_EQ(screen_text(10, 1, 4), "ABD ");
}

TEST_F(ScriptTest, BorderDrawsTheStyleAroundTheCurrentWindow) {
    // Border cells with a recognisable pattern, so the border shows up on the screen.
    std::memset(border_cells, 0x5A, sizeof border_cells);
    EXPECT_TRUE(run({0xFE, 7, 0xFA, 0, 0xFF}));
    // Window 7 spans columns 14-38, lines 10-14: the corners lie at (13, 9) and (39, 15).
    const screen_capture s = capture_screen();
    auto cell_blank = [&](int col, int row) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (s.at(col * 8 + x, row * 8 + y) != 0) return false;
        return true;
    };
    EXPECT_FALSE(cell_blank(13, 9));
    EXPECT_FALSE(cell_blank(39, 15));
    EXPECT_FALSE(cell_blank(20, 9));
    EXPECT_TRUE(cell_blank(20, 12)) << "inside the window nothing is drawn";
    EXPECT_TRUE(cell_blank(12, 9)) << "one cell outside only";
    save_capture_artifact(s, "scripts_border");
}

TEST_F(ScriptTest, MenuTakesTheEntryOfTheChosenItemAndRemembersIt) {
    // WINDOW 6, MENU 22 (2 items from line 6) with a table at 4: 08 00, 0C 00.
    // 8: F4 06 01 FF   12: F4 06 02 FF
    const bytes script{0xFE, 6, 0xF9, 22,   0x08, 0x00, 0x0C, 0x00,
                       0xF4, 6, 1,    0xFF, 0xF4, 6,    2,    0xFF};
    schedule_char_at_tick(5, '2');  // down
    schedule_char_at_tick(10, '\r');
    EXPECT_TRUE(run(script));
    EXPECT_EQ(game_state.flags[6], 2);
    EXPECT_EQ(menu_table[22].selection, 1);
}

TEST_F(ScriptTest, IfYesJumpsOnYesAndGoesOnOnNo) {
    const bytes script{0xFE, 7, 0xF6, 0x08, 0x00, 0xF4, 6, 1, 0xFF};
    schedule_char_at_tick(5, 'n');
    EXPECT_TRUE(run(script));
    EXPECT_EQ(game_state.flags[6], 1);
    // The choice is printed on the next line of the message window.
    EXPECT_EQ(screen_text(14, 11, 6), "Yes No");

    game_state.flags[6] = 0;
    clear_schedule();
    schedule_char_at_tick(5, 'y');
    EXPECT_TRUE(run(script));
    EXPECT_EQ(game_state.flags[6], 0);
}

TEST_F(ScriptTest, WaitKeyTakesOneKeyAndPauseWaitsFiftyTicks) {
    schedule_char_at_tick(30, 'a');
    const u32 start = harness_ticks();
    EXPECT_TRUE(run({0xFB, 0xFF}));
    EXPECT_GE(harness_ticks() - start, 30u);
    EXPECT_FALSE(key_available());

    const u32 before_pause = harness_ticks();
    EXPECT_TRUE(run({0xF2, 0xFF}));
    EXPECT_GE(harness_ticks() - before_pause, 50u);
}

TEST_F(ScriptTest, AnimDoesNothingWhileTheDemoPlaysSoundAndCallsGoOn) {
    demo_mode = 1;
    // ANIM 3, 2 would ask for "O3.ANM", which is not there: in the demo it is not even looked
    // for. SOUND 5 (sound off), RECRUIT and ACTION fall through to the next instruction.
    sound_on = 0;
    std::string err;
    EXPECT_TRUE(run({0xEA, 3, 2, 0xE4, 5, 0xF4, 6, 9, 0xFF}, &err)) << err;
    EXPECT_EQ(game_state.flags[6], 9);
}

TEST_F(ScriptTest, TheScriptIsLoadedAgainWhenAnActionLeftTheStatisticsPictureInTheBuffer) {
    set_building_script_key({0x21, 0x9C});
    // ACTION 1, SET_FLAG 6, 7, END in building 5's file.
    write_file("REPAIR.BLD", scrambled_file({0xF5, 1, 0xF4, 6, 7, 0xFF}, 0x21, 0x9C));
    ASSERT_TRUE(load_building_script(5));
    EXPECT_EQ(script_length, 6);
    // The statistics screen took over the buffer, as a mission would leave it.
    std::memset(script_buffer + 2, 0xFF, 100);
    stats_picture_cached = 1;
    std::string err;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(run_building_script(script_buffer, script_length));
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(game_state.flags[6], 7);
    EXPECT_EQ(stats_picture_cached, 0);
}

// An animation of one blank frame whose wait is `delay` x 3 x 4 / 4 = 3 x delay ticks (speed 4).
std::vector<u8> one_frame_animation(s8 delay) {
    animation_contents a;
    a.frames.resize(1);
    a.delays = {delay};
    a.speed = 4;
    std::vector<u8> file;
    encode_animation(a, file);
    return file;
}

// ANIM n, mode plays animation n in that mode: O19 waits 3 x 10 ticks, O20 3 x 20, each with
// the 50 after its first frame; mode 0 adds the 60 ticks before window 4 is cleared.
TEST_F(ScriptTest, AnimPlaysTheNumberedAnimationInItsMode) {
    write_file("O19.ANM", one_frame_animation(10));
    write_file("O20.ANM", one_frame_animation(20));
    const struct {
        u8 n, mode;
        u32 ticks;
    } cases[] = {{19, 1, 30 + 50}, {20, 1, 60 + 50}, {19, 0, 30 + 50 + 60}, {20, 2, 60 + 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.n} * 10 + c.mode);
        select_window(6);
        const u32 start = harness_ticks();
        std::string err;
        EXPECT_TRUE(run({0xEA, c.n, c.mode, 0xFF}, &err)) << err;
        EXPECT_EQ(harness_ticks() - start, c.ticks);
        EXPECT_EQ(current_window.number, c.mode == 0 ? 4 : 6);
    }
}

// SOUND n plays effect n: the script's SOUND takes the game time the effect itself takes, and two
// effects take different times.
TEST_F(ScriptTest, SoundPlaysTheNumberedEffect) {
    sound_on = 1;
    u64 times[2] = {};
    const u8 effects[2] = {13, 14};
    for (int i = 0; i < 2; ++i) {
        u64 start = clock_now_ns();
        sound_effect(effects[i]);
        times[i] = clock_now_ns() - start;
        start = clock_now_ns();
        std::string err;
        EXPECT_TRUE(run({0xE4, effects[i], 0xFF}, &err)) << err;
        EXPECT_EQ(clock_now_ns() - start, times[i]) << int{effects[i]};
    }
    EXPECT_GT(times[0], 0u);
    EXPECT_NE(times[0], times[1]);
    sound_on = 0;
}

// ---- Damaged scripts --------------------------------------------------------------------------

struct fault_case {
    const char* what;
    bytes script;
    std::function<void()> setup;
    std::string line;  // the line on standard error
};

TEST_F(ScriptTest, ADamagedScriptEndsWithOneLineNamingTheOffset) {
    const fault_case cases[] = {
        {"flag above 79",
         {0xF4, 5, 1, 0xF4, 80, 1, 0xFF},
         [] {},
         "building script: offset 3: SET_FLAG of flag 80, outside 0-79; the visit ends\n"},
        {"negative flag",
         {0xF7, 0xFF, 0x00, 0x00, 0xFF},
         [] {},
         "building script: offset 0: IF_FLAG of flag -1, outside 0-79; the visit ends\n"},
        {"GOTO outside",
         {0x00, 0xF8, 0x10, 0x27, 0xFF},
         [] {},
         "building script: offset 1: GOTO jumps to 10000, outside the script; the visit ends\n"},
        {"branch target at the script's size",
         {0xEC, 0x04, 0x00, 0xFF},
         [] { game_state.has_medkit = 1; },
         "building script: offset 0: IF_MEDKIT jumps to 4, outside the script; the visit ends\n"},
        {"SWITCH_FLAG past its table",
         {0xF3, 2, 0x04, 0x00, 0xFF},
         [] { game_state.flags[2] = 1; },
         "building script: offset 0: SWITCH_FLAG has no table entry 1 within the script; the "
         "visit ends\n"},
        {"SWITCH_FLAG negative value before the script",
         {0xF3, 2, 0x04, 0x00, 0xFF},
         [] { game_state.flags[2] = 0xFE; },
         "building script: offset 0: SWITCH_FLAG has no table entry -2 within the script; the "
         "visit ends\n"},
        {"instruction cut off",
         {0xF4, 5, 1, 0xE6, 0x01, 0x02},
         [] {},
         "building script: offset 3: SET_POS runs past the end of the script; the visit ends\n"},
        {"no END",
         {0xF4, 5, 1, 0x00},
         [] {},
         "building script: offset 4: the script runs past its end without END; the visit "
         "ends\n"},
        {"TEXT without its zero",
         {0xFC, 'a', 'b'},
         [] {},
         "building script: offset 0: TEXT has no end within the script; the visit ends\n"},
        {"IF_SKILL outside the record",
         {0xED, 13, 1, 0x00, 0x00, 0xFF},
         [] {},
         "building script: offset 0: IF_SKILL of skill 13, outside the character record; the "
         "visit ends\n"},
        {"ANIM of a negative number",
         {0xEA, 0xF0, 1, 0xFF},
         [] {},
         "building script: offset 0: ANIM of animation -16; the visit ends\n"},
        {"MENU outside the menu table (no key read: it would loop for ever)",
         {0xB3, 0x00, 0xF9, 0x62, 0x02, 0x00},
         [] {},
         "building script: offset 2: MENU of menu 98, outside 0-40; the visit ends\n"},
        {"a run past the test driver's bound",
         {0x00, 0xF8, 0x00, 0x00},
         [] { script_run_limit = 7; },
         "building script: offset 1: the run took more than 7 instructions; the visit ends\n"},
        {"a loop without a key",
         {0xF1, 3, 1, 0xF8, 0x00, 0x00},
         [] { script_step_limit = 1000; },
         "building script: offset 0: 1000 instructions without reading a key: the script "
         "loops; the visit ends\n"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(game_state.flags, 0, sizeof game_state.flags);
        script_run_limit = 0;
        script_step_limit = default_script_step_limit;
        c.setup();
        std::string err;
        EXPECT_FALSE(run(c.script, &err));
        EXPECT_EQ(err, c.line);
    }
}

TEST_F(ScriptTest, AKeyReadResetsTheLoopCount) {
    // 0: ADD_FLAG 3, 1   3: WAIT_KEY   4: SWITCH_FLAG 3 with the table at 6: entries 0-6 back to
    // 0, entry 7 to the END at 22. Seven rounds of three instructions, more than the limit of 10
    // allows without a key.
    script_step_limit = 10;
    bytes s{0xF1, 3, 1, 0xFB, 0xF3, 3};
    for (int e = 0; e < 7; ++e) s.insert(s.end(), {0x00, 0x00});
    s.insert(s.end(), {0x16, 0x00, 0xFF});
    ASSERT_EQ(s.size(), 23u);
    for (int k = 1; k <= 7; ++k) schedule_char_at_tick(static_cast<u32>(5 * k), 'a');
    std::string err;
    EXPECT_TRUE(run(s, &err)) << err;
    EXPECT_EQ(game_state.flags[3], 7);
}

// An animation file by hand: one frame of code 'A' (65), whose delay byte at 65 - 33 = 32 is 100,
// speed 4: the frame waits (100 x 4 x 3) / 4 = 300 ticks, then the 50 after the first frame.
bytes slow_animation() {
    bytes a(51, 0);
    a[0] = 'A';
    a[32] = 100;
    a[50] = 4;
    a.insert(a.end(), {0x00, 0x0F, 0x20, 0x11});  // XOR 0x11 into all 3872 bytes
    return a;
}

// PAUSE and ANIM take game time: a loop of them that reads no key ends once five minutes of game
// time (21,000 ticks) have passed, within the time of the instruction that crossed it.
TEST_F(ScriptTest, ALoopOfPausesOrAnimationsEndsAfterFiveMinutesOfGameTime) {
    write_file("O17.ANM", slow_animation());
    const struct {
        const char* what;
        bytes script;
        u32 instruction_ticks;
        std::string line;
    } cases[] = {
        {"PAUSE; GOTO 0",
         {0xF2, 0xF8, 0x00, 0x00},
         50,
         "building script: offset 1: 5 minutes of game time without reading a key: the script "
         "loops; the visit ends\n"},
        {"ANIM 17, 1; GOTO 0",
         {0xEA, 17, 1, 0xF8, 0x00, 0x00},
         350,
         "building script: offset 3: 5 minutes of game time without reading a key: the script "
         "loops; the visit ends\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 start = harness_ticks();
        std::string err;
        EXPECT_FALSE(run(c.script, &err));
        EXPECT_EQ(err, c.line);
        const u32 spent = harness_ticks() - start;
        EXPECT_GE(spent, 21000u);
        EXPECT_LE(spent, 21000u + c.instruction_ticks + 1);
    }
}

TEST_F(ScriptTest, AKeyReadResetsTheGameTimeWithoutAKey) {
    // With two seconds (140 ticks) allowed: two pauses (100 ticks), a key, two more pauses.
    script_quiet_limit_ns = 2ull * 1000 * 1000 * 1000;
    schedule_char_at_tick(110, 'a');
    std::string err;
    EXPECT_TRUE(run({0xF2, 0xF2, 0xFB, 0xF2, 0xF2, 0xFF}, &err)) << err;
    // Without the key in between, the third pause crosses the limit.
    EXPECT_FALSE(run({0xF2, 0xF2, 0xF2, 0xF2, 0xFF}, &err));
    EXPECT_EQ(err,
              "building script: offset 3: 2 seconds of game time without reading a key: the "
              "script loops; the visit ends\n");
}

// A mission or a battle started by ACTION may take many minutes of game time without a key (the
// story battle fought by the computer reads none): that time is not the script's, which goes on
// after it. The time the script spent before the action still counts.
TEST_F(ScriptTest, TheTimeOfAnActionDoesNotCountAsTheScriptsTimeWithoutAKey) {
    // Six minutes of game time (25,200 ticks) without a key, as a battle the computer fights.
    mission_action_hook = [](s16) { wait_ticks(25200); };
    std::string err;
    // 0: ACTION 1   2: SET_FLAG 20, 1   5: END
    const u32 start = harness_ticks();
    EXPECT_TRUE(run({0xF5, 1, 0xF4, 20, 1, 0xFF}, &err)) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(game_state.flags[20], 1) << "the instruction after the action ran";
    EXPECT_GE(harness_ticks() - start, 25200u);

    // Two seconds (140 ticks) allowed: two pauses (100 ticks), the action, then the third pause
    // crosses the limit.
    script_quiet_limit_ns = 2ull * 1000 * 1000 * 1000;
    mission_action_hook = [](s16) { wait_ticks(500); };
    EXPECT_FALSE(run({0xF2, 0xF2, 0xF5, 1, 0xF2, 0xF2, 0xFF}, &err));
    EXPECT_EQ(err,
              "building script: offset 5: 2 seconds of game time without reading a key: the "
              "script loops; the visit ends\n");
}

// ---- Entering buildings -----------------------------------------------------------------------

// A building's greeting and a menu, as the building files are written: window 6, a text, a
// menu of two items whose entries set a flag and end.
bytes greeting_script(const std::string& words, int flag) {
    const bytes head = join({{0xFE, 6, 0xFD, 0xFA, 0}, text(words), text("\rStay\rLeave")});
    bytes s = head;
    const auto at = static_cast<u16>(s.size());
    const u16 stay = static_cast<u16>(at + 6);
    const u16 leave = static_cast<u16>(stay + 4);
    s.insert(s.end(), {0xF9, 22, static_cast<u8>(stay), static_cast<u8>(stay >> 8),
                       static_cast<u8>(leave), static_cast<u8>(leave >> 8)});
    s.insert(s.end(), {0xF4, static_cast<u8>(flag), 1, 0xFF});
    s.insert(s.end(), {0xF4, static_cast<u8>(flag), 2, 0xFF});
    return s;
}

TEST_F(ScriptTest, TheConstantsAreRecoveredFromFilesScrambledWithUnseenOnes) {
    // Two sets of files with constants of our own choosing; the engine knows neither.
    const struct { u8 add, mask; } keys[] = {{0x3C, 0xA5}, {0x71, 0x0E}};
    for (const auto& k : keys) {
        SCOPED_TRACE(static_cast<int>(k.add));
        building_script_key = {};
        menu_table[22].selection = 0;
        write_file(
            "HOSPITAL.BLD",
            scrambled_file(greeting_script("The hospital smells of soap.", 20), k.add, k.mask));
        write_file(
            "TRAINING.BLD",
            scrambled_file(greeting_script("Recruits march in the yard.", 21), k.add, k.mask));
        write_file("LOUNGE.BLD",
                   scrambled_file(greeting_script("Music and low voices.", 22), k.add, k.mask));
        sector_door_buildings[5] = 9;
        game_state.flags[20] = 0;
        // Leave: Down, Enter.
        schedule_char_at_tick(5, '2');
        schedule_char_at_tick(10, '\r');
        testing::internal::CaptureStderr();
        enter_building(5);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(building_script_key.known, 1);
        // (add + 128, mask XOR 128) is the same pair of constants.
        const u8 add = building_script_key.key.add;
        const u8 mask = building_script_key.key.mask;
        EXPECT_TRUE((add == k.add && mask == k.mask) ||
                    (add == static_cast<u8>(k.add + 128) && mask == (k.mask ^ 0x80)));
        EXPECT_EQ(game_state.flags[20], 2);
        EXPECT_EQ(current_building, 9);
        EXPECT_EQ(current_door, 5);
        EXPECT_EQ(game_state.flags[10], 1);
    }
}

TEST_F(ScriptTest, TheSampleWorldsConstantsAreFoundAsTheSampleWasMade) {
    // The sample's own constants, read from its source (the game never reads this file).
    std::ifstream key_file(std::string(IRV_SOURCE_DIR) + "/sample/scripts/scramble_key.txt");
    std::string line;
    unsigned add = 0, mask = 0;
    while (std::getline(key_file, line)) {
        if (line.rfind("0x", 0) == 0) {
            std::sscanf(line.c_str(), "0x%x,0x%x", &add, &mask);
            break;
        }
    }
    ASSERT_NE(add | mask, 0u);
    {
        sample_world_copy world(IRV_BINARY_DIR, "scripts_key");
        ASSERT_TRUE(world.complete());
        testing::internal::CaptureStderr();
        EXPECT_TRUE(recover_building_script_key());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    const u8 a = building_script_key.key.add;
    const u8 m = building_script_key.key.mask;
    EXPECT_TRUE((a == add && m == mask) || (a == ((add + 128) & 0xFF) && m == (mask ^ 0x80)));
}

TEST_F(ScriptTest, NoEntryWhenNoConstantsFitTheFiles) {
    // Noise in place of scripts.
    bytes noise{0x00, 0x04};
    for (int i = 0; i < 1024; ++i) noise.push_back(static_cast<u8>((i * 97 + 13) ^ (i >> 3)));
    noise[0] = 0x00;
    noise[1] = 0x04;
    write_file("HOSPITAL.BLD", noise);
    sector_door_buildings[2] = 9;
    testing::internal::CaptureStderr();
    enter_building(2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Building files: ", 0), 0u) << err;
    EXPECT_NE(err.find("; the buildings stay closed\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(game_state.flags[10], 0) << "not entered";
    EXPECT_EQ(building_script_key.known, 0);
}

// The player at the keyboard when no building file is there: at the disk prompt he puts the
// hospital's file in place and presses a key, then leaves the hospital's menu (Down, Enter).
std::vector<std::string> prompt_seen;
int prompts_answered = 0;
int menu_keys_given = 0;

void answer_as_the_player(u64) {
    if (waiting_for_key == 0 || SDL_HasEvent(SDL_EVENT_KEY_DOWN)) return;
    if (prompts_answered == 0) {
        prompt_seen = disk_prompt_lines(capture_screen());
        const bytes file =
            scrambled_file(greeting_script("The hospital smells of soap.", 20), 0x3C, 0xA5);
        std::ofstream out("HOSPITAL.BLD", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        ++prompts_answered;
        inject_char(' ');
        return;
    }
    if (menu_keys_given < 2) inject_char(menu_keys_given++ == 0 ? '2' : '\r');
}

TEST_F(ScriptTest, NoBuildingFileAtAllBringsTheDiskPromptForTheDoorsBuilding) {
    sector_door_buildings[2] = 9;
    prompt_seen.clear();
    prompts_answered = 0;
    menu_keys_given = 0;
    menu_table[22].selection = 0;
    clock_set_advance_hook(answer_as_the_player);
    testing::internal::CaptureStderr();
    enter_building(2);
    clock_set_advance_hook(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Building files: none of the 26 .BLD files is in the asset directory; the buildings "
              "stay closed\n");
    // The hospital is on the game disk.
    EXPECT_EQ(prompt_seen, game_disk_prompt);
    EXPECT_EQ(prompts_answered, 1);
    ASSERT_EQ(building_script_key.known, 1);
    EXPECT_EQ(current_building, 9);
    EXPECT_EQ(game_state.flags[10], 1);
    EXPECT_EQ(game_state.flags[20], 2) << "the hospital's menu was left by its second item";
}

// The player answers the door's question with Yes; at the disk prompt he puts a hospital file in
// place from which no constants can be found (noise) and presses a key.
int door_keys_given = 0;
void answer_yes_then_bring_noise(u64) {
    if (waiting_for_key == 0 || SDL_HasEvent(SDL_EVENT_KEY_DOWN)) return;
    if (door_keys_given == 1) {
        bytes noise{0x00, 0x04};
        for (int i = 0; i < 1024; ++i) noise.push_back(static_cast<u8>((i * 97 + 13) ^ (i >> 3)));
        std::ofstream out("HOSPITAL.BLD", std::ios::binary);
        out.write(reinterpret_cast<const char*>(noise.data()),
                  static_cast<std::streamsize>(noise.size()));
    }
    if (door_keys_given < 2) inject_char(door_keys_given++ == 0 ? 'y' : ' ');
}

TEST_F(ScriptTest, AFileAtThePromptThatFitsNoConstantsLeavesTheTownsScreen) {
    // No building file is there.
    stand_west_of_the_hospital_door();
    door_keys_given = 0;
    clock_set_advance_hook(answer_yes_then_bring_noise);
    testing::internal::CaptureStderr();
    check_step(1, 0);
    clock_set_advance_hook(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(door_keys_given, 2) << "the question and the prompt";
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("(1 .BLD files read); the buildings stay closed\n"), std::string::npos)
        << err;
    EXPECT_EQ(building_script_key.known, 0);
    EXPECT_EQ(game_state.flags[10], 0) << "not entered";
    // The town's screen as after a visit: the status panel (its "BDC" heading) drawn again, the
    // upper left panel of the prompt clear, window 4 current (the next tick's view covers the
    // question, as after any visit).
    EXPECT_EQ(screen_text(9, 13, 3), "BDC");
    for (int row = 1; row < 12; ++row) EXPECT_EQ(screen_text(1, row, 11), std::string(11, ' '));
    EXPECT_EQ(current_window.number, 4);
}

// Buildings 2 to 16 are on the game disk, all others on disk 2: the disk a missing file's prompt
// asks for (the hospital's prompt names the game disk, see above).
TEST_F(ScriptTest, EachBuildingIsLookedForOnItsDisk) {
    set_building_script_key({0x00, 0x00});
    for (int b = 0; b < building_count; ++b)
        write_file(building_files[b], scrambled_file({0xFF}, 0, 0));
    for (int b = 0; b < building_count; ++b) {
        SCOPED_TRACE(b);
        current_disk = 0;
        ASSERT_TRUE(load_building_script(static_cast<u16>(b)));
        EXPECT_EQ(current_disk, b >= 2 && b <= 16 ? 1 : 2);
        EXPECT_EQ(current_building, b);
    }
}

// On entry a building plays its animation (mode 1): building 1 animation 17, 3, 4 and 15 21, 5
// and 8 18, 10 20, 11 19, the others none. Animation n is made to wait 3 x (n - 16) ticks after
// its one frame, and 50 more: the visit's game time tells which one played.
TEST_F(ScriptTest, EachBuildingPlaysItsEntryAnimation) {
    set_building_script_key({0x00, 0x00});
    for (int b = 0; b < building_count; ++b)
        write_file(building_files[b], scrambled_file({0xFF}, 0, 0));
    for (int n = 17; n <= 21; ++n) {
        write_file("O" + std::to_string(n) + ".ANM", one_frame_animation(static_cast<s8>(n - 16)));
    }
    constexpr int entry_animation[building_count] = {0, 17, 0,  21, 21, 18, 0, 0, 18, 0, 20, 19, 0,
                                                     0, 0,  21, 0,  0,  0,  0, 0, 0,  0, 0,  0,  0};
    for (int b = 0; b < building_count; ++b) {
        SCOPED_TRACE(b);
        if (b == 18 || b >= 22) continue;  // story numbers: entered directly below
        sector_door_buildings[4] = static_cast<u8>(b);
        const u32 start = harness_ticks();
        enter_building(4);
        const int n = entry_animation[b];
        EXPECT_EQ(harness_ticks() - start, n == 0 ? 0u : static_cast<u32>(3 * (n - 16) + 50));
    }
    for (const int b : {18, 22, 23, 24, 25}) {
        const u32 start = harness_ticks();
        enter_building(static_cast<u16>(b));
        EXPECT_EQ(harness_ticks() - start, 0u) << b;
    }
}

TEST_F(ScriptTest, DoorsGoThroughTheDoorTableExceptStoryNumbers) {
    set_building_script_key({0x00, 0x00});
    for (int b = 0; b < building_count; ++b) {
        // Each file sets flag 30 to its building number + 1.
        write_file(building_files[b],
                   scrambled_file({0xF4, 30, static_cast<u8>(b + 1), 0xFF}, 0, 0));
    }
    sector_door_buildings[5] = 9;
    sector_door_buildings[2] = 3;
    const struct {
        u16 door;
        int building;
    } cases[] = {{5, 9}, {2, 3}, {18, 18}, {22, 22}, {25, 25}};
    for (const auto& c : cases) {
        game_state.flags[30] = 0;
        enter_building(c.door);
        EXPECT_EQ(game_state.flags[30], c.building + 1) << "door " << c.door;
        EXPECT_EQ(current_building, c.building);
    }
    // A door table entry that names no building, and door numbers that name nothing.
    sector_door_buildings[7] = 0xF0;
    game_state.flags[30] = 0;
    testing::internal::CaptureStderr();
    enter_building(7);
    enter_building(19);
    enter_building(26);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Door 7: building -16 does not exist (buildings are 0-25)\n"
              "Door 19 leads nowhere\n"
              "Door 26: building 26 does not exist (buildings are 0-25)\n");
    EXPECT_EQ(game_state.flags[30], 0);
}

TEST_F(ScriptTest, ADamagedFileEndsTheVisitWithItsLineAndTheTownGoesOn) {
    set_building_script_key({0x11, 0x22});
    // ENTRANCE: SET_FLAG 5, 1; SET_FLAG 90, 1; END -- with the hall's way open.
    write_file("ENTRANCE.BLD", scrambled_file({0xF4, 5, 1, 0xF4, 90, 1, 0xFF}, 0x11, 0x22));
    game_state.flags[54] = 1;
    game_state.explored[100][12] = 0xFF;
    sector_door_buildings[4] = 20;
    testing::internal::CaptureStderr();
    enter_building(4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ENTRANCE.BLD: offset 3: SET_FLAG of flag 90, outside 0-79; the visit ends\n");
    EXPECT_EQ(game_state.flags[5], 1) << "what ran before the fault stands";
    EXPECT_EQ(cache_entries, 0) << "no story after a damaged visit";
    EXPECT_EQ(game_state.explored[100][12], 0xFF);
    // Back in the town: window 4 current, the status panel drawn (its "BDC" heading).
    EXPECT_EQ(screen_text(9, 13, 3), "BDC");
}

TEST_F(ScriptTest, AfterTheEntranceTheWayDownForgetsItsCellsAndEntersTheCache) {
    set_building_script_key({0x05, 0x50});
    write_file("ENTRANCE.BLD", scrambled_file({0xFF}, 0x05, 0x50));
    for (int row = 94; row <= 105; ++row) std::memset(game_state.explored[row], 0xFF, 16);
    sector_door_buildings[4] = 20;
    enter_building(4);
    EXPECT_EQ(cache_entries, 0) << "not before the way is open";
    game_state.flags[54] = 1;
    enter_building(4);
    EXPECT_EQ(cache_entries, 1);
    for (int row = 94; row <= 105; ++row) {
        for (int col = 0; col < 16; ++col) {
            const bool cleared = row >= 96 && row <= 103 && col == 12;
            EXPECT_EQ(game_state.explored[row][col], cleared ? 0 : 0xFF) << row << "," << col;
        }
    }
}

TEST_F(ScriptTest, TheHolodiskSceneFollowsTheGarageAndTheSecondBarracks) {
    set_building_script_key({0x2A, 0x77});
    auto file = [](const bytes& s) { return scrambled_file(s, 0x2A, 0x77); };
    write_file("GARAGE.BLD", file({0xF1, 31, 1, 0xFF}));
    write_file("BARRACK2.BLD", file({0xF1, 31, 1, 0xFF}));
    write_file("VIEWDISK.BLD", file({0xF1, 32, 1, 0xFF}));  // counts the scenes
    sector_door_buildings[1] = 8;
    sector_door_buildings[2] = 19;

    // The garage with the holodisk and a companion: the message, a key, the scene.
    set_companions(1);
    game_state.flags[48] = 1;
    schedule_char_at_tick(80, 'k');
    enter_building(1);
    EXPECT_EQ(game_state.flags[32], 1);
    EXPECT_EQ(current_building, 18);
    EXPECT_EQ(current_door, 18);
    EXPECT_EQ(game_state.flags[31], 1) << "the garage's own script ran first";

    // Without a companion, without the disk, or once flag 50 is set: no scene.
    const struct { int companions, disk, alt; } none[] = {{0, 1, 0}, {1, 0, 0}, {1, 1, 1}};
    for (const auto& c : none) {
        set_companions(c.companions);
        game_state.flags[48] = static_cast<u8>(c.disk);
        game_state.flags[50] = static_cast<u8>(c.alt);
        game_state.flags[32] = 0;
        enter_building(1);
        EXPECT_EQ(game_state.flags[32], 0) << c.companions << c.disk << c.alt;
    }

    // The second barracks with a companion, whatever the disk.
    game_state.flags[48] = 0;
    game_state.flags[50] = 1;
    set_companions(2);
    enter_building(2);
    EXPECT_EQ(game_state.flags[32], 1);
    set_companions(0);
    game_state.flags[32] = 0;
    enter_building(2);
    EXPECT_EQ(game_state.flags[32], 0);
}

TEST_F(ScriptTest, TheGarageMessageIsPrintedInTheRightColumn) {
    set_building_script_key({0x00, 0xFF});
    write_file("GARAGE.BLD", scrambled_file({0xFF}, 0x00, 0xFF));
    write_file("VIEWDISK.BLD", scrambled_file({0xFF}, 0x00, 0xFF));
    set_companions(1);
    game_state.flags[48] = 1;
    // The message pauses 50 ticks, then waits for a key.
    schedule_char_at_tick(60, 'k');
    sector_door_buildings[1] = 8;
    enter_building(1);
    // Window 6: 25 columns from column 14, line 1; the two texts wrap by words, and nothing after
    // the scene clears that window.
    EXPECT_EQ(screen_text(14, 1, 25), "When you get outside, you");
    EXPECT_EQ(screen_text(14, 2, 25), "decide to use your new   ");
    EXPECT_EQ(screen_text(14, 3, 25), "holoviewer to watch your ");
    EXPECT_EQ(screen_text(14, 4, 25), "father's holodisk.       ");
    EXPECT_EQ(current_building, 18);
    save_capture_artifact(capture_screen(), "scripts_holodisk");
}

TEST_F(ScriptTest, TheDoorQuestionEntersTheBuildingOnYes) {
    set_building_script_key({0x13, 0x31});
    write_file("HOSPITAL.BLD", scrambled_file({0xF4, 40, 1, 0xFF}, 0x13, 0x31));
    stand_west_of_the_hospital_door();
    schedule_char_at_tick(5, 'y');
    check_step(1, 0);
    EXPECT_EQ(game_state.flags[40], 1);
    EXPECT_EQ(current_door, 3);
    EXPECT_EQ(current_building, 9);
}

}  // namespace
