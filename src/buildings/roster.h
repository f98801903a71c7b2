// The party roster: pilots and riders of the party's walkers, the walker chooser, the walker
// statistics screen, condition lines, the hand-out of armour and weapons, and the arrival of a
// recruit.
#pragma once

#include "platform/types.h"

// The walker slots listed by the last choose_walker() and the one picked.
extern u8 walker_choices[4];
extern u16 chosen_walker;

// The assignment screen; everyone_on_foot = 1 first puts every member on foot.
void assign_seats(int everyone_on_foot);
// Lists the party's walkers and lets the player pick one into chosen_walker; returns how many
// were listed.
int choose_walker();
// The statistics screen of unit 0-3 (party walker) or 12-15 (enemy walker 4-7).
void show_walker_stats(int unit);
// Prints the condition line of party slot `member`.
void print_condition(int member);
// Hands a piece of armour or a weapon to a member of the player's choice.
void give_armor(int kind, int points);
void give_weapon(int index);
// A new member joins with the given speciality (the RECRUIT instruction).
void recruit(s8 speciality);

// The statistics screen's picture "GFSTATS.CMP" is read once into script_buffer and kept there
// (stats_picture_cached) until a building script is loaded over it.
// The statistics screen's own palette; its entry 4 pulses while the screen is shown and keeps
// its last value between screens.
extern u8 stats_palette[16];
// The door of the last building entry, whose entrance a recruit's party is placed at. The script
// module that knows the door installs it; null leaves the party's position alone.
extern u16 (*entrance_door_hook)();

// The bars of a character's body (with his health), dexterity and charisma in the unit panel
// (window 4) of the scan view; character_index 0-7 a party member, 8-15 an enemy soldier.
void show_attribute_bars(int character_index);
// The condition number 0-10 of party slot `member` (health / body).
int condition_of(int member);
// Installs the roster screens into the hooks of the exploration loop and the scan view.
void install_roster_hooks();
