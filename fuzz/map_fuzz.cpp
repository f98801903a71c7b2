// Map files of any content, through the game's own load_map into the party's slot: the tile set,
// the place's tables and cells, the timed patch of map 2 and the pedestrians set out from the
// spawn doors. Then what uses those fields: the view built and drawn at a position taken from the
// input, steps that test the doors and the tiles (door questions answered by the demo keys),
// pedestrians walking from and to their doors, the figures and marks drawn over the view.
//
// The input's first byte (the file's unused byte) picks the map: 1 (the home town), 2 (patched
// while the timer runs, bit 2), 11 (the destroyed town's tile set) or 14 (the hall). Bytes after
// the map file's size stand for odd cell bytes of the slots around the party.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "combat/battle_units.h"
#include "fuzz_world.h"
#include "world/exploration.h"

namespace {
// Steps that test the doors and the tiles, then the pedestrians walking and the tiles animating.
void walk_the_place() {
    for (const s16 key : {key_right, key_down, key_left, key_up, key_page_up, key_end}) {
        take_step(key);
        redraw_map();
        move_blocked = 0;
    }
    for (int tick = 0; tick < 40; ++tick) {
        update_pedestrians();
        animate_tiles();
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world::enter_world_directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int maps[4] = {1, 2, 11, 14};
    const u8 pick = size > 0 ? data[0] : 0;
    const int n = maps[pick & 3];

    std::memset(&game_state, 0, sizeof game_state);
    new_game_state();
    game_state.flags[flag_timer_running] = (pick & 4) != 0 ? 1 : 0;
    game_state.walkers[0].name[0] = 'C';  // one walker beside the hero, two tiles wide
    game_state.walkers[0].pilot = 0;
    random_state = {4, 3, 2};
    overhead_map_drawing = false;
    // A short file keeps the tables of the place before: the same place before every input.
    write_place_tables(fuzz_world::plain_map());
    loaded_tile_set = 0;
    // A position in sector 204 (the home town's) from the people's names.
    party_x = static_cast<u16>(0x0C00 | (size > 5 ? data[5] & 0x7F : 0x45));
    party_y = static_cast<u16>(0xC000 | (size > 6 ? data[6] & 0x7F : 0x19));

    char name[12];
    map_file_name(n, name);
    fuzz_world::write_file(name, data, std::min(size, map_file_size));
    compose_view_tiles(sector_of(party_x, party_y));
    load_map(4, n);
    if (size > map_file_size) {
        const std::size_t extra = std::min<std::size_t>(size - map_file_size, sizeof cell_buffer);
        std::memcpy(cell_buffer, data + map_file_size, extra);
    }
    refresh_view_edges();
    show_town_view();

    // Door questions and anything else that asks: the keys Y, N, Enter.
    const u8 keys[] = {'Y', 'N', '\r', 'Y'};
    fuzz_world::play_keys(keys, sizeof keys);
    // A door answered Yes with no building file brings the disk prompt (see run_within).
    fuzz_world::run_within(walk_the_place);
    show_town_view();
    // The place reloaded into the map, as the overhead map does (no pedestrians then).
    overhead_map_drawing = true;
    load_map(4, n);
    overhead_map_drawing = false;
    demo_mode = 0;
    return 0;
}
