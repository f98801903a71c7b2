// The keyboard as the game reads it through the BIOS: is a key waiting, wait for a key and take its
// code. Host key events become the game's signed 16-bit key codes (ASCII for characters, negated
// BIOS scan codes for the cursor keys). While the attract mode runs, keys come from the recorded
// demo instead ("DEMOFILE").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

// Cursor key codes: the negated BIOS scan codes.
inline constexpr s16 key_home = -71;
inline constexpr s16 key_up = -72;
inline constexpr s16 key_page_up = -73;
inline constexpr s16 key_left = -75;
inline constexpr s16 key_centre = -76;  // keypad 5 as a cursor key
inline constexpr s16 key_right = -77;
inline constexpr s16 key_end = -79;
inline constexpr s16 key_down = -80;
inline constexpr s16 key_page_down = -81;
inline constexpr s16 key_insert = -82;  // keypad 0 as a cursor key

inline constexpr s16 key_backspace = 8;
inline constexpr s16 key_tab = 9;
inline constexpr s16 key_enter = 13;
inline constexpr s16 key_escape = 27;
inline constexpr s16 key_space = 32;
inline constexpr s16 key_delete = 127;

// Demo playback state.
inline constexpr u16 demo_keys_capacity = 1023;
// Non-zero while the attract mode plays recorded keys (the exploration loop's demo argument).
extern s16 demo_mode;
// The demo file's bytes, loaded with read_asset_file ("DEMOFILE", demo_keys, 1023).
extern u8 demo_keys[demo_keys_capacity];
// Index of the next demo byte to play.
extern u16 demo_position;
// How many bytes of demo_keys were loaded; playback never reads at or past it. A demo that runs out
// before its 'P' ends there as if the 'P' had come.
extern u16 demo_length;
// Ends the exploration loop; set here when the demo ends or a key interrupts it.
extern s16 quit_requested;
// What the keyboard is doing, for test drivers that answer the game as a player would: non-zero
// while read_key_raw waits for a press (a question, a menu, a "press a key"), and the number of
// times key_waiting_raw found nothing queued (a loop that polls for keys while time passes).
// Neither is read by the game itself.
extern u8 waiting_for_key;
extern u32 empty_key_polls;

// True while demo playback has been asked to end (its 'P', its last byte, or a real key): loops
// that the demo's closing keys cannot leave (the battle's orders) give up on this.
inline bool demo_ended() {
    return demo_mode != 0 && quit_requested != 0;
}

// Prepares a demo run over the first `loaded` bytes of demo_keys (at most 1023): position to the
// first byte, length to the count that was read, and quit_requested cleared.
void start_demo_playback(u16 loaded);

// One service step (quit, presentation, timer), then 255 when a key press or a quit request is
// queued, else 0. Queued key presses that give no key code (function keys, lone modifiers) are
// dropped here, so a waiting key always means read_key_raw returns at once.
u8 key_waiting_raw();
// Presents the screen, then waits for the next key press and returns its code. A quit request
// unwinds to the recovery point while it is armed and reads as Escape (27) otherwise.
s16 read_key_raw();
// The next demo key in demo mode, else read_key_raw.
s16 read_key();
// The clock's time (clock_now_ns) when read_key last returned a key, 0 before the first: loops that
// must not go on for long without the player (the building scripts) measure from it. reading_key
// is 1 while read_key runs (a demo key's pauses included), for test drivers that measure the same.
extern u64 last_key_read_ns;
extern u8 reading_key;
// True when a key is waiting, and always while the demo plays.
bool key_available();
// Outside demo mode: reads and discards keys while any is waiting.
void flush_keyboard();
// Waits 50 ticks, then flushes the keyboard.
void pause_and_flush();
// Waits n ticks as n calls of wait_ticks(1) do, looking for a key after each tick but the last and
// stopping after the first tick at which one is waiting; returns the ticks waited (n when no key
// came in time). Still screens (the logo, the town between its ticks) wake once, not every tick.
u16 wait_ticks_until_key(u16 n);
// Sleeps until a key press or a quit request is queued or ns nanoseconds have passed (the host
// counts whole milliseconds, rounded up); true when one is queued. Other queued events are dropped
// first, so that they cannot end the wait at once: a loop that waits this way (the title music's,
// until the next timer interrupt) never spins.
bool wait_for_key_ns(u64 ns);

// The demo file as people write it: a list of keys separated by blanks, with pauses.
//   pause            a pause of 30 ticks (the byte 'H'; so the key H itself cannot be recorded)
//   Up Down Left Right Home End PageUp PageDown Centre Insert
//                    the cursor keys (-72, -80, -75, -77, -71, -79, -73, -81, -76, -82)
//   Enter Space Escape Tab Backspace Delete
//                    13, 32, 27, 9, 8, 127
//   x                any other single printable character is its own key ('P' ends the demo)
//   #n               a key code in decimal, -128 to 255 (stored in its low 8 bits)
//   key*n            the key (or pause) repeated n times, 1 to 1023
//   // ...           a comment to the end of the line
// Names are case-insensitive. Returns false and a one-line message in `error` on bad input
// (including a demo longer than the 1023 bytes that are played).
bool encode_demo(std::string_view text, std::vector<u8>& bytes, std::string& error);
// The readable list for demo bytes, one entry per byte, that encode_demo turns back into the same
// bytes.
std::string decode_demo(const u8* bytes, std::size_t count);

// ---- Gamepads ----
// Any gamepad SDL knows, plugged in before or during play, gives the game the same key presses the
// keyboard does (nothing above the platform knows pads exist, and a recording holds them as keys):
//   D-pad, left stick   the eight direction keys (Up, Page Up, Right, ... Home); the stick's
//                       direction from its angle, outside a dead zone; a held direction repeats
//                       like a held key
//   A (south)           Return          B (east)   Escape
//   Y (north)           y (Yes)         X (west)   n (No)
//   Start               the space bar (the game menu)
//   Back (Select)       a screenshot, as F12
// False (set by the host from "gamepad = 0" before platform_start): pads are ignored.
extern bool gamepads_enabled;
// Held directions repeat after this long, then at this interval (on the wall clock), as a held
// key does; a repeat is sent only when no key press is waiting, so a slow screen never queues up
// steps that come after the pad was let go.
inline constexpr u64 gamepad_repeat_delay_ns = 500000000;
inline constexpr u64 gamepad_repeat_interval_ns = 50000000;
// The stick's dead zone, as a share of its full travel (of 32767).
inline constexpr int gamepad_stick_dead_zone = 12000;
// How often the pads are read while one is connected: SDL would read them every millisecond,
// which would wake a still screen a thousand times a second. While the pads are in use (anything
// held, or within two seconds of the last press) every 10 ms. Idle pads wake the game themselves
// (on Linux a thread sleeps on their device files); a pad whose files cannot be watched is read
// every 50 ms.
inline constexpr u64 gamepad_poll_active_ns = 10000000;
inline constexpr u64 gamepad_poll_idle_ns = 50000000;
inline constexpr u64 gamepad_active_for_ns = 2000000000;
// Whether a pad's device file (its path) is watched to wake the game: the input layer's event
// files, which tell only of changes. A pad that SDL reads as a raw HID device sends its reports
// all the time, changed or not, up to hundreds a second: it is read every 50 ms instead.
bool pad_file_watched(std::string_view path);
// Number of gamepads open now (tests).
int gamepads_open();
// Tests: watches these files as if they were the pads' device files (Linux); true when the watch
// runs. Each time one has something to read the game is woken once, until the pads are read.
bool watch_pad_files_for_test(const std::vector<int>& files);
