// The weapon and walker model tables and the fixed tables of the fight (hit locations, missile
// clusters, where damage passes on to, the location names), every cell against the published
// tables typed here as data.
#include "combat/tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "world/game_state.h"

namespace {

// ---- Weapons ----

struct WeaponRow {
    const char* name;
    u8 damage, shots, heat, range, long_range, skill_class;
    // The distances below which Short, Med and Long apply, as the table's notes give them (0 for
    // a band that does not exist).
    int short_below, med_below, long_below;
};

// Records 0-32 in order.
const WeaponRow weapon_rows[] = {
    {"Cudgel", 0x11, 0x81, 0x00, 0x21, 2, 0, 1, 1, 2},
    {"Knife", 0x10, 0x81, 0x00, 0x21, 2, 0, 1, 1, 2},
    {"Sword", 0x22, 0x81, 0x00, 0x21, 2, 0, 1, 1, 2},
    {"VibroBlade", 0x30, 0x81, 0x00, 0x21, 2, 0, 1, 1, 2},
    {"Shortbow", 0x11, 0x81, 0x00, 0x66, 9, 0, 3, 6, 9},
    {"Longbow", 0x13, 0x81, 0x00, 0x87, 13, 0, 4, 7, 13},
    {"Crossbow", 0x23, 0x81, 0x00, 0x88, 14, 0, 4, 8, 14},
    {"Pistol", 0x23, 0x81, 0x00, 0x65, 9, 1, 3, 5, 9},
    {"Rifle", 0x30, 0x81, 0x00, 0xF0, 31, 2, 7, 16, 31},
    {"MachineGun", 0x30, 0x84, 0x00, 0x88, 11, 2, 4, 8, 11},
    {"SR Missile", 0x02, 0x01, 0x00, 0xFF, 40, 3, 21, 93, 0},
    {"Inferno", 0xFF, 0x01, 0x00, 0xFF, 40, 3, 21, 93, 0},
    {"LaserPistl", 0x40, 0x81, 0x00, 0x87, 13, 1, 4, 7, 13},
    {"LaserRifle", 0x42, 0x81, 0x00, 0xF6, 43, 2, 7, 22, 43},
    {"Flamer", 0x20, 0x81, 0x00, 0x65, 7, 1, 3, 5, 7},
    {"SmallLaser", 0x03, 0x01, 0x01, 0x43, 12, 3, 6, 9, 12},
    {"Med Laser", 0x05, 0x01, 0x03, 0x87, 30, 3, 12, 21, 30},
    {"LargeLaser", 0x08, 0x01, 0x08, 0xCB, 48, 3, 18, 33, 48},
    {"PPC", 0x0A, 0x01, 0x3A, 0xED, 57, 3, 21, 39, 57},
    {"AutoCann/2", 0x02, 0x01, 0x41, 0xF0, 75, 3, 21, 48, 75},
    {"AutoCann/5", 0x05, 0x01, 0x31, 0xED, 57, 3, 21, 39, 57},
    {"AutoCann10", 0x0A, 0x01, 0x03, 0xCB, 48, 3, 18, 33, 48},
    {"AutoCann20", 0x14, 0x01, 0x07, 0x87, 30, 3, 12, 21, 30},
    {"MachineGun", 0x02, 0x01, 0x00, 0x43, 12, 3, 6, 9, 12},
    {"Flamer", 0x02, 0x01, 0x03, 0x43, 12, 3, 6, 9, 12},
    {"LRMissile5", 0x01, 0x04, 0x62, 0xEF, 66, 3, 21, 45, 66},
    {"LRMissil10", 0x01, 0x06, 0x64, 0xEF, 66, 3, 21, 45, 66},
    {"LRMissil15", 0x01, 0x07, 0x65, 0xEF, 66, 3, 21, 45, 66},
    {"LRMissil20", 0x01, 0x08, 0x66, 0xEF, 66, 3, 21, 45, 66},
    {"SRMissile2", 0x02, 0x02, 0x02, 0x87, 30, 3, 12, 21, 30},
    {"SRMissile4", 0x02, 0x03, 0x03, 0x87, 30, 3, 12, 21, 30},
    {"SRMissile6", 0x02, 0x05, 0x04, 0x87, 30, 3, 12, 21, 30},
    {"Kick      ", 0x00, 0x01, 0x00, 0x21, 2, 4, 1, 1, 2},
};
static_assert(sizeof weapon_rows / sizeof weapon_rows[0] == weapon_type_count);

TEST(WeaponTable, EveryRecordByteForByte) {
    for (int t = 0; t < weapon_type_count; ++t) {
        SCOPED_TRACE("weapon type " + std::to_string(t));
        const WeaponRow& e = weapon_rows[t];
        // The name: the text, then NULs to the end of its 11 bytes.
        u8 name[11] = {};
        ASSERT_LE(std::strlen(e.name), 10u);
        std::memcpy(name, e.name, std::strlen(e.name));
        const auto* record = reinterpret_cast<const u8*>(&weapon_table[t]);
        for (int i = 0; i < 11; ++i) EXPECT_EQ(int{record[i]}, int{name[i]}) << "name byte " << i;
        EXPECT_EQ(int{record[11]}, int{e.damage}) << "damage";
        EXPECT_EQ(int{record[12]}, int{e.shots}) << "shots";
        EXPECT_EQ(int{record[13]}, int{e.heat}) << "heat";
        EXPECT_EQ(int{record[14]}, int{e.range}) << "range";
        EXPECT_EQ(int{record[15]}, int{e.long_range}) << "long";
        EXPECT_EQ(int{record[16]}, int{e.skill_class}) << "skill class";
    }
}

// The typed bytes against the table's own notes on them: the range bytes give the bands the notes
// list (short and medium tripled for walker-class weapons other than the kick), so a slip in
// typing either column shows here.
TEST(WeaponTable, TypedRangeBytesGiveTheListedBands) {
    for (int t = 0; t < weapon_type_count; ++t) {
        SCOPED_TRACE("weapon type " + std::to_string(t));
        const WeaponRow& e = weapon_rows[t];
        const bool personal = (e.shots & 0x80) != 0;
        const int factor = personal || t == weapon_kick ? 1 : 3;
        const int short_bound = factor * (e.range >> 5);
        const int medium_bound = factor * (e.range & 0x1F);
        EXPECT_EQ(short_bound, e.short_below);
        EXPECT_EQ(medium_bound, e.med_below);
        // A long bound below the medium one leaves no Long band.
        EXPECT_EQ(e.long_range > medium_bound ? e.long_range : 0, e.long_below);
    }
}

// ---- Walker models ----

// Slot items: a walker weapon is its weapon type + 1; 34 a heat sink.
constexpr u8 small_laser = 15 + 1;
constexpr u8 med_laser = 16 + 1;
constexpr u8 large_laser = 17 + 1;
constexpr u8 autocannon_10 = 21 + 1;
constexpr u8 walker_mg = 23 + 1;
constexpr u8 srm_2 = 29 + 1;
constexpr u8 srm_4 = 30 + 1;
constexpr u8 srm_6 = 31 + 1;
constexpr u8 sink = 34;

struct ModelRow {
    const char* name;  // without its padding
    u8 tons;
    u8 armor[11];
    u8 structure[8];
    u8 left_actuators, right_actuators;
    u8 heat_sinks;
    u8 ammo[10];
    u8 walk_mp, jump_mp, model;
};

// clang-format off
const ModelRow model_rows[] = {
    // name        tons armor                                   structure                    actuators   sinks ammo 0-9                                     walk jump model
    {"VARKEN",     20, {4, 8, 8, 8, 10, 4, 8, 8, 2, 2, 2},       {3, 5, 4, 3, 6, 3, 5, 4},    0xCF, 0xCF, 6,  {100, 100, 255, 0, 0, 0, 0, 0, 0, 0},           8, 0, 0},
    {"DRIK",       20, {4, 6, 5, 4, 6, 4, 6, 5, 2, 4, 2},        {3, 5, 4, 3, 6, 3, 5, 4},    0xFF, 0xFF, 4,  {255, 50, 0, 0, 0, 0, 0, 0, 0, 0},              6, 6, 1},
    {"HALBARD",    20, {4, 6, 5, 4, 6, 4, 6, 5, 2, 4, 2},        {3, 5, 4, 3, 6, 3, 5, 4},    0xFF, 0xFF, 4,  {100, 255, 100, 0, 0, 0, 0, 0, 0, 0},           6, 6, 2},
    {"FLAMBARD",   25, {6, 6, 8, 6, 8, 6, 6, 8, 3, 4, 3},        {4, 6, 6, 3, 8, 4, 6, 6},    0xFF, 0xFF, 6,  {255, 25, 15, 0, 0, 0, 0, 0, 0, 0},             6, 0, 3},
    {"SHADOWKIN",  50, {10, 10, 12, 9, 16, 10, 10, 12, 2, 3, 2}, {0, 0, 0, 1, 1, 0, 0, 0},    0xFF, 0xFF, 0,  {255, 255, 255, 255, 255, 255, 255, 100, 100, 0}, 6, 6, 200},
    {"MORDAX",     35, {4, 8, 6, 7, 10, 4, 8, 6, 4, 3, 4},       {6, 8, 8, 3, 11, 6, 8, 8},   0xCF, 0xCF, 10, {255, 255, 255, 255, 25, 0, 0, 0, 0, 0},        7, 5, 9},
    {"spectator",  20, {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1},        {0, 1, 0, 1, 1, 0, 1, 0},    0xCF, 0xCF, 6,  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                 0, 0, 0},
    {"BULWARKER",  30, {10, 8, 12, 9, 11, 10, 8, 12, 4, 8, 4},   {5, 7, 7, 3, 10, 5, 7, 7},   0xCF, 0xCF, 2,  {255, 20, 0, 0, 0, 0, 0, 0, 0, 0},              2, 2, 6},
};

// The items of the critical slots, in slot order per location; unlisted slots are empty.
struct ModelSlots {
    std::vector<u8> left_arm, left_torso, right_arm, right_torso, left_leg, right_leg, center_torso, head;
};

const ModelSlots model_slots[] = {
    // left arm                     left torso                                          right arm                          right torso                                         left leg      right leg     center torso            head
    {{walker_mg},                   {sink},                                             {walker_mg},                       {sink},                                             {sink},       {sink},       {med_laser},            {}},
    {{},                            {sink, sink, sink},                                 {med_laser},                       {sink, sink, sink},                                 {srm_2},      {},           {},                     {}},
    {{walker_mg},                   {sink, sink, sink},                                 {med_laser, walker_mg},            {sink, sink, sink},                                 {},           {},           {},                     {}},
    {{med_laser},                   {sink, sink},                                       {srm_4},                           {sink, sink},                                       {},           {},           {srm_6},                {}},
    {{med_laser},                   {small_laser, small_laser, sink, sink, sink},       {large_laser, med_laser},          {small_laser, small_laser, sink, sink, sink},       {sink, sink}, {sink, sink}, {walker_mg, walker_mg}, {}},
    {{med_laser, med_laser},        {},                                                 {med_laser, med_laser},            {},                                                 {},           {},           {srm_4},                {}},
    {{walker_mg},                   {sink},                                             {walker_mg},                       {sink},                                             {sink},       {sink},       {med_laser},            {}},
    {{small_laser, sink, sink},     {sink, sink},                                       {autocannon_10, sink, sink},       {sink, sink},                                       {},           {},           {},                     {}},
};
// clang-format on
static_assert(sizeof model_slots / sizeof model_slots[0] == walker_model_count);
static_assert(sizeof model_rows / sizeof model_rows[0] == walker_model_count);

// The 125 bytes of model m, laid out by the walker record's offsets.
std::vector<u8> expected_model(int m) {
    const ModelRow& e = model_rows[m];
    const ModelSlots& slots = model_slots[m];
    std::vector<u8> r(125, 0);
    // The name: in capitals padded with spaces to 15 characters, then NUL; the spectator's is
    // "spectator", NUL, five spaces, NUL.
    if (m == model_spectator) {
        const u8 name[16] = {'s', 'p', 'e', 'c', 't', 'a', 't', 'o',
                             'r', 0,   ' ', ' ', ' ', ' ', ' ', 0};
        std::memcpy(r.data(), name, 16);
    } else {
        std::memset(r.data(), ' ', 15);
        std::memcpy(r.data(), e.name, std::strlen(e.name));
        r[15] = 0;
    }
    r[16] = e.tons;
    std::memcpy(&r[17], e.armor, 11);
    std::memcpy(&r[28], e.structure, 8);
    r[36] = e.left_actuators;
    r[37] = e.right_actuators;
    r[38] = e.heat_sinks;
    std::memcpy(&r[39], e.ammo, 10);
    r[49] = e.walk_mp;
    r[50] = e.jump_mp;
    const struct {
        int first, count;
        const std::vector<u8>& items;
    } locations[] = {
        {51, 7, slots.left_arm},     {58, 7, slots.left_torso}, {65, 7, slots.right_arm},
        {72, 7, slots.right_torso},  {79, 2, slots.left_leg},   {81, 2, slots.right_leg},
        {83, 2, slots.center_torso}, {85, 1, slots.head},
    };
    for (const auto& l : locations) {
        EXPECT_LE(static_cast<int>(l.items.size()), l.count) << "model " << m;
        for (std::size_t i = 0; i < l.items.size() && static_cast<int>(i) < l.count; ++i) {
            r[static_cast<std::size_t>(l.first) + i] = l.items[i];
        }
    }
    // The full-repair copies equal the current values, except that the spectator repairs to
    // VARKEN's armour, structure and ammunition, and BULWARKER's full load differs from its own.
    const ModelRow& repairs_like = m == model_spectator ? model_rows[model_varken] : e;
    std::memcpy(&r[86], repairs_like.armor, 11);
    std::memcpy(&r[97], repairs_like.structure, 8);
    r[105] = e.left_actuators;
    r[106] = e.right_actuators;
    std::memcpy(&r[107], repairs_like.ammo, 10);
    if (m == model_bulwarker) {
        const u8 full_ammo[10] = {255, 20, 255, 255, 25, 0, 0, 0, 0, 0};
        std::memcpy(&r[107], full_ammo, 10);
    }
    // engine_hits, gyro_hits and sensor_hits 0; life_support 1, pilot 0, rider 255, refit_level 0.
    r[120] = 1;
    r[121] = 0;
    r[122] = 255;
    r[123] = e.model;
    r[124] = 0;
    return r;
}

// The field of the walker record that holds byte `offset`.
std::string field_at(int offset) {
    const struct {
        int first;
        const char* name;
    } fields[] = {
        {0, "name"},
        {16, "tons"},
        {17, "armor"},
        {28, "structure"},
        {36, "left_actuators"},
        {37, "right_actuators"},
        {38, "heat_sinks"},
        {39, "ammo"},
        {49, "walk_mp"},
        {50, "jump_mp"},
        {51, "slots"},
        {86, "full_armor"},
        {97, "full_structure"},
        {105, "full_left_actuators"},
        {106, "full_right_actuators"},
        {107, "full_ammo"},
        {117, "engine_hits"},
        {118, "gyro_hits"},
        {119, "sensor_hits"},
        {120, "life_support"},
        {121, "pilot"},
        {122, "rider"},
        {123, "model"},
        {124, "refit_level"},
    };
    std::string name;
    int first = 0;
    for (const auto& f : fields) {
        if (f.first <= offset) {
            name = f.name;
            first = f.first;
        }
    }
    return name + "[" + std::to_string(offset - first) + "] (byte " + std::to_string(offset) + ")";
}

TEST(WalkerModels, EveryModelByteForByte) {
    static_assert(sizeof(walker) == 125);
    for (int m = 0; m < walker_model_count; ++m) {
        SCOPED_TRACE(std::string("model ") + std::to_string(m) + " " + model_rows[m].name);
        const std::vector<u8> expected = expected_model(m);
        const auto* record = reinterpret_cast<const u8*>(&walker_models[m]);
        for (int i = 0; i < 125; ++i) {
            EXPECT_EQ(int{record[i]}, int{expected[static_cast<std::size_t>(i)]}) << field_at(i);
        }
    }
}

// The typed slots against the table's note that weapon numbers follow slot order: the k-th slot
// holding a walker weapon (items 16-32) is weapon k, whose ammunition is `ammo[k]`; energy weapons
// need none (255), and no model has ammunition for a weapon it does not carry.
TEST(WalkerModels, TypedAmmunitionFollowsTheWeaponsInSlotOrder) {
    const struct {
        int model;
        std::vector<u8> weapons;  // as the note and the ammunition column list them
    } cases[] = {
        {model_varken, {walker_mg, walker_mg, med_laser}},
        {model_drik, {med_laser, srm_2}},
        {model_halbard, {walker_mg, med_laser, walker_mg}},
        {model_flambard, {med_laser, srm_4, srm_6}},
        {model_shadowkin,
         {med_laser, small_laser, small_laser, large_laser, med_laser, small_laser, small_laser,
          walker_mg, walker_mg}},
        {model_mordax, {med_laser, med_laser, med_laser, med_laser, srm_4}},
        {model_bulwarker, {small_laser, autocannon_10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(model_rows[c.model].name);
        const std::vector<u8> r = expected_model(c.model);
        std::vector<u8> weapons;
        for (int s = 51; s <= 85; ++s) {
            if (r[static_cast<std::size_t>(s)] >= 16 && r[static_cast<std::size_t>(s)] <= 32) {
                weapons.push_back(r[static_cast<std::size_t>(s)]);
            }
        }
        EXPECT_EQ(weapons, c.weapons);
        for (std::size_t k = 0; k < 10; ++k) {
            const u8 ammo = model_rows[c.model].ammo[k];
            if (k >= weapons.size()) {
                EXPECT_EQ(ammo, 0) << "weapon " << k;
            } else if (weapons[k] == small_laser || weapons[k] == med_laser ||
                       weapons[k] == large_laser) {
                EXPECT_EQ(ammo, 255) << "weapon " << k;
            } else {
                EXPECT_NE(ammo, 0) << "weapon " << k;
            }
        }
    }
}

TEST(WalkerModels, CopyIntoSlot) {
    const walker saved = game_state.walkers[6];
    std::memset(&game_state.walkers[6], 0xAB, sizeof(walker));
    copy_walker_model(6, model_mordax);
    const std::vector<u8> mordax = expected_model(model_mordax);
    EXPECT_EQ(std::memcmp(&game_state.walkers[6], mordax.data(), 125), 0);
    // Out-of-range arguments change nothing.
    copy_walker_model(6, 8);
    copy_walker_model(9, 0);
    EXPECT_EQ(std::memcmp(&game_state.walkers[6], mordax.data(), 125), 0);
    game_state.walkers[6] = saved;
}

// ---- The fight's tables ----

// Armour location by row and 2d6 roll 2-12.
const u8 hit_locations[4][11] = {
    {18, 19, 17, 17, 19, 18, 21, 23, 22, 24, 20},
    {21, 22, 22, 24, 23, 21, 18, 19, 17, 17, 20},
    {26, 22, 22, 24, 27, 26, 25, 19, 17, 17, 20},
    {23, 24, 22, 22, 24, 23, 21, 18, 17, 19, 20},
};

TEST(FightTables, EveryHitLocationCell) {
    for (int row = 0; row < 4; ++row) {
        for (int roll = 2; roll <= 12; ++roll) {
            EXPECT_EQ(int{hit_location_table[row][roll - 2]}, int{hit_locations[row][roll - 2]})
                << "row " << row << ", roll " << roll;
        }
    }
}

// Missiles that hit by 2d6 (rows 2-12) and the launcher's count byte (columns 2-8).
const u8 clusters[11][7] = {
    {1, 1, 1, 2, 3, 5, 6},    {1, 2, 2, 2, 3, 5, 6},    {1, 2, 2, 3, 4, 6, 9},
    {1, 2, 3, 3, 6, 9, 12},   {1, 2, 3, 4, 6, 9, 12},   {1, 3, 3, 4, 6, 9, 12},
    {2, 3, 3, 4, 6, 9, 12},   {2, 3, 4, 5, 8, 12, 16},  {2, 3, 4, 5, 8, 12, 16},
    {2, 4, 5, 6, 10, 15, 20}, {2, 4, 5, 6, 10, 15, 20},
};

TEST(FightTables, EveryClusterCell) {
    for (int roll = 2; roll <= 12; ++roll) {
        for (int count = 2; count <= 8; ++count) {
            EXPECT_EQ(int{cluster_table[roll - 2][count - 2]}, int{clusters[roll - 2][count - 2]})
                << "2d6 " << roll << ", count byte " << count;
        }
    }
}

TEST(FightTables, EveryTransferLocation) {
    // 17-24 go to the same location's internal structure 28-35; the rear torsos to their
    // torsos; arms and legs inward; head and center torso end the walker (0).
    const u8 to[] = {
        28, 29, 30, 31, 32, 33, 34, 35,  // 17-24
        29, 32, 34,                      // 25-27
        18, 21, 18, 0,  0,  23, 21, 23,  // 28-35
    };
    for (int l = 17; l <= 35; ++l)
        EXPECT_EQ(int{transfer_location(static_cast<u8>(l))}, int{to[l - 17]}) << l;
}

TEST(FightTables, EveryLocationName) {
    const char* names[] = {
        "Left Arm",        "Left Torso",        "Left Leg",         "Head",
        "Center Torso",    "Right Arm",         "Right Torso",      "Right Leg",
        "Left Rear Torso", "Rear Center Torso", "Right Rear Torso",  // 17-27
        "Left Arm",        "Left Torso",        "Left Leg",         "Head",
        "Center Torso",    "Right Arm",         "Right Torso",      "Right Leg",  // 28-35
    };
    for (int l = 17; l <= 35; ++l)
        EXPECT_STREQ(location_name(static_cast<u8>(l)), names[l - 17]) << l;
    EXPECT_STREQ(location_name(16), "");
    EXPECT_STREQ(location_name(36), "");
    EXPECT_STREQ(location_name(99), "");
}

}  // namespace
