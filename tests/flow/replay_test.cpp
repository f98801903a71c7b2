// Headless replays of whole sessions on the sample world: the recording format, the sample demo
// behind the title, and a short played session (start, walk, menu, save, load, quit). Every replay
// runs twice and must give the same screen hash at every tick; a stored summary of the logs guards
// against changes while the sample world stays the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flow/sample_game.h"
#include "platform/sounds.h"

namespace {

TEST(Recording, KeysTicksRepeatsAndErrors) {
    std::vector<replay_event> events;
    std::string error;
    ASSERT_TRUE(parse_recording(
        "# a comment\n10 x\n+5 Down*3/4   # three presses\n\n40 SPACE\n41 Y\n41 ?\n50 quit\n",
        events, error))
        << error;
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].tick, 10u);
    EXPECT_EQ(events[0].key, SDLK_X);
    EXPECT_EQ(events[0].scancode, SDL_SCANCODE_X);
    EXPECT_EQ(events[1].tick, 15u);
    EXPECT_EQ(events[2].tick, 19u);
    EXPECT_EQ(events[3].tick, 23u);
    EXPECT_EQ(events[3].scancode, SDL_SCANCODE_DOWN);
    EXPECT_EQ(events[4].key, SDLK_SPACE);
    EXPECT_EQ(events[5].key, SDLK_Y);
    EXPECT_EQ(events[5].mod, SDL_KMOD_LSHIFT) << "an upper-case letter is typed with Shift";
    EXPECT_EQ(events[6].key, static_cast<SDL_Keycode>('/'));
    EXPECT_EQ(events[6].mod, SDL_KMOD_LSHIFT);
    EXPECT_TRUE(events[7].quit);

    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"10\n", "recording line 1: expected a tick and a key"},
        {"x 10\n", "recording line 1: bad tick 'x'"},
        {"10 a\n5 b\n", "recording line 2: tick 5 goes back in time"},
        {"10 Flip\n", "recording line 1: unknown key 'Flip'"},
        {"10 Up*0\n", "recording line 1: bad count in 'Up*0'"},
        {"10 Up*2/0\n", "recording line 1: bad gap in 'Up*2/0'"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(parse_recording(b.text, events, error)) << b.text;
        EXPECT_EQ(error, b.message);
    }
}

// A summary of a hash log: its length and a hash over it.
struct log_summary {
    u32 ticks = 0;
    u64 digest = 0;
    bool operator==(const log_summary&) const = default;
};

log_summary summarize(const std::vector<u64>& hashes) {
    u64 h = 1469598103934665603ull;
    for (u64 v : hashes) h = (h ^ v) * 1099511628211ull;
    return {static_cast<u32>(hashes.size()), h};
}

// The stored summaries: "<name> <sample world digest> <ticks> <digest>" per line.
const std::string expected_file = std::string(IRV_SOURCE_DIR) + "/tests/flow/replay_expected.txt";

bool stored_summary(const std::string& name, u64& world, log_summary& summary) {
    std::ifstream in(expected_file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string n;
        words >> n;
        if (n != name) continue;
        words >> std::hex >> world >> std::dec >> summary.ticks >> std::hex >> summary.digest;
        return static_cast<bool>(words);
    }
    return false;
}

void store_summary(const std::string& name, u64 world, const log_summary& summary) {
    std::vector<std::string> lines;
    {
        std::ifstream in(expected_file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(name + " ", 0) != 0) lines.push_back(line);
        }
    }
    std::ostringstream entry;
    entry << name << " " << std::hex << world << " " << std::dec << summary.ticks << " " << std::hex
          << summary.digest;
    lines.push_back(entry.str());
    std::ofstream out(expected_file);
    for (const std::string& line : lines) out << line << "\n";
}

// Compares the log with the stored one when the sample world is the one it was made from; with
// IRV_UPDATE_REPLAY=1 in the environment the stored summary is replaced instead.
void check_against_stored(const std::string& name, const std::vector<u64>& hashes) {
    const u64 world = sample_world_digest(std::filesystem::current_path());
    const log_summary summary = summarize(hashes);
    const char* update = std::getenv("IRV_UPDATE_REPLAY");
    if (update != nullptr && std::string(update) == "1") {
        store_summary(name, world, summary);
        return;
    }
    u64 stored_world = 0;
    log_summary stored;
    if (!stored_summary(name, stored_world, stored)) {
        ADD_FAILURE() << "no stored summary for " << name << " in " << expected_file
                      << "; run with IRV_UPDATE_REPLAY=1";
        return;
    }
    if (stored_world != world) {
        std::printf(
            "[  NOTE    ] the sample world changed since the %s log was stored; only the "
            "replays' agreement is checked (IRV_UPDATE_REPLAY=1 stores the new log)\n",
            name.c_str());
        return;
    }
    EXPECT_EQ(summary.ticks, stored.ticks) << name;
    EXPECT_EQ(summary.digest, stored.digest) << name << ": the screens changed";
}

class ReplayTest : public SampleWorldTest {};

// The logo ended by a key, the title music, the whole first demo and the title again.
constexpr const char* demo_recording = "3 x\n1250 Quit\n";

TEST_F(ReplayTest, TheSampleDemoReplaysToTheSameScreens) {
    const std::string log = (std::filesystem::current_path() / "demo.log").string();
    std::vector<replay_event> events = recording(demo_recording);
    int demo_ticks = 0;
    bool title_again = false;
    replay_options options;
    options.max_ticks = 100000;
    options.hash_log = log;
    options.on_tick = [&](u32) {
        if (demo_mode == 1) ++demo_ticks;
        if (demo_ticks > 0 && demo_mode == 0 && tune_playing) title_again = true;
    };
    ::testing::internal::CaptureStdout();
    const replay_result first = replay_session(game_main, events, options);
    options.hash_log.clear();
    options.on_tick = {};
    const replay_result second = replay_session(game_main, events, options);
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.ticks, 1250u);
    ASSERT_EQ(first.hashes.size(), 1250u);
    EXPECT_GT(demo_ticks, 300) << "the demo ran";
    EXPECT_TRUE(title_again) << "and ended with its 'P'";
    EXPECT_EQ(second.hashes, first.hashes);

    // The log: one line per tick, the tick and the hash in hexadecimal.
    std::ifstream in(log);
    std::string line;
    u32 lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        char expected[40];
        std::snprintf(expected, sizeof expected, "%u %016llx", lines,
                      static_cast<unsigned long long>(first.hashes[lines - 1]));
        if (line != expected) {
            ADD_FAILURE() << "log line " << lines << ": " << line;
            break;
        }
    }
    EXPECT_EQ(lines, 1250u);
    check_against_stored("demo", first.hashes);
}

// Start, walk, save, walk on, load, quit. The game menu remembers its last item: it opens on Save
// Game the second time and on Load Game the third.
constexpr const char* session_recording = R"(
3 x             # ends the logo's wait
40 k            # ends the title music: the notice and the question
80 y            # the first time: a new game
500 Down*6/4    # six steps south
+20 Space       # the game menu
+10 x*5/4       # Save Game
+10 Enter
+10 Enter       # slot One
+60 Right*4/4   # four steps east
+20 Space       # the game menu, on Save Game
+10 w           # Load Game
+10 Enter
+10 Enter       # slot One
+60 Space       # the game menu, on Load Game
+10 w*3/4       # Change game settings
+10 Enter
+10 w*2/4       # Quit game
+10 Enter
+10 y           # yes, quit
)";

TEST_F(ReplayTest, AShortSessionSavesLoadsAndQuits) {
    std::vector<replay_event> events = recording(session_recording);
    u16 saved_x = 0;
    u16 saved_y = 0;
    u16 before_load_x = 0;
    replay_options options;
    options.max_ticks = 3000;
    options.on_tick = [&](u32) {
        if (saved_x == 0 && std::filesystem::exists("Game1")) {
            saved_x = party_x;
            saved_y = party_y;
        }
        if (saved_x != 0 && party_x != saved_x) before_load_x = party_x;
    };
    ::testing::internal::CaptureStdout();
    const replay_result first = replay_session(game_main, events, options);
    const u16 end_x = party_x;
    const u16 end_y = party_y;
    options.on_tick = {};
    std::filesystem::remove("Game1");
    const replay_result second = replay_session(game_main, events, options);
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(first.status, 0) << "the player quit";
    EXPECT_LT(first.ticks, 3000u);
    EXPECT_EQ(saved_x, 0x0C45);
    EXPECT_EQ(saved_y, 0xC019 + 6) << "saved after six steps south";
    EXPECT_EQ(before_load_x, 0x0C45 + 4) << "four steps east before loading";
    EXPECT_EQ(end_x, saved_x) << "the load put the party back";
    EXPECT_EQ(end_y, saved_y);
    EXPECT_EQ(std::filesystem::file_size("Game1"), 3913u);
    std::ifstream save("Game1", std::ios::binary);
    EXPECT_EQ(save.get(), 12) << "the save marker";
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.hashes, first.hashes);
    check_against_stored("session", first.hashes);
}

}  // namespace
