#include "world/game_state.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "assets/cmp.h"
#include "combat/animation.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/map_files.h"
#include "world/play_screen.h"
#include "world/world_map.h"

game_state_record game_state;
u16 party_x;
u16 party_y;
u8 town_map;
u8 alt_map;

// Mended [ruined-town-on-load]: the sector table names the intact town, so loading a game saved
// after the war brought the intact town back; a loaded game shows what `town_map` says, as the
// overhead map does.
int current_sector_map(int sector) {
    const int m = sector_maps[sector];
    return m == 1 && town_map == 11 ? 11 : m;
}

void build_sector_window() {
    // Mended [open-land-blocking]: open land blocks from 85 whatever place was loaded before (the
    // hall's 33 would freeze the party); a place map loaded below sets it again.
    blocking_terrain = 85;
    const int s = sector_of(party_x, party_y);
    compose_view_tiles(static_cast<u8>(s));
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            const int sector = s - 17 + 16 * j + k;
            if (sector < 0 || sector > 255 || current_sector_map(sector) == 0) continue;
            load_map(3 * j + k, current_sector_map(sector));
        }
    }
    refresh_view_edges();
}

s16 hero_alive = 1;
s16 game_won;
s16 traitor_unmasked;
s16 move_blocked;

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

void new_game() {
    new_game_state();

    // The screen: the status panel beside an empty view.
    clear_video_memory();
    draw_party_panel(1);
    clear_window();

    // The start: the home town's sector, with its map in the centre slot.
    party_x = 0x0C45;
    party_y = 0xC019;
    compose_view_tiles(sector_of(party_x, party_y));
    load_map(4, 1);
    build_view_window(party_x, party_y);
    update_view_origin();
    draw_map_view();

    town_map = 1;
    alt_map = 0;
    game_won = 0;
    traitor_unmasked = 0;
    hero_alive = 1;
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

u16 save_image_x(const u8* bytes) {
    return static_cast<u16>(bytes[3909] | (bytes[3910] << 8));
}

u16 save_image_y(const u8* bytes) {
    return static_cast<u16>(bytes[3911] | (bytes[3912] << 8));
}

save_image_status check_save_image(const u8* bytes, std::size_t size) {
    if (size == 0) return save_image_status::no_marker;
    if (bytes[0] != save_marker) return save_image_status::wrong_marker;
    if (size < save_file_size) return save_image_status::too_short;
    // Mended [save-position-bounds]: the position words index the view's cell buffer; one that the
    // world cannot hold makes the file invalid instead of reading outside the buffers.
    if (!position_in_world(save_image_x(bytes), save_image_y(bytes))) {
        return save_image_status::bad_position;
    }
    return save_image_status::valid;
}

void apply_save_image(const u8* bytes, const char* name) {
    std::memcpy(&game_state, bytes + 1, sizeof game_state);
    party_x = save_image_x(bytes);
    party_y = save_image_y(bytes);
    // Mended [map-mark-slot-mask]: the slot of the next map mark indexes the 64 marks; it can only
    // be a count modulo 64, so a larger value is masked rather than refused.
    if (game_state.map_change_next > 63) {
        const unsigned saved = game_state.map_change_next;
        game_state.map_change_next = static_cast<u8>(saved & 63);
        std::fprintf(stderr, "%s: map mark slot %u lies beyond 63; slot %u is taken\n", name, saved,
                     static_cast<unsigned>(game_state.map_change_next));
    }
}

// Mended [fallen-member-leaves-his-seats]: a member killed in battle kept his place in the walker
// bytes that named him; a walker parked at the time still named the dead man as pilot or rider
// when it was taken out, and the crew screen found him there. His places are cleared when he falls.
void forget_fallen_member(int slot) {
    for (walker& w : game_state.walkers) {
        if (w.pilot == slot) w.pilot = 0xFF;
        if (w.rider == slot) w.rider = 0xFF;
    }
}

void reset_party_walker_units() {
    for (int u = 0; u < 4; ++u) {
        battle_unit& unit = battle_units[u];
        unit.anim_frame = 0;
        unit.heading = 0;
        unit.facing = 0;
        // A VARKEN has pictures of its own at the start of the shape table.
        unit.sprite_set = game_state.walkers[u].name[0] == 'V' ? 0 : 146;
        // The animation starts again on the first walking script (the walkers' northward one);
        // the frame it last gave is 0.
        start_animation(u, walking_script(u, 0));
        anim_states[u].last_frame = 0;
    }
    traitor_unmasked = 0;
}

// ---------------------------------------------------------------------------------------------
// Save Game and Load Game.

namespace {

const char slot_menu_items[] = "\rOne\rTwo\rThree\rFour\rFive\rSix\rCancel";
constexpr int slot_menu = 40;
constexpr int slot_cancel = 6;

// Runs the slot menu in window 3 under its title; the chosen item, 6 for Cancel.
int choose_slot(const char* title) {
    select_window(3);
    clear_window();
    print_text(title);
    print_text(slot_menu_items);
    return run_menu(slot_menu);
}

// The game's disk must be in the drive: its logo file has to open.
void check_game_disk() {
    select_disk(3);
    u16 h = dos_open("KESTRIN.CMP", open_read_only);
    while (h == dos_failure) {
        prompt_insert_disk(current_disk);
        h = dos_open("KESTRIN.CMP", open_read_only);
    }
    dos_close(h);
}

// The play screen and the status panel again, and the game disk.
void back_to_play() {
    redraw_play_screen(0);
    draw_party_panel(1);
    select_disk(1);
}

bool write_all(u16 h, const void* bytes, u16 count) {
    return dos_write(h, bytes, count) == count;
}

// Copies what an existing save file holds beyond the 3913 bytes of a game into the new file, so a
// save over a longer file keeps its bytes after offset 3912 in place.
bool copy_tail(const char* slot_name, u16 to) {
    const u16 from = dos_open(slot_name, open_read_only);
    if (from == dos_failure) return true;
    bool ok = true;
    if (dos_seek(from, static_cast<u16>(save_file_size), 0, 0) == save_file_size) {
        u8 chunk[1024];
        for (;;) {
            const u16 n = dos_read(from, chunk, sizeof chunk);
            if (n == dos_failure) {
                ok = false;
                break;
            }
            if (n == 0) break;
            if (!write_all(to, chunk, n)) {
                ok = false;
                break;
            }
        }
    }
    dos_close(from);
    return ok;
}

// Mended [save-via-temporary]: writes the game to the slot's file. The bytes go to a temporary file
// beside it, which replaces the slot's file only when every write and the flush to the disk
// succeeded, so a failed save never destroys the game that the slot held before.
bool write_save_file(const char* slot_name) {
    // In the asset directory unless the player chose a save directory (the paths are then the
    // bare names, as the game always used them).
    const std::string slot_path = save_file_path(slot_name);
    const std::string temp_path = slot_path + ".tmp";
    std::remove(temp_path.c_str());
    const u16 h = dos_open(temp_path.c_str(), open_write_create);
    if (h == dos_failure) return false;
    u8 position[4];
    position[0] = static_cast<u8>(party_x & 0xFF);
    position[1] = static_cast<u8>(party_x >> 8);
    position[2] = static_cast<u8>(party_y & 0xFF);
    position[3] = static_cast<u8>(party_y >> 8);
    bool ok = write_all(h, &save_marker, 1);
    ok = ok && write_all(h, &game_state, static_cast<u16>(sizeof game_state));
    ok = ok && write_all(h, position, 2);
    ok = ok && write_all(h, position + 2, 2);
    ok = ok && copy_tail(slot_path.c_str(), h);
    // Mended [save-flushed-to-disk]: the DOS program wrote the slot in place and never flushed it.
    // The new game's bytes reach the disk before its name replaces the slot's, and the directory
    // after, so a power cut leaves either the earlier game or the new one, never an empty or
    // partial file; a disk that refuses the flush is a failed save.
    ok = ok && dos_commit(h) == 0;
    if (dos_close(h) == dos_failure) ok = false;
    if (ok && std::rename(temp_path.c_str(), slot_path.c_str()) != 0) ok = false;
    if (!ok) std::remove(temp_path.c_str());
    // The slot holds the new game from the rename on. A directory the disk fails to force onto
    // it (not one whose file system cannot sync directories at all, which is no failure) still
    // shows the failed save: the new game loads now, but a power cut may bring the earlier one
    // back, and a disk that fails this way needs checking. Saving again is harmless: either game
    // stays whole.
    if (ok && !commit_directory_of(slot_path)) ok = false;
    // Saved outside the asset directory: the console says where the file is.
    if (ok && !save_directory.empty()) std::printf("Game saved to %s\n", slot_path.c_str());
    return ok;
}

}  // namespace

void save_game() {
    if (game_state.flags[flag_in_map_room] != 0) {
        open_message_window();
        print_and_pause("You can't save the game inside the map room.");
        read_key();
        back_to_play();
        return;
    }
    const int item = choose_slot("Save Game:");
    if (item == slot_cancel) {
        back_to_play();
        return;
    }
    char name[6];
    save_file_name(item, name);
    check_game_disk();
    if (!write_save_file(name)) {
        clear_window();
        const s16 colour = current_window.text_colour;
        current_window.text_colour = 4;
        print_text("Save game failed! Check your disk.");
        read_key();
        current_window.text_colour = colour;
    }
    back_to_play();
}

void load_game() {
    const int item = choose_slot("Load Game:");
    if (item == slot_cancel) {
        back_to_play();
        return;
    }
    char name[6];
    save_file_name(item, name);
    check_game_disk();

    const u16 h = open_save_for_reading(name);
    if (h == dos_failure) {
        clear_window();
        print_text("Load game failed! File ");
        print_text("\x06\x02");
        print_text(name);
        print_text("\x06\x0F not found. Press a key.");
        read_key();
        back_to_play();
        return;
    }

    static u8 image[save_file_size];
    const u16 read = dos_read(h, image, static_cast<u16>(save_file_size));
    dos_close(h);
    const save_image_status status = check_save_image(image, read == dos_failure ? 0 : read);
    // Mended [short-save-refused]: a file too short for its marker was judged by a byte never read,
    // and a short file loaded in part; both are refused.
    if (status == save_image_status::no_marker) {
        std::fputs("Unresolved original0800:32B3 unread save-marker stack byte\n", stderr);
    }
    if (status == save_image_status::bad_position) {
        std::fprintf(stderr, "%s: party position x 0x%04X, y 0x%04X lies outside the world\n", name,
                     static_cast<unsigned>(save_image_x(image)),
                     static_cast<unsigned>(save_image_y(image)));
    }
    if (status != save_image_status::valid) {
        // An empty file, a wrong marker, a file too short to hold a whole game or one whose
        // position lies outside the world: refused, and the game goes on as it was.
        clear_window();
        print_text("Game saved is invalid. Use only games saved from this version.");
        read_key();
        reset_party_walker_units();
        back_to_play();
        return;
    }

    town_map = 1;
    alt_map = 0;
    apply_save_image(image, name);

    menu_table[38].selection = game_state.flags[flag_outtake_frequency];
    clear_battle_scratch();
    if (game_state.flags[flag_war_started] != 0) town_map = 11;
    if (game_state.flags[flag_alt_map] != 0) alt_map = 12;
    if (game_state.flags[flag_in_elder_hall] != 0) {
        enter_elder_hall();
    } else {
        build_sector_window();
    }

    reset_party_walker_units();
    if (game_state.flags[flag_in_elder_hall] == 0 && loaded_tile_set == 2) load_tile_set(0);
    back_to_play();
}
