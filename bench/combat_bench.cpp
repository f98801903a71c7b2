// One fight phase of a full battle (four walkers and eight men a side), headless on SDL's dummy
// drivers, without shot graphics; with combat messages off (argument 0) and verbose (argument 2).
#include <benchmark/benchmark.h>

#include <cstring>

#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/fight.h"
#include "combat/tables.h"
#include "support/harness.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

// Everything restore puts back before an iteration, so that each timed phase starts from the same
// battle. The view terrain is not part of it: set_up_battle writes that once and restore leaves it
// alone.
struct battle_snapshot {
    game_state_record state;
    battle_unit units[battle_unit_count];
    walker_battle walkers[8];
    random_generator_state random;
    u16 x, y;
};

// The offset counts from the party's position, so party_x and party_y must be set before the first
// call. The unit must be reset before this too, since only its presence, position and direction
// fields are written here.
void place(int unit, int dx, int dy) {
    battle_unit& u = battle_units[unit];
    u.present = 1;
    u.x = party_x;
    u.y = party_y;
    move_position_by(u.x, u.y, dx, dy);
    u.facing = 255;
    u.heading = 255;
}

// Party on the left, enemies eight cells to the east, everyone aimed at someone of the other side
// and walking towards them for three steps.
battle_snapshot set_up_battle() {
    random_state = {4, 3, 2};
    fill_terrain_noise();
    party_x = 0x0344;
    party_y = 0x3044;
    compose_view_tiles(sector_of(party_x, party_y));
    build_view_window(party_x, party_y);
    update_view_origin();
    std::memset(view_terrain, 0x40, 24 * 24);  // open ground: everybody sees everybody
    blocking_terrain = 85;

    game_state = game_state_record{};
    // Zero would be a real entry in a target list, because unit 0 is the first party walker. The
    // lists are therefore filled with their end or empty markers after the records are cleared.
    for (battle_unit& u : battle_units) {
        u = battle_unit{};
        u.x = 0xFFFF;
        u.y = 0xFFFF;
        std::memset(u.step_queue, step_end, sizeof u.step_queue);
        std::memset(u.waypoints, waypoint_end, sizeof u.waypoints);
        std::memset(u.targets, no_target, sizeof u.targets);
    }
    for (walker_battle& b : battle_walkers) b = walker_battle{};
    const int models[4] = {model_varken, model_halbard, model_flambard, model_mordax};
    for (int i = 0; i < 4; ++i) {
        copy_walker_model(i, models[i]);
        copy_walker_model(i + 4, models[i]);
        game_state.walkers[i].pilot = static_cast<u8>(i);
        place(i, 0, -8 + 4 * i);
        place(12 + i, 8, -8 + 4 * i);
        // Each walker's list starts at the enemy opposite and wraps round the four: walker 1 gets
        // 13, 14, 15, 12, and enemy walker 13 gets 1, 2, 3, 0.
        for (int k = 0; k < target_entries; ++k) {
            battle_units[i].targets[k] = static_cast<u8>(12 + (i + k) % 4);
            battle_units[12 + i].targets[k] = static_cast<u8>((i + k) % 4);
        }
    }
    for (int p = 0; p < 8; ++p) {
        character& c = game_state.party[p];
        c.name = static_cast<s8>(p);
        c.seat = 8;
        c.body = 12;
        c.health = 120;
        c.weapon = static_cast<s8>(7 + (p % 3));
        c.skill[1] = 2;
        c.skill[2] = 2;
        character& f = game_state.foes[p];
        f.name = 1;
        f.seat = 8;
        f.body = 12;
        f.health = 120;
        f.weapon = static_cast<s8>(p % 10);
        // The party's men start one cell west of their walkers, the enemy's two cells west of
        // theirs, in rows -4 to 3.
        place(4 + p, -1, -4 + p);
        place(16 + p, 6, -4 + p);
        // Man 4 + p and man 16 + p aim at each other; any further entries stay no_target.
        battle_units[4 + p].targets[0] = static_cast<u8>(16 + p);
        battle_units[16 + p].targets[0] = static_cast<u8>(4 + p);
    }
    // Units below 12 are the party's and step east, the others west. Opposing walkers start 8
    // cells apart, so three unhindered steps on both sides leave 2 between them.
    for (int unit = 0; unit < battle_unit_count; ++unit) {
        const int dx = unit < 12 ? 1 : -1;
        for (int s = 0; s < 3; ++s) {
            battle_units[unit].step_queue[s][0] = static_cast<s8>(dx);
            battle_units[unit].step_queue[s][1] = 0;
        }
    }
    battle_snapshot snap{};
    snap.state = game_state;
    std::memcpy(snap.units, battle_units, sizeof snap.units);
    std::memcpy(snap.walkers, battle_walkers, sizeof snap.walkers);
    // Taken after the set-up, so the generator repeats the same sequence in every iteration
    // whatever the set-up drew from it.
    snap.random = random_state;
    snap.x = party_x;
    snap.y = party_y;
    return snap;
}

// hero_alive is not in the snapshot and is simply set again, in case the phase before cleared it.
void restore(const battle_snapshot& s) {
    game_state = s.state;
    std::memcpy(battle_units, s.units, sizeof s.units);
    std::memcpy(battle_walkers, s.walkers, sizeof s.walkers);
    random_state = s.random;
    party_x = s.x;
    party_y = s.y;
    hero_alive = 1;
}

}  // namespace

// The snapshot is built anew for each argument, and restoring it is kept off the clock, so only
// fight_phase counts.
static void BM_FightPhase(benchmark::State& state) {
    harness_session session;
    static battle_snapshot snap;
    snap = set_up_battle();
    combat_graphics = 0;
    combat_messages = static_cast<u8>(state.range(0));
    combat_speed = 0;
    arena_battle = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restore(snap);
        state.ResumeTiming();
        fight_phase(0);
        benchmark::ClobberMemory();
    }
    // These globals outlive the benchmark, so they are set to 2 and 1 for whatever runs next in
    // the process.
    combat_messages = 2;
    combat_graphics = 1;
}
BENCHMARK(BM_FightPhase)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);
