// The two constant tables of combat: the 33 weapon records (hand weapons of men, walker weapons and
// the kick) and the 8 walker models, copied whole into walker slots. Also the fixed tables of the
// fight: hit locations, missile clusters and where damage passes on to.
#pragma once

#include <cstddef>

#include "platform/types.h"
#include "world/game_state.h"

#pragma pack(push, 1)
// A weapon record (17 bytes). A character's `weapon` is its number; a walker slot item is the
// number + 1.
struct weapon_record {
    char name[11];  // NUL-terminated, NUL-padded
    u8 damage;  // walker-class: damage per hit; personal: low nibble fixed, high nibble 1d6 count
    u8 shots;   // bit 7 personal, low 7 bits shots; walker-class: 1 single, 2-8 cluster column
    u8 heat;    // low nibble: heat per shot for the firing walker
    u8 range;   // bits 5-7 short bound, bits 0-4 medium bound
    u8 long_range;   // long bound
    u8 skill_class;  // 0 Bow & Blade, 1 Pistol, 2 Rifle, 3 Gunnery, 4 Piloting
};
#pragma pack(pop)
static_assert(sizeof(weapon_record) == 17);
static_assert(offsetof(weapon_record, damage) == 11);
static_assert(offsetof(weapon_record, shots) == 12);
static_assert(offsetof(weapon_record, heat) == 13);
static_assert(offsetof(weapon_record, range) == 14);
static_assert(offsetof(weapon_record, long_range) == 15);
static_assert(offsetof(weapon_record, skill_class) == 16);

inline constexpr int weapon_type_count = 33;
inline constexpr u8 weapon_kick = 32;
inline constexpr u8 weapon_inferno = 11;
inline constexpr u8 item_heat_sink = 34;  // a critical slot holding a heat sink

// The weapon table. Not const: the kick's damage byte is rewritten before every kick.
extern weapon_record weapon_table[weapon_type_count];

// The walker models 0-7 in the layout of `walker`.
inline constexpr int walker_model_count = 8;
inline constexpr int model_varken = 0;
inline constexpr int model_drik = 1;
inline constexpr int model_halbard = 2;
inline constexpr int model_flambard = 3;
inline constexpr int model_shadowkin = 4;
inline constexpr int model_mordax = 5;
inline constexpr int model_spectator = 6;
inline constexpr int model_bulwarker = 7;
extern const walker walker_models[walker_model_count];

// Copies model m whole into walker slot `slot`.
void copy_walker_model(int slot, int m);

// Armour location by row (from the target's facing against the attack) and 2d6 roll (index 0 = 2).
extern const u8 hit_location_table[4][11];
// Missiles that hit, by 2d6 roll (index 0 = 2) and the launcher's shots byte (index 0 = 2).
extern const u8 cluster_table[11][7];
// Where damage passes on from walker location byte L (17-35); 0 = the walker is destroyed.
u8 transfer_location(u8 location);
// "Left Arm" ... "Right Rear Torso" for armour locations 17-27 and internal locations 28-35.
const char* location_name(u8 location);
