#include "pictures.h"

#include <cmath>

#include "figures.h"

namespace sample_art {

using namespace colour;

namespace {

// Passing clear as the shadow means plain text without one. The shadow is not counted in the
// width, so shadowed text is centred by its letters alone.
void centred_text(canvas& c, int y, const std::string& s, int scale, u8 ink, u8 shadow) {
    const int x = (c.width - canvas::text_width(s, scale)) / 2;
    if (shadow != clear) {
        c.shadowed_text(x, y, s, scale, ink, shadow);
    } else {
        c.text(x, y, s, scale, ink);
    }
}

// A mountain ridge: heights from a few summed waves.
int ridge(int x, int base, int amplitude, int seed) {
    // The picture's width makes one full turn, so the factors below are the number of waves across
    // it: 1.7, 3.9 and 9.1.
    const double t = x / 320.0 * 6.283;
    const double h = std::sin(t * 1.7 + seed) * 0.5 + std::sin(t * 3.9 + seed * 2) * 0.3 +
                     std::sin(t * 9.1 + seed * 3) * 0.2;
    // The wave weights add up to 1, so the result stays within amplitude of base: base 104 and
    // amplitude 30 give rows 74 to 134. The height is subtracted because y grows downwards.
    return base - static_cast<int>(h * amplitude);
}

}  // namespace

canvas logo_picture() {
    canvas c(320, 200, clear);
    // A gear with a valley inside it.
    const int cx = 160;
    const int cy = 78;
    // The hole has radius 30 and the valley fills a disc of radius 29 inside it. The ring drawn
    // afterwards covers the seam between them.
    draw_gear(c, cx, cy, 52, 14, 30, dark_grey, light_grey);
    for (int y = -30; y <= 30; ++y) {
        for (int x = -30; x <= 30; ++x) {
            if (x * x + y * y > 29 * 29) continue;
            const int px = cx + x;
            const int py = cy + y;
            // Height of the main mountain above the middle row, highest at x = -8 and falling more
            // steeply to the right of x = 4. The second, lower one peaks at x = 12.
            const int peak = 8 - std::abs(x + 8) / 2 - (x > 4 ? (x - 4) : 0) / 3;
            const int peak2 = 4 - std::abs(x - 12) / 2;
            u8 ink = bayer(px, py) < (y + 30) / 4 ? light_blue : blue;
            // A pixel belongs to a mountain when it lies below either slope. At x = -8 the peak is
            // 8, so rows -7 and -6 are snow and grey rock starts at -5.
            if (y > -peak || y > -peak2) ink = (y < -peak + 3 && y < 0) ? white : light_grey;
            if (y > 6) ink = green;
            if (y > 10 && std::abs(x - y / 3) < 3) ink = light_cyan;  // the river
            // Each test overrides the ones before it. This meadow therefore ends the river, which
            // shows only on rows 11 to 18.
            if (y > 18) ink = bayer(px, py) < 6 ? light_green : green;
            c.set(px, py, ink);
        }
    }
    c.ring(cx, cy, 29, 31, light_grey);
    centred_text(c, 142, "IRONVALE", 5, yellow, brown);
    centred_text(c, 184, "A FREE SAMPLE WORLD", 1, light_grey, clear);
    return c;
}

// The program's icon is cut from this picture at a fixed place, so moving the large walker or
// changing the scenery behind it changes the icon too.
canvas title_picture() {
    canvas c(320, 200, clear);
    // Sky in bands from deep blue to light blue.
    for (int y = 0; y < 120; ++y) {
        // Seventeen steps, 0 to 16, so that both ends are pure: row 0 is all blue, row 60 has
        // level 8 and is half and half, and row 119 reaches 16, all light blue.
        const int level = y * 17 / 120;
        for (int x = 0; x < 320; ++x) c.set(x, y, bayer(x, y) < level ? light_blue : blue);
    }
    c.disc(292, 92, 12, yellow);
    c.disc(292, 92, 8, white);
    // Far mountains with snow, near hills, the plain.
    for (int x = 0; x < 320; ++x) {
        const int far = ridge(x, 104, 30, 1);
        // Each range is filled down to the bottom edge and the next one painted over it, so no gap
        // can open wherever the ridges cross.
        for (int y = far; y < 200; ++y) c.set(x, y, y < far + 4 ? white : light_grey);
        const int mid = ridge(x, 128, 16, 4);
        for (int y = mid; y < 200; ++y) c.set(x, y, bayer(x, y) < 8 ? dark_grey : light_grey);
        const int near = ridge(x, 150, 10, 7);
        for (int y = near; y < 200; ++y) {
            c.set(x, y, (y - near) < 3 ? light_green : (bayer(x, y) < 3 ? brown : green));
        }
    }
    // A road winding to the front.
    for (int y = 150; y < 200; ++y) {
        const int w = (y - 150) / 2 + 2;
        // The left edge swings up to 12 pixels and drifts 16 to the left by the last row, while
        // the road widens from 3 pixels to 27, since rect includes both ends.
        const int x0 = 110 + static_cast<int>(std::sin(y / 9.0) * 12) - (y - 150) / 3;
        c.rect(x0, y, x0 + w, y, brown);
    }
    // Two walkers on the ridge.
    draw_walker(c, 232, 170, 3, facing::west, 0, walker_pose::walk, heavy_walker);
    draw_walker(c, 70, 160, 2, facing::east, 2, walker_pose::walk, light_walker);
    centred_text(c, 14, "IRONVALE", 6, yellow, red);
    centred_text(c, 66, "THE WALKERS OF THE VALE", 1, white, clear);
    // Covers the scenery on the last ten rows so that the prompt stands on plain black.
    c.rect(0, 190, 319, 199, black);
    centred_text(c, 191, "PRESS A KEY", 1, light_grey, clear);
    return c;
}

canvas border_picture() {
    canvas c(320, 200, clear);
    // Each cell: a band four pixels wide in the middle of the cell, lit from the top left.
    static constexpr u8 band[4] = {light_grey, white, light_grey, dark_grey};
    // The ranges are pixels within one 8 x 8 cell, both ends included. A range reaching 0 or 7
    // touches the neighbouring cell, while one stopping at 2 or 5 ends at the band's outer edge,
    // as corners need.
    auto horizontal = [&c](int cell, int x0, int x1) {
        for (int x = x0; x <= x1; ++x) {
            for (int k = 0; k < 4; ++k) c.set(cell * 8 + x, 2 + k, band[k]);
        }
    };
    auto vertical = [&c](int cell, int y0, int y1) {
        for (int y = y0; y <= y1; ++y) {
            for (int k = 0; k < 4; ++k) c.set(cell * 8 + 2 + k, y, band[k]);
        }
    };
    auto rivet = [&c](int cell) { c.rect(cell * 8 + 3, 3, cell * 8 + 4, 4, yellow); };
    // 0 top-left, 1 top-right, 2 and 3 the joints, 4 horizontal, 5 vertical, 6 bottom-left,
    // 7 bottom-right.
    vertical(0, 2, 7);
    // Where the two bands cross, the one drawn later wins, so swapping the calls changes the
    // shading of the corner.
    horizontal(0, 2, 7);
    rivet(0);
    vertical(1, 2, 7);
    horizontal(1, 0, 5);
    rivet(1);
    vertical(2, 0, 7);
    horizontal(2, 2, 7);
    rivet(2);
    vertical(3, 0, 7);
    horizontal(3, 0, 5);
    rivet(3);
    horizontal(4, 0, 7);
    vertical(5, 0, 7);
    vertical(6, 0, 5);
    horizontal(6, 2, 7);
    rivet(6);
    vertical(7, 0, 5);
    horizontal(7, 0, 5);
    rivet(7);
    return c;
}

canvas land_cells_picture() {
    canvas c(320, 200, clear);
    // Cell k: 0-15 water, 16-31 meadow, 32-47 forest, 48-63 hills (each by its join code: bit 0
    // joined above, 1 to the right, 2 below, 3 to the left), 64 plain land, 65 rock.
    for (int k = 0; k < 66; ++k) {
        // Forty cells fit in a row, so cell 40 starts the second row and cell 64 lies at pixel
        // (192, 8).
        const int x0 = (k % 40) * 8;
        const int y0 = (k / 40) * 8;
        const int cls = k / 16;
        // Cell 19, for example, has class 1 and join code 3: meadow joined above and to the right.
        const int join = k % 16;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // The middle 4 x 4 square is always filled, and each join bit extends it to that
                // side of the cell.
                bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
                if ((join & 1) != 0 && x >= 2 && x <= 5 && y < 2) inside = true;
                if ((join & 4) != 0 && x >= 2 && x <= 5 && y > 5) inside = true;
                if ((join & 8) != 0 && y >= 2 && y <= 5 && x < 2) inside = true;
                if ((join & 2) != 0 && y >= 2 && y <= 5 && x > 5) inside = true;
                // A corner is filled only when both sides next to it are joined. Code 15 thus
                // fills the whole cell, while code 3 fills just the top right corner.
                if ((join & 9) == 9 && x < 2 && y < 2) inside = true;
                if ((join & 3) == 3 && x > 5 && y < 2) inside = true;
                if ((join & 12) == 12 && x < 2 && y > 5) inside = true;
                if ((join & 6) == 6 && x > 5 && y > 5) inside = true;
                u8 ink = green;
                // Cells 64 and 65 are handled before the join shape is looked at, because their
                // class would be 4 and fall into the hills below.
                if (k == 64) {
                    ink = bayer(x, y) < 3 ? light_green : green;
                } else if (k == 65) {
                    ink = bayer(x, y) < 8 ? dark_grey : light_grey;
                } else if (inside) {
                    switch (cls) {
                        case 0:
                            ink = blue;
                            break;
                        case 1:
                            ink = light_green;
                            break;
                        case 2:
                            ink = ((x + y) % 3 == 0) ? black : green;
                            break;
                        default:
                            ink = (bayer(x, y) < 5) ? red : brown;
                            break;
                    }
                }
                c.set(x0 + x, y0 + y, ink);
            }
        }
    }
    return c;
}

// The record sheet of a walker. The game prints over it in 8 x 8 cells and draws its bars on it,
// so the picture leaves those places empty: the labels and names (columns 0-20, rows 0-3), the
// armament (columns 0-13 from row 5), the actuators (columns 0-13, rows 19-23), the engine, gyro
// and sensor dots (columns 37-39, rows 0-2), the heat sinks (columns 34-38, rows 6-7) and the heat
// bar (x 256-261, y 154-183). The walker's outline has a box round each location's bar pair, whose
// place the game fixes: the bar is 6 pixels wide, x is its left column and the bottom its lowest
// row; the box holds the tallest pair a walker of the yard's tables has.
canvas stats_picture() {
    canvas c(320, 200, clear);
    struct bar {
        int x;
        int bottom;
    };
    // Front: left arm, left torso, left leg, head, center torso, right arm, right torso, right
    // leg (the walker faces the reader, so its left is on the right); then the three rear
    // locations.
    const bar bars[11] = {{248, 87}, {208, 55},  {224, 151}, {192, 31},  {192, 71}, {136, 87},
                          {176, 55}, {160, 151}, {272, 135}, {288, 143}, {304, 135}};
    auto box = [&](int x0, int y0, int x1, int y1) { c.frame(x0, y0, x1, y1, light_grey); };
    box(186, 6, 203, 33);     // head
    box(170, 30, 185, 76);    // right torso
    box(186, 35, 203, 76);    // center torso
    box(204, 30, 219, 76);    // left torso
    box(150, 40, 169, 48);    // right shoulder
    box(220, 40, 239, 48);    // left shoulder
    box(128, 40, 149, 92);    // right arm
    box(240, 40, 261, 92);    // left arm
    box(154, 78, 235, 86);    // hips
    box(154, 88, 171, 156);   // right leg
    box(218, 88, 235, 156);   // left leg
    box(266, 104, 315, 148);  // the back
    c.line(282, 104, 282, 148, light_grey);
    c.line(298, 104, 298, 148, light_grey);
    // A faint ground mark under each bar, so an empty location still shows where it is.
    for (const bar& b : bars) c.line(b.x, b.bottom + 1, b.x + 5, b.bottom + 1, dark_grey);
    c.text(276, 94, "REAR", 1, light_grey);
    c.text(248, 0, "ENG", 1, light_grey);
    c.text(248, 8, "GYRO", 1, light_grey);
    c.text(248, 16, "SENS", 1, light_grey);
    c.text(272, 40, "SINKS", 1, light_grey);
    c.frame(254, 152, 263, 185, dark_grey);  // round the heat bar
    c.text(266, 176, "HEAT", 1, light_grey);
    c.text(120, 190, "IRONVALE WALKER STATUS", 1, yellow);
    return c;
}

canvas end_picture() {
    // Shown with its own palette, in which colour 5 is magenta and 13 light blue.
    canvas c(320, 200, clear);
    for (int y = 0; y < 140; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Three blends of sixteen levels each, through colours 9, 5, 12 and 14. Row 70 has
            // level 24, which is level 8 of the second blend, so half its pixels are 12 and half
            // 5.
            const int level = y * 48 / 140;
            u8 ink = level < 16   ? (bayer(x, y) < level ? 5 : 9)
                     : level < 32 ? (bayer(x, y) < level - 16 ? 12 : 5)
                                  : (bayer(x, y) < level - 32 ? 14 : 12);
            c.set(x, y, ink);
        }
    }
    c.disc(160, 122, 30, yellow);
    for (int x = 0; x < 320; ++x) {
        // The ridge lies between rows 138 and 162 and is filled to the bottom, so it hides the
        // lower part of the sun, which reaches row 152.
        const int h = ridge(x, 150, 12, 3);
        for (int y = h; y < 200; ++y) c.set(x, y, black);
    }
    // The walker on the ridge, dark against the setting sun.
    draw_walker(c, 160, 152, 3, facing::south, 0, walker_pose::walk,
                walker_colours{black, black, red, black, 12});
    centred_text(c, 12, "IRONVALE", 4, white, black);
    // Row 186 is below the lowest possible ridge row, so this text always stands on black and
    // needs no shadow.
    centred_text(c, 186, "THE END", 1, yellow, clear);
    return c;
}

}  // namespace sample_art
