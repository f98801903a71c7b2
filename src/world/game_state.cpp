#include "world/game_state.h"

#include <cstring>
#include <initializer_list>

#include "combat/battle_units.h"
#include "ui/text.h"

game_state_record game_state;
u16 party_x;
u16 party_y;
u8 town_map;
u8 alt_map;
s16 hero_alive = 1;
s16 game_won;
s16 traitor_unmasked;

void new_game_state() {
    game_state_record& g = game_state;

    // 1. Nobody parked, no walkers, only the hero in the party.
    std::memset(g.parked_walkers, 0xFF, sizeof g.parked_walkers);
    for (walker& w : g.walkers) w.name[0] = 0xFF;
    for (int i = 1; i < 8; ++i) g.party[i].name = -1;

    // 2. The counters, money and the map marks' places (their icons stay as they were).
    std::memset(g.flags, 0, sizeof g.flags);
    std::memset(g.practice_count, 0, sizeof g.practice_count);
    std::memset(g.practice_skill, 0, sizeof g.practice_skill);
    std::memset(g.reserved_3416, 0, sizeof g.reserved_3416);
    g.cash = 20;
    for (u32& s : g.stocks) s = 0;
    g.next_recruit_name = 1;
    g.flags[flag_wealth_floor] = 50;
    g.flags[flag_wealth_floor + 1] = 0;
    g.has_medkit = 0;
    g.has_surgery_kit = 0;
    g.map_change_next = 0;
    std::memset(g.map_change_log.sector, 0, sizeof g.map_change_log.sector);
    std::memset(g.map_change_log.x_lo, 0, sizeof g.map_change_log.x_lo);
    std::memset(g.map_change_log.y_lo, 0, sizeof g.map_change_log.y_lo);

    // 3. The hero.
    character& hero = g.party[0];
    hero.name = 0;
    hero.body = 8;
    hero.dexterity = 9;
    hero.charisma = 7;
    std::memset(hero.skill, 0, sizeof hero.skill);
    hero.weapon = 0;
    hero.seat = 8;
    hero.armor = 0;
    hero.armor_points = 0;
    hero.health = 80;
    hero.courses_taken = 0;

    // 4. The land around the start is known: cells 99-103 of rows 98-103.
    for (int row = 98; row <= 103; ++row) g.explored[row][12] |= 0x1F;

    // 5. The figures of the battle units. The walkers' picture sets are drawn at random, one
    // draw per walker unit, party units first.
    battle_units[unit_party_on_foot].sprite_set = 150;
    for (int u : {0, 1, 2, 3, 12, 13, 14, 15}) {
        if ((random_byte() & 1) != 0) battle_units[u].sprite_set = 146;
    }
    for (int u = unit_enemy_on_foot; u < battle_unit_count; ++u) battle_units[u].sprite_set = 254;
    for (int u = 0; u < battle_unit_count; ++u) {
        const bool walker_unit =
            u < unit_party_on_foot || (u >= unit_enemy_walkers && u < unit_enemy_on_foot);
        battle_units[u].anim_frame = walker_unit ? 0 : 16;
        battle_units[u].facing = 255;
    }
}

void save_file_name(int item, char out[6]) {
    std::memcpy(out, "Game0", 6);
    out[4] = static_cast<char>('1' + item);
}

void build_save_image(u8 out[save_file_size]) {
    out[0] = save_marker;
    std::memcpy(out + 1, &game_state, sizeof game_state);
    out[3909] = static_cast<u8>(party_x & 0xFF);
    out[3910] = static_cast<u8>(party_x >> 8);
    out[3911] = static_cast<u8>(party_y & 0xFF);
    out[3912] = static_cast<u8>(party_y >> 8);
}
