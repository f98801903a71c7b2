// Party care from the game menu: the inspection form of a member (or a walker's record sheet), the
// healing of the wounded by the party's own medic (the hospital's doctor uses the same routine at
// a higher treatment level), and the allocation of men to walkers.
#include "world/party_care.h"

#include <cstdio>

#include "buildings/action_services.h"
#include "buildings/actions.h"
#include "buildings/roster.h"
#include "combat/battle.h"
#include "combat/fight.h"
#include "combat/tables.h"
#include "platform/keyboard.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

inline constexpr int skill_medical = 6;
inline constexpr int skill_count = 7;
inline constexpr s16 colour_normal = 15;
inline constexpr s16 colour_warning = 14;

// Flags the building actions leave their answers in.
inline constexpr int flag_member = 14;           // companions (action 14), chosen slot (action 13)
inline constexpr int flag_walker_count = 16;     // action 17
inline constexpr int flag_someone_wounded = 25;  // action 23

bool present(const character& c) {
    return occupied(c);
}

// Full health of a member as a value health can hold.
int full_health(const character& c) {
    const int full = c.body * 10;
    return full > 127 ? 127 : full;
}

bool below_full_health(const character& c) {
    return present(c) && c.health < full_health(c);
}

// The member with the highest skill (the first of equals), or -1 for an empty party.
int best_at(int skill) {
    int best = -1;
    for (int slot = 0; slot < 8; ++slot) {
        const character& c = game_state.party[slot];
        if (!present(c)) continue;
        if (best < 0 || c.skill[skill] > game_state.party[best].skill[skill]) best = slot;
    }
    return best;
}

// Mended [treatment-level-bounds]: a skill level from a record, kept to the treatment levels the
// table has.
int treatment_level_of(int skill, const char* what) {
    if (skill < 0 || skill >= treatment_level_count) {
        std::fprintf(stderr, "%s: level %d is not 0-7\n", what, skill);
        return skill < 0 ? 0 : treatment_level_count - 1;
    }
    return skill;
}

const char* weapon_name(int weapon, const char* what) {
    if (weapon < 0 || weapon >= weapon_type_count) {
        std::fprintf(stderr, "%s: weapon %d is not 0-32\n", what, weapon);
        return "";
    }
    return weapon_table[weapon].name;
}

// The line about the member's body armour at line 8 of the form.
void print_armor_line(const character& c) {
    const int kind = c.armor;
    if (kind == 0) return;
    if (kind < 0 || kind >= static_cast<int>(std::size(armor_kinds))) {
        std::fprintf(stderr, "inspection: armour kind %d is not 0-5\n", kind);
        return;
    }
    const int full = armor_kinds[kind].max_points;
    int points = c.armor_points;
    if (points < 0 || points > full) {
        std::fprintf(stderr, "inspection: %d points in armour of %d\n", points, full);
        points = points < 0 ? 0 : full;
    }
    print_text_at("Armor ", 0, 8);
    if (points == full) {
        print_text("has not been injured.");
        return;
    }
    print_text("has lost ");
    if (points == 0) {
        print_text("all");
    } else {
        print_number(static_cast<s16>(full - points));
    }
    print_text(" of its ");
    print_number(static_cast<s16>(full));
    print_text(" protective points.");
}

// The member's form in window 6: labels in the highlight colour, the values in colour 15.
void show_member_form(int slot) {
    const character& c = game_state.party[slot];
    clear_window();
    set_text_colour_highlight();
    print_text("Name  :\rWeapon:\rArmor :\r\rHealth:\r\r\r\r\r\r\rSkills:\r\r");
    print_text(
        "Bow & Blade\rPistol\rRifle\rGunnery\rPiloting\rTech\rMedical\r\r"
        "MedKit:\t\fMapper:\rField Surgery Kit:");

    print_text_at(member_name(c), 8, 0);
    print_text_at(weapon_name(c.weapon, "inspection"), 8, 1);
    const int kind = c.armor;
    if (kind >= 0 && kind < static_cast<int>(std::size(armor_kinds))) {
        print_text_at(armor_kinds[kind].name, 8, 2);
    }

    // The condition sentence wraps inside a text area that starts 8 columns to the right.
    current_window.left = static_cast<s16>(current_window.left + 8);
    current_window.width = static_cast<s16>(current_window.width - 8);
    print_text_at(member_name(c), 0, 4);
    print_condition(slot);
    current_window.left = static_cast<s16>(current_window.left - 8);
    current_window.width = static_cast<s16>(current_window.width + 8);

    const u8 traitor = game_state.flags[flag_traitor_slot];
    if (game_state.flags[flag_traitor_active] != 0 && traitor == slot) {
        current_window.cursor_column = 0;
        current_window.cursor_line = 8;
        current_window.text_colour = colour_warning;
        print_text("You don't like the way he's acting.  He makes you uneasy.");
        current_window.text_colour = colour_normal;
        pause_and_flush();
        traitor_unmasked = 1;
    } else {
        print_armor_line(c);
    }

    for (int k = 0; k < skill_count; ++k) {
        int level = c.skill[k];
        if (level < 0) {
            std::fprintf(stderr, "inspection: skill %d of party slot %d is %d\n", k, slot, level);
            level = 0;
        }
        print_text_at(skill_level_names[level > 4 ? 4 : level], 12, static_cast<s16>(13 + k));
    }
    print_text_at(game_state.has_medkit != 0 ? "Yes" : "No", 8, 21);
    print_text_at(game_state.flags[flag_has_mapper] != 0 ? "Yes" : "No", 20, 21);
    print_text_at(game_state.has_surgery_kit != 0 ? "Yes" : "No", 19, 22);
    pause_and_flush();
    read_key();
}

}  // namespace

int roll_treatment(int level, int aid) {
    if (level < 0 || level >= treatment_level_count || aid < aid_strips || aid > aid_hospital) {
        std::fprintf(stderr, "healing: no treatment at level %d with aid %d\n", level, aid);
        return 0;
    }
    const u8 entry = heal_table[level][aid - 1];
    const int dice = entry & 0x0F;
    const int multiplier = (entry >> 4) == 0 ? 1 : entry >> 4;
    int sum = 0;
    for (int i = 0; i < dice; ++i) sum += roll_1d6();
    return sum * multiplier;
}

void inspect_member() {
    select_window(6);
    clear_window();
    draw_window_border(0);
    building_action(17);
    if (game_state.flags[flag_walker_count] != 0) {
        print_text("You can inspect a man or a 'Golm.  Do you want to inspect a 'Golm?");
        if (ask_yes_no(1) != 0) {
            clear_window();
            print_text("Examine which 'Golm?\r");
            choose_walker();
            const int slot = chosen_walker < 4 ? chosen_walker : 0;
            battle_walkers[slot].heat = 0;
            show_walker_stats(slot);
            draw_party_panel(1);
            clear_window();
            return;
        }
    }
    building_action(14);
    if (game_state.flags[flag_member] != 0) {
        clear_window();
        print_text("Examine which character?\r");
        building_action(13);
    }
    // With nobody beside the hero, flag 14 holds 0: the hero himself.
    const int slot = game_state.flags[flag_member];
    if (slot >= 8 || !present(game_state.party[slot])) {
        std::fprintf(stderr, "inspection: party slot %d holds nobody\n", slot);
        return;
    }
    show_member_form(slot);
}

void heal_party(s16 level) {
    const game_state_record& g = game_state;
    if (g.flags[flag_heal_timer] != 0) {
        bool wounded = false;
        for (const character& c : g.party) wounded = wounded || below_full_health(c);
        open_message_window();
        print_and_pause(wounded ? "Your characters need more time to recover."
                                : "Nobody is wounded.");
        read_key();
        return;
    }
    const int medic = best_at(skill_medical);
    if (medic < 0) return;  // nobody left to heal or be healed
    const int medical = g.party[medic].skill[skill_medical];

    building_action(23);
    if (g.flags[flag_someone_wounded] == 0) {
        if (level == 0) {
            open_message_window();
            print_text("Nobody is wounded.");
            flush_keyboard();
            read_key();
        }
        return;
    }

    select_window(1);
    draw_window_border(1);
    clear_window();
    int aid = g.has_medkit != 0 ? aid_medkit : aid_strips;
    if (medical >= 3 && g.has_surgery_kit != 0) aid = aid_surgery_kit;

    int treatment = 0;
    bool fumbling = false;
    if (level > 0) {
        print_text("The doctor");
        treatment = treatment_level_of(level, "hospital treatment");
        aid = level <= 2 ? aid_medkit : aid_hospital;
    } else {
        print_text(member_name(g.party[medic]));
        if (medical <= 0) {
            // A skill below 0 in a damaged record is no skill either.
            if (medical < 0)
                std::fprintf(stderr, "healing: the medic's Medical skill is %d\n", medical);
            print_text(" fumbles with some bandages");
            fumbling = true;
        } else {
            treatment = treatment_level_of(medical, "the medic's Medical skill");
        }
    }
    if (!fumbling) {
        print_text(" uses his ");
        print_text(treatment_names[treatment]);
        print_text(" skill and his ");
        print_text(aid_names[aid]);
    }
    set_text_colour_highlight();
    print_text(" to assist the wounded.");

    for (character& c : game_state.party) {
        if (!below_full_health(c)) continue;
        print_text("\r");
        print_text(member_name(c));
        print_text(" healing.");
        const int healed = c.health + roll_treatment(treatment, aid);
        const int full = full_health(c);
        c.health = static_cast<s8>(healed > full ? full : healed);
    }
    current_window.text_colour = colour_normal;
    pause_and_flush();
    press_a_key();
    draw_party_panel(1);
    game_state.flags[flag_heal_timer] = heal_wait_ticks;
}

void allocate_men() {
    // No dismounting next to a place (a place cell among the nine around the party).
    for (const u8 cell : view_cells) {
        if (cell >= 0x80) {
            open_message_window();
            print_and_pause("It would be dangerous to dismount so close to a populated area.");
            read_key();
            return;
        }
    }
    if (walker_assignment_hook != nullptr) walker_assignment_hook();
    draw_party_panel(1);
    clear_window();
}

void install_party_care_hooks() {
    inspect_character_hook = inspect_member;
    heal_party_hook = heal_party;
}
