#include "combat/computer.h"

#include <cstdio>
#include <cstring>

#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/fight.h"
#include "combat/tables.h"
#include "combat/unit_steps.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

// The blocks of the target search, by the kind of the searching unit; the search stops after the
// first block that yields a target.
struct search_block {
    int first;
    int last;
};
struct search_order {
    search_block blocks[2];
};
inline constexpr search_order party_walker_search{{{12, 15}, {16, 23}}};
inline constexpr search_order party_man_search{{{16, 23}, {12, 19}}};
inline constexpr search_order enemy_walker_search{{{0, 3}, {4, 11}}};
inline constexpr search_order enemy_man_search{{{4, 11}, {0, 7}}};

// Squaring up: a walker target within this many columns and rows stops the walker.
inline constexpr int square_up_columns = 3;
inline constexpr int square_up_rows = 1;
// A man running away makes for a cell this far away on each axis on which he and his target
// differ.
inline constexpr int run_away_cells = 6;

const search_order& search_order_of(int unit) {
    if (is_party_unit(unit)) return is_walker_unit(unit) ? party_walker_search : party_man_search;
    return is_walker_unit(unit) ? enemy_walker_search : enemy_man_search;
}

// The traitor's unit while a traitor rides with the party, else -1.
int traitor_unit() {
    if (game_state.flags[flag_traitor_active] == 0) return -1;
    const u8 slot = game_state.flags[flag_traitor_slot];
    if (slot >= 8) {
        std::fprintf(stderr, "game state: traitor slot %u is not a party slot\n", slot);
        return -1;
    }
    return unit_party_on_foot + slot;
}

int sign_of(int v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The character record behind a unit on foot.
const character& character_of(int unit) {
    const int c = character_of_unit(unit);
    return c < 8 ? game_state.party[c] : game_state.foes[c - 8];
}

// Mended [computer-hand-weapon]: a man's hand weapon; a damaged record's weapon counts as the first
// (the cudgel).
u8 hand_weapon_of(int unit) {
    const u8 w = static_cast<u8>(character_of(unit).weapon);
    if (w >= weapon_type_count) {
        std::fprintf(stderr, "character %d: weapon %u is not a weapon type\n",
                     character_of_unit(unit), w);
        return 0;
    }
    return w;
}

u8 short_bound(u8 weapon_type) {
    return static_cast<u8>(weapon_table[weapon_type].range >> 5);
}

void set_waypoint(waypoint& w, u8 mode, u16 x, u16 y) {
    w.mode = mode;
    w.sector = sector_of(x, y);
    w.x_lo = static_cast<u8>(x & 0x7F);
    w.y_lo = static_cast<u8>(y & 0x7F);
}

}  // namespace

int computer_target(int unit) {
    const int traitor = is_party_unit(unit) ? -1 : traitor_unit();
    for (const search_block& block : search_order_of(unit).blocks) {
        int best = -1;
        int best_distance = 0;
        for (int c = block.first; c <= block.last; ++c) {
            const battle_unit& u = battle_units[c];
            if (u.present == 0 || !unit_has_position(c)) continue;
            if (arena_battle != 0 && c == 13) continue;  // the spectator stand
            if (c == traitor) continue;
            const int d = unit_distance(u.x, u.y);
            // A later unit must be strictly nearer: ties go to the first in the search order.
            if (best < 0 || d < best_distance) {
                best = c;
                best_distance = d;
            }
        }
        if (best >= 0) return best;
    }
    return no_target;
}

int computer_preferred_distance(int unit) {
    if (!is_walker_unit(unit)) return short_bound(hand_weapon_of(unit));
    const walker& w = game_state.walkers[walker_slot_of_unit(unit)];
    int smallest = -1;
    for (const u8 item : w.slots) {
        // Intact walker weapons only: items 16-32 (weapon type + 1) without the destroyed bit.
        if (item < 16 || item > 32) continue;
        const int s = short_bound(static_cast<u8>(item - 1));
        if (smallest < 0 || s < smallest) smallest = s;
    }
    return smallest < 0 ? 0 : 4 * smallest;
}

void computer_orders(int unit, int show) {
    if (unit < 0 || unit >= battle_unit_count) return;
    battle_unit& me = battle_units[unit];
    const u16 saved_x = party_x;
    const u16 saved_y = party_y;
    const bool walker_unit = is_walker_unit(unit);
    const int slot = walker_unit ? walker_slot_of_unit(unit) : -1;

    std::memset(me.waypoints, waypoint_end, sizeof me.waypoints);
    if (is_party_unit(unit)) me.computer_controlled = 1;

    int target = no_target;
    if (unit_has_position(unit)) {
        centre_view_on(me.x, me.y);

        // A walker runs while it is cold and walks once it has any heat.
        u8 run_flag = mode_walk;
        if (walker_unit) {
            run_flag = battle_walkers[slot].heat == 0 ? mode_run : mode_walk;
            walker_mp(unit, run_flag);
        } else {
            man_mp(unit);
        }

        // With nobody left to choose (say, the traitor is the party's last man) the search
        // yields nothing and the unit is left without orders: no movement, no fire.
        target = computer_target(unit);
        if (target != no_target) {
            const battle_unit& t = battle_units[target];
            const int distance = unit_distance(t.x, t.y);
            const int preferred = computer_preferred_distance(unit);
            const bool in_sight = line_of_sight(unit, target, t.x, t.y) != 0;
            const int dx = linear_x(t.x) - linear_x(me.x);
            const int dy = linear_y(t.y) - linear_y(me.y);
            waypoint& order = me.waypoints[0];

            if (!walker_unit && is_walker_unit(target)) {
                // A man runs away from a walker, six cells farther on each axis.
                u16 x = me.x;
                u16 y = me.y;
                move_position_by(x, y, -sign_of(dx) * run_away_cells,
                                 -sign_of(dy) * run_away_cells);
                set_waypoint(order, run_flag, x, y);
                if (is_party_unit(unit)) {
                    party_fled = 1;
                } else {
                    enemy_humans_fleeing = 1;
                }
            } else if (preferred == 0 || !in_sight) {
                set_waypoint(order, run_flag, t.x, t.y);
            } else if (distance > preferred) {
                // The step toward the target is fixed at the start and repeated until the
                // preferred distance would be reached.
                u16 x = me.x;
                u16 y = me.y;
                const int steps = distance - preferred;
                move_position_by(x, y, sign_of(dx) * steps, sign_of(dy) * steps);
                set_waypoint(order, run_flag, x, y);
            }

            if (walker_unit) {
                if (is_walker_unit(target) && in_sight && dx <= square_up_columns &&
                    dx >= -square_up_columns && dy <= square_up_rows && dy >= -square_up_rows) {
                    // Squaring up: no movement, facing the target.
                    order.mode = waypoint_end;
                    me.facing = 255;
                    me.heading = direction_to(me.x, me.y, t.x, t.y);
                }
                std::memset(me.targets, no_target, sizeof me.targets);
                if (battle_walkers[slot].heat >= 30) {
                    order.mode = waypoint_end;
                    for (u8& e : me.targets) e |= target_fired;
                } else {
                    for (int k = 0; k < 10; ++k) {
                        if (weapon_by_number(slot, k) != 255)
                            me.targets[k] = static_cast<u8>(target);
                    }
                    me.targets[kick_entry] = static_cast<u8>(target);
                }
            } else {
                me.targets[0] = unit == traitor_unit() ? no_target : static_cast<u8>(target);
            }
        }
    }

    if (target == no_target) {
        std::memset(me.targets, no_target, sizeof me.targets);
        std::memset(me.step_queue, step_end, sizeof me.step_queue);
    } else {
        plan_path(unit);
    }
    if (show != 0 && is_party_unit(unit)) show_unit_path(unit, 1);
    if (party_x != saved_x || party_y != saved_y) centre_view_on(saved_x, saved_y);
}
