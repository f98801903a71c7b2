/*
 * Passes each request on to SDL_malloc, so blocks belong to SDL's allocator.
 */
#include "platform/memory.h"

#include <SDL3/SDL_stdinc.h>

void* host_malloc(std::size_t size) {
    return SDL_malloc(size);
}
