// Screenshots (F12) and the full-screen switch (Alt+Enter) on the headless platform: the PNG file
// is read back with libpng and compared with the screen capture, pixel by pixel.
#include "platform/screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/sdl_platform.h"
#include "platform/video.h"
#include "png_io.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {
// Each test starts with graphics mode showing a known pattern and with no screenshot folder left
// over, so the first picture is numbered 0001. The folder and scale are globals, so both SetUp and
// TearDown put them back.
class Screenshot : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep test processes running side by side out of each
        // other's folders.
        folder = fs::temp_directory_path() /
                 ("irv_shots_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        screenshot_folder = folder.string();
        screenshot_scale = 0;
        session = std::make_unique<harness_session>();
        set_graphics_mode();
        draw_pattern();
    }
    void TearDown() override {
        // The session goes first, while the folder setting it was started with still holds.
        session.reset();
        screenshot_folder.clear();
        screenshot_scale = 0;
        fs::remove_all(folder);
    }

    // Every colour number in bands and specks, through registers that include brown (6), yellow
    // (0x16), and black made of ignored bits (0x08, 0x20).
    static void draw_pattern() {
        // Bits 0x08 and 0x20 have no effect on the colour, so 0x2C shows the same red as register
        // 4.
        const u8 registers[16] = {0,    1,    2,    3,    4,    5,    6,    7,
                                  0x08, 0x16, 0x20, 0x3F, 0x12, 0x2C, 0x15, 0x07};
        std::memcpy(palette_registers, registers, sizeof registers);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                // Bands 20 pixels wide run through all 16 numbers and shift by one every 25 rows;
                // a speck adds one more, and the mask wraps 16 back to 0. At (220, 0) the band is
                // 11, and 220 * 7 = 1540 divides by 11, so the colour is 12.
                const u8 colour =
                    static_cast<u8>((x / 20 + y / 25 + ((x * 7 + y * 3) % 11 == 0)) & 15);
                // A plane row is 40 bytes of 8 pixels, the leftmost pixel in the high bit: x = 161
                // on row 0 is byte 20, bit 0x40.
                const int offset = y * 40 + x / 8;
                const u8 bit = static_cast<u8>(0x80 >> (x & 7));
                for (int j = 0; j < 4; ++j) {
                    if (((colour >> j) & 1) != 0) {
                        video_planes[j][offset] |= bit;
                    } else {
                        // Clearing matters as much as setting, because the result must not depend
                        // on what the planes held before.
                        video_planes[j][offset] &= static_cast<u8>(~bit);
                    }
                }
            }
        }
    }

    static rgba_image read(const std::string& path) {
        rgba_image image;
        std::string error;
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read carries
        // on; callers check the size before they index the pixels.
        EXPECT_TRUE(read_png(path, image, error)) << error;
        return image;
    }

    fs::path folder;
    std::unique_ptr<harness_session> session;
};
}  // namespace

TEST_F(Screenshot, ThePngHoldsTheScreensExactColours) {
    // Taken before the screenshot, with nothing drawn in between, so both show the same screen.
    const screen_capture capture = capture_screen();
    ::testing::internal::CaptureStdout();
    const std::string path = take_screenshot();
    // The capture ends before any ASSERT can leave the test, since googletest allows only one
    // stdout capture at a time.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(path, (folder / "ironvale-0001.png").string());
    EXPECT_EQ(out, "Screenshot saved: " + path + "\n");

    const rgba_image image = read(path);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    for (int i = 0; i < 320 * 200; ++i) {
        ASSERT_EQ(image.pixels[static_cast<size_t>(i)], capture.rgba[static_cast<size_t>(i)])
            << "pixel " << i % 320 << "," << i / 320;
    }
    // The colours worked out from the registers: colour 6 (register 6) is brown, colour 9
    // (register 0x16) yellow, colours 8 and 10 (registers 0x08 and 0x20) black, colour 11 (0x3F)
    // white.
    auto at = [&](int x, int y) { return image.pixels[static_cast<size_t>(y * 320 + x)]; };
    EXPECT_EQ(at(120, 0), rgba(0xAA, 0x55, 0x00));  // x / 20 = 6 on row 0 (no speck there)
    EXPECT_EQ(at(180, 0), rgba(0xFF, 0xFF, 0x55));
    EXPECT_EQ(at(161, 0), rgba(0, 0, 0));
    EXPECT_EQ(at(201, 0), rgba(0, 0, 0));
    // x is 221 because 220 is a speck and would show colour 12.
    EXPECT_EQ(at(221, 0), rgba(0xFF, 0xFF, 0xFF));

    // The next one takes the next number; nothing is overwritten.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(take_screenshot(), (folder / "ironvale-0002.png").string());
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists(folder / "ironvale-0001.png"));
}

TEST_F(Screenshot, TheEnlargedCopyRepeatsEachPixel) {
    screenshot_scale = 3;
    const screen_capture capture = capture_screen();
    ::testing::internal::CaptureStdout();
    const std::string path = take_screenshot();
    ::testing::internal::GetCapturedStdout();
    // The enlarged copy is a separate file, with the scale added to the numbered name.
    const rgba_image big = read((folder / "ironvale-0001-x3.png").string());
    ASSERT_EQ(big.width, 960);
    ASSERT_EQ(big.height, 600);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 960; ++x) {
            // Integer division maps each 3 x 3 block to one screen pixel: x = 3, 4 and 5 all give
            // 1, and (959, 599) gives (319, 199).
            ASSERT_EQ(big.pixels[static_cast<size_t>(y * 960 + x)], capture.rgba_at(x / 3, y / 3))
                << x << "," << y;
        }
    }
}

TEST_F(Screenshot, F12TakesOneAndTheGameNeverSeesIt) {
    ::testing::internal::CaptureStdout();
    inject_key(SDLK_F12, SDL_SCANCODE_F12);
    inject_key(SDLK_F12, SDL_SCANCODE_F12, SDL_KMOD_NONE, true);  // held: no second picture
    EXPECT_EQ(key_waiting_raw(), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Comparing the whole output also rules out a second message from the held key.
    EXPECT_EQ(out, "Screenshot saved: " + (folder / "ironvale-0001.png").string() + "\n");
    EXPECT_TRUE(fs::exists(folder / "ironvale-0001.png"));
    EXPECT_FALSE(fs::exists(folder / "ironvale-0002.png"));
    // A key after it reaches the game as usual.
    inject_char('y');
    EXPECT_EQ(read_key_raw(), 'y');
}

TEST_F(Screenshot, AltEnterSwitchesFullScreenAndIsNoEnter) {
    // The test needs a windowed start, or the first switch would go the wrong way.
    ASSERT_EQ(SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN, 0u);
    inject_key(SDLK_RETURN, SDL_SCANCODE_RETURN, SDL_KMOD_LALT);
    EXPECT_EQ(key_waiting_raw(), 0);
    present_frame(true);
    // SDL may apply a full-screen change later, so the flags are read only after waiting for it.
    SDL_SyncWindow(sdl_window);
    EXPECT_NE(SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN, 0u);
    // The way back uses the keypad Enter and the right Alt, so both variants of each key are
    // covered.
    inject_key(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, SDL_KMOD_RALT);
    EXPECT_EQ(key_waiting_raw(), 0);
    present_frame(true);
    SDL_SyncWindow(sdl_window);
    EXPECT_EQ(SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN, 0u);
    // Enter alone is the game's Enter.
    inject_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(read_key_raw(), 13);
}

TEST(Presentation, SettingsShapeTheWindowAndTheSound) {
    struct {
        // As the rows show, the flags are full screen, integer scaling and the 240-line height,
        // followed by the volume in percent: 50 gives a gain of 0.5.
        presentation_settings settings;
        int logical_height;
        SDL_RendererLogicalPresentation mode;
        bool fullscreen;
        float gain;
    } cases[] = {
        {{}, 200, SDL_LOGICAL_PRESENTATION_LETTERBOX, false, 1.0f},
        {{false, true, false, 100}, 200, SDL_LOGICAL_PRESENTATION_INTEGER_SCALE, false, 1.0f},
        {{false, false, true, 50}, 240, SDL_LOGICAL_PRESENTATION_LETTERBOX, false, 0.5f},
        {{true, true, true, 0}, 240, SDL_LOGICAL_PRESENTATION_INTEGER_SCALE, true, 0.0f},
    };
    for (const auto& c : cases) {
        // Must be set before the session is created, which opens the window with these settings;
        // the session ends with each pass, so every row gets a new window.
        presentation = c.settings;
        harness_session session;
        int w = 0;
        int h = 0;
        // Starts as a mode that no row expects, so a value left unwritten would fail the
        // comparison.
        SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
        ASSERT_TRUE(SDL_GetRenderLogicalPresentation(sdl_renderer, &w, &h, &mode));
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, c.logical_height);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ((SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN) != 0, c.fullscreen);
        EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(audio_stream), c.gain);
    }
    // The settings are global and would otherwise carry the last row's full screen and silence
    // into later tests.
    presentation = {};
}
