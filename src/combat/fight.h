// The fight phase: 12 steps in which every unit makes its next planned step and may fire one
// weapon; hit rolls, hit locations, damage through armour into structure, criticals, wrecks,
// ejected crews, remains, and the walkers' heat at the end of the phase.
#pragma once

#include "platform/types.h"

// Dice from random_byte: 1d6 by rejection of 6 and 7, 2d6 the sum of two.
int roll_1d6();
int roll_2d6();

// Per fight phase.
extern u8 moved_cells[24];
extern u8 saved_facing[24];
extern u8 destroyed_now;
extern u8 critical_shown;
extern u8 arm_lost;

void fight_phase(int mission);
// 0 Short, 1 Med, 2 Long, 3 OUT from the view origin (the attacker) to the target unit.
int range_band(int target, int weapon_type);
// 1 when nothing blocks the sight from the attacker to the target position.
int line_of_sight(int attacker, int target, u16 target_x, u16 target_y);
// The weapon type of a walker slot's k-th weapon, 255 when it has none or no ammunition.
u8 weapon_by_number(int walker_slot, int k);
void critical_hits(int walker_slot, u8 location);
void walker_destroyed(int unit);
void end_of_phase();
void print_combat(const char* text);
void combat_pause();
void fire_on_miss(int unit, int dx, int dy);
void stop_all_moves();
int kick_leg_modifier(u8 leg_nibble);
void destroy_random_item(int walker_slot, int first_slot, int count);
