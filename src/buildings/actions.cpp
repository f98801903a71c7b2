// The dispatcher of the numbered building actions, the amount entry, the talk with the people in
// a building, and the small story actions. The character services are in action_services.cpp.
#include "buildings/actions.h"

#include <cstdio>
#include <cstring>

#include "buildings/action_services.h"
#include "buildings/roster.h"
#include "combat/battle_units.h"
#include "combat/tables.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"

// Carries out the numbered actions that building scripts ask for. building_action() switches on
// the number and runs a function here, calls a character service, or passes the number to one of
// the hooks, which stay null until another module sets them. Arguments and results travel through
// game_state.flags: a script sets a flag before the action and reads one after it. The functions
// also share the party, the eight pedestrians and the current text window. Talking and entering an
// amount hold the game until keys are read.
void (*mission_action_hook)(s16 n) = nullptr;
void (*repair_bay_action_hook)(s16 n) = nullptr;
void (*stock_exchange_action_hook)(s16 n) = nullptr;
void (*closing_picture_hook)() = nullptr;

namespace {

// Returns a reference, so the same call reads an argument flag or writes a result flag.
u8& flag(int n) {
    return game_state.flags[n];
}

// What the people in a building are doing there, by building number: the training centre, the
// citadel, the stock exchange, the weapon shop, the armour shop, the repair bay, the barracks,
// the lounge, the garage (nobody says anything about it), the hospital and the arena.
constexpr const char* activity_phrases[11] = {
    "see whether they still take cadets my age.",
    "pay a tax that nobody can explain to me.",
    "see how my savings are doing.",
    "look at blades I will never be able to afford.",
    "get measured for a flak vest.",
    "watch the mechanics swear at a leaking actuator.",
    "look for a cousin who signed up last spring.",
    "have a cool drink out of the sun.",
    "",
    "get a splinter pulled out of my thumb.",
    "find out when the next fight starts.",
};

// What people say once the war has begun.
constexpr const char* wartime_refusals[8] = {
    "Leave me alone.",
    "I've got nothing to say to you.",
    "Not now.  Can't you see there's a war on?",
    "Go away.",
    "I don't talk to strangers any more.",
    "Keep walking.",
    "Ask somebody else.",
    "I'm busy.",
};

// A 16-byte name of the loaded place's tables, which need not end with a NUL.
void print_table_name(const u8 (&name)[16]) {
    // The length is found first because a name that fills all 16 bytes has no NUL to stop an
    // ordinary string print.
    std::size_t length = 0;
    while (length < 16 && name[length] != 0) ++length;
    print_text_bytes(name, length);
}

// Action 36: the traitor's name.
void print_traitor_name() {
    // A bad slot has already been reported by the helper, so here it just prints nothing.
    const character* traitor = party_member_or_null(flag(flag_traitor_slot), 36);
    if (traitor != nullptr) print_text(member_name(*traitor));
}

// Action 38: the name the next recruit will have.
void print_next_recruit_name() {
    // Mended [recruit-name-bounds]: an index past the name table (a damaged save) prints no name.
    const int n = game_state.next_recruit_name;
    // Checked before the table is indexed; an index past the end is reported and no name is
    // printed.
    if (n >= static_cast<int>(std::size(character_names))) {
        std::fprintf(stderr, "building action 38: recruit name index %d outside the name table\n",
                     n);
        return;
    }
    print_text(character_names[n]);
}

// Action 37.
void kill_hero() {
    hero_alive = 0;
    // 0xFF in the name marks an empty party slot, the same mark hand_out_lasers() tests to skip a
    // member. The field is signed, hence the cast here and the cast back to u8 there.
    game_state.party[0].name = static_cast<s8>(0xFF);
}

// Action 41: the party takes laser weapons, and the fight before leaves everybody worn out.
void hand_out_lasers() {
    // The member flag selects the case: 0 means the hero is alone and is asked to swap his weapon,
    // 1-7 is the number of companions, and a value with bit 7 set hands out nothing. The health
    // limit further down applies in all three cases.
    int companions = flag(action_flags::member);
    character& hero = game_state.party[0];
    if (companions == 0) {
        clear_window();
        print_text("Do you want to drop your ");
        const int weapon = hero.weapon;
        if (weapon >= 0 && weapon < weapon_type_count) {
            print_text(weapon_table[weapon].name);
        } else {
            std::fprintf(stderr, "building action 41: the hero's weapon %d is not 0-32\n", weapon);
        }
        print_text(" and take the Laser Rifle?");
        // Weapon 13 simply overwrites the old one, which is not kept anywhere; on a no, the hero's
        // weapon stays as it was.
        if (ask_yes_no(1) != 0) hero.weapon = 13;
    } else if ((companions & 0x80) == 0) {
        if (companions > 7) {
            std::fprintf(stderr, "building action 41: %d companions, at most 7\n", companions);
            companions = 7;
        }
        // The first weapon is a LaserRifle (13), each further one a LaserPistl (12) or another
        // LaserRifle.
        give_weapon(13);
        // The low random bit picks 13 or 12. With the rifle given before the loop, a party with 3
        // companions is handed 4 weapons, one for each person.
        for (int k = 0; k < companions; ++k) give_weapon(13 - (random_byte() & 1));
    }
    for (character& member : game_state.party) {
        if (static_cast<u8>(member.name) == 0xFF) continue;
        // The limit is 6 or 7 times body, drawn anew for each member: body 10 gives 60 or 70.
        // Health above it is cut down to it and lower health is left alone, so this never heals.
        // Only the lower end needs clamping for the s8 field, since a limit that is exceeded by an
        // s8 is already below 127.
        const int limit = member.body * (6 + (random_byte() & 1));
        if (member.health > limit) member.health = static_cast<s8>(limit < -128 ? -128 : limit);
    }
}

// Action 42: everybody in the street gathers round the party.
void gather_pedestrians() {
    for (int k = 0; k < 8; ++k) {
        pedestrian& p = game_state.pedestrians(k);
        // A pedestrian's position is held twice, in its own record and in the battle unit at the
        // same offset from unit_enemy_on_foot, so both are written together.
        battle_unit& unit = battle_units[unit_enemy_on_foot + k];
        p.x = unit.x = party_x;
        p.y = unit.y = party_y;
        p.active = static_cast<u8>(k);
        p.kind = 0x77;
    }
    // Moved only after all eight have been placed at the old position, so the party ends up one
    // row further down instead of on the same spot.
    party_y = static_cast<u16>(party_y + 1);
}

// Action 43: pedestrian 0 steps out of door 7 and heads for door 0.
void pedestrian_out_of_door_7() {
    pedestrian& p = game_state.pedestrians(0);
    battle_unit& unit = battle_units[unit_enemy_on_foot];
    p.x = unit.x = sector_door_x[7];
    p.y = unit.y = sector_door_y[7];
    p.home_x = sector_door_x[0];
    p.home_y = sector_door_y[0];
    // Bits 4-6 of kind hold the door the pedestrian is at and bits 0-2 the place he is going to,
    // as talk_to_people() reads them. 0x70 is therefore door 7, bound for 0, matching the
    // coordinates set above.
    p.kind = 0x70;
    p.active = 0xFF;
}

// Action 47.
void wound_hero() {
    character& hero = game_state.party[0];
    // The test keeps the wound from killing: health 6 drops to 2, while 5 or less is left
    // unchanged.
    if (hero.health > 5) hero.health = static_cast<s8>(hero.health - 4);
}

// Actions of the modules that land later; a null hook refuses (see actions.h).
void mission_action(s16 n) {
    if (mission_action_hook != nullptr) {
        mission_action_hook(n);
        return;
    }
    // The result flag is written even without a hook, otherwise the script would read whatever an
    // earlier action left there.
    if (n == 1) flag(action_flags::mission_result) = 0;
    if (n == 29) flag(action_flags::walker_count) = 0;
}

void repair_bay_action(s16 n) {
    if (repair_bay_action_hook != nullptr) {
        repair_bay_action_hook(n);
        return;
    }
    if (n == 19) flag(action_flags::refit_possible) = 0;
}

void stock_exchange_action(s16 n) {
    if (stock_exchange_action_hook != nullptr) stock_exchange_action_hook(n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Action 12: talk to the people in this building.

void talk_to_people() {
    const u8 building = flag(action_flags::building_number);
    // Finds which of the sector's eight doors leads to this building. If none does, door ends as
    // 8, which no pedestrian's three-bit door number can equal, so the building counts as empty.
    int door = 0;
    while (door < 8 && sector_door_buildings[door] != building) ++door;

    clear_window();
    int present[8];
    int count = 0;
    int last_active_door = -1;
    for (int k = 0; k < 8; ++k) {
        const pedestrian& p = game_state.pedestrians(k);
        if (p.active == 0) continue;
        last_active_door = (p.kind >> 4) & 7;
        // present[] maps menu rows to pedestrian numbers: if only pedestrians 2 and 5 are here,
        // row 1 stands for pedestrian 5. Names and replies must go through it.
        if (last_active_door == door) present[count++] = k;
    }
    if (count == 0) {
        print_text("Nobody here seems interested in talking to you.");
        read_key();
        return;
    }
    print_text("You look around and see:\r");
    for (int i = 0; i < count; ++i) {
        print_table_name(sector_people_names[present[i]]);
        print_text("\r");
    }
    print_text("Done");
    // One row more than the people listed, for "Done". The menu works on the lines just printed,
    // so the count must match them.
    menu_table[action_menus::people].item_count = static_cast<s16>(count + 1);
    const s16 chosen = run_menu(action_menus::people);
    // Row number count is "Done"; a negative result is also taken as no choice.
    if (chosen < 0 || chosen >= count) return;

    // The recruit who waits in the lounge: picking him is the script's business.
    if (flag(action_flags::recruit_waiting) != 0 && last_active_door == 7 && chosen == 0 &&
        present[0] == 0) {
        flag(action_flags::recruit_met) = 1;
        // An inactive pedestrian is skipped by the scan above, so he is no longer found in the
        // building once he has been met.
        game_state.pedestrians(0).active = 0;
        return;
    }
    // An ordinary conversation clears the result, so a 1 from an earlier meeting is not taken for
    // this one.
    flag(action_flags::recruit_met) = 0;
    clear_window();
    if (game_state.flags[flag_war_started] != 0) {
        print_text(wartime_refusals[random_byte() & 7]);
    } else {
        print_text("Hi, Arlen, how are you?  I just stopped in here to ");
        if (building < std::size(activity_phrases)) {
            print_text(activity_phrases[building]);
        } else {
            std::fprintf(stderr, "building action 12: building number %d is not 0-10\n", building);
        }
        // Faithful [townsperson-next-place]: the place named is the door that the map's spawn
        // table gives for the townsperson's home door; a map whose table points a door at its own
        // building has him name the building he stands in.
        print_text("  After I'm done here, I'm going over to the ");
        // The low three bits of kind choose the destination, so the place named is the one this
        // pedestrian is really bound for.
        print_table_name(sector_place_names[game_state.pedestrians(present[chosen]).kind & 7]);
        print_text(".");
    }
    read_key();
}

// ---------------------------------------------------------------------------------------------

u32 read_amount() {
    // The starting cursor position is kept because each pass of the loop redraws the whole number
    // from there.
    const s16 column = current_window.cursor_column;
    const s16 line = current_window.cursor_line;
    current_window.text_colour = 2;
    // Room for seven digits and the NUL. The largest entry, 9999999, fits easily in a u32, so the
    // conversion cannot overflow.
    char buffer[8] = "0";
    for (;;) {
        current_window.cursor_column = column;
        current_window.cursor_line = line;
        print_text(buffer);
        // Blank the rest of the line, so a shorter number leaves no old digits behind.
        const int x0 = (current_window.left + current_window.cursor_column) * 8;
        const int x1 = (current_window.left + current_window.width) * 8 - 1;
        const int y0 = (current_window.top + current_window.cursor_line) * 8;
        if (x0 <= x1) {
            fill_rect(static_cast<s16>(x0), static_cast<s16>(y0), static_cast<s16>(x1),
                      static_cast<s16>(y0 + 7), 0);
        }
        const s16 key = read_key();
        std::size_t length = std::strlen(buffer);
        // Enter is the only way out. If Backspace has removed every digit, the loop adds nothing
        // and the result is 0.
        if (key == key_enter) {
            u32 value = 0;
            for (std::size_t i = 0; i < length; ++i) {
                value = value * 10 + static_cast<u32>(buffer[i] - '0');
            }
            current_window.text_colour = 15;
            return value;
        }
        if (key >= '0' && key <= '9') {
            if (length >= 7) continue;
            std::size_t zeros = 0;
            while (zeros < length && buffer[zeros] == '0') ++zeros;
            // Drops leading zeros before the new digit is added; the + 1 moves the NUL along. "0"
            // followed by 5 becomes "5", and "0" followed by 0 stays "0".
            std::memmove(buffer, buffer + zeros, length - zeros + 1);
            length -= zeros;
            buffer[length] = static_cast<char>(key);
            buffer[length + 1] = 0;
        } else if (key == key_escape) {
            // Escape starts the entry over at 0 and does not cancel it; a caller sees a cancelled
            // entry only as the amount 0.
            std::strcpy(buffer, "0");
        } else if (key == key_backspace) {
            if (length > 0) buffer[length - 1] = 0;
        }
    }
}

void building_action(s16 n) {
    switch (n) {
        case 1:
        case 2:
        case 3:
        case 27:
        case 28:
        case 29:
        case 30:
        case 33:
        case 34:
        case 35:
        case 40:
        case 46:
            // The number is passed on because one hook serves this whole group and has to tell the
            // actions apart.
            mission_action(n);
            break;
        case 4:
            show_tuition_prices();
            break;
        case 5:
            train_hero();
            break;
        case 6:
        case 7:
        case 8:
            stock_exchange_action(n);
            break;
        case 9:
            buy_armor();
            break;
        case 10:
            print_cash_amount();
            break;
        case 11:
            buy_weapon();
            break;
        case 12:
            talk_to_people();
            break;
        case 13:
            choose_member();
            break;
        case 14:
            count_companions();
            break;
        case 15:
            // The course is given as a bit mask, not a bit number: 1 is bit 0, and action 21
            // passes 2 for bit 1. The matching checks, 16 and 22, must use the same masks.
            take_course(1);
            break;
        case 16:
            check_course_taken(1);
            break;
        case 17: {
            u8 count = 0;
            for (int k = 0; k < 4; ++k) {
                // A first name byte of 0xFF marks an unused walker slot, so the result is 0 to 4.
                if (game_state.walkers[k].name[0] != 0xFF) ++count;
            }
            flag(action_flags::walker_count) = count;
            break;
        }
        case 18:
        case 19:
        case 20:
        case 44:
            repair_bay_action(n);
            break;
        case 21:
            take_course(2);
            break;
        case 22:
            check_course_taken(2);
            break;
        case 23:
            check_wounded();
            break;
        case 24:
            hospital_treatment();
            break;
        case 25:
            game_state.has_medkit = 1;
            break;
        case 26:
            game_state.has_surgery_kit = 1;
            break;
        case 31: {
            // With a bad slot number the armour flag keeps its previous value.
            const character* member = party_member_or_null(flag(action_flags::member), 31);
            if (member != nullptr)
                flag(action_flags::member_armor) = static_cast<u8>(member->armor);
            break;
        }
        case 32:
            repair_armor();
            break;
        case 36:
            print_traitor_name();
            break;
        case 37:
            kill_hero();
            break;
        case 38:
            print_next_recruit_name();
            break;
        case 39:
            assign_seats(1);
            break;
        case 41:
            hand_out_lasers();
            break;
        case 42:
            gather_pedestrians();
            break;
        case 43:
            pedestrian_out_of_door_7();
            break;
        case 45:
            // Without a hook the action passes silently and sets no flag.
            if (closing_picture_hook != nullptr) closing_picture_hook();
            break;
        case 47:
            wound_hero();
            break;
        default:
            break;
    }
}
