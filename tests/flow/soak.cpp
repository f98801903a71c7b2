// The soak player: plays the sample world from the start of the program with seeded random keys on
// the virtual clock, for as many ticks as it is asked, and checks after every tick what must always
// hold. It stops at the first breach with the seed and the tick, so that any failure replays:
//
//   soak [--seed N] [--ticks N] [--quiet]      (or IRV_SOAK_SEED, IRV_SOAK_TICKS)
//
// Its keys lean toward walking (long walks in all eight directions, out into the open land where
// battles happen); questions get Yes and No, menus their cursor keys and Return, amount prompts
// digits and Return, and everything else now and then. Some games first follow the stored
// playthrough for a while (to the war, into the hall, to the end), so that the later parts of the
// story are played at random too. Some of those wander: once the war has begun they leave the
// story at the first rest outside the hall and go on long walks through the open land, turning
// when a wall stops them and declining doors, so that encounters come often. Battles are fought
// by the computer or by hand: the orders menu is walked to each of its items (now and then Flee),
// moves get cursor keys, and the menus after them the question keys. A game that ends (won,
// lost, quit) starts again from the logo.
//
// Checked after every tick: every position inside the world; at every moment the party stands in
// the open with no key pending, the seat rule between walkers and members, cash and holdings in
// range and the records' fields in their ranges; no line on standard error (the damaged-record
// repairs) for a state that play made; and a key read or polled within five minutes of game time.
// At the end a saved game must load back to the same record.
#include <SDL3/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "buildings/scripts.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "flow/playthrough_bot.h"
#include "flow/startup.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/video.h"
#include "support/fresh_state.h"
#include "support/harness.h"
#include "support/replay.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"

namespace {

namespace fs = std::filesystem;

constexpr u32 five_minutes = 5 * 60 * 70;

struct key_choice {
    SDL_Keycode key;
    SDL_Scancode scancode;
};
constexpr key_choice directions[8] = {
    {SDLK_UP, SDL_SCANCODE_UP},       {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP},
    {SDLK_RIGHT, SDL_SCANCODE_RIGHT}, {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    {SDLK_DOWN, SDL_SCANCODE_DOWN},   {SDLK_END, SDL_SCANCODE_END},
    {SDLK_LEFT, SDL_SCANCODE_LEFT},   {SDLK_HOME, SDL_SCANCODE_HOME},
};

// What the soak saw, for its report.
struct visits {
    u64 ticks = 0;
    u32 games = 0;
    u32 games_following_the_story = 0;
    u32 games_wandering = 0;      // left the story after the war began, for the open land
    u32 wars_taken_up_again = 0;  // wandering games loaded back to the war after it ended
    u32 keys = 0;
    u32 doors_answered_yes = 0;
    u32 doors_answered_no = 0;
    std::set<u16> buildings;
    u32 encounters = 0;
    u32 endings_of_games = 0;
    u32 battles = 0;
    u32 battles_by_computer = 0;
    u32 battles_by_hand = 0;
    u32 battles_taken_over = 0;         // begun by the computer, given orders by hand after a key
    std::map<std::string, u32> orders;  // orders menu items chosen by the soak's plan
    std::map<std::string, u32> endings;
    u32 saves = 0;
    u32 loads = 0;
    u32 overhead_maps = 0;
    u32 deaths = 0;
    u32 wins = 0;
    u32 wars = 0;
    u32 hall_visits = 0;
    std::set<std::string> sectors;
};

struct soak_state {
    u64 seed = 1;
    u64 target_ticks = 20000;
    bool quiet = false;
    std::mt19937_64 random;
    visits seen;

    // The game in progress.
    u64 start_ns = 0;
    u32 tick = 0;                      // ticks of this game
    u64 ticks_before = 0;              // ticks of the games before it
    std::vector<replay_event> prefix;  // the stored playthrough's keys this game follows first
    std::size_t next_prefix = 0;
    u32 prefix_until = 0;  // random keys from this tick on
    u32 game_ticks = 0;    // the window is closed after this many ticks of the game
    u32 next_key_tick = 0;
    int walk_direction = 0;
    int walk_left = 0;
    u16 walk_x = 0;  // where the last walking key was pressed
    u16 walk_y = 0;
    int walk_stuck = 0;  // walking keys in a row that left the party where it stood
    // A wandering game: follows the story until the war has begun and a random while more, then
    // leaves it at the first rest outside the hall.
    bool wanderer = false;
    bool wandering = false;  // it has left the story
    u32 war_tick = 0;        // the tick this game first saw the war
    u32 wander_delay = 0;
    std::vector<key_choice> planned;  // keys that walk a menu to the item chosen
    std::string planned_menu;         // words of the menu they are for
    // A wandering game keeps the war in the last slot when it leaves the story, and after a death
    // or a win plays again and loads it, through the game menu.
    enum class errand { none, save, load } slot_errand = errand::none;
    int errand_tries = 0;
    bool war_kept = false;
    u32 last_polls = 0;
    u32 last_progress_tick = 0;
    bool pushed_key = false;
    bool quit_sent = false;

    // For the report.
    bool in_battle = false;
    u16 last_battle_turns = 0;
    bool battle_by_computer = false;
    bool battle_orders_by_hand = false;
    s16 last_hero_alive = 1;
    s16 last_game_won = 0;
    u8 last_war = 0;
    u8 last_hall = 0;
    u16 last_building = 0xFFFF;
    std::string last_text;

    // Standard error, written to a file that is read after every tick.
    int stderr_copy = -1;
    std::string stderr_path;
    off_t stderr_read = 0;
    std::string stderr_partial;

    std::string breach;
};

soak_state soak;
std::atomic<u64> real_ticks_seen{0};

u64 total_ticks() {
    return soak.ticks_before + soak.tick;
}

void say(const char* format, const std::string& text) {
    const std::string line = std::string(format) + text + "\n";
    if (soak.stderr_copy >= 0) {
        (void)!write(soak.stderr_copy, line.data(), line.size());
    } else {
        std::fputs(line.c_str(), stderr);
    }
}

[[noreturn]] void stop_with_breach(const std::string& what) {
    char where[128];
    std::snprintf(where, sizeof where, "soak breach: seed %llu, tick %llu (tick %u of game %u): ",
                  static_cast<unsigned long long>(soak.seed),
                  static_cast<unsigned long long>(total_ticks()), soak.tick, soak.seen.games);
    say(where, what + " (the game's standard error: " + soak.stderr_path + ")");
    std::fflush(stdout);
    std::_Exit(1);
}

u32 pick(u32 n) {
    return static_cast<u32>(soak.random() % n);
}
bool chance(u32 percent) {
    return pick(100) < percent;
}

void push(SDL_Keycode key, SDL_Scancode scancode, SDL_Keymod mod = SDL_KMOD_NONE) {
    inject_key(key, scancode, mod);
    soak.pushed_key = true;
    ++soak.seen.keys;
}
void push_char(char c) {
    inject_char(c);
    soak.pushed_key = true;
    ++soak.seen.keys;
}
void push_direction(int d) {
    push(directions[d].key, directions[d].scancode);
}
void push_letter() {
    push_char(static_cast<char>('a' + pick(26)));
}

// ---- Standard error.

// Lines that ordinary play may write. The "Unresolved original" lines mark where the DOS program
// read a value it had never set; they belong to ordinary play.
bool allowed_stderr_line(const std::string& line) {
    if (line.rfind("Unresolved original", 0) == 0) return true;
    return false;
}

void check_stderr() {
    struct stat info {};
    if (fstat(STDERR_FILENO, &info) != 0 || info.st_size <= soak.stderr_read) return;
    std::ifstream in(soak.stderr_path, std::ios::binary);
    in.seekg(soak.stderr_read);
    std::string more(static_cast<std::size_t>(info.st_size - soak.stderr_read), '\0');
    in.read(more.data(), static_cast<std::streamsize>(more.size()));
    soak.stderr_read = info.st_size;
    soak.stderr_partial += more;
    std::size_t start = 0;
    for (std::size_t end; (end = soak.stderr_partial.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string line = soak.stderr_partial.substr(start, end - start);
        if (!allowed_stderr_line(line)) stop_with_breach("standard error: " + line);
    }
    soak.stderr_partial.erase(0, start);
}

// ---- What must always hold.

bool occupied_member(int p) {
    return static_cast<u8>(game_state.party[p].name) != 0xFF;
}
bool occupied_walker(int d) {
    return game_state.walkers[d].name[0] != 0xFF;
}

std::string member_text(int p) {
    const character& c = game_state.party[p];
    char b[160];
    std::snprintf(b, sizeof b,
                  "member %d (name %d body %d health %d weapon %d seat %d armour %d/%d)", p, c.name,
                  c.body, c.health, c.weapon, c.seat, c.armor, c.armor_points);
    return b;
}

void check_positions() {
    if (!position_in_world(party_x, party_y)) {
        char b[64];
        std::snprintf(b, sizeof b, "party position %04X,%04X lies outside the world",
                      unsigned{party_x}, unsigned{party_y});
        stop_with_breach(b);
    }
    for (int u = 0; u < battle_unit_count; ++u) {
        const battle_unit& unit = battle_units[u];
        if (unit.present == 0 || (unit.x == 0xFFFF && unit.y == 0xFFFF)) continue;
        if (!position_in_world(unit.x, unit.y)) {
            char b[80];
            std::snprintf(b, sizeof b, "battle unit %d at %04X,%04X lies outside the world", u,
                          unsigned{unit.x}, unsigned{unit.y});
            stop_with_breach(b);
        }
    }
}

// At a moment when the party stands in the open with nothing open.
void check_record() {
    static constexpr int most_armor_points[6] = {0, 25, 40, 30, 50, 50};
    for (int p = 0; p < 8; ++p) {
        if (!occupied_member(p)) continue;
        const character& c = game_state.party[p];
        const bool fields_ok = c.name >= 0 && c.name <= 10 && c.body >= 0 && c.body <= 12 &&
                               c.health >= 0 && c.health <= c.body * 10 && c.weapon >= 0 &&
                               c.weapon <= 32 && c.armor >= 0 && c.armor <= 5 &&
                               c.armor_points >= 0 && c.armor_points <= most_armor_points[c.armor];
        if (!fields_ok) stop_with_breach("out of range: " + member_text(p));
        for (const s8 level : c.skill) {
            if (level < 0 || level > 7) stop_with_breach("skill out of range: " + member_text(p));
        }
        // The seat rule, from the member's side.
        if (c.seat == 8) continue;
        if (c.seat < 0 || c.seat > 3 || !occupied_walker(c.seat) ||
            (game_state.walkers[c.seat].pilot != p && game_state.walkers[c.seat].rider != p)) {
            stop_with_breach("seat rule: " + member_text(p) + " rides in no walker that names him");
        }
    }
    for (int d = 0; d < 4; ++d) {
        if (!occupied_walker(d)) continue;
        const walker& w = game_state.walkers[d];
        for (const u8 who : {w.pilot, w.rider}) {
            if (who == 0xFF) continue;
            if (who > 7 || !occupied_member(who) || game_state.party[who].seat != d) {
                stop_with_breach("seat rule: walker " + std::to_string(d) + " names member " +
                                 std::to_string(who) + " as pilot or rider" +
                                 (who <= 7 ? ", " + member_text(who) : std::string()));
            }
        }
        if (w.pilot != 0xFF && w.pilot == w.rider)
            stop_with_breach("seat rule: walker " + std::to_string(d) + " has one man twice");
        for (int i = 0; i < 11; ++i) {
            if (w.armor[i] > w.full_armor[i])
                stop_with_breach("walker " + std::to_string(d) + " armour above full");
        }
        for (int i = 0; i < 8; ++i) {
            if (w.structure[i] > w.full_structure[i])
                stop_with_breach("walker " + std::to_string(d) + " structure above full");
        }
        for (int i = 0; i < 10; ++i) {
            if (w.ammo[i] != 0xFF && w.ammo[i] > w.full_ammo[i])
                stop_with_breach("walker " + std::to_string(d) + " ammunition above full");
        }
    }
    // Money cannot wrap in ordinary play: an amount past 2^31 came from a subtraction below 0.
    if (game_state.cash >= 0x80000000u)
        stop_with_breach("cash " + std::to_string(game_state.cash) + " wrapped");
    for (int k = 0; k < 3; ++k) {
        if (game_state.stocks[k] >= 0x80000000u)
            stop_with_breach("holding " + std::to_string(k) + " of " +
                             std::to_string(game_state.stocks[k]) + " wrapped");
    }
    if (game_state.has_medkit > 1 || game_state.has_surgery_kit > 1)
        stop_with_breach("kits out of range");
    if (game_state.next_recruit_name < 1 || game_state.next_recruit_name > 10)
        stop_with_breach("next recruit name " + std::to_string(game_state.next_recruit_name));
    if (game_state.map_change_next > 63)
        stop_with_breach("map mark slot " + std::to_string(game_state.map_change_next));
    if (game_state.flags[flag_outtake_frequency] > 3) stop_with_breach("outtake setting");
}

// ---- The player.

// Plans the keys that walk a menu from the item it opened on to the target (the shorter way
// round, or now and then the longer), then Return or Space.
void plan_menu_walk(const std::string& menu, int at, int count, int target) {
    soak.planned.clear();
    soak.planned_menu = menu;
    if (count < 1) count = 1;
    // A menu opens on the item its record remembers; one it no longer has is the first.
    if (at < 0 || at >= count) at = 0;
    const int down = (target - at + count) % count;
    const int up = (at - target + count) % count;
    const bool go_down = (down <= up) != chance(10);
    for (int i = 0; i < (go_down ? down : up); ++i) {
        soak.planned.push_back(go_down ? key_choice{SDLK_DOWN, SDL_SCANCODE_DOWN}
                                       : key_choice{SDLK_UP, SDL_SCANCODE_UP});
    }
    soak.planned.push_back(chance(80) ? key_choice{SDLK_RETURN, SDL_SCANCODE_RETURN}
                                      : key_choice{SDLK_SPACE, SDL_SCANCODE_SPACE});
}

// The next planned key, while its menu is the one shown.
bool press_planned(const std::string& text) {
    if (soak.planned.empty() || text.find(soak.planned_menu) == std::string::npos) {
        soak.planned.clear();
        return false;
    }
    const key_choice next = soak.planned.front();
    soak.planned.erase(soak.planned.begin());
    if (next.key == SDLK_RETURN) {
        push_char('\r');
    } else if (next.key == SDLK_SPACE) {
        push_char(' ');
    } else {
        push(next.key, next.scancode);
    }
    return true;
}

// The game menu and the slot menu on a wandering game's errand: the war kept in, or loaded from,
// the last slot.
bool run_slot_errand(const std::string& text) {
    if (soak.slot_errand == soak_state::errand::none) return false;
    const bool save = soak.slot_errand == soak_state::errand::save;
    const char* slot_title = save ? "Save Game:" : "Load Game:";
    if (text.find("Return to game") != std::string::npos) {
        const bool walker = text.find("Allocate men") != std::string::npos;
        const int load_item = walker ? 5 : 4;
        plan_menu_walk("Return to game", menu_table[1].selection, menu_table[1].item_count,
                       save ? load_item + 1 : load_item);
        return press_planned(text);
    }
    if (text.find(slot_title) != std::string::npos) {
        plan_menu_walk(slot_title, menu_table[40].selection, menu_table[40].item_count, 5);
        soak.slot_errand = soak_state::errand::none;
        if (save) soak.war_kept = true;
        if (!save) ++soak.seen.wars_taken_up_again;
        return press_planned(text);
    }
    return false;
}

// The orders menu of a battle fought by hand: an item is chosen by weight and the menu walked to
// it from where it opened.
void answer_orders() {
    if (soak.planned.empty()) {
        const std::string text = playthrough::window_words(current_window);
        const bool walker = text.find("Jump") != std::string::npos;
        static constexpr const char* walker_items[10] = {
            "Walk",     "Run",  "Jump",      "Use Weapons", "Kick",
            "Computer", "Scan", "Next Unit", "Flee",        "Begin Fight"};
        static constexpr u32 walker_weights[10] = {10, 8, 6, 20, 5, 5, 6, 8, 2, 30};
        static constexpr const char* man_items[8] = {"Move",     "Clear Moves", "Use Weapon",
                                                     "Computer", "Scan",        "Next Unit",
                                                     "Flee",     "Begin Fight"};
        static constexpr u32 man_weights[8] = {15, 5, 20, 5, 6, 10, 2, 35};
        const int count = walker ? 10 : 8;
        const u32* weights = walker ? walker_weights : man_weights;
        u32 total = 0;
        for (int i = 0; i < count; ++i) total += weights[i];
        u32 r = pick(total);
        int target = 0;
        while (r >= weights[target]) r -= weights[target++];
        ++soak.seen.orders[walker ? walker_items[target] : man_items[target]];
        soak.battle_orders_by_hand = true;
        plan_menu_walk("Begin Fight", menu_table[3].selection, count, target);
    }
    press_planned(playthrough::window_words(current_window));
}

// A question or menu: its window's text decides some answers; the rest are random keys.
void answer_question() {
    const std::string text = playthrough::window_words(current_window);
    auto has = [&text](const char* part) { return text.find(part) != std::string::npos; };
    if (text != soak.last_text) {
        if (has("Save Game:")) ++soak.seen.saves;
        if (has("Load Game:")) ++soak.seen.loads;
        if (has("Engage in combat?")) ++soak.seen.encounters;
        if (has("Do you want to play again?")) ++soak.seen.endings_of_games;
    }
    soak.last_text = text;
    if (has("Begin Fight")) {
        if (soak.planned_menu != "Begin Fight") soak.planned.clear();
        return answer_orders();
    }
    if (press_planned(text) || run_slot_errand(text)) return;
    if (has("Move the cursor to where you want to go")) {
        const u32 r = pick(100);
        if (r < 80) return push_direction(static_cast<int>(pick(8)));
        if (r < 95) return push_char(chance(50) ? '\r' : ' ');
        return push_char(static_cast<char>(27));
    }
    if (soak.wandering && game_state.flags[flag_war_started] != 0) {
        // Far from places: doors are declined and battles taken.
        if (has("Will you enter the")) {
            const bool yes = chance(5);
            ++(yes ? soak.seen.doors_answered_yes : soak.seen.doors_answered_no);
            return push_char(yes ? 'y' : 'n');
        }
        if (has("Engage in combat?")) return push_char(chance(85) ? 'y' : 'n');
        // After a death or a win: mostly a new game that loads the war again; else the next
        // game starts from the logo (a new game would be far from the war).
        if (has("Do you want to play again?")) {
            const bool again = soak.war_kept && chance(85);
            if (again) {
                soak.slot_errand = soak_state::errand::load;
                soak.errand_tries = 0;
            }
            return push_char(again ? 'y' : 'n');
        }
    }
    if (chance(75)) {
        if (has("Do you want to play again?")) return push_char(chance(85) ? 'y' : 'n');
        if (has("Will you enter the")) {
            const bool yes = chance(55);
            ++(yes ? soak.seen.doors_answered_yes : soak.seen.doors_answered_no);
            return push_char(yes ? 'y' : 'n');
        }
        if (has("Engage in combat?")) return push_char(chance(75) ? 'y' : 'n');
        if (has("computer to fight for you")) return push_char(chance(50) ? 'y' : 'n');
        if (has("Do you want to load an old game?")) return push_char(chance(30) ? 'y' : 'n');
    }
    const u32 r = pick(100);
    if (r < 25) return push_char('\r');
    if (r < 37) return push(SDLK_UP, SDL_SCANCODE_UP);
    if (r < 52) return push(SDLK_DOWN, SDL_SCANCODE_DOWN);
    if (r < 60) return push_char('y');
    if (r < 68) return push_char('n');
    if (r < 84) return push_char(static_cast<char>('0' + pick(10)));
    if (r < 87) return push_char(static_cast<char>(27));
    if (r < 90) return push_char(' ');
    if (r < 96) return push_letter();
    push_direction(static_cast<int>(pick(8)));
}

// The party in the open: mostly long walks. A wandering game in the war walks longer, turns
// when a wall has stopped it for a few steps, and opens the game menu less often.
void move_in_the_open() {
    if (soak.slot_errand != soak_state::errand::none) {
        // The game menu, for the errand; given up after a few tries.
        if (++soak.errand_tries <= 3) return push_char(' ');
        soak.slot_errand = soak_state::errand::none;
    }
    const bool far = soak.wandering && game_state.flags[flag_war_started] != 0;
    if (soak.walk_left > 0 && party_x == soak.walk_x && party_y == soak.walk_y) {
        if (++soak.walk_stuck >= 3 && far) soak.walk_left = 0;
    } else {
        soak.walk_stuck = 0;
    }
    soak.walk_x = party_x;
    soak.walk_y = party_y;
    if (soak.walk_left > 0) {
        --soak.walk_left;
        return push_direction(soak.walk_direction);
    }
    const u32 r = pick(100);
    if (r < (far ? 95u : 86u)) {
        soak.walk_direction = static_cast<int>(pick(8));
        soak.walk_left = far ? 60 + static_cast<int>(pick(500))
                             : 10 + static_cast<int>(pick(chance(30) ? 400 : 60));
        soak.walk_stuck = 0;
        return push_direction(soak.walk_direction);
    }
    if (r < 95) return push_char(' ');  // the game menu
    if (r < 97) return push_char('\r');
    if (r < 99) return push_letter();
    push_char(static_cast<char>('0' + pick(10)));
}

// A screen that polls for keys while it animates or fights (the title, a battle's orders).
void press_while_polling() {
    const u32 r = pick(100);
    if (r < 30) return push_direction(static_cast<int>(pick(8)));
    if (r < 45) return push_char('\r');
    if (r < 55) return push_char(' ');
    if (r < 70) return push_char(static_cast<char>('0' + pick(10)));
    if (r < 80) return push_char(chance(50) ? 'y' : 'n');
    if (r < 83) return push_char(static_cast<char>(27));
    push_letter();
}

void note_what_happened() {
    if (hero_alive == 0 && soak.last_hero_alive != 0) ++soak.seen.deaths;
    soak.last_hero_alive = hero_alive;
    if (game_won != 0 && soak.last_game_won == 0) ++soak.seen.wins;
    soak.last_game_won = game_won;
    const u8 war = game_state.flags[flag_war_started];
    if (war != 0 && soak.last_war == 0) {
        ++soak.seen.wars;
        if (std::getenv("IRV_SOAK_TRACE") != nullptr)
            say("trace: ", "the war begins at tick " + std::to_string(soak.tick));
    }
    soak.last_war = war;
    const u8 hall = game_state.flags[flag_in_elder_hall];
    if (hall != 0 && soak.last_hall == 0) {
        ++soak.seen.hall_visits;
        if (std::getenv("IRV_SOAK_TRACE") != nullptr)
            say("trace: ", "the hall is entered at tick " + std::to_string(soak.tick));
    }
    soak.last_hall = hall;
    if (current_building != soak.last_building) {
        soak.last_building = current_building;
        soak.seen.buildings.insert(current_building);
    }
    // A battle: its first turn begins (a battle that ended in its first turn leaves the count at
    // 1 until the next battle sets it back to 0).
    const bool first_turn_begins = battle_turns == 1 && soak.last_battle_turns != 1;
    soak.last_battle_turns = battle_turns;
    if (first_turn_begins && !soak.in_battle) {
        soak.in_battle = true;
        ++soak.seen.battles;
        soak.battle_by_computer = false;
        soak.battle_orders_by_hand = false;
    }
    if (soak.in_battle && computer_fights != 0) soak.battle_by_computer = true;
    // A battle ends at the next rest, or when the hero falls (the game asks to play again before
    // any rest, and a new game brings him back).
    if (soak.in_battle && (exploration_idle != 0 || hero_alive == 0)) {
        soak.in_battle = false;
        ++(soak.battle_by_computer ? soak.seen.battles_by_computer : soak.seen.battles_by_hand);
        if (soak.battle_by_computer && soak.battle_orders_by_hand) ++soak.seen.battles_taken_over;
        std::string ending = hero_alive == 0   ? "the hero fell"
                             : party_fled != 0 ? "fled"
                                               : "fought out";
        ++soak.seen.endings[ending];
    }
    if (exploration_idle != 0) {
        soak.seen.sectors.insert(std::to_string(sector_of(party_x, party_y)));
    }
}

void on_tick() {
    ++soak.tick;
    if (std::getenv("IRV_SOAK_TRACE") != nullptr && soak.tick % 500 == 0) {
        say("trace: ", std::to_string(soak.tick) + " wait " + std::to_string(waiting_for_key) +
                           " idle " + std::to_string(exploration_idle) + " polls " +
                           std::to_string(empty_key_polls) + " demo " + std::to_string(demo_mode) +
                           " war " + std::to_string(game_state.flags[flag_war_started]) + " at " +
                           std::to_string(party_x) + "," + std::to_string(party_y) + " [" +
                           playthrough::window_words(current_window) + "]");
        if (soak.tick % 50000 == 0) {
            capture_screen().write_png("/tmp/soak_" + std::to_string(soak.seed) + "_" +
                                       std::to_string(soak.tick) + ".png");
        }
    }
    note_what_happened();
    check_positions();
    check_stderr();

    // The game reads a key or polls for one within five minutes of game time.
    const bool polled = empty_key_polls != soak.last_polls;
    soak.last_polls = empty_key_polls;
    const bool key_taken = soak.pushed_key && !SDL_HasEvent(SDL_EVENT_KEY_DOWN);
    if (key_taken) soak.pushed_key = false;
    if (polled || waiting_for_key != 0 || key_taken) soak.last_progress_tick = soak.tick;
    if (soak.tick - soak.last_progress_tick > five_minutes)
        stop_with_breach("no key read or polled for five minutes of game time");

    const bool at_rest = exploration_idle != 0 && demo_mode == 0;
    if (at_rest) check_record();

    // A game lasts a random while, then the window is closed and the next game starts from the
    // logo: so that no game stays stuck in one corner of the story for the whole soak.
    if (soak.tick >= soak.game_ticks && total_ticks() < soak.target_ticks && !soak.quit_sent) {
        soak.quit_sent = true;
        inject_quit();
    }
    if (total_ticks() >= soak.target_ticks) {
        // Time is up: end the game at a moment of rest, where the last save is made.
        // Out of the hall if it can: a game saved there loads at the hall's entrance.
        const bool outside = game_state.flags[flag_in_elder_hall] == 0;
        if (!soak.quit_sent &&
            ((at_rest && outside) || total_ticks() >= soak.target_ticks + 6 * five_minutes)) {
            soak.quit_sent = true;
            inject_quit();
        }
        if (soak.quit_sent) return;
    }
    // A wandering game leaves the story once the war has begun and its delay is over, at a rest
    // outside the hall; it plays on at random for long enough to meet many battles.
    if (soak.wanderer && !soak.wandering && soak.tick < soak.prefix_until) {
        if (game_state.flags[flag_war_started] != 0 && soak.war_tick == 0)
            soak.war_tick = soak.tick;
        if (soak.war_tick != 0 && soak.tick >= soak.war_tick + soak.wander_delay && at_rest &&
            game_state.flags[flag_in_elder_hall] == 0 && !SDL_HasEvent(SDL_EVENT_KEY_DOWN)) {
            soak.wandering = true;
            soak.prefix_until = soak.tick;
            soak.slot_errand = soak_state::errand::save;
            soak.errand_tries = 0;
            ++soak.seen.games_wandering;
            if (std::getenv("IRV_SOAK_TRACE") != nullptr)
                say("trace: ", "wandering from tick " + std::to_string(soak.tick));
            if (total_ticks() < soak.target_ticks)
                soak.game_ticks = soak.tick + 100000 + pick(300000);
        }
    }
    if (SDL_HasEvent(SDL_EVENT_KEY_DOWN) || soak.tick < soak.next_key_tick) return;
    if (soak.tick < soak.prefix_until) return;

    if (waiting_for_key != 0) {
        answer_question();
        soak.next_key_tick = soak.tick + 1 + pick(chance(80) ? 4 : 40);
    } else if (at_rest) {
        move_in_the_open();
        soak.next_key_tick = soak.tick + 1 + (soak.walk_left > 0 ? 0 : pick(6));
    } else if (polled) {
        // A mission's walk or a battle's orders: walks too, and other keys between them.
        if (soak.walk_left > 0 || chance(60)) {
            move_in_the_open();
            soak.next_key_tick = soak.tick + 1 + (soak.walk_left > 0 ? 0 : pick(6));
        } else {
            press_while_polling();
            soak.next_key_tick = soak.tick + 1 + pick(chance(70) ? 10 : 200);
        }
    } else if (chance(1)) {
        // Keys typed ahead while the game shows something.
        press_while_polling();
        soak.next_key_tick = soak.tick + 1 + pick(40);
    }
}

void on_clock_advance(u64 now_ns) {
    const auto tick_now = static_cast<u32>((now_ns - soak.start_ns) / frame_period_ns);
    while (soak.tick < tick_now) {
        on_tick();
        real_ticks_seen.fetch_add(1, std::memory_order_relaxed);
        // The stored playthrough's keys, at their ticks.
        while (soak.next_prefix < soak.prefix.size() &&
               soak.prefix[soak.next_prefix].tick <= soak.tick &&
               soak.prefix[soak.next_prefix].tick < soak.prefix_until) {
            const replay_event& e = soak.prefix[soak.next_prefix++];
            if (!e.quit) inject_key(e.key, e.scancode, e.mod);
        }
    }
}

std::vector<replay_event> stored_recording(const char* name) {
    std::ifstream in(fs::path(IRV_SOURCE_DIR) / "tests/flow/playthrough" / name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    std::vector<replay_event> events;
    std::string error;
    if (!parse_recording(all.str(), events, error)) {
        std::fprintf(stderr, "soak: %s: %s\n", name, error.c_str());
        std::exit(2);
    }
    return events;
}

// The stored playthrough's keys for this game to follow, the first part or the second (which
// starts from the game the first saved); returns the tick of its last key.
u32 follow_the_story(bool second) {
    soak.prefix = stored_recording(second ? "through_the_hall.rec" : "to_the_hall.rec");
    if (second) {
        fs::remove("Game1");
        fs::copy_file(fs::path(IRV_SOURCE_DIR) / "tests/flow/playthrough/to_the_hall.Game1",
                      "Game1", fs::copy_options::overwrite_existing);
    }
    return soak.prefix.empty() ? 0 : soak.prefix.back().tick;
}

// One game from the logo until it ends or the ticks run out.
void play_one_game(const fs::path& world) {
    reset_program_state();
    fs::current_path(world);
    harness_start();
    reset_game_state();
    ++soak.seen.games;
    soak.tick = 0;
    soak.next_key_tick = 0;
    soak.walk_left = 0;
    soak.walk_stuck = 0;
    soak.wanderer = false;
    soak.wandering = false;
    soak.war_tick = 0;
    soak.planned.clear();
    soak.slot_errand = soak_state::errand::none;
    soak.war_kept = false;
    soak.pushed_key = false;
    soak.last_progress_tick = 0;
    soak.last_polls = empty_key_polls;
    soak.in_battle = false;
    soak.last_battle_turns = battle_turns;
    soak.last_hero_alive = 1;
    soak.last_game_won = 0;
    soak.last_war = 0;
    soak.last_hall = 0;
    soak.last_text.clear();
    // Which way this game starts: at random from the first key, or after following the stored
    // playthrough for a random while (the second part starts from the game it saved), or
    // following it until the war has begun (or, in the second part, the hall is left) and then
    // wandering the open land.
    soak.prefix.clear();
    soak.next_prefix = 0;
    soak.prefix_until = 0;
    u32 way = pick(100);
    // A wandering game spends its first 24,000 ticks on the story: with fewer ticks left than
    // that and some wandering, it plays at random from the first key instead.
    if (way >= 55 && soak.target_ticks - total_ticks() < 60000) way %= 35;
    if (way >= 55) {
        soak.prefix_until = follow_the_story(way >= 90) + 1;
        soak.wanderer = true;
        // The first part walks into the hall some 270 ticks after the war begins.
        soak.wander_delay = pick(150);
        ++soak.seen.games_following_the_story;
    } else if (way >= 35) {
        const bool second = way >= 48;
        const u32 last = follow_the_story(second);
        // The first part begins the war near its end (the citadel's errand, some 24,000 ticks
        // in): most of its games leave it after that, in the open land where battles happen.
        const u32 war_begun = 24000;
        if (chance(25)) {
            soak.prefix_until = last + 1;
        } else if (!second && last > war_begun && chance(70)) {
            soak.prefix_until = war_begun + pick(last - war_begun);
        } else {
            soak.prefix_until = 1 + pick(last + 1);
        }
        ++soak.seen.games_following_the_story;
    }
    soak.game_ticks = soak.prefix_until + 20000 + pick(200000);
    soak.start_ns = clock_now_ns();
    clock_set_advance_hook(on_clock_advance);
    run_with_recovery(game_main);
    clock_set_advance_hook(nullptr);
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    // A game that ended without a rest after its last battle (the hero fell, No to playing
    // again, the window closed): the battle ends with it.
    if (soak.in_battle) {
        soak.in_battle = false;
        ++(soak.battle_by_computer ? soak.seen.battles_by_computer : soak.seen.battles_by_hand);
        if (soak.battle_by_computer && soak.battle_orders_by_hand) ++soak.seen.battles_taken_over;
        ++soak.seen.endings[hero_alive == 0 ? "the hero fell" : "the game ended"];
    }
    soak.ticks_before += soak.tick;
    soak.tick = 0;
}

// At the end: the game in memory, saved to a slot and loaded back, is the same record.
void check_save_and_load(const fs::path& world) {
    // Answers the slot menu with Return on whatever slot it offers, and any key after.
    clock_set_advance_hook([](u64) {
        if (waiting_for_key != 0 && !SDL_HasEvent(SDL_EVENT_KEY_DOWN)) inject_char('\r');
    });
    fs::current_path(world);
    // A game that returned (No to playing again) switched to text mode, which closed the platform.
    if (!platform_is_open()) platform_start();
    if (game_state.flags[flag_in_map_room] != 0) {
        say("soak: ", "the game ended in the map room, where no game is saved; no final save");
        clock_set_advance_hook(nullptr);
        return;
    }
    // The slot menu opens on the item chosen last; Cancel is not a slot.
    if (menu_table[40].selection > 5) menu_table[40].selection = 0;
    const bool in_hall = game_state.flags[flag_in_elder_hall] != 0;
    const game_state_record before = game_state;
    const u16 x = party_x;
    const u16 y = party_y;
    save_game();
    const int slot = menu_table[40].selection;
    const std::string name = "Game" + std::to_string(slot + 1);
    std::ifstream in(name, std::ios::binary);
    const std::vector<u8> file{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    if (file.size() < save_file_size || file[0] != save_marker ||
        std::memcmp(file.data() + 1, &before, sizeof before) != 0) {
        stop_with_breach("the final save in " + name + " does not hold the game");
    }
    std::memset(&game_state, 0, sizeof game_state);
    party_x = 0;
    party_y = 0;
    load_game();
    clock_set_advance_hook(nullptr);
    // Loading loads the place's map again, which sends its pedestrians out afresh: they are the
    // one part of the record that a load does not take from the file. A game saved in the hall
    // enters the hall again at its entrance, with its arrival event and its hall building, which
    // set flags and seats of their own.
    const auto* a = reinterpret_cast<const u8*>(&before);
    const auto* b = reinterpret_cast<const u8*>(&game_state);
    const std::size_t people = offsetof(game_state_record, pedestrian_slots);
    auto pedestrian_byte = [people](std::size_t at) {
        return at >= people && at < people + 8 * sizeof(pedestrian_slot) &&
               (at - people) % sizeof(pedestrian_slot) < sizeof(pedestrian);
    };
    for (std::size_t at = 0; at < sizeof before; ++at) {
        if (pedestrian_byte(at)) continue;
        if (in_hall && at >= offsetof(game_state_record, flags) &&
            at < offsetof(game_state_record, flags) + sizeof game_state.flags)
            continue;
        if (in_hall && at < offsetof(game_state_record, explored)) continue;
        if (a[at] != b[at]) {
            stop_with_breach("the game loaded from " + name + " differs from the one saved at " +
                             "byte " + std::to_string(at));
        }
    }
    if (!in_hall && (party_x != x || party_y != y)) stop_with_breach("the loaded position differs");
    if (in_hall) say("soak: ", "the game ended in the hall; compared without its flags and party");
    say("soak: ", "the final save in " + name + " loads back to the same record");
}

void report() {
    const visits& v = soak.seen;
    std::printf(
        "soak seed %llu: %llu ticks in %u games (%u following the story first, %u of them "
        "then wandering the open land), %u keys\n",
        static_cast<unsigned long long>(soak.seed), static_cast<unsigned long long>(v.ticks),
        v.games, v.games_following_the_story, v.games_wandering, v.keys);
    std::printf("  wandering games loaded back to the war after a death or a win: %u\n",
                v.wars_taken_up_again);
    std::printf("  doors: %u entered, %u declined; buildings seen:", v.doors_answered_yes,
                v.doors_answered_no);
    for (const u16 b : v.buildings) std::printf(" %u", unsigned{b});
    std::printf("\n  sectors stood in: %zu; wars begun: %u; hall entered: %u\n", v.sectors.size(),
                v.wars, v.hall_visits);
    std::printf("  encounters met: %u; games over (play again?): %u\n", v.encounters,
                v.endings_of_games);
    std::printf(
        "  battles: %u (%u by the computer, %u of them taken over by hand; %u by hand); endings:",
        v.battles, v.battles_by_computer, v.battles_taken_over, v.battles_by_hand);
    for (const auto& [ending, n] : v.endings) std::printf(" %s %u;", ending.c_str(), n);
    std::printf("\n  orders chosen by hand:");
    for (const auto& [order, n] : v.orders) std::printf(" %s %u;", order.c_str(), n);
    std::printf("\n  save menus: %u, load menus: %u; deaths: %u, wins: %u\n", v.saves, v.loads,
                v.deaths, v.wins);
    std::fflush(stdout);
}

u64 number_option(int argc, char** argv, const char* flag, const char* env, u64 fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) return std::strtoull(argv[i + 1], nullptr, 10);
    }
    const char* value = std::getenv(env);
    return value != nullptr && *value != 0 ? std::strtoull(value, nullptr, 10) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    soak.seed = number_option(argc, argv, "--seed", "IRV_SOAK_SEED", 1);
    soak.target_ticks = number_option(argc, argv, "--ticks", "IRV_SOAK_TICKS", 20000);
    for (int i = 1; i < argc; ++i) soak.quiet = soak.quiet || std::strcmp(argv[i], "--quiet") == 0;
    soak.random.seed(soak.seed);
    setenv("SDL_VIDEO_DRIVER", "dummy", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);

    remember_program_start_state();
    const sample_world_copy world(IRV_BINARY_DIR, "soak_" + std::to_string(soak.seed));
    if (!world.complete()) {
        std::fprintf(stderr, "soak: the sample world is not built in %s\n", IRV_BINARY_DIR);
        return 2;
    }
    // Standard error goes to a file that every tick reads on; the soak's own lines go to the
    // standard error it was given.
    soak.stderr_copy = dup(STDERR_FILENO);
    // Beside the world's copy, so that what a sanitizer writes when it stops the run stays.
    soak.stderr_path = world.path().string() + ".stderr";
    const int file = open(soak.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, STDERR_FILENO);
    close(file);

    // A game that stops moving its clock (a loop that never waits) is a breach too.
    // The watchdog touches nothing the game's thread uses: it says so with the seed and the last
    // tick it saw, straight to the soak's standard error, and ends the process.
    const int watchdog_out = soak.stderr_copy;
    const unsigned long long watchdog_seed = soak.seed;
    std::thread([watchdog_out, watchdog_seed] {
        u64 last = 0;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(120));
            const u64 now = real_ticks_seen.load(std::memory_order_relaxed);
            if (now == last) {
                char line[160];
                const int n = std::snprintf(line, sizeof line,
                                            "soak breach: seed %llu, after %llu ticks: no tick of "
                                            "game time for two minutes "
                                            "of real time\n",
                                            watchdog_seed, static_cast<unsigned long long>(now));
                if (n > 0) (void)!write(watchdog_out, line, static_cast<size_t>(n));
                std::_Exit(1);
            }
            last = now;
        }
    }).detach();

    // The banner and console lines of the games are not the soak's news.
    std::fflush(stdout);
    const int stdout_copy = dup(STDOUT_FILENO);
    const int null_out = open("/dev/null", O_WRONLY);
    dup2(null_out, STDOUT_FILENO);
    close(null_out);

    u64 last_report = 0;
    while (total_ticks() < soak.target_ticks) {
        soak.quit_sent = false;
        play_one_game(world.path());
        if (!soak.quiet && total_ticks() - last_report >= 100000) {
            last_report = total_ticks();
            say("soak: ", std::to_string(total_ticks()) + " ticks, " +
                              std::to_string(soak.seen.games) + " games");
        }
    }
    soak.seen.ticks = total_ticks();
    check_stderr();
    check_save_and_load(world.path());
    check_stderr();
    harness_stop();

    std::fflush(stdout);
    dup2(stdout_copy, STDOUT_FILENO);
    dup2(soak.stderr_copy, STDERR_FILENO);
    fs::remove(soak.stderr_path);
    report();
    return 0;
}
