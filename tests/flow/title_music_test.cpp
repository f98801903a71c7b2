// The title music: its steps come on time while the loop sleeps from one timer interrupt to the
// next, and a key ends it at once.
#include <gtest/gtest.h>

#include <vector>

#include "flow/flow_support.h"
#include "flow/startup.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/sounds.h"
#include "platform/speaker.h"
#include "support/harness.h"

namespace {

// One timer interrupt of the music timer: divisor 4095 of the 1193182 Hz clock, in ns.
constexpr double interrupt_ns = 4095.0 * 1e9 / 1193182.0;

struct music_watch {
    u64 start_ns = 0;
    u64 advances = 0;             // how often the clock moved: the loop's sleeps
    std::vector<u64> step_times;  // when each tune step began, from the start
    u32 last_position = 0;
    u32 key_at_advance = 0;  // inject a key at this many advances (0: never)
    u64 key_ns = 0;          // when it was injected, from the start
};
music_watch watch;

void on_advance(u64 now_ns) {
    ++watch.advances;
    if (watch.key_at_advance != 0 && watch.advances == watch.key_at_advance) {
        inject_char('k');
        watch.key_ns = now_ns - watch.start_ns;
    }
}

// The music handler advances tune_position when the loop services the timer right after a sleep;
// the next sleep's end notices the change, which happened at the end of the sleep before.
u64 previous_advance_ns = 0;

void sample_position(u64 step_time_ns) {
    if (tune_position != watch.last_position) {
        watch.last_position = tune_position;
        watch.step_times.push_back(step_time_ns - watch.start_ns);
    }
}

void on_advance_sampling(u64 now_ns) {
    sample_position(previous_advance_ns);
    previous_advance_ns = now_ns;
    on_advance(now_ns);
}

TEST(TitleMusic, StepsComeOnTheirInterruptsWhileTheLoopSleepsBetweenThem) {
    asset_directory directory("title_music");
    // Twelve notes, each held for tempo 4 interrupts, then the end mark.
    std::vector<u8> tune;
    for (u8 n = 0; n < 12; ++n) tune.push_back(static_cast<u8>(48 + n));
    tune.push_back(0);
    tune.push_back(0);
    write_bytes("TAVISGF.SIF", tune);
    harness_session session;
    watch = {};
    watch.start_ns = clock_now_ns();
    previous_advance_ns = watch.start_ns;
    clock_set_advance_hook(on_advance_sampling);
    play_title_music();
    const u64 took = clock_now_ns() - watch.start_ns;
    sample_position(clock_now_ns());
    clock_set_advance_hook(nullptr);

    // The first note at the first interrupt, one step every 4; the end mark is read at interrupt
    // 1 + 4 x 12, and the loop ends then.
    const double end_ns = (1 + 4 * 12) * interrupt_ns;
    EXPECT_NEAR(static_cast<double>(took), end_ns, 1e6) << "within 1 ms";
    EXPECT_NEAR(static_cast<double>(took), end_ns, 1e3) << "on the virtual clock, to the ns";
    EXPECT_TRUE(tune_finished());
    ASSERT_GE(watch.step_times.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_NEAR(static_cast<double>(watch.step_times[i]),
                    (1 + 4.0 * static_cast<double>(i)) * interrupt_ns, 1e6)
            << "step " << i;
    }
    // One wait per step (the interrupts in between only count down) and a sleep for the rest of
    // its last millisecond, nothing in between: the loop never spins.
    EXPECT_LE(watch.advances, 2 * 12u + 2);
    EXPECT_GE(watch.advances, 12u);
}

TEST(TitleMusic, AKeyEndsItAtOnceAndStaysWaiting) {
    asset_directory directory("title_music_key");
    std::vector<u8> tune(400, 60);  // a long tune
    tune.push_back(0);
    tune.push_back(0);
    write_bytes("TAVISGF.SIF", tune);
    harness_session session;
    watch = {};
    watch.start_ns = clock_now_ns();
    watch.key_at_advance = 20;
    clock_set_advance_hook(on_advance);
    play_title_music();
    const u64 took = clock_now_ns() - watch.start_ns;
    clock_set_advance_hook(nullptr);
    EXPECT_EQ(watch.advances, 20u) << "the key was seen right after the sleep it came in";
    EXPECT_EQ(took, watch.key_ns);
    EXPECT_FALSE(tune_playing) << "stopped";
    EXPECT_EQ(timer_callback, nullptr) << "the music timer is removed";
    EXPECT_TRUE(key_available()) << "the key stays for the attract loop to see";
}

TEST(TitleMusic, OtherEventsDoNotWakeTheLoopEarly) {
    asset_directory directory("title_music_events");
    std::vector<u8> tune = {60, 61, 0, 0};
    write_bytes("TAVISGF.SIF", tune);
    harness_session session;
    // A pile of events that are no key presses: without dropping them the loop would find an
    // event waiting at every turn and never sleep.
    for (int i = 0; i < 20; ++i) {
        SDL_Event event{};
        event.type = SDL_EVENT_MOUSE_MOTION;
        SDL_PushEvent(&event);
    }
    watch = {};
    watch.start_ns = clock_now_ns();
    clock_set_advance_hook(on_advance);
    play_title_music();
    const u64 took = clock_now_ns() - watch.start_ns;
    clock_set_advance_hook(nullptr);
    EXPECT_NEAR(static_cast<double>(took), (1 + 4 * 2) * interrupt_ns, 1e3);
    EXPECT_LE(watch.advances, 2 * 2u + 2);
}

}  // namespace
