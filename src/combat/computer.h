// Orders given by the computer: for every enemy unit each turn, for party units the player handed
// to the computer, and for the whole party when the computer fights the battle.
#pragma once

// Replaces the unit's orders: a target, one movement order and the weapon assignments. With show
// set, a party unit's result is displayed.
void computer_orders(int unit, int show);
