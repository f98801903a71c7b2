// The sample world's full-screen pictures (320 x 200 colour numbers).
#pragma once

#include "canvas.h"

namespace sample_art {

canvas logo_picture();        // KESTRIN: shown first, names Ironvale
canvas title_picture();       // GFTITLE
canvas border_picture();      // GFBORDER: the eight window border cells in cell row 0
canvas land_cells_picture();  // TINYLAND: the 66 cells of the overhead land map
canvas stats_picture();       // GFSTATS: the walker statistics screen's backdrop
canvas end_picture();         // ENDGOLM: the closing picture
canvas shapes_picture();      // GOLMSHAP: the 376 shapes at their places on the sheet

}  // namespace sample_art
