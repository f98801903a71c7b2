// The sample world's tile sets: 16 x 16 tiles by tile code, and the animated tiles' frames.
#pragma once

#include "canvas.h"

namespace sample_art {

// The town tile set's codes by meaning (the maps' symbols refer to these numbers). Codes 0-63 are
// the open land's classes by the sides their ground touches (bit 0 top, 1 right, 2 bottom,
// 3 left): 0-15 water, 16-31 meadow, 32-47 forest, 48-63 hills; 64-67 plain ground. From 85 on
// nobody can enter a tile.
namespace town_tile {
inline constexpr int ground = 64;  // 64-67
inline constexpr int road = 68;
inline constexpr int road_line_h = 69;
inline constexpr int road_line_v = 70;
inline constexpr int plaza = 71;
inline constexpr int path = 72;
inline constexpr int bridge = 73;
inline constexpr int doorway = 74;
inline constexpr int gravel = 75;
inline constexpr int pad = 76;
inline constexpr int pad_mark = 77;
inline constexpr int flowers = 78;
inline constexpr int crossing = 79;
inline constexpr int gate = 80;
inline constexpr int rails = 81;
inline constexpr int boards = 82;
inline constexpr int tufts = 83;
inline constexpr int steps = 84;
inline constexpr int fence = 85;  // the first code that blocks
inline constexpr int fence_post = 86;
inline constexpr int canal = 87;  // 87-91 animated water
inline constexpr int canal_top = 88;
inline constexpr int canal_bottom = 89;
inline constexpr int fountain = 90;
inline constexpr int sluice = 91;
inline constexpr int brick = 92;
inline constexpr int brick_window = 93;
inline constexpr int stone = 94;
inline constexpr int stone_window = 95;
inline constexpr int roof_left = 96;
inline constexpr int roof_ridge = 97;
inline constexpr int roof_right = 98;
inline constexpr int slate = 99;
inline constexpr int slate_ridge = 100;
inline constexpr int chimney = 101;
inline constexpr int metal = 102;
inline constexpr int hangar_door = 103;
inline constexpr int sign = 104;
inline constexpr int beacon = 105;  // animated
inline constexpr int vent = 106;    // animated
inline constexpr int vent_b = 107;  // animated
inline constexpr int tree = 108;
inline constexpr int bush = 109;
inline constexpr int rock = 110;
inline constexpr int flag = 111;  // animated
inline constexpr int crates = 112;
inline constexpr int lamp = 113;  // animated
inline constexpr int barrel = 114;
inline constexpr int statue = 115;
inline constexpr int tank = 116;
inline constexpr int machine = 117;
inline constexpr int pipe_h = 118;
inline constexpr int pipe_v = 119;
inline constexpr int battlement = 120;
inline constexpr int tower = 121;
inline constexpr int wall_top = 122;
}  // namespace town_tile

// The ten animated tiles of the town set, in the order of their frames in the animation strips.
inline constexpr int animated_tiles[10] = {87, 88, 89, 90, 91, 105, 106, 107, 111, 113};

enum class tile_set { town, destroyed, hall, map_room };

// One tile; frame 0-2 for the animated town tiles.
canvas draw_tile(tile_set set, int code, int frame = 0);
// The 256 x 256 sheet of tiles 0-249 in rows of 16 (the asset tool's tile sheet layout).
canvas tile_sheet(tile_set set);
// ANIMATE: a 320 x 200 picture whose packed bytes 128-3967 hold the ten animated tiles' three
// frames (tile by tile, frame by frame), 128 bytes each in the order that plane conversion turns
// into the tile's page bytes.
canvas animated_tiles_picture();

}  // namespace sample_art
