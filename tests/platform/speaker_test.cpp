#include "platform/speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/sdl_platform.h"
#include "platform/timing.h"
#include "platform/video.h"
#include "support/harness.h"

namespace {
constexpr u64 second_ns = 1000000000;
constexpr u64 ms_ns = 1000000;

// The speaker model with no audio device: switched off, divisor 65536, empty ring.
class SpeakerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(audio_stream, nullptr);
        reset_speaker_state();
        speaker_gates = 0;
        pit_divisor = 65536;
        pit_phase = 0;
        remove_timer_callback();
        set_sound_cycles(240);
    }
    void TearDown() override {
        reset_speaker_state();
        remove_timer_callback();
        if (clock_is_virtual()) clock_use_real();
    }
};

// Low-to-high transitions of the raw speaker signal.
int rising_edges(const std::vector<s16>& samples, size_t from = 0, size_t to = SIZE_MAX) {
    int edges = 0;
    to = std::min(to, samples.size());
    for (size_t i = from + 1; i < to; ++i) edges += samples[i - 1] <= 0 && samples[i] > 0 ? 1 : 0;
    return edges;
}

u64 ring_count_locked() {
    SDL_LockMutex(audio_mutex);
    const u64 n = ring_count;
    SDL_UnlockMutex(audio_mutex);
    return n;
}

rendered_sound render_tone(u16 divisor, u64 ns) {
    rendered_sound sound;
    EXPECT_TRUE(render_offline(
        [divisor, ns] {
            begin_sound();
            speaker_tone(divisor);
            advance_sound_time(ns);
            speaker_off();
            end_sound();
        },
        0, sound));
    return sound;
}

int timer_calls = 0;
void count_timer_call() {
    ++timer_calls;
}
void remove_self_after_three() {
    if (++timer_calls == 3) remove_timer_callback();
}
}  // namespace

// --- The ring and sample time --------------------------------------------------------------------

TEST_F(SpeakerTest, OneSecondIsExactly48000SamplesAndTwoHalvesToo) {
    ASSERT_TRUE(generate_samples(second_ns));
    EXPECT_EQ(ring_count, 48000u);
    EXPECT_EQ(ring_frac, 0u);

    reset_speaker_state();
    ASSERT_TRUE(generate_samples(second_ns / 2));
    ASSERT_TRUE(generate_samples(second_ns / 2));
    EXPECT_EQ(ring_count, 48000u);

    // The fraction carries over: three thirds of 999999999 ns give floor(47999.99995) in all.
    reset_speaker_state();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(generate_samples(333333333));
    EXPECT_EQ(ring_count, 47999u);
    // One long delay at 240 cycles is 75000 ns: 3.6 samples; five of them are exactly 18.
    reset_speaker_state();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(generate_samples(delay_long_ns));
    EXPECT_EQ(ring_count, 18u);
    EXPECT_EQ(ring_frac, 0u);
}

TEST_F(SpeakerTest, GenerateRefusesMoreThanEightSecondsOrAFullRing) {
    EXPECT_FALSE(generate_samples(8000000001));
    EXPECT_EQ(ring_count, 0u);
    ASSERT_TRUE(generate_samples(8000000000));
    EXPECT_EQ(ring_count, audio_ring_samples);
    EXPECT_FALSE(generate_samples(21000));  // one more sample does not fit
    EXPECT_EQ(ring_count, audio_ring_samples);
    EXPECT_TRUE(generate_samples(20000));  // less than one sample fits (it only moves the fraction)
    EXPECT_EQ(ring_frac, 20000u * 48000u);
}

TEST_F(SpeakerTest, RingWrapsAroundItsEnd) {
    ring_read_pos = audio_ring_samples - 10;
    speaker_enable(0);
    speaker_toggle(0);                                // data bit only: held at 4096
    ASSERT_TRUE(generate_samples(second_ns / 1000));  // 48 samples
    EXPECT_EQ(audio_ring[audio_ring_samples - 1], 4096);
    EXPECT_EQ(audio_ring[37], 4096);
    std::vector<s16> out(48);
    fetch_audio_samples(out.data(), 48);
    EXPECT_EQ(ring_read_pos, 38u);
    EXPECT_EQ(ring_count, 0u);
    for (s16 s : out) EXPECT_EQ(s, 4096);
}

TEST_F(SpeakerTest, AdvanceOutsideASectionTakesNoTimeAndWritesNothing) {
    clock_use_virtual(5 * second_ns);
    advance_sound_time(3 * second_ns);
    loop_delay(false);
    tone_delay(0xFFFF, 0xFFFF, 0);
    EXPECT_EQ(ring_count, 0u);
    EXPECT_EQ(clock_now_ns(), 5 * second_ns);
    // Without an audio device no section opens at all.
    begin_sound();
    EXPECT_EQ(sound_depth, 0);
}

// --- Speaker level -------------------------------------------------------------------------------

TEST_F(SpeakerTest, LevelFollowsGatesDivisorAndPhase) {
    struct level_case {
        u8 gates;
        u32 divisor;
        u64 phase;
        s16 level;
    };
    const level_case cases[] = {
        {0, 1000, 0, 0},                    // off
        {gate_timer, 1000, 0, 0},           // timer gate alone: no data, no sound
        {gate_data, 1000, 30000000, 4096},  // held on, whatever the phase
        {3, 1000, 0, 4096},                 // first half of the period high
        {3, 1000, 23999999, 4096},
        {3, 1000, 24000000, -4096},  // second half low
        {3, 1000, 47999999, -4096},
        {3, 50, 0, 4096},  // 50 is still heard
        {3, 49, 0, 0},     // above about 23.9 kHz: silent
    };
    for (const level_case& c : cases) {
        speaker_gates = c.gates;
        pit_divisor = c.divisor;
        pit_phase = c.phase;
        EXPECT_EQ(speaker_level(), c.level)
            << "gates " << int(c.gates) << " divisor " << c.divisor << " phase " << c.phase;
    }
}

TEST_F(SpeakerTest, ToneDivisorAndPhaseOperations) {
    pit_phase = 2000 * 48000 - 1;
    speaker_tone(1000);  // phase reduced into the new, shorter period
    EXPECT_EQ(pit_divisor, 1000u);
    EXPECT_EQ(speaker_gates, 3);
    EXPECT_EQ(pit_phase, (2000ull * 48000 - 1) % (1000ull * 48000));
    speaker_tone(0);
    EXPECT_EQ(pit_divisor, 65536u);
    speaker_off();
    EXPECT_EQ(speaker_gates, 0);
    set_pit_divisor(1193);  // gates untouched
    EXPECT_EQ(pit_divisor, 1193u);
    EXPECT_EQ(speaker_gates, 0);
    speaker_enable(7);
    EXPECT_EQ(speaker_gates, 3);
    speaker_enable(0);
    EXPECT_EQ(speaker_gates, 0);
    pit_phase = 12345;
    reset_speaker_phase();
    EXPECT_EQ(pit_phase, 0u);
}

TEST_F(SpeakerTest, ToggleFlipsTheDataBitAndReturnsTheRotatedValue) {
    // 1000 - 0x6DB8 = 0x9630 (16-bit), rotated right by 3: 0x12C6.
    EXPECT_EQ(speaker_toggle(1000), 0x12C6);
    EXPECT_EQ(speaker_gates, gate_data);
    // 10 - 0x6DB8 = 0x9252, rotated: 0x524A.
    EXPECT_EQ(speaker_toggle(10), 0x524A);
    EXPECT_EQ(speaker_gates, 0);
    speaker_gates = 3;
    EXPECT_EQ(speaker_toggle(0x6DB8), 0);
    EXPECT_EQ(speaker_gates, gate_timer);
}

TEST_F(SpeakerTest, ToneFrequenciesMeasuredFromTheSamples) {
    // 1193182 / 1193 = 1000.15 Hz: the wave starts high, so one second holds 1000 rising edges.
    rendered_sound tone = render_tone(1193, second_ns);
    ASSERT_EQ(tone.raw.size(), 48000u);
    EXPECT_EQ(tone.raw[0], 4096);
    EXPECT_EQ(rising_edges(tone.raw), 1000);
    // Half-periods of 1193 x 24000 / 1193182 = 23.996 samples.
    EXPECT_EQ(tone.raw[23], 4096);
    EXPECT_EQ(tone.raw[24], -4096);
    // The filtered output keeps the frequency: count upward crossings of its mean over the last
    // half second, once the DC blocker has mostly settled.
    double mean = 0;
    for (size_t i = 24000; i < 48000; ++i) mean += tone.output[i];
    mean /= 24000;
    int crossings = 0;
    for (size_t i = 24001; i < 48000; ++i) {
        crossings += tone.output[i - 1] < mean && tone.output[i] >= mean ? 1 : 0;
    }
    EXPECT_NEAR(crossings, 500, 1);

    // Divisor 40: above the audible limit, all silent.
    rendered_sound high = render_tone(40, second_ns);
    ASSERT_EQ(high.raw.size(), 48000u);
    for (s16 s : high.raw) ASSERT_EQ(s, 0);
    for (s16 s : high.output) ASSERT_EQ(s, 0);

    // Divisor 0 means 65536: 18.2 Hz, a period of 54.9 ms, 18 rising edges in one second.
    rendered_sound low = render_tone(0, second_ns);
    EXPECT_EQ(rising_edges(low.raw), 18);
    EXPECT_EQ(pit_divisor, 65536u);
}

// --- Filter --------------------------------------------------------------------------------------

TEST_F(SpeakerTest, DcBlockerFadesAHeldSpeakerToSilence) {
    // Only the data bit: the speaker held on for 11 seconds (longer than the ring, so the
    // generation also waits for the device to play).
    rendered_sound held;
    ASSERT_TRUE(render_offline(
        [] {
            begin_sound();
            speaker_toggle(0);
            advance_sound_time(11 * second_ns);
            end_sound();
        },
        0, held));
    ASSERT_EQ(held.raw.size(), 11u * 48000);
    for (s16 s : held.raw) ASSERT_EQ(s, 4096);
    const std::vector<s16>& out = held.output;
    // First samples worked by hand: slew 4260 -> low-pass 2283 -> 1223; then 8520 -> 5626 -> 3582,
    // less the DC offset of -1669/65536.
    EXPECT_EQ(out[0], 1223);
    EXPECT_EQ(out[1], 3581);
    // Rises to about 10000 within a few samples, then decays as 10000 x e^(-t/1 s).
    EXPECT_GT(out[15], 9990);
    EXPECT_NEAR(out[48000 - 1], 10000 * std::exp(-1.0), 5);
    EXPECT_NEAR(out[2 * 48000 - 1], 10000 * std::exp(-2.0), 5);
    EXPECT_LT(out[5 * 48000], 100);  // below 1 % after five seconds
    EXPECT_EQ(out[11 * 48000 - 1], 0);
    for (size_t i = 16; i < out.size(); ++i) ASSERT_LE(out[i], out[i - 1]) << "at " << i;
}

TEST_F(SpeakerTest, FilterOfSilenceStaysAtZero) {
    audio_filter filter;
    std::vector<s16> samples(4800, 0);
    samples[10] = -4096;  // the low half of the wave counts as 0 too
    filter_audio_samples(filter, samples.data(), static_cast<u32>(samples.size()));
    for (s16 s : samples) ASSERT_EQ(s, 0);
}

// --- Sections ------------------------------------------------------------------------------------

TEST_F(SpeakerTest, EndSoundNeverReturnsBeforeTheNominalDuration) {
    rendered_sound sound;
    u64 started = 0;
    u64 ended = 0;
    ASSERT_TRUE(render_offline(
        [&] {
            started = clock_now_ns();
            begin_sound();
            speaker_tone(2000);
            advance_sound_time(300 * ms_ns);
            // The device took the whole ring at once, faster than real time.
            std::vector<s16> taken(ring_count);
            fetch_audio_samples(taken.data(), static_cast<u32>(taken.size()));
            end_sound();
            ended = clock_now_ns();
        },
        0, sound));
    EXPECT_GE(ended - started, 300 * ms_ns);
    EXPECT_LE(ended - started, 301 * ms_ns);
    EXPECT_EQ(sound_depth, 0);
}

TEST_F(SpeakerTest, ARealDeviceEndsASectionWithin2MsOfTakingItsLastSamples) {
    // A real device pulls the ring in bursts of its buffer, so the last samples may go at any
    // moment: before the nominal end nothing can end the section, after it the wait is never
    // longer than 2 ms (or the steady time of what is left, when that is shorter).
    struct wait_case {
        u64 waiting_samples;
        u64 nominal_left_ns;
        u64 expected_ns;
    };
    const wait_case cases[] = {
        {0, 5 * ms_ns, 5 * ms_ns},             // played out: sleep to the nominal end
        {0, 40 * ms_ns, 40 * ms_ns},           // (the caller cuts this into frame periods)
        {4096, 30 * ms_ns, 30 * ms_ns},        // a buffer left, the nominal end further away
        {4096, 500000, 2 * ms_ns},             // a buffer left, the nominal end nearly there
        {96000, 0, 2 * ms_ns},                 // two seconds behind: still look every 2 ms
        {48, 0, 1 * ms_ns},                    // one steady millisecond left
        {1, 0, (1000000000 + 47999) / 48000},  // a single sample: 20834 ns, rounded up
    };
    for (const wait_case& c : cases) {
        EXPECT_EQ(section_end_wait_ns(c.waiting_samples, c.nominal_left_ns), c.expected_ns)
            << c.waiting_samples << " samples, " << c.nominal_left_ns << " ns to the nominal end";
    }
}

TEST_F(SpeakerTest, NestedSectionsWaitOnlyAtTheOutermostEnd) {
    rendered_sound sound;
    ASSERT_TRUE(render_offline(
        [] {
            const u64 start = clock_now_ns();
            begin_sound();
            begin_sound();
            EXPECT_EQ(sound_depth, 2);
            speaker_tone(3000);
            advance_sound_time(200 * ms_ns);
            end_sound();  // inner: returns at once
            EXPECT_EQ(sound_depth, 1);
            EXPECT_EQ(clock_now_ns(), start);
            EXPECT_EQ(ring_count, 9600u);
            advance_sound_time(100 * ms_ns);
            EXPECT_EQ(section_elapsed_ns, 300 * ms_ns);
            end_sound();
            EXPECT_EQ(sound_depth, 0);
            EXPECT_GE(clock_now_ns() - start, 300 * ms_ns);
            EXPECT_EQ(ring_count, 0u);
            end_sound();  // without a section: nothing
        },
        0, sound));
    EXPECT_EQ(sound.raw.size(), 14400u);
}

TEST_F(SpeakerTest, SamplesWaitingInTheRingComeFirstThenSilenceThenTheLiveSpeaker) {
    speaker_tone(1193);
    ASSERT_TRUE(generate_samples(second_ns / 1000));  // 48 samples of the tone
    speaker_off();
    sound_depth = 1;
    std::vector<s16> out(60);
    fetch_audio_samples(out.data(), 60);
    EXPECT_EQ(out[0], 4096);
    EXPECT_EQ(out[47], -4096);  // tone phase 47 x 1193182 mod 1193 x 48000 is in the low half
    for (size_t i = 48; i < 60; ++i) EXPECT_EQ(out[i], 0) << i;  // section still being generated
    sound_depth = 0;
    speaker_gates = gate_data;
    fetch_audio_samples(out.data(), 4);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], 4096);  // live speaker
}

TEST_F(SpeakerTest, ToneDelayCountsMaskedUnits) {
    rendered_sound sound;
    ASSERT_TRUE(render_offline(
        [] {
            begin_sound();
            // (0x12C6 AND 900) OR 899: 0x0284 | 0x0383 = 0x0387 = 903 units of 43750 ns.
            tone_delay(0x12C6, 900, 899);
            EXPECT_EQ(section_elapsed_ns, 903ull * 43750);
            // 0 units mean 65536.
            tone_delay(0, 0, 0);
            EXPECT_EQ(section_elapsed_ns, 903ull * 43750 + 65536ull * 43750);
            end_sound();
        },
        0, sound));
}

// --- Timer channel 0 -----------------------------------------------------------------------------

TEST_F(SpeakerTest, TimerHandlerRunsAt291Point4PerSecondForDivisor4095) {
    clock_use_virtual(second_ns);
    timer_calls = 0;
    install_timer_callback(count_timer_call, 4095);
    clock_advance_virtual(10 * second_ns);
    run_timer_callbacks();
    // 10 s x 1193182 / 4095 = 2913.75.
    EXPECT_EQ(timer_calls, 2913);
    // The remainder carries: after 10 s more, 5827.5 in all.
    clock_advance_virtual(10 * second_ns);
    run_timer_callbacks();
    EXPECT_EQ(timer_calls, 5827);
    // The next call is due after exactly the returned time, not a nanosecond earlier.
    const u64 due = timer_ns_until_due();
    ASSERT_GT(due, 0u);
    ASSERT_LE(due, 4095ull * second_ns / 1193182 + 1);
    clock_advance_virtual(due - 1);
    run_timer_callbacks();
    EXPECT_EQ(timer_calls, 5827);
    EXPECT_EQ(timer_ns_until_due(), 1u);
    clock_advance_virtual(1);
    run_timer_callbacks();
    EXPECT_EQ(timer_calls, 5828);
    remove_timer_callback();
    clock_advance_virtual(second_ns);
    run_timer_callbacks();
    EXPECT_EQ(timer_calls, 5828);
    EXPECT_EQ(timer_ns_until_due(), UINT64_MAX);
}

TEST_F(SpeakerTest, TimerDivisorZeroMeans65536AndAHandlerCanRemoveItself) {
    clock_use_virtual(0);
    timer_calls = 0;
    install_timer_callback(count_timer_call, 0);
    clock_advance_virtual(second_ns);
    run_timer_callbacks();
    EXPECT_EQ(timer_calls, 18);  // 18.2 per second
    timer_calls = 0;
    install_timer_callback(remove_self_after_three, 100);
    clock_advance_virtual(second_ns);
    run_timer_callbacks();
    EXPECT_EQ(timer_calls, 3);
    EXPECT_EQ(timer_callback, nullptr);
}

TEST(SpeakerPlatform, TimerRunsAt291Point4PerSecondWhileTheGameWaitsTicks) {
    harness_session session;
    timer_calls = 0;
    install_timer_callback(count_timer_call, 4095);
    wait_ticks(700);
    // wait_ticks services the timer before each of its 700 sleeps: 699 frame periods counted.
    const u64 counted_ns = 699 * frame_period_ns;
    EXPECT_EQ(static_cast<u64>(timer_calls), counted_ns * 1193182 / (4095 * second_ns));
    EXPECT_NEAR(timer_calls * 1e9 / static_cast<double>(counted_ns), 291.4, 0.1);
    remove_timer_callback();
}

// --- Audio callback ------------------------------------------------------------------------------

TEST_F(SpeakerTest, CallbackGivesTheFetchedAndFilteredSamplesInChunks) {
    SDL_AudioSpec spec{SDL_AUDIO_S16LE, 1, 48000};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&spec, &spec);
    ASSERT_NE(stream, nullptr) << SDL_GetError();
    // The live speaker: 1193 divisor, no section.
    speaker_tone(1193);
    audio_callback(nullptr, stream, 2001, 2001);  // 1000 samples (the odd byte is left)
    audio_callback(nullptr, stream, 1, 1);        // nothing
    ASSERT_EQ(SDL_GetAudioStreamAvailable(stream), 2000);
    std::vector<s16> played(1000);
    ASSERT_EQ(SDL_GetAudioStreamData(stream, played.data(), 2000), 2000);
    SDL_DestroyAudioStream(stream);

    // The same through fetch and filter in one piece.
    reset_speaker_state();
    pit_phase = 0;
    std::vector<s16> expected(1000);
    fetch_audio_samples(expected.data(), 1000);
    audio_filter filter;
    filter_audio_samples(filter, expected.data(), 1000);
    EXPECT_EQ(played, expected);
}

// The real callback on SDL's dummy audio thread while the main thread reprograms the speaker and
// generates sections: the shared state is only touched under the mutex (run also under TSan).
TEST(SpeakerPlatform, CallbackOnTheAudioThreadWhileTheMainThreadGenerates) {
    // Small device buffers: the callback runs often, so the two threads meet often.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES, "128");
    harness_session session;
    using namespace std::chrono;
    const u64 passes_at_start = audio_callback_passes.load();
    const auto deadline = steady_clock::now() + seconds(5);
    while (audio_callback_passes.load() == passes_at_start && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_GT(audio_callback_passes.load(), passes_at_start) << "the audio thread never called";

    const u64 passes_before = audio_callback_passes.load();
    const auto real_start = steady_clock::now();
    int sections = 0;
    u16 divisor = 100;
    while (steady_clock::now() - real_start < milliseconds(400)) {
        // Live speaker changes, rendered by the audio thread.
        for (int i = 0; i < 200; ++i) {
            speaker_tone(divisor);
            divisor = static_cast<u16>(divisor * 7 + 13);
            if (i % 3 == 0) speaker_toggle(static_cast<u16>(i));
            (void)speaker_level();
        }
        // A sound section generated ahead while the device plays the ring.
        const u64 start = clock_now_ns();
        begin_sound();
        for (int k = 0; k < 40; ++k) {
            speaker_tone(static_cast<u16>(200 + 37 * k));
            advance_sound_time(5 * ms_ns);
            loop_delay(k % 2 == 0);
        }
        speaker_off();
        end_sound();
        EXPECT_GE(clock_now_ns() - start, section_elapsed_ns);
        EXPECT_EQ(ring_count_locked(), 0u);
        ++sections;
        std::this_thread::sleep_for(milliseconds(2));
    }
    EXPECT_GT(sections, 10);
    EXPECT_GT(audio_callback_passes.load(), passes_before);
    SDL_ResetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES);
}

TEST(SpeakerPlatform, EndSoundWithTheDeviceRunningIsNeverEarly) {
    harness_session session;
    for (const u64 length : {u64{1 * ms_ns}, u64{37500000}, u64{300 * ms_ns}, u64{9 * second_ns}}) {
        const u64 start = clock_now_ns();
        begin_sound();
        speaker_tone(1193);
        advance_sound_time(length);
        speaker_off();
        end_sound();
        const u64 taken = clock_now_ns() - start;
        EXPECT_GE(taken, length);
        EXPECT_LE(taken, length + ms_ns);
        EXPECT_EQ(sound_depth, 0);
    }
}

TEST(SpeakerPlatform, ShutdownResetsRingFilterAndSections) {
    {
        harness_session session;
        begin_sound();
        begin_sound();
        speaker_tone(500);
        advance_sound_time(second_ns);
    }
    EXPECT_EQ(sound_depth, 0);
    EXPECT_EQ(ring_count, 0u);
    EXPECT_EQ(ring_read_pos, 0u);
    EXPECT_EQ(ring_frac, 0u);
    EXPECT_EQ(output_filter.dc_offset, 0);
    EXPECT_EQ(output_filter.slew_level, 0);
    EXPECT_EQ(timer_callback, nullptr);
    speaker_off();
}

// --- The device at rest --------------------------------------------------------------------------

TEST(FilterAtRest, SettledStatesWorkedByHand) {
    // Fed silence (level 0, or the low half-wave -4096), slew 0 stays 0; a low-pass stage at 1
    // stays 1 (1 x 35127 / 65536 truncates to 0); the DC blocker keeps its offset while
    // |acc| < 48000 (acc / -48000 truncates to 0); the output is acc >> 16, and 0 or -1 will do.
    // Held on (4096, which
    // the filter hears as 10000), slew 10000 stays, and a stage at 9999 stays too.
    struct state_case {
        s16 level;
        s32 slew, low1, low2;
        std::int64_t dc;
        bool at_rest;
    } cases[] = {
        {0, 0, 0, 0, 0, true},         // the start
        {-4096, 0, 0, 0, 0, true},     // the low half-wave is silence too
        {0, 0, 1, 1, -65536, true},    // acc 0
        {0, 0, 1, 1, -20000, true},    // acc 45536: output 0, offset unchanged
        {0, 0, 1, 0, 0, true},         // the second stage moves by 35127 / 65536 = 0
        {0, 0, 1, 1, 0, false},        // acc 65536: output 1
        {0, 0, 1, 1, -17535, false},   // acc 48001: the offset still moves by -1
        {0, 0, 1, 1, -113535, true},   // acc -47999 >> 16 = -1: a steady 1/32768, unheard
        {0, 0, 1, 2, -179071, true},   // the same as the program met it after the title tune
        {0, 0, 2, 2, -131072, false},  // 2 - 70254 / 65536 = 1: the stage still falls
        {0, 1, 0, 0, 0, false},        // the slew level still falls
        {0, 0, 0, 0, 48000, false},    // the offset still decays
        {4096, 10000, 9999, 9999, -9999ll * 65536 + 100, true},  // held on and faded: acc 100
        {0, 10000, 9999, 9999, -9999ll * 65536 + 100, false},    // switched off from there
        {4096, 0, 0, 0, 0, false},                               // switched on from silence
    };
    for (const auto& c : cases) {
        audio_filter filter;
        filter.slew_level = c.slew;
        filter.lowpass1 = c.low1;
        filter.lowpass2 = c.low2;
        filter.dc_offset = c.dc;
        EXPECT_EQ(filter_at_rest(filter, c.level), c.at_rest)
            << c.level << ": " << c.slew << " " << c.low1 << " " << c.low2 << " " << c.dc;
    }
}

TEST_F(SpeakerTest, PausedDeviceGivesTheSameSamplesAndTheToneGoesOnInPhase) {
    // A tone of divisor 1193 for 30 ms, silence for 20 ms and then 1 s and 7 ns more, the same
    // tone for 30 ms, all played by the modelled device outside a section; once with the device
    // paused through the long silence, once without.
    const auto session = [](bool pause) {
        rendered_sound sound;
        bool paused_in_silence = false;
        bool playing_after = false;
        EXPECT_TRUE(render_offline(
            [&] {
                speaker_tone(1193);
                audio_sleep_ns(30 * ms_ns);
                speaker_off();
                audio_sleep_ns(20 * ms_ns);
                if (pause) paused_in_silence = pause_audio_when_quiet();
                audio_sleep_ns(second_ns + 7);
                speaker_tone(1193);
                playing_after = !audio_paused;
                audio_sleep_ns(30 * ms_ns);
                speaker_off();
            },
            0, sound));
        if (pause) {
            EXPECT_TRUE(paused_in_silence);
            EXPECT_TRUE(playing_after) << "the tone resumes the device";
        }
        return sound.raw;
    };
    const u64 pauses_before = audio_pause_count.load();
    const std::vector<s16> paused = session(true);
    EXPECT_EQ(audio_pause_count.load(), pauses_before + 1);
    const std::vector<s16> played = session(false);
    EXPECT_EQ(paused, played);

    // The model: the timer counts 1193182 per sample from phase 0 whether the speaker is heard or
    // not; the tone is high in the first half of each 1193 x 48000 period. 30 ms are 1440 samples,
    // 20 ms 960, 1 s and 7 ns 48000 (the 7 ns carry 336000 / 10^9 of a sample into the last part).
    ASSERT_EQ(paused.size(), 1440u + 960u + 48000u + 1440u);
    const u64 period = 1193ull * 48000;
    for (size_t k = 0; k < paused.size(); ++k) {
        const bool on = k < 1440 || k >= 1440 + 960 + 48000;
        const s16 expected = !on ? 0 : (k * 1193182 % period < period / 2 ? 4096 : -4096);
        ASSERT_EQ(paused[k], expected) << "sample " << k;
    }
}

TEST_F(SpeakerTest, NoPauseWhileSomethingCanBeHeard) {
    // Offline rendering models the device; the pause needs silence, an empty ring and no section.
    rendered_sound sound;
    ASSERT_TRUE(render_offline(
        [] {
            speaker_tone(1193);
            EXPECT_FALSE(pause_audio_when_quiet()) << "a tone";
            speaker_tone(40);
            EXPECT_TRUE(pause_audio_when_quiet()) << "a tone above hearing is silent";
            speaker_enable(0);
            speaker_toggle(0);
            EXPECT_FALSE(audio_paused) << "the speaker held on resumes the device";
            EXPECT_TRUE(pause_audio_when_quiet()) << "the speaker held on gives a steady level";
            speaker_off();
            EXPECT_FALSE(audio_paused) << "switched off from held on: the level changed";
            begin_sound();
            EXPECT_FALSE(pause_audio_when_quiet()) << "an open section";
            speaker_tone(1000);
            advance_sound_time(ms_ns);
            speaker_off();
            {
                SDL_LockMutex(audio_mutex);
                const u64 waiting = ring_count;
                SDL_UnlockMutex(audio_mutex);
                EXPECT_EQ(waiting, 48u);
            }
            end_sound();
            EXPECT_TRUE(pause_audio_when_quiet()) << "all played";
            begin_sound();
            EXPECT_FALSE(audio_paused) << "a new section resumes the device";
            end_sound();
        },
        0, sound));
}

// The program's case: the real clock and SDL's device. The dummy device's thread stops calling
// while it is paused and calls again once a tone resumes it.
TEST(SpeakerPlatform, RealDevicePausesOnceTheFilterSettledAndResumesForATone) {
    harness_session session;
    clock_use_real();
    using namespace std::chrono;
    speaker_off();
    const auto wait_for = [](const auto& condition) {
        const auto deadline = steady_clock::now() + seconds(5);
        while (!condition() && steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        return condition();
    };
    const u64 passes_at_start = audio_callback_passes.load();
    ASSERT_TRUE(wait_for([&] { return audio_callback_passes.load() > passes_at_start; }));
    ASSERT_TRUE(wait_for([] { return output_filter_rest.load() == 0; }));
    EXPECT_TRUE(pause_audio_when_quiet());
    EXPECT_TRUE(SDL_AudioStreamDevicePaused(audio_stream));
    // A pass that had begun before the pause may still end; after that no more come.
    std::this_thread::sleep_for(milliseconds(50));
    const u64 passes_paused = audio_callback_passes.load();
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(audio_callback_passes.load(), passes_paused);

    speaker_tone(1193);
    EXPECT_FALSE(SDL_AudioStreamDevicePaused(audio_stream));
    EXPECT_TRUE(wait_for([&] { return audio_callback_passes.load() > passes_paused + 1; }));
    speaker_off();
    // The tone left the filter moving: the device plays on until it has settled.
    EXPECT_EQ(output_filter_rest.load(), -1);
    EXPECT_FALSE(pause_audio_when_quiet());
    EXPECT_FALSE(SDL_AudioStreamDevicePaused(audio_stream));
}
