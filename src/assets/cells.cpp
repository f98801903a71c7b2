#include "assets/cells.h"

// Filled by the picture loader while the game starts; zero (blank cells) until then.
u8 border_cells[8][32];
u8 tiny_land_cells[66][32];
