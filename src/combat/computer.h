// Orders given by the computer: for every enemy unit each turn, for party units the player handed
// to the computer, and for the whole party when the computer fights the battle.
#pragma once

// Replaces the unit's orders: a target, one movement order and the weapon assignments. With show
// set, a party unit's result is displayed.
void computer_orders(int unit, int show);

// The unit's target: the nearest present unit of its search blocks, ties to the first in the
// search order; 255 when nobody can be chosen.
int computer_target(int unit);
// The distance the unit likes to keep from its target: a man's weapon's short bound, a walker's
// smallest short bound among its intact weapons times 4 (0 without one).
int computer_preferred_distance(int unit);
