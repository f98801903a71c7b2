#include "platform/speaker.h"

#include "platform/sdl_platform.h"

void SDLCALL audio_stream_callback(void*, SDL_AudioStream* stream, int additional_amount, int) {
    // Silence until the speaker model produces samples.
    static const Sint16 silence[512] = {};
    while (additional_amount > 0) {
        const int bytes = additional_amount < static_cast<int>(sizeof silence)
                              ? additional_amount
                              : static_cast<int>(sizeof silence);
        SDL_PutAudioStreamData(stream, silence, bytes);
        additional_amount -= bytes;
    }
}

void reset_speaker_state() {}
void run_timer_callbacks() {}
void remove_timer_callback() {}
