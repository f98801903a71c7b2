/*
 * Moves a unit one cell at a time towards a goal over the terrain tiles held for the view.
 * path_step works on the shared position path_x / path_y, which must match the view cell k, r
 * passed with it. Each direction it tries is checked against the world's edge, then the terrain
 * through view_cell_tile, then the other units through unit_step_blocked. The heading in
 * battle_units and the wobble state carry over from one call to the next.
 */
#include "combat/unit_steps.h"

#include "combat/battle_units.h"
#include "world/game_state.h"
#include "world/world_map.h"

u16 path_x;
u16 path_y;
u8 goal_taken;
u8 path_wobble_countdown = 30;
u8 path_search_variant;

void reset_path_wobble() {
    path_wobble_countdown = 30;
    path_search_variant = 0;
}

// The sector number in bits 8-11 and the low 7 bits form one count, so distances hold across
// sector borders: 0x007F gives 127 and 0x0100 gives 128.
int linear_x(u16 x) {
    return ((x >> 8) & 0x0F) * 128 + (x & 0x7F);
}

int linear_y(u16 y) {
    return ((y >> 12) & 0x0F) * 128 + (y & 0x7F);
}

int view_cell_tile_index(int k, int r) {
    // Arithmetic shifts: floor division also left of column 13.
    int t = view_origin_tile + ((k - 13) >> 1) + (r >> 1) * 24;
    // With an even origin, columns 25 and 26 share a tile; with an odd one 26 and 27 do, so column
    // 26 moves from offset 6 to 7.
    if ((k & 1) == 0 && (party_x & 1) != 0) t += 1;
    if ((r & 1) != 0 && (party_y & 1) != 0) t += 24;
    return t;
}

u8 view_cell_tile(int k, int r) {
    const int t = view_cell_tile_index(k, r);
    // Cells whose tile lies outside the view's tiles cannot be entered.
    if (t < 0 || t >= 24 * 24) return 0xFF;
    return view_terrain[t];
}

namespace {

bool has_position(const battle_unit& u) {
    return !(u.x == 0xFFFF && u.y == 0xFFFF);
}

bool party_side(int unit) {
    return unit < 12;
}

int column_distance(u16 a, u16 b) {
    const int d = linear_x(a) - linear_x(b);
    return d < 0 ? -d : d;
}

}  // namespace

int unit_step_blocked(int unit, u16 x, u16 y) {
    if (!is_walker_unit(unit)) {
        for (int u = 0; u < battle_unit_count; ++u) {
            if (u == unit) continue;
            const battle_unit& other = battle_units[u];
            if (!has_position(other) || other.y != y) continue;
            if (is_walker_unit(u)) {
                if (column_distance(other.x, x) <= 1) return 1;
            } else if (other.x == x) {
                return 1;
            }
        }
        return 0;
    }
    for (int u = 0; u < battle_unit_count; ++u) {
        if (u == unit) continue;
        const battle_unit& other = battle_units[u];
        if (other.present == 0 || !has_position(other) || other.y != y) continue;
        if (is_walker_unit(u)) {
            if (column_distance(other.x, x) < 3) return 1;
        } else if (party_side(u) == party_side(unit) && column_distance(other.x, x) < 2) {
            return 1;
        }
    }
    return 0;
}

path_move path_step(int unit, u16 goal_x, u16 goal_y, int k, int r, int wobble) {
    // The wobbling search alternates its order of tries every 30 calls.
    u8 variant = 0;
    if (wobble != 0) {
        path_wobble_countdown = static_cast<u8>(path_wobble_countdown - 1);
        if (path_wobble_countdown == 0) {
            path_search_variant = static_cast<u8>(path_search_variant ^ 8);
            path_wobble_countdown = 30;
        }
        variant = path_search_variant;
    }

    const bool walker_sized = unit == evasion_mover || is_walker_unit(unit);
    battle_unit& mover = battle_units[(unit & 0x7F) % battle_unit_count];

    const u8 dir = direction_to(path_x, path_y, goal_x, goal_y);
    // The wobble countdown has already moved here, so wobbling calls made at the goal count
    // towards the 30 too.
    if (dir == 255) return {0, 0};
    int heading = mover.heading & 7;
    if (dir != heading) {
        // Turns one step the shorter way: from 0 towards 6 the difference is 6, so the heading
        // becomes 7. An exact opposite, difference 4, turns upwards from 0 to 1.
        heading = (((dir - heading) & 7) > 4) ? ((heading + 7) & 7) : ((heading + 1) & 7);
    }

    static constexpr int order_0[8] = {0, 1, 6, 3, 4, 5, 2, 7};
    static constexpr int order_8[8] = {0, 7, 2, 5, 4, 3, 6, 1};
    const int* order = variant == 0 ? order_0 : order_8;
    for (int i = 0; i < 8; ++i) {
        const int d = (heading + order[i]) & 7;
        const int dx = direction_dx[d];
        const int dy = direction_dy[d];
        u16 x = path_x;
        u16 y = path_y;
        move_position_by(x, y, dx, dy);
        // A step past the world's edge does not move: no candidate there.
        if ((dx != 0 && x == path_x) || (dy != 0 && y == path_y)) continue;
        const int ck = k + dx;
        const int cr = r + dy;
        if (view_cell_tile(ck, cr) >= blocking_terrain) continue;
        if (walker_sized) {
            const int t = view_cell_tile_index(ck, cr);
            // A walker also needs the tile across the nearer tile edge: with an even origin,
            // column 26 is the right half of its tile and tests t + 1, while column 25 tests t -
            // 1.
            const int beside = ((ck & 1) == (party_x & 1)) ? t + 1 : t - 1;
            if (beside < 0 || beside >= 24 * 24 || view_terrain[beside] >= blocking_terrain) {
                continue;
            }
        }
        if (unit != evasion_mover && unit_step_blocked(unit, x, y) != 0) {
            if (x == goal_x && y == goal_y) goal_taken = 1;
            continue;
        }
        path_x = x;
        path_y = y;
        mover.heading = static_cast<u8>(d);
        return {dx, dy};
    }
    // The turn was made in a local, so after eight refusals the stored heading is unchanged.
    return {0, 0};
}
