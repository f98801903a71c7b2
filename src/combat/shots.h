// The shots on screen: with combat graphics on, every shot of the fight phase is shown on the view
// centred on the hero. The attacker plays its firing or kicking animation (a hit target its hit
// frames), the weapon is heard, lasers draw beams of single pixels, missiles fly across the view
// in 4-pixel steps, a hit explodes on the target's cell and may be followed by a cut-scene.
//
// The presentation leaves the battle as it found it: the view origin, the view's tiles, the
// units' drawing values (cover, terrain, screen cells), the blinking fires of the map change log
// and the random generator are put back afterwards, so a battle with combat graphics ends in the
// same game state as one without.
#pragma once

#include "platform/types.h"

// Presents one shot (the hook of the fight's show_shot): attacker and target units, weapon type,
// hit (1) or miss (0). The view origin may stand anywhere; the positions of both units are those
// of the moment of the shot.
void present_shot(int attacker, int target, int weapon_type, int hit);
// Installs present_shot as the fight's shot presentation (at start-up).
void install_shot_hooks();

// Colours of beams: hand lasers 14 for the party, 10 for the enemy; walker energy weapons 12 for
// the party, 5 for the enemy.
inline constexpr u8 beam_colour_party_laser = 14;
inline constexpr u8 beam_colour_enemy_laser = 10;
inline constexpr u8 beam_colour_party_energy = 12;
inline constexpr u8 beam_colour_enemy_energy = 5;

// The screen area a beam or a missile toward a target outside the view may touch: the view's
// columns.
inline constexpr int shot_view_first_x = 104;
inline constexpr int shot_view_last_x = 319;

// Ticks each frame of an animation stays on screen.
inline constexpr u16 shot_frame_ticks = 5;
