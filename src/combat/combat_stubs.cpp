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

// ---- battle (battle.cpp)
u8 combat_messages = 2;
u8 combat_graphics = 1;
u8 computer_fights;
u8 no_computer_help;
u8 special_battle;
u8 arena_battle;
u8 party_fled;
u8 enemy_humans_fleeing;
u8 target_cursor = 12;
s16 current_battle_kind;
walker_battle battle_walkers[8];
void reset_battle_state() {}
void run_battle(s16) {}
void generate_encounter() {}
int encounter_reachable() {
    return 0;
}
void log_map_change(u8, u16, u16) {}
void install_battle_hooks() {}
void (*scavenge_armor_hook)();
void (*salvage_wreck_hook)();
void (*loot_soldiers_hook)();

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
