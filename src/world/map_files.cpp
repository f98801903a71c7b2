#include "world/map_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assets/cmp.h"
#include "buildings/scripts.h"
#include "combat/battle_units.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/world_map.h"

u8 map_header[5];
u8 sector_people_names[8][16];
u8 sector_place_names[16][16];
u16 sector_door_x[16];
u16 sector_door_y[16];
u8 sector_door_buildings[16];
u8 sector_spawn_doors[8];
bool overhead_map_drawing;
bool battle_in_progress;

// ---------------------------------------------------------------------------------------------
// Map files.

void encode_map_file(const map_file_contents& map, u8 out[map_file_size]) {
    // A plain copy is enough because the struct is packed and its size is asserted. The door
    // coordinates therefore take the host's byte order, which matches the file on a little-endian
    // machine.
    std::memcpy(out, &map, map_file_size);
}

bool decode_map_file(const u8* bytes, std::size_t size, map_file_contents& map) {
    const std::size_t n = std::min(size, map_file_size);
    // The smaller size bounds the copy both ways: surplus input is ignored, and a short input
    // leaves the tail of `map` untouched.
    std::memcpy(&map, bytes, n);
    return size >= map_file_size;
}

void encode_map_room(const u8 blocks[map_room_blocks][64], u8 out[map_room_file_size]) {
    std::memcpy(out, blocks, map_room_file_size);
}

bool decode_map_room(const u8* bytes, std::size_t size, u8 blocks[map_room_blocks][64]) {
    std::memcpy(blocks, bytes, std::min(size, map_room_file_size));
    return size >= map_room_file_size;
}

void read_place_tables(map_file_contents& map) {
    // Copies five bytes starting at `unused`, running on into the four fields after it. This
    // relies on those fields staying adjacent and in this order.
    std::memcpy(&map.unused, map_header, sizeof map_header);
    std::memcpy(map.people_names, sector_people_names, sizeof sector_people_names);
    std::memcpy(map.place_names, sector_place_names, sizeof sector_place_names);
    std::memcpy(map.door_x, sector_door_x, sizeof sector_door_x);
    std::memcpy(map.door_y, sector_door_y, sizeof sector_door_y);
    // No run-time table keeps these blocks, so they are zeroed here, and a file read, written to
    // the tables and read back loses their contents.
    std::memset(map.unread_blocks, 0, sizeof map.unread_blocks);
    std::memcpy(map.door_buildings, sector_door_buildings, sizeof sector_door_buildings);
    std::memcpy(map.spawn_doors, sector_spawn_doors, sizeof sector_spawn_doors);
    // `place_tiles` is a pointer, so its own sizeof would be the size of a pointer; the size has
    // to come from the struct's array.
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
    // Integer division drops a partial cell: a width of 20 tiles gives 2 columns.
    const int cols = width / 8;
    const int rows = height / 8;
    bool fits = true;
    int block = 0;
    for (int r = 0; r < rows; ++r) {
        // The block number advances for skipped cells too, so the cells that do fit keep their own
        // tiles. With first_col 6, width 24 and height 16, the first row marks blocks 0 and 1,
        // skips 2, and the second row starts at block 3, code 0x93.
        for (int c = 0; c < cols; ++c, ++block) {
            const int row = first_row + r;
            const int col = first_col + c;
            // A place lies inside its sector and has at most 64 cells; anything beyond is left
            // unmarked rather than written into the neighbouring sector's cells.
            if (row > 7 || col > 7 || block > 63) {
                fits = false;
                continue;
            }
            // With block at most 63 the codes run from 0x90 to 0xCF.
            cells[8 * row + col] = static_cast<u8>(0x90 + block);
        }
    }
    return fits;
}

void map_file_name(int n, char out[12]) {
    // Twelve bytes leave room for four characters of number beside the seven fixed ones and the
    // terminator; snprintf cuts off anything longer.
    std::snprintf(out, 12, "MAP%d.MTP", n);
}

void load_tile_set(int k) {
    // Disk 2 remains selected on return, so a caller that needs another disk must select it
    // afterwards.
    select_disk(2);
    // k indexes the table unchecked and must be 0 to 2.
    const char* name = tile_set_files[k];
    u16 loaded = 0;
    read_asset_sized(name, picture_buffer, picture_bytes, &loaded);
    const u16 produced = unpack_cmp(picture_buffer, loaded, compressed_buffer);
    if (produced < picture_bytes) {
        std::fprintf(stderr, "%s: the tile set ends after %u of 32000 bytes\n", name,
                     static_cast<unsigned>(produced));
    }
    put_packed_picture(compressed_buffer, seg_a400);
    // The number is noted even after a short unpack, so load_map will not try the same set again
    // while it is current.
    loaded_tile_set = static_cast<s16>(k);
}

void load_map(int slot, int n) {
    blocking_terrain = 85;
    game_state.flags[flag_in_elder_hall] = 0;
    if (n == 14) {
        blocking_terrain = 33;
        game_state.flags[flag_in_elder_hall] = 1;
    }
    char name[12];
    map_file_name(n, name);
    select_disk(2);
    // Mended [overhead-map-keeps-tile-set]: the overhead map's walk through the sectors loaded
    // each place's map, and a place of the other tile set switched page A400 there and then,
    // unpacking the tile file through picture_buffer, which holds the overhead map's grid and
    // blocks while it is built: one or two sectors of wrong cells. While the overhead map is
    // drawn the tile set stays as the view had it (the screen draws no tiles; the view is built
    // again afterwards with the set its maps need).
    if (!overhead_map_drawing) {
        if (n == 11) {
            if (loaded_tile_set != 1) load_tile_set(1);
        } else if (loaded_tile_set != 0) {
            load_tile_set(0);
        }
    }

    select_disk(1);
    if (n == 1 || n == 11 || n >= 14) select_disk(2);
    // Whatever a short file does not hold keeps the values of the place loaded before.
    map_file_contents contents;
    read_place_tables(contents);
    const u16 loaded = read_asset_file(name, &contents, static_cast<u16>(map_file_size));
    if (loaded < map_file_size) {
        std::fprintf(stderr, "%s: %u of 4637 bytes; the rest of the place is kept from before\n",
                     name, static_cast<unsigned>(loaded));
    }
    write_place_tables(contents);
    // Mended [place-clipped]: a place that does not fit its sector is clipped to it, with one line
    // on stderr.

    if (!mark_place_cells(cell_buffer[slot], map_header[1], map_header[2], map_header[3],
                          map_header[4])) {
        std::fprintf(stderr,
                     "%s: the place of %d x %d tiles at cell (%d, %d) does not fit its "
                     "sector; the cells outside it are left out\n",
                     name, map_header[3], map_header[4], map_header[1], map_header[2]);
    }

    if (n == 2 && game_state.flags[flag_timer_running] != 0) apply_map_patch(0);

    if (overhead_map_drawing) return;
    if (battle_in_progress) {
        // Mended [battle-map-load-keeps-soldiers]: a view step during a battle that brought a
        // place into the window set up its pedestrians over units 16-23, so the enemy soldiers
        // jumped to the place's doors in mid-battle, and drew 8 random bytes for them. The units
        // stay where they are and nothing is drawn; the pedestrians keep their records, which
        // leaving the battle puts back on units 16-23. Only a place where nobody walks about
        // makes them inactive at once (at 0, 0, where such a place leaves its units), so that
        // leaving does not bring them back.
        if (n > 10) {
            for (int k = 0; k < 8; ++k) {
                pedestrian& p = game_state.pedestrians(k);
                p.active = 0;
                p.x = 0;
                p.y = 0;
            }
        }
        return;
    }
    bool bad_door = false;
    for (int k = 0; k < 8; ++k) {
        pedestrian& p = game_state.pedestrians(k);
        battle_unit& unit = battle_units[unit_enemy_on_foot + k];
        if (n > 10) {
            // No one walks about in the destroyed town and the places after it.
            p.active = 0;
            unit.x = 0;
            unit.y = 0;
            continue;
        }
        p.active = 1;
        const int r = random_byte() & 7;
        const u8 s = sector_spawn_doors[r];
        if (s > 15) bad_door = true;
        // Mended [spawn-door-mask]: a spawn door above 15 (a damaged file) is taken & 15 rather
        // than read past the 16 doors.
        const int door = s & 0x0F;
        p.kind = static_cast<u8>(s | (r << 4));
        p.x = p.home_x = unit.x = sector_door_x[door];
        p.y = p.home_y = unit.y = sector_door_y[door];
        unit.facing = 255;
        unit.anim_frame = 16;
    }
    if (bad_door) std::fprintf(stderr, "%s: a spawn door number above 15\n", name);
}

// ---------------------------------------------------------------------------------------------
// Animations.

std::size_t decode_frame_delta(const u8* src, std::size_t available, u8* frame,
                               std::size_t* produced) {
    std::size_t in = 0;
    std::size_t out = 0;
    // Each pass consumes at least one input byte or leaves the loop, so even a run with count 0
    // cannot stall it.
    while (out < frame_bytes && in < available) {
        const u8 d = src[in];
        if (d == 0) {
            // 0, count high, count low, value
            if (available - in < 4) {
                in = available;
                break;
            }
            // The count is stored high byte first, unlike the little-endian map file. A run with
            // value 0 leaves that stretch of the frame unchanged.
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
            // `in` moves only with the bytes used, so the return value points at the first unused
            // literal byte when the frame fills up.
            for (std::size_t i = 0; i < n; ++i) frame[out++] ^= src[in++];
        } else {
            // d, value: 256 - d bytes
            if (available - in < 2) {
                in = available;
                break;
            }
            const u8 value = src[in + 1];
            in += 2;
            // Codes 128 to 255 stand for runs of 128 down to 1; for example, 253 means 3 bytes.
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
        // A run above 128 cannot use the short form, because 256 - run would fall below 128 and be
        // read as a literal count. A wholly unchanged frame is one run of 3872 bytes: 0, 0x0F,
        // 0x20, 0.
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
            // n is 1 to 127, never 0, so the count cannot be mistaken for the long form's marker.
            // XOR bytes 7 7 9 9 9 become 2 7 7, then 253 9.
            out.push_back(static_cast<u8>(n));
            out.insert(out.end(), x + i, x + i + n);
            i += n;
        }
    }
}

bool encode_animation(const animation_contents& animation, std::vector<u8>& out) {
    // Clearing first, and filling `out` only at the very end, is what leaves it empty on each
    // failure.
    out.clear();
    const std::size_t frames = animation.frames.size();
    if (frames == 0 || frames > 49 || animation.delays.size() != frames) return false;
    std::vector<u8> file(animation_header_size, 0);
    // The frame list takes offsets 0 .. frames - 1 and its end mark at `frames`; each distinct
    // delay takes the next free header byte, and its code is that offset + 33.
    std::size_t next_free = frames + 1;
    for (std::size_t f = 0; f < frames; ++f) {
        const auto delay = static_cast<u8>(animation.delays[f]);
        // 0 can mean "not found" because offset 0 belongs to the frame list and never holds a
        // delay.
        std::size_t at = 0;
        for (std::size_t g = 0; g < f && at == 0; ++g) {
            // Recovers the offset from the earlier frame's code. Three frames with delays 4, 4 and
            // 6 get codes 37, 37 and 38, with the delays at offsets 4 and 5.
            if (animation.delays[g] == animation.delays[f]) at = file[g] - 33u;
        }
        if (at == 0) {
            // n frames leave 49 - n bytes for distinct delays: 40 frames leave 9, and 48 frames
            // must share a single delay.
            if (next_free >= animation_speed_offset) return false;
            at = next_free++;
            file[at] = delay;
        }
        file[f] = static_cast<u8>(at + 33);
    }
    file[frames] = 0;
    file[animation_speed_offset] = static_cast<u8>(animation.speed);
    // The first record is a difference from an all-zero frame, the same start the decoders use.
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
        // Position 0 is exempt, so an empty list is not accepted as a valid animation: its 0 fails
        // the code check below instead.
        if (position > 0 && code == 0) return true;
        if (code < 33 || code - 33u >= size) return false;
        std::size_t produced = 0;
        // The decoder never returns more than it was offered, so `data` stays within `size` and
        // the subtraction cannot wrap.
        data += decode_frame_delta(file + data, size - data, frame.data(), &produced);
        // On this and the other failures inside the loop, the frames decoded so far stay in
        // `animation`.
        if (produced < frame_bytes) return false;
        animation.frames.push_back(frame);
        animation.delays.push_back(static_cast<s8>(file[code - 33]));
    }
    // Reached when the header holds no end mark after its first byte.
    return false;
}

namespace {

u8 animation_buffer[animation_file_max];
// Keeps the picture in its packed form between frames, since the next delta is XORed onto it.
animation_frame frame_buffer;

// Whether an outtake of number n is shown this time: some always are, the others by chance.
bool animation_chosen(int n, int mode) {
    // Returns before any random byte is drawn.
    if (mode == 2) return true;
    const bool by_chance = n == 1 || n == 3 || n == 4 || n == 5 || n == 7 || n == 16;
    if (!by_chance) return true;
    constexpr u8 masks[4] = {3, 15, 63, 0};
    // The random byte must have all masked bits clear, so settings 0, 1 and 2 pass 1 in 4, 1 in 16
    // and 1 in 64 of the byte values, and setting 3 passes every one.
    const u8 mask = masks[game_state.flags[flag_outtake_frequency] & 3];
    return (random_byte() & mask) == 0;
}

// Plays the loaded animation once. Returns false when the file turned out to be damaged.
bool play_once(int n, std::size_t size, const char* name) {
    // Needed on every playing: the first delta assumes a zero frame, and a repeat would otherwise
    // be XORed onto the last picture.
    frame_buffer.fill(0);
    std::size_t position = 0;
    std::size_t data = animation_header_size;
    const auto speed = static_cast<s8>(
        size > animation_speed_offset ? animation_buffer[animation_speed_offset] : 0);
    auto show_frame = [&]() {
        std::size_t produced = 0;
        // A file shorter than the header gives 0 here, which makes the first frame fail as
        // incomplete instead of wrapping the subtraction.
        const std::size_t available = data < size ? size - data : 0;
        data +=
            decode_frame_delta(animation_buffer + data, available, frame_buffer.data(), &produced);
        // Mended [animation-data-ends]: a frame that the data cannot fill ends the animation
        // instead of reading past the file.
        if (produced < frame_bytes) {
            std::fprintf(stderr, "%s: the frame data ends inside frame %u\n", name,
                         static_cast<unsigned>(position));
            return false;
        }
        u8 planes[frame_bytes];
        convert_to_plane_order(frame_buffer.data(), planes, static_cast<u16>(frame_bytes / 2));
        draw_view_panel(planes);
        const u8 code = animation_buffer[position];
        s8 delay = 0;
        // A code without a delay byte costs only the wait; the frame is already drawn and playback
        // goes on, whereas decode_animation rejects such a file.
        if (code >= 33 && code - 33u < size) {
            delay = static_cast<s8>(animation_buffer[code - 33]);
        } else {
            std::fprintf(stderr, "%s: frame code %u names no delay byte\n", name,
                         static_cast<unsigned>(code));
        }
        // (delay x speed x 3) / 4 ticks, rounded down; a negative wait is no wait.
        const int ticks = delay * speed * 3;
        // Delay 5 at speed 2 gives 30 / 4, so 7 ticks. The negative branch is there because C++
        // division rounds toward zero.
        const int wait = ticks >= 0 ? ticks / 4 : -((-ticks + 3) / 4);
        if (wait > 0) wait_ticks(static_cast<u16>(wait));
        ++position;
        return true;
    };
    // The first frame is shown before its code is tested for the end mark.
    if (!show_frame()) return false;
    if (n != 8) wait_ticks(50);
    while (position < size && position < animation_header_size && animation_buffer[position] != 0) {
        if (!show_frame()) return false;
    }
    return true;
}

}  // namespace

void play_animation(int n, int mode) {
    char name[16];
    std::snprintf(name, sizeof name, "O%d.ANM", n);
    // When chance rules the animation out, mode 0 also skips the closing wait and the clearing of
    // the window.
    if (!animation_chosen(n, mode)) return;
    select_disk(n >= 10 && n <= 15 ? 2 : 1);

    std::size_t size = 0;
    bool found = true;
    if (n > 16) {
        // The later animations are optional: a missing file is skipped without a prompt.
        const u16 h = dos_open(name, open_read_only);
        if (h == dos_failure) {
            found = false;
        } else {
            const u16 read = dos_read(h, animation_buffer, static_cast<u16>(animation_file_max));
            // A failed read becomes size 0, which play_once then reports as incomplete frame data.
            size = read == dos_failure ? 0 : read;
            dos_close(h);
        }
    } else {
        size = read_asset_file(name, animation_buffer, static_cast<u16>(animation_file_max));
    }

    if (found) {
        const int playings = n == 8 ? 7 : 1;
        for (int i = 0; i < playings; ++i) {
            // Damaged data would fail again in the same way, so the remaining playings are
            // dropped.
            if (!play_once(n, size, name)) break;
        }
    }
    // In mode 0 the steps below run even if the file was absent or damaged.
    if (mode != 0) return;
    if (n == 0) sound_effect(12);
    wait_ticks(60);
    select_window(4);
    clear_window();
}

// ---------------------------------------------------------------------------------------------
// The underground hall.

void (*hall_map_event_hook)(u16 x, u16 y, s16 door) = nullptr;

void enter_elder_hall() {
    // The walkers stay behind for good; everyone walks.
    for (int w = 0; w < 4; ++w) game_state.walkers[w].name[0] = 0xFF;
    for (character& c : game_state.party) c.seat = 0;

    party_x = 0x0C06;
    party_y = 0xC07E;
    select_disk(2);
    // 0xD0 lies just above the codes mark_place_cells can write, so cells outside the hall stay
    // distinct from its own. The fill must come before load_map, which marks the hall in slot 4.
    std::memset(cell_buffer, 0xD0, sizeof cell_buffer);
    load_map(4, 14);
    // Has to follow load_map, which puts in set 0 for map 14. The next ordinary map load finds set
    // 2 noted and replaces it.
    load_tile_set(2);

    refresh_view_edges();
    build_view_window(party_x, party_y);
    update_view_origin();
    draw_map_view();
    show_map_view();
    wait_ticks(60);

    // The entrance door opens behind the party; then everyone walks, and the arrival visit.
    if (hall_map_event_hook != nullptr) hall_map_event_hook(0x0C03, 0x097D, -1);
    for (character& c : game_state.party) c.seat = 8;
    enter_building(23);
    // Doors opened on an earlier visit stay open.
    for (int k = 0; k < 11; ++k) {
        // The 11 hall flags are consecutive, and each one set replays the door with the same
        // number; the coordinates are passed as 0.
        if (game_state.flags[flag_hall_events + k] != 0 && hall_map_event_hook != nullptr) {
            hall_map_event_hook(0, 0, static_cast<s16>(k));
        }
    }
}
