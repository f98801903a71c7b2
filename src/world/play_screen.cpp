/*
 * Refreshes the terrain codes and origin tile from the party's position first, because the map
 * drawing reads both.
 */
#include "world/play_screen.h"

#include "combat/battlefield.h"
#include "platform/ega.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/world_map.h"

void redraw_play_screen(s16 battle) {
    build_view_window(party_x, party_y);
    update_view_origin();
    if (battle != 0) {
        draw_battlefield();
    } else {
        draw_map_view();
        // Marks and figures go onto the page the tiles were just copied to; drawn earlier, they
        // would be overwritten.
        redraw_map();
    }
    show_map_view();
    select_window(4);
    clear_window();
    draw_window_border(4);
    select_window(3);
    clear_window();
    draw_window_border(3);
}
