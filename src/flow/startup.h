// The game's entry: the start banner, the logo, the title picture, the preparation of the graphics
// that the rest of the game draws from, and the attract cycle (title music, the recorded demo, the
// title again) until a key; then the first-time question, the offer to load a game, and the game.
#pragma once

#include "platform/types.h"

// The logo's wait: 700 ticks of 1/70 s, about ten seconds, unless a key comes first.
inline constexpr u16 logo_wait_ticks = 700;

// Always 2; the battle and building screens choose some colours by it.
extern s16 display_kind;

// Runs the whole game; when the player quits, switches back to text mode (closing the window).
void game_main();

// The title picture "GFTITLE.CMP" on the screen with the start palette; page A400 then holds no
// known tile set.
void show_title_picture();

// The start-up steps from the banner to the cut shapes: banner, graphics mode, logo with its wait,
// title picture, border cells, land-map cells and the 376 shapes.
void prepare_start_up();

// After the start-up: the terrain noise, the animation icons, then title music and demo in turn
// until a key; the notice, "Is this your first time playing Gearfall?", the load offer, and the
// exploration loop of the real game.
void attract_and_start();

// The title tune "TAVISGF.SIF" until it ends or a key is waiting. The wait sleeps until a key
// comes or the next timer interrupt that plays a step is due, so the tune keeps its timing without
// keeping a core busy.
void play_title_music();
inline constexpr u16 title_music_tempo = 4;

// The state of the random generator from which the demo always starts, so it replays the same way.
inline constexpr u8 demo_random_state[3] = {37, 19, 144};

// The notice before the first-time question, in window 6: four paragraphs, each ended by two
// carriage returns (the trademark and its licence, the rights in the board game, the rights in the
// computer program, the developer).
inline constexpr const char* rights_notice =
    "Gearfall is a trademark of the Ironvale project, used under its free licence.\r\r"
    "Board game (c) the Ironvale designers.\r\r"
    "Computer program (c) the Ironvale contributors.\r\r"
    "Developed by the Ironvale project.\r\r";
inline constexpr const char* first_time_question = "Is this your first time playing Gearfall?";
inline constexpr const char* load_offer =
    "\r\rYou can load a previously saved game, or start a new game.  Do you want to load an old "
    "game?";

// A test card of the drawing primitives: colour bars, a frame, lines, a filled rectangle and a
// transparent shape drawn partly off the edge.
void draw_test_card();
