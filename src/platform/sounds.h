// The game's 18 sound effects and its title music.
//
// Effects are described by one table of 16-bit words and played synchronously through the speaker
// model inside one sound section: play_sound returns when the effect has been heard. The title tune
// (".SIF": one byte per step) is played in the background by a timer interrupt handler while the
// title sequence waits.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speaker.h"
#include "platform/types.h"

// Each effect is a run of entries ended by the terminator (1, 0, 0); a word 0 ends the table.
// Entry kinds, by their first word K:
//   1-1000  K, divisor, length                                 plain tone, repeated K times
//   1001    1001, count, mask, base, toggles, seed             toggled speaker, fixed half-period
//   1002    1002, count, centre, spread, length, sweeps, stride  divisor sweep around the centre
//   1003    1003, count, start, stop, offset, toggles, step    falling sweep of toggled speaker
//   1004    1004, count, start, stop, offset, toggles, step    rising sweep of toggled speaker
//   other   one word, skipped
// An entry whose second and third words are both 0 is the terminator, whatever its first word.
// clang-format off
inline constexpr u16 sound_table[] = {
    /*  1 */ 1002, 1, 1000, 500, 100, 1, 10,  1, 0, 0,
    /*  2 */ 1002, 1, 6000, 7000, 10, 1, 10,  1, 0, 0,
    /*  3 */ 1002, 5, 10, 800, 20, 3, 50,  1, 0, 0,
    /*  4 */ 1004, 1, 50, 1000, 5, 5, 175,  1, 0, 0,
    /*  5 */ 1004, 1, 10, 50, 5, 5, 1,  1, 0, 0,
    /*  6 */ 1, 2000, 2,  2, 3000, 2,  2, 4000, 2,  1, 5000, 2,  1, 7000, 2,  1, 10000, 2,  1, 0, 0,
    /*  7 */ 1004, 1, 50, 1000, 5, 5, 40,  1004, 1, 10, 2000, 10, 5, 50,  1, 0, 0,
    /*  8 */ 1004, 1, 500, 1000, 2, 2, 10,  1004, 1, 500, 1500, 2, 2, 20,
             1004, 1, 500, 2000, 2, 2, 40,  1, 0, 0,
    /*  9 */ 1003, 4, 500, 400, 300, 1, 1,  1, 0, 0,
    /* 10 */ 1002, 20, 100, 50, 1, 100, 40,  1, 0, 0,
    /* 11 */ 1002, 10, 10, 10, 10, 10, 10,  1002, 10, 30, 10, 10, 10, 10,
             1002, 10, 50, 10, 10, 10, 10,  1, 0, 0,
    /* 12 */ 1004, 1, 1400, 1800, 1, 5, 150,  1003, 1, 1200, 500, 1, 5, 20,  1, 0, 0,
    /* 13 */ 1001, 10, 200, 100, 1, 10,  1001, 10, 300, 100, 1, 10,  1001, 10, 400, 100, 1, 10,
             1001, 10, 500, 100, 1, 10,  1, 0, 0,
    /* 14 */ 1003, 1, 900, 875, 1, 8, 40,  1004, 1, 850, 900, 1, 8, 40,
             1003, 1, 900, 875, 1, 8, 40,  1004, 1, 850, 900, 1, 8, 40,
             1003, 1, 900, 875, 1, 8, 40,  1004, 1, 850, 900, 1, 8, 40,
             1004, 1, 900, 1300, 1, 8, 80,  1, 0, 0,
    /* 15 */ 20, 830, 1,  20, 680, 1,  20, 600, 1,  20, 830, 1,  20, 680, 1,  20, 600, 1,  1, 0, 0,
    /* 16 */ 30, 550, 1,  30, 450, 1,  30, 390, 1,  30, 500, 1,  30, 400, 1,  30, 340, 1,  1, 0, 0,
    /* 17 */ 1003, 40, 150, 20, 10, 2, 10,  1, 0, 0,
    /* 18 */ 1001, 5, 4000, 2000, 1, 1,  1, 0, 0,
    0,
};
// clang-format on
inline constexpr u16 sound_effect_count = 18;
inline constexpr u16 sound_repeat = 5;

// The game's sound setting (sound effects on); the settings menu toggles it.
extern s16 sound_on;

// Plays effect n (1-18) and returns when it has been heard; any other number plays nothing (but
// still opens and closes a sound section).
void play_sound(u16 n);
// play_sound (n) when sound_on is set, nothing otherwise. The game plays its effects through this.
void sound_effect(u16 n);

// --- Title music ---------------------------------------------------------------------------------
// Equal-tempered frequencies of octave 8 in Hz, from C up to B.
inline constexpr u16 note_frequencies[12] = {4186, 4435, 4699, 4978, 5274, 5588,
                                             5920, 6272, 6645, 7040, 7459, 7902};
inline constexpr u16 music_timer_divisor = 4095;  // about 291.4 interrupts per second
inline constexpr u16 rest_divisor = 14;           // silent in the speaker model

// Music state. The tune's bytes belong to the caller and must stay in place while it plays.
extern const u8* tune;
extern u32 tune_size;
extern u32 tune_position;
extern u8 tune_tempo;  // steps last this many timer interrupts (0 counts as 256)
extern u8 tune_countdown;
extern bool tune_playing;

// Timer divisor of note n (1-127): 1193182 / F[n mod 12] doubled (8 - n / 12) times in 16-bit
// arithmetic. Octaves 1-8 are meaningful; in octave 0 the doubling overflows.
u16 note_divisor(u8 n);
// The timer interrupt handler: one tune step every tune_tempo interrupts.
void music_step();
void start_music_timer();
void stop_music_timer();
// Number 0 stops the tune; 1-12 start the given bytes with the tempo's low byte; 13 or more do
// nothing.
void play_tune(u16 number, std::span<const u8> data, u16 tempo);
bool tune_finished();

// --- The .SIF tune format ------------------------------------------------------------------------
// One byte per step: 1-127 a note (octave n / 12, semitone n mod 12, 0 = C), 128-255 a rest, 0
// followed by a non-zero byte b plays b, and 0, 0 ends the tune. Reading past the data ends it too.

// Reads the step at position; false at the end of the tune. Advances position past the step.
bool next_tune_step(std::span<const u8> data, u32& position, u8& step);
// The bytes played, step by step, up to the end of the tune.
std::vector<u8> tune_steps(std::span<const u8> data);

// A readable note list: tokens separated by blanks, commas or new lines; ';', or '#' at the start
// of a token, begins a comment to the end of the line. A note is a letter A-G, an optional '#'
// (sharp) or 'b' (flat) and an octave 0-10 ("A4", "C#5", "Eb3"), or "n" and a note number 1-127
// ("n57"); "r" or "-" is a rest, "r" and a number 128-255 a rest with that byte. Any token may end
// in "*" and a count 1-65535: the step repeated. Produces the tune's bytes with the end mark 0, 0.
// False with a one-line message on bad input.
bool tune_from_text(std::string_view text, std::vector<u8>& bytes, std::string& error);
// The steps of a tune as such a note list (runs folded with "*"), 16 tokens to a line.
std::string tune_to_text(std::span<const u8> data);

// The title tune's file (on disk 2).
inline constexpr const char* title_tune_file = "TAVISGF.SIF";

// Loads a tune file through the DOS file layer, asking for current_disk while it cannot be opened
// (as the asset loaders do): its size from a seek to the end, the whole file read from the start,
// then four zero bytes after the data, so that the tune always ends. At most capacity - 4 bytes of
// the file are kept (with a message on standard error when it is longer). Returns the bytes stored
// (the file's part plus the 4 zeros), or -1 when the opened file cannot be read (with a message).
long load_tune_file(const char* name, u8* buffer, u32 capacity);

// --- Offline rendering (the sound tool and tests) ------------------------------------------------
// Effect n at the given sound cycles setting (the setting is restored afterwards), followed by
// tail_ns of the silent speaker so that the filter settles.
bool render_effect(u16 n, u32 cycles, u64 tail_ns, rendered_sound& result);
// A tune with the given tempo, played by the music timer until it ends or max_ns have passed, then
// tail_ns of silence. The data should end with its end mark.
bool render_tune(std::span<const u8> data, u16 tempo, u64 max_ns, u64 tail_ns,
                 rendered_sound& result);
// A 48 kHz mono 16-bit PCM WAV file holding the samples.
std::vector<u8> wav_file_bytes(std::span<const s16> samples);
