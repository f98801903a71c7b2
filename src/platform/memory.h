// Memory from the host: the work-memory allocator asks the platform for its blocks.
#pragma once

#include <cstddef>

// A block of `size` bytes from the host's allocator; null when there is none.
void* host_malloc(std::size_t size);
