// A game controller of SDL's own making, for the tests of the controllers:
// it has the standard buttons and is plugged in at once.
#pragma once

#include <SDL.h>

// Plugs in a new virtual controller; its device index, or -1 with SDL_GetError.
inline int PlugVirtualController() {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    return SDL_JoystickAttachVirtualEx(&desc);
}
