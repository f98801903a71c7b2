// The game's entry: the start banner, the logo, the title picture and the preparation of the
// graphics that the rest of the game draws from.
#pragma once

#include "platform/types.h"

// The palette of the logo and the title: colour 1 shows black, 5 light blue and 9 blue.
inline constexpr u8 start_palette[16] = {0, 0, 2, 3, 4, 9, 6, 7, 8, 1, 10, 11, 12, 13, 14, 15};

// The logo's wait: 700 ticks of 1/70 s, about ten seconds, unless a key comes first.
inline constexpr u16 logo_wait_ticks = 700;

// Always 2; the battle and building screens choose some colours by it.
extern s16 display_kind;

void game_main();

// The title picture "GFTITLE.CMP" on the screen with the start palette; page A400 then holds no
// known tile set.
void show_title_picture();

// The start-up steps from the banner to the cut shapes: banner, graphics mode, logo with its wait,
// title picture, border cells, land-map cells and the 376 shapes.
void prepare_start_up();

// A test card of the drawing primitives: colour bars, a frame, lines, a filled rectangle and a
// transparent shape drawn partly off the edge.
void draw_test_card();
