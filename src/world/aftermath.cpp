// The aftermath of a won battle: the fallen soldiers' pockets and weapons, the tech expert's
// patching of the party's walkers with armour, structure, heat sinks and weapons from the enemy
// wrecks and the scrap he sells, and the salvage of a wreck by a pilot on foot.
#include "world/aftermath.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "buildings/action_services.h"
#include "buildings/roster.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/tables.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/game_state.h"

namespace {

inline constexpr int skill_piloting = 4;
inline constexpr int skill_tech = 5;
inline constexpr s8 seat_on_foot = 8;
inline constexpr u8 empty_slot = 0xFF;
inline constexpr s16 colour_normal = 15;

inline constexpr u8 item_destroyed = 0x80;
inline constexpr u8 item_code_mask = 0x7F;
inline constexpr u8 first_weapon_item = 16;  // walker slot items 16-32 are weapons 15-31
inline constexpr u8 last_weapon_item = 32;
inline constexpr u8 heat_sink_destroyed = item_heat_sink | item_destroyed;

// The walker units in the order the wreck search runs through them.
inline constexpr int walker_units[8] = {0, 1, 2, 3, 12, 13, 14, 15};

bool destroyed(int unit) {
    return battle_units[unit].destroyed != 0;
}

bool walker_present(int slot) {
    return game_state.walkers[slot].name[0] != empty_slot;
}

// The member with the highest Tech skill (the first of equals), or -1 for an empty party.
int tech_expert() {
    int best = -1;
    for (int slot = 0; slot < 8; ++slot) {
        const character& c = game_state.party[slot];
        if (!occupied(c)) continue;
        if (best < 0 || c.skill[skill_tech] > game_state.party[best].skill[skill_tech]) {
            best = slot;
        }
    }
    return best;
}

void print_amount(u32 amount) {
    set_text_colour_highlight();
    print_unsigned(amount);
    current_window.text_colour = colour_normal;
}

const char* weapon_name(int weapon) {
    return weapon >= 0 && weapon < weapon_type_count ? weapon_table[weapon].name : "";
}

// Mended [loot-weapon-bounds]: a soldier's weapon; one outside the weapon table (a damaged record)
// counts as none.
int soldier_weapon(int k) {
    const int weapon = game_state.foes[k].weapon;
    if (weapon < 0 || weapon >= weapon_type_count) {
        std::fprintf(stderr, "loot: weapon %d of enemy soldier %d is not 0-32\n", weapon, k);
        return 0;
    }
    return weapon;
}

// Whether the location that holds critical slot i of the walker still has structure.
bool slot_has_structure(const walker& w, int i) {
    return w.model == model_always_intact || w.structure[slot_structure_location[i]] != 0;
}

// Hands out a pool of points over the party's walkers, location by location from the last one
// back, walker 0 first at each location, each up to its value in full repair.
template <std::size_t N>
void fill_from_pool(int pool, u8 (walker::*values)[N], u8 (walker::*full_values)[N]) {
    for (int loc = static_cast<int>(N) - 1; loc >= 0; --loc) {
        for (int slot = 0; slot < 4; ++slot) {
            if (!walker_present(slot)) continue;
            walker& w = game_state.walkers[slot];
            u8& value = (w.*values)[loc];
            const u8 full = (w.*full_values)[loc];
            const int missing = full > value ? full - value : 0;
            const int given = missing < pool ? missing : pool;
            value = static_cast<u8>(value + given);
            pool -= given;
        }
    }
}

// The first letter of a wreck's name: the name byte kept when it was destroyed. A unit marked
// destroyed without one (a caller's set-up) keeps the letter its record still holds.
u8 wreck_letter(int slot) {
    const u8 letter = battle_walkers[slot].wreck_name;
    if (letter >= 32 && letter < 127) return letter;
    const u8 own = game_state.walkers[slot].name[0];
    std::fprintf(stderr, "salvage: walker slot %d has no wreck name (%u)\n", slot, letter);
    return own >= 32 && own < 127 ? own : static_cast<u8>('?');
}

// The wreck's name: its first letter, then the rest of the stored name, with or without the
// trailing blanks.
void print_wreck_name(int slot, bool trimmed) {
    const walker& w = game_state.walkers[slot];
    u8 name[16] = {};
    name[0] = wreck_letter(slot);
    std::size_t n = 1;
    while (n < 15 && w.name[n] != 0) {
        name[n] = w.name[n];
        ++n;
    }
    if (trimmed) {
        while (n > 1 && name[n - 1] == ' ') --n;
    }
    print_text_bytes(name, n);
}

bool any_walker_destroyed() {
    for (const int unit : walker_units) {
        if (destroyed(unit)) return true;
    }
    return false;
}

// Copies the wreck into the first free party walker slot for member m; nothing when every slot
// is taken.
void take_wreck(int wreck_slot, int m) {
    int free_slot = -1;
    for (int slot = 0; slot < 4 && free_slot < 0; ++slot) {
        if (!walker_present(slot)) free_slot = slot;
    }
    if (free_slot < 0) return;
    // Mended [wreck-used-up]: a party wreck whose record slot the salvaged walker takes over is
    // gone with its record; left marked, it would be drawn later and salvaged a second time from
    // the new walker's record.
    if (free_slot != wreck_slot) battle_units[free_slot].destroyed = 0;
    const u8 letter = wreck_letter(wreck_slot);
    walker& w = game_state.walkers[free_slot];
    if (free_slot != wreck_slot) w = game_state.walkers[wreck_slot];
    w.name[0] = letter;
    w.pilot = static_cast<u8>(m);
    // Mended [salvage-no-rider]: the wreck's rider byte names whoever rode in it before (a party
    // member who ejected and stands on foot, or nobody in the party at all); the salvaged walker
    // has no rider.
    w.rider = empty_slot;
    battle_units[free_slot].sprite_set = letter == 'V' ? 0 : 146;
    game_state.party[m].seat = static_cast<s8>(free_slot);
    w.engine_hits = 1;
    w.gyro_hits = 1;
    if (w.structure[structure_head] == 0) w.structure[structure_head] = 1;
    if (w.structure[structure_centre_torso] == 0) w.structure[structure_centre_torso] = 1;
}

}  // namespace

void loot_soldiers() {
    bool anyone_fell = false;
    for (int u = unit_party_on_foot; u < unit_enemy_walkers; ++u) anyone_fell |= destroyed(u);
    int fallen = 0;
    bool weapons = false;
    for (int k = 0; k < 8; ++k) {
        if (!destroyed(unit_enemy_on_foot + k)) continue;
        anyone_fell = true;
        ++fallen;
        if (soldier_weapon(k) != 0) weapons = true;
    }
    if (!anyone_fell) return;

    select_window(1);
    clear_window();
    draw_window_border(0);
    // Mended [pockets-blank]: a blank between "find" and the amount, which the sentence needs.
    print_text("You dig through the soldiers' pockets and find ");
    u32 found = 0;
    for (int k = 0; k < fallen; ++k) found += static_cast<u32>((random_byte() & 15) + 3);
    if (found < 2) found = 2;
    print_amount(found);
    print_text(" Scrip in cash");
    add_cash(found);

    if (!weapons) {
        print_period();
        pause_and_flush();
        read_key();
        return;
    }
    print_text(", and confiscate their weapons");
    print_period();
    pause_and_flush();
    read_key();
    character& hero = game_state.party[0];
    for (int k = 0; k < 8; ++k) {
        if (!destroyed(unit_enemy_on_foot + k)) continue;
        const int weapon = soldier_weapon(k);
        if (occupied(game_state.party[1])) {
            give_weapon(weapon);
        } else if (weapon != 0) {
            clear_window();
            print_text("Do you want to drop your ");
            print_text(weapon_name(hero.weapon));
            print_text(" in exchange for a ");
            print_text(weapon_name(weapon));
            print_text("?");
            if (ask_yes_no(0) != 0) hero.weapon = static_cast<s8>(weapon);
        }
    }
}

void scavenge_armor() {
    const int expert = tech_expert();
    if (expert < 0) return;
    const int t = game_state.party[expert].skill[skill_tech];

    print_text("\r\r");
    print_text(member_name(game_state.party[expert]));
    print_text(" uses his tech training to scavenge armor");
    if (t == 2) print_text(" and heat sinks");
    if (t == 3) print_text(", heat sinks and weapons");
    if (t >= 4) print_text(", heat sinks, weapons and structure");
    print_text(" from the enemy 'Golms.");
    press_a_key();

    int wrecks = 0;
    int armor_pool = 0;
    int structure_pool = 0;
    for (int unit = unit_enemy_walkers; unit < unit_enemy_walkers + 4; ++unit) {
        if (!destroyed(unit)) continue;
        ++wrecks;
        const walker& w = game_state.walkers[walker_slot_of_unit(unit)];
        for (const u8 a : w.armor) armor_pool += a;
        for (const u8 s : w.structure) structure_pool += s;
    }
    fill_from_pool(armor_pool, &walker::armor, &walker::full_armor);
    if (t >= 4) fill_from_pool(structure_pool, &walker::structure, &walker::full_structure);

    if (t >= 2) {
        for (int slot = 0; slot < 4; ++slot) {
            if (!walker_present(slot)) continue;
            walker& w = game_state.walkers[slot];
            for (int i = 0; i < 35; ++i) {
                if (w.slots[i] == heat_sink_destroyed && slot_has_structure(w, i)) {
                    w.slots[i] = item_heat_sink;
                }
            }
        }
    }

    if (t >= 3) {
        // Intact weapons in the wrecks, by item code 16-32. Left to us: the count of code 32 had
        // no starting value; it starts at 0 like the others.
        int intact[last_weapon_item + 1] = {};
        bool bucket_reported = false;
        for (int unit = unit_enemy_walkers; unit < unit_enemy_walkers + 4; ++unit) {
            if (!destroyed(unit)) continue;
            const walker& w = game_state.walkers[walker_slot_of_unit(unit)];
            for (const u8 item : w.slots) {
                if ((item & item_destroyed) != 0) continue;
                if (item < first_weapon_item || item > last_weapon_item) continue;
                if (item == last_weapon_item && !bucket_reported) {
                    std::fputs("Unresolved original0DAB:0002 SRM-6 stack bucket\n", stderr);
                    bucket_reported = true;
                }
                ++intact[item];
            }
        }
        for (int slot = 0; slot < 4; ++slot) {
            if (!walker_present(slot)) continue;
            walker& w = game_state.walkers[slot];
            for (int i = 0; i < 35; ++i) {
                const u8 code = w.slots[i] & item_code_mask;
                if ((w.slots[i] & item_destroyed) == 0) continue;
                if (code < first_weapon_item || code > last_weapon_item) continue;
                if (!slot_has_structure(w, i) || intact[code] == 0) continue;
                w.slots[i] = code;
                --intact[code];
            }
        }
    }

    // The scrap: the expert's party slot is the multiplier, so the hero earns nothing with it.
    if (wrecks == 0 || expert == 0) return;
    u32 sum = 0;
    for (int k = 0; k < wrecks; ++k) sum += static_cast<u32>((random_byte() & 127) + 90);
    const u32 money = static_cast<u32>(expert) * sum;
    print_text("\r\rYou are able to scrounge together ");
    print_amount(money);
    print_text(" Scrip worth of scrap metal from the destroyed 'Golm");
    if (wrecks > 1) print_plural_s();
    print_period();
    press_a_key();
    // Cash is an unsigned 32-bit amount: the sale stops at its top instead of wrapping.
    add_cash(money);
}

void salvage_wreck() {
    const int expert = tech_expert();
    if (expert < 0) return;
    const int t = game_state.party[expert].skill[skill_tech];
    for (int m = 0; m < 8; ++m) {
        const character& member = game_state.party[m];
        if (!occupied(member) || member.skill[skill_piloting] <= 0) continue;
        if (member.seat != seat_on_foot) continue;
        // Every wreck may already be used up by the members before him.
        if (!any_walker_destroyed()) return;
        clear_window();
        print_text(member_name(member));
        print_text(
            " is a qualified pilot without a 'Golm. Do you want to salvage one of the "
            "wrecks?");
        if (ask_yes_no(1) == 0) continue;
        clear_window();
        print_text(member_name(game_state.party[expert]));
        print_text(" is inspecting the wrecks...\r");
        wait_ticks(120);
        for (bool done = false; !done;) {
            const u8 r2 = random_byte();
            const u8 r1 = random_byte();
            int index = (r1 & 1) * 4 + (r2 & 3);
            while (!destroyed(walker_units[index])) index = (index + 1) % 8;
            const int unit = walker_units[index];
            battle_units[unit].destroyed = 0;  // this wreck is used up
            const int slot = walker_slot_of_unit(unit);
            const walker& w = game_state.walkers[slot];
            const bool sound =
                w.engine_hits != 3 && w.gyro_hits != 2 && w.structure[structure_head] != 0;
            if (sound || t > 3) {
                print_text(member_name(game_state.party[expert]));
                print_text(" is salvaging a ");
                print_wreck_name(slot, true);
                print_period();
                take_wreck(slot, m);
                done = true;
            } else {
                print_text("\rNo chance to salvage this ");
                print_wreck_name(slot, false);
            }
            if (!any_walker_destroyed()) {
                press_a_key();
                clear_window();
                print_text("There are no more salvageable 'Golms on the battlefield.");
                press_a_key();
                return;
            }
        }
        press_a_key();
    }
}

void install_aftermath_hooks() {
    loot_soldiers_hook = loot_soldiers;
    scavenge_armor_hook = scavenge_armor;
    salvage_wreck_hook = salvage_wreck;
}
