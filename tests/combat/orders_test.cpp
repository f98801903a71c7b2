// The orders phase driven by keys: the orders menu, the entry of movement orders with the cursor,
// the path display and the kick order.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/tables.h"
#include "combat/unit_steps.h"
#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

constexpr u16 origin_x = 0x0C40;
constexpr u16 origin_y = 0xC040;

// The keys of a test, given one at a time whenever the game waits for a key; before each key the
// probe looks at the screen.
struct key_press {
    SDL_Keycode key;
    SDL_Scancode scancode;
};
const key_press enter{SDLK_RETURN, SDL_SCANCODE_RETURN};
const key_press space{SDLK_SPACE, SDL_SCANCODE_SPACE};
const key_press up{SDLK_UP, SDL_SCANCODE_UP};
const key_press down{SDLK_DOWN, SDL_SCANCODE_DOWN};
const key_press right{SDLK_RIGHT, SDL_SCANCODE_RIGHT};
const key_press home{SDLK_HOME, SDL_SCANCODE_HOME};
const key_press page_up{SDLK_PAGEUP, SDL_SCANCODE_PAGEUP};
const key_press key_n{SDLK_N, SDL_SCANCODE_N};

std::vector<key_press> script;
std::size_t next_key = 0;
u64 last_now = 0;
std::function<void(std::size_t)> probe;
constexpr u64 key_wait_ns = 8000000;  // the slice of a key wait

void key_script_hook(u64 now) {
    const u64 delta = now - last_now;
    last_now = now;
    if (delta != key_wait_ns || SDL_HasEvent(SDL_EVENT_KEY_DOWN)) return;
    if (next_key >= script.size()) {
        std::fprintf(stderr, "key script ran out after %zu keys\n", script.size());
        std::abort();
    }
    if (probe) probe(next_key);
    inject_key(script[next_key].key, script[next_key].scancode);
    ++next_key;
}

void run_keys(std::vector<key_press> keys) {
    script = std::move(keys);
    next_key = 0;
    last_now = clock_now_ns();
    clock_set_advance_hook(key_script_hook);
}

// The text of a window's cells, lines joined by blanks, runs of blanks folded.
std::string window_text(int left, int top, int width, int height) {
    std::string all;
    for (int row = top; row < top + height; ++row) all += screen_text(left, row, width) + " ";
    std::string folded;
    for (const char c : all) {
        if (c == ' ' && (folded.empty() || folded.back() == ' ')) continue;
        folded += c;
    }
    while (!folded.empty() && folded.back() == ' ') folded.pop_back();
    return folded;
}
std::string window_4_text() {
    return window_text(1, 1, 11, 11);
}
std::string window_3_text() {
    return window_text(1, 13, 11, 11);
}

u8 sector_byte(u16 x, u16 y) {
    return static_cast<u8>(((y >> 12) << 4) | ((x >> 8) & 0x0F));
}

class OrdersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_graphics_mode();
        reset_text_state();
        menu_table = initial_menu_table;
        demo_mode = 0;
        std::memset(&game_state, 0, sizeof game_state);
        // Lowland all around: tile codes 0x40-0x43, open and cheap.
        std::memset(cell_buffer, 0x10, sizeof cell_buffer);
        std::memset(join_buffer, 0, sizeof join_buffer);
        party_x = origin_x;
        party_y = origin_y;
        build_view_window(party_x, party_y);
        update_view_origin();
        blocking_terrain = 85;
        for (battle_unit& u : battle_units) {
            u = battle_unit{};
            clear_unit_position(static_cast<int>(&u - battle_units));
            u.heading = 255;
            std::memset(u.step_queue, step_end, sizeof u.step_queue);
            std::memset(u.waypoints, waypoint_end, sizeof u.waypoints);
            std::memset(u.targets, no_target, sizeof u.targets);
        }
        for (walker_battle& w : battle_walkers) w = walker_battle{};
        reset_path_wobble();
        movement_points = 0;
        leg_damage = 0;
        heat_slowdown = 0;
        orders_menu_item = 0;
        no_computer_help = 0;
        combat_messages = 2;
        sound_on = 0;
        probe = nullptr;
        script.clear();
        next_key = 0;
    }
    void TearDown() override {
        clock_set_advance_hook(nullptr);
        probe = nullptr;
    }

    static void place(int unit, int dx, int dy) {
        battle_units[unit].present = 1;
        battle_units[unit].x = static_cast<u16>(origin_x + dx);
        battle_units[unit].y = static_cast<u16>(origin_y + dy);
        // A picture number past the shape table: the units themselves are not drawn here.
        battle_units[unit].sprite_set = 255;
        battle_units[unit].anim_frame = 200;
    }
    static void set_walker(int slot, u8 walk, u8 jump, u8 actuators = 0xFF, u8 heat = 0) {
        walker& w = game_state.walkers[slot];
        w.walk_mp = walk;
        w.jump_mp = jump;
        w.left_actuators = actuators;
        w.right_actuators = actuators;
        battle_walkers[slot].heat = heat;
    }
    static void order(int unit, int i, u8 mode, int dx, int dy) {
        const auto x = static_cast<u16>(origin_x + dx);
        const auto y = static_cast<u16>(origin_y + dy);
        battle_units[unit].waypoints[i] =
            waypoint{mode, sector_byte(x, y), static_cast<u8>(x & 0x7F), static_cast<u8>(y & 0x7F)};
    }
    static void expect_waypoint(int unit, int i, u8 mode, int dx, int dy) {
        const auto x = static_cast<u16>(origin_x + dx);
        const auto y = static_cast<u16>(origin_y + dy);
        const waypoint& w = battle_units[unit].waypoints[i];
        EXPECT_EQ(w.mode, mode) << "waypoint " << i;
        EXPECT_EQ(w.sector, sector_byte(x, y)) << "waypoint " << i;
        EXPECT_EQ(w.x_lo, x & 0x7F) << "waypoint " << i;
        EXPECT_EQ(w.y_lo, y & 0x7F) << "waypoint " << i;
    }

    harness_session session;
};

TEST_F(OrdersTest, RunForAWalkerWithWalkOrdersAsksAndDeletesThemOnYes) {
    place(0, 0, 0);
    set_walker(0, 4, 0);
    order(0, 0, mode_walk, 2, 0);
    show_unit_path(0, 1);  // as the orders menu shows it: the path ends at (28, 12)

    std::vector<std::string> seen;
    std::vector<u8> first_mode;
    probe = [&](std::size_t) {
        seen.push_back(window_4_text());
        first_mode.push_back(battle_units[0].waypoints[0].mode);
    };
    run_keys({enter, space, right, enter});
    enter_moves(0, mode_run);

    ASSERT_EQ(seen.size(), 4u);
    // The pieces of the question are printed one by one, so "ing." wraps on its own in the
    // 11-column window: "This golm" / "is now walk" / "ing.".
    EXPECT_EQ(seen[0], "This golm is now walk ing. Do you wish to run instead? Yes No");
    EXPECT_EQ(seen[1],
              "All your current movement orders have been deleted. Press a key to enter new "
              "moves.");
    EXPECT_EQ(first_mode[1], waypoint_end);
    // Run: 4 + 2 + 0, nothing spent by the deleted orders.
    EXPECT_EQ(seen[2], "You have 6 movement points left. Move the cursor to where you want to go.");
    // The cursor started on the unit's own cell; Right made the new order.
    expect_waypoint(0, 0, mode_run, 1, 0);
    EXPECT_EQ(battle_units[0].waypoints[1].mode, waypoint_end);
    EXPECT_EQ(battle_units[0].step_queue[0][0], 1);
    EXPECT_EQ(battle_units[0].step_queue[0][1], 0);
    EXPECT_EQ(battle_units[0].step_queue[1][0], step_end);
    EXPECT_EQ(window_4_text(), "");
    // The path's arrow (character 3, white on black) under the cursor (planes 1-3 inverted), and
    // the walker's white bars around its own cell.
    EXPECT_TRUE(cell_shows(27, 12, 3, 1, 14));
    EXPECT_TRUE(cell_shows(26, 12, ' ', 0, 15));
    EXPECT_TRUE(cell_shows(25, 10, ' ', 0, 15));
    EXPECT_TRUE(cell_shows(28, 12, ' ', 0, 0));
}

TEST_F(OrdersTest, AnsweringNoKeepsTheWalkOrders) {
    place(0, 0, 0);
    set_walker(0, 4, 0);
    order(0, 0, mode_walk, 2, 0);
    show_unit_path(0, 1);
    std::vector<std::string> seen;
    probe = [&](std::size_t) { seen.push_back(window_4_text()); };
    run_keys({key_n});
    enter_moves(0, mode_run);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "This golm is now walk ing. Do you wish to run instead? Yes No");
    expect_waypoint(0, 0, mode_walk, 2, 0);
    EXPECT_EQ(battle_units[0].waypoints[1].mode, waypoint_end);
    EXPECT_EQ(window_4_text(), "");
}

TEST_F(OrdersTest, DirectionKeyOnTheEdgeRewritesThePendingWaypoint) {
    // Run points 9 + 4 + 1 = 14; the first order lies 14 cells north, of which the 12 steps of a
    // turn reach row 0: the drawn path, and so the cursor, ends on the top edge with 2 points left.
    place(0, 0, 0);
    set_walker(0, 9, 0);
    order(0, 0, mode_run, 0, -14);
    show_unit_path(0, 1);

    std::vector<u8> pending;
    std::vector<std::string> seen;
    probe = [&](std::size_t) {
        pending.push_back(battle_units[0].waypoints[1].mode);
        seen.push_back(window_4_text());
    };
    run_keys({up, enter});
    enter_moves(0, mode_run);
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(seen[0], "You have 2 movement points left. Move the cursor to where you want to go.");
    EXPECT_EQ(pending[0], waypoint_end);
    // Up could not move the cursor, but the order was still written at its cell, row 0.
    expect_waypoint(0, 0, mode_run, 0, -14);
    expect_waypoint(0, 1, mode_run, 0, -12);
}

TEST_F(OrdersTest, CursorMovesAreUndoneOnlyOnTheAxisThatLeavesTheView) {
    place(4, 0, 0);
    game_state.party[0].dexterity = 8;  // 6 points
    show_unit_path(4, 1);
    std::vector<std::string> seen;
    probe = [&](std::size_t) { seen.push_back(window_4_text()); };
    std::vector<key_press> keys(13, up);  // 12 to row 0 and one against the edge
    keys.push_back(home);                 // left one column, the row stays
    keys.push_back(page_up);              // right one column, the row stays
    keys.push_back(page_up);
    keys.push_back(enter);
    run_keys(keys);
    enter_moves(4, mode_walk);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "You have 6 movement points left. Move the cursor to where you want to go.");
    expect_waypoint(4, 0, mode_walk, 1, -12);
    EXPECT_EQ(battle_units[4].waypoints[1].mode, waypoint_end);
}

TEST_F(OrdersTest, ReturningToAnEarlierWaypointClearsThePendingOne) {
    place(4, 0, 0);
    game_state.party[0].dexterity = 8;
    order(4, 0, mode_walk, 0, -1);
    show_unit_path(4, 1);  // the path ends on (26, 11)
    run_keys({up, down, enter});
    enter_moves(4, mode_walk);
    // Up wrote (0, -2); Down came back to the first order's cell and cleared the new slot.
    expect_waypoint(4, 0, mode_walk, 0, -1);
    EXPECT_EQ(battle_units[4].waypoints[1].mode, waypoint_end);
}

struct NoPointsCase {
    const char* what;
    int unit;
    u8 walk, jump, actuators, heat;
    int mode;
    int order_dx;  // a first order this many cells east (0: none)
    const char* text;
    u8 slowdown_after;  // only the last three messages clear the planning values
};

TEST_F(OrdersTest, NoPointsLeftExplainsWhy) {
    const NoPointsCase cases[] = {
        {"no jump jets", 0, 4, 0, 0xFF, 0, mode_jump, 0,
         "This 'Golm has no jump jets. Press a key.", 0},
        {"overheated", 0, 4, 3, 0xFF, 30, mode_walk, 0,
         "This 'Golm has overheated and shut down. Press a key.", 6},
        {"leg damage", 0, 5, 0, 0x07, 10, mode_walk, 0,
         "Movement is inhibited by leg damage. Press a key.", 0},
        {"heat", 0, 2, 0, 0xFF, 10, mode_walk, 0,
         "Movement is inhibited by this 'Golm's heat level. Press a key.", 0},
        {"walked out", 0, 2, 0, 0xFF, 0, mode_walk, 2,
         "You can't walk any further this turn. You might move farther if you tried running. "
         "Press a key.",
         0},
        {"ran out", 0, 2, 0, 0xFF, 0, mode_run, 3,
         "You can't run any further this turn. Press a key.", 0},
        {"man", 4, 0, 0, 0, 0, mode_walk, 3, "You can't move any further this turn. Press a key.",
         0},
    };
    for (const NoPointsCase& c : cases) {
        SetUp();
        place(c.unit, 0, 0);
        set_walker(0, c.walk, c.jump, c.actuators, c.heat);
        game_state.party[0].dexterity = 4;  // 3 points
        if (c.order_dx != 0) order(c.unit, 0, static_cast<u8>(c.mode), c.order_dx, 0);
        std::vector<std::string> seen;
        probe = [&](std::size_t) { seen.push_back(window_4_text()); };
        run_keys({space});
        enter_moves(c.unit, c.mode);
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0], c.text) << c.what;
        EXPECT_EQ(window_4_text(), "") << c.what;
        EXPECT_EQ(leg_damage, 0) << c.what;
        EXPECT_EQ(heat_slowdown, c.slowdown_after) << c.what;
        EXPECT_EQ(battle_units[c.unit].waypoints[c.order_dx != 0 ? 1 : 0].mode, waypoint_end)
            << c.what;
        clock_set_advance_hook(nullptr);
    }
}

TEST_F(OrdersTest, MenuStartsOnBeginFightAndNextUnitCycles) {
    place(0, 0, 0);
    set_walker(0, 4, 0);
    place(5, 2, 3);  // party member 1 on foot; unit 4 is absent
    game_state.party[1].dexterity = 8;
    battle_units[5].computer_controlled = 1;

    std::vector<std::string> menus;
    std::vector<std::string> names;
    std::vector<int> highlighted;  // the window line whose first cell shows the bar
    probe = [&](std::size_t) {
        menus.push_back(window_3_text());
        names.push_back(window_4_text());
        int line = -1;
        for (int l = 0; l < 11; ++l) {
            const char c = screen_text(1, 13 + l, 1)[0];
            if (cell_shows(1, 13 + l, static_cast<u8>(c), 1, 14)) line = l;
        }
        highlighted.push_back(line);
    };
    // Up twice from Begin Fight is Next Unit; the man's menu opens on his Next Unit; back on the
    // walker, Down from Next Unit is Flee.
    run_keys({up, up, enter, enter, down, enter});
    EXPECT_EQ(orders_menu(), 1);

    ASSERT_EQ(menus.size(), 6u);
    const std::string walker_menu =
        "Walk Run Jump Use Weapons Kick Computer Scan Unit Next Unit Flee Begin Fight";
    const std::string man_menu =
        "Move Clear Moves Use Weapon Computer Scan Unit Next Unit Flee Begin Fight";
    EXPECT_EQ(menus[0], walker_menu);
    EXPECT_EQ(highlighted[0], 9);
    EXPECT_EQ(highlighted[2], 7);
    EXPECT_EQ(menus[3], man_menu);
    EXPECT_EQ(highlighted[3], 5);
    EXPECT_NE(names[3].find("The computer is currently moving this unit."), std::string::npos);
    EXPECT_EQ(names[0].find("The computer"), std::string::npos);
    EXPECT_EQ(menus[4], walker_menu);
    EXPECT_EQ(highlighted[4], 7);
    EXPECT_EQ(highlighted[5], 8);
}

// The row the menu's bar stands on in window 3.
std::string window_3_bar() {
    return highlighted_row_text(1, 13, 11, 11);
}

TEST_F(OrdersTest, TheBarStandsOnTheItemEnterChoosesAfterAScanAndATargetChoice) {
    // The scan menus leave the shared menu record's first line at 1; the orders menu's bar must
    // still stand on the item that Enter chooses.
    copy_walker_model(0, model_varken);
    game_state.walkers[0].pilot = 0;
    place(0, 0, 0);
    copy_walker_model(4, model_varken);
    place(12, 6, 0);

    std::vector<std::string> bars;
    std::vector<std::string> menus;
    probe = [&](std::size_t) {
        bars.push_back(window_3_bar());
        menus.push_back(window_3_text());
    };
    run_keys({
        up,    up,    up, enter,  // 0-3: from Begin Fight up to Scan Unit, chosen
        up,    enter,             // 4-5: the scan menu's Cancel
        enter,                    // 6: Scan Unit again, straight from the bar
        up,    enter,             // 7-8: Cancel
        up,    up,    up, enter,  // 9-12: up to Use Weapons, chosen
        enter,                    // 13: the first weapon in the list
        enter,                    // 14: "Target here"
        up,    enter,             // 15-16: the list's Done
        up,    up,    up,         // 17-19: Use Weapons up to Walk
        up,    enter,             // 20-21: Walk up to Begin Fight, chosen
    });
    EXPECT_EQ(orders_menu(), 0);

    ASSERT_EQ(bars.size(), 22u);
    EXPECT_EQ(bars[0], "Begin Fight");
    EXPECT_EQ(bars[3], "Scan Unit");
    EXPECT_EQ(menus[4], "Scan... Friends Enemies Cancel");
    // Back from the scan: on Scan Unit, and Enter opens the scan again.
    EXPECT_EQ(bars[6], "Scan Unit");
    EXPECT_EQ(menus[7], "Scan... Friends Enemies Cancel");
    EXPECT_EQ(bars[9], "Scan Unit");
    EXPECT_EQ(bars[12], "Use Weapons");
    EXPECT_EQ(menus[14], "Target here Next enemy Cancel");
    EXPECT_EQ(battle_units[0].targets[0], 12);
    // Back from the weapon orders (the target chooser's menu stands from line 0): on Use Weapons;
    // Walk, the first item, can be highlighted.
    EXPECT_EQ(bars[17], "Use Weapons");
    EXPECT_EQ(bars[20], "Walk");
    EXPECT_EQ(bars[21], "Begin Fight");
}

TEST_F(OrdersTest, ClearMovesForAManAndBeginFight) {
    place(6, 0, 0);
    game_state.party[2].dexterity = 8;
    order(6, 0, mode_walk, 2, 0);
    order(6, 1, mode_walk, 2, 2);
    battle_units[6].computer_controlled = 1;
    // Begin Fight (7) is highlighted: Down wraps to Move, Down is Clear Moves; then Up twice from
    // Clear Moves is Begin Fight.
    run_keys({down, down, enter, up, up, enter});
    EXPECT_EQ(orders_menu(), 0);
    EXPECT_EQ(battle_units[6].waypoints[0].mode, waypoint_end);
    EXPECT_EQ(battle_units[6].waypoints[1].mode, waypoint_end);
    EXPECT_EQ(battle_units[6].computer_controlled, 0);
}

TEST_F(OrdersTest, KickNeedsBothHips) {
    place(1, 0, 0);
    set_walker(1, 4, 0, 0xFF);
    order_kick(1);
    // The target chooser follows the question; with no enemy on the field it chooses nobody.
    EXPECT_EQ(window_4_text(), "Choose the enemy to kick: Target: Range:");
    EXPECT_EQ(battle_units[1].targets[kick_entry], no_target);
    EXPECT_EQ(orders_menu_item, 4);

    orders_menu_item = 0;
    game_state.walkers[1].right_actuators = 0xF7;  // right hip gone
    std::vector<std::string> seen;
    probe = [&](std::size_t) { seen.push_back(window_4_text()); };
    run_keys({space});
    order_kick(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "This 'Golm can't kick because it has damaged hips. Press a key.");
    EXPECT_EQ(orders_menu_item, 4);
}

}  // namespace
