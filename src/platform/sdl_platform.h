// SDL handles and callbacks shared inside the platform layer only. Game code never includes this.
#pragma once

#include <SDL3/SDL.h>

extern SDL_Window* sdl_window;
extern SDL_Renderer* sdl_renderer;
extern SDL_Texture* screen_texture;
// Guards all speaker, timer-model and audio-ring state.
extern SDL_Mutex* audio_mutex;
extern SDL_AudioStream* audio_stream;

// SDL's audio stream callback: feeds the device from the sample ring or the live speaker state.
void SDLCALL audio_callback(void* userdata, SDL_AudioStream* stream, int additional_amount,
                            int total_amount);
