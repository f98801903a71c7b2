// The built-up places' map files ("MAP" + number + ".MTP"), the tile sets and the short frame-delta
// animations ("O" + number + ".ANM"): their byte layouts, the loaders the game calls, and encoders
// beside the decoders for the asset tools.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/types.h"

// ---------------------------------------------------------------------------------------------
// Map files: a place of whole cells inside one sector, its doors, names and pedestrian spawn
// doors, and the 8 x 8 tiles of each of its cells. A byte image of 4637 bytes, little-endian.

#pragma pack(push, 1)
struct map_file_contents {
    u8 unused;               // never read
    u8 first_col;            // first cell column of the place within its sector (0-7)
    u8 first_row;            // first cell row (0-7)
    u8 width;                // in tiles, a multiple of 8
    u8 height;               // in tiles, a multiple of 8
    u8 people_names[8][16];  // names of people, 16 characters each
    u8 place_names[16][16];  // the place name of each door
    u16 door_x[16];          // door positions, the format of party_x / party_y
    u16 door_y[16];
    u8 unread_blocks[2][32];  // two blocks that nothing reads
    u8 door_buildings[16];    // building number of each door
    u8 spawn_doors[8];        // door numbers 0-15 where pedestrians start
    u8 place_tiles[64][64];   // block k: the 8 x 8 tiles of the place's k-th cell
};
#pragma pack(pop)

inline constexpr std::size_t map_file_size = 4637;
static_assert(sizeof(map_file_contents) == map_file_size);
static_assert(offsetof(map_file_contents, first_col) == 1);
static_assert(offsetof(map_file_contents, first_row) == 2);
static_assert(offsetof(map_file_contents, width) == 3);
static_assert(offsetof(map_file_contents, height) == 4);
static_assert(offsetof(map_file_contents, people_names) == 5);
static_assert(offsetof(map_file_contents, place_names) == 133);
static_assert(offsetof(map_file_contents, door_x) == 389);
static_assert(offsetof(map_file_contents, door_y) == 421);
static_assert(offsetof(map_file_contents, unread_blocks) == 453);
static_assert(offsetof(map_file_contents, door_buildings) == 517);
static_assert(offsetof(map_file_contents, spawn_doors) == 533);
static_assert(offsetof(map_file_contents, place_tiles) == 541);

// The map room's tiles come from a raw file of 768 bytes: 12 blocks of 64 tile codes that go
// straight into the first 12 blocks of place_tiles.
inline constexpr std::size_t map_room_file_size = 768;
inline constexpr int map_room_blocks = 12;
// The map room's file from its 12 blocks, and back (a short file fills only what it holds;
// returns true when it held all 768 bytes).
void encode_map_room(const u8 blocks[map_room_blocks][64], u8 out[map_room_file_size]);
bool decode_map_room(const u8* bytes, std::size_t size, u8 blocks[map_room_blocks][64]);

// The byte image of a map file.
void encode_map_file(const map_file_contents& map, u8 out[map_file_size]);
// Reads a map file's bytes over `map`: fields beyond the bytes given keep their values (a short
// file leaves the rest as it was). Returns true when the file held all 4637 bytes.
bool decode_map_file(const u8* bytes, std::size_t size, map_file_contents& map);

// The run-time tables of the loaded place, rebuilt by every load_map.
extern u8 map_header[5];
extern u8 sector_people_names[8][16];
extern u8 sector_place_names[16][16];
extern u16 sector_door_x[16];
extern u16 sector_door_y[16];
extern u8 sector_door_buildings[16];
extern u8 sector_spawn_doors[8];
// The 64 cell blocks of the place: patterns 16-79 of the tile pattern library.
extern u8 (*const place_tiles)[64];

// The loaded place's tables as a map file (for tools and tests), and the reverse.
void read_place_tables(map_file_contents& map);
void write_place_tables(const map_file_contents& map);

// Marks the place's cells in one slot of the cell buffer: from (first_col, first_row) over
// (width / 8) x (height / 8) cells, the codes 0x90, 0x91, ... row by row. Cells that would lie
// outside the sector or past the 64th block are left alone; returns false when any were.
bool mark_place_cells(u8 cells[64], u8 first_col, u8 first_row, u8 width, u8 height);

// The file name of map n: "MAP" + n in decimal + ".MTP".
void map_file_name(int n, char out[12]);

// Reads map n into view slot `slot` (0-8; 4 is the party's own sector): tile set, tables, place
// cells, the timed patch of map 2 and the pedestrians.
void load_map(int slot, int n);
// True while the overhead map is being drawn: load_map then leaves the pedestrians alone.
extern bool overhead_map_drawing;
// True from a battle's set-up to the end of its turns, while units 16-23 carry the battle's enemy
// soldiers instead of the pedestrians: load_map then keeps every battle unit where it is and
// draws nothing for the pedestrians.
extern bool battle_in_progress;

// ---------------------------------------------------------------------------------------------
// Tile sets: compressed pictures whose unpacked 320 x 200 image is page A400; tile t is 32 bytes
// per plane at offset 32t.

inline constexpr const char* tile_set_files[3] = {"GEARFALL.ICN", "DESTRUCT.ICN", "ELDERHAL.ICN"};
// Puts tile set k (0-2) into page A400 and notes it in loaded_tile_set.
void load_tile_set(int k);

// ---------------------------------------------------------------------------------------------
// Animations: a frame list of code bytes ended by 0 (at most 50 bytes from offset 0), the delay of
// a frame with code c at offset c - 33, a speed factor at offset 50, then one XOR delta record per
// frame. A frame is 88 x 88 pixels, two per byte.

inline constexpr std::size_t animation_file_max = 16128;
inline constexpr std::size_t frame_bytes = 3872;
inline constexpr std::size_t animation_header_size = 51;
inline constexpr std::size_t animation_speed_offset = 50;
using animation_frame = std::array<u8, frame_bytes>;

// Decodes one delta record at `src` (`available` bytes loaded) into `frame` by XOR. The record
// ends once the frame's 3872 bytes are produced; a literal token cut there leaves its unused bytes
// for the next record. Returns the bytes read; `produced` (when given) receives the frame bytes
// covered, fewer than 3872 when the data ran out.
std::size_t decode_frame_delta(const u8* src, std::size_t available, u8* frame,
                               std::size_t* produced = nullptr);

// Appends the delta record that turns `previous` into `next` to `out`, using runs of equal XOR
// bytes (the long form for runs above 128) and literal stretches.
void encode_frame_delta(const u8* previous, const u8* next, std::vector<u8>& out);

struct animation_contents {
    std::vector<animation_frame> frames;
    std::vector<s8> delays;  // per frame, in the units of the file (ticks x 4 / (3 x speed))
    s8 speed = 1;
};
// Builds an animation file: frame codes chosen so that each distinct delay gets a free header
// byte. Returns false (and leaves `out` empty) for no frames, more than 49 frames or more
// distinct delays than free header bytes, or a file above 16128 bytes.
bool encode_animation(const animation_contents& animation, std::vector<u8>& out);
// Decodes a whole animation file; false when a code names no header byte or the data runs out.
bool decode_animation(const u8* file, std::size_t size, animation_contents& animation);

// Plays animation n in the view panel. Mode 0: when chance allows, then clear window 4; mode 1:
// when chance allows, return at once; mode 2: always, return at once.
void play_animation(int n, int mode);

// Moves the party into the underground hall: the hall's map and tile set, the entrance door
// opening behind the party, the arrival visit (building 23) and the doors opened before.
void enter_elder_hall();
// The hall's map events, the security doors: door -1 opens the door the party bumps at (x, y)
// (the arrival is the entrance door at (0x0C03, 0x097D)); doors 0-10 replay a door opened before,
// silently. Installed by the story at start-up; null leaves the doors as the map file draws them.
extern void (*hall_map_event_hook)(u16 x, u16 y, s16 door);
