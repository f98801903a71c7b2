// The repair bay: repairs, refits and ammunition for the party's walkers.
#include "buildings/repair_bay.h"

#include <cstdio>

#include "buildings/action_services.h"
#include "buildings/actions.h"
#include "buildings/roster.h"
#include "combat/tables.h"
#include "platform/keyboard.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"

// Charges party cash for mending and changing walkers, each job working directly on the walker
// record in game_state. repair_bay_action receives a building action number and starts one of four
// jobs: repairs, a refit offer, a refit purchase or ammunition sales. Repairs and ammunition sales
// begin by choosing a walker and surveying its slots, then charge one unit at a time so that
// partial work is kept when cash runs out. A refit spans two actions: the offer stores the kind in
// a game flag and the quote in refit_price, and the purchase reads both along with chosen_walker,
// so the offer has to come first.
u16 refit_price = 0;

namespace {

// Critical slots: slot byte offset 51 is slots[0].
constexpr int first_slot_offset = 51;
// Bit 7 of a slot marks its item as destroyed while bits 0-6 keep the item code, so a repair only
// has to write the bare code back: 0x91 is a destroyed item 17 and becomes 0x11.
constexpr u8 destroyed_bit = 0x80;
// The item code here is 0x22 (34), above last_weapon_code, so heat sinks never enter the weapon
// tallies and are repaired in a step of their own.
constexpr u8 destroyed_heat_sink = destroyed_bit | item_heat_sink;  // 0xA2
constexpr u8 small_laser_code = 16;
constexpr u8 med_laser_code = 17;
constexpr u8 first_weapon_code = 16;
constexpr u8 last_weapon_code = 32;
// A refit writes this to both the current and the full count of an entry. The two are then equal,
// so reload_weapon's test for a full weapon holds and no rounds are sold for it.
constexpr u8 no_ammo = 255;
// The estimate menu of the weapon repairs (a dynamic menu, also the member and walker chooser's).
constexpr s16 estimate_menu = 23;

// Returns a reference so that callers can assign through it as well as read. The index is not
// checked here.
u8& flag(int n) {
    return game_state.flags[n];
}

// A walker weapon: the item code (bits 0-6) has bits 4-6 not all zero and is at most 32.
bool is_weapon(u8 slot) {
    // Masking off the destroyed bit makes wrecked weapons count too, which weapons_of needs to
    // keep its numbering in step with the ammo entries.
    const u8 code = slot & 0x7F;
    // Code 15 fails the first test and 16 passes it. A heat sink, 34, passes the first test but
    // fails the second.
    return (code & 0x70) != 0 && code <= last_weapon_code;
}

// The table starts with code 1, so code 0 must not be passed. The callers here pass codes 16-32
// only.
const char* weapon_code_name(u8 code) {
    return weapon_table[code - 1].name;
}

// Asks for a walker; null when the party has none to list (the scripts ask only when it has one).
walker* chosen_party_walker() {
    // choose_walker reports its pick through the global chosen_walker, which refit_purchase reads
    // again later without asking anew.
    if (choose_walker() == 0) return nullptr;
    if (chosen_walker > 3) {
        std::fprintf(stderr, "repair bay: chosen walker %u is not a party walker\n",
                     static_cast<unsigned>(chosen_walker));
        return nullptr;
    }
    // The pointer refers to the live game record, so repairs made through it take effect at once.
    return &game_state.walkers[chosen_walker];
}

// Points missing up to the full values; a location above its full value lacks nothing.
u32 missing_points(const u8* now, const u8* full, int count) {
    u32 sum = 0;
    for (int i = 0; i < count; ++i) {
        // The test comes before the subtraction because a location above its full value would give
        // a negative difference, which turns into a huge unsigned number. With now {3, 9} and full
        // {5, 6} the sum is 2.
        if (now[i] < full[i]) sum += static_cast<u32>(full[i] - now[i]);
    }
    return sum;
}

// Raises the locations point by point toward their full values while cash pays `price` a point;
// returns how many points stay missing.
u32 repair_points(u8* now, const u8* full, int count, u32 price, u32 missing) {
    // Locations are filled in array order, so the later ones go short when cash runs out. With now
    // {3, 5}, full {5, 6}, a price of 10 and 25 in cash, the first location gets both its points,
    // the second gets none, and 1 is returned.
    for (int i = 0; i < count; ++i) {
        while (now[i] < full[i] && game_state.cash >= price) {
            take_cash(price);
            ++now[i];
            // `missing` must be the missing_points total of the same arrays. It then falls by one
            // for each point bought and cannot drop below zero.
            --missing;
            show_cash();
        }
    }
    return missing;
}

// The cursor to (column, line) of the current window.
void cursor_to(s16 column, s16 line) {
    current_window.cursor_column = column;
    current_window.cursor_line = line;
}

// Clears the window first, so the text replaces the estimate and must make sense alone. It then
// waits for a key so that the next step does not wipe it unread.
void print_shortfall(const char* text) {
    clear_window();
    print_text(text);
    read_key();
}

// The weapons estimate: destroyed weapons by code, bought back one at a time.
void repair_weapons(walker& w, u8 (&destroyed)[last_weapon_code + 1]) {
    // Looks at the tallies afresh on each call, as every purchase lowers one. It decides both
    // whether another estimate is shown and whether the closing message is due.
    auto any_left = [&] {
        for (int c = first_weapon_code; c <= last_weapon_code; ++c) {
            if (destroyed[c] > 0) return true;
        }
        return false;
    };
    while (any_left()) {
        clear_window();
        print_text("Here's your weapons estimate:");
        // One entry per distinct code, however many weapons share it, so 17 entries cover codes
        // 16-32. It maps a menu line back to its code.
        u8 line_codes[last_weapon_code - first_weapon_code + 1];
        int lines = 0;
        s16 first_line = 0;
        for (int c = first_weapon_code; c <= last_weapon_code; ++c) {
            if (destroyed[c] == 0) continue;
            print_text("\r");
            if (lines == 0) first_line = current_window.cursor_line;
            print_unsigned(destroyed[c]);
            print_text(" ");
            print_text(weapon_code_name(static_cast<u8>(c)));
            line_codes[lines++] = static_cast<u8>(c);
        }
        // The items are the estimate's lines and "Nothing" after them. The menu starts at the
        // first estimate line, wherever the heading's wrap put it.
        menu_record& menu = menu_table[estimate_menu];
        menu.first_line = first_line;
        // With two destroyed weapons of code 16 and one of code 17 there are two estimate lines
        // and three items: 0 is code 16, 1 is code 17 and 2 is "Nothing".
        menu.item_count = static_cast<s16>(lines + 1);
        menu.selection = 0;
        print_text("\rNothing\r\rAt 300 Scrip per item, what do you want to fix?");
        cursor_to(0, 22);
        print_text("Scrip: ");
        print_cash_amount();
        const s16 k = run_menu(estimate_menu);
        // A negative result or the "Nothing" line ends the weapon repairs. This has to come before
        // line_codes is read, since only entries below `lines` are filled.
        if (k < 0 || k >= lines) return;
        if (game_state.cash < weapon_repair_price) {
            print_text("\r\rYou're out of cash.");
            read_key();
            return;
        }
        take_cash(weapon_repair_price);
        show_cash();
        const u8 code = line_codes[k];
        // The tally and the slot change together: one count goes down here and one matching slot
        // is restored below. The loop stops at the first match because the price covers a single
        // weapon.
        --destroyed[code];
        for (u8& slot : w.slots) {
            if (slot == (destroyed_bit | code)) {
                slot = code;
                break;
            }
        }
        if (!any_left()) {
            cursor_to(0, 18);
            print_text("All your weapons are fixed.");
            read_key();
        }
    }
}

// Applies refit `kind` (0-7) to the walker.
void apply_refit(walker& w, int kind) {
    const refit_plan& plan = refit_plans[kind];
    // The copy has to come before the entries are blanked below. If a plan also blanks entry 2,
    // entry 3 must receive the old count and not the 255 marker.
    if (plan.ammo_2_to_3) {
        w.ammo[3] = w.ammo[2];
        w.full_ammo[3] = w.full_ammo[2];
    }
    for (u8 offset : plan.small_laser_slots) {
        // Plans name slots by byte offset within the walker record: 51 is slots[0] and 53 is
        // slots[2]. An offset of 0 marks an unused place in the plan.
        if (offset != 0) w.slots[offset - first_slot_offset] = small_laser_code;
    }
    for (u8 offset : plan.med_laser_slots) {
        if (offset != 0) w.slots[offset - first_slot_offset] = med_laser_code;
    }
    for (int k = 0; k < 10; ++k) {
        // Bit k stands for ammo entry k, so a mask of 0x05 blanks entries 0 and 2.
        if ((plan.no_ammo_entries >> k) & 1) w.ammo[k] = w.full_ammo[k] = no_ammo;
    }
    if (plan.armor != armor_kept) {
        const u8* armor =
            plan.armor == armor_varken ? walker_models[model_varken].armor : flambard_refit_armor;
        // Current and full values are both set, so a plan that changes the armor also leaves it
        // undamaged.
        for (int i = 0; i < 11; ++i) w.armor[i] = w.full_armor[i] = armor[i];
    }
    // Zero means that the plan keeps the walking speed, so a plan cannot set it to zero.
    if (plan.walk_mp != 0) w.walk_mp = plan.walk_mp;
    if (plan.jump_jets_removed) w.jump_mp = 0;
    if (plan.engine_renewed) w.engine_hits = 0;
    // Kinds 0-3 are first refits and 4-7 second ones. The second adds bit 1 to level 1, giving 3,
    // the level that next_refit_kind treats as fully refitted.
    if (kind < 4) {
        w.refit_level = refit_first_done;
    } else {
        w.refit_level = static_cast<u8>(w.refit_level | 2);
    }
}

// Mended [refit-level-bounds]: the refit the walker can have next: 0-7, refit_none for a model
// without plans, -1 when it has had both refits. Refit levels other than 0, 1 and 3 come only from
// a damaged record; such a walker is treated as fully refitted.
int next_refit_kind(const walker& w) {
    if (w.refit_level != refit_stock && w.refit_level != refit_first_done) {
        if (w.refit_level != refit_all_done) {
            std::fprintf(stderr, "refit workshop: walker refit level %u is not 0, 1 or 3\n",
                         static_cast<unsigned>(w.refit_level));
        }
        return -1;
    }
    // This guards the plan lookup: a higher model number would run into the second refits or past
    // the plans.
    if (w.model > model_flambard) return refit_none;
    // Each model has its second plan four places after its first: model 2 gets kind 2 from stock
    // and kind 6 after the first refit.
    return w.model + (w.refit_level == refit_first_done ? 4 : 0);
}

// The walker's weapons in slot order (at most 10): weapon k owns ammo[k] and full_ammo[k].
struct weapon_list {
    u8 slot[10];
    int count = 0;
};

// Destroyed weapons stay in the list with their bit set. With slots 0x91, 0x22, 0x10 the heat sink
// is skipped and the working weapon 16 is number 1, so it owns ammo[1]; dropping the wreck would
// point it at ammo[0].
weapon_list weapons_of(const walker& w) {
    weapon_list list{};
    for (u8 slot : w.slots) {
        if (list.count == 10) break;
        if (is_weapon(slot)) list.slot[list.count++] = slot;
    }
    return list;
}

// A working weapon the bay sells rounds for.
bool takes_ammunition(u8 slot) {
    // The range test must precede the price lookup, as it keeps the index within the weapon codes.
    // A price of 0 marks a weapon that uses no bought rounds.
    return (slot & destroyed_bit) == 0 && slot <= last_weapon_code && round_prices[slot] != 0;
}

void print_weaponry_damaged() {
    print_and_pause(
        "\r\r\rSome of your weaponry is damaged, so selling you ammunition for it would be a "
        "waste.");
    read_key();
}

// Sells rounds for weapon k of the walker.
void reload_weapon(walker& w, int k, u8 code) {
    clear_window();
    print_text("Your ");
    print_text(weapon_code_name(code));
    // A record with more rounds than full (damaged) needs none either.
    if (w.ammo[k] >= w.full_ammo[k]) {
        print_and_pause(" has maximum ammunition right now.");
        read_key();
        return;
    }
    const u32 expended = static_cast<u32>(w.full_ammo[k] - w.ammo[k]);
    const u32 price = round_prices[code];
    print_text(" could use some ammunition.  You've expended \x06\x0A");
    print_unsigned(expended);
    print_text("\x06\x0F rounds.\r\rReloads cost \x06\x0A");
    print_unsigned(price);
    print_text("\x06\x0F Scrip each.  How many do you want to buy? ");
    u32 n = read_amount();
    if (n == 0) return;
    if (n > expended) {
        print_and_pause(
            "\rThat's more than you can carry for that weapon.  We'll max out your ammo.");
        read_key();
        // Cutting the order to the rounds expended keeps the count from passing its full value in
        // the loop below.
        n = expended;
    }
    for (u32 i = 0; i < n; ++i) {
        // Cash is tested before every round, and rounds already paid for are kept. An order of 5
        // at a price of 10 with 25 in cash loads 2 and then stops.
        if (price > game_state.cash) {
            print_and_pause("\r\rYou ran out of money before the ammo bay was full.");
            read_key();
            break;
        }
        ++w.ammo[k];
        take_cash(price);
        show_cash();
    }
    show_cash();
}

}  // namespace

void repair_bay() {
    clear_window();
    print_text("Fix which 'Golm?\r");
    walker* chosen = chosen_party_walker();
    if (chosen == nullptr) return;
    walker& w = *chosen;

    // All damage is counted before any work starts, because the early exits below need the whole
    // picture. The later steps use these same totals and lower them as work is paid for.
    u32 armor_missing = missing_points(w.armor, w.full_armor, 11);
    u32 structure_missing = missing_points(w.structure, w.full_structure, 8);
    u32 sinks_destroyed = 0;
    u8 destroyed[last_weapon_code + 1] = {};
    bool weapons_destroyed = false;
    for (u8 slot : w.slots) {
        if (slot == destroyed_heat_sink) ++sinks_destroyed;
        const u8 code = slot & 0x7F;
        if ((slot & destroyed_bit) != 0 && code >= first_weapon_code && code <= last_weapon_code) {
            ++destroyed[code];
            weapons_destroyed = true;
        }
    }
    // Left counts 1 and right counts 2, so 3 means both. The code below only asks whether the
    // value is zero, since one payment covers both sides.
    const int actuators = (w.left_actuators != w.full_left_actuators ? 1 : 0) +
                          (w.right_actuators != w.full_right_actuators ? 2 : 0);

    if (armor_missing == 0 && structure_missing == 0 && sinks_destroyed == 0 &&
        !weapons_destroyed && actuators == 0) {
        // Engine, gyro and sensor hits cannot be repaired here and are mentioned only when nothing
        // else needs work. If several are hit, only the first in that order is named.
        if (w.engine_hits != 0 || w.gyro_hits != 0 || w.sensor_hits != 0) {
            print_text("Our facility doesn't have the equipment to fix your damaged ");
            print_text(w.engine_hits != 0 ? "engine." : w.gyro_hits != 0 ? "gyro." : "sensors.");
        } else {
            print_text("\r\rThat 'Golm looks shiny new to me.  It doesn't need anything fixed.");
        }
        read_key();
        return;
    }
    if (game_state.cash == 0) {
        print_text("\r\rYou don't have any Scrip.  ");
        print_cannot_afford();
        read_key();
        return;
    }

    if (armor_missing > 0) {
        clear_window();
        print_text("Looks like this 'Golm has lost about ");
        print_unsigned(armor_missing);
        print_text(" pieces of armor.  If you want those replaced, it's going to cost ");
        print_unsigned(armor_missing * armor_point_price);
        print_text(" Scrip.  You've got ");
        print_cash_amount();
        print_text("  Want it fixed?");
        // Declining one job leads on to the next, so each section makes its own offer and checks
        // cash for itself.
        if (ask_yes_no(1) != 0) {
            armor_missing =
                repair_points(w.armor, w.full_armor, 11, armor_point_price, armor_missing);
            if (armor_missing > 0) {
                print_shortfall(
                    "We fixed as much as you could afford, but you ran out of cash before the "
                    "job was done.");
            }
        }
    }

    if (structure_missing > 0) {
        clear_window();
        print_text("This 'Golm has had some of its internal structure damaged.");
        print_text(
            "  If you want to fix any weapons or heat sinks, you have to have structure to "
            "mount them on.");
        print_text(" If you want the structure fixed, it's going to cost ");
        print_unsigned(structure_missing * structure_point_price);
        print_text(" Scrip.  You've got ");
        print_cash_amount();
        print_text("  Want it fixed?");
        if (ask_yes_no(1) != 0) {
            structure_missing = repair_points(w.structure, w.full_structure, 8,
                                              structure_point_price, structure_missing);
            if (structure_missing > 0) {
                print_shortfall(
                    "We fixed as much as you could afford, but you ran out of cash before the "
                    "job was done.");
            }
        }
    }

    if (sinks_destroyed > 0) {
        clear_window();
        print_text("You've had ");
        print_unsigned(sinks_destroyed);
        print_text(" heat sink");
        if (sinks_destroyed > 1) print_text("s");
        print_text(
            "   damaged.  We have a special on heat sinks this month: only 800 Scrip each!  "
            "You've got ");
        print_cash_amount();
        print_text("  Want to fix some heat sinks?");
        if (ask_yes_no(1) != 0) {
            for (u8& slot : w.slots) {
                if (sinks_destroyed == 0) break;
                // Sinks are restored in slot order while cash covers the next one. With three
                // destroyed and 2000 Scrip at the quoted 800 each, two are restored and one
                // remains for the shortfall message.
                if (slot == destroyed_heat_sink && game_state.cash >= heat_sink_price) {
                    slot = item_heat_sink;
                    take_cash(heat_sink_price);
                    --sinks_destroyed;
                    show_cash();
                }
            }
            if (sinks_destroyed > 0) {
                print_shortfall(
                    "The job's not complete.  You need to come up with some cash before we can "
                    "finish.");
            }
        }
    }

    // The tallies are passed by reference and count down as weapons are bought back. Leaving that
    // menu returns here, so the actuators are still offered.
    if (weapons_destroyed) repair_weapons(w, destroyed);

    if (actuators > 0) {
        clear_window();
        print_text("You've got some damaged actuators.  ");
        if (game_state.cash >= actuator_patch_price) {
            print_text("For 200 Scrip, we'll patch them all.");
            print_text("\r\rIs it a deal?");
            // Returning here skips no other repair, because the actuators are the last job.
            if (ask_yes_no(1) == 0) return;
            print_text("\r\rThey're all patched up, good as new.");
            read_key();
            w.left_actuators = w.full_left_actuators;
            w.right_actuators = w.full_right_actuators;
            take_cash(actuator_patch_price);
            show_cash();
        } else {
            print_text("However, you don't have the 200 Scrip it takes to get them fixed.");
            read_key();
        }
    }
}

void refit_offer() {
    clear_window();
    print_text("Modify which 'Golm?\r");
    const walker* chosen = chosen_party_walker();
    if (chosen == nullptr) {
        // Each path through this method sets the flag, so an earlier offer's answer does not
        // linger.
        flag(action_flags::refit_possible) = 0;
        return;
    }
    const int kind = next_refit_kind(*chosen);
    // The -1 has to be caught before the kind is stored, as it would become 255 in a byte flag.
    if (kind < 0) {
        clear_window();
        print_text(
            "Hey, that thing is already pretty powerful.  We can't modify that any further.");
        flag(action_flags::refit_possible) = 0;
        return;
    }
    flag(action_flags::refit_possible) = 1;
    clear_window();
    cursor_to(0, 22);
    print_text("Scrip: ");
    print_cash_amount();
    cursor_to(0, 0);
    flag(flag_refit_kind) = static_cast<u8>(kind);
    // A model without plans still counts as a possible refit and gets a fixed quote. It must not
    // index refit_plans, whose kinds are 0-7.
    refit_price = kind == refit_none ? refit_unknown_price : refit_plans[kind].price;
}

void refit_purchase() {
    // Mended [refit-once]: only the refit the last offer made for this walker is sold. A model
    // without plans (kind 8) would otherwise pay the quoted price for no change at all, and a
    // second purchase after one offer would pay again for the same refit.
    const int kind = flag(flag_refit_kind);
    // The walker index is tested first because the last test uses it to reach the record. Applying
    // a refit raises the level, so the stored kind stops matching: after kind 2 the next one is 6,
    // and a repeated purchase ends here.
    if (chosen_walker > 3 || kind >= refit_kind_count ||
        next_refit_kind(game_state.walkers[chosen_walker]) != kind) {
        if (kind > refit_none) {
            std::fprintf(stderr, "building action 20: refit kind %d is not 0-8\n", kind);
        }
        return;
    }
    print_text("\r\rAll for the incredibly low price of only ");
    print_unsigned(refit_price);
    print_text(" Scrip.  Want to modify your 'Golm?");
    if (ask_yes_no(1) == 0) return;
    // Affordability is tested only after the player agrees, and nothing has been charged or
    // changed by then.
    if (refit_price > game_state.cash) {
        print_text("\r\r");
        print_cannot_afford();
        read_key();
        return;
    }
    take_cash(refit_price);
    show_cash();
    apply_refit(game_state.walkers[chosen_walker], kind);
    print_text("\r\rYour 'Golm is done.  It's waiting for you outside.");
    read_key();
}

void ammunition_bay() {
    clear_window();
    print_text("Buy ammo for:\r");
    walker* chosen = chosen_party_walker();
    if (chosen == nullptr) return;
    walker& w = *chosen;

    // The list is built once and stays valid throughout, since selling rounds changes ammo counts
    // and not slots.
    const weapon_list list = weapons_of(w);
    bool damaged = false;
    bool needy = false;
    for (int k = 0; k < list.count; ++k) {
        if ((list.slot[k] & destroyed_bit) != 0) damaged = true;
        // A working weapon that uses rounds counts even when it is full; reload_weapon then
        // reports that it needs none.
        if (takes_ammunition(list.slot[k])) needy = true;
    }
    if (!needy) {
        print_and_pause("You don't have any functional weapons that require ammunition.");
        if (damaged) {
            print_weaponry_damaged();
        } else {
            read_key();
        }
        return;
    }
    for (int k = 0; k < list.count; ++k) {
        // The same k picks the weapon in the list and its entry in the ammo arrays, so skipped
        // weapons must still use up their number.
        if (takes_ammunition(list.slot[k])) reload_weapon(w, k, list.slot[k]);
    }
    if (damaged) print_weaponry_damaged();
}

// Actions 19 and 20 are the two halves of a refit and share state through the flag and
// refit_price. Numbers not listed here are ignored without a message.
void repair_bay_action(s16 n) {
    switch (n) {
        case 18:
            repair_bay();
            break;
        case 19:
            refit_offer();
            break;
        case 20:
            refit_purchase();
            break;
        case 44:
            ammunition_bay();
            break;
        default:
            break;
    }
}

void install_repair_bay_hooks() {
    repair_bay_action_hook = repair_bay_action;
}
