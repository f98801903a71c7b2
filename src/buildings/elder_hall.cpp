// The story events of the Elder Hall: the dispatch on refused steps and its events.
#include "buildings/elder_hall.h"

#include <cstdio>
#include <cstring>

#include "assets/cmp.h"
#include "buildings/scripts.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

u8 terminal_used[terminal_count];

namespace {

u8* flags() {
    return game_state.flags;
}

// The hall's 768 bytes of place_tiles while the party is in the map room.
u8 saved_hall_tiles[map_room_tiles];

// Tile sets of the hall's own: 2 the hall (a set of the world's), 3 the map room.
constexpr s16 map_room_tile_set = 3;

// Builds the view window at the party and shows it, as the play loop does after a step.
void show_hall_view() {
    show_town_view();
}

// A message in the message window, read with a key.
void tell(const char* text) {
    open_message_window();
    print_and_pause(text);
    read_key();
    move_blocked = 1;
}

// Reads a tile set's file, unpacks it and puts it into page A400, as the world's tile sets are.
void put_tile_set(const char* name, s16 number) {
    u16 loaded = 0;
    read_asset_sized(name, picture_buffer, picture_bytes, &loaded);
    const u16 produced = unpack_cmp(picture_buffer, loaded, compressed_buffer);
    if (produced < picture_bytes) {
        std::fprintf(stderr, "%s: the tile set ends after %u of 32000 bytes\n", name,
                     static_cast<unsigned>(produced));
    }
    put_packed_picture(compressed_buffer, seg_a400);
    loaded_tile_set = number;
}

// Tile i of the place, counted across its 64-tile blocks.
u8& place_tile(int i) {
    return place_tiles[i >> 6][i & 63];
}

// Writes frame f of door i's opening into its four tiles.
void write_door_frame(int i, int f) {
    const int column = door_places[i].x >> 1;
    const int row = door_places[i].y >> 1;
    for (int j = 0; j < 4; ++j) {
        // A door near a cell's east edge runs on into the next cell.
        if (column + j > 63) break;
        place_tile(hall_tile_index(column + j, row)) = door_frames[f][j];
    }
}

bool is_floor_square(u8 code) {
    return code >= 151 && code <= 240;
}

}  // namespace

u16 hall_tile_index(int column, int row) {
    const int block = (row >> 3) * 8 + (column >> 3);
    return static_cast<u16>(block * 64 + (row & 7) * 8 + (column & 7));
}

u16 map_room_tile_index(u16 tx, u16 ty) {
    const u16 x = static_cast<u16>(tx + 1);
    return static_cast<u16>((((ty & 0x70) * 4 + (x & 0x70) + (ty & 0x0E)) * 4) + ((x >> 1) & 7));
}

// ---- The dispatch

void story_tile_event(u8 tile, u16 tx, u16 ty) {
    if (flags()[flag_in_map_room] != 0) {
        if (tile == 148) {
            leave_map_room();
            return;
        }
        if (is_floor_square(tile)) toggle_floor_tile(tx, ty);
        if (tile == 140 || tile == 141) check_password();
        return;
    }
    switch (tile) {
        case 126:
        case 127:
        case 128:
            // The three tiles of a door's face lead to its first tile, one tile apart.
            open_security_door(static_cast<u16>(tx - 2 * (tile - 126)), ty, -1);
            return;
        case 245:
            if (tx >= 0x0C01 && tx <= 0x0C04 && ty == 0xC054) open_secret_passage();
            return;
        case 182:
        case 183:
            security_terminal(tx, ty);
            return;
        case 131:
        case 165:
        case 166:
        case 167:
            tell("These boxes are full of 'Golm gyros!  The cache must be around here!");
            return;
        case 77:
            radio_terminal(tx, ty);
            return;
        case 58:
        case 61:
            power_switch(tx, ty);
            return;
        case 40:
            hall_hole(tx, ty);
            return;
        default:
            if (tile >= 246 && flags()[flag_great_walker] == 0) {
                enter_building(building_great_walker);
                move_blocked = 1;
            }
            return;
    }
}

// ---- Doors and terminals

void open_security_door(u16 x, u16 y, s16 door) {
    int i = door;
    if (door < 0) {
        const u8 dx = static_cast<u8>((x + 1) & 0x7E);
        const u8 dy = static_cast<u8>(y & 0x7E);
        i = -1;
        for (int k = 0; k < door_count; ++k) {
            if (door_places[k].x == dx && door_places[k].y == dy) {
                i = k;
                break;
            }
        }
        if (i < 0) return;
        if (i < entrance_door) {
            bool right = true;
            for (int c = 0; c < colour_count; ++c) {
                if (flags()[flag_code_key + c] != static_cast<u8>(door_codes[i][c] - 1)) {
                    right = false;
                }
            }
            if (!right) {
                open_message_window();
                if (flags()[flag_code_key + 0] != door_codes[i][0] - 1) {
                    print_text("Incorrect RED code.\r");
                }
                if (flags()[flag_code_key + 1] != door_codes[i][1] - 1) {
                    print_text("Incorrect BLUE code.\r");
                }
                if (flags()[flag_code_key + 2] != door_codes[i][2] - 1) {
                    print_text("Incorrect YELLOW code.");
                }
                pause_and_flush();
                read_key();
                move_blocked = 1;
                return;
            }
        }
    } else if (door >= entrance_door) {
        return;  // only doors 0-10 are replayed
    }

    if (i == entrance_door) {
        for (int c = 0; c < colour_count; ++c) flags()[flag_code_key + c] = 0xFF;
        // The entrance opens on every entry into the hall, before the opened doors are replayed:
        // the spent terminals are counted afresh from those doors (after a new or loaded game
        // nothing else has read them since).
        std::memset(terminal_used, 0, sizeof terminal_used);
    } else {
        for (int c = 0; c < colour_count; ++c) terminal_used[door_codes[i][c] - 1] = 1;
    }
    flags()[flag_doors_open + i] = 1;

    if (door < 0) {
        sound_effect(10);
        for (int f = 0; f < 3; ++f) {
            write_door_frame(i, f);
            show_hall_view();
            wait_ticks(20);
        }
    } else {
        write_door_frame(i, 2);
        build_view_window(party_x, party_y);
        update_view_origin();
    }
}

void security_terminal(u16 tx, u16 ty) {
    const u8 x = static_cast<u8>((tx + 1) & 0x7F);
    const u8 y = static_cast<u8>(ty & 0x7F);
    for (int k = 0; k < terminal_count; ++k) {
        const terminal_place& t = terminal_places[k];
        if (t.y != y || x < t.x || x > t.x + 2) continue;
        open_message_window();
        if (terminal_used[k] != 0) {
            print_and_pause("You've already used this terminal's code.");
            read_key();
        } else {
            print_text("Security Terminal.\rDo you want to imprint ");
            print_text(colour_names[t.colour]);
            print_text(" code ");
            print_number(static_cast<s16>(k + 1));
            print_text(" on your code key?");
            if (ask_yes_no(1) != 0) flags()[flag_code_key + t.colour] = static_cast<u8>(k);
        }
    }
    move_blocked = 1;
}

// ---- The generator, the radio and the holes

void power_switch(u16 tx, u16 ty) {
    const int x = (tx + 1) & 0x7E;
    const int y = ty & 0x7E;
    if (x != 0x4E || (y != 12 && y != 14 && y != 16)) return;
    tell("You have turned on the power to the Farcall Generator.");
    flags()[flag_farcall_power] = 1;
}

void radio_terminal(u16 tx, u16 ty) {
    const int x = (tx + 1) & 0x7E;
    const int y = ty & 0x7E;
    if (!((x == 4 && y == 4) || (x == 2 && y == 14))) return;
    if (flags()[flag_farcall_power] == 0) {
        tell("It seems the power to these terminals is turned off.");
    } else if (flags()[flag_white_code] != 1) {
        tell("Incorrect WHITE code.");
    } else if (flags()[flag_cache_found] == 0) {
        tell("You want to radio Liesl, but you haven't found the cache.");
    } else {
        enter_building(building_end);
        game_won = 1;
        move_blocked = 1;
    }
}

void hall_hole(u16 tx, u16 ty) {
    const int x = (tx + 1) & 0x7E;
    const int y = ty & 0x7E;
    if (x == 0x7C && y == 4) {
        enter_building(building_cache);
        flags()[flag_cache_found] = 1;
        move_blocked = 1;
        return;
    }
    if (x != 0x48 || y != 0x38) return;
    open_message_window();
    move_blocked = 1;
    if (flags()[flag_white_code] == 1) {
        print_and_pause("You already have the WHITE code.");
        read_key();
        return;
    }
    print_and_pause("You peer down the hole and see a huge map painted on the floor.");
    read_key();
    clear_window();
    print_and_pause("You climb down the ladder to investigate it.");
    read_key();

    // Down into the map room: its own floor and tile set, one step at a time.
    movement_rate = 1;
    party_x = 0x0C04;
    party_y = 0xC022;
    select_disk(2);
    std::memset(cell_buffer, 0xD1, sizeof cell_buffer);
    put_tile_set("MAP.ICN", map_room_tile_set);
    std::memcpy(saved_hall_tiles, place_tiles, map_room_tiles);
    read_asset_file("MAP15.MTP", place_tiles, map_room_tiles);
    flags()[flag_in_map_room] = 1;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) cell_buffer[4][r * 8 + c] = static_cast<u8>(144 + r * 4 + c);
    }
    refresh_view_edges();
    show_hall_view();
    blocking_terrain = 139;
}

void leave_map_room() {
    open_message_window();
    print_and_pause("You easily scale the ladder back up to the Elder Hall cache.");
    read_key();
    party_x = 0x0C45;
    party_y = 0xC039;
    select_disk(2);
    std::memset(cell_buffer, 0xD0, sizeof cell_buffer);
    std::memcpy(place_tiles, saved_hall_tiles, map_room_tiles);
    move_blocked = 1;
    load_tile_set(2);
    for (int k = 0; k < 64; ++k) cell_buffer[4][k] = static_cast<u8>(144 + k);
    refresh_view_edges();
    show_hall_view();
    flags()[flag_in_map_room] = 0;
    blocking_terrain = 33;
}

// ---- The map room's floor

void toggle_floor_tile(u16 tx, u16 ty) {
    const u16 i = map_room_tile_index(tx, ty);
    // Mended [floor-square-only]: only a painted square of the room flips (the bumped tile is one
    // by the dispatch's test).
    if (i < map_room_tiles) {
        u8& code = place_tile(i);
        if (is_floor_square(code)) code = static_cast<u8>((code & 1) != 0 ? code + 1 : code - 1);
    }
    sound_effect(15);
}

void check_password() {
    bool accepted = true;
    for (u16 t : password_tiles) {
        if (t >= map_room_tiles || (place_tile(t) & 1) != 0) {
            accepted = false;
        }
    }
    for (int i = 0; i < map_room_tiles && accepted; ++i) {
        if (!is_floor_square(place_tile(i)) || (place_tile(i) & 1) != 0) continue;
        bool in_password = false;
        for (u16 t : password_tiles) in_password = in_password || t == i;
        if (!in_password) accepted = false;
    }

    open_message_window();
    if (accepted) {
        sound_effect(16);
        print_and_pause(
            "Password accepted.\rWHITE code installed.\rYou can trigger the Farcall Generator "
            "now.");
        flags()[flag_white_code] = 1;
    } else {
        sound_effect(17);
        print_and_pause("Incorrect password.");
        for (int i = 0; i < map_room_tiles; ++i) {
            u8& code = place_tile(i);
            if (is_floor_square(code) && (code & 1) == 0) code = static_cast<u8>(code - 1);
        }
    }
    read_key();
    move_blocked = 1;
}

// ---- The secret passage

void open_secret_passage() {
    u8* block = place_tiles[secret_passage_block];
    for (const auto& triple : secret_passage) {
        for (int j = 0; j < 3; ++j) block[triple[0] + j] = triple[1 + j];
    }
    show_hall_view();
    open_message_window();
    print_and_pause("Part of the hallway here crumbles away, revealing a secret passageway!");
    move_blocked = 1;
}

void install_elder_hall_hooks() {
    story_tile_event_hook = story_tile_event;
    hall_map_event_hook = open_security_door;
    // Every way into the hall (the ENTRANCE building, a loaded game) runs the whole hall entry:
    // the map and tiles, the entrance door, the arrival visit and the replay of opened doors.
    elder_hall_cache_hook = enter_elder_hall;
}
