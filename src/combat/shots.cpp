// The shots on screen: the attacker's firing or kicking animation with the target's hit frames,
// the weapon's sounds, beams and missiles across the view, the explosion on the target and the
// cut-scene that may follow.
#include "combat/shots.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "assets/cmp.h"
#include "combat/animation.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/fight.h"
#include "combat/tables.h"
#include "combat/unit_steps.h"
#include "platform/ega.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

// Sound effects of the weapon types when they fire (0: none at launch). Lasers and walker energy
// weapons are heard at the end of their beam instead.
// clang-format off
constexpr std::array<u8, weapon_type_count> launch_sound = {
    13, 13, 13,           // 0-2 Cudgel, Knife, Sword
    5,                    // 3 VibroBlade
    11, 11, 11,           // 4-6 bows
    6, 6,                 // 7-8 Pistol, Rifle
    3,                    // 9 MachineGun
    1, 1,                 // 10-11 SR Missile, Inferno
    0, 0, 0,              // 12-14 LaserPistl, LaserRifle, Flamer
    0, 0, 0, 0,           // 15-18 lasers and PPC
    3, 3, 3, 3, 3,        // 19-23 autocannons, MachineGun
    0,                    // 24 Flamer
    1, 1, 1, 1, 1, 1, 1,  // 25-31 missile launchers
    0,                    // 32 Kick
};

// Where a beam leaves the attacker's cell, by attack direction 0-7.
constexpr std::array<int, 8> man_beam_x = {5, 7, 7, 7, 2, 0, 0, 0};
constexpr std::array<int, 8> man_beam_y = {3, 3, 3, 3, 4, 4, 4, 4};
constexpr std::array<int, 8> walker_beam_x = {2, 16, 16, 16, 2, -9, -9, -9};        // set 0
constexpr std::array<int, 8> walker_beam_y = {-15, -10, -10, -10, -5, -10, -10, -10};  // set 0
constexpr std::array<int, 8> other_beam_x = {-4, 16, 16, 16, 8, -9, -9, -9};
constexpr std::array<int, 8> other_beam_y = {-6, -10, -10, -10, -8, -10, -10, -10};
// clang-format on
constexpr int beam_end_offset = 3;

// Sounds of the end of a beam and of a hit.
constexpr u16 sound_laser_beam = 9;
constexpr u16 sound_energy_beam = 2;
constexpr u16 sound_hit = 4;

// Cut-scenes offered after a hit.
constexpr int cut_scene_heavy_beam = 7;
constexpr int cut_scene_beam = 4;
constexpr int cut_scene_hero_hit = 3;
constexpr int cut_scene_rocket = 1;

// A missile moves this many points of its line between two drawings.
constexpr int missile_step = 4;

bool is_hand_rocket(int type) {
    return type == 10 || type == 11;
}
bool is_walker_missile(int type) {
    return type >= 25 && type <= 31;
}
bool is_hand_laser(int type) {
    return type == 12 || type == 13;
}
bool is_energy_weapon(int type) {
    return type >= 15 && type <= 18;
}

// The values the drawing of the battlefield sets on every unit.
struct drawn_values {
    u8 in_view;
    s16 screen_x;
    s16 screen_y;
    u8 terrain;
    u8 terrain_above;
    u8 odd_row;
    u8 cover;
};

// What the presentation changes only for its pictures, and puts back.
struct kept_state {
    u16 x;
    u16 y;
    u16 origin_tile;
    u8 terrain[24 * 24];
    u8 mark_icons[64];
    drawn_values units[battle_unit_count];
};

void keep(kept_state& k) {
    k.x = party_x;
    k.y = party_y;
    k.origin_tile = view_origin_tile;
    std::memcpy(k.terrain, view_terrain, sizeof k.terrain);
    std::memcpy(k.mark_icons, game_state.map_change_log.icon, sizeof k.mark_icons);
    for (int n = 0; n < battle_unit_count; ++n) {
        const battle_unit& u = battle_units[n];
        k.units[n] = {u.in_view,       u.screen_x, u.screen_y, u.terrain,
                      u.terrain_above, u.odd_row,  u.cover};
    }
}

void put_back(const kept_state& k) {
    party_x = k.x;
    party_y = k.y;
    view_origin_tile = k.origin_tile;
    std::memcpy(view_terrain, k.terrain, sizeof k.terrain);
    // Fires blink on every drawing; the drawings of a shot leave them as they were.
    std::memcpy(game_state.map_change_log.icon, k.mark_icons, sizeof k.mark_icons);
    for (int n = 0; n < battle_unit_count; ++n) {
        battle_unit& u = battle_units[n];
        const drawn_values& d = k.units[n];
        u.in_view = d.in_view;
        u.screen_x = d.screen_x;
        u.screen_y = d.screen_y;
        u.terrain = d.terrain;
        u.terrain_above = d.terrain_above;
        u.odd_row = d.odd_row;
        u.cover = d.cover;
    }
    // The generator is not put back: a cut-scene's outtake chance stays drawn, and the fight's
    // later dice follow from it.
}

// The view centred on the hero, from the tiles kept when the step's battlefield was drawn.
void enter_hero_view() {
    const battle_unit& hero = battle_units[hero_unit()];
    party_x = hero.x;
    party_y = hero.y;
    update_view_origin();
    std::memcpy(view_terrain, hero_view_terrain, sizeof hero_view_terrain);
}

// The pixel of a unit's cell in the hero-centred view, also for units outside it.
void cell_pixel(int unit, int& x, int& y) {
    const battle_unit& u = battle_units[unit];
    x = 8 * (26 + linear_x(u.x) - linear_x(party_x));
    y = 8 * (12 + linear_y(u.y) - linear_y(party_y));
}

// The points of a line from (x0, y0) to (x1, y1), both ends included: the major axis advances at
// every point, the minor one when the running error, starting at half the major length, drops
// below 0. visit(i, x, y) is called for point i.
template <typename Visit>
void walk_line(int x0, int y0, int x1, int y1, Visit visit) {
    const int dx = std::abs(x1 - x0);
    const int dy = std::abs(y1 - y0);
    const int sx = x1 < x0 ? -1 : 1;
    const int sy = y1 < y0 ? -1 : 1;
    const bool x_major = dx >= dy;
    const int major = x_major ? dx : dy;
    const int minor = x_major ? dy : dx;
    int error = major / 2;
    int x = x0;
    int y = y0;
    visit(0, x, y);
    for (int i = 1; i <= major; ++i) {
        if (x_major) {
            x += sx;
        } else {
            y += sy;
        }
        error -= minor;
        if (error < 0) {
            if (x_major) {
                y += sy;
            } else {
                x += sx;
            }
            error += major;
        }
        visit(i, x, y);
    }
}

void draw_battle_shape(int number, int x, int y) {
    if (number < 0 || number >= shape_count || shape_table[number] == nullptr) return;
    draw_shape(seg_ac00, 0, shape_table[number], static_cast<s16>(x), static_cast<s16>(y));
}

// Puts the drawn view on the screen at once (no pacing), as the explosion's frames are shown.
void show_view_at_once() {
    copy_page_rect(seg_ac00, 0, seg_a000, 0, 13, 0, 27, 200);
    poll_quit();
    present_frame(true);
}

// Step 1: the attacker's animation, with the target's hit frames, frame by frame until the
// attacker's script ends.
void animate_attacker(int attacker, int target, int type, int direction, bool target_hit) {
    battle_unit& a = battle_units[attacker];
    battle_unit& t = battle_units[target];
    const u8* script = nullptr;
    if (!is_walker_unit(attacker)) {
        script = man_firing_script(type, direction);
    } else if (type == weapon_kick) {
        script = walker_kick_script(a.sprite_set, direction);
    } else {
        script = walker_firing_script(a.sprite_set, direction);
    }
    start_animation(attacker, script);
    if (target_hit) start_animation(target, hit_script());
    while (animation_finished(attacker) == 0) {
        a.anim_frame = advance_animation(attacker);
        if (target_hit) t.anim_frame = advance_animation(target);
        draw_battlefield();
        show_map_view();
        if (a.in_view != 0) wait_ticks(shot_frame_ticks);
    }
}

// Step 3: a beam of single pixels on the screen page, only inside the view's columns.
void draw_beam(int x0, int y0, int x1, int y1, u8 colour) {
    walk_line(x0, y0, x1, y1, [colour](int, int x, int y) {
        if (x < shot_view_first_x || x > shot_view_last_x || y < 0 || y >= 200) return;
        draw_vertical_run(static_cast<u16>(x), static_cast<s16>(y), static_cast<s16>(y), colour);
    });
    // Faithful [beam-without-frame]: the beam is drawn straight onto the screen and is seen while
    // its sound plays (the sound's wait presents the screen); it costs no frame of its own.
}

// Step 3: the missile picture along the line, the view redrawn at each step.
void fly_missile(int target, int direction, int x0, int y0, int x1, int y1) {
    start_animation(anim_state_missile, missile_script(direction));
    const int major = std::abs(x1 - x0) > std::abs(y1 - y0) ? std::abs(x1 - x0) : std::abs(y1 - y0);
    walk_line(x0, y0, x1, y1, [&](int i, int x, int y) {
        if (i % missile_step != 0 || i == major) return;
        const u8 frame = advance_animation(anim_state_missile);
        draw_battlefield();
        // Toward a target outside the view the missile is seen only over the view's columns.
        if (battle_units[target].in_view != 0 ||
            (x >= shot_view_first_x && x <= shot_view_last_x)) {
            draw_battle_shape(missile_shape_base + frame, x, y);
        }
        show_map_view();
    });
}

// Step 4: the explosion on the target's cell, each frame over the redrawn view.
void explode(int x, int y) {
    start_animation(anim_state_missile, explosion_script());
    while (animation_finished(anim_state_missile) == 0) {
        const u8 frame = advance_animation(anim_state_missile);
        draw_battlefield();
        draw_battle_shape(explosion_shape_base + frame, x, y);
        show_view_at_once();
        wait_ticks(shot_frame_ticks);
    }
}

// The cut-scene after a hit, 0 for none.
int cut_scene(int attacker, int target, int type) {
    const battle_unit& a = battle_units[attacker];
    if (is_energy_weapon(type)) {
        if (is_party_unit(attacker))
            return a.sprite_set != 0 ? cut_scene_heavy_beam : cut_scene_beam;
        if (a.sprite_set != 0 && target == 0) return cut_scene_hero_hit;
        return 0;
    }
    if (is_hand_rocket(type) && is_walker_unit(target)) return cut_scene_rocket;
    return 0;
}

}  // namespace

void present_shot(int attacker, int target, int weapon_type, int hit) {
    if (attacker < 0 || attacker >= battle_unit_count || target < 0 ||
        target >= battle_unit_count || weapon_type < 0 || weapon_type >= weapon_type_count) {
        return;
    }
    if (!unit_has_position(attacker) || !unit_has_position(target)) return;
    battle_unit& a = battle_units[attacker];
    battle_unit& t = battle_units[target];
    const int hero = hero_unit();
    if (hero < 0 || hero >= battle_unit_count || !unit_has_position(hero)) return;

    kept_state kept;
    keep(kept);
    const u8 attacker_frame = a.anim_frame;
    const anim_state_record target_animation = anim_states[target];
    const u8 target_frame = t.anim_frame;
    const u8 way = direction_to(a.x, a.y, t.x, t.y);
    const int direction = way == 255 ? 0 : way & 7;
    enter_hero_view();

    // 1. The attacker's animation; a hit target shows its hit frames, except under missiles.
    if (a.facing != 255) saved_facing[attacker] = a.facing;
    const bool target_hit =
        hit != 0 && !is_hand_rocket(weapon_type) && !is_walker_missile(weapon_type);
    animate_attacker(attacker, target, weapon_type, direction, target_hit);

    // 2. The weapon is heard.
    const u8 launch = launch_sound[static_cast<std::size_t>(weapon_type)];
    if (launch != 0) sound_effect(launch);

    // 3. Beams and missiles from the attacker's cell to the target's (a walker's 8 pixels
    // higher), when one end is in the view and the ends are more than a cell apart.
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    cell_pixel(attacker, x0, y0);
    cell_pixel(target, x1, y1);
    if (is_walker_unit(target)) y1 -= 8;
    const bool drawn =
        (a.in_view != 0 || t.in_view != 0) && (std::abs(x1 - x0) > 8 || std::abs(y1 - y0) > 8);
    const bool hand_laser = is_hand_laser(weapon_type);
    if (hand_laser || is_energy_weapon(weapon_type)) {
        if (drawn) {
            int ox = 0;
            int oy = 0;
            if (!is_walker_unit(attacker)) {
                ox = man_beam_x[static_cast<std::size_t>(direction)];
                oy = man_beam_y[static_cast<std::size_t>(direction)];
            } else if (a.sprite_set == 0) {
                ox = walker_beam_x[static_cast<std::size_t>(direction)];
                oy = walker_beam_y[static_cast<std::size_t>(direction)];
            } else {
                ox = other_beam_x[static_cast<std::size_t>(direction)];
                oy = other_beam_y[static_cast<std::size_t>(direction)];
            }
            const bool party = is_party_unit(attacker);
            const u8 colour = hand_laser
                                  ? (party ? beam_colour_party_laser : beam_colour_enemy_laser)
                                  : (party ? beam_colour_party_energy : beam_colour_enemy_energy);
            draw_beam(x0 + ox, y0 + oy, x1 + beam_end_offset, y1 + beam_end_offset, colour);
        }
        // The beam is heard also where two neighbours stand too close for it to be drawn.
        sound_effect(hand_laser ? sound_laser_beam : sound_energy_beam);
    } else if ((is_hand_rocket(weapon_type) || is_walker_missile(weapon_type)) && drawn) {
        fly_missile(target, direction, x0, y0, x1, y1);
    }

    // 4. The hit: its sound, the explosion and the cut-scene; a miss clears the view again.
    if (hit != 0) {
        sound_effect(sound_hit);
        if (weapon_type > 6 && t.in_view != 0) {
            explode(x1, y1);
            const int scene = cut_scene(attacker, target, weapon_type);
            if (scene != 0) play_animation(scene, 0);
        }
    } else {
        draw_battlefield();
        show_map_view();
    }
    if (is_walker_unit(attacker)) a.anim_frame = attacker_frame;
    // Mended [hit-frames-end]: the target leaves its hit frames and goes on with the script it had,
    // so a walker is not left standing as a man's picture and a man walks on with his walking
    // frames.
    if (target_hit) {
        anim_states[target] = target_animation;
        t.anim_frame = target_frame;
    }
    put_back(kept);
}

void install_shot_hooks() {
    present_shot_hook = present_shot;
}
