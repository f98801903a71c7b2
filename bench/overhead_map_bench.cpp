// Drawing one overhead map screen: the 15 sectors generated and joined, the places' blocks read
// from their map files, the explored cells drawn, the help line, one pass of the dot and the key
// that ends it (with its presentation), on the headless platform over a copy of the sample world.
#include <benchmark/benchmark.h>

#include <cstring>

#include "buildings/overhead_map.h"
#include "platform/keyboard.h"
#include "support/harness.h"
#include "support/replay.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

struct overhead_bench_world {
    sample_world_copy world{IRV_BINARY_DIR, "overhead_map_bench"};
    harness_session session;
};
overhead_bench_world& bench_world() {
    static overhead_bench_world w;
    return w;
}

// Everything explored, the war started and the destination known: every cell, the arrow and the
// moving help line are drawn.
void prepare(u16 x, u16 y, bool hall) {
    bench_world();
    std::memset(&game_state, 0, sizeof game_state);
    std::memset(game_state.explored, 0xFF, sizeof game_state.explored);
    game_state.flags[flag_war_started] = 1;
    game_state.flags[flag_destination_known] = 1;
    random_state = {4, 3, 2};
    fill_terrain_noise();
    town_map = 1;
    overhead_map_drawing = true;
    demo_mode = 0;
    party_x = x;
    party_y = y;
    if (hall) {
        game_state.flags[flag_in_elder_hall] = 1;
        std::memset(cell_buffer, 0xD0, sizeof cell_buffer);
        load_map(4, 14);
    } else {
        load_tile_set(0);
    }
}

void run(benchmark::State& state, u16 x, u16 y) {
    for (auto _ : state) {
        party_x = x;
        party_y = y;
        inject_char('k');
        benchmark::DoNotOptimize(draw_overhead_map(x, y));
    }
}

// Open land only (sectors 64-68, 80-84, 96-100 hold no place).
void BM_overhead_map_open_land(benchmark::State& state) {
    prepare(0x0540, 0x5040, false);
    run(state, 0x0540, 0x5040);
}
BENCHMARK(BM_overhead_map_open_land)->Unit(benchmark::kMicrosecond);

// The busiest screen: two places, 80 place cells whose blocks come from two map files.
void BM_overhead_map_two_places(benchmark::State& state) {
    prepare(0x0B10, 0x8010, false);
    run(state, 0x0B10, 0x8010);
}
BENCHMARK(BM_overhead_map_two_places)->Unit(benchmark::kMicrosecond);

// The underground hall: its own sector and the filled blocks, no generation.
void BM_overhead_map_hall(benchmark::State& state) {
    prepare(0x0C06, 0xC07E, true);
    swap_overview_colours();
    run(state, 0x0C06, 0xC07E);
    swap_overview_colours();
}
BENCHMARK(BM_overhead_map_hall)->Unit(benchmark::kMicrosecond);

}  // namespace
