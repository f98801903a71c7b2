// Missions, the arena and the special scenes. The training yard sends the hero out on numbered
// missions, the arena lets the party fight one walker for show, and two scenes put the hero into a
// fight on foot or a flight on his own. Each is started by a building action and run by
// `run_mission`, which owns a small exploration loop of its own (the party walks the town map
// until the mission's goal is met and it is back in the training yard), and by
// `place_mission_enemies`, which fills the enemy side of a battle before `run_battle`. Results go
// back to the building script in flags[1].
#pragma once

#include "combat/tables.h"
#include "platform/types.h"
#include "world/game_state.h"

// ---- Run-time values (not saved).

// The view draws the four walkers of the boarding scene.
extern u16 boarding_mission;
// The barricade put up on the arena floor for the fight in progress, 0-3 (0 none).
extern u16 arena_layout;
// Walker 0 as it was before an arena fight put the fighter there.
extern walker arena_backup;
// The names of party slots 1-7 kept while the hero fights alone (index 0 is slot 1).
extern s8 saved_names[7];
// The pilots and riders of walkers 0-3 kept while the party's walker fights in the arena.
extern u8 saved_pilots[4];
extern u8 saved_riders[4];
// Counts the mission loop's ticks 0-3; the pedestrians move on every fourth.
extern u16 mission_tick;
// The walker slot the party's own walker came from for the arena fight in progress; 0xFF while the
// fighter is the arena's loaned walker.
extern u8 arena_chosen_slot;

// ---- The flags a mission reads and writes.
namespace mission_flags {
inline constexpr int mission_number = 0;    // action 1: the kind run_mission gets
inline constexpr int result = 1;            // 1 the mission was passed
inline constexpr int training_model = 2;    // action 1: 0 VARKEN, 2 SHADOWKIN, else DRIK
inline constexpr int difficulty = 3;        // 0-6; values above 6 are written back as 6
inline constexpr int survived_story = 5;    // the story battle was survived with a walker
inline constexpr int parked_count = 16;     // action 29
inline constexpr int arena_exit_open = 35;  // the arena was wrecked and its exit is open
inline constexpr int hero_fell = 40;        // the hero died in the arena or in the escape
}  // namespace mission_flags

// ---- Tables.

// Formation offsets in steps, added to the base position, by slot 0-15: walkers use 0-3, men
// their foe slot 8-15 in the sixteen characters of the record.
inline constexpr s8 formation_x[16] = {0, 4, 0, 4, 0, 1, 2, 0, 1, 2, 0, 1, 0, 0, 4, 4};
inline constexpr s8 formation_y[16] = {0, 0, 4, 4, 1, 1, 1, 2, 2, 2, 3, 3, 0, 1, 3, 5};

// Armour taken off each of an enemy walker's armour locations, by difficulty 0-6.
inline constexpr u8 difficulty_armor_loss[7] = {0, 1, 3, 5, 10, 14, 20};

// The arena's opponents by index 0-10.
struct arena_opponent {
    u8 model;
    u8 sprite_set;
};
inline constexpr arena_opponent arena_opponents[11] = {
    // model           sprite_set
    {model_mordax, 0},      // 0
    {model_bulwarker, 0},   // 1
    {model_flambard, 146},  // 2
    {model_varken, 0},      // 3
    {model_drik, 146},      // 4
    {model_varken, 0},      // 5
    {model_halbard, 146},   // 6
    {model_drik, 146},      // 7
    {model_flambard, 146},  // 8
    {model_mordax, 0},      // 9
    {model_bulwarker, 0},   // 10
};

// The rubble spots of the fetching mission: tile column and row within the sector (0-63).
struct rubble_spot {
    u8 column;
    u8 row;
};
inline constexpr rubble_spot rubble_spots[8] = {
    {29, 15}, {55, 17}, {53, 24}, {60, 33}, {59, 44}, {48, 46}, {32, 48}, {31, 27},
};
// The tile the rubble is drawn with.
inline constexpr u8 rubble_tile = 80;

// ---- Operations.

// Runs mission `kind` 0-9: 0 the walk to the southeast corner and back, 1 fetching a piece of
// rubble, 2 target practice, 3 foot soldiers, 4-7 walker fights (7 the story battle), 8 the arena,
// 9 the boarding scene. The result is left in flags[1].
void run_mission(int kind);
// Fills the enemy side of a battle: `walkers` a count with bit 7 as the arena mark, `men` a count
// with bit 7 marking that the hero is on foot.
void place_mission_enemies(u8 walkers, u8 men);
// After a battle: the party's position back on the hero (his unit 4 on foot, else two steps south
// of unit 0), the view built and shown there.
void return_view_to_party();
// The building actions of missions, parking, the arena and the special scenes: 1, 2, 3, 27, 28,
// 29, 30, 33, 34, 35, 40 and 46.
void mission_action(s16 n);
// The barricade of the arena floor: put up for layout arena_layout (drawn here), taken down again.
void put_up_barricade();
void take_down_barricade();
// The damage the arena takes when its spectator stand is destroyed: the broken wall of the arena
// (the map patch of place block 48) is written into the place's tiles; 1 puts the wall back.
void arena_damage(int restore);
// Puts the values above back to how the program starts.
void reset_mission_state();
// Installs mission_action and arena_damage into the hooks of the building actions and the fight.
void install_mission_hooks();
