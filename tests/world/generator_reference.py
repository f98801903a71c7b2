#!/usr/bin/env python3
"""Independent reference of the open land's generator, joining and view expansion.

Written from the rules of the land generator alone (no code of the engine shared), with the
standard library only. It prints one line per result:

    slots <sector> <slot> <64 cell bytes>          the generated cell buffer of compose_view_tiles
    joins <sector> <slot> <64 join codes>          the join buffer; a neighbour outside the 3 x 3
                                                   slots counts as different (its bit is 0)
    view <x> <y> <576 tile codes>                  view_terrain of build_view_window
    cells <x> <y> <9 cell values>                  view_cells of build_view_window

All numbers are hexadecimal. Run it with --write to refresh generator_reference.txt beside it, or
with --check to compare the file with a fresh computation.
"""

import os
import sys

# ---------------------------------------------------------------------------------------------
# The game's random generator over three state bytes, from its initial state (4, 3, 2).


class Generator:
    def __init__(self, a=4, b=3, c=2):
        self.a, self.b, self.c = a, b, c

    def next(self):
        a, b, c = self.a, self.b, self.c
        feedback = 1 ^ ((b >> 7) & 1) ^ ((a >> 2) & 1) ^ (a & 1)
        b2 = ((b << 1) | (c >> 7)) & 0xFF
        c2 = ((c << 1) | ((a >> 1) & 1)) & 0xFF
        a2 = (a >> 1) | (feedback << 7)
        self.a, self.b, self.c = a2, b2, c2
        return a2 ^ b2


# ---------------------------------------------------------------------------------------------
# Tables.

HEIGHT_ROWS = [
    "00 02 00 03 02 01 02 04 00 03 01 08 05 04 05 03",  # row 0
    "01 02 11 20 15 0A 08 11 12 09 0A 15 08 1C 30 00",  # row 1
    "03 10 32 15 40 10 0F 28 25 37 33 20 0A 13 20 00",  # row 2
    "00 04 08 00 10 30 38 42 36 20 09 37 00 06 24 03",  # row 3
    "00 07 31 03 3D 50 48 36 10 40 06 27 41 33 15 02",  # row 4
    "00 06 23 01 20 46 24 11 13 11 00 21 46 02 03 06",  # row 5
    "00 16 18 16 1A 24 08 15 19 00 0F 18 30 50 20 00",  # row 6
    "00 17 18 11 23 15 10 00 02 20 26 32 48 38 30 00",  # row 7
    "00 20 1A 01 07 00 04 00 21 06 30 48 4A 3E 06 00",  # row 8
    "00 0F 3E 30 02 24 31 01 00 12 0F 40 46 26 04 01",  # row 9
    "00 02 00 01 04 19 3C 3F 34 3A 26 1F 0F 0F 03 04",  # row 10
    "00 12 08 0E 18 28 3D 12 06 16 18 16 20 06 08 02",  # row 11
    "00 0F 37 20 06 20 10 22 04 18 10 0F 21 3F 20 03",  # row 12
    "05 12 35 0F 09 16 35 28 20 0F 1A 08 20 30 28 00",  # row 13
    "00 13 04 20 03 0F 10 0A 0F 21 01 30 0F 05 04 00",  # row 14
    "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",  # row 15
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",  # row 16
    "00",  # row 17
]

PATTERN_ROWS = {
    0: "40 41 04 42 43 40 41 42 / 43 12 0F 0C 40 41 06 18 / 40 41 07 0F 1E 0E 0D 42 / 43 02 0F 1F 0F 1F 1F 08 / 40 41 07 0F 1F 0B 09 42 / 43 40 03 1F 0D 40 43 41 / 41 42 40 07 19 43 41 40 / 43 02 0A 09 40 42 41 43",
    1: "03 1F 0F 1F 1F 0F 1F 09 / 43 13 1F 0F 0F 0F 0D 42 / 40 41 07 1F 1F 0B 19 43 / 41 06 1F 0F 1D 42 41 43 / 40 07 0F 0B 0D 40 43 41 / 42 03 09 40 03 08 42 43 / 40 41 42 43 41 43 40 41 / 41 43 40 42 43 40 43 42",
    2: "42 02 0E 0C 40 43 41 06 / 41 43 07 09 41 16 0E 0F / 42 06 0D 43 06 0F 0F 0F / 42 13 1F 0E 0F 1F 0F 0F / 40 43 03 1B 0F 0B 0F 1F / 41 00 43 42 05 40 07 1F / 43 42 02 0A 09 40 03 0F / 41 41 42 40 43 42 43 13",
    3: "03 0F 0F 0F 0F 1F 1F 0F / 40 07 0F 1F 0F 1F 0F 0F / 02 1F 0F 0F 0F 1F 0F 0F / 43 13 0F 1F 1F 0F 0F 1F / 41 42 07 0F 0F 0F 0F 0F / 43 40 03 0B 0F 0B 0F 1F / 41 43 42 40 01 41 13 0F / 42 41 43 41 42 40 43 03",
    4: "40 43 41 42 40 40 43 41 / 42 41 43 43 41 43 42 40 / 43 42 41 43 42 41 40 43 / 42 41 42 40 42 43 41 42 / 40 43 42 41 41 42 43 40 / 43 10 41 42 43 40 41 42 / 40 43 16 1E 0C 42 04 43 / 06 0E 1F 0F 0F 0E 0F 1C",
    5: "03 0F 0F 1F 1F 0F 1B 09 / 40 17 1F 0F 0F 09 42 43 / 16 0F 0F 0B 1D 43 41 42 / 13 1F 1D 40 05 40 43 41 / 40 07 1F 1E 0D 42 40 42 / 06 1F 0F 0F 1F 1C 43 41 / 17 0F 1F 0F 1F 0D 42 40 / 07 0F 0F 1F 0F 1F 0E 0C",
    6: "43 41 42 40 43 42 41 06 / 42 40 43 41 42 40 43 07 / 43 42 40 41 43 42 16 1F / 40 43 41 42 40 06 0F 0F / 41 42 42 12 0A 0F 0F 1F / 43 41 00 43 41 03 1F 0F / 40 04 43 16 0C 40 07 0F / 06 0F 1E 1F 0F 0E 1F 0F",
    7: "03 1F 1F 0F 1F 0F 1F 0F / 42 07 0F 0F 1F 0F 0F 0F / 02 0B 1F 0F 0F 0F 1F 0F / 41 43 03 0F 0F 1F 0F 0F / 42 04 41 03 1F 0F 0F 1F / 43 01 42 40 07 0F 1F 0F / 40 42 06 0E 0F 0F 1F 0F / 06 0E 0F 0F 1F 0F 0F 1F",
    8: "0C 43 41 42 40 42 40 43 / 0F 0E 0C 43 41 43 41 42 / 0F 0F 0D 40 10 40 43 41 / 1F 0F 1B 1C 43 41 42 40 / 0F 09 42 05 40 42 43 41 / 0D 43 02 0F 08 41 40 42 / 0F 08 42 01 40 42 43 41 / 09 40 42 41 43 40 41 42",
    9: "1F 0F 0B 1F 0F 1B 0F 09 / 0F 19 42 07 09 43 01 41 / 0D 43 41 11 40 10 42 43 / 1F 0E 08 42 04 40 41 40 / 0F 0D 41 12 19 43 42 43 / 0F 0B 0C 43 41 41 40 41 / 0D 42 13 0A 0C 42 43 40 / 09 43 41 42 03 18 41 42",
    10: "0C 40 06 08 40 43 41 06 / 0F 0E 0D 42 04 42 02 0F / 0F 0F 0F 0E 0F 0C 43 17 / 0F 0F 0F 0F 0B 0F 0E 0F / 0F 0B 0F 0D 42 07 0F 0F / 0D 42 03 0F 0E 0B 0F 0F / 1F 08 41 03 09 43 03 0F / 09 43 42 40 43 41 42 13",
    11: "0F 0F 0F 0F 1F 0F 0F 0F / 1F 0F 0F 1F 0F 0B 0F 0F / 1F 0F 1F 0F 09 42 03 0F / 0F 0F 0F 19 41 04 40 07 / 0F 0F 1D 40 06 0F 0E 0F / 0F 0B 0F 0A 0F 0B 0F 0F / 1D 42 11 43 01 40 17 0F / 09 40 41 41 42 43 03 0B",
    12: "1C 43 42 40 43 43 41 42 / 0F 0C 41 06 0E 1C 43 40 / 0F 1F 1E 0F 0B 19 42 41 / 1F 0F 1F 19 42 41 43 40 / 0F 0F 1D 40 12 0E 0C 42 / 0F 1F 09 43 41 13 0D 43 / 1F 0D 42 06 0C 40 15 41 / 0F 1F 1E 1F 0F 0E 0F 1C",
    13: "1F 0F 0F 1F 0F 1F 1F 09 / 0F 1F 1F 0B 0F 0B 19 42 / 1F 0F 0D 42 01 43 40 43 / 1F 0F 0B 0C 42 42 02 1C / 0F 1D 43 03 0E 0C 43 01 / 0F 1F 1C 42 07 0D 41 42 / 0F 0F 1F 1E 0F 0F 0C 40 / 0F 1F 0F 0F 1F 0F 1F 1C",
    14: "0C 41 42 43 40 42 40 06 / 1F 0C 40 00 43 41 02 0F / 0F 1F 08 41 42 14 43 07 / 0F 09 43 40 16 0F 0A 1F / 0D 42 06 0E 0B 1D 41 17 / 0F 0E 0F 0D 42 03 0E 0F / 1F 0F 0F 0F 0C 42 07 0F / 0F 1F 1F 0F 0F 1E 0F 0F",
    15: "0F 0F 0F 1F 0F 1F 0F 1F / 1F 0F 1F 0F 0F 0F 1F 0F / 0F 1F 0F 1F 1F 0F 0F 0F / 1F 0F 1F 0F 1F 0F 0F 1F / 0F 0F 0F 1F 0F 1F 1F 0F / 0F 1F 1F 0F 1F 0F 0F 1F / 1F 0F 1F 0F 1F 0F 1F 0F / 0F 0F 1F 0F 0F 1F 0F 0F",
    82: "40 43 41 40 42 41 40 42 / 41 42 42 43 40 43 41 43 / 42 40 43 42 41 40 43 41 / 43 41 40 41 43 42 40 40 / 40 43 41 40 42 41 43 42 / 41 42 40 43 40 43 41 43 / 42 41 43 42 41 40 42 41 / 43 42 41 43 43 42 41 40",
}


def parse_hex(text):
    return [int(t, 16) for t in text.replace("/", " ").split()]


HEIGHTS = [v for row in HEIGHT_ROWS for v in parse_hex(row)]
assert len(HEIGHTS) == 273

# The pattern library: 84 patterns of 64 codes. Only patterns 0-15 and 82 are fixed; the place
# blocks 16-79, the two filled blocks 80 and 81 and the scratch pattern 83 do not matter for the
# open land (the place blocks start out zero).
PATTERNS = [[0] * 64 for _ in range(84)]
for number, text in PATTERN_ROWS.items():
    PATTERNS[number] = parse_hex(text)
    assert len(PATTERNS[number]) == 64
PATTERNS[80] = [0xF5] * 64
PATTERNS[81] = [0xF1] * 64


def terrain_noise():
    g = Generator()
    return [g.next() for _ in range(256)]


NOISE = terrain_noise()

# Memory as the generator sees it around the heights: the last noise byte, 16 zero bytes, the 273
# heights, then the pattern library.
BEFORE = [NOISE[255]] + [0] * 16
AFTER = [v for p in PATTERNS for v in p]


def height_at(index):
    """The byte at heights[index], index possibly outside the table."""
    if index < 0:
        return BEFORE[len(BEFORE) + index]
    if index < len(HEIGHTS):
        return HEIGHTS[index]
    return AFTER[index - len(HEIGHTS)]


# ---------------------------------------------------------------------------------------------
# One sector: a 9 x 9 grid by midpoint displacement.

UNSET = 0xFF


def clamp_store(value):
    value &= 0xFF
    return value if value < 0x80 else 0


def generate(s):
    grid = [UNSET] * 81
    grid[0] = height_at(s)
    grid[8] = height_at(s + 1)
    grid[72] = height_at(s + 16)
    grid[80] = height_at(s + 17)
    counter = [0]

    def noise():
        return NOISE[counter[0]]

    def advance():
        counter[0] = (counter[0] + 1) & 0xFF

    # Edges: top, bottom, left, right.
    for first, last, unit in ((0, 8, 1), (72, 80, 1), (0, 72, 9), (8, 80, 9)):
        counter[0] = (grid[first] + grid[last]) & 0xFF
        pending = [(first, last)]
        while pending:
            t, o = pending.pop()
            if o - t == unit:
                continue
            v = t + (o - t) // 2
            pending.append((t, v))
            pending.append((v, o))
            if grid[v] != UNSET:
                continue
            if unit == 1:
                length = o - t
            else:
                length = 2 * ((o - t) >> 4)
            value = ((grid[t] + grid[o]) >> 1) + (noise() & (2 * length - 1)) - length
            grid[v] = clamp_store(value)
            advance()

    # Squares, continuing the counter.
    pending = [(0, 8, 72, 80)]
    while pending:
        tl, tr, bl, br = pending.pop()
        w = tr - tl
        if w == 1:
            continue
        e = w >> 1
        h = bl - tl
        f = h >> 1
        c = tl + ((br - tl) >> 1)
        if grid[c] == UNSET:
            grid[c] = (grid[tl] + grid[tr] + grid[bl] + grid[br]) >> 2
        t = tl + e
        if grid[t] == UNSET:
            value = (noise() & (4 * e - 1)) - 2 * e + ((grid[tl] + grid[tr]) >> 1)
            grid[t] = clamp_store(value)
            advance()
        lm = tl + f
        d = 0
        if grid[lm] == UNSET:
            m = h >> 4
            d = ((noise() & (4 * m - 1)) - 2 * m) & 0xFF
            grid[lm] = clamp_store(d + ((grid[tl] + grid[bl]) >> 1))
            advance()
        bm = bl + e
        mean16 = (((d << 8) + grid[bl] + grid[br]) & 0xFFFF) >> 1
        if grid[bm] == UNSET:
            value = (noise() & (4 * e - 1)) - 2 * e + (mean16 & 0xFF)
            grid[bm] = clamp_store(value)
            advance()
        rm = tr + f
        if grid[rm] == UNSET:
            m2 = w >> 4
            displacement = (noise() & ((4 * m2 - 1) & 0xFF)) - 2 * m2
            mean = ((((mean16 & 0xFF00) + grid[tr] + grid[br]) & 0xFFFF) >> 1) & 0xFF
            grid[rm] = clamp_store(displacement + mean)
            advance()
        pending.append((tl, t, lm, c))
        pending.append((t, tr, c, rm))
        pending.append((lm, c, bl, bm))
        pending.append((c, rm, bm, br))

    return [grid[9 * r + c] & 0xF0 for r in range(8) for c in range(8)]


def compose(sector):
    return [generate(sector - 17 + 16 * j + k) for j in range(3) for k in range(3)]


# ---------------------------------------------------------------------------------------------
# The 24 x 24 cells of the 3 x 3 slots as one plane: plane row R = 8j + r, column C = 8k + c.


def plane_of(slots):
    plane = [[0] * 24 for _ in range(24)]
    for j in range(3):
        for k in range(3):
            for r in range(8):
                for c in range(8):
                    plane[8 * j + r][8 * k + c] = slots[3 * j + k][8 * r + c]
    return plane


def join_code(plane, row, col):
    """Join code of one cell; neighbours outside the plane count as different (undefined)."""
    byte = plane[row][col]
    if byte >= 0x80:
        if byte == 0x80 and (row % 8 in (0, 7)):
            c = col % 8
            if c == 7:
                return 0
            if 1 <= c <= 6:
                pass  # falls through to the generated cell's rule
            else:
                return 0
        else:
            return byte - 128
    code = 0

    def same(r, c):
        return 0 <= r < 24 and 0 <= c < 24 and plane[r][c] == byte

    if same(row, col - 1):
        code |= 8
    if same(row, col + 1):
        code |= 2
    if same(row + 1, col):
        code |= 4
    if same(row - 1, col):
        code |= 1
    return code


def joins_of(slots):
    plane = plane_of(slots)
    out = []
    for j in range(3):
        for k in range(3):
            out.append([join_code(plane, 8 * j + r, 8 * k + c) for r in range(8) for c in range(8)])
    return out


def swap_bits(code, a, b):
    bit_a = (code >> a) & 1
    bit_b = (code >> b) & 1
    code &= ~((1 << a) | (1 << b))
    return code | (bit_a << b) | (bit_b << a)


def map_code(code, top_bottom, left_right):
    if 0x40 <= code <= 0x43:
        return code
    if top_bottom:
        code = swap_bits(code, 0, 2)
    if left_right:
        code = swap_bits(code, 1, 3)
    return code


def expand(slots, x, y):
    """view_terrain (576 codes) and view_cells (9 values) for a position in the centre sector."""
    plane = plane_of(slots)
    cell_col = (x >> 4) & 0xF
    cell_row = (y >> 4) & 0xF
    terrain = [0] * 576
    cells = []
    for dr in (-1, 0, 1):
        for dc in (-1, 0, 1):
            r = cell_row + dr  # relative to the party's sector: -1 .. 8
            c = cell_col + dc
            byte = plane[8 + r][8 + c]
            join = join_code(plane, 8 + r, 8 + c)
            cells.append(join | byte)
            tiles = [0] * 64
            if byte >= 0x80:
                tiles = list(PATTERNS[byte - 128])
            elif byte == 0x10:
                tiles = list(PATTERNS[82])
            else:
                offset = 0 if byte == 0 else (byte - 16 if byte <= 64 else 48)
                p = (c + r) & 3
                top_bottom = p & 1
                left_right = (p >> 1) & 1
                source = PATTERNS[map_code(join, top_bottom, left_right)]
                for l in range(8):
                    for m in range(8):
                        code = map_code(source[8 * l + m], top_bottom, left_right)
                        dest_l = 7 - l if top_bottom else l
                        dest_m = 7 - m if left_right else m
                        if code < 0x40:
                            code = offset + (code & 0x0F)
                        tiles[8 * dest_l + dest_m] = code
            for l in range(8):
                for m in range(8):
                    terrain[24 * (8 * (dr + 1) + l) + 8 * (dc + 1) + m] = tiles[8 * l + m]
    return terrain, cells


# ---------------------------------------------------------------------------------------------
# The cases: the world's four corners, its edges, the home town and a few inner sectors.

SECTORS = [0, 1, 7, 15, 16, 31, 112, 127, 128, 240, 241, 247, 255, 17, 100, 204, 238]

# Positions (x, y) for the view: inside the centre sector, at cell columns and rows 0 and 7 so the
# neighbours come from the adjacent slots, with odd and even steps.
POSITIONS = [
    (0x0C45, 0xC019),
    (0x0000, 0x0000),
    (0x0F7F, 0xF07F),
    (0x0305, 0x5079),
    (0x0A70, 0x2003),
    (0x0731, 0x8046),
    (0x0052, 0xA015),
    (0x0E0E, 0x3064),
]


def compute_lines():
    lines = []
    for sector in SECTORS:
        slots = compose(sector)
        joins = joins_of(slots)
        for i in range(9):
            lines.append("slots %02x %d %s" % (sector, i, " ".join("%02x" % v for v in slots[i])))
        for i in range(9):
            lines.append("joins %02x %d %s" % (sector, i, " ".join("%02x" % v for v in joins[i])))
    for x, y in POSITIONS:
        sector = (y | x) >> 8
        slots = compose(sector)
        terrain, cells = expand(slots, x, y)
        lines.append("view %04x %04x %s" % (x, y, " ".join("%02x" % v for v in terrain)))
        lines.append("cells %04x %04x %s" % (x, y, " ".join("%02x" % v for v in cells)))
    return lines


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    table = os.path.join(here, "generator_reference.txt")
    lines = compute_lines()
    text = "\n".join(lines) + "\n"
    if "--write" in sys.argv:
        with open(table, "w") as f:
            f.write(text)
        return 0
    if "--check" in sys.argv:
        with open(table) as f:
            if f.read() != text:
                print("generator_reference.txt differs from a fresh computation", file=sys.stderr)
                return 1
        return 0
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
