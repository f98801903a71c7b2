// Fast-forward: while its key is held the game's clock runs eight times as fast as the wall clock
// and the speaker is silent; the game's own time, and so everything the game does, stays the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/sdl_platform.h"
#include "platform/sounds.h"
#include "platform/speaker.h"
#include "platform/timing.h"
#include "platform/video.h"
#include "support/harness.h"

namespace {
class FastForwardTest : public ::testing::Test {
  protected:
    // The platform has just started: the ring, the sections and the filter are fresh. The speaker
    // is changed only through its operations, which take the audio mutex (the dummy device's
    // thread plays meanwhile).
    void SetUp() override {
        speaker_off();
        set_pit_divisor(0);  // 65536
        reset_speaker_phase();
        set_sound_cycles(240);
    }
    void TearDown() override {
        clock_set_fast_forward(false);
        presentation.fast_forward_scancode = SDL_SCANCODE_F10;
        speaker_off();
        set_sound_cycles(240);
    }
    harness_session session;
};

void push_key(SDL_EventType type, SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = type;
    event.key.scancode = scancode;
    event.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
    event.key.down = type == SDL_EVENT_KEY_DOWN;
    SDL_PushEvent(&event);
}

// Game time and wall time that a call takes on the virtual clock.
struct taken {
    u64 game = 0;
    u64 wall = 0;
};
// Takes every event the host has for the game (the audio device's arrive when it is asked).
void empty_event_queue() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

template <typename F>
taken time_of(F body) {
    const u64 game = clock_now_ns();
    const u64 wall = clock_wall_ns();
    body();
    return {clock_now_ns() - game, clock_wall_ns() - wall};
}
}  // namespace

TEST_F(FastForwardTest, WaitsTakeAnEighthOfTheWallTime) {
    const taken normal = time_of([] { wait_ticks(70); });
    EXPECT_EQ(normal.game, 70 * frame_period_ns);
    EXPECT_EQ(normal.wall, normal.game);
    clock_set_fast_forward(true);
    const taken fast = time_of([] { wait_ticks(70); });
    EXPECT_EQ(fast.game, normal.game);
    // 70 x 14285714 ns = 999999980 ns of the game's time; an eighth of it on the wall clock.
    EXPECT_EQ(fast.wall, 999999980u / 8);
    clock_set_fast_forward(false);
    EXPECT_EQ(time_of([] { clock_sleep_ns(800); }).wall, 800u);
}

namespace {
u32 interrupts = 0;
void count_interrupt() {
    ++interrupts;
}
}  // namespace

TEST_F(FastForwardTest, TheMusicTimerAndTheFramePacingRunEightTimesAsFast) {
    // The title music's timer (divisor 4095, 291.4 interrupts a second of the game's time): in a
    // second of the game's time it interrupts as often with fast-forward as without, in an eighth
    // of a second of the wall's.
    clock_set_fast_forward(true);
    install_timer_callback(count_interrupt, 4095);
    interrupts = 0;
    const taken music = time_of([] { wait_ticks(70); });
    remove_timer_callback();
    // 70 ticks of 14285714 ns: 999999980 ns x 1193182 / 4095 = 291.37 periods, the last serviced
    // at the 70th tick's start (69 ticks: 287.2).
    EXPECT_EQ(interrupts, 287u);
    EXPECT_EQ(music.wall, music.game / 8);
    // A paced presentation waits out the rest of its frame period: an eighth of it on the wall.
    set_graphics_mode();
    present_frame(true);
    const taken paced = time_of([] { present_frame_paced(); });
    EXPECT_EQ(paced.game, frame_period_ns);
    EXPECT_EQ(paced.wall, frame_period_ns / 8);
}

TEST_F(FastForwardTest, EveryEffectTakesAnEighthOfItsWallTime) {
    // Each effect takes the same time on the game's clock with fast-forward as without; on the
    // wall clock an eighth of it. The longest at 240 cycles/ms lasts 58.8 s.
    u64 longest = 0;
    for (u16 n = 1; n <= 18; ++n) {
        const taken normal = time_of([n] { play_sound(n); });
        clock_set_fast_forward(true);
        const taken fast = time_of([n] { play_sound(n); });
        clock_set_fast_forward(false);
        EXPECT_EQ(fast.game, normal.game) << n;
        EXPECT_EQ(normal.wall, normal.game) << n;
        EXPECT_NEAR(static_cast<double>(fast.wall), static_cast<double>(normal.game) / 8, 1.0) << n;
        longest = std::max(longest, normal.game);
    }
    EXPECT_NEAR(static_cast<double>(longest) / 1e9, 58.8, 0.05);
}

TEST_F(FastForwardTest, TheSpeakerIsSilentAndPlaysOnEightTimesAsFast) {
    // The audio callback as SDL's device calls it, outside the modelled device: a 1000 Hz tone on
    // the live speaker.
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 1, 48000};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&spec, &spec);
    ASSERT_NE(stream, nullptr);
    // The dummy device's own thread would take samples meanwhile.
    ASSERT_TRUE(SDL_PauseAudioStreamDevice(audio_stream));
    speaker_tone(1193);
    // (The device is paused: the phase is this thread's until it resumes.)
    auto play = [stream](std::vector<s16>& out) {
        audio_callback(nullptr, stream, 960, 960);
        out.assign(480, 1);
        ASSERT_EQ(SDL_GetAudioStreamData(stream, out.data(), 960), 960);
    };
    std::vector<s16> heard;
    pit_phase = 0;
    play(heard);
    EXPECT_NE(std::count(heard.begin(), heard.end(), s16{0}), 480);
    // 480 samples advance the phase by 480 x 1193182 units of the period 1193 x 48000.
    EXPECT_EQ(pit_phase, 480ull * 1193182 % (1193ull * 48000));

    clock_set_fast_forward(true);
    pit_phase = 0;
    play(heard);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), s16{0}), 480);
    EXPECT_EQ(pit_phase, 8ull * 480 * 1193182 % (1193ull * 48000));
    SDL_DestroyAudioStream(stream);
    SDL_ResumeAudioStreamDevice(audio_stream);
}

TEST_F(FastForwardTest, TheKeyIsHeldForItAndTheGameNeverSeesIt) {
    push_key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_F10);
    EXPECT_EQ(key_waiting_raw(), 0);
    EXPECT_TRUE(clock_fast_forward());
    push_key(SDL_EVENT_KEY_UP, SDL_SCANCODE_F10);
    EXPECT_EQ(key_waiting_raw(), 0);
    EXPECT_FALSE(clock_fast_forward());

    // Another key chosen; F10 is then a function key like the others (it gives no key code).
    presentation.fast_forward_scancode = SDL_SCANCODE_F9;
    push_key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_F10);
    EXPECT_EQ(key_waiting_raw(), 0);
    EXPECT_FALSE(clock_fast_forward());
    push_key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_F9);
    EXPECT_EQ(key_waiting_raw(), 0);
    EXPECT_TRUE(clock_fast_forward());
    // Leaving the window ends it: the release would never be reported.
    SDL_Event focus{};
    focus.type = SDL_EVENT_WINDOW_FOCUS_LOST;
    SDL_PushEvent(&focus);
    EXPECT_EQ(key_waiting_raw(), 0);
    EXPECT_FALSE(clock_fast_forward());

    presentation.fast_forward_scancode = 0;  // none
    push_key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_F9);
    EXPECT_EQ(key_waiting_raw(), 0);
    EXPECT_FALSE(clock_fast_forward());
}

TEST_F(FastForwardTest, TheKeyEndsAWaitInProgressSoThatItsRestRunsFast) {
    // On the real clock a wait of three seconds of the game's time begins at the normal rate (as
    // the logo's does); the key pressed in it ends it at once, for the game to wait the rest at the
    // new rate, instead of three seconds of the wall in which the game's time runs on eightfold.
    clock_use_real();
    empty_event_queue();
    const u64 start = clock_now_ns();
    // The key is pressed (from another thread) while the game waits.
    std::thread player([] {
        SDL_DelayNS(20000000);
        push_key(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_F10);
    });
    const bool woken = clock_wait_event_ns(3000000000);
    const u64 waited = clock_now_ns() - start;
    player.join();
    EXPECT_TRUE(clock_fast_forward());
    EXPECT_TRUE(woken);
    EXPECT_LT(waited, 3000000000u);
    clock_use_virtual(clock_now_ns());
}

TEST_F(FastForwardTest, AWaitOnTheRealClockLastsItsGameTimeAtEitherRate) {
    // A millisecond of the game's time during fast-forward is an eighth of one on the wall: a wait
    // for it does not last a whole millisecond of the wall (eight of the game's), so a loop that
    // waits a millisecond a pass makes as many passes as without fast-forward. The real clock may
    // oversleep: the shortest of ten waits is taken.
    clock_use_real();
    clock_set_fast_forward(true);
    u64 shortest = std::numeric_limits<u64>::max();
    for (int i = 0; i < 10; ++i) {
        empty_event_queue();
        const u64 start = clock_now_ns();
        EXPECT_FALSE(clock_wait_event_ns(1000000));
        shortest = std::min(shortest, clock_now_ns() - start);
    }
    EXPECT_GE(shortest, 1000000u);
    EXPECT_LT(shortest, 8000000u);
    clock_use_virtual(clock_now_ns());
}
