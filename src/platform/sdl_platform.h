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

// Sees every key press and close request as it enters the event queue (after the player's own
// keys F12 and Alt+Enter were taken out); false drops the event. Recording and replay of sessions
// install it; null otherwise.
extern bool (*input_event_hook)(SDL_Event* event);

// Gamepads (platform/keyboard), started and stopped with the platform. The event filter hands
// every joystick and gamepad event to gamepad_event, which turns it into the key press it stands
// for (true: the event, changed in place, goes on as that key press) or drops it (false).
// service_gamepads reads the pads, opens those plugged in and sends the repeats of a held
// direction; gamepad_ns_until_due is the time until it has something to do (u64 max: never).
void start_gamepads();
void stop_gamepads();
bool gamepad_event(SDL_Event* event);
void service_gamepads();
unsigned long long gamepad_ns_until_due();
