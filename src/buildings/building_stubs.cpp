// Temporary stand-ins for building operations whose modules are being written; each module removes
// its entries as it lands. This file disappears once the buildings are in.
#include "buildings/actions.h"
#include "buildings/roster.h"

// ---- roster (roster.cpp)
u8 walker_choices[4];
u16 chosen_walker;
void assign_seats(int) {}
int choose_walker() {
    return 0;
}
void show_walker_stats(int) {}
void print_condition(int) {}
void give_armor(int, int) {}
void give_weapon(int) {}
void recruit(s8) {}
