// Headless replay speed: the game run on the virtual clock from a recording, with a screen hash
// logged at every tick, measured in game ticks (1/70 s) replayed per second of real time. Also one
// tick of the exploration loop with its view, and the screen hash alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "assets/cmp.h"
#include "flow/startup.h"
#include "support/harness.h"
#include "support/replay.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

// A copy of the sample world to run in, and the platform on SDL's dummy drivers, for all
// benchmarks of this file.
struct replay_bench_world {
    sample_world_copy world{IRV_BINARY_DIR, "replay_bench"};
    harness_session session;
};
replay_bench_world& bench_world() {
    static replay_bench_world w;
    return w;
}

std::vector<replay_event> parse(const char* text) {
    std::vector<replay_event> events;
    std::string error;
    parse_recording(text, events, error);
    return events;
}

// Standard output (where the game writes its banner) goes nowhere while it lives.
class quiet_stdout {
  public:
    quiet_stdout() {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::close(null);
        }
    }
    ~quiet_stdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, 1);
            ::close(saved_);
        }
    }
    quiet_stdout(const quiet_stdout&) = delete;
    quiet_stdout& operator=(const quiet_stdout&) = delete;

  private:
    int saved_ = -1;
};

void replay_for(benchmark::State& state, const char* recording, u32 max_ticks) {
    if (!bench_world().world.complete()) {
        state.SkipWithError("the sample world is not built beside the program");
        return;
    }
    const std::vector<replay_event> events = parse(recording);
    replay_options options;
    options.max_ticks = max_ticks;
    u64 ticks = 0;
    {
        quiet_stdout quiet;
        for (auto _ : state) {
            const replay_result result = replay_session(game_main, events, options);
            ticks += result.ticks;
        }
    }
    state.counters["game_ticks_per_s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    state.counters["ticks_per_run"] =
        static_cast<double>(ticks) / static_cast<double>(state.iterations());
}

}  // namespace

// The logo ended by a key, the title music, the whole sample demo, the title again.
static void BM_ReplaySampleDemo(benchmark::State& state) {
    replay_for(state, "3 x\n", 1250);
}
BENCHMARK(BM_ReplaySampleDemo)->Unit(benchmark::kMillisecond)->UseRealTime();

// A played session: the question, a new game, steps, the menu, saving, loading and quitting. The
// game ends by switching to text mode, so every run also opens the platform again.
static void BM_ReplaySession(benchmark::State& state) {
    replay_for(state,
               "3 x\n40 k\n80 y\n500 Down*6/4\n+20 Space\n+10 x*5/4\n+10 Enter\n+10 Enter\n"
               "+60 Right*4/4\n+20 Space\n+10 w\n+10 Enter\n+10 Enter\n+60 Space\n+10 w*3/4\n"
               "+10 Enter\n+10 w*2/4\n+10 Enter\n+10 y\n",
               3000);
}
BENCHMARK(BM_ReplaySession)->Unit(benchmark::kMillisecond)->UseRealTime();

// One tick of game time in the town (timers, encounter roll, day, animated tiles, pedestrians)
// with the view built, drawn and shown.
static void BM_ExplorationTickWithView(benchmark::State& state) {
    if (!bench_world().world.complete()) {
        state.SkipWithError("the sample world is not built beside the program");
        return;
    }
    {
        quiet_stdout quiet;
        reset_game_state();
        prepare_start_up();  // the logo's wait takes no time on the virtual clock
        fill_terrain_noise();
        load_animation_icons();
        new_game();
    }
    for (auto _ : state) {
        exploration_tick();
        show_town_view();
    }
}
BENCHMARK(BM_ExplorationTickWithView);

// The screen hash that the replay logs at every tick.
static void BM_ScreenPageHash(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(screen_page_hash());
}
BENCHMARK(BM_ScreenPageHash);
