#include "world/map_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "world/world_map.h"

u8 map_header[5];
u8 sector_people_names[8][16];
u8 sector_place_names[16][16];
u16 sector_door_x[16];
u16 sector_door_y[16];
u8 sector_door_buildings[16];
u8 sector_spawn_doors[8];
u8 (*const place_tiles)[64] = tile_patterns + pattern_place_first;
bool overhead_map_drawing;

// ---------------------------------------------------------------------------------------------
// Map files.

void encode_map_file(const map_file_contents& map, u8 out[map_file_size]) {
    std::memcpy(out, &map, map_file_size);
}

bool decode_map_file(const u8* bytes, std::size_t size, map_file_contents& map) {
    const std::size_t n = std::min(size, map_file_size);
    std::memcpy(&map, bytes, n);
    return size >= map_file_size;
}

void read_place_tables(map_file_contents& map) {
    std::memcpy(&map.unused, map_header, sizeof map_header);
    std::memcpy(map.people_names, sector_people_names, sizeof sector_people_names);
    std::memcpy(map.place_names, sector_place_names, sizeof sector_place_names);
    std::memcpy(map.door_x, sector_door_x, sizeof sector_door_x);
    std::memcpy(map.door_y, sector_door_y, sizeof sector_door_y);
    std::memset(map.unread_blocks, 0, sizeof map.unread_blocks);
    std::memcpy(map.door_buildings, sector_door_buildings, sizeof sector_door_buildings);
    std::memcpy(map.spawn_doors, sector_spawn_doors, sizeof sector_spawn_doors);
    std::memcpy(map.place_tiles, place_tiles, sizeof map.place_tiles);
}

void write_place_tables(const map_file_contents& map) {
    std::memcpy(map_header, &map.unused, sizeof map_header);
    std::memcpy(sector_people_names, map.people_names, sizeof sector_people_names);
    std::memcpy(sector_place_names, map.place_names, sizeof sector_place_names);
    std::memcpy(sector_door_x, map.door_x, sizeof sector_door_x);
    std::memcpy(sector_door_y, map.door_y, sizeof sector_door_y);
    std::memcpy(sector_door_buildings, map.door_buildings, sizeof sector_door_buildings);
    std::memcpy(sector_spawn_doors, map.spawn_doors, sizeof sector_spawn_doors);
    std::memcpy(place_tiles, map.place_tiles, sizeof map.place_tiles);
}

bool mark_place_cells(u8 cells[64], u8 first_col, u8 first_row, u8 width, u8 height) {
    const int cols = width / 8;
    const int rows = height / 8;
    bool fits = true;
    int block = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c, ++block) {
            const int row = first_row + r;
            const int col = first_col + c;
            // A place lies inside its sector and has at most 64 cells; anything beyond is left
            // unmarked rather than written into the neighbouring sector's cells.
            if (row > 7 || col > 7 || block > 63) {
                fits = false;
                continue;
            }
            cells[8 * row + col] = static_cast<u8>(0x90 + block);
        }
    }
    return fits;
}

void map_file_name(int n, char out[12]) {
    std::snprintf(out, 12, "MAP%d.MTP", n);
}

// ---------------------------------------------------------------------------------------------
// Animations.

std::size_t decode_frame_delta(const u8* src, std::size_t available, u8* frame,
                               std::size_t* produced) {
    std::size_t in = 0;
    std::size_t out = 0;
    while (out < frame_bytes && in < available) {
        const u8 d = src[in];
        if (d == 0) {
            // 0, count high, count low, value
            if (available - in < 4) {
                in = available;
                break;
            }
            const std::size_t count = (static_cast<std::size_t>(src[in + 1]) << 8) | src[in + 2];
            const u8 value = src[in + 3];
            in += 4;
            const std::size_t n = std::min(count, frame_bytes - out);
            for (std::size_t i = 0; i < n; ++i) frame[out++] ^= value;
        } else if (d < 128) {
            // d literal bytes; those past the frame's end are not read
            ++in;
            const std::size_t n =
                std::min({static_cast<std::size_t>(d), frame_bytes - out, available - in});
            for (std::size_t i = 0; i < n; ++i) frame[out++] ^= src[in++];
        } else {
            // d, value: 256 - d bytes
            if (available - in < 2) {
                in = available;
                break;
            }
            const u8 value = src[in + 1];
            in += 2;
            const std::size_t n = std::min(static_cast<std::size_t>(256 - d), frame_bytes - out);
            for (std::size_t i = 0; i < n; ++i) frame[out++] ^= value;
        }
    }
    if (produced != nullptr) *produced = out;
    return in;
}

void encode_frame_delta(const u8* previous, const u8* next, std::vector<u8>& out) {
    u8 x[frame_bytes];
    for (std::size_t i = 0; i < frame_bytes; ++i) x[i] = static_cast<u8>(previous[i] ^ next[i]);
    auto run_at = [&](std::size_t i) {
        std::size_t n = 1;
        while (i + n < frame_bytes && x[i + n] == x[i]) ++n;
        return n;
    };
    std::size_t i = 0;
    while (i < frame_bytes) {
        const std::size_t run = run_at(i);
        if (run > 128) {
            const std::size_t n = std::min<std::size_t>(run, 0xFFFF);
            out.push_back(0);
            out.push_back(static_cast<u8>(n >> 8));
            out.push_back(static_cast<u8>(n & 0xFF));
            out.push_back(x[i]);
            i += n;
        } else if (run >= 3) {
            out.push_back(static_cast<u8>(256 - run));
            out.push_back(x[i]);
            i += run;
        } else {
            // A literal stretch up to the next run of three or more equal bytes.
            std::size_t n = 0;
            while (i + n < frame_bytes && n < 127 && (n == 0 || run_at(i + n) < 3)) ++n;
            out.push_back(static_cast<u8>(n));
            out.insert(out.end(), x + i, x + i + n);
            i += n;
        }
    }
}

bool encode_animation(const animation_contents& animation, std::vector<u8>& out) {
    out.clear();
    const std::size_t frames = animation.frames.size();
    if (frames == 0 || frames > 49 || animation.delays.size() != frames) return false;
    std::vector<u8> file(animation_header_size, 0);
    // The frame list takes offsets 0 .. frames - 1 and its end mark at `frames`; each distinct
    // delay takes the next free header byte, and its code is that offset + 33.
    std::size_t next_free = frames + 1;
    for (std::size_t f = 0; f < frames; ++f) {
        const auto delay = static_cast<u8>(animation.delays[f]);
        std::size_t at = 0;
        for (std::size_t g = 0; g < f && at == 0; ++g) {
            if (animation.delays[g] == animation.delays[f]) at = file[g] - 33u;
        }
        if (at == 0) {
            if (next_free >= animation_speed_offset) return false;
            at = next_free++;
            file[at] = delay;
        }
        file[f] = static_cast<u8>(at + 33);
    }
    file[frames] = 0;
    file[animation_speed_offset] = static_cast<u8>(animation.speed);
    animation_frame current{};
    for (const animation_frame& frame : animation.frames) {
        encode_frame_delta(current.data(), frame.data(), file);
        current = frame;
    }
    if (file.size() > animation_file_max) return false;
    out = std::move(file);
    return true;
}

bool decode_animation(const u8* file, std::size_t size, animation_contents& animation) {
    animation.frames.clear();
    animation.delays.clear();
    if (size < animation_header_size) return false;
    animation.speed = static_cast<s8>(file[animation_speed_offset]);
    animation_frame frame{};
    std::size_t data = animation_header_size;
    for (std::size_t position = 0; position < animation_header_size; ++position) {
        const u8 code = file[position];
        if (position > 0 && code == 0) return true;
        if (code < 33 || code - 33u >= size) return false;
        std::size_t produced = 0;
        data += decode_frame_delta(file + data, size - data, frame.data(), &produced);
        if (produced < frame_bytes) return false;
        animation.frames.push_back(frame);
        animation.delays.push_back(static_cast<s8>(file[code - 33]));
    }
    return false;
}
