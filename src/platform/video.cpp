#include "platform/video.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/recovery.h"
#include "platform/screenshot.h"
#include "platform/sdl_platform.h"
#include "platform/speaker.h"
#include "platform/stop_signals.h"

SDL_Window* sdl_window = nullptr;
SDL_Renderer* sdl_renderer = nullptr;
SDL_Texture* screen_texture = nullptr;
SDL_Mutex* audio_mutex = nullptr;
SDL_AudioStream* audio_stream = nullptr;
bool presentation_enabled = false;
u64 last_present_ns = 0;
u64 presented_frame_count = 0;
presentation_settings presentation;
void (*frame_presented_hook)() = nullptr;
bool enlarge_by_whole_factors = true;
bool present_on_dummy_video = false;
bool (*input_event_hook)(SDL_Event* event) = nullptr;

namespace {
u32 frame_pixels[320 * 200];

// A window that shows the screen at exactly 2, 3 or 4 times its size (the window opens at 3) gets
// the picture enlarged here, into a texture of the window's own size and pixel format, which the
// renderer then copies without scaling. SDL's general scaler costs several times what the copy
// does on every frame, and repeating each pixel a whole number of times gives the very pixels its
// nearest-neighbour scaling gives. Any other size (or the 4:3 shape) is scaled by SDL as before.
SDL_Texture* enlarged_texture = nullptr;
int enlarged_factor = 0;

// The whole factor by which the renderer's output shows the 320 x 200 screen, or 0.
int whole_enlargement() {
    if (presentation.classic_aspect) return 0;
    int w = 0;
    int h = 0;
    if (!SDL_GetCurrentRenderOutputSize(sdl_renderer, &w, &h)) return 0;
    for (int k = 2; k <= 4; ++k) {
        if (w == 320 * k && h == 200 * k) return k;
    }
    return 0;
}

void destroy_enlarged_texture() {
    if (enlarged_texture != nullptr) SDL_DestroyTexture(enlarged_texture);
    enlarged_texture = nullptr;
    enlarged_factor = 0;
}

// The visible page through the palette, each pixel repeated k times each way, into rows of X, R,
// G, B words `pitch` bytes apart (defined beside convert_visible_page).
void enlarge_visible_page(u8* rows, int pitch, int k);

// The screen enlarged k times into the texture. False when the texture cannot be made or locked:
// the caller scales as before.
bool draw_enlarged(int k) {
    if (enlarged_factor != k) {
        destroy_enlarged_texture();
        enlarged_texture = SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_XRGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, 320 * k, 200 * k);
        if (enlarged_texture == nullptr) return false;
        if (!SDL_SetTextureScaleMode(enlarged_texture, SDL_SCALEMODE_NEAREST) ||
            !SDL_SetTextureBlendMode(enlarged_texture, SDL_BLENDMODE_NONE)) {
            destroy_enlarged_texture();
            return false;
        }
        enlarged_factor = k;
    }
    void* locked = nullptr;
    int pitch = 0;
    if (!SDL_LockTexture(enlarged_texture, nullptr, &locked, &pitch)) return false;
    enlarge_visible_page(static_cast<u8*>(locked), pitch, k);
    SDL_UnlockTexture(enlarged_texture);
    return true;
}

// What was last presented: a still screen is not presented again, since without a GPU every
// presentation of the big window costs several milliseconds.
u8 presented_planes[plane_count][page_bytes];
u8 presented_palette[16];
bool presented_anything = false;
// The wall clock at the last presentation (see present_frame during fast-forward).
u64 last_wall_present_ns = 0;
// Set from SDL's event watch when the window was exposed, resized or restored.
std::atomic<bool> window_needs_present{false};
bool event_watch_added = false;
// SDL's dummy video driver shows nothing to anybody (tests, headless replays): a presentation there
// does everything but the drawing, so that the frames, their count and their times stay the same.
bool headless_video = false;

// Alt+Enter asks for the switch; it is made outside SDL's event pump (see service_window_keys).
bool fullscreen_switch_pending = false;

// The player's own keys, taken out of the event queue before the game can see them: F12 saves a
// screenshot of the screen as it stands, Alt+Enter switches between window and full screen, the
// fast-forward key (F10) runs the clock fast while it is held. Every other key press and the close
// request pass through the input hook (recording and replay).
bool SDLCALL filter_events(void*, SDL_Event* event) {
    // Joystick and gamepad events: a pad's button or direction becomes the key press it stands
    // for, and goes on as one; everything else about pads is dropped.
    if ((event->type >> 8) == (SDL_EVENT_JOYSTICK_AXIS_MOTION >> 8) && !gamepad_event(event)) {
        return false;
    }
    if ((event->type == SDL_EVENT_KEY_DOWN || event->type == SDL_EVENT_KEY_UP) &&
        presentation.fast_forward_scancode != 0 &&
        static_cast<u32>(event->key.scancode) == presentation.fast_forward_scancode) {
        clock_set_fast_forward(event->type == SDL_EVENT_KEY_DOWN);
        return false;
    }
    // A key released while another window has the focus is never reported.
    if (event->type == SDL_EVENT_WINDOW_FOCUS_LOST) clock_set_fast_forward(false);
    if (event->type == SDL_EVENT_KEY_DOWN) {
        const SDL_Scancode code = event->key.scancode;
        if (code == SDL_SCANCODE_F12) {
            if (!event->key.repeat) take_screenshot();
            return false;
        }
        if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) &&
            (event->key.mod & SDL_KMOD_ALT) != 0) {
            if (!event->key.repeat) fullscreen_switch_pending = true;
            return false;
        }
    }
    if (input_event_hook != nullptr &&
        (event->type == SDL_EVENT_KEY_DOWN || event->type == SDL_EVENT_QUIT)) {
        return input_event_hook(event);
    }
    return true;
}

void service_window_keys() {
    if (!fullscreen_switch_pending) return;
    fullscreen_switch_pending = false;
    if (sdl_window == nullptr) return;
    const bool full = (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!SDL_SetWindowFullscreen(sdl_window, !full)) {
        SDL_Log("Fullscreen switch failed: %s", SDL_GetError());
    }
    window_needs_present.store(true);
}

// Nibble k of spread[b] is bit (7 - k) of b: the eight pixels of one plane byte, leftmost first,
// four bits per pixel so the four planes combine into eight colour numbers.
constexpr std::array<u32, 256> make_spread() {
    std::array<u32, 256> table{};
    for (int b = 0; b < 256; ++b) {
        u32 v = 0;
        for (int k = 0; k < 8; ++k) v |= static_cast<u32>((b >> (7 - k)) & 1) << (4 * k);
        table[b] = v;
    }
    return table;
}
constexpr std::array<u32, 256> spread = make_spread();

bool SDLCALL watch_window_events(void*, SDL_Event* event) {
    switch (event->type) {
        case SDL_EVENT_WINDOW_EXPOSED:
        case SDL_EVENT_WINDOW_RESIZED:
        case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        case SDL_EVENT_WINDOW_RESTORED:
        case SDL_EVENT_WINDOW_SHOWN:
        case SDL_EVENT_WINDOW_MAXIMIZED:
            window_needs_present.store(true);
            break;
        default:
            break;
    }
    return true;
}

bool screen_changed_since_presented() {
    if (!presented_anything) return true;
    if (std::memcmp(presented_palette, palette_registers, sizeof presented_palette) != 0) {
        return true;
    }
    for (int j = 0; j < plane_count; ++j) {
        if (std::memcmp(presented_planes[j], video_planes[j], page_bytes) != 0) return true;
    }
    return false;
}

void remember_presented_screen() {
    std::memcpy(presented_palette, palette_registers, sizeof presented_palette);
    for (int j = 0; j < plane_count; ++j) {
        std::memcpy(presented_planes[j], video_planes[j], page_bytes);
    }
    presented_anything = true;
}
}  // namespace

u32 palette_register_rgba(u8 value) {
    const u32 base = (value & 0x10) != 0 ? 0x55 : 0x00;
    const u32 red = (value & 0x04) != 0 ? (base | 0xAA) : base;
    u32 green = (value & 0x02) != 0 ? (base | 0xAA) : base;
    const u32 blue = (value & 0x01) != 0 ? (base | 0xAA) : base;
    if ((value & 0x17) == 0x06) green = 0x55;  // brown, not dark yellow
    return red | (green << 8) | (blue << 16) | 0xFF000000u;
}

void build_colour_table(u32 colours[16]) {
    for (int i = 0; i < 16; ++i) colours[i] = palette_register_rgba(palette_registers[i]);
}

void convert_visible_page(u32* pixels) {
    u32 colours[16];
    build_colour_table(colours);
    // Two pixels at a time: an index byte holds the colour numbers of a pixel pair, left pixel in
    // the low nibble, and selects both RGBA values at once.
    u64 pairs[256];
    for (int i = 0; i < 256; ++i) {
        pairs[i] = static_cast<u64>(colours[i & 0x0F]) | (static_cast<u64>(colours[i >> 4]) << 32);
    }
    const u8* p0 = video_planes[0];
    const u8* p1 = video_planes[1];
    const u8* p2 = video_planes[2];
    const u8* p3 = video_planes[3];
    for (int i = 0; i < page_bytes; ++i) {
        const u32 index =
            spread[p0[i]] | (spread[p1[i]] << 1) | (spread[p2[i]] << 2) | (spread[p3[i]] << 3);
        for (int k = 0; k < 4; ++k) {
            const u64 pair = pairs[(index >> (8 * k)) & 0xFF];
            std::memcpy(pixels + 2 * k, &pair, sizeof pair);
        }
        pixels += 8;
    }
}

namespace {
void enlarge_visible_page(u8* rows, int pitch, int k) {
    u32 colours[16];
    build_colour_table(colours);
    // Two pixels at a time, as in convert_visible_page: for each index byte (left pixel in the low
    // nibble) the 2k words of the pair repeated k times, as k 64-bit words.
    u64 runs[256][4];
    for (int i = 0; i < 256; ++i) {
        auto xrgb = [](u32 rgba) {
            return ((rgba & 0xFF) << 16) | (rgba & 0xFF00) | ((rgba >> 16) & 0xFF);
        };
        const u64 a = xrgb(colours[i & 0x0F]);
        const u64 b = xrgb(colours[i >> 4]);
        const u64 aa = a | (a << 32);
        const u64 ab = a | (b << 32);
        const u64 bb = b | (b << 32);
        if (k == 2) {
            runs[i][0] = aa;
            runs[i][1] = bb;
        } else if (k == 3) {
            runs[i][0] = aa;
            runs[i][1] = ab;
            runs[i][2] = bb;
        } else {
            runs[i][0] = aa;
            runs[i][1] = aa;
            runs[i][2] = bb;
            runs[i][3] = bb;
        }
    }
    const u8* p0 = video_planes[0];
    const u8* p1 = video_planes[1];
    const u8* p2 = video_planes[2];
    const u8* p3 = video_planes[3];
    const std::size_t row_bytes = static_cast<std::size_t>(320 * k) * 4;
    const auto words = static_cast<std::size_t>(k) * sizeof(u64);
    for (int y = 0; y < 200; ++y) {
        u8* out = rows;
        for (int col = 0; col < 40; ++col) {
            const int i = y * 40 + col;
            const u32 index =
                spread[p0[i]] | (spread[p1[i]] << 1) | (spread[p2[i]] << 2) | (spread[p3[i]] << 3);
            for (int pair = 0; pair < 4; ++pair) {
                std::memcpy(out, runs[(index >> (8 * pair)) & 0xFF], words);
                out += words;
            }
        }
        for (int i = 1; i < k; ++i) std::memcpy(rows + i * pitch, rows, row_bytes);
        rows += k * pitch;
    }
}
}  // namespace

bool platform_is_open() {
    return sdl_renderer != nullptr;
}

namespace {
// Whether the renderer is OpenGL drawn by a software rasterizer (a machine without a GPU, or a
// virtual X server): scaling the small picture in SDL's own software renderer then costs a fraction
// of what the rasterizer spends on every frame of the big window.
bool opengl_without_gpu(SDL_Renderer* renderer) {
    const char* name = SDL_GetRendererName(renderer);
    if (name == nullptr || std::strcmp(name, "opengl") != 0) return false;
    using gl_get_string = const unsigned char* (*)(unsigned);
    const auto get = reinterpret_cast<gl_get_string>(SDL_GL_GetProcAddress("glGetString"));
    if (get == nullptr) return false;
    const auto* gl_renderer = reinterpret_cast<const char*>(get(0x1F01));  // GL_RENDERER
    return gl_renderer != nullptr && (std::strstr(gl_renderer, "llvmpipe") != nullptr ||
                                      std::strstr(gl_renderer, "softpipe") != nullptr ||
                                      std::strstr(gl_renderer, "Software") != nullptr);
}

// True when the machine has no graphics device that OpenGL could drive (no DRM device node and no
// node of the proprietary driver): OpenGL would only be a software rasterizer. The software
// renderer is then taken at once, instead of starting OpenGL to find that out, which costs a
// large part of the time before the first picture.
bool no_graphics_device() {
#if defined(__linux__)
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("renderD") || name.starts_with("card")) return false;
    }
    return !std::filesystem::exists("/dev/nvidia0", error);
#else
    return false;
#endif
}
}  // namespace

bool platform_start() {
    if (!SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO)) return false;
    constexpr const char* title = "Ironvale - preservation";
    // The 4:3 shape shows the 200 lines as 240, as the monitors of the time did.
    const int shown_height = presentation.classic_aspect ? 240 : 200;
    SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE;
    if (presentation.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    // Unless the environment chose a renderer, a machine without a GPU gets SDL's software
    // renderer, drawing straight into the window's framebuffer: scaling the small picture there
    // costs a fraction of what a software-rasterized OpenGL spends on every frame of the big
    // window.
    const bool renderer_chosen = SDL_getenv("SDL_RENDER_DRIVER") != nullptr;
    bool ok;
    if (!renderer_chosen && no_graphics_device()) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        sdl_window = SDL_CreateWindow(title, 960, shown_height * 3, flags);
        sdl_renderer =
            sdl_window != nullptr ? SDL_CreateRenderer(sdl_window, SDL_SOFTWARE_RENDERER) : nullptr;
        ok = sdl_renderer != nullptr;
    } else {
        ok = SDL_CreateWindowAndRenderer(title, 960, shown_height * 3, flags, &sdl_window,
                                         &sdl_renderer);
    }
    // A GPU that turns out to be a software rasterizer (a virtual X server on a machine with a
    // GPU) is left for the software renderer the same way.
    if (ok && !renderer_chosen && opengl_without_gpu(sdl_renderer)) {
        SDL_DestroyRenderer(sdl_renderer);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        sdl_renderer = SDL_CreateRenderer(sdl_window, SDL_SOFTWARE_RENDERER);
        ok = sdl_renderer != nullptr;
    }
    ok = ok && SDL_SetRenderLogicalPresentation(sdl_renderer, 320, shown_height,
                                                presentation.integer_scaling
                                                    ? SDL_LOGICAL_PRESENTATION_INTEGER_SCALE
                                                    : SDL_LOGICAL_PRESENTATION_LETTERBOX);
    if (ok) {
        screen_texture = SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_ABGR8888,
                                           SDL_TEXTUREACCESS_STREAMING, 320, 200);
        ok = screen_texture != nullptr;
    }
    ok = ok && SDL_SetTextureScaleMode(screen_texture, SDL_SCALEMODE_NEAREST);
    ok = ok && SDL_SetTextureBlendMode(screen_texture, SDL_BLENDMODE_NONE);
    if (ok) {
        audio_mutex = SDL_CreateMutex();
        ok = audio_mutex != nullptr;
    }
    if (ok) {
        const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 1, 48000};
        audio_stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec,
                                                 audio_callback, nullptr);
        ok = audio_stream != nullptr;
    }
    ok = ok &&
         SDL_SetAudioStreamGain(audio_stream, static_cast<float>(presentation.volume) / 100.0f);
    ok = ok && SDL_ResumeAudioStreamDevice(audio_stream);
    if (!ok) {
        SDL_Log("Platform startup failed: %s", SDL_GetError());
        platform_shutdown();
        return false;
    }
    event_watch_added = SDL_AddEventWatch(watch_window_events, nullptr);
    const char* video_driver = SDL_GetCurrentVideoDriver();
    headless_video = video_driver != nullptr && std::strcmp(video_driver, "dummy") == 0 &&
                     !present_on_dummy_video;
    SDL_SetEventFilter(filter_events, nullptr);
    start_gamepads();
    fullscreen_switch_pending = false;
    presented_anything = false;
    last_present_ns = 0;
    clock_set_fast_forward(false);
    stop_signals_platform_open(true);
    return true;
}

void platform_shutdown() {
    presentation_enabled = false;
    remove_timer_callback();
    if (event_watch_added) {
        SDL_RemoveEventWatch(watch_window_events, nullptr);
        event_watch_added = false;
    }
    stop_gamepads();
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0) SDL_SetEventFilter(nullptr, nullptr);
    if (audio_stream != nullptr) {
        SDL_DestroyAudioStream(audio_stream);
        audio_stream = nullptr;
    }
    if (audio_mutex != nullptr) {
        SDL_DestroyMutex(audio_mutex);
        audio_mutex = nullptr;
    }
    reset_speaker_state();
    destroy_enlarged_texture();
    if (screen_texture != nullptr) {
        SDL_DestroyTexture(screen_texture);
        screen_texture = nullptr;
    }
    if (sdl_renderer != nullptr) {
        SDL_DestroyRenderer(sdl_renderer);
        sdl_renderer = nullptr;
    }
    if (sdl_window != nullptr) {
        SDL_DestroyWindow(sdl_window);
        sdl_window = nullptr;
    }
    presented_anything = false;
    clock_set_fast_forward(false);
    stop_signals_platform_open(false);
    SDL_Quit();
}

void present_frame(bool force) {
    service_window_keys();
    const u64 now = clock_now_ns();
    if (!presentation_enabled || sdl_renderer == nullptr) return;
    if (!force && now - last_present_ns < frame_period_ns) return;
    last_present_ns = now;
    // During fast-forward the window still shows at most 70 pictures a second of the wall clock:
    // the game's frames come eight times as often, and drawing each would slow the game down. What
    // is skipped is shown by the next presentation that is due.
    const u64 wall = clock_wall_ns();
    if (!headless_video && clock_fast_forward() && presented_anything &&
        wall - last_wall_present_ns < frame_period_ns) {
        return;
    }
    if (!window_needs_present.exchange(false) && !screen_changed_since_presented()) return;
    last_wall_present_ns = wall;
    remember_presented_screen();
    if (frame_presented_hook != nullptr) frame_presented_hook();
    if (headless_video) {
        ++presented_frame_count;
        return;
    }

    const int k = enlarge_by_whole_factors ? whole_enlargement() : 0;
    bool ok;
    if (k != 0 && draw_enlarged(k)) {
        // The texture covers the whole output, so nothing is left to clear.
        ok = SDL_RenderTexture(sdl_renderer, enlarged_texture, nullptr, nullptr);
    } else {
        convert_visible_page(frame_pixels);
        ok = SDL_UpdateTexture(screen_texture, nullptr, frame_pixels, 320 * 4);
        ok = ok && SDL_RenderClear(sdl_renderer);
        ok = ok && SDL_RenderTexture(sdl_renderer, screen_texture, nullptr, nullptr);
    }
    ok = ok && SDL_RenderPresent(sdl_renderer);
    if (!ok) {
        SDL_Log("EGA presentation failed: %s", SDL_GetError());
        presented_anything = false;  // try again next time
        return;
    }
    ++presented_frame_count;
}

void present_frame_paced() {
    if (!presentation_enabled || sdl_renderer == nullptr) return;
    const u64 now = clock_now_ns();
    if (last_present_ns != 0 && now - last_present_ns < frame_period_ns) {
        clock_sleep_ns(frame_period_ns - (now - last_present_ns));
    }
    poll_quit();
    run_timer_callbacks();
    present_frame(true);
}

namespace {
u64 last_pump_ns = 0;
bool pumped = false;
}  // namespace

void pump_events() {
    const u64 now = clock_wall_ns();  // the host's events come in wall time, fast-forward or not
    if (!clock_is_virtual() && pumped && now - last_pump_ns < 1000000) return;
    pumped = true;
    last_pump_ns = now;
    SDL_PumpEvents();
    service_gamepads();
}

void events_pumped_by_wait() {
    pumped = true;
    last_pump_ns = clock_wall_ns();
}

void poll_quit() {
    if (!recovery_armed) return;
    pump_events();
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_EVENT_QUIT, SDL_EVENT_QUIT) > 0) {
        jump_to_recovery();
    }
}

void set_graphics_mode() {
    clear_video_memory();
    // Mended [mode-default-palette]: selecting the mode loads the card's default palette, as the
    // BIOS did, so that anything printed before the game loads its own colours (the disk prompt for
    // the first file) is seen.
    for (u8 c = 0; c < 16; ++c) palette_registers[c] = palette_value_for_colour(c);
    presentation_enabled = true;
    present_frame(true);
}

void set_text_mode() {
    platform_shutdown();
}

u64 ns_until_service_due() {
    u64 due = std::min<u64>(timer_ns_until_due(), gamepad_ns_until_due());
    if (presentation_enabled && sdl_renderer != nullptr &&
        (window_needs_present.load() || screen_changed_since_presented())) {
        const u64 since = clock_now_ns() - last_present_ns;
        due = std::min(due, since >= frame_period_ns ? 0 : frame_period_ns - since);
    }
    return due;
}

void wait_ticks(u16 n) {
    if (n > 0) pause_audio_when_quiet();
    for (u16 i = 0; i < n; ++i) {
        poll_quit();
        present_frame(false);
        run_timer_callbacks();
        clock_sleep_ns(frame_period_ns);
    }
}

void console_char_out(u8 byte) {
    std::fputc(byte, stdout);
    std::fflush(stdout);
}
