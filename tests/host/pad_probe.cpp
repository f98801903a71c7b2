// The program with a gamepad connected, for measurements (scripts/measure_cpu.sh with
// IRV_MEASURE_EXE): SDL's virtual joystick, a standard gamepad, is plugged in before the program
// starts, and nothing on it is pressed. With IRV_ASSET_DIRECTORY pointing at the sample world.
#include <SDL3/SDL.h>

#include "host/startup.h"
#include "platform/stop_signals.h"
#include "support/virtual_pad.h"

int main(int argc, char** argv) {
    install_stop_signals();
    if (!SDL_InitSubSystem(SDL_INIT_JOYSTICK)) return 1;
    // Plugged in for the whole run (SDL lets it go when the program's SDL ends).
    const auto* pad = new virtual_pad;
    if (!pad->attached()) return 1;
    return ironvale_main(argc, argv);
}
