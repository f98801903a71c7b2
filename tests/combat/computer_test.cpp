// The orders the computer gives a unit: its target, its one movement order and its weapon
// assignments, on the open land east of the home town (generated land there never blocks).
//
// Tests whose names end in "Integrated" need the real distance, sight and weapon lookups of the
// battlefield and fight modules; they skip themselves while those are still stand-ins.
#include "combat/computer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/fight.h"
#include "combat/tables.h"
#include "combat/unit_steps.h"
#include "empty_battle.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

// Linear coordinates of the home position: sector column 3, row 3, cell 4 (64 steps in).
constexpr int home = 3 * 128 + 64;

u16 pos_x(int lx) {
    return static_cast<u16>(((lx >> 7) << 8) | (lx & 0x7F));
}
u16 pos_y(int ly) {
    return static_cast<u16>(((ly >> 7) << 12) | (ly & 0x7F));
}

// Weapon records as the weapon table lists them.
void set_weapon(u8 type, const char* name, u8 damage, u8 shots, u8 heat, u8 range, u8 long_range,
                u8 skill) {
    weapon_record& w = weapon_table[type];
    std::memset(&w, 0, sizeof w);
    std::memcpy(w.name, name, std::min(std::strlen(name), sizeof w.name - 1));
    w.damage = damage;
    w.shots = shots;
    w.heat = heat;
    w.range = range;
    w.long_range = long_range;
    w.skill_class = skill;
}

void load_described_weapons() {
    set_weapon(0, "Cudgel", 0x11, 0x81, 0x00, 0x21, 2, 0);
    set_weapon(5, "Longbow", 0x13, 0x81, 0x00, 0x87, 13, 0);
    set_weapon(7, "Pistol", 0x23, 0x81, 0x00, 0x65, 9, 1);
    set_weapon(8, "Rifle", 0x30, 0x81, 0x00, 0xF0, 31, 2);
    set_weapon(15, "SmallLaser", 0x03, 0x01, 0x01, 0x43, 12, 3);
    set_weapon(16, "Med Laser", 0x05, 0x01, 0x03, 0x87, 30, 3);
    set_weapon(17, "LargeLaser", 0x08, 0x01, 0x08, 0xCB, 48, 3);
    set_weapon(21, "AutoCann10", 0x0A, 0x01, 0x03, 0xCB, 48, 3);
    set_weapon(23, "MachineGun", 0x02, 0x01, 0x00, 0x43, 12, 3);
    set_weapon(29, "SRMissile2", 0x02, 0x02, 0x02, 0x87, 30, 3);
    set_weapon(30, "SRMissile4", 0x02, 0x03, 0x03, 0x87, 30, 3);
    set_weapon(31, "SRMissile6", 0x02, 0x05, 0x04, 0x87, 30, 3);
}

// Slot indexes (byte 51 + index) of the first slot of each location.
constexpr int left_arm = 0;
constexpr int left_torso = 7;
constexpr int right_arm = 14;
constexpr int right_torso = 21;
constexpr int left_leg = 28;
constexpr int right_leg = 30;
constexpr int center_torso = 32;

// Slot items: weapon type + 1.
constexpr u8 machine_gun = 24;
constexpr u8 med_laser = 17;
constexpr u8 small_laser = 16;
constexpr u8 large_laser = 18;
constexpr u8 autocannon_10 = 22;
constexpr u8 sr_missile_2 = 30;
constexpr u8 sr_missile_4 = 31;
constexpr u8 sr_missile_6 = 32;
constexpr u8 heat_sink = 34;
constexpr u8 destroyed = 0x80;

class ComputerOrdersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memcpy(&saved_state, &game_state, sizeof saved_state);
        std::memcpy(saved_units, battle_units, sizeof saved_units);
        std::memcpy(saved_walkers, battle_walkers, sizeof saved_walkers);
        std::memcpy(saved_weapons, weapon_table, sizeof saved_weapons);
        std::memcpy(saved_cells, cell_buffer, sizeof saved_cells);
        std::memcpy(saved_joins, join_buffer, sizeof saved_joins);
        std::memcpy(saved_terrain, view_terrain, sizeof saved_terrain);
        std::memcpy(saved_view_cells, view_cells, sizeof saved_view_cells);
        saved_x = party_x;
        saved_y = party_y;
        saved_origin = view_origin_tile;
        saved_blocking = blocking_terrain;

        empty_battle();
        load_described_weapons();
        arena_battle = 0;
        party_fled = 0;
        enemy_humans_fleeing = 0;
        computer_fights = 0;
        movement_points = 0;

        // The view around the home position on generated open land.
        blocking_terrain = 85;
        party_x = pos_x(home);
        party_y = pos_y(home);
        compose_view_tiles(sector_of(party_x, party_y));
        build_view_window(party_x, party_y);
        update_view_origin();
    }
    void TearDown() override {
        std::memcpy(&game_state, &saved_state, sizeof saved_state);
        std::memcpy(battle_units, saved_units, sizeof saved_units);
        std::memcpy(battle_walkers, saved_walkers, sizeof saved_walkers);
        std::memcpy(weapon_table, saved_weapons, sizeof saved_weapons);
        std::memcpy(cell_buffer, saved_cells, sizeof saved_cells);
        std::memcpy(join_buffer, saved_joins, sizeof saved_joins);
        std::memcpy(view_terrain, saved_terrain, sizeof saved_terrain);
        std::memcpy(view_cells, saved_view_cells, sizeof saved_view_cells);
        party_x = saved_x;
        party_y = saved_y;
        view_origin_tile = saved_origin;
        blocking_terrain = saved_blocking;
        arena_battle = 0;
        party_fled = 0;
        enemy_humans_fleeing = 0;
    }

    // A unit on the field at (home + dx, home + dy).
    static void place(int unit, int dx, int dy) {
        battle_units[unit].present = 1;
        battle_units[unit].x = pos_x(home + dx);
        battle_units[unit].y = pos_y(home + dy);
    }
    // A walker in the unit's slot, with no weapons unless given.
    static walker& add_walker(int unit, int dx, int dy) {
        walker& w = game_state.walkers[walker_slot_of_unit(unit)];
        std::memset(&w, 0, sizeof w);
        std::memcpy(w.name, "TESTWALKER     ", 16);
        w.walk_mp = 8;
        w.left_actuators = 0xCF;
        w.right_actuators = 0xCF;
        w.rider = 0xFF;
        w.life_support = 1;
        place(unit, dx, dy);
        return w;
    }
    // The armament of a VARKEN: machine guns in both arms (100 shots), a medium laser in the
    // center torso, five heat sinks.
    static void arm_as_varken(walker& w) {
        w.slots[left_arm] = machine_gun;
        w.slots[left_torso] = heat_sink;
        w.slots[right_arm] = machine_gun;
        w.slots[right_torso] = heat_sink;
        w.slots[left_leg] = heat_sink;
        w.slots[right_leg] = heat_sink;
        w.slots[center_torso] = med_laser;
        w.ammo[0] = 100;
        w.ammo[1] = 100;
        w.ammo[2] = 255;
    }
    static character& add_man(int unit, int dx, int dy, s8 weapon) {
        const int c = character_of_unit(unit);
        character& ch = c < 8 ? game_state.party[c] : game_state.foes[c - 8];
        std::memset(&ch, 0, sizeof ch);
        ch.name = static_cast<s8>(c < 8 ? c : 1);
        ch.body = 5;
        ch.health = 50;
        ch.dexterity = 8;
        ch.seat = 8;
        ch.weapon = weapon;
        place(unit, dx, dy);
        return ch;
    }
    static void expect_waypoint_at(int unit, u8 mode, int dx, int dy) {
        const waypoint& w = battle_units[unit].waypoints[0];
        const u16 x = pos_x(home + dx);
        const u16 y = pos_y(home + dy);
        EXPECT_EQ(w.mode, mode);
        EXPECT_EQ(w.sector, sector_of(x, y));
        EXPECT_EQ(w.x_lo, x & 0x7F);
        EXPECT_EQ(w.y_lo, y & 0x7F);
        EXPECT_EQ(battle_units[unit].waypoints[1].mode, waypoint_end);
    }

    // The battlefield module's distance: (10, 0) gives 5.
    static bool distance_is_real() { return unit_distance(pos_x(home + 10), pos_y(home)) == 5; }
    // The fight module's weapon lookup: the first weapon of an armed walker with ammunition.
    static bool weapon_lookup_is_real() {
        walker& w = game_state.walkers[7];
        const walker keep = w;
        std::memset(&w, 0, sizeof w);
        w.slots[0] = machine_gun;
        w.ammo[0] = 10;
        const bool real = weapon_by_number(7, 0) == machine_gun - 1;
        w = keep;
        return real;
    }

    game_state_record saved_state{};
    battle_unit saved_units[battle_unit_count]{};
    walker_battle saved_walkers[8]{};
    weapon_record saved_weapons[weapon_type_count]{};
    u8 saved_cells[9][64]{};
    u8 saved_joins[9][64]{};
    u8 saved_terrain[24 * 24]{};
    u8 saved_view_cells[9]{};
    u16 saved_x = 0, saved_y = 0, saved_origin = 0;
    u8 saved_blocking = 0;
};

#define ASSERT_DISTANCE_IS_REAL() \
    ASSERT_TRUE(distance_is_real()) << "needs the battlefield module's unit_distance"
#define ASSERT_FIGHT_IS_REAL() \
    ASSERT_TRUE(weapon_lookup_is_real()) << "needs the fight module's sight and weapons"

// ---- Movement mode and the cell the unit heads for

TEST_F(ComputerOrdersTest, AWalkerRunsWhileColdAndWalksWithAnyHeat) {
    struct Case {
        u8 heat;
        u8 mode;
    };
    for (const Case c : {Case{0, mode_run}, Case{1, mode_walk}, Case{29, mode_walk}}) {
        SCOPED_TRACE(c.heat);
        SetUp();
        add_walker(0, 0, 0);  // no weapons: it makes for the target's own cell
        add_walker(12, 20, 4);
        battle_walkers[0].heat = c.heat;
        computer_orders(0, 0);
        expect_waypoint_at(0, c.mode, 20, 4);
        EXPECT_EQ(battle_units[0].computer_controlled, 1);
        // Without weapons only the kick is aimed.
        for (int k = 0; k < target_entries; ++k) {
            EXPECT_EQ(battle_units[0].targets[k], k == kick_entry ? 12 : no_target) << k;
        }
        EXPECT_EQ(party_x, pos_x(home));  // the view goes back where it was
        EXPECT_EQ(party_y, pos_y(home));
    }
}

TEST_F(ComputerOrdersTest, AnEnemyWalkerAlsoRunsWhenCold) {
    add_walker(12, 0, 0);
    add_walker(2, -30, 10);
    add_man(4, 40, 0, 0);  // a man on foot: the walker's second search block only
    computer_orders(12, 0);
    expect_waypoint_at(12, mode_run, -30, 10);
    EXPECT_EQ(battle_units[12].targets[kick_entry], 2);
    EXPECT_EQ(battle_units[12].computer_controlled, 0);  // only party units are marked
}

TEST_F(ComputerOrdersTest, AtHeatThirtyTheWalkerNeitherMovesNorFires) {
    walker& w = add_walker(0, 0, 0);
    arm_as_varken(w);
    add_walker(12, 20, 0);
    battle_walkers[0].heat = 30;
    battle_units[0].targets[0] = 12;
    computer_orders(0, 0);
    EXPECT_EQ(battle_units[0].waypoints[0].mode, waypoint_end);
    for (int k = 0; k < target_entries; ++k) {
        EXPECT_NE(battle_units[0].targets[k] & target_fired, 0) << k;
    }
}

TEST_F(ComputerOrdersTest, AWalkerWithoutIntactWeaponsMakesForItsTargetsCell) {
    walker& w = add_walker(0, 0, 0);
    w.slots[left_arm] = destroyed | machine_gun;
    w.slots[center_torso] = destroyed | med_laser;
    w.slots[left_torso] = heat_sink;
    battle_walkers[0].heat = 4;
    add_man(16, 5, -3, 8);  // only a foe: the second block
    EXPECT_EQ(computer_preferred_distance(0), 0);
    computer_orders(0, 0);
    expect_waypoint_at(0, mode_walk, 5, -3);
    EXPECT_EQ(battle_units[0].targets[kick_entry], 16);
}

// ---- Running away

TEST_F(ComputerOrdersTest, AnEnemyManFacingOnlyWalkersRunsAway) {
    struct Case {
        int tx, ty;  // the party walker, relative to the man
        int wx, wy;  // his waypoint: 6 cells away on each axis where they differ
    };
    const Case cases[] = {
        {3, 2, -6, -6},
        {-4, 0, 6, 0},
        {0, 5, 0, -6},
        {-9, -1, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tx << "," << c.ty);
        SetUp();
        add_man(16, 0, 0, 8);
        add_walker(0, c.tx, c.ty);
        computer_orders(16, 0);
        expect_waypoint_at(16, mode_walk, c.wx, c.wy);
        EXPECT_EQ(enemy_humans_fleeing, 1);
        EXPECT_EQ(party_fled, 0);
        EXPECT_EQ(battle_units[16].targets[0], 0);
    }
}

TEST_F(ComputerOrdersTest, APartyManFacingOnlyAWalkerRunsAwayAndTheyFlee) {
    add_man(4, 0, 0, 8);
    add_walker(13, 10, -10);
    computer_orders(4, 0);
    expect_waypoint_at(4, mode_walk, -6, 6);
    EXPECT_EQ(party_fled, 1);
    EXPECT_EQ(enemy_humans_fleeing, 0);
    EXPECT_EQ(battle_units[4].targets[0], 13);
    EXPECT_EQ(battle_units[4].computer_controlled, 1);
}

// ---- Who is chosen

TEST_F(ComputerOrdersTest, TheArenaSpectatorIsNeverChosen) {
    add_walker(0, 0, 0);
    add_walker(13, 10, 0);
    add_man(20, 30, 0, 8);
    EXPECT_EQ(computer_target(0), 13);
    arena_battle = 1;
    EXPECT_EQ(computer_target(0), 20);
}

TEST_F(ComputerOrdersTest, EnemiesNeverChooseTheTraitor) {
    game_state.flags[flag_traitor_active] = 1;
    game_state.flags[flag_traitor_slot] = 1;  // unit 5
    add_walker(12, 0, 0);
    add_man(5, 4, 0, 0);
    add_man(7, 20, 0, 0);
    EXPECT_EQ(computer_target(12), 7);
    add_man(16, 0, 0, 0);
    EXPECT_EQ(computer_target(16), 7);
    // The party's own units may still choose anyone.
    add_man(4, 0, 2, 0);
    EXPECT_EQ(computer_target(4), 16);
}

TEST_F(ComputerOrdersTest, WithNobodyToChooseTheUnitGetsNoOrders) {
    game_state.flags[flag_traitor_active] = 1;
    game_state.flags[flag_traitor_slot] = 1;
    add_walker(12, 0, 0);
    add_man(5, 4, 0, 0);  // the traitor is the party's last unit
    battle_units[12].targets[3] = 5;
    battle_units[12].waypoints[0] = {mode_walk, 0x33, 1, 2};
    battle_units[12].step_queue[0][0] = 1;
    battle_units[12].step_queue[0][1] = 0;
    EXPECT_EQ(computer_target(12), no_target);
    computer_orders(12, 0);
    for (int k = 0; k < target_entries; ++k) EXPECT_EQ(battle_units[12].targets[k], no_target);
    for (const waypoint& w : battle_units[12].waypoints) EXPECT_EQ(w.mode, waypoint_end);
    for (const auto& step : battle_units[12].step_queue) {
        EXPECT_EQ(step[0], step_end);
        EXPECT_EQ(step[1], step_end);
    }
}

TEST_F(ComputerOrdersTest, TheTraitorUnderTheComputerAimsAtNobody) {
    game_state.flags[flag_traitor_active] = 1;
    game_state.flags[flag_traitor_slot] = 1;
    add_man(5, 0, 0, 0);
    add_man(17, 10, 0, 8);
    computer_orders(5, 0);
    EXPECT_EQ(battle_units[5].targets[0], no_target);
    EXPECT_EQ(battle_units[5].waypoints[0].mode, mode_walk);  // he still closes in
    EXPECT_EQ(battle_units[5].computer_controlled, 1);
}

TEST_F(ComputerOrdersTest, SearchBlocksOfEachKindOfUnit) {
    // Each searcher with one candidate in its first block and one in its second: the first block
    // wins, whatever the distances. With only the second-block candidate left, that one is taken.
    struct Case {
        int searcher;
        int first_block;
        int second_block;
    };
    const Case cases[] = {
        {1, 14, 22},  // party walker: 12-15, then 16-23
        {6, 23, 15},  // party man: 16-23, then 12-19
        {13, 2, 9},   // enemy walker: 0-3, then 4-11
        {18, 10, 3},  // enemy man: 4-11, then 0-7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searcher);
        SetUp();
        const auto put = [](int unit, int dx) {
            if (is_walker_unit(unit)) {
                add_walker(unit, dx, 0);
            } else {
                add_man(unit, dx, 0, 0);
            }
        };
        put(c.searcher, 0);
        put(c.first_block, 60);
        put(c.second_block, 8);
        EXPECT_EQ(computer_target(c.searcher), c.first_block);
        battle_units[c.first_block].present = 0;
        EXPECT_EQ(computer_target(c.searcher), c.second_block);
    }
}

TEST_F(ComputerOrdersTest, TiesGoToTheFirstInSearchOrderIntegrated) {
    add_walker(0, 0, 0);
    add_walker(14, 10, 0);   // distance 5
    add_walker(12, -10, 0);  // distance 5: first in the search order
    EXPECT_EQ(computer_target(0), 12);
    add_man(20, 6, 6, 0);  // distance 9, in the second block anyway
    EXPECT_EQ(computer_target(0), 12);
}

TEST_F(ComputerOrdersTest, TheNearestUnitIsChosenIntegrated) {
    ASSERT_DISTANCE_IS_REAL();
    add_walker(0, 0, 0);
    add_walker(12, 20, 0);  // distance 0 + 20 / 2 = 10
    add_walker(15, 0, 7);   // distance 0 + 7 / 2 = 3
    add_walker(13, 8, 8);   // distance 8 + 8 / 2 = 12
    EXPECT_EQ(computer_target(0), 15);
    // A man: foes first (16-23), the nearest of them even with a walker closer.
    add_man(8, 0, 0, 0);
    add_man(17, 12, 12, 0);  // distance 18
    add_man(21, 0, 14, 0);   // distance 7
    add_man(22, 15, 1, 0);   // distance 1 + 7 = 8
    EXPECT_EQ(computer_target(8), 21);
}

// ---- Preferred distance

TEST_F(ComputerOrdersTest, PreferredDistanceFromTheWeaponTable) {
    // Walkers: 4 x the smallest short bound (bits 5-7 of the range byte) of their intact weapons.
    struct WalkerCase {
        const char* what;
        std::initializer_list<std::pair<int, u8>> slots;
        int expected;
    };
    const WalkerCase walkers[] = {
        // machine gun 0x43 -> 2, medium laser 0x87 -> 4
        {"varken",
         {{left_arm, machine_gun}, {right_arm, machine_gun}, {center_torso, med_laser}},
         8},
        // medium laser 4, SRMissile2 0x87 -> 4
        {"drik", {{right_arm, med_laser}, {left_leg, sr_missile_2}}, 16},
        {"flambard",
         {{left_arm, med_laser}, {right_arm, sr_missile_4}, {center_torso, sr_missile_6}},
         16},
        // small laser 0x43 -> 2, large laser 0xCB -> 6
        {"shadowkin",
         {{left_arm, med_laser}, {left_torso, small_laser}, {right_arm, large_laser}},
         8},
        // autocannon 10 0xCB -> 6 alone
        {"autocannon", {{right_arm, autocannon_10}, {right_torso, heat_sink}}, 24},
        // the destroyed small laser does not count
        {"ruined small laser", {{left_arm, destroyed | small_laser}, {right_arm, med_laser}}, 16},
        {"no weapons", {{left_torso, heat_sink}}, 0},
    };
    for (const WalkerCase& c : walkers) {
        SCOPED_TRACE(c.what);
        walker& w = add_walker(0, 0, 0);
        for (const auto& [index, item] : c.slots) w.slots[index] = item;
        EXPECT_EQ(computer_preferred_distance(0), c.expected);
    }
    // Men: the short bound of the hand weapon, not tripled.
    struct ManCase {
        s8 weapon;
        int expected;
    };
    for (const ManCase c : {ManCase{8, 7}, ManCase{7, 3}, ManCase{0, 1}, ManCase{5, 4}}) {
        SCOPED_TRACE(c.weapon);
        add_man(17, 0, 0, c.weapon);
        EXPECT_EQ(computer_preferred_distance(17), c.expected);
    }
}

TEST_F(ComputerOrdersTest, ClosingInToThePreferredDistanceIntegrated) {
    ASSERT_DISTANCE_IS_REAL();
    ASSERT_FIGHT_IS_REAL();
    // A VARKEN (preferred 8) 20 columns from an enemy walker: distance 10, two steps east.
    walker& w = add_walker(0, 0, 0);
    arm_as_varken(w);
    add_walker(12, 20, 0);
    computer_orders(0, 0);
    expect_waypoint_at(0, mode_run, 2, 0);
    EXPECT_EQ(battle_units[0].targets[0], 12);
    EXPECT_EQ(battle_units[0].targets[1], 12);
    EXPECT_EQ(battle_units[0].targets[2], 12);
    EXPECT_EQ(battle_units[0].targets[3], no_target);
    EXPECT_EQ(battle_units[0].targets[kick_entry], 12);

    // A man with a pistol (preferred 3), a foe at (10, 2): distance 7, four diagonal steps.
    SetUp();
    add_man(4, 0, 0, 7);
    add_man(16, 10, 2, 0);
    computer_orders(4, 0);
    expect_waypoint_at(4, mode_walk, 4, 4);
    EXPECT_EQ(battle_units[4].targets[0], 16);

    // Already within the preferred distance: distance 2, no movement order.
    SetUp();
    add_man(4, 0, 0, 7);
    add_man(16, 4, 0, 0);
    computer_orders(4, 0);
    EXPECT_EQ(battle_units[4].waypoints[0].mode, waypoint_end);
    EXPECT_EQ(battle_units[4].targets[0], 16);
}

TEST_F(ComputerOrdersTest, AWalkerBesideAnEnemyWalkerSquaresUpIntegrated) {
    ASSERT_FIGHT_IS_REAL();
    // Without weapons the walker would run onto the target's cell; squaring up stops it.
    struct Case {
        int dx, dy;
        bool squares_up;
        u8 heading;
    };
    const Case cases[] = {
        {2, 0, true, 2},     // two columns east on the same row: faces east
        {-3, 1, true, 6},    // three west, one south: west (2 x 1 < 3)
        {-1, -1, true, 7},   // one west, one north: north-west
        {1, 1, true, 3},     // one east, one south: south-east
        {2, 2, false, 255},  // two rows away: keeps running at it
        {4, 0, false, 255},  // four columns away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        SetUp();
        add_walker(0, 0, 0);
        add_walker(12, c.dx, c.dy);
        battle_units[0].facing = 3;
        computer_orders(0, 0);
        const battle_unit& me = battle_units[0];
        if (c.squares_up) {
            EXPECT_EQ(me.waypoints[0].mode, waypoint_end);
            EXPECT_EQ(me.facing, 255);
            EXPECT_EQ(me.heading, c.heading);
        } else {
            expect_waypoint_at(0, mode_run, c.dx, c.dy);
            EXPECT_EQ(me.facing, 3);
            EXPECT_EQ(me.heading, 255);  // the planner leaves the heading as it was
        }
        EXPECT_EQ(me.targets[kick_entry], 12);
    }

    // Armed, every weapon with ammunition is aimed at it too.
    SetUp();
    walker& w = add_walker(0, 0, 0);
    arm_as_varken(w);
    add_walker(12, 2, 0);
    computer_orders(0, 0);
    const battle_unit& me = battle_units[0];
    EXPECT_EQ(me.waypoints[0].mode, waypoint_end);
    EXPECT_EQ(me.heading, 2);
    for (int k = 0; k < target_entries; ++k) {
        EXPECT_EQ(me.targets[k], (k < 3 || k == kick_entry) ? 12 : no_target) << k;
    }
}

}  // namespace
