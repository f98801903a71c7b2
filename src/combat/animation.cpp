#include "combat/animation.h"

#include <array>
#include <cstdio>

#include "combat/battle_units.h"
#include "world/exploration.h"

anim_state_record anim_states[anim_state_count];
void (*present_shot_hook)(int attacker, int target, int weapon_type, int hit);

namespace {

using walk_script = std::array<u8, 8>;
// Set the facing, then four frames over and over.
constexpr walk_script walk(u8 d, u8 a, u8 b, u8 c, u8 e) {
    return {anim_set_facing, d, a, b, c, e, anim_loop_back, 4};
}

// clang-format off
constexpr std::array<walk_script, 8> walker_walking = {
    walk(0, 0, 1, 2, 3),     walk(1, 4, 5, 6, 7),     walk(2, 6, 7, 4, 5),
    walk(3, 5, 6, 7, 4),     walk(4, 8, 9, 10, 11),   walk(5, 12, 13, 14, 15),
    walk(6, 15, 12, 13, 14), walk(7, 14, 15, 12, 13),
};
constexpr std::array<walk_script, 8> man_walking = {
    walk(0, 24, 25, 26, 27), walk(1, 20, 21, 22, 23), walk(2, 20, 21, 22, 23),
    walk(3, 20, 21, 22, 23), walk(4, 16, 17, 18, 19), walk(5, 28, 29, 30, 31),
    walk(6, 28, 29, 30, 31), walk(7, 28, 29, 30, 31),
};
// clang-format on

// The direction classes of the shot scripts: north, the east side, south, the west side.
constexpr int direction_class(int d) {
    d &= 7;
    return d == 0 ? 0 : d < 4 ? 1 : d == 4 ? 2 : 3;
}

using shot_script = std::array<u8, 8>;

// A man firing: the aiming frame, then three frames of his weapon group from its base frame B:
// north 34, B+6, B+7, B+8; east side 33, B+3, B+4, B+5; south 32, B, B+1, B+2; west side 35,
// B+9, B+10, B+11. The automatic weapons' group (B = 60) brings the weapon back down after the
// burst in the north and south scripts.
constexpr std::array<shot_script, 4> man_firing(u8 b, bool burst) {
    const auto f = [b](int k) { return static_cast<u8>(b + k); };
    if (burst) {
        return {{{34, f(6), f(7), f(8), f(7), f(6), anim_end, anim_end},
                 {33, f(3), f(4), f(5), anim_end, anim_end, anim_end, anim_end},
                 {32, f(0), f(1), f(2), f(1), f(0), anim_end, anim_end},
                 {35, f(9), f(10), f(11), anim_end, anim_end, anim_end, anim_end}}};
    }
    return {{{34, f(6), f(7), f(8), anim_end, anim_end, anim_end, anim_end},
             {33, f(3), f(4), f(5), anim_end, anim_end, anim_end, anim_end},
             {32, f(0), f(1), f(2), anim_end, anim_end, anim_end, anim_end},
             {35, f(9), f(10), f(11), anim_end, anim_end, anim_end, anim_end}}};
}

// The weapon groups of men and their first frames.
constexpr int group_blades = 0;   // Knife, Sword, VibroBlade: 36
constexpr int group_guns = 1;     // Pistol, Rifle: 48
constexpr int group_burst = 2;    // MachineGun, Flamer: 60
constexpr int group_lasers = 3;   // LaserPistl, LaserRifle: 72
constexpr int group_bows = 4;     // Shortbow, Longbow, Crossbow: 84
constexpr int group_rockets = 5;  // SR Missile, Inferno: 96
constexpr int group_cudgel = 6;   // Cudgel: 108
constexpr std::array<std::array<shot_script, 4>, 7> man_firing_scripts = {
    man_firing(36, false), man_firing(48, false), man_firing(60, true),   man_firing(72, false),
    man_firing(84, false), man_firing(96, false), man_firing(108, false),
};
// The group of each hand weapon type 0-14.
// clang-format off
constexpr std::array<int, 15> man_weapon_group = {
    group_cudgel,                                  // 0 Cudgel
    group_blades, group_blades, group_blades,      // 1-3 Knife, Sword, VibroBlade
    group_bows, group_bows, group_bows,            // 4-6 Shortbow, Longbow, Crossbow
    group_guns, group_guns,                        // 7-8 Pistol, Rifle
    group_burst,                                   // 9 MachineGun
    group_rockets, group_rockets,                  // 10-11 SR Missile, Inferno
    group_lasers, group_lasers,                    // 12-13 LaserPistl, LaserRifle
    group_burst,                                   // 14 Flamer
};

// Walkers by direction class (north, east side, south, west side); sprite set 0, then the others.
constexpr std::array<std::array<shot_script, 4>, 2> walker_firing_scripts = {{
    {{{0, 2, anim_end},   {120, 121, anim_end}, {8, 10, anim_end}, {122, 123, anim_end}}},
    {{{17, anim_end},     {6, 18, anim_end},    {16, anim_end},    {13, 19, anim_end}}},
}};
constexpr std::array<std::array<shot_script, 4>, 2> walker_kick_scripts = {{
    {{{2, 3, anim_end},   {6, 7, anim_end},     {10, 11, anim_end}, {14, 15, anim_end}}},
    {{{17, 3, anim_end},  {5, 6, anim_end},     {16, 9, anim_end},  {13, 14, anim_end}}},
}};

constexpr shot_script hit_frames = {32, 33, 34, 35, anim_loop_back, 4};

// Missile frames by direction class, each six frames over and over.
constexpr std::array<shot_script, 4> missile_scripts = {{
    {34, 35, 36, 37, 36, 35, anim_loop_back, 6},
    {26, 27, 28, 29, 28, 27, anim_loop_back, 6},
    {38, 39, 40, 41, 40, 39, anim_loop_back, 6},
    {30, 31, 32, 33, 32, 31, anim_loop_back, 6},
}};
// clang-format on

constexpr shot_script explosion_frames = {124, 125, 124, anim_end};

// No script is longer than this; a damaged loop-back cannot spin forever.
constexpr int max_script_bytes = 256;

}  // namespace

void start_animation(int state, const u8* script) {
    if (state < 0 || state >= anim_state_count) return;
    anim_state_record& a = anim_states[state];
    a.script = script;
    a.position = 0;
}

u8 advance_animation(int state) {
    if (state < 0 || state >= anim_state_count) return 0;
    anim_state_record& a = anim_states[state];
    if (a.script == nullptr) {
        return state < battle_unit_count ? battle_units[state].anim_frame : a.last_frame;
    }
    for (int guard = 0; guard < max_script_bytes; ++guard) {
        const u8 b = a.script[a.position];
        if (b == anim_end) return a.last_frame;  // stays on the end mark
        if (b == anim_set_facing) {
            if (state < battle_unit_count) battle_units[state].facing = a.script[a.position + 1];
            a.position = static_cast<u16>(a.position + 2);
        } else if (b == anim_loop_back) {
            const u8 n = a.script[a.position + 1];
            if (n == 0 || n > a.position) break;
            a.position = static_cast<u16>(a.position - n);
        } else {
            a.last_frame = b;
            a.position = static_cast<u16>(a.position + 1);
            return b;
        }
    }
    std::fprintf(stderr, "animation %d: script loops without a frame; stopped\n", state);
    a.script = nullptr;
    return a.last_frame;
}

int animation_finished(int state) {
    if (state < 0 || state >= anim_state_count) return 1;
    const anim_state_record& a = anim_states[state];
    return a.script == nullptr || a.script[a.position] == anim_end ? 1 : 0;
}

const u8* walking_script(int unit, int direction) {
    const int d = direction & 7;
    return is_walker_unit(unit) ? walker_walking[d].data() : man_walking[d].data();
}

void walk_party_figures(s16 key) {
    // The eight direction keys, north first and clockwise.
    constexpr s16 direction_keys[8] = {-72, -73, -77, -81, -80, -79, -75, -71};
    int d = 0;
    while (d < 8 && direction_keys[d] != key) ++d;
    if (d == 8) return;
    // The figures on the map are those the party has now (a recruit may have joined since the
    // view was last drawn).
    stand_party_figures();
    for (int unit = 0; unit < unit_enemy_walkers; ++unit) {
        battle_unit& u = battle_units[unit];
        if (u.present == 0) continue;
        // As in the fight phase's steps: a turn starts the walking script of the new direction
        // (which sets the facing), then the figure takes the next frame. The script is also
        // started when another one (a shot's, or none) is playing in the same facing. Frames
        // advance once per direction key, however many steps the movement rate makes of it and
        // whether or not the step was taken: the figures turn to the key and walk on the spot
        // before a wall. The heading, which the battles' path steps use, is the battles' own.
        const u8* script = walking_script(unit, d);
        if (u.facing != d || anim_states[unit].script != script) start_animation(unit, script);
        u.anim_frame = advance_animation(unit);
    }
}

const u8* man_firing_script(int weapon_type, int direction) {
    // Mended [man-weapon-frames]: a man can only hold the hand weapons 0-14; any other type from a
    // damaged record fires with the blades' frames.
    const int group = weapon_type >= 0 && weapon_type < static_cast<int>(man_weapon_group.size())
                          ? man_weapon_group[static_cast<std::size_t>(weapon_type)]
                          : group_blades;
    return man_firing_scripts[static_cast<std::size_t>(group)]
                             [static_cast<std::size_t>(direction_class(direction))]
                                 .data();
}

const u8* walker_firing_script(u8 sprite_set, int direction) {
    return walker_firing_scripts[sprite_set == 0 ? 0 : 1]
                                [static_cast<std::size_t>(direction_class(direction))]
                                    .data();
}

const u8* walker_kick_script(u8 sprite_set, int direction) {
    return walker_kick_scripts[sprite_set == 0 ? 0 : 1]
                              [static_cast<std::size_t>(direction_class(direction))]
                                  .data();
}

const u8* hit_script() {
    return hit_frames.data();
}

const u8* missile_script(int direction) {
    return missile_scripts[static_cast<std::size_t>(direction_class(direction))].data();
}

const u8* explosion_script() {
    return explosion_frames.data();
}
