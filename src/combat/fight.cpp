/*
 * Plays one phase of combat in up to twelve steps: units on the field move a cell along their
 * planned queues, the view is recentred on the hero, and then each unit may fire one assigned
 * weapon. A shot runs from fight_phase into resolve_shot, which builds the target number, rolls,
 * applies damage and lets show_shot remove the dead and wrecked. Range and sight are measured from
 * the centre of the view, so the view must be centred on the shooter before range_band,
 * line_of_sight or target_number is called. Damage code reports back through file-level flags that
 * resolve_shot and show_shot read and reset. When the hero survives the steps, end_of_phase
 * settles heat, prunes targets and clears the positions of the fallen.
 */
#include "combat/fight.h"

#include <cstdio>
#include <cstring>

#include "combat/animation.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/tables.h"
#include "combat/unit_steps.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

// Cells each unit has moved so far in this phase. It is cleared only at the start of fight_phase,
// because shots read it during the phase and end_of_phase reads it for jump heat.
u8 moved_cells[24];
// Stands in for a unit's facing when that is 255, the value show_shot writes into the attacker's
// record when combat graphics are on.
u8 saved_facing[24];
// Cleared on entry to damage_walker and set there or in critical_hits once the walker cannot
// survive.
u8 destroyed_now;
u8 critical_shown;
// Set when a hit empties an arm's internal location. resolve_shot clears it after each shot, and
// walker_destroyed clears it earlier so that a wreck is not followed by the lost-arm scene.
u8 arm_lost;
// A copy of the view's terrain while it is centred on the hero, taken before the firing loop moves
// the view to the shooters.
u8 hero_view_terrain[24 * 24];
// May be null; otherwise it is called with 0 when the arena's stand is destroyed.
void (*arena_damage_hook)(int amount);

namespace {

// Walker record bytes used by the fight.
constexpr u8 byte_left_actuators = 36;
// In both actuator bytes the high nibble belongs to the arm and the low nibble to the leg, and a
// set bit is a working actuator.
constexpr u8 byte_right_actuators = 37;
// Ten ammunition bytes start here, one for each weapon number 0-9. A byte of 0 means empty and 255
// is not counted down.
constexpr u8 byte_first_ammo = 39;
constexpr u8 byte_first_slot = 51;
constexpr u8 slot_bytes = 35;
constexpr u8 loc_left_arm = 28;
constexpr u8 loc_left_torso = 29;
constexpr u8 loc_left_leg = 30;
constexpr u8 loc_head = 31;
constexpr u8 loc_center_torso = 32;
constexpr u8 loc_right_arm = 33;
constexpr u8 loc_right_torso = 34;
constexpr u8 loc_right_leg = 35;

// The arena's spectator stand is enemy unit 13.
constexpr int arena_stand_unit = 13;
constexpr int flag_arena_exit = 35;

// First critical slot (walker byte) and slot count of internal locations 28-35.
struct slot_range {
    u8 first;
    u8 count;
};
// Indexed by location minus 28, so the ranges do not ascend: location 32 takes entry 4, bytes 83
// and 84. Together the entries cover bytes 51-85 once each, which is the whole slot area.
constexpr slot_range critical_slots[8] = {
    {51, 7},  // Left Arm
    {58, 7},  // Left Torso
    {79, 2},  // Left Leg
    {85, 1},  // Head
    {83, 2},  // Center Torso
    {65, 7},  // Right Arm
    {72, 7},  // Right Torso
    {81, 2},  // Right Leg
};

// A die roll that must find something to damage gives up after this many tries (only a damaged
// record can get near it).
constexpr int max_critical_rolls = 1000;

// The result of the shot being resolved, for show_shot.
int shot_killed_man = -1;
// A unit number, or -1 for none. walker_destroyed sets it from inside the damage code, and
// show_shot acts on it after the shot has been presented.
int shot_wrecked_walker = -1;
int shot_hit = 0;

// Mended [fight-record-bounds]: one line on stderr for damaged records; the same complaint twice in
// a row is written once.
void report(const char* what, int value) {
    static const char* last_what = nullptr;
    static int last_value = 0;
    // The text is compared by address, so a complaint counts as repeated when the same literal
    // arrives again with the same value.
    if (what == last_what && value == last_value) return;
    last_what = what;
    last_value = value;
    std::fprintf(stderr, "combat: %s (%d)\n", what, value);
}

// Views the walker record as raw bytes, so writes here change the same storage as the named
// fields. The byte_ and loc_ constants are offsets into it and depend on the record's layout.
u8* walker_bytes(int slot) {
    return reinterpret_cast<u8*>(&game_state.walkers[slot]);
}

// A first name byte of 0xFF marks an empty slot. walker_destroyed writes it, which also ends the
// damage loop.
bool walker_slot_occupied(int slot) {
    return game_state.walkers[slot].name[0] != 0xFF;
}

// Characters 0-7 are the party and 8-15 the foes; the index is not checked.
character& character_at(int c) {
    return c < 8 ? game_state.party[c] : game_state.foes[c - 8];
}

character& character_of(int unit) {
    return character_at(character_of_unit(unit));
}

bool is_man_unit(int unit) {
    return !is_walker_unit(unit);
}

// Both tests matter during a shot: walker_destroyed clears present at once, while the position
// stays until show_shot has used it.
bool unit_on_field(int unit) {
    return battle_units[unit].present != 0 && unit_has_position(unit);
}

// The name of party member p, or "?" for a damaged index.
const char* party_name(int p) {
    if (p < 0 || p > 7) {
        report("party member index out of range", p);
        return "?";
    }
    // A fallen member's name is -1, so he is reported and shown as "?" too.
    const int n = game_state.party[p].name;
    if (n < 0 || n > 10) {
        report("character name out of range", n);
        return "?";
    }
    return character_names[n];
}

// The pilot of walker slot s as a party index, or -1 when the byte is damaged.
int pilot_of(int slot) {
    const u8 p = game_state.walkers[slot].pilot;
    if (p > 7) {
        report("walker pilot out of range", p);
        return -1;
    }
    return p;
}

// The weapon record's name, at most 10 characters.
void print_weapon_name(u8 type) {
    char name[11];
    // The added terminator lets a name that fills all ten bytes print correctly.
    std::memcpy(name, weapon_table[type].name, 10);
    name[10] = '\0';
    print_combat(name);
}

// A slot byte of 0 is empty, and bit 7 marks a destroyed item whose number is kept in the lower
// bits.
bool intact_item(u8 b) {
    return b != 0 && (b & 0x80) == 0;
}

bool any_intact(const u8* w, slot_range r) {
    for (int i = 0; i < r.count; ++i) {
        if (intact_item(w[r.first + i])) return true;
    }
    return false;
}

// The direction of a one-cell step.
int step_direction(int dx, int dy) {
    // The result indexes the direction tables. A pair that matches none of the eight entries gives
    // -1, which fight_phase reports and skips.
    for (int d = 0; d < 8; ++d) {
        if (direction_dx[d] == dx && direction_dy[d] == dy) return d;
    }
    return -1;
}

void set_text_colour(s16 colour) {
    current_window.text_colour = colour;
}

// Matches bare unit numbers only. An entry already marked as fired differs from them and is
// dropped by end_of_phase, once the mark is stripped and the unit is found absent.
void remove_targets_naming(int unit) {
    for (battle_unit& u : battle_units) {
        for (u8& t : u.targets) {
            if (t == unit) t = no_target;
        }
    }
}

// The attacker and weapon as the messages show them.
void print_shot_message(int attacker, int target, u8 type) {
    if (combat_messages != 0) {
        select_window(4);
        clear_window();
    }
    set_text_colour(is_party_unit(attacker) ? 15 : 14);
    // Setting 0 prints nothing, 2 gives full sentences, and other values give the brief form with
    // just the weapon and the verdict.
    const bool verbose = combat_messages == 2;
    if (verbose) {
        // Unit numbers fall into four bands: 0-3 party walkers, 4-11 party members on foot, 12-15
        // enemy walkers and 16-23 enemy men.
        if (attacker < 4) {
            print_combat(party_name(pilot_of(walker_slot_of_unit(attacker))));
            print_combat("'s Golm ");
        } else if (attacker < 12) {
            print_combat(party_name(attacker - 4));
            print_combat(" uses a ");
        } else if (attacker < 16) {
            print_combat("An enemy ");
            print_combat("Golm ");
        } else {
            print_combat("An enemy ");
            print_combat("human uses a ");
        }
    }
    if (type == weapon_kick) {
        // Faithful [kick-missed-no-space]: the brief message is "Kick" and the verdict follows it
        // at once, so a miss reads "KickMissed!".
        print_combat(verbose ? "kicks" : "Kick");
    } else {
        if (verbose && is_walker_unit(attacker)) print_combat("uses a ");
        print_weapon_name(type);
    }
    if (!verbose) return;
    print_combat(" on ");
    // Tested first because the stand is unit 13 and would otherwise be announced as an enemy Golm.
    if (arena_battle != 0 && target == arena_stand_unit) {
        print_combat("a spectator.");
    } else if (target < 4) {
        print_combat(party_name(pilot_of(walker_slot_of_unit(target))));
        print_combat("'s Golm");
        print_combat(".");
    } else if (target < 12) {
        print_combat(party_name(target - 4));
        print_combat(".");
    } else if (target < 16) {
        print_combat("an enemy ");
        print_combat("Golm.");
    } else {
        print_combat("an enemy ");
        print_combat("human.");
    }
}

void print_hit_colour() {
    print_combat("\r");
    print_combat("\x06\x0d");  // text colour 13
}

bool burns_on_miss(u8 type) {
    return (type >= 16 && type <= 18) || type == weapon_inferno;
}

// The shot at a man: damage, roll against cover and target number, armour and health.
void shoot_man(int target, u8 type, int tn) {
    const weapon_record& w = weapon_table[type];
    battle_unit& t = battle_units[target];
    // A weapon without bit 7 in its shots byte does a flat 127 to a man, the largest value his
    // signed health byte can hold.
    int d = 127;
    if ((w.shots & 0x80) != 0) {
        // The damage byte packs dice: the high nibble is the number of six-sided dice and the low
        // nibble a bonus. 0x23 gives 2d6 + 3, so 5 to 15. Only a total of 0 is raised to 1.
        d = w.damage & 0x0F;
        for (int i = 0; i < (w.damage >> 4); ++i) d += roll_1d6();
        if (d < 1) d = 1;
    }
    // The damage dice are thrown before this roll and are spent even on a miss; reordering them
    // would change what every later roll draws.
    const int roll = roll_2d6();
    // Half the cover is added to the target number: with tn 7 and cover 4 the roll must reach 9.
    if (roll < t.cover / 2 + tn) {
        print_combat("Missed!");
        // A miss can start a fire only with one of the burning weapon types, and only if the
        // target has cover on terrain 16-63.
        if (t.cover != 0 && burns_on_miss(type) && t.terrain >= 16 && t.terrain <= 63) {
            fire_on_miss(target, -1, 0);
        }
    } else {
        shot_hit = 1;
        print_hit_colour();
        print_combat("Hit!");
        damage_man(target, d, type);
    }
    // damage_man stops health at 0, so testing for equality is enough.
    if (character_of(target).health == 0) shot_killed_man = target;
}

// The shot at a walker: location, damage with missile clusters, roll, and the damage itself.
void shoot_walker(int target, u8 type, u8 direction, int tn, int mission) {
    const weapon_record& w = weapon_table[type];
    battle_unit& t = battle_units[target];
    u8 location = 0;
    if (type == weapon_kick) {
        // A kick does not use the location table; one random bit chooses evenly between two
        // locations.
        location = (random_byte() & 8) != 0 ? 24 : 19;
    } else {
        const int roll = roll_2d6();
        // The roll of 2-12 becomes column 0-10, and the row depends on the side from which the
        // shot arrives.
        location = hit_location_table[hit_location_row(target, direction)][roll - 2];
    }
    if ((w.shots & 0x80) != 0) return;  // hand weapons do nothing to a walker
    int z = w.damage;
    // For 2 to 8 shots a second roll finds how many count. Six shots and a roll of 7 read row 5,
    // column 4; an entry of 4 there with damage 2 gives 8, all of it applied to one location.
    if (w.shots >= 2 && w.shots <= 8) z *= cluster_table[roll_2d6() - 2][w.shots - 2];
    const int roll = roll_2d6();
    // Cover helps a walker a quarter as much as a man: cover 16 adds 2 here but 8 in shoot_man.
    if (roll < t.cover / 8 + tn) {
        print_combat("Missed!");
        if (t.cover != 0 && burns_on_miss(type) && t.terrain >= 16 && t.terrain <= 63) {
            fire_on_miss(target, 0, -1);
        }
        if (t.terrain_above >= blocking_terrain) {
            // A hole knocked into the building above the walker's top row.
            u16 x = t.x;
            u16 y = t.y;
            move_position_by(x, y, 0, -(t.odd_row + 1));
            log_map_change(mark_hole, x, y);
        }
        return;
    }
    shot_hit = 1;
    print_hit_colour();
    print_combat("Hit ");
    print_combat(location_name(location));
    print_combat(".");
    damage_walker(target, location, z, type, mission);
}

}  // namespace

// Draws 0-7 and throws 6 and 7 away, so the six faces stay equally likely. A rejected draw uses up
// a random byte.
int roll_1d6() {
    for (;;) {
        const int v = random_byte() & 7;
        if (v <= 5) return v + 1;
    }
}

int roll_2d6() {
    const int a = roll_1d6();
    return a + roll_1d6();
}

// Seats 0-3 are walkers and equal the walker's unit number; seat 8 means on foot, which is unit 4.
// walker_destroyed sets seat 8 on ejecting, so the next call follows the hero out of his wreck.
int hero_unit() {
    const int seat = game_state.party[0].seat;
    if (seat >= 0 && seat < 4) return seat;
    if (seat != 8) report("hero's seat out of range", seat);
    return 4;
}

void print_combat(const char* text) {
    if (combat_messages != 0) print_text(text);
}

// Speed 5 waits for a key and 0 does not wait; speed 3 waits 36 ticks.
void combat_pause() {
    if (combat_speed == 5) {
        read_key();
    } else if (combat_speed > 0) {
        wait_ticks(static_cast<u16>(combat_speed * 12));
    }
}

// Adds 1 for each of bits 0, 1 and 2 that is missing from the leg's nibble: 0x0F gives 0 and 0x08
// gives 3. Bit 3 is not counted because fight_phase refuses the kick unless both legs have it.
int kick_leg_modifier(u8 n) {
    return ((n & 2) != 0 ? 0 : 1) + ((n & 4) != 0 ? 0 : 1) - (n & 1) + 1;
}

// The count is of cells moved so far, so the same target grows harder to hit as the phase goes on.
// Five cells give 2.
int target_movement_modifier(u8 moved) {
    if (moved <= 2) return 0;
    if (moved <= 4) return 1;
    if (moved <= 6) return 2;
    if (moved <= 9) return 3;
    return 4;
}

int hit_location_row(int target, u8 direction) {
    u8 facing = battle_units[target].facing;
    if (facing == 255) facing = saved_facing[target];
    const int d = direction == 255 ? 0 : direction;
    // The direction runs from attacker to target, so a difference of 0 is a shot from behind (row
    // 2) and 4 is head-on (row 0). A target facing 1 and shot along direction 6 gives (1 - 6) & 7
    // = 3, also row 0. Rows 1 and 3 are the two sides.
    switch ((facing - d) & 7) {
        case 0:
            return 2;
        case 1:
        case 2:
            return 1;
        case 3:
        case 4:
        case 5:
            return 0;
        default:
            return 3;
    }
}

// Finds weapon k by counting weapon items through the slots in order. The result is 255 for no
// such weapon or no ammunition. Callers must also test bit 7 before using it as a table index,
// since it marks a destroyed weapon.
u8 weapon_by_number(int walker_slot, int k) {
    // Mended [ten-weapons]: ammunition bytes exist for weapons 0-9 only: a damaged record with more
    // weapons gets no eleventh (its "ammunition" would be the walking points).
    if (walker_slot < 0 || walker_slot > 7 || k < 0 || k > 9) return 255;
    const u8* w = walker_bytes(walker_slot);
    int n = 0;
    for (int i = 0; i < slot_bytes; ++i) {
        const u8 b = w[byte_first_slot + i];
        // Ignoring bit 7, weapons are the items 16 to 32, which become types 15 to 31.
        if ((b & 0x70) == 0 || (b & 0x7F) > 32) continue;
        // Destroyed weapons are counted as well, so losing one does not shift the others away from
        // their target entries and ammunition bytes.
        if (n++ != k) continue;
        if (w[byte_first_ammo + k] == 0) return 255;
        return static_cast<u8>(b - 1);  // a destroyed weapon keeps bit 7
    }
    return 255;
}

// Returns 0 short, 1 medium, 2 long and 3 out of range, measured from party_x and party_y rather
// than from a unit argument. Invalid targets and types count as out of range.
int range_band(int target, int weapon_type) {
    if (target < 0 || target >= battle_unit_count || weapon_type < 0 ||
        weapon_type >= weapon_type_count) {
        return 3;
    }
    const battle_unit& t = battle_units[target];
    u16 x = t.x;
    u16 y = t.y;
    if (is_walker_unit(target) && unit_distance(x, y) > 3) {
        // A walker is measured from its nearer edge.
        if (linear_x(x) != linear_x(party_x)) {
            move_position_by(x, y, linear_x(x) > linear_x(party_x) ? -1 : 1, 0);
        }
        // Only a target at a larger y is shifted, two rows towards the shooter; one at a smaller y
        // is measured from its own row.
        if (linear_y(party_y) < linear_y(y)) move_position_by(x, y, 0, -2);
    }
    const int d = unit_distance(x, y);
    // Faithful [kick-range-long]: the kick's bounds are 1, 1 and 2 and are not tripled, so a walker
    // kicked from the next cell (distance 1) is in the Long band.
    const weapon_record& w = weapon_table[weapon_type];
    // One byte holds both bounds, short in the top three bits and medium in the low five. 0x46
    // gives 2 and 6, tripled to 6 and 18 for weapons other than hand weapons and the kick, so
    // distance 5 is short and 6 is medium. The long bound is not tripled.
    int short_bound = w.range >> 5;
    int medium_bound = w.range & 0x1F;
    if ((w.shots & 0x80) == 0 && weapon_type != weapon_kick) {
        short_bound *= 3;
        medium_bound *= 3;
    }
    if (d < short_bound) return 0;
    if (d < medium_bound) return 1;
    if (d < w.long_range) return 2;
    return 3;
}

// Walks cell by cell from the shooter to the target and returns 0 at the first blocking cell. It
// starts at view cell (26, 12), so the view must be centred on the shooter; k and r then follow x
// and y through the view.
int line_of_sight(int attacker, int target, u16 target_x, u16 target_y) {
    (void)attacker;
    if (arena_battle != 0 && target == arena_stand_unit) return 1;
    if (view_cell_tile(26, 12) >= blocking_terrain) return 0;
    u16 x = party_x;
    u16 y = party_y;
    int k = 26;
    int r = 12;
    u8 dir = direction_to(x, y, target_x, target_y);
    if (dir == 255) return 1;
    // Mended [sight-trace-bound]: the trace can never need more steps than the view is wide and
    // high; a world edge that stops it ends the trace without sight.
    for (int guard = 0; guard < 64; ++guard) {
        const u8 wanted = direction_to(x, y, target_x, target_y);
        if (wanted == 255) return 1;
        // Turns one eighth at a time towards the wanted direction, the shorter way round: from 1
        // to 7 the difference is 6, so the step turns back to 0. A difference of 4 turns forwards.
        if (wanted != dir) dir = static_cast<u8>((dir + (((wanted - dir) & 7) <= 4 ? 1 : 7)) & 7);
        const u16 ox = x;
        const u16 oy = y;
        move_position_by(x, y, direction_dx[dir], direction_dy[dir]);
        if (x == ox && y == oy) return 0;
        k += direction_dx[dir];
        r += direction_dy[dir];
        // Tested before arrival, so a target whose own cell is blocking is not seen.
        if (view_cell_tile(k, r) >= blocking_terrain) return 0;
        if (x == target_x && y == target_y) return 1;
    }
    return 0;
}

// Builds the number that two dice must reach, before cover is added; lower is easier. A man who
// stands still and fires at medium range at a target that has moved 5 cells needs 2 - 1 + 6 + 1 =
// 8, less his skill.
int target_number(int attacker, int target, u8 weapon_type) {
    const weapon_record& w = weapon_table[weapon_type];
    int tn = target_movement_modifier(moved_cells[target]);
    const u8 mode = battle_units[attacker].waypoints[0].mode;
    // A unit with no waypoint left gets 1 off for standing; otherwise its movement mode's own
    // number is added.
    tn += mode == waypoint_end ? -1 : mode;
    if (weapon_type == weapon_kick && is_walker_unit(attacker)) {
        const u8* wb = walker_bytes(walker_slot_of_unit(attacker));
        // The leg modifiers plus 3 replace the range part for a kick, so two whole legs cost 3 in
        // all.
        tn += kick_leg_modifier(wb[byte_left_actuators] & 0x0F) +
              kick_leg_modifier(wb[byte_right_actuators] & 0x0F) + 3;
    } else {
        tn += 2 * range_band(target, weapon_type) + 4;
    }
    int skilled = -1;
    if (is_walker_unit(attacker)) {
        const int slot = walker_slot_of_unit(attacker);
        const walker& a = game_state.walkers[slot];
        const u8 heat = battle_walkers[slot].heat;
        tn += 1;
        if (a.sensor_hits != 0) tn += 2;
        // Each comparison adds 1 when true: heat 18 adds 3. Heat gained in this phase is held
        // apart and does not count yet.
        tn += (heat >= 8) + (heat >= 13) + (heat >= 17) + (heat >= 24);
        // The pilot's skills; the enemies of a random encounter carry pilot 0 from the model
        // table, so they use party member 0's.
        const int p = pilot_of(slot);
        if (p >= 0) skilled = p;
    } else {
        tn += 1;
        skilled = character_of_unit(attacker);
    }
    // The skill array has no entry for classes of 7 and above, so those shots get no reduction.
    if (skilled >= 0 && w.skill_class < 7) tn -= character_at(skilled).skill[w.skill_class];
    return tn;
}

void damage_man(int target, int d, u8 weapon_type) {
    character& c = character_of(target);
    const int shots = weapon_table[weapon_type].shots & 0x7F;
    // The damage left after armour carries into the next shot. With d 10, armour 8, health 20 and
    // two shots, the first leaves armour 3 and health 15 with d now 5; the second takes armour to
    // 1 and health to 13 with d 2. Armour below half of d is used up whole and takes only its own
    // points off.
    for (int i = 0; i < shots; ++i) {
        int a = c.armor_points;
        if (a > 0) {
            if (a < d / 2) {
                d -= a;
                a = 0;
            } else {
                a -= d / 2;
                d /= 2;
            }
            c.armor_points = static_cast<s8>(a);
        }
        int h = c.health - d;
        if (h < 0) h = 0;
        c.health = static_cast<s8>(h);
    }
}

// Pours z points into a location and passes any excess on to the next one until it is absorbed or
// no location is left. Locations 28-35 are internal, and reaching one calls critical_hits, which
// must see the reduced value.
void damage_walker(int target, u8 location, int z, u8 weapon_type, int mission) {
    const int slot = walker_slot_of_unit(target);
    u8* w = walker_bytes(slot);
    u8 l = location;
    destroyed_now = 0;
    while (z > 0 && walker_slot_occupied(slot)) {
        if (l < 17 || l > 35) {
            report("hit location out of range", l);
            break;
        }
        // This weapon takes no points off. It adds 6 heat in each of the next three end_of_phase
        // calls, and a new hit restarts the count at 3.
        if (weapon_type == weapon_inferno) {
            battle_walkers[slot].burning = 3;
            break;
        }
        const int v = w[l];
        // Strictly greater: 10 points on a location of 4 pass 6 on, while 4 points empty it and
        // stop there through the other branch.
        if (z > v) {
            z -= v;
            w[l] = 0;
            // An arm that was already at 0 is passed through without being reported as lost again.
            if (v != 0 && (l == loc_left_arm || l == loc_right_arm)) arm_lost = 1;
            if (l >= loc_left_arm) critical_hits(slot, l);
            l = transfer_location(l);
            // A transfer to 0 means there is nowhere left for the damage to go, so the walker is
            // gone.
            if (l == 0) destroyed_now = 1;
            if (destroyed_now != 0) {
                walker_destroyed(target);
                break;
            }
        } else {
            w[l] = static_cast<u8>(v - z);
            if (z == v && (l == loc_left_arm || l == loc_right_arm)) arm_lost = 1;
            if (l >= loc_left_arm) critical_hits(slot, l);
            // critical_hits may itself have set the head or centre torso to 0, so the byte is read
            // again after the call.
            if ((l == loc_head || l == loc_center_torso) && w[l] == 0) {
                walker_destroyed(target);
                if (target == 0 && mission != 0) stop_all_moves();
            }
            break;
        }
    }
}

void destroy_random_item(int walker_slot, int first_slot, int count) {
    if (walker_slot < 0 || walker_slot > 7 || first_slot < byte_first_slot || count < 1 ||
        first_slot + count > byte_first_slot + slot_bytes) {
        return;
    }
    u8* w = walker_bytes(walker_slot);
    // Without an intact item the search below would never end.
    if (!any_intact(w, {static_cast<u8>(first_slot), static_cast<u8>(count)})) return;
    // The search starts at offset 0-3 and walks upwards, wrapping at count, to the first intact
    // item. With two slots a draw of 3 starts again at 0.
    int i = random_byte() & 3;
    for (;;) {
        if (i >= count) i = 0;
        if (intact_item(w[first_slot + i])) {
            w[first_slot + i] |= 0x80;
            return;
        }
        ++i;
    }
}

void critical_hits(int walker_slot, u8 location) {
    if (walker_slot < 0 || walker_slot > 7 || location < loc_left_arm || location > loc_right_leg) {
        report("critical hit location out of range", location);
        return;
    }
    walker& wr = game_state.walkers[walker_slot];
    u8* w = walker_bytes(walker_slot);
    const slot_range slots = critical_slots[location - loc_left_arm];
    const int n = roll_2d6();
    // A roll of 2-9 gives one critical, 10 or 11 two, and 12 three.
    int criticals = n <= 9 ? 1 : (n <= 11 ? 2 : 3);
    if (combat_messages != 0) {
        select_window(4);
        print_text("\rCritical!");
        critical_shown = 1;
    }

    const bool arm = location == loc_left_arm || location == loc_right_arm;
    const bool leg = location == loc_left_leg || location == loc_right_leg;
    const u8 actuator_byte = (location == loc_left_arm || location == loc_left_leg)
                                 ? byte_left_actuators
                                 : byte_right_actuators;
    if (w[location] == 0) {
        // The location is gone: everything in it is destroyed.
        for (int i = 0; i < slots.count; ++i) {
            // Empty slots stay 0, so they are not mistaken for destroyed items.
            if (w[slots.first + i] != 0) w[slots.first + i] |= 0x80;
        }
        // Only the lost limb's nibble is cleared; the other limb on that side shares the byte and
        // keeps its actuators.
        if (arm) w[actuator_byte] &= 0x0F;
        if (leg) w[actuator_byte] &= 0xF0;
        return;
    }

    for (int tries = 0; criticals > 0 && tries < max_critical_rolls; ++tries) {
        if (arm || leg) {
            const u8 nibble = arm ? (w[actuator_byte] >> 4) : (w[actuator_byte] & 0x0F);
            // Once the limb has no actuator and no intact item, the remaining criticals are
            // dropped.
            if (nibble == 0 && !any_intact(w, slots)) break;
            const int r = roll_1d6();
            if (r >= 3 && nibble != 0) {
                // Rolls of 3 to 6 pick bits 3 down to 0 of the nibble: a 5 is 0x02 for a leg and
                // 0x20 for an arm. A bit that is already clear costs nothing and the die is rolled
                // again.
                const u8 bit = static_cast<u8>((0x08 >> (r - 3)) << (arm ? 4 : 0));
                if ((w[actuator_byte] & bit) != 0) {
                    w[actuator_byte] &= static_cast<u8>(~bit);
                    --criticals;
                }
            } else if (any_intact(w, slots)) {
                destroy_random_item(walker_slot, slots.first, slots.count);
                --criticals;
            }
        } else if (location == loc_left_torso || location == loc_right_torso) {
            if (!any_intact(w, slots)) break;
            destroy_random_item(walker_slot, slots.first, slots.count);
            --criticals;
        } else if (location == loc_head) {
            const int r = roll_1d6();
            if (r == 1 || r == 6) {
                // Faithful [life-support-recurs]: the life support takes 255 and, not being 0, can
                // be struck again.
                if (wr.life_support != 0) {
                    wr.life_support = 255;
                    --criticals;
                }
            } else if (r == 2 || r == 5) {
                if (wr.sensor_hits < 2) {
                    ++wr.sensor_hits;
                    --criticals;
                }
            } else if (r == 3) {
                // The pilot is killed.
                w[loc_head] = 0;
                destroyed_now = 1;
                break;
            } else if (intact_item(w[slots.first])) {
                w[slots.first] |= 0x80;
                --criticals;
            }
        } else {  // center torso
            // Half the rolls go to the slots, and the rest split evenly between engine and gyro.
            // Engine hits also add 5 heat each at the end of every phase.
            if (roll_1d6() >= 4) {
                if (any_intact(w, slots)) {
                    destroy_random_item(walker_slot, slots.first, slots.count);
                    --criticals;
                }
            } else {
                if (roll_1d6() >= 4) {
                    ++wr.engine_hits;
                } else {
                    ++wr.gyro_hits;
                }
                --criticals;
                // Three engine hits or two gyro hits finish the walker; emptying the centre torso
                // passes that on to damage_walker.
                if (wr.engine_hits >= 3 || wr.gyro_hits >= 2) {
                    w[loc_center_torso] = 0;
                    destroyed_now = 1;
                    break;
                }
            }
        }
    }
}

// Takes the walker out of play and puts its crew on foot. The map mark and the clearing of the
// position wait for show_shot, which still needs the coordinates.
void walker_destroyed(int unit) {
    if (unit < 0 || unit >= battle_unit_count || !is_walker_unit(unit)) return;
    battle_unit& u = battle_units[unit];
    const int slot = walker_slot_of_unit(unit);
    walker& w = game_state.walkers[slot];
    u.present = 0;
    u.destroyed = 1;
    remove_targets_naming(unit);
    // The first name byte is saved before the next line overwrites it with the empty-slot mark.
    battle_walkers[slot].wreck_name = w.name[0];
    w.name[0] = 0xFF;
    shot_wrecked_walker = unit;
    const bool stand = arena_battle != 0 && unit == arena_stand_unit;
    // When unit 12 falls in the arena, the stand is withdrawn with it, and without setting off
    // arena_event.
    if (arena_battle != 0 && unit == 12) {
        game_state.walkers[5].name[0] = 0xFF;
        battle_units[arena_stand_unit].present = 0;
        clear_unit_position(arena_stand_unit);
    }
    if (stand && arena_damage_hook != nullptr) arena_damage_hook(0);
    critical_shown = 0;
    arm_lost = 0;
    select_window(4);
    set_text_colour_highlight();
    if (!stand) print_combat("\rGolm is destroyed!");
    if (unit < 4) {
        print_text("\rMen eject!");
        const u8 crew[2] = {w.pilot, w.rider};
        for (int i = 0; i < 2; ++i) {
            // 255 is an empty seat, not a damaged one, so it is passed over silently.
            if (crew[i] == 255) continue;
            if (crew[i] > 7) {
                report("walker crew member out of range", crew[i]);
                continue;
            }
            game_state.party[crew[i]].seat = 8;
            battle_unit& man = battle_units[crew[i] + 4];
            man.present = 1;
            man.x = u.x;
            man.y = u.y;
            // The rider lands one cell beside the pilot so that the two do not start on the same
            // cell.
            if (i == 1) move_position_by(man.x, man.y, 1, 0);
        }
        if (combat_speed < 5 && combat_speed > 0) wait_ticks(static_cast<u16>(combat_speed * 12));
    }
    set_text_colour(15);
}

void fire_on_miss(int unit, int dx, int dy) {
    const int roll = roll_2d6();
    // Fire starts on 2-4 or 10-12, which is 12 of the 36 combinations, or one miss in three.
    if (roll >= 5 && roll <= 9) return;
    u16 x = battle_units[unit].x;
    u16 y = battle_units[unit].y;
    move_position_by(x, y, dx, dy);
    log_map_change(mark_fire, x, y);
}

void stop_all_moves() {
    // Left to us: the walker of the mission's leader is gone, so nobody makes a further planned
    // step in this phase.
    for (battle_unit& u : battle_units) {
        for (auto& step : u.step_queue) {
            step[0] = step_end;
            step[1] = step_end;
        }
    }
}

void arena_event() {
    open_message_window();
    sound_effect(7);
    print_and_pause("Your 'Golm has destroyed part of the Arena!");
    read_key();
    centre_view_on(battle_units[0].x, battle_units[0].y);
    draw_battlefield();
    show_map_view();
    open_message_window();
    print_and_pause("Some Voskar Bulwarkers have been dispatched to kill you!");
    read_key();
    // Walker slots 6 and 7 belong to units 14 and 15, so the models are filled in before those
    // units are made present.
    copy_walker_model(6, model_bulwarker);
    copy_walker_model(7, model_bulwarker);
    for (int unit = 14; unit <= 15; ++unit) {
        battle_unit& u = battle_units[unit];
        u.present = 1;
        u.x = 0x097D;
        u.y = unit == 14 ? 0x8030 : 0x8070;
        u.anim_frame = 0;
        u.sprite_set = 0;
        start_animation(unit, nullptr);  // standing: the frame stays
        u.facing = unit == 14 ? 4 : 0;
        u.heading = u.facing;
    }
    // From here on unit 13 is no longer treated as the stand, and the fight goes on as an ordinary
    // one.
    arena_battle = 0;
    game_state.flags[flag_arena_exit] = 1;
    select_window(4);
}

// Presents the shot first and then removes whoever fell, so the presentation hook still finds the
// target in place.
void show_shot(int attacker, int target, u8 weapon_type, int hit) {
    if (combat_graphics != 0 && hero_alive != 0 && present_shot_hook != nullptr) {
        present_shot_hook(attacker, target, weapon_type, hit);
    }
    if (shot_killed_man >= 0) {
        const int man = shot_killed_man;
        battle_unit& u = battle_units[man];
        print_combat("\rKilled him!");
        u.destroyed = 1;
        u.present = 0;
        u.anim_frame = 126;
        u.sprite_set = 0;
        // The name -1 marks the character as dead; end_of_phase looks for it.
        character_of(man).name = -1;
        if (man >= unit_party_on_foot && man < unit_enemy_walkers)
            forget_fallen_member(man - unit_party_on_foot);
        log_map_change(mark_remains, u.x, u.y);
        remove_targets_naming(man);
        // The death of either of the first two party members on foot ends the fight: fight_phase
        // stops its loops and skips end_of_phase.
        if (man == 4 || man == 5) hero_alive = 0;
        clear_unit_position(man);
    }
    if (shot_wrecked_walker >= 0) {
        const int wreck = shot_wrecked_walker;
        battle_unit& u = battle_units[wreck];
        if (arena_battle != 0 && wreck == arena_stand_unit) {
            arena_event();
        } else {
            u16 x = u.x;
            u16 y = u.y;
            move_position_by(x, y, -1, -1);
            log_map_change(static_cast<u8>(mark_wreck + (u.sprite_set != 0 ? 1 : 0)), x, y);
            sound_effect(8);
        }
        clear_unit_position(wreck);
        u.present = 0;
    }
    if (combat_graphics != 0 && attacker >= 0 && attacker < battle_unit_count) {
        // The value 255 also makes the next step restart the walking animation, since it matches
        // no direction.
        battle_units[attacker].facing = 255;
    }
    shot_killed_man = -1;
    shot_wrecked_walker = -1;
}

// Resolves one shot that has already passed the range and sight tests. k is the target entry and
// doubles as the ammunition index; direction runs from attacker to target and matters only against
// a walker.
void resolve_shot(int attacker, int target, int k, u8 weapon_type, u8 direction, int mission) {
    const weapon_record& w = weapon_table[weapon_type];
    shot_killed_man = -1;
    shot_wrecked_walker = -1;
    shot_hit = 0;

    // Faithful [practice-256-shots]: a party member on foot who keeps using one class of weapon
    // gets better at it, but only when his count of such shots wraps past 255.
    if (attacker >= 4 && attacker < 12) {
        const int p = attacker - 4;
        const u8 s = w.skill_class;
        if (game_state.practice_skill[p] == s) {
            game_state.practice_count[p] = static_cast<u8>(game_state.practice_count[p] + 1);
            if (game_state.practice_count[p] == 0 && s < 7 && game_state.party[p].skill[s] < 4) {
                ++game_state.party[p].skill[s];
            }
        } else {
            game_state.practice_skill[p] = s;
            game_state.practice_count[p] = 0;
        }
    }

    if (is_walker_unit(attacker)) {
        walker& a = game_state.walkers[walker_slot_of_unit(attacker)];
        // Only entries 0-9 have an ammunition byte. weapon_by_number has already refused a weapon
        // at 0, so the count cannot wrap.
        if (k < 10 && a.ammo[k] != 255) --a.ammo[k];
        // Kick damage depends on the attacker, so the shared table entry is rewritten before the
        // shot reads it: 55 tons gives 11.
        if (weapon_type == weapon_kick)
            weapon_table[weapon_kick].damage = static_cast<u8>(a.tons / 5);
    }

    const int tn = target_number(attacker, target, weapon_type);
    if (is_walker_unit(attacker)) {
        walker_battle& b = battle_walkers[walker_slot_of_unit(attacker)];
        // The low nibble of the heat byte is the weapon's heat. It collects here, capped at 255 to
        // fit the byte, and joins the walker's heat in end_of_phase.
        const int gained = b.heat_gained + (w.heat & 0x0F);
        b.heat_gained = static_cast<u8>(gained > 255 ? 255 : gained);
    }

    print_shot_message(attacker, target, weapon_type);

    if (is_man_unit(target)) {
        shoot_man(target, weapon_type, tn);
    } else {
        shoot_walker(target, weapon_type, direction, tn, mission);
    }

    show_shot(attacker, target, weapon_type, shot_hit);
    // A cut-scene offered here draws its outtake chance (with combat graphics on): the fight's
    // later dice follow from that draw.
    if (arm_lost != 0) {
        critical_shown = 0;
        if (combat_graphics != 0 && !(arena_battle != 0 && target == arena_stand_unit)) {
            play_animation(16, 0);
        }
    } else if (critical_shown != 0 && is_walker_unit(target) && target == hero_unit() &&
               combat_graphics != 0) {
        // Faithful [critical-scene-flag-lingers]: only a lost arm or a destroyed walker clears
        // critical_shown, so after a critical any later shot at the hero's walker, hit or not,
        // is followed by this cut-scene.
        play_animation(5, 0);
    }
    combat_pause();
    arm_lost = 0;
}

void end_of_phase() {
    for (battle_unit& u : battle_units) {
        for (u8& t : u.targets) {
            if (t == no_target) continue;
            // Removing the fired mark lets a weapon keep its target for the next phase, provided
            // the target is still present.
            t &= 0x7F;
            if (t >= battle_unit_count || battle_units[t].present == 0) t = no_target;
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int slot : {i, i + 4}) {
            if (!walker_slot_occupied(slot)) continue;
            const walker& w = game_state.walkers[slot];
            const battle_unit& u = battle_units[unit_of_walker_slot(slot)];
            walker_battle& b = battle_walkers[slot];
            const u8 mode = u.waypoints[0].mode;
            // Movement heat is the mode's number plus 1, or 0 without a waypoint; a jump costs the
            // cells moved, with a minimum of 3.
            int h = mode == waypoint_end ? 0 : mode + 1;
            if (mode == mode_jump) {
                const int moved = moved_cells[unit_of_walker_slot(slot)];
                h = moved > 3 ? moved : 3;
            }
            int sinks = 0;
            for (u8 item : w.slots) {
                // A destroyed heat sink carries bit 7, no longer equals the item number and stops
                // cooling.
                if (item == item_heat_sink) ++sinks;
            }
            // With heat 10, one engine hit, no movement, 10 built-in and 2 slotted sinks and 9
            // gained, this gives 10 + 5 + 0 - 10 - 2 + 9 = 12. Burning would make it 18.
            int heat = b.heat + 5 * w.engine_hits + h - w.heat_sinks - sinks + b.heat_gained;
            if (b.burning != 0) {
                heat += 6;
                --b.burning;
            }
            if (u.cover != 0 && u.terrain < 16) heat -= 4;
            if (heat < 0) heat = 0;
            // The cap of 30 is also the level at which fight_phase stops a walker from firing.
            if (heat > 30) heat = 30;
            b.heat = static_cast<u8>(heat);
        }
    }
    for (walker_battle& b : battle_walkers) b.heat_gained = 0;
    for (int c = 0; c < 16; ++c) {
        if (character_at(c).name != -1) continue;
        // Characters 0-7 are units 4-11 and 8-15 are units 16-23. Unit 4 keeps its position even
        // when its character is dead.
        const int unit = c < 8 ? c + 4 : c + 8;
        if (unit != 4) clear_unit_position(unit);
        if (c >= 8) battle_units[unit].sprite_set = 254;
    }
    if (game_state.party[0].name == -1) battle_units[4].sprite_set = 150;
}

void fight_phase(int mission) {
    std::memset(moved_cells, 0, sizeof moved_cells);
    for (battle_unit& u : battle_units) u.steps_taken = 0;
    // Kept because the view moves to the hero and to each shooter during the phase; it is restored
    // at the end.
    const u16 origin_x = party_x;
    const u16 origin_y = party_y;

    for (int step = 0; step < 12 && hero_alive != 0; ++step) {
        // Movement.
        bool any_moved = false;
        for (int unit = 0; unit < battle_unit_count; ++unit) {
            battle_unit& u = battle_units[unit];
            if (!unit_on_field(unit) || u.steps_taken >= step_queue_length) continue;
            const s8 dx = u.step_queue[u.steps_taken][0];
            const s8 dy = u.step_queue[u.steps_taken][1];
            if (dx == step_end || dy == step_end) continue;
            if (dx == 0 && dy == 0) continue;  // stands for the rest of the phase
            const int d = step_direction(dx, dy);
            if (d < 0) {
                report("planned step out of range", unit);
                continue;
            }
            u16 x = u.x;
            u16 y = u.y;
            move_position_by(x, y, dx, dy);
            // The blocking rule reads the units on the cell at the view origin and nothing of the
            // view's ground, so the origin is set to the cell only for the test; the view itself is
            // stepped where it is centred.
            const u16 view_x = party_x;
            const u16 view_y = party_y;
            party_x = x;
            party_y = y;
            const int blocked = step_blocked(unit, 1);
            party_x = view_x;
            party_y = view_y;
            if (blocked != 0) continue;  // tried again in the next step
            u.x = x;
            u.y = y;
            ++u.steps_taken;
            ++moved_cells[unit];
            any_moved = true;
            if (d != u.facing) start_animation(unit, walking_script(unit, d));
            u.anim_frame = advance_animation(unit);
            u.heading = u.facing;
        }

        // The view around the hero.
        // Mended [cover-without-graphics]: with combat graphics off the original left the view
        // and the units' cover and terrain as they were (only the drawing finds them). Here the
        // view still follows the hero and cover, terrain and the blinking fires are found as the
        // drawing would find them, so that the rules of a shot read the same ground whether the
        // fight is shown or not.
        if (any_moved || step == 0) {
            // Done on the first step even if nobody moved, since the shots need cover and terrain
            // for the current positions.
            const int hero = hero_unit();
            centre_view_on(battle_units[hero].x, battle_units[hero].y);
            std::memcpy(hero_view_terrain, view_terrain, sizeof hero_view_terrain);
            if (combat_graphics != 0) {
                draw_battlefield();
                show_map_view();
            } else {
                place_battlefield();
            }
        }

        // Fire.
        for (int unit = 0; unit < battle_unit_count && hero_alive != 0; ++unit) {
            battle_unit& u = battle_units[unit];
            // Checked at each unit's turn, so one put out by an earlier unit in the same step does
            // not fire back.
            if (!unit_on_field(unit)) continue;
            const bool walker_unit = is_walker_unit(unit);
            const int slot = walker_unit ? walker_slot_of_unit(unit) : 0;
            // An overheated walker has shut down.
            if (walker_unit && battle_walkers[slot].heat >= 30) continue;
            bool centred = false;
            for (int k = 0; k < target_entries; ++k) {
                const u8 target = u.targets[k];
                if ((target & target_fired) != 0) continue;
                u8 type = 255;
                if (!walker_unit) {
                    const s8 weapon = character_of(unit).weapon;
                    if (weapon < 0 || weapon >= weapon_type_count) {
                        report("hand weapon out of range", weapon);
                        u.targets[k] = no_target;
                        continue;
                    }
                    type = static_cast<u8>(weapon);
                } else if (k == kick_entry) {
                    const walker& w = game_state.walkers[slot];
                    // Bit 3 of each leg's nibble must be intact, or the kick order is dropped.
                    if ((w.left_actuators & 0x08) == 0 || (w.right_actuators & 0x08) == 0) {
                        u.targets[k] = no_target;
                        continue;
                    }
                    type = weapon_kick;
                } else {
                    type = weapon_by_number(slot, k);
                    if (type == 255) {
                        u.targets[k] = no_target;
                        continue;
                    }
                }
                // Must come before range_band and the table lookups, because a number with bit 7
                // set is not a valid type. The target entry is kept.
                if ((type & 0x80) != 0) continue;  // destroyed weapon
                if (target >= battle_unit_count || !unit_on_field(target)) {
                    u.targets[k] = no_target;
                    continue;
                }
                // The view is moved only when a usable weapon has a target on the field, and once
                // per unit. Both range and sight below depend on it.
                if (!centred) {
                    centre_view_on(u.x, u.y);
                    centred = true;
                }
                if (range_band(target, type) == 3) continue;  // waits for a later step
                const battle_unit& t = battle_units[target];
                const u8 direction = direction_to(u.x, u.y, t.x, t.y);
                if (line_of_sight(unit, target, t.x, t.y) == 0) continue;
                resolve_shot(unit, target, k, type, direction, mission);
                // Marks the entry as spent for this phase, and the break holds the unit to one
                // shot a step. Its other weapons wait for later steps.
                u.targets[k] |= target_fired;
                break;
            }
        }

        // Reached waypoints.
        for (int unit = 0; unit < 12; ++unit) {
            battle_unit& u = battle_units[unit];
            const waypoint& wp = u.waypoints[0];
            if (wp.mode == waypoint_end) continue;
            if (wp.sector != sector_of(u.x, u.y) || wp.x_lo != (u.x & 0x7F) ||
                wp.y_lo != (u.y & 0x7F)) {
                continue;
            }
            // Reaching a waypoint moves the rest up, so from the next step the shooter's modifier
            // and the heat sum read the mode of the following leg, or the end mark after the last
            // one.
            for (int i = 0; i + 1 < waypoint_count; ++i) u.waypoints[i] = u.waypoints[i + 1];
            u.waypoints[waypoint_count - 1] = {waypoint_end, waypoint_end, waypoint_end,
                                               waypoint_end};
        }
    }

    if (hero_alive != 0) {
        centre_view_on(origin_x, origin_y);
        end_of_phase();
    }
}
