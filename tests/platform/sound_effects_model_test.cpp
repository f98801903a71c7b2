// Every sound effect, sample for sample, against a small model of the speaker written here from the
// effects' parameters: how each entry switches the speaker and how long each busy-wait pass lasts
// at a sound cycles setting. The effects' parameters are written out again below, entry by entry,
// so a wrong word in the game's table shows up as a different sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sounds.h"
#include "platform/speaker.h"
#include "platform/timing.h"

namespace {

// One entry of an effect: a plain tone (kind 1-1000, repeated kind times) or one of the kinds
// 1001-1004 with its words after the kind.
struct model_entry {
    u32 kind;
    std::vector<u32> words;
};
using model_effect = std::vector<model_entry>;

model_entry tone(u32 repeats, u32 divisor, u32 length) {
    return {repeats, {divisor, length}};
}

// The 18 effects (kind: words after the kind, count first).
const std::vector<model_effect>& model_effects() {
    static const std::vector<model_effect> effects = [] {
        std::vector<model_effect> e(19);
        e[1] = {{1002, {1, 1000, 500, 100, 1, 10}}};
        e[2] = {{1002, {1, 6000, 7000, 10, 1, 10}}};
        e[3] = {{1002, {5, 10, 800, 20, 3, 50}}};
        e[4] = {{1004, {1, 50, 1000, 5, 5, 175}}};
        e[5] = {{1004, {1, 10, 50, 5, 5, 1}}};
        e[6] = {tone(1, 2000, 2), tone(2, 3000, 2), tone(2, 4000, 2),
                tone(1, 5000, 2), tone(1, 7000, 2), tone(1, 10000, 2)};
        e[7] = {{1004, {1, 50, 1000, 5, 5, 40}}, {1004, {1, 10, 2000, 10, 5, 50}}};
        e[8] = {{1004, {1, 500, 1000, 2, 2, 10}},
                {1004, {1, 500, 1500, 2, 2, 20}},
                {1004, {1, 500, 2000, 2, 2, 40}}};
        e[9] = {{1003, {4, 500, 400, 300, 1, 1}}};
        e[10] = {{1002, {20, 100, 50, 1, 100, 40}}};
        e[11] = {{1002, {10, 10, 10, 10, 10, 10}},
                 {1002, {10, 30, 10, 10, 10, 10}},
                 {1002, {10, 50, 10, 10, 10, 10}}};
        e[12] = {{1004, {1, 1400, 1800, 1, 5, 150}}, {1003, {1, 1200, 500, 1, 5, 20}}};
        e[13] = {{1001, {10, 200, 100, 1, 10}},
                 {1001, {10, 300, 100, 1, 10}},
                 {1001, {10, 400, 100, 1, 10}},
                 {1001, {10, 500, 100, 1, 10}}};
        const model_entry down{1003, {1, 900, 875, 1, 8, 40}};
        const model_entry up{1004, {1, 850, 900, 1, 8, 40}};
        e[14] = {down, up, down, up, down, up, {1004, {1, 900, 1300, 1, 8, 80}}};
        e[15] = {tone(20, 830, 1), tone(20, 680, 1), tone(20, 600, 1),
                 tone(20, 830, 1), tone(20, 680, 1), tone(20, 600, 1)};
        e[16] = {tone(30, 550, 1), tone(30, 450, 1), tone(30, 390, 1),
                 tone(30, 500, 1), tone(30, 400, 1), tone(30, 340, 1)};
        e[17] = {{1003, {40, 150, 20, 10, 2, 10}}};
        e[18] = {{1001, {5, 4000, 2000, 1, 1}}};
        return e;
    }();
    return effects;
}

// The PC speaker at 48000 samples a second: the timer gate and the data bit, timer channel 2's
// divisor and the position in its square wave (in 1/(1193182 x 48000) s), and the busy-wait
// passes turned into whole samples with the remainder carried.
class speaker_model {
  public:
    explicit speaker_model(u32 cycles)
        : long_ns_(18000000 / cycles), short_ns_(8000000 / cycles), unit_ns_(10500000 / cycles) {}

    void off() { timer_gate_ = data_ = false; }
    void tone(u32 divisor) {
        divisor_ = divisor == 0 ? 65536 : divisor;
        timer_gate_ = data_ = true;
        phase_ %= period();
    }
    void reset_phase() { phase_ = 0; }
    // Flips the data bit; the value the game's toggle routine hands back: (seed - 0x6DB8) rotated
    // right by 3 in 16 bits.
    u32 toggle(u32 seed) {
        data_ = !data_;
        const u32 v = (seed + 0x10000 - 0x6DB8) & 0xFFFF;
        return ((v >> 3) | (v << 13)) & 0xFFFF;
    }
    void long_pass() { wait(long_ns_); }
    void short_pass() { wait(short_ns_); }
    void tone_pass(u32 value, u32 mask, u32 base) {
        const u32 units = ((value & mask) | base) & 0xFFFF;
        wait(static_cast<u64>(units == 0 ? 65536 : units) * unit_ns_);
    }

    const std::vector<s16>& samples() const { return samples_; }

  private:
    u64 period() const { return static_cast<u64>(divisor_) * 48000; }
    s16 level() const {
        if (!data_) return 0;
        if (!timer_gate_) return 4096;
        if (divisor_ < 50) return 0;
        return phase_ < static_cast<u64>(divisor_) * 24000 ? 4096 : -4096;
    }
    void wait(u64 ns) {
        const u64 total = ns * 48000 + frac_;
        for (u64 n = total / 1000000000; n > 0; --n) {
            samples_.push_back(level());
            phase_ = (phase_ + 1193182) % period();
        }
        frac_ = total % 1000000000;
    }

    u32 long_ns_, short_ns_, unit_ns_;
    bool timer_gate_ = false, data_ = false;
    u32 divisor_ = 65536;
    u64 phase_ = 0;
    u64 frac_ = 0;
    std::vector<s16> samples_;
};

constexpr u32 repeat = 5;  // every delay of an effect is made 5 times

// A sweep of the toggled speaker: x goes from start by step (down or up) while it has not reached
// stop; at each x the data bit flips `toggles` times, each held for (0x12C6 AND x) OR (x - offset)
// tone units, five times over.
void model_toggled_sweep(speaker_model& s, bool rising, u32 start, u32 stop, u32 offset,
                         u32 toggles, u32 step) {
    for (int64_t x = start; rising ? x < stop : x > stop;
         x += rising ? step : -static_cast<int64_t>(step)) {
        s.off();
        const u32 mask = static_cast<u32>(x) & 0xFFFF;
        const u32 base = static_cast<u32>(x - offset) & 0xFFFF;
        for (u32 t = 0; t < toggles; ++t) {
            const u32 v = s.toggle(1000);
            for (u32 r = 0; r < repeat; ++r) s.tone_pass(v, mask, base);
        }
    }
}

std::vector<s16> model_effect_samples(u16 n, u32 cycles) {
    speaker_model s(cycles);
    for (const model_entry& e : model_effects()[n]) {
        const auto& w = e.words;
        s.reset_phase();
        if (e.kind <= 1000) {
            for (u32 k = 0; k < e.kind; ++k) {
                if (w[0] != 0) s.tone(w[0]);
                for (u32 i = 0; i < 50 * repeat * w[1]; ++i) s.long_pass();
            }
        } else if (e.kind == 1001) {
            const u32 mask = w[1], base = w[2], toggles = w[3], seed = w[4];
            for (u32 c = 0; c < w[0]; ++c) {
                s.off();
                for (u32 t = 0; t < toggles; ++t) {
                    const u32 v = s.toggle(seed);
                    for (u32 r = 0; r < repeat; ++r) s.tone_pass(v, mask, base);
                }
            }
        } else if (e.kind == 1002) {
            const u32 centre = w[1], spread = w[2], length = w[3], sweeps = w[4], stride = w[5];
            // The width 2 x spread is a signed 16-bit number; the divisors are 16-bit too.
            const s32 width = static_cast<s16>(static_cast<u16>(2 * spread));
            for (u32 c = 0; c < w[0]; ++c) {
                s.reset_phase();
                if (width <= 0) continue;
                for (u32 sweep = 0; sweep < sweeps; ++sweep) {
                    for (u32 k = 0; static_cast<s32>(k * stride) < width; ++k) {
                        s.tone((centre - spread + k * stride) & 0xFFFF);
                        for (u32 i = 0; i < length * repeat; ++i) s.short_pass();
                    }
                }
            }
        } else {
            for (u32 c = 0; c < w[0]; ++c) {
                model_toggled_sweep(s, e.kind == 1004, w[1], w[2], w[3], w[4], w[5]);
            }
        }
        s.off();
    }
    return s.samples();
}

// FNV-1a over the samples, for short failure messages.
u64 samples_hash(const std::vector<s16>& samples) {
    u64 h = 1469598103934665603ull;
    for (const s16 v : samples) {
        h = (h ^ static_cast<u8>(v)) * 1099511628211ull;
        h = (h ^ static_cast<u8>(static_cast<u16>(v) >> 8)) * 1099511628211ull;
    }
    return h;
}

class SoundEffectsModelTest : public ::testing::TestWithParam<u32> {};

TEST_P(SoundEffectsModelTest, EveryEffectSoundsAsItsEntriesDescribe) {
    const u32 cycles = GetParam();
    for (u16 n = 1; n <= 18; ++n) {
        const std::vector<s16> expected = model_effect_samples(n, cycles);
        rendered_sound sound;
        ASSERT_TRUE(render_effect(n, cycles, 0, sound));
        EXPECT_EQ(sound.raw.size(), expected.size()) << "effect " << n << " at " << cycles;
        if (sound.raw.size() == expected.size() && sound.raw != expected) {
            size_t i = 0;
            while (sound.raw[i] == expected[i]) ++i;
            ADD_FAILURE() << "effect " << n << " at " << cycles << ": first difference at sample "
                          << i << " (hash " << std::hex << samples_hash(sound.raw) << ", model "
                          << samples_hash(expected) << ")";
        }
        EXPECT_EQ(speaker_gates, 0) << "effect " << n;
    }
    EXPECT_EQ(sound_cycles, 240u);  // the setting is restored after rendering
}

INSTANTIATE_TEST_SUITE_P(AtTwoSpeeds, SoundEffectsModelTest, ::testing::Values(240u, 3000u),
                         [](const ::testing::TestParamInfo<u32>& param) {
                             return std::to_string(param.param) + "Cycles";
                         });

// A few lengths worked out by hand check the model itself.
TEST(SoundEffectsModel, LengthsWorkedOutByHand) {
    // Effect 6 at 3000: eight repetitions of length 2 = 8 x 500 long passes of 6000 ns = 24 ms.
    EXPECT_EQ(model_effect_samples(6, 3000).size(), 24u * 48);
    // Effect 18 at 240: (0x3249 AND 4000) OR 2000 = 2000 units; 5 x 5 x 2000 x 43750 ns.
    EXPECT_EQ(model_effect_samples(18, 240).size(), 5ull * 5 * 2000 * 43750 * 48 / 1000000);
    // Effect 9 at 240: x = 500 > 400 only (step 1 downwards from 500 to 401: 100 values), each
    // one toggle of 5 x ((0x12C6 AND x) OR (x - 300)) units, four times over.
    u64 units = 0;
    for (u32 x = 500; x > 400; --x) units += 5 * ((0x12C6 & x) | (x - 300));
    const u64 ns = 4 * units * 43750;
    // Each pass is turned into samples on its own, the remainders carrying over: the total is the
    // whole time in samples.
    EXPECT_EQ(model_effect_samples(9, 240).size(), ns * 48000 / 1000000000);
}

}  // namespace
