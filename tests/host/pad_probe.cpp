// The program with a gamepad connected, for measurements (scripts/measure_cpu.sh with
// IRV_MEASURE_EXE): SDL's virtual joystick, a standard gamepad, is plugged in before the program
// starts, and nothing on it is pressed. With IRV_ASSET_DIRECTORY pointing at the sample world.
#include <SDL3/SDL.h>

#include "host/startup.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
    install_stop_signals();
    if (!SDL_InitSubSystem(SDL_INIT_JOYSTICK)) return 1;
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.button_mask = (1u << SDL_GAMEPAD_BUTTON_COUNT) - 1;
    desc.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1;
    desc.name = "idle pad";
    if (SDL_AttachVirtualJoystick(&desc) == 0) return 1;
    const int status = ironvale_main(argc, argv);
    return status;
}
