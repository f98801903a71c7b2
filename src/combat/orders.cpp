// The player's orders phase: the orders menu of each party unit, the entry of movement orders with
// the cursor on the battle view, the display of a unit with its planned path, and the kick order.
#include <cstring>

#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/computer.h"
#include "combat/scan.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/world_map.h"

// Zero-based item the orders menu opens on next. It outlives each pass of the menu loop, and the
// kick and scan orders set it so that the player returns to the item he came from.
s16 orders_menu_item;

namespace {

// Screen cell on which the view's centre is shown. The cursor may go from column 13 to 39 and from
// row 0 to 24, so 13 cells lie on either side and 12 above and below.
constexpr int origin_column = 26;
constexpr int origin_row = 12;

// The orders menu lives in window 3 (11 x 11 cells) under menu record 3, whose bar is as wide as
// the window; its item count is set for the unit shown.
constexpr s16 orders_menu_record = 3;
// These counts and the item numbers after them must agree with the lines printed in orders_menu:
// run_menu returns a zero-based position, so Kick, the fifth walker line, is 4.
constexpr s16 walker_item_count = 10;
constexpr s16 man_item_count = 8;
constexpr s16 walker_next_unit = 7;
constexpr s16 man_next_unit = 5;
constexpr s16 walker_kick = 4;

// The cell where the unit's drawn path ends: where enter_moves puts its cursor.
int path_end_column = origin_column;
// Both are rewritten by each show_unit_path call for a valid unit, so they hold the end of the
// path drawn last, whichever unit that was.
int path_end_row = origin_row;

// Indexed by movement mode and used as stems: enter_moves adds "ing", with an extra "n" after
// "run".
constexpr const char* mode_words[3] = {"walk", "run", "jump"};

const char* mode_word(u8 mode) {
    // A mode outside the table, such as the end mark of an empty waypoint, reads as "walk" instead
    // of indexing past the array.
    return mode < 3 ? mode_words[mode] : mode_words[0];
}

void set_colour_15() {
    current_window.text_colour = 15;
}

bool unit_present(int unit) {
    return battle_units[unit].present != 0;
}

// The next present unit 0-11 after `unit`, wrapping from 11 to 0; the unit itself when no other is.
int next_party_unit(int unit) {
    // The count runs to 12, not 11, so the last candidate is the unit itself. From unit 10 the
    // order is 11, 0, 1 and so on up to 10.
    for (int i = 1; i <= 12; ++i) {
        const int n = (unit + i) % 12;
        if (unit_present(n)) return n;
    }
    return unit;
}

void clear_waypoints(battle_unit& u) {
    // Fills every byte with the end mark. The mode byte is the one that counts: enter_moves takes
    // the first waypoint whose mode is waypoint_end as free.
    std::memset(u.waypoints, waypoint_end, sizeof u.waypoints);
}

// The arrow characters of the 8 x 8 font by direction of a step: up 1, up-right 2, right 3,
// down-right 4, down 5, down-left 6, left 7, up-left 8; 0 for a step that does not move.
u8 arrow_char(int dx, int dy) {
    // Rows grow downward, so a negative dy is up. Only the signs matter: (-1, 1) gives 6.
    if (dy < 0) return dx < 0 ? 8 : (dx == 0 ? 1 : 2);
    if (dy > 0) return dx < 0 ? 6 : (dx == 0 ? 5 : 4);
    return dx < 0 ? 7 : (dx == 0 ? 0 : 3);
}

}  // namespace

// Shows the view with the unit marked and, for a party unit, replans its route and draws it as
// arrows. With redraw 0 the view is not recentred, so the caller must already have it centred on
// this unit. Planning also changes movement_points and the unit's step queue, which callers then
// read.
void show_unit_path(int unit, int redraw) {
    if (unit < 0 || unit >= battle_unit_count) return;
    battle_unit& u = battle_units[unit];
    if (redraw != 0) {
        if (unit_has_position(unit)) centre_view_on(u.x, u.y);
        draw_battlefield();
    }
    show_map_view();

    if (is_walker_unit(unit)) {
        // A walker is marked over 3 x 3 cells, columns 25 to 27 and rows 10 to 12, so its own cell
        // (26, 12) is the middle of the bottom row.
        for (s16 row = 10; row <= 12; ++row) toggle_highlight_bar(25, row, 3, 15);
    } else {
        toggle_highlight_bar(origin_column, origin_row, 1, 15);
    }
    path_end_column = origin_column;
    path_end_row = origin_row;
    // Enemies get the marker only. The target chooser and the scan list show them through here
    // without revealing a route.
    if (!is_party_unit(unit)) return;

    if (is_walker_unit(unit)) {
        // The points must be set before plan_path runs. enter_moves keeps a walker's route in a
        // single mode, so the first waypoint's mode speaks for all of it.
        walker_mp(unit, u.waypoints[0].mode);
    } else {
        man_mp(unit);
    }
    plan_path(unit);

    int k = origin_column;
    int r = origin_row;
    for (int i = 0; i < step_queue_length; ++i) {
        const int dx = u.step_queue[i][0];
        const int dy = u.step_queue[i][1];
        // An end mark in either coordinate closes the queue. The steps are relative and add up
        // from the origin: (1, 0) then (1, -1) put arrows 3 and 2 at (27, 12) and (28, 11), and
        // the path ends there.
        if (dx == step_end || dy == step_end) break;
        k += dx;
        r += dy;
        // Cells off the 40 x 25 screen are not drawn, but the sums go on, so a path that comes
        // back into view is still placed correctly.
        if (k >= 0 && k < 40 && r >= 0 && r < 25) {
            // A text row is 8 scan lines of 40 bytes, hence 320. Cell (26, 12) lies at 12 * 320 +
            // 26 = 3866 from the page base.
            const auto offset = static_cast<u16>(page_base(seg_a000) + r * 320 + k);
            draw_glyph(font_glyphs[arrow_char(dx, dy)].data(), offset, 15, 0);
        }
    }
    path_end_column = k;
    path_end_row = r;
}

// Adds at most one waypoint per call. Every cursor move rewrites the same pending slot and replans
// the route, so the player sees the path change as he steers, and Enter or Space simply leaves the
// slot as it stands.
void enter_moves(int unit, int mode) {
    if (unit < 0 || unit >= unit_enemy_walkers) return;
    battle_unit& u = battle_units[unit];
    const bool walker = is_walker_unit(unit);
    const ::walker* record = walker ? &game_state.walkers[walker_slot_of_unit(unit)] : nullptr;

    // Entering moves by hand takes the unit back from the computer. Its planned waypoints go
    // first, or the new one would be appended to them.
    if (u.computer_controlled != 0) {
        clear_waypoints(u);
        show_unit_path(unit, 1);
        u.computer_controlled = 0;
    }

    if (walker) {
        const u8 current = u.waypoints[0].mode;
        // A walker without jump jets is not asked about changing mode, so asking for a jump does
        // not cost it the orders it has. The message about missing jets stands in the branch for
        // no points below.
        const bool no_jets = mode == mode_jump && record->jump_mp == 0;
        if (current != waypoint_end && current != mode && !no_jets) {
            select_window(4);
            clear_window();
            // Faithful [mode-word-split]: the mode word and its "ing." are printed as two texts;
            // the printer places each text's last word on its own, so "walk" can end one line and
            // "ing." begin the next.
            print_text("This golm is now ");
            print_text(mode_word(current));
            if (current == mode_run) print_text("n");
            print_text("ing.");
            print_text("\rDo you wish to ");
            print_text(mode_word(static_cast<u8>(mode)));
            print_text(" instead?");
            // Answering no leaves the earlier route and its mode untouched.
            if (ask_yes_no(1) == 0) {
                clear_window();
                return;
            }
            clear_window();
            print_text("All your current movement orders have been deleted.");
            print_text("\rPress a key to enter new moves.");
            clear_waypoints(u);
            show_unit_path(unit, 0);
            read_key();
        }
    }

    // The slot of the new waypoint; with all twelve in use the entry adds nothing.
    int slot = -1;
    // Used slots lie together from 0 up, so the first free one follows the route so far. If none
    // is free, slot stays -1 and the cursor still moves without storing anything.
    for (int i = 0; i < waypoint_count; ++i) {
        if (u.waypoints[i].mode == waypoint_end) {
            slot = i;
            break;
        }
    }
    // Planning measures from the unit's own cell.
    if (unit_has_position(unit) && (party_x != u.x || party_y != u.y)) centre_view_on(u.x, u.y);
    if (walker) {
        // Uses the requested mode, not that of waypoint 0, because there may be no waypoint yet.
        // After plan_path, movement_points holds what the existing route leaves over.
        walker_mp(unit, mode);
    } else {
        man_mp(unit);
    }
    plan_path(unit);
    select_window(4);
    clear_window();

    if (movement_points <= 0) {
        if (walker && mode == mode_jump && record->jump_mp == 0) {
            print_text("This 'Golm has no jump jets.");
        } else if (walker && battle_walkers[walker_slot_of_unit(unit)].heat == 30) {
            print_text("This 'Golm has overheated and shut down.");
        } else {
            if (!walker) {
                print_text("You can't ");
                print_text("move");
                print_text(" any further this turn.");
            } else if (leg_damage != 0) {
                print_text("Movement is inhibited by ");
                print_text("leg damage.\r");
            } else if (heat_slowdown != 0) {
                print_text("Movement is inhibited by ");
                print_text("this 'Golm's heat level.");
            } else {
                print_text("You can't ");
                print_text(mode_word(static_cast<u8>(mode)));
                print_text(" any further this turn.");
                if (mode != mode_run) print_text("\rYou might move farther if you tried running.");
            }
            // Both causes are cleared once a refusal has been shown, so a later one names them
            // only if they have been set again.
            leg_damage = 0;
            heat_slowdown = 0;
        }
        print_text("\rPress a key.");
        read_key();
        clear_window();
        return;
    }

    print_text("You have ");
    print_number(movement_points);
    print_text(" movement points left.  Move the cursor to where you want to go.");

    // Starts where the existing route ends, as left by the latest show_unit_path call, so a
    // further waypoint continues from there.
    int column = path_end_column;
    int row = path_end_row;
    const auto show_cursor = [&] {
        // Toggling draws the bar and a second call at the same cell removes it, so the calls must
        // pair up around every change of column or row.
        toggle_highlight_bar(static_cast<s16>(column), static_cast<s16>(row), 1, 14);
    };
    show_cursor();
    for (;;) {
        const s16 key = normalize_direction_key(read_key());
        // Pressing either key before any move adds no waypoint, since the slot is written only
        // after a direction key.
        if (key == key_enter || key == key_space) break;
        int dx = 0;
        int dy = 0;
        switch (key) {
            case key_home:
                dx = -1, dy = -1;
                break;
            case key_up:
                dy = -1;
                break;
            case key_page_up:
                dx = 1, dy = -1;
                break;
            case key_left:
                dx = -1;
                break;
            case key_right:
                dx = 1;
                break;
            case key_end:
                dx = -1, dy = 1;
                break;
            case key_down:
                dy = 1;
                break;
            case key_page_down:
                dx = 1, dy = 1;
                break;
            default:
                continue;
        }
        show_cursor();  // off
        column += dx;
        // Each axis is undone separately, so a diagonal move at the border slides along it: from
        // column 39, up-right changes only the row.
        if (column < 13 || column > 39) column -= dx;
        row += dy;
        if (row < 0 || row > 24) row -= dy;

        // The map position under the cursor becomes the pending waypoint; a cell the unit is
        // already ordered to clears it.
        u16 x = party_x;
        u16 y = party_y;
        move_position_by(x, y, column - origin_column, row - origin_row);
        if (slot >= 0) {
            // Packs the position into three bytes: bits 12-15 of y and 8-11 of x form the sector,
            // and the low 7 bits of each go separately. For x 0x0312 and y 0x2045 that is sector
            // 0x23, x_lo 0x12, y_lo 0x45.
            const auto sector = static_cast<u8>(((y >> 12) << 4) | ((x >> 8) & 0x0F));
            const auto x_lo = static_cast<u8>(x & 0x7F);
            const auto y_lo = static_cast<u8>(y & 0x7F);
            bool earlier = false;
            for (int i = 0; i < slot; ++i) {
                const waypoint& w = u.waypoints[i];
                if (w.sector == sector && w.x_lo == x_lo && w.y_lo == y_lo) earlier = true;
            }
            if (earlier) {
                // Setting the mode alone frees the slot, so the route never visits one cell as two
                // waypoints.
                u.waypoints[slot].mode = waypoint_end;
            } else {
                u.waypoints[slot] = waypoint{static_cast<u8>(mode), sector, x_lo, y_lo};
            }
        }
        show_unit_path(unit, 0);
        show_cursor();
    }
    clear_window();
}

void order_kick(int unit) {
    select_window(4);
    clear_window();
    if (is_walker_unit(unit) && unit < unit_enemy_walkers) {
        const walker& w = game_state.walkers[walker_slot_of_unit(unit)];
        // Bit 8 must be set in both actuator bytes; one damaged side is enough to refuse the kick.
        if ((w.left_actuators & 8) != 0 && (w.right_actuators & 8) != 0) {
            print_text("Choose the enemy to kick:");
            // The kick has its own entry in the target list and is aimed as weapon type 32, so it
            // leaves the weapons' targets alone.
            choose_target(unit, 32, kick_entry);
        } else {
            print_text("This 'Golm can't kick because it has damaged hips. Press a key.");
            read_key();
        }
    }
    orders_menu_item = walker_kick;
}

int orders_menu() {
    int unit = -1;
    for (int n = 0; n < unit_enemy_walkers; ++n) {
        if (unit_present(n)) {
            unit = n;
            break;
        }
    }
    // Nobody left to give orders to: the fight goes on.
    if (unit < 0) return 0;
    if (no_computer_help != 0) battle_units[unit].computer_controlled = 0;
    orders_menu_item = is_walker_unit(unit) ? walker_item_count - 1 : man_item_count - 1;

    for (;;) {
        // Mended [finished-demo-battle]: a demo opens every menu on its first item, so Enter (all a
        // finished demo still gives) never reaches Begin Fight: once the demo has ended the orders
        // are left as they stand.
        if (demo_ended()) return 0;
        battle_unit& u = battle_units[unit];
        const bool walker = is_walker_unit(unit);
        select_window(4);
        clear_window();
        show_unit_name(unit, 0, 0);
        set_colour_15();
        if (u.computer_controlled != 0) {
            print_text("\rThe computer is currently moving this unit.");
            computer_orders(unit, 1);
        } else {
            show_unit_path(unit, 1);
        }
        select_window(3);
        clear_window();
        set_colour_15();
        // The items stand from the window's first line; the combat-messages and scan menus leave
        // the shared record's first line at 1.
        menu_record& menu = menu_table[orders_menu_record];
        menu.first_line = 0;
        if (walker) {
            print_text(
                "Walk\rRun\rJump\rUse Weapons\rKick\rComputer\rScan Unit\rNext Unit\rFlee\r"
                "Begin Fight\r");
            menu.item_count = walker_item_count;
        } else {
            print_text(
                "Move\rClear Moves\rUse Weapon\rComputer\rScan Unit\rNext Unit\rFlee\r"
                "Begin Fight\r");
            menu.item_count = man_item_count;
        }
        menu.selection = orders_menu_item;
        flush_keyboard();
        const s16 item = run_menu(orders_menu_record);
        orders_menu_item = item;

        // The men's items in the walkers' numbering: Move is Walk, and Use Weapon to Begin Fight
        // follow Kick's place.
        enum { walk, run, jump, weapons, kick, computer, scan, next, flee, begin, clear_moves };
        int order = item;
        if (!walker) {
            static constexpr int man_orders[8] = {walk, clear_moves, weapons, computer,
                                                  scan, next,        flee,    begin};
            order = man_orders[item & 7];
        }
        switch (order) {
            case walk:
            case run:
            case jump:
                enter_moves(unit, order);
                break;
            case weapons:
                order_weapons(unit);
                break;
            case kick:
                order_kick(unit);
                break;
            case computer:
                if (no_computer_help == 0) computer_orders(unit, 1);
                break;
            case scan:
                scan_menu(unit);
                break;
            case clear_moves:
                clear_waypoints(u);
                u.computer_controlled = 0;
                show_unit_path(unit, 0);
                break;
            case next:
                unit = next_party_unit(unit);
                orders_menu_item = is_walker_unit(unit) ? walker_next_unit : man_next_unit;
                break;
            case flee:
                return 1;
            default:
                return 0;
        }
    }
}
