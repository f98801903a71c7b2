#include "platform/keyboard.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/clock.h"
#include "platform/recovery.h"
#include "platform/speaker.h"
#include "platform/video.h"

s16 demo_mode = 0;
u8 waiting_for_key = 0;
u32 empty_key_polls = 0;
u8 demo_keys[demo_keys_capacity];
u16 demo_position = 0;
u16 demo_length = 0;
s16 quit_requested = 0;

namespace {
// A key read sleeps until an event comes or the timer or a frame is due (ns_until_service_due),
// but at most this long, so that anything missed is looked at again twice a second.
constexpr u64 key_wait_limit_ns = 500000000;
// On the virtual clock nothing wakes a wait early: a key that a test schedules for a later tick is
// queued only when time reaches it. There a key read looks again every 8 ms, as the key reads of
// the recorded sessions always have, so that replays see their keys at the same moments.
constexpr u64 key_wait_slice_virtual_ns = 8000000;

u64 key_wait_ns() {
    const u64 limit = clock_is_virtual() ? key_wait_slice_virtual_ns : key_wait_limit_ns;
    return std::min(ns_until_service_due(), limit);
}
// Marks a key press that gives no key code.
constexpr int no_key = 0x10000;

constexpr u8 demo_pause_byte = 'H';
constexpr u8 demo_end_byte = 'P';
constexpr u16 demo_pause_ticks = 30;
// Where the reads after the demo's end are (see read_demo_key): 0 none yet, then 1 and 2 in turn.
u8 reads_past_end = 0;

// Shift on a US keyboard: each character of the first string becomes the one at the same place in
// the second.
constexpr char unshifted_symbols[] = "1234567890-=[];'/.,`\\";
constexpr char shifted_symbols[] = "!@#$%^&*()_+{}:\"?><~|";
static_assert(sizeof unshifted_symbols == sizeof shifted_symbols);

// Keypad 1-9 and 0: the digit, or the cursor key printed on the key.
struct keypad_key {
    SDL_Scancode scancode;
    char digit;
    s16 cursor;
};
constexpr std::array<keypad_key, 10> keypad_keys{{
    {SDL_SCANCODE_KP_1, '1', key_end},
    {SDL_SCANCODE_KP_2, '2', key_down},
    {SDL_SCANCODE_KP_3, '3', key_page_down},
    {SDL_SCANCODE_KP_4, '4', key_left},
    {SDL_SCANCODE_KP_5, '5', key_centre},
    {SDL_SCANCODE_KP_6, '6', key_right},
    {SDL_SCANCODE_KP_7, '7', key_home},
    {SDL_SCANCODE_KP_8, '8', key_up},
    {SDL_SCANCODE_KP_9, '9', key_page_up},
    {SDL_SCANCODE_KP_0, '0', key_insert},
}};

struct cursor_key {
    SDL_Scancode scancode;
    s16 code;
};
constexpr std::array<cursor_key, 9> cursor_keys{{
    {SDL_SCANCODE_HOME, key_home},
    {SDL_SCANCODE_UP, key_up},
    {SDL_SCANCODE_PAGEUP, key_page_up},
    {SDL_SCANCODE_LEFT, key_left},
    {SDL_SCANCODE_RIGHT, key_right},
    {SDL_SCANCODE_END, key_end},
    {SDL_SCANCODE_DOWN, key_down},
    {SDL_SCANCODE_PAGEDOWN, key_page_down},
    {SDL_SCANCODE_KP_ENTER, key_enter},
}};

// The game's key code for a key press, or no_key when the press gives none.
int key_code_for(const SDL_KeyboardEvent& key) {
    const bool shift = (key.mod & SDL_KMOD_SHIFT) != 0;
    const bool caps = (key.mod & SDL_KMOD_CAPS) != 0;
    const bool num = (key.mod & SDL_KMOD_NUM) != 0;
    for (const keypad_key& k : keypad_keys) {
        if (k.scancode == key.scancode) return num != shift ? k.digit : k.cursor;
    }
    for (const cursor_key& k : cursor_keys) {
        if (k.scancode == key.scancode) return k.code;
    }
    const SDL_Keycode code = key.key;
    if (code >= 128) return no_key;
    if (code >= 'a' && code <= 'z') {
        return shift != caps ? static_cast<int>(code - 'a' + 'A') : static_cast<int>(code);
    }
    if (shift) {
        const void* found =
            std::memchr(unshifted_symbols, static_cast<int>(code), sizeof unshifted_symbols - 1);
        if (found != nullptr && code != 0) {
            return static_cast<u8>(
                shifted_symbols[static_cast<const char*>(found) - unshifted_symbols]);
        }
    }
    return static_cast<int>(code);
}

// Takes the next demo byte, playing the pauses before it; false when the demo has run out.
bool next_demo_byte(u8& byte) {
    for (;;) {
        if (demo_position >= demo_length || demo_position >= demo_keys_capacity) return false;
        byte = demo_keys[demo_position++];
        if (byte != demo_pause_byte) return true;
        wait_ticks(demo_pause_ticks);
    }
}

s16 read_demo_key() {
    u8 byte = 0;
    const bool have_byte = next_demo_byte(byte);
    // A real key ends the demo and is not seen by the game.
    if (key_waiting_raw() != 0) {
        quit_requested = 1;
        read_key_raw();
    }
    wait_ticks(1);
    if (!have_byte) {
        // The demo ran out before its 'P': it ends here, with the 'P' that ends every demo. A 'P'
        // confirms nothing, so a question open at this point does not take its default answer
        // (Enter there could walk the party through a door into a building). Should something
        // still be waiting for an answer after the 'P', it gets 'N' (No) and then Enter, in turn,
        // since a menu is left only by Enter: the demo ends whatever was open.
        const u8 past_end = reads_past_end;
        reads_past_end = past_end == 1 ? 2 : 1;
        quit_requested = 1;
        if (past_end == 0) return demo_end_byte;
        return past_end == 1 ? s16{'N'} : key_enter;
    }
    if (byte == demo_end_byte) quit_requested = 1;
    return static_cast<s16>(static_cast<s8>(byte));
}
}  // namespace

void start_demo_playback(u16 loaded) {
    demo_position = 0;
    reads_past_end = 0;
    // A new run has not ended yet, whatever ended the one before.
    quit_requested = 0;
    demo_length = loaded < demo_keys_capacity ? loaded : demo_keys_capacity;
}

u8 key_waiting_raw() {
    poll_quit();
    present_frame(false);
    run_timer_callbacks();
    pump_events();
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_EVENT_QUIT, SDL_EVENT_QUIT) > 0) return 255;
    while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_EVENT_KEY_DOWN, SDL_EVENT_KEY_DOWN) > 0) {
        if (key_code_for(event.key) != no_key) return 255;
        // A press that gives no key code would make a waiting key that never arrives.
        SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_EVENT_KEY_DOWN, SDL_EVENT_KEY_DOWN);
    }
    ++empty_key_polls;
    return 0;
}

s16 read_key_raw() {
    present_frame(true);
    waiting_for_key = 1;
    for (;;) {
        run_timer_callbacks();
        present_frame(false);
        pause_audio_when_quiet();
        if (!clock_wait_event_ns(key_wait_ns())) continue;
        SDL_Event event;
        if (!SDL_PollEvent(&event)) continue;
        if (event.type == SDL_EVENT_QUIT) {
            waiting_for_key = 0;
            if (recovery_armed) jump_to_recovery();
            return key_escape;
        }
        if (event.type == SDL_EVENT_KEY_DOWN) {
            const int code = key_code_for(event.key);
            if (code != no_key) {
                waiting_for_key = 0;
                return static_cast<s16>(code);
            }
        }
    }
}

s16 read_key() {
    if (demo_mode != 0) return read_demo_key();
    return read_key_raw();
}

bool key_available() {
    return key_waiting_raw() != 0 || demo_mode != 0;
}

void flush_keyboard() {
    if (demo_mode != 0) return;
    while (key_available()) read_key_raw();
}

void pause_and_flush() {
    wait_ticks(50);
    flush_keyboard();
}

bool wait_for_key_ns(u64 ns) {
    // The queue was filled by the last pump (key_waiting_raw); the wait pumps again itself.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_QUIT - 1);
    SDL_FlushEvents(SDL_EVENT_QUIT + 1, SDL_EVENT_KEY_DOWN - 1);
    SDL_FlushEvents(SDL_EVENT_KEY_DOWN + 1, SDL_EVENT_LAST);
    pause_audio_when_quiet();
    const bool waiting = clock_wait_event_ns(ns);
    events_pumped_by_wait();
    return waiting;
}

u16 wait_ticks_until_key(u16 n) {
    u16 waited = 0;
    while (waited < n) {
        const u16 left = static_cast<u16>(n - waited);
        // On the real clock, once the screen is presented and while nothing else is due (no timer
        // interrupt), the ticks left pass in one wait for a key instead of a wake-up each. A key
        // that comes in it still counts from the tick boundary after it, as in the tick by tick
        // loop, and one that comes in the last tick is left for the caller.
        if (!clock_is_virtual() && demo_mode == 0) {
            // What the tick's wait does before it sleeps.
            poll_quit();
            present_frame(false);
            run_timer_callbacks();
        }
        if (!clock_is_virtual() && demo_mode == 0 &&
            ns_until_service_due() == std::numeric_limits<u64>::max()) {
            const u64 start = clock_now_ns();
            const u64 span = static_cast<u64>(left) * frame_period_ns;
            if (!wait_for_key_ns(span)) return n;
            const u64 elapsed = clock_now_ns() - start;
            u64 ticks = (elapsed + frame_period_ns - 1) / frame_period_ns;
            ticks = std::clamp<u64>(ticks, 1, left);
            const u64 boundary = start + ticks * frame_period_ns;
            const u64 now = clock_now_ns();
            if (boundary > now) clock_sleep_ns(boundary - now);
            waited = static_cast<u16>(waited + ticks);
            if (waited < n && key_available()) return waited;
            continue;
        }
        wait_ticks(1);
        ++waited;
        if (waited < n && key_available()) return waited;
    }
    return waited;
}

// ---- The readable demo list ----

namespace {
struct named_key {
    const char* name;
    int code;
};
// The byte 'H' is the pause; the other names are keys.
constexpr std::array<named_key, 17> named_keys{{
    {"pause", demo_pause_byte},
    {"Up", key_up},
    {"Down", key_down},
    {"Left", key_left},
    {"Right", key_right},
    {"Home", key_home},
    {"End", key_end},
    {"PageUp", key_page_up},
    {"PageDown", key_page_down},
    {"Centre", key_centre},
    {"Insert", key_insert},
    {"Enter", key_enter},
    {"Space", key_space},
    {"Escape", key_escape},
    {"Tab", key_tab},
    {"Backspace", key_backspace},
    {"Delete", key_delete},
}};

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Parses a decimal number with an optional minus sign; false when it is not one or is too long.
bool parse_int(std::string_view s, int& value) {
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    if (!all_digits(s) || s.size() > 6) return false;
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    value = negative ? -v : v;
    return true;
}

// The byte for one key entry (without repeat count); false with a message when it is not one.
bool demo_byte_for(std::string_view token, u8& byte, std::string& why) {
    for (const named_key& k : named_keys) {
        if (same_name(token, k.name)) {
            byte = static_cast<u8>(k.code & 0xFF);
            return true;
        }
    }
    if (token.size() == 1) {
        const auto c = static_cast<u8>(token[0]);
        if (c == demo_pause_byte) {
            why = "the key H cannot be recorded: its byte is the pause";
            return false;
        }
        if (c < 33 || c > 126) {
            why = "not a printable key";
            return false;
        }
        byte = c;
        return true;
    }
    if (token[0] == '#') {
        int code = 0;
        if (!parse_int(token.substr(1), code) || code < -128 || code > 255) {
            why = "key code must be a number from -128 to 255";
            return false;
        }
        byte = static_cast<u8>(code & 0xFF);
        if (byte == demo_pause_byte) {
            why = "the key code 72 cannot be recorded: its byte is the pause";
            return false;
        }
        return true;
    }
    why = "unknown key name";
    return false;
}

std::string demo_token_for(u8 byte) {
    const auto code = static_cast<int>(static_cast<s8>(byte));
    for (const named_key& k : named_keys) {
        if (static_cast<u8>(k.code & 0xFF) == byte) return k.name;
    }
    if (code >= 33 && code <= 126) return std::string(1, static_cast<char>(code));
    return "#" + std::to_string(code);
}
}  // namespace

bool encode_demo(std::string_view text, std::vector<u8>& bytes, std::string& error) {
    bytes.clear();
    error.clear();
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (is_blank(c)) {
            if (c == '\n') ++line;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !is_blank(text[end])) ++end;
        std::string_view token = text.substr(i, end - i);
        i = end;
        if (token.size() >= 2 && token[0] == '/' && token[1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        // key*n repeats the key; a lone '*' or a token like "*3" is the key '*' or an error.
        int count = 1;
        const std::size_t star = token.rfind('*');
        if (star != std::string_view::npos && star >= 1 && all_digits(token.substr(star + 1))) {
            if (!parse_int(token.substr(star + 1), count) || count < 1 ||
                count > demo_keys_capacity) {
                error = "demo line " + std::to_string(line) + ": repeat count of '" +
                        std::string(token) + "' must be from 1 to 1023";
                return false;
            }
            token = token.substr(0, star);
        }
        u8 byte = 0;
        std::string why;
        if (!demo_byte_for(token, byte, why)) {
            error = "demo line " + std::to_string(line) + ": '" + std::string(token) + "': " + why;
            return false;
        }
        if (bytes.size() + static_cast<std::size_t>(count) > demo_keys_capacity) {
            error = "demo line " + std::to_string(line) +
                    ": the demo is longer than the 1023 bytes that are played";
            return false;
        }
        bytes.insert(bytes.end(), static_cast<std::size_t>(count), byte);
    }
    return true;
}

std::string decode_demo(const u8* bytes, std::size_t count) {
    std::string text;
    int on_line = 0;
    for (std::size_t i = 0; i < count;) {
        std::size_t run = 1;
        while (i + run < count && bytes[i + run] == bytes[i]) ++run;
        std::string token = demo_token_for(bytes[i]);
        if (run > 1) token += "*" + std::to_string(run);
        text += on_line == 0 ? "" : " ";
        text += token;
        if (++on_line == 16) {
            text += "\n";
            on_line = 0;
        }
        i += run;
    }
    if (on_line != 0) text += "\n";
    return text;
}
