// The building script interpreter on arbitrary bytes: random instructions, jump tables and texts,
// with keys for every question, menu and key wait taken from the input (once they run out, the
// demo's ending: 'P', then 'N' and Enter in turn). A screen that no such key leaves (the roster's
// seat assignment answers Enter with its first member for ever) is ended after twenty seconds of
// game time through the recovery point, as closing the window would end it. The script lies in a
// block of exactly its size, so any read past it is caught. Checked afterwards: nothing outside the
// screen's segment was drawn, and the game's record changed only in its flags and its cash (unless
// an action or a recruit ran, which may change anything). Game time is measured too: a script that
// runs no action and no recruit never goes longer without a key being read than the interpreter's
// bound (five seconds here) and the one instruction that crossed it (a PAUSE's 50 ticks; in the
// demo ANIM plays nothing and the sound is off).
//
// Input: byte 0 the number of keys k (0-63), then k keys; then 8 bytes for flags 0-7 (the values
// SWITCH_FLAG and the conditions see), 4 bytes of cash, one byte for the building number that
// names the script in messages; the rest is the script.
//
// Damaged scripts each write a line on standard error: run with -close_fd_mask=2, which keeps
// libFuzzer's and the sanitizers' reports.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "buildings/scripts.h"
#include "fuzz_world.h"
#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/sounds.h"

namespace {
constexpr u8 outside_marker = 0xA5;
// The screen's segment ends where the next page (the tiles') begins. The 8,384 bytes between the
// screen's 8,000 and that page belong to no page: a menu bar or box on the bottom text row that
// runs past the right edge spills a few bytes there, on the EGA as here.
constexpr std::size_t outside_first = page_base(seg_a400);

void mark_outside_screen() {
    for (auto& plane : video_planes)
        std::memset(plane + outside_first, outside_marker, plane_size - outside_first);
}

constexpr u64 second_ns = 1000ull * 1000 * 1000;
constexpr u64 run_budget_ns = 20 * second_ns;
constexpr u64 quiet_limit_ns = 5 * second_ns;
// The longest instruction of a script without actions: a PAUSE of 50 ticks, with room to spare.
constexpr u64 longest_instruction_ns = 2 * second_ns;
u64 run_start_ns = 0;
u64 run_deadline_ns = 0;
u64 longest_quiet_ns = 0;
const u8* run_script = nullptr;
u16 run_length = 0;

void end_long_runs(u64 now_ns) {
    const u64 quiet_since = std::max(run_start_ns, last_key_read_ns);
    if (reading_key == 0 && now_ns > quiet_since)
        longest_quiet_ns = std::max(longest_quiet_ns, now_ns - quiet_since);
    if (now_ns <= run_deadline_ns || !recovery_armed) return;
    run_deadline_ns = UINT64_MAX;
    jump_to_recovery();
}

void run_script_entry() {
    run_building_script(run_script, run_length);
}

void check_outside_screen() {
    static const std::vector<u8> expected(plane_size - outside_first, outside_marker);
    for (auto& plane : video_planes) {
        if (std::memcmp(plane + outside_first, expected.data(), expected.size()) != 0) std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world::enter_world_directory();
    mark_outside_screen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::size_t keys = std::min<std::size_t>(data[0] & 63, size - 1);
    std::size_t at = 1 + keys;
    if (size < at + 13) return 0;

    std::memset(&game_state, 0, sizeof game_state);
    for (character& c : game_state.party) c.name = static_cast<s8>(0xFF);
    game_state.party[0].name = 0;
    game_state.party[2].name = 3;
    game_state.party[2].skill[2] = 3;
    std::memcpy(game_state.flags, data + at, 8);
    at += 8;
    std::memcpy(&game_state.cash, data + at, 4);
    at += 4;
    current_building = static_cast<u16>(data[at] % building_count);
    at += 1;
    text_windows = initial_text_windows;
    current_window = {initial_text_windows[0], -1};
    menu_table = initial_menu_table;
    random_state = {4, 3, 2};
    sound_on = 0;
    stats_picture_cached = 0;
    script_step_limit = 200;
    script_run_limit = 500;
    script_quiet_limit_ns = quiet_limit_ns;
    fuzz_world::play_keys(data + 1, keys);

    const std::size_t length = std::min<std::size_t>(size - at, script_unscrambled_size);
    const std::unique_ptr<u8[]> script(new u8[length == 0 ? 1 : length]);
    if (length != 0) std::memcpy(script.get(), data + at, length);
    const bool may_change_anything = std::any_of(script.get(), script.get() + length,
                                                 [](u8 b) { return b == 0xF5 || b == 0xE9; });

    const game_state_record before = game_state;
    run_script = script.get();
    run_length = static_cast<u16>(length);
    run_start_ns = clock_now_ns();
    run_deadline_ns = run_start_ns + run_budget_ns;
    longest_quiet_ns = 0;
    reading_key = 0;
    clock_set_advance_hook(end_long_runs);
    run_with_recovery(run_script_entry);
    clock_set_advance_hook(nullptr);

    check_outside_screen();
    if (!may_change_anything && longest_quiet_ns > quiet_limit_ns + longest_instruction_ns) {
        std::abort();
    }
    if (!may_change_anything) {
        game_state_record after = game_state;
        std::memcpy(after.flags, before.flags, sizeof after.flags);
        after.cash = before.cash;
        if (std::memcmp(&after, &before, sizeof after) != 0) std::abort();
    }
    return 0;
}
