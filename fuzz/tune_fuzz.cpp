// Tune files (.SIF) as the title music plays them: the bytes are handed to play_tune in a block of
// exactly their size, and the timer interrupt handler runs its steps until the tune ends or a
// bounded number of interrupts passed, so any read past the tune is caught. Checked: a tune that
// ended stays ended, and its position never passes its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/sounds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte is the tempo; the rest is the tune.
    const u16 tempo = static_cast<u16>(data[0] % 8 + 1);
    const std::size_t length = size - 1;
    const std::unique_ptr<u8[]> bytes(new u8[length == 0 ? 1 : length]);
    if (length != 0) std::memcpy(bytes.get(), data + 1, length);
    play_tune(1, std::span<const u8>(bytes.get(), length), tempo);
    for (int i = 0; i < 40000 && !tune_finished(); ++i) {
        music_step();
        if (tune_position > length) std::abort();
    }
    play_tune(0, {}, 0);
    if (!tune_finished()) std::abort();
    // The note list the tools write from the steps reads back to the same steps.
    const std::span<const u8> whole(bytes.get(), length);
    std::vector<u8> back;
    std::string error;
    if (!tune_from_text(tune_to_text(whole), back, error)) std::abort();
    if (tune_steps(back) != tune_steps(whole)) std::abort();
    return 0;
}
