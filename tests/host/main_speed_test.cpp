// The program's start-up as a whole, in this process: the configuration file beside the program and
// the command line decide the sound cycles setting, and the game then runs with the delays of that
// speed. The game runs on the virtual clock in an empty asset directory (it asks for its disk) and
// is closed after a second.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/startup.h"
#include "platform/clock.h"
#include "platform/timing.h"
#include "platform/types.h"
#include "platform/video.h"

namespace fs = std::filesystem;

namespace {
// The delay constants seen while the game was running, and whether the close request went out.
struct observed_delays {
    u32 cycles = 0, long_ns = 0, short_ns = 0, tone_ns = 0;
    bool quit_sent = false;
};
observed_delays observed;
constexpr u64 start_ns = 1000000000;

// Once the game has run for a second of virtual time: note the constants and close the window.
void close_after_a_second(u64 now_ns) {
    if (observed.quit_sent || now_ns < start_ns + 1000000000) return;
    observed = {sound_cycles, delay_long_ns, delay_short_ns, tone_unit_ns, true};
    SDL_Event event{};
    event.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&event);
}

class MainSpeed : public ::testing::Test {
  protected:
    void SetUp() override {
        // The program reads Ironvale.ini beside itself: here, beside the test program.
        const char* base = SDL_GetBasePath();
        ASSERT_NE(base, nullptr);
        config = fs::path(base) / "Ironvale.ini";
        ASSERT_FALSE(fs::exists(config)) << "a configuration file lies beside the test program";
        assets = fs::temp_directory_path() / ("irv_main_speed_" + std::to_string(getpid()));
        fs::create_directories(assets);
        SDL_setenv_unsafe("SDL_VIDEO_DRIVER", "dummy", 1);
        SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 1);
        SDL_setenv_unsafe("IRV_ASSET_DIRECTORY", assets.c_str(), 1);
    }
    void TearDown() override {
        clock_set_advance_hook(nullptr);
        clock_use_real();
        SDL_unsetenv_unsafe("IRV_ASSET_DIRECTORY");
        fs::remove(config);
        fs::remove_all(assets);
    }

    // Runs the program's main with the arguments on the virtual clock; returns its status.
    int run_main(std::vector<std::string> args) {
        args.insert(args.begin(), "ironvale");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        observed = {};
        clock_use_virtual(start_ns);
        clock_set_advance_hook(close_after_a_second);
        const fs::path previous = fs::current_path();
        ::testing::internal::CaptureStdout();  // the game's version lines in text mode
        const int status = ironvale_main(static_cast<int>(args.size()), argv.data());
        ::testing::internal::GetCapturedStdout();
        fs::current_path(previous);
        clock_set_advance_hook(nullptr);
        clock_use_real();
        return status;
    }

    fs::path config, assets;
};
}  // namespace

TEST_F(MainSpeed, TheCommandLineSpeedWinsOverTheFilesAndReachesTheDelays) {
    std::ofstream(config) << "sound_cycles=750\n";

    // The file alone: 750 cycles/ms, 18000000 / 750 = 24000 ns, 8000000 / 750 = 10666 ns,
    // 10500000 / 750 = 14000 ns.
    ASSERT_EQ(run_main({}), 0);
    EXPECT_TRUE(observed.quit_sent);
    EXPECT_EQ(observed.cycles, 750u);
    EXPECT_EQ(observed.long_ns, 24000u);
    EXPECT_EQ(observed.short_ns, 10666u);
    EXPECT_EQ(observed.tone_ns, 14000u);
    EXPECT_FALSE(platform_is_open());

    // The command line over the file: 3000 cycles/ms, 6000, 2666 and 3500 ns.
    ASSERT_EQ(run_main({"--sound-cycles", "3000"}), 0);
    EXPECT_TRUE(observed.quit_sent);
    EXPECT_EQ(observed.cycles, 3000u);
    EXPECT_EQ(observed.long_ns, 6000u);
    EXPECT_EQ(observed.short_ns, 2666u);
    EXPECT_EQ(observed.tone_ns, 3500u);
}
