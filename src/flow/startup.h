// The game's entry: what runs from the banner to the end of the game.
#pragma once

void game_main();
