// Map files of any content: the loaded place's tables, its cells in the party's slot, and the view
// built from them at a position taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "world/map_files.h"
#include "world/world_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool noise_filled = [] {
        fill_terrain_noise();
        return true;
    }();
    static_cast<void>(noise_filled);

    map_file_contents map{};
    decode_map_file(data, size, map);
    write_place_tables(map);
    const u8 sector = size > 0 ? data[0] : 204;
    compose_view_tiles(sector);
    mark_place_cells(cell_buffer[4], map.first_col, map.first_row, map.width, map.height);
    // Bytes after the map file's size stand for odd cell bytes of the slots around the party.
    if (size > map_file_size) {
        const std::size_t extra = std::min<std::size_t>(size - map_file_size, sizeof cell_buffer);
        std::memcpy(cell_buffer, data + map_file_size, extra);
    }
    refresh_view_edges();
    const u16 x = static_cast<u16>(((sector & 0x0F) << 8) | (size > 1 ? data[1] & 0x7F : 0));
    const u16 y = static_cast<u16>(((sector & 0xF0) << 8) | (size > 2 ? data[2] & 0x7F : 0));
    build_view_window(x, y);
    return 0;
}
