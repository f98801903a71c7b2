/*
 * Plays a recorded list of key presses into the game on the clock and collects one screen hash for
 * every tick that passes. Text is first parsed into events in time order; a replay then resets the
 * game, installs a clock hook and runs the entry function under the recovery point. While the game
 * waits, the hook logs hashes, pushes the events that are due and finally ends a run that goes on
 * too long. The hook and the replay share one file-wide state record, so only one replay can run
 * at a time. The rest prepares a temporary copy of the game's data files and computes a digest
 * over them.
 */
#include "support/replay.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "assets/cmp.h"
#include "buildings/script_format.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "flow/startup.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Parsing.

struct named_key {
    const char* name;
    SDL_Keycode key;
    SDL_Scancode scancode;
};
// Names are compared with the lower-cased word from the recording, so an entry here has to be in
// lower case to be found.
constexpr named_key named_keys[] = {
    {"up", SDLK_UP, SDL_SCANCODE_UP},
    {"down", SDLK_DOWN, SDL_SCANCODE_DOWN},
    {"left", SDLK_LEFT, SDL_SCANCODE_LEFT},
    {"right", SDLK_RIGHT, SDL_SCANCODE_RIGHT},
    {"home", SDLK_HOME, SDL_SCANCODE_HOME},
    {"end", SDLK_END, SDL_SCANCODE_END},
    {"pageup", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP},
    {"pagedown", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    {"enter", SDLK_RETURN, SDL_SCANCODE_RETURN},
    {"space", SDLK_SPACE, SDL_SCANCODE_SPACE},
    {"escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
    {"tab", SDLK_TAB, SDL_SCANCODE_TAB},
    {"backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE},
};

// The unshifted key of a shifted US symbol.
constexpr char shifted_symbols[] = "!@#$%^&*()_+{}:\"?><~|";
// Matched to shifted_symbols by position, so both strings must keep the same length and order: '%'
// is at index 4 there, and index 4 here is '5'.
constexpr char plain_symbols[] = "1234567890-=[];'/.,`\\";

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A key press for a single printable character, as a US keyboard gives it.
bool char_key(char c, replay_event& e) {
    // Space is 32 and falls outside this range; a recording writes it as the word "space". The
    // check also keeps a zero byte away from strchr below, which would match the string's
    // terminator.
    if (c < 33 || c > 126) return false;
    SDL_Keymod mod = SDL_KMOD_NONE;
    char base = c;
    if (c >= 'A' && c <= 'Z') {
        base = static_cast<char>(c - 'A' + 'a');
        mod = SDL_KMOD_LSHIFT;
    } else if (const char* p = std::strchr(shifted_symbols, c)) {
        base = plain_symbols[p - shifted_symbols];
        mod = SDL_KMOD_LSHIFT;
    }
    // SDL's key codes for printable characters are the unshifted characters themselves. For 'Q'
    // the key is 'q' with left Shift held, and the scan code is 16 places after SDL_SCANCODE_A.
    e.key = static_cast<SDL_Keycode>(static_cast<unsigned char>(base));
    e.mod = mod;
    if (base >= 'a' && base <= 'z') {
        e.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (base - 'a'));
    } else if (base >= '1' && base <= '9') {
        e.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (base - '1'));
    } else if (base == '0') {
        // In SDL's scan codes 0 comes after 9, not before 1, so it cannot share the sum used for
        // the other digits.
        e.scancode = SDL_SCANCODE_0;
    } else {
        e.scancode = SDL_SCANCODE_UNKNOWN;
    }
    return true;
}

bool parse_number(std::string_view s, u32& out) {
    // Nine digits give at most 999999999, which fits in 32 bits, so the sum below cannot overflow.
    // A sign or a blank is refused, and out keeps its old value on failure.
    if (s.empty() || s.size() > 9) return false;
    u32 v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<u32>(c - '0');
    }
    out = v;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The replay's clock hook: events due, and the screen hash of every tick that passed.

struct replay_state {
    // Borrowed from the caller of replay_session, like on_tick and hashes; these pointers hold
    // only while that call runs.
    const std::vector<replay_event>* events = nullptr;
    std::size_t next_event = 0;
    u64 start_ns = 0;
    u32 ticks_logged = 0;
    u32 max_ticks = 0;
    bool quit_sent = false;
    bool forced_end = false;
    const std::function<void(u32)>* on_tick = nullptr;
    std::vector<u64>* hashes = nullptr;
    std::FILE* log = nullptr;
};
// The hook is given nothing but the time, so it finds the running replay through this record.
replay_state state;
constexpr u32 forced_end_ticks = 700;

void push_event(const replay_event& e) {
    SDL_Event event;
    // Fields that are not set below must read as zero. SDL_PushEvent copies the event into its
    // queue, so a local variable is enough.
    std::memset(&event, 0, sizeof event);
    if (e.quit) {
        event.type = SDL_EVENT_QUIT;
    } else {
        event.type = SDL_EVENT_KEY_DOWN;
        event.key.timestamp = clock_now_ns();
        event.key.key = e.key;
        event.key.scancode = e.scancode;
        event.key.mod = e.mod;
        event.key.down = true;
    }
    SDL_PushEvent(&event);
}

void on_clock_advance(u64 now_ns) {
    // Both are unsigned, so the clock must never stand before start_ns while the hook is
    // installed.
    const u64 elapsed = now_ns - state.start_ns;
    const auto tick_now = static_cast<u32>(elapsed / frame_period_ns);
    // Every tick boundary that the clock passed: the screen as it stood meanwhile.
    if (tick_now > state.ticks_logged) {
        // One hash serves all the ticks passed in this step, since the game drew nothing in
        // between. If the clock goes from tick 3 to tick 6, the same value is stored for 4, 5 and
        // 6. Entry i of the list therefore belongs to tick i + 1.
        const u64 hash = screen_page_hash();
        while (state.ticks_logged < tick_now) {
            ++state.ticks_logged;
            state.hashes->push_back(hash);
            if (state.log != nullptr) {
                std::fprintf(state.log, "%u %016llx\n", state.ticks_logged,
                             static_cast<unsigned long long>(hash));
            }
            // The pointer itself must be set, but the function it points to may be empty, which
            // means that nobody wants to be told.
            if (*state.on_tick) (*state.on_tick)(state.ticks_logged);
        }
    }
    const std::vector<replay_event>& events = *state.events;
    // Stops at the first event that is not yet due, so the events must be in rising order of
    // ticks. Events for the same tick are pushed together, in list order.
    while (state.next_event < events.size() &&
           now_ns >= state.start_ns + events[state.next_event].tick * frame_period_ns) {
        push_event(events[state.next_event++]);
    }
    // Comes after the recorded events, so keys due at the limit are queued ahead of the close
    // request. The flag keeps the request from being pushed again on each later advance.
    if (!state.quit_sent && tick_now >= state.max_ticks) {
        state.quit_sent = true;
        replay_event quit;
        quit.quit = true;
        push_event(quit);
    }
    // A game that did not take the close request within ten seconds is ended here.
    if (tick_now >= state.max_ticks + forced_end_ticks && recovery_armed) {
        // Set before the jump, because control leaves this function there.
        state.forced_end = true;
        jump_to_recovery();
    }
}

}  // namespace

// Reads one event per line as a tick and a key, with optional repeats. On failure error names the
// line, and events still holds what was read before it, so the list is of use only when the result
// is true.
bool parse_recording(std::string_view text, std::vector<replay_event>& events, std::string& error) {
    events.clear();
    u32 previous = 0;
    int line_number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        // A '#' starts a comment wherever it stands, even inside a word, so it cannot be written
        // as a key.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        // Split into words.
        std::vector<std::string_view> words;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            const std::size_t w = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            if (i > w) words.push_back(line.substr(w, i - w));
        }
        if (words.empty()) continue;
        const std::string where = "recording line " + std::to_string(line_number) + ": ";
        if (words.size() != 2) {
            error = where + "expected a tick and a key";
            return false;
        }
        u32 tick = 0;
        std::string_view tick_word = words[0];
        const bool relative = tick_word.front() == '+';
        if (relative) tick_word.remove_prefix(1);
        if (!parse_number(tick_word, tick)) {
            error = where + "bad tick '" + std::string(words[0]) + "'";
            return false;
        }
        // A relative tick counts from the last press of the line before, repeats included. An
        // equal tick passes the check below, so several keys may share one tick.
        if (relative) tick += previous;
        if (tick < previous) {
            error = where + "tick " + std::to_string(tick) + " goes back in time";
            return false;
        }

        std::string_view key_word = words[1];
        u32 count = 1;
        u32 gap = 2;
        // The search starts at the second character, so that a leading '*' can be the key itself:
        // "**3" is the asterisk pressed three times. The slash is looked for only after the star,
        // which leaves '/' free as a key too.
        if (const std::size_t star = key_word.find('*', 1); star != std::string_view::npos) {
            std::string_view repeat = key_word.substr(star + 1);
            key_word = key_word.substr(0, star);
            if (const std::size_t slash = repeat.find('/'); slash != std::string_view::npos) {
                if (!parse_number(repeat.substr(slash + 1), gap) || gap == 0) {
                    error = where + "bad gap in '" + std::string(words[1]) + "'";
                    return false;
                }
                repeat = repeat.substr(0, slash);
            }
            if (!parse_number(repeat, count) || count == 0 || count > 10000) {
                error = where + "bad count in '" + std::string(words[1]) + "'";
                return false;
            }
        }

        replay_event e;
        const std::string name = lower(key_word);
        bool known = false;
        if (name == "quit") {
            e.quit = true;
            known = true;
        }
        for (const named_key& k : named_keys) {
            if (!known && name == k.name) {
                e.key = k.key;
                e.scancode = k.scancode;
                known = true;
            }
        }
        // Takes the word as written, not the lower-cased name, because 'A' and 'a' differ in
        // Shift. Named keys ignore case.
        if (!known && key_word.size() == 1) known = char_key(key_word[0], e);
        if (!known) {
            error = where + "unknown key '" + std::string(key_word) + "'";
            return false;
        }
        // With the last press at tick 100, "+10 a*3/5" gives presses at 110, 115 and 120, and the
        // next relative line counts from 120.
        for (u32 n = 0; n < count; ++n) {
            e.tick = tick + n * gap;
            events.push_back(e);
        }
        previous = tick + (count - 1) * gap;
    }
    return true;
}

u64 screen_page_hash() {
    // FNV-1a over 64-bit words of the four planes of page A000, then the palette registers.
    u64 h = 1469598103934665603ull;
    const u16 base = page_base(seg_a000);
    for (int j = 0; j < plane_count; ++j) {
        const u8* plane = video_planes[j] + base;
        for (int i = 0; i < page_bytes; i += 8) {
            u64 word = 0;
            // Copying avoids any alignment demand on the plane. The word takes the machine's byte
            // order, so hashes agree only between machines of the same order, and page_bytes must
            // be a multiple of 8 for the last read to stay inside the page.
            std::memcpy(&word, plane + i, 8);
            h = (h ^ word) * 1099511628211ull;
        }
    }
    for (const u8 value : palette_registers) h = (h ^ value) * 1099511628211ull;
    return h;
}

void reset_game_state() {
    // Video memory as a fresh program has it: the parts of the pages the game never paints over
    // (the strip right of the map view) would otherwise carry the last session's pixels.
    std::memset(video_planes, 0, sizeof video_planes);
    std::memset(&game_state, 0, sizeof game_state);
    party_x = 0;
    party_y = 0;
    town_map = 0;
    alt_map = 0;
    hero_alive = 1;
    game_won = 0;
    traitor_unmasked = 0;
    move_blocked = 0;
    movement_rate = 1;
    combat_speed = 2;
    tick_phase = 0;
    sound_on = 1;
    quit_requested = 0;
    waiting_for_key = 0;
    demo_mode = 0;
    display_kind = 0;
    current_disk = 1;
    random_state = {4, 3, 2};
    text_windows = initial_text_windows;
    current_window = {initial_text_windows[0], -1};
    menu_table = initial_menu_table;
    reset_battle_state();
    reset_world_map_state();
    loaded_tile_set = -1;
}

replay_result replay_session(void (*entry)(), const std::vector<replay_event>& events,
                             const replay_options& options) {
    replay_result result;
    // A game that returned switched to text mode, which closed the platform.
    if (!platform_is_open()) platform_start();
    reset_game_state();
    // Video memory as a fresh program has it: the screen page's bytes beyond the 200 rows are
    // hashed too, and what a replay before this one left there is no part of this one.
    std::memset(video_planes, 0, sizeof video_planes);
    std::memset(palette_registers, 0, sizeof palette_registers);
    // Starts from a blank record so that no counter or flag of an earlier replay remains. Tick 0
    // is the clock's present time, taken after the platform is open and the game is reset.
    state = replay_state{};
    state.events = &events;
    state.start_ns = clock_now_ns();
    state.max_ticks = options.max_ticks;
    state.on_tick = &options.on_tick;
    state.hashes = &result.hashes;
    // If the file cannot be opened, log stays null and the replay runs without a written log.
    if (!options.hash_log.empty()) state.log = std::fopen(options.hash_log.c_str(), "w");
    clock_set_advance_hook(on_clock_advance);
    // Returns both when the entry function ends by itself and when a quit unwinds it, so the
    // clean-up below is reached either way.
    result.status = run_with_recovery(entry);
    // The hook has to go before the record is cleared, because it follows the record's pointers
    // without checking them.
    clock_set_advance_hook(nullptr);
    if (state.log != nullptr) std::fclose(state.log);
    result.ticks = state.ticks_logged;
    result.forced_end = state.forced_end;
    state = replay_state{};
    // Keys that the game never read do not reach the next replay.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    return result;
}

// The order is part of the result: sample_world_digest mixes the files in this sequence, so moving
// or adding a name changes the digest.
std::vector<std::string> sample_world_files() {
    std::vector<std::string> names = {
        "KESTRIN.CMP",  "GFTITLE.CMP", "GFBORDER.CMP", "TINYLAND.CMP", "GOLMSHAP.CMP",
        "GFSTATS.CMP",  "ENDGOLM.CMP", "GEARFALL.ICN", "ANIMATE.ICN",  "DESTRUCT.ICN",
        "ELDERHAL.ICN", "MAP.ICN",     "TAVISGF.SIF",  "DEMOFILE",
    };
    for (int n = 1; n <= 15; ++n) names.push_back("MAP" + std::to_string(n) + ".MTP");
    for (int n = 0; n < 22; ++n) names.push_back("O" + std::to_string(n) + ".ANM");
    for (const char* name : building_files) names.emplace_back(name);
    return names;
}

sample_world_copy::sample_world_copy(const std::filesystem::path& built, const std::string& tag) {
    namespace fs = std::filesystem;
    // Kept before the directory changes, so that the destructor can go back. The process number in
    // the folder name keeps test programs that run side by side apart.
    previous_ = fs::current_path();
    path_ = fs::temp_directory_path() /
            ("ironvale_" + tag + "_" + std::to_string(static_cast<long>(::getpid())));
    fs::remove_all(path_);
    fs::create_directories(path_);
    for (const std::string& name : sample_world_files()) {
        std::error_code ec;
        fs::copy_file(built / name, path_ / name, ec);
        // A file that fails to copy does not stop the loop; the copy is only marked as incomplete.
        if (ec) complete_ = false;
    }
    fs::current_path(path_);
}

sample_world_copy::~sample_world_copy() {
    // Open handles may still point into the folder, so they are closed first. The process then
    // leaves the folder before it is deleted, and the error codes keep the destructor from
    // throwing.
    for (u16 h = 0; h < file_handle_count; ++h) dos_close(h);
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

u64 sample_world_digest(const std::filesystem::path& directory) {
    u64 h = 1469598103934665603ull;
    auto mix = [&h](u8 byte) { h = (h ^ byte) * 1099511628211ull; };
    for (const std::string& name : sample_world_files()) {
        for (char c : name) mix(static_cast<u8>(c));
        std::ifstream in(directory / name, std::ios::binary);
        for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
            mix(static_cast<u8>(*it));
        }
        // The zero byte marks the end of each file's data. A file that cannot be opened adds just
        // its name and this byte.
        mix(0);
    }
    return h;
}
