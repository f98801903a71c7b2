// Headless replay of play sessions: a tick-stamped key recording is fed to the game on the virtual
// clock while a hash of the screen is logged for every tick of 1/70 s. Two replays of the same
// recording from the same start give the same log; a stored log guards whole play sessions.
#pragma once

#include <SDL3/SDL.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

// One input of a recording: a key press (as the host reports it) or a close request, pushed as a
// real SDL event when virtual time reaches its tick (ticks counted from the start of the replay).
struct replay_event {
    u32 tick = 0;
    bool quit = false;
    SDL_Keycode key = 0;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    SDL_Keymod mod = SDL_KMOD_NONE;
};

// The recording as people write it, one entry per line:
//   <tick> <key>[*<count>[/<gap>]]
// <tick> is absolute, or "+n" for n ticks after the previous entry's last press. <key> is a name
// (Up, Down, Left, Right, Home, End, PageUp, PageDown, Enter, Space, Escape, Tab, Backspace, or
// Quit for a close request; case-insensitive) or a single printable character (upper-case letters
// and shifted symbols are typed with Shift). "*count" repeats the press count times, "/gap" ticks
// apart (default 2). '#' starts a comment. Entries must not go back in time. Returns false with a
// one-line message naming the line on bad input.
bool parse_recording(std::string_view text, std::vector<replay_event>& events, std::string& error);

struct replay_options {
    // A close request is pushed at this tick if the game still runs; 700 ticks later the replay
    // ends the game itself through the recovery point (forced_end).
    u32 max_ticks = 70 * 60 * 10;
    // When not empty, the log is written there: one line "tick hash" (hash in hexadecimal) per
    // tick.
    std::string hash_log;
    // Called at every tick with the screen as it stands then (tick 1 is the first).
    std::function<void(u32 tick)> on_tick;
};

struct replay_result {
    int status = -1;          // run_with_recovery's result: 0 the game returned, 1 it was closed
    u32 ticks = 0;            // ticks of virtual time the replay took
    std::vector<u64> hashes;  // the screen hash of each tick, hashes[t - 1] for tick t
    bool forced_end = false;  // the game ignored the close request and was ended by the replay
};

// Runs `entry` (normally game_main) under the recovery point from a fresh start of the game's
// state (reset_game_state), feeding the events at their ticks. Needs the harness running (its
// event schedule is replaced by the replay's and is not restored afterwards); opens the platform
// again when an earlier game closed it.
replay_result replay_session(void (*entry)(), const std::vector<replay_event>& events,
                             const replay_options& options = {});

// Puts the run-time state that the game keeps for the whole run back to how a fresh program starts
// (the record, the windows, the menus, the random generator, the settings, the tile animation), so
// that one test process can replay a session several times.
void reset_game_state();

// A hash of what the screen shows: the visible page's four planes and the palette registers.
u64 screen_page_hash();

// The files of the sample world that the build puts beside the executable.
std::vector<std::string> sample_world_files();
// A fresh directory holding a copy of the sample world, removed again by the destructor; the
// current directory changes to it (the game runs in its asset directory) and back afterwards.
class sample_world_copy {
  public:
    // `built` is the directory the sample world was built into; `tag` names the copy.
    sample_world_copy(const std::filesystem::path& built, const std::string& tag);
    ~sample_world_copy();
    sample_world_copy(const sample_world_copy&) = delete;
    sample_world_copy& operator=(const sample_world_copy&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // False when a file of the sample world was missing from `built`.
    bool complete() const { return complete_; }

  private:
    std::filesystem::path previous_, path_;
    bool complete_ = true;
};
// A digest of the sample world's files (names and bytes), to tell whether a stored log was made
// from the same world.
u64 sample_world_digest(const std::filesystem::path& directory);
