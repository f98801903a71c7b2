#include "platform/speaker.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "platform/clock.h"
#include "platform/sdl_platform.h"
#include "platform/timing.h"
#include "platform/video.h"

u8 speaker_gates = 0;
u32 pit_divisor = 65536;
u64 pit_phase = 0;
s16 audio_ring[audio_ring_samples];
u64 ring_read_pos = 0;
u64 ring_count = 0;
u64 ring_frac = 0;
s32 sound_depth = 0;
u64 section_start_ns = 0;
u64 section_elapsed_ns = 0;
audio_filter output_filter;
std::atomic<u64> audio_callback_passes{0};
bool audio_paused = false;
u64 paused_since_ns = 0;
std::atomic<u64> audio_pause_count{0};
std::atomic<s32> output_filter_rest{-1};

timer_handler timer_callback = nullptr;
u16 timer_divisor = 0;
u64 timer_last_ns = 0;
u64 timer_accum = 0;

namespace {
constexpr u64 ns_per_second = 1000000000;
constexpr u64 one_ms_ns = 1000000;
// Longest gap between two timer services that is counted in full; a longer one (the program was
// stopped in a debugger, say) would otherwise overflow the tick count.
constexpr u64 max_timer_gap_ns = 1000 * ns_per_second;

// The modelled device's share of a nanosecond not yet played (see audio_sleep_ns).
u64 device_frac = 0;
// The speaker level while the device is paused (guarded by audio_mutex).
s16 paused_level = 0;
// Where the modelled device hands its samples during offline rendering; null otherwise.
std::vector<s16>* offline_capture = nullptr;
// Set (under the audio mutex) while the main thread's sleeps play the device's part (the virtual
// clock of the tests): the real device thread then takes nothing from the ring, which would
// otherwise be drained at the pace of real time and make the length of a sound's wait differ from
// run to run.
bool sleeps_model_device = false;

struct audio_lock {
    audio_lock() { SDL_LockMutex(audio_mutex); }
    ~audio_lock() { SDL_UnlockMutex(audio_mutex); }
    audio_lock(const audio_lock&) = delete;
    audio_lock& operator=(const audio_lock&) = delete;
};

u32 divisor_value(u16 divisor) {
    return divisor == 0 ? 65536u : divisor;
}

// The current level; the caller holds the mutex.
s16 level_now() {
    if ((speaker_gates & gate_data) == 0) return 0;
    if ((speaker_gates & gate_timer) == 0) return speaker_amplitude;  // held on
    if (pit_divisor < silent_divisor_below) return 0;
    // Square wave of 1193182 / divisor Hz, first half high.
    return pit_phase < static_cast<u64>(pit_divisor) * (audio_rate_hz / 2)
               ? speaker_amplitude
               : static_cast<s16>(-speaker_amplitude);
}

// One sample of the speaker; the timer keeps counting whatever the gates say. Caller holds the
// mutex.
s16 take_speaker_sample() {
    const s16 level = level_now();
    const u64 period = static_cast<u64>(pit_divisor) * audio_rate_hz;
    pit_phase += pit_clock_hz;
    if (pit_phase >= period) pit_phase %= period;
    return level;
}

// Whether the speaker holds one level whatever its phase (switched off, held on, or a tone above
// hearing), and that level. Caller holds the mutex.
bool speaker_steady(s16& level) {
    if ((speaker_gates & gate_timer) != 0 && (speaker_gates & gate_data) != 0 &&
        pit_divisor >= silent_divisor_below) {
        return false;
    }
    level = level_now();
    return true;
}

// Moves the phase on as n samples taken from the speaker would. Caller holds the mutex.
void skip_speaker_samples(u64 n) {
    const u64 period = static_cast<u64>(pit_divisor) * audio_rate_hz;
    // (n mod period) x 1193182 stays below 2^63 for every period up to 65536 x 48000.
    pit_phase = (pit_phase + (n % period) * pit_clock_hz) % period;
}

// The device is modelled by the main thread's sleeps in tests (virtual clock) and when there is
// no device at all (offline rendering).
bool device_modelled() {
    return clock_is_virtual() || audio_stream == nullptr;
}

// Nanoseconds the device needs to play n more samples (rounded up). The modelled device carries
// its own fraction of a sample, so that it plays exactly n samples in that time.
u64 ns_for_samples(u64 n) {
    if (n == 0) return 0;
    const u64 carried = device_modelled() ? device_frac : 0;
    return (n * ns_per_second - carried + audio_rate_hz - 1) / audio_rate_hz;
}

// How long a wait for the device sleeps: at least 1 ms with a real device (it takes samples in
// bursts of its buffer), never more than one frame period so that quit requests and presentation
// stay serviced, and, where the waiting loop runs the timer, no later than its next interrupt.
u64 device_wait_ns(u64 wanted_ns, bool timer_serviced) {
    u64 wait = wanted_ns;
    if (!device_modelled()) wait = std::max(wait, one_ms_ns);
    wait = std::min(wait, frame_period_ns);
    if (timer_serviced) wait = std::min(wait, timer_ns_until_due());
    return std::max<u64>(wait, 1);
}

// A paused device plays on once the speaker leaves the level it was paused on.
void resume_audio_if_sounding() {
    bool sounding;
    {
        audio_lock lock;
        s16 level = 0;
        sounding = audio_paused && (!speaker_steady(level) || level != paused_level);
    }
    if (sounding) resume_audio();
}
}  // namespace

// --- The device at rest --------------------------------------------------------------------------

bool filter_at_rest(const audio_filter& filter, s16 level) {
    audio_filter next = filter;
    s16 sample = level;
    filter_audio_samples(next, &sample, 1);
    // The DC blocker can come to rest just below zero, where it gives -1 for ever: a level of
    // 1/32768 that nobody hears, and a paused device plays 0 instead.
    return (sample == 0 || sample == -1) && next.slew_level == filter.slew_level &&
           next.lowpass1 == filter.lowpass1 && next.lowpass2 == filter.lowpass2 &&
           next.dc_offset == filter.dc_offset;
}

bool pause_audio_when_quiet() {
    const bool modelled = device_modelled();
    {
        audio_lock lock;
        if (audio_paused) return true;
        s16 level = 0;
        if (!speaker_steady(level) || ring_count != 0 || sound_depth != 0) return false;
        if (!modelled && output_filter_rest.load(std::memory_order_acquire) != level) return false;
        audio_paused = true;
        paused_level = level;
        paused_since_ns = clock_now_ns();
    }
    // Not under the mutex: SDL holds its device lock while the callback waits for the mutex.
    if (!modelled) SDL_PauseAudioStreamDevice(audio_stream);
    audio_pause_count.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void resume_audio() {
    bool real_device = false;
    {
        audio_lock lock;
        if (!audio_paused) return;
        audio_paused = false;
        if (!device_modelled()) {
            // The samples the device would have taken meanwhile (the modelled device skips them as
            // it goes, see audio_sleep_ns).
            const u64 elapsed = clock_now_ns() - paused_since_ns;
            skip_speaker_samples(elapsed / ns_per_second * audio_rate_hz +
                                 elapsed % ns_per_second * audio_rate_hz / ns_per_second);
            real_device = true;
        }
    }
    if (real_device) SDL_ResumeAudioStreamDevice(audio_stream);
}

// --- Speaker and timer channel 2 -----------------------------------------------------------------

void speaker_off() {
    {
        audio_lock lock;
        speaker_gates = 0;
    }
    resume_audio_if_sounding();
}

void set_pit_divisor(u16 divisor) {
    {
        audio_lock lock;
        pit_divisor = divisor_value(divisor);
        pit_phase %= static_cast<u64>(pit_divisor) * audio_rate_hz;
    }
    resume_audio_if_sounding();
}

void speaker_tone(u16 divisor) {
    {
        audio_lock lock;
        pit_divisor = divisor_value(divisor);
        speaker_gates = gate_timer | gate_data;
        pit_phase %= static_cast<u64>(pit_divisor) * audio_rate_hz;
    }
    resume_audio_if_sounding();
}

void speaker_enable(u16 flag) {
    {
        audio_lock lock;
        speaker_gates = flag != 0 ? static_cast<u8>(gate_timer | gate_data) : 0;
    }
    resume_audio_if_sounding();
}

u16 speaker_toggle(u16 value) {
    {
        audio_lock lock;
        speaker_gates ^= gate_data;
    }
    resume_audio_if_sounding();
    const auto v = static_cast<u16>(value - 0x6DB8);  // 16-bit wrap-around
    return static_cast<u16>((v >> 3) | (v << 13));
}

void reset_speaker_phase() {
    audio_lock lock;
    pit_phase = 0;
}

s16 speaker_level() {
    audio_lock lock;
    return level_now();
}

// --- Delays and sections -------------------------------------------------------------------------

bool generate_samples(u64 ns) {
    if (ns > max_generate_ns) return false;
    audio_lock lock;
    const u64 total = ns * audio_rate_hz + ring_frac;
    const u64 n = total / ns_per_second;
    if (audio_ring_samples - ring_count < n) return false;
    u64 pos = (ring_read_pos + ring_count) % audio_ring_samples;
    for (u64 i = 0; i < n; ++i) {
        audio_ring[pos] = take_speaker_sample();
        if (++pos == audio_ring_samples) pos = 0;
    }
    ring_count += n;
    ring_frac = total % ns_per_second;
    return true;
}

void advance_sound_time(u64 ns) {
    if (sound_depth == 0) return;
    while (ns > 0) {
        const u64 chunk = std::min(ns, max_generate_ns);
        while (!generate_samples(chunk)) {
            poll_quit();
            present_frame(false);
            // Sleep until the device has played enough of the ring to make room for the chunk.
            u64 missing;
            {
                audio_lock lock;
                const u64 wanted = (chunk * audio_rate_hz + ring_frac) / ns_per_second;
                const u64 room = audio_ring_samples - ring_count;
                missing = wanted > room ? wanted - room : 0;
            }
            audio_sleep_ns(device_wait_ns(ns_for_samples(missing), false));
        }
        section_elapsed_ns += chunk;
        ns -= chunk;
    }
}

void loop_delay(bool short_delay) {
    advance_sound_time(short_delay ? delay_short_ns : delay_long_ns);
}

void tone_delay(u16 value, u16 mask, u16 base) {
    if (sound_depth == 0) return;
    const u32 units = divisor_value(static_cast<u16>((value & mask) | base));
    advance_sound_time(static_cast<u64>(units) * tone_unit_ns);
}

void begin_sound() {
    if (audio_stream == nullptr && offline_capture == nullptr) return;
    resume_audio();
    audio_lock lock;
    sleeps_model_device = clock_is_virtual();
    if (sound_depth == 0) {
        section_start_ns = clock_now_ns();
        section_elapsed_ns = 0;
    }
    ++sound_depth;
}

void end_sound() {
    if (sound_depth == 0) return;
    if (sound_depth > 1) {
        audio_lock lock;
        --sound_depth;
        return;
    }
    for (;;) {
        poll_quit();
        present_frame(false);
        run_timer_callbacks();
        u64 waiting;
        {
            audio_lock lock;
            waiting = ring_count;
        }
        const u64 heard_ns = clock_now_ns() - section_start_ns;
        if (waiting == 0 && heard_ns >= section_elapsed_ns) break;
        const u64 nominal_left = heard_ns < section_elapsed_ns ? section_elapsed_ns - heard_ns : 0;
        const u64 wanted = device_modelled() && waiting > 0
                               ? ns_for_samples(waiting)
                               : section_end_wait_ns(waiting, nominal_left);
        audio_sleep_ns(device_wait_ns(wanted, true));
    }
    audio_lock lock;
    sound_depth = 0;
}

u64 section_end_wait_ns(u64 waiting_samples, u64 nominal_left_ns) {
    if (waiting_samples == 0) return nominal_left_ns;
    // The section cannot end before its nominal end, so until then there is nothing to look at.
    // After it the end comes when the device takes the last samples, which may be all at once at
    // any moment (it pulls whole buffers), so look again every 2 ms at most, or sooner when even a
    // steady device would have taken them.
    const u64 steady_ns = (waiting_samples * ns_per_second + audio_rate_hz - 1) / audio_rate_hz;
    return std::max(nominal_left_ns, std::min(steady_ns, section_end_poll_ns));
}

// --- Timer channel 0 -----------------------------------------------------------------------------

void install_timer_callback(timer_handler handler, u16 divisor) {
    timer_callback = handler;
    timer_divisor = divisor;
    timer_last_ns = clock_now_ns();
    timer_accum = 0;
}

void remove_timer_callback() {
    timer_callback = nullptr;
    timer_accum = 0;
}

void run_timer_callbacks() {
    const timer_handler handler = timer_callback;
    if (handler == nullptr) return;
    const u64 now = clock_now_ns();
    const u64 gap = std::min(now - timer_last_ns, max_timer_gap_ns);
    timer_accum += gap * pit_clock_hz;
    timer_last_ns = now;
    const u64 period = static_cast<u64>(divisor_value(timer_divisor)) * ns_per_second;
    while (timer_accum >= period) {
        timer_accum -= period;
        handler();
        if (timer_callback != handler) break;  // the handler removed itself
    }
}

u64 timer_ns_until_due() {
    if (timer_callback == nullptr) return std::numeric_limits<u64>::max();
    const u64 gap = std::min(clock_now_ns() - timer_last_ns, max_timer_gap_ns);
    const u64 accum = timer_accum + gap * pit_clock_hz;
    const u64 period = static_cast<u64>(divisor_value(timer_divisor)) * ns_per_second;
    if (accum >= period) return 0;
    return (period - accum + pit_clock_hz - 1) / pit_clock_hz;
}

// --- Audio output --------------------------------------------------------------------------------

void fetch_audio_samples(s16* samples, u32 count) {
    audio_lock lock;
    for (u32 i = 0; i < count; ++i) {
        if (ring_count > 0) {
            samples[i] = audio_ring[ring_read_pos];
            if (++ring_read_pos == audio_ring_samples) ring_read_pos = 0;
            --ring_count;
        } else if (sound_depth > 0) {
            samples[i] = 0;  // silence while a section is being generated
        } else {
            samples[i] = take_speaker_sample();
        }
    }
}

void filter_audio_samples(audio_filter& filter, s16* samples, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        // Two-level speaker signal with a slew-rate limit.
        const s32 x = samples[i] > 0 ? 10000 : 0;
        filter.slew_level += std::clamp(x - filter.slew_level, -4260, 4260);
        // Two one-pole low-pass stages, coefficient 35127/65536 ("/" truncates toward zero). The
        // levels stay within 0-10000, so the products fit 32 bits.
        filter.lowpass1 += (filter.slew_level - filter.lowpass1) * 35127 / 65536;
        filter.lowpass2 += (filter.lowpass1 - filter.lowpass2) * 35127 / 65536;
        // Leaky DC blocker with a time constant of one second (48000 samples).
        const std::int64_t acc =
            static_cast<std::int64_t>(filter.lowpass2) * 65536 + filter.dc_offset;
        samples[i] = static_cast<s16>(std::clamp<std::int64_t>(acc >> 16, -32768, 32767));
        filter.dc_offset += acc / -48000;
    }
}

void SDLCALL audio_callback(void*, SDL_AudioStream* stream, int additional_amount, int) {
    // A modelled device queues its samples itself (recording and replay of sessions).
    if (audio_model_output.load() != audio_model_off) return;
    s16 buffer[audio_callback_chunk];  // fixed: no allocation on the audio thread
    bool modelled;
    {
        audio_lock lock;
        modelled = sleeps_model_device;
    }
    if (modelled) {
        // Silence: the samples are the modelled device's.
        std::fill(std::begin(buffer), std::end(buffer), s16{0});
        while (additional_amount >= 2) {
            const u32 count =
                std::min(static_cast<u32>(additional_amount / 2), audio_callback_chunk);
            if (!SDL_PutAudioStreamData(stream, buffer, static_cast<int>(count * 2))) break;
            additional_amount -= static_cast<int>(count * 2);
        }
        audio_callback_passes.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    bool fetched = false;
    s16 last = 0;
    // While fast-forward is on the game's sound runs eight times as fast: the device takes eight
    // samples for each one it plays and plays silence, so the sounds end when the game expects.
    const u32 rate = clock_fast_forward() ? fast_forward_rate : 1;
    while (additional_amount >= 2) {
        const u32 count = std::min(static_cast<u32>(additional_amount / 2), audio_callback_chunk);
        for (u32 pass = 0; pass < rate; ++pass) {
            fetch_audio_samples(buffer, count);
            last = buffer[count - 1];
            filter_audio_samples(output_filter, buffer, count);
        }
        fetched = true;
        if (rate != 1) std::fill(buffer, buffer + count, s16{0});
        if (!SDL_PutAudioStreamData(stream, buffer, static_cast<int>(count * 2))) break;
        additional_amount -= static_cast<int>(count * 2);
    }
    if (fetched) {
        // Whether the filter has settled on the speaker's last level (the filter hears only
        // whether a sample is above 0, so a low half-wave counts as switched off).
        const s16 level = last > 0 ? speaker_amplitude : s16{0};
        output_filter_rest.store(filter_at_rest(output_filter, level) ? level : -1,
                                 std::memory_order_release);
    }
    audio_callback_passes.fetch_add(1, std::memory_order_relaxed);
}

void reset_speaker_state() {
    audio_lock lock;
    ring_read_pos = 0;
    ring_count = 0;
    ring_frac = 0;
    output_filter = audio_filter{};
    sound_depth = 0;
    sleeps_model_device = false;
    section_start_ns = 0;
    section_elapsed_ns = 0;
    device_frac = 0;
    audio_paused = false;
    paused_since_ns = 0;
    output_filter_rest.store(-1);
    paused_level = 0;
}

std::atomic<u8> audio_model_output{audio_model_off};
void (*modelled_device_sink)(const s16* samples, u32 count) = nullptr;

void audio_sleep_ns(u64 ns) {
    clock_sleep_ns(ns);
    if (!device_modelled() || audio_model_output.load() != audio_model_off) return;
    run_modelled_device(ns);
}

void run_modelled_device(u64 ns) {
    s16 buffer[audio_callback_chunk];
    // Nothing is heard during fast-forward: the model runs at the game's pace, eight times what the
    // device plays. When it ends, a little silence ahead keeps the device from running dry again.
    static bool was_fast = false;
    const bool fast = clock_fast_forward();
    const bool heard =
        audio_model_output.load() == audio_model_heard && audio_stream != nullptr && !fast;
    if (heard && was_fast) {
        static const s16 lead[2400] = {};
        SDL_PutAudioStreamData(audio_stream, lead, sizeof lead);
    }
    was_fast = fast;
    while (ns > 0) {
        const u64 part = std::min(ns, max_generate_ns);
        ns -= part;
        const u64 total = part * audio_rate_hz + device_frac;
        device_frac = total % ns_per_second;
        u64 samples = total / ns_per_second;
        {
            // A paused device takes nothing; the timer counts on as if it had played silence.
            audio_lock lock;
            if (audio_paused) {
                skip_speaker_samples(samples);
                if (offline_capture != nullptr)
                    offline_capture->insert(offline_capture->end(), samples, s16{0});
                if (modelled_device_sink != nullptr) {
                    std::fill(std::begin(buffer), std::end(buffer), s16{0});
                    for (u64 left = samples; left > 0;) {
                        const auto count =
                            static_cast<u32>(std::min<u64>(left, audio_callback_chunk));
                        modelled_device_sink(buffer, count);
                        left -= count;
                    }
                }
                samples = 0;
            }
        }
        while (samples > 0) {
            const auto count = static_cast<u32>(std::min<u64>(samples, audio_callback_chunk));
            fetch_audio_samples(buffer, count);
            if (offline_capture != nullptr) {
                offline_capture->insert(offline_capture->end(), buffer, buffer + count);
            }
            if (modelled_device_sink != nullptr) modelled_device_sink(buffer, count);
            if (heard) {
                // The audio callback stays idle meanwhile, so the filter is this thread's.
                filter_audio_samples(output_filter, buffer, count);
                SDL_PutAudioStreamData(audio_stream, buffer, static_cast<int>(count * 2));
            }
            samples -= count;
        }
    }
}

bool render_offline(const std::function<void()>& body, u64 tail_ns, rendered_sound& result) {
    if (audio_stream != nullptr) return false;
    const bool was_virtual = clock_is_virtual();
    if (!was_virtual) clock_use_virtual(0);

    reset_speaker_state();
    speaker_gates = 0;
    pit_divisor = 65536;
    pit_phase = 0;
    result.raw.clear();
    result.output.clear();
    offline_capture = &result.raw;
    // Leaves the model as it was found even if the body unwinds.
    struct restore {
        bool was_virtual;
        ~restore() {
            offline_capture = nullptr;
            speaker_gates = 0;
            reset_speaker_state();
            if (!was_virtual) clock_use_real();
        }
    };
    {
        const restore guard{was_virtual};
        body();
        audio_sleep_ns(tail_ns);
    }

    result.output = result.raw;
    audio_filter filter;
    filter_audio_samples(filter, result.output.data(), static_cast<u32>(result.output.size()));
    return true;
}
