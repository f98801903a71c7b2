// Save files of any content: the checks that decide whether a file holds a game, and the copy of
// a valid file's record and position.
#include <cstddef>
#include <cstdint>

#include "world/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (check_save_image(data, size) == save_image_status::valid) {
        apply_save_image(data);
        u8 image[save_file_size];
        build_save_image(image);
        for (std::size_t i = 0; i < save_file_size; ++i) {
            if (image[i] != data[i]) __builtin_trap();
        }
    }
    return 0;
}
