// A whole battle on the town map around the party: set-up, the encounter of the open land, the
// turns of orders and fight phases, the traitor's scene, the end of the battle and the hand-over to
// the aftermath. Also the battle-wide values the other combat modules share and the map change log.
#pragma once

#include "platform/types.h"

// Battle kinds.
inline constexpr s16 battle_random_encounter = 0;
inline constexpr s16 battle_training_mission = 1;
inline constexpr s16 battle_arena = 2;
inline constexpr s16 battle_mission_fight = 3;
inline constexpr s16 battle_on_foot = -1;

// Kept from battle to battle while the program runs.
extern u8 combat_messages;  // 0 None, 1 Brief, 2 Verbose; initially 2
extern u8 combat_graphics;  // show the shot animations; initially 1

// Battle-wide values.
extern u8 computer_fights;       // the computer gives all the party's orders each turn
extern u8 no_computer_help;      // set by missions that must be fought by hand
extern u8 special_battle;        // the story battle against the strange walkers
extern u8 arena_battle;          // arena fight: enemy unit 13 is the spectator stand
extern u8 party_fled;            // the party escaped, or a computer-controlled unit runs away
extern u8 enemy_humans_fleeing;  // the computer decided that an enemy on foot runs away
extern u8 target_cursor;         // where the target chooser starts; 12 at each battle's start
extern s16 current_battle_kind;  // the kind of the battle in progress
extern u16 battle_turns;         // turns begun in the battle in progress (or the last one)
// Headless runs (tests, benchmarks) bound a battle that neither side can finish: after this many
// turns it ends as if the party had slipped away. 0, as in the game, means no bound.
extern u16 battle_turn_limit;

// Per walker slot 0-7 (index = walker slot).
struct walker_battle {
    u8 heat;         // 0-30
    u8 heat_gained;  // heat from weapons fired in the current fight phase
    u8 burning;      // phases of extra heat left from an inferno hit
    u8 wreck_name;   // first byte of a destroyed walker's record
};
extern walker_battle battle_walkers[8];

// The icons combat writes into the map change log.
inline constexpr u8 mark_fire = 124;
inline constexpr u8 mark_remains = 126;
inline constexpr u8 mark_hole = 127;
inline constexpr u8 mark_wreck = 0x80;  // + 1 when the walker's sprite_set is not 0

// Zeroes the per-walker battle values and the battle's own scratch; loading a game does it.
void clear_battle_scratch();
// Puts every battle value (units, walker slots, battle-wide values) to its state at program start.
void reset_battle_state();

// One whole battle of the given kind.
void run_battle(s16 battle_kind);
// Rolls the enemies of a random encounter.
void generate_encounter();
// The evasion test: 1 when the party's path reaches the first enemy within 30 points.
int encounter_reachable();
// Appends a mark to the map change log; the 65th mark overwrites the oldest.
void log_map_change(u8 icon, u16 x, u16 y);
// Installs run_battle as the exploration loop's battle hook.
void install_battle_hooks();

// The aftermath of a won battle, installed by the world's aftermath when it lands; null until then.
extern void (*scavenge_armor_hook)();
extern void (*salvage_wreck_hook)();
extern void (*loot_soldiers_hook)();
