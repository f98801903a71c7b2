#include "combat/animation.h"

#include <array>
#include <cstdio>

#include "combat/battle_units.h"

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
