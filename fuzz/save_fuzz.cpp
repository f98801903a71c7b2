// Save files of any content, through the game's own Load Game: the slot menu, the file read, the
// checks, the record and position taken over, the maps and the hall entered again, and the first
// view built and drawn from the loaded game; then a few steps and ticks of play from there. A file
// that is refused must leave the game as it was; a loaded one must hold a position the world can
// hold and a map mark slot 0-63.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "combat/battle_units.h"
#include "fuzz_world.h"
#include "world/exploration.h"

namespace {
game_state_record baseline;
constexpr u16 baseline_x = 0x0C45;
constexpr u16 baseline_y = 0xC019;

// Steps each way with the figures drawn after each, a few ticks of pedestrians and tiles.
void play_on() {
    for (const s16 key : {key_right, key_down, key_left, key_up, key_page_down, key_home}) {
        take_step(key);
        redraw_map();
        mark_explored_cells();
    }
    for (int tick = 0; tick < 6; ++tick) {
        update_pedestrians();
        animate_tiles();
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world::enter_world_directory();
    std::memset(&game_state, 0, sizeof game_state);
    new_game_state();
    baseline = game_state;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The game that the load may replace: a new game at the start of the home town.
    game_state = baseline;
    party_x = baseline_x;
    party_y = baseline_y;
    random_state = {4, 3, 2};
    menu_table = initial_menu_table;
    compose_view_tiles(sector_of(party_x, party_y));
    load_map(4, 1);
    build_view_window(party_x, party_y);
    update_view_origin();
    static game_state_record before;
    before = game_state;

    fuzz_world::write_file("Game1", data, size);
    // Enter picks slot One; the spaces pass any message that waits for a key.
    const u8 keys[] = {'\r', ' ', ' ', ' ', ' '};
    fuzz_world::play_keys(keys, sizeof keys);
    // A game saved in the hall enters it again, and with no building file in the world the hall's
    // disk prompt waits for the player (see run_within): a load cut there is not checked further.
    if (!fuzz_world::run_within(load_game)) {
        demo_mode = 0;
        return 0;
    }

    const save_image_status status = check_save_image(data, size);
    if (status != save_image_status::valid) {
        if (std::memcmp(&game_state, &before, sizeof before) != 0) std::abort();
        if (party_x != baseline_x || party_y != baseline_y) std::abort();
    } else {
        if (!position_in_world(party_x, party_y)) std::abort();
        if (game_state.map_change_next > 63) std::abort();
    }

    // Play on from the loaded game: a step each way with the figures drawn after each, a few
    // ticks of pedestrians and tiles, the view drawn again and the party panel.
    fuzz_world::run_within(play_on);
    show_town_view();
    draw_party_panel(1);
    demo_mode = 0;
    return 0;
}
