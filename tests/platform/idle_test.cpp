// A waiting screen sleeps until something is due: the next timer interrupt, or the end of the frame
// period when a change waits to be presented. Nothing else wakes it but events.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/video.h"
#include "support/harness.h"

namespace {
constexpr u64 nothing_due = std::numeric_limits<u64>::max();

class IdleWaitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        remove_timer_callback();
        set_graphics_mode();
        wait_ticks(2);  // the new window's first events have been presented
    }
    void TearDown() override { remove_timer_callback(); }
    harness_session session;
};

// Times (from its installation) at which a timer handler ran.
std::vector<u64> handler_times;
u64 installed_at = 0;
void note_handler_time() {
    handler_times.push_back(clock_now_ns() - installed_at);
}
}  // namespace

TEST_F(IdleWaitTest, AStillScreenWithoutTimerHasNothingDue) {
    EXPECT_EQ(ns_until_service_due(), nothing_due);
    clock_advance_virtual(3 * frame_period_ns);
    EXPECT_EQ(ns_until_service_due(), nothing_due);
}

TEST_F(IdleWaitTest, AChangedScreenIsDueAtTheEndOfTheFramePeriod) {
    present_frame(true);
    clock_advance_virtual(5000000);
    fill_rect(0, 0, 7, 0, 9);
    EXPECT_EQ(ns_until_service_due(), 14285714u - 5000000u);
    clock_advance_virtual(20000000);
    EXPECT_EQ(ns_until_service_due(), 0u);
    present_frame(false);
    EXPECT_EQ(ns_until_service_due(), nothing_due);
}

TEST_F(IdleWaitTest, TheNextTimerInterruptIsDue) {
    // Divisor 4095: one interrupt every 4095 / 1193182 s; the first is due after
    // ceil(4095 x 10^9 / 1193182) = ceil(3431999.48) = 3432000 ns.
    present_frame(true);
    install_timer_callback(note_handler_time, 4095);
    EXPECT_EQ(ns_until_service_due(), 3432000u);
    clock_advance_virtual(3000000);
    EXPECT_EQ(ns_until_service_due(), 432000u);
    // A change that waits for the end of the frame (11285714 ns on) comes after the interrupt.
    fill_rect(0, 0, 7, 0, 9);
    EXPECT_EQ(ns_until_service_due(), 432000u);
    // 11 ms on, four interrupts have run and the fifth is due at ceil(5 x 4095 x 10^9 / 1193182)
    // = 17159998 ns, after the frame.
    clock_advance_virtual(11000000);
    run_timer_callbacks();
    EXPECT_EQ(ns_until_service_due(), 285714u);
}

TEST_F(IdleWaitTest, KeyReadWakesForEachTimerInterruptOnTime) {
    // While the game waits for a key, the timer handler runs when each interrupt is due, not in
    // bursts: interrupt i comes at the first nanosecond t with t x 1193182 >= i x 4095 x 10^9.
    handler_times.clear();
    installed_at = clock_now_ns();
    install_timer_callback(note_handler_time, 4095);
    schedule_char_at_tick(4, 'k');
    EXPECT_EQ(read_key_raw(), 'k');
    ASSERT_GE(handler_times.size(), 10u);
    for (size_t i = 0; i < handler_times.size(); ++i) {
        const u64 n = i + 1;
        const u64 due = (n * 4095 * 1000000000ull + 1193182 - 1) / 1193182;
        EXPECT_EQ(handler_times[i], due) << "interrupt " << n;
    }
}

TEST_F(IdleWaitTest, KeyReadPausesTheQuietDevice) {
    // The harness models the device on the virtual clock: a silent speaker lets it pause.
    speaker_off();
    schedule_char_at_tick(2, 'k');
    EXPECT_EQ(read_key_raw(), 'k');
    EXPECT_TRUE(audio_paused);
    speaker_tone(1193);
    EXPECT_FALSE(audio_paused);
    speaker_off();
}
