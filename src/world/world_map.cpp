#include "world/world_map.h"

#include <cstring>

#include "assets/cmp.h"
#include "buildings/scripts.h"
#include "combat/battle_units.h"
#include "combat/unit_steps.h"
#include "platform/ega.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"

namespace {

constexpr int noise_offset = 0;
constexpr int heights_offset = 256 + 16;
constexpr int patterns_offset = heights_offset + heights_size;

constexpr std::array<u8, terrain_memory_size> initial_terrain_memory() {
    std::array<u8, terrain_memory_size> m{};
    for (int i = 0; i < heights_size; ++i) m[heights_offset + i] = heights_table[i];
    for (int p = 0; p < 16; ++p) {
        for (int i = 0; i < 64; ++i) m[patterns_offset + p * 64 + i] = fixed_tile_patterns[p][i];
    }
    for (int i = 0; i < 64; ++i) {
        m[patterns_offset + pattern_filled_f5 * 64 + i] = 0xF5;
        m[patterns_offset + pattern_filled_f1 * 64 + i] = 0xF1;
        m[patterns_offset + pattern_lowland * 64 + i] = fixed_tile_patterns[16][i];
    }
    return m;
}

}  // namespace

std::array<u8, terrain_memory_size> terrain_memory = initial_terrain_memory();
u8* const terrain_noise = terrain_memory.data() + noise_offset;
u8* const heights = terrain_memory.data() + heights_offset;
u8 (*const tile_patterns)[64] = reinterpret_cast<u8 (*)[64]>(terrain_memory.data() +
                                                             patterns_offset);

// The place's cell blocks are patterns 16-79 (defined here, after tile_patterns, so that it is
// initialised after it).
u8 (*const place_tiles)[64] = tile_patterns + pattern_place_first;
u8 cell_buffer[9][64];
u8 join_buffer[9][64];
u8 view_terrain[24 * 24];
u8 view_cells[9];
u16 view_origin_tile;
u8 blocking_terrain = 85;

void fill_terrain_noise() {
    for (int i = 0; i < 256; ++i) terrain_noise[i] = random_byte();
}

// ---------------------------------------------------------------------------------------------
// The generator: midpoint displacement over a 9 x 9 grid whose top-left 8 x 8 values, each
// reduced to its high nibble, become the sector's cells. Every midpoint that is made takes the
// next noise byte, so the order below is part of the land.

namespace {

constexpr u8 unset = 0xFF;

// Values made by displacement are kept only below 0x80; anything else becomes 0 (sea).
u8 kept(int value) {
    const auto b = static_cast<u8>(value & 0xFF);
    return b < 0x80 ? b : 0;
}

struct grid_builder {
    u8 g[81];
    u8 n = 0;  // the noise counter, wrapping at 256

    u8 noise() const { return terrain_noise[n]; }
    void advance() { n = static_cast<u8>(n + 1); }

    // One edge of the grid, from corner `first` to corner `last`, `unit` index units per grid
    // step (1 along a row, 9 along a column). The second half of a segment is split first.
    void edge(int first, int last, int unit) {
        n = static_cast<u8>(g[first] + g[last]);
        struct segment {
            int t, o;
        };
        segment stack[16];
        int top = 0;
        stack[top++] = {first, last};
        while (top > 0) {
            const segment s = stack[--top];
            if (s.o - s.t == unit) continue;
            const int v = s.t + (s.o - s.t) / 2;
            stack[top++] = {s.t, v};
            stack[top++] = {v, s.o};
            if (g[v] != unset) continue;
            // The segment's length in grid steps: 8, 4 or 2. Along a column the game derives it
            // from the index span (72, 36 or 18) as 2 x (span >> 4).
            const int length = unit == 1 ? s.o - s.t : 2 * ((s.o - s.t) >> 4);
            const int value = ((g[s.t] + g[s.o]) >> 1) + (noise() & (2 * length - 1)) - length;
            g[v] = kept(value);
            advance();
        }
    }

    void squares() {
        struct square {
            int tl, tr, bl, br;
        };
        square stack[32];
        int top = 0;
        stack[top++] = {0, 8, 72, 80};
        while (top > 0) {
            const square q = stack[--top];
            const int w = q.tr - q.tl;
            if (w == 1) continue;
            const int e = w >> 1;
            const int h = q.bl - q.tl;
            const int f = h >> 1;

            const int c = q.tl + ((q.br - q.tl) >> 1);
            if (g[c] == unset) g[c] = static_cast<u8>((g[q.tl] + g[q.tr] + g[q.bl] + g[q.br]) >> 2);

            const int t = q.tl + e;
            if (g[t] == unset) {
                g[t] = kept((noise() & (4 * e - 1)) - 2 * e + ((g[q.tl] + g[q.tr]) >> 1));
                advance();
            }

            // The left midpoint's displacement scale is taken from the grid's height as if a row
            // were 8 bytes wide (h >> 4). Its displacement byte D stays in the high byte of the
            // bottom midpoint's 16-bit mean, so an odd D adds 128 to that mean.
            const int lm = q.tl + f;
            u8 d = 0;
            if (g[lm] == unset) {
                const int m = h >> 4;
                d = static_cast<u8>((noise() & (4 * m - 1)) - 2 * m);
                g[lm] = kept(d + ((g[q.tl] + g[q.bl]) >> 1));
                advance();
            }

            const u16 mean = static_cast<u16>(static_cast<u16>((d << 8) + g[q.bl] + g[q.br]) >> 1);
            const int bm = q.bl + e;
            if (g[bm] == unset) {
                g[bm] = kept((noise() & (4 * e - 1)) - 2 * e + (mean & 0xFF));
                advance();
            }

            // The right midpoint's scale comes from the width as if a row were 8 bytes wide
            // (w >> 4), which is 0 for every square of the grid: the mask 4m - 1 is then 0xFF and
            // the whole noise byte is the displacement. Its mean keeps the high byte of the
            // bottom midpoint's mean.
            const int rm = q.tr + f;
            if (g[rm] == unset) {
                const int m = w >> 4;
                const int displacement = (noise() & ((4 * m - 1) & 0xFF)) - 2 * m;
                const auto sum = static_cast<u16>((mean & 0xFF00) + g[q.tr] + g[q.br]);
                const auto right_mean = static_cast<u8>(sum >> 1);
                g[rm] = kept(displacement + right_mean);
                advance();
            }

            // The bottom-right quarter ends on top and is split next.
            stack[top++] = {q.tl, t, lm, c};
            stack[top++] = {t, q.tr, c, rm};
            stack[top++] = {lm, c, q.bl, bm};
            stack[top++] = {c, rm, bm, q.br};
        }
    }
};

}  // namespace

void generate_sector(int s, u8 cells[64]) {
    grid_builder b;
    std::memset(b.g, unset, sizeof b.g);
    b.g[0] = heights[s];
    b.g[8] = heights[s + 1];
    b.g[72] = heights[s + 16];
    b.g[80] = heights[s + 17];
    b.edge(0, 8, 1);    // top
    b.edge(72, 80, 1);  // bottom
    b.edge(0, 72, 9);   // left
    b.edge(8, 80, 9);   // right
    b.squares();
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) cells[8 * r + c] = static_cast<u8>(b.g[9 * r + c] & 0xF0);
    }
}

void compose_view_tiles(u8 sector) {
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k)
            generate_sector(sector - 17 + 16 * j + k, cell_buffer[3 * j + k]);
    }
    refresh_view_edges();
}

// ---------------------------------------------------------------------------------------------
// Joining and expansion. The 3 x 3 slots are seen as one plane of 24 x 24 cells: plane row
// 8j + r, column 8k + c is cell (r, c) of slot 3j + k.

namespace {

u8 plane_cell(int row, int col) {
    return cell_buffer[3 * (row >> 3) + (col >> 3)][8 * (row & 7) + (col & 7)];
}

bool same_cell(int row, int col, u8 byte) {
    // Cells outside the 3 x 3 slots have no defined neighbours; they count as different.
    if (row < 0 || row >= 24 || col < 0 || col >= 24) return false;
    return plane_cell(row, col) == byte;
}

u8 generated_join(int row, int col, u8 byte) {
    u8 code = 0;
    if (same_cell(row, col - 1, byte)) code |= 8;
    if (same_cell(row, col + 1, byte)) code |= 2;
    if (same_cell(row + 1, col, byte)) code |= 4;
    if (same_cell(row - 1, col, byte)) code |= 1;
    return code;
}

u8 join_of(int row, int col) {
    const u8 byte = plane_cell(row, col);
    if (byte < 0x80) return generated_join(row, col, byte);
    // The byte 0x80 in a sector's top or bottom cell row joins like generated land in columns
    // 1-6; in column 7 (and column 0) its code is 0.
    if (byte == 0x80 && ((row & 7) == 0 || (row & 7) == 7)) {
        const int c = col & 7;
        if (c >= 1 && c <= 6) return generated_join(row, col, byte);
        return 0;
    }
    return static_cast<u8>(byte - 128);
}

// A top-to-bottom mirror swaps bits 0 and 2 of a template code (above and below), a left-to-right
// mirror bits 1 and 3 (right and left); bit 4 and the codes 0x40-0x43 stay.
u8 mirror_code(u8 code, bool top_bottom, bool left_right) {
    if (code >= 0x40 && code <= 0x43) return code;
    if (top_bottom) {
        code = static_cast<u8>((code & ~0x05) | ((code & 0x01) << 2) | ((code & 0x04) >> 2));
    }
    if (left_right) {
        code = static_cast<u8>((code & ~0x0A) | ((code & 0x02) << 2) | ((code & 0x08) >> 2));
    }
    return code;
}

}  // namespace

void refresh_view_edges() {
    for (int row = 0; row < 24; ++row) {
        for (int col = 0; col < 24; ++col) {
            join_buffer[3 * (row >> 3) + (col >> 3)][8 * (row & 7) + (col & 7)] = join_of(row, col);
        }
    }
}

void build_view_window(u16 x, u16 y) {
    const int cell_col = (x >> 4) & 0xF;
    const int cell_row = (y >> 4) & 0xF;
    int i = 0;
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc, ++i) {
            // Relative to the party's sector: 0-7 inside it, -1 and 8 in the adjacent sectors.
            const int r = cell_row + dr;
            const int c = cell_col + dc;
            const int prow = 8 + r;
            const int pcol = 8 + c;
            const u8 byte = plane_cell(prow, pcol);
            const u8 join = join_buffer[3 * (prow >> 3) + (pcol >> 3)][8 * (prow & 7) + (pcol & 7)];
            view_cells[i] = static_cast<u8>(join | byte);

            const u8* pattern = nullptr;
            int offset = -1;  // -1: copy the pattern's codes as they are
            if (byte >= 0x80) {
                // Place cells reach the patterns 16-81; a byte beyond the library (which no map
                // makes) shows the filled block instead of memory past it.
                const int number = byte - 128;
                pattern = tile_patterns[number < tile_pattern_count ? number : pattern_filled_f5];
            } else if (byte == 0x10) {
                pattern = tile_patterns[pattern_lowland];
            } else {
                offset = byte == 0 ? 0 : (byte <= 0x40 ? byte - 16 : 48);
                // The cell's position parity picks a mirrored copy, so that equal cells side by
                // side do not repeat the same picture: bit 0 mirrors top to bottom, bit 1 left to
                // right. The pattern number is mapped as the codes are.
                const int p = (c + r) & 3;
                const bool top_bottom = (p & 1) != 0;
                const bool left_right = (p & 2) != 0;
                const u8* source = tile_patterns[mirror_code(join, top_bottom, left_right)];
                u8* copy = tile_patterns[pattern_scratch];
                for (int l = 0; l < 8; ++l) {
                    for (int m = 0; m < 8; ++m) {
                        const int dl = top_bottom ? 7 - l : l;
                        const int dm = left_right ? 7 - m : m;
                        copy[8 * dl + dm] = mirror_code(source[8 * l + m], top_bottom, left_right);
                    }
                }
                pattern = copy;
            }

            u8* dest = view_terrain + 24 * 8 * (dr + 1) + 8 * (dc + 1);
            for (int l = 0; l < 8; ++l) {
                for (int m = 0; m < 8; ++m) {
                    u8 code = pattern[8 * l + m];
                    if (offset >= 0 && code < 0x40) code = static_cast<u8>(offset + (code & 0x0F));
                    dest[24 * l + m] = code;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The map patch.

namespace {
u8 map_patch_saved[sizeof map_patch];
}

void apply_map_patch(int restore) {
    u8* block = tile_patterns[pattern_place_first + map_patch_block];
    if (restore != 0) {
        std::memcpy(block, map_patch_saved, sizeof map_patch_saved);
        return;
    }
    std::memcpy(map_patch_saved, block, sizeof map_patch_saved);
    for (std::size_t i = 0; i < sizeof map_patch; ++i) {
        if (map_patch[i] != 0) block[i] = map_patch[i];
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing the view.

void update_view_origin() {
    view_origin_tile = static_cast<u16>(50 + 24 * ((party_y >> 1) & 7) + ((party_x >> 1) & 7));
}

void draw_map_view() {
    const u16 tiles = page_base(seg_a400);
    const u16 view = page_base(seg_ac00);
    const int x_odd = party_x & 1;
    const int y_odd = party_y & 1;
    for (int r = 0; r < map_view_rows; ++r) {
        // With an odd y the view starts in the lower half of the origin's tile row.
        const int py = r + y_odd;
        const int tile_row = view_origin_tile + 24 * (py >> 1);
        const int half_row = 8 * (py & 1);
        for (int k = 0; k < map_view_columns; ++k) {
            const int px = k + x_odd;
            const u8 t = view_terrain[tile_row + (px >> 1)];
            const auto from = static_cast<u16>(tiles + 32 * t + 2 * half_row + (px & 1));
            const auto to = static_cast<u16>(view + 8 * 40 * r + map_view_first_column + k);
            for (int i = 0; i < 8; ++i) {
                for (int j = 0; j < plane_count; ++j) {
                    video_planes[j][static_cast<u16>(to + 40 * i)] =
                        video_planes[j][static_cast<u16>(from + 2 * i)];
                }
            }
        }
    }
    // Mended [view-edge-trails]: the tiles end at byte column 38 and pixel row 191, but the view
    // is put on the screen from columns 13-39 and rows 0-199, and figures near the right and
    // bottom edges are drawn into that strip and band, clipped only to the page. The DOS program
    // never painted them over, so every figure that passed left coloured trails there. Ironvale
    // clears the strip and the band each time the view is drawn, before the figures; clipping the
    // figures to the tiles instead would hide the men who stand in the view's last cell column and
    // row, which the battle still shows. Nothing the game reads is in the strip or the band.
    for (int y = 0; y < 200; ++y) {
        const int first = y < 8 * map_view_rows ? map_view_first_column + map_view_columns
                                                : map_view_first_column;
        for (int k = first; k < 40; ++k) {
            for (int j = 0; j < plane_count; ++j) {
                video_planes[j][static_cast<u16>(view + 40 * y + k)] = 0;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Movement.

bool position_step_east(u16& x) {
    if ((x & 0x7F) != 0x7F) {
        ++x;
    } else {
        if (((x >> 8) & 0x0F) == 15) return false;
        x = static_cast<u16>((x & 0xFF00) + 0x100);
    }
    return true;
}

bool position_step_west(u16& x) {
    if ((x & 0x7F) != 0) {
        --x;
    } else {
        if (((x >> 8) & 0x0F) == 0) return false;
        x = static_cast<u16>((x & 0xFF00) - 0x100 + 0x7F);
    }
    return true;
}

bool position_step_north(u16& y) {
    if ((y & 0x7F) != 0) {
        --y;
    } else {
        if ((y >> 12) == 0) return false;
        y = static_cast<u16>((y & 0xF000) - 0x1000 + 0x7F);
    }
    return true;
}

bool position_step_south(u16& y) {
    if ((y & 0x7F) != 0x7F) {
        ++y;
    } else {
        if ((y >> 12) == 15) return false;
        y = static_cast<u16>((y & 0xF000) + 0x1000);
    }
    return true;
}

void move_position_by(u16& x, u16& y, int dx, int dy) {
    for (; dx > 0; --dx) position_step_east(x);
    for (; dx < 0; ++dx) position_step_west(x);
    for (; dy > 0; --dy) position_step_south(y);
    for (; dy < 0; ++dy) position_step_north(y);
}

void move_party_by(int dx, int dy) {
    move_position_by(party_x, party_y, dx, dy);
}

namespace {

// Generates the sector of slot 3j + k around the party's sector and loads its map file.
void bring_into_window(int j, int k) {
    const int s = sector_of(party_x, party_y) - 17 + 16 * j + k;
    generate_sector(s, cell_buffer[3 * j + k]);
    if (s < 0 || s > 255) return;
    // Mended [ruined-town-on-return]: walking back into the home town's sector after the war
    // brought the intact town back; the party finds the town as `town_map` says. The overhead map's
    // walk through the sectors loads the same map as the view (load_map leaves its tile page alone
    // meanwhile).
    const int m = current_sector_map(s);
    if (m != 0) load_map(3 * j + k, m);
}

// The cell buffer after the party moved one sector: slot (j, k) takes the old slot
// (j + dj, k + dk), and the row or column that came into the window is made anew.
void shift_window(int dj, int dk) {
    u8 old[9][64];
    std::memcpy(old, cell_buffer, sizeof old);
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            const int oj = j + dj;
            const int ok = k + dk;
            if (oj >= 0 && oj < 3 && ok >= 0 && ok < 3) {
                std::memcpy(cell_buffer[3 * j + k], old[3 * oj + ok], 64);
            }
        }
    }
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            const int oj = j + dj;
            const int ok = k + dk;
            if (oj < 0 || oj >= 3 || ok < 0 || ok >= 3) bring_into_window(j, k);
        }
    }
    refresh_view_edges();
}

}  // namespace

void step_east() {
    const u16 before = party_x;
    if (!position_step_east(party_x)) return;
    if ((party_x & 0xFF00) != (before & 0xFF00)) shift_window(0, 1);
}

void step_west() {
    const u16 before = party_x;
    if (!position_step_west(party_x)) return;
    if ((party_x & 0xFF00) != (before & 0xFF00)) shift_window(0, -1);
}

void step_north() {
    const u16 before = party_y;
    if (!position_step_north(party_y)) return;
    if ((party_y & 0xF000) != (before & 0xF000)) shift_window(-1, 0);
}

void step_south() {
    const u16 before = party_y;
    if (!position_step_south(party_y)) return;
    if ((party_y & 0xF000) != (before & 0xF000)) shift_window(1, 0);
}

void move_view_to(u16 x, u16 y) {
    // Each step that goes nowhere (the world's edge) ends the walk on that axis.
    while (party_x != x) {
        const u16 before = party_x;
        if (x > party_x) {
            step_east();
        } else {
            step_west();
        }
        if (party_x == before) break;
    }
    while (party_y != y) {
        const u16 before = party_y;
        if (y > party_y) {
            step_south();
        } else {
            step_north();
        }
        if (party_y == before) break;
    }
    build_view_window(party_x, party_y);
    update_view_origin();
}

u8 direction_to(u16 x0, u16 y0, u16 x1, u16 y1) {
    const int lx0 = ((x0 >> 8) & 0x0F) * 128 + (x0 & 0x7F);
    const int ly0 = (y0 >> 12) * 128 + (y0 & 0x7F);
    const int lx1 = ((x1 >> 8) & 0x0F) * 128 + (x1 & 0x7F);
    const int ly1 = (y1 >> 12) * 128 + (y1 & 0x7F);
    if (lx0 == lx1 && ly0 == ly1) return 255;
    const int h = ly0 - ly1;
    const int d = lx1 - lx0;
    const int ad = d < 0 ? -d : d;
    const int ah = h < 0 ? -h : h;
    const bool north = 2 * h >= ad;
    const bool south = -2 * h >= ad;
    const bool east = 2 * d >= ah;
    const bool west = -2 * d >= ah;
    if (north) return east ? 1 : (west ? 7 : 0);
    if (south) return east ? 3 : (west ? 5 : 4);
    return east ? 2 : 6;
}

u8 view_tile_at(int dx, int dy) {
    // The party stands in view cell column 26, row 12; a step is one 8 x 8 cell and a tile two.
    const int k = 26 + dx;
    const int r = 12 + dy;
    int t = view_origin_tile + (k - 13) / 2 + (r / 2) * 24;
    if (k % 2 == 0 && (party_x & 1) != 0) t += 1;
    if (r % 2 == 1 && (party_y & 1) != 0) t += 24;
    if (t < 0 || t >= 24 * 24) return 0xFF;
    return view_terrain[t];
}

namespace {

// Formation places, in steps: the n-th party member on foot, the walker of slot w.
constexpr int member_offsets[8][2] = {{0, 0},  {0, -1}, {0, 1},  {1, 0},
                                      {-1, 0}, {1, -1}, {-1, 1}, {1, 1}};
constexpr int walker_offsets[4][2] = {{0, -2}, {0, 4}, {3, 1}, {-3, 1}};

// Walks the party's formation for a step of (dx, dy): on_member(ox, oy) for each member on foot at
// his formation place, then on_walker(ox, oy, beside) for each of the party's walkers, which is two
// tiles wide: the tile of its cell and the one beside it, at column `beside`. The offsets are in
// steps from the party's place. Stops and returns true as soon as a call does. The party, its
// place and the walkers are read afresh for each (a door's visit may change them).
template <typename on_member_fn, typename on_walker_fn>
bool formation_stops(int dx, int dy, on_member_fn on_member, on_walker_fn on_walker) {
    int n = 0;
    for (const character& member : game_state.party) {
        if (static_cast<u8>(member.name) == 0xFF || member.seat != 8) continue;
        const int ox = dx + member_offsets[n][0];
        const int oy = dy + member_offsets[n][1];
        ++n;
        if (on_member(ox, oy)) return true;
    }
    for (int w = 0; w < 4; ++w) {
        if (game_state.walkers[w].name[0] == 0xFF) continue;
        const int ox = dx + walker_offsets[w][0];
        const int oy = dy + walker_offsets[w][1];
        const int beside = ((26 + ox - (party_x & 1)) % 2 == 0) ? ox + 1 : ox - 1;
        if (on_walker(ox, oy, beside)) return true;
    }
    return false;
}

// Asks whether to enter the place behind door k.
void ask_to_enter(int door) {
    move_blocked = 1;
    open_message_window();
    print_text("Will you enter the\r");
    // Mended [door-name-field]: the name comes from the map file; a control code as its sixteenth
    // byte made the printer read past the name.
    print_text_field(sector_place_names[door], sizeof sector_place_names[door]);
    print_text("?");
    if (ask_yes_no(1) != 0) enter_building(static_cast<u16>(door));
}

// Door k (0-11) at (x, y); `slack` steps of x either way.
int door_at(u16 x, u16 y, int slack) {
    for (int door = 0; door < 12; ++door) {
        if (sector_door_y[door] != y) continue;
        const int d = static_cast<int>(x) - static_cast<int>(sector_door_x[door]);
        if (d >= -slack && d <= slack) return door;
    }
    return -1;
}

bool in_hall() {
    return game_state.flags[flag_in_elder_hall] != 0;
}

}  // namespace

void (*story_tile_event_hook)(u8 tile, u16 tx, u16 ty) = nullptr;

int check_step(int dx, int dy) {
    // Deep water: a step out of the party's cell into a cell of deep water.
    const int cx =
        (dx < 0 && (party_x & 15) == 0) ? -1 : ((dx > 0 && (party_x & 15) == 15) ? 1 : 0);
    const int cy =
        (dy < 0 && (party_y & 15) == 0) ? -1 : ((dy > 0 && (party_y & 15) == 15) ? 1 : 0);
    if ((cx != 0 || cy != 0) && view_cells[4 + 3 * cy + cx] == 15) {
        move_blocked = 1;
        open_message_window();
        print_text("The water is too deep that way.");
        return 1;
    }

    bool event = false;
    // The party members on foot, in their formation places.
    const auto member_stops = [&](int ox, int oy) {
        u16 x = party_x;
        u16 y = party_y;
        move_position_by(x, y, ox, oy);
        const u8 tile = view_tile_at(ox, oy);
        if (!in_hall() && move_blocked == 0) {
            const int door = door_at(x, y, 0);
            if (door >= 0) {
                ask_to_enter(door);
                event = true;
            }
        }
        // Faithful [water-tiles-refused-silently]: only deep water of the open land has its
        // message; water drawn with blocking tiles (a town's canal, a fountain) refuses the step
        // without a word, like any wall.
        // Faithful [formation-blocks-step]: a member on foot whose formation place is blocked stops
        // the whole party, even when the leader's own tile is free.
        if (tile >= blocking_terrain) {
            // In the hall the tile that stopped a member may start one of the hall's floor
            // events, at that member's new place.
            if (in_hall() && story_tile_event_hook != nullptr) story_tile_event_hook(tile, x, y);
            return true;
        }
        return false;
    };
    // The party's walkers: a door within a step either way, then both of its tiles.
    const auto walker_stops = [&](int ox, int oy, int beside) {
        u16 x = party_x;
        u16 y = party_y;
        move_position_by(x, y, ox, oy);
        if (!in_hall() && move_blocked == 0) {
            const int door = door_at(x, y, 1);
            if (door >= 0) {
                ask_to_enter(door);
                event = true;
            }
        }
        return view_tile_at(ox, oy) >= blocking_terrain ||
               view_tile_at(beside, oy) >= blocking_terrain;
    };
    if (formation_stops(dx, dy, member_stops, walker_stops)) return 1;
    return event ? 1 : 0;
}

bool party_fits(int dx, int dy) {
    // The places the drawn window shows, 13 steps left and right and 12 up and down; beyond them
    // nothing is looked at.
    const auto blocks = [](int ox, int oy) {
        if (ox < -13 || ox > 13 || oy < -12 || oy > 12) return true;
        return view_tile_at(ox, oy) >= blocking_terrain;
    };
    return !formation_stops(dx, dy, blocks, [&](int ox, int oy, int beside) {
        return blocks(ox, oy) || blocks(beside, oy);
    });
}

void take_step(s16 key) {
    int dx = 0;
    int dy = 0;
    switch (key) {
        case -72:
            dy = -1;
            break;  // Up
        case -80:
            dy = 1;
            break;  // Down
        case -75:
            dx = -1;
            break;  // Left
        case -77:
            dx = 1;
            break;  // Right
        case -71:
            dx = -1;
            dy = -1;
            break;  // Home
        case -73:
            dx = 1;
            dy = -1;
            break;  // PgUp
        case -79:
            dx = -1;
            dy = 1;
            break;  // End
        case -81:
            dx = 1;
            dy = 1;
            break;  // PgDn
        default:
            return;
    }
    if (check_step(dx, dy) != 0) {
        move_blocked = 1;  // a refused step ends a multi-step move and names no direction
        return;
    }
    if (dy != 0) {
        if (dy < 0) {
            step_north();
        } else {
            step_south();
        }
        build_view_window(party_x, party_y);
    }
    if (dx != 0) {
        if (dx < 0) {
            step_west();
        } else {
            step_east();
        }
        build_view_window(party_x, party_y);
    }
    update_view_origin();
}

// ---------------------------------------------------------------------------------------------
// Animated tiles and pedestrians.

namespace {
int animation_counter;
}

void animate_tiles() {
    if (loaded_tile_set != 0) return;
    // The strips hold each tile's three frames one after the other, 128 bytes a frame.
    for (int i = 0; i < 10; ++i) {
        store_page_a400_bytes(animation_strips + (3 * i + animation_counter) * 128,
                              static_cast<u16>(32 * animated_tiles[i]));
    }
    animation_counter = animation_counter == 2 ? 0 : animation_counter + 1;
}

namespace {
// The overhead-map cell of a position: column and row 0-127.
int cell_column(u16 x) {
    return ((x >> 8) & 0x0F) * 8 + ((x >> 4) & 7);
}
int cell_row(u16 y) {
    return (y >> 12) * 8 + ((y >> 4) & 7);
}
bool within_one_cell(u16 x, u16 y) {
    const int dc = cell_column(x) - cell_column(party_x);
    const int dr = cell_row(y) - cell_row(party_y);
    return dc >= -1 && dc <= 1 && dr >= -1 && dr <= 1;
}
}  // namespace

void update_pedestrians() {
    for (int k = 0; k < 8; ++k) {
        pedestrian& p = game_state.pedestrians(k);
        battle_unit& unit = battle_units[unit_enemy_on_foot + k];
        if (p.active != 0) {
            // Pedestrian 0 keeps waiting while flag 45 is set.
            if (k == 0 && game_state.flags[45] != 0) {
                p.active = 255;
                continue;
            }
            --p.active;
            if (p.active == 0) {
                const int door = (p.kind >> 4) & 0x0F;
                unit.x = sector_door_x[door];
                unit.y = sector_door_y[door];
            }
            continue;
        }
        if (unit.x == 0 && unit.y == 0) continue;
        if (!within_one_cell(unit.x, unit.y)) continue;
        // One wobbling path step towards home, from the figure's cell of the view around the
        // party.
        path_x = unit.x;
        path_y = unit.y;
        const int k_cell = 26 + linear_x(unit.x) - linear_x(party_x);
        const int r_cell = 12 + linear_y(unit.y) - linear_y(party_y);
        path_step(unit_enemy_on_foot + k, p.home_x, p.home_y, k_cell, r_cell, 1);
        unit.x = path_x;
        unit.y = path_y;
        if (unit.x == p.home_x && unit.y == p.home_y) {
            // Home: the figure vanishes, waits, and sets out from here to the next door.
            unit.x = 0;
            unit.y = 0;
            p.active = static_cast<u8>(random_byte() & 31);
            const int next = sector_spawn_doors[p.kind & 7] & 0x0F;
            p.kind = static_cast<u8>((p.kind << 4) | next);
            p.home_x = sector_door_x[next];
            p.home_y = sector_door_y[next];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The map marks and the figures over the view.

namespace {

// The shape of the battle shape table with this number, or null.
const u8* battle_shape(int number) {
    if (number < 0 || number >= shape_count) return nullptr;
    return shape_table[number];
}

void draw_figure(int number, int x, int y) {
    const u8* shape = battle_shape(number);
    if (shape == nullptr) return;
    draw_shape(seg_ac00, 0, shape, static_cast<s16>(x), static_cast<s16>(y));
}

bool unit_has_position(const battle_unit& u) {
    return !(u.x == 0xFFFF && u.y == 0xFFFF);
}

}  // namespace

void draw_map_marks() {
    map_change_log_record& log = game_state.map_change_log;
    const int px = linear_x(party_x);
    const int py = linear_y(party_y);
    for (int i = 0; i < 64; ++i) {
        // An icon of 0 is an empty slot of the log.
        if (log.icon[i] == 0) continue;
        const int x = (log.sector[i] & 0x0F) * 128 + (log.x_lo[i] & 0x7F);
        const int y = (log.sector[i] >> 4) * 128 + (log.y_lo[i] & 0x7F);
        const int dx = x - px;
        const int dy = y - py;
        if (dx < -13 || dx > 13 || dy < -12 || dy > 12) continue;
        draw_figure(log.icon[i], 8 * (26 + dx), 8 * (12 + dy));
        // Fire blinks: every drawing flips between its two pictures.
        if (log.icon[i] == 0x7C || log.icon[i] == 0x7D) log.icon[i] ^= 1;
    }
}

void blink_map_marks() {
    map_change_log_record& log = game_state.map_change_log;
    const int px = linear_x(party_x);
    const int py = linear_y(party_y);
    for (int i = 0; i < 64; ++i) {
        if (log.icon[i] != 0x7C && log.icon[i] != 0x7D) continue;
        const int x = (log.sector[i] & 0x0F) * 128 + (log.x_lo[i] & 0x7F);
        const int y = (log.sector[i] >> 4) * 128 + (log.y_lo[i] & 0x7F);
        const int dx = x - px;
        const int dy = y - py;
        if (dx < -13 || dx > 13 || dy < -12 || dy > 12) continue;
        log.icon[i] ^= 1;
    }
}

void draw_map_figures() {
    const int px = linear_x(party_x);
    const int py = linear_y(party_y);
    // The party's men on foot stand in their formation places around the party (the places that
    // check_step tests), numbered in the order of the present units.
    int n = 0;
    for (int u = unit_party_on_foot; u < unit_enemy_walkers; ++u) {
        const battle_unit& unit = battle_units[u];
        if (unit.present == 0) continue;
        const int dx = member_offsets[n][0];
        const int dy = member_offsets[n][1];
        ++n;
        draw_figure(unit.sprite_set + unit.anim_frame, 8 * (26 + dx), 8 * (12 + dy));
    }
    // The pedestrians at their own positions, when near enough to be in the window.
    for (int u = unit_enemy_on_foot; u < battle_unit_count; ++u) {
        const battle_unit& unit = battle_units[u];
        if (!unit_has_position(unit) || (unit.x == 0 && unit.y == 0)) continue;
        const int dx = linear_x(unit.x) - px;
        const int dy = linear_y(unit.y) - py;
        if (dx < -13 || dx > 13 || dy < -12 || dy > 12) continue;
        draw_figure(unit.sprite_set + unit.anim_frame, 8 * (26 + dx), 8 * (12 + dy));
    }
    // The party's walkers in their formation places, two cells wide and drawn from one cell left
    // and two cells up of their place; the upper ones first so that the nearer cover the farther
    // (equal rows in unit order).
    int order[4];
    int count = 0;
    for (int u = unit_party_walkers; u < unit_party_on_foot; ++u) {
        if (battle_units[u].present == 0) continue;
        int at = count++;
        while (at > 0 && walker_offsets[order[at - 1]][1] > walker_offsets[u][1]) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = u;
    }
    for (int i = 0; i < count; ++i) {
        const battle_unit& unit = battle_units[order[i]];
        const int dx = walker_offsets[order[i]][0];
        const int dy = walker_offsets[order[i]][1];
        draw_figure(unit.sprite_set + unit.anim_frame, 8 * (26 + dx) - 8, 8 * (12 + dy) - 16);
    }
}

void redraw_map() {
    if (!in_hall()) draw_map_marks();
    draw_map_figures();
}

void reset_world_map_state() {
    animation_counter = 0;
    std::memset(map_patch_saved, 0, sizeof map_patch_saved);
}
