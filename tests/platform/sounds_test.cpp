#include "platform/sounds.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/recovery.h"
#include "platform/sdl_platform.h"
#include "platform/speaker.h"
#include "platform/timing.h"
#include "platform/video.h"
#include "support/harness.h"

namespace {
constexpr u64 second_ns = 1000000000;
constexpr u64 ms_ns = 1000000;

class SoundsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(audio_stream, nullptr);
        reset_speaker_state();
        speaker_gates = 0;
        pit_divisor = 65536;
        pit_phase = 0;
        remove_timer_callback();
        tune_playing = false;
        set_sound_cycles(240);
        sound_on = 1;
    }
    void TearDown() override {
        remove_timer_callback();
        tune_playing = false;
        reset_speaker_state();
        set_sound_cycles(240);
        if (clock_is_virtual()) clock_use_real();
    }
};

// The raw speaker signal of a tone of divisor d, i samples after its phase was reset, as the
// speaker model describes it: high in the first half of each period of d x 48000 units.
s16 reference_tone_sample(u32 d, u64 i) {
    const u64 phase = (i * 1193182) % (static_cast<u64>(d) * 48000);
    return phase < static_cast<u64>(d) * 24000 ? 4096 : -4096;
}

u16 ror3(u16 v) {
    return static_cast<u16>((v >> 3) | (v << 13));
}

// Runs the music timer on the virtual clock in steps of step_ns until the given time, calling
// on_step after every service.
template <typename F>
void run_music_until(u64 end_ns, u64 step_ns, F on_step) {
    while (clock_now_ns() < end_ns) {
        clock_advance_virtual(step_ns);
        run_timer_callbacks();
        on_step();
    }
}
}  // namespace

// --- Effects -------------------------------------------------------------------------------------

TEST_F(SoundsTest, EffectsOutsideOneToEighteenPlayNothing) {
    for (const int n : {0, 19, 20, 1000, 65535}) {
        rendered_sound sound;
        u64 taken = 1;
        ASSERT_TRUE(render_offline(
            [n, &taken] {
                const u64 start = clock_now_ns();
                play_sound(static_cast<u16>(n));
                taken = clock_now_ns() - start;
            },
            0, sound));
        EXPECT_TRUE(sound.raw.empty()) << n;
        EXPECT_EQ(taken, 0u) << n;
    }
}

TEST_F(SoundsTest, EffectSixToneLengthsFollowTheSoundCycles) {
    // Tones (K: divisor, length): (1: 2000, 2), (2: 3000, 2), (2: 4000, 2), (1: 5000, 2),
    // (1: 7000, 2), (1: 10000, 2). One repetition of length 2 is 500 long delays: 37.5 ms at 240
    // (1800 samples), 3 ms at 3000 (144 samples).
    struct tone {
        u32 k, divisor;
    };
    const tone tones[] = {{1, 2000}, {2, 3000}, {2, 4000}, {1, 5000}, {1, 7000}, {1, 10000}};
    for (const auto& [cycles, per_tone] : {std::pair<u32, u64>{240, 1800}, {3000, 144}}) {
        rendered_sound sound;
        ASSERT_TRUE(render_effect(6, cycles, 0, sound));
        ASSERT_EQ(sound.raw.size(), 8 * per_tone) << cycles;
        // Each entry starts from phase 0; its repetitions continue the same wave.
        std::vector<s16> expected;
        for (const tone& t : tones) {
            for (u64 i = 0; i < t.k * per_tone; ++i) {
                expected.push_back(reference_tone_sample(t.divisor, i));
            }
        }
        EXPECT_EQ(sound.raw, expected) << cycles;
    }
    EXPECT_EQ(sound_cycles, 240u);  // restored
}

TEST_F(SoundsTest, EffectSixTakesItsNominalTimeOnTheClock) {
    harness_session session;
    for (const auto& [cycles, nominal] :
         {std::pair<u32, u64>{240, 300 * ms_ns}, {3000, 24 * ms_ns}}) {
        set_sound_cycles(cycles);
        const u64 start = clock_now_ns();
        play_sound(6);
        const u64 taken = clock_now_ns() - start;
        EXPECT_GE(taken, nominal) << cycles;
        EXPECT_LE(taken, nominal + ms_ns) << cycles;
        EXPECT_EQ(speaker_gates, 0);
    }
    // Sound off: nothing is played and no time passes.
    sound_on = 0;
    const u64 start = clock_now_ns();
    sound_effect(6);
    EXPECT_EQ(clock_now_ns(), start);
    sound_on = 1;
    set_sound_cycles(240);
}

TEST_F(SoundsTest, HeldAndToneEffectsLastWhatTheTableSays) {
    // Effect 15: six tones of 20 repetitions of length 1: 6 x 20 x 250 long delays of 75 us.
    // Effect 16: six tones of 30 repetitions: 3.375 s.
    // Effect 18 (1001: 5, 4000, 2000, 1, 1): v = ROR (1 - 0x6DB8) = 0x3249; (v AND 4000) OR 2000
    //   = 2000 units; 5 x 1 toggle x 5 tone delays x 2000 x 43750 ns = 2.1875 s, speaker held on.
    // Effect 13: four (1001: 10, mask, 100, 1, 10) entries with v = ROR (10 - 0x6DB8) = 0x524A.
    u64 effect13_ns = 0;
    for (const u64 mask : {200, 300, 400, 500}) {
        effect13_ns += 10ull * 5 * ((0x524A & mask) | 100) * 43750;
    }
    EXPECT_EQ(ror3(static_cast<u16>(1 - 0x6DB8)), 0x3249);
    struct expectation {
        u16 effect;
        u64 samples;
    };
    const expectation cases[] = {
        {15, 6 * 20 * 250 * 75000ull * 48 / 1000000},
        {16, 6 * 30 * 250 * 75000ull * 48 / 1000000},
        {18, 2187500000ull * 48 / 1000000},
        {13, effect13_ns * 48 / 1000000},
    };
    for (const expectation& c : cases) {
        rendered_sound sound;
        ASSERT_TRUE(render_effect(c.effect, 240, 0, sound));
        EXPECT_EQ(sound.raw.size(), c.samples) << "effect " << c.effect;
    }
    rendered_sound held;
    ASSERT_TRUE(render_effect(18, 240, 0, held));
    for (s16 s : held.raw) ASSERT_EQ(s, 4096);
}

TEST_F(SoundsTest, EveryEffectPlaysAndScalesWithTheSoundCycles) {
    for (u16 n = 1; n <= sound_effect_count; ++n) {
        rendered_sound slow;
        rendered_sound fast;
        ASSERT_TRUE(render_effect(n, 240, 0, slow));
        ASSERT_TRUE(render_effect(n, 3000, 0, fast));
        ASSERT_FALSE(slow.raw.empty()) << "effect " << n;
        // Every delay is 12.5 times shorter at 3000 (up to the truncation of the constants).
        const double ratio =
            static_cast<double>(slow.raw.size()) / static_cast<double>(fast.raw.size());
        EXPECT_NEAR(ratio, 12.5, 0.1) << "effect " << n;
        bool sounds = false;
        for (s16 s : slow.raw) sounds = sounds || s != 0;
        EXPECT_TRUE(sounds) << "effect " << n;
        EXPECT_EQ(speaker_gates, 0);
    }
}

TEST_F(SoundsTest, SweepEffectOnePlaysItsDivisorsInOrder) {
    // (1002: 1, 1000, 500, 100, 1, 10): divisors 500, 510, ... 1490, each for 100 x 5 short delays
    // of 33333 ns (16.67 ms, about 800 samples). The first tone has 500 x 24000 / 1193182 = 10.06
    // samples per half-period, the last 1490 x 24000 / 1193182 = 29.97.
    rendered_sound sound;
    ASSERT_TRUE(render_effect(1, 240, 0, sound));
    ASSERT_EQ(sound.raw.size(), 100 * 500 * 33333ull * 48 / 1000000);
    const auto run_at = [&sound](size_t i) {
        size_t a = i;
        while (a > 0 && sound.raw[a - 1] == sound.raw[i]) --a;
        size_t b = i;
        while (b + 1 < sound.raw.size() && sound.raw[b + 1] == sound.raw[i]) ++b;
        return b - a + 1;
    };
    EXPECT_NEAR(static_cast<double>(run_at(400)), 10.06, 1.0);
    EXPECT_NEAR(static_cast<double>(run_at(sound.raw.size() - 400)), 29.97, 1.0);
}

// --- Music ---------------------------------------------------------------------------------------

TEST_F(SoundsTest, NoteDivisors) {
    EXPECT_EQ(note_divisor(57), 2704);  // A in octave 4: 169 x 16, about 441 Hz
    EXPECT_EQ(note_divisor(96), 285);   // C in octave 8: 1193182 / 4186, not doubled
    EXPECT_EQ(note_divisor(60), 285 * 8);
    EXPECT_EQ(note_divisor(107), 150);  // B in octave 8: 1193182 / 7902
    EXPECT_EQ(note_divisor(12), 285 * 128);
    EXPECT_EQ(note_divisor(108), 285);                 // octaves above 8 are not halved
    EXPECT_EQ(note_divisor(1), (269 * 256) & 0xFFFF);  // octave 0 overflows 16 bits
}

TEST_F(SoundsTest, TuneOfZeroZeroEndsAtOnceAndSwitchesTheSpeakerOff) {
    clock_use_virtual(0);
    const u8 data[] = {0, 0, 57, 57};
    start_music_timer();
    play_tune(1, data, 4);
    EXPECT_FALSE(tune_finished());
    EXPECT_EQ(speaker_gates, 3);
    clock_advance_virtual(4095ull * second_ns / 1193182 + 1);  // one interrupt
    run_timer_callbacks();
    EXPECT_TRUE(tune_finished());
    EXPECT_EQ(speaker_gates, 0);
    stop_music_timer();
}

TEST_F(SoundsTest, TempoFourStepsEveryThirteenPointSevenMilliseconds) {
    clock_use_virtual(0);
    // Twelve different notes, each one step.
    std::vector<u8> data;
    for (u8 n = 48; n < 60; ++n) data.push_back(n);
    data.insert(data.end(), {0, 0});
    start_music_timer();
    play_tune(1, data, 4);
    std::vector<u64> step_times;
    u32 last_position = tune_position;
    run_music_until(second_ns, 10000, [&] {
        if (tune_position != last_position) {
            step_times.push_back(clock_now_ns());
            EXPECT_EQ(pit_divisor, note_divisor(data[last_position]));
            last_position = tune_position;
        }
    });
    ASSERT_EQ(step_times.size(), 12u);
    // The first note at the first interrupt (3.43 ms), then one every 4 x 4095 / 1193182 s.
    EXPECT_NEAR(static_cast<double>(step_times[0]), 3.432e6, 0.02e6);
    for (size_t i = 1; i < step_times.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(step_times[i] - step_times[i - 1]), 13.728e6, 0.02e6);
    }
    EXPECT_TRUE(tune_finished());  // the end mark came 13.7 ms after the last note
    stop_music_timer();
}

TEST_F(SoundsTest, TuneBytesRestsEscapesAndTheEndOfTheData) {
    clock_use_virtual(0);
    // 57, a rest, the escaped note 60, and then the data simply ends.
    const u8 data[] = {57, 200, 0, 60};
    EXPECT_EQ(tune_steps(data), (std::vector<u8>{57, 200, 60}));
    start_music_timer();
    play_tune(2, data, 1);
    std::vector<u32> divisors;
    run_music_until(50 * ms_ns, 100000, [&] {
        if (divisors.empty() || divisors.back() != pit_divisor || tune_finished()) {
            if (!tune_finished()) divisors.push_back(pit_divisor);
        }
    });
    EXPECT_EQ(divisors, (std::vector<u32>{65536, 2704, rest_divisor, 2280}));
    EXPECT_TRUE(tune_finished());
    EXPECT_EQ(speaker_gates, 0);
    stop_music_timer();
}

TEST_F(SoundsTest, RestIsSilentAndTempoZeroCounts256Interrupts) {
    clock_use_virtual(0);
    const u8 data[] = {130, 57, 0, 0};
    start_music_timer();
    play_tune(1, data, 0x300);  // low byte 0
    clock_advance_virtual(4095ull * second_ns / 1193182 + 1);
    run_timer_callbacks();
    EXPECT_EQ(pit_divisor, rest_divisor);
    EXPECT_EQ(speaker_level(), 0);
    // 255 more interrupts: still the rest; the 256th plays the note.
    for (int i = 0; i < 255; ++i) music_step();
    EXPECT_EQ(pit_divisor, rest_divisor);
    music_step();
    EXPECT_EQ(pit_divisor, 2704u);
    stop_music_timer();
}

TEST_F(SoundsTest, PlayTuneNumbers) {
    const u8 data[] = {57, 0, 0};
    play_tune(13, data, 4);  // 13 or more: nothing
    EXPECT_TRUE(tune_finished());
    EXPECT_EQ(speaker_gates, 0);
    play_tune(12, data, 4);
    EXPECT_FALSE(tune_finished());
    EXPECT_EQ(tune_countdown, 1);
    EXPECT_EQ(tune_tempo, 4);
    play_tune(0, data, 4);  // stops, speaker off
    EXPECT_TRUE(tune_finished());
    EXPECT_EQ(speaker_gates, 0);
}

TEST_F(SoundsTest, RenderedTuneSoundsItsNotes) {
    // A4 for 20 steps (274.6 ms of 441.2 Hz), then the end.
    std::vector<u8> data(20, 57);
    data.insert(data.end(), {0, 0, 0, 0});
    rendered_sound sound;
    ASSERT_TRUE(render_tune(data, 4, 10 * second_ns, 0, sound));
    // 21 steps of 4 interrupts (the last one finds the end mark) after the first interrupt.
    const double interrupt_s = 4095.0 / 1193182;
    EXPECT_NEAR(static_cast<double>(sound.raw.size()), (1 + 20 * 4) * interrupt_s * 48000, 2);
    // Between the first note and the end: 441.2 Hz.
    const auto first = static_cast<size_t>(interrupt_s * 48000) + 1;
    const size_t last = sound.raw.size() - 1;
    int edges = 0;
    for (size_t i = first + 1; i <= last; ++i) {
        edges += sound.raw[i - 1] <= 0 && sound.raw[i] > 0 ? 1 : 0;
    }
    EXPECT_NEAR(edges, 1193182.0 / 2704 * static_cast<double>(last - first) / 48000, 1.5);
    EXPECT_TRUE(tune_finished());
    EXPECT_EQ(timer_callback, nullptr);
}

// --- The note list -------------------------------------------------------------------------------

TEST_F(SoundsTest, NoteListEncodesAndDecodes) {
    std::vector<u8> bytes;
    std::string error;
    ASSERT_TRUE(tune_from_text("; a scale\nC4 c#4, Db4 e4*3 # comment\n  r - r200 n57*2 B8 C1\n",
                               bytes, error))
        << error;
    EXPECT_EQ(bytes,
              (std::vector<u8>{48, 49, 49, 52, 52, 52, 128, 128, 200, 57, 57, 107, 12, 0, 0}));
    EXPECT_EQ(tune_to_text(bytes), "C4 C#4*2 E4*3 r*2 r200 A4*2 B8 C1\n");
    std::vector<u8> again;
    ASSERT_TRUE(tune_from_text(tune_to_text(bytes), again, error)) << error;
    EXPECT_EQ(again, bytes);
}

TEST_F(SoundsTest, NoteListErrorsNameTheLine) {
    struct bad {
        const char* text;
        const char* message_start;
    };
    const bad cases[] = {
        {"C4\nH4", "line 2: 'H4' is not a note"},
        {"C0", "line 1: 'C0' is not a note"},   // note 0 does not exist
        {"G10 G#10", "line 1: 'G#10' is not"},  // above 127
        {"n0", "line 1: 'n0' is not"},
        {"r127", "line 1: 'r127' is not"},
        {"C4*0", "line 1: 'C4*0' has a repeat count"},
        {"\n\nC4*x", "line 3: 'C4*x' has a repeat count"},
        {"C", "line 1: 'C' is not"},
    };
    for (const bad& b : cases) {
        std::vector<u8> bytes;
        std::string error;
        EXPECT_FALSE(tune_from_text(b.text, bytes, error)) << b.text;
        EXPECT_EQ(error.rfind(b.message_start, 0), 0u) << b.text << " -> " << error;
    }
}

TEST_F(SoundsTest, LoadTuneFileAddsTheEndMark) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::filesystem::path path =
        dir / ("irv_sound_test_" + std::to_string(getpid()) + ".SIF");
    {
        std::FILE* f = std::fopen(path.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const u8 bytes[] = {57, 58, 59, 60, 61, 62};
        std::fwrite(bytes, 1, sizeof bytes, f);
        std::fclose(f);
    }
    std::vector<u8> buffer(32, 0xEE);
    EXPECT_EQ(load_tune_file(path.string().c_str(), buffer.data(), 32), 10);
    EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + 11),
              (std::vector<u8>{57, 58, 59, 60, 61, 62, 0, 0, 0, 0, 0xEE}));
    // A buffer too small for the file keeps what fits and still ends the tune.
    std::vector<u8> small(8, 0xEE);
    EXPECT_EQ(load_tune_file(path.string().c_str(), small.data(), 8), 8);
    EXPECT_EQ(small, (std::vector<u8>{57, 58, 59, 60, 0, 0, 0, 0}));
    std::filesystem::remove(path);
}

namespace {
// Puts the missing tune file in place 50 ms after the prompt appeared, and presses a key.
std::string late_file_path;
u64 late_file_due_ns = 0;
void create_late_file(u64 now_ns) {
    if (late_file_due_ns == 0 || now_ns < late_file_due_ns) return;
    late_file_due_ns = 0;
    std::FILE* f = std::fopen(late_file_path.c_str(), "wb");
    const u8 bytes[] = {0, 57, 60};
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    inject_char(' ');
}
}  // namespace

TEST_F(SoundsTest, MissingTuneFileAsksForTheDiskUntilItIsThere) {
    harness_session session;
    late_file_path = (std::filesystem::temp_directory_path() /
                      ("irv_late_tune_" + std::to_string(getpid()) + ".SIF"))
                         .string();
    std::filesystem::remove(late_file_path);
    const u64 start = clock_now_ns();
    late_file_due_ns = start + 50 * ms_ns;
    clock_set_advance_hook(create_late_file);
    select_disk(2);
    u8 buffer[64];
    EXPECT_EQ(load_tune_file(late_file_path.c_str(), buffer, sizeof buffer), 7);
    EXPECT_GE(clock_now_ns() - start, 50 * ms_ns);  // it waited at the prompt
    EXPECT_EQ(std::vector<u8>(buffer, buffer + 7), (std::vector<u8>{0, 57, 60, 0, 0, 0, 0}));
    EXPECT_EQ(tune_steps({buffer, 7}), (std::vector<u8>{57, 60}));
    EXPECT_EQ(current_disk, 2);
    clock_set_advance_hook(nullptr);
    select_disk(1);
    std::filesystem::remove(late_file_path);
}

TEST_F(SoundsTest, WavFileHeaderAndSamples) {
    const s16 samples[] = {0, 1, -1, 32767, -32768};
    const std::vector<u8> wav = wav_file_bytes(samples);
    ASSERT_EQ(wav.size(), 44u + 10u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(wav[4], 46);  // 36 + 10
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(wav[20], 1);                                         // PCM
    EXPECT_EQ(wav[22], 1);                                         // mono
    EXPECT_EQ(wav[24] | (wav[25] << 8) | (wav[26] << 16), 48000);  // sample rate
    EXPECT_EQ(wav[34], 16);                                        // bits
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(wav[40], 10);
    EXPECT_EQ((std::vector<u8>(wav.begin() + 44, wav.end())),
              (std::vector<u8>{0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80}));
}

namespace {
void play_long_effect() {
    play_sound(17);  // about 22 s at 240 cycles
}
}  // namespace

TEST_F(SoundsTest, ClosingTheWindowDuringAnEffectEndsItAtOnce) {
    harness_session session;
    const u64 start = clock_now_ns();
    schedule_quit_at_tick(10);
    EXPECT_EQ(run_with_recovery(play_long_effect), 1);
    const u64 taken = clock_now_ns() - start;
    EXPECT_GE(taken, 10 * frame_period_ns);
    EXPECT_LE(taken, 12 * frame_period_ns);
}

// --- The ironvale-sound tool ---------------------------------------------------------------------

namespace {
const std::string sound_tool = std::string(IRV_BINARY_DIR) + "/ironvale-sound";

// Runs the tool with the arguments; returns its exit status and what it wrote on standard error.
int run_sound_tool(const std::string& arguments, std::string& errors) {
    const std::filesystem::path log = std::filesystem::temp_directory_path() /
                                      ("irv_sound_tool_" + std::to_string(getpid()) + ".err");
    const std::string command = sound_tool + " " + arguments + " 2>" + log.string();
    const int status = std::system(command.c_str());
    errors.clear();
    if (std::FILE* f = std::fopen(log.string().c_str(), "rb")) {
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) errors.append(buffer, n);
        std::fclose(f);
    }
    std::filesystem::remove(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<u8> read_bytes(const std::filesystem::path& path) {
    std::vector<u8> bytes;
    if (std::FILE* f = std::fopen(path.string().c_str(), "rb")) {
        u8 buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}
}  // namespace

TEST_F(SoundsTest, SoundToolWritesTheRenderedEffectAndRejectsBadArguments) {
    if (!std::filesystem::exists(sound_tool)) GTEST_SKIP() << "ironvale-sound not built";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("irv_sound_tool_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path wav = dir / "six.wav";
    std::string errors;
    ASSERT_EQ(run_sound_tool("effect 6 --cycles 3000 --tail-ms 50 " + wav.string(), errors), 0)
        << errors;
    EXPECT_EQ(errors, "");
    rendered_sound sound;
    ASSERT_TRUE(render_effect(6, 3000, 50 * ms_ns, sound));
    EXPECT_EQ(read_bytes(wav), wav_file_bytes(sound.output));
    EXPECT_EQ(sound.output.size(), 1152u + 2400u);

    struct bad {
        const char* arguments;
        const char* message;
    };
    const bad cases[] = {
        {"effect 19 out.wav", "ironvale-sound: effect number must be 1-18\n"},
        {"effect 6 --cycles 800 out.wav",
         "ironvale-sound: sound cycles must be 240, 750, 1510 or 3000\n"},
        {"effect 6 --tempo 4 out.wav", "ironvale-sound: unknown option '--tempo' for effect\n"},
        {"effect 6 --cycles out.wav", "ironvale-sound: option --cycles needs a value\n"},
        {"chirp 6 out.wav",
         "ironvale-sound: unknown mode 'chirp' (expected effect, tune or notes)\n"},
        {"tune missing.SIF out.wav", "ironvale-sound: cannot open 'missing.SIF'\n"},
    };
    // Run from the empty directory: nothing but the given output path is ever written.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    for (const bad& b : cases) {
        EXPECT_EQ(run_sound_tool(b.arguments, errors), 2) << b.arguments;
        EXPECT_EQ(errors, b.message) << b.arguments;
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // six.wav only
    std::filesystem::remove_all(dir);
}
