// The repair bay of the party's walkers: repairs piece by piece while the money lasts (action 18),
// the refit workshop's offer and sale (actions 19 and 20) and the ammunition bay (action 44).
// Each asks for a walker with choose_walker() and sells back what its record lacks against the
// full values kept in the same record.
#pragma once

#include "platform/types.h"

// ---- Prices (Scrip).
inline constexpr u32 armor_point_price = 4;
inline constexpr u32 structure_point_price = 9;
inline constexpr u32 heat_sink_price = 800;
inline constexpr u32 weapon_repair_price = 300;
inline constexpr u32 actuator_patch_price = 200;

// Ammunition per round by walker weapon code 0-32 (weapon type + 1); 0 = the bay sells none for
// it. "MachineGun" 2; "LRMissile5", "LRMissil10", "LRMissil15", "LRMissil20", "SRMissile2",
// "SRMissile4", "SRMissile6": 10, 15, 25, 30, 30, 60, 80.
// clang-format off
inline constexpr u8 round_prices[33] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0-15: no walker weapons
    0, 0, 0, 0, 0, 0, 0, 0,                          // 16-23: lasers, PPC, cannon
    2,                                               // 24 MachineGun
    0,                                               // 25 Flamer
    10, 15, 25, 30,                                  // 26-29 LRMissile5 to LRMissil20
    30, 60, 80,                                      // 30-32 SRMissile2 to SRMissile6
};
// clang-format on

// ---- Refits. The kind is the model (0 VARKEN, 1 DRIK, 2 HALBARD, 3 FLAMBARD) for the first
// refit, the model + 4 for the second; refit_none for a model the workshop has no plans for.
inline constexpr int refit_kind_count = 8;
inline constexpr u8 refit_none = 8;
// The price refit_offer() quotes for a model without plans; nothing is sold for it.
inline constexpr u16 refit_unknown_price = 3341;

enum refit_armor : u8 {
    armor_kept,      // armour untouched
    armor_varken,    // armour and full armour become the VARKEN model's
    armor_flambard,  // armour and full armour become the FLAMBARD plan's own values
};

// What one refit does to the walker record. Slots are named by their byte offset in the walker
// record (51-85); 0 ends a list.
struct refit_plan {
    u16 price;
    u8 small_laser_slots[6];  // these slots become 16 ("SmallLaser")
    u8 med_laser_slots[3];    // these slots become 17 ("Med Laser")
    u16 no_ammo_entries;      // bit k: ammo[k] and full_ammo[k] become 255
    bool ammo_2_to_3;         // first: ammo and full_ammo entry 3 take entry 2's values
    refit_armor armor;
    u8 walk_mp;              // 0: unchanged
    bool jump_jets_removed;  // jump_mp = 0
    bool engine_renewed;     // engine_hits = 0
};

// clang-format off
inline constexpr refit_plan refit_plans[refit_kind_count] = {
    // price small lasers            med lasers    no ammo 2->3  armour         walk jump  engine
    // 0 VARKEN, first
    {11000, {0},                      {51, 65},     0x003, false, armor_kept,     0, false, false},
    // 1 DRIK, first
    {10400, {0},                      {79},         0x002, false, armor_varken,   0, false, false},
    // 2 HALBARD, first
    {12200, {51, 52, 66, 67},         {0},          0x01F, false, armor_kept,     0, false, false},
    // 3 FLAMBARD, first
    {13800, {0},                      {65, 74},     0x006, true,  armor_flambard, 0, false, false},
    // 4 VARKEN, second
    {15800, {59, 73},                 {0},          0x018, false, armor_kept,     7, false, true},
    // 5 DRIK, second
    {14000, {0},                      {51, 83, 85}, 0x01C, false, armor_kept,     0, true,  false},
    // 6 HALBARD, second
    {13200, {0},                      {83, 84},     0x060, false, armor_varken,   0, true,  false},
    // 7 FLAMBARD, second
    {17600, {79, 80, 81, 82, 83, 84}, {85},         0x3FF, false, armor_kept,     0, false, false},
};
// clang-format on

// The FLAMBARD's armour after its first refit, by location.
inline constexpr u8 flambard_refit_armor[11] = {8, 9, 12, 9, 12, 8, 9, 12, 3, 4, 3};

// The refit_level values: a stock walker, after the first refit, after the second.
inline constexpr u8 refit_stock = 0;
inline constexpr u8 refit_first_done = 1;
inline constexpr u8 refit_all_done = 3;

// Flag 17: the refit kind offered by action 19 (0-7, refit_none); flag 18 (action_flags::
// refit_possible): 1 when the chosen walker can still be refitted.
inline constexpr int flag_refit_kind = 17;

// The price the last refit offer quoted (not saved).
extern u16 refit_price;

void repair_bay();      // action 18
void refit_offer();     // action 19
void refit_purchase();  // action 20
void ammunition_bay();  // action 44

// Serves actions 18, 19, 20 and 44 (what repair_bay_action_hook receives).
void repair_bay_action(s16 n);
// Installs the repair bay into the building actions.
void install_repair_bay_hooks();
