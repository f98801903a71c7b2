#include "world/world_map.h"

#include <cstring>

#include "ui/text.h"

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
                pattern = tile_patterns[byte - 128];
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
