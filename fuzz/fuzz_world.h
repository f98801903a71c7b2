// A small world on disk for the fuzz targets that run the game's own loaders: a private asset
// directory with the three tile sets, the disk check file, maps 1-14 and outtake 15, entered as
// the game enters its asset directory. Keys come from the demo player, so every question and menu
// is answered without a window (Enter once the keys run out).
#pragma once

#include <SDL3/SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "assets/cmp_encode.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/types.h"
#include "platform/video.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace fuzz_world {

inline void write_file(const char* name, const void* bytes, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (f == nullptr) std::abort();
    if (size != 0 && std::fwrite(bytes, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// A tile set whose tile t is filled with colour (t + shift) mod 16.
inline void write_tile_set(const char* name, int shift) {
    std::vector<u8> pixels(static_cast<std::size_t>(icn_max_tiles) * 256);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<u8>((static_cast<int>(i / 256) + shift) & 15);
    }
    const std::vector<u8> file = encode_icn_file(pixels.data(), icn_max_tiles, cmp_order_rows);
    write_file(name, file.data(), file.size());
}

// Map n: a place of 3 x 2 cells at cell (2, 3) of its sector, floor tiles with a wall row, and
// sixteen doors and their spawn numbers inside the sector of map 1.
inline map_file_contents plain_map() {
    map_file_contents m{};
    m.first_col = 2;
    m.first_row = 3;
    m.width = 24;
    m.height = 16;
    for (int d = 0; d < 16; ++d) {
        std::snprintf(reinterpret_cast<char*>(m.place_names[d]), 16, "Place %d", d);
        m.door_x[d] = static_cast<u16>(0x0C20 + 3 * d);
        m.door_y[d] = static_cast<u16>(0xC030 + d);
    }
    for (int k = 0; k < 8; ++k) m.spawn_doors[k] = static_cast<u8>(2 * k);
    for (int b = 0; b < 64; ++b) {
        std::memset(m.place_tiles[b], 20, 64);
        std::memset(m.place_tiles[b] + 40, 90, 8);
    }
    return m;
}

inline void write_map(int n, const map_file_contents& map) {
    u8 bytes[map_file_size];
    encode_map_file(map, bytes);
    char name[12];
    map_file_name(n, name);
    write_file(name, bytes, sizeof bytes);
}

// Makes and enters the directory; the platform runs without a window on the virtual clock.
inline void enter_world_directory() {
    SDL_Init(SDL_INIT_EVENTS);
    clock_use_virtual(0);
    static char dir[] = "/tmp/ironvale_fuzz_XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
    // The directory goes when the run ends normally; after a crash it stays for a look.
    std::atexit([] { std::filesystem::remove_all(dir); });
    write_file("KESTRIN.CMP", "KC", 2);
    write_tile_set("GEARFALL.ICN", 0);
    write_tile_set("DESTRUCT.ICN", 5);
    write_tile_set("ELDERHAL.ICN", 9);
    for (int n = 1; n <= 14; ++n) write_map(n, plain_map());
    animation_contents outtake;
    outtake.frames.resize(1);
    outtake.delays = {1};
    std::vector<u8> anm;
    if (!encode_animation(outtake, anm)) std::abort();
    write_file("O15.ANM", anm.data(), anm.size());
    // The land comes from the generator's first 256 values, before any other draw.
    fill_terrain_noise();
    set_graphics_mode();
    text_windows = initial_text_windows;
    current_window = {initial_text_windows[0], -1};
    menu_table = initial_menu_table;
}

// Plays `count` bytes as keys from now on; Enter once they run out.
inline void play_keys(const u8* keys, std::size_t count) {
    const std::size_t n = count < demo_keys_capacity ? count : demo_keys_capacity;
    if (n != 0) std::memcpy(demo_keys, keys, n);
    start_demo_playback(static_cast<u16>(n));
    demo_mode = 1;
    quit_requested = 0;
}

// The game's own waits that only the player ends: the disk prompt asks again until its file is
// there (a door answered Yes, or the hall entered again, with no building file in the world), and
// a player ends it by closing the window. run_within runs `part` through the recovery point, as
// the game runs its entry, and ends it there once `budget_ns` of game time has passed; true when
// it ran to its end.
inline u64 part_deadline_ns = 0;
inline bool part_cut = false;
inline void end_long_part(u64 now_ns) {
    if (now_ns <= part_deadline_ns || !recovery_armed) return;
    part_deadline_ns = UINT64_MAX;
    part_cut = true;
    jump_to_recovery();
}
inline bool run_within(void (*part)(), u64 budget_ns = 20ull * 1000 * 1000 * 1000) {
    part_cut = false;
    part_deadline_ns = clock_now_ns() + budget_ns;
    clock_set_advance_hook(end_long_part);
    run_with_recovery(part);
    clock_set_advance_hook(nullptr);
    return !part_cut;
}

}  // namespace fuzz_world
