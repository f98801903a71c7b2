// The per-unit state of the battle units (24 of them): the party's walkers 0-3, the party members
// on foot 4-11, the enemy walkers 12-15 and the enemy foot soldiers 16-23. None of it is saved.
// Outside battles the figures of the party and of the town's pedestrians (units 16-23) use the
// positions and picture fields as well.
#pragma once

#include "platform/types.h"

inline constexpr int battle_unit_count = 24;

// The first unit of each group.
inline constexpr int unit_party_walkers = 0;
inline constexpr int unit_party_on_foot = 4;
inline constexpr int unit_enemy_walkers = 12;
inline constexpr int unit_enemy_on_foot = 16;

// Planned steps, waypoints and weapon targets per unit.
inline constexpr int step_queue_length = 12;
inline constexpr int waypoint_count = 12;
inline constexpr int target_entries = 12;
inline constexpr s8 step_end = 2;        // a byte of step_queue past the planned steps
inline constexpr u8 waypoint_end = 255;  // the mode byte of an unused waypoint
inline constexpr u8 no_target = 255;
inline constexpr u8 target_fired = 0x80;  // bit 7 of a target entry: fired this phase or disabled
inline constexpr int kick_entry = 11;     // the targets entry of a walker's kick

// Movement modes of a waypoint.
inline constexpr u8 mode_walk = 0;
inline constexpr u8 mode_run = 1;
inline constexpr u8 mode_jump = 2;

// A waypoint: mode, sector byte (high nibble sector row, low nibble sector column), x & 0x7F,
// y & 0x7F.
struct waypoint {
    u8 mode;
    u8 sector;
    u8 x_lo;
    u8 y_lo;
};

struct battle_unit {
    u16 present;  // 1 while the unit takes part
    u16 x;        // map position, the format of party_x / party_y; 0xFFFF in both: not on field
    u16 y;
    u16 destroyed;  // destroyed or killed during this battle
    u8 sprite_set;  // first index of the unit's pictures in the battle shape table
    u8 anim_frame;  // offset of the current picture from sprite_set
    u8 facing;      // direction the picture faces, 0-7; 255 = none
    u8 heading;     // heading of the path stepper, 0-7; 255 = not yet set
    u8 cover;       // cover of the ground under the unit, set when the battlefield is drawn

    s8 step_queue[step_queue_length][2];  // (dx, dy) per planned step; step_end marks the end
    u8 steps_taken;                       // steps of step_queue made in this fight phase
    waypoint waypoints[waypoint_count];   // movement orders; mode waypoint_end ends the list
    u8 targets[target_entries];           // target unit per weapon number; no_target = none
    u8 computer_controlled;               // units 0-11: the computer gives this unit's orders

    // Kept by the drawing of the battlefield.
    u8 in_view;
    s16 screen_x;  // pixel of the unit's cell in the view
    s16 screen_y;
    u8 terrain;        // tile code under the unit
    u8 terrain_above;  // walkers: tile code one tile row above
    u8 odd_row;        // walkers: 1 when y is odd
};

extern battle_unit battle_units[battle_unit_count];

// The kinds of unit.
constexpr bool is_walker_unit(int unit) {
    return unit < 4 || (unit >= 12 && unit < 16);
}
constexpr bool is_party_unit(int unit) {
    return unit < 12;
}
// The walker slot behind a walker unit (0-3 -> 0-3, 12-15 -> 4-7) and back.
constexpr int walker_slot_of_unit(int unit) {
    return unit < 4 ? unit : unit - 8;
}
constexpr int unit_of_walker_slot(int slot) {
    return slot < 4 ? slot : slot + 8;
}
// The index in the 16 characters of game_state (party 0-7, foes 8-15) behind a unit on foot.
constexpr int character_of_unit(int unit) {
    return unit < 12 ? unit - 4 : unit - 8;
}

// 1 when the unit stands somewhere on the map (not both coordinates 0xFFFF).
inline bool unit_has_position(int unit) {
    return !(battle_units[unit].x == 0xFFFF && battle_units[unit].y == 0xFFFF);
}
// Takes the unit off the field: both coordinates 0xFFFF.
inline void clear_unit_position(int unit) {
    battle_units[unit].x = 0xFFFF;
    battle_units[unit].y = 0xFFFF;
}
