// The fight phase: dice, target numbers, range bands, sight, damage through armour and structure,
// criticals, wrecks and ejected crews, heat at the end of the phase. Expected values are worked
// out by hand from the rules of the fight; random draws come from a known generator state and
// are peeked through random_byte itself.
#include "combat/fight.h"

#include <gtest/gtest.h>

#include <cstring>

#include "combat/animation.h"
#include "combat/battle.h"
#include "combat/battle_support.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/tables.h"
#include "combat/unit_steps.h"
#include "empty_battle.h"
#include "support/harness.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

constexpr u16 origin_x = 0x0C40;
constexpr u16 origin_y = 0xC040;

// The next n random bytes, leaving the generator where it was.
void peek_random(u8* out, int n) {
    const random_generator_state saved = random_state;
    for (int i = 0; i < n; ++i) out[i] = random_byte();
    random_state = saved;
}

// Advances the generator from its start until the next bytes satisfy `wanted`.
template <typename Pred>
bool find_random_state(int n, Pred wanted) {
    random_state = {4, 3, 2};
    u8 bytes[16];
    for (int i = 0; i < 100000; ++i) {
        peek_random(bytes, n);
        if (wanted(bytes)) return true;
        random_byte();
    }
    return false;
}

// 1 when log_map_change really appends to the log (it belongs to the battle module).
bool map_change_log_is_real() {
    const game_state_record saved = game_state;
    game_state.map_change_next = 0;
    game_state.map_change_log.icon[0] = 0;
    log_map_change(77, origin_x, origin_y);
    const bool real = game_state.map_change_next == 1 && game_state.map_change_log.icon[0] == 77;
    game_state = saved;
    return real;
}

// 1 when unit_distance is the battlefield's real one: (10, 0) cells away is 5.
bool unit_distance_is_real() {
    return unit_distance(static_cast<u16>(origin_x + 10), origin_y) == 5;
}

class FightTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_state = game_state;
        saved_kick = weapon_table[weapon_kick];
        empty_battle();
        for (anim_state_record& a : anim_states) a = anim_state_record{};
        std::memset(moved_cells, 0, sizeof moved_cells);
        std::memset(saved_facing, 0, sizeof saved_facing);
        destroyed_now = 0;
        critical_shown = 0;
        arm_lost = 0;
        combat_messages = 0;
        combat_graphics = 0;
        arena_battle = 0;
        combat_speed = 0;
        hero_alive = 1;
        present_shot_hook = nullptr;
        random_state = {4, 3, 2};
        party_x = origin_x;
        party_y = origin_y;
        update_view_origin();
        std::memset(view_terrain, 0x40, sizeof view_terrain);
        blocking_terrain = 85;
        weapon_table[weapon_kick].damage = 0;
    }
    void TearDown() override {
        game_state = saved_state;
        weapon_table[weapon_kick] = saved_kick;
        combat_messages = 2;
        combat_graphics = 1;
    }
    // A party member on foot in slot p, standing at (dx, dy) cells from the origin.
    void place_man(int unit, int dx, int dy) {
        character& c = unit < 12 ? game_state.party[unit - 4] : game_state.foes[unit - 16];
        c.name = static_cast<s8>(unit < 12 ? unit - 4 : 1);
        c.seat = 8;
        c.body = 10;
        c.health = 100;
        place(unit, dx, dy);
    }
    // A walker of model m in the unit's walker slot.
    void place_walker(int unit, int m, int dx, int dy) {
        copy_walker_model(walker_slot_of_unit(unit), m);
        place(unit, dx, dy);
    }
    void place(int unit, int dx, int dy) {
        battle_unit& u = battle_units[unit];
        u.present = 1;
        u.x = origin_x;
        u.y = origin_y;
        move_position_by(u.x, u.y, dx, dy);
    }

    harness_session session;
    game_state_record saved_state{};
    weapon_record saved_kick{};
};

TEST_F(FightTest, OneDieRejectsSixAndSeven) {
    // A state whose next bytes give 6 and 7 in their low three bits, then 2.
    ASSERT_TRUE(find_random_state(
        3, [](const u8* b) { return (b[0] & 7) == 6 && (b[1] & 7) == 7 && (b[2] & 7) <= 5; }));
    u8 bytes[3];
    peek_random(bytes, 3);
    const random_generator_state start = random_state;
    EXPECT_EQ(roll_1d6(), (bytes[2] & 7) + 1);
    // Exactly three bytes were drawn.
    random_generator_state after = start;
    random_state = start;
    for (int i = 0; i < 3; ++i) random_byte();
    after = random_state;
    random_state = start;
    roll_1d6();
    EXPECT_EQ(random_state.a, after.a);
    EXPECT_EQ(random_state.b, after.b);
    EXPECT_EQ(random_state.c, after.c);
}

TEST_F(FightTest, TwoDiceAreTheSumOfTwoDraws) {
    ASSERT_TRUE(
        find_random_state(2, [](const u8* b) { return (b[0] & 7) <= 5 && (b[1] & 7) <= 5; }));
    u8 bytes[2];
    peek_random(bytes, 2);
    EXPECT_EQ(roll_2d6(), (bytes[0] & 7) + 1 + (bytes[1] & 7) + 1);
}

TEST_F(FightTest, ModifierTables) {
    const int moved[] = {0, 2, 3, 4, 5, 6, 7, 9, 10, 12};
    const int modifier[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(target_movement_modifier(static_cast<u8>(moved[i])), modifier[i]) << moved[i];
    }
    // The number of missing bits among 4, 2 and 1 of a leg nibble.
    EXPECT_EQ(kick_leg_modifier(0x0F), 0);
    EXPECT_EQ(kick_leg_modifier(0x08), 3);
    EXPECT_EQ(kick_leg_modifier(0x0C), 2);
    EXPECT_EQ(kick_leg_modifier(0x0B), 1);
    EXPECT_EQ(kick_leg_modifier(0x01), 2);
}

TEST_F(FightTest, HitLocationRowFromFacing) {
    battle_units[12].facing = 4;            // facing south
    EXPECT_EQ(hit_location_row(12, 4), 2);  // shot from behind
    EXPECT_EQ(hit_location_row(12, 0), 0);  // shot from the front: difference 4
    EXPECT_EQ(hit_location_row(12, 3), 1);  // difference 1
    EXPECT_EQ(hit_location_row(12, 6), 3);  // difference 6
    battle_units[12].facing = 255;
    saved_facing[12] = 2;
    EXPECT_EQ(hit_location_row(12, 255), 1);  // direction 255 counts as 0: difference 2
}

TEST_F(FightTest, WeaponByNumber) {
    copy_walker_model(0, model_varken);
    EXPECT_EQ(weapon_by_number(0, 0), 23);  // left-arm machine gun
    EXPECT_EQ(weapon_by_number(0, 1), 23);  // right-arm machine gun
    EXPECT_EQ(weapon_by_number(0, 2), 16);  // center torso medium laser
    EXPECT_EQ(weapon_by_number(0, 3), 255);
    game_state.walkers[0].ammo[1] = 0;
    EXPECT_EQ(weapon_by_number(0, 1), 255);
    game_state.walkers[0].slots[0] |= 0x80;  // the left-arm gun destroyed
    EXPECT_EQ(weapon_by_number(0, 0), 0x80 | 23);
    // Out-of-range slots and numbers have no weapon.
    EXPECT_EQ(weapon_by_number(9, 0), 255);
    EXPECT_EQ(weapon_by_number(0, 10), 255);
}

TEST_F(FightTest, RangeBandWithField) {
    ASSERT_TRUE(unit_distance_is_real()) << "unit_distance is still a stand-in";
    struct Case {
        int unit;
        int dx, dy;
        u8 weapon;
        int band;
    };
    const Case cases[] = {
        {6, 10, 0, 7, 2},     // man 10 cells east: distance 5; Pistol bands <3/<5/<9: Long
        {6, 10, 0, 8, 0},     // Rifle <7: Short
        {6, 20, 0, 7, 3},     // distance 10: OUT
        {12, 1, 0, 32, 0},    // kick, walker beside: distance 0
        {12, 2, 0, 32, 2},    // kick at distance 1: Long (<2)
        {12, 0, 19, 17, 0},   // walker 19 below, measured 2 cells up: 17 < 18 (LargeLaser)
        {12, 20, 0, 15, 2},   // walker 20 east, measured from 19: 9, SmallLaser <6/<9/<12
        {16, 200, 0, 10, 3},  // SR Missile at 100: no Long band below 93, OUT
        {16, 120, 0, 10, 1},  // SR Missile at 60: Med
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit * 1000 + c.dx * 10 + c.dy);
        place(c.unit, c.dx, c.dy);
        EXPECT_EQ(range_band(c.unit, c.weapon), c.band);
    }
}

TEST_F(FightTest, LineOfSightTracesTiles) {
    const u16 tx = origin_x + 6;  // 6 cells east, view cell (32, 12)
    EXPECT_EQ(line_of_sight(4, 16, tx, origin_y), 1);
    view_terrain[view_cell_tile_index(29, 12)] = 90;
    EXPECT_EQ(line_of_sight(4, 16, tx, origin_y), 0);
    std::memset(view_terrain, 0x40, sizeof view_terrain);
    view_terrain[view_cell_tile_index(32, 12)] = 90;  // the target's own tile counts too
    EXPECT_EQ(line_of_sight(4, 16, tx, origin_y), 0);
    std::memset(view_terrain, 0x40, sizeof view_terrain);
    view_terrain[view_cell_tile_index(26, 12)] = 85;  // standing in a building: sees nothing
    EXPECT_EQ(line_of_sight(4, 16, tx, origin_y), 0);
    arena_battle = 1;  // the arena's stand is always in sight
    EXPECT_EQ(line_of_sight(4, 13, tx, origin_y), 1);
}

TEST_F(FightTest, TargetNumberOfAWalkerShot) {
    place_walker(0, model_varken, 0, 0);
    place_walker(12, model_varken, 3, 0);  // distance 1: Short for the medium laser
    game_state.party[0].name = 0;
    game_state.party[0].skill[3] = 2;  // Gunnery
    game_state.walkers[0].sensor_hits = 1;
    battle_walkers[0].heat = 13;
    battle_units[0].waypoints[0].mode = mode_run;
    moved_cells[12] = 5;
    // 2 (moved 5) + 1 (running) + 4 (Short) + 1 (walker) + 2 (sensors) + 2 (heat 13) - 2 (skill).
    EXPECT_EQ(target_number(0, 12, 16), 10);
    // An enemy walker of a random encounter uses party member 0's skills through pilot 0.
    place_walker(13, model_drik, 3, 3);
    battle_units[13].waypoints[0].mode = mode_jump;
    // 0 + 2 (jumping) + 4 + 1 - 2.
    EXPECT_EQ(target_number(13, 0, 16), 5);
}

TEST_F(FightTest, TargetNumberOfAManAndAKick) {
    place_man(5, 0, 0);
    place_man(16, 1, 0);
    game_state.party[1].skill[1] = 3;  // Pistol
    // No orders -1, Short 4, man 1, skill -3.
    EXPECT_EQ(target_number(5, 16, 7), 1);
    place_walker(1, model_bulwarker, 0, 0);
    place_walker(12, model_varken, 3, 0);
    game_state.walkers[1].pilot = 2;
    game_state.party[2].skill[4] = 1;             // Piloting
    game_state.walkers[1].left_actuators = 0xC8;  // leg actuators and foot gone: 3
    // No orders -1, kick 3 + 0 + 3, walker 1, skill -1.
    EXPECT_EQ(target_number(1, 12, weapon_kick), 5);
}

TEST_F(FightTest, DamageWalksThroughArmourIntoTheNextLocation) {
    place_walker(12, model_varken, 0, 0);
    // 10 on the left arm: armour 4, structure 3 (arm lost, everything in it destroyed), the rest
    // 3 on the left torso's armour of 8.
    damage_walker(12, 17, 10, 16, 0);
    const walker& w = game_state.walkers[4];
    EXPECT_EQ(w.armor[0], 0);
    EXPECT_EQ(w.structure[0], 0);
    EXPECT_EQ(w.armor[1], 5);
    EXPECT_EQ(w.structure[1], 5);
    EXPECT_EQ(arm_lost, 1);
    EXPECT_EQ(w.slots[0], 0x80 | 24);
    EXPECT_EQ(w.left_actuators, 0x0F);
    EXPECT_EQ(w.right_actuators, 0xCF);
    EXPECT_EQ(w.name[0], 'V');
}

TEST_F(FightTest, StructureHitCausesACritical) {
    place_walker(12, model_varken, 0, 0);
    // 2 into the left torso's structure of 5: at least one critical, and its only item, a heat
    // sink, is destroyed.
    damage_walker(12, 29, 2, 16, 0);
    const walker& w = game_state.walkers[4];
    EXPECT_EQ(w.structure[1], 3);
    EXPECT_EQ(w.slots[58 - 51], 0x80 | 34);
    EXPECT_EQ(w.slots[72 - 51], 34);
}

TEST_F(FightTest, RandomItemStartsAtTheDrawnIndex) {
    copy_walker_model(4, model_shadowkin);  // left torso 58-64: 16 16 34 34 34 0 0
    u8 b;
    peek_random(&b, 1);
    destroy_random_item(4, 58, 7);
    const int start = b & 3;
    for (int i = 0; i < 7; ++i) {
        const u8 item = game_state.walkers[4].slots[58 - 51 + i];
        EXPECT_EQ((item & 0x80) != 0, i == start) << i;
    }
    // With only the first item intact the search wraps around to it.
    for (int i = 1; i < 5; ++i) game_state.walkers[4].slots[58 - 51 + i] |= 0x80;
    game_state.walkers[4].slots[58 - 51] = 16;
    destroy_random_item(4, 58, 7);
    EXPECT_EQ(game_state.walkers[4].slots[58 - 51], 0x80 | 16);
}

TEST_F(FightTest, InfernoBurnsForThreePhaseEnds) {
    place_walker(12, model_varken, 0, 0);
    walker& w = game_state.walkers[4];
    // No heat sinks at all, so the heat shows the burning alone.
    w.heat_sinks = 0;
    for (u8& s : w.slots) {
        if (s == 34) s |= 0x80;
    }
    const walker before = w;
    damage_walker(12, 21, 255, weapon_inferno, 0);
    EXPECT_EQ(std::memcmp(&before, &w, sizeof w), 0);  // no damage
    EXPECT_EQ(battle_walkers[4].burning, 3);
    const u8 expected[4] = {6, 12, 18, 18};
    for (u8 heat : expected) {
        end_of_phase();
        EXPECT_EQ(battle_walkers[4].heat, heat);
    }
}

TEST_F(FightTest, HeatAtTheEndOfThePhase) {
    place_walker(0, model_varken, 0, 0);
    // VARKEN: 6 heat sinks plus 4 in its slots.
    battle_walkers[0].heat = 20;
    battle_walkers[0].heat_gained = 6;
    battle_units[0].waypoints[0].mode = mode_run;  // + 2
    game_state.walkers[0].engine_hits = 1;         // + 5
    end_of_phase();
    EXPECT_EQ(battle_walkers[0].heat, 20 + 5 + 2 - 6 - 4 + 6);
    EXPECT_EQ(battle_walkers[0].heat_gained, 0);
    // A jump of 5 cells makes 5; cover on low ground cools by 4; the heat stops at 30.
    battle_units[0].waypoints[0].mode = mode_jump;
    moved_cells[0] = 5;
    battle_units[0].cover = 8;
    battle_units[0].terrain = 15;
    battle_walkers[0].heat_gained = 40;
    end_of_phase();
    EXPECT_EQ(battle_walkers[0].heat, 30);
    battle_walkers[0].heat = 3;
    battle_walkers[0].heat_gained = 0;
    battle_units[0].waypoints[0].mode = waypoint_end;
    end_of_phase();
    EXPECT_EQ(battle_walkers[0].heat, 0);
}

TEST_F(FightTest, OverheatedWalkerDoesNotFire) {
    place_man(4, 0, 0);
    place_walker(0, model_varken, 0, -4);
    place_man(16, 2, -4);
    battle_units[0].targets[2] = 16;  // the medium laser
    battle_walkers[0].heat = 30;
    const u8 ammo_before = game_state.walkers[0].ammo[0];
    battle_units[0].targets[0] = 16;
    fight_phase(0);
    EXPECT_EQ(game_state.foes[0].health, 100);
    EXPECT_EQ(game_state.walkers[0].ammo[0], ammo_before);
    EXPECT_EQ(battle_units[0].targets[2], 16);  // never fired, still aimed
}

TEST_F(FightTest, KickDamageIsTonsOverFiveOnALeg) {
    place_walker(1, model_bulwarker, 0, 0);  // 30 tons: 6
    place_walker(12, model_varken, 3, 0);
    game_state.walkers[1].pilot = 0;
    game_state.party[0].name = 0;
    game_state.party[0].skill[4] = 4;  // target number -1: every roll hits
    u8 b;
    peek_random(&b, 1);
    resolve_shot(1, 12, kick_entry, weapon_kick, 2, 0);
    EXPECT_EQ(weapon_table[weapon_kick].damage, 6);
    const walker& w = game_state.walkers[4];
    const bool right = (b & 8) != 0;
    EXPECT_EQ(w.armor[2], right ? 8 : 2);  // left leg armour 8
    EXPECT_EQ(w.armor[7], right ? 2 : 8);  // right leg armour 8
}

TEST_F(FightTest, ManHitThroughArmour) {
    struct Case {
        u8 weapon;
        int armor, damage;
        int armor_after, health_after;
    };
    const Case cases[] = {
        {7, 10, 20, 0, 90},   // armour 10 takes half: d 10
        {7, 4, 20, 0, 84},    // armour 4 < 10: d 16
        {9, 30, 20, 12, 82},  // four shots: d 10, 5, 2, 1 against armour 20, 15, 13, 12
        {16, 0, 127, 0, 0},   // a walker weapon: 127
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.armor);
        place_man(6, 1, 0);
        game_state.party[2].armor_points = static_cast<s8>(c.armor);
        damage_man(6, c.damage, c.weapon);
        EXPECT_EQ(game_state.party[2].armor_points, c.armor_after);
        EXPECT_EQ(game_state.party[2].health, c.health_after);
    }
}

TEST_F(FightTest, PracticeRaisesTheSkillAfter256Shots) {
    place_man(5, 0, 0);
    place_walker(12, model_varken, 3, 0);  // hand weapons do nothing to a walker
    game_state.party[1].weapon = 7;        // Pistol, class 1
    game_state.party[1].skill[1] = 2;
    game_state.practice_skill[1] = 1;
    game_state.practice_count[1] = 0;
    for (int i = 0; i < 255; ++i) resolve_shot(5, 12, 0, 7, 2, 0);
    EXPECT_EQ(game_state.party[1].skill[1], 2);
    EXPECT_EQ(game_state.practice_count[1], 255);
    resolve_shot(5, 12, 0, 7, 2, 0);
    EXPECT_EQ(game_state.party[1].skill[1], 3);
    EXPECT_EQ(game_state.practice_count[1], 0);
    // Another class starts the count again.
    resolve_shot(5, 12, 0, 8, 2, 0);  // Rifle, class 2
    EXPECT_EQ(game_state.practice_skill[1], 2);
    EXPECT_EQ(game_state.practice_count[1], 0);
    EXPECT_EQ(game_state.walkers[4].armor[0], 4);  // the walker untouched
}

TEST_F(FightTest, WalkerDestroyedEjectsTheCrewWithLog) {
    place_man(4, 5, 5);
    place_walker(1, model_varken, 0, 0);
    battle_units[1].sprite_set = 146;
    game_state.walkers[1].pilot = 2;
    game_state.walkers[1].rider = 3;
    game_state.party[2].name = 2;
    game_state.party[2].seat = 1;
    game_state.party[3].name = 3;
    game_state.party[3].seat = 1;
    place_walker(12, model_varken, 6, 0);
    battle_units[12].targets[0] = 1;
    battle_units[12].targets[2] = 1;
    game_state.map_change_next = 0;
    // 100 on the center torso's structure of 6: the walker is destroyed.
    damage_walker(1, 32, 100, 16, 0);
    show_shot(12, 1, 16, 1);
    EXPECT_EQ(game_state.walkers[1].name[0], 0xFF);
    EXPECT_EQ(battle_walkers[1].wreck_name, 'V');
    EXPECT_EQ(battle_units[1].destroyed, 1);
    EXPECT_EQ(battle_units[1].present, 0);
    EXPECT_FALSE(unit_has_position(1));
    EXPECT_EQ(battle_units[12].targets[0], no_target);
    EXPECT_EQ(battle_units[12].targets[2], no_target);
    // The pilot on the walker's cell, the rider one cell right.
    EXPECT_EQ(game_state.party[2].seat, 8);
    EXPECT_EQ(game_state.party[3].seat, 8);
    EXPECT_EQ(battle_units[6].present, 1);
    EXPECT_EQ(battle_units[6].x, origin_x);
    EXPECT_EQ(battle_units[6].y, origin_y);
    EXPECT_EQ(battle_units[7].present, 1);
    EXPECT_EQ(battle_units[7].x, origin_x + 1);
    EXPECT_EQ(battle_units[7].y, origin_y);
    ASSERT_TRUE(map_change_log_is_real()) << "log_map_change is still a stand-in";
    // The wreck (0x80 + 1 for a walker drawn from sprite set 146) one cell up and left.
    EXPECT_EQ(game_state.map_change_next, 1);
    EXPECT_EQ(game_state.map_change_log.icon[0], 0x81);
    EXPECT_EQ(game_state.map_change_log.sector[0], 0xCC);
    EXPECT_EQ(game_state.map_change_log.x_lo[0], 0x3F);
    EXPECT_EQ(game_state.map_change_log.y_lo[0], 0x3F);
}

TEST_F(FightTest, KilledManLeavesRemainsWithLog) {
    place_man(5, 0, 0);
    place_man(17, 1, 0);
    game_state.foes[1].health = 0;
    battle_units[5].targets[0] = 17;
    game_state.map_change_next = 0;
    resolve_shot(5, 17, 0, 7, 2, 0);  // whatever the roll, a man at health 0 is killed
    EXPECT_EQ(game_state.foes[1].name, -1);
    EXPECT_EQ(battle_units[17].destroyed, 1);
    EXPECT_EQ(battle_units[17].present, 0);
    EXPECT_EQ(battle_units[17].anim_frame, 126);
    EXPECT_FALSE(unit_has_position(17));
    EXPECT_EQ(battle_units[5].targets[0], no_target);
    EXPECT_EQ(hero_alive, 1);
    ASSERT_TRUE(map_change_log_is_real()) << "log_map_change is still a stand-in";
    EXPECT_EQ(game_state.map_change_log.icon[0], 126);
    EXPECT_EQ(game_state.map_change_log.x_lo[0], 0x41);
}

// A member who falls is no walker's pilot or rider any more, in the walkers that are out and the
// parked ones alike: a parked walker taken out later must not name a dead man as its crew.
TEST_F(FightTest, AFallenMemberLeavesHisPlacesInEveryWalker) {
    place_man(6, 0, 0);  // party member 2, on foot
    place_man(17, 1, 0);
    game_state.party[2].health = 0;
    for (walker& w : game_state.walkers) {
        w.name[0] = 0xFF;
        w.pilot = 0xFF;
        w.rider = 0xFF;
    }
    game_state.parked_walkers[0] = 'F';
    game_state.walkers[0].pilot = 2;  // parked with him as its pilot
    game_state.walkers[0].rider = 3;
    game_state.parked_walkers[1] = 'V';
    game_state.walkers[1].rider = 2;
    battle_units[17].targets[0] = 6;
    resolve_shot(17, 6, 0, 7, 2, 0);  // whatever the roll, a man at health 0 is killed
    ASSERT_EQ(game_state.party[2].name, -1);
    EXPECT_EQ(game_state.walkers[0].pilot, 0xFF);
    EXPECT_EQ(game_state.walkers[0].rider, 3);  // the other man keeps his place
    EXPECT_EQ(game_state.walkers[1].rider, 0xFF);
}

TEST_F(FightTest, MovementStepsAndWaypoints) {
    place_man(4, 0, 0);
    battle_units[4].step_queue[0][0] = 1;
    battle_units[4].step_queue[0][1] = 0;
    battle_units[4].step_queue[1][0] = 1;
    battle_units[4].step_queue[1][1] = 0;
    battle_units[4].step_queue[2][0] = 0;  // stands for the rest of the phase
    battle_units[4].step_queue[2][1] = 0;
    battle_units[4].step_queue[3][0] = 1;
    battle_units[4].step_queue[3][1] = 0;
    // The first waypoint lies where the unit ends.
    battle_units[4].waypoints[0] = {mode_walk, 0xCC, 0x42, 0x40};
    battle_units[4].waypoints[1] = {mode_run, 0xCC, 0x50, 0x40};
    fight_phase(0);
    EXPECT_EQ(battle_units[4].x, origin_x + 2);
    EXPECT_EQ(battle_units[4].y, origin_y);
    EXPECT_EQ(moved_cells[4], 2);
    EXPECT_EQ(battle_units[4].steps_taken, 2);
    // The man's walking script east: facing 2, frames 20, 21, ...
    EXPECT_EQ(battle_units[4].facing, 2);
    EXPECT_EQ(battle_units[4].heading, 2);
    EXPECT_EQ(battle_units[4].anim_frame, 21);
    EXPECT_EQ(battle_units[4].waypoints[0].mode, mode_run);
    EXPECT_EQ(battle_units[4].waypoints[0].x_lo, 0x50);
    EXPECT_EQ(battle_units[4].waypoints[1].mode, waypoint_end);
    EXPECT_EQ(party_x, origin_x);
    EXPECT_EQ(party_y, origin_y);
}

TEST_F(FightTest, EndOfPhaseFreesTargets) {
    place_man(4, 0, 0);
    place_man(16, 1, 0);
    battle_units[4].targets[0] = 0x80 | 16;
    battle_units[4].targets[1] = 0x80 | 17;  // not present
    battle_units[4].targets[2] = 0x80 | 77;  // damaged
    end_of_phase();
    EXPECT_EQ(battle_units[4].targets[0], 16);
    EXPECT_EQ(battle_units[4].targets[1], no_target);
    EXPECT_EQ(battle_units[4].targets[2], no_target);
    // Empty foe slots lose their units' positions and get the foe pictures.
    EXPECT_FALSE(unit_has_position(17));
    EXPECT_EQ(battle_units[17].sprite_set, 254);
    EXPECT_TRUE(unit_has_position(16));
}

TEST_F(FightTest, DamagedRecordsDoNotCrash) {
    place_man(4, 0, 0);
    place_man(16, 1, 0);
    game_state.party[0].weapon = 90;  // no such weapon
    battle_units[4].targets[0] = 16;
    place_walker(0, model_varken, 0, -4);
    game_state.walkers[0].pilot = 200;
    game_state.walkers[0].rider = 77;
    game_state.walkers[0].slots[3] = 0x7F;  // an item past the weapons
    battle_units[0].targets[0] = 40;        // no such unit
    fight_phase(0);
    EXPECT_EQ(battle_units[4].targets[0], no_target);
    EXPECT_EQ(battle_units[0].targets[0], no_target);
    walker_destroyed(0);  // the crew bytes are skipped
    EXPECT_EQ(game_state.walkers[0].name[0], 0xFF);
    critical_hits(0, 99);
    destroy_random_item(0, 200, 7);
    EXPECT_EQ(range_band(0, 60), 3);
}

// ---- A shot at a walker, draw by draw

using battle_support::reference_random;

// The walker hit-location table's row 0 (shot from the front), by 2d6 roll 2-12, and the cluster
// table's column for a launcher of 4 missiles, as the description gives them.
constexpr u8 front_locations[11] = {18, 19, 17, 17, 19, 18, 21, 23, 22, 24, 20};
constexpr int cluster_of_4[11] = {1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5};

// Moves the generator on from {4, 3, 2} until the model's draws from it satisfy `wanted`.
template <typename Pred>
bool find_model_state(Pred wanted) {
    random_state = {4, 3, 2};
    for (int i = 0; i < 100000; ++i) {
        if (wanted(reference_random(random_state))) return true;
        random_byte();
    }
    return false;
}

TEST_F(FightTest, AShotAtAWalkerDrawsLocationThenClusterThenTheHitRoll) {
    // The party's walker fires a 5-missile launcher (type 25, cluster column 4, 1 a missile) at
    // an enemy walker 5 cells east that faces it (west): row 0. Target number: no orders -1,
    // Short 4, walker 1, no skill: 4.
    for (const bool hit : {true, false}) {
        SCOPED_TRACE(hit ? "hit" : "miss");
        SetUp();
        place_walker(0, model_varken, 0, 0);
        place_walker(12, model_varken, 5, 0);
        battle_units[12].facing = 6;
        game_state.party[0].name = 0;
        ASSERT_EQ(target_number(0, 12, 25), 4);
        ASSERT_TRUE(find_model_state([hit](reference_random r) {
            const int location = r.two_dice();
            const int cluster = r.two_dice();
            const int roll = r.two_dice();
            // Within the armour of the location (arms hold 4), and the hit roll as wanted.
            return cluster_of_4[cluster - 2] <= 3 && location != 4 && location != 5 &&
                   (roll >= 4) == hit;
        }));
        reference_random model(random_state);
        const u8 location = front_locations[model.two_dice() - 2];
        const int missiles = cluster_of_4[model.two_dice() - 2];
        model.two_dice();
        const walker before = game_state.walkers[4];
        resolve_shot(0, 12, 0, 25, 2, 0);
        const walker& after = game_state.walkers[4];
        for (int l = 0; l < 11; ++l) {
            const int lost = hit && l == location - 17 ? missiles : 0;
            EXPECT_EQ(after.armor[l], before.armor[l] - lost) << "location " << 17 + l;
        }
        EXPECT_EQ(std::memcmp(after.structure, before.structure, sizeof after.structure), 0);
        // Exactly the three rolls were drawn, hit or miss.
        EXPECT_EQ(random_state.a, model.a);
        EXPECT_EQ(random_state.b, model.b);
        EXPECT_EQ(random_state.c, model.c);
    }
}

TEST_F(FightTest, CoverRaisesTheHitRoll) {
    // A hit roll of 5 against target number 4: a man's cover counts half (2 still hits, 4
    // misses), a walker's an eighth (8 still hits, 16 misses).
    struct cover_case {
        bool walker;
        u8 cover;
        bool hits;
    };
    const cover_case cases[] = {{false, 0, true}, {false, 2, true}, {false, 4, false},
                                {true, 0, true},  {true, 8, true},  {true, 16, false}};
    for (const cover_case& c : cases) {
        SCOPED_TRACE(std::string(c.walker ? "walker" : "man") + " cover " +
                     std::to_string(c.cover));
        SetUp();
        if (c.walker) {
            // The party's walker with its medium laser (weapon 2) at a walker 4 cells east.
            place_walker(0, model_varken, 0, 0);
            place_walker(12, model_varken, 4, 0);
            battle_units[12].facing = 6;
            game_state.party[0].name = 0;
            ASSERT_EQ(target_number(0, 12, 16), 4);
            // Location, then the roll.
            ASSERT_TRUE(find_model_state([](reference_random r) {
                r.two_dice();
                return r.two_dice() == 5;
            }));
        } else {
            // A man with a pistol (3 + 2d6) at a soldier 2 cells east: -1 + 4 + 1 = 4.
            place_man(5, 0, 0);
            place_man(16, 2, 0);
            game_state.party[1].weapon = 7;
            ASSERT_EQ(target_number(5, 16, 7), 4);
            // Damage, then the roll.
            ASSERT_TRUE(find_model_state([](reference_random r) {
                r.two_dice();
                return r.two_dice() == 5;
            }));
        }
        const int target = c.walker ? 12 : 16;
        battle_units[target].cover = c.cover;
        const walker walker_before = game_state.walkers[4];
        const s8 health_before = game_state.foes[0].health;
        resolve_shot(c.walker ? 0 : 5, target, c.walker ? 2 : 0, c.walker ? 16 : 7, 2, 0);
        const bool damaged = c.walker ? std::memcmp(&walker_before, &game_state.walkers[4],
                                                    sizeof walker_before) != 0
                                      : game_state.foes[0].health != health_before;
        EXPECT_EQ(damaged, c.hits);
    }
}

// ---- Criticals of the head and the centre torso

TEST_F(FightTest, HeadCriticals) {
    // One critical (2d6 up to 9), then the head's die.
    struct head_case {
        int die;
        const char* what;
    };
    const head_case cases[] = {{1, "life support"}, {2, "sensors"}, {3, "pilot"},
                               {4, "head item"},    {5, "sensors"}, {6, "life support"}};
    for (const head_case& c : cases) {
        SCOPED_TRACE(c.die);
        SetUp();
        copy_walker_model(4, model_varken);
        walker& w = game_state.walkers[4];
        w.slots[85 - 51] = 34;  // a heat sink in the head's slot
        ASSERT_TRUE(find_model_state(
            [&c](reference_random r) { return r.two_dice() <= 9 && r.die() == c.die; }));
        critical_hits(4, 31);
        const std::string what = c.what;
        EXPECT_EQ(w.life_support, what == "life support" ? 255 : 1);
        EXPECT_EQ(w.sensor_hits, what == "sensors" ? 1 : 0);
        EXPECT_EQ(w.structure[3], what == "pilot" ? 0 : 3);
        EXPECT_EQ(destroyed_now, what == "pilot" ? 1 : 0);
        EXPECT_EQ(w.slots[85 - 51], what == "head item" ? (0x80 | 34) : 34);
    }
}

TEST_F(FightTest, CentreTorsoCriticals) {
    // One critical; a first die of 4-6 destroys a centre torso item (the medium laser, the only
    // one); below 4 a second die of 4-6 is an engine hit, below 4 a gyro hit. The third engine
    // hit or the second gyro hit destroys the walker.
    struct torso_case {
        int first, second;
        u8 engine_before, gyro_before;
        bool item;
        u8 engine_after, gyro_after;
        bool destroyed;
    };
    const torso_case cases[] = {
        {4, 0, 0, 0, true, 0, 0, false},  {6, 0, 0, 0, true, 0, 0, false},
        {3, 4, 0, 0, false, 1, 0, false}, {1, 6, 2, 0, false, 3, 0, true},
        {2, 3, 0, 0, false, 0, 1, false}, {3, 1, 0, 1, false, 0, 2, true},
    };
    for (const torso_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
        SetUp();
        copy_walker_model(4, model_varken);
        walker& w = game_state.walkers[4];
        w.engine_hits = c.engine_before;
        w.gyro_hits = c.gyro_before;
        ASSERT_TRUE(find_model_state([&c](reference_random r) {
            if (r.two_dice() > 9 || r.die() != c.first) return false;
            return c.second == 0 || r.die() == c.second;
        }));
        critical_hits(4, 32);
        EXPECT_EQ(w.slots[83 - 51], c.item ? (0x80 | 17) : 17);
        EXPECT_EQ(w.engine_hits, c.engine_after);
        EXPECT_EQ(w.gyro_hits, c.gyro_after);
        EXPECT_EQ(w.structure[4], c.destroyed ? 0 : 6);
        EXPECT_EQ(destroyed_now, c.destroyed ? 1 : 0);
    }
}

// ---- The combat messages

constexpr const char* location_names[8] = {"Left Arm",    "Left Torso",   "Left Leg",
                                           "Head",        "Center Torso", "Right Arm",
                                           "Right Torso", "Right Leg"};

TEST_F(FightTest, TheCombatMessagesNameAttackerWeaponTargetAndResult) {
    // Every shot hits (skills of 4 bring each target number to 0 or below); the walkers'
    // armour is thick enough that nothing more than the hit is told. Walker targets face their
    // attacker, so the hit location comes from row 0 of the table.
    struct message_case {
        const char* what;
        u8 messages;
        int attacker, target;
        u8 type;
        int k;
        const char* told;  // before the result
    };
    const message_case cases[] = {
        {"party walker", 2, 0, 12, 16, 2, "Arlen's Golm uses a Med Laser on an enemy Golm."},
        {"party man", 2, 5, 16, 7, 0, "Mace uses a Pistol on an enemy human."},
        {"enemy walker", 2, 12, 0, 16, 2, "An enemy Golm uses a Med Laser on Arlen's Golm."},
        {"enemy man", 2, 16, 5, 7, 0, "An enemy human uses a Pistol on Mace."},
        {"a kick", 2, 0, 12, weapon_kick, kick_entry, "Arlen's Golm kicks on an enemy Golm."},
        {"brief", 1, 0, 12, 16, 2, "Med Laser"},
        {"brief kick", 1, 0, 12, weapon_kick, kick_entry, "Kick"},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        set_graphics_mode();
        reset_text_state();
        combat_messages = c.messages;
        place_walker(0, model_varken, 0, 0);
        place_walker(12, model_varken, 1, 0);
        battle_units[0].facing = 2;
        battle_units[12].facing = 6;
        for (const int slot : {0, 4}) std::memset(game_state.walkers[slot].armor, 250, 11);
        game_state.party[0].name = 0;  // Arlen pilots the party's walker
        for (s8& skill : game_state.party[0].skill) skill = 4;
        place_man(5, 0, 2);  // Mace
        place_man(16, 1, 2);
        game_state.party[1].weapon = 7;
        game_state.foes[0].weapon = 7;
        for (s8& skill : game_state.party[1].skill) skill = 4;
        for (s8& skill : game_state.foes[0].skill) skill = 4;
        const int direction = battle_units[c.attacker].x < battle_units[c.target].x ? 2 : 6;
        centre_view_on(battle_units[c.attacker].x, battle_units[c.attacker].y);
        ASSERT_LE(target_number(c.attacker, c.target, c.type), 2);

        // The result, from the draws the shot will make.
        reference_random model(random_state);
        std::string result = "Hit!";
        if (is_walker_unit(c.target)) {
            const u8 location = c.type == weapon_kick ? ((model.next() & 8) != 0 ? 24 : 19)
                                                      : front_locations[model.two_dice() - 2];
            result = std::string("Hit ") + location_names[location - 17] + ".";
        }
        resolve_shot(c.attacker, c.target, c.k, c.type, static_cast<u8>(direction), 0);
        EXPECT_EQ(battle_support::window_words(4), std::string(c.told) + " " + result);
        // Party attackers are told in white, enemies in yellow.
        const char first = c.told[0];
        EXPECT_TRUE(
            cell_shows(1, 1, static_cast<u8>(first), is_party_unit(c.attacker) ? 15 : 14, 0));
    }
}

}  // namespace
