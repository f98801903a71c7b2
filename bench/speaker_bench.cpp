#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/sdl_platform.h"
#include "platform/sounds.h"
#include "platform/speaker.h"

namespace {
void reset_model() {
    reset_speaker_state();
    speaker_off();
    pit_phase = 0;
}
}  // namespace

// One pass of the audio callback for 512 samples of the live speaker (the title music case): fetch
// under the mutex, filter, hand to the stream.
static void BM_AudioCallback512Live(benchmark::State& state) {
    reset_model();
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 1, 48000};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&spec, &spec);
    if (stream == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    speaker_tone(2704);
    for (auto _ : state) {
        audio_callback(nullptr, stream, 1024, 1024);
        state.PauseTiming();
        SDL_ClearAudioStream(stream);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 512);
    SDL_DestroyAudioStream(stream);
    reset_model();
}
BENCHMARK(BM_AudioCallback512Live);

// The same pass taking its samples from the ring (a sound effect being played).
static void BM_AudioCallback512Ring(benchmark::State& state) {
    reset_model();
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 1, 48000};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&spec, &spec);
    if (stream == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    speaker_tone(1193);
    for (auto _ : state) {
        state.PauseTiming();
        if (ring_count < 512) generate_samples(1000000000);
        SDL_ClearAudioStream(stream);
        state.ResumeTiming();
        audio_callback(nullptr, stream, 1024, 1024);
    }
    state.SetItemsProcessed(state.iterations() * 512);
    SDL_DestroyAudioStream(stream);
    reset_model();
}
BENCHMARK(BM_AudioCallback512Ring);

// Generating one second of a tone into the ring and taking it out filtered, as the device does.
static void BM_GenerateAndFilterOneSecond(benchmark::State& state) {
    reset_model();
    speaker_tone(1193);
    std::vector<s16> out(48000);
    for (auto _ : state) {
        reset_speaker_state();
        generate_samples(1000000000);
        for (u32 i = 0; i < 48000; i += audio_callback_chunk) {
            fetch_audio_samples(out.data() + i, audio_callback_chunk < 48000 - i
                                                    ? audio_callback_chunk
                                                    : 48000 - i);
        }
        filter_audio_samples(output_filter, out.data(), 48000);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 48000);
    reset_model();
}
BENCHMARK(BM_GenerateAndFilterOneSecond);

// Generating one second the way a sound effect does: 13333 long busy-wait delays of 75 us each
// (240 cycles), one small generation step per delay.
static void BM_GenerateOneSecondInLongDelays(benchmark::State& state) {
    reset_model();
    speaker_tone(1193);
    for (auto _ : state) {
        reset_speaker_state();
        for (int i = 0; i < 13333; ++i) generate_samples(75000);
        benchmark::DoNotOptimize(ring_count);
    }
    reset_model();
}
BENCHMARK(BM_GenerateOneSecondInLongDelays);

// Rendering effect 6 offline (0.3 s at 240 cycles) end to end, as the sound tool does.
static void BM_RenderEffect6(benchmark::State& state) {
    rendered_sound sound;
    for (auto _ : state) {
        render_effect(6, 240, 0, sound);
        benchmark::DoNotOptimize(sound.output.data());
    }
}
BENCHMARK(BM_RenderEffect6);

// The audio thread's check after each pass, whether the filter has settled on the speaker's level.
static void BM_FilterAtRestCheck(benchmark::State& state) {
    audio_filter filter;
    filter.lowpass1 = 1;
    filter.lowpass2 = 2;
    filter.dc_offset = -179071;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter);
        benchmark::DoNotOptimize(filter_at_rest(filter, 0));
    }
}
BENCHMARK(BM_FilterAtRestCheck);

// What a waiting screen does each time it wakes, besides the host's own event look: the check
// whether the quiet device may pause (here it is paused already, as on a still screen).
static void BM_PauseCheckWhilePaused(benchmark::State& state) {
    reset_model();
    pause_audio_when_quiet();  // no device open: the modelled device pauses
    for (auto _ : state) benchmark::DoNotOptimize(pause_audio_when_quiet());
    reset_model();
}
BENCHMARK(BM_PauseCheckWhilePaused);
