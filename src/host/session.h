// Recording and replay of play sessions. IRV_RECORD=FILE writes every key press and close request
// of a session with the moment the game received it; IRV_REPLAY=FILE feeds such a file to the game
// again, which then goes exactly the same way.
//
// Both run the game on the virtual clock: time moves only when the game sleeps or waits, so the
// same keys at the same moments give the same game whatever the machine's speed. While recording
// (and while a replay is shown in a real window) that clock is held to real time, and the keys
// that arrive in between are handed to the game only when its time moves, at the moment they are
// stamped with. A replay without a window runs as fast as it can.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

// One input of a recording, at_ns after the start of the session.
struct session_input {
    u64 at_ns = 0;
    bool quit = false;  // a close request; otherwise a key press:
    s32 key = 0;        // SDL key code
    s32 scancode = 0;   // SDL scancode
    u16 mod = 0;        // SDL modifier state
};

struct session_recording {
    u32 sound_cycles = 240;
    std::vector<session_input> inputs;
    bool has_end = false;
    u64 end_ns = 0;  // when the recorded session ended
};

// The file, one entry per line ('#' starts a comment):
//   sound_cycles <n>
//   <tick> <ns> key <keycode> <scancode> <mod>
//   <tick> <ns> quit
//   <tick> <ns> end
// <tick> counts 1/70 s from the start, <ns> the nanoseconds into that tick (below 14285714).
// Entries never go back in time. False with a one-line message naming the line on bad input.
bool parse_session_recording(std::string_view text, session_recording& recording,
                             std::string& error);

// A replay without an end line ends this long after its last input.
inline constexpr u64 replay_tail_ns = 10000000000ull;

// Starts recording into record_path (null: no recording) and/or replaying `replay` (null: none),
// with the virtual clock held to real time when `paced`. Call after platform_start and before the
// game; false with a message on standard error when the recording cannot be written.
// `feed`, when given, is called at every move of the game's time before the session looks for
// input that arrived (tests push their keys from it).
bool begin_session(const char* record_path, const session_recording* replay, bool paced,
                   void (*feed)(u64 now_ns) = nullptr);
// Writes the end line, closes the recording, and gives the program back the real clock.
void end_session();
// True between begin_session and end_session.
bool session_active();
