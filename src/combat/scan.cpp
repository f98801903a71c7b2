/*
 * Lets the player aim a party unit's weapons and look over the units in the battle. Fire orders
 * run from order_weapons through a walker's weapon list or a man's single weapon into
 * choose_target, which stores a unit number or no_target in the unit's targets. Scans run from
 * scan_menu, which settles the group and the depth of detail, into scan_list, which pages through
 * the units. Both paths share menu record 3, windows 3 and 4 and the view position. Because
 * range_band measures from the view origin, the view has to be centred on the shooter before a
 * range is printed.
 */
#include "combat/scan.h"

#include <cstdio>
#include <cstring>

#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/fight.h"
#include "combat/tables.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/play_screen.h"
#include "world/world_map.h"

// Indexed by the result of range_band; go through band_name when the value could lie outside 0-3.
const char* const range_band_names[4] = {"Short", "Med", "Long", "OUT"};
// Both hooks start out null and are tested before each call here, so a scan still works without
// them and just shows less.
void (*attribute_bars_hook)(int character_index);
void (*walker_detail_hook)(int walker_slot);

namespace {

// The windows of the orders: menus in 3, descriptions and messages in 4, the weapon list in 5.
inline constexpr s16 window_menu = 3;
inline constexpr s16 window_description = 4;
// The weapon list changes this window's top and height to fit its length and puts the initial
// values back on Done.
inline constexpr s16 window_weapons = 5;

// The menu records used here: the panel menus of window 3 (11 cells wide, first line set per
// menu) and the weapon list of window 5 (first item on line 1).
inline constexpr s16 panel_menu = 3;
inline constexpr s16 weapon_list_menu = 4;

inline constexpr s16 colour_normal = 15;
// Also marks armour that has lost some of its points; colour_ruined likewise serves both destroyed
// weapons and armour with no points left.
inline constexpr s16 colour_targeted = 14;
inline constexpr s16 colour_ruined = 8;

// A walker's weapons in the list: the weapon numbers 0-9. Ammunition bytes and fire orders exist
// for ten weapons, so a walker with more (no model has more than 9) lists and aims only its first
// ten; the others never fire.
inline constexpr int listed_weapons_max = 10;
// Slot bytes of walker weapons: a bit of 0x70 set and the item (low 7 bits) at most 32.
bool is_weapon_slot(u8 item) {
    // Accepts items 16 to 32. Bit 0x80, the mark of a destroyed weapon, is left out of the test:
    // 0x11 and 0x91 both pass, while 0x05 fails. A destroyed weapon thus keeps its place in the
    // list, and the weapons after it keep their numbers.
    return (item & 0x70) != 0 && (item & 0x7F) <= 32;
}

// Indexed by direction_to, clockwise from north. The leading \r puts the name on the line below
// "Direction:".
inline constexpr const char* direction_names[8] = {
    "\rNorth", "\rNortheast", "\rEast", "\rSoutheast",
    "\rSouth", "\rSouthwest", "\rWest", "\rNorthwest",
};

void set_cursor(s16 column, s16 line) {
    current_window.cursor_column = column;
    current_window.cursor_line = line;
}

void set_colour(s16 colour) {
    current_window.text_colour = colour;
}

// Prints a fixed-size name field up to its NUL.
void print_field(const char* field, std::size_t size) {
    print_text_field(reinterpret_cast<const u8*>(field), size);
}

void print_walker_name(int walker_slot) {
    const walker& w = game_state.walkers[walker_slot];
    print_field(reinterpret_cast<const char*>(w.name), sizeof w.name);
}

// Guards the lookups in weapon_table: a number out of range is reported under the name `whose` and
// replaced by weapon 0, so callers can index with the result at once.
u8 checked_weapon(u8 weapon, const char* whose) {
    if (weapon >= weapon_type_count) {
        std::fprintf(stderr, "%s: weapon %u is not a weapon type\n", whose, weapon);
        return 0;
    }
    return weapon;
}

const char* weapon_name_text(u8 weapon_type, char out[12]) {
    std::memcpy(out, weapon_table[weapon_type].name, 11);
    // Ends the text even when the name fills all 11 bytes. The result is the caller's own buffer,
    // so it lasts only as long as that does.
    out[11] = 0;
    return out;
}

void print_weapon_name(u8 weapon_type) {
    print_field(weapon_table[weapon_type].name, sizeof weapon_table[weapon_type].name);
}

// The hand weapon of the man of character index c (party 0-7, foes 8-15).
u8 hand_weapon(int c) {
    const character& ch = c < 8 ? game_state.party[c] : game_state.foes[c - 8];
    return checked_weapon(static_cast<u8>(ch.weapon), "character record");
}

void print_character_name(int party_slot) {
    const u8 name = static_cast<u8>(game_state.party[party_slot].name);
    // Names 0-10 are printed and 255 prints nothing without complaint; 11 to 254 are reported as
    // bad data.
    if (name < 11) {
        print_text(character_names[name]);
    } else if (name != 0xFF) {
        std::fprintf(stderr, "party member %d: name %u is not a name\n", party_slot, name);
    }
}

bool unit_on_field(int unit) {
    // The range test comes first because callers pass raw target entries masked to 7 bits, which
    // can be as high as 127 and would index past battle_units.
    return unit >= 0 && unit < battle_unit_count && battle_units[unit].present != 0 &&
           unit_has_position(unit);
}

// "Human" for an enemy on foot, the walker's name for an enemy walker.
void print_enemy_kind(int unit) {
    // The men are tested first because their unit numbers lie above the enemy walkers'. A party
    // unit prints nothing.
    if (unit >= unit_enemy_on_foot) {
        print_text("Human");
    } else if (unit >= unit_enemy_walkers) {
        print_walker_name(walker_slot_of_unit(unit));
    }
}

const char* band_name(int band) {
    return band >= 0 && band < 4 ? range_band_names[band] : range_band_names[3];
}

// Runs a menu of window 3 whose first item stands on `first_line`.
s16 run_panel_menu(s16 first_line, s16 items, s16 start) {
    // All three fields are set on each run because the orders menu uses the same record with its
    // own first line, item count and selection.
    menu_record& r = menu_table[panel_menu];
    r.first_line = first_line;
    r.item_count = items;
    r.selection = start;
    return run_menu(panel_menu);
}

// A message in window 4 with a key wait.
void message_box(const char* text) {
    select_window(window_description);
    clear_window();
    print_text(text);
    read_key();
}

// Leaves windows 3 and 4 empty with their borders redrawn and window 3 selected, whichever way the
// weapon orders ended.
void end_weapon_orders() {
    set_colour(colour_normal);
    select_window(window_description);
    clear_window();
    draw_window_border(4);
    select_window(window_menu);
    clear_window();
    draw_window_border(3);
    set_colour(colour_normal);
}

// Each round redraws the whole list, lets the player pick a weapon and hands it to choose_target,
// so the next round shows the new target and its range. The loop ends only on "Done".
void order_walker_weapons(int unit) {
    battle_unit& me = battle_units[unit];
    const int slot = walker_slot_of_unit(unit);
    walker& w = game_state.walkers[slot];
    // Opening the list is enough to take the walker from the computer, even if no weapon is then
    // chosen.
    me.computer_controlled = 0;

    u8 items[listed_weapons_max];
    int n = 0;
    for (const u8 item : w.slots) {
        // The position in this list is the weapon number used for w.ammo, me.targets and
        // choose_target alike. Slots 0x11, 0x05, 0x92 give weapon 0 and weapon 1: the middle one
        // is passed over, the destroyed last one still counts. Leaving out destroyed weapons would
        // shift ammunition and targets onto the wrong ones.
        if (n < listed_weapons_max && is_weapon_slot(item)) items[n++] = item;
    }
    select_window(window_description);
    clear_window();

    if (battle_walkers[slot].heat >= 30) {
        print_text("This 'Golm has overheated and shut down.");
        press_a_key();
        // The bit is added to the entries rather than replacing them, so the unit numbers already
        // stored stay readable.
        for (u8& e : me.targets) e |= target_fired;
        end_weapon_orders();
        return;
    }
    // One sensor hit only warns and goes on to the list; with two the list is never opened.
    if (w.sensor_hits == 1) {
        print_text("This Golm's sensors are damaged. Accuracy is impaired.");
        read_key();
        clear_window();
    } else if (w.sensor_hits == 2) {
        print_text("This Golm's sensors are destroyed. It cannot fire its weapons.");
        read_key();
        clear_window();
        return;
    }

    print_text("Select the weapon to fire.");
    menu_table[weapon_list_menu].selection = 0;
    for (;;) {
        // Besides drawing, this centres the view on the walker again after choose_target has shown
        // an enemy; the ranges in the list below are measured from there.
        show_unit_path(unit, 1);
        // Window 5 fitted to the list: a heading, n weapons and "Done", ending on line 24.
        text_windows[window_weapons].height = static_cast<s16>(n + 2);
        text_windows[window_weapons].top = static_cast<s16>(25 - (n + 2));
        select_window(window_weapons);
        draw_window_border(0);
        clear_window();
        set_text_colour_highlight();
        print_text("Weapon\t\vAmmo Target  Range");
        for (int j = 0; j < n; ++j) {
            const u8 item = items[j];
            const bool destroyed = (item & 0x80) != 0;
            // Items count from 1 and weapon types from 0: 0x91 is a destroyed weapon, item 17,
            // type 16.
            const u8 type = static_cast<u8>((item & 0x7F) - 1);
            u8& entry = me.targets[j];
            s16 colour = colour_normal;
            if (entry != no_target) colour = colour_targeted;
            if (destroyed) colour = colour_ruined;
            const s16 line = static_cast<s16>(j + 1);
            set_cursor(0, line);
            set_colour(colour);
            print_weapon_name(type);
            set_cursor(11, line);
            if (destroyed) {
                print_text("Destroyed");
                // Drops any order for a destroyed weapon; its ammunition and target columns are
                // then skipped.
                entry = no_target;
                continue;
            }
            const u8 ammo = w.ammo[j];
            // 255 and 0 are shown as words; other counts are padded to three places, so 12 becomes
            // " 12" and the digits line up.
            if (ammo == 255) {
                print_text("Full");
            } else if (ammo == 0) {
                print_text("Out");
            } else {
                char digits[8];
                std::snprintf(digits, sizeof digits, "%3u", ammo);
                print_text(digits);
            }
            set_cursor(16, line);
            // A target that has left the field since the order was given is forgotten here, before
            // its name or range is looked up.
            if (entry != no_target && !unit_on_field(entry & 0x7F)) entry = no_target;
            if (entry != no_target) {
                // Strips the top bit so that the entry is a plain unit number again: 0x8D becomes
                // 13.
                entry = static_cast<u8>(entry & 0x7F);
                print_enemy_kind(entry);
                set_cursor(24, line);
                print_text(band_name(range_band(entry, type)));
            } else {
                print_text("None");
            }
        }
        set_cursor(0, static_cast<s16>(n + 1));
        set_colour(colour_normal);
        print_text("Done");
        // "Done" follows the n weapons, so it is item n; with 3 weapons the choices run 0 to 3. A
        // walker without weapons gets "Done" alone.
        menu_table[weapon_list_menu].item_count = static_cast<s16>(n + 1);

        s16 j = 0;
        // Repeats only the menu, not the drawing of the list, until a usable weapon or "Done" is
        // chosen. message_box leaves window 4 selected, so window 5 is selected again each time.
        for (;;) {
            select_window(window_weapons);
            j = run_menu(weapon_list_menu);
            if (j >= n) break;
            if ((items[j] & 0x80) != 0) {
                message_box("That weapon has been destroyed.\r\rChoose a different one.");
            } else if (w.ammo[j] == 0) {
                message_box("That weapon is out of ammunition.\r\rChoose a different one.");
            } else {
                break;
            }
            // The bar is drawn again: take it off the list first.
            select_window(window_weapons);
            toggle_highlight_bar(current_window.left, static_cast<s16>(current_window.top + 1 + j),
                                 menu_table[weapon_list_menu].bar_width,
                                 menu_table[weapon_list_menu].plane_set);
        }
        if (j >= n) break;  // Done

        u8& entry = me.targets[j];
        if (entry != no_target) {
            select_window(window_description);
            clear_window();
            print_text("That weapon is already going to be fired. Override?");
            // Answering No goes back to the list with the old order intact; it is cleared only
            // after this point.
            if (ask_yes_no(1) == 0) continue;
        }
        entry = no_target;
        select_window(window_description);
        draw_window_border(4);
        clear_window();
        print_text("Choose the enemy to shoot at:");
        choose_target(unit, static_cast<u8>((items[j] & 0x7F) - 1), j);
        select_window(window_menu);
        clear_window();
        select_window(window_description);
        clear_window();
    }
    // The returns for overheating and destroyed sensors need no such step, since they come before
    // the window is resized.
    text_windows[window_weapons].top = initial_text_windows[window_weapons].top;
    text_windows[window_weapons].height = initial_text_windows[window_weapons].height;
    end_weapon_orders();
}

// A man has one weapon, so his order is always entry 0. An order already standing is described
// with its range and kept if the player answers No.
void order_man_weapon(int unit) {
    battle_unit& me = battle_units[unit];
    const u8 weapon = hand_weapon(character_of_unit(unit));
    // Centres the view on the man, which the range in the question below depends on.
    show_unit_path(unit, 1);
    select_window(window_description);
    clear_window();
    const u8 entry = me.targets[0];
    if (entry != no_target && (entry & 0x7F) < battle_unit_count) {
        const int target = entry & 0x7F;
        print_text("You are using your ");
        print_weapon_name(weapon);
        print_text(" against a ");
        print_enemy_kind(target);
        print_text(" at ");
        print_text(band_name(range_band(target, weapon)));
        print_text(" range already.\r\rOverride?");
        if (ask_yes_no(1) == 0) {
            end_weapon_orders();
            return;
        }
    }
    clear_window();
    print_text("Use your\r");
    print_weapon_name(weapon);
    print_text("\ragainst:");
    choose_target(unit, weapon, 0);
    // Mended [man-weapon-order-takes-over]: the man's weapon order left the computer in
    // charge of him, which gave him its own target again before the fight. A target chosen
    // takes him out of the computer's hands, as the walkers' weapon order does; answering No to
    // "Override?" or cancelling the target chooser gives no order and leaves him there.
    if (me.targets[0] != no_target) me.computer_controlled = 0;
    end_weapon_orders();
}

}  // namespace

// With `details` 0 only the name is printed, as the orders menu wants it; a scan asks for the
// attributes, weapon and armour too. For a walker both switches are ignored: it gets the pilot's
// name and its own. Enemy units print nothing.
void show_unit_name(int unit, int unmask, int details) {
    if (unit < 0 || unit >= unit_enemy_walkers) return;
    set_colour(colour_normal);
    if (is_walker_unit(unit)) {
        const walker& w = game_state.walkers[walker_slot_of_unit(unit)];
        if (w.pilot < 8) {
            print_character_name(w.pilot);
        } else if (w.pilot != 0xFF) {
            std::fprintf(stderr, "walker %d: pilot %u is not a party slot\n",
                         walker_slot_of_unit(unit), w.pilot);
        }
        print_text("'s\r");
        print_walker_name(walker_slot_of_unit(unit));
        return;
    }
    const int member = character_of_unit(unit);
    print_character_name(member);
    if (details == 0) return;
    // Scanning the party member who is the active traitor shows the suspicion in place of his
    // attributes and sets traitor_unmasked. Callers that pass `unmask` 0 never trigger it.
    if (unmask != 0 && game_state.flags[flag_traitor_active] != 0 &&
        game_state.flags[flag_traitor_slot] == member) {
        print_text(" \x06\x06looks very suspicious to you.\x06\x0f");
        pause_and_flush();
        read_key();
        traitor_unmasked = 1;
        return;
    }
    if (attribute_bars_hook != nullptr) attribute_bars_hook(member);
    set_cursor(0, 7);
    set_text_colour_highlight();
    print_text("Weapon:\r\rArmor:");
    set_colour(colour_normal);
    set_cursor(0, 8);
    print_weapon_name(hand_weapon(member));
    const character& c = game_state.party[member];
    set_cursor(0, 10);
    const u8 armor = static_cast<u8>(c.armor);
    // Kind 0 is no armour, 1 to 5 index armor_kinds, and higher values are reported. The points
    // then decide the text: with a maximum of 10, 10 left prints the name in colour 15, 4 left
    // prints it in colour 14, and 0 left prints "Ruined" in colour 8.
    if (armor == 0) {
        print_text("None");
    } else if (armor >= 6) {
        std::fprintf(stderr, "party member %d: armour %u is not an armour kind\n", member, armor);
    } else if (c.armor_points != 0) {
        const bool worn = static_cast<u8>(c.armor_points) != armor_kinds[armor].max_points;
        set_colour(worn ? colour_targeted : colour_normal);
        print_text(armor_kinds[armor].name);
    } else {
        set_colour(colour_ruined);
        print_text("Ruined");
    }
    set_colour(colour_normal);
}

void order_weapons(int unit) {
    if (unit < 0 || unit >= unit_enemy_walkers) return;
    if (is_walker_unit(unit)) {
        order_walker_weapons(unit);
    } else {
        order_man_weapon(unit);
    }
}

// Once its arguments pass the range check, each way out writes the entry: the chosen unit, or
// no_target on Cancel or when no enemy is left. The weapon type only serves the range display, and
// an enemy that is OUT of range can still be chosen.
void choose_target(int shooter, u8 weapon_type, int entry) {
    if (shooter < 0 || shooter >= battle_unit_count || entry < 0 || entry >= target_entries) return;
    weapon_type = checked_weapon(weapon_type, "target chooser");
    battle_unit& me = battle_units[shooter];
    select_window(window_description);
    set_text_colour_highlight();
    print_text("\r\rTarget:\r\rRange:");
    set_colour(colour_normal);
    // The cursor outlives the call, so the next weapon's chooser opens on the enemy last looked
    // at. It is brought back among the enemy units first, in case it holds anything else.
    if (target_cursor < unit_enemy_walkers || target_cursor >= battle_unit_count) {
        target_cursor = unit_enemy_walkers;
    }
    auto advance = [] {
        target_cursor = static_cast<u8>(target_cursor + 1);
        if (target_cursor >= battle_unit_count) target_cursor = unit_enemy_walkers;
    };
    s16 choice = 0;  // the chooser opens on "Target here" and stays where the player left it
    for (;;) {
        // Skip the units that are not on the field; with no enemy left there is nothing to aim at.
        int tries = 0;
        // Twelve steps are one full round of the enemies, so at 12 the cursor is back on a unit
        // already found absent.
        while (!unit_on_field(target_cursor) && tries < 12) {
            advance();
            ++tries;
        }
        if (tries == 12) {
            me.targets[entry] = no_target;
            return;
        }
        const int candidate = target_cursor;

        select_window(window_menu);
        draw_window_border(3);
        clear_window();
        set_colour(colour_normal);
        print_text("Target here\rNext enemy\rCancel");
        show_unit_path(candidate, 1);

        select_window(window_description);
        if (candidate < unit_enemy_on_foot) {
            // Window 4 is not cleared between candidates, so what the previous enemy left has to
            // be wiped or overwritten piece by piece.
            fill_rect(8, 72, 87, 87, 0);
            print_text_at("", 0, 5);
            print_walker_name(walker_slot_of_unit(candidate));
            fill_rect(8, 72, 87, 79, 0);
        } else {
            set_cursor(0, 8);
            set_text_colour_highlight();
            print_text("Weapon:");
            // The trailing spaces cover the remains of a longer walker name.
            print_text_at("Human      ", 0, 5);
            fill_rect(8, 80, 87, 87, 0);
            char name[12];
            draw_text_at(weapon_name_text(hand_weapon(character_of_unit(candidate)), name), 1, 10,
                         15, 0);
        }
        // show_unit_path has just centred the view on the candidate. Without this step the range
        // would be measured from the enemy to itself.
        centre_view_on(me.x, me.y);
        print_text_at(band_name(range_band(candidate, weapon_type)), 0, 7);
        // Covers the tail of a longer band name: "Med" and two spaces overwrite all of "Short".
        print_text("  ");

        select_window(window_menu);
        choice = run_panel_menu(0, 3, choice);
        if (choice == 0) {
            me.targets[entry] = static_cast<u8>(candidate);
            return;
        }
        if (choice == 2) {
            me.targets[entry] = no_target;
            return;
        }
        // Only "Next enemy" gets here; units not on the field are skipped at the top of the loop.
        advance();
    }
}

// Pages through the twelve units from `first` on, wrapping at the end, until the player picks
// "Done" or nobody is left to show. `detail` offers the detailed scan of walkers and also affects
// where a man's list begins.
void scan_list(int unit, int first, int detail) {
    if (unit < 0 || unit >= battle_unit_count) return;
    // A man scanning the enemies sees only their men (first + 4 on); a walker that lost its
    // detailed scan still sees the enemy walkers.
    const int start = (detail != 0 || is_walker_unit(unit)) ? first : first + 4;
    const int last = first + 11;
    int current = start;
    int missing = 0;  // Mended [target-list-ends]: units skipped in a row: a whole round without
                      // anyone ends the list
    for (;;) {
        int shown = current;
        // In the arena each enemy number stands for the first enemy walker, so "Next Unit" among
        // the enemies shows the same one again.
        if (arena_battle != 0 && shown >= unit_enemy_walkers) shown = unit_enemy_walkers;
        if (!unit_on_field(shown)) {
            // A list starting at first + 4 holds 8 units, so last - start is 7 and the eighth miss
            // in a row ends it.
            if (++missing > last - start) break;
            current = current >= last ? start : current + 1;
            continue;
        }
        missing = 0;

        select_window(window_description);
        clear_window();
        set_colour(colour_normal);
        if (is_party_unit(shown)) {
            show_unit_name(shown, 1, 1);
        } else {
            if (shown < unit_enemy_on_foot) {
                print_text("Enemy\r");
                print_walker_name(walker_slot_of_unit(shown));
            } else {
                print_text("Enemy human");
                if (attribute_bars_hook != nullptr) attribute_bars_hook(character_of_unit(shown));
                set_cursor(0, 7);
                set_text_colour_highlight();
                print_text("Weapon:\r");
                set_cursor(0, 8);
                print_weapon_name(hand_weapon(character_of_unit(shown)));
            }
            set_text_colour_highlight();
            print_text("\rDirection:");
            const battle_unit& me = battle_units[unit];
            const battle_unit& them = battle_units[shown];
            // Taken from the two units' own positions, so it does not depend on where the view is
            // centred.
            const u8 d = direction_to(me.x, me.y, them.x, them.y);
            if (d < 8) print_text(direction_names[d]);
            set_colour(colour_normal);
        }
        show_unit_path(shown, 1);

        select_window(window_menu);
        clear_window();
        set_colour(colour_normal);
        print_text("Scan...\rNext Unit\r");
        // The extra item moves "Done" from 1 to 2, so choice 1 means a detailed scan only when
        // this is true and otherwise ends the list.
        const bool detail_item = detail != 0 && is_walker_unit(shown);
        if (detail_item) print_text("Detail Scan\r");
        print_text("Done");
        const s16 choice = run_panel_menu(1, detail_item ? 3 : 2, 0);
        if (choice == 0) {
            current = current >= last ? start : current + 1;
        } else if (detail_item && choice == 1) {
            if (walker_detail_hook != nullptr) walker_detail_hook(walker_slot_of_unit(shown));
            // `current` is left alone, so the same unit is shown again once the screen has been
            // redrawn.
            redraw_play_screen(1);
        } else {
            break;
        }
    }
    orders_menu_item = 6;
    set_colour(colour_normal);
}

void scan_menu(int unit) {
    if (unit < 0 || unit >= unit_enemy_walkers) return;
    const bool man = !is_walker_unit(unit);
    select_window(window_menu);
    clear_window();
    set_colour(colour_normal);
    print_text("Scan...\rFriends\rEnemies\rCancel");
    // "Cancel" is 2 and matches none of the tests below, so it falls through to the end without a
    // scan.
    const s16 choice = run_panel_menu(1, 3, 0);

    int detail = 1;
    bool no_enemy_men = false;
    if (choice == 1) {
        select_window(window_description);
        clear_window();
        if (man) {
            bool walkers_present = false;
            bool men_present = false;
            for (int u = unit_enemy_walkers; u < unit_enemy_on_foot; ++u) {
                if (battle_units[u].present != 0) walkers_present = true;
            }
            for (int u = unit_enemy_on_foot; u < battle_unit_count; ++u) {
                // Men must also have a position to count, because scan_list would skip the others
                // and show nothing.
                if (unit_on_field(u)) men_present = true;
            }
            if (walkers_present) {
                print_text("You can only see and describe enemy humans.\rPress a key.");
                read_key();
            }
            // For a man this makes scan_list start at the enemy men. For a walker with destroyed
            // sensors the same value only takes away "Detail Scan".
            detail = 0;
            no_enemy_men = !men_present;
        } else if (game_state.walkers[walker_slot_of_unit(unit)].sensor_hits == 2) {
            print_text(
                "Because your sensors are destroyed you can't scan enemy golms.\rPress a key.");
            read_key();
            clear_window();
            detail = 0;
        }
    }

    if (no_enemy_men) {
        select_window(window_description);
        clear_window();
        print_text("There are no enemy humans in this battle.");
        press_a_key();
        clear_window();
    } else {
        clear_window();
        if (choice == 0) scan_list(unit, unit_party_walkers, detail);
        if (choice == 1) scan_list(unit, unit_enemy_walkers, detail);
    }
    // Puts the orders menu back on "Scan Unit", which is item 4 in the men's menu and 6 in the
    // walkers'. It has to come after scan_list, which sets 6 for either kind.
    orders_menu_item = man ? 4 : 6;
}
