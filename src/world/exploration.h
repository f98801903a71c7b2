// The exploration loop: between the start-up sequence and the end of the game the program reads a
// key, moves the party over the world map or opens the game menu, and lets one tick of game time
// pass (timers, random encounters, the daily update, animated tiles, pedestrians, the view). The
// same loop plays the attract mode from recorded keys. Beside it: the party status panel, the game
// menu, the settings menu and the end of the game.
#pragma once

#include "platform/types.h"

// Run-time settings and state of the loop (not saved). hero_alive, game_won and move_blocked live
// with the game's record (world/game_state.h), demo_mode and quit_requested with the keyboard,
// sound_on with the sounds.
extern s16 movement_rate;  // steps per direction key: 1, 2 or 4
extern s16 combat_speed;   // 0 Fastest ... 4 Slowest, 5 Keypress
extern u8 tick_phase;      // counts ticks 0-2; the pedestrians move every third tick
// Non-zero while the loop waits out a tick with no key pressed: no building, battle, menu or
// question is open. For test drivers that check the game between moves; the game never reads it.
extern u8 exploration_idle;

// The eight direction keys in the order of their names.
struct direction_name {
    s16 key;
    const char* name;
};
inline constexpr direction_name direction_names[8] = {
    {-72, "\rNorth"}, {-73, "\rNortheast"}, {-77, "\rEast"}, {-81, "\rSoutheast"},
    {-80, "\rSouth"}, {-79, "\rSouthwest"}, {-75, "\rWest"}, {-71, "\rNorthwest"},
};
// The name printed for a direction key, null for any other key.
const char* direction_key_name(s16 key);

// Parts of the game that the loop and the game menu reach but that live in modules built later
// (battles, the market, the party screens). Each is null until its module installs itself (or a
// test installs a stand-in); a null entry is skipped, so its menu item simply returns to the game.
extern void (*run_battle_hook)(s16 battle_kind);  // run_battle; the loop calls it with 0
extern void (*market_tick_hook)();                // the daily market tick (stipend, stocks)
extern void (*party_figures_hook)(s16 key);       // the party's figures turn and walk for a key
extern void (*walker_assignment_hook)();          // "Allocate men in 'Golms"
extern void (*inspect_character_hook)();          // "Inspect Character"
extern void (*heal_party_hook)(s16 level);        // "Heal Characters" calls it with 0
extern void (*overhead_map_hook)();               // "Show Overhead Map"

// The party's figures on the map as they stand when nothing animates them: the men on foot and
// the walkers that the party has are present.
void stand_party_figures();

// Runs until the player quits or declines to play again; demo = 1 plays the recorded keys.
void exploration_loop(s16 demo);

// The handling of one key read by the loop: the steps (movement_rate of them), the direction's
// name, the party's figures and, on the space bar, the game menu.
void handle_exploration_key(s16 key);
// Marks the cells around the party as explored (the whole sector with the Mapper, outside the
// hall); the overhead map shows them.
void mark_explored_cells();
// One tick of game time without the view: the timers, the random encounter, the countdown flags,
// the day, the animated tiles and the pedestrians.
void exploration_tick();
// The view at the party's position: the tiles, the marks and figures, shown on the screen.
void show_town_view();

// The game menu on the space bar, and its settings menu.
void game_menu();
void settings_menu();
// "Allocate men in 'Golms": refused next to a place, else the walker assignment screen.
void allocate_men();

// The party status panel in window 3 (cleared first when asked) with its cash line; window 4 is
// current afterwards.
void draw_party_panel(s16 clear);
// The cash line of the panel; the current window stays current.
void show_cash();
