// Figures drawn in several places of the sample art: walkers (the war machines) at any size,
// people, and the gear emblem.
#pragma once

#include "canvas.h"

namespace sample_art {

// Colour numbers as the game shows them after start-up: 1 shows black (and is opaque in shapes,
// where 0 is transparent), 5 light blue and 9 blue.
namespace colour {
inline constexpr u8 clear = 0;
inline constexpr u8 black = 1;
inline constexpr u8 green = 2;
inline constexpr u8 cyan = 3;
inline constexpr u8 red = 4;
inline constexpr u8 light_blue = 5;
inline constexpr u8 brown = 6;
inline constexpr u8 light_grey = 7;
inline constexpr u8 dark_grey = 8;
inline constexpr u8 blue = 9;
inline constexpr u8 light_green = 10;
inline constexpr u8 light_cyan = 11;
inline constexpr u8 light_red = 12;
inline constexpr u8 magenta = 13;
inline constexpr u8 yellow = 14;
inline constexpr u8 white = 15;
}  // namespace colour

struct walker_colours {
    u8 body;
    u8 shade;
    u8 accent;
    u8 outline;
    u8 glass;
};
inline constexpr walker_colours heavy_walker = {colour::light_grey, colour::dark_grey, colour::red,
                                                colour::black, colour::light_cyan};
inline constexpr walker_colours light_walker = {colour::cyan, colour::blue, colour::yellow,
                                                colour::black, colour::white};

enum class facing { north, east, south, west };
enum class walker_pose { walk, fire, kick };

// A walker whose feet stand on base_y, centred on cx, `scale` pixels per design unit (the design
// is 24 units tall). phase 0-3 is the step of the walking cycle.
void draw_walker(canvas& c, int cx, int base_y, int scale, facing f, int phase, walker_pose pose,
                 const walker_colours& colours, bool muzzle_flash = false);

// A person of 8 x 8 pixels at (x, y): body colour by side, phase 0-3 of the walk; `aim` raises the
// arm, `flash` adds a muzzle flash, `weapon` 0-6 picks the weapon's look.
void draw_person(canvas& c, int x, int y, facing f, int phase, u8 body, bool aim, bool flash,
                 int weapon);

// A gear of radius r with `teeth` teeth and a hole of radius hole.
void draw_gear(canvas& c, int cx, int cy, int r, int teeth, int hole, u8 face, u8 edge);

}  // namespace sample_art
