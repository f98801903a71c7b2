// The battlefield: distances, directions, movement points, planning with step costs, squashing
// and the drawing of units with their cover.
#include "combat/battlefield.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/cmp.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/unit_steps.h"
#include "platform/ega.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "support/harness.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

// The view origin of every test: sector column 12, row 12, both coordinates even.
constexpr u16 origin_x = 0x0C40;
constexpr u16 origin_y = 0xC040;

u16 at_x(int dx) {
    return static_cast<u16>(origin_x + dx);
}
u16 at_y(int dy) {
    return static_cast<u16>(origin_y + dy);
}

class BattlefieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memcpy(saved_terrain, view_terrain, sizeof saved_terrain);
        party_x = origin_x;
        party_y = origin_y;
        update_view_origin();  // 50
        std::memset(view_terrain, 0x40, sizeof view_terrain);
        blocking_terrain = 85;
        for (battle_unit& u : battle_units) {
            u = battle_unit{};
            u.x = 0xFFFF;
            u.y = 0xFFFF;
            u.heading = 255;
            std::memset(u.step_queue, step_end, sizeof u.step_queue);
            std::memset(u.waypoints, waypoint_end, sizeof u.waypoints);
        }
        std::memset(&game_state, 0, sizeof game_state);
        for (walker_battle& w : battle_walkers) w = walker_battle{};
        reset_path_wobble();
        goal_taken = 0;
        movement_points = 0;
        leg_damage = 0;
        heat_slowdown = 0;
        combat_messages = 2;
        combat_speed = 0;
        sound_on = 0;
        hero_alive = 1;
    }
    void TearDown() override {
        std::memcpy(view_terrain, saved_terrain, sizeof saved_terrain);
        update_view_origin();
    }

    // The tile index of view cell (k, r) for the even origin of these tests.
    static int tile_of(int k, int r) { return 50 + (k - 13) / 2 + (r / 2) * 24; }

    u8 saved_terrain[24 * 24] = {};
};

// ---- Distance and direction ----

TEST_F(BattlefieldTest, UnitDistanceCountsHalfTheShorterAxis) {
    struct Case {
        int dx, dy, distance;
    };
    const Case cases[] = {
        {10, 0, 5}, {10, 10, 15}, {1, 0, 0}, {0, 1, 0}, {0, 10, 5}, {-3, -7, 6}, {7, -3, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unit_distance(at_x(c.dx), at_y(c.dy)), c.distance) << c.dx << "," << c.dy;
    }
    // Across a sector border: x 0x0C7B is linear 1659, 0x0D05 is 1669.
    party_x = 0x0C7B;
    EXPECT_EQ(unit_distance(0x0D05, origin_y), 5);
}

TEST_F(BattlefieldTest, DirectionsFollowTheTwoToOneRule) {
    struct Case {
        int dx, dy;
        u8 direction;
    };
    const Case cases[] = {
        {0, -5, 0}, {5, -5, 1},  {5, 0, 2},  {5, 5, 3},  {0, 5, 4},  {-5, 5, 5},
        {-5, 0, 6}, {-5, -5, 7}, {5, -2, 2}, {1, -3, 0}, {2, -3, 1}, {0, 0, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(direction_to(origin_x, origin_y, at_x(c.dx), at_y(c.dy)), c.direction)
            << c.dx << "," << c.dy;
    }
}

// ---- Movement points ----

struct WalkerCase {
    const char* what;
    u8 walk, jump, left, right, heat;
    int mode;
    s16 points;
    u8 leg, slowdown;
};

TEST_F(BattlefieldTest, WalkerMovementPoints) {
    const WalkerCase cases[] = {
        {"intact walk", 5, 3, 0xFF, 0xFF, 0, mode_walk, 5, 0, 0},
        {"intact run: 5 + 2 + 1", 5, 3, 0xFF, 0xFF, 0, mode_run, 8, 0, 0},
        {"intact run, even walk: 6 + 3 + 0", 6, 3, 0x0F, 0x0F, 0, mode_run, 9, 0, 0},
        {"jump", 5, 3, 0xFF, 0xFF, 0, mode_jump, 3, 0, 0},
        {"jump ignores heat below 30", 5, 4, 0xFF, 0xFF, 25, mode_jump, 4, 0, 0},
        {"both hips gone", 6, 0, 0x07, 0x07, 0, mode_walk, 1, 1, 0},
        {"both hips gone, run: 1 + 0 + 0", 6, 0, 0x07, 0x07, 0, mode_run, 1, 1, 0},
        {"both hips gone, run, odd walk: 1 + 0 + 1", 5, 0, 0x00, 0x00, 0, mode_run, 2, 1, 0},
        {"both hips gone, heat 10: 1 - 2", 5, 0, 0x07, 0x07, 10, mode_walk, 0, 1, 2},
        {"one hip gone: ceil(5 / 2)", 5, 0, 0x07, 0x0F, 0, mode_walk, 3, 1, 0},
        {"one hip gone, run: 3 + 1 + 1", 5, 0, 0x0F, 0x07, 0, mode_run, 5, 1, 0},
        {"left actuator, right foot: 6 - 2", 6, 0, 0x0B, 0x0E, 0, mode_walk, 4, 1, 0},
        {"actuators cost no less than 1", 2, 0, 0x09, 0x0F, 0, mode_walk, 1, 1, 0},
        {"heat 12: 5 - 2", 5, 0, 0x0F, 0x0F, 12, mode_walk, 3, 0, 2},
        {"heat 12, run: 3 + 1 + 1", 5, 0, 0x0F, 0x0F, 12, mode_run, 5, 0, 2},
        {"heat 30 walk", 5, 4, 0x0F, 0x0F, 30, mode_walk, 0, 0, 6},
        {"heat 30 run", 5, 4, 0x0F, 0x0F, 30, mode_run, 0, 0, 6},
        {"heat 30 jump", 5, 4, 0x0F, 0x0F, 30, mode_jump, 0, 0, 0},
        {"heat 30, both hips gone, run", 5, 4, 0x00, 0x00, 30, mode_run, 0, 1, 6},
    };
    for (const WalkerCase& c : cases) {
        for (const int unit : {1, 13}) {
            walker& w = game_state.walkers[walker_slot_of_unit(unit)];
            w.walk_mp = c.walk;
            w.jump_mp = c.jump;
            w.left_actuators = c.left;
            w.right_actuators = c.right;
            battle_walkers[walker_slot_of_unit(unit)].heat = c.heat;
            leg_damage = 9;
            heat_slowdown = 9;
            walker_mp(unit, c.mode);
            EXPECT_EQ(movement_points, c.points) << c.what << " unit " << unit;
            EXPECT_EQ(leg_damage, c.leg) << c.what;
            EXPECT_EQ(heat_slowdown, c.slowdown) << c.what;
        }
    }
}

TEST_F(BattlefieldTest, ManMovementPoints) {
    struct Case {
        s8 dexterity, armor;
        s16 points;
    };
    const Case cases[] = {
        {10, 0, 7},  // 30 / 4
        {3, 0, 3},   // 2, raised to 3
        {12, 1, 8},  // 9, at most 8
        {12, 2, 4},  // 9 / 2
        {2, 3, 1},   // 3 / 2
        {11, 5, 4},  // 8 / 2
    };
    for (const Case& c : cases) {
        game_state.party[2].dexterity = c.dexterity;
        game_state.party[2].armor = c.armor;
        man_mp(6);
        EXPECT_EQ(movement_points, c.points) << int{c.dexterity} << " " << int{c.armor};
    }
    game_state.foes[0].dexterity = 2;
    game_state.foes[0].armor = 4;
    man_mp(16);
    EXPECT_EQ(movement_points, 6);
    man_mp(23);
    EXPECT_EQ(movement_points, 6);
}

// ---- Planning ----

void order(int unit, int i, u8 mode, u16 x, u16 y) {
    battle_units[unit].waypoints[i] =
        waypoint{mode, static_cast<u8>(((y >> 12) << 4) | ((x >> 8) & 0x0F)),
                 static_cast<u8>(x & 0x7F), static_cast<u8>(y & 0x7F)};
}

std::vector<std::pair<int, int>> queued_steps(int unit) {
    std::vector<std::pair<int, int>> steps;
    for (const auto& s : battle_units[unit].step_queue) {
        if (s[0] == step_end) break;
        steps.emplace_back(s[0], s[1]);
    }
    return steps;
}

using steps = std::vector<std::pair<int, int>>;

TEST_F(BattlefieldTest, PlanOnOpenGroundCostsOnePerCell) {
    battle_units[0].x = origin_x;
    battle_units[0].y = origin_y;
    battle_units[0].present = 1;
    battle_units[0].heading = 6;
    order(0, 0, mode_walk, at_x(4), origin_y);
    movement_points = 10;
    plan_path(0);
    // A party unit's heading is first set towards the goal, so every step goes east.
    EXPECT_EQ(queued_steps(0), (steps{{1, 0}, {1, 0}, {1, 0}, {1, 0}}));
    EXPECT_EQ(movement_points, 6);
    EXPECT_EQ(battle_units[0].heading, 6);  // restored
    EXPECT_EQ(path_x, at_x(4));
}

TEST_F(BattlefieldTest, RoughGroundCostsThreeAndJumpsCostOne) {
    // Codes 0x20-0x2F cost 3 where the mask matches: 0x2F matches every mask.
    std::memset(view_terrain, 0x2F, sizeof view_terrain);
    battle_units[0].present = 1;
    battle_units[0].x = origin_x;
    battle_units[0].y = origin_y;
    order(0, 0, mode_walk, at_x(6), origin_y);
    movement_points = 10;
    plan_path(0);
    // 10 - 3 - 3 - 3 = 1, the fourth step takes it below 0: four steps, nothing left.
    EXPECT_EQ(queued_steps(0), (steps{{1, 0}, {1, 0}, {1, 0}, {1, 0}}));
    EXPECT_EQ(movement_points, 0);

    battle_units[0].waypoints[0].mode = mode_jump;
    movement_points = 10;
    plan_path(0);
    EXPECT_EQ(queued_steps(0), (steps{{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}));
    EXPECT_EQ(movement_points, 4);

    // Codes 0x10-0x1F cost 2.
    std::memset(view_terrain, 0x1F, sizeof view_terrain);
    battle_units[0].waypoints[0].mode = mode_walk;
    movement_points = 5;
    plan_path(0);
    EXPECT_EQ(queued_steps(0), (steps{{1, 0}, {1, 0}, {1, 0}}));
    EXPECT_EQ(movement_points, 0);
}

TEST_F(BattlefieldTest, StepCostMaskDependsOnTheCellParity) {
    // Code 0x28 has only bit 3: it matches the mask 9 of even columns on even rows, not the mask 3
    // of odd columns. A man walking east from column 26 pays 1, 3, 1, 3 ...
    std::memset(view_terrain, 0x28, sizeof view_terrain);
    battle_units[4].present = 1;
    battle_units[4].x = origin_x;
    battle_units[4].y = origin_y;
    order(4, 0, mode_walk, at_x(8), origin_y);
    movement_points = 6;
    plan_path(4);
    // 6 - 1 = 5, - 3 = 2, - 1 = 1, - 3 below 0.
    EXPECT_EQ(queued_steps(4), (steps{{1, 0}, {1, 0}, {1, 0}, {1, 0}}));
    EXPECT_EQ(movement_points, 0);

    // An odd origin x: an odd column takes the next tile with the mask 3 ^ 10 = 9; an even
    // column keeps its tile and mask 9. Only tile 50 + 152 is rough.
    std::memset(view_terrain, 0x40, sizeof view_terrain);
    party_x = static_cast<u16>(origin_x + 1);
    update_view_origin();
    ASSERT_EQ(view_origin_tile, 50);
    view_terrain[50 + 152] = 0x28;
    battle_units[4].x = party_x;
    order(4, 0, mode_walk, static_cast<u16>(party_x + 2), origin_y);
    movement_points = 6;
    plan_path(4);
    // Column 27: tile 7 + 144 + 1 = 152, cost 3; column 28: tile 151, cost 1.
    EXPECT_EQ(queued_steps(4), (steps{{1, 0}, {1, 0}}));
    EXPECT_EQ(movement_points, 2);
}

TEST_F(BattlefieldTest, PlanGoesAroundABlockingTile) {
    // The tile of cells 27-28 on rows 12-13 blocks; a man walks to column 29, row 12.
    view_terrain[tile_of(27, 12)] = 0x60;
    battle_units[4].present = 1;
    battle_units[4].x = origin_x;
    battle_units[4].y = origin_y;
    order(4, 0, mode_walk, at_x(3), origin_y);
    movement_points = 8;
    plan_path(4);
    // East and southeast are blocked, north is free; then northeast, east, southeast, south.
    EXPECT_EQ(queued_steps(4), (steps{{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(movement_points, 3);
    EXPECT_EQ(battle_units[4].heading, 255);
}

TEST_F(BattlefieldTest, PlanMovesOnToTheNextWaypointAndStopsWhenPointsRunOut) {
    battle_units[4].present = 1;
    battle_units[4].x = origin_x;
    battle_units[4].y = origin_y;
    order(4, 0, mode_walk, at_x(2), origin_y);
    order(4, 1, mode_walk, at_x(2), at_y(3));
    movement_points = 4;
    plan_path(4);
    EXPECT_EQ(queued_steps(4), (steps{{1, 0}, {1, 0}, {0, 1}, {0, 1}}));
    EXPECT_EQ(movement_points, 0);
    // No points: nothing planned.
    movement_points = 0;
    plan_path(4);
    EXPECT_TRUE(queued_steps(4).empty());
}

// ---- Blocking and squashing ----

class SquashTest : public BattlefieldTest {
  protected:
    void SetUp() override {
        BattlefieldTest::SetUp();
        set_graphics_mode();
        reset_text_state();
    }
    void place(int unit, int dx, int dy) {
        battle_units[unit].present = 1;
        battle_units[unit].x = at_x(dx);
        battle_units[unit].y = at_y(dy);
    }
    // The text of window 4 (11 columns from column 1, 11 lines from row 1), lines joined by
    // blanks, runs of blanks folded.
    static std::string window_4_text() {
        std::string all;
        for (int row = 1; row <= 11; ++row) all += screen_text(1, row, 11) + " ";
        std::string folded;
        for (const char c : all) {
            if (c == ' ' && (folded.empty() || folded.back() == ' ')) continue;
            folded += c;
        }
        while (!folded.empty() && folded.back() == ' ') folded.pop_back();
        return folded;
    }
    harness_session session;
};

TEST_F(SquashTest, WalkerSquashesAnEnemyManBesideIt) {
    place(0, 0, 0);
    place(16, 1, 0);  // one column right, same row
    battle_units[16].sprite_set = 254;
    battle_units[16].anim_frame = 16;
    game_state.foes[0].name = 1;
    game_state.foes[0].health = 50;
    place(17, 2, 0);  // two columns away: spared
    game_state.foes[1].name = 1;
    place(18, 0, 1);  // the row below: spared
    game_state.foes[2].name = 1;
    combat_speed = 2;
    const u32 before = harness_ticks();

    EXPECT_EQ(step_blocked(0, 1), 0);
    EXPECT_EQ(battle_units[16].present, 0);
    EXPECT_EQ(battle_units[16].anim_frame, 126);
    EXPECT_EQ(battle_units[16].sprite_set, 0);
    EXPECT_EQ(game_state.foes[0].health, 0);
    EXPECT_EQ(game_state.foes[0].name, -1);
    EXPECT_EQ(battle_units[17].present, 1);
    EXPECT_EQ(battle_units[18].present, 1);
    EXPECT_EQ(hero_alive, 1);
    EXPECT_EQ(window_4_text(), "Enemy human is squashed underfoot.");
    // combat_speed 2: 24 ticks for an enemy.
    EXPECT_EQ(harness_ticks() - before, 24u);
}

TEST_F(SquashTest, TheSameManBlocksAWalkerOfHisOwnSide) {
    place(12, 0, 0);
    place(16, 1, 0);
    game_state.foes[0].name = 1;
    EXPECT_EQ(step_blocked(12, 1), 1);
    EXPECT_EQ(battle_units[16].present, 1);
    EXPECT_EQ(game_state.foes[0].name, 1);
    EXPECT_EQ(window_4_text(), "");
}

TEST_F(SquashTest, WithoutSquashTheWalkerPassesAndTheManLives) {
    place(0, 0, 0);
    place(16, -1, 0);
    game_state.foes[0].name = 1;
    EXPECT_EQ(step_blocked(0, 0), 0);
    EXPECT_EQ(battle_units[16].present, 1);
}

TEST_F(SquashTest, AnEnemyWalkerSquashesTheHero) {
    place(12, 0, 0);
    place(4, 0, 0);  // the hero on the very cell
    game_state.party[0].name = 0;
    game_state.party[0].health = 40;
    combat_speed = 1;
    const u32 before = harness_ticks();
    EXPECT_EQ(step_blocked(12, 1), 0);
    EXPECT_EQ(hero_alive, 0);
    EXPECT_EQ(game_state.party[0].name, -1);
    EXPECT_EQ(game_state.party[0].health, 0);
    EXPECT_EQ(battle_units[4].present, 0);
    EXPECT_EQ(window_4_text(), "Arlen is squashed underfoot.");
    // A party member is mourned twice as long: 2 x 12 ticks.
    EXPECT_EQ(harness_ticks() - before, 24u);
}

// A member squashed underfoot is no walker's pilot or rider any more, parked walkers included.
TEST_F(SquashTest, ASquashedMemberLeavesHisPlaceInAParkedWalker) {
    place(12, 0, 0);
    place(7, 0, 0);  // party member 3 on the very cell
    game_state.party[3].name = 2;
    game_state.party[3].seat = 8;
    game_state.walkers[2].name[0] = 0xFF;
    game_state.parked_walkers[2] = 'F';
    game_state.walkers[2].pilot = 1;
    game_state.walkers[2].rider = 3;
    EXPECT_EQ(step_blocked(12, 1), 0);
    ASSERT_EQ(game_state.party[3].name, -1);
    EXPECT_EQ(game_state.walkers[2].rider, 0xFF);
    EXPECT_EQ(game_state.walkers[2].pilot, 1);
}

TEST_F(SquashTest, NoMessageWithoutCombatMessagesAndNoWaitAtKeypressSpeed) {
    place(12, 0, 0);
    place(7, 1, 0);  // party member 3
    game_state.party[3].name = 2;
    combat_messages = 0;
    combat_speed = 5;
    const u32 before = harness_ticks();
    EXPECT_EQ(step_blocked(12, 1), 0);
    EXPECT_EQ(battle_units[7].present, 0);
    EXPECT_EQ(hero_alive, 1);
    EXPECT_EQ(window_4_text(), "");
    EXPECT_EQ(harness_ticks() - before, 0u);
}

TEST_F(SquashTest, MenAreBlockedByMenOnTheirCellAndWalkersBeside) {
    place(4, 0, 0);
    place(16, 0, 0);
    EXPECT_EQ(step_blocked(4, 1), 1);
    battle_units[16].x = at_x(1);
    EXPECT_EQ(step_blocked(4, 1), 0);
    place(13, -1, 0);
    EXPECT_EQ(step_blocked(4, 1), 1);
    battle_units[13].x = at_x(-2);
    EXPECT_EQ(step_blocked(4, 1), 0);
    EXPECT_EQ(battle_units[16].present, 1);
}

// ---- Drawing with cover ----

// Solid shapes: a man one byte wide and 8 rows high, a walker two bytes wide and 24 rows high.
struct solid_shape {
    std::vector<u8> bytes;
    solid_shape(int width, int height, u8 colour) {
        bytes.assign(4 + static_cast<std::size_t>(width * height * 4), 0);
        bytes[1] = static_cast<u8>(height - 1);
        bytes[2] = static_cast<u8>(width);
        for (int i = 0; i < width * height; ++i) {
            for (int j = 0; j < 4; ++j) {
                bytes[4 + static_cast<std::size_t>(i * 4 + j)] = ((colour >> j) & 1) ? 0xFF : 0;
            }
        }
    }
};

class DrawTest : public SquashTest {
  protected:
    void SetUp() override {
        SquashTest::SetUp();
        for (int i = 0; i < 4; ++i) saved_shapes[i] = shape_table[first_shape + i];
        shape_table[first_shape] = man.bytes.data();
        shape_table[first_shape + 1] = walker_a.bytes.data();
        shape_table[first_shape + 2] = walker_b.bytes.data();
        shape_table[first_shape + 3] = man_b.bytes.data();
        // No tile graphics: the map view is black.
        std::memset(video_planes, 0, sizeof video_planes);
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i) shape_table[first_shape + i] = saved_shapes[i];
        SquashTest::TearDown();
    }
    void place_shape(int unit, int dx, int dy, int shape) {
        place(unit, dx, dy);
        battle_units[unit].sprite_set = static_cast<u8>(first_shape);
        battle_units[unit].anim_frame = static_cast<u8>(shape);
    }
    // The rows y0..y1 of the capture that show `colour` at column x.
    static int rows_of(const screen_capture& c, int x, int y0, int y1, u8 colour) {
        int n = 0;
        for (int y = y0; y <= y1; ++y) n += c.at(x, y) == colour ? 1 : 0;
        return n;
    }

    static constexpr int first_shape = 200;
    solid_shape man{1, 8, 12};
    solid_shape walker_a{2, 24, 9};
    solid_shape walker_b{2, 24, 10};
    solid_shape man_b{1, 8, 13};
    u8* saved_shapes[4] = {};
};

TEST_F(DrawTest, CoverLeavesOutTheLowestRows) {
    // A man at (+2, 0): cell (28, 12), x and y even (mask 3); ground 0x23 gives cover 4.
    place_shape(16, 2, 0, 0);
    view_terrain[tile_of(28, 12)] = 0x23;
    // A walker at (-4, +2): cell (22, 14), y even (mask 1); ground 0x0F gives cover 16.
    place_shape(0, -4, 2, 1);
    view_terrain[tile_of(22, 14)] = 0x0F;
    view_terrain[tile_of(22, 14) - 24] = 0x31;
    // A man at (-6, -4) on ground 0x16 (mask 3 matches bit 1): cover 2.
    place_shape(5, -6, -4, 3);
    view_terrain[tile_of(20, 8)] = 0x16;

    draw_battlefield();
    show_map_view();
    const screen_capture c = capture_screen();
    save_capture_artifact(c, "battlefield_cover");

    const battle_unit& m = battle_units[16];
    EXPECT_EQ(m.in_view, 1);
    EXPECT_EQ(m.screen_x, 224);
    EXPECT_EQ(m.screen_y, 96);
    EXPECT_EQ(m.terrain, 0x23);
    EXPECT_EQ(m.cover, 4);
    // Rows 96-99 drawn, 100-103 left out.
    EXPECT_EQ(rows_of(c, 228, 96, 99, 12), 4);
    EXPECT_EQ(rows_of(c, 228, 100, 103, 0), 4);

    const battle_unit& w = battle_units[0];
    EXPECT_EQ(w.in_view, 1);
    EXPECT_EQ(w.screen_x, 176);
    EXPECT_EQ(w.screen_y, 112);
    EXPECT_EQ(w.terrain, 0x0F);
    EXPECT_EQ(w.terrain_above, 0x31);
    EXPECT_EQ(w.odd_row, 0);
    EXPECT_EQ(w.cover, 16);
    // Drawn from (168, 96): 24 rows less 16, so rows 96-103 only.
    EXPECT_EQ(rows_of(c, 170, 96, 103, 9), 8);
    EXPECT_EQ(rows_of(c, 170, 104, 119, 0), 16);
    EXPECT_EQ(rows_of(c, 183, 96, 103, 9), 8);

    EXPECT_EQ(battle_units[5].cover, 2);
    EXPECT_EQ(rows_of(c, 162, 64, 69, 13), 6);
    EXPECT_EQ(rows_of(c, 162, 70, 71, 0), 2);
}

TEST_F(DrawTest, CoverRulesByTerrainAndParity) {
    struct Case {
        int unit, dx, dy;
        u8 code, cover;
    };
    const Case cases[] = {
        // Men: x even, y even -> mask 3; x odd, y even -> 9; x odd, y odd -> 12; x even, y odd
        // -> 6.
        {16, 2, 0, 0x13, 2},
        {16, 2, 0, 0x18, 0},
        {16, 3, 0, 0x18, 2},
        {16, 3, 0, 0x12, 0},
        {16, 3, 1, 0x24, 4},
        {16, 3, 1, 0x23, 0},
        {16, 2, 1, 0x22, 4},
        {16, 2, 1, 0x29, 0},
        {16, 2, 0, 0x33, 0},  // class 0x30 and above: never cover
        {16, 2, 0, 0xF3, 0},
        // Walkers: y even -> mask 1, y odd -> 4; 0x0F and 0x2F give 16.
        {13, 2, 0, 0x01, 8},
        {13, 2, 0, 0x04, 0},
        {13, 2, 1, 0x04, 8},
        {13, 2, 1, 0x2F, 16},
        {13, 2, 0, 0x2F, 16},
        {13, 2, 0, 0x0F, 16},
        {13, 2, 0, 0x1F, 8},
        {13, 2, 0, 0x3F, 0},
    };
    for (const Case& t : cases) {
        std::memset(view_terrain, 0x40, sizeof view_terrain);
        place_shape(t.unit, t.dx, t.dy, 0);
        view_terrain[tile_of(26 + t.dx, 12 + t.dy)] = t.code;
        draw_battlefield();
        EXPECT_EQ(battle_units[t.unit].terrain, t.code);
        EXPECT_EQ(battle_units[t.unit].cover, t.cover)
            << t.unit << " at " << t.dx << "," << t.dy << " code " << int{t.code};
        // In the hall nobody has cover.
        game_state.flags[flag_in_elder_hall] = 1;
        draw_battlefield();
        EXPECT_EQ(battle_units[t.unit].cover, 0);
        game_state.flags[flag_in_elder_hall] = 0;
        battle_units[t.unit].present = 0;
        clear_unit_position(t.unit);
    }
}

TEST_F(DrawTest, WalkersAreDrawnFromTheTopDown) {
    // Unit 0 one row below unit 12 and overlapping it: drawn last although it comes first.
    place_shape(0, 0, 1, 1);   // colour 9, drawn from (200, 88)
    place_shape(12, 1, 0, 2);  // colour 10, drawn from (208, 80)
    draw_battlefield();
    show_map_view();
    const screen_capture c = capture_screen();
    EXPECT_EQ(c.at(210, 90), 9);
    EXPECT_EQ(c.at(210, 85), 10);
    EXPECT_EQ(c.at(220, 103), 10);  // unit 12 alone there
}

TEST_F(DrawTest, ViewLimitsDifferForMenAndWalkers) {
    place_shape(16, 14, 0, 0);
    place_shape(17, 13, 12, 0);
    place_shape(1, -14, 0, 1);
    place_shape(2, 0, 14, 1);
    place_shape(3, 0, -13, 1);
    place_shape(13, 15, 0, 1);
    battle_units[16].cover = 7;  // kept while outside the view
    draw_battlefield();
    EXPECT_EQ(battle_units[16].in_view, 0);
    EXPECT_EQ(battle_units[16].cover, 7);
    EXPECT_EQ(battle_units[17].in_view, 1);
    EXPECT_EQ(battle_units[1].in_view, 1);
    EXPECT_EQ(battle_units[1].screen_x, 96);
    EXPECT_EQ(battle_units[2].in_view, 1);
    EXPECT_EQ(battle_units[2].screen_y, 208);
    EXPECT_EQ(battle_units[3].in_view, 0);
    EXPECT_EQ(battle_units[13].in_view, 0);
}

}  // namespace
