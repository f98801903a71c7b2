// A gamepad for tests: SDL's virtual joystick with the standard gamepad buttons and axes, plugged
// in by the constructor and pulled out by the destructor. Its buttons and stick are read when the
// platform next reads the pads.
#pragma once

#include <SDL3/SDL.h>

class virtual_pad {
  public:
    virtual_pad() {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.button_mask = (1u << SDL_GAMEPAD_BUTTON_COUNT) - 1;
        desc.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1;
        desc.name = "test pad";
        id_ = SDL_AttachVirtualJoystick(&desc);
        if (id_ != 0) joystick_ = SDL_OpenJoystick(id_);
    }
    ~virtual_pad() {
        if (joystick_ != nullptr) SDL_CloseJoystick(joystick_);
        if (id_ != 0) SDL_DetachVirtualJoystick(id_);
    }
    virtual_pad(const virtual_pad&) = delete;
    virtual_pad& operator=(const virtual_pad&) = delete;

    bool attached() const { return joystick_ != nullptr; }
    SDL_JoystickID id() const { return id_; }
    void button(SDL_GamepadButton b, bool down) {
        SDL_SetJoystickVirtualButton(joystick_, static_cast<int>(b), down);
    }
    void stick(Sint16 x, Sint16 y) {
        SDL_SetJoystickVirtualAxis(joystick_, SDL_GAMEPAD_AXIS_LEFTX, x);
        SDL_SetJoystickVirtualAxis(joystick_, SDL_GAMEPAD_AXIS_LEFTY, y);
    }

  private:
    SDL_JoystickID id_ = 0;
    SDL_Joystick* joystick_ = nullptr;
};
