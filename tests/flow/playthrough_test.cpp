// The long regression of the story: a recorded playthrough of the sample game, from "Yes" after
// the title to the radio call that wins it, replayed headless, in two recordings: the first plays
// from the new game to the Elder Hall and saves there; the second loads that save and walks the
// hall to the end. Each recording is replayed twice and must give the same screen hash at every
// tick, and ends in the state the story says (the war, the disk, the key, the hall; the power, the
// WHITE code, the cache, the win).
//
// The recordings (tests/flow/playthrough/*.rec) were made by the player of playthrough_bot.h; the
// DISABLED_ tests here make them again (run with --gtest_also_run_disabled_tests and
// --gtest_filter='Playthrough*Record*'), which is needed only when the sample world or the game's
// timing changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "buildings/elder_hall.h"
#include "buildings/scripts.h"
#include "flow/playthrough_bot.h"
#include "flow/sample_game.h"

namespace {

namespace fs = std::filesystem;
using namespace playthrough;

const fs::path recordings = fs::path(IRV_SOURCE_DIR) / "tests/flow/playthrough";

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

u8 flag(int n) {
    return game_state.flags[n];
}

bool has_companion() {
    for (int i = 1; i < 8; ++i) {
        if (static_cast<u8>(game_state.party[i].name) != 0xFF) return true;
    }
    return false;
}

// A position where the hero or a companion stands on the door of a building of the place the
// party is in (a companion on a door asks to enter as the hero does).
goal_test door_of(int building) {
    return [building](u16 x, u16 y) { return touches_door(x, y, building); };
}

// Answers every part of the game needs wherever it comes.
std::vector<rule> common_rules() {
    return {
        on("Do you want to play again?", "fail:the hero died"),
        on("Engage in combat?", "n"),
        on("Do you want the computer to fight for you?", "y"),
        on("Combat messages:", "menu:None"),
        on("See combat graphics:", "n"),
        on("Do you want to drop your", "n"),
        [](const std::string& text) -> std::string {
            if (text.find("Walker exercises") == std::string::npos ||
                text.find("Talk to the cadets") == std::string::npos)
                return "";
            return game_state.cash >= 120 ? "menu:Leave" : "menu:Walker exercises";
        },
        [](const std::string& text) -> std::string {
            if (text.find("Hire a soldier") == std::string::npos ||
                text.find("Leave") == std::string::npos)
                return "";
            return has_companion() ? "menu:Leave" : "menu:Hire a soldier";
        },
        on("A rifleman or a gunner", "menu:Rifle"),
        on("Six Cancel", "menu:One"),
        on("Will you enter the", "n"),
    };
}

bool in_yard(u16 x, u16 y) {
    return x <= 0x0C3C && y >= 0xC049 && y <= 0xC04F;
}
bool at_corner(u16 x, u16 y) {
    return x >= 0x0C78 && y >= 0xC07C && y <= 0xC07F;
}

bool corner_reached = false;

std::vector<stage> to_the_hall_stages() {
    corner_reached = false;
    place_cells = {48 + 128 * 48, 49 + 128 * 48, 50 + 128 * 48};
    std::vector<stage> stages;
    {
        // The first exercise, for the Scrip a soldier costs.
        stage s;
        s.name = "the first exercise";
        s.rules = {enter_only("Training Yard"), on("Will you go out now?", "y"),
                   on("The yard lends three", "menu:Varken")};
        s.sector = 204;
        s.watch = [] {
            if (game_state.walkers[0].name[0] != 0xFF && at_corner(party_x, party_y))
                corner_reached = true;
        };
        const goal_test door = door_of(0);
        s.goal = [door](u16 x, u16 y) {
            if (game_state.walkers[0].name[0] != 0xFF)
                return corner_reached ? in_yard(x, y) : at_corner(x, y);
            return door(x, y);
        };
        s.done = [] { return game_state.cash >= 120 && game_state.walkers[0].name[0] == 0xFF; };
        stages.push_back(s);
    }
    {
        stage s;
        s.name = "the garrison and the disk";
        s.rules = {enter_only("Garrison")};
        s.sector = 75;
        s.goal = door_of(19);
        s.done = [] { return flag(53) != 0; };
        stages.push_back(s);
    }
    {
        stage s;
        s.name = "the hermit's key";
        s.rules = {enter_only("Hermit")};
        s.sector = 102;
        // The hut is the sector's top left cell, in the shallows of the lake, joined to the east
        // shore by a spit of two cells: the way to it comes down from the north.
        s.cell = 48 + 128 * 48;
        s.goal = door_of(21);
        s.done = [] { return flag(54) != 0; };
        stages.push_back(s);
    }
    {
        stage s;
        s.name = "the war";
        s.rules = {enter_only("Citadel"), on("Will you go?", "y")};
        s.sector = 204;
        s.goal = door_of(1);
        s.done = [] { return flag(4) != 0; };
        stages.push_back(s);
    }
    {
        stage s;
        s.name = "down to the hall";
        s.rules = {enter_only("Old Stone Hut")};
        s.sector = 204;
        s.goal = door_of(20);
        s.done = [] { return flag(58) != 0; };
        stages.push_back(s);
    }
    {
        stage s;
        s.name = "the save";
        s.rules = {[](const std::string& text) -> std::string {
            return text.find("Return to game") != std::string::npos ? "menu:Save Game" : "";
        }};
        s.idle_key = "Space";
        s.done = [] { return fs::exists("Game1"); };
        stages.push_back(s);
    }
    return stages;
}

constexpr const char* title_keys = "3 x\n40 k\n80 y\n";
constexpr const char* load_keys = "3 x\n40 k\n80 n\n";

// The way through the sample hall for the hero and one companion, from the arrival below the
// entrance door (the walkthrough's table in sample/README.md): the walk, then the key that bumps.
constexpr const char* hall_legs[][2] = {
    {"U9 R13", "U"},                                       // RED 1
    {"L11 U16 R3 U2 R32", "U"},                            // BLUE 9
    {"D2 L35 U32 L5", "U"},                                // YELLOW 21
    {"D14 R2 D38 R45", "D"},                               // door 0
    {"U4 L42 U34 L5", "D"},                                // the cracked wall
    {"D4", "D"},                                           // the great walker
    {"R2 D30 R18", "U"},                                   // RED 2
    {"D4 R26 D4 R42", "U"},                                // BLUE 3
    {"R8", "U"},                                           // YELLOW 4
    {"L17", "U"},                                          // door 1
    {"L30 U8 L44 U16 R3 U6 R8", "U"},                      // RED 8
    {"D8 L11 D18 R41 D4 R32 U10 R30", "U"},                // BLUE 7
    {"D6 L27 D4 R19", "U"},                                // YELLOW 5
    {"L19 U10 R10", "U"},                                  // door 2
    {"D6 L10 D4 L32 U8 L44 U36 R5", "U"},                  // RED 20
    {"D2 L5 D38 R41 D4 R32 U10 R12 U20 R10", "U"},         // BLUE 12
    {"D16 L7 D8 R29", "U"},                                // YELLOW 6
    {"L3 U4 L26 U20 L14 U18 R7 U2 R1", "U"},               // door 6
    {"U24 R9", "U"},                                       // RED 25
    {"D8 L16", "U"},                                       // BLUE 24
    {"R2 U8 R20", "U"},                                    // YELLOW 26
    {"L3 U10 L2", "U"},                                    // door 10
    {"D6 L4 D24 L4 D18 L10 D6 R31 U2 R4", "U"},            // RED 13
    {"D2 L35 U18 R7 U36 R10 U8 R26", "U"},                 // BLUE 27
    {"L3 U4 L23", "U"},                                    // YELLOW 32
    {"R2 U6 R15", "U"},                                    // door 9
    {"U4 L40 U4", "R"},                                    // the power switch
    {"U4 R35 U2 R2 U2 R11", "U"},                          // the cache
    {"D2 L2 D2 L2 D8 L2 D18 L16 D18 L32 D2", "R"},         // down to the map room
    {"D3 R11 D2 R3", "R"},                                 // Flintcombe
    {"U2 R3 D2 R3", "R"},                                  // Lark Hollow
    {"U4 R3 U2 R3", "R"},                                  // Cogsworth Mill
    {"U2 R3 D2 R3", "R"},                                  // Tanner's Cross
    {"U4 R3 U2 R3", "R"},                                  // Brassmoor
    {"U4 R3 U2 R3", "R"},                                  // Stonebridge
    {"D18", "R"},                                          // Ironvale
    {"D4 L36 D2 L8", "D"},                                 // the password panel
    {"U10 L3", "L"},                                       // up the ladder
    {"U14 R12 U2 R18 U12 R2 U6 R14 U6 L1 U12 L109", "L"},  // the radio
};

std::deque<std::string> hall_moves() {
    auto name = [](char k) -> std::string {
        switch (k) {
            case 'U':
                return "Up";
            case 'D':
                return "Down";
            case 'L':
                return "Left";
            default:
                return "Right";
        }
    };
    std::deque<std::string> moves;
    for (const auto& leg : hall_legs) {
        for (const char* p = leg[0]; *p != 0;) {
            const char k = *p++;
            int n = 0;
            while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
            for (int i = 0; i < n; ++i) moves.push_back(name(k));
            while (*p == ' ') ++p;
        }
        moves.push_back(name(leg[1][0]));
    }
    return moves;
}

std::vector<stage> through_the_hall_stages() {
    place_cells.clear();
    stage s;
    s.name = "the hall";
    s.rules = {on("Do you want to play again?", "n"), on("on your code key?", "y"),
               on("load an old game?", "y")};
    s.moves = hall_moves();
    s.done = [] { return false; };
    return {s};
}

class PlaythroughTest : public SampleWorldTest {};

// Plays a recording's way with the player until it gets through; when the hero falls, it is played
// again with the player reading a new recruit's sheet a little longer (the random generator runs
// on meanwhile, so every later encounter and battle goes otherwise). Writes the recording, and
// for the first recording the game it saved.
void record(const char* name, const char* first_keys,
            const std::function<std::vector<stage>()>& stages, std::vector<rule> extra_rules,
            const char* save = nullptr) {
    for (int attempt = 0; attempt < 60; ++attempt) {
        fs::remove("Game1");
        if (save != nullptr) fs::copy_file(recordings / save, "Game1");
        std::vector<replay_event> events = recording(first_keys);
        std::vector<rule> rules = extra_rules;
        for (const rule& r : common_rules()) rules.push_back(r);
        player p(events, stages(), rules);
        p.hold_until(100);
        p.delay_reading(3 * attempt);
        bool quit = false;
        replay_options options;
        options.max_ticks = 400000;
        options.on_tick = [&](u32 tick) {
            if (quit) return;
            p(tick);
            if ((p.finished() || !p.failure().empty()) && !SDL_HasEvent(SDL_EVENT_KEY_DOWN)) {
                quit = true;
                p.press("Quit", p.failure().empty() ? "the end" : "given up");
            }
        };
        ::testing::internal::CaptureStdout();
        const replay_result run = replay_session(game_main, events, options);
        ::testing::internal::GetCapturedStdout();
        std::printf("attempt %d: %u ticks, stage %s, %s\n", attempt, run.ticks,
                    p.stage_name().c_str(), p.failure().empty() ? "through" : p.failure().c_str());
        const bool through = p.failure().empty() && (p.finished() || run.status == 0);
        const bool died = p.failure().rfind("the hero died", 0) == 0;
        if (through || !died || attempt == 59) {
            for (const std::string& l : p.log()) std::printf("%s\n", l.c_str());
            std::ofstream out(recordings /
                              (std::string(name) + (through ? ".rec" : ".failed.rec")));
            out << "# " << name
                << " of the sample game's playthrough, made by the player of "
                   "playthrough_bot.h\n# (PlaythroughTest.DISABLED_Record*); ticks of 1/70 s from "
                   "the "
                   "start.\n";
            out << first_keys;
            for (const std::string& l : p.lines()) out << l << "\n";
            out.close();
            ASSERT_TRUE(through) << p.failure() << " in " << p.stage_name() << " (the game "
                                 << (run.status == 0 ? "ended" : "did not end") << ")";
            if (save == nullptr && fs::exists("Game1")) {
                fs::copy_file("Game1", recordings / (std::string(name) + ".Game1"),
                              fs::copy_options::overwrite_existing);
            }
            return;
        }
    }
}

TEST_F(PlaythroughTest, DISABLED_RecordToTheHall) {
    record("to_the_hall", title_keys, to_the_hall_stages, {});
}

TEST_F(PlaythroughTest, DISABLED_RecordThroughTheHall) {
    record("through_the_hall", load_keys, through_the_hall_stages, {}, "to_the_hall.Game1");
}

// ---- The replays.

struct recording_run {
    replay_result first, second;
    double seconds = 0;  // wall time of the first replay
};

// Replays a recording twice from the same start (with the save it starts from, if any).
recording_run replay_recording(const char* name, const char* save) {
    std::vector<replay_event> events;
    std::string error;
    const std::string text = file_text(recordings / (std::string(name) + ".rec"));
    EXPECT_FALSE(text.empty()) << name;
    EXPECT_TRUE(parse_recording(text, events, error)) << error;
    recording_run run;
    replay_options options;
    options.max_ticks = 60000;
    for (int pass = 0; pass < 2; ++pass) {
        fs::remove("Game1");
        if (save != nullptr) fs::copy_file(recordings / save, "Game1");
        ::testing::internal::CaptureStdout();
        const auto start = std::chrono::steady_clock::now();
        replay_result r = replay_session(game_main, events, options);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        ::testing::internal::GetCapturedStdout();
        if (pass == 0) {
            run.first = std::move(r);
            run.seconds = took.count();
        } else {
            run.second = std::move(r);
        }
    }
    for (std::size_t i = 0; i < run.first.hashes.size() && i < run.second.hashes.size(); ++i) {
        if (run.first.hashes[i] != run.second.hashes[i]) {
            ADD_FAILURE() << name << ": the two replays show different screens from tick " << i + 1;
            break;
        }
    }
    u64 digest = 1469598103934665603ull;
    for (u64 h : run.first.hashes) digest = (digest ^ h) * 1099511628211ull;
    std::printf("[  NOTE    ] %s: %u ticks in %.2f s of wall time (%.0f ticks a second)\n", name,
                run.first.ticks, run.seconds, run.first.ticks / run.seconds);

    // The screens as stored: "<recording> <ticks> <digest of the per-tick hashes>" per line;
    // IRV_UPDATE_REPLAY=1 stores the new ones.
    const fs::path stored = recordings / "screens.txt";
    char line[80];
    std::snprintf(line, sizeof line, "%s %u %016llx", name, run.first.ticks,
                  static_cast<unsigned long long>(digest));
    std::vector<std::string> lines;
    std::string expected;
    {
        std::istringstream in(file_text(stored));
        for (std::string l; std::getline(in, l);) {
            if (l.rfind(std::string(name) + " ", 0) == 0) {
                expected = l;
            } else {
                lines.push_back(l);
            }
        }
    }
    const char* update = std::getenv("IRV_UPDATE_REPLAY");
    if (update != nullptr && std::string(update) == "1") {
        lines.push_back(line);
        std::ofstream out(stored);
        for (const std::string& l : lines) out << l << "\n";
    } else {
        EXPECT_EQ(line, expected) << name << ": the screens differ from the stored ones in "
                                  << stored << " (IRV_UPDATE_REPLAY=1 stores the new ones)";
    }
    return run;
}

// From "Yes" to a save in the Elder Hall: the first exercise pays for a rifleman at the North
// Watch Garrison, leaving it plays the father's disk, the hermit hands over the key, the
// citadel's errand starts the war, and the Old Stone Hut's hatch leads down into the hall, where
// the game is saved in slot One.
TEST_F(PlaythroughTest, FromYesToASaveInTheHall) {
    const recording_run run = replay_recording("to_the_hall", nullptr);
    // The replay of the second pass leaves its state: the story's flags as they stand at the end.
    EXPECT_EQ(run.first.status, 1) << "closed after the save";
    EXPECT_FALSE(run.first.forced_end);
    EXPECT_EQ(run.second.hashes, run.first.hashes) << "the two replays showed different screens";
    EXPECT_GT(run.first.ticks, 20000u);
    EXPECT_NE(flag(4), 0) << "the war began";
    EXPECT_NE(flag(42), 0) << "on the citadel's errand";
    EXPECT_NE(flag(53), 0) << "the disk was seen";
    EXPECT_NE(flag(54), 0) << "the hermit's key";
    EXPECT_NE(flag(58), 0) << "in the Elder Hall";
    EXPECT_TRUE(has_companion()) << "with the soldier hired at the garrison";
    EXPECT_EQ(game_won, 0);
    // The save is the one the second recording starts from.
    EXPECT_EQ(file_text("Game1"), file_text(recordings / "to_the_hall.Game1"))
        << "the game saved in the hall differs from tests/flow/playthrough/to_the_hall.Game1";
}

// From loading that save to the win: the codes, the doors, the cracked wall and the great walker,
// the power, the cache, the WHITE code on the map room's floor and the radio call.
TEST_F(PlaythroughTest, FromTheSaveInTheHallToTheWin) {
    const recording_run run = replay_recording("through_the_hall", "to_the_hall.Game1");
    EXPECT_EQ(run.first.status, 0) << "the player declined another game";
    EXPECT_EQ(run.second.hashes, run.first.hashes) << "the two replays showed different screens";
    EXPECT_EQ(game_won, 1);
    EXPECT_EQ(flag(flag_farcall_power), 1) << "the power";
    EXPECT_EQ(flag(flag_white_code), 1) << "the WHITE code";
    EXPECT_EQ(flag(flag_cache_found), 1) << "the cache";
    EXPECT_EQ(flag(flag_great_walker), 1) << "the great walker was seen";
    EXPECT_EQ(flag(flag_doors_open + 0), 1) << "door 0 open";
    EXPECT_EQ(flag(flag_doors_open + 9), 1) << "door 9 open";
    EXPECT_NE(flag(4), 0) << "the war as saved";
    EXPECT_EQ(current_building, 25) << "the last scene was the radio call";
}

}  // namespace
