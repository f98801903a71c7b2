// Temporary stand-ins for combat operations whose modules are being written; each module removes
// its entries as it lands. This file disappears once all of combat is in.
#include "combat/animation.h"
#include "combat/battle.h"
#include "combat/battlefield.h"
#include "combat/computer.h"
#include "combat/fight.h"
#include "combat/scan.h"
#include "combat/tables.h"


// ---- battlefield (battlefield.cpp, orders.cpp)
s16 movement_points;
u8 leg_damage;
u8 heat_slowdown;
s16 orders_menu_item;
int unit_distance(u16, u16) {
    return 0;
}
void centre_view_on(u16, u16) {}
void draw_battlefield() {}
void walker_mp(int, int) {}
void man_mp(int) {}
void plan_path(int) {}
int step_blocked(int, int) {
    return 0;
}
int orders_menu() {
    return 0;
}
void enter_moves(int, int) {}
void show_unit_path(int, int) {}
void order_kick(int) {}

// ---- computer (computer.cpp)
void computer_orders(int, int) {}

// ---- scan (scan.cpp)
const char* const range_band_names[4] = {"Short", "Med", "Long", "OUT"};
void show_unit_name(int, int, int) {}
void order_weapons(int) {}
void choose_target(int, u8, int) {}
void scan_menu(int) {}
void scan_list(int, int, int) {}
void (*attribute_bars_hook)(int);
void (*walker_detail_hook)(int);
