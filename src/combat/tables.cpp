/*
 * Supplies the fixed data of the fight and the few functions that read it. The walkers start as
 * compact rows, which are expanded at compile time into full records; copy_walker_model then puts
 * one of those records into a walker slot of the game state. Hits share one numbering: 17-27 are
 * armour locations and 28-35 the structure beneath them. The hit location table yields the armour
 * numbers, transfer_location leads from there inward until it returns 0, and location_name turns
 * either kind into text. Tables, rows and location numbers depend on each other's order, so an
 * entry cannot be moved alone.
 */
#include "combat/tables.h"

#include <cstdio>

namespace {

// A name of at most 10 characters in an 11-byte field, NUL-padded.
constexpr weapon_record weapon(const char* name, u8 damage, u8 shots, u8 heat, u8 range,
                               u8 long_range, u8 skill_class) {
    weapon_record w{};
    // The record starts zeroed and at most 10 characters are copied, so the last byte of the name
    // stays NUL even for names that fill the field, such as "MachineGun" or the space-padded
    // "Kick".
    for (int i = 0; i < 10 && name[i] != '\0'; ++i) w.name[i] = name[i];
    w.damage = damage;
    w.shots = shots;
    w.heat = heat;
    w.range = range;
    w.long_range = long_range;
    w.skill_class = skill_class;
    return w;
}

}  // namespace

// clang-format off
weapon_record weapon_table[weapon_type_count] = {
    //     name          damage shots heat  range long class
    weapon("Cudgel",     0x11, 0x81, 0x00, 0x21,  2, 0),  // 0: 1 + 1d6
    weapon("Knife",      0x10, 0x81, 0x00, 0x21,  2, 0),  // 1: 1d6
    weapon("Sword",      0x22, 0x81, 0x00, 0x21,  2, 0),  // 2: 2 + 2d6
    weapon("VibroBlade", 0x30, 0x81, 0x00, 0x21,  2, 0),  // 3: 3d6
    weapon("Shortbow",   0x11, 0x81, 0x00, 0x66,  9, 0),  // 4: 1 + 1d6
    weapon("Longbow",    0x13, 0x81, 0x00, 0x87, 13, 0),  // 5: 3 + 1d6
    weapon("Crossbow",   0x23, 0x81, 0x00, 0x88, 14, 0),  // 6: 3 + 2d6
    weapon("Pistol",     0x23, 0x81, 0x00, 0x65,  9, 1),  // 7: 3 + 2d6
    weapon("Rifle",      0x30, 0x81, 0x00, 0xF0, 31, 2),  // 8: 3d6
    weapon("MachineGun", 0x30, 0x84, 0x00, 0x88, 11, 2),  // 9: 3d6, 4 shots
    weapon("SR Missile", 0x02, 0x01, 0x00, 0xFF, 40, 3),  // 10: hand-held, walker-class damage
    weapon("Inferno",    0xFF, 0x01, 0x00, 0xFF, 40, 3),  // 11: sets the target walker burning
    weapon("LaserPistl", 0x40, 0x81, 0x00, 0x87, 13, 1),  // 12: 4d6
    weapon("LaserRifle", 0x42, 0x81, 0x00, 0xF6, 43, 2),  // 13: 2 + 4d6
    weapon("Flamer",     0x20, 0x81, 0x00, 0x65,  7, 1),  // 14: 2d6
    weapon("SmallLaser", 0x03, 0x01, 0x01, 0x43, 12, 3),  // 15
    weapon("Med Laser",  0x05, 0x01, 0x03, 0x87, 30, 3),  // 16
    weapon("LargeLaser", 0x08, 0x01, 0x08, 0xCB, 48, 3),  // 17
    weapon("PPC",        0x0A, 0x01, 0x3A, 0xED, 57, 3),  // 18
    weapon("AutoCann/2", 0x02, 0x01, 0x41, 0xF0, 75, 3),  // 19
    weapon("AutoCann/5", 0x05, 0x01, 0x31, 0xED, 57, 3),  // 20
    weapon("AutoCann10", 0x0A, 0x01, 0x03, 0xCB, 48, 3),  // 21
    weapon("AutoCann20", 0x14, 0x01, 0x07, 0x87, 30, 3),  // 22
    weapon("MachineGun", 0x02, 0x01, 0x00, 0x43, 12, 3),  // 23
    weapon("Flamer",     0x02, 0x01, 0x03, 0x43, 12, 3),  // 24
    weapon("LRMissile5", 0x01, 0x04, 0x62, 0xEF, 66, 3),  // 25: cluster column 4
    weapon("LRMissil10", 0x01, 0x06, 0x64, 0xEF, 66, 3),  // 26: cluster column 6
    weapon("LRMissil15", 0x01, 0x07, 0x65, 0xEF, 66, 3),  // 27: cluster column 7
    weapon("LRMissil20", 0x01, 0x08, 0x66, 0xEF, 66, 3),  // 28: cluster column 8
    weapon("SRMissile2", 0x02, 0x02, 0x02, 0x87, 30, 3),  // 29: cluster column 2
    weapon("SRMissile4", 0x02, 0x03, 0x03, 0x87, 30, 3),  // 30: cluster column 3
    weapon("SRMissile6", 0x02, 0x05, 0x04, 0x87, 30, 3),  // 31: cluster column 5
    weapon("Kick      ", 0x00, 0x01, 0x00, 0x21,  2, 4),  // 32: damage = the kicker's tons / 5
};
// clang-format on

namespace {

// Critical slot items: a weapon is its type + 1.
constexpr u8 mg = 23 + 1;  // MachineGun (walker)
// The + 1 keeps 0 free for an empty slot, which is what a zeroed record holds. Type 15 is
// therefore stored as 16; code that reads a slot has to subtract 1 before using it as a weapon
// type.
constexpr u8 small_laser = 15 + 1;
constexpr u8 med_laser = 16 + 1;
constexpr u8 large_laser = 17 + 1;
constexpr u8 autocannon10 = 21 + 1;
constexpr u8 srm2 = 29 + 1;
constexpr u8 srm4 = 30 + 1;
constexpr u8 srm6 = 31 + 1;
constexpr u8 hs = item_heat_sink;

// The items of one location's slots, in slot order; the rest stay empty.
struct slot_list {
    // Seven is the size of the largest location.
    u8 items[7];
    // Written by hand in each row, so it must agree with the items: a smaller count drops items, a
    // larger one copies zeros, which read as empty slots.
    int count;
};

struct model_row {
    const char* name;
    u8 tons;
    // The values fit the order of the names in location_name, with the three rear torsos last.
    // That is not the order of the slot lists below, where the legs and the head come after both
    // arms and side torsos.
    u8 armor[11];
    u8 structure[8];
    u8 left_actuators;
    u8 right_actuators;
    // Given on its own, not counted from the slots: VARKEN has 6 here but only four heat sink
    // items in its slot lists.
    u8 heat_sinks;
    // In the armed rows there is one entry per weapon in slot order, heat sinks skipped, with 255
    // for lasers. VARKEN's 100, 100, 255 are its left arm machine gun, right arm machine gun and
    // center torso laser. Moving a weapon to another location can therefore mean reordering this
    // list too.
    u8 ammo[10];
    u8 walk_mp;
    u8 jump_mp;
    // Not the row's index: SHADOWKIN is row 4 with number 200, MORDAX row 5 with 9, and the
    // spectator stand shares 0 with VARKEN. It must not be used to index walker_models.
    u8 model;
    // Left Arm, Left Torso, Right Arm, Right Torso, Left Leg, Right Leg, Center Torso, Head.
    slot_list slots[8];
};

// First slot (index into `slots`) and slot count of each location, in slot order.
constexpr int location_first_slot[8] = {0, 7, 14, 21, 28, 30, 32, 34};
// Each first slot above is the sum of the counts before it, 35 slots in all; change both arrays
// together.
constexpr int location_slot_count[8] = {7, 7, 7, 7, 2, 2, 2, 1};

// Expands a row into an undamaged walker, with current and full values equal. Models whose full
// values differ are corrected afterwards by their own functions.
constexpr walker make_model(const model_row& m) {
    walker w{};
    int i = 0;
    for (; i < 15 && m.name[i] != '\0'; ++i) w.name[i] = static_cast<u8>(m.name[i]);
    // Pads with spaces to 15 characters, so "DRIK" is followed by 11 of them, and the NUL comes at
    // index 15.
    for (; i < 15; ++i) w.name[i] = ' ';
    w.name[15] = 0;
    w.tons = m.tons;
    for (int k = 0; k < 11; ++k) w.armor[k] = w.full_armor[k] = m.armor[k];
    for (int k = 0; k < 8; ++k) w.structure[k] = w.full_structure[k] = m.structure[k];
    w.left_actuators = w.full_left_actuators = m.left_actuators;
    w.right_actuators = w.full_right_actuators = m.right_actuators;
    w.heat_sinks = m.heat_sinks;
    for (int k = 0; k < 10; ++k) w.ammo[k] = w.full_ammo[k] = m.ammo[k];
    w.walk_mp = m.walk_mp;
    w.jump_mp = m.jump_mp;
    for (int loc = 0; loc < 8; ++loc) {
        // The second limit keeps a list inside its own location. Without it, a third item in the
        // left leg would land in slot 30, the first of the right leg.
        for (int k = 0; k < m.slots[loc].count && k < location_slot_count[loc]; ++k) {
            w.slots[location_first_slot[loc] + k] = m.slots[loc].items[k];
        }
    }
    w.engine_hits = 0;
    w.gyro_hits = 0;
    w.sensor_hits = 0;
    // This and the rider's 255 are the fixed values here that differ from the zeroed record, so
    // they must be set explicitly.
    w.life_support = 1;
    w.pilot = 0;
    w.rider = 255;
    w.model = m.model;
    w.refit_level = 0;
    return w;
}

// clang-format off
constexpr model_row model_rows[walker_model_count] = {
    {"VARKEN", 20, {4, 8, 8, 8, 10, 4, 8, 8, 2, 2, 2}, {3, 5, 4, 3, 6, 3, 5, 4}, 0xCF, 0xCF, 6,
     {100, 100, 255, 0, 0, 0, 0, 0, 0, 0}, 8, 0, 0,
     {{{mg}, 1}, {{hs}, 1}, {{mg}, 1}, {{hs}, 1}, {{hs}, 1}, {{hs}, 1}, {{med_laser}, 1}, {{}, 0}}},
    {"DRIK", 20, {4, 6, 5, 4, 6, 4, 6, 5, 2, 4, 2}, {3, 5, 4, 3, 6, 3, 5, 4}, 0xFF, 0xFF, 4,
     {255, 50, 0, 0, 0, 0, 0, 0, 0, 0}, 6, 6, 1,
     {{{}, 0}, {{hs, hs, hs}, 3}, {{med_laser}, 1}, {{hs, hs, hs}, 3}, {{srm2}, 1}, {{}, 0}, {{}, 0},
      {{}, 0}}},
    {"HALBARD", 20, {4, 6, 5, 4, 6, 4, 6, 5, 2, 4, 2}, {3, 5, 4, 3, 6, 3, 5, 4}, 0xFF, 0xFF, 4,
     {100, 255, 100, 0, 0, 0, 0, 0, 0, 0}, 6, 6, 2,
     {{{mg}, 1}, {{hs, hs, hs}, 3}, {{med_laser, mg}, 2}, {{hs, hs, hs}, 3}, {{}, 0}, {{}, 0},
      {{}, 0}, {{}, 0}}},
    {"FLAMBARD", 25, {6, 6, 8, 6, 8, 6, 6, 8, 3, 4, 3}, {4, 6, 6, 3, 8, 4, 6, 6}, 0xFF, 0xFF, 6,
     {255, 25, 15, 0, 0, 0, 0, 0, 0, 0}, 6, 0, 3,
     {{{med_laser}, 1}, {{hs, hs}, 2}, {{srm4}, 1}, {{hs, hs}, 2}, {{}, 0}, {{}, 0}, {{srm6}, 1},
      {{}, 0}}},
    {"SHADOWKIN", 50, {10, 10, 12, 9, 16, 10, 10, 12, 2, 3, 2}, {0, 0, 0, 1, 1, 0, 0, 0}, 0xFF, 0xFF, 0,
     {255, 255, 255, 255, 255, 255, 255, 100, 100, 0}, 6, 6, 200,
     {{{med_laser}, 1}, {{small_laser, small_laser, hs, hs, hs}, 5}, {{large_laser, med_laser}, 2},
      {{small_laser, small_laser, hs, hs, hs}, 5}, {{hs, hs}, 2}, {{hs, hs}, 2}, {{mg, mg}, 2},
      {{}, 0}}},
    {"MORDAX", 35, {4, 8, 6, 7, 10, 4, 8, 6, 4, 3, 4}, {6, 8, 8, 3, 11, 6, 8, 8}, 0xCF, 0xCF, 10,
     {255, 255, 255, 255, 25, 0, 0, 0, 0, 0}, 7, 5, 9,
     {{{med_laser, med_laser}, 2}, {{}, 0}, {{med_laser, med_laser}, 2}, {{}, 0}, {{}, 0}, {{}, 0},
      {{srm4}, 1}, {{}, 0}}},
    {"spectator", 20, {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1}, {0, 1, 0, 1, 1, 0, 1, 0}, 0xCF, 0xCF, 6,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0,
     {{{mg}, 1}, {{hs}, 1}, {{mg}, 1}, {{hs}, 1}, {{hs}, 1}, {{hs}, 1}, {{med_laser}, 1}, {{}, 0}}},
    {"BULWARKER", 30, {10, 8, 12, 9, 11, 10, 8, 12, 4, 8, 4}, {5, 7, 7, 3, 10, 5, 7, 7}, 0xCF, 0xCF, 2,
     {255, 20, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 2, 6,
     {{{small_laser, hs, hs}, 3}, {{hs, hs}, 2}, {{autocannon10, hs, hs}, 3}, {{hs, hs}, 2}, {{}, 0},
      {{}, 0}, {{}, 0}, {{}, 0}}},
};
// clang-format on

// The spectator stand's name is "spectator", NUL, five spaces and NUL; its full-repair armour,
// structure and ammunition are VARKEN's. BULWARKER's full ammunition differs from its loaded one.
constexpr walker spectator_model() {
    // make_model has to run first, because it fills the full values from the stand's own row and
    // would overwrite the ones set below.
    walker w = make_model(model_rows[model_spectator]);
    w.name[9] = 0;
    const walker varken = make_model(model_rows[model_varken]);
    // Only the full values change. Armour entry 4, for example, stays at 1 now while its full
    // value becomes 10.
    for (int k = 0; k < 11; ++k) w.full_armor[k] = varken.armor[k];
    for (int k = 0; k < 8; ++k) w.full_structure[k] = varken.structure[k];
    for (int k = 0; k < 10; ++k) w.full_ammo[k] = varken.ammo[k];
    return w;
}

// The loaded ammunition stays as in the row, 255 and 20 followed by zeros; only the full list is
// replaced, and its entries 2-4 are not zero.
constexpr walker bulwarker_model() {
    walker w = make_model(model_rows[model_bulwarker]);
    constexpr u8 full_ammo[10] = {255, 20, 255, 255, 25, 0, 0, 0, 0, 0};
    for (int k = 0; k < 10; ++k) w.full_ammo[k] = full_ammo[k];
    return w;
}

}  // namespace

// Indexed by the model_ constants, so the order must follow them. The last two entries go through
// their own functions instead of plain make_model.
constexpr walker walker_models[walker_model_count] = {
    make_model(model_rows[0]), make_model(model_rows[1]), make_model(model_rows[2]),
    make_model(model_rows[3]), make_model(model_rows[4]), make_model(model_rows[5]),
    spectator_model(),         bulwarker_model(),
};

static_assert(walker_models[model_varken].ammo[2] == 255);
// Checks the slot layout as well as the item: 32 is the first center torso slot, and 17 is weapon
// type 16 plus 1.
static_assert(walker_models[model_varken].slots[32] == 17);  // center torso medium laser
static_assert(walker_models[model_spectator].name[9] == 0 &&
              walker_models[model_spectator].name[10] == ' ');
static_assert(walker_models[model_shadowkin].model == 200);

// Replaces the whole record, so damage, spent ammunition, pilot and rider in that slot are all
// reset to the model's values. A slot or model out of range is reported on stderr and changes
// nothing.
void copy_walker_model(int slot, int m) {
    if (slot < 0 || slot >= 8 || m < 0 || m >= walker_model_count) {
        std::fprintf(stderr, "copy_walker_model: walker slot %d or model %d out of range\n", slot,
                     m);
        return;
    }
    game_state.walkers[slot] = walker_models[m];
}

// clang-format off
const u8 hit_location_table[4][11] = {
    // 2   3   4   5   6   7   8   9  10  11  12
    {18, 19, 17, 17, 19, 18, 21, 23, 22, 24, 20},
    {21, 22, 22, 24, 23, 21, 18, 19, 17, 17, 20},
    {26, 22, 22, 24, 27, 26, 25, 19, 17, 17, 20},
    {23, 24, 22, 22, 24, 23, 21, 18, 17, 19, 20},
};

// The row is the 2d6 roll minus 2 and the column the weapon's shots byte minus 2. That byte
// selects a column and is not the number of missiles: LRMissil20 has 8, so a roll of 7 reads row
// 5, column 6, and gives 12 hits.
const u8 cluster_table[11][7] = {
    // 2  3  4  5   6   7   8  (missile count byte)
    {1, 1, 1, 2,  3,  5,  6},   // 2d6 = 2
    {1, 2, 2, 2,  3,  5,  6},   // 3
    {1, 2, 2, 3,  4,  6,  9},   // 4
    {1, 2, 3, 3,  6,  9, 12},   // 5
    {1, 2, 3, 4,  6,  9, 12},   // 6
    {1, 3, 3, 4,  6,  9, 12},   // 7
    {2, 3, 3, 4,  6,  9, 12},   // 8
    {2, 3, 4, 5,  8, 12, 16},   // 9
    {2, 3, 4, 5,  8, 12, 16},   // 10
    {2, 4, 5, 6, 10, 15, 20},   // 11
    {2, 4, 5, 6, 10, 15, 20},   // 12
};
// clang-format on

u8 transfer_location(u8 location) {
    // Front armour leads to the structure under it, 11 higher. Rear armour shares the structure of
    // the front torsos, and structure leads to the armour of the next location inward. A left arm
    // runs 17, 28, 18, 29, 21, 32 and then 0.
    if (location >= 17 && location <= 24) return static_cast<u8>(location + 11);
    switch (location) {
        case 25:
            return 29;
        case 26:
            return 32;
        case 27:
            return 34;
        case 28:
        case 30:
            return 18;
        case 29:
        case 34:
            return 21;
        case 33:
        case 35:
            return 23;
        default:
            return 0;  // the head and center torso structure: the walker is destroyed
    }
}

// Armour and structure share the list, so 21 and 32 both give "Center Torso". Structure numbers
// stop at index 7 and never reach the rear names. Other numbers give an empty string, not null.
const char* location_name(u8 location) {
    static constexpr const char* names[11] = {
        "Left Arm",        "Left Torso",        "Left Leg",         "Head",
        "Center Torso",    "Right Arm",         "Right Torso",      "Right Leg",
        "Left Rear Torso", "Rear Center Torso", "Right Rear Torso",
    };
    if (location >= 17 && location <= 27) return names[location - 17];
    if (location >= 28 && location <= 35) return names[location - 28];
    return "";
}
