// The one saved record of a game, `game_state`, with its sub-records, the tables that name its
// numbers, the party's map position, a new game's values and the Save Game / Load Game actions.
//
// Every other module reads and writes the fields of `game_state` in place; there is no other copy
// of the party, its walkers, its money or the story's progress. A save file is a byte image: one
// marker byte, the record as it lies in memory and the two position words.
#pragma once

#include <cstddef>

#include "platform/types.h"

#pragma pack(push, 1)

// A party member or an enemy foot soldier (17 bytes).
struct character {
    s8 name;           // index into character_names; 0xFF marks an empty slot
    s8 body;           // attribute B; full health is body x 10
    s8 dexterity;      // attribute D; speed on foot in battle
    s8 charisma;       // attribute C; shown in the status panel only
    s8 skill[7];       // levels 0-4: Bow & Blade, Pistol, Rifle, Gunnery, Piloting, Tech, Medical
    s8 weapon;         // hand weapon, index into the weapon table; 0 = "Cudgel"
    s8 seat;           // walker slot 0-3 the member rides in; 8 = on foot
    s8 armor;          // body armour kind 0-5
    s8 armor_points;   // protection points left in that armour
    s8 health;         // hit points; health / body is the condition 0-10
    u8 courses_taken;  // bit 0: the Tech course, bit 1: the Medical course
};

// A walker, or a walker model of the model table (125 bytes). The second half keeps the values of
// the walker in full repair.
struct walker {
    u8 name[16];  // 15 characters padded with blanks, then NUL; byte 0 = 0xFF: empty slot
    u8 tons;
    u8 armor[11];       // 8 body locations, then 3 rear locations
    u8 structure[8];    // internal structure of the 8 body locations
    u8 left_actuators;  // low nibble left leg, high nibble left arm
    u8 right_actuators;
    u8 heat_sinks;  // heat sinks outside the critical slots
    u8 ammo[10];    // rounds left per weapon in slot order; 255 = needs none
    u8 walk_mp;
    u8 jump_mp;    // 0 = no jump jets
    u8 slots[35];  // critical slots; low 7 bits the item, bit 7 destroyed
    u8 full_armor[11];
    u8 full_structure[8];
    u8 full_left_actuators;
    u8 full_right_actuators;
    u8 full_ammo[10];
    u8 engine_hits;   // 3 = destroyed
    u8 gyro_hits;     // 2 = destroyed
    u8 sensor_hits;   // 1 damaged, 2 destroyed
    u8 life_support;  // 1 working
    u8 pilot;         // party index of the pilot
    u8 rider;         // party index of the passenger, 0xFF none
    u8 model;         // model number
    u8 refit_level;   // refits made in the repair bay
};

// The used part of a pedestrian slot (10 bytes).
struct pedestrian {
    u16 x;  // position kept while a battle uses the figure's unit
    u16 y;
    u16 home_x;  // the door it walks to
    u16 home_y;
    u8 kind;    // high nibble the door it came from, low nibble the door it walks to
    u8 active;  // ticks left while it waits unseen; 0 while it walks
};

// A full 26-byte pedestrian slot; records 0-6 leave their last 16 bytes unused.
struct pedestrian_slot {
    pedestrian walking;
    u8 unused[16];
};

// The ring of 64 marks drawn on the map, as four parallel arrays.
struct map_change_log_record {
    u8 icon[64];
    u8 sector[64];  // high nibble sector row, low nibble sector column
    u8 x_lo[64];    // low bytes of the position
    u8 y_lo[64];
};

// The saved record (3908 bytes).
struct game_state_record {
    character party[8];    // slot 0 is the hero
    character foes[8];     // the enemy foot soldiers of the battle in progress
    walker walkers[8];     // 0-3 the party's, 4-7 the battle's enemies
    u8 explored[128][16];  // one bit per map cell; the cell of column c is bit 7 - (c & 7)
    u8 flags[80];          // story and game bytes, addressed by number
    u8 practice_count[8];
    u8 practice_skill[8];
    u8 reserved_3416[4];  // zero in a new game; never read
    u32 cash;
    u32 stocks[3];         // OrbTek, ArcMin, SolMedi
    u8 reserved_3436[16];  // never written or read
    // Pedestrians 0-6 in full slots; pedestrian 7's slot ends after its 10 used bytes, and its
    // last 16 bytes are the fields that follow (has_medkit up to the start of map_change_log).
    pedestrian_slot pedestrian_slots[7];
    pedestrian last_pedestrian;
    u8 has_medkit;
    u8 has_surgery_kit;
    u8 parked_walkers[4];  // first letter of a parked walker's name, 0xFF none
    u8 next_recruit_name;
    map_change_log_record map_change_log;
    u8 map_change_next;  // the slot the next mark takes, 0-63

    // Pedestrian k (0-7).
    pedestrian& pedestrians(int k) { return k < 7 ? pedestrian_slots[k].walking : last_pedestrian; }
    const pedestrian& pedestrians(int k) const {
        return k < 7 ? pedestrian_slots[k].walking : last_pedestrian;
    }
};

#pragma pack(pop)

static_assert(sizeof(character) == 17);
static_assert(offsetof(character, name) == 0);
static_assert(offsetof(character, body) == 1);
static_assert(offsetof(character, dexterity) == 2);
static_assert(offsetof(character, charisma) == 3);
static_assert(offsetof(character, skill) == 4);
static_assert(offsetof(character, weapon) == 11);
static_assert(offsetof(character, seat) == 12);
static_assert(offsetof(character, armor) == 13);
static_assert(offsetof(character, armor_points) == 14);
static_assert(offsetof(character, health) == 15);
static_assert(offsetof(character, courses_taken) == 16);

static_assert(sizeof(walker) == 125);
static_assert(offsetof(walker, name) == 0);
static_assert(offsetof(walker, tons) == 16);
static_assert(offsetof(walker, armor) == 17);
static_assert(offsetof(walker, structure) == 28);
static_assert(offsetof(walker, left_actuators) == 36);
static_assert(offsetof(walker, right_actuators) == 37);
static_assert(offsetof(walker, heat_sinks) == 38);
static_assert(offsetof(walker, ammo) == 39);
static_assert(offsetof(walker, walk_mp) == 49);
static_assert(offsetof(walker, jump_mp) == 50);
static_assert(offsetof(walker, slots) == 51);
static_assert(offsetof(walker, full_armor) == 86);
static_assert(offsetof(walker, full_structure) == 97);
static_assert(offsetof(walker, full_left_actuators) == 105);
static_assert(offsetof(walker, full_right_actuators) == 106);
static_assert(offsetof(walker, full_ammo) == 107);
static_assert(offsetof(walker, engine_hits) == 117);
static_assert(offsetof(walker, gyro_hits) == 118);
static_assert(offsetof(walker, sensor_hits) == 119);
static_assert(offsetof(walker, life_support) == 120);
static_assert(offsetof(walker, pilot) == 121);
static_assert(offsetof(walker, rider) == 122);
static_assert(offsetof(walker, model) == 123);
static_assert(offsetof(walker, refit_level) == 124);

static_assert(sizeof(pedestrian) == 10);
static_assert(offsetof(pedestrian, x) == 0);
static_assert(offsetof(pedestrian, y) == 2);
static_assert(offsetof(pedestrian, home_x) == 4);
static_assert(offsetof(pedestrian, home_y) == 6);
static_assert(offsetof(pedestrian, kind) == 8);
static_assert(offsetof(pedestrian, active) == 9);
static_assert(sizeof(pedestrian_slot) == 26);

static_assert(sizeof(map_change_log_record) == 256);
static_assert(offsetof(map_change_log_record, icon) == 0);
static_assert(offsetof(map_change_log_record, sector) == 64);
static_assert(offsetof(map_change_log_record, x_lo) == 128);
static_assert(offsetof(map_change_log_record, y_lo) == 192);

static_assert(sizeof(game_state_record) == 3908);
static_assert(offsetof(game_state_record, party) == 0);
static_assert(offsetof(game_state_record, foes) == 136);
static_assert(offsetof(game_state_record, walkers) == 272);
static_assert(offsetof(game_state_record, explored) == 1272);
static_assert(offsetof(game_state_record, flags) == 3320);
static_assert(offsetof(game_state_record, practice_count) == 3400);
static_assert(offsetof(game_state_record, practice_skill) == 3408);
static_assert(offsetof(game_state_record, reserved_3416) == 3416);
static_assert(offsetof(game_state_record, cash) == 3420);
static_assert(offsetof(game_state_record, stocks) == 3424);
static_assert(offsetof(game_state_record, reserved_3436) == 3436);
static_assert(offsetof(game_state_record, pedestrian_slots) == 3452);
static_assert(offsetof(game_state_record, last_pedestrian) == 3452 + 7 * 26);
static_assert(offsetof(game_state_record, has_medkit) == 3644);
static_assert(offsetof(game_state_record, has_surgery_kit) == 3645);
static_assert(offsetof(game_state_record, parked_walkers) == 3646);
static_assert(offsetof(game_state_record, next_recruit_name) == 3650);
static_assert(offsetof(game_state_record, map_change_log) == 3651);
static_assert(offsetof(game_state_record, map_change_log) +
                  offsetof(map_change_log_record, sector) ==
              3715);
static_assert(offsetof(game_state_record, map_change_log) + offsetof(map_change_log_record, x_lo) ==
              3779);
static_assert(offsetof(game_state_record, map_change_log) + offsetof(map_change_log_record, y_lo) ==
              3843);
static_assert(offsetof(game_state_record, map_change_next) == 3907);

// A party or foe slot holds somebody unless its name byte is 0xFF.
inline bool occupied(const character& c) {
    return static_cast<u8>(c.name) != 0xFF;
}

// The game's record: zero at program start; a game's state after new_game or load_game.
extern game_state_record game_state;

// The party's map position (format below). Bits 0-3: step within the cell; bits 4-6: cell within
// the sector; party_x bits 8-11 the sector column, party_y bits 12-15 the sector row.
extern u16 party_x;
extern u16 party_y;

// Run-time values kept beside the record: the map number of the home town's sector (1, and 11 once
// the war has started) and the alternative map (0, or 12 when flag 50 is set).
extern u8 town_map;
extern u8 alt_map;

// Run-time values of the play loop that a new game resets (not saved).
extern s16 hero_alive;
extern s16 game_won;
extern s16 traitor_unmasked;
// A step was refused or an event took over the key; the play loop clears it after each key.
extern s16 move_blocked;

// The numbers of `flags` that the engine itself gives a meaning.
enum flag_number : int {
    flag_war_started = 4,
    flag_day_counter = 23,
    flag_encounter_mask = 36,
    flag_traitor_slot = 37,
    flag_traitor_chosen = 38,
    flag_traitor_active = 39,
    flag_heal_timer = 41,
    flag_has_mapper = 49,
    flag_alt_map = 50,
    flag_wealth_floor = 51,  // u16, low byte first
    flag_timer_running = 55,
    flag_timer = 56,  // u16, low byte first
    flag_in_elder_hall = 58,
    flag_in_map_room = 66,
    flag_hall_events = 67,  // 67-77
    flag_outtake_frequency = 79,
};

inline constexpr const char* character_names[11] = {
    "Arlen", "Mace", "Tomlin", "Bram", "Dorn", "Quil", "Badger", "Pello", "Corby", "Garrow", "Wren",
};

// By level; levels above 4 use the last.
inline constexpr const char* skill_level_names[5] = {
    "Unskilled", "Amateur", "Adequate", "Good", "Excellent",
};

struct armor_kind {
    const char* name;
    u8 max_points;  // the most armor_points the kind holds
};
inline constexpr armor_kind armor_kinds[6] = {
    {"None", 0},         {"Flak Vest", 25},   {"Flak Suit", 40},
    {"Lt Env Suit", 30}, {"Hv Env Suit", 50}, {"Ablative", 50},
};

// Map number of each sector; 0 = no map file.
inline constexpr u8 sector_maps[256] = {
    // clang-format off
    //0 1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // row 0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // row 1
    0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0,  // row 2: sector 40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // row 3
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0,  // row 4: sector 75
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // row 5
    0, 0,10, 0, 0, 0,13, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // row 6: sectors 98, 102
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0,  // row 7: sector 125
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0,  // row 8: sector 138
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // row 9
    0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // row 10: sector 166
    0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0,  // row 11: sector 185
    0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,  // row 12: sectors 194, 204
    0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // row 13: sector 213
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // row 14
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // row 15
    // clang-format on
};

// The map that sector `sector` (0-255) shows now: its entry in `sector_maps`, except that the home
// town's sector shows `town_map`, the ruined town once the war has come.
int current_sector_map(int sector);

// The view around the party as a loaded game builds it: the nine sectors of the window composed
// and their places' maps loaded.
void build_sector_window();

// The save file: marker, record, position.
inline constexpr u8 save_marker = 12;
inline constexpr std::size_t save_file_size = 1 + sizeof(game_state_record) + 4;
static_assert(save_file_size == 3913);

// A position the world can hold: bit 7 of both words clear, bits 12-15 of party_x (the sector row
// belongs to party_y) and bits 8-11 of party_y clear. The view code indexes its cell buffer with
// the cell and sector bits, so only such a position may become the party's.
constexpr bool position_in_world(u16 x, u16 y) {
    return (x & 0xF080) == 0 && (y & 0x0F80) == 0;
}

// The sector number of a position, row x 16 + column.
constexpr u8 sector_of(u16 x, u16 y) {
    return static_cast<u8>((y | x) >> 8);
}

// Puts the record and the position into the state of a fresh game, draws the first screen and
// builds the first map view.
void new_game();
// The record part of a new game (steps 1 to 5 and the run-time values), without the screen.
void new_game_state();

// The game menu's Save Game and Load Game items.
void save_game();
void load_game();

// The save file name of menu item 0-5: "Game0" with its fifth character replaced by the slot digit.
void save_file_name(int item, char out[6]);

// The byte image of a save file made from the current record and position.
void build_save_image(u8 out[save_file_size]);

// What a save file's bytes hold.
enum class save_image_status {
    valid,         // the marker and all 3913 bytes
    no_marker,     // not even the marker byte
    wrong_marker,  // a first byte other than 12
    too_short,     // the marker, but fewer than 3913 bytes
    bad_position,  // all 3913 bytes, but a party position that the world cannot hold
};
save_image_status check_save_image(const u8* bytes, std::size_t size);
// The party position that an image of at least 3913 bytes holds.
u16 save_image_x(const u8* bytes);
u16 save_image_y(const u8* bytes);
// Copies the record and the position out of a valid image. `map_change_next` only ever counts
// 0-63 and wraps after 63, so a larger value is taken modulo 64, with a line on standard error
// naming the file `name`.
void apply_save_image(const u8* bytes, const char* name);

// A party member who has fallen: no walker, out or parked, names him as its pilot or rider.
void forget_fallen_member(int slot);

// The per-battle values that loading resets for the party's walker units 0-3 (load step 7),
// which also follow a refused file.
void reset_party_walker_units();
