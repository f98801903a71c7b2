// The shots on screen. BM_ShotFrame: the drawing work of one frame of a shot (the hero-centred
// battlefield with four walkers and eight men, a missile over it, the view copied to the screen
// page). BM_ShotOnRealClock: a whole pistol shot on the real clock, headless on SDL's dummy
// drivers, with the attacker in the view (4 frames of 5 ticks: 20 ticks) and outside it (only the
// presentation's 70 frames a second: 4 ticks); the counter overhead_ms is the time beyond those
// ticks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "assets/cmp.h"
#include "combat/animation.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/fight.h"
#include "combat/shots.h"
#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "support/harness.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

constexpr u16 origin_x = 0x0C40;
constexpr u16 origin_y = 0xC040;

std::vector<u8> block_shape(int width, int height, u8 colour) {
    std::vector<u8> s(4 + static_cast<size_t>(width * height * 4));
    s[1] = static_cast<u8>(height - 1);
    s[2] = static_cast<u8>(width);
    for (int i = 0; i < width * height; ++i) {
        for (int j = 0; j < 4; ++j) {
            s[4 + static_cast<size_t>(i * 4 + j)] = ((colour >> j) & 1) != 0 ? 0xAA : 0x00;
        }
    }
    return s;
}

std::vector<std::vector<u8>> shapes;

void place(int unit, int dx, int dy) {
    battle_unit& u = battle_units[unit];
    u.present = 1;
    u.x = origin_x;
    u.y = origin_y;
    move_position_by(u.x, u.y, dx, dy);
}

// Walkers of 24 x 24 and men of 8 x 8 in every shape, the hero on foot in the middle, four walkers
// and eight men around him.
void set_up_view() {
    shapes.clear();
    shapes.reserve(shape_count);
    for (int i = 0; i < shape_count; ++i) {
        const bool walker = i < 16 || (i >= 120 && i <= 123) || (i >= 146 && i <= 165);
        shapes.push_back(walker ? block_shape(3, 24, static_cast<u8>(1 + i % 15))
                                : block_shape(1, 8, static_cast<u8>(1 + i % 15)));
        shape_table[i] = shapes.back().data();
    }
    game_state = game_state_record{};
    for (character& c : game_state.party) c.name = -1;
    for (character& c : game_state.foes) c.name = -1;
    game_state.party[0].name = 0;
    game_state.party[0].seat = 8;
    for (battle_unit& u : battle_units) {
        u = battle_unit{};
        u.x = 0xFFFF;
        u.y = 0xFFFF;
        u.facing = 4;
    }
    for (anim_state_record& a : anim_states) a = anim_state_record{};
    party_x = origin_x;
    party_y = origin_y;
    update_view_origin();
    std::memset(view_terrain, 0x40, 24 * 24);
    std::memset(hero_view_terrain, 0x40, sizeof hero_view_terrain);
    place(4, 0, 0);
    for (int i = 0; i < 2; ++i) {
        place(i, -8, -6 + 8 * i);
        place(12 + i, 8, -6 + 8 * i);
        battle_units[12 + i].sprite_set = 146;
    }
    for (int i = 0; i < 4; ++i) {
        place(5 + i, -3, -4 + 3 * i);
        place(16 + i, 4, -4 + 3 * i);
        battle_units[16 + i].sprite_set = 254;
        battle_units[16 + i].anim_frame = 16;
        battle_units[5 + i].anim_frame = 16;
    }
    hero_alive = 1;
    combat_graphics = 1;
    sound_on = 0;
    present_shot_hook = present_shot;
}

}  // namespace

static void BM_ShotFrame(benchmark::State& state) {
    set_up_view();
    int x = 120;
    for (auto _ : state) {
        draw_battlefield();
        draw_shape(seg_ac00, 0, shape_table[130], static_cast<s16>(x), 96);
        copy_page_rect(seg_ac00, 0, seg_a000, 0, 13, 0, 27, 200);
        x = x >= 300 ? 120 : x + 4;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShotFrame)->Unit(benchmark::kMicrosecond);

static void BM_ShotOnRealClock(benchmark::State& state) {
    harness_session session;
    clock_use_real();
    set_graphics_mode();
    set_up_view();
    const bool in_view = state.range(0) != 0;
    place(5, in_view ? -3 : -20, 2);
    const u64 ticks = in_view ? 20 : 4;
    double overhead = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous shot's last picture is more than a frame old, as between two shots.
        clock_sleep_ns(2 * frame_period_ns);
        const u64 start = clock_now_ns();
        state.ResumeTiming();
        present_shot(5, 16, 7, 0);
        state.PauseTiming();
        overhead += static_cast<double>(clock_now_ns() - start - ticks * frame_period_ns) / 1e6;
        state.ResumeTiming();
    }
    state.counters["expected_ms"] = static_cast<double>(ticks * frame_period_ns) / 1e6;
    state.counters["overhead_ms"] = overhead / static_cast<double>(state.iterations());
    present_shot_hook = nullptr;
}
BENCHMARK(BM_ShotOnRealClock)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
