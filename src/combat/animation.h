// The animation scripts of the battle units: each unit (and a 25th state for the flying missile and
// the explosion) plays a script of bytes, each advance giving the next frame, an offset from the
// unit's sprite_set. Script bytes: 0-127 a frame; 253 d sets the unit's facing to d; 254 n moves
// the position back by n counting from that byte n; 255 ends the script.
#pragma once

#include "platform/types.h"

struct anim_state_record {
    const u8* script;  // null: no animation
    u16 position;
    u8 last_frame;  // the frame the last advance returned
};
inline constexpr int anim_state_count = 25;
inline constexpr int anim_state_missile = 24;
extern anim_state_record anim_states[anim_state_count];

// Starts the script for a unit (or state 24).
void start_animation(int state, const u8* script);
// The next frame of the unit's script (facing codes applied on the way); the last frame again once
// the script has ended.
u8 advance_animation(int state);
// 1 when the script's position stands on its end mark.
int animation_finished(int state);
// Script bytes.
inline constexpr u8 anim_set_facing = 253;
inline constexpr u8 anim_loop_back = 254;
inline constexpr u8 anim_end = 255;

// The walking script of a unit for direction 0-7 (walkers and men have their own).
const u8* walking_script(int unit, int direction);
// The party's figures on the town map turn and walk for a key (the exploration loop's and the
// mission loop's party_figures_hook): on a direction key each present unit 0-11 takes one frame of
// its walking script for that direction, started anew when it turns; any other key leaves them.
void walk_party_figures(s16 key);

// The scripts of a shot. Directions are attack directions 0-7; they fall into four classes: north,
// the east side (1-3), south, the west side (5-7).
// A man firing his weapon type: an aiming frame, then three frames of the weapon's group.
const u8* man_firing_script(int weapon_type, int direction);
// A walker firing or kicking, by its sprite set (0 or any other).
const u8* walker_firing_script(u8 sprite_set, int direction);
const u8* walker_kick_script(u8 sprite_set, int direction);
// The target of a hit: frames 32-35 over and over.
const u8* hit_script();
// The missile in flight (state 24, drawn as shape missile_shape_base + frame), over and over.
const u8* missile_script(int direction);
// The explosion (state 24, drawn as shape explosion_shape_base + frame): 124 125 124, the end.
const u8* explosion_script();
inline constexpr int missile_shape_base = 104;
inline constexpr int explosion_shape_base = 250;

// The presentation of a shot (animations, beams, missiles, sounds, cut-scenes), installed when the
// shot graphics land; null until then: the shot shows its result through the messages only.
// Arguments: attacker, target, weapon type, hit (1) or miss (0).
extern void (*present_shot_hook)(int attacker, int target, int weapon_type, int hit);
