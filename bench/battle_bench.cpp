// Whole battles fought by the computer on both sides, headless on SDL's dummy drivers and the
// virtual clock, in the sample world: the party's two walkers and a man on foot against enemy
// walkers and soldiers set up as a mission does, without messages, graphics or pauses. Measured
// in battles per second; each iteration starts from the same records and generator state.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "assets/cmp.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/tables.h"
#include "flow/startup.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/sounds.h"
#include "support/harness.h"
#include "support/replay.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

constexpr u16 spot_x = 0x0B40;
constexpr u16 spot_y = 0xC040;

struct battle_bench_world {
    sample_world_copy world{IRV_BINARY_DIR, "battle_bench"};
    harness_session session;
    game_state_record records{};
    battle_unit units[battle_unit_count]{};
    battle_bench_world() {
        // The start-up as far as the town, its banner and logo wait out of the way.
        std::fflush(stdout);
        const int saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::close(null);
        }
        reset_game_state();
        schedule_char_at_tick(3, 'x');
        prepare_start_up();
        fill_terrain_noise();
        load_animation_icons();
        new_game();
        std::fflush(stdout);
        if (saved >= 0) {
            ::dup2(saved, 1);
            ::close(saved);
        }
        set_up();
    }

    void member(int slot, s8 seat) {
        character& c = game_state.party[slot];
        c = character{};
        c.name = static_cast<s8>(slot);
        c.body = 10;
        c.dexterity = 10;
        for (s8& s : c.skill) s = 2;
        c.weapon = 8;
        c.seat = seat;
        c.health = 100;
    }

    void set_up() {
        for (character& c : game_state.party) c.name = static_cast<s8>(0xFF);
        for (character& c : game_state.foes) c.name = static_cast<s8>(0xFF);
        for (walker& w : game_state.walkers) w.name[0] = 0xFF;
        member(0, 0);
        member(1, 1);
        member(2, 8);
        copy_walker_model(0, model_drik);
        copy_walker_model(1, model_halbard);
        game_state.walkers[0].pilot = 0;
        game_state.walkers[1].pilot = 1;
        battle_units[0].sprite_set = 146;
        battle_units[1].sprite_set = 146;
        move_view_to(spot_x, spot_y);

        // Two VARKENs with their pilots and four soldiers, in the formation of the missions.
        constexpr int offset_x[16] = {0, 4, 0, 4, 0, 1, 2, 0, 1, 2, 0, 1, 0, 0, 4, 4};
        constexpr int offset_y[16] = {0, 0, 4, 4, 1, 1, 1, 2, 2, 2, 3, 3, 0, 1, 3, 5};
        for (int k = 0; k < 8; ++k) {
            game_state.pedestrians(k).x = battle_units[16 + k].x;
            game_state.pedestrians(k).y = battle_units[16 + k].y;
        }
        for (battle_unit& u : battle_units) {
            u.present = 0;
            u.destroyed = 0;
            u.x = 0xFFFF;
            u.y = 0xFFFF;
        }
        battle_units[0].present = 1;
        const u16 base_x = spot_x + 0x10;
        const u16 base_y = spot_y + 0x18;
        for (int i = 0; i < 6; ++i) {
            character& f = game_state.foes[i];
            f = character{};
            f.name = 0;
            f.body = 7;
            f.health = 70;
            f.weapon = 7;
            f.seat = static_cast<s8>(i < 2 ? 4 + i : 8);
            battle_unit& u = battle_units[i < 2 ? 12 + i : 16 + i];
            if (i < 2) copy_walker_model(4 + i, model_varken);
            u.sprite_set = i < 2 ? 0 : 254;
            u.anim_frame = i < 2 ? 12 : 28;
            u.facing = 6;
            u.heading = 6;
            u.present = 1;
            u.x = base_x;
            u.y = base_y;
            const int o = i < 2 ? i : i + 8;
            move_position_by(u.x, u.y, offset_x[o], offset_y[o]);
        }
        records = game_state;
        std::memcpy(units, battle_units, sizeof units);
    }

    void restore() {
        game_state = records;
        std::memcpy(battle_units, units, sizeof units);
        move_view_to(spot_x, spot_y);
        hero_alive = 1;
    }
};

battle_bench_world& bench_world() {
    static battle_bench_world w;
    return w;
}

void mission_fight() {
    run_battle(battle_mission_fight);
}

}  // namespace

static void BM_ComputerBattle(benchmark::State& state) {
    battle_bench_world& w = bench_world();
    sound_on = 0;
    combat_speed = 0;
    u8 seed = 0;
    long turns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset_battle_state();
        w.restore();
        battle_turn_limit = 100;
        // Let the computer fight, no messages (the first item in a played recording), no graphics;
        // then Enter for every question.
        constexpr char answers[] = {'y', '\r', 'n'};
        std::memcpy(demo_keys, answers, sizeof answers);
        start_demo_playback(sizeof answers);
        demo_mode = 1;
        random_state = {static_cast<u8>(seed * 7 + 1), static_cast<u8>(seed * 13 + 3), 0x5A};
        ++seed;
        state.ResumeTiming();
        run_with_recovery(mission_fight);
        state.PauseTiming();
        demo_mode = 0;
        turns += battle_turns;
        state.ResumeTiming();
    }
    state.counters["battles_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["turns_per_battle"] =
        static_cast<double>(turns) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ComputerBattle)->Unit(benchmark::kMillisecond);
