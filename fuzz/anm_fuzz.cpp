// Animation files of any content: the whole-file decoder and the frame delta decoder run over the
// data record after record, as the player does.
#include <cstddef>
#include <cstdint>

#include "world/map_files.h"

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
    return 0;
}
