/*
 * Draws figures on a caller's canvas by painting overlapping filled shapes from back to front, so
 * later calls cover earlier ones and their order is part of the picture. A walker is laid out on a
 * grid of design units, which a small helper scales and shifts to canvas pixels, so one set of
 * coordinates serves all sizes. People are placed directly in canvas pixels and have one size,
 * while the gear is worked out pixel by pixel from distance and angle. Nothing is kept between
 * calls, and pixels outside the figure stay as they were.
 */
#include "figures.h"

#include <cmath>

namespace sample_art {

namespace {
// Scaled design units: x and y from the figure's reference point.
struct pen {
    // Held by reference, so a pen must not outlive the canvas it draws on.
    canvas& c;
    int ox;
    int oy;
    int s;
    void box(int x0, int y0, int x1, int y1, u8 colour) const {
        // Both corners are inclusive in design units, hence the + 1 before scaling and the - 1
        // after it. At scale 3 the unit 0 covers pixels 0 to 2 from the origin, and neighbouring
        // units meet without a gap or an overlap.
        c.rect(ox + x0 * s, oy + y0 * s, ox + (x1 + 1) * s - 1, oy + (y1 + 1) * s - 1, colour);
    }
    void dot(int x, int y, u8 colour) const { box(x, y, x, y, colour); }
};

// Here bottom is one past the foot's row: with 24 the foot lies on row 23 and the shaft ends on
// row 22. The lit column goes over the shade, and the foot sticks out one unit on both sides.
void draw_leg(const pen& p, int x, int top, int bottom, int width, const walker_colours& k) {
    p.box(x, top, x + width - 1, bottom - 2, k.shade);
    p.box(x, top, x, bottom - 2, k.body);
    p.box(x - 1, bottom - 1, x + width, bottom - 1, k.outline);  // foot
}
}  // namespace

// Front and back views share one branch and return early; the side views follow and are mirrored
// through dir. Row 23 starts at base_y, so at scale 3 the feet cover base_y to base_y + 2.
void draw_walker(canvas& c, int cx, int base_y, int scale, facing f, int phase, walker_pose pose,
                 const walker_colours& k, bool muzzle_flash) {
    // Design space: x -12..11, y 0..23 (feet on row 23).
    const pen p{c, cx, base_y - 23 * scale, scale};
    // How many units each leg is raised. The legs take turns: phase 1 lifts leg a by 2 while b
    // stands, and phase 3 does the reverse. Phases 0 and 2 lift one leg by 1 in passing.
    const int lift_a = (phase == 1) ? 2 : (phase == 2 ? 1 : 0);
    const int lift_b = (phase == 3) ? 2 : (phase == 0 ? 1 : 0);
    const bool kick = pose == walker_pose::kick;
    if (f == facing::north || f == facing::south) {
        // Legs, then the body over them.
        draw_leg(p, -6, 12, 24 - lift_a - (kick ? 3 : 0), 3, k);
        draw_leg(p, 3, 12, 24 - lift_b, 3, k);
        // The outline is a full box and the body goes one unit inside it, which leaves a border.
        // It also hides the top row of the legs, so they seem to come out from under the hull.
        p.box(-8, 3, 7, 12, k.outline);
        p.box(-7, 4, 6, 11, k.body);
        p.box(-7, 10, 6, 11, k.shade);
        // Arm pods with guns.
        p.box(-11, 5, -9, 11, k.outline);
        p.box(-10, 6, -9, 10, k.shade);
        p.box(8, 5, 10, 11, k.outline);
        p.box(8, 6, 9, 10, k.shade);
        if (f == facing::south) {
            p.box(-3, 5, 2, 7, k.glass);  // cockpit window, seen from the front
            p.dot(-3, 5, colour::white);
            p.box(-10, 11, -10, 13, k.accent);  // gun muzzles
            p.box(9, 11, 9, 13, k.accent);
            // A fire pose shows the flash even when muzzle_flash is false. The flash starts on row
            // 14, just past the muzzles that end on row 13.
            if (muzzle_flash || pose == walker_pose::fire) {
                p.box(-11, 14, -9, 15, colour::yellow);
                p.box(8, 14, 10, 15, colour::yellow);
            }
        } else {
            p.box(-4, 4, 3, 5, k.accent);  // exhaust stack on the back
            p.box(-2, 1, 1, 3, k.shade);
            if (muzzle_flash || pose == walker_pose::fire) {
                p.box(-11, 2, -9, 4, colour::yellow);
                p.box(8, 2, 10, 4, colour::yellow);
            }
        }
        // Drawn last, so that it stays in front of the exhaust stack in the back view.
        p.box(-1, 0, 0, 2, k.outline);  // antenna
        return;
    }
    // East is 1 and any facing left at this point is west, -1. Mirroring maps column x to -1 - x,
    // so the window at 2 to 5 becomes -6 to -3.
    const int dir = f == facing::east ? 1 : -1;
    // Side view: the far leg first, the near leg over the body.
    const int stride_a = (phase % 2 == 0) ? 2 : -1;
    // The legs swing in opposite directions. Facing east in phase 0, leg a starts at column 0 and
    // leg b at -4; in phase 1 they are at -3 and -1.
    const int stride_b = -stride_a;
    draw_leg(p, -2 + stride_b * dir, 12, 24 - lift_b, 3, k);
    p.box(-7, 3, 6, 12, k.outline);
    p.box(-6, 4, 5, 11, k.body);
    p.box(-6, 10, 5, 11, k.shade);
    // Cockpit at the front.
    if (dir > 0) {
        p.box(2, 5, 5, 7, k.glass);
    } else {
        p.box(-6, 5, -3, 7, k.glass);
    }
    // The gun along the side, pointing forward.
    const int gun_from = dir > 0 ? -1 : -10;
    const int gun_to = dir > 0 ? 9 : 0;
    p.box(gun_from, 8, gun_to, 9, k.outline);
    p.box(dir > 0 ? gun_to : gun_from, 8, dir > 0 ? gun_to : gun_from, 9, k.accent);
    if (muzzle_flash || pose == walker_pose::fire) {
        // Two columns just beyond the gun's tip: 10 and 11 facing east, -12 and -11 facing west,
        // which are the outermost columns of the design.
        const int fx = dir > 0 ? gun_to + 1 : gun_from - 2;
        p.box(fx, 7, fx + 1, 10, colour::yellow);
    }
    const int kick_reach = kick ? 3 * dir : 0;
    // Only the near leg kicks, 3 units forward and 3 up. It comes after the hull and gun so that
    // it passes in front of them.
    draw_leg(p, -2 + stride_a * dir + kick_reach, 12, 24 - lift_a - (kick ? 3 : 0), 3, k);
    p.box(-1, 0, 0, 2, k.outline);
}

void draw_person(canvas& c, int x, int y, facing f, int phase, u8 body, bool aim, bool flash,
                 int weapon) {
    const u8 skin = colour::light_red;
    const u8 dark = colour::black;
    // Head.
    c.rect(x + 3, y, x + 4, y + 1, skin);
    if (f == facing::north) c.rect(x + 3, y, x + 4, y, colour::brown);  // hair from behind
    // Body.
    c.rect(x + 2, y + 2, x + 5, y + 4, body);
    // Legs by phase.
    const int a = phase % 2 == 0 ? 0 : 1;
    if (f == facing::east || f == facing::west) {
        c.set(x + 3 - a, y + 5, dark);
        c.set(x + 3 - a, y + 6, dark);
        c.set(x + 4 + a, y + 5, dark);
        c.set(x + 4 + a, y + 6, dark);
        c.set(x + 2 - a, y + 7, dark);
        c.set(x + 5 + a, y + 7, dark);
    } else {
        c.rect(x + 2, y + 5, x + 2, y + 6 + (phase == 1 ? 0 : 1), dark);
        c.rect(x + 5, y + 5, x + 5, y + 6 + (phase == 3 ? 0 : 1), dark);
    }
    // Arms and weapon, by the firing frames' weapon groups: blades, pistol and rifle, machine gun
    // and flamer, lasers, bows, rocket launchers, cudgel.
    static constexpr u8 weapon_colours[7] = {
        colour::light_grey, colour::dark_grey,   colour::dark_grey, colour::light_cyan,
        colour::brown,      colour::light_green, colour::brown};
    // The remainder wraps numbers from 7 up, so 7 looks like 0. A negative weapon would still give
    // a negative index, so it has to be 0 or more.
    const u8 w = weapon_colours[weapon % 7];
    // In every direction the flash is drawn only together with a raised weapon; flash without aim
    // has no effect.
    switch (f) {
        case facing::east:
            if (aim) {
                c.rect(x + 5, y + 3, x + 7, y + 3, w);
                if (flash) c.set(x + 7, y + 2, colour::yellow);
            } else {
                c.set(x + 5, y + 4, skin);
            }
            c.set(x + 4, y + 1, dark);  // eye
            break;
        case facing::west:
            if (aim) {
                c.rect(x, y + 3, x + 2, y + 3, w);
                if (flash) c.set(x, y + 2, colour::yellow);
            } else {
                c.set(x + 2, y + 4, skin);
            }
            c.set(x + 3, y + 1, dark);
            break;
        case facing::north:
            c.set(x + 1, y + 3, skin);
            c.set(x + 6, y + 3, skin);
            if (aim) {
                c.rect(x + 6, y, x + 6, y + 2, w);
                if (flash) c.set(x + 7, y, colour::yellow);
            }
            break;
        case facing::south:
            c.set(x + 3, y + 1, dark);
            c.set(x + 4, y + 1, dark);
            c.set(x + 1, y + 3, skin);
            if (aim) {
                c.rect(x + 6, y + 4, x + 6, y + 6, w);
                if (flash) c.set(x + 7, y + 7, colour::yellow);
            } else {
                c.set(x + 6, y + 3, skin);
            }
            break;
    }
}

void draw_gear(canvas& c, int cx, int cy, int r, int teeth, int hole, u8 face, u8 edge) {
    const double pi = 3.14159265358979323846;
    // Radius between the teeth, a fifth less than r in whole numbers: 52 gives 52 - 10 = 42.
    const int inner = r - r / 5;
    for (int y = -r - 1; y <= r + 1; ++y) {
        for (int x = -r - 1; x <= r + 1; ++x) {
            const double d = std::sqrt(static_cast<double>(x * x + y * y));
            double angle = std::atan2(static_cast<double>(y), static_cast<double>(x));
            // atan2 gives -pi to pi. Without the shift to 0 to 2 pi, the cast below would round
            // both sides of angle 0 to sector 0 and make one tooth twice as wide.
            if (angle < 0) angle += 2 * pi;
            // Each tooth takes two sectors, an even one reaching r and an odd one for the gap.
            // With 14 teeth there are 28 sectors.
            const int sector = static_cast<int>(angle / (2 * pi) * teeth * 2);
            const double outer = sector % 2 == 0 ? r : inner;
            if (d <= outer && d >= hole) {
                // The edge colour follows the outer and hole radii about 1.5 pixels deep. The
                // straight flanks of the teeth are not traced, since only the distance is tested.
                const bool rim = d > outer - 1.5 || d < hole + 1.5;
                c.set(cx + x, cy + y, rim ? edge : face);
            }
        }
    }
}

}  // namespace sample_art
