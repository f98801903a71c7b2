// Building visits: a door of the town leads into a building whose behaviour is a small byte-code
// program in the building's file. `enter_building` loads and unscrambles that file into
// `script_buffer`, runs it with `run_building_script` and then performs the fixed events that
// follow some visits (the holodisk scene, the way down into the Elder Hall cache).
//
// The two scrambling constants belong to the set of building files in the asset directory, not to
// the program: they are recovered from the files themselves, once per run, on the first entry.
#pragma once

#include <cstddef>

#include "buildings/script_format.h"
#include "platform/types.h"

// The loaded script (shared with the walker statistics screen, which caches its compressed
// picture here and then sets stats_picture_cached).
extern u8 script_buffer[script_buffer_size];
// Bytes of script_buffer that hold the loaded, unscrambled script: the file's length, at most the
// 9,000 bytes that are unscrambled. The interpreter never reads at or past it.
extern u16 script_length;
extern u16 current_door;          // the door number of the last entry
extern u16 current_building;      // the building whose script is loaded
extern u16 stats_picture_cached;  // script_buffer holds the statistics picture, not the script

// The animation played on entering each building (0 = none).
inline constexpr u8 building_entry_animation[building_count] = {
    0, 17, 0, 21, 21, 18, 0, 0, 18, 0, 20, 19, 0, 0, 0, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The whole visit of one building. Doors 0-15 are looked up in the sector's door table; 18 and
// every number from 22 up are building numbers (the story's scenes).
void enter_building(u16 door);
// Loads building file `building` (0-25) into script_buffer and unscrambles it. False (with one line
// on standard error) when the building number does not exist or the scrambling constants of the
// building files are not known; the buffer is then unchanged.
bool load_building_script(u16 building);
// Runs the script of `size` bytes at `script` from offset 0 until its END. A script that breaks the
// limits every building file keeps (a flag index outside 0-79, a jump or a jump-table entry
// outside the script, an instruction running past its end, a very long stretch without reading a
// key) ends with one line on standard error naming the file and the offset: false.
bool run_building_script(const u8* script, u16 size);

// Instructions a script may run without reading a key (WAIT_KEY, MENU, IF_YES) before it is taken
// for an endless loop and ended.
inline constexpr u32 default_script_step_limit = 1000000;
extern u32 script_step_limit;
// The most game time (ns of the clock) a script may spend without a key being read, anywhere,
// before it is taken for an endless loop and ended: PAUSE, ANIM and SOUND take time, and a few of
// them in a loop would hold the game for days within the instruction count. The time inside an
// ACTION or a RECRUIT (a mission, a battle) is not counted.
inline constexpr u64 default_script_quiet_limit_ns = 5ull * 60 * 1000 * 1000 * 1000;
extern u64 script_quiet_limit_ns;
// The most instructions one run may take in all, key reads or not; 0 (the game's setting) means
// no limit, since a player may stay in a building as long as he likes. Test drivers that answer
// every key at once (the fuzz target) bound their runs with it.
extern u32 script_run_limit;

// The scrambling constants of the building files in the asset directory.
struct building_key_state {
    script_key key;
    u8 known;  // 1 once recovered (or fixed by set_building_script_key)
};
extern building_key_state building_script_key;
// Finds the constants from the building files present in the asset directory, unless they are
// already known; true when they are. On failure writes one line on standard error and tries again
// on the next call (the files may have been put in place meanwhile).
bool recover_building_script_key();
// Fixes the constants without a search (tools and tests that made the files themselves).
void set_building_script_key(script_key key);

// Events after a visit that belong to the story: the way down into the Elder Hall cache after
// the ENTRANCE building once the story allows it. Starts as enter_elder_hall; the story may
// replace it.
extern void (*elder_hall_cache_hook)();
