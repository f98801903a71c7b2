// An empty battle for unit tests: every party, foe and walker slot empty, every unit off the field
// with no facing, heading, planned steps, waypoints or targets, and no walker heat.
#pragma once

#include <cstring>

#include "combat/battle.h"
#include "combat/battle_units.h"
#include "world/game_state.h"

inline void empty_battle() {
    game_state = game_state_record{};
    for (character& c : game_state.party) c.name = -1;
    for (character& c : game_state.foes) c.name = -1;
    for (walker& w : game_state.walkers) w.name[0] = 0xFF;
    for (battle_unit& u : battle_units) {
        u = battle_unit{};
        u.x = 0xFFFF;
        u.y = 0xFFFF;
        u.facing = 255;
        u.heading = 255;
        std::memset(u.step_queue, step_end, sizeof u.step_queue);
        std::memset(u.waypoints, waypoint_end, sizeof u.waypoints);
        std::memset(u.targets, no_target, sizeof u.targets);
    }
    for (walker_battle& w : battle_walkers) w = walker_battle{};
}
