// The battlefield: distances, the battle view and its drawing with cover, movement points, the
// planning of a unit's steps from its waypoints and the blocking rule with squashing.
#include "combat/battlefield.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "assets/cmp.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/unit_steps.h"
#include "platform/ega.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

s16 movement_points;
u8 leg_damage;
u8 heat_slowdown;

namespace {

constexpr int origin_column = 26;
constexpr int origin_row = 12;
constexpr int view_tile_count = 24 * 24;

bool in_elder_hall() {
    return game_state.flags[flag_in_elder_hall] != 0;
}

// The tile code at an index of view_terrain; 0 (open ground, no cover) outside the tiles held.
u8 terrain_at(int index) {
    if (index < 0 || index >= view_tile_count) return 0;
    return view_terrain[index];
}

// Cover of a man on ground c at a position of the given parities.
u8 man_cover(u8 c, u16 x, u16 y) {
    if (in_elder_hall()) return 0;
    if (c >= 246 || (c & 0xF0) >= 0x30) return 0;
    const bool x_odd = (x & 1) != 0;
    const bool y_odd = (y & 1) != 0;
    const u8 mask = x_odd ? (y_odd ? 12 : 9) : (y_odd ? 6 : 3);
    if ((c & mask) == 0) return 0;
    return (c & 0xF0) == 0x20 ? 4 : 2;
}

// Cover of a walker on ground c, standing on a row of the given parity.
u8 walker_cover(u8 c, u16 y) {
    if (in_elder_hall()) return 0;
    if (c >= 246 || (c & 0xF0) >= 0x30) return 0;
    const u8 mask = (y & 1) != 0 ? 4 : 1;
    if ((c & mask) == 0) return 0;
    return (c == 0x0F || c == 0x2F) ? 16 : 8;
}

// Room for a shape with its lowest rows left out: header and at most 200 rows of 40 columns.
u8 clipped_shape[4 + 200 * 40 * 4];

// Draws battle shape `number` into the map page at (x, y) without its lowest `cover` pixel rows.
void draw_covered(int number, int x, int y, int cover) {
    if (number < 0 || number >= shape_count || shape_table[number] == nullptr) return;
    const u8* shape = shape_table[number];
    const int height = shape[1] + 1;
    const int width = shape[2];
    if (cover == 0) {
        draw_shape(seg_ac00, 0, shape, static_cast<s16>(x), static_cast<s16>(y));
        return;
    }
    const int rows = height - cover;
    if (rows <= 0) return;
    // The rows lie top to bottom, so the upper part of a shape is its first bytes with a lower
    // height in the header.
    const std::size_t bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width) * 4;
    if (4 + bytes > sizeof clipped_shape) return;
    std::memcpy(clipped_shape, shape, 4 + bytes);
    clipped_shape[1] = static_cast<u8>(rows - 1);
    draw_shape(seg_ac00, 0, clipped_shape, static_cast<s16>(x), static_cast<s16>(y));
}

}  // namespace

int unit_distance(u16 x, u16 y) {
    const int dx = std::abs(linear_x(x) - linear_x(party_x));
    const int dy = std::abs(linear_y(y) - linear_y(party_y));
    return dx > dy ? dy + dx / 2 : dx + dy / 2;
}

void centre_view_on(u16 x, u16 y) {
    // Stepping the view origin over keeps the 3 x 3 sectors of cells around it current (sectors
    // that come into reach are generated and their map files loaded); it then rebuilds
    // view_terrain and view_origin_tile. Building the view window alone would read the tiles of
    // the old sectors whenever the unit stands in another sector than the origin.
    move_view_to(x, y);
}

namespace {

// Finds every unit's place in the view (in view, screen cell, terrain, cover) and, when `draw`
// is set, draws it; the values found are the ones the fight's rules read.
void place_battlefield_units(bool draw) {
    for (battle_unit& u : battle_units) u.in_view = 0;

    const int ox = linear_x(party_x);
    const int oy = linear_y(party_y);

    // Men: the party's, then the enemy's.
    static constexpr int man_groups[2][2] = {{unit_party_on_foot, unit_enemy_walkers},
                                             {unit_enemy_on_foot, battle_unit_count}};
    for (const auto& group : man_groups) {
        for (int n = group[0]; n < group[1]; ++n) {
            battle_unit& u = battle_units[n];
            if (!unit_has_position(n)) continue;
            const int dx = linear_x(u.x) - ox;
            const int dy = linear_y(u.y) - oy;
            if (std::abs(dx) > 13 || std::abs(dy) > 12) continue;
            const int k = origin_column + dx;
            const int r = origin_row + dy;
            u.in_view = 1;
            u.terrain = terrain_at(view_cell_tile_index(k, r));
            u.cover = man_cover(u.terrain, u.x, u.y);
            u.screen_x = static_cast<s16>(8 * k);
            u.screen_y = static_cast<s16>(8 * r);
            if (draw) draw_covered(u.sprite_set + u.anim_frame, u.screen_x, u.screen_y, u.cover);
        }
    }

    // Walkers: the party's, then the enemy's; drawn afterwards from the top of the view down.
    int order[8];
    int count = 0;
    static constexpr int walker_units[8] = {0, 1, 2, 3, 12, 13, 14, 15};
    for (const int n : walker_units) {
        battle_unit& u = battle_units[n];
        if (!unit_has_position(n)) continue;
        const int dx = linear_x(u.x) - ox;
        const int dy = linear_y(u.y) - oy;
        if (std::abs(dx) > 14 || dy < -12 || dy > 14) continue;
        const int k = origin_column + dx;
        const int r = origin_row + dy;
        u.odd_row = static_cast<u8>(u.y & 1);
        // Columns 12 and 40 lie one cell beyond the drawn window; the tile rule carried on there
        // (floor division) names the tile of view_terrain just outside the window, which is the
        // ground the walker stands on.
        const int tile = view_cell_tile_index(k, r);
        u.terrain = terrain_at(tile);
        u.terrain_above = terrain_at(tile - 24);
        u.cover = walker_cover(u.terrain, u.y);
        u.in_view = 1;
        u.screen_x = static_cast<s16>(8 * k);
        u.screen_y = static_cast<s16>(8 * r);
        // Insertion by screen row; equal rows keep unit order.
        int at = count++;
        while (at > 0 && battle_units[order[at - 1]].screen_y > u.screen_y) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = n;
    }
    if (!draw) return;
    for (int i = 0; i < count; ++i) {
        const battle_unit& u = battle_units[order[i]];
        draw_covered(u.sprite_set + u.anim_frame, u.screen_x - 8, u.screen_y - 16, u.cover);
    }
}

}  // namespace

void draw_battlefield() {
    draw_map_view();
    // The marks of the map change log, as in the town view (the hall has none).
    if (!in_elder_hall()) draw_map_marks();
    place_battlefield_units(true);
}

void place_battlefield() {
    if (!in_elder_hall()) blink_map_marks();
    place_battlefield_units(false);
}

void walker_mp(int unit, int mode) {
    heat_slowdown = 0;
    leg_damage = 0;
    if (!is_walker_unit(unit) || unit < 0 || unit >= battle_unit_count) {
        movement_points = 0;
        return;
    }
    const int slot = walker_slot_of_unit(unit);
    const walker& w = game_state.walkers[slot];
    const int heat = battle_walkers[slot].heat;
    int points = 0;
    if (mode == mode_jump) {
        points = w.jump_mp;
    } else {
        const u8 left = w.left_actuators & 0x0F;
        const u8 right = w.right_actuators & 0x0F;
        const bool left_hip = (left & 8) != 0;
        const bool right_hip = (right & 8) != 0;
        if (!left_hip && !right_hip) {
            points = 1;
            leg_damage = 1;
        } else {
            if (!left_hip || !right_hip) {
                points = (w.walk_mp + 1) / 2;
                leg_damage = 1;
            } else {
                points = w.walk_mp;
            }
            // The leg actuators and the foot of each leg.
            for (const u8 bit : {u8{4}, u8{2}, u8{1}}) {
                if ((left & bit) == 0) {
                    --points;
                    leg_damage = 1;
                }
                if ((right & bit) == 0) {
                    --points;
                    leg_damage = 1;
                }
                if (leg_damage != 0 && points == 0) points = 1;
            }
        }
        heat_slowdown = static_cast<u8>(heat / 5);
        points -= heat_slowdown;
        if (mode == mode_run) points = points + points / 2 + (w.walk_mp & 1);
    }
    if (heat == 30 || points < 0) points = 0;
    movement_points = static_cast<s16>(points);
}

void man_mp(int unit) {
    if (unit >= unit_enemy_walkers) {
        movement_points = 6;
        return;
    }
    if (unit < unit_party_on_foot) {
        movement_points = 0;
        return;
    }
    const character& c = game_state.party[unit - unit_party_on_foot];
    int points = c.dexterity * 3 / 4;
    if (points < 3) points = 3;
    if (c.armor > 1) points /= 2;
    if (points > 8) points = 8;
    movement_points = static_cast<s16>(points);
}

namespace {

// The points a step into view cell (k, r) costs when walking or running.
int step_cost(int k, int r) {
    int t = ((k - 13) >> 1) + (r >> 1) * 24;
    static constexpr u8 masks[2][2] = {{9, 3}, {12, 6}};  // [r odd][k odd]
    u8 m = masks[r & 1][k & 1];
    if ((k & 1) != 0 && (party_x & 1) != 0) {
        t += 1;
        m ^= 10;
    }
    if ((r & 1) != 0 && (party_y & 1) != 0) {
        t += 24;
        m ^= 5;
    }
    const u8 c = terrain_at(view_origin_tile + t);
    if (c < 64 && (c & m) != 0) return (c & 0xF0) == 0x20 ? 3 : 2;
    return 1;
}

}  // namespace

void plan_path(int unit) {
    if (unit < 0 || unit >= battle_unit_count) return;
    battle_unit& u = battle_units[unit];
    std::memset(u.step_queue, step_end, sizeof u.step_queue);
    const u8 remembered_heading = u.heading;
    path_x = party_x;
    path_y = party_y;
    int k = origin_column;
    int r = origin_row;
    int queued = 0;
    bool done = false;

    for (int i = 0; i < waypoint_count && !done; ++i) {
        const waypoint& wp = u.waypoints[i];
        if (wp.mode == waypoint_end) break;
        const auto goal_x = static_cast<u16>(((wp.sector & 0x0F) << 8) | wp.x_lo);
        const auto goal_y = static_cast<u16>(((wp.sector >> 4) << 12) | wp.y_lo);
        if ((is_party_unit(unit) && u.computer_controlled == 0) || remembered_heading == 255) {
            u.heading = direction_to(path_x, path_y, goal_x, goal_y);
        }
        goal_taken = 0;
        if (movement_points <= 0) continue;
        while (!(path_x == goal_x && path_y == goal_y) && goal_taken == 0) {
            // Mended [step-queue-full]: the queue holds 12 steps; points beyond them cannot be
            // spent this turn.
            if (queued >= step_queue_length) {
                done = true;
                break;
            }
            const path_move step = path_step(unit, goal_x, goal_y, k, r, 0);
            u.step_queue[queued][0] = static_cast<s8>(step.dx);
            u.step_queue[queued][1] = static_cast<s8>(step.dy);
            ++queued;
            k += step.dx;
            r += step.dy;
            const int cost = wp.mode == mode_jump ? 1 : step_cost(k, r);
            movement_points = static_cast<s16>(movement_points - cost);
            if (movement_points <= 0) {
                movement_points = 0;
                done = true;
                break;
            }
        }
    }
    u.heading = remembered_heading;
}

namespace {

// Faithful [squashed-not-destroyed]: a squashed man leaves the field without the destroyed flag, so
// he does not count where the victory line counts the destroyed.
void squash(int victim) {
    battle_unit& v = battle_units[victim];
    const int ch = character_of_unit(victim);
    character& c = ch < 8 ? game_state.party[ch] : game_state.foes[ch - 8];
    const bool party_member = victim < unit_enemy_walkers;

    select_window(4);
    clear_window();
    if (combat_messages != 0) {
        if (party_member) {
            const int name = c.name;
            if (name >= 0 && name < static_cast<int>(std::size(character_names))) {
                print_text(character_names[name]);
            } else {
                std::fprintf(stderr, "Party member %d has no valid name (%d)\n", ch, name);
            }
        } else {
            print_text("Enemy human");
        }
        print_text(" is squashed underfoot.");
    }
    sound_effect(18);
    if (combat_speed < 5) {
        const auto ticks = static_cast<u16>(combat_speed * 12);
        wait_ticks(ticks);
        if (party_member) wait_ticks(ticks);
    }
    log_map_change(mark_remains, v.x, v.y);
    v.anim_frame = 126;
    v.sprite_set = 0;
    v.present = 0;
    c.health = 0;
    c.name = static_cast<s8>(-1);  // the slot is empty
    if (party_member && victim >= unit_party_on_foot)
        forget_fallen_member(victim - unit_party_on_foot);
    if (victim == unit_party_on_foot || victim == unit_party_on_foot + 1) hero_alive = 0;
}

}  // namespace

int step_blocked(int unit, int squash_men) {
    if (unit < 0 || unit >= battle_unit_count) return 1;
    if (unit_step_blocked(unit, party_x, party_y) != 0) return 1;
    if (!is_walker_unit(unit) || squash_men == 0) return 0;
    // The walker's step is allowed; men of the other side beneath it are killed.
    const int ox = linear_x(party_x);
    for (int n = 0; n < battle_unit_count; ++n) {
        if (is_walker_unit(n) || is_party_unit(n) == is_party_unit(unit)) continue;
        const battle_unit& m = battle_units[n];
        if (m.present == 0 || !unit_has_position(n) || m.y != party_y) continue;
        if (std::abs(linear_x(m.x) - ox) < 2) squash(n);
    }
    return 0;
}
