// Tile-set files (.ICN) through the game's own loaders: the input is written as the animated
// tiles' file or as one of the three tile sets and loaded as the game loads it (the animated
// frames kept, the set put into its page), then the view is composed and drawn with those tiles
// and the animated tiles step, so whatever the file holds reaches the code that uses it.
//
// Input: byte 0 picks the file (bit 0: ANIMATE.ICN, else the tile set of bits 1-2: town, ruins,
// hall); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "assets/cmp.h"
#include "fuzz_world.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {
// The world's own tile sets, encoded once and written back after each input.
std::vector<u8> world_sets[3];

std::vector<u8> file_bytes(const char* name) {
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) std::abort();
    std::vector<u8> bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<u8>(c));
    std::fclose(f);
    return bytes;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world::enter_world_directory();
    world_sets[0] = file_bytes("GEARFALL.ICN");
    world_sets[1] = file_bytes("DESTRUCT.ICN");
    world_sets[2] = file_bytes("ELDERHAL.ICN");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A file shorter than its length word ends the game at once (as the game does).
    if (size < 3) return 0;
    const u8 pick = data[0];
    static const char* const sets[3] = {"GEARFALL.ICN", "DESTRUCT.ICN", "ELDERHAL.ICN"};
    const int set = ((pick >> 1) & 3) % 3;
    const char* name = (pick & 1) != 0 ? "ANIMATE.ICN" : sets[set];
    fuzz_world::write_file(name, data + 1, size - 1);

    new_game_state();
    random_state = {4, 3, 2};
    if ((pick & 1) != 0) {
        load_animation_icons();
    } else {
        loaded_tile_set = -1;
        load_tile_set(set);
    }
    party_x = 0x0C45;
    party_y = 0xC045;
    build_view_window(party_x, party_y);
    draw_map_view();
    for (int i = 0; i < 4; ++i) animate_tiles();

    // The next input finds the world's own tile set again.
    if ((pick & 1) == 0) {
        fuzz_world::write_file(name, world_sets[set].data(), world_sets[set].size());
    }
    return 0;
}
