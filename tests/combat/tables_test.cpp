// The weapon and walker model tables against their published values, and the fixed tables of the
// fight (hit locations, missile clusters, where damage passes on to).
#include "combat/tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "world/game_state.h"

namespace {

// Pins the contents of the constant combat tables by comparing single fields, raw byte runs and
// lookup results with literals written into each test. The weapon and model tests index the shared
// tables directly, with memcmp wherever padding or unlisted bytes matter as much as the visible
// values. Later expectations lean on the same encodings: a walker's slot byte is a weapon type
// plus one, and the dice tables are indexed by the roll minus two. Only the copy test writes to
// the global game state, and it puts the overwritten walker back at the end.
struct WeaponCase {
    int type;
    const char* name;
    u8 damage, shots, heat, range, long_range, skill_class;
};

// Names are compared as C strings, so this test sees nothing after the first NUL;
// NamesAreNulPadded covers the remaining bytes. SCOPED_TRACE adds the weapon type to a failure,
// since the same expectations run for every row.
TEST(WeaponTable, SpotChecks) {
    const WeaponCase cases[] = {
        {0, "Cudgel", 0x11, 0x81, 0x00, 0x21, 2, 0},
        {9, "MachineGun", 0x30, 0x84, 0x00, 0x88, 11, 2},
        {11, "Inferno", 0xFF, 0x01, 0x00, 0xFF, 40, 3},
        {13, "LaserRifle", 0x42, 0x81, 0x00, 0xF6, 43, 2},
        {18, "PPC", 0x0A, 0x01, 0x3A, 0xED, 57, 3},
        {19, "AutoCann/2", 0x02, 0x01, 0x41, 0xF0, 75, 3},
        {23, "MachineGun", 0x02, 0x01, 0x00, 0x43, 12, 3},
        {28, "LRMissil20", 0x01, 0x08, 0x66, 0xEF, 66, 3},
        {31, "SRMissile6", 0x02, 0x05, 0x04, 0x87, 30, 3},
        {32, "Kick      ", 0x00, 0x01, 0x00, 0x21, 2, 4},
    };
    for (const WeaponCase& c : cases) {
        SCOPED_TRACE(c.type);
        const weapon_record& w = weapon_table[c.type];
        EXPECT_EQ(std::string(w.name), c.name);
        EXPECT_EQ(w.damage, c.damage);
        EXPECT_EQ(w.shots, c.shots);
        EXPECT_EQ(w.heat, c.heat);
        EXPECT_EQ(w.range, c.range);
        EXPECT_EQ(w.long_range, c.long_range);
        EXPECT_EQ(w.skill_class, c.skill_class);
    }
}

TEST(WeaponTable, NamesAreNulPadded) {
    // "Pistol" then five NULs; the kick's name fills ten characters and ends with one NUL.
    const u8 pistol[11] = {'P', 'i', 's', 't', 'o', 'l', 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(weapon_table[7].name, pistol, 11), 0);
    EXPECT_EQ(weapon_table[32].name[9], ' ');
    EXPECT_EQ(weapon_table[32].name[10], '\0');
    // The terminator must hold for every type because readers such as std::string(w.name) above
    // run until they meet a NUL. A ten-character name leaves just this last byte for it.
    for (int t = 0; t < weapon_type_count; ++t) EXPECT_EQ(weapon_table[t].name[10], '\0') << t;
}

TEST(WalkerModels, VarkenWholeRecord) {
    const walker& v = walker_models[model_varken];
    // Six letters, nine spaces and a NUL make 16 bytes, so the space padding is part of the
    // expected record.
    EXPECT_EQ(std::memcmp(v.name, "VARKEN         \0", 16), 0);
    EXPECT_EQ(v.tons, 20);
    const u8 armor[11] = {4, 8, 8, 8, 10, 4, 8, 8, 2, 2, 2};
    const u8 structure[8] = {3, 5, 4, 3, 6, 3, 5, 4};
    const u8 ammo[10] = {100, 100, 255, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(v.armor, armor, 11), 0);
    EXPECT_EQ(std::memcmp(v.structure, structure, 8), 0);
    EXPECT_EQ(std::memcmp(v.ammo, ammo, 10), 0);
    // A fresh Varken starts undamaged, so its current and full values match the same arrays. The
    // spectator model below shows that the two sets can differ.
    EXPECT_EQ(std::memcmp(v.full_armor, armor, 11), 0);
    EXPECT_EQ(std::memcmp(v.full_structure, structure, 8), 0);
    EXPECT_EQ(std::memcmp(v.full_ammo, ammo, 10), 0);
    EXPECT_EQ(v.left_actuators, 0xCF);
    EXPECT_EQ(v.right_actuators, 0xCF);
    EXPECT_EQ(v.full_left_actuators, 0xCF);
    EXPECT_EQ(v.heat_sinks, 6);
    EXPECT_EQ(v.walk_mp, 8);
    EXPECT_EQ(v.jump_mp, 0);
    // Slot bytes 51-85: left arm 51 machine gun (type 23 + 1), left torso 58 heat sink, right arm
    // 65 machine gun, right torso 72 heat sink, legs 79 and 81 heat sinks, center torso 83 medium
    // laser (type 16 + 1).
    u8 slots[35] = {};
    // Subtracting 51 turns a slot byte's number into an array index, so 51 to 85 become 0 to 34.
    // The value 24 is type 23 plus one, which leaves 0 free to mean an empty slot.
    slots[51 - 51] = 24;
    slots[58 - 51] = 34;
    slots[65 - 51] = 24;
    slots[72 - 51] = 34;
    slots[79 - 51] = 34;
    slots[81 - 51] = 34;
    slots[83 - 51] = 17;
    // Comparing all 35 bytes also proves that every slot not set above is 0.
    EXPECT_EQ(std::memcmp(v.slots, slots, 35), 0);
    EXPECT_EQ(v.engine_hits, 0);
    EXPECT_EQ(v.gyro_hits, 0);
    EXPECT_EQ(v.sensor_hits, 0);
    EXPECT_EQ(v.life_support, 1);
    EXPECT_EQ(v.pilot, 0);
    EXPECT_EQ(v.rider, 255);
    EXPECT_EQ(v.model, 0);
    EXPECT_EQ(v.refit_level, 0);
}

TEST(WalkerModels, CommonFieldsAndModelNumbers) {
    // The stored model number is not the table index: entry 4 holds 200, and entries 0 and 6 both
    // hold 0. Code must not use it to find a row in walker_models.
    const u8 model_numbers[8] = {0, 1, 2, 3, 200, 9, 0, 6};
    const u8 tons[8] = {20, 20, 20, 25, 50, 35, 20, 30};
    for (int m = 0; m < walker_model_count; ++m) {
        SCOPED_TRACE(m);
        const walker& w = walker_models[m];
        EXPECT_EQ(w.model, model_numbers[m]);
        EXPECT_EQ(w.tons, tons[m]);
        EXPECT_EQ(w.life_support, 1);
        EXPECT_EQ(w.pilot, 0);
        EXPECT_EQ(w.rider, 255);
        EXPECT_EQ(w.name[15], 0);
    }
    EXPECT_EQ(std::memcmp(walker_models[model_shadowkin].name, "SHADOWKIN      ", 15), 0);
    // A NUL follows the nine letters, then five spaces and a final NUL. A string comparison would
    // stop at the first NUL and miss the rest, hence memcmp over 16 bytes.
    EXPECT_EQ(std::memcmp(walker_models[model_spectator].name, "spectator\0     \0", 16), 0);
}

TEST(WalkerModels, SlotsOfShadowkinAndBulwarker) {
    const walker& s = walker_models[model_shadowkin];
    // Left torso: SmallLaser, SmallLaser, 3 heat sinks; right arm LargeLaser, Med Laser;
    // center torso two walker machine guns.
    const u8 left_torso[7] = {16, 16, 34, 34, 34, 0, 0};
    EXPECT_EQ(std::memcmp(&s.slots[58 - 51], left_torso, 7), 0);
    EXPECT_EQ(s.slots[65 - 51], 18);
    EXPECT_EQ(s.slots[66 - 51], 17);
    EXPECT_EQ(s.slots[83 - 51], 24);
    EXPECT_EQ(s.slots[84 - 51], 24);
    EXPECT_EQ(s.slots[79 - 51], 34);
    EXPECT_EQ(s.slots[82 - 51], 34);
    EXPECT_EQ(s.slots[85 - 51], 0);
    const walker& b = walker_models[model_bulwarker];
    const u8 right_arm[7] = {22, 34, 34, 0, 0, 0, 0};  // AutoCann10 (21 + 1), 2 heat sinks
    EXPECT_EQ(std::memcmp(&b.slots[65 - 51], right_arm, 7), 0);
    EXPECT_EQ(b.slots[51 - 51], 16);
    const u8 full_ammo[10] = {255, 20, 255, 255, 25, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b.full_ammo, full_ammo, 10), 0);
    // Current and full ammunition are separate: entry 2 is 0 here although its full value is 255.
    EXPECT_EQ(b.ammo[0], 255);
    EXPECT_EQ(b.ammo[1], 20);
    EXPECT_EQ(b.ammo[2], 0);
    const walker& f = walker_models[model_flambard];
    EXPECT_EQ(f.slots[83 - 51], 32);  // SRMissile6
    EXPECT_EQ(f.slots[65 - 51], 31);  // SRMissile4
    const walker& d = walker_models[model_drik];
    EXPECT_EQ(d.slots[79 - 51], 30);  // SRMissile2 in the left leg
    EXPECT_EQ(d.jump_mp, 6);
}

// The current armor is almost nothing, while the full values equal those in VarkenWholeRecord. The
// literals are repeated here, so a change to the Varken's full values has to be made in both
// tests.
TEST(WalkerModels, SpectatorRepairsLikeAVarken) {
    const walker& s = walker_models[model_spectator];
    const u8 armor[11] = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1};
    const u8 full_armor[11] = {4, 8, 8, 8, 10, 4, 8, 8, 2, 2, 2};
    const u8 full_structure[8] = {3, 5, 4, 3, 6, 3, 5, 4};
    const u8 full_ammo[10] = {100, 100, 255, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(s.armor, armor, 11), 0);
    EXPECT_EQ(std::memcmp(s.full_armor, full_armor, 11), 0);
    EXPECT_EQ(std::memcmp(s.full_structure, full_structure, 8), 0);
    EXPECT_EQ(std::memcmp(s.full_ammo, full_ammo, 10), 0);
    EXPECT_EQ(s.walk_mp, 0);
    for (u8 a : s.ammo) EXPECT_EQ(a, 0);
}

TEST(WalkerModels, CopyIntoSlot) {
    // The walkers are global and shared with other tests, so the slot is saved here and restored
    // on the last line. EXPECT checks let the test continue after a mismatch, so the restore is
    // still reached.
    const walker saved = game_state.walkers[6];
    // The 0xAB fill (171) matches none of the values expected below, so a field the copy failed to
    // write would show up.
    std::memset(&game_state.walkers[6], 0xAB, sizeof(walker));
    copy_walker_model(6, model_mordax);
    EXPECT_EQ(std::memcmp(game_state.walkers[6].name, "MORDAX         ", 15), 0);
    EXPECT_EQ(game_state.walkers[6].walk_mp, 7);
    EXPECT_EQ(game_state.walkers[6].jump_mp, 5);
    EXPECT_EQ(game_state.walkers[6].ammo[4], 25);
    // Out-of-range arguments change nothing.
    copy_walker_model(6, 8);
    copy_walker_model(9, 0);
    // 9 is the number stored in the Mordax record, not its index. Had either rejected call written
    // to this slot, the number would differ; model 0, for instance, stores 0.
    EXPECT_EQ(game_state.walkers[6].model, 9);
    game_state.walkers[6] = saved;
}

TEST(FightTables, HitLocationsAndClusters) {
    // The column is the 2d6 roll minus 2, so rolls 2 to 12 use columns 0 to 10.
    EXPECT_EQ(hit_location_table[0][0], 18);   // row 0, roll 2
    EXPECT_EQ(hit_location_table[0][10], 20);  // roll 12: head
    EXPECT_EQ(hit_location_table[2][0], 26);   // from behind, roll 2: rear center torso
    EXPECT_EQ(hit_location_table[3][9], 19);
    EXPECT_EQ(hit_location_table[1][3], 24);
    // Both indexes are offset by 2: the row is the roll minus 2, the column the count byte minus
    // 2. Entry [2][6] below is therefore roll 4 with count byte 8, giving 9.
    EXPECT_EQ(cluster_table[0][0], 1);    // 2d6 2, count byte 2
    EXPECT_EQ(cluster_table[10][6], 20);  // 2d6 12, count byte 8
    EXPECT_EQ(cluster_table[7][4], 8);    // 2d6 9, count byte 6
    EXPECT_EQ(cluster_table[2][6], 9);
    EXPECT_EQ(cluster_table[6][0], 2);
}

// The arrays are parallel, so a new pair needs an entry at the same position in both. Transfers
// can chain: 17 passes to 28 and 28 to 18, while 26 passes to 32 and 32 to 0, where the chain
// ends.
TEST(FightTables, TransferLocations) {
    const u8 from[] = {17, 24, 25, 26, 27, 28, 30, 29, 34, 33, 35, 31, 32};
    const u8 to[] = {28, 35, 29, 32, 34, 18, 18, 21, 21, 23, 23, 0, 0};
    for (std::size_t i = 0; i < sizeof from; ++i) {
        // The cast makes a failure print the location as a number; a streamed u8 would appear as a
        // character.
        EXPECT_EQ(transfer_location(from[i]), to[i]) << int(from[i]);
    }
}

TEST(FightTables, LocationNames) {
    EXPECT_STREQ(location_name(17), "Left Arm");
    EXPECT_STREQ(location_name(21), "Center Torso");
    EXPECT_STREQ(location_name(26), "Rear Center Torso");
    EXPECT_STREQ(location_name(27), "Right Rear Torso");
    EXPECT_STREQ(location_name(31), "Head");
    EXPECT_STREQ(location_name(35), "Right Leg");
    // An unknown location gives an empty string rather than a null pointer, which EXPECT_STREQ
    // would treat as different.
    EXPECT_STREQ(location_name(99), "");
}

}  // namespace
