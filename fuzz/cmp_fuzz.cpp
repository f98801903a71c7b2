// Picture files as the game loads them: a length word, then the order byte and packets. The bytes
// that the length word and the file allow are copied to a block of exactly that size, so any read
// past the loaded bytes is caught, and the picture is unpacked into a block of exactly 32000 bytes,
// so any write outside it is caught. (What follows the unpacking in the game, the plane conversion,
// the picture page and the shape cutting, reads fixed positions whatever the picture holds.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "assets/cmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A file shorter than its length word ends the game at once; nothing is unpacked.
    if (size < 2) return 0;
    const std::size_t length = static_cast<std::size_t>(data[0] | (data[1] << 8));
    const std::size_t loaded =
        std::min({length, size - 2, static_cast<std::size_t>(compressed_buffer_size)});
    const std::vector<u8> body(data + 2, data + 2 + loaded);

    static const std::unique_ptr<u8[]> picture(new u8[picture_bytes]);
    const u16 produced = unpack_cmp(body.data(), body.size(), picture.get());
    if (produced > picture_bytes) std::abort();
    // A first packet of k literal bytes that was loaded whole produces at least those k bytes.
    if (loaded >= 2) {
        const u8 k = body[1];
        if (k >= 1 && k <= 127 && loaded >= 2u + k && produced < k) std::abort();
    }
    convert_to_plane_order(picture.get(), picture.get(), picture_bytes / 2);
    return 0;
}
