/*
 * Draws 16 x 16 pixel tiles in code, one painter per tile set, and gathers them into the sheet and
 * the animation picture. draw_tile makes a black canvas and hands it to land, ground, town,
 * destroyed, hall or map_room, which paint over it in layers, so later calls cover earlier ones.
 * Texture comes from hash over the pixel position and a seed rather than from a running random
 * state, so tiles do not depend on the order in which they are drawn. tile_sheet and
 * animated_tiles_picture call draw_tile for a series of codes and copy the pixels to their places.
 * The painters share no state apart from the canvas they are passed.
 */
#include "tiles.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "figures.h"

namespace sample_art {

using namespace colour;

namespace {

// Ground and the open land's classes -------------------------------------------------------

void ground(canvas& t, int variant) {
    // The variant is part of the hash, so the four variants differ in where their light green
    // specks fall as well as in their extra colour. The tests run in order and a later match
    // replaces the earlier ink. Variant 0 gets no extra colour.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t h = hash(x, y, variant, 7);
            u8 ink = green;
            if (h % 23 == 0) ink = light_green;
            if (variant == 1 && h % 31 == 1) ink = yellow;  // flowers
            if (variant == 2 && h % 19 == 2) ink = brown;
            if (variant == 3 && h % 29 == 3) ink = dark_grey;
            t.set(x, y, ink);
        }
    }
}

// Whether the class's ground covers pixel (x, y) of a tile whose sides are given by `sides`.
bool covered(int sides, int x, int y, int code) {
    const bool top = (sides & 1) != 0;
    const bool right = (sides & 2) != 0;
    const bool bottom = (sides & 4) != 0;
    const bool left = (sides & 8) != 0;
    // Coverage at nine points: the corners, the middles of the sides and the centre. The centre is
    // always 1, a side's middle is 1 if that side is touched, and a corner needs both of its
    // sides. With sides = 9 (top and left) the upper left quarter is all ones, while the lower
    // right corner stays 0.
    const double grid[3][3] = {
        {top && left ? 1.0 : 0.0, top ? 1.0 : 0.0, top && right ? 1.0 : 0.0},
        {left ? 1.0 : 0.0, 1.0, right ? 1.0 : 0.0},
        {bottom && left ? 1.0 : 0.0, bottom ? 1.0 : 0.0, bottom && right ? 1.0 : 0.0},
    };
    // Pixel centres are scaled so that the tile spans 0 to 2 in both directions, one unit per grid
    // step. Column 0 gives 0.0625 and column 15 gives 1.9375.
    const double u = (x + 0.5) / 8.0;
    const double v = (y + 0.5) / 8.0;
    // The limit of 1 keeps i + 1 and j + 1 inside the 3 x 3 grid.
    const int i = std::min(static_cast<int>(u), 1);
    const int j = std::min(static_cast<int>(v), 1);
    const double fx = u - i;
    const double fy = v - j;
    // Bilinear blend of the four grid points around the pixel. With sides = 0, pixel (7, 7) gets
    // 0.9375 * 0.9375, about 0.88, and is covered, while (0, 7) gets 0.0625 * 0.9375, about 0.06,
    // and is not.
    const double value = grid[j][i] * (1 - fx) * (1 - fy) + grid[j][i + 1] * fx * (1 - fy) +
                         grid[j + 1][i] * (1 - fx) * fy + grid[j + 1][i + 1] * fx * fy;
    // Roughens the outline by -0.09 to +0.09, the same for a 2 x 2 block of pixels. The remainder
    // is cast to int before 3 is taken off, since an unsigned subtraction would wrap for 0 to 2. A
    // tile with sides = 15 blends to 1 everywhere, so the jitter cannot open holes in it.
    const double jitter = (static_cast<int>(hash(x / 2, y / 2, code) % 7) - 3) * 0.03;
    return value + jitter > 0.5;
}

// Splits the code into a class (code / 16) and a side mask (code % 16), paints open ground first
// and then the class's texture where covered says so. Code 38 is class 2, forest, with mask 6, so
// the wood reaches the right and bottom sides over ground variant 2.
void land(canvas& t, int code) {
    const int cls = code / 16;
    const int sides = code % 16;
    ground(t, sides % 4);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (!covered(sides, x, y, code)) continue;
            const std::uint32_t h = hash(x, y, code, 3);
            u8 ink = green;
            switch (cls) {
                case 0:  // water, with ripples
                    // The ripple row climbs by one for each four columns: row 5 at columns 0-3,
                    // row 4 at columns 4-7. The hash leaves gaps in it.
                    ink = ((y + (x / 4)) % 5 == 0 && h % 3 != 0) ? light_blue : blue;
                    break;
                case 1:  // meadow
                    ink = h % 7 == 0 ? green : light_green;
                    break;
                case 2:  // forest: round crowns with dark shade
                    // Crowns repeat on a 6 x 6 grid, with the dark triangle in the upper left of a
                    // cell. The trunk pixel is set afterwards so that a random dark speck cannot
                    // hide it.
                    ink = ((x % 6) + (y % 6) < 3 || h % 9 == 0) ? black : green;
                    if ((x % 6 == 3 && y % 6 == 4)) ink = brown;
                    break;
                default:  // hills: brown rock with red and grey
                    ink = h % 5 == 0 ? red : (h % 11 == 0 ? dark_grey : brown);
                    // The slanting grey streaks replace whatever the hash chose, so they run
                    // unbroken across the covered part.
                    if ((x + 2 * y) % 9 == 0) ink = light_grey;
                    break;
            }
            t.set(x, y, ink);
        }
    }
    // A sandy shore around water.
    if (cls == 0) {
        canvas copy = t;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // The shore goes on ground pixels, so water is skipped here. This pass must use
                // the same sides and code as the first one, or the brown edge would not follow the
                // water's jittered outline.
                if (covered(sides, x, y, code)) continue;
                bool near = false;
                for (int d = 0; d < 4 && !near; ++d) {
                    // Steps d = 0 to 3 look right, left, down and up; the comparisons count as 0
                    // or 1.
                    const int nx = x + (d == 0) - (d == 1);
                    const int ny = y + (d == 2) - (d == 3);
                    // The test asks covered and not the drawn colours, so the shore stays one
                    // pixel wide and brown already set does not spread. Neighbours outside the
                    // tile do not count.
                    near = nx >= 0 && ny >= 0 && nx < 16 && ny < 16 && covered(sides, nx, ny, code);
                }
                if (near) copy.set(x, y, brown);
            }
        }
        t = copy;
    }
}

// Town tiles -----------------------------------------------------------------------------------

void bricks(canvas& t, u8 face, u8 mortar) {
    t.fill(face);
    // A course is three rows of brick and one of mortar. Upright joints stand 8 pixels apart and
    // shift by 4 on alternate courses: columns 0 and 8 in the first, 4 and 12 in the second.
    for (int y = 0; y < 16; y += 4) {
        t.line(0, y + 3, 15, y + 3, mortar);
        const int offset = (y / 4) % 2 == 0 ? 0 : 4;
        for (int x = offset; x < 16; x += 8) t.line(x, y, x, y + 2, mortar);
    }
}

// Draws over a wall that is already there, so bricks has to run first. The glass covers the inside
// of the frame, and the crossbars and the glint then go on top of the glass.
void window_in(canvas& t, u8 frame_ink) {
    t.rect(4, 3, 11, 11, frame_ink);
    t.rect(5, 4, 10, 10, light_cyan);
    t.line(5, 7, 10, 7, frame_ink);
    t.line(7, 4, 7, 10, frame_ink);
    t.set(5, 4, white);
}

void water(canvas& t, int frame, int seed) {
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Adding 5 per frame moves the ripples two columns right, since 2 + 5 is a full period
            // of 7. Going from frame 2 back to 0 moves them three columns, so the loop 0, 1, 2
            // adds up to 7 and closes without a jump backwards. The seed shifts the pattern for
            // different tiles.
            const bool ripple = ((x + 2 * y + 5 * frame + seed) % 7) == 0;
            t.set(x, y, ripple ? light_blue : blue);
        }
    }
}

// The kind picks where the shaded band lies: 0 on the left edge, 1 down the middle as a ridge, 2
// on the right edge. The shaded row that closes each course of four is common to the three kinds.
void roof(canvas& t, u8 face, u8 shade, int kind) {
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            u8 ink = (y % 4 == 3) ? shade : face;
            if (kind == 0 && x < 2) ink = shade;
            if (kind == 2 && x > 13) ink = shade;
            if (kind == 1 && (x == 7 || x == 8)) ink = shade;
            t.set(x, y, ink);
        }
    }
}

// Handles the codes from 68 up, because draw_tile and destroyed send lower ones elsewhere. The
// frame matters just for the water group, beacon, vents, flag and lamp; the other cases ignore it.
void town(canvas& t, int code, int frame) {
    using namespace town_tile;
    switch (code) {
        case road:
        case road_line_h:
        case road_line_v:
            // The hash seed is 68 for the three road codes alike, so the specks under a yellow
            // line match those of plain road.
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x)
                    t.set(x, y, hash(x, y, 68) % 13 == 0 ? light_grey : dark_grey);
            }
            if (code == road_line_h) t.rect(2, 7, 13, 8, yellow);
            if (code == road_line_v) t.rect(7, 2, 8, 13, yellow);
            break;
        case plaza:
            t.fill(light_grey);
            // Joints are drawn on the top and left of each 8 x 8 slab only; the next tile's joints
            // close the right and bottom edges, which avoids double lines.
            for (int k = 0; k < 16; k += 8) {
                t.line(0, k, 15, k, dark_grey);
                t.line(k, 0, k, 15, dark_grey);
            }
            break;
        case path:
            ground(t, 0);
            t.rect(3, 0, 12, 15, brown);
            // Pebbles wander with the row: rows 0, 3, 6, 9, 12 and 15 get columns 5, 8, 6, 9, 7
            // and 5.
            for (int y = 0; y < 16; y += 3) t.set(5 + y % 5, y, dark_grey);
            break;
        case bridge:
            t.fill(brown);
            for (int y = 0; y < 16; y += 4) t.line(0, y, 15, y, black);
            t.line(0, 0, 0, 15, dark_grey);
            t.line(15, 0, 15, 15, dark_grey);
            break;
        case doorway:
            t.fill(dark_grey);
            // Order matters here: black surround, brown leaf inside it, then the threshold over
            // the leaf's two lowest rows.
            t.rect(2, 0, 13, 15, black);
            t.rect(3, 1, 12, 15, brown);
            t.rect(3, 14, 12, 15, light_grey);  // threshold
            t.set(10, 8, yellow);
            break;
        case gravel:
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x)
                    t.set(x, y, hash(x, y, 75) % 3 == 0 ? light_grey : brown);
            }
            break;
        case pad:
        case pad_mark:
            t.fill(light_grey);
            t.frame(0, 0, 15, 15, dark_grey);
            if (code == pad_mark) {
                // The grey square inside the yellow one leaves an outline two pixels wide.
                t.rect(3, 3, 12, 12, yellow);
                t.rect(5, 5, 10, 10, light_grey);
            }
            break;
        case flowers:
            ground(t, 1);
            // Two blooms can fall on the same pixel, in which case the later one shows, so ten is
            // the upper limit.
            for (int k = 0; k < 10; ++k) {
                t.set(static_cast<int>(hash(k, 1, 78) % 16), static_cast<int>(hash(k, 2, 78) % 16),
                      k % 2 == 0 ? light_red : yellow);
            }
            break;
        case crossing:
            t.fill(dark_grey);
            for (int x = 1; x < 16; x += 4) t.rect(x, 0, x + 1, 15, white);
            break;
        case gate:
            t.fill(dark_grey);
            t.rect(0, 0, 1, 15, light_grey);
            t.rect(14, 0, 15, 15, light_grey);
            break;
        case rails:
            t.fill(brown);
            for (int y = 1; y < 16; y += 4) t.line(0, y, 15, y, dark_grey);
            // The rails follow the sleepers so that they lie on top of them.
            t.line(4, 0, 4, 15, light_grey);
            t.line(11, 0, 11, 15, light_grey);
            break;
        case boards:
            t.fill(brown);
            for (int x = 0; x < 16; x += 4) t.line(x, 0, x, 15, black);
            break;
        case tufts:
            ground(t, 0);
            for (int k = 0; k < 6; ++k) {
                // The root is kept to columns 1-14 and rows 2-14, so blades that lean one column
                // sideways and rise two rows stay inside the tile.
                const int x = static_cast<int>(hash(k, 1, 83) % 14) + 1;
                const int y = static_cast<int>(hash(k, 2, 83) % 13) + 2;
                t.line(x, y, x - 1, y - 2, light_green);
                t.line(x, y, x + 1, y - 2, light_green);
            }
            break;
        case steps:
            t.fill(light_grey);
            for (int y = 3; y < 16; y += 4) t.line(0, y, 15, y, dark_grey);
            break;
        case fence:
        case fence_post:
            ground(t, 2);
            t.rect(0, 6, 15, 7, brown);
            t.rect(0, 10, 15, 11, brown);
            // A fence starts posts at columns 1, 8 and 15. A fence_post gets a single one at
            // column 6, as the step of 16 ends the loop after the first pass.
            for (int x = (code == fence ? 1 : 6); x < 16; x += (code == fence ? 7 : 16)) {
                t.rect(x, 3, x + 1, 14, black);
            }
            break;
        case canal:
        case canal_top:
        case canal_bottom:
        case fountain:
        case sluice:
            // The five water tiles start from the same moving surface, with the code as seed, and
            // then add their own edge or figure.
            water(t, frame, code);
            if (code == canal_top) t.rect(0, 0, 15, 2, light_grey);
            if (code == canal_bottom) t.rect(0, 13, 15, 15, light_grey);
            if (code == fountain) {
                t.ring(8, 8, 5, 6, light_grey);
                // The jet's disc grows from radius 1 to 3 over the frames, inside the basin's
                // ring.
                t.disc(8, 8, 1 + frame, white);
                t.set(8, 2 + frame, light_cyan);
            }
            if (code == sluice) {
                // Repaints the whole tile in bands, so nothing of the surface drawn above remains.
                // White rows are 0, 4, 8 and 12 at frame 0 and 2, 6, 10 and 14 at frame 1.
                for (int y = 0; y < 16; ++y)
                    t.line(0, y, 15, y, ((y + frame * 2) % 4 == 0) ? white : blue);
            }
            break;
        case brick:
            bricks(t, red, brown);
            break;
        case brick_window:
            bricks(t, red, brown);
            window_in(t, brown);
            break;
        case stone:
            bricks(t, light_grey, dark_grey);
            break;
        case stone_window:
            bricks(t, light_grey, dark_grey);
            window_in(t, dark_grey);
            break;
        case roof_left:
            roof(t, red, brown, 0);
            break;
        case roof_ridge:
            roof(t, red, brown, 1);
            break;
        case roof_right:
            roof(t, red, brown, 2);
            break;
        case slate:
            roof(t, dark_grey, black, 0);
            break;
        case slate_ridge:
            roof(t, dark_grey, black, 1);
            break;
        case chimney:
            roof(t, red, brown, 1);
            t.rect(5, 3, 10, 12, dark_grey);
            t.rect(6, 4, 9, 6, black);
            break;
        case metal:
            t.fill(light_grey);
            for (int x = 0; x < 16; x += 4) t.line(x, 0, x, 15, dark_grey);
            t.set(2, 2, white);
            break;
        case hangar_door:
            t.fill(dark_grey);
            for (int y = 1; y < 16; y += 3) t.line(0, y, 15, y, black);
            t.rect(0, 0, 15, 0, yellow);
            break;
        case sign:
            bricks(t, light_grey, dark_grey);
            t.rect(2, 4, 13, 11, brown);
            t.rect(4, 6, 11, 9, yellow);
            break;
        case beacon:
            t.fill(dark_grey);
            t.rect(5, 6, 10, 15, light_grey);
            t.disc(8, 5, 3, frame == 0 ? red : (frame == 1 ? light_red : yellow));
            if (frame == 2) t.ring(8, 5, 4, 5, yellow);
            break;
        case vent:
        case vent_b:
            t.fill(dark_grey);
            t.rect(4, 10, 11, 15, black);
            for (int k = 0; k < 3; ++k) {
                // The three puffs take the radii 2, 3 and 4 in turn, and the frame rotates them.
                // vent_b runs one step ahead: its frame 0 has the radii 3, 4, 2 that vent has at
                // frame 1, so the two do not puff in step.
                const int r = 2 + ((k + frame + (code == vent_b)) % 3);
                t.disc(8 + (k - 1) * 2, 8 - k * 3, r, k % 2 == 0 ? white : light_grey);
            }
            break;
        case tree:
            ground(t, 0);
            t.rect(7, 10, 8, 15, brown);
            t.disc(8, 7, 6, green);
            t.disc(6, 5, 2, light_green);
            t.set(10, 9, black);
            break;
        case bush:
            ground(t, 0);
            t.ellipse(8, 9, 6, 4, green);
            t.set(6, 7, light_green);
            break;
        case rock:
            ground(t, 3);
            t.ellipse(8, 9, 6, 5, dark_grey);
            t.ellipse(7, 8, 3, 2, light_grey);
            break;
        case flag:
            ground(t, 2);
            t.rect(3, 1, 3, 15, light_grey);
            for (int x = 4; x < 14; ++x) {
                // Rounding the sine gives -1, 0 or 1, which keeps the cloth within rows 1 to 8. At
                // frame 0, column 5 has sin(4.0), about -0.76, and moves up one row. Each frame
                // adds 3 to the column, so the wave travels three columns towards the pole.
                const int wave = static_cast<int>(std::lround(std::sin((x + frame * 3) * 0.8)));
                t.rect(x, 2 + wave, x, 7 + wave, x < 9 ? red : yellow);
            }
            break;
        case crates:
            ground(t, 2);
            t.rect(1, 4, 9, 14, brown);
            t.frame(1, 4, 9, 14, black);
            // The second crate is drawn after the first and overlaps its upper right corner, which
            // puts it in front.
            t.rect(8, 1, 14, 9, brown);
            t.frame(8, 1, 14, 9, black);
            break;
        case lamp:
            t.fill(dark_grey);
            t.rect(7, 5, 8, 15, black);
            t.disc(8, 4, 3, frame == 1 ? white : yellow);
            if (frame == 2) t.set(8, 4, light_red);
            break;
        case barrel:
            ground(t, 2);
            t.ellipse(8, 9, 5, 6, brown);
            t.line(3, 6, 13, 6, black);
            t.line(3, 12, 13, 12, black);
            break;
        case statue:
            t.fill(light_grey);
            t.rect(3, 12, 12, 15, dark_grey);
            t.rect(5, 4, 10, 9, dark_grey);  // a small walker in stone
            t.rect(5, 10, 6, 11, dark_grey);
            t.rect(9, 10, 10, 11, dark_grey);
            t.rect(6, 5, 9, 6, black);
            break;
        case tank:
            t.fill(dark_grey);
            t.disc(8, 8, 7, light_grey);
            t.disc(8, 8, 4, dark_grey);
            break;
        case machine:
            t.fill(dark_grey);
            t.rect(2, 2, 13, 13, light_grey);
            t.rect(4, 4, 7, 7, red);
            t.rect(9, 9, 11, 11, light_green);
            break;
        case pipe_h:
            t.fill(dark_grey);
            t.rect(0, 5, 15, 10, light_grey);
            t.line(0, 5, 15, 5, white);
            break;
        case pipe_v:
            t.fill(dark_grey);
            t.rect(5, 0, 10, 15, light_grey);
            t.line(5, 0, 5, 15, white);
            break;
        case battlement:
            bricks(t, light_grey, dark_grey);
            // The gaps are four columns wide and alternate with four columns of wall, so the
            // rhythm continues across neighbouring tiles.
            for (int x = 0; x < 16; x += 8) t.rect(x, 0, x + 3, 3, black);
            break;
        case tower:
            bricks(t, light_grey, dark_grey);
            t.disc(8, 8, 5, dark_grey);
            t.disc(8, 8, 3, black);
            break;
        case wall_top:
            t.fill(dark_grey);
            t.rect(0, 0, 15, 3, light_grey);
            break;
        default:
            // Blocks that no map of the sample uses yet: dressed stone.
            bricks(t, code % 2 == 0 ? light_grey : dark_grey, black);
            break;
    }
}

// The destroyed place: the same codes, burnt and broken.
void destroyed(canvas& t, int code) {
    // Codes below fence are the ones that can be entered. They keep their intact picture under
    // scattered burns, so ways through the place stay recognisable; from fence on the picture is
    // replaced outright.
    if (code < town_tile::fence) {
        if (code < 68) {
            land(t, code);
        } else {
            town(t, code, 0);
        }
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const std::uint32_t h = hash(x, y, code, 11);
                if (h % 5 == 0) t.set(x, y, dark_grey);
                // Comes after the grey test, so a pixel that meets both turns black.
                if (h % 17 == 0) t.set(x, y, black);
            }
        }
        return;
    }
    // Every structure is rubble with a few standing stones.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t h = hash(x, y, code, 13);
            u8 ink = h % 3 == 0 ? dark_grey : (h % 3 == 1 ? brown : light_grey);
            if (h % 23 == 0) ink = red;
            if (h % 29 == 0) ink = black;
            t.set(x, y, ink);
        }
    }
    // The standing stone's place and height follow the code, so that neighbouring ruins differ.
    // Code 92 gives columns 4-7 and rows 2-9; the extremes of the remainders still end at column 9
    // and row 12.
    t.rect(2 + code % 5, 2, 5 + code % 5, 9 + code % 4, light_grey);
}

// The underground hall: floors below 33, walls and machines from 33 on.
void hall(canvas& t, int code) {
    // The variant chooses the trim, and both kinds can meet: 9 gets the light upper line, as 9 % 3
    // is 0, and the centre stud, as 9 % 4 is 1.
    auto floor = [&t](int variant) {
        t.fill(dark_grey);
        t.frame(0, 0, 15, 15, black);
        if (variant % 3 == 0) t.line(1, 1, 14, 1, light_grey);
        if (variant % 4 == 1) t.set(8, 8, light_grey);
    };
    // The seed is the tile code, which gives different wall tiles different grain. The dark bottom
    // row marks the foot of the wall.
    auto wall = [&t](int variant) {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const std::uint32_t h = hash(x, y, variant, 5);
                t.set(x, y, h % 4 == 0 ? black : (h % 9 == 0 ? dark_grey : brown));
            }
        }
        t.line(0, 15, 15, 15, black);
    };
    auto console = [&t](u8 screen) {
        t.fill(dark_grey);
        t.rect(1, 1, 14, 14, light_grey);
        t.rect(3, 3, 12, 9, black);
        t.rect(4, 4, 11, 8, screen);
        t.rect(3, 11, 12, 12, dark_grey);
    };
    if (code <= 32) {
        floor(code);
        return;
    }
    // A crate of gyros: planks with a wheel stencilled on the lid.
    auto crate = [&t](u8 stencil) {
        t.fill(brown);
        t.frame(0, 0, 15, 15, black);
        t.line(1, 5, 14, 5, black);
        t.line(1, 10, 14, 10, black);
        t.ring(8, 8, 2, 3, stencil);
    };
    // Single codes are settled first and return at once. What falls through is tried against the
    // door and walker ranges, and the rest becomes plain wall.
    switch (code) {
        case 40:  // a hole in the floor with a ladder's head
            floor(0);
            t.disc(8, 8, 6, black);
            t.rect(5, 2, 5, 14, brown);
            t.rect(10, 2, 10, 14, brown);
            for (int y = 4; y < 14; y += 3) t.line(5, y, 10, y, brown);
            return;
        case 58:  // the power switch's casing
            t.fill(dark_grey);
            t.frame(1, 0, 14, 15, light_grey);
            t.rect(6, 2, 9, 13, black);
            return;
        case 61:  // the power switch's lever
            t.fill(dark_grey);
            t.frame(1, 0, 14, 15, light_grey);
            t.rect(6, 0, 9, 15, black);
            t.rect(3, 6, 12, 9, yellow);
            return;
        case 77:  // the radio terminal
            console(red);
            t.line(12, 0, 12, 3, white);
            t.disc(12, 1, 1, white);
            return;
        case 131:
            crate(white);
            return;
        case 165:
            crate(yellow);
            return;
        case 166:
            crate(light_grey);
            return;
        case 167:
            crate(black);
            return;
        case 182:
        case 183:  // a security terminal: two screens side by side, a slot for the code key
            console(code == 182 ? light_green : light_cyan);
            // The slot sits at columns 12-14 of tile 182 and 1-3 of tile 183, so the two lie next
            // to the shared seam.
            t.rect(code == 182 ? 12 : 1, 11, code == 182 ? 14 : 3, 12, black);
            return;
        case 245:  // a cracked wall
            wall(code);
            // Three cracks that meet at (8, 8), drawn over the ordinary wall.
            t.line(3, 0, 8, 8, black);
            t.line(8, 8, 6, 15, black);
            t.line(8, 8, 13, 10, black);
            return;
        default:
            break;
    }
    if (code >= 116 && code <= 125) {
        // Security door pieces: posts 116 and 117, closing frames 118-121 and 122-125.
        t.fill(black);
        if (code == 116 || code == 117) {
            floor(0);
            // A post is a strip four columns wide over plain floor, on the left for 116 and on the
            // right for 117.
            t.rect(code == 116 ? 0 : 12, 0, code == 116 ? 3 : 15, 15, light_grey);
            return;
        }
        // From here the code is 118 to 125. The first four get brown with grey seams, the last
        // four red with black seams, the same colours as the shut door's leaves below.
        const bool closed = code >= 122;
        t.fill(closed ? red : brown);
        t.frame(0, 0, 15, 15, light_grey);
        for (int y = 3; y < 16; y += 4) t.line(1, y, 14, y, closed ? black : dark_grey);
        return;
    }
    if (code >= 126 && code <= 128) {
        // A shut security door at rest: its west post (126) and its two leaves, with the lock's
        // lamps of the three colours across the seam.
        t.fill(red);
        t.frame(0, 0, 15, 15, light_grey);
        for (int y = 3; y < 16; y += 4) t.line(1, y, 14, y, black);
        if (code == 126) t.rect(0, 0, 3, 15, light_grey);
        if (code == 128) {
            t.rect(0, 6, 1, 7, red);
            t.rect(0, 8, 1, 9, blue);
            t.rect(0, 10, 1, 11, yellow);
        }
        return;
    }
    if (code >= 246) {
        // The great walker, four tiles: head and shoulders (246, 247) over its legs (248, 249);
        // the codes above are more machines.
        t.fill(dark_grey);
        const bool left = code % 2 == 0;
        if (code == 246 || code == 247) {
            // Left and right tiles mirror each other: column x on the left matches 15 - x on the
            // right. The body's columns 4-15 thus become 0-11, and the lit patch at 12-14 becomes
            // 1-3.
            t.rect(left ? 4 : 0, 4, left ? 15 : 11, 15, light_grey);
            t.rect(left ? 10 : 0, 1, left ? 15 : 5, 6, light_grey);
            t.rect(left ? 12 : 1, 3, left ? 14 : 3, 4, light_red);
        } else if (code == 248 || code == 249) {
            t.rect(left ? 4 : 0, 0, left ? 15 : 11, 5, light_grey);
            t.rect(left ? 6 : 6, 5, left ? 10 : 10, 15, light_grey);
        } else {
            console(code % 2 == 0 ? magenta : light_cyan);
        }
        return;
    }
    wall(code);
}

// The map room: a plain floor, walls from 139, the ladder at 148 and the painted map's squares
// 151-240 in pairs (odd unlit, even lit).
void map_room(canvas& t, int code) {
    if (code < 139) {
        t.fill(black);
        t.frame(0, 0, 15, 15, dark_grey);
        // These two codes are ordinary floor with a coloured square in the middle.
        if (code == 94) t.rect(6, 6, 9, 9, blue);
        if (code == 106) t.rect(6, 6, 9, 9, light_cyan);
        return;
    }
    if (code == 140 || code == 141) {  // the password panel in the wall
        t.fill(dark_grey);
        t.frame(0, 0, 15, 15, light_grey);
        t.rect(3, 3, 12, 8, code == 140 ? white : light_cyan);
        for (int x = 3; x < 13; x += 3) t.rect(x, 11, x + 1, 12, yellow);
        return;
    }
    if (code == 148) {
        t.fill(black);
        t.rect(3, 0, 4, 15, brown);
        t.rect(11, 0, 12, 15, brown);
        for (int y = 2; y < 16; y += 4) t.line(3, y, 12, y, brown);
        return;
    }
    if (code >= 151 && code <= 182) {
        // The painted map of the vale: terrain squares and the places with their initials.
        const bool lit = code % 2 == 0;
        // An unlit code and the lit code after it share a pair number: 161 and 162 both give 5.
        // Pairs 0-4 index terrain, and pairs 5-15 index initials after 5 is taken off, so the
        // range 151-182 exactly fills both tables. A change to one of them needs the other limits
        // changed too.
        const int pair = (code - 151) / 2;
        constexpr u8 terrain[5] = {blue, light_green, green, brown, light_grey};
        constexpr char initials[11] = {'I', 'B', 'S', 'T', 'F', 'L', 'C', 'N', '^', 'D', 'H'};
        if (pair < 5) {
            t.fill(lit ? yellow : terrain[pair]);
            t.frame(0, 0, 15, 15, black);
            for (int k = 0; k < 4; ++k) t.set(3 + 3 * k, 4 + (k % 2) * 7, lit ? red : black);
            return;
        }
        t.fill(lit ? yellow : white);
        t.frame(0, 0, 15, 15, black);
        const char c = initials[pair - 5];
        // The caret is a marker for this drawing and is not printed as a letter.
        if (c == '^') {  // the beacon on its hill
            t.rect(7, 4, 8, 12, black);
            t.disc(8, 4, 2, red);
        } else {
            t.text(5, 4, std::string(1, c), 1, lit ? red : black);
        }
        return;
    }
    // Codes up to 182 have already returned, so this handles 183 to 240, squares 16 to 44.
    if (code >= 151 && code <= 240) {
        const bool lit = code % 2 == 0;
        const int square = (code - 151) / 2;
        t.fill(lit ? yellow : dark_grey);
        t.frame(0, 0, 15, 15, black);
        // A small mark of the square's own, so that the squares can be told apart.
        const u8 ink = lit ? red : light_grey;
        // Hashing the square and not the code gives the lit and unlit tiles the same mark in
        // different colours, so lighting a square does not change its shape.
        const std::uint32_t h = hash(square, 1, 151);
        for (int k = 0; k < 5; ++k) {
            // Three bits of the hash per coordinate give 0-7, so the dots start at 4-11 and their
            // 2 x 2 blocks end at 12 at most, clear of the frame.
            const int x = 4 + static_cast<int>((h >> (k * 3)) % 8);
            const int y = 4 + static_cast<int>((h >> (k * 3 + 12)) % 8);
            t.rect(x, y, x + 1, y + 1, ink);
        }
        return;
    }
    // Whatever is left, such as 139 or codes above 240, becomes speckled wall.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) t.set(x, y, hash(x, y, code) % 4 == 0 ? black : dark_grey);
    }
}

}  // namespace

// In the town set, codes 0-63 are land, 64-67 are ground variants 0-3, and the rest go to town.
// The frame is passed on for the town set alone.
canvas draw_tile(tile_set set, int code, int frame) {
    canvas t(16, 16, black);
    switch (set) {
        case tile_set::town:
            if (code < 64) {
                land(t, code);
            } else if (code < 68) {
                ground(t, code - 64);
            } else {
                town(t, code, frame);
            }
            break;
        case tile_set::destroyed:
            destroyed(t, code);
            break;
        case tile_set::hall:
            hall(t, code);
            break;
        case tile_set::map_room:
            map_room(t, code);
            break;
    }
    return t;
}

// The code gives the place: column code % 16, row code / 16. Code 249 lands at x = 144, y = 240.
// The last six cells of the bottom row have no tile and stay clear.
canvas tile_sheet(tile_set set) {
    canvas sheet(256, 256, clear);
    for (int code = 0; code < 250; ++code) {
        const canvas t = draw_tile(set, code);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x)
                sheet.set((code % 16) * 16 + x, (code / 16) * 16 + y, t.get(x, y));
        }
    }
    return sheet;
}

canvas animated_tiles_picture() {
    canvas c(320, 200, clear);
    for (int i = 0; i < 10; ++i) {
        for (int f = 0; f < 3; ++f) {
            const canvas t = draw_tile(tile_set::town, animated_tiles[i], f);
            // A frame has 256 pixels at two per byte, hence 128 bytes. The last one, i = 9 and f =
            // 2, starts at 128 + 128 * 29 = 3840 and ends at byte 3967. load_animation_icons skips
            // the same 128 leading bytes, so the two offsets must agree.
            const int block = 128 + 128 * (3 * i + f);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    // Page byte g = 2y + x / 8 of the tile comes from the four packed bytes at
                    // block + 4g, which hold its eight pixels in reading order.
                    const int g = 2 * y + x / 8;
                    // Turns a packed byte offset into a pixel number, two pixels to a byte. For i
                    // = 1, f = 2 and pixel (9, 3), block is 768 and g is 7, so the byte is 796 and
                    // the pixel 1593, which is column 313 of row 4. convert_to_plane_order later
                    // turns each such group of four bytes into four plane bytes.
                    const int pixel = 2 * (block + 4 * g) + (x & 7);
                    c.set(pixel % 320, pixel / 320, t.get(x, y));
                }
            }
        }
    }
    return c;
}

}  // namespace sample_art
