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
