// The 8x8 cells captured from pictures at start-up: the window border cells and the cells of the
// overhead land map. Each cell is 32 bytes, row by row, four plane bytes per row (plane 0 first).
#pragma once

#include "platform/types.h"

extern u8 border_cells[8][32];
extern u8 tiny_land_cells[66][32];
