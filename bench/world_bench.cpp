#include <benchmark/benchmark.h>

#include <algorithm>

#include "ui/text.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

void start_world() {
    random_state = {4, 3, 2};
    fill_terrain_noise();
    std::fill(view_terrain, view_terrain + 24 * 24, 0);
}

}  // namespace

// The nine sectors around the party generated and joined, as a new or loaded game does.
static void BM_ComposeViewTiles(benchmark::State& state) {
    start_world();
    for (auto _ : state) {
        compose_view_tiles(0x33);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComposeViewTiles);

// The view work of one step across a sector border: the cell buffer shifts, the new column of
// three sectors is generated, the cells are joined, the view window is built and drawn. The party
// steps east and west over the same border, so every step changes sector.
static void BM_StepAcrossSectorBorder(benchmark::State& state) {
    start_world();
    party_x = 0x037F;
    party_y = 0x3040;
    compose_view_tiles(sector_of(party_x, party_y));
    bool east = true;
    for (auto _ : state) {
        if (east) {
            step_east();
        } else {
            step_west();
        }
        east = !east;
        build_view_window(party_x, party_y);
        update_view_origin();
        draw_map_view();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StepAcrossSectorBorder);

// A step inside a cell: the view window built and drawn again.
static void BM_StepWithinCell(benchmark::State& state) {
    start_world();
    party_x = 0x0344;
    party_y = 0x3044;
    compose_view_tiles(sector_of(party_x, party_y));
    for (auto _ : state) {
        party_x ^= 1;
        build_view_window(party_x, party_y);
        update_view_origin();
        draw_map_view();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StepWithinCell);
