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

struct battle_unit {
    u16 present;  // 1 while the unit takes part
    u16 x;        // map position, the format of party_x / party_y; 0xFFFF in both: not on field
    u16 y;
    u16 destroyed;  // destroyed or killed during this battle
    u8 sprite_set;  // first index of the unit's pictures in the battle shape table
    u8 anim_frame;  // offset of the current picture from sprite_set
    u8 facing;      // direction the picture faces, 0-7; 255 = none
    u8 heading;     // heading of the path stepper, 0-7; 255 = not yet set
};

extern battle_unit battle_units[battle_unit_count];
