// The path stepper and the blocking rule, on a view of free terrain around the party.
#include "combat/unit_steps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "combat/battle_units.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

class PathStepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_x = party_x;
        saved_y = party_y;
        saved_blocking = blocking_terrain;
        std::memcpy(saved_terrain, view_terrain, sizeof saved_terrain);
        std::memcpy(saved_units, battle_units, sizeof saved_units);
        party_x = 0x0C40;
        party_y = 0xC040;
        update_view_origin();  // 50 for this position
        std::memset(view_terrain, 0x40, sizeof view_terrain);
        blocking_terrain = 85;
        for (battle_unit& u : battle_units) {
            u = battle_unit{};
            u.x = 0xFFFF;
            u.y = 0xFFFF;
        }
        reset_path_wobble();
        goal_taken = 0;
    }
    void TearDown() override {
        party_x = saved_x;
        party_y = saved_y;
        update_view_origin();
        blocking_terrain = saved_blocking;
        std::memcpy(view_terrain, saved_terrain, sizeof saved_terrain);
        std::memcpy(battle_units, saved_units, sizeof saved_units);
        reset_path_wobble();
    }
    // One step of `unit` from the party's position (view cell 26, 12) with the given heading.
    path_move step_from_party(int unit, u8 heading, u16 gx, u16 gy, int wobble = 0) {
        path_x = party_x;
        path_y = party_y;
        battle_units[unit & 0x7F].heading = heading;
        return path_step(unit, gx, gy, 26, 12, wobble);
    }

    u16 saved_x = 0, saved_y = 0;
    u8 saved_blocking = 0;
    u8 saved_terrain[24 * 24] = {};
    battle_unit saved_units[battle_unit_count] = {};
};

TEST_F(PathStepTest, TileIndexOfViewCells) {
    EXPECT_EQ(view_origin_tile, 50);
    // 50 + floor((k - 13) / 2) + floor(r / 2) x 24.
    EXPECT_EQ(view_cell_tile_index(26, 12), 50 + 6 + 144);
    EXPECT_EQ(view_cell_tile_index(27, 13), 50 + 7 + 144);
    EXPECT_EQ(view_cell_tile_index(12, 0), 50 - 1);  // floor(-1 / 2) = -1
    party_x = 0x0C41;                                // odd x: an even column takes the next tile
    party_y = 0xC041;                                // odd y: an odd row takes the next tile row
    update_view_origin();
    EXPECT_EQ(view_origin_tile, 50);
    EXPECT_EQ(view_cell_tile_index(26, 12), 50 + 6 + 144 + 1);
    EXPECT_EQ(view_cell_tile_index(27, 13), 50 + 7 + 144 + 24);
    // Outside the 24 x 24 tiles a cell counts as blocking.
    EXPECT_EQ(view_cell_tile(26, 200), 0xFF);
}

TEST_F(PathStepTest, HeadingTurnsOneStepTowardsTheGoal) {
    const u16 gx = 0x0C45;  // the goal lies due east (direction 2)
    const u16 gy = 0xC040;
    struct Case {
        u8 heading;
        int dx, dy;
        u8 new_heading;
    };
    const Case cases[] = {
        {2, 1, 0, 2},     // already facing it
        {0, 1, -1, 1},    // (2 - 0) & 7 = 2: turn right
        {4, 1, 1, 3},     // (2 - 4) & 7 = 6 > 4: turn left
        {6, -1, -1, 7},   // (2 - 6) & 7 = 4: turn right, and step that way
        {255, 0, -1, 0},  // 255 counts as 7; (2 - 7) & 7 = 3: turn right to 0, north is free
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.heading));
        const path_move m = step_from_party(16, c.heading, gx, gy);
        EXPECT_EQ(m.dx, c.dx);
        EXPECT_EQ(m.dy, c.dy);
        EXPECT_EQ(battle_units[16].heading, c.new_heading);
        EXPECT_EQ(path_x, static_cast<u16>(party_x + c.dx));
        EXPECT_EQ(path_y, static_cast<u16>(party_y + c.dy));
    }
}

TEST_F(PathStepTest, TriesTheDirectionsInOrderPastBlockingTiles) {
    // The tile under cells (27, 12) and (27, 13) blocks east and southeast.
    view_terrain[50 + 7 + 144] = 85;
    // Variant 0: heading + 0, 1, 6, ... -> east, southeast, north.
    path_move m = step_from_party(16, 2, 0x0C45, 0xC040);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, -1);
    EXPECT_EQ(battle_units[16].heading, 0);
    // A code just below the threshold is passable.
    view_terrain[50 + 7 + 144] = 84;
    m = step_from_party(16, 2, 0x0C45, 0xC040);
    EXPECT_EQ(m.dx, 1);
    EXPECT_EQ(m.dy, 0);
}

TEST_F(PathStepTest, WobbleSwitchesTheOrderEveryThirtyCalls) {
    view_terrain[50 + 7 + 144] = 85;  // east and southeast blocked
    // Calls 1-29: variant 0 (east, southeast, north: north). Call 30: the countdown runs out and
    // variant 8 tries east, northeast: northeast. It stays so up to call 59; call 60 toggles back.
    for (int call = 1; call <= 60; ++call) {
        SCOPED_TRACE(call);
        const path_move m = step_from_party(16, 2, 0x0C45, 0xC040, 1);
        const bool variant_8 = call >= 30 && call < 60;
        EXPECT_EQ(m.dx, variant_8 ? 1 : 0);
        EXPECT_EQ(m.dy, -1);
    }
    // Without wobble the order is always that of variant 0 and the countdown stays.
    reset_path_wobble();
    for (int call = 1; call <= 40; ++call) {
        const path_move m = step_from_party(16, 2, 0x0C45, 0xC040, 0);
        EXPECT_EQ(m.dx, 0);
    }
    EXPECT_EQ(path_wobble_countdown, 30);
}

TEST_F(PathStepTest, NoStepAtTheGoalOrWhenEverythingIsBlocked) {
    path_move m = step_from_party(16, 3, party_x, party_y);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, 0);
    EXPECT_EQ(battle_units[16].heading, 3);

    std::memset(view_terrain, 0xF0, sizeof view_terrain);
    m = step_from_party(16, 3, 0x0C45, 0xC040);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, 0);
    EXPECT_EQ(path_x, party_x);
    EXPECT_EQ(path_y, party_y);
    EXPECT_EQ(battle_units[16].heading, 3);
}

TEST_F(PathStepTest, StepCarriesIntoTheNextSector) {
    party_x = 0x0C7F;
    update_view_origin();
    const path_move m = step_from_party(16, 2, 0x0D02, 0xC040);
    EXPECT_EQ(m.dx, 1);
    EXPECT_EQ(path_x, 0x0D00);
}

TEST_F(PathStepTest, WalkerSizedMoverNeedsTheTileBesideFree) {
    // Party x even, candidate column 27 odd: the tile beside is the one to the left (index - 1),
    // the tile of the mover's own cell here.
    view_terrain[50 + 6 + 144] = 90;
    // A man goes east; a walker cannot (east and southeast share that tile), and goes north, whose
    // cell (26, 11) is even: the tile beside is index + 1.
    path_move m = step_from_party(16, 2, 0x0C45, 0xC040);
    EXPECT_EQ(m.dx, 1);
    EXPECT_EQ(m.dy, 0);
    m = step_from_party(0, 2, 0x0C45, 0xC040);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, -1);
    // The evasion mover is walker-sized, ignores the other units and turns unit 0's heading.
    battle_units[16].x = static_cast<u16>(party_x);
    battle_units[16].y = static_cast<u16>(party_y - 1);
    m = step_from_party(evasion_mover, 2, 0x0C45, 0xC040);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, -1);
    EXPECT_EQ(battle_units[0].heading, 0);
}

TEST_F(PathStepTest, OtherUnitsBlockAndTheGoalCanBeTaken) {
    // Another man on the goal cell east: the goal is taken, the man goes southeast.
    battle_units[17].x = 0x0C41;
    battle_units[17].y = 0xC040;
    path_move m = step_from_party(16, 2, 0x0C41, 0xC040);
    EXPECT_EQ(goal_taken, 1);
    EXPECT_EQ(m.dx, 1);
    EXPECT_EQ(m.dy, 1);

    // A walker one column beyond the east cell on the same row blocks it for a man.
    battle_units[17].x = 0xFFFF;
    battle_units[17].y = 0xFFFF;
    goal_taken = 0;
    battle_units[0].x = 0x0C42;
    battle_units[0].y = 0xC040;
    m = step_from_party(16, 2, 0x0C45, 0xC040);
    EXPECT_EQ(goal_taken, 0);
    EXPECT_EQ(m.dx, 1);
    EXPECT_EQ(m.dy, 1);
}

TEST(UnitStepBlocked, RulesForMenAndWalkers) {
    battle_unit saved[battle_unit_count];
    std::memcpy(saved, battle_units, sizeof saved);
    for (battle_unit& u : battle_units) {
        u = battle_unit{};
        u.x = 0xFFFF;
        u.y = 0xFFFF;
    }
    const u16 x = 0x0C40;
    const u16 y = 0xC040;
    auto place = [](int unit, u16 ux, u16 uy, u16 present) {
        battle_units[unit].x = ux;
        battle_units[unit].y = uy;
        battle_units[unit].present = present;
    };
    // Men: another man on the cell; a walker on the row at most one column away.
    place(5, x, y, 1);
    EXPECT_EQ(unit_step_blocked(16, x, y), 1);
    EXPECT_EQ(unit_step_blocked(5, x, y), 0);  // not by himself
    EXPECT_EQ(unit_step_blocked(16, x, static_cast<u16>(y + 1)), 0);
    place(5, 0xFFFF, 0xFFFF, 0);
    place(12, static_cast<u16>(x - 1), y, 1);
    EXPECT_EQ(unit_step_blocked(16, x, y), 1);
    place(12, static_cast<u16>(x - 2), y, 1);
    EXPECT_EQ(unit_step_blocked(16, x, y), 0);
    // Walkers: another present walker on the row less than 3 columns away (across a sector
    // border too), present men of their own side less than 2 columns away.
    place(12, 0x0C7F, y, 1);
    EXPECT_EQ(unit_step_blocked(0, 0x0D01, y), 1);  // linear distance 2
    EXPECT_EQ(unit_step_blocked(0, 0x0D02, y), 0);  // 3
    place(12, 0x0C7F, y, 0);
    EXPECT_EQ(unit_step_blocked(0, 0x0D01, y), 0);  // not present
    place(6, static_cast<u16>(x + 1), y, 1);
    EXPECT_EQ(unit_step_blocked(0, x, y), 1);
    EXPECT_EQ(unit_step_blocked(12, x, y), 0);  // a man of the other side is no obstacle
    place(20, static_cast<u16>(x + 1), y, 1);
    EXPECT_EQ(unit_step_blocked(13, x, y), 1);
    std::memcpy(battle_units, saved, sizeof saved);
}

}  // namespace
