/*
 * Runs the platform without a real screen or sound device and on a virtual clock, so that tests
 * control both time and input. harness_start must come first: it sets the clock, installs the hook
 * that delivers scheduled events, and opens the platform. Input is either pushed into SDL's queue
 * at once or kept in a schedule until the virtual clock reaches its due time. Captures read the
 * visible page both as colour numbers and as converted pixels, for comparing, hashing or saving as
 * PNG.
 */
#include "support/harness.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/video.h"
#include "png_io.h"
#include "ui/text.h"

namespace {
// The virtual clock's starting time, and the zero point from which harness_ticks counts.
constexpr u64 harness_start_ns = 1000000000ull;

struct scheduled_event {
    u64 due_ns;
    SDL_Event event;
};
std::vector<scheduled_event> schedule;

// Builds a key press only; no matching release is made. Clearing the whole event first leaves the
// fields not set here at zero.
SDL_Event key_event(SDL_Keycode key, SDL_Scancode scancode, SDL_Keymod mod, bool repeat) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.timestamp = clock_now_ns();
    event.key.key = key;
    event.key.scancode = scancode;
    event.key.mod = mod;
    event.key.down = true;
    event.key.repeat = repeat;
    return event;
}

SDL_Event char_event(char c) {
    if (c >= 'a' && c <= 'z') {
        return key_event(static_cast<SDL_Keycode>(c),
                         static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a')), SDL_KMOD_NONE,
                         false);
    }
    if (c >= 'A' && c <= 'Z') {
        // SDL names letter keys by their lower-case character, so a capital is the same key with
        // Shift: 'C' becomes key 'c', scancode A + 2, left Shift held.
        return key_event(static_cast<SDL_Keycode>(c - 'A' + 'a'),
                         static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'A')), SDL_KMOD_LSHIFT,
                         false);
    }
    if (c >= '1' && c <= '9') {
        return key_event(static_cast<SDL_Keycode>(c),
                         static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1')), SDL_KMOD_NONE,
                         false);
    }
    switch (c) {
        // Zero needs its own case because SDL places its scancode after 9, not before 1.
        case '0':
            return key_event(SDLK_0, SDL_SCANCODE_0, SDL_KMOD_NONE, false);
        case ' ':
            return key_event(SDLK_SPACE, SDL_SCANCODE_SPACE, SDL_KMOD_NONE, false);
        case '\r':
            return key_event(SDLK_RETURN, SDL_SCANCODE_RETURN, SDL_KMOD_NONE, false);
        case 27:
            return key_event(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, SDL_KMOD_NONE, false);
        default:
            return key_event(static_cast<SDL_Keycode>(c), SDL_SCANCODE_UNKNOWN, SDL_KMOD_NONE,
                             false);
    }
}

// Events that fall due in the same call go out in the order they were scheduled, not by due time:
// with one set for tick 5 and then one for tick 3, a jump to tick 6 pushes the tick 5 event first.
void push_due_events(u64 now_ns) {
    for (auto it = schedule.begin(); it != schedule.end();) {
        if (it->due_ns <= now_ns) {
            SDL_Event event = it->event;
            // The event was built when it was scheduled, so its time stamp is replaced by the time
            // of delivery.
            if (event.type == SDL_EVENT_KEY_DOWN) event.key.timestamp = now_ns;
            SDL_PushEvent(&event);
            it = schedule.erase(it);
        } else {
            ++it;
        }
    }
}

// Ticks count from the moment of the call, not from harness_start: at tick 10, a value of 5 means
// tick 15.
void schedule_event_at_tick(u32 tick, const SDL_Event& event) {
    schedule.push_back({clock_now_ns() + static_cast<u64>(tick) * frame_period_ns, event});
}
}  // namespace

void harness_start() {
    // The drivers have to be chosen before platform_start opens SDL; the 1 replaces a value
    // already set in the environment.
    SDL_setenv_unsafe("SDL_VIDEO_DRIVER", "dummy", 1);
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 1);
    clock_use_virtual(harness_start_ns);
    clock_set_advance_hook(push_due_events);
    schedule.clear();
    // The hooks the program installs at start-up, so that the disk prompt and the work-memory
    // messages appear in every test, whatever the test before left in them.
    install_text_hooks();
    std::memset(video_planes, 0, sizeof video_planes);
    std::memset(palette_registers, 0, sizeof palette_registers);
    if (!platform_start()) {
        std::fprintf(stderr, "harness: platform start failed: %s\n", SDL_GetError());
        // Ends the whole test program, since no test that needs the platform could go on.
        std::abort();
    }
}

void harness_stop() {
    platform_shutdown();
    schedule.clear();
    clock_use_real();
}

void inject_key(SDL_Keycode key, SDL_Scancode scancode, SDL_Keymod mod, bool repeat) {
    SDL_Event event = key_event(key, scancode, mod, repeat);
    SDL_PushEvent(&event);
}

void inject_char(char c) {
    SDL_Event event = char_event(c);
    SDL_PushEvent(&event);
}

void inject_quit() {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&event);
}

void schedule_char_at_tick(u32 tick, char c) {
    schedule_event_at_tick(tick, char_event(c));
}

void schedule_quit_at_tick(u32 tick) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_EVENT_QUIT;
    schedule_event_at_tick(tick, event);
}

void clear_schedule() {
    schedule.clear();
}

u32 harness_ticks() {
    // Whole periods only: two and a half frame periods after the start give 2. The clock must not
    // be behind harness_start_ns, or the unsigned subtraction wraps.
    return static_cast<u32>((clock_now_ns() - harness_start_ns) / frame_period_ns);
}

// Mixes in the colour number and the low three bytes of each pixel; the top byte does not count.
// Two screens that look alike but use different colour numbers are therefore fed in differently.
// The multiplication wraps at 64 bits by design of this kind of hash.
u64 screen_capture::hash() const {
    u64 h = 1469598103934665603ull;
    auto mix = [&h](u8 byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    for (size_t i = 0; i < colour.size(); ++i) {
        mix(colour[i]);
        mix(static_cast<u8>(rgba[i]));
        mix(static_cast<u8>(rgba[i] >> 8));
        mix(static_cast<u8>(rgba[i] >> 16));
    }
    return h;
}

bool screen_capture::write_png(const std::string& path) const {
    rgba_image image;
    image.width = 320;
    image.height = 200;
    image.pixels.assign(rgba.begin(), rgba.end());
    std::string error;
    // The leading :: picks the free function; without it the name would find this member. The
    // error text is dropped and only success or failure is returned.
    return ::write_png(path, image, error);
}

screen_capture capture_screen() {
    screen_capture capture;
    convert_visible_page(capture.rgba.data());
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Pixels are stored row by row, so x 8, y 1 is at index 328.
            capture.colour[static_cast<size_t>(y * 320 + x)] = page_pixel(seg_a000, x, y);
        }
    }
    return capture;
}

void save_capture_artifact(const screen_capture& capture, const std::string& name) {
    const char* directory = std::getenv("IRV_TEST_ARTIFACTS");
    // With the variable unset or empty nothing is written, so tests can call this unconditionally.
    if (directory == nullptr || directory[0] == '\0') return;
    capture.write_png(std::string(directory) + "/" + name + ".png");
}
