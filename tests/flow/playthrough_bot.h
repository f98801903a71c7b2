// A player for the sample game that makes recordings: it watches the game at every tick of a
// replay (what the keyboard is doing, the text on the screen, the party's position and flags),
// decides the next key as a player would and appends it to the replay's own event list, so the
// key reaches the game exactly as a recorded key does. The keys it pressed, with their ticks, are
// the recording; replaying them gives the same game without the player.
//
// It answers questions and menus by the text of the window the game asks in (a table of rules),
// and walks by a shortest-path search within the party's sector that asks the game's own step
// rule which steps are allowed. The search moves the party's position and the view window for a
// moment and puts every byte it touched back, so the game it watches is not changed by it.
#pragma once

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "buildings/counter_keys.h"
#include "buildings/missions.h"
#include "platform/keyboard.h"
#include "support/replay.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace playthrough {

// ---- Reading the screen.

// A window's rows, each trimmed, joined by single blanks.
inline std::string window_words(const text_window& w) {
    return counter_keys::window_text(w);
}

// The colour most pixels of a cell have.
inline int cell_ground(int column, int row) {
    int count[16] = {};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) ++count[page_pixel(seg_a000, column * 8 + x, row * 8 + y) & 15];
    }
    int best = 0;
    for (int c = 1; c < 16; ++c) {
        if (count[c] > count[best]) best = c;
    }
    return best;
}

// The row of a window that a menu's highlight bar stands on (its cells' ground differs from the
// window's), -1 when none does.
inline int highlighted_row(const text_window& w) {
    const int ground = cell_ground(w.left + w.width - 1, w.top + w.height - 1);
    for (int row = 0; row < w.height; ++row) {
        int differ = 0;
        for (int c = 0; c < 4 && c < w.width; ++c)
            differ += cell_ground(w.left + c, w.top + row) != ground;
        if (differ >= 3) return w.top + row;
    }
    return -1;
}

// The first row of a window whose text contains `item`, -1 when none does.
inline int row_with(const text_window& w, const std::string& item) {
    for (int row = 0; row < w.height; ++row) {
        if (screen_text(w.left, w.top + row, w.width).find(item) != std::string::npos)
            return w.top + row;
    }
    return -1;
}

// ---- Walking.

// The direction keys by step (dx + 1, dy + 1), as the recording names them.
inline const char* direction_key(int dx, int dy) {
    static const char* const names[3][3] = {
        {"Home", "Left", "End"}, {"Up", "", "Down"}, {"PageUp", "Right", "PageDown"}};
    return names[dx + 1][dy + 1];
}

struct step {
    int dx, dy;
    u16 x, y;  // where the party stands after it
};

using goal_test = std::function<bool(u16 x, u16 y)>;

// Whether a member on foot or a walker of the party would stand on a door (other than those the
// goal accepts) at (x, y): walking there asks to enter.
inline bool touches_door(u16 x, u16 y, int building = -1) {
    static constexpr int members[8][2] = {{0, 0},  {0, -1}, {0, 1},  {1, 0},
                                          {-1, 0}, {1, -1}, {-1, 1}, {1, 1}};
    auto door = [building](u16 px, u16 py, int slack) {
        for (int d = 0; d < 12; ++d) {
            if (sector_door_y[d] != py) continue;
            if (building >= 0 && sector_door_buildings[d] != building) continue;
            const int diff = static_cast<int>(px) - static_cast<int>(sector_door_x[d]);
            if (diff >= -slack && diff <= slack) return true;
        }
        return false;
    };
    int n = 0;
    for (const character& m : game_state.party) {
        if (static_cast<u8>(m.name) == 0xFF || m.seat != 8) continue;
        u16 mx = x;
        u16 my = y;
        move_position_by(mx, my, members[n][0], members[n][1]);
        ++n;
        if (door(mx, my, 0)) return true;
    }
    static constexpr int walkers[4][2] = {{0, -2}, {0, 4}, {3, 1}, {-3, 1}};
    for (int w = 0; w < 4; ++w) {
        if (game_state.walkers[w].name[0] == 0xFF) continue;
        u16 wx = x;
        u16 wy = y;
        move_position_by(wx, wy, walkers[w][0], walkers[w][1]);
        if (door(wx, wy, 1)) return true;
    }
    return false;
}

// How many positions the last search reached (for the player's log).
inline int plan_nodes_seen = 0;

// The shortest walk within the party's sector to a position that meets the goal (`edge_dx`,
// `edge_dy` non-zero: to the sector's edge that way, with the step across it allowed), by the
// game's own step rule. Empty when there is none (or the party already stands there).
inline int global_x(u16 x) {
    return ((x >> 8) & 15) * 128 + (x & 0x7F);
}
inline int global_y(u16 y) {
    return ((y >> 12) & 15) * 128 + (y & 0x7F);
}

// With `cross_cell` (a cell of the whole land, column + 128 x row) the walk ends with the step out
// of the sector into that cell.
inline std::vector<step> plan_walk(const goal_test& goal, int edge_dx = 0, int edge_dy = 0,
                                   int cross_cell = -1) {
    // Everything the search changes, put back afterwards.
    const u16 px = party_x;
    const u16 py = party_y;
    const s16 blocked = move_blocked;
    const u16 origin = view_origin_tile;
    u8 cells[9];
    std::memcpy(cells, view_cells, sizeof cells);
    static u8 terrain[24 * 24];
    std::memcpy(terrain, view_terrain, sizeof terrain);
    u8 scratch[64];
    std::memcpy(scratch, tile_patterns[pattern_scratch], sizeof scratch);

    const u16 sx = px & 0xFF00;
    const u16 sy = py & 0xF000;
    static int from[128 * 128];
    for (int& f : from) f = -2;
    auto node = [](u16 x, u16 y) { return (y & 0x7F) * 128 + (x & 0x7F); };
    std::deque<int> open;
    from[node(px, py)] = -1;
    open.push_back(node(px, py));
    int found = -1;
    auto allowed = [&](u16 x, u16 y, int dx, int dy) {
        party_x = x;
        party_y = y;
        build_view_window(x, y);
        update_view_origin();
        // A step into deep water would print its refusal: it is refused here without asking.
        const int cx = (dx < 0 && (x & 15) == 0) ? -1 : ((dx > 0 && (x & 15) == 15) ? 1 : 0);
        const int cy = (dy < 0 && (y & 15) == 0) ? -1 : ((dy > 0 && (y & 15) == 15) ? 1 : 0);
        if ((cx != 0 || cy != 0) && view_cells[4 + 3 * cy + cx] == 15) return false;
        move_blocked = 1;
        return check_step(dx, dy) == 0;
    };
    while (!open.empty()) {
        const int k = open.front();
        open.pop_front();
        const auto x = static_cast<u16>(sx + (k & 127));
        const auto y = static_cast<u16>(sy + (k >> 7));
        if (cross_cell >= 0) {
            const int ex = k & 127;
            const int ey = k >> 7;
            bool crossed = false;
            for (int dy = -1; dy <= 1 && !crossed; ++dy) {
                for (int dx = -1; dx <= 1 && !crossed; ++dx) {
                    if (ex + dx >= 0 && ex + dx <= 127 && ey + dy >= 0 && ey + dy <= 127) continue;
                    const int gx = global_x(x) + dx;
                    const int gy = global_y(y) + dy;
                    if (gx < 0 || gy < 0 || (gx >> 4) + 128 * (gy >> 4) != cross_cell) continue;
                    if (allowed(x, y, dx, dy)) {
                        crossed = true;
                        edge_dx = dx;
                        edge_dy = dy;
                    }
                }
            }
            if (crossed) {
                found = k;
                break;
            }
        } else if (edge_dx != 0 || edge_dy != 0) {
            const bool at_edge = (edge_dx == 0 || (x & 0x7F) == (edge_dx < 0 ? 0 : 127)) &&
                                 (edge_dy == 0 || (y & 0x7F) == (edge_dy < 0 ? 0 : 127));
            if (at_edge && allowed(x, y, edge_dx, edge_dy)) {
                found = k;
                break;
            }
        } else if (k != node(px, py) && goal(x, y)) {
            found = k;
            break;
        }
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const int nx = (x & 0x7F) + dx;
                const int ny = (y & 0x7F) + dy;
                if (nx < 0 || nx > 127 || ny < 0 || ny > 127) continue;
                const int to = ny * 128 + nx;
                if (from[to] != -2) continue;
                const auto tx = static_cast<u16>(sx + nx);
                const auto ty = static_cast<u16>(sy + ny);
                if (!(goal && goal(tx, ty)) && touches_door(tx, ty)) continue;
                if (!allowed(x, y, dx, dy)) continue;
                from[to] = k;
                open.push_back(to);
            }
        }
    }

    party_x = px;
    party_y = py;
    move_blocked = blocked;
    view_origin_tile = origin;
    std::memcpy(view_cells, cells, sizeof cells);
    std::memcpy(view_terrain, terrain, sizeof terrain);
    std::memcpy(tile_patterns[pattern_scratch], scratch, sizeof scratch);

    std::vector<step> walk;
    plan_nodes_seen = 0;
    if (cross_cell >= 0 && found >= 0) {
        u16 ex = static_cast<u16>(sx + (found & 127));
        u16 ey = static_cast<u16>(sy + (found >> 7));
        move_position_by(ex, ey, edge_dx, edge_dy);
        walk.push_back({edge_dx, edge_dy, ex, ey});
        edge_dx = 0;
        edge_dy = 0;
    }
    for (int f : from) plan_nodes_seen += f != -2 ? 1 : 0;
    if (found < 0) return walk;
    if (edge_dx != 0 || edge_dy != 0) {
        u16 ex = static_cast<u16>(sx + (found & 127));
        u16 ey = static_cast<u16>(sy + (found >> 7));
        move_position_by(ex, ey, edge_dx, edge_dy);
        walk.push_back({edge_dx, edge_dy, ex, ey});
    }
    for (int k = found; from[k] >= 0; k = from[k]) {
        const int prev = from[k];
        walk.insert(walk.begin(),
                    {(k & 127) - (prev & 127), (k >> 7) - (prev >> 7),
                     static_cast<u16>(sx + (k & 127)), static_cast<u16>(sy + (k >> 7))});
    }
    return walk;
}

inline int sector_of(u16 x, u16 y) {
    return ((y >> 12) & 15) * 16 + ((x >> 8) & 15);
}

// The cells of the open land as the generator makes them (column + 128 x row), places left out.
inline const std::vector<u8>& land_cells() {
    static std::vector<u8> land;
    if (land.empty()) {
        land.resize(128 * 128);
        for (int sector = 0; sector < 256; ++sector) {
            u8 cells[64];
            generate_sector(sector, cells);
            for (int i = 0; i < 64; ++i)
                land[static_cast<std::size_t>(((sector >> 4) * 8 + i / 8) * 128 +
                                              (sector & 15) * 8 + i % 8)] = cells[i];
        }
    }
    return land;
}

// Cells where a place lies (column + 128 x row): the place's map replaces the land there.
inline std::vector<int> place_cells;

// Deep water: water with water on all four sides, which no step enters.
inline bool deep_water(int column, int row) {
    const std::vector<u8>& land = land_cells();
    auto water = [&](int c, int r) {
        if (c < 0 || c > 127 || r < 0 || r > 127) return true;
        for (int p : place_cells) {
            if (p == c + 128 * r) return false;
        }
        return land[static_cast<std::size_t>(r * 128 + c)] == 0;
    };
    return water(column, row) && water(column - 1, row) && water(column + 1, row) &&
           water(column, row - 1) && water(column, row + 1);
}

// The first cell outside the party's sector on a shortest way over the land's cells to the
// sector `target` (or, when `target_cell` is not -1, to that cell); -1 when there is none.
inline int next_cell_towards(int target, int target_cell = -1) {
    const int start = (global_x(party_x) >> 4) + 128 * (global_y(party_y) >> 4);
    const int here = sector_of(party_x, party_y);
    static int from[128 * 128];
    for (int& f : from) f = -2;
    std::deque<int> open{start};
    from[start] = -1;
    int found = -1;
    while (!open.empty()) {
        const int k = open.front();
        open.pop_front();
        const int c = k & 127;
        const int r = k >> 7;
        if (target_cell >= 0 ? k == target_cell : (r >> 3) * 16 + (c >> 3) == target) {
            found = k;
            break;
        }
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                const int nc = c + dc;
                const int nr = r + dr;
                if (nc < 0 || nc > 127 || nr < 0 || nr > 127 || from[nr * 128 + nc] != -2) continue;
                if (deep_water(nc, nr)) continue;
                from[nr * 128 + nc] = k;
                open.push_back(nr * 128 + nc);
            }
        }
    }
    if (found < 0) return -1;
    // Back to the first cell that lies outside the party's sector.
    int first_out = -1;
    for (int k = found; k >= 0 && from[k] != -2; k = from[k]) {
        if (((k >> 7) >> 3) * 16 + ((k & 127) >> 3) != here) first_out = k;
        if (from[k] == -1) break;
    }
    return first_out;
}

// ---- The player.

// What a rule does with the text of the window the game asks in: a key (as the recording names
// it), "menu:ITEM" to move a menu's bar onto the row showing ITEM and choose it, "fail:WHY" to
// give up, or "" when the rule does not apply.
using rule = std::function<std::string(const std::string& text)>;

// One stage of the story: the rules it answers with first, where it walks (a sector and a goal
// there; none when it only answers), and when it is over.
struct stage {
    std::string name;
    std::vector<rule> rules;
    int sector = -1;
    int cell =
        -1;  // the goal's cell of the land (column + 128 x row), when its sector is not enough
    goal_test goal;
    std::function<bool()> done;
    // Called at every tick while the stage lasts (to note what happened on the way).
    std::function<void()> watch;
    // Keys pressed one by one while the game waits for a move, before any walk.
    std::deque<std::string> moves;
    // Pressed when the game waits for a move and the stage has nowhere to walk.
    std::string idle_key;
};

class player {
  public:
    player(std::vector<replay_event>& events, std::vector<stage> stages, std::vector<rule> common)
        : events_(events), stages_(std::move(stages)), common_(std::move(common)) {}

    // The replay's per-tick call.
    void operator()(u32 tick) {
        if (tick_ == 0) {
            // What earlier games of the same process left in the counters is not news.
            last_polls_ = empty_key_polls;
            last_world_ =
                game_state.flags[flag_day_counter] | (static_cast<u32>(mission_tick) << 8);
        }
        tick_ = tick;
        const bool polled = empty_key_polls != last_polls_;
        const u32 polls_this_tick = empty_key_polls - last_polls_;
        last_polls_ = empty_key_polls;
        busy_polling_ = polls_this_tick >= 5 ? busy_polling_ + 1 : 0;
        // The town's loop and a mission's let game time pass (the day counter, the mission's
        // ticks); a battle polls for keys too, but a key there takes the fight from the computer.
        const u32 world =
            game_state.flags[flag_day_counter] | (static_cast<u32>(mission_tick) << 8);
        if (world != last_world_) {
            last_world_ = world;
            last_world_tick_ = tick;
            ++world_changes_;
        }
        // A run of polling: polls no more than a few ticks apart, with no question in between.
        if (polled) {
            if (waiting_for_key != 0 || tick > last_poll_tick_ + 6) poll_start_ = tick;
            last_poll_tick_ = tick;
        }
        poll_run_ = (waiting_for_key == 0 && tick <= last_poll_tick_ + 6)
                        ? static_cast<int>(tick - poll_start_) + 1
                        : 0;
        wait_run_ = waiting_for_key != 0 ? wait_run_ + 1 : 0;
        if (finished() || !failure_.empty()) return;
        if (stages_[current_].watch) stages_[current_].watch();
        while (current_ < stages_.size() && stages_[current_].done && stages_[current_].done()) {
            note("stage done: " + stages_[current_].name);
            ++current_;
            walk_.clear();
        }
        if (finished()) return;
        if (SDL_HasEvent(SDL_EVENT_KEY_DOWN)) return;  // the last key is not read yet
        if (tick < next_allowed_) return;
        if (wait_run_ >= 3) {
            answer();
        } else if (busy_polling_ >= 20 + reader_delay_) {
            // A screen that waits for any key while it animates (a new recruit's sheet).
            press("j", "any key");
            last_answer_tick_ = tick_;
            world_changes_ = 0;
            changes_needed_ = 2;
            busy_polling_ = 0;
        } else if (poll_run_ >= 3 && waiting_for_key == 0 && tick <= last_world_tick_ + 30 &&
                   world_changes_ >= changes_needed_) {
            walk();
        }
    }

    // Extra ticks the player takes over a screen that animates while it waits for a key (the new
    // recruit's sheet): the random generator draws once a millisecond meanwhile, so this changes
    // every later random event.
    void delay_reading(int ticks) { reader_delay_ = ticks; }
    std::size_t stage_number() const { return current_; }
    // No key of the player's before this tick (the recording's own first keys come before it).
    void hold_until(u32 tick) { next_allowed_ = tick; }
    bool finished() const { return current_ >= stages_.size(); }
    const std::string& failure() const { return failure_; }
    std::string stage_name() const {
        return current_ < stages_.size() ? stages_[current_].name : "(all done)";
    }
    // The recording's lines: "<tick> <key>", with the window text each key answered as a comment.
    const std::vector<std::string>& lines() const { return lines_; }
    const std::vector<std::string>& log() const { return log_; }

    // Presses a key now.
    void press(const std::string& key, const std::string& why) {
        std::vector<replay_event> one;
        std::string error;
        parse_recording(std::to_string(tick_) + " " + key, one, error);
        if (one.empty()) {
            failure_ = "bad key " + key;
            return;
        }
        events_.push_back(one[0]);
        std::string line = std::to_string(tick_) + " " + key;
        if (!why.empty())
            line += std::string(line.size() < 16 ? 16 - line.size() : 1, ' ') + "# " + why;
        lines_.push_back(line);
        next_allowed_ = tick_ + 1;
    }

  private:
    void note(const std::string& s) { log_.push_back(std::to_string(tick_) + " " + s); }

    void answer() {
        const std::string text = window_words(current_window);
        std::string action;
        const stage& s = stages_[current_];
        for (const rule& r : s.rules) {
            action = r(text);
            if (!action.empty()) break;
        }
        if (action.empty()) {
            for (const rule& r : common_) {
                action = r(text);
                if (!action.empty()) break;
            }
        }
        if (action.empty()) action = "j";  // whatever waits for any key
        if (action.rfind("fail:", 0) == 0) {
            failure_ = action.substr(5) + " [" + text + "]";
            return;
        }
        std::string key = action;
        if (action.rfind("menu:", 0) == 0) {
            const std::string item = action.substr(5);
            const int want = row_with(current_window, item);
            const int at = highlighted_row(current_window);
            if (want < 0 || at < 0) {
                failure_ =
                    "no menu row for " + item + " (bar " + std::to_string(at) + ") [" + text + "]";
                return;
            }
            key = want == at ? "Enter" : (want < at ? "Up" : "Down");
        }
        // The same answer to the same text over and over: the player is stuck.
        if (text == last_text_ && key == last_key_) {
            if (++repeats_ > 40) {
                failure_ = "stuck answering " + key + " to [" + text + "]";
                return;
            }
        } else {
            repeats_ = 0;
        }
        last_text_ = text;
        last_key_ = key;
        std::string shown = text.size() > 60 ? text.substr(text.size() - 60) : text;
        for (char& c : shown) {
            if (c == '#') c = ' ';
        }
        note("at " + position() + " answer " + key + " to [" + shown + "]");
        press(key, shown);
        last_answer_tick_ = tick_;
        world_changes_ = 0;
        changes_needed_ = 2;
        wait_run_ = 0;
    }

    void walk() {
        stage& s = stages_[current_];
        world_changes_ = 0;
        changes_needed_ = 1;
        if (!s.moves.empty()) {
            press(s.moves.front(), "");
            s.moves.pop_front();
            return;
        }
        if (!s.goal) {
            if (!s.idle_key.empty()) {
                press(s.idle_key, "");
                next_allowed_ = tick_ + 20;
            }
            return;
        }
        // The party stands where the walk expected it: the next step; else plan afresh.
        if (!walk_.empty() && (party_x != expect_x_ || party_y != expect_y_)) walk_.clear();
        if (walk_.empty()) {
            const int here = sector_of(party_x, party_y);
            if (here == s.sector) {
                if (s.goal(party_x, party_y)) return;  // there: the game has the next move
                const std::vector<step> w = plan_walk(s.goal);
                walk_ = std::deque<step>(w.begin(), w.end());
            }
            if (walk_.empty()) {
                const int dr = (s.sector >> 4) - (here >> 4);
                const int dc = (s.sector & 15) - (here & 15);
                std::vector<step> w;
                const int cell = next_cell_towards(s.sector, s.cell);
                if (cell >= 0) w = plan_walk(nullptr, 0, 0, cell);
                // Rows first, then columns; the other way round when that has no way out.
                if (w.empty() && dr != 0) w = plan_walk(nullptr, 0, dr < 0 ? -1 : 1);
                if (w.empty() && dc != 0) w = plan_walk(nullptr, dc < 0 ? -1 : 1, 0);
                if (w.empty() && dr != 0 && dc != 0)
                    w = plan_walk(nullptr, dc < 0 ? -1 : 1, dr < 0 ? -1 : 1);
                walk_ = std::deque<step>(w.begin(), w.end());
            }
            if (walk_.empty()) {
                if (++no_walk_ > 20)
                    failure_ = "no walk from " + position() + " in " + s.name + " (" +
                               std::to_string(plan_nodes_seen) + " places reached)";
                next_allowed_ = tick_ + 10;
                return;
            }
            no_walk_ = 0;
            note("walk of " + std::to_string(walk_.size()) + " steps from " + position());
        }
        const step next = walk_.front();
        walk_.pop_front();
        expect_x_ = next.x;
        expect_y_ = next.y;
        press(direction_key(next.dx, next.dy), "");
        poll_start_ = tick_ + 1;
        poll_run_ = 0;
    }

    std::string position() const {
        char b[32];
        std::snprintf(b, sizeof b, "%04X,%04X", unsigned{party_x}, unsigned{party_y});
        return b;
    }

    std::vector<replay_event>& events_;
    std::vector<stage> stages_;
    std::vector<rule> common_;
    std::size_t current_ = 0;
    u32 tick_ = 0;
    u32 last_polls_ = 0;
    int poll_run_ = 0;
    u32 poll_start_ = 0;
    u32 last_world_ = 0;
    u32 last_world_tick_ = 0;
    u32 last_answer_tick_ = 0;
    // Changes of the game's time since the last answer: two of them mean the town's loop runs
    // again (one may come from the answer itself, a game loaded for instance).
    int world_changes_ = 0;
    // After a step, one change: the step's own tick (a step that opens a door first shows it
    // opening, and a key pressed meanwhile would be lost).
    int changes_needed_ = 2;
    u32 last_poll_tick_ = 0;
    int wait_run_ = 0;
    int busy_polling_ = 0;
    int reader_delay_ = 0;
    u32 next_allowed_ = 0;
    std::deque<step> walk_;
    u16 expect_x_ = 0;
    u16 expect_y_ = 0;
    int no_walk_ = 0;
    std::string last_text_, last_key_;
    int repeats_ = 0;
    std::string failure_;
    std::vector<std::string> lines_;
    std::vector<std::string> log_;
};

// A rule: when the text holds `part`, the action.
inline rule on(const std::string& part, const std::string& action) {
    return [part, action](const std::string& text) {
        return text.find(part) != std::string::npos ? action : std::string();
    };
}

// The door question: yes for a place whose name holds `place`, no for any other.
inline rule enter_only(const std::string& place) {
    return [place](const std::string& text) -> std::string {
        if (text.find("Will you enter the") == std::string::npos) return "";
        return text.find(place) != std::string::npos ? "y" : "n";
    };
}

}  // namespace playthrough
