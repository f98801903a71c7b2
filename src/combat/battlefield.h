// The battlefield: distances and directions between units, the battle view and its drawing with
// cover, movement points of walkers and men, the planning of a unit's steps from its waypoints,
// the blocking rule of the fight phase with men squashed under walkers, and the player's orders
// menu with the movement orders and the kick.
//
// The view origin during a battle is party_x / party_y, moved to whatever unit is being shown; it
// stands in view column 26, row 12. The view is columns 13-39 by rows 0-24 of 8 x 8 cells.
#pragma once

#include "platform/types.h"

// Values of the planning, set by walker_mp / man_mp and spent by plan_path.
extern s16 movement_points;
extern u8 leg_damage;
extern u8 heat_slowdown;

// Distance from the view origin to (x, y): dy + dx / 2 when dx > dy, else dx + dy / 2 (linear
// coordinates).
int unit_distance(u16 x, u16 y);
// Moves the view origin to (x, y) and builds the view around it (no drawing).
void centre_view_on(u16 x, u16 y);
// Draws the view's map objects and the units into page AC00 (not shown).
void draw_battlefield();
// What drawing the battlefield changes in the battle without drawing it: the units' places in
// the view, their terrain and cover, and the blinking fires of the change log. A fight with combat
// graphics off runs it where the graphics would draw, so both end in the same state.
void place_battlefield();
// Movement points of a walker unit in a mode (walk, run, jump) and of a man.
void walker_mp(int unit, int mode);
void man_mp(int unit);
// Rebuilds the unit's step_queue from its waypoints, spending movement_points; the view origin
// stands on the unit.
void plan_path(int unit);
// 1 when the unit may not stand on the cell at the view origin; with squash set, men of the other
// side under a walker are killed.
int step_blocked(int unit, int squash);

// The orders menu: 1 Flee, 0 Begin Fight.
int orders_menu();
void enter_moves(int unit, int mode);
void show_unit_path(int unit, int redraw);
void order_kick(int unit);
// The item the orders menu highlights at its next display (Scan Unit and Kick set it).
extern s16 orders_menu_item;
