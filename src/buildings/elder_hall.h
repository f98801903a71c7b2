// The story of the Elder Hall, the underground cache below the home town. Its puzzles are map
// tiles: in the hall, a step that a blocking tile refuses is offered to `story_tile_event`, which
// looks at the tile and the refused place and may run an event: the security doors and the code
// key that opens them, the terminals that imprint codes on the key, the gyro boxes, the power
// switch of the Farcall Generator, the map room below the hall with its floor password, the
// radio terminal that ends the game, and the scenes of the great walker, the cache and the end.
//
// Positions are those of party_x / party_y; the tests below use their low bytes, the place within
// the hall's sector: X = (tx + 1) AND 0x7E (a tile is two steps wide, the tile under step x being
// (x + 1) / 2) and Y = ty AND 0x7E, or the same with 0x7F where the exact step counts.
#pragma once

#include "platform/types.h"

// ---- Story state in flags

inline constexpr int flag_code_key = 59;    // 59-61: RED, BLUE, YELLOW terminal numbers, 0xFF none
inline constexpr int flag_white_code = 62;  // 1: the map room's password was accepted
inline constexpr int flag_great_walker = 63;   // set by the great walker's scene once it has run
inline constexpr int flag_farcall_power = 64;  // the Farcall Generator's power is on
inline constexpr int flag_cache_found = 65;    // the cache scene has run
inline constexpr int flag_doors_open = 67;     // 67-78: door 0-11 has been opened

// The scenes the hall enters by building number.
inline constexpr u16 building_great_walker = 22;  // ENDGOLM
inline constexpr u16 building_cache = 24;         // FINDIT
inline constexpr u16 building_end = 25;           // WINSCENE

// ---- The security doors

inline constexpr int door_count = 12;
inline constexpr int entrance_door = 11;  // the hall's entrance: opening it wipes the key
struct door_place {
    u8 x;  // X of the door's first tile (its west post)
    u8 y;  // Y of the door's row
};
inline constexpr door_place door_places[door_count] = {
    {0x30, 0x7A}, {0x50, 0x7A}, {0x5C, 0x70}, {0x26, 0x54}, {0x22, 0x4C}, {0x26, 0x44},
    {0x58, 0x48}, {0x3A, 0x40}, {0x70, 0x26}, {0x72, 0x14}, {0x62, 0x26}, {0x04, 0x7C},
};

// The codes each of doors 0-10 wants: the numbers (1-33) of the RED, BLUE and YELLOW terminals
// whose codes must be on the key. Every terminal opens exactly one door, so a code spent on one
// door never blocks another.
inline constexpr int colour_count = 3;
inline constexpr u8 door_codes[11][colour_count] = {
    // RED, BLUE, YELLOW
    {1, 9, 21},    // door 0: from the entrance hall into the south passage
    {2, 3, 4},     // door 1: from the south passage into the boiler room
    {8, 7, 5},     // door 2: from the boiler room into the workshops
    {30, 33, 18},  // door 3: the west stair's foot, above the west room
    {29, 31, 22},  // door 4: the west stair's middle door
    {17, 23, 16},  // door 5: the west stair's top door, below the archive
    {20, 12, 6},   // door 6: from the gallery into the great hall
    {15, 19, 11},  // door 7: from the great hall into the archive
    {28, 14, 10},  // door 8: from the great hall into the store rooms, east
    {13, 27, 32},  // door 9: from the store rooms into the cache room
    {25, 24, 26},  // door 10: from the great hall into the store rooms, west
};

// The four tiles of a door (its first tile and the three to its east) in each frame of its
// opening: closed, half open, open.
inline constexpr u8 door_frames[3][4] = {
    {122, 123, 124, 125},
    {118, 119, 120, 121},
    {116, 0, 1, 117},
};

// ---- The security terminals

inline constexpr int terminal_count = 33;
inline constexpr const char* colour_names[colour_count] = {"RED", "BLUE", "YELLOW"};
struct terminal_place {
    u8 x;       // the terminal covers X (AND 0x7F) from x to x + 2
    u8 y;       // on this line (Y AND 0x7F)
    u8 colour;  // 0 RED, 1 BLUE, 2 YELLOW
};
inline constexpr terminal_place terminal_places[terminal_count] = {
    {0x13, 0x73, 0}, {0x17, 0x73, 0}, {0x5B, 0x7B, 1}, {0x63, 0x7B, 2}, {0x67, 0x7B, 2},
    {0x7D, 0x75, 2}, {0x6F, 0x71, 1}, {0x13, 0x5D, 0}, {0x2B, 0x61, 1}, {0x4B, 0x57, 2},
    {0x59, 0x5D, 2}, {0x67, 0x5D, 1}, {0x75, 0x5B, 0}, {0x63, 0x53, 1}, {0x73, 0x4B, 0},
    {0x43, 0x4B, 2}, {0x47, 0x4B, 0}, {0x2B, 0x03, 2}, {0x4F, 0x4B, 1}, {0x0D, 0x4F, 0},
    {0x03, 0x43, 2}, {0x19, 0x3B, 2}, {0x29, 0x3D, 1}, {0x53, 0x39, 1}, {0x63, 0x31, 0},
    {0x69, 0x31, 2}, {0x7D, 0x1F, 1}, {0x43, 0x29, 0}, {0x15, 0x29, 0}, {0x77, 0x03, 0},
    {0x03, 0x31, 1}, {0x63, 0x1B, 2}, {0x55, 0x1B, 1},
};
// Terminal k's code has opened a door (not saved; rebuilt by the replay of the opened doors
// whenever the party enters the hall).
extern u8 terminal_used[terminal_count];

// ---- The map room

// The map room's floor: 768 bytes (12 cells of 64 tiles, 4 cells across) in place_tiles while
// the party is down there.
inline constexpr int map_room_tiles = 768;
// The squares that make the WHITE code's password, as tile numbers of the map room: the seven
// market towns on the painted map of the vale.
inline constexpr int password_length = 7;
inline constexpr u16 password_tiles[password_length] = {
    // block x 64 + row in the block x 8 + column in the block (the room is 4 blocks across)
    11 * 64 + 3 * 8 + 1,  // Ironvale
    6 * 64 + 5 * 8 + 6,   // Brassmoor
    7 * 64 + 2 * 8 + 1,   // Stonebridge
    10 * 64 + 0 * 8 + 3,  // Tanner's Cross
    9 * 64 + 3 * 8 + 2,   // Flintcombe
    9 * 64 + 3 * 8 + 5,   // Lark Hollow
    10 * 64 + 0 * 8 + 0,  // Cogsworth Mill
};

// ---- The secret passage in the west chamber

// Six tile triples of place block 40 (the hall's tile rows 40-47, columns 0-7) that the cracked
// wall's crumbling rewrites: the block's tile number of the first tile, then three tile codes.
inline constexpr int secret_passage_block = 40;
inline constexpr u8 secret_passage[6][4] = {
    {1 * 8 + 0, 52, 3, 3},                         // dust on the chamber's floor
    {1 * 8 + 3, 3, 2, 2},  {2 * 8 + 0, 52, 2, 2},  // the cracked wall gives way
    {2 * 8 + 3, 2, 2, 52}, {3 * 8 + 0, 52, 2, 2},  // the passage behind it
    {3 * 8 + 3, 2, 2, 52},
};

// ---- Events

// The dispatch: called by the movement code when a step in the hall is refused because of
// `tile`; (tx, ty) is the new place of the member whose step was refused.
void story_tile_event(u8 tile, u16 tx, u16 ty);
// A security door: door -1 for a door bumped at (x, y) (its first tile), doors 0-10 for the
// silent replay of a door opened before.
void open_security_door(u16 x, u16 y, s16 door);
void security_terminal(u16 tx, u16 ty);
void power_switch(u16 tx, u16 ty);
void radio_terminal(u16 tx, u16 ty);
void hall_hole(u16 tx, u16 ty);
void leave_map_room();
void toggle_floor_tile(u16 tx, u16 ty);
void check_password();
// The crumbling wall west of the stair's foot.
void open_secret_passage();

// The number of a tile of the map room under a target position (0-767 inside the room).
u16 map_room_tile_index(u16 tx, u16 ty);
// The number of a hall tile in place_tiles (8 cells across) from its tile column and row (0-63).
u16 hall_tile_index(int column, int row);

// Puts the story into the movement code (refused steps in the hall) and the hall's entry (the
// entrance door and the replay of opened doors).
void install_elder_hall_hooks();
