// The shapes sheet: every one of the 376 shapes drawn into its place on the sheet, as the
// start-up cuts them (the engine's own table of places).
#include "assets/cmp_shapes.h"
#include "figures.h"
#include "pictures.h"

namespace sample_art {

using namespace colour;

namespace {

// Walkers (24 x 24). Frames 0-3 walk north, 4-7 east, 8-11 south, 12-15 west; the second design
// adds 16 firing south, 17 north, 18 east, 19 west; the first fires east with 120-121 and west
// with 122-123.
void walker_frame(canvas& c, int x, int y, int frame, bool second) {
    const walker_colours& k = second ? light_walker : heavy_walker;
    facing f = facing::north;
    int phase = 0;
    walker_pose pose = walker_pose::walk;
    bool flash = false;
    if (frame < 16) {
        f = static_cast<facing>(frame / 4);
        phase = frame % 4;
        // The second and fourth steps double as kicks.
        if (phase == 3) pose = walker_pose::kick;
    } else if (frame >= 120) {
        f = frame < 122 ? facing::east : facing::west;
        pose = walker_pose::fire;
        flash = frame % 2 == 1;
    } else {
        static constexpr facing firing[4] = {facing::south, facing::north, facing::east,
                                             facing::west};
        f = firing[frame - 16];
        pose = walker_pose::fire;
        flash = true;
    }
    draw_walker(c, x + 12, y + 23, 1, f, phase, pose, k, flash);
}

// People (8 x 8), frames 16-119 of a set: 16-19 walk south, 20-23 east, 24-27 north, 28-31 west,
// 32-35 aim (and the hit flashes) south, east, north, west, then twelve frames per weapon group
// from 36 (blades 36, pistol and rifle 48, machine gun and flamer 60, lasers 72, bows 84, rocket
// launchers 96, cudgel 108): south, east, north, west, three each.
void person_frame(canvas& c, int x, int y, int frame, u8 body) {
    static constexpr facing order[4] = {facing::south, facing::east, facing::north, facing::west};
    if (frame < 32) {
        draw_person(c, x, y, order[(frame - 16) / 4], frame % 4, body, false, false, 0);
    } else if (frame < 36) {
        draw_person(c, x, y, order[frame - 32], 0, body, true, false, 0);
    } else {
        const int group = (frame - 36) / 12;
        const int within = (frame - 36) % 12;
        draw_person(c, x, y, order[within / 3], 0, body, true, within % 3 != 0, group);
    }
}

void missile_frame(canvas& c, int x, int y, int frame) {
    // 26-29 east, 30-33 west, 34-37 north, 38-41 south; the flame flickers.
    const int dir = (frame - 26) / 4;
    const bool bright = frame % 2 == 0;
    const u8 flame = bright ? yellow : light_red;
    switch (dir) {
        case 0:
            c.rect(x + 2, y + 3, x + 6, y + 4, light_grey);
            c.set(x + 7, y + 3, red);
            c.rect(x, y + 3, x + 1, y + 4, flame);
            break;
        case 1:
            c.rect(x + 1, y + 3, x + 5, y + 4, light_grey);
            c.set(x, y + 4, red);
            c.rect(x + 6, y + 3, x + 7, y + 4, flame);
            break;
        case 2:
            c.rect(x + 3, y + 1, x + 4, y + 5, light_grey);
            c.set(x + 3, y, red);
            c.rect(x + 3, y + 6, x + 4, y + 7, flame);
            break;
        default:
            c.rect(x + 3, y + 2, x + 4, y + 6, light_grey);
            c.set(x + 4, y + 7, red);
            c.rect(x + 3, y, x + 4, y + 1, flame);
            break;
    }
}

void fire_frame(canvas& c, int x, int y, int variant) {
    // 16 x 14 flames on a dark scorch.
    c.ellipse(x + 8, y + 12, 7, 1, black);
    for (int k = 0; k < 5; ++k) {
        const int fx = x + 2 + k * 3;
        const int h = 5 + ((k + variant) % 3) * 3;
        c.triangle(fx - 2, y + 12, fx + 2, y + 12, fx + (variant ? 1 : -1), y + 12 - h, red);
        c.triangle(fx - 1, y + 12, fx + 1, y + 12, fx, y + 14 - h, yellow);
    }
}

void explosion_frame(canvas& c, int x, int y, int variant) {
    const int r = variant == 0 ? 4 : 5;
    c.ellipse(x + 8, y + 5, r + 3, r, red);
    c.ellipse(x + 8, y + 5, r + 1, r - 2, light_red);
    c.ellipse(x + 8, y + 5, r - 1, r - 3, yellow);
    if (variant == 1) c.disc(x + 8, y + 5, 1, white);
}

void draw_shape(canvas& c, int index, int x, int y) {
    if (index < 16 || (index >= 120 && index <= 123)) {
        walker_frame(c, x, y, index, false);
    } else if (index >= 146 && index <= 165) {
        walker_frame(c, x, y, index - 146, true);
    } else if (index >= 16 && index <= 119) {
        person_frame(c, x, y, index, green);  // companions and the men of the first set
    } else if (index >= 166 && index <= 269) {
        person_frame(c, x, y, index - 150, yellow);  // the hero
    } else if (index >= 270 && index <= 373) {
        person_frame(c, x, y, index - 254, red);  // enemy soldiers
    } else if (index == 124 || index == 125) {
        fire_frame(c, x, y, index - 124);
    } else if (index == 126) {  // the remains of a person
        c.rect(x + 1, y + 5, x + 6, y + 6, red);
        c.rect(x + 2, y + 4, x + 4, y + 4, dark_grey);
        c.set(x + 6, y + 4, light_red);
    } else if (index == 127) {  // a hole in a building
        c.ellipse(x + 4, y + 4, 3, 3, black);
        c.set(x + 1, y + 7, dark_grey);
        c.set(x + 6, y + 1, dark_grey);
    } else if (index == 128 || index == 129) {  // walker wrecks
        const walker_colours& k = index == 128 ? heavy_walker : light_walker;
        c.ellipse(x + 8, y + 12, 7, 3, black);
        c.rect(x + 3, y + 8, x + 11, y + 12, k.shade);
        c.line(x + 2, y + 6, x + 12, y + 11, k.body);
        c.line(x + 6, y + 3, x + 8, y + 10, k.outline);
        c.rect(x + 12, y + 9, x + 14, y + 10, k.accent);
    } else if (index >= 130 && index <= 145) {
        missile_frame(c, x, y, index - 104);
    } else if (index == 374 || index == 375) {
        explosion_frame(c, x, y, index - 374);
    }
}

}  // namespace

canvas shapes_picture() {
    canvas c(320, 200, clear);
    for (const shape_cut& cut : shape_sheet_cuts) {
        // Each shape is drawn on its own, so that nothing spills into its neighbours.
        canvas shape(cut.width * 8, cut.height, clear);
        draw_shape(shape, cut.index, 0, 0);
        for (int y = 0; y < shape.height; ++y) {
            for (int x = 0; x < shape.width; ++x)
                c.set(cut.col * 8 + x, cut.row + y, shape.get(x, y));
        }
    }
    return c;
}

}  // namespace sample_art
