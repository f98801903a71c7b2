// The exploration loop and its parts: the marking of explored cells, the tick with its timers, the
// encounter roll, the day and the pedestrians, the idle count, the keys with their steps and
// direction names, the end of a game, the party panel, the game menu and the settings.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "combat/animation.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "flow/flow_support.h"
#include "flow/sample_game.h"
#include "platform/sounds.h"
#include "ui/menus.h"
#include "world/map_files.h"

namespace {

// The random generator as the description gives it, for the expected draws.
struct reference_random {
    // The start values have to match the state that reset_game_state leaves in random_state,
    // because the encounter test compares the two generators byte for byte after each run.
    u8 a = 4, b = 3, c = 2;
    // Steps a 24-bit shift register held in three bytes: b takes the top bit of c, c takes bit 1
    // of a, and a shifts right with the feedback entering at bit 7. From 4, 3, 2 the feedback is 1
    // ^ 0 ^ 1 ^ 0 = 0, so the bytes become 2, 6, 4 and the first draw is 2 ^ 6 = 4.
    u8 next() {
        const int feedback = 1 ^ ((b >> 7) & 1) ^ ((a >> 2) & 1) ^ (a & 1);
        const auto b2 = static_cast<u8>((b << 1) | (c >> 7));
        const auto c2 = static_cast<u8>((c << 1) | ((a >> 1) & 1));
        const auto a2 = static_cast<u8>((a >> 1) | (feedback << 7));
        // The bytes are stored only after all three are worked out, since b needs the old c and c
        // needs the old a.
        a = a2;
        b = b2;
        c = c2;
        return static_cast<u8>(a ^ b);
    }
};

using cell_set = std::set<std::pair<int, int>>;  // (column, row) of the overhead map, 0-127

// Unpacks the explored bitmap into a set, so that a failed comparison prints the cells that differ
// instead of raw bytes.
cell_set explored_cells() {
    cell_set cells;
    for (int r = 0; r < 128; ++r) {
        for (int c = 0; c < 128; ++c) {
            // A row holds 16 bytes with the leftmost cell in the highest bit: column 100 is byte
            // 12, bit 7 - 4 = 3.
            if (((game_state.explored[r][c >> 3] >> (7 - (c & 7))) & 1) != 0) cells.insert({c, r});
        }
    }
    return cells;
}

// Both ends are included: block(99, 101, 96, 98) gives nine cells, block(27, 29, 0, 1) gives six.
cell_set block(int c0, int c1, int r0, int r1) {
    cell_set cells;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) cells.insert({c, r});
    }
    return cells;
}

// The expected cell comes from the sector number times 8 plus bits 4-6 of the low byte: x 0x0C45
// gives 12 * 8 + 4 = 100, y 0xC019 gives 12 * 8 + 1 = 97. At a byte's edge the three columns shift
// inwards and stay three wide, so column 103 marks 101-103. At the top and bottom of the world the
// missing row is cut off instead, which leaves two rows.
TEST(ExploredCells, TheMapperMarksTheWholeSectorAndOtherwiseThreeByThreeCellsInOneByte) {
    struct {
        const char* what;
        u16 x, y;
        bool mapper, hall;
        cell_set expected;
    } cases[] = {
        // Sector 204 (column 12, row 12): cells 96-103 by 96-103.
        {"mapper", 0x0C45, 0xC019, true, false, block(96, 103, 96, 103)},
        {"mapper in the hall", 0x0C45, 0xC019, true, true, block(99, 101, 96, 98)},
        // Cell column 4, row 1 of sector 204: overview cell (100, 97).
        {"middle of the byte", 0x0C45, 0xC019, false, false, block(99, 101, 96, 98)},
        {"cell column 0", 0x0C05, 0xC019, false, false, block(96, 98, 96, 98)},
        {"cell column 7", 0x0C75, 0xC019, false, false, block(101, 103, 96, 98)},
        {"cell column 3", 0x0C35, 0xC019, false, false, block(98, 100, 96, 98)},
        {"top row of the world", 0x0345, 0x0005, false, false, block(27, 29, 0, 1)},
        {"bottom row of the world", 0x0345, 0xF075, false, false, block(27, 29, 126, 127)},
    };
    for (const auto& c : cases) {
        // Clearing the whole record removes the marks of the case before, which would otherwise
        // show up as extra cells. The position and the flags have to be set after it.
        std::memset(&game_state, 0, sizeof game_state);
        party_x = c.x;
        party_y = c.y;
        game_state.flags[flag_has_mapper] = c.mapper ? 1 : 0;
        game_state.flags[flag_in_elder_hall] = c.hall ? 1 : 0;
        mark_explored_cells();
        EXPECT_EQ(explored_cells(), c.expected) << c.what;
    }
}

// Runs exploration_tick without the sample world, with the market and the battles replaced by
// hooks that only record their calls.
class TickTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_game_state();
        // No sector is loaded here, so the door tables are emptied to keep doors left by another
        // test out of the ticks.
        std::memset(sector_door_x, 0, sizeof sector_door_x);
        std::memset(sector_door_y, 0, sizeof sector_door_y);
        party_x = 0x0C45;
        party_y = 0xC019;
        market_calls = 0;
        battles.clear();
        // The hooks have no captures, so what they record has to live in static members. SetUp
        // clears those for each test.
        market_tick_hook = [] { ++market_calls; };
        run_battle_hook = [](s16 kind) { battles.push_back(kind); };
    }
    // The hooks are globals and outlive the fixture. Left in place, they would swallow the market
    // updates and battles of later tests.
    void TearDown() override {
        market_tick_hook = nullptr;
        run_battle_hook = nullptr;
    }
    static inline int market_calls = 0;
    static inline std::vector<s16> battles;
};

// Sets one countdown to each interesting value: 5 and 200 fall by one, 1 reaches 0, and 0 must
// stay 0 instead of wrapping to 255. Flag 30 lies just past the last countdown checked here and
// must not move.
TEST_F(TickTest, CountdownsAndTheDay) {
    u8* f = game_state.flags;
    f[flag_heal_timer] = 5;
    f[29] = 1;
    f[20] = 0;
    f[21] = 200;
    f[22] = 3;
    f[flag_day_counter] = 1;
    f[30] = 9;  // no countdown
    exploration_tick();
    EXPECT_EQ(f[flag_heal_timer], 4);
    EXPECT_EQ(f[29], 0);
    EXPECT_EQ(f[20], 0);
    EXPECT_EQ(f[21], 199);
    EXPECT_EQ(f[22], 2);
    EXPECT_EQ(f[flag_day_counter], 0);
    EXPECT_EQ(f[30], 9);
    EXPECT_EQ(market_calls, 0);
    // A tick that finds the day counter at 0 runs the daily update and starts a day of 256 ticks.
    exploration_tick();
    EXPECT_EQ(f[flag_day_counter], 255);
    EXPECT_EQ(f[29], 0);
    EXPECT_EQ(market_calls, 1);
    // These 255 ticks take the day counter from 255 down to 0 without an update. Only the tick
    // after them finds the 0, which makes the market's period 256 ticks.
    for (int i = 0; i < 255; ++i) exploration_tick();
    EXPECT_EQ(market_calls, 1);
    exploration_tick();
    EXPECT_EQ(market_calls, 2);
    // After 258 ticks in all, the timer that began at 5 rests at 0.
    EXPECT_EQ(f[flag_heal_timer], 0);
}

// When the timer reaches 0 its running flag is cleared in every case, but the patched block gets
// its old bytes back only if the party stands inside the rectangle at that moment.
TEST_F(TickTest, TheTimerRunsDownAndPutsThePlaceBack) {
    u8* block = tile_patterns[pattern_place_first + map_patch_block];
    struct {
        u16 x, y;
        bool restored;
    } cases[] = {
        {0x0900, 0x7000, true},   // inside x 0x0800-0x0CFF, y 0x6000-0xAFFF
        {0x0CFF, 0xAFFF, true},   // the far corner
        {0x0D00, 0x7000, false},  // east of it
        {0x0900, 0xB000, false},  // south of it
    };
    for (const auto& c : cases) {
        // Gives the block known bytes before it is patched, because a case outside the rectangle
        // leaves the patch in place for the next one. Finding 0x11 again later shows that the
        // overwritten bytes themselves came back.
        std::memset(block, 0x11, 64);
        apply_map_patch(0);
        ASSERT_EQ(block[0], 0xC5);
        party_x = c.x;
        party_y = c.y;
        u8* f = game_state.flags;
        f[flag_timer_running] = 1;
        // The timer is 16 bits wide with the low byte first, so 2 and 0 mean two ticks.
        f[flag_timer] = 2;
        f[flag_timer + 1] = 0;
        exploration_tick();
        EXPECT_EQ(f[flag_timer], 1);
        EXPECT_EQ(f[flag_timer_running], 1);
        EXPECT_EQ(block[0], 0xC5) << "still patched while the timer runs";
        exploration_tick();
        EXPECT_EQ(f[flag_timer], 0);
        EXPECT_EQ(f[flag_timer_running], 0);
        EXPECT_EQ(block[0], c.restored ? 0x11 : 0xC5) << std::hex << c.x << "," << c.y;
        // A second byte from the middle of the block shows that more than its first byte is put
        // back.
        EXPECT_EQ(block[37], c.restored ? 0x11 : 0x53);
        exploration_tick();  // a stopped timer stays where it is
        EXPECT_EQ(f[flag_timer], 0);
    }
    // The 16-bit timer borrows from its high byte.
    u8* f = game_state.flags;
    f[flag_timer_running] = 1;
    // Low byte 0 and high byte 1 make 256. One tick leaves 255, and the timer must go on running
    // although its high byte is now 0.
    f[flag_timer] = 0;
    f[flag_timer + 1] = 1;
    exploration_tick();
    EXPECT_EQ(f[flag_timer], 0xFF);
    EXPECT_EQ(f[flag_timer + 1], 0);
    EXPECT_EQ(f[flag_timer_running], 1);
}

// Predicts the battles with the reference generator: a tick brings one when the draw has no bit in
// common with the mask, the war has started and the party is outside the hall. Mask 0 lets every
// draw through, so 300 ticks at war give 300 battles, while mask 15 needs the low four bits of the
// draw to be 0.
TEST_F(TickTest, EveryTickRollsForAnEncounter) {
    struct {
        const char* what;
        u8 mask;
        bool war, hall;
    } cases[] = {
        {"mask 15 at war", 0x0F, true, false},
        {"mask 0 at war: every tick", 0x00, true, false},
        {"mask 0 in the hall", 0x00, true, true},
        {"mask 0 before the war", 0x00, false, false},
    };
    for (const auto& c : cases) {
        // Puts the game's generator back to its start, to match the fresh reference made below for
        // each case.
        reset_game_state();
        battles.clear();
        game_state.flags[flag_encounter_mask] = c.mask;
        game_state.flags[flag_war_started] = c.war ? 1 : 0;
        game_state.flags[flag_in_elder_hall] = c.hall ? 1 : 0;
        reference_random reference;
        std::size_t expected = 0;
        for (int tick = 0; tick < 300; ++tick) {
            exploration_tick();
            // One draw a tick, whether or not a battle can follow.
            if ((reference.next() & c.mask) == 0 && c.war && !c.hall) ++expected;
        }
        EXPECT_EQ(battles.size(), expected) << c.what;
        // Equal end states show more than equal battle counts: no tick skipped its draw or made a
        // second one, even where no battle could follow.
        EXPECT_EQ(random_state.a, reference.a) << c.what;
        EXPECT_EQ(random_state.b, reference.b) << c.what;
        EXPECT_EQ(random_state.c, reference.c) << c.what;
        for (s16 kind : battles) EXPECT_EQ(kind, 0) << "a random battle";
        if (c.mask == 0 && c.war && !c.hall) {
            EXPECT_EQ(battles.size(), 300u);
        }
        if (c.mask == 0x0F) {
            EXPECT_GT(battles.size(), 0u);
        }
    }
}

// tick_phase counts the ticks and goes back to 0 on the third, which is the one that lowers
// active. Nine ticks therefore make three rounds and take it from 10 to 7.
TEST_F(TickTest, PedestriansMoveEveryThirdTick) {
    game_state.pedestrians(3).active = 10;
    exploration_tick();
    exploration_tick();
    EXPECT_EQ(game_state.pedestrians(3).active, 10);
    EXPECT_EQ(tick_phase, 2);
    exploration_tick();
    EXPECT_EQ(game_state.pedestrians(3).active, 9);
    EXPECT_EQ(tick_phase, 0);
    for (int i = 0; i < 6; ++i) exploration_tick();
    EXPECT_EQ(game_state.pedestrians(3).active, 7);
}

// ---------------------------------------------------------------------------------------------
// The loop on the sample world.

// The game as after "Yes", then the loop of the real game.
void play_in_town() {
    // Runs inside replay_session, so setting up the town uses up ticks of the session as well. The
    // loop has no end of its own here, and the session stops it at max_ticks.
    start_in_town();
    exploration_loop(0);
}

class LoopTest : public SampleWorldTest {};

// Watches the day counter from the timer callback to find out at which timer ticks a game tick
// passed, then checks the gaps between them. One key is typed on the way to interrupt a wait.
TEST_F(LoopTest, WithoutKeysATickPassesEveryElevenWaitsAndAKeyBringsOneAtOnce) {
    std::vector<u32> ticks;  // the timer ticks at which a game tick had passed
    u8 day = 0;
    u32 key_tick = 0;
    test_script script({
        {[] { return game_state.flags[flag_day_counter] != 0; },
         [&] { inject_char('k'); },  // no direction, no step: only the tick
         40},
    });
    replay_options options;
    options.max_ticks = 900;
    options.on_tick = [&](u32 tick) {
        // A change of the counter stands for one game tick. With 900 timer ticks and about eleven
        // to a game tick, the byte cannot run through a whole day and repeat itself.
        if (game_state.flags[flag_day_counter] != day) {
            day = game_state.flags[flag_day_counter];
            ticks.push_back(tick);
        }
        script(tick);
        // Noted right after the script has run, so it is the very timer tick on which the key was
        // typed.
        if (key_tick == 0 && script.done() == 1) key_tick = tick;
    };
    ::testing::internal::CaptureStdout();
    const replay_result result = replay_session(play_in_town, recording("3 x"), options);
    ::testing::internal::GetCapturedStdout();
    // Status 1 means that the session was cut off at max_ticks, as the loop did not return by
    // itself.
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(script.done(), 1u);
    ASSERT_GT(ticks.size(), 20u);
    // Each game tick lowers the day counter by one.
    EXPECT_EQ(static_cast<u8>(255 - day + 1), ticks.size());
    int after_key = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        const u32 gap = ticks[i] - ticks[i - 1];
        // Picks out the one gap in which the key was typed. It is shorter than the others by an
        // amount that depends on when the key came, so its end is checked and not its length.
        if (ticks[i - 1] < key_tick && ticks[i] > key_tick) {
            // The key came while the loop waited: its tick follows at once.
            EXPECT_EQ(ticks[i], key_tick + 1);
            ++after_key;
        } else if (ticks[i - 1] == key_tick + 1) {
            // Eleven waits again, after the view of the key's tick was shown: a key read
            // presents the screen, so the paced showing of the view waits out one frame.
            EXPECT_EQ(gap, 12u);
        } else {
            EXPECT_EQ(gap, 11u) << "between game ticks " << i - 1 << " and " << i;
        }
    }
    // Without this count the test could pass even if no gap had held the key.
    EXPECT_EQ(after_key, 1);
}

// The index in view_terrain of the tile under the place dx, dy steps from the party.
int tile_index(int dx, int dy) {
    // The party stands at view cell (26, 12), columns start at 13, and a tile covers two by two
    // cells in rows of 24 tiles. At an odd party position the view starts half a tile further on,
    // which moves every second cell into the next tile. One step north of (0x0C45, 0xC019) is cell
    // (26, 11): origin + 6 + 5 * 24 + 1 + 24 = origin + 151.
    const int k = 26 + dx;
    const int r = 12 + dy;
    int t = view_origin_tile + (k - 13) / 2 + (r / 2) * 24;
    if (k % 2 == 0 && (party_x & 1) != 0) t += 1;
    if (r % 2 == 1 && (party_y & 1) != 0) t += 24;
    return t;
}

// Reads the text area of window 4 as words joined by single blanks. An empty result means that no
// direction was named.
std::string window_4_words() {
    return area_words(1, 1, 11, 11);
}

TEST_F(LoopTest, FourStepsAKeyWithItsDirectionNamedOnce) {
    start_quietly();
    movement_rate = 4;
    // Tile codes from 85 up block a step. If the sample town had a wall here, the test should stop
    // at this line and not report a movement fault.
    for (int dy = 1; dy <= 4; ++dy) ASSERT_LT(view_tile_at(0, dy), 85) << "free road south";
    handle_exploration_key(key_down);
    EXPECT_EQ(party_x, 0x0C45);
    EXPECT_EQ(party_y, 0xC019 + 4);
    EXPECT_EQ(move_blocked, 0);
    // Window 4 was cleared by the new game; the name follows a line break, in colour 15.
    EXPECT_TRUE(text_at("South", 1, 2, 15, 0));
    // The exact comparison matters: a name for every step would read "South South South South".
    EXPECT_EQ(window_4_words(), "South");
    EXPECT_EQ(current_window.number, 4);
}

// The hero walks on the town map: with the battle's hooks installed, as the game starts them, each
// direction key gives his figure (unit 4, the man's pictures from sprite set 150) the next frame
// of the walking script for that direction: east 20, 21, south 16, then east again from 20; a key
// that is no direction leaves him as he stands, and the view draws him with that frame.
TEST_F(LoopTest, TheHerosFigureWalksForTheDirectionKeys) {
    start_quietly();
    install_battle_hooks();
    ASSERT_EQ(party_figures_hook, walk_party_figures);
    const battle_unit& hero = battle_units[4];
    const struct {
        s16 key;
        int frame, facing;
    } keys[] = {{key_right, 20, 2},
                {key_right, 21, 2},
                {key_down, 16, 4},
                {'k', 16, 4},
                {key_right, 20, 2}};
    for (const auto& k : keys) {
        handle_exploration_key(k.key);
        show_town_view();
        ASSERT_EQ(hero.present, 1);
        EXPECT_EQ(hero.sprite_set, 150);
        EXPECT_EQ(hero.anim_frame, k.frame) << k.key;
        EXPECT_EQ(hero.facing, k.facing) << k.key;
    }
}

// The move begins two steps from the door, so the first of the four steps is free and the second
// meets the door. The question has to cancel the rest of the move, not just that one step.
TEST_F(LoopTest, AtFourStepsADoorQuestionStopsTheMoveAfterTheFirstStep) {
    start_quietly();
    // -1 stands for not found, since 0 is a valid door number.
    int door = -1;
    for (int d = 0; d < 12; ++d) {
        if (std::strncmp(reinterpret_cast<const char*>(sector_place_names[d]), "Garage", 6) == 0) {
            door = d;
        }
    }
    ASSERT_GE(door, 0) << "the sample town has a garage";
    // Two steps south of the door.
    move_view_to(sector_door_x[door], static_cast<u16>(sector_door_y[door] + 2));
    build_view_window(party_x, party_y);
    update_view_origin();
    ASSERT_LT(view_tile_at(0, -1), 85);
    movement_rate = 4;
    // Has to be scheduled before the key is handled: handle_exploration_key does not return until
    // the question has its answer.
    schedule_char_at_tick(5, 'n');
    handle_exploration_key(key_up);
    EXPECT_EQ(party_x, sector_door_x[door]);
    EXPECT_EQ(party_y, sector_door_y[door] + 1) << "one step, then the question ended the move";
    EXPECT_EQ(move_blocked, 0) << "cleared after the key";
    EXPECT_EQ(area_words(14, 10, 14, 25), "Will you enter the Garage? Yes No");
    EXPECT_TRUE(text_at("No", 18, 12, 0, 14)) << "answered No";
    EXPECT_EQ(window_4_words(), "") << "a stopped move names no direction";
}

// The counterpart of the door test: the second step is refused by terrain, so the move ends in the
// same way but no question is printed.
TEST_F(LoopTest, AtFourStepsAWallStopsTheMoveAfterTheFirstStep) {
    start_quietly();
    int door = -1;
    for (int d = 0; d < 12; ++d) {
        if (std::strncmp(reinterpret_cast<const char*>(sector_place_names[d]), "Garage", 6) == 0) {
            door = d;
        }
    }
    ASSERT_GE(door, 0);
    // Beside the garage's door its front wall: find a place two steps south of the wall with free
    // ground one step south of it and no door on the way.
    move_view_to(sector_door_x[door], static_cast<u16>(sector_door_y[door] + 2));
    build_view_window(party_x, party_y);
    update_view_origin();
    // 0 doubles as "none found yet". It cannot be a result, because the search starts three
    // columns east of the door.
    int column = 0;
    for (int dx = 3; dx <= 12 && column == 0; ++dx) {
        // From top to bottom the column needs a wall, a free cell for the one step that succeeds,
        // and a free cell for the party to stand on.
        if (view_tile_at(dx, -2) >= 85 && view_tile_at(dx, -1) < 85 && view_tile_at(dx, 0) < 85) {
            column = dx;
        }
    }
    ASSERT_NE(column, 0) << "a wall beside the door";
    // The party moves sideways to the column found, so the view has to be built once more before
    // the key is handled.
    move_view_to(static_cast<u16>(party_x + column), party_y);
    build_view_window(party_x, party_y);
    update_view_origin();
    const u16 start_y = party_y;
    movement_rate = 4;
    handle_exploration_key(key_up);
    EXPECT_EQ(party_y, start_y - 1) << "one step, then the wall";
    EXPECT_EQ(move_blocked, 0);
    EXPECT_EQ(window_4_words(), "") << "a stopped move names no direction";
    EXPECT_EQ(area_words(14, 10, 14, 25), "") << "a refusal prints nothing";
}

// Blocks one tile by hand and then frees it again. The same key from the same place is refused
// first and succeeds afterwards, so the tile alone makes the difference.
TEST_F(LoopTest, ARefusedStepNamesNoDirection) {
    start_quietly();
    const int above = tile_index(0, -1);
    ASSERT_LT(view_terrain[above], 85);
    // Kept so that the real terrain can be put back for the second half of the test.
    const u8 free_tile = view_terrain[above];
    view_terrain[above] = 92;  // a wall
    handle_exploration_key(key_up);
    EXPECT_EQ(party_y, 0xC019);
    EXPECT_EQ(move_blocked, 0);
    EXPECT_EQ(window_4_words(), "");
    view_terrain[above] = free_tile;
    handle_exploration_key(key_up);
    EXPECT_EQ(party_y, 0xC018);
    EXPECT_TRUE(text_at("North", 1, 2, 15, 0));
    EXPECT_EQ(window_4_words(), "North");
    // A key that is no direction moves nobody and names nothing.
    handle_exploration_key('k');
    EXPECT_EQ(party_y, 0xC018);
    EXPECT_EQ(window_4_words(), "North");
}

TEST_F(LoopTest, AStepWithTheMapperMarksTheWholeSector) {
    start_quietly();
    game_state.flags[flag_has_mapper] = 1;
    handle_exploration_key(key_down);
    mark_explored_cells();
    // Sector column 12 is byte 12 of a row, that is cells 96-103, and 0xFF marks all eight of
    // them. The four checks after the loop look just outside the sector on each side.
    for (int row = 96; row < 104; ++row) EXPECT_EQ(game_state.explored[row][12], 0xFF) << row;
    EXPECT_EQ(game_state.explored[95][12], 0);
    EXPECT_EQ(game_state.explored[104][12], 0);
    EXPECT_EQ(game_state.explored[100][11], 0);
    EXPECT_EQ(game_state.explored[100][13], 0);
}

// The end of a game: how the hero died or the story ended, and the answer to the question.
struct ending_case {
    const char* what;
    // An empty slot is one whose name is -1. The name in the death message depends on it: the
    // table expects Arlen for an empty slot and Mace for a held one.
    bool slot_0_empty;
    bool won;
    char answer;
    const char* first_line;  // of the message window
};
// Global because end_in_town is handed over as a plain function without arguments, and the battle
// hook set there cannot capture anything.
ending_case ending;
// Lets only the first battle end the game. The test sets it back to 0 before each case.
int endings_shown = 0;

// Brings a game to its end through the loop itself: war together with mask 0 makes the first tick
// call the battle hook, which then sets either game_won or hero_alive.
void end_in_town() {
    start_in_town();
    game_state.flags[flag_war_started] = 1;
    game_state.flags[flag_encounter_mask] = 0;  // a battle every tick
    if (ending.slot_0_empty) game_state.party[0].name = -1;
    run_battle_hook = [](s16) {
        // The first call sees 0 and carries on; later calls return here, so a game started by
        // answering Yes is not ended again.
        if (endings_shown++ > 0) return;
        if (ending.won) {
            game_won = 1;
        } else {
            hero_alive = 0;
        }
    };
    exploration_loop(0);
}

TEST_F(LoopTest, TheEndOfAGameAsksToPlayAgain) {
    const ending_case cases[] = {
        {"the hero's slot empty", true, false, 'n', "Arlen has died. You"},
        {"the hero's slot held", false, false, 'n', "Mace has died. You"},
        {"the story is over", false, true, 'n', "Do you want to play"},
        {"playing again", false, false, 'y', "Mace has died. You"},
    };
    for (const ending_case& c : cases) {
        ending = c;
        endings_shown = 0;
        std::string message;
        std::string question;
        bool yes_shown = false;
        std::vector<script_step> steps;
        const bool died = !c.won;
        // Only a death shows a message and waits for a key. For a won game this step would never
        // find its condition, and the script would hang before the question.
        if (died) {
            steps.push_back({[] { return current_window.number == 7 && hero_alive == 0; },
                             [&] {
                                 message = area_words(14, 10, 14, 25);
                                 inject_char(' ');  // after the pause
                             },
                             60});
        }
        steps.push_back({[] { return text_at("Do you want to play", 14, 10, 15, 0); },
                         [&] {
                             question = area_words(14, 10, 14, 25);
                             yes_shown = text_at("Yes", 14, 12, 0, 14);
                             inject_char(ending.answer);
                         }});
        test_script script(steps);
        replay_options options;
        options.max_ticks = 2000;
        options.on_tick = [&](u32 tick) { script(tick); };
        ::testing::internal::CaptureStdout();
        const replay_result result = replay_session(end_in_town, recording("3 x"), options);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(script.done(), steps.size()) << c.what;
        if (died) {
            // rfind with position 0 tests whether the message starts with the text.
            EXPECT_EQ(message.rfind(c.first_line, 0), 0u) << c.what << ": " << message;
            EXPECT_NE(message.find("has died. You cannot finish the game without him."),
                      std::string::npos)
                << message;
        }
        EXPECT_EQ(question, "Do you want to play again? Yes No") << c.what;
        EXPECT_TRUE(yes_shown) << "Yes comes first";
        // The answer shows in how the session ends: No makes the loop return with status 0, while
        // Yes keeps it running until max_ticks gives status 1.
        if (c.answer == 'n') {
            EXPECT_EQ(result.status, 0) << c.what << ": No ends the loop";
            EXPECT_EQ(quit_requested, 1);
        } else {
            EXPECT_EQ(result.status, 1) << "a new game goes on until the window closes";
            EXPECT_EQ(hero_alive, 1);
            EXPECT_EQ(game_state.party[0].name, 0) << "a new game";
            // end_in_town had set this flag to 1, so a 0 shows that the state was really reset.
            EXPECT_EQ(game_state.flags[flag_war_started], 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The party panel.

class PanelTest : public SampleWorldTest {};

// The colour of the bar pixel (x, y) for a bar at byte column col, top row top, value v; for the
// body bar, the wound colour above height max(health / 10, 1) in x 74-76.
u8 expected_bar_pixel(int x, int y, int col, int top, int value, int wounded_from) {
    // A bar is a byte wide: a frame in colour 14 at pixels 0 and 6, five pixels of filling, and
    // pixel 7 left blank.
    const int x0 = col * 8;
    const int dx = x - x0;
    const int bottom = top + 14;
    // Comes before the frame test, so that the top and bottom lines do not run into the gap
    // between two bars.
    if (dx == 7) return 0;
    if (y == top || y == bottom || dx == 0 || dx == 6) return 14;
    // Rows are counted from the bottom line upwards, so a value of 8 fills heights 1-8 and leaves
    // 9-13 black.
    const int height = bottom - y;  // 1-13 inside
    if (height > value) return 0;
    // For body 8 and health 35 the limit is 3, so heights 4-8 turn to colour 4. Only the middle
    // three pixels change; x 73 and 77 keep colour 10 up to the full value.
    if (wounded_from > 0 && height > wounded_from && x >= 74 && x <= 76) return 4;
    return 10;
}

// Fills slots 0 and 2 to show that the panel closes up over an empty slot, then compares every
// pixel of both members' bars with expected_bar_pixel.
TEST_F(PanelTest, NamesBarsAndCashWhereTheyBelong) {
    start_quietly();
    character& hero = game_state.party[0];
    hero.health = 35;  // body 8: healthy up to 3
    character& tomlin = game_state.party[2];
    tomlin = hero;
    tomlin.name = 2;
    tomlin.body = 12;
    tomlin.dexterity = 5;
    tomlin.charisma = 10;
    tomlin.health = 5;  // below 10: at least one point stays green
    game_state.cash = 123456;
    draw_party_panel(1);

    EXPECT_EQ(current_window.number, 4);
    EXPECT_TRUE(text_at("BDC", 9, 13, 15, 0));
    EXPECT_TRUE(text_at("Arlen", 1, 14, 15, 0));
    EXPECT_TRUE(text_at("Tomlin", 1, 16, 15, 0)) << "the second occupied slot, one row pair down";
    EXPECT_TRUE(text_at("Scrip:", 1, 22, 15, 0));
    EXPECT_TRUE(text_at("123456    ", 1, 23, 15, 0));

    // The tops are text rows 14 and 16 in pixels, 14 * 8 = 112 and 16 * 8 = 128. wounded_from is
    // max(health / 10, 1): 35 gives 3, while 5 gives 0 and is raised to 1.
    struct bar_member {
        int top;
        int body, dexterity, charisma, wounded_from;
    } members[] = {{112, 8, 9, 7, 3}, {128, 12, 5, 10, 1}};
    // Counts the differences over 2 * 16 * 24 = 768 pixels and reports them once, instead of
    // failing for each pixel.
    int wrong = 0;
    for (const bar_member& m : members) {
        for (int y = m.top; y < m.top + 16; ++y) {
            for (int x = 72; x < 96; ++x) {
                const int col = x / 8;
                const int value = col == 9 ? m.body : (col == 10 ? m.dexterity : m.charisma);
                // The sixteenth row belongs to no bar and must be black, which keeps the members'
                // bars apart.
                const u8 want = y == m.top + 15 ? 0
                                                : expected_bar_pixel(x, y, col, m.top, value,
                                                                     col == 9 ? m.wounded_from : 0);
                if (page_pixel(seg_a000, x, y) != want) ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    save_capture_artifact(capture_screen(), "party_panel");
}

TEST_F(PanelTest, CashLineKeepsTheCurrentWindow) {
    start_quietly();
    select_window(6);
    // Larger than a signed 32-bit number can hold, so it shows that the cash is printed unsigned.
    // Its ten digits also fill the whole field, which gives the shorter number after it something
    // to wipe.
    game_state.cash = 4000000000u;
    show_cash();
    EXPECT_EQ(current_window.number, 6);
    EXPECT_TRUE(text_at("4000000000", 1, 23, 15, 0));
    game_state.cash = 7;
    show_cash();
    EXPECT_TRUE(text_at("7         ", 1, 23, 15, 0)) << "blanks wipe the longer number";
    EXPECT_EQ(current_window.number, 6);
}

// ---------------------------------------------------------------------------------------------
// The game menu and the settings.

class MenuTest : public SampleWorldTest {
  protected:
    // Types the keys two ticks apart, then runs the game menu.
    static void run_game_menu(const std::string& keys) {
        // game_menu returns only when the player is done with it, so all keys are queued
        // beforehand, at ticks 2, 4, 6 and so on.
        std::vector<timed_action> actions;
        u32 tick = 2;
        for (char c : keys) {
            // The key is captured by value, because the action runs long after this loop has
            // ended.
            actions.push_back({tick, [c] { inject_char(c); }});
            tick += 2;
        }
        start_timed_actions(actions);
        game_menu();
        stop_timed_actions();
    }
    static inline int calls = 0;
};

// The walker item is put in at the third place and pushes the later ones down. Both cases run in
// one test so that the item count has to be set again when the menu opens.
TEST_F(MenuTest, SevenItemsWithoutAWalkerAndEightWithOne) {
    start_quietly();
    struct {
        bool walker;
        std::vector<std::string> items;
    } cases[] = {
        {false,
         {"Return to game", "Change game settings", "Inspect Character", "Heal Characters",
          "Load Game", "Save Game", "Show Overhead Map", ""}},
        {true,
         {"Return to game", "Change game settings", "Allocate men in 'Golms", "Inspect Character",
          "Heal Characters", "Load Game", "Save Game", "Show Overhead Map"}},
    };
    show_town_view();
    for (const auto& c : cases) {
        // 0xFF in the first letter of the name marks a walker slot as empty.
        game_state.walkers[0].name[0] = c.walker ? 'C' : 0xFF;
        // Both snapshots have to be taken before the menu opens, as they are what "Return to game"
        // must bring back.
        const game_state_record state_before = game_state;
        const screen_capture before = capture_screen();
        std::vector<std::string> lines;
        bool bar_on_first = false;
        start_timed_actions({{3, [&] {
                                  lines = area_lines(14, 15, 22, 25);
                                  // The bar inverts planes 1-3: white on black turns blue on
                                  // yellow, across the window's width.
                                  bar_on_first = text_at("Return to game", 14, 15, 1, 14) &&
                                                 cell_shows(38, 15, ' ', 1, 14);
                                  inject_char('\r');
                              }}});
        game_menu();
        stop_timed_actions();
        EXPECT_EQ(lines, c.items);
        EXPECT_TRUE(bar_on_first);
        EXPECT_EQ(menu_table[1].item_count, c.walker ? 8 : 7);
        // "Return to game" changes nothing, and the view comes back where the menu was.
        EXPECT_EQ(capture_screen().hash(), before.hash());
        EXPECT_EQ(std::memcmp(&game_state, &state_before, sizeof game_state), 0);
    }
}

// Each hook adds a different power of ten, so the sum tells which action ran and how often. Two x
// and Enter reach Inspect Character without a walker; with one the list is an item longer and it
// takes three. A w on the first item wraps round to the last, the overhead map.
TEST_F(MenuTest, ItemsReachTheirActions) {
    start_quietly();
    inspect_character_hook = [] { calls += 1; };
    // The level is added in, so the expected 10 also says that the menu heals with level 0.
    heal_party_hook = [](s16 level) { calls += 10 + level; };
    overhead_map_hook = [] { calls += 100; };
    walker_assignment_hook = [] { calls += 1000; };
    struct {
        bool walker;
        const char* keys;
        int calls;
    } cases[] = {
        {false, "xx\r", 1}, {false, "xxx\r", 10}, {false, "w\r", 100}, {false, "\r", 0},
        {true, "xxx\r", 1}, {true, "xxxx\r", 10}, {true, "w\r", 100},
    };
    for (const auto& c : cases) {
        // The menu opens on the item chosen last, so without this the keys of each case would
        // count from the wrong place.
        menu_table[1].selection = 0;
        game_state.walkers[0].name[0] = c.walker ? 'C' : 0xFF;
        calls = 0;
        run_game_menu(c.keys);
        EXPECT_EQ(calls, c.calls) << c.keys << (c.walker ? " with a walker" : "");
    }
}

// Runs the walker item twice, first with a place in view and then on open land. View cells of 0x80
// and above count as places, and a single one is enough for the refusal.
TEST_F(MenuTest, NoDismountingNextToAPlace) {
    start_quietly();
    walker_assignment_hook = [] { ++calls; };
    game_state.walkers[0].name[0] = 'C';
    calls = 0;
    bool place_near = false;
    for (u8 cell : view_cells) place_near = place_near || cell >= 0x80;
    ASSERT_TRUE(place_near) << "the start lies in the town";
    std::string message;
    start_timed_actions({{2, [] { inject_char('x'); }},
                         {4, [] { inject_char('x'); }},
                         {6, [] { inject_char('\r'); }},
                         {30, [&] { message = area_words(14, 10, 14, 25); }},
                         {80, [] { inject_char('\r'); }}});  // the refusal waits for a key
    game_menu();
    stop_timed_actions();
    EXPECT_EQ(message, "It would be dangerous to dismount so close to a populated area.");
    // The hook must not have run, which shows that the message replaced the assignment screen and
    // did not merely come before it.
    EXPECT_EQ(calls, 0);

    // Out in the open land the walker assignment screen opens, and the panel is drawn again.
    for (u8& cell : view_cells) cell = 0x10;
    menu_table[1].selection = 2;
    // Blanks the screen memory, so that the panel text checked below can only come from a new
    // drawing.
    std::memset(video_planes, 0, sizeof video_planes);
    run_game_menu("\r");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(text_at("BDC", 9, 13, 15, 0));
}

// The rate menu must open on the rate in force, not on the item chosen last. From rate 4 the bar
// starts on the third item, and one w moves it to "Two steps", which gives 2.
TEST_F(MenuTest, MovementRateWithTheBarOnTheCurrentRate) {
    start_quietly();
    struct {
        s16 before;
        bool map_room;
        const char* keys;  // in the rate menu
        int bar_item;      // where the bar starts: the current rate
        s16 after;
    } cases[] = {
        {1, false, "xx\r", 0, 4},
        {4, false, "w\r", 2, 2},
        {2, false, "\r", 1, 2},
        {1, true, "xx\r", 0, 1},  // the map room keeps one step
    };
    const char* const items[3] = {"One step", "Two steps", "Four steps"};
    for (const auto& c : cases) {
        movement_rate = c.before;
        game_state.flags[flag_in_map_room] = c.map_room ? 1 : 0;
        // With these selections two Enters are enough: the game menu opens on the settings, and
        // the settings on the movement rate. The rate menu is read at tick 6, and the keys of the
        // case follow from tick 8.
        menu_table[1].selection = 1;
        menu_table[33].selection = 0;
        std::vector<std::string> lines;
        bool bar = false;
        std::vector<timed_action> actions = {{2, [] { inject_char('\r'); }},
                                             {4, [] { inject_char('\r'); }},
                                             {6, [&] {
                                                  lines = area_lines(14, 15, 18, 25);
                                                  // Below the title line, inverted.
                                                  bar = text_at(items[c.bar_item], 14,
                                                                16 + c.bar_item, 1, 14);
                                              }}};
        u32 tick = 8;
        for (const char* k = c.keys; *k != 0; ++k, tick += 2) {
            // Copied because the pointer has moved on by the time the action runs.
            const char key = *k;
            actions.push_back({tick, [key] { inject_char(key); }});
        }
        start_timed_actions(actions);
        game_menu();
        stop_timed_actions();
        EXPECT_EQ(lines, (std::vector<std::string>{"Set movement rate to...", "One step",
                                                   "Two steps", "Four steps"}));
        EXPECT_TRUE(bar) << items[c.bar_item];
        EXPECT_EQ(movement_rate, c.after);
    }
}

// Walks through the remaining settings in one go. The parts depend on their order, because each
// menu remembers its last item and the next part starts from there.
TEST_F(MenuTest, CombatSpeedSoundOuttakesAndQuitting) {
    start_quietly();
    // Combat speed: the item number.
    menu_table[1].selection = 1;
    menu_table[33].selection = 0;
    run_game_menu("\rx\rxxxx\r");
    EXPECT_EQ(combat_speed, 4);

    // Sound: the item names what choosing it does.
    sound_on = 1;
    std::vector<std::string> lines;
    // Starts the settings on their first item again, so that two x reach the sound item in third
    // place.
    menu_table[33].selection = 0;
    start_timed_actions({{2, [] { inject_char('\r'); }},
                         {4,
                          [&] {
                              lines = area_lines(14, 15, 20, 25);
                              inject_char('x');
                          }},
                         {6, [] { inject_char('x'); }},
                         {8, [] { inject_char('\r'); }}});
    game_menu();
    stop_timed_actions();
    EXPECT_EQ(lines, (std::vector<std::string>{"Change movement rate", "Set combat speed",
                                               "Turn Sound Off", "Change Outtake Frequency",
                                               "Quit game", "Cancel"}));
    EXPECT_EQ(sound_on, 0);
    // Both menus now open on the items chosen before, so two Enters turn the sound on again. Row
    // 17 is the third item, whose text must have changed with the setting.
    start_timed_actions({{2, [] { inject_char('\r'); }}, {4, [&] {
                                                              lines = area_lines(14, 17, 17, 25);
                                                              inject_char('\r');
                                                          }}});
    game_menu();
    stop_timed_actions();
    EXPECT_EQ(lines, (std::vector<std::string>{"Turn Sound On"}));
    EXPECT_EQ(sound_on, 1);

    // Outtakes: the title line, then three items.
    std::vector<std::string> outtakes;
    bool bar_on_first_item = false;
    // The settings menu opens on the sound item chosen last.
    start_timed_actions({{2, [] { inject_char('\r'); }},
                         {4, [] { inject_char('x'); }},
                         {6, [] { inject_char('\r'); }},
                         {8,
                          [&] {
                              outtakes = area_lines(14, 15, 18, 25);
                              bar_on_first_item = text_at("Very Frequently", 14, 16, 1, 14);
                              inject_char('x');
                          }},
                         {10, [] { inject_char('\r'); }}});
    game_menu();
    stop_timed_actions();
    EXPECT_EQ(outtakes, (std::vector<std::string>{"Show Outtakes", "Very Frequently", "Frequently",
                                                  "Infrequently"}));
    EXPECT_TRUE(bar_on_first_item);
    // The items below the title are numbered from 0, so one x from "Very Frequently" to
    // "Frequently" stores 1.
    EXPECT_EQ(game_state.flags[flag_outtake_frequency], 1);

    // Quitting: No is offered first.
    std::string question;
    bool no_first = false;
    menu_table[33].selection = 4;
    start_timed_actions({{2, [] { inject_char('\r'); }},
                         {4, [] { inject_char('\r'); }},
                         {6, [&] {
                              question = area_words(14, 15, 23, 25);
                              no_first = text_at("No", 18, 19, 0, 14);
                              // Enter takes the highlighted No, so choosing to quit and then only
                              // pressing Enter leaves the game running.
                              inject_char('\r');
                          }}});
    game_menu();
    stop_timed_actions();
    EXPECT_EQ(question,
              "Quitting will exit the game and return you to the system. Are you sure you want to "
              "quit? Yes No");
    EXPECT_TRUE(no_first);
    EXPECT_EQ(quit_requested, 0);
    // The settings still stand on "Quit game", so the second Enter brings the question again, and
    // y answers Yes without moving the bar.
    run_game_menu("\r\ry");
    EXPECT_EQ(quit_requested, 1);
}

}  // namespace
