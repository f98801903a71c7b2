#include "platform/keyboard.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <filesystem>
#endif

#include "platform/clock.h"
#include "platform/recovery.h"
#include "platform/sdl_platform.h"
#include "platform/speaker.h"
#include "platform/video.h"

s16 demo_mode = 0;
u8 waiting_for_key = 0;
u32 empty_key_polls = 0;
u8 demo_keys[demo_keys_capacity];
u16 demo_position = 0;
u16 demo_length = 0;
s16 quit_requested = 0;
u64 last_key_read_ns = 0;
u8 reading_key = 0;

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
        // Mended [demo-runs-out]: the demo ran out before its 'P': it ends here, with the 'P' that
        // ends every demo. A 'P' confirms nothing, so a question open at this point does not take
        // its default answer (Enter there could walk the party through a door into a building).
        // Should something still be waiting for an answer after the 'P', it gets 'N' (No) and then
        // Enter, in turn, since a menu is left only by Enter: the demo ends whatever was open.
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
        // Mended [keys-without-code]: a press that gives no key code would make a waiting key that
        // never arrives.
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
        service_gamepads();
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
    reading_key = 1;
    const s16 key = demo_mode != 0 ? read_demo_key() : read_key_raw();
    reading_key = 0;
    last_key_read_ns = clock_now_ns();
    return key;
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
    service_gamepads();
    const bool waiting = clock_wait_event_ns(std::min<u64>(ns, gamepad_ns_until_due()));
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
            // The wait may also end early without a key (a gamepad in use is read every few
            // milliseconds): the ticks that passed are counted up to the next boundary and the
            // wait goes on.
            const bool woken = wait_for_key_ns(span);
            const u64 elapsed = clock_now_ns() - start;
            if (!woken && elapsed >= span) return n;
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

// ---- Gamepads ----

bool gamepads_enabled = true;

namespace {
struct open_pad {
    SDL_JoystickID id;
    SDL_Gamepad* pad;
};
std::vector<open_pad> pads;
std::vector<SDL_JoystickID> pads_to_open;
// Pads pulled out: closed, like those plugged in are opened, outside SDL's reading of the pads.
std::vector<SDL_JoystickID> pads_to_close;
bool gamepad_system = false;

// The eight directions, counter-clockwise from east, as the cursor keys that give them.
struct direction_key {
    SDL_Scancode scancode;
    SDL_Keycode key;
};
constexpr std::array<direction_key, 8> direction_keys{{
    {SDL_SCANCODE_RIGHT, SDLK_RIGHT},
    {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP},
    {SDL_SCANCODE_UP, SDLK_UP},
    {SDL_SCANCODE_HOME, SDLK_HOME},
    {SDL_SCANCODE_LEFT, SDLK_LEFT},
    {SDL_SCANCODE_END, SDLK_END},
    {SDL_SCANCODE_DOWN, SDLK_DOWN},
    {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN},
}};
constexpr int no_direction = -1;

// What the pads hold: the D-pad's four buttons (bits 0-3: up, down, left, right) and the left
// stick; the direction they give and when it repeats next (wall clock).
u8 dpad_held = 0;
int stick_x = 0;
int stick_y = 0;
int held_direction = no_direction;
u64 next_repeat_ns = 0;
u64 last_poll_ns = 0;
u64 last_activity_ns = 0;
u32 buttons_held = 0;  // bit per SDL gamepad button

int dpad_direction() {
    const int dy = ((dpad_held & 1) != 0 ? 1 : 0) - ((dpad_held & 2) != 0 ? 1 : 0);
    const int dx = ((dpad_held & 8) != 0 ? 1 : 0) - ((dpad_held & 4) != 0 ? 1 : 0);
    if (dx == 0 && dy == 0) return no_direction;
    // (dx, dy) with y upwards: east 0, north-east 1, north 2, ... south-east 7.
    constexpr int by_step[3][3] = {{5, 6, 7}, {4, no_direction, 0}, {3, 2, 1}};
    return by_step[dy + 1][dx + 1];
}

// The stick's direction: its angle in eighths of a turn, nothing inside the dead zone.
int stick_direction() {
    const long long x = stick_x;
    const long long y = -static_cast<long long>(stick_y);  // SDL's y grows downwards
    if (x * x + y * y < static_cast<long long>(gamepad_stick_dead_zone) * gamepad_stick_dead_zone) {
        return no_direction;
    }
    // Sector boundaries at 22.5 degrees: tan(22.5) = 0.41421; compare in integers.
    const long long ax = x < 0 ? -x : x;
    const long long ay = y < 0 ? -y : y;
    if (ay * 100000 <= ax * 41421) return x > 0 ? 0 : 4;  // east or west
    if (ax * 100000 <= ay * 41421) return y > 0 ? 2 : 6;  // north or south
    if (x > 0) return y > 0 ? 1 : 7;
    return y > 0 ? 3 : 5;
}

int pad_direction() {
    const int dpad = dpad_direction();
    return dpad != no_direction ? dpad : stick_direction();
}

void make_key_press(SDL_Event* event, SDL_Scancode scancode, SDL_Keycode key, bool repeat) {
    const Uint64 timestamp = event->common.timestamp;
    std::memset(event, 0, sizeof *event);
    event->type = SDL_EVENT_KEY_DOWN;
    event->key.timestamp = timestamp;
    event->key.scancode = scancode;
    event->key.key = key;
    event->key.down = true;
    event->key.repeat = repeat;
}

// Sends a key press of the direction (a repeat or not).
void push_direction_key(int direction, bool repeat) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    const direction_key& k = direction_keys[static_cast<size_t>(direction)];
    make_key_press(&event, k.scancode, k.key, repeat);
    SDL_PushEvent(&event);
}

int dpad_bit(Uint8 button) {
    switch (button) {
        case SDL_GAMEPAD_BUTTON_DPAD_UP:
            return 1;
        case SDL_GAMEPAD_BUTTON_DPAD_DOWN:
            return 2;
        case SDL_GAMEPAD_BUTTON_DPAD_LEFT:
            return 4;
        case SDL_GAMEPAD_BUTTON_DPAD_RIGHT:
            return 8;
        default:
            return 0;
    }
}

void forget_held() {
    dpad_held = 0;
    stick_x = stick_y = 0;
    held_direction = no_direction;
    buttons_held = 0;
}
}  // namespace

namespace {
// A still screen with a pad beside it should cost what it costs without one. SDL reads pads only
// when asked, and the pads' device files cannot be handed to SDL's wait; so a thread of ours
// sleeps in poll() on the device files SDL opened for them (Linux: the input layer's event files)
// and, when one has something to read, wakes the main thread with an event and waits until it has
// read the pads. Pads whose files are not found, or that are not read through such files (see
// pad_file_watched), are read every gamepad_poll_idle_ns instead; SDL's virtual pads change only
// when the program itself sets them and need neither.
struct pad_watch {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable serviced;
    std::vector<int> files;     // guarded by mutex
    bool stop = false;          // guarded
    bool wake_pending = false;  // guarded: woken, the pads not read since
    bool rescan = false;        // guarded: a file went away, look again
    int control = -1;           // eventfd: the file list changed, or stop
};
pad_watch watch;
Uint32 wake_event_type = 0;
bool files_watched = false;  // some device files are watched (main thread)
bool rescan_needed = false;  // the pads changed (main thread)

#if defined(__linux__)
void watch_loop() {
    for (;;) {
        std::vector<pollfd> polled;
        {
            std::unique_lock lock(watch.mutex);
            watch.serviced.wait(lock, [] { return watch.stop || !watch.wake_pending; });
            if (watch.stop) return;
            polled.push_back({watch.control, POLLIN, 0});
            for (const int fd : watch.files) polled.push_back({fd, POLLIN, 0});
        }
        if (poll(polled.data(), polled.size(), -1) < 0) continue;
        if ((polled[0].revents & POLLIN) != 0) {
            u64 count = 0;
            const ssize_t got = read(watch.control, &count, sizeof count);
            static_cast<void>(got);
            continue;
        }
        bool error = false;
        bool input = false;
        for (size_t i = 1; i < polled.size(); ++i) {
            if ((polled[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) error = true;
            if ((polled[i].revents & POLLIN) != 0) input = true;
        }
        if (!error && !input) continue;
        {
            std::lock_guard lock(watch.mutex);
            watch.wake_pending = true;
            if (error) watch.rescan = true;
        }
        SDL_Event event;
        std::memset(&event, 0, sizeof event);
        event.type = wake_event_type;
        SDL_PushEvent(&event);
        // At most one wake every 4 ms, however fast a pad reports.
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

// The device files of joysticks this process has open.
std::vector<int> pad_files() {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (error) continue;
        if (pad_file_watched(target)) {
            found.push_back(std::stoi(entry.path().filename().string()));
        }
    }
    return found;
}

void start_watch() {
    if (watch.thread.joinable()) return;
    watch.control = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (watch.control < 0) return;
    watch.stop = false;
    watch.wake_pending = false;
    watch.thread = std::thread(watch_loop);
}

void poke_watch() {
    const u64 one = 1;
    const ssize_t put = write(watch.control, &one, sizeof one);
    static_cast<void>(put);
}

void stop_watch() {
    if (!watch.thread.joinable()) return;
    {
        std::lock_guard lock(watch.mutex);
        watch.stop = true;
        watch.files.clear();
    }
    watch.serviced.notify_all();
    poke_watch();
    watch.thread.join();
    close(watch.control);
    watch.control = -1;
}

// Looks for the pads' device files again after pads came or went.
void update_watch() {
    bool any_real = false;
    for (const open_pad& p : pads) any_real = any_real || !SDL_IsJoystickVirtual(p.id);
    std::vector<int> files = any_real ? pad_files() : std::vector<int>{};
    files_watched = !files.empty();
    if (files_watched) start_watch();
    if (!watch.thread.joinable()) return;
    {
        std::lock_guard lock(watch.mutex);
        watch.files = std::move(files);
        watch.rescan = false;
    }
    poke_watch();
}
#else
void update_watch() {}
void stop_watch() {}
#endif

// After the pads were read: a wake is answered, and the watch follows the pads.
void pads_read() {
    // The wake has done its work; one still queued would only end the next wait at once.
    if (wake_event_type != 0) SDL_FlushEvent(wake_event_type);
    bool rescan = rescan_needed;
    rescan_needed = false;
    if (watch.thread.joinable()) {
        {
            std::lock_guard lock(watch.mutex);
            rescan = rescan || watch.rescan;
            watch.wake_pending = false;
        }
        watch.serviced.notify_all();
    }
    if (rescan) update_watch();
}

// Whether some open pad can change without the program hearing of it: a real pad whose device
// file is not watched.
bool pads_unwatched() {
    for (const open_pad& p : pads) {
        if (SDL_IsJoystickVirtual(p.id)) continue;
        const char* path = SDL_GetGamepadPath(p.pad);
        if (!files_watched || path == nullptr || !pad_file_watched(path)) return true;
    }
    return false;
}
}  // namespace

bool pad_file_watched(std::string_view path) {
    return path.starts_with("/dev/input/event");
}

bool watch_pad_files_for_test(const std::vector<int>& files) {
#if defined(__linux__)
    files_watched = !files.empty();
    start_watch();
    if (!watch.thread.joinable()) return false;
    {
        std::lock_guard lock(watch.mutex);
        watch.files = files;
    }
    poke_watch();
    return true;
#else
    static_cast<void>(files);
    return false;
#endif
}

void start_gamepads() {
    pads.clear();
    pads_to_open.clear();
    pads_to_close.clear();
    forget_held();
    gamepad_system = false;
    if (!gamepads_enabled) return;
    // The pads are read by service_gamepads at its own pace (see gamepad_poll_idle_ns).
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    // Set first: the start announces the pads already plugged in.
    gamepad_system = true;
    if (!SDL_InitSubSystem(SDL_INIT_GAMEPAD)) {
        gamepad_system = false;
        SDL_Log("Gamepads unavailable: %s", SDL_GetError());
        return;
    }
    last_activity_ns = 0;
    // Pads plugged in before the start are announced by SDL as added, like those plugged in later.
    last_poll_ns = clock_wall_ns();
    if (wake_event_type == 0) wake_event_type = SDL_RegisterEvents(1);
    files_watched = false;
    rescan_needed = false;
}

void stop_gamepads() {
    stop_watch();
    files_watched = false;
    for (const open_pad& p : pads) SDL_CloseGamepad(p.pad);
    pads.clear();
    pads_to_open.clear();
    pads_to_close.clear();
    forget_held();
    if (gamepad_system) SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
    gamepad_system = false;
}

int gamepads_open() {
    return static_cast<int>(pads.size());
}

bool gamepad_event(SDL_Event* event) {
    if (!gamepads_enabled || !gamepad_system) return false;
    switch (event->type) {
        case SDL_EVENT_GAMEPAD_ADDED: {
            // Opened outside SDL's event pump (service_gamepads), once (SDL may announce a pad
            // twice).
            const SDL_JoystickID id = event->gdevice.which;
            const bool known =
                std::find(pads_to_open.begin(), pads_to_open.end(), id) != pads_to_open.end() ||
                std::any_of(pads.begin(), pads.end(),
                            [id](const open_pad& p) { return p.id == id; });
            if (!known) pads_to_open.push_back(id);
            return false;
        }
        case SDL_EVENT_GAMEPAD_REMOVED: {
            // Closed outside SDL's event pump too (service_gamepads): SDL is still removing it.
            const SDL_JoystickID id = event->gdevice.which;
            pads_to_open.erase(std::remove(pads_to_open.begin(), pads_to_open.end(), id),
                               pads_to_open.end());
            if (std::find(pads_to_close.begin(), pads_to_close.end(), id) == pads_to_close.end()) {
                pads_to_close.push_back(id);
            }
            return false;
        }
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        case SDL_EVENT_GAMEPAD_BUTTON_UP: {
            const bool down = event->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN;
            const Uint8 button = event->gbutton.button;
            last_activity_ns = clock_wall_ns();
            if (button < 32) {
                buttons_held =
                    down ? (buttons_held | (1u << button)) : (buttons_held & ~(1u << button));
            }
            if (const int bit = dpad_bit(button); bit != 0) {
                // The direction is taken once all of a reading's changes are in (service_gamepads),
                // so that two buttons pressed together give their diagonal alone.
                dpad_held = static_cast<u8>(down ? (dpad_held | bit) : (dpad_held & ~bit));
                return false;
            }
            if (!down) return false;
            switch (button) {
                case SDL_GAMEPAD_BUTTON_SOUTH:
                    make_key_press(event, SDL_SCANCODE_RETURN, SDLK_RETURN, false);
                    return true;
                case SDL_GAMEPAD_BUTTON_EAST:
                    make_key_press(event, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
                    return true;
                case SDL_GAMEPAD_BUTTON_NORTH:
                    make_key_press(event, SDL_SCANCODE_Y, SDLK_Y, false);
                    return true;
                case SDL_GAMEPAD_BUTTON_WEST:
                    make_key_press(event, SDL_SCANCODE_N, SDLK_N, false);
                    return true;
                case SDL_GAMEPAD_BUTTON_START:
                    make_key_press(event, SDL_SCANCODE_SPACE, SDLK_SPACE, false);
                    return true;
                case SDL_GAMEPAD_BUTTON_BACK:
                    // The screenshot key: the event filter takes it, as it takes F12.
                    make_key_press(event, SDL_SCANCODE_F12, SDLK_F12, false);
                    return true;
                default:
                    return false;
            }
        }
        case SDL_EVENT_GAMEPAD_AXIS_MOTION:
            if (event->gaxis.axis == SDL_GAMEPAD_AXIS_LEFTX) {
                stick_x = event->gaxis.value;
            } else if (event->gaxis.axis == SDL_GAMEPAD_AXIS_LEFTY) {
                stick_y = event->gaxis.value;
            } else {
                return false;
            }
            if (stick_direction() != no_direction) last_activity_ns = clock_wall_ns();
            return false;  // as the D-pad: both axes of a reading are in before the direction
        default:
            // The joystick events beneath the gamepad events go on to SDL's own watch, which
            // makes the gamepad events of them; service_gamepads then drops them from the queue.
            return event->type < SDL_EVENT_GAMEPAD_AXIS_MOTION;
    }
}

void service_gamepads() {
    if (!gamepad_system) return;
    const u64 now = clock_wall_ns();
    last_poll_ns = now;
    SDL_UpdateJoysticks();
    SDL_FlushEvents(SDL_EVENT_JOYSTICK_AXIS_MOTION, SDL_EVENT_GAMEPAD_AXIS_MOTION - 1);
    for (const SDL_JoystickID id : pads_to_close) {
        const auto it =
            std::find_if(pads.begin(), pads.end(), [id](const open_pad& p) { return p.id == id; });
        if (it == pads.end()) continue;
        SDL_CloseGamepad(it->pad);
        pads.erase(it);
        rescan_needed = true;
    }
    if (!pads_to_close.empty()) forget_held();
    pads_to_close.clear();
    while (!pads_to_open.empty()) {
        const SDL_JoystickID id = pads_to_open.back();
        pads_to_open.pop_back();
        if (SDL_Gamepad* pad = SDL_OpenGamepad(id); pad != nullptr) {
            pads.push_back({id, pad});
            rescan_needed = true;
            const char* name = SDL_GetGamepadName(pad);
            SDL_Log("Gamepad connected: %s", name != nullptr ? name : "(unnamed)");
        } else {
            SDL_Log("Gamepad %u could not be opened: %s", static_cast<unsigned>(id),
                    SDL_GetError());
        }
    }
    pads_read();
    // A new direction is pressed at once; none, or the same one, gives nothing.
    if (const int direction = pad_direction(); direction != held_direction) {
        held_direction = direction;
        if (direction == no_direction) return;
        next_repeat_ns = now + gamepad_repeat_delay_ns;
        push_direction_key(direction, false);
        return;
    }
    if (held_direction == no_direction || now < next_repeat_ns) return;
    next_repeat_ns = now + gamepad_repeat_interval_ns;
    // Like a held key, but never queued behind a press the game has not taken yet.
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_KEY_DOWN, SDL_EVENT_KEY_DOWN) > 0) {
        return;
    }
    push_direction_key(held_direction, true);
}

unsigned long long gamepad_ns_until_due() {
    if (!gamepad_system || pads.empty()) return std::numeric_limits<u64>::max();
    const u64 now = clock_wall_ns();
    const bool active = held_direction != no_direction || buttons_held != 0 ||
                        (last_activity_ns != 0 && now - last_activity_ns < gamepad_active_for_ns);
    // Idle pads that are watched (or virtual) wake the game themselves.
    if (!active && !pads_unwatched()) return std::numeric_limits<u64>::max();
    u64 due = (active ? gamepad_poll_active_ns : gamepad_poll_idle_ns);
    due = now - last_poll_ns >= due ? 0 : due - (now - last_poll_ns);
    if (held_direction != no_direction)
        due = std::min(due, now >= next_repeat_ns ? 0 : next_repeat_ns - now);
    return due;
}
