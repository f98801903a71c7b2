// The daily market tick (a wartime day: the stocks only; a peacetime day of a poor party: the
// allowance, the cash line and the stocks) and one pass through the repair bay for a walker with
// something of every kind to fix, answered by recorded keys, headless on SDL's dummy drivers.
#include <benchmark/benchmark.h>

#include <cstring>

#include "buildings/market.h"
#include "buildings/repair_bay.h"
#include "buildings/roster.h"
#include "platform/keyboard.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/game_state.h"

namespace {

void start_market(u8 war_started) {
    new_game_state();
    random_state = {4, 3, 2};
    game_state.flags[flag_war_started] = war_started;
    select_window(6);
}

}  // namespace

static void BM_MarketTickWartime(benchmark::State& state) {
    start_market(1);
    for (auto _ : state) {
        // Holdings that neither die out nor run away over many days.
        game_state.stocks[0] = 123456;
        game_state.stocks[1] = 98765;
        game_state.stocks[2] = 4321;
        market_tick();
        benchmark::DoNotOptimize(game_state.stocks);
    }
}
BENCHMARK(BM_MarketTickWartime);

static void BM_MarketTickPoorPartyInPeace(benchmark::State& state) {
    start_market(0);
    for (auto _ : state) {
        game_state.cash = 20;
        game_state.stocks[0] = 5;
        market_tick();
        benchmark::DoNotOptimize(game_state.cash);
    }
}
BENCHMARK(BM_MarketTickPoorPartyInPeace);

// The keys of one pass: the walker, Yes to armour, structure and heat sinks, the first weapon of
// the estimate, a key after "all fixed", Yes to the actuators, a key after the patch.
static void BM_RepairBayPass(benchmark::State& state) {
    harness_start();
    new_game_state();
    random_state = {4, 3, 2};
    menu_table = initial_menu_table;
    walker& w = game_state.walkers[0];
    std::memset(&w, 0, sizeof w);
    std::memcpy(w.name, "VARKEN         ", 16);
    for (int i = 0; i < 11; ++i) w.full_armor[i] = 8;
    for (int i = 0; i < 8; ++i) w.full_structure[i] = 5;
    w.full_left_actuators = w.full_right_actuators = 0xCF;
    w.right_actuators = 0x0F;
    w.slots[0] = 0x80 | 24;  // a destroyed MachineGun
    w.slots[7] = 0xA2;       // a destroyed heat sink
    w.slots[8] = 0xA2;
    w.pilot = 0;
    w.rider = 0xFF;
    const walker damaged = w;
    constexpr char keys[] = "\ryyy\r y ";
    select_window(6);
    demo_mode = 1;
    for (auto _ : state) {
        w = damaged;
        game_state.cash = 100000;
        std::memcpy(demo_keys, keys, sizeof keys - 1);
        start_demo_playback(sizeof keys - 1);
        repair_bay();
        benchmark::DoNotOptimize(game_state.cash);
    }
    demo_mode = 0;
    state.counters["scrip"] = static_cast<double>(100000 - game_state.cash);
    harness_stop();
}
BENCHMARK(BM_RepairBayPass)->Unit(benchmark::kMillisecond);
