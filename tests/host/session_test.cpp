// Recording and replay of sessions on the sample world: a recording made while the game plays
// replays to the same screen and the same game, and the recording file's format.
#include "host/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flow/startup.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/recovery.h"
#include "platform/video.h"
#include "support/harness.h"
#include "support/replay.h"
#include "world/game_state.h"

namespace fs = std::filesystem;

namespace {
// Integer division drops the fraction of a nanosecond, and every expected time below is a product
// of this rounded value, so the recording's reader must use the same one: the line "7 100" has to
// give 7 * 14285714 + 100 = 100000098.
constexpr u64 tick_ns = 1000000000ull / 70;  // 14285714

// One key press of the scripted session. The list below must stay in ascending tick order:
// push_live_keys stops at the first key that is not due, and the parser refuses a recording that
// goes back in time.
struct key_at {
    u32 tick;
    SDL_Keycode key;
    SDL_Scancode scancode;
};

// Start, walk south, save into slot One, walk east; the session ends at tick 900.
const std::vector<key_at> played = {
    {3, SDLK_X, SDL_SCANCODE_X},          // ends the logo's wait
    {40, SDLK_K, SDL_SCANCODE_K},         // ends the title music
    {80, SDLK_Y, SDL_SCANCODE_Y},         // the first time: a new game
    {500, SDLK_DOWN, SDL_SCANCODE_DOWN},  // three steps south
    {504, SDLK_DOWN, SDL_SCANCODE_DOWN},
    {508, SDLK_DOWN, SDL_SCANCODE_DOWN},
    {530, SDLK_SPACE, SDL_SCANCODE_SPACE},  // the game menu
    {540, SDLK_X, SDL_SCANCODE_X},          // Save Game (five times x, as the replay test does)
    {544, SDLK_X, SDL_SCANCODE_X},
    {548, SDLK_X, SDL_SCANCODE_X},
    {552, SDLK_X, SDL_SCANCODE_X},
    {556, SDLK_X, SDL_SCANCODE_X},
    {570, SDLK_RETURN, SDL_SCANCODE_RETURN},
    {580, SDLK_RETURN, SDL_SCANCODE_RETURN},  // slot One
    {650, SDLK_RIGHT, SDL_SCANCODE_RIGHT},    // two steps east
    {654, SDLK_RIGHT, SDL_SCANCODE_RIGHT},
};
// Must lie after the last key (654) and after the release of F10 (600), or the session would end
// before them.
constexpr u32 end_tick = 900;

// The same script as a recording file, each key exactly on its tick (offset 0) and without
// modifiers: the first key becomes "3 0 key 120 27 0".
std::string recording_text() {
    std::ostringstream text;
    text << "# written by hand\nsound_cycles 240\n";
    for (const key_at& k : played) {
        text << k.tick << " 0 key " << static_cast<s32>(k.key) << " "
             << static_cast<int>(k.scancode) << " 0\n";
    }
    text << end_tick << " 0 end\n";
    return text.str();
}

// A file that cannot be opened gives an empty string, so a missing recording shows up in the
// checks on its contents.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What two runs are compared by. The game state and position are kept beside the screen hash
// because a difference there need not be visible on the last screen.
struct outcome {
    u64 screen = 0;
    game_state_record game{};
    u16 x = 0;
    u16 y = 0;
};

// Copies the globals, which the next run resets; an outcome therefore stays valid while a second
// run is made to compare with it.
outcome outcome_now() {
    outcome o;
    o.screen = screen_page_hash();
    o.game = game_state;
    o.x = party_x;
    o.y = party_y;
    return o;
}

// The harness's keys for a live recording: pushed as the host would deliver them, when the game's
// time reaches their tick.
size_t live_next = 0;
// The session's clock starts at 1000000000 ns, so the subtraction gives the time since the start.
// It is unsigned: an earlier reading would wrap round and make every key due at once.
void push_live_keys(u64 now_ns) {
    const u64 at = now_ns - 1000000000ull;
    // A loop, since one advance of the clock may pass several keys: a step from tick 499 to 509
    // delivers the three steps south, in order.
    while (live_next < played.size() && played[live_next].tick * tick_ns <= at) {
        inject_key(played[live_next].key, played[live_next].scancode);
        ++live_next;
    }
    // live_next also serves as the flag for the close request: it equals the size (16) once all
    // keys are out, and the extra increment to 17 keeps the request from being sent twice.
    if (live_next == played.size() && at >= end_tick * tick_ns) {
        inject_quit();
        ++live_next;
    }
}

// F10 held from tick 20 (the title music) to tick 600 (the save) of the session; the game's and
// the wall clock's time seen last.
bool fast_down_sent = false;
bool fast_up_sent = false;
u64 last_game_ns = 0;
u64 last_wall_ns = 0;
// The press and the release are separate events, since fast-forward lasts as long as the key is
// held; key.down has to agree with the event type.
void push_fast_forward_key(SDL_EventType type) {
    SDL_Event event{};
    event.type = type;
    event.key.scancode = SDL_SCANCODE_F10;
    event.key.key = SDLK_F10;
    event.key.down = type == SDL_EVENT_KEY_DOWN;
    SDL_PushEvent(&event);
}
// Sends nothing but F10, so it can run beside a replay, whose keys come from the recording.
void hold_fast_forward(u64 now_ns) {
    const u64 at = now_ns - 1000000000ull;
    if (!fast_down_sent && at >= 20 * tick_ns) {
        fast_down_sent = true;
        push_fast_forward_key(SDL_EVENT_KEY_DOWN);
    }
    if (!fast_up_sent && at >= 600 * tick_ns) {
        fast_up_sent = true;
        push_fast_forward_key(SDL_EVENT_KEY_UP);
    }
    // Both clocks are read at the same advance; after the run they hold the last pair, from which
    // the time saved is worked out.
    last_game_ns = now_ns;
    last_wall_ns = clock_wall_ns();
}
// A session takes a single feed function, so the live recording with fast-forward needs both
// joined in one.
void live_keys_with_fast_forward(u64 now_ns) {
    hold_fast_forward(now_ns);
    push_live_keys(now_ns);
}

class Session : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        world = std::make_unique<sample_world_copy>(IRV_BINARY_DIR, "session_" + name);
        // A failure here leaves SetUp and skips the test's body, but TearDown still runs, with
        // harness still null.
        ASSERT_TRUE(world->complete());
        files = fs::temp_directory_path() / ("irv_session_" + std::to_string(getpid()) + name);
        fs::remove_all(files);
        fs::create_directories(files / "saves");
        harness = std::make_unique<harness_session>();
        reset_game_state();
    }
    // Undoes SetUp in reverse order. save_directory is a global and would otherwise send the next
    // test's saves to a directory removed here.
    void TearDown() override {
        end_session();
        harness.reset();
        save_directory.clear();
        world.reset();
        fs::remove_all(files);
    }

    // Runs the game from a fresh start within a session; returns how it ended.
    outcome run(const char* record, const session_recording* replay, void (*feed)(u64) = nullptr) {
        // A test may call this twice; the platform is started again only if the run before has
        // closed it.
        if (!platform_is_open()) platform_start();
        reset_game_state();
        // Events left over from an earlier run, such as a close request, would reach this one.
        // Flushed before the session begins, so that nothing the feed pushes is lost.
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        EXPECT_TRUE(begin_session(record, replay, false, feed));
        run_with_recovery(game_main);
        end_session();
        return outcome_now();
    }

    // Uses EXPECT because gtest's ASSERT macros cannot leave a function that returns a value;
    // after a failure the caller goes on with whatever was parsed.
    static session_recording parse(const std::string& text) {
        session_recording recording;
        std::string error;
        EXPECT_TRUE(parse_session_recording(text, recording, error)) << error;
        return recording;
    }

    static void expect_same(const outcome& a, const outcome& b) {
        EXPECT_EQ(a.screen, b.screen);
        EXPECT_EQ(std::memcmp(&a.game, &b.game, sizeof a.game), 0);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
    }

    std::unique_ptr<sample_world_copy> world;
    std::unique_ptr<harness_session> harness;
    fs::path files;
};
}  // namespace

TEST_F(Session, ALiveRecordingReplaysToTheSameGame) {
    const std::string path = (files / "live.rec").string();
    // The position is a global: left at its end from another test, it would send neither keys nor
    // the close request.
    live_next = 0;
    const outcome recorded = run(path.c_str(), nullptr, push_live_keys);
    // The game went as far as the save in slot One.
    EXPECT_TRUE(fs::exists("Game1"));

    const session_recording recording = parse(read_all(path));
    ASSERT_EQ(recording.inputs.size(), played.size() + 1);
    for (size_t i = 0; i < played.size(); ++i) {
        // Stamped with the moment the game's time reached the key, never before it.
        EXPECT_GE(recording.inputs[i].at_ns, played[i].tick * tick_ns) << i;
        // Less than one tick late: the key of tick 3 must be stamped from 42857142 up to, but not
        // including, 57142856 ns.
        EXPECT_LT(recording.inputs[i].at_ns, (played[i].tick + 1) * tick_ns) << i;
        EXPECT_EQ(recording.inputs[i].key, static_cast<s32>(played[i].key));
        EXPECT_EQ(recording.inputs[i].scancode, static_cast<s32>(played[i].scancode));
    }
    EXPECT_TRUE(recording.inputs.back().quit);
    EXPECT_TRUE(recording.has_end);

    // The replay must start from the same files as the recording did, and the check for Game1 at
    // the end must see a new save, not the old one.
    fs::remove("Game1");
    const outcome replayed = run(nullptr, &recording);
    expect_same(recorded, replayed);
    EXPECT_TRUE(fs::exists("Game1"));
}

TEST_F(Session, AReplayRecordedAgainGivesTheSameFileAndGame) {
    const session_recording by_hand = parse(recording_text());
    const std::string again = (files / "again.rec").string();
    const outcome first = run(again.c_str(), &by_hand);
    const session_recording recorded = parse(read_all(again));
    ASSERT_EQ(recorded.inputs.size(), by_hand.inputs.size() + 1);  // and the closing request
    for (size_t i = 0; i < by_hand.inputs.size(); ++i) {
        // Exact equality, unlike in the live test: a replayed key is recorded at the very time its
        // recording gave.
        EXPECT_EQ(recorded.inputs[i].at_ns, by_hand.inputs[i].at_ns);
        EXPECT_EQ(recorded.inputs[i].key, by_hand.inputs[i].key);
    }
    expect_same(first, run(nullptr, &recorded));
}

TEST_F(Session, SavesGoToTheSaveDirectoryAndTheConsoleNamesTheFile) {
    // The closing slash is needed: the file name is appended directly, as the expected console
    // message shows.
    save_directory = (files / "saves").string() + "/";
    const session_recording by_hand = parse(recording_text());
    ::testing::internal::CaptureStdout();
    run(nullptr, &by_hand);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists(files / "saves" / "Game1"));
    EXPECT_FALSE(fs::exists("Game1")) << "nothing in the asset directory";
    EXPECT_FALSE(fs::exists(files / "saves" / "Game1.tmp"));
    EXPECT_NE(out.find("Game saved to " + save_directory + "Game1\n"), std::string::npos) << out;
    EXPECT_EQ(fs::file_size(files / "saves" / "Game1"), 3913u);
}

// Needs only the parser, so it does without the fixture's world and harness.
TEST(SessionFile, BadLinesAreNamed) {
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"10 0 key 32 44\n", "recording line 1: expected key <keycode> <scancode> <mod>"},
        {"10 0 jump\n", "recording line 1: expected <tick> <ns> key|quit|end"},
        {"10 14285714 quit\n", "recording line 1: expected <tick> <ns> key|quit|end"},
        {"20 0 quit\n10 5 quit\n", "recording line 2: goes back in time"},
        {"sound_cycles 800\n", "recording line 1: expected sound_cycles 240|750|1510|3000"},
        {"10 0 end\n11 0 quit\n", "recording line 2: nothing may follow the end"},
        {"1 0 key 32 9999 0\n", "recording line 1: expected key <keycode> <scancode> <mod>"},
    };
    // The less obvious cases: an offset of 14285714 ns is a whole tick and so too large, and
    // scancode 9999 lies beyond SDL's range.
    for (const auto& b : bad) {
        session_recording recording;
        std::string error;
        EXPECT_FALSE(parse_session_recording(b.text, recording, error)) << b.text;
        EXPECT_EQ(error, b.message);
    }
    session_recording recording;
    std::string error;
    ASSERT_TRUE(parse_session_recording(
        "# c\nsound_cycles 750\n\n7 100 key -5 4 1  # note\n7 100 quit\n9 0 end\n", recording,
        error))
        << error;
    EXPECT_EQ(recording.sound_cycles, 750u);
    // The key and the close request share one moment, which is allowed, as only going back is
    // refused; the end line sets end_ns and is not counted as an input.
    ASSERT_EQ(recording.inputs.size(), 2u);
    EXPECT_EQ(recording.inputs[0].at_ns, 7 * tick_ns + 100);
    EXPECT_EQ(recording.inputs[0].key, -5);
    EXPECT_EQ(recording.inputs[0].mod, 1);
    EXPECT_TRUE(recording.inputs[1].quit);
    EXPECT_EQ(recording.end_ns, 9 * tick_ns);
}

TEST_F(Session, TheSameKeysWithFastForwardGiveTheSameGame) {
    const session_recording by_hand = parse(recording_text());
    const outcome normal = run(nullptr, &by_hand);
    fs::remove("Game1");
    fast_down_sent = fast_up_sent = false;
    const outcome fast = run(nullptr, &by_hand, hold_fast_forward);
    ASSERT_TRUE(fast_down_sent && fast_up_sent);
    expect_same(normal, fast);
    EXPECT_TRUE(fs::exists("Game1"));
    // The 580 ticks held took an eighth of their time on the wall clock.
    const u64 saved = (last_game_ns - 1000000000ull) - (last_wall_ns - 1000000000ull);
    // Held from tick 20 to 600, at eight times the speed: 580 ticks take 72.5 on the wall clock
    // and save 507.5, about 7.25 s. The two ticks of tolerance allow for the key being pushed only
    // when the clock advances.
    EXPECT_NEAR(static_cast<double>(saved), 580.0 * tick_ns * 7 / 8, 2.0 * tick_ns);
}

TEST_F(Session, ARecordingMadeWithFastForwardReplaysWithoutIt) {
    const std::string path = (files / "fast.rec").string();
    live_next = 0;
    fast_down_sent = fast_up_sent = false;
    const outcome recorded = run(path.c_str(), nullptr, live_keys_with_fast_forward);
    ASSERT_TRUE(fast_down_sent && fast_up_sent);
    EXPECT_TRUE(fs::exists("Game1"));
    const session_recording recording = parse(read_all(path));
    // The fast-forward key is not part of the game: only the played keys and the close request.
    ASSERT_EQ(recording.inputs.size(), played.size() + 1);
    for (size_t i = 0; i < played.size(); ++i) {
        EXPECT_EQ(recording.inputs[i].key, static_cast<s32>(played[i].key)) << i;
    }
    fs::remove("Game1");
    // Replayed without a feed, so F10 is never pressed: the recorded times are the game's, not the
    // wall clock's, and hold at normal speed too.
    expect_same(recorded, run(nullptr, &recording));
    EXPECT_TRUE(fs::exists("Game1"));
}
