// Temporary stand-ins for combat operations whose modules are being written; each module removes
// its entries as it lands. This file disappears once all of combat is in.
#include "combat/animation.h"
#include "combat/battle.h"
#include "combat/battlefield.h"
#include "combat/computer.h"
#include "combat/fight.h"
#include "combat/scan.h"
#include "combat/tables.h"

// ---- tables (tables.cpp)
weapon_record weapon_table[weapon_type_count];
const walker walker_models[walker_model_count] = {};
void copy_walker_model(int, int) {}
const u8 hit_location_table[4][11] = {};
const u8 cluster_table[11][7] = {};
u8 transfer_location(u8) {
    return 0;
}
const char* location_name(u8) {
    return "";
}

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

// ---- fight (fight.cpp)
u8 moved_cells[24];
u8 saved_facing[24];
u8 destroyed_now;
u8 critical_shown;
u8 arm_lost;
int roll_1d6() {
    return 1;
}
int roll_2d6() {
    return 2;
}
void fight_phase(int) {}
int range_band(int, int) {
    return 3;
}
int line_of_sight(int, int, u16, u16) {
    return 0;
}
u8 weapon_by_number(int, int) {
    return 255;
}
void critical_hits(int, u8) {}
void walker_destroyed(int) {}
void end_of_phase() {}
void print_combat(const char*) {}
void combat_pause() {}
void fire_on_miss(int, int, int) {}
void stop_all_moves() {}
int kick_leg_modifier(u8) {
    return 0;
}
void destroy_random_item(int, int, int) {}

// ---- animation (animation.cpp)
anim_state_record anim_states[anim_state_count];
void start_animation(int, const u8*) {}
u8 advance_animation(int) {
    return 0;
}
int animation_finished(int) {
    return 1;
}
const u8* walking_script(int, int) {
    return nullptr;
}
void (*present_shot_hook)(int, int, int, int);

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
