#include "platform/sounds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/timing.h"

s16 sound_on = 1;

const u8* tune = nullptr;
u32 tune_size = 0;
u32 tune_position = 0;
u8 tune_tempo = 0;
u8 tune_countdown = 0;
bool tune_playing = false;

namespace {
constexpr size_t table_words = std::size(sound_table);

// Words past the end read as 0, so looking ahead from the last entries stays inside the table.
constexpr u16 table_word(size_t i) {
    return i < table_words ? sound_table[i] : 0;
}

// Words taken by an entry of kind k.
constexpr size_t entry_words(u16 k) {
    if (k <= 1000) return 3;
    if (k == 1001) return 6;
    if (k <= 1004) return 7;
    return 1;
}

// Must be tested before the kind: the usual terminator's first word, 1, would otherwise pass for a
// plain tone.
constexpr bool is_terminator(size_t i) {
    return table_word(i + 1) == 0 && table_word(i + 2) == 0;
}

// Every effect ends with its terminator before the table's end word, and no sweep has a step or
// stride of 0 (such a sweep would never end).
constexpr bool sound_table_well_formed() {
    size_t i = 0;
    u16 effects = 0;
    while (i < table_words && sound_table[i] != 0) {
        if (is_terminator(i)) {
            ++effects;
            i += 3;
            continue;
        }
        const u16 k = sound_table[i];
        if (k >= 1002 && k <= 1004 && table_word(i + 6) == 0) return false;
        i += entry_words(k);
    }
    // The walk has to land exactly on the final 0. A missing or extra word in an entry can shift
    // the walk, and the build then stops here.
    return i == table_words - 1 && effects == sound_effect_count;
}
static_assert(sound_table_well_formed());

// One tone: the divisor (a zero divisor leaves the speaker as it is), then 50 x sound_repeat x
// length passes of the long loop.
void play_tone(u16 divisor, u16 length) {
    if (divisor != 0) speaker_tone(divisor);
    // With sound_repeat at 5, a length of 2 gives 50 x 5 x 2 = 500 passes.
    const u32 passes = 50u * sound_repeat * length;
    for (u32 i = 0; i < passes; ++i) loop_delay(false);
}

// The speaker data bit switched by hand with a fixed half-period: the seed never changes, so the
// tone loop count is the same every time.
void play_toggled(u16 mask, u16 base, u16 toggles, u16 seed) {
    speaker_off();
    for (u32 t = 0; t < toggles; ++t) {
        const u16 v = speaker_toggle(seed);
        // The half-period is made of sound_repeat equal delays, all using the value from the one
        // toggle.
        for (u16 r = 0; r < sound_repeat; ++r) tone_delay(v, mask, base);
    }
}

// The divisor sweeps from centre - spread towards centre + spread in steps of stride (16-bit
// divisors, so a sweep may pass through 0, which is 65536).
void play_sweep(u16 centre, u16 spread, u16 length, u16 sweeps, u16 stride) {
    reset_speaker_phase();
    // Signed 16-bit on purpose of the test below: a spread of 0, or one from 16384 to 32767, plays
    // nothing. Effect 1 (centre 1000, spread 500, stride 10) has width 1000, so its divisors run
    // from 500 to 1490; the upper end itself is not reached.
    const auto width = static_cast<s16>(static_cast<u16>(spread * 2));
    if (width <= 0) return;
    const u32 passes = static_cast<u32>(length) * sound_repeat;
    for (u32 n = 0; n < sweeps; ++n) {
        for (s32 offset = 0; offset < width; offset += stride) {
            speaker_tone(static_cast<u16>(centre - spread + offset));
            for (u32 i = 0; i < passes; ++i) loop_delay(true);
        }
    }
}

// The toggled speaker with a half-period that falls or rises with x; nothing when start is already
// past stop.
void play_toggled_sweep(bool rising, u16 start, u16 stop, u16 offset, u16 toggles, u16 step) {
    // x is 32 bits wide, so a falling sweep can step below 0 and still end instead of wrapping.
    // Effect 4 rises from 50 in steps of 175 and plays x = 50, 225, 400, 575, 750 and 925; the
    // stop value 1000 is exclusive.
    for (s32 x = start; rising ? x < stop : x > stop; x += rising ? step : -step) {
        speaker_off();
        const auto mask = static_cast<u16>(x);
        const auto base = static_cast<u16>(x - offset);
        for (u32 t = 0; t < toggles; ++t) {
            const u16 v = speaker_toggle(1000);
            for (u16 r = 0; r < sound_repeat; ++r) tone_delay(v, mask, base);
        }
    }
}

// Plays the entry at i and returns the index of the next one.
size_t play_entry(size_t i) {
    const u16 k = table_word(i);
    const auto w = [i](size_t j) { return table_word(i + j); };
    if (k > 1004) return i + 1;  // unknown kind: skipped
    reset_speaker_phase();
    if (k <= 1000) {
        // For plain tones the kind word is itself the repeat count: 20, 830, 1 plays divisor 830
        // twenty times.
        for (u16 r = 0; r < k; ++r) play_tone(w(1), w(2));
    } else if (k == 1001) {
        for (u16 c = 0; c < w(1); ++c) play_toggled(w(2), w(3), w(4), w(5));
    } else if (k == 1002) {
        for (u16 c = 0; c < w(1); ++c) play_sweep(w(2), w(3), w(4), w(5), w(6));
    } else {
        for (u16 c = 0; c < w(1); ++c) play_toggled_sweep(k == 1004, w(2), w(3), w(4), w(5), w(6));
    }
    speaker_off();
    return i + entry_words(k);
}

// Index of the first entry of effect n, or table_words when there is no such effect.
size_t find_effect(u16 n) {
    const auto wanted = static_cast<u16>(n - 1);  // effect 0 wraps and is never found
    size_t i = 0;
    u16 counted = 0;
    while (counted < wanted) {
        if (i >= table_words || sound_table[i] == 0) return table_words;
        if (is_terminator(i)) {
            ++counted;
            i += 3;
        } else {
            i += entry_words(sound_table[i]);
        }
    }
    return i;
}

const char* const note_names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                    "F#", "G",  "G#", "A",  "A#", "B"};

bool parse_number(std::string_view text, u32 low, u32 high, u32& value) {
    // Five digits keep v at 99999 or less, so it cannot overflow. Leading zeros count as digits,
    // and value is left alone on failure.
    if (text.empty() || text.size() > 5) return false;
    u32 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<u32>(c - '0');
    }
    if (v < low || v > high) return false;
    value = v;
    return true;
}

bool parse_step(std::string_view token, u8& step) {
    if (token.empty()) return false;
    u32 value = 0;
    const char first = token[0];
    if (token == "-" || token == "r" || token == "R") {
        step = 128;
        return true;
    }
    if (first == 'r' || first == 'R') {
        if (!parse_number(token.substr(1), 128, 255, value)) return false;
        step = static_cast<u8>(value);
        return true;
    }
    if (first == 'n' || first == 'N') {
        if (!parse_number(token.substr(1), 1, 127, value)) return false;
        step = static_cast<u8>(value);
        return true;
    }
    static constexpr char letters[] = "CDEFGAB";
    static constexpr int semitones[] = {0, 2, 4, 5, 7, 9, 11};
    const char upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 32) : first;
    const char* found = std::strchr(letters, upper);
    // strchr also finds the string's closing zero, so a zero character needs its own test.
    if (upper == '\0' || found == nullptr) return false;
    int semitone = semitones[found - letters];
    size_t pos = 1;
    if (pos < token.size() && token[pos] == '#') {
        ++semitone;
        ++pos;
    } else if (pos < token.size() && token[pos] == 'b') {
        --semitone;
        ++pos;
    }
    if (!parse_number(token.substr(pos), 0, 10, value)) return false;
    // A4 is 4 x 12 + 9 = 57. Accidentals may cross the octave: Cb4 is 47, the same as B3. C0 would
    // be 0, which the tune format reserves, and G10 = 127 is the highest note.
    const int n = static_cast<int>(value) * 12 + semitone;
    if (n < 1 || n > 127) return false;
    step = static_cast<u8>(n);
    return true;
}

std::string step_text(u8 step) {
    if (step == 128) return "r";
    if (step > 128) return "r" + std::to_string(step);
    return std::string(note_names[step % 12]) + std::to_string(step / 12);
}
}  // namespace

// --- Effects -------------------------------------------------------------------------------------

void play_sound(u16 n) {
    begin_sound();
    // Effect 19 gives the index of the table's end word, while 0 and numbers above 19 give
    // table_words; the loop condition stops at once on either.
    size_t i = find_effect(n);
    while (i < table_words && sound_table[i] != 0 && !is_terminator(i)) i = play_entry(i);
    end_sound();
}

// Faithful [long-sound-effects]: the game waits while an effect plays, and its length follows the
// sound cycles setting: at the default 240 the longest effect holds the game up for almost a
// minute.
void sound_effect(u16 n) {
    if (sound_on != 0) play_sound(n);
}

// --- Music ---------------------------------------------------------------------------------------

u16 note_divisor(u8 n) {
    // For A4 (57): 1193182 / 7040 is cut to 169, then doubled four times to 2704. The cut comes
    // before the doubling, so its error grows with it. Notes above octave 8 are not halved and
    // sound like octave 8.
    auto divisor = static_cast<u16>(pit_clock_hz / note_frequencies[n % 12]);
    for (int octave = n / 12; octave < 8; ++octave) divisor = static_cast<u16>(divisor * 2);
    return divisor;
}

bool next_tune_step(std::span<const u8> data, u32& position, u8& step) {
    if (position >= data.size()) return false;
    u8 byte = data[position];
    if (byte == 0) {
        // A zero only introduces the next byte: 0, 60 plays 60 and moves on by two. At the end
        // position stays put, so further calls return false again.
        if (position + 1 >= data.size() || data[position + 1] == 0) return false;
        byte = data[position + 1];
        position += 2;
    } else {
        position += 1;
    }
    step = byte;
    return true;
}

std::vector<u8> tune_steps(std::span<const u8> data) {
    std::vector<u8> steps;
    u32 position = 0;
    u8 step = 0;
    while (next_tune_step(data, position, step)) steps.push_back(step);
    return steps;
}

void music_step() {
    if (!tune_playing) return;
    --tune_countdown;  // 8-bit: a tempo of 0 counts 256 interrupts
    if (tune_countdown != 0) return;
    tune_countdown = tune_tempo;
    u8 step = 0;
    if (!next_tune_step({tune, tune_size}, tune_position, step)) {
        // The callback stays installed after the end; the test at the top makes later interrupts
        // do nothing.
        tune_playing = false;
        speaker_off();
        return;
    }
    // A rest leaves the speaker enabled and changes only the divisor, so the next note needs
    // nothing but its own divisor.
    set_pit_divisor(step >= 128 ? rest_divisor : note_divisor(step));
}

void start_music_timer() {
    install_timer_callback(music_step, music_timer_divisor);
}

void stop_music_timer() {
    remove_timer_callback();
}

void play_tune(u16 number, std::span<const u8> data, u16 tempo) {
    if (number >= 13) return;
    speaker_enable(1);
    if (number == 0) {
        tune_playing = false;
        speaker_off();
        return;
    }
    tune = data.data();
    tune_size = static_cast<u32>(std::min<size_t>(data.size(), 0xFFFFFFFFu));
    tune_position = 0;
    // Only the low byte counts: 300 becomes 44, and 256 becomes 0, the slowest tempo.
    tune_tempo = static_cast<u8>(tempo);
    tune_countdown = 1;  // the first note sounds at the next interrupt
    tune_playing = true;
}

bool tune_finished() {
    return !tune_playing;
}

// --- The note list -------------------------------------------------------------------------------

bool tune_from_text(std::string_view text, std::vector<u8>& bytes, std::string& error) {
    // On an error bytes keeps the steps read so far, without an end mark.
    bytes.clear();
    int line = 1;
    size_t i = 0;
    const auto separator = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';';
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        // A '#' is a comment only here, at the start of a token; inside one it is not a separator,
        // so "C#5" stays whole.
        if (c == ';' || c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (separator(c)) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !separator(text[end])) ++end;
        const std::string_view token = text.substr(i, end - i);
        i = end;
        // Without a star, substr(0, npos) below takes the whole token and count stays 1. A second
        // star fails as a non-digit in the count.
        const size_t star = token.find('*');
        u8 step = 0;
        u32 count = 1;
        if (!parse_step(token.substr(0, star), step)) {
            error = "line " + std::to_string(line) + ": '" + std::string(token) +
                    "' is not a note (A-G, #/b, octave 0-10; n1-n127) or a rest (r, -, r128-r255)";
            return false;
        }
        if (star != std::string_view::npos &&
            !parse_number(token.substr(star + 1), 1, 65535, count)) {
            error = "line " + std::to_string(line) + ": '" + std::string(token) +
                    "' has a repeat count outside 1-65535";
            return false;
        }
        // parse_step never yields 0, so no step can be mistaken for the end mark added below.
        bytes.insert(bytes.end(), count, step);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return true;
}

std::string tune_to_text(std::span<const u8> data) {
    // Working on decoded steps drops the zero prefixes: 0, 60 comes out as C5. Runs are cut at
    // 65535, the largest count tune_from_text accepts, so the text reads back to the same steps.
    const std::vector<u8> steps = tune_steps(data);
    std::string text;
    int on_line = 0;
    for (size_t i = 0; i < steps.size();) {
        size_t run = 1;
        while (i + run < steps.size() && steps[i + run] == steps[i] && run < 65535) ++run;
        text += step_text(steps[i]);
        if (run > 1) text += "*" + std::to_string(run);
        i += run;
        if (++on_line == 16) {
            text += '\n';
            on_line = 0;
        } else if (i < steps.size()) {
            text += ' ';
        }
    }
    if (on_line != 0) text += '\n';
    return text;
}

// --- Loading the tune ----------------------------------------------------------------------------

long load_tune_file(const char* name, u8* buffer, u32 capacity) {
    // Below 4 bytes the subtraction for room would wrap around.
    if (name == nullptr || buffer == nullptr || capacity < 4) return -1;
    // Open as the asset loaders do: ask for the disk until the file is there.
    u16 handle = dos_open(name, open_read_only);
    while (handle == dos_failure) {
        prompt_insert_disk(current_disk);
        handle = dos_open(name, open_read_only);
    }
    const u32 size = dos_seek(handle, 0, 0, 2);
    if (size == dos_seek_failure || dos_seek(handle, 0, 0, 0) != 0) {
        dos_close(handle);
        std::fprintf(stderr, "%s: cannot find the size of the tune file\n", name);
        return -1;
    }
    const u32 room = capacity - 4;
    const u32 wanted = std::min(size, room);
    u32 stored = 0;
    while (stored < wanted) {
        // The read count is 16 bits wide, so the file comes in pieces: 70000 bytes take reads of
        // 32768, 32768 and 4464 if none falls short.
        const auto count = static_cast<u16>(std::min<u32>(wanted - stored, 0x8000));
        const u16 got = dos_read(handle, buffer + stored, count);
        if (got == dos_failure) {
            dos_close(handle);
            std::fprintf(stderr, "%s: read error in the tune file\n", name);
            return -1;
        }
        if (got == 0) break;  // the file shrank meanwhile
        stored += got;
    }
    dos_close(handle);
    // Mended [tune-bounds]: a tune longer than the buffer is cut, and an end mark after the bytes
    // read ends every tune, so damaged data is never read or played past the buffer.
    if (size > room) {
        std::fprintf(stderr,
                     "%s: tune of %u bytes is longer than %u; only the first %u are played\n", name,
                     size, room, room);
    }
    // Fits because stored never exceeds capacity - 4.
    std::memset(buffer + stored, 0, 4);  // end mark, so that the tune always ends
    return static_cast<long>(stored + 4);
}

// --- Offline rendering ---------------------------------------------------------------------------

bool render_effect(u16 n, u32 cycles, u64 tail_ns, rendered_sound& result) {
    const u32 saved_cycles = sound_cycles;
    set_sound_cycles(cycles);
    const bool ok = render_offline([n] { play_sound(n); }, tail_ns, result);
    // Restored whether or not the rendering succeeded.
    set_sound_cycles(saved_cycles);
    return ok;
}

bool render_tune(std::span<const u8> data, u16 tempo, u64 max_ns, u64 tail_ns,
                 rendered_sound& result) {
    return render_offline(
        [&] {
            start_music_timer();
            play_tune(1, data, tempo);
            const u64 start = clock_now_ns();
            // Service the timer exactly when each interrupt is due, as the title loop does.
            while (!tune_finished()) {
                run_timer_callbacks();
                const u64 elapsed = clock_now_ns() - start;
                // Leaving here before the sleep keeps max_ns - elapsed from going below zero in
                // unsigned arithmetic.
                if (tune_finished() || elapsed >= max_ns) break;
                audio_sleep_ns(std::min(timer_ns_until_due(), max_ns - elapsed));
            }
            // Needed when the time limit ended the loop: the tune would still be marked as playing
            // and the speaker left on.
            play_tune(0, {}, 0);
            stop_music_timer();
        },
        tail_ns, result);
}

std::vector<u8> wav_file_bytes(std::span<const s16> samples) {
    const auto data_bytes = static_cast<u32>(samples.size() * 2);
    std::vector<u8> bytes(44 + static_cast<size_t>(data_bytes));
    size_t at = 0;
    const auto put = [&bytes, &at](u32 v, int size) {
        // Writes the low byte first whatever the host's byte order, as WAV requires.
        for (int i = 0; i < size; ++i) bytes[at++] = static_cast<u8>(v >> (8 * i));
    };
    const auto put_tag = [&bytes, &at](const char* tag) {
        for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<u8>(tag[i]);
    };
    put_tag("RIFF");
    // The RIFF size leaves out its own 8-byte start: 44 - 8 = 36, plus the samples.
    put(36 + data_bytes, 4);
    put_tag("WAVE");
    put_tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(audio_rate_hz, 4);
    put(audio_rate_hz * 2, 4);  // bytes per second
    put(2, 2);                  // bytes per frame
    put(16, 2);                 // bits per sample
    put_tag("data");
    put(data_bytes, 4);
    for (s16 s : samples) put(static_cast<u16>(s), 2);
    return bytes;
}
