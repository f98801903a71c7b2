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

// The view_terrain of the view centred on the hero, kept when the battlefield is drawn in a step so
// that the shot presentation can redraw that view.
extern u8 hero_view_terrain[24 * 24];
// The unit that carries party member 0: his walker's unit, or unit 4 on foot.
int hero_unit();

// Target movement modifier by the target's moved_cells: 0-2 -> 0, 3-4 -> 1, 5-6 -> 2, 7-9 -> 3,
// 10 and more -> 4.
int target_movement_modifier(u8 moved);
// The row of hit_location_table for a walker target attacked from `direction` (the direction from
// the attacker to the target; 255 counts as 0).
int hit_location_row(int target, u8 direction);
// The number the 2d6 hit roll must reach, before cover: movement, the attacker's orders, range
// (or the kick's legs), the attacker's kind, sensors and heat, minus the skill. The view origin
// stands on the attacker.
int target_number(int attacker, int target, u8 weapon_type);
// One shot of weapon entry k of the attacker at the target, from messages to the pause.
void resolve_shot(int attacker, int target, int k, u8 weapon_type, u8 direction, int mission);
// Damage z into location byte `location` of the walker unit `target`, through armour, structure
// and on to the next location.
void damage_walker(int target, u8 location, int z, u8 weapon_type, int mission);
// A hit of damage d on the man `target`, repeated for the weapon's shot count; armour first.
void damage_man(int target, int d, u8 weapon_type);
// The result of a shot: the killed man's remains, the wreck, the arena event (after the
// presentation, when there is one).
void show_shot(int attacker, int target, u8 weapon_type, int hit);
// The spectator stand destroyed: the arena sends two walkers.
void arena_event();
// The damage done to the arena itself when its stand is destroyed, installed by the world code;
// null until then.
extern void (*arena_damage_hook)(int amount);
