/*
 * Runs the walking part of the game: a loop turns key presses and timed waits into game ticks, and
 * redraws the town after a tick while the hero lives. A key first moves the party, or opens the
 * game menu on space, and the surroundings are marked as explored before the tick runs. Outcomes
 * travel through shared state, not return values: move_blocked cuts a multi-step move short, while
 * quit_requested, hero_alive and game_won steer the loop. Countdowns live in game_state.flags and
 * are advanced by the tick. Battles, healing, the market and other services are reached through
 * function pointers set elsewhere.
 */
#include "world/exploration.h"

#include <cstdio>

#include "combat/battle_units.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

// Steps tried per key press. The settings menu sets 1, 2 or 4.
s16 movement_rate = 1;
// The line index picked in the combat speed menu, 0 (Fastest) to 5 (Keypress), so the starting 2
// is Normal.
s16 combat_speed = 2;
u8 tick_phase = 0;
// Holds 1 while exploration_loop waits without a key, and goes back to 0 before the tick runs.
u8 exploration_idle = 0;

// The hooks start out null. Each call below tests its hook first, so an action whose hook is not
// installed is skipped.
void (*run_battle_hook)(s16 battle_kind) = nullptr;
void (*market_tick_hook)() = nullptr;
void (*party_figures_hook)(s16 key) = nullptr;
void (*walker_assignment_hook)() = nullptr;
void (*inspect_character_hook)() = nullptr;
void (*heal_party_hook)(s16 level) = nullptr;
void (*overhead_map_hook)() = nullptr;

const char* direction_key_name(s16 key) {
    for (const direction_name& d : direction_names) {
        if (d.key == key) return d.name;
    }
    // A null result means the key is no direction; handle_exploration_key then prints no name.
    return nullptr;
}

namespace {

bool in_hall() {
    return game_state.flags[flag_in_elder_hall] != 0;
}

bool party_has_walker() {
    for (int w = 0; w < 4; ++w) {
        if (game_state.walkers[w].name[0] != 0xFF) return true;
    }
    return false;
}

// A flag byte counted down by one while it is not 0.
void count_down(int flag) {
    // Stopping at 0 matters because the flag is an unsigned byte: one more decrement would turn it
    // into 255 and restart the countdown.
    if (game_state.flags[flag] != 0) --game_state.flags[flag];
}

// ---------------------------------------------------------------------------------------------
// The party panel.

constexpr int panel_bar_rows = 15;

// One attribute bar: a 7 x 15 frame in colour 14 at byte column col, filled from the bottom in
// colour 10, one pixel per point.
void draw_bar(int col, int top, int points) {
    const int x0 = col * 8;
    const int x1 = x0 + 6;
    const int bottom = top + panel_bar_rows - 1;
    // The inside is blanked first, so a bar whose value has dropped does not keep its old, taller
    // fill.
    fill_rect(static_cast<s16>(x0 + 1), static_cast<s16>(top + 1), static_cast<s16>(x1 - 1),
              static_cast<s16>(bottom - 1), 0);
    draw_hv_line(static_cast<s16>(x0), static_cast<s16>(top), static_cast<s16>(x1),
                 static_cast<s16>(top), 14);
    draw_hv_line(static_cast<s16>(x0), static_cast<s16>(bottom), static_cast<s16>(x1),
                 static_cast<s16>(bottom), 14);
    draw_hv_line(static_cast<s16>(x0), static_cast<s16>(top), static_cast<s16>(x0),
                 static_cast<s16>(bottom), 14);
    draw_hv_line(static_cast<s16>(x1), static_cast<s16>(top), static_cast<s16>(x1),
                 static_cast<s16>(bottom), 14);
    // The frame takes the top and bottom rows, leaving 13 for points; larger values show as a full
    // bar. With top 112 the bottom is 126, and 5 points fill rows 121 to 125.
    const int room = panel_bar_rows - 2;
    const int height = points < 0 ? 0 : (points > room ? room : points);
    if (height > 0) {
        fill_rect(static_cast<s16>(x0 + 1), static_cast<s16>(bottom - height),
                  static_cast<s16>(x1 - 1), static_cast<s16>(bottom - 1), 10);
    }
}

// The body bar's part above the member's health, from x 74 to 76, in colour 4: from the top of
// the bar's fill down to height health / 10 (at least 1).
void draw_wounds(int top, const character& member) {
    // The clamp must match draw_bar's, so that the wounds start exactly at the top of the fill.
    // With top 112, body 10 and health 45, the fill covers rows 116 to 125, 4 rows count as
    // healthy, and rows 116 to 121 are painted over. The fixed columns belong to the bar at byte
    // column 9, and this must run after draw_bar, which would erase it.
    const int room = panel_bar_rows - 2;
    const int body = member.body < 0 ? 0 : (member.body > room ? room : member.body);
    int healthy = member.health / 10;
    if (healthy < 1) healthy = 1;
    if (healthy >= body) return;
    const int bottom = top + panel_bar_rows - 1;
    fill_rect(74, static_cast<s16>(bottom - body), 76, static_cast<s16>(bottom - healthy - 1), 4);
}

void with_text_colour(s16 colour, const char* text) {
    current_window.text_colour = colour;
    print_text(text);
}

}  // namespace

// The party's men on foot (units 4 + slot) and walkers (units 0-3) are on the town map as the party
// has them; their pictures are the animation's (party_figures_hook).
void stand_party_figures() {
    for (int p = 0; p < 8; ++p) {
        const character& member = game_state.party[p];
        // Seat 8 means on foot; a member with another seat value gets no figure of his own.
        battle_units[unit_party_on_foot + p].present = occupied(member) && member.seat == 8 ? 1 : 0;
    }
    for (int w = 0; w < 4; ++w) {
        battle_units[unit_party_walkers + w].present =
            game_state.walkers[w].name[0] != 0xFF ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------------------------

void show_cash() {
    // The caller's window is selected again at the end. If none was selected yet (-1), window 3
    // stays current.
    const s16 previous = current_window.number;
    select_window(3);
    print_text_at("\x06\x0FScrip:\r", 0, 9);
    char line[16];
    // Left-aligned and padded to 10 places, the most a 32-bit amount needs, so a shorter number
    // wipes the digits of a longer one.
    std::snprintf(line, sizeof line, "%-10lu", static_cast<unsigned long>(game_state.cash));
    print_text(line);
    if (previous >= 0 && previous != 3) select_window(previous);
}

void draw_party_panel(s16 clear) {
    select_window(3);
    draw_window_border(3);
    if (clear != 0) clear_window();
    draw_text_at("BDC", 9, 13, 15, 0);
    // Counts rows drawn, not party slots: empty slots leave no gap, and the panel stops after four
    // members.
    int i = 0;
    for (const character& member : game_state.party) {
        if (!occupied(member)) continue;
        if (i == 4) break;
        // The cast turns a negative name number into 128 or more, so the single test below keeps
        // both ends inside the name table.
        const int name = static_cast<u8>(member.name);
        if (name < 11) draw_text_at(character_names[name], 1, static_cast<s16>(14 + 2 * i), 15, 0);
        // The bars line up with the names: 112 is text row 14 times 8 pixels, and each member
        // takes two text rows, or 16 pixels.
        const int top = 112 + 16 * i;
        draw_bar(9, top, member.body);
        draw_wounds(top, member);
        draw_bar(10, top, member.dexterity);
        draw_bar(11, top, member.charisma);
        ++i;
    }
    show_cash();
    // Window 4 is left selected for the caller, whichever window was current before.
    select_window(4);
    draw_window_border(4);
}

void show_town_view() {
    stand_party_figures();
    build_view_window(party_x, party_y);
    update_view_origin();
    draw_map_view();
    redraw_map();
    show_map_view();
}

void mark_explored_cells() {
    // The sector column is in bits 8-11 of x but the sector row in bits 12-15 of y; the cell
    // within the sector is in bits 4-6 of both.
    const int sector_column = (party_x >> 8) & 0x0F;
    const int sector_row = (party_y >> 12) & 0x0F;
    if (game_state.flags[flag_has_mapper] != 0 && !in_hall()) {
        // The Mapper records the party's whole sector.
        for (int r = 0; r < 8; ++r) game_state.explored[sector_row * 8 + r][sector_column] = 0xFF;
        return;
    }
    // The cell and its neighbours: three bits of one byte, never reaching into the next byte.
    constexpr u8 masks[8] = {0xE0, 0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x07};
    // The leftmost cell is the top bit. For x 0x0350 the column is 3 and the cell 5, so mask 0x0E
    // marks cells 4, 5 and 6. Cells 0 and 7 use their inner neighbour's mask, which keeps three
    // bits set.
    const u8 mask = masks[(party_x >> 4) & 7];
    const int row = sector_row * 8 + ((party_y >> 4) & 7);
    // Rows, unlike columns, may run into the sector above or below; the range test covers the
    // map's top and bottom edges.
    for (int r = row - 1; r <= row + 1; ++r) {
        if (r >= 0 && r < 128) game_state.explored[r][sector_column] |= mask;
    }
}

void handle_exploration_key(s16 key) {
    select_window(4);
    for (int i = 0; i < movement_rate; ++i) {
        if (key != key_space) take_step(key);
        redraw_map();
        // Steps already taken stand when a later one is blocked, but the direction name is then
        // not printed.
        if (move_blocked != 0) break;
    }
    if (move_blocked == 0) {
        if (const char* name = direction_key_name(key)) with_text_colour(15, name);
    }
    // Cleared for the next key; left set, it would end the next move after one step.
    move_blocked = 0;
    if (party_figures_hook != nullptr) party_figures_hook(key);
    if (key == key_space) game_menu();
}

void exploration_tick() {
    u8* flags = game_state.flags;
    count_down(flag_heal_timer);

    if (flags[flag_timer_running] != 0) {
        // A 16-bit count stored low byte first, so 0x0100 becomes 0x00FF. It must be at least 1
        // when the timer is started, since 0 would wrap to 65535.
        auto timer = static_cast<u16>(flags[flag_timer] | (flags[flag_timer + 1] << 8));
        timer = static_cast<u16>(timer - 1);
        flags[flag_timer] = static_cast<u8>(timer & 0xFF);
        flags[flag_timer + 1] = static_cast<u8>(timer >> 8);
        flags[flag_timer_running] = timer != 0 ? 1 : 0;
        // Time is up: the place patched for the timer goes back to how it was, when the party is
        // near it.
        if (timer == 0 && party_x >= 0x0800 && party_x <= 0x0CFF && party_y >= 0x6000 &&
            party_y <= 0xAFFF) {
            // The running flag is already cleared by now, so a party outside this area when time
            // runs out gets no second try on a later tick.
            apply_map_patch(1);
        }
    }

    // The random encounter's roll comes every tick, whether or not a battle can follow.
    const u8 roll = random_byte();
    // The mask sets the odds: 0x0F lets 16 of the 256 roll values through, and 0 lets every roll
    // through.
    if ((roll & flags[flag_encounter_mask]) == 0 && flags[flag_war_started] != 0 && !in_hall()) {
        if (run_battle_hook != nullptr) run_battle_hook(0);
    }

    count_down(29);
    count_down(20);
    count_down(21);
    count_down(22);

    // One day is 256 ticks.
    const u8 day = flags[flag_day_counter];
    // Unlike the other countdowns this one is meant to wrap: 0 becomes 255, and the market hook
    // runs on that tick.
    flags[flag_day_counter] = static_cast<u8>(day - 1);
    if (day == 0 && market_tick_hook != nullptr) market_tick_hook();

    animate_tiles();
    // Pedestrians move on every third tick, as the phase runs 0, 1, 2.
    if (tick_phase == 2) {
        tick_phase = 0;
        update_pedestrians();
    } else {
        ++tick_phase;
    }
}

void exploration_loop(s16 demo) {
    demo_mode = demo;
    quit_requested = 0;
    play_animation(15, 0);
    s16 idle = 0;
    while (quit_requested == 0) {
        if (!key_available()) {
            // With no key a tick passes every 11 waits of one timer tick; a key ends the waits.
            exploration_idle = 1;
            const u16 waited = wait_ticks_until_key(static_cast<u16>(idle + 1));
            exploration_idle = 0;
            idle = static_cast<s16>(idle - waited);
            // A key can cut the wait short. With idle at 10, a key after 4 waits leaves 6, and the
            // loop goes round to read it without a tick here. A full wait of 11 leaves -1 and lets
            // the tick run.
            if (idle >= 0) continue;
        } else {
            s16 key = read_key();
            flush_keyboard();
            key = normalize_direction_key(key);
            handle_exploration_key(key);
            mark_explored_cells();
        }

        // Runs after a key as well, so moving quickly also makes game time pass faster.
        exploration_tick();
        idle = 10;
        if (hero_alive != 0) {
            show_town_view();
            // On a quit from the menu this continue reaches the loop condition, so the game ends
            // only after the current tick and redraw.
            if (hero_alive != 0 && game_won == 0) continue;
        }

        // The end of a game: the hero or Mace has died, or the story is over.
        open_message_window();
        if (hero_alive == 0) {
            // An occupied slot 0 means the hero himself is still in the party, so the death was
            // Mace's.
            print_text(occupied(game_state.party[0]) ? "Mace" : "Arlen");
            print_and_pause(" has died. You cannot finish the game without him.");
            read_key();
            clear_window();
        }
        print_text("Do you want to play again?");
        if (ask_yes_no(1) != 0) {
            new_game();
        } else {
            quit_requested = 1;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The game menu and the settings.

void game_menu() {
    enum item { return_to_game, settings, allocate, inspect, heal, load, save, overhead_map };
    select_window(1);
    draw_window_border(1);
    clear_window();
    const bool walker = party_has_walker();
    print_text("Return to game\rChange game settings");
    if (walker) print_text("\rAllocate men in 'Golms");
    print_text("\rInspect Character\rHeal Characters\rLoad Game\rSave Game");
    print_text("\rShow Overhead Map");
    menu_table[1].item_count = walker ? 8 : 7;
    int chosen = run_menu(1);
    if (!walker && chosen >= allocate) ++chosen;
    switch (chosen) {
        case settings:
            settings_menu();
            break;
        case allocate:
            allocate_men();
            break;
        case inspect:
            if (inspect_character_hook != nullptr) inspect_character_hook();
            break;
        case heal:
            if (heal_party_hook != nullptr) heal_party_hook(0);
            break;
        case load:
            load_game();
            break;
        case save:
            save_game();
            break;
        case overhead_map:
            if (overhead_map_hook != nullptr) overhead_map_hook();
            break;
        default:
            break;
    }
    show_map_view();
}

void settings_menu() {
    enum item { rate, speed, sound, outtakes, quit, cancel };
    clear_window();
    print_text("Change movement rate\rSet combat speed\rTurn Sound O");
    // Completes the word with what the choice will do, not the present state: "Off" while sound is
    // on.
    print_text(sound_on != 0 ? "ff" : "n");
    print_text("\rChange Outtake Frequency\rQuit game\rCancel");
    switch (run_menu(33)) {
        case rate: {
            clear_window();
            print_text("Set movement rate to...\rOne step\rTwo steps\rFour steps");
            // The three rates below the title, the bar starting on the current one.
            constexpr s16 rates[3] = {1, 2, 4};
            menu_record& menu = menu_table[39];
            menu.first_line = 1;
            menu.item_count = 3;
            menu.selection = movement_rate == 4 ? 2 : (movement_rate == 2 ? 1 : 0);
            movement_rate = rates[run_menu(39)];
            // In the map room the rate stays at one step, whatever was chosen.
            if (game_state.flags[flag_in_map_room] != 0) movement_rate = 1;
            break;
        }
        case speed:
            clear_window();
            print_text("Fastest\rFaster\rNormal\rSlower\rSlowest\rKeypress");
            combat_speed = run_menu(34);
            draw_party_panel(1);
            break;
        case sound:
            sound_on = sound_on != 0 ? 0 : 1;
            break;
        case outtakes:
            clear_window();
            print_text("Show Outtakes\rVery Frequently\rFrequently\rInfrequently");
            game_state.flags[flag_outtake_frequency] = static_cast<u8>(run_menu(38));
            draw_party_panel(1);
            break;
        case quit:
            clear_window();
            print_text("Quitting will exit the game and return you to the system.  ");
            print_text("Are you sure you want to quit?");
            if (ask_yes_no(0) != 0) quit_requested = 1;
            break;
        default:
            break;
    }
}
