// One step of a unit along its way to a goal (the path stepper), the tile lookup of a view cell,
// and the rule of who may stand where. The battle planner and the town's pedestrians use them.
//
// View cells: the view is centred on the view origin (party_x / party_y), which stands in view
// column 26, row 12; a view cell is one position step, a tile of view_terrain two by two cells.
#pragma once

#include "platform/types.h"

// The path stepper's current position.
extern u16 path_x;
extern u16 path_y;
// Set when the goal itself is a candidate that another unit blocks.
extern u8 goal_taken;

// The walker-sized mover of the evasion test; its heading is that of unit 0.
inline constexpr int evasion_mover = 128;

// The countdown and search variant of the wobbling stepper (wobble 1): the countdown starts at 30
// and each wobbling call lowers it; when it runs out the variant toggles between 0 and 8.
extern u8 path_wobble_countdown;
extern u8 path_search_variant;
void reset_path_wobble();

// The position step of each direction 0-7 (north, northeast, ..., northwest).
inline constexpr s8 direction_dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr s8 direction_dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Linear coordinates: sector column (row) x 128 + the low 7 bits.
int linear_x(u16 x);
int linear_y(u16 y);

// The index in view_terrain of the tile under view cell (k, r): view_origin_tile +
// floor((k - 13) / 2) + floor(r / 2) x 24, plus 1 for an even k with an odd origin x, plus 24 for
// an odd r with an odd origin y. May lie outside the 24 x 24 tiles.
int view_cell_tile_index(int k, int r);
// The tile code under view cell (k, r); 0xFF (blocking) outside the tiles held for the view.
u8 view_cell_tile(int k, int r);

// 1 when `unit` may not stand at (x, y) because of the other units (the blocking rule without
// squashing): a man is blocked by another man on that cell and by a walker on the same row at most
// one column away; a walker by another present walker on the same row less than 3 columns away
// and by a present man of its own side on the same row less than 2 columns away.
int unit_step_blocked(int unit, u16 x, u16 y);

struct path_move {
    int dx;
    int dy;
};

// One step from (path_x, path_y), standing in view cell (k, r), towards the goal. The unit's
// heading turns one step towards the goal, then eight directions are tried from it; the first
// passable free one is taken: path_x / path_y move there and the heading becomes its direction.
// (0, 0) and nothing changed when no step is taken or the goal is reached already. `wobble` 1
// alternates the order of the tries every 30 calls.
path_move path_step(int unit, u16 goal_x, u16 goal_y, int k, int r, int wobble);
