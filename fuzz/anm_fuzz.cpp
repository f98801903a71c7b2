// Animation files of any content: the whole-file decoder and the frame delta decoder run over the
// data record after record, and then the game's own player shows the file in the view panel from
// disk, with its frame codes, delay bytes and speed factor (the waits pass on the virtual clock).
#include <cstddef>
#include <cstdint>

#include "fuzz_world.h"
#include "world/map_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world::enter_world_directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    animation_contents animation;
    decode_animation(data, size, animation);

    animation_frame frame{};
    std::size_t offset = 0;
    for (int record = 0; record < 64 && offset < size; ++record) {
        std::size_t produced = 0;
        const std::size_t read =
            decode_frame_delta(data + offset, size - offset, frame.data(), &produced);
        if (read == 0) break;
        offset += read;
    }

    // The player reads at most 16128 bytes of the file; animation 17 is one of the optional ones
    // and is always shown in mode 2.
    fuzz_world::write_file("O17.ANM", data, size);
    play_animation(17, 2);
    return 0;
}
