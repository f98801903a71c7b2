// The character services of the buildings: the training centre's tuition, the Tech and Medical
// courses, the armour and weapon shops, the hospital and armour repair, and the member chooser
// the scripts use before a service that concerns one member.
#include "buildings/action_services.h"

#include <cstdio>
#include <cstring>

#include "buildings/actions.h"
#include "buildings/roster.h"
#include "platform/keyboard.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"

namespace {

// Skill level names 0-4 and the subject phrases of the weapon skills 0-2, as the training centre
// says them.
constexpr const char* training_level_names[5] = {
    "completely unskilled", "an amateur", "competent", "a whiz", "a grand master",
};
// Each phrase starts with a space and ends with two, because train_hero prints it straight after
// the level name and straight before its next sentence.
constexpr const char* training_subjects[3] = {
    " in the use of bows and blades.  ",
    " when it comes to pistols and handguns.  ",
    " with a rifle or submachinegun.  ",
};

// Hands back a reference, so the actions below read their input and leave their answer for the
// script through the same array. The value is an unsigned byte, which is why range checks on it
// test only the upper end.
u8& flag(int n) {
    return game_state.flags[n];
}

// A name byte of 0xFF marks an empty slot. The cast makes a signed -1 compare equal to 0xFF;
// without it the promoted value would be -1 and never match 255.
bool slot_occupied(const character& member) {
    return static_cast<u8>(member.name) != 0xFF;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared helpers.

character* party_member_or_null(int slot, int action) {
    // Only the slot number is checked: an empty slot within 0-7 still gives a pointer. The action
    // number serves the message alone.
    if (slot < 0 || slot > 7) {
        std::fprintf(stderr, "building action %d: party slot %d is not 0-7\n", action, slot);
        return nullptr;
    }
    return &game_state.party[slot];
}

const char* member_name(const character& member) {
    const int n = member.name;
    if (n < 0 || n >= static_cast<int>(std::size(character_names))) {
        std::fprintf(stderr, "party member with name index %d outside the name table\n", n);
        return "";
    }
    return character_names[n];
}

void print_unsigned(u32 n) {
    char digits[12];
    // The largest 32-bit value, 4294967295, has ten digits, so twelve bytes hold it with its
    // terminator.
    std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(n));
    print_text(digits);
}

void print_cash_amount() {
    print_text("\x06\x02");
    print_unsigned(game_state.cash);
    // The full stop can follow the escape directly because it is not a hexadecimal digit; a digit
    // or a letter A-F there would be read as part of the escape.
    print_text("\x06\x0F.");
}

void take_cash(u32 amount) {
    // Stops at zero instead of wrapping: taking 30 from 20 leaves 0. It reports no shortfall, so
    // callers compare the price with the cash first.
    game_state.cash = amount > game_state.cash ? 0 : game_state.cash - amount;
}

void add_cash(u32 amount) {
    // Mended [cash-capped]: cash is an unsigned 32-bit amount; a gift never wraps it past its
    // range.
    const u32 room = 0xFFFFFFFFu - game_state.cash;
    // Comparing with the room left avoids an addition that could overflow. With cash at 0xFFFFFFF0
    // the room is 15, so a gift of 25 sets the maximum.
    game_state.cash = amount > room ? 0xFFFFFFFFu : game_state.cash + amount;
}

// ---------------------------------------------------------------------------------------------
// Training centre.

void show_tuition_prices() {
    const character& hero = game_state.party[0];
    for (int k = 0; k < 3; ++k) {
        char text[8];
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(tuition_price(hero.skill[k])));
        // Right-aligned: the last digit stands in column 38.
        const auto column = static_cast<s16>(39 - static_cast<int>(std::strlen(text)));
        // A three-digit price starts at column 36 and fills 36-38. Skills 0-2 go on rows 5-7.
        draw_text_at(text, column, static_cast<s16>(5 + k), 10, 0);
    }
}

// Teaches the hero one level of the subject held in a flag. training_result becomes 1 only when a
// lesson is sold; each refusal sets it to 0.
void train_hero() {
    const int subject = flag(action_flags::training_subject);
    if (subject > 2) {
        std::fprintf(stderr, "building action 5: training subject %d is not 0-2\n", subject);
        flag(action_flags::training_result) = 0;
        return;
    }
    character& hero = game_state.party[0];
    const int level = hero.skill[subject];
    // The clamped copy only picks the phrase, keeping the table index within 0-4. The decision
    // below uses the real level, so level 7 reads as "a grand master" and is then refused.
    const int shown = level < 0 ? 0 : (level > 4 ? 4 : level);
    print_text("By looking at your transcript, I see you are ");
    print_text(training_level_names[shown]);
    print_text(training_subjects[subject]);
    // Level 4 is the ordinary top and is refused quietly; a level outside 0-4 is also logged.
    if (level >= 4 || level < 0) {
        if (level != 4) {
            std::fprintf(stderr, "building action 5: the hero's skill %d is at level %d\n", subject,
                         level);
        }
        print_text(
            "I'm afraid that we here can't possibly teach you any more than you already know.");
        flag(action_flags::training_result) = 0;
        return;
    }
    // From here the level is 0-3. The price is that of the level held before the lesson, so it is
    // fetched before the skill is raised. Cash equal to the price is enough.
    const u16 price = tuition_price(level);
    if (price > game_state.cash) {
        print_text("\r\rI'm afraid you don't have enough Scrip for tuition.  ");
        print_cannot_afford();
        flag(action_flags::training_result) = 0;
        return;
    }
    flag(action_flags::training_result) = 1;
    hero.skill[subject] = static_cast<s8>(level + 1);
    take_cash(price);
    show_cash();
}

// Actions 15 and 21: the course of bit 0 (Tech, skill 5) or bit 1 (Medical, skill 6).
void take_course(int course_bit) {
    const int action = course_bit == 1 ? 15 : 21;
    character* member = party_member_or_null(flag(action_flags::member), action);
    // The member flag is both input and answer: it comes in as a slot number and leaves as 1 for
    // enrolled or 0 for refused. The slot number is lost afterwards.
    if (member == nullptr || game_state.cash < course_price) {
        flag(action_flags::member) = 0;
        return;
    }
    take_cash(course_price);
    s8& skill = member->skill[course_bit == 1 ? 5 : 6];
    // Faithful [course-level-by-one]: the level goes up by one; the script checks the course first
    // (action 16 or 22).
    skill = static_cast<s8>(static_cast<u8>(skill + 1));
    // The OR keeps the other course's bit: a member with Tech (1) who takes Medical (2) ends with
    // 3.
    member->courses_taken = static_cast<u8>(member->courses_taken | course_bit);
    flag(action_flags::member) = 1;
    show_cash();
}

void check_course_taken(int course_bit) {
    const int action = course_bit == 1 ? 16 : 22;
    const character* member = party_member_or_null(flag(action_flags::member), action);
    // The answer is the masked bit itself, so a finished Medical course gives 2, not 1. A slot out
    // of range counts as not taken.
    flag(action_flags::course_taken) =
        member == nullptr ? 0 : static_cast<u8>(member->courses_taken & course_bit);
}

// ---------------------------------------------------------------------------------------------
// Shops.

void buy_armor() {
    // No menu is run here: the choice is the selection already held in the record of whichever
    // menu the building_entered flag picks.
    const s16 menu = flag(action_flags::building_entered) != 0 ? action_menus::armor_first_visit
                                                               : action_menus::armor;
    const int kind = menu_table[static_cast<std::size_t>(menu)].selection;
    // Cleared before the checks, so each early return below reports no purchase. A party short of
    // cash gets no message here, only this 0.
    flag(action_flags::purchase_result) = 0;
    if (kind < 1 || kind > 5) {
        std::fprintf(stderr, "building action 9: armour %d chosen, not 1-5\n", kind);
        return;
    }
    const armor_offer& offer = armor_offers[kind];
    if (game_state.cash < offer.price) return;
    flag(action_flags::purchase_result) = 1;
    take_cash(offer.price);
    show_cash();
    give_armor(kind, offer.full_points);
}

void buy_weapon() {
    // The stock flag tells which menu was used and how far its lines are shifted. Selection 1
    // means weapon 1 in the plain menu, 7 with stock 6 and 10 with stock 9.
    const u8 stock = flag(action_flags::weapon_stock);
    int index = 0;
    if (stock == 6) {
        index = menu_table[action_menus::weapons_from_6].selection + 6;
    } else if (stock == 9) {
        index = menu_table[action_menus::weapons_from_9].selection + 9;
    } else {
        index = menu_table[action_menus::weapons].selection;
    }
    flag(action_flags::purchase_result) = 0;
    // The check comes after the shift, since the sum can pass the end of the list: selection 2
    // with stock 9 gives 11.
    if (index < 1 || index > 10) {
        std::fprintf(stderr, "building action 11: weapon %d chosen, not 1-10\n", index);
        return;
    }
    const u32 price = weapon_prices[index];
    if (game_state.cash < price) return;
    flag(action_flags::purchase_result) = 1;
    take_cash(price);
    show_cash();
    give_weapon(index);
}

// ---------------------------------------------------------------------------------------------
// Choosing a member.

void count_companions() {
    // Slot 0, the hero, is left out, so the count is 0-7. It goes into the same flag that
    // choose_member later overwrites with a slot number.
    u8 count = 0;
    for (int slot = 1; slot < 8; ++slot) {
        if (slot_occupied(game_state.party[slot])) ++count;
    }
    flag(action_flags::member) = count;
}

void choose_member() {
    count_companions();
    u8 slots[8];
    int lines = 0;
    for (int slot = 0; slot < 8; ++slot) {
        if (!slot_occupied(game_state.party[slot])) continue;
        slots[lines++] = static_cast<u8>(slot);
    }
    menu_record& menu = menu_table[action_menus::members];
    // Taken before the names are printed, while the cursor still stands on the line where the
    // first name will go.
    menu.first_line = current_window.cursor_line;
    // Mended [member-menu-lines]: the menu offers exactly the lines printed. With the hero present
    // (always, while the game runs) that is the companions + 1.
    menu.item_count = static_cast<s16>(lines);
    menu.selection = 0;
    if (lines == 0) {
        flag(action_flags::member) = 0;
        return;
    }
    for (int i = 0; i < lines; ++i) {
        print_text(member_name(game_state.party[slots[i]]));
        print_text("\r");
    }
    const s16 chosen = run_menu(action_menus::members);
    // A result outside the printed lines falls back to the first listed member. That entry is
    // filled, because the case of no lines has already returned.
    flag(action_flags::member) = slots[chosen >= 0 && chosen < lines ? chosen : 0];
}

// ---------------------------------------------------------------------------------------------
// Hospital.

void check_wounded() {
    u8 wounded = 0;
    for (const character& member : game_state.party) {
        if (!slot_occupied(member)) continue;
        // Full health is ten times body, so body 7 means 70. The test is for inequality, so health
        // above that figure also sets the flag.
        if (member.health != member.body * 10) wounded = 1;
    }
    flag(action_flags::someone_wounded) = wounded;
}

void hospital_treatment() {
    const int level = flag(action_flags::treatment_level);
    if (level > 7) {
        std::fprintf(stderr, "building action 24: treatment level %d is not 0-7\n", level);
        return;
    }
    // Healing is the party-care module's; without it the hospital neither heals nor charges.
    if (heal_party_hook == nullptr) return;
    // Level 0 goes to the hook without a price check or a charge.
    if (level == 0) {
        heal_party_hook(0);
        return;
    }
    const u32 price = treatment_prices[level];
    if (game_state.cash >= price) {
        take_cash(price);
        heal_party_hook(static_cast<s16>(level));
        show_cash();
        return;
    }
    print_text("\r");
    print_cannot_afford();
    pause_and_flush();
    read_key();
    // Faithful [hospital-gift]: the hospital sends a party that cannot pay away with 25 Scrip.
    add_cash(25);
    show_cash();
}

// ---------------------------------------------------------------------------------------------
// Armour repair.

void repair_armor() {
    character* member = party_member_or_null(flag(action_flags::member), 32);
    if (member == nullptr) return;
    const int kind = member->armor;
    if (kind < 0 || kind > 5) {
        std::fprintf(stderr, "building action 32: armour kind %d is not 0-5\n", kind);
        return;
    }
    const int points = member->armor_points;
    const int full = armor_offers[kind].full_points;
    const u32 cost = armor_offers[kind].repair_per_point;
    // Odd values are logged and the repair goes on: 25 points in armour of 20 count as undamaged,
    // while negative points add to the loss.
    if (points > full || points < 0) {
        std::fprintf(stderr, "building action 32: %d armour points in armour of %d\n", points,
                     full);
    }
    const int lost = points > full ? 0 : full - points;
    if (lost == 0) {
        print_text("Why, this armor looks brand new to me!  It doesn't need any repair.");
        read_key();
        return;
    }
    print_text("This armor has lost ");
    if (points == 0) {
        print_text("all");
    } else {
        print_unsigned(static_cast<u32>(lost));
        print_text(" points");
    }
    print_text(" of its protective capacity.  It would cost ");
    // This is the price of the whole repair, quoted even when the party has less; what it can
    // afford is settled point by point below.
    print_unsigned(static_cast<u32>(lost) * cost);
    print_text(" Scrip to repair it, and you have ");
    print_cash_amount();
    print_text("  Do you want it repaired?");
    if (ask_yes_no(1) == 0) return;
    // Each pass pays for one point and restores it, so stopping early leaves payment and armour in
    // step. With 8 points lost at 5 Scrip each and 23 in cash, four points are repaired for 20,
    // and the fifth pass stops with 3 left and the "finish the job" text.
    for (int k = 0; k < lost; ++k) {
        if (cost > game_state.cash) {
            print_text("\r\rYou did not have enough Scrip to ");
            print_text(k > 0 ? "finish the job, but we repaired all that you could afford."
                             : "get your armor patched.");
            read_key();
            return;
        }
        take_cash(cost);
        member->armor_points = static_cast<s8>(member->armor_points + 1);
        show_cash();
    }
    print_text("\r\rThere you are, sir, good as new!");
    read_key();
}
