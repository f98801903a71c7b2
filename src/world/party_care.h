// Party care from the game menu: inspecting a member or a walker, healing the wounded with the
// party's own medic and kits (the hospital heals with the same routine at its own treatment
// level), and allocating men to walkers.
#pragma once

#include "platform/types.h"

// The aids a healer can work with, by aid number 1-4.
inline constexpr int aid_strips = 1;
inline constexpr int aid_medkit = 2;
inline constexpr int aid_surgery_kit = 3;
inline constexpr int aid_hospital = 4;

// What a healing gives, by treatment level 0-7 and aid 1-4: the low nibble is the number of
// six-sided dice, the high nibble the multiplier (0 counts as 1).
inline constexpr int treatment_level_count = 8;
inline constexpr u8 heal_table[treatment_level_count][4] = {
    // strips MedKit  Field Surgery Kit  Hospital Facilities
    {0x01, 0x01, 0x01, 0x01},  // 0: 1d6       1d6       1d6       1d6
    {0x02, 0x02, 0x02, 0x02},  // 1: 2d6       2d6       2d6       2d6
    {0x02, 0x02, 0x03, 0x04},  // 2: 2d6       2d6       3d6       4d6
    {0x03, 0x04, 0x06, 0xA1},  // 3: 3d6       4d6       6d6       1d6 x 10
    {0x06, 0xA1, 0xC1, 0x82},  // 4: 6d6       1d6 x 10  1d6 x 12  2d6 x 8
    {0xA1, 0xC1, 0x82, 0xA2},  // 5: 1d6 x 10  1d6 x 12  2d6 x 8   2d6 x 10
    {0xC1, 0x82, 0xA2, 0xC2},  // 6: 1d6 x 12  2d6 x 8   2d6 x 10  2d6 x 12
    {0x82, 0xA2, 0xC2, 0xA3},  // 7: 2d6 x 8   2d6 x 10  2d6 x 12  3d6 x 10
};

// Treatment names by treatment level 1-7 (level 0 is fumbling and has none).
inline constexpr const char* treatment_names[treatment_level_count] = {
    "",
    "First Aid",
    "Adv. First Aid",
    "Adv. First Aid",
    "Field Surgery",
    "Hospital Surgery",
    "Hospital Surgery",
    "Hospital Surgery",
};
// Aid names by aid number 1-4.
inline constexpr const char* aid_names[5] = {
    "", "torn cloth strips", "MedKit", "Field Surgery Kit", "Hospital Facilities",
};

// The ticks the party must wait between two healings.
inline constexpr u8 heal_wait_ticks = 63;

// The health one treatment gives: the dice of the table entry for (level 0-7, aid 1-4) summed,
// times the multiplier. Draws from random_byte.
int roll_treatment(int level, int aid);

// "Inspect Character": a member's form, or a walker's record sheet.
void inspect_member();
// Heals the wounded: level 0 with the party's own medic and kits, 1-7 in the hospital.
void heal_party(s16 level);
// "Allocate men in 'Golms" is declared with the game menu (world/exploration.h).

// Installs inspection and healing into the game menu's and the hospital's hooks. (The walker
// assignment screen behind the allocation item is the roster's own hook.)
void install_party_care_hooks();
