#include "platform/video.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/recovery.h"
#include "platform/sdl_platform.h"
#include "support/harness.h"

TEST(PaletteColours, RegisterValuesOnThe200LineMonitor) {
    struct {
        u8 value;
        u32 expected;
    } cases[] = {
        {0x00, rgba(0x00, 0x00, 0x00)}, {0x01, rgba(0x00, 0x00, 0xAA)},
        {0x06, rgba(0xAA, 0x55, 0x00)},                                  // brown
        {0x07, rgba(0xAA, 0xAA, 0xAA)}, {0x16, rgba(0xFF, 0xFF, 0x55)},  // yellow
        {0x10, rgba(0x55, 0x55, 0x55)}, {0x14, rgba(0xFF, 0x55, 0x55)},
        {0x17, rgba(0xFF, 0xFF, 0xFF)}, {0x08, rgba(0x00, 0x00, 0x00)},  // bit 3 is ignored
        {0x20, rgba(0x00, 0x00, 0x00)},                                  // bit 5 is ignored
        {0x26, rgba(0xAA, 0x55, 0x00)},                                  // brown with bit 5 set
    };
    for (const auto& c : cases) {
        EXPECT_EQ(palette_register_rgba(c.value), c.expected) << "register value " << int(c.value);
    }
}

TEST(Presentation, ConvertsVisiblePageThroughPalette) {
    harness_session session;
    set_graphics_mode();
    set_palette_register(3, 0x16);
    fill_rect(8, 1, 15, 1, 3);
    const auto capture = capture_screen();
    EXPECT_EQ(capture.at(8, 1), 3);
    EXPECT_EQ(capture.rgba_at(15, 1), rgba(0xFF, 0xFF, 0x55));
    EXPECT_EQ(capture.rgba_at(16, 1), rgba(0, 0, 0));
    EXPECT_EQ(capture.at(7, 1), 0);
}

TEST(Presentation, AtMost70FramesASecondAndOnlyWhenChanged) {
    harness_session session;
    const u64 at_start = presented_frame_count;
    set_graphics_mode();
    EXPECT_EQ(presented_frame_count, at_start + 1);  // selecting graphics mode presents at once
    wait_ticks(2);  // the new window's first events (shown, exposed) may ask for one more frame
    const u64 first = presented_frame_count;

    // Changing the screen on every call for one virtual second: at most 70 presentations.
    const u64 start = clock_now_ns();
    u8 colour = 0;
    while (clock_now_ns() - start < 1000000000ull) {
        fill_rect(0, 0, 7, 0, static_cast<u8>(++colour & 15));
        present_frame(false);
        clock_advance_virtual(1000000);  // 1 ms between requests
    }
    EXPECT_LE(presented_frame_count - first, 71u);
    EXPECT_GE(presented_frame_count - first, 60u);

    // A still screen is not presented again, however often it is asked for (the first tick
    // presents the last change that the rate limit held back).
    wait_ticks(2);
    const u64 before = presented_frame_count;
    wait_ticks(70);
    EXPECT_EQ(presented_frame_count, before);
    // A palette change alone is presented.
    set_palette_register(5, 0x14);
    wait_ticks(2);
    EXPECT_EQ(presented_frame_count, before + 1);
}

TEST(Ticks, WaitTicksTakesVirtualTime) {
    harness_session session;
    const u64 start = clock_now_ns();
    wait_ticks(0);
    EXPECT_EQ(clock_now_ns(), start);
    wait_ticks(700);
    const u64 elapsed = clock_now_ns() - start;
    EXPECT_EQ(elapsed, 700 * frame_period_ns);  // the full period each time: just over 10 s
    EXPECT_GE(elapsed, 9999999800ull);
}

TEST(Ticks, PacedPresentationWaitsOutTheFrame) {
    harness_session session;
    set_graphics_mode();
    const u64 presented_at = last_present_ns;
    clock_advance_virtual(4000000);
    fill_rect(0, 0, 7, 0, 9);
    present_frame_paced();
    EXPECT_EQ(clock_now_ns(), presented_at + frame_period_ns);
    EXPECT_EQ(last_present_ns, presented_at + frame_period_ns);
}

namespace {
int ticks_before_quit = 0;
void wait_forever() {
    for (;;) {
        wait_ticks(1);
        ++ticks_before_quit;
    }
}
}  // namespace

TEST(Recovery, QuitWhileWaitingUnwindsToTheRecoveryPoint) {
    harness_session session;
    set_graphics_mode();
    ticks_before_quit = 0;
    schedule_quit_at_tick(5);
    EXPECT_EQ(run_with_recovery(wait_forever), 1);
    EXPECT_FALSE(recovery_armed);
    EXPECT_GE(ticks_before_quit, 4);
    EXPECT_LE(ticks_before_quit, 6);
}

TEST(Recovery, QuitWhileNotArmedStaysQueued) {
    harness_session session;
    set_graphics_mode();
    inject_quit();
    wait_ticks(3);  // not armed: nothing happens, the request stays queued
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_QUIT, SDL_EVENT_QUIT), 1);
}

TEST(Recovery, NormalReturnGivesZero) {
    EXPECT_EQ(run_with_recovery([] {}), 0);
    EXPECT_FALSE(recovery_armed);
}

TEST(Platform, ShutdownTwiceIsHarmless) {
    harness_start();
    EXPECT_TRUE(platform_is_open());
    platform_shutdown();
    platform_shutdown();
    EXPECT_FALSE(platform_is_open());
    EXPECT_FALSE(presentation_enabled);
    clock_use_real();
}

// The window's pixels as the renderer drew them, row by row.
std::vector<u8> window_pixels() {
    SDL_Surface* shot = SDL_RenderReadPixels(sdl_renderer, nullptr);
    EXPECT_NE(shot, nullptr) << SDL_GetError();
    if (shot == nullptr) return {};
    std::vector<u8> bytes;
    for (int y = 0; y < shot->h; ++y) {
        const auto* row = static_cast<const u8*>(shot->pixels) + y * shot->pitch;
        bytes.insert(bytes.end(), row, row + shot->w * 4);
    }
    SDL_DestroySurface(shot);
    return bytes;
}

// Two screens in which neighbouring pixels differ: every colour, in stripes of odd widths.
void draw_stripes(int shift) {
    for (int x = 0; x < 320; x += 8) {
        for (int y = 0; y < 200; ++y) {
            fill_rect(static_cast<s16>(x), static_cast<s16>(y), static_cast<s16>(x + 7),
                      static_cast<s16>(y), static_cast<u8>((x / 8 + y * 3 + shift) % 16));
        }
    }
    for (int y = 0; y < 200; y += 3) {
        fill_rect(static_cast<s16>((y * 7) % 300), static_cast<s16>(y),
                  static_cast<s16>((y * 7) % 300 + 1 + shift), static_cast<s16>(y),
                  static_cast<u8>((y + shift) % 16));
    }
}

// The window shows the same pixels whether the program enlarges the picture by a whole factor
// itself or lets the renderer scale it.
TEST(Presentation, WholeFactorEnlargementDrawsTheScaledPixels) {
    setenv("SDL_RENDER_DRIVER", "software", 1);
    present_on_dummy_video = true;
    {
        harness_session session;
        set_graphics_mode();
        for (u8 c = 0; c < 16; ++c) set_palette_register(c, static_cast<u8>(c * 4 + (c & 3)));
        // The window opens at three times the screen's size; then twice and four times.
        for (const int k : {3, 2, 4}) {
            if (k != 3) {
                ASSERT_TRUE(SDL_SetWindowSize(sdl_window, 320 * k, 200 * k));
                SDL_SyncWindow(sdl_window);
                SDL_PumpEvents();
            }
            int w = 0;
            int h = 0;
            ASSERT_TRUE(SDL_GetCurrentRenderOutputSize(sdl_renderer, &w, &h));
            ASSERT_EQ(w, 320 * k);
            ASSERT_EQ(h, 200 * k);
            std::vector<u8> scaled[2];
            std::vector<u8> enlarged[2];
            for (int pass = 0; pass < 4; ++pass) {
                const int screen = pass == 1 || pass == 3 ? 1 : 0;
                enlarge_by_whole_factors = pass == 1 || pass == 2;
                draw_stripes(screen * 5);
                present_frame(true);
                (enlarge_by_whole_factors ? enlarged : scaled)[screen] = window_pixels();
            }
            for (int screen = 0; screen < 2; ++screen) {
                ASSERT_EQ(scaled[screen].size(), 320u * 200u * 4u * static_cast<unsigned>(k * k));
                EXPECT_TRUE(scaled[screen] == enlarged[screen]) << k << " times, screen " << screen;
            }
            EXPECT_FALSE(scaled[0] == scaled[1]) << "the two screens differ";
        }
    }
    enlarge_by_whole_factors = true;
    present_on_dummy_video = false;
    unsetenv("SDL_RENDER_DRIVER");
}
