/*
 * Draws small looping pictures in code, as lists of whole canvases with a delay for each.
 * make_animation picks a builder by number, and the builder hands scene two callbacks: one paints
 * the still background once, the other paints what moves in frame f. Frames do not build on each
 * other, so whatever moves has its position worked out from f alone. The scattered details come
 * from hash or from a noise generator started from the frame number. Drawing order decides what
 * hides what, and shapes may run over the edge because the canvas clips them.
 */
#include "animations.h"

#include <cmath>
#include <functional>

#include "figures.h"

namespace sample_art {

using namespace colour;

namespace {

// Width and height of each frame. Many scenes also use fixed coordinates laid out for 88 pixels,
// such as 79 or 87, so changing this value alone does not rescale them.
constexpr int side = 88;

// A scene: a background drawn once, then each frame drawn over a copy of it.
animation scene(int frames, int delay, const std::function<void(canvas&)>& background,
                const std::function<void(canvas&, int)>& frame) {
    // The base is black until background paints it, so a scene that leaves background empty starts
    // on black. Both callbacks are called before scene returns, which is why builders may capture
    // their parameters by reference.
    canvas base(side, side, black);
    background(base);
    animation a;
    for (int f = 0; f < frames; ++f) {
        // A fresh copy for each frame: without it the moving parts of earlier frames would stay
        // visible in later ones.
        canvas c = base;
        frame(c, f);
        a.frames.push_back(c);
        // Each frame gets the same delay, and speed keeps its default of 2. A delay of 10 thus
        // waits 10 x 2 x 3 / 4 = 15 ticks.
        a.delays.push_back(delay);
    }
    return a;
}

// Blends sky into horizon by ordered dithering: the lower the row, the more of the bayer
// thresholds fall below y * 16 / ground_y. With ground_y 64, row 0 gives 0 and is pure sky, row 32
// gives 8 and is half horizon, row 63 gives 15. A ground_y of 0 divides nothing, as the loop does
// not run.
void sky_and_ground(canvas& c, u8 sky, u8 horizon, u8 land, int ground_y) {
    for (int y = 0; y < ground_y; ++y) {
        for (int x = 0; x < side; ++x) c.set(x, y, bayer(x, y) < y * 16 / ground_y ? horizon : sky);
    }
    c.rect(0, ground_y, side - 1, side - 1, land);
}

// The backdrop shared by the walker leaving and the welding scene: wall seams every 11 pixels, and
// floor lines that lean 6 pixels to the left as they come down. The first floor line leaves the
// canvas on the left and is clipped.
void hangar(canvas& c) {
    c.fill(dark_grey);
    for (int x = 0; x < side; x += 11) c.line(x, 0, x, 60, black);
    c.rect(0, 61, side - 1, side - 1, light_grey);
    for (int x = 0; x < side; x += 8) c.line(x, 61, x - 6, side - 1, dark_grey);
}

// Paints discs from the largest to the smallest, so each leaves a rim of the one below. With r = 4
// the radii are 7, 5, 3 and 0, the last being a single white pixel; at r = 3 or less the white
// core is left out.
void burst(canvas& c, int cx, int cy, int r) {
    c.disc(cx, cy, r + 3, red);
    c.disc(cx, cy, r + 1, light_red);
    c.disc(cx, cy, r - 1, yellow);
    if (r > 3) c.disc(cx, cy, r - 4, white);
}

// The walker moves 12 pixels a frame, from x = 12 to x = 72, while f % 4 steps its walk.
animation walker_leaves_hangar() {
    return scene(6, 10, hangar, [](canvas& c, int f) {
        draw_walker(c, 12 + f * 12, 80, 2, facing::east, f % 4, walker_pose::walk, heavy_walker);
    });
}

// The walker stands in the background and only the hit is animated. The beam shows in frames 0 to
// 2 and turns white in frame 2; the burst starts in frame 1, so the two overlap, and its r grows
// from 4 to 10 by frame 4.
animation walker_hit(const walker_colours& k, bool beam) {
    return scene(
        5, 8,
        [&k](canvas& c) {
            sky_and_ground(c, blue, light_blue, green, 66);
            draw_walker(c, 56, 80, 2, facing::west, 0, walker_pose::walk, k);
        },
        [beam](canvas& c, int f) {
            if (beam && f < 3) c.line(0, 30 + f, 40, 44, f == 2 ? white : light_red);
            if (f >= 1) burst(c, 48, 44, 2 + f * 2);
        });
}

// The ring closes in on (44, 40) from radius 30 to 6, in steps of 6. Four ticks, each 9 pixels
// long, straddle the ring at its left, right, top and bottom and move inward with it.
animation crosshair() {
    return scene(
        5, 8,
        [](canvas& c) {
            sky_and_ground(c, blue, light_blue, brown, 60);
            draw_walker(c, 44, 76, 2, facing::south, 0, walker_pose::walk, heavy_walker);
        },
        [](canvas& c, int f) {
            const int r = 30 - f * 6;
            c.ring(44, 40, r, r, light_red);
            c.line(44 - r - 4, 40, 44 - r + 4, 40, light_red);
            c.line(44 + r - 4, 40, 44 + r + 4, 40, light_red);
            c.line(44, 40 - r - 4, 44, 40 - r + 4, light_red);
            c.line(44, 40 + r - 4, 44, 40 + r + 4, light_red);
        });
}

// Window, console and lamps stay still, while each frame draws its own 14 sparks from a generator
// started at f + 30.
animation cockpit_sparks() {
    return scene(
        4, 6,
        [](canvas& c) {
            c.fill(dark_grey);
            c.rect(8, 8, 79, 50, blue);
            c.frame(8, 8, 79, 50, light_grey);
            c.rect(0, 60, 87, 87, black);
            for (int k = 0; k < 6; ++k) c.rect(10 + k * 12, 68, 16 + k * 12, 72, light_green);
        },
        [](canvas& c, int f) {
            noise n(static_cast<std::uint32_t>(f + 30));
            for (int k = 0; k < 14; ++k) {
                const int x = 20 + n.below(50);
                const int y = 60 + n.below(20);
                c.line(x, y, x + n.below(9) - 4, y - 4 - n.below(6), k % 2 == 0 ? yellow : white);
            }
            // Uses the same spacing as the green lamps in the background, so the red one lies
            // exactly over lamp f: lamp 1 in frame 1 and lamp 3 in frame 3.
            if (f % 2 == 1) c.rect(10 + f * 12, 68, 16 + f * 12, 72, red);
        });
}

// Draws the upright walker on a scratch canvas and copies it over pixel by pixel, turned about its
// feet. The scratch canvas keeps the figure apart from the landscape, which must not turn with it.
animation toppling_walker() {
    return scene(
        4, 10, [](canvas& c) { sky_and_ground(c, light_blue, light_cyan, green, 70); },
        [](canvas& c, int f) {
            canvas w(48, 48, clear);
            draw_walker(w, 24, 47, 2, facing::east, 0, walker_pose::walk, light_walker);
            // Tip it over step by step around its feet.
            const double angle = f * 0.35;
            // The pivot (24, 47) lands on (40, 78). As y grows downward, a positive angle tips the
            // figure to the right: in frame 3 the angle is 1.05 radians, and a pixel 47 above the
            // feet moves to 41 right and 23 up, at (81, 55).
            for (int y = 0; y < 48; ++y) {
                for (int x = 0; x < 48; ++x) {
                    const u8 ink = w.get(x, y);
                    // Pixels still holding the fill value are not part of the walker; copying them
                    // would paint over the landscape.
                    if (ink == clear) continue;
                    const double dx = x - 24;
                    const double dy = y - 47;
                    const int rx =
                        static_cast<int>(std::lround(dx * std::cos(angle) - dy * std::sin(angle)));
                    const int ry =
                        static_cast<int>(std::lround(dx * std::sin(angle) + dy * std::cos(angle)));
                    c.set(40 + rx, 78 + ry, ink);
                }
            }
            if (f == 3) burst(c, 60, 74, 4);
        });
}

// The fireball's r grows from 4 to 24, and frame f adds 10 * f sparks, so the first frame has none
// and the last has 40.
animation big_explosion() {
    return scene(
        5, 8, [](canvas& c) { sky_and_ground(c, black, dark_grey, brown, 64); },
        [](canvas& c, int f) {
            burst(c, 44, 52, 4 + f * 5);
            noise n(static_cast<std::uint32_t>(f + 70));
            for (int k = 0; k < 10 * f; ++k) c.set(n.below(side), n.below(64), yellow);
        });
}

// Suggests a turning dish by switching between a wide and a narrow ellipse. The half width w is 18
// in even frames and 8 in odd ones, and dir flips after two frames. Only the narrow views are
// shifted, to x = 46 and then x = 42, and the dark arm points the way dir does.
animation radar() {
    return scene(
        4, 4,
        [](canvas& c) {
            sky_and_ground(c, blue, light_blue, dark_grey, 62);
            c.rect(40, 40, 47, 62, light_grey);
        },
        [](canvas& c, int f) {
            const int w = (f % 2 == 0) ? 18 : 8;
            const int dir = f < 2 ? 1 : -1;
            c.ellipse(44 + (w < 10 ? dir * 2 : 0), 30, w, 10, light_grey);
            c.ellipse(44 + (w < 10 ? dir * 2 : 0), 30, w - 2, 7, white);
            c.line(44, 30, 44 + dir * (w - 4), 22, dark_grey);
        });
}

// Background is empty because the sky colours change halfway, so each frame repaints the whole
// picture.
animation sunrise() {
    return scene(
        4, 14, [](canvas&) {},
        [](canvas& c, int f) {
            sky_and_ground(c, f < 2 ? blue : light_blue, f < 2 ? magenta : yellow, green, 60);
            c.disc(44, 66 - f * 8, 10, yellow);
            // The land goes on again after the sun, which would otherwise show below the horizon:
            // in frame 0 the disc reaches from row 56 to row 76.
            c.rect(0, 60, side - 1, side - 1, green);
            for (int x = 0; x < side; ++x) {
                // The cast drops the fraction, so the hill tops lie between rows 53 and 59, above
                // the land's first row at 60.
                const int h = 56 + static_cast<int>(std::sin(x / 9.0) * 4);
                c.rect(x, h, x, 60, dark_grey);
            }
        });
}

// Each drop keeps its column, as that hash does not include f, and falls 9 rows a frame. The outer
// remainder brings it back at the top: a drop starting at row 80 is at row 1 in the next frame.
animation rain() {
    return scene(
        4, 6, [](canvas& c) { sky_and_ground(c, dark_grey, light_grey, green, 64); },
        [](canvas& c, int f) {
            for (int k = 0; k < 60; ++k) {
                const int x = static_cast<int>(hash(k, 1) % side);
                const int y =
                    static_cast<int>((hash(k, 2) % side + static_cast<unsigned>(f) * 9) % side);
                c.line(x, y, x - 1, y + 3, light_cyan);
            }
        });
}

// Sixteen windows keep their places, and hash(k, f) decides in each frame which of them are dark.
animation night_town() {
    return scene(
        4, 12,
        [](canvas& c) {
            c.fill(black);
            for (int k = 0; k < 7; ++k)
                c.rect(k * 13, 40 - (k % 3) * 8, k * 13 + 10, 87, dark_grey);
        },
        [](canvas& c, int f) {
            for (int k = 0; k < 16; ++k) {
                if ((hash(k, f) % 3) == 0) continue;
                // Picks one of the seven houses and one of three window columns in it, at 2, 5 or
                // 8 pixels from its left wall. A house is 11 pixels wide, so the two-pixel window
                // fits. Rows start at 48, below even the lowest roof at 40.
                const int x = static_cast<int>(hash(k, 5) % 7) * 13 + 2 +
                              static_cast<int>(hash(k, 6) % 3) * 3;
                const int y = 48 + static_cast<int>(hash(k, 7) % 8) * 4;
                c.rect(x, y, x + 1, y + 1, yellow);
            }
        });
}

// Adding k to the step number keeps neighbours out of step with each other.
animation parade() {
    return scene(
        4, 8, [](canvas& c) { sky_and_ground(c, light_blue, white, light_grey, 66); },
        [](canvas& c, int f) {
            for (int k = 0; k < 3; ++k) {
                draw_walker(c, 10 + k * 30 + f * 2, 82, 1, facing::east, (f + k) % 4,
                            walker_pose::walk, k % 2 == 0 ? heavy_walker : light_walker);
            }
        });
}

// Each cloud is two overlapping ellipses and drifts 4 pixels right per frame. The -10 lets the
// first one start partly outside the left edge.
animation clouds() {
    return scene(
        4, 14, [](canvas& c) { sky_and_ground(c, blue, light_blue, green, 72); },
        [](canvas& c, int f) {
            for (int k = 0; k < 3; ++k) {
                const int x = (k * 33 + f * 4) % 110 - 10;
                c.ellipse(x, 16 + k * 14, 12, 5, white);
                c.ellipse(x + 6, 14 + k * 14, 7, 4, white);
            }
        });
}

// The stars' places do not depend on f; only the choice between white and dark grey does, which
// makes them twinkle.
animation stars() {
    return scene(
        4, 10, [](canvas& c) { c.fill(black); },
        [](canvas& c, int f) {
            for (int k = 0; k < 40; ++k) {
                const bool bright = (hash(k, f) % 4) == 0;
                c.set(static_cast<int>(hash(k, 1) % side), static_cast<int>(hash(k, 2) % 70),
                      bright ? white : dark_grey);
            }
            c.rect(0, 74, side - 1, side - 1, dark_grey);
        });
}

// Odd houses are 6 pixels taller. Each roof uses the same shift as its walls, so both must change
// together; it overhangs the walls by 2 pixels on each side.
animation town_morning() {
    return scene(
        4, 10,
        [](canvas& c) {
            sky_and_ground(c, light_blue, white, green, 58);
            for (int k = 0; k < 5; ++k) {
                c.rect(4 + k * 17, 40 - (k % 2) * 6, 16 + k * 17, 64,
                       k % 2 == 0 ? red : light_grey);
                c.triangle(2 + k * 17, 40 - (k % 2) * 6, 18 + k * 17, 40 - (k % 2) * 6, 10 + k * 17,
                           32 - (k % 2) * 6, brown);
            }
            c.rect(0, 66, side - 1, 72, dark_grey);
            c.text(14, 76, "IRONVALE", 1, yellow);
        },
        [](canvas& c, int f) {
            c.line(70, 10, 70, 30, light_grey);
            for (int x = 71; x < 82; ++x) {
                // Rounding the sine gives -1, 0 or 1, so each column of the flag shifts by at most
                // one row, and f * 3 moves the wave along.
                const int wave = static_cast<int>(std::lround(std::sin((x + f * 3) * 0.7)));
                c.rect(x, 11 + wave, x, 16 + wave, red);
            }
        });
}

// The gear's size argument alternates between 30 and 29, while the yellow hand turns 0.4 radians a
// frame. In frame 3 it ends at (47, 52).
animation turning_gear() {
    return scene(
        4, 6, [](canvas& c) { c.fill(black); },
        [](canvas& c, int f) {
            draw_gear(c, 44, 44, 30 - (f % 2), 10, 10, dark_grey, light_grey);
            const double a = f * 0.4;
            c.line(44, 44, 44 + static_cast<int>(std::cos(a) * 9),
                   44 + static_cast<int>(std::sin(a) * 9), yellow);
        });
}

// Both leaves are painted over the black opening and draw back 5 pixels a frame.
animation gate_opening() {
    return scene(
        5, 10,
        [](canvas& c) {
            sky_and_ground(c, blue, light_blue, light_grey, 70);
            c.rect(8, 10, 79, 70, light_grey);
            for (int y = 10; y < 70; y += 6) c.line(8, y, 79, y, dark_grey);
            c.rect(24, 24, 63, 70, black);
        },
        [](canvas& c, int f) {
            const int open = f * 5;
            // In frame 4 open is 20, so the left leaf runs from 24 to 23. The canvas swaps such
            // corners, so a strip two pixels wide remains at columns 23 and 24, and likewise at 63
            // and 64 on the right.
            c.rect(24, 24, 43 - open, 70, brown);
            c.rect(44 + open, 24, 63, 70, brown);
            if (f == 4)
                draw_walker(c, 44, 70, 1, facing::south, 0, walker_pose::walk, heavy_walker);
        });
}

// The welding point switches between x = 30 and x = 54; the white dot is drawn last so that the
// sparks do not cover it.
animation welding() {
    return scene(
        4, 5,
        [](canvas& c) {
            hangar(c);
            draw_walker(c, 44, 80, 2, facing::south, 0, walker_pose::walk, light_walker);
        },
        [](canvas& c, int f) {
            noise n(static_cast<std::uint32_t>(f + 100));
            const int x = 30 + (f % 2) * 24;
            for (int k = 0; k < 8; ++k)
                c.line(x, 50, x + n.below(13) - 6, 50 + n.below(10), yellow);
            c.disc(x, 50, 1, white);
        });
}

// Neighbours take turns: with (f + k) even the yellow part is 10 pixels higher, so figures 0 and 2
// raise it in even frames, 1 and 3 in odd ones.
animation toast() {
    return scene(
        4, 9,
        [](canvas& c) {
            c.fill(brown);
            c.rect(0, 60, side - 1, side - 1, red);
        },
        [](canvas& c, int f) {
            for (int k = 0; k < 4; ++k) {
                const int x = 8 + k * 20;
                c.disc(x + 4, 38, 5, light_red);
                c.rect(x, 44, x + 8, 62, k % 2 == 0 ? green : blue);
                const int up = (f + k) % 2 == 0 ? 10 : 0;
                c.rect(x + 9, 34 - up, x + 11, 44 - up, yellow);
            }
        });
}

// Who jumps is drawn anew for each frame from seat, row and f, while the clothes depend on seat
// and row only, so nobody changes colour.
animation arena_crowd() {
    return scene(
        4, 7,
        [](canvas& c) {
            c.fill(dark_grey);
            c.rect(0, 56, side - 1, side - 1, brown);
        },
        [](canvas& c, int f) {
            for (int row = 0; row < 4; ++row) {
                for (int k = 0; k < 11; ++k) {
                    const int jump = (hash(k, row, f) % 3 == 0) ? 2 : 0;
                    const int x = 2 + k * 8;
                    const int y = 8 + row * 12 - jump;
                    c.disc(x + 3, y, 2, light_red);
                    c.rect(x + 1, y + 3, x + 5, y + 8,
                           (k + row) % 3 == 0 ? yellow : (k % 2 ? green : blue));
                }
            }
            draw_walker(c, 30 + f * 4, 84, 1, facing::east, f, walker_pose::walk, heavy_walker);
        });
}

// A white glint moves down one shelf per frame, following the same spacing of 18 rows as the
// background.
animation weapon_rack() {
    return scene(
        4, 9,
        [](canvas& c) {
            c.fill(brown);
            for (int k = 0; k < 4; ++k) {
                c.rect(10, 14 + k * 18, 78, 18 + k * 18, dark_grey);
                c.rect(12, 12 + k * 18, 18, 20 + k * 18, black);
            }
        },
        [](canvas& c, int f) {
            const int k = f % 4;
            c.line(20, 15 + k * 18, 76, 15 + k * 18, white);
        });
}

}  // namespace

// Builds the animation afresh at each call. Cases 1, 4 and 7 share one builder with other colours
// or beam. The last number, 21, has no case of its own: it falls to default, as does a number out
// of range.
animation make_animation(int n) {
    switch (n) {
        case 0:
            return walker_leaves_hangar();
        case 1:
            return walker_hit(heavy_walker, false);
        case 2:
            return crosshair();
        case 3:
            return cockpit_sparks();
        case 4:
            return walker_hit(light_walker, true);
        case 5:
            return toppling_walker();
        case 6:
            return big_explosion();
        case 7:
            return walker_hit(heavy_walker, true);
        case 8:
            return radar();
        case 9:
            return sunrise();
        case 10:
            return rain();
        case 11:
            return night_town();
        case 12:
            return parade();
        case 13:
            return clouds();
        case 14:
            return stars();
        case 15:
            return town_morning();
        case 16:
            return turning_gear();
        case 17:
            return gate_opening();
        case 18:
            return welding();
        case 19:
            return toast();
        case 20:
            return arena_crowd();
        default:
            return weapon_rack();
    }
}

}  // namespace sample_art
