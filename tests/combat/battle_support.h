// Helpers for tests of whole battles on the sample world: a party made to order, enemies set up the
// way missions set them up before a battle, the random generator as the game describes it (for
// expected draws), and a driver that answers the battle's questions when the screen shows them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/tables.h"
#include "flow/sample_game.h"
#include "platform/clock.h"
#include "platform/recovery.h"
#include "platform/video.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace battle_support {

// The random generator as the game describes it: three state bytes, a feedback bit into A.
struct reference_random {
    u8 a = 4, b = 3, c = 2;
    reference_random() = default;
    explicit reference_random(const random_generator_state& s) : a(s.a), b(s.b), c(s.c) {}
    u8 next() {
        const int feedback = 1 ^ ((b >> 7) & 1) ^ ((a >> 2) & 1) ^ (a & 1);
        const auto b2 = static_cast<u8>((b << 1) | (c >> 7));
        const auto c2 = static_cast<u8>((c << 1) | ((a >> 1) & 1));
        const auto a2 = static_cast<u8>((a >> 1) | (feedback << 7));
        a = a2;
        b = b2;
        c = c2;
        return static_cast<u8>(a ^ b);
    }
    // A six-sided die: the low three bits, drawn again above 5.
    int die() {
        for (;;) {
            const int v = next() & 7;
            if (v <= 5) return v + 1;
        }
    }
    int two_dice() {
        const int first = die();
        return first + die();
    }
    random_generator_state state() const { return {a, b, c}; }
};

// Party slots, walkers and foes all empty; the battle values as at program start.
inline void empty_records() {
    for (character& c : game_state.party) {
        c = character{};
        c.name = static_cast<s8>(0xFF);
    }
    for (character& c : game_state.foes) {
        c = character{};
        c.name = static_cast<s8>(0xFF);
    }
    for (walker& w : game_state.walkers) {
        w = walker{};
        w.name[0] = 0xFF;
    }
    std::memset(game_state.flags + 30, 0, 10);
}

inline void make_member(int slot, int name, s8 seat) {
    character& c = game_state.party[slot];
    c = character{};
    c.name = static_cast<s8>(name);
    c.body = 10;
    c.dexterity = 10;
    c.charisma = 8;
    for (s8& s : c.skill) s = 2;
    c.weapon = 8;  // Rifle
    c.seat = seat;
    c.health = 100;
}

// A walker of model m in party slot `slot`, piloted by party member `pilot`.
inline void make_walker(int slot, int model, int pilot, int rider = 0xFF) {
    copy_walker_model(slot, model);
    walker& w = game_state.walkers[slot];
    w.pilot = static_cast<u8>(pilot);
    w.rider = static_cast<u8>(rider);
    battle_units[slot].sprite_set = model != 0 ? 146 : 0;
}

// Foe slot `slot` as a soldier on foot: body 7, health 70, weapon 7.
inline void make_foot_soldier(int slot) {
    character& f = game_state.foes[slot];
    f = character{};
    f.name = 0;
    f.seat = 8;
    f.body = 7;
    f.health = 70;
    f.weapon = 7;
}

// The enemy side as a mission sets it up: positions of the town's figures kept, every unit
// cleared, walkers of one model with pilots in the first foe slots, men after them, each at the
// base position plus its formation offset; the party's walker unit 0 (or the hero on foot) is
// present.
inline void place_enemies_like_a_mission(int walkers, int model, int men, u16 base_x, u16 base_y,
                                         bool hero_on_foot) {
    constexpr int offset_x[16] = {0, 4, 0, 4, 0, 1, 2, 0, 1, 2, 0, 1, 0, 0, 4, 4};
    constexpr int offset_y[16] = {0, 0, 4, 4, 1, 1, 1, 2, 2, 2, 3, 3, 0, 1, 3, 5};
    for (int k = 0; k < 8; ++k) {
        game_state.pedestrians(k).x = battle_units[unit_enemy_on_foot + k].x;
        game_state.pedestrians(k).y = battle_units[unit_enemy_on_foot + k].y;
    }
    for (int w = 4; w < 8; ++w) game_state.walkers[w].name[0] = 0xFF;
    for (character& f : game_state.foes) f.name = static_cast<s8>(0xFF);
    for (battle_unit& u : battle_units) {
        u.present = 0;
        u.destroyed = 0;
        u.x = 0xFFFF;
        u.y = 0xFFFF;
    }
    battle_units[hero_on_foot ? unit_party_on_foot : 0].present = 1;
    int slot = 0;
    for (int i = 0; i < walkers; ++i, ++slot) {
        character& pilot = game_state.foes[slot];
        pilot = character{};
        pilot.name = 0;
        pilot.seat = static_cast<s8>(4 + i);
        copy_walker_model(4 + i, model);
        battle_unit& u = battle_units[12 + i];
        u.sprite_set = model != 0 ? 146 : 0;
        u.anim_frame = 12;
        u.facing = 6;
        u.heading = 6;
        u.present = 1;
        u.x = base_x;
        u.y = base_y;
        move_position_by(u.x, u.y, offset_x[i], offset_y[i]);
    }
    for (int i = 0; i < men && slot < 8; ++i, ++slot) {
        make_foot_soldier(slot);
        battle_unit& u = battle_units[unit_enemy_on_foot + slot];
        u.sprite_set = 254;
        u.anim_frame = 28;
        u.facing = 6;
        u.heading = 6;
        u.present = 1;
        u.x = base_x;
        u.y = base_y;
        move_position_by(u.x, u.y, offset_x[slot + 8], offset_y[slot + 8]);
    }
}

// The words of a window's area on the screen: 4 (the unit panel), 3 (the menu panel), 7 (the
// message window), 6 (the right column).
inline std::string window_words(int w) {
    const text_window& t = initial_text_windows[static_cast<std::size_t>(w)];
    return area_words(t.left, t.top, t.top + t.height - 1, t.width);
}

inline bool shows(int w, const std::string& text) {
    return window_words(w).find(text) != std::string::npos;
}

// A player who lets the computer fight: 'y' to "fight for you?", Enter to "Combat messages:" and
// 'n' to "combat graphics:" (`answered` counts them), then Enter at every prompt of the battle's
// end, noting what window 1 said at each in `said`. True when it pressed a key.
inline bool answer_computer_fought_battle(int& answered, std::vector<std::string>& said) {
    const char* questions[3] = {"fight for you?", "Combat messages:", "combat graphics:"};
    const char answers[3] = {'y', '\r', 'n'};
    if (answered < 3) {
        if (!shows(3, questions[answered])) return false;
        inject_char(answers[answered++]);
        return true;
    }
    const bool prompt = shows(1, "Press a key.") || shows(7, "Press a key.") ||
                        shows(7, "You return") || shows(1, "in exchange for a") ||
                        shows(1, "Scrip in cash.") || shows(1, "confiscate");
    if (!prompt) return false;
    said.push_back(window_words(1));
    inject_char('\r');
    return true;
}

// Runs an entry under the recovery point while the script acts on the screen once a tick.
class scripted_run {
  public:
    explicit scripted_run(std::vector<script_step> steps) : script_(std::move(steps)) {}
    int run(void (*entry)()) {
        current_ = this;
        start_ = clock_now_ns();
        last_tick_ = 0;
        clock_set_advance_hook(on_advance);
        const int result = run_with_recovery(entry);
        clock_set_advance_hook(nullptr);
        current_ = nullptr;
        return result;
    }
    std::size_t done() const { return script_.done(); }
    u32 ticks() const { return last_tick_; }

  private:
    static void on_advance(u64 now) {
        scripted_run* self = current_;
        if (self == nullptr) return;
        const u32 tick = static_cast<u32>((now - self->start_) / frame_period_ns);
        while (self->last_tick_ < tick) {
            ++self->last_tick_;
            self->script_(self->last_tick_);
        }
    }
    static inline scripted_run* current_ = nullptr;
    test_script script_;
    u64 start_ = 0;
    u32 last_tick_ = 0;
};

// Runs an entry under the recovery point while the steps act on the screen once a tick. A run
// that still waits after `limit` ticks (a screen the test did not expect) is ended by a close
// request, so a wrong expectation fails instead of waiting forever.
class guarded_run {
  public:
    static int run(void (*entry)(), test_script& script, u32 limit = 30000) {
        script_ = &script;
        start_ = clock_now_ns();
        last_tick_ = 0;
        quit_sent_ = false;
        limit_ = limit;
        clock_set_advance_hook(on_advance);
        const int result = run_with_recovery(entry);
        clock_set_advance_hook(nullptr);
        script_ = nullptr;
        return result;
    }

  private:
    static void on_advance(u64 now) {
        if (script_ == nullptr) return;
        const u32 tick = static_cast<u32>((now - start_) / frame_period_ns);
        while (last_tick_ < tick) {
            ++last_tick_;
            (*script_)(last_tick_);
            if (last_tick_ >= limit_ && !quit_sent_) {
                quit_sent_ = true;
                inject_quit();
            }
        }
    }
    static inline test_script* script_ = nullptr;
    static inline u64 start_ = 0;
    static inline u32 last_tick_ = 0;
    static inline u32 limit_ = 30000;
    static inline bool quit_sent_ = false;
};

inline std::function<bool()> when_shown(int w, std::string text) {
    return [w, text] { return shows(w, text); };
}
inline std::function<void()> key(char c) {
    return [c] { inject_char(c); };
}
inline std::function<void()> keys(std::vector<SDL_Keycode> codes) {
    return [codes] {
        for (SDL_Keycode k : codes) {
            if (k == SDLK_UP) {
                inject_key(SDLK_UP, SDL_SCANCODE_UP);
            } else {
                inject_char(static_cast<char>(k));
            }
        }
    };
}
inline std::function<void()> quit() {
    return [] { inject_quit(); };
}

// 1 once the battlefield module has landed (the distance of (10, 0) cells is 5).
inline bool battlefield_is_real() {
    const u16 x = party_x;
    const u16 y = party_y;
    party_x = 0x0C40;
    party_y = 0xC040;
    const bool real = unit_distance(0x0C4A, 0xC040) == 5;
    party_x = x;
    party_y = y;
    return real;
}

}  // namespace battle_support
