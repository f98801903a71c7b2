#include "buildings/overhead_map.h"

#include <cstdio>
#include <cstring>

#include "assets/cells.h"
#include "assets/cmp.h"
#include "buildings/actions.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

std::array<u8, overview_colour_count> overview_colours = std::to_array(initial_overview_colours);
std::array<u8, overview_colour_count> hall_overview_colours =
    std::to_array(initial_hall_overview_colours);
std::array<u8, overview_colour_count> map_room_overview_colours = initial_map_room_overview_colours;

namespace {
// The most place cells that one screen of 5 x 3 sectors can hold: the codes 144-255 must cover
// them, or a place code would wrap into the land codes.
constexpr int most_place_cells_on_a_screen() {
    int most = 0;
    for (int top = 0; top <= 13; ++top) {
        for (int left = 0; left <= 11; ++left) {
            int cells = 0;
            for (int r = top; r < top + 3; ++r) {
                for (int c = left; c < left + 5; ++c) {
                    int m = sector_maps[16 * r + c];
                    // The home town's sector shows the intact or the ruined town, both 8 x 8.
                    if (m == 1) m = 11;
                    cells += overview_places[m].across * overview_places[m].down;
                }
            }
            if (cells > most) most = cells;
        }
    }
    return most;
}
static_assert(most_place_cells_on_a_screen() <= 256 - first_block_code);
static_assert(block_area_offset + (256 - first_block_code) * 64 + 541 <= picture_bytes);

int sector_column(u16 x) {
    return (x >> 8) & 0x0F;
}
int sector_row(u16 y) {
    return (y >> 12) & 0x0F;
}

bool in_hall() {
    return game_state.flags[flag_in_elder_hall] != 0;
}

// Mended [overview-colour-bounds]: the colour of a tile code in the current overview colours. The
// tables have 250 entries; the codes 250-255, which only the hall's story tiles use, take the
// colour of 249.
u8 overview_colour(u8 tile) {
    return overview_colours[tile < overview_colour_count ? tile : overview_colour_count - 1];
}

// Reads the blocks of map m to `destination`: the file's first 541 bytes, then `bytes` bytes of its
// blocks over them. A file that is not there brings the insert-disk prompt until it is.
void read_place_blocks(int m, u8* destination, u16 bytes) {
    char name[12];
    map_file_name(m, name);
    select_disk(1);
    if (m == 1 || m == 11 || m >= 14) select_disk(2);
    u16 handle = dos_open(name, open_read_only);
    while (handle == dos_failure) {
        prompt_insert_disk(current_disk);
        handle = dos_open(name, open_read_only);
    }
    const u16 header = dos_read(handle, destination, 541);
    const u16 got = dos_read(handle, destination, bytes);
    dos_close(handle);
    if (header != 541 || got != bytes) {
        std::fprintf(stderr, "%s: too short for the %u bytes of blocks of the overhead map\n", name,
                     static_cast<unsigned>(bytes));
    }
}

// The hall: its 64 place blocks and the two filled blocks after them; every cell shows the filled
// block of the hall (64) or of the map room (65), except the hall's own sector in the middle.
void build_hall_codes() {
    std::memcpy(picture_buffer + block_area_offset, tile_patterns[pattern_place_first],
                static_cast<std::size_t>(pattern_filled_f1 - pattern_place_first + 1) * 64);
    const auto fill = static_cast<u8>(game_state.flags[flag_in_map_room] - 48);
    std::memset(overview_grid, fill, overview_grid_bytes);
    copy_sector_to_overview(8 * overview_columns + 16);
}

// Marks the place rectangle of map m in one slot of the cell buffer: in the middle slot every cell
// takes the next code; in the others every cell that is not already a place code takes the current
// code, so that the land beside it does not join to it.
void mark_place(int slot, int m, u8& next_code) {
    const overview_place& place = overview_places[m];
    for (int r = 0; r < place.down; ++r) {
        for (int c = 0; c < place.across; ++c) {
            u8& cell = cell_buffer[slot][8 * r + c];
            if (slot == 4) {
                cell = next_code;
                next_code = static_cast<u8>(next_code + 1);
            } else if (cell < first_block_code) {
                cell = next_code;
            }
        }
    }
}

// The land and places of the 5 x 3 sectors from sector column `left`, row `top`: each row of
// sectors is generated from its first sector, and the party position walks east through it, so
// that each sector in turn lies in the middle slot with its neighbours around it.
void build_land_codes(int left, int top) {
    // The walk's map loads leave the pedestrians and the tile page alone, however the screen is
    // drawn.
    const bool drawing = overhead_map_drawing;
    overhead_map_drawing = true;
    u8 next_code = first_block_code;
    int next_byte = block_area_offset;
    for (int r = top; r < top + 3; ++r) {
        party_x = static_cast<u16>(left << 8);
        party_y = static_cast<u16>(r << 12);
        compose_view_tiles(static_cast<u8>(16 * r + left));
        for (int v = 0; v < 5; ++v) {
            const int s = 16 * r + left + v;
            bool any_place = false;
            for (int j = 0; j < 3; ++j) {
                for (int k = 0; k < 3; ++k) {
                    const int n = s - 17 + 16 * j + k;
                    if (n < 0 || n > 255) continue;
                    const int m = current_sector_map(n);
                    if (m == 0) continue;
                    any_place = true;
                    const int slot = 3 * j + k;
                    mark_place(slot, m, next_code);
                    if (slot != 4) continue;
                    const u16 bytes = overview_places[m].block_bytes;
                    read_place_blocks(m, picture_buffer + next_byte, bytes);
                    next_byte += bytes;
                }
            }
            if (any_place) refresh_view_edges();
            copy_sector_to_overview(static_cast<u16>(320 * (r - top) + 8 * v));
            party_x = static_cast<u16>(party_x | 0x7F);
            step_east();
        }
    }
    overhead_map_drawing = drawing;
}

// Mended [land-cell-bounds]: the cell of the land map picture for a code below 144. The picture has
// 66 cells: the four land classes by join code (0-63), the lowland (64) and 65. The highest land
// (class 80 and the rare classes above it) makes codes from 66 on, which have no cell of their own;
// they show the hills' cell of the same join code, as the map view draws those classes with the
// hills' tiles.
const u8* land_cell(u8 code) {
    constexpr int land_cells = sizeof tiny_land_cells / sizeof tiny_land_cells[0];
    if (code < land_cells) return tiny_land_cells[code];
    return tiny_land_cells[48 + (code & 0x0F)];
}

void draw_explored_cells(int left, int top) {
    for (int i = 0; i < overview_rows; ++i) {
        const u8* row_bits = game_state.explored[8 * top + i];
        for (int c = 0; c < overview_columns; ++c) {
            const u8 byte = row_bits[left + (c >> 3)];
            if ((byte & (0x80 >> (c & 7))) == 0) continue;
            const u8 code = overview_grid[overview_columns * i + c];
            const u8* cell = nullptr;
            if (code < first_block_code) {
                cell = land_cell(code);
            } else {
                place_cell_picture(code);
                cell = picture_buffer + cell_picture_offset;
            }
            draw_cell(cell, static_cast<u16>(c), static_cast<u16>(i));
        }
    }
}

void draw_destination_arrow(u16 cx, u16 cy) {
    const u8 d = direction_to(cx, cy, destination_x, destination_y);
    if (d > 7) return;
    const char arrow[2] = {static_cast<char>(d + 1), 0};
    draw_text_at(arrow, arrow_columns[d], arrow_rows[d], 15, 0);
}

// The dot at the party's position blinks in a new colour on every pass until a key comes (in the
// demo, for 601 ticks). A party outside the shown sectors gets no dot.
void blink_party_dot(u16 x, u16 y, int left, int top) {
    const int px = (sector_column(x) - left) * 64 + ((x >> 1) & 63);
    const int py = (sector_row(y) - top) * 64 + ((y >> 1) & 63);
    const bool shown = px >= 0 && px <= 319 && py >= 0 && py <= 191;
    const int dot_x = px == 319 ? 318 : px;
    for (int pass = 1;; ++pass) {
        if (shown) {
            fill_rect(static_cast<s16>(dot_x), static_cast<s16>(py), static_cast<s16>(dot_x + 1),
                      static_cast<s16>(py + 1), static_cast<u8>(random_byte() & 15));
        }
        if (demo_mode != 0) {
            wait_ticks(1);
            if (pass >= 601) return;
            continue;
        }
        if (key_available()) return;
        // Waits for the key or the next frame, so that waiting costs no more than the blinking.
        wait_for_key_ns(frame_period_ns);
    }
}
}  // namespace

u8* const overview_grid = picture_buffer;

void swap_overview_colours() {
    auto& other =
        game_state.flags[flag_in_map_room] == 0 ? hall_overview_colours : map_room_overview_colours;
    overview_colours.swap(other);
}

void place_cell_picture(u8 code) {
    const u8* block = picture_buffer + block_area_offset + 64 * (code - first_block_code);
    u8* cell = picture_buffer + cell_picture_offset;
    for (int j = 0; j < 32; ++j) {
        cell[j] = static_cast<u8>((overview_colour(block[2 * j]) << 4) |
                                  overview_colour(block[2 * j + 1]));
    }
    convert_to_plane_order(cell, cell, 16);
}

void copy_sector_to_overview(u16 offset) {
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const u8 b = cell_buffer[4][8 * r + c];
            const u8 join = join_buffer[4][8 * r + c];
            u8 code = 0;
            if (b >= first_block_code) {
                code = b;
            } else if (b == 16) {
                code = 64;
            } else if (b < 32) {
                code = static_cast<u8>(b | join);
            } else {
                code = static_cast<u8>((b - 16) | join);
            }
            const int at = offset + overview_columns * r + c;
            if (at < overview_grid_bytes) overview_grid[at] = code;
        }
    }
}

s16 draw_overhead_map(u16 x, u16 y) {
    clear_video_memory();
    const u16 cx = party_x;
    const u16 cy = party_y;
    int left = sector_column(cx) - 2;
    left = left < 0 ? 0 : (left > 11 ? 11 : left);
    int top = sector_row(cy) - 1;
    top = top < 0 ? 0 : (top > 13 ? 13 : top);

    const bool hall = in_hall();
    if (hall) {
        build_hall_codes();
    } else {
        build_land_codes(left, top);
    }
    draw_explored_cells(left, top);
    if (!hall && game_state.flags[flag_destination_known] != 0 &&
        sector_of(cx, cy) != destination_sector) {
        draw_destination_arrow(cx, cy);
    }

    fill_rect(0, 192, 319, 199, 0);
    const bool single = hall || game_state.flags[flag_war_started] == 0;
    draw_text_at(single ? overview_help_single : overview_help_moving, 0, 24, 15, 0);

    party_x = x;
    party_y = y;
    blink_party_dot(x, y, left, top);
    const s16 key = read_key();
    flush_keyboard();
    return key;
}

void overhead_map() {
    const u16 x = party_x;
    const u16 y = party_y;
    overhead_map_drawing = true;
    const bool hall = in_hall();
    if (hall) swap_overview_colours();

    const bool single = hall || game_state.flags[flag_war_started] == 0;
    u16 cx = x;
    u16 cy = y;
    for (;;) {
        party_x = cx;
        party_y = cy;
        const s16 key = draw_overhead_map(x, y);
        // Mended [overhead-map-quit]: a demo interrupted by a real key ends here too, whatever keys
        // it would have sent.
        if (single || key == key_space || quit_requested != 0) break;
        const int row = sector_row(cy);
        const int column = sector_column(cx);
        const bool north = key == key_up || key == key_page_up || key == key_home;
        const bool south = key == key_down || key == key_page_down || key == key_end;
        const bool west = key == key_left || key == key_home || key == key_end;
        const bool east = key == key_right || key == key_page_up || key == key_page_down;
        if (north && row >= 3) cy = static_cast<u16>(cy - 0x2000);
        if (south && row < 14) cy = static_cast<u16>(cy + 0x2000);
        if (west && column >= 3) cx = static_cast<u16>(cx - 0x0200);
        if (east && column < 13) cx = static_cast<u16>(cx + 0x0200);
    }

    party_x = x;
    party_y = y;
    if (!hall) {
        build_sector_window();
    }
    show_town_view();
    draw_party_panel(1);
    clear_window();
    overhead_map_drawing = false;
    if (hall) swap_overview_colours();
}

void closing_picture() {
    select_disk(2);
    load_picture("ENDGOLM.CMP", picture_buffer);
    put_packed_picture(picture_buffer, seg_a800);
    set_palette(closing_picture_palette);
    show_picture_rect(0, 0, 40, 200);
    // The picture passes through picture_buffer and page A800 only; the hall's tile set in page
    // A400 is untouched and needs no reloading.
    pause_and_flush();
    read_key();
    clear_video_memory();
    set_palette(game_palette);
    draw_party_panel(1);
    clear_window();
}

void install_overhead_map_hooks() {
    overhead_map_hook = overhead_map;
    closing_picture_hook = closing_picture;
}
