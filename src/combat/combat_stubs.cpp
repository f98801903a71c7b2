// Temporary stand-ins for combat operations whose modules are being written; each module removes
// its entries as it lands. This file disappears once all of combat is in.
#include "combat/animation.h"
#include "combat/battle.h"
#include "combat/battlefield.h"
#include "combat/computer.h"
#include "combat/fight.h"
#include "combat/scan.h"
#include "combat/tables.h"

// ---- battle (battle.cpp)
u8 combat_messages = 2;
u8 combat_graphics = 1;
u8 computer_fights;
u8 no_computer_help;
u8 special_battle;
u8 arena_battle;
u8 party_fled;
u8 enemy_humans_fleeing;
u8 target_cursor = 12;
s16 current_battle_kind;
walker_battle battle_walkers[8];
void reset_battle_state() {}
void run_battle(s16) {}
void generate_encounter() {}
int encounter_reachable() {
    return 0;
}
void log_map_change(u8, u16, u16) {}
void install_battle_hooks() {}
void (*scavenge_armor_hook)();
void (*salvage_wreck_hook)();
void (*loot_soldiers_hook)();
