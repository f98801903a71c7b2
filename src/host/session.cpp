/*
 * Ties the program's input to virtual time, so that a session can be written to a text file and
 * played back from it. The clock hook on_time_moved drives the work: it advances the modelled
 * sound, waits for real time when paced, then releases input, either from the replay list or from
 * the live events that on_input has held in arrived. A released event passes through on_input,
 * which writes it to the recording, if one is open, and lets it into the queue. begin_session sets
 * the shared state before it installs the hooks; end_session writes the end line while the virtual
 * clock still runs, then undoes the setup.
 */
#include "host/session.h"

#include <SDL3/SDL.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/sdl_platform.h"
#include "platform/speaker.h"
#include "platform/timing.h"
#include "platform/video.h"

namespace {
// The session's own time starts here on the virtual clock.
constexpr u64 session_origin_ns = 1000000000ull;

bool active = false;
bool paced = false;
std::FILE* record_file = nullptr;
// Borrowed from the caller of begin_session, which must keep the recording alive and unchanged
// until end_session.
const session_recording* replay = nullptr;
// Index of the first replay input not yet released; it only moves forward, so no input is released
// twice.
size_t replay_next = 0;
bool end_quit_pushed = false;
u64 real_origin_ns = 0;
// Virtual time up to which the sound model has already run.
u64 modelled_until_ns = 0;
// Key presses and close requests that arrived while recording, held until the game's time moves.
std::vector<SDL_Event> arrived;
// Set while the session itself puts an event into the queue.
bool releasing = false;
// Session time that on_input stamps on the event being released; it means something only while
// releasing is set.
u64 release_at_ns = 0;
void (*input_feed)(u64 now_ns) = nullptr;

// Splits the time into whole ticks and a remainder, so the parser gets the exact nanosecond back.
// With a period of 14285714 ns, 20000000 becomes tick 1 and 5714286 ns. The key name follows a
// '#', so the parser skips it.
void write_input(const SDL_Event& event, u64 at_ns) {
    if (record_file == nullptr) return;
    const u64 tick = at_ns / frame_period_ns;
    const u64 into = at_ns % frame_period_ns;
    if (event.type == SDL_EVENT_QUIT) {
        std::fprintf(record_file, "%" PRIu64 " %" PRIu64 " quit\n", tick, into);
    } else {
        std::fprintf(record_file, "%" PRIu64 " %" PRIu64 " key %" PRId32 " %d %u  # %s\n", tick,
                     into, static_cast<s32>(event.key.key), static_cast<int>(event.key.scancode),
                     static_cast<unsigned>(event.key.mod), SDL_GetKeyName(event.key.key));
    }
    // Flushed after each entry, so a run that stops before end_session still leaves its inputs on
    // disk; replaying such a file ends by replay_tail_ns.
    std::fflush(record_file);
}

// Puts one event into the queue. The flag has to be up during the push, or on_input would hold the
// event again or, in a replay, refuse the key.
void release(SDL_Event event, u64 at_ns) {
    releasing = true;
    release_at_ns = at_ns;
    // The event carries SDL's real time, not session time; the session time goes only into the
    // recording.
    if (event.type == SDL_EVENT_KEY_DOWN) event.key.timestamp = SDL_GetTicksNS();
    SDL_PushEvent(&event);
    releasing = false;
}

// Zeroing the whole event first leaves the fields a recording does not hold, such as the repeat
// flag, at zero.
SDL_Event event_for(const session_input& input) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    if (input.quit) {
        event.type = SDL_EVENT_QUIT;
        return event;
    }
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.key = static_cast<SDL_Keycode>(input.key);
    event.key.scancode = static_cast<SDL_Scancode>(input.scancode);
    event.key.mod = input.mod;
    event.key.down = true;
    return event;
}

// Every key press and close request on its way into the queue.
bool SDLCALL on_input(SDL_Event* event) {
    if (releasing) {
        write_input(*event, release_at_ns);
        return true;
    }
    // During a replay only its own keys reach the game; a close request ends it at once.
    if (replay != nullptr) return event->type == SDL_EVENT_QUIT;
    // Held back here and released by on_time_moved, so a key is stamped with a moment of virtual
    // time that a replay can reproduce.
    arrived.push_back(*event);
    return false;
}

// Called whenever the game's time moves.
void on_time_moved(u64 now_ns) {
    // Guards the unsigned subtraction and keeps a stretch of sound from being modelled twice when
    // the time has not advanced.
    if (now_ns > modelled_until_ns) {
        run_modelled_device(now_ns - modelled_until_ns);
        modelled_until_ns = now_ns;
    }
    const u64 at = now_ns - session_origin_ns;
    if (paced) {
        // Held to the wall clock, which the game's time outruns while fast-forward is on.
        const u64 due = real_origin_ns + (clock_wall_ns() - session_origin_ns);
        const u64 real = SDL_GetTicksNS();
        if (real < due) SDL_DelayNS(due - real);
    }
    if (input_feed != nullptr) input_feed(now_ns);
    if (replay != nullptr) {
        // One move of the clock can pass several inputs, so all that are due go out in file order,
        // each with its own recorded time rather than the current one.
        while (replay_next < replay->inputs.size() && replay->inputs[replay_next].at_ns <= at) {
            release(event_for(replay->inputs[replay_next]), replay->inputs[replay_next].at_ns);
            ++replay_next;
        }
        // Without an end line, a last input at 25 s gives an end at 35 s; with no inputs at all
        // the end is at 10 s.
        u64 end = replay->end_ns;
        if (!replay->has_end) {
            end = (replay->inputs.empty() ? 0 : replay->inputs.back().at_ns) + replay_tail_ns;
        }
        // Waits until the last input has been released, and asks for the close only once, although
        // later moves of the clock still come here.
        if (!end_quit_pushed && replay_next == replay->inputs.size() && at >= end) {
            // The recorded session ended here; should the game still run, it is closed.
            end_quit_pushed = true;
            SDL_Event quit;
            std::memset(&quit, 0, sizeof quit);
            quit.type = SDL_EVENT_QUIT;
            release(quit, at);
        }
        return;
    }
    SDL_PumpEvents();
    std::vector<SDL_Event> due;
    // Taking the list before releasing leaves arrived empty, so an event that comes in during the
    // loop waits for the next move and cannot disturb the iteration.
    due.swap(arrived);
    for (const SDL_Event& event : due) release(event, at);
}

// Nineteen digits at most: the largest such number still fits in 64 bits, so the sum cannot
// overflow. Signs and empty words are refused.
bool parse_u64(std::string_view word, u64& value) {
    if (word.empty() || word.size() > 19) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<u64>(c - '0');
    }
    return true;
}

// The magnitude limit keeps the result within -2147483647 to 2147483647, so the later casts to s32
// lose nothing. A lone '-' fails as an empty number.
bool parse_s64(std::string_view word, std::int64_t& value) {
    const bool negative = !word.empty() && word[0] == '-';
    u64 magnitude = 0;
    if (!parse_u64(negative ? word.substr(1) : word, magnitude) || magnitude > 0x7FFFFFFF) {
        return false;
    }
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// The words are views into the line, valid only as long as its text. A carriage return counts as a
// blank, so files with CR LF line ends parse too.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') {
            ++end;
        }
        if (end > i) words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}
}  // namespace

bool parse_session_recording(std::string_view text, session_recording& recording,
                             std::string& error) {
    recording = session_recording{};
    error.clear();
    int line_number = 0;
    u64 last_ns = 0;
    while (!text.empty()) {
        ++line_number;
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        const auto words = split_words(line);
        if (words.empty()) continue;
        // Returns false so that a caller can set the message and leave in one statement.
        auto fail = [&](const char* why) {
            error = "recording line " + std::to_string(line_number) + ": " + why;
            return false;
        };
        // Checked after blank and comment lines are skipped, so those may still follow the end.
        if (recording.has_end) return fail("nothing may follow the end");
        // Carries no time and may stand anywhere before the end; a later line replaces an earlier
        // one, and without any the default of 240 stays.
        if (words[0] == "sound_cycles") {
            u64 cycles = 0;
            if (words.size() != 2 || !parse_u64(words[1], cycles) ||
                (cycles != 240 && cycles != 750 && cycles != 1510 && cycles != 3000)) {
                return fail("expected sound_cycles 240|750|1510|3000");
            }
            recording.sound_cycles = static_cast<u32>(cycles);
            continue;
        }
        u64 tick = 0;
        u64 into = 0;
        // The limits on tick and remainder keep the product below within 64 bits and give each
        // moment just one spelling.
        if (words.size() < 3 || !parse_u64(words[0], tick) || !parse_u64(words[1], into) ||
            into >= frame_period_ns || tick > 0xFFFFFFFFull) {
            return fail("expected <tick> <ns> key|quit|end");
        }
        const u64 at = tick * frame_period_ns + into;
        // Equal times are allowed: several keys can be released at the same move of the clock, and
        // their file order is kept.
        if (at < last_ns) return fail("goes back in time");
        last_ns = at;
        session_input input;
        input.at_ns = at;
        if (words[2] == "quit" && words.size() == 3) {
            input.quit = true;
        } else if (words[2] == "end" && words.size() == 3) {
            recording.has_end = true;
            recording.end_ns = at;
            continue;
        } else if (words[2] == "key") {
            std::int64_t key = 0;
            std::int64_t scancode = 0;
            u64 mod = 0;
            // The ranges are checked before the narrowing casts below, so a scancode stays inside
            // SDL's table and the modifiers fit in 16 bits.
            if (words.size() != 6 || !parse_s64(words[3], key) || !parse_s64(words[4], scancode) ||
                scancode < 0 || scancode >= SDL_SCANCODE_COUNT || !parse_u64(words[5], mod) ||
                mod > 0xFFFF) {
                return fail("expected key <keycode> <scancode> <mod>");
            }
            input.key = static_cast<s32>(key);
            input.scancode = static_cast<s32>(scancode);
            input.mod = static_cast<u16>(mod);
        } else {
            return fail("expected <tick> <ns> key|quit|end");
        }
        recording.inputs.push_back(input);
    }
    return true;
}

bool begin_session(const char* record_path, const session_recording* replay_from, bool pace,
                   void (*feed)(u64 now_ns)) {
    // Opened before any session state changes, so a failure leaves the program on its real clock
    // with no hooks installed.
    if (record_path != nullptr) {
        record_file = std::fopen(record_path, "w");
        if (record_file == nullptr) {
            std::fprintf(stderr, "Unable to write the recording '%s'.\n", record_path);
            return false;
        }
        std::fprintf(record_file,
                     "# Ironvale session: <tick of 1/70 s> <ns into it> key <keycode> <scancode> "
                     "<mod> | quit | end\nsound_cycles %u\n",
                     static_cast<unsigned>(sound_cycles));
        std::fflush(record_file);
    }
    active = true;
    paced = pace;
    input_feed = feed;
    replay = replay_from;
    replay_next = 0;
    end_quit_pushed = false;
    arrived.clear();
    releasing = false;
    real_origin_ns = SDL_GetTicksNS();
    modelled_until_ns = session_origin_ns;
    audio_model_output.store(pace ? audio_model_heard : audio_model_silent);
    if (pace && audio_stream != nullptr) {
        // The model queues each stretch of sound as the game's time reaches it; 50 ms of silence
        // ahead of it keep the device from running dry while the game computes.
        static const s16 lead[2400] = {};
        SDL_PutAudioStreamData(audio_stream, lead, sizeof lead);
    }
    // The clock must start at the origin before the hook is installed, since on_time_moved
    // subtracts the origin from the time it is given.
    clock_use_virtual(session_origin_ns);
    clock_set_advance_hook(on_time_moved);
    input_event_hook = on_input;
    return true;
}

void end_session() {
    // Makes the call harmless when no session was begun, as in an ordinary run, or when it has
    // already ended.
    if (!active) return;
    if (record_file != nullptr) {
        // Read while the virtual clock is still in use; after clock_use_real the difference would
        // not be session time.
        const u64 at = clock_now_ns() - session_origin_ns;
        std::fprintf(record_file, "%" PRIu64 " %" PRIu64 " end\n", at / frame_period_ns,
                     at % frame_period_ns);
        std::fclose(record_file);
        record_file = nullptr;
    }
    input_event_hook = nullptr;
    clock_set_advance_hook(nullptr);
    clock_use_real();
    audio_model_output.store(audio_model_off);
    replay = nullptr;
    input_feed = nullptr;
    arrived.clear();
    active = false;
}

bool session_active() {
    return active;
}
