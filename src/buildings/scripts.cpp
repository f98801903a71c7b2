// Building visits: loading and unscrambling a building file, the script interpreter and the
// events after a visit.
#include "buildings/scripts.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "buildings/actions.h"
#include "buildings/roster.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/sounds.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"

u8 script_buffer[script_buffer_size];
u16 script_length = 0;
u16 current_door = 0;
u16 current_building = 0;
u16 stats_picture_cached = 0;
u32 script_step_limit = default_script_step_limit;
u64 script_quiet_limit_ns = default_script_quiet_limit_ns;
u32 script_run_limit = 0;
building_key_state building_script_key = {};
void (*elder_hall_cache_hook)() = enter_elder_hall;

namespace {

// The flags a visit reads and writes itself.
constexpr int flag_in_building = 10;      // set on every entry
constexpr int flag_companions = 14;       // companions in the party (building action 14)
constexpr int flag_holodisk_found = 48;   // the father's holodisk is in the party's hands
constexpr int flag_entrance_opened = 54;  // the way down from the ENTRANCE building is open

constexpr u16 building_viewdisk = 18;
constexpr u16 building_garage = 8;
constexpr u16 building_barrack2 = 19;
constexpr u16 building_entrance = 20;

// ---- The scrambling constants ------------------------------------------------------------------

// The scrambled bodies of the building files present (the first 9,000 bytes of each: only those
// are unscrambled). Missing or unreadable files are left out.
std::vector<std::vector<u8>> present_building_bodies() {
    std::vector<std::vector<u8>> bodies;
    for (const char* name : building_files) {
        const u16 h = dos_open(name, open_read_only);
        if (h == dos_failure) continue;
        u8 length_word[2] = {};
        if (dos_read(h, length_word, 2) == 2) {
            const std::size_t length = length_word[0] | (length_word[1] << 8);
            std::vector<u8> body(std::min(length, script_unscrambled_size));
            const u16 read = dos_read(h, body.data(), static_cast<u16>(body.size()));
            if (read != dos_failure && read > 0) {
                body.resize(read);
                bodies.push_back(std::move(body));
            }
        }
        dos_close(h);
    }
    return bodies;
}

// True when at least one building file opens.
bool any_building_file_present() {
    for (const char* name : building_files) {
        const u16 h = dos_open(name, open_read_only);
        if (h == dos_failure) continue;
        dos_close(h);
        return true;
    }
    return false;
}

// ---- The interpreter ---------------------------------------------------------------------------

// Instruction opcodes by name.
enum : u8 {
    op_sound = 0xE4,
    op_add_cash,
    op_set_pos,
    op_if_x,
    op_if_random,
    op_recruit,
    op_anim,
    op_if_surgery_kit,
    op_if_medkit,
    op_if_skill,
    op_sub_cash,
    op_if_cash,
    op_cursor,
    op_add_flag,
    op_pause,
    op_switch_flag,
    op_set_flag,
    op_action,
    op_if_yes,
    op_if_flag,
    op_goto,
    op_menu,
    op_border,
    op_wait_key,
    op_text,
    op_clear,
    op_window,
    op_end,
};
static_assert(op_end == 0xFF);

class script_run {
  public:
    script_run(const u8* script, u16 size) : script_(script), size_(size) {}

    bool run() {
        u32 steps = 0;
        u32 total = 0;
        u64 quiet_since = clock_now_ns();
        for (;;) {
            // An action may have reloaded the building's script (after a mission or the walker
            // statistics screen): the same script again, continued at the same place.
            if (script_ == script_buffer) size_ = script_length;
            if (pc_ >= size_) return fault("the script runs past its end without END");
            if (++steps > script_step_limit) {
                return fault(std::to_string(script_step_limit) +
                             " instructions without reading a key: the script loops");
            }
            // Mended [script-time-without-a-key]: the guard against endless loops counted
            // instructions only, and PAUSE, ANIM and SOUND count one each: PAUSE; GOTO 0 held the
            // game for 99 hours of game time before the count ran out, ANIM 17; GOTO 0 for 248.
            // The game time since a key was last read (by the script or anything it called) is
            // bounded as well, with the same kind of line. Only the script's own time counts:
            // the time of an ACTION or a RECRUIT is left out (see leave_out_call_time).
            // (A key read that seems to lie ahead belongs to a clock that was started again.)
            const u64 now = clock_now_ns();
            if (last_key_read_ns > quiet_since && last_key_read_ns <= now) {
                quiet_since = last_key_read_ns;
            }
            if (now > quiet_since && now - quiet_since > script_quiet_limit_ns) {
                return fault(quiet_time_text() +
                             " of game time without reading a key: the script "
                             "loops");
            }
            if (script_run_limit != 0 && ++total > script_run_limit) {
                return fault("the run took more than " + std::to_string(script_run_limit) +
                             " instructions");
            }
            const u8 op = script_[pc_];
            const script_instruction* info = find_script_instruction(op);
            // Bytes below the first opcode are filler: each is stepped over.
            if (info == nullptr) {
                ++pc_;
                continue;
            }
            if (static_cast<std::size_t>(pc_) + info->length > size_) {
                return fault(std::string(info->name) + " runs past the end of the script");
            }
            const u16 next = static_cast<u16>(pc_ + info->length);
            switch (op) {
                case op_sound:
                    // A negative number reaches the effect table as the large unsigned number
                    // the sound code was always given; unknown effects play nothing.
                    sound_effect(static_cast<u16>(sbyte(1)));
                    pc_ = next;
                    break;
                case op_add_cash:
                    // 32-bit money, the amount taken as signed 16-bit: wraps as the DOS sum did.
                    game_state.cash = static_cast<u32>(game_state.cash + signed_amount(1));
                    show_cash();
                    pc_ = next;
                    break;
                case op_set_pos:
                    party_x = word(1);
                    party_y = word(3);
                    pc_ = next;
                    break;
                case op_if_x:
                    if (!branch(party_x == word(1))) return false;
                    break;
                case op_if_random:
                    if (!branch((random_byte() & script_[pc_ + 1]) != 0)) return false;
                    break;
                case op_recruit: {
                    const u64 before = clock_now_ns();
                    recruit(sbyte(1));
                    reload_after_call_out();
                    leave_out_call_time(quiet_since, before);
                    pc_ = next;
                    break;
                }
                case op_anim:
                    if (demo_mode == 0) {
                        // Animation files are numbered from 0; a negative number names no file
                        // and would only bring the insert-disk prompt without end.
                        if (sbyte(1) < 0) {
                            return fault("ANIM of animation " + std::to_string(sbyte(1)));
                        }
                        play_animation(sbyte(1), sbyte(2));
                    }
                    pc_ = next;
                    break;
                case op_if_surgery_kit:
                    if (!branch(game_state.has_surgery_kit != 0)) return false;
                    break;
                case op_if_medkit:
                    if (!branch(game_state.has_medkit != 0)) return false;
                    break;
                case op_if_skill: {
                    // The signed byte at 4 + k of each member's record: skills for k 0-6, body,
                    // dexterity and charisma for k -3 to -1. Nothing outside the record is read.
                    const int at = 4 + sbyte(1);
                    if (at < 0 || at >= static_cast<int>(sizeof(character))) {
                        return fault("IF_SKILL of skill " + std::to_string(sbyte(1)) +
                                     ", outside the character record");
                    }
                    bool any = false;
                    for (const character& member : game_state.party) {
                        if (static_cast<u8>(member.name) == 0xFF) continue;
                        const auto* bytes = reinterpret_cast<const s8*>(&member);
                        if (bytes[at] >= sbyte(2)) any = true;
                    }
                    if (!branch(any)) return false;
                    break;
                }
                case op_sub_cash: {
                    // Money never goes below zero: a larger amount empties the account.
                    const auto amount = static_cast<u32>(signed_amount(1));
                    game_state.cash = game_state.cash < amount ? 0 : game_state.cash - amount;
                    show_cash();
                    pc_ = next;
                    break;
                }
                case op_if_cash:
                    if (!branch(game_state.cash >= static_cast<u32>(signed_amount(1)))) {
                        return false;
                    }
                    break;
                case op_cursor:
                    current_window.cursor_column = sbyte(1);
                    current_window.cursor_line = sbyte(2);
                    pc_ = next;
                    break;
                case op_add_flag: {
                    u8* f = flag(1);
                    if (f == nullptr) return false;
                    *f = static_cast<u8>(*f + script_[pc_ + 2]);  // 8-bit, wraps
                    pc_ = next;
                    break;
                }
                case op_pause:
                    pause_and_flush();
                    pc_ = next;
                    break;
                case op_switch_flag: {
                    const u8* f = flag(1);
                    if (f == nullptr) return false;
                    if (!jump_through_table(static_cast<s8>(*f))) return false;
                    break;
                }
                case op_set_flag: {
                    u8* f = flag(1);
                    if (f == nullptr) return false;
                    *f = script_[pc_ + 2];
                    pc_ = next;
                    break;
                }
                case op_action: {
                    const u64 before = clock_now_ns();
                    building_action(sbyte(1));
                    reload_after_call_out();
                    leave_out_call_time(quiet_since, before);
                    pc_ = next;
                    break;
                }
                case op_if_yes: {
                    const bool yes = ask_yes_no(1) != 0;
                    steps = 0;
                    if (!branch(yes)) return false;
                    break;
                }
                case op_if_flag: {
                    const u8* f = flag(1);
                    if (f == nullptr) return false;
                    if (!branch(*f != 0)) return false;
                    break;
                }
                case op_goto:
                    if (!jump(word(1))) return false;
                    break;
                case op_menu: {
                    // Mended [script-menu-bounds]: a menu number outside the table shows no menu
                    // and reads no key: a script that loops through it would never give the player
                    // the keyboard back.
                    if (sbyte(1) < 0 || sbyte(1) >= script_menu_count) {
                        return fault("MENU of menu " + std::to_string(sbyte(1)) + ", outside 0-40");
                    }
                    const s16 k = run_menu(sbyte(1));
                    steps = 0;
                    if (!jump_through_table(k)) return false;
                    break;
                }
                case op_border:
                    draw_window_border(sbyte(1));
                    pc_ = next;
                    break;
                case op_wait_key:
                    read_key();
                    steps = 0;
                    pc_ = next;
                    break;
                case op_text: {
                    const u8* start = script_ + pc_ + 1;
                    const u8* end = std::find(start, script_ + size_, u8{0});
                    if (end == script_ + size_) return fault("TEXT has no end within the script");
                    // The printer may read past the zero byte when a control code stands right
                    // before it (its argument may be 0), but never past the loaded script.
                    print_text_bytes(start, static_cast<std::size_t>(script_ + size_ - start));
                    pc_ = static_cast<u16>(end + 1 - script_);
                    break;
                }
                case op_clear:
                    clear_window();
                    pc_ = next;
                    break;
                case op_window:
                    select_window(sbyte(1));
                    pc_ = next;
                    break;
                case op_end:
                    return true;
                default:
                    return fault("unknown instruction");  // not reached: all 28 are above
            }
        }
    }

  private:
    s8 sbyte(int k) const { return static_cast<s8>(script_[pc_ + k]); }

    // The quiet-time limit in words: whole minutes, else seconds.
    static std::string quiet_time_text() {
        constexpr u64 second = 1000ull * 1000 * 1000;
        const u64 seconds = script_quiet_limit_ns / second;
        if (seconds % 60 == 0 && seconds >= 60) {
            const u64 minutes = seconds / 60;
            return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
        }
        return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    }
    u16 word(int k) const {
        return static_cast<u16>(script_[pc_ + k] | (script_[pc_ + k + 1] << 8));
    }
    // A 16-bit amount taken as signed and widened to 32 bits.
    s32 signed_amount(int k) const { return static_cast<s16>(word(k)); }

    // The flag named by the sbyte operand k, or nullptr (with the fault reported) outside 0-79.
    u8* flag(int k) {
        const int i = sbyte(k);
        if (i < 0 || i >= script_flag_count) {
            fault(std::string(find_script_instruction(script_[pc_])->name) + " of flag " +
                  std::to_string(i) + ", outside 0-79");
            return nullptr;
        }
        return &game_state.flags[i];
    }

    bool jump(u16 target) {
        if (target >= size_) {
            return fault(std::string(find_script_instruction(script_[pc_])->name) + " jumps to " +
                         std::to_string(target) + ", outside the script");
        }
        pc_ = target;
        return true;
    }

    // A conditional instruction keeps its target in its last two bytes.
    bool branch(bool taken) {
        const script_instruction& info = *find_script_instruction(script_[pc_]);
        if (taken) return jump(word(info.length - 2));
        pc_ = static_cast<u16>(pc_ + info.length);
        return true;
    }

    // MENU and SWITCH_FLAG: entry k of the table that follows the instruction's operand.
    bool jump_through_table(int k) {
        // Mended [menu-answer-outside-table]: an entry outside the script ends the visit.
        const long entry = static_cast<long>(pc_) + 2 + 2L * k;
        if (entry < 0 || entry + 2 > static_cast<long>(size_)) {
            return fault(std::string(find_script_instruction(script_[pc_])->name) +
                         " has no table entry " + std::to_string(k) + " within the script");
        }
        const auto at = static_cast<std::size_t>(entry);
        return jump(static_cast<u16>(script_[at] | (script_[at + 1] << 8)));
    }

    // The time an ACTION or a RECRUIT took (from `before` to now) does not count towards the
    // script's time without a key: a mission or a battle may run for many minutes of game time
    // without one (the story battle fought by the computer reads none). A key read inside the
    // call starts the count again at its end; otherwise the time before the call still counts,
    // so a loop of PAUSE and ACTION is still bounded by its pauses, and a loop of actions alone
    // by the instruction count.
    static void leave_out_call_time(u64& quiet_since, u64 before) {
        const u64 after = clock_now_ns();
        if (after < before || (last_key_read_ns >= before && last_key_read_ns <= after)) {
            quiet_since = after;  // a clock started again, or a key read during the call
        } else {
            quiet_since = std::min(after, quiet_since + (after - before));
        }
    }

    // After an action or a recruit: when the statistics picture took over the script buffer, the
    // building's script is loaded again before the script goes on.
    void reload_after_call_out() {
        if (script_ == script_buffer && stats_picture_cached != 0) {
            load_building_script(current_building);
        }
    }

    // Mended [script-bounds]: every bound of a damaged script ends the visit here with one line on
    // stderr.
    bool fault(const std::string& what) const {
        const char* name = script_ == script_buffer && current_building < building_count
                               ? building_files[current_building]
                               : "building script";
        std::fprintf(stderr, "%s: offset %u: %s; the visit ends\n", name, unsigned{pc_},
                     what.c_str());
        return false;
    }

    const u8* script_;
    u16 size_;
    u16 pc_ = 0;
};

// Window 4 cleared, the party panel in window 3: the town's screen after a visit.
void restore_town_panels() {
    select_window(4);
    clear_window();
    select_window(3);
    draw_party_panel(1);
}

}  // namespace

bool recover_building_script_key() {
    if (building_script_key.known != 0) return true;
    const std::vector<std::vector<u8>> bodies = present_building_bodies();
    if (bodies.empty()) {
        std::fprintf(stderr,
                     "Building files: none of the %d .BLD files is in the asset directory; the "
                     "buildings stay closed\n",
                     building_count);
        return false;
    }
    script_key key;
    std::string error;
    if (!find_script_key(bodies, key, error)) {
        std::fprintf(stderr,
                     "Building files: %s (%zu .BLD files read); the buildings stay closed\n",
                     error.c_str(), bodies.size());
        return false;
    }
    building_script_key = {key, 1};
    return true;
}

void set_building_script_key(script_key key) {
    building_script_key = {key, 1};
}

bool load_building_script(u16 building) {
    if (building >= building_count) {
        std::fprintf(stderr, "Building %u does not exist (buildings are 0-%d)\n",
                     unsigned{building}, building_count - 1);
        return false;
    }
    // Mended [missing-building-files-bring-the-prompt]: with no building file at all the
    // scrambling constants cannot be found, and a door answered Yes did nothing. The building's
    // file is asked for as any missing file is: the disk prompt until it opens, the constants then
    // found from it. Files that are there but fit no constants still keep the buildings closed.
    if (!recover_building_script_key() && any_building_file_present()) return false;
    select_disk(1);
    // Buildings 2 to 16 are on the game disk, all others on disk 2 (unsigned compare on purpose).
    if (static_cast<u16>(building - 2) > 14) select_disk(2);
    current_building = building;
    u16 loaded = 0;
    read_asset_sized(building_files[building], script_buffer, static_cast<u16>(script_buffer_size),
                     &loaded);
    if (!recover_building_script_key()) return false;
    // The whole unscrambled stretch, whatever the file's length: beyond the file the bytes are
    // never run, since the interpreter stops at script_length.
    unscramble_script(script_buffer, script_unscrambled_size, building_script_key.key);
    script_length = static_cast<u16>(std::min<std::size_t>(loaded, script_unscrambled_size));
    stats_picture_cached = 0;
    return true;
}

bool run_building_script(const u8* script, u16 size) {
    script_run run(script, size);
    return run.run();
}

void enter_building(u16 door) {
    // Doors 0-15 go through the sector's door table (its entries are signed bytes); 18 and 22 up
    // are building numbers. The movement code produces only 0-11 and the story only 18 and 22-25,
    // so 16, 17 and 19-21 name nothing: such an entry is refused.
    int building;
    if (door == building_viewdisk || door >= 22) {
        building = door;
    } else if (door < 16) {
        building = static_cast<s8>(sector_door_buildings[door]);
    } else {
        std::fprintf(stderr, "Door %u leads nowhere\n", unsigned{door});
        return;
    }
    if (building < 0 || building >= building_count) {
        std::fprintf(stderr, "Door %u: building %d does not exist (buildings are 0-%d)\n",
                     unsigned{door}, building, building_count - 1);
        return;
    }
    // Without the constants of the building files present no building can be entered: the
    // player stays at the door in the town, the question and its answer still in the message
    // window. With no building file at all, the loading below asks for the building's file.
    if (building_script_key.known == 0 && any_building_file_present() &&
        !recover_building_script_key()) {
        return;
    }

    const auto b = static_cast<u16>(building);
    select_disk(1);
    // A file brought at the disk prompt from which no constants can be found: nothing was entered
    // (the flag and the door stay as they were), and the town's screen comes back in place of the
    // door's question.
    if (!load_building_script(b)) {
        restore_town_panels();
        return;
    }
    // Loading reads neither, so they are set once the visit can begin.
    game_state.flags[flag_in_building] = 1;
    current_door = door;
    if (building_entry_animation[b] != 0) play_animation(building_entry_animation[b], 1);
    const bool completed = run_building_script(script_buffer, script_length);

    building_action(14);  // flags[14]: the companions in the party

    // A visit cut short by a damaged script leaves the story alone: back to the town.
    if (!completed) {
        restore_town_panels();
        return;
    }

    u8* flags = game_state.flags;
    bool holodisk = false;
    if (flags[flag_alt_map] == 0 && b == building_garage) {
        if (flags[flag_holodisk_found] != 0 && flags[flag_companions] != 0) {
            select_window(6);
            clear_window();
            print_text("When you get outside, you decide to use your new ");
            print_and_pause("holoviewer to watch your father's holodisk.");
            read_key();
            holodisk = true;
        }
    } else if (b == building_barrack2 && flags[flag_companions] != 0) {
        holodisk = true;
    }
    if (holodisk) {
        enter_building(building_viewdisk);
        restore_town_panels();
        return;
    }

    restore_town_panels();

    if (b == building_entrance && flags[flag_entrance_opened] != 0) {
        // Byte 12 of the explored rows 96-103: those cells of the map are forgotten.
        for (int row = 96; row <= 103; ++row) game_state.explored[row][12] = 0;
        if (elder_hall_cache_hook != nullptr) elder_hall_cache_hook();
    }
}
