#include "buildings/missions.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "assets/cmp.h"
#include "buildings/actions.h"
#include "buildings/roster.h"
#include "buildings/scripts.h"
#include "combat/animation.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/fight.h"
#include "combat/tables.h"
#include "combat/unit_steps.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

u16 boarding_mission = 0;
u16 arena_layout = 0;
walker arena_backup{};
s8 saved_names[7] = {};
u8 saved_pilots[4] = {};
u8 saved_riders[4] = {};
u16 mission_tick = 0;
u8 arena_chosen_slot = 0xFF;

namespace {

constexpr u8 empty = 0xFF;
constexpr s8 seat_on_foot = 8;
constexpr int skill_gunnery = 3;
constexpr int skill_piloting = 4;

u8& flag(int n) {
    return game_state.flags[n];
}

bool walker_occupied(int slot) {
    return game_state.walkers[slot].name[0] != empty;
}

// A walker whose name starts with "V" is a VARKEN, which has no hands.
bool is_varken(int slot) {
    return game_state.walkers[slot].name[0] == 'V';
}

// ---------------------------------------------------------------------------------------------
// Tiles of the loaded place.

// Tile `index` (0-4095) of place_tiles, counted over its 64 blocks of 64.
u8& place_tile(int index) {
    return place_tiles[index / 64][index % 64];
}

// The tile of a sector tile column and row, in the place's block of that cell.
u8& place_tile_at(int column, int row) {
    return place_tiles[(row / 8) * 8 + column / 8][(row % 8) * 8 + column % 8];
}

u8 random_floor() {
    return static_cast<u8>(64 + (random_byte() & 3));
}

// ---------------------------------------------------------------------------------------------
// The view.

// The four walkers of the boarding scene stand in a row, each two steps north of the place the
// hero boards it from, facing south; the two designs alternate.
constexpr u16 boarding_x = 0x0D14;
constexpr u16 boarding_y = 0x702D;
constexpr int boarding_walker_frame = 8;

void draw_boarding_walkers() {
    const int px = linear_x(party_x);
    const int py = linear_y(party_y);
    for (int j = 0; j < 4; ++j) {
        const int dx = linear_x(static_cast<u16>(boarding_x + 4 * j)) - px;
        const int dy = linear_y(static_cast<u16>(boarding_y - 2)) - py;
        if (dx < -13 || dx > 13 || dy < -12 || dy > 12) continue;
        const int shape = ((j & 1) != 0 ? 146 : 0) + boarding_walker_frame;
        if (shape_table[shape] == nullptr) continue;
        draw_shape(seg_ac00, 0, shape_table[shape], static_cast<s16>(8 * (26 + dx) - 8),
                   static_cast<s16>(8 * (12 + dy) - 16));
    }
}

// Builds the view at the party, draws the map, its marks and figures, and shows it.
void show_mission_view() {
    stand_party_figures();
    build_view_window(party_x, party_y);
    update_view_origin();
    draw_map_view();
    redraw_map();
    if (boarding_mission != 0) draw_boarding_walkers();
    show_map_view();
}

// take_step without a direction: the view follows a change of the place's tiles.
void refresh_view() {
    build_view_window(party_x, party_y);
    update_view_origin();
}

// The depth in pixels (0, 8 or 16) that the party's walker 0 is drawn sunk into the ground it
// stands on, two steps north of the party: the cover a walker has on that tile in battle.
int wading_depth() {
    if (flag(flag_in_elder_hall) != 0) return 0;
    const u8 c = view_tile_at(0, -2);
    if (c >= 246 || (c & 0xF0) >= 0x30) return 0;
    const u8 mask = (party_y & 1) != 0 ? 4 : 1;
    if ((c & mask) == 0) return 0;
    return (c == 0x0F || c == 0x2F) ? 16 : 8;
}

void message(const char* text) {
    open_message_window();
    print_and_pause(text);
    read_key();
}

// ---------------------------------------------------------------------------------------------
// The refusing walker of the boarding scene: only the opening frames of animation 0 play.

u8 refusal_buffer[animation_file_max];
animation_frame refusal_frame;

void play_refusal_animation() {
    select_disk(1);
    const std::size_t size = read_asset_file("O0.ANM", refusal_buffer, 16000);
    refusal_frame.fill(0);
    std::size_t position = 0;
    std::size_t data = animation_header_size;
    const auto speed =
        static_cast<s8>(size > animation_speed_offset ? refusal_buffer[animation_speed_offset] : 0);
    for (;;) {
        std::size_t produced = 0;
        const std::size_t available = data < size ? size - data : 0;
        data +=
            decode_frame_delta(refusal_buffer + data, available, refusal_frame.data(), &produced);
        if (produced < frame_bytes) {
            std::fprintf(stderr, "O0.ANM: the frame data ends inside frame %u\n",
                         static_cast<unsigned>(position));
            break;
        }
        u8 planes[frame_bytes];
        convert_to_plane_order(refusal_frame.data(), planes, static_cast<u16>(frame_bytes / 2));
        draw_view_panel(planes);
        const u8 code = refusal_buffer[position];
        s8 delay = 0;
        if (code >= 33 && code - 33u < size) {
            delay = static_cast<s8>(refusal_buffer[code - 33]);
        } else {
            std::fprintf(stderr, "O0.ANM: frame code %u names no delay byte\n",
                         static_cast<unsigned>(code));
        }
        const int ticks = delay * speed * 3;
        const int wait = ticks >= 0 ? ticks / 4 : -((-ticks + 3) / 4);
        if (wait > 0) wait_ticks(static_cast<u16>(wait));
        ++position;
        // The opening frames are those whose code lies below "I" (73). The frame list ends with
        // a 0, which also ends the opening here.
        if (position >= size || position >= animation_header_size) break;
        const u8 next = refusal_buffer[position];
        if (next == 0 || next >= 73) break;
    }
    sound_effect(14);
    wait_ticks(60);
    select_window(4);
    clear_window();
}

// ---------------------------------------------------------------------------------------------
// Party slots 1-7 and the walkers' crews kept aside.

void save_and_empty_companions() {
    for (int p = 1; p < 8; ++p) {
        saved_names[p - 1] = game_state.party[p].name;
        game_state.party[p].name = static_cast<s8>(empty);
    }
}

void restore_companions() {
    for (int p = 1; p < 8; ++p) game_state.party[p].name = saved_names[p - 1];
}

void every_seat(s8 seat) {
    for (character& c : game_state.party) c.seat = seat;
}

// Clears the fire marks of the map change log (icons 0x7C and 0x7D), those of one sector or all.
void clear_fire_marks(bool one_sector, u8 sector) {
    map_change_log_record& log = game_state.map_change_log;
    for (int i = 0; i < 64; ++i) {
        if (log.icon[i] != 0x7C && log.icon[i] != 0x7D) continue;
        if (one_sector && log.sector[i] != sector) continue;
        log.icon[i] = 0;
        log.sector[i] = 0;
        log.x_lo[i] = 0;
    }
}

// The position of a unit, when it has one.
bool unit_position(int unit, u16& x, u16& y) {
    if (!unit_has_position(unit)) return false;
    x = battle_units[unit].x;
    y = battle_units[unit].y;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The mission loop.

bool in_training_yard() {
    return party_x <= 0x0C3C && party_y >= 0xC049 && party_y <= 0xC04F;
}

struct mission_run {
    int kind = 0;
    bool done = false;
    bool warned = false;
    int sum = 0;
    int tries = 0;
    bool tried[4] = {};
    u8 saved_tile = 0;
    int spot = 0;
};

// The kind 0 check of one tick: the corner reached.
void walk_tick(mission_run& m) {
    m.sum += 1 + wading_depth() / 8;
    if (!m.done && party_x >= 0x0C78 && party_y >= 0xC07C) {
        m.done = true;
        message("You've made it to the southeast corner.  Now get back to the training center!");
    }
}

// The kind 1 check of one tick: standing below the rubble, one tile south of it.
void rubble_tick(mission_run& m) {
    const rubble_spot& s = rubble_spots[m.spot];
    const int x = (party_x >> 1) & 63;
    const int y = (party_y >> 1) & 63;
    if (m.done || (x != s.column && x != s.column - 1) || y != s.row + 1) return;
    m.done = true;
    open_message_window();
    if (is_varken(0)) {
        print_text("You realize your Varken has no hands and can't pick it up.");
    } else {
        print_text("You use your 'Golm's hands to retrieve the rubble.");
        place_tile_at(s.column, s.row) = m.saved_tile;
        refresh_view();
    }
    pause_and_flush();
    read_key();
}

// The kind 9 checks of one tick: the squad that comes every 80 ticks, and the boarding ladders.
// Returns false when the hero died.
bool boarding_tick(mission_run& m) {
    if (m.sum >= 80) {
        place_mission_enemies(0, 136);
        run_battle(battle_mission_fight);
        if (hero_alive == 0) return false;
        m.sum = 0;
    } else {
        ++m.sum;
    }
    if (party_y != boarding_y) return true;
    for (int j = 0; j < 4; ++j) {
        if (m.tried[j] || party_x != boarding_x + 4 * j) continue;
        m.tried[j] = true;
        ++m.tries;
        select_window(6);
        clear_window();
        draw_window_border(0);
        print_text("You quickly scramble up the boarding ladders of this 'Golm, ");
        print_text("hoping that it will function when you get to the cockpit.");
        pause_and_flush();
        read_key();
        print_text("\r\rYou flip the activation switch...");
        const char* text;
        if (m.tries == 3) {
            play_animation(0, 0);
            m.done = true;
            text = "and the 'Golm starts up!";
        } else {
            play_refusal_animation();
            text = "but this 'Golm refuses to start.";
        }
        select_window(6);
        print_and_pause(text);
        read_key();
        break;
    }
    return true;
}

// The loop in which the party walks the town during a mission. Returns false when the hero died.
bool mission_loop(mission_run& m) {
    s16 idle = 0;
    for (;;) {
        // Mended [mission-loop-ends-with-the-demo]: the mission's loop never looked at the
        // demo's end, and in the demo a key is always waiting: a demo that ran out during an
        // exercise walked on for ever. Once the demo has ended the loop is left, as the battle's
        // orders are, and the mission ends unfinished.
        if (demo_ended()) return true;
        if (in_training_yard()) {
            if (m.done) return true;
            if (!m.warned) {
                m.warned = true;
                open_message_window();
                print_text("Don't come back here until you complete your mission!");
                pause_and_flush();
                read_key();
            }
        }
        if (key_available()) {
            // Faithful [mission-walk-drops-keys]: one key is read per pass and the rest are thrown
            // away, so keys pressed faster than the walker steps are lost; holding a key down
            // walks on, since its repeats keep coming.
            s16 key = read_key();
            key = normalize_direction_key(key);
            flush_keyboard();
            if (party_figures_hook != nullptr) party_figures_hook(key);
            // Mended [mission-no-doors]: no door asks to be entered while a mission runs: a
            // building visited from inside the mission would load its script over the one that
            // started the mission.
            move_blocked = 1;
            take_step(key);
            move_blocked = 0;
        } else {
            wait_ticks(1);
            idle = static_cast<s16>(idle - 1);
            if (idle >= 0) continue;
        }

        idle = 10;
        animate_tiles();
        mission_tick = static_cast<u16>(mission_tick + 1);
        if (mission_tick == 1) update_pedestrians();
        mission_tick &= 3;
        show_mission_view();

        if (m.kind == 0) walk_tick(m);
        if (m.kind == 1) rubble_tick(m);
        if (m.kind == 9) {
            if (!boarding_tick(m)) return false;
            if (m.done) return true;
        }
    }
}

// The skill goes up by `amount` while it is below `limit`.
void raise_skill(int skill, int limit, bool random_amount) {
    s8& level = game_state.party[0].skill[skill];
    if (level >= limit) return;
    const int amount = random_amount ? (random_byte() & 1) : 1;
    level = static_cast<s8>(level + amount);
}

void restore_building_script() {
    if (stats_picture_cached != 0) load_building_script(current_building);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void return_view_to_party() {
    const character& hero = game_state.party[0];
    u16 x = party_x;
    u16 y = party_y;
    bool found = false;
    if (hero.seat == seat_on_foot) {
        found = unit_position(unit_party_on_foot, x, y);
    } else if (unit_position(0, x, y)) {
        move_position_by(x, y, 0, 2);
        found = true;
    }
    // A hero who fell has no unit on the map: the party stays where the battle's view left it.
    if (found && position_in_world(x, y)) move_view_to(x, y);
    show_mission_view();
}

void place_mission_enemies(u8 walkers, u8 men) {
    // Units 16-23 carry the town's pedestrians outside battles.
    for (int k = 0; k < 8; ++k) {
        game_state.pedestrians(k).x = battle_units[unit_enemy_on_foot + k].x;
        game_state.pedestrians(k).y = battle_units[unit_enemy_on_foot + k].y;
    }
    for (int w = 4; w < 8; ++w) game_state.walkers[w].name[0] = empty;
    for (character& foe : game_state.foes) foe.name = static_cast<s8>(empty);
    for (battle_unit& u : battle_units) {
        u.present = 0;
        u.destroyed = 0;
        u.x = 0xFFFF;
        u.y = 0xFFFF;
    }
    battle_units[men >= 128 ? unit_party_on_foot : 0].present = 1;

    int count = walkers & 0x7F;
    int model = model_varken;
    u8 sprite_set = 0;
    u16 base_x;
    u16 base_y;
    if ((walkers & 0x80) != 0) {
        // The arena: the opponent comes in at the far end of the floor, east or west.
        const u8 side = random_byte();
        if ((side & 1) != 0) {
            base_x = static_cast<u16>(0x0A28 + (random_byte() & 3));
        } else {
            base_x = static_cast<u16>(0x0A10 + (side & 3));
        }
        base_y = static_cast<u16>(0x806F + (random_byte() & 3));
        if (arena_battle != 0) {
            // The spectator stand counts as a second walker, unless all four slots are parked.
            for (const u8 letter : game_state.parked_walkers) {
                if (letter == empty) count = 2;
            }
        }
        const int opponent = arena_battle != 0 ? (random_byte() & 3) + 3 : roll_2d6() - 2;
        model = arena_opponents[opponent].model;
        sprite_set = arena_opponents[opponent].sprite_set;
    } else if (men >= 128) {
        base_x = 0x0D10;
        base_y = 0x7024;
    } else {
        base_x = static_cast<u16>(0x0C65 + (random_byte() & 7));
        base_y = static_cast<u16>(0xC059 + (random_byte() & 7));
        if (flag(mission_flags::mission_number) == 2) base_x = 0x0C72;
    }
    if (special_battle != 0) {
        count = 4;
        model = model_mordax;
    }
    if (count > 4) count = 4;

    if (flag(mission_flags::difficulty) > 6) flag(mission_flags::difficulty) = 6;
    const int difficulty = special_battle != 0 ? 0 : flag(mission_flags::difficulty);

    for (int i = 0; i < count; ++i) {
        // The pilot: the foe slot 8 + i of the sixteen characters, which is foe i.
        character& pilot = game_state.foes[i];
        pilot = character{};
        pilot.name = 0;
        pilot.seat = static_cast<s8>(4 + i);
        const int slot = 4 + i;
        const bool stand = arena_battle != 0 && i >= 1;
        copy_walker_model(slot, stand ? model_spectator : model);
        walker& w = game_state.walkers[slot];
        for (u8& armor : w.armor) {
            const int loss = difficulty_armor_loss[difficulty];
            armor = static_cast<u8>(armor > loss ? armor - loss : 0);
        }
        if (difficulty > 4) {
            for (int n = 0; n < 5; ++n) {
                const int byte = (random_byte() & 31) + 52;
                u8& item = w.slots[byte - offsetof(walker, slots)];
                if ((item & 0x7F) != 0) item = static_cast<u8>(item | 0x80);
            }
        }
        if (difficulty > 5) {
            w.engine_hits = static_cast<u8>(random_byte() & 1);
            w.sensor_hits = static_cast<u8>(random_byte() & 1);
            w.gyro_hits = static_cast<u8>(random_byte() & 1);
        }
        const int unit = unit_enemy_walkers + i;
        battle_unit& u = battle_units[unit];
        if (stand) {
            u.anim_frame = 16;
            u.x = 0x0A06;
            u.y = 0x8066;
            u.sprite_set = 0;
            u.facing = 2;
            u.heading = 2;
        } else {
            u.sprite_set = sprite_set;
            u.anim_frame = 12;
            u.facing = 6;
            u.heading = 6;
            u.x = base_x;
            u.y = base_y;
            move_position_by(u.x, u.y, formation_x[i], formation_y[i]);
        }
        u.present = 1;
        start_animation(unit, nullptr);  // standing: the frame stays
    }

    const int first_man = 8 + count;
    const int last_man = first_man + (men & 0x7F) - 1;
    for (int slot = first_man; slot <= last_man && slot <= 15; ++slot) {
        const int unit = slot + 8;
        battle_unit& u = battle_units[unit];
        u.sprite_set = 254;
        u.anim_frame = 28;
        u.facing = 6;
        u.heading = 6;
        u.present = 1;
        start_animation(unit, nullptr);
        u.x = base_x;
        u.y = base_y;
        move_position_by(u.x, u.y, formation_x[slot], formation_y[slot]);
        character& foe = game_state.foes[slot - 8];
        foe.name = 0;
        foe.seat = seat_on_foot;
        for (int s = 0; s < 6; ++s) foe.skill[s] = static_cast<s8>(random_byte() & 1);
        foe.body = static_cast<s8>(roll_2d6());
        foe.health = static_cast<s8>(foe.body * 10);
        foe.weapon = static_cast<s8>(random_byte() % 14);
    }
}

void run_mission(int kind) {
    mission_run m;
    m.kind = kind;
    bool hero_fell = false;
    bool skip_results = false;

    switch (kind) {
        case 0:
            m.saved_tile = place_tiles[63][45];
            place_tiles[63][45] = 0;
            refresh_view();
            break;
        case 1: {
            m.spot = random_byte() & 7;
            const rubble_spot& s = rubble_spots[m.spot];
            m.saved_tile = place_tile_at(s.column, s.row);
            place_tile_at(s.column, s.row) = rubble_tile;
            if (is_varken(0)) message("Other cadets snicker as you leave the training center.");
            refresh_view();
            break;
        }
        case 2: {
            place_mission_enemies(1, 0);
            // An old wreck: nothing left that lets it act.
            walker& target = game_state.walkers[4];
            target.left_actuators = 0;
            target.right_actuators = 0;
            std::memset(target.ammo, 0, sizeof target.ammo);
            target.walk_mp = 0;
            target.jump_mp = 0;
            run_battle(battle_training_mission);
            return_view_to_party();
            m.done = true;
            break;
        }
        case 3:
            place_mission_enemies(0, static_cast<u8>((random_byte() & 3) + 3));
            run_battle(battle_training_mission);
            return_view_to_party();
            m.done = true;
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            if (kind == 4) no_computer_help = 1;
            if (kind == 7 || (kind == 6 && (random_byte() & 1) != 0)) special_battle = 1;
            if (special_battle != 0) {
                // The southeast wall of the town is broken down.
                for (int t = 48; t < 64; ++t) place_tiles[63][t] = 64;
                refresh_view();
            }
            place_mission_enemies(static_cast<u8>(kind - 3), 0);
            run_battle(battle_training_mission);
            return_view_to_party();
            m.done = true;
            no_computer_help = 0;
            break;
        case 8:
            place_mission_enemies(129, 0);
            run_battle(battle_arena);
            flag(mission_flags::result) = 0;
            skip_results = true;
            break;
        case 9:
            boarding_mission = 1;
            show_mission_view();
            break;
        default:
            std::fprintf(stderr, "mission %d is not one of the kinds 0-9; nothing happens\n", kind);
            flag(mission_flags::result) = 0;
            skip_results = true;
            break;
    }

    // A hero who fell in the mission's battle still walks back and gets the mission's results
    // (the game ends once the script is done); only a fall in the boarding scene's fights ends
    // the mission there and then.
    if (!skip_results && special_battle == 0) hero_fell = !mission_loop(m);

    if (hero_fell) {
        flag(mission_flags::result) = 0;
    } else if (!skip_results) {
        flag(mission_flags::result) = 0;
        if (kind == 0) {
            if (is_varken(0)) m.sum -= 50;
            if (m.done && m.sum < 215) flag(mission_flags::result) = 1;
            place_tiles[63][45] = m.saved_tile;
        } else if (kind == 1) {
            const rubble_spot& s = rubble_spots[m.spot];
            place_tile_at(s.column, s.row) = m.saved_tile;
            if (!is_varken(0)) flag(mission_flags::result) = 1;
            raise_skill(skill_piloting, 3, false);
        } else if (kind >= 2 && kind <= 7) {
            if (walker_occupied(0) && party_fled == 0) flag(mission_flags::result) = 1;
            if (kind >= 5) {
                raise_skill(skill_gunnery, 4, true);
                raise_skill(skill_piloting, 4, true);
            }
            if (special_battle != 0) {
                flag(flag_war_started) = 1;
                if (walker_occupied(0)) flag(mission_flags::survived_story) = 1;
                special_battle = 0;
            }
        }
    }
    refresh_view();

    boarding_mission = 0;
    restore_building_script();
}

// ---------------------------------------------------------------------------------------------
// The arena's barricade.

namespace {

// The seven tiles of layout 3's column: 3204, 3212, ..., 3252.
constexpr int barricade_column_first = 3204;

void barricade(bool up) {
    switch (arena_layout) {
        case 1:
            place_tile(3186) = up ? 111 : 67;
            for (int t = 3187; t <= 3191; ++t) place_tile(t) = up ? 106 : random_floor();
            place_tile(3248) = up ? 112 : 66;
            break;
        case 2:
            place_tile(2651) = up ? 111 : 65;
            for (int t = 2652; t <= 2655; ++t) place_tile(t) = up ? 106 : random_floor();
            for (int t = 2712; t <= 2717; ++t) place_tile(t) = up ? 106 : random_floor();
            place_tile(2718) = up ? 112 : 66;
            break;
        case 3:
            place_tile(2748) = up ? 113 : 64;
            for (int i = 0; i < 7; ++i) {
                place_tile(barricade_column_first + 8 * i) = up ? 107 : random_floor();
            }
            place_tile(3260) = up ? 112 : 65;
            break;
        default:
            break;
    }
}

}  // namespace

void put_up_barricade() {
    arena_layout = static_cast<u16>(random_byte() & 3);
    barricade(true);
}

void take_down_barricade() {
    barricade(false);
}

void arena_damage(int restore) {
    // While the arena's repair timer runs, loading the place already broke the wall.
    if (restore == 0 && flag(flag_timer_running) != 0) return;
    apply_map_patch(restore);
    refresh_view();
}

// ---------------------------------------------------------------------------------------------
// The actions.

namespace {

// Action 1: the training walker walks out of the yard, and the mission runs.
void start_training() {
    const u8 choice = flag(mission_flags::training_model);
    const int model = choice == 0 ? model_varken : (choice == 2 ? model_shadowkin : model_drik);
    copy_walker_model(0, model);
    battle_units[0].sprite_set = model == model_varken ? 0 : 146;
    game_state.party[0].seat = 0;
    game_state.walkers[0].pilot = 0;
    if (demo_mode == 0) play_animation(0, 0);
    move_view_to(0x0C3C, 0xC04F);
    start_animation(0, walking_script(0, 2));
    for (int step = 0; step < 4; ++step) {
        battle_units[0].anim_frame = advance_animation(0);
        for (int n = 0; n < 6; ++n) {
            animate_tiles();
            show_mission_view();
        }
        step_east();
    }
    battle_units[0].anim_frame = advance_animation(0);
    run_mission(flag(mission_flags::mission_number));
}

// Action 2: the instructor's word on the walker the hero went out in.
void comment_on_model() {
    const u8 first = game_state.walkers[0].name[0];
    if (first == 'V') {
        print_text("Varken, the results are hardly surprising. ");
        return;
    }
    print_text(first == 'D' ? "Drik" : "Shadowkin");
    print_text(", the results are all the more impressive. ");
}

// Action 3: back from the exercise.
void end_training() {
    game_state.walkers[0].name[0] = empty;
    game_state.party[0].seat = seat_on_foot;
    move_view_to(0x0C2E, 0xC076);
    if (flag(flag_war_started) == 0) clear_fire_marks(false, 0);
}

// Action 27.
void give_back_pictures() {
    for (int k = 0; k < 4; ++k) battle_units[k].sprite_set = is_varken(k) ? 0 : 146;
    assign_seats(0);
}

// Action 28.
void park_walkers() {
    for (int k = 0; k < 4; ++k) {
        walker& w = game_state.walkers[k];
        game_state.parked_walkers[k] = w.name[0];
        w.name[0] = empty;
    }
    every_seat(seat_on_foot);
}

// Action 29.
void count_parked() {
    u8 count = 0;
    for (const u8 letter : game_state.parked_walkers) {
        if (letter >= 'A' && letter <= 'Z') ++count;
    }
    flag(mission_flags::parked_count) = count;
}

// Action 46.
void unpark_walkers() {
    // Faithful [unpark-empties]: every slot takes the garage's byte, so a walker that was not
    // parked is emptied.
    for (int k = 0; k < 4; ++k) game_state.walkers[k].name[0] = game_state.parked_walkers[k];
    give_back_pictures();
}

// Action 34: the party's own walker goes into the arena.
void arena_own_walker() {
    for (int k = 0; k < 4; ++k) {
        saved_pilots[k] = game_state.walkers[k].pilot;
        saved_riders[k] = game_state.walkers[k].rider;
    }
    clear_window();
    print_text("Which 'Golm will you take into combat?\r");
    choose_walker();
    const int chosen = chosen_walker < 4 ? chosen_walker : 0;
    arena_chosen_slot = static_cast<u8>(chosen);
    arena_backup = game_state.walkers[0];
    game_state.walkers[0] = game_state.walkers[chosen];
    game_state.walkers[0].name[0] = game_state.parked_walkers[chosen];
    save_and_empty_companions();
    every_seat(3);
    game_state.walkers[0].pilot = 0;
    game_state.walkers[0].rider = empty;
    arena_battle = 0;
}

// Action 33: the arena lends its VARKEN.
void arena_loaned_walker() {
    arena_chosen_slot = empty;
    arena_backup = game_state.walkers[0];
    copy_walker_model(0, model_varken);
    save_and_empty_companions();
    every_seat(3);
    arena_battle = 1;
}

// After a normal end of the arena fight.
void arena_walkers_come_back(bool loaned) {
    if (loaned) {
        game_state.walkers[0] = arena_backup;
    } else {
        const int chosen = arena_chosen_slot < 4 ? arena_chosen_slot : 0;
        const bool destroyed = !walker_occupied(0);
        const walker fought = game_state.walkers[0];
        game_state.walkers[chosen] = fought;
        game_state.walkers[chosen].name[0] = empty;
        if (destroyed) game_state.parked_walkers[chosen] = empty;
        if (chosen != 0) game_state.walkers[0] = arena_backup;
        for (int k = 0; k < 4; ++k) {
            game_state.walkers[k].pilot = saved_pilots[k];
            game_state.walkers[k].rider = saved_riders[k];
        }
    }
    restore_companions();
    every_seat(seat_on_foot);
}

// After the fighter broke out of the wrecked arena.
void arena_walkers_sorted_out(bool loaned) {
    u8* parked = game_state.parked_walkers;
    walker* walkers = game_state.walkers;
    if (!loaned) {
        // Mended [arena-walker-home]: the party's own walker goes back to its own slot, damage and
        // all; the walker that gave up slot 0 for the fight returns there, and the others come out
        // of the garage.
        const int chosen = arena_chosen_slot < 4 ? arena_chosen_slot : 0;
        const walker fought = walkers[0];
        if (chosen != 0) walkers[0] = arena_backup;
        for (int k = 0; k < 4; ++k) {
            if (k != chosen) walkers[k].name[0] = parked[k];
        }
        walkers[chosen] = fought;
        return;
    }
    const bool nothing_parked =
        parked[0] == empty && parked[1] == empty && parked[2] == empty && parked[3] == empty;
    if (nothing_parked) return;  // the party keeps the loaned walker in slot 0
    int free = -1;
    for (int j = 1; j < 4 && free < 0; ++j) {
        if (parked[j] == empty) free = j;
    }
    if (free >= 0) {
        // The party keeps the loaned walker; the walker that stood in slot 0 moves to the free
        // slot.
        walkers[free] = arena_backup;
        walkers[free].name[0] = parked[0];
        for (int k = 1; k < 4; ++k) {
            if (k != free) walkers[k].name[0] = parked[k];
        }
        return;
    }
    // No room: the loaned walker is left behind.
    walkers[0] = arena_backup;
    for (int k = 0; k < 4; ++k) walkers[k].name[0] = parked[k];
}

// The sectors around the party as their map files have them.
void reload_sectors() {
    const int s = sector_of(party_x, party_y);
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            const int sector = s - 17 + 16 * j + k;
            if (sector < 0 || sector > 255 || sector_maps[sector] == 0) continue;
            load_map(3 * j + k, sector_maps[sector]);
        }
    }
    refresh_view_edges();
}

// Action 35: the arena fight.
void arena_fight() {
    const bool loaned = arena_battle != 0;
    battle_units[0].sprite_set = game_state.walkers[0].model != 0 ? 146 : 0;
    game_state.party[0].seat = 0;
    game_state.walkers[0].pilot = 0;
    play_animation(0, 0);
    move_view_to(0x0A2B, 0x8057);
    put_up_barricade();
    refresh_view();
    run_mission(8);
    clear_fire_marks(true, 0x8A);
    if (hero_alive == 0) flag(mission_flags::hero_fell) = 1;

    if (flag(mission_flags::arena_exit_open) == 0) {
        take_down_barricade();
        arena_walkers_come_back(loaned);
        move_view_to(0x0A39, 0x805D);
    } else {
        u16 x = 0;
        u16 y = party_y;
        if (!unit_position(0, x, y)) unit_position(unit_party_on_foot, x, y);
        restore_companions();
        arena_walkers_sorted_out(loaned);
        if (position_in_world(0x0970, y)) move_view_to(0x0970, y);
        reload_sectors();
        arena_damage(0);
        for (u8& letter : game_state.parked_walkers) letter = empty;
        for (int k = 0; k < 4; ++k) {
            game_state.walkers[k].pilot = empty;
            game_state.walkers[k].rider = empty;
        }
        every_seat(seat_on_foot);
    }
    arena_battle = 0;
    arena_chosen_slot = empty;
    refresh_view();
}

// Action 30: a fight on foot beside a new companion.
void fight_on_foot() {
    // Faithful [fight-on-foot-slot-1]: the new companion takes party slot 1, whoever held it.
    character& mate = game_state.party[1];
    mate = character{};
    mate.name = static_cast<s8>(game_state.next_recruit_name);
    game_state.next_recruit_name = static_cast<u8>(game_state.next_recruit_name + 1);
    mate.body = 12;
    mate.dexterity = 9;
    mate.charisma = 8;
    constexpr s8 skills[7] = {1, 3, 2, 4, 4, 1, 0};
    for (int s = 0; s < 7; ++s) mate.skill[s] = skills[s];
    mate.weapon = 7;  // Pistol
    mate.seat = seat_on_foot;
    mate.armor = 0;
    mate.armor_points = 0;
    mate.health = 120;
    battle_units[unit_party_on_foot + 1].sprite_set = 0;
    move_view_to(0x0A69, 0x805E);

    for (int i = 0; i < 4; ++i) {
        if (game_state.parked_walkers[i] != empty) continue;
        battle_units[i].sprite_set = 146;
        copy_walker_model(i, model_flambard);
        game_state.walkers[i].name[0] = empty;
        game_state.parked_walkers[i] = 'F';
        game_state.walkers[i].pilot = 1;
        break;
    }

    for (int k = 0; k < 8; ++k) {
        game_state.pedestrians(k).x = battle_units[unit_enemy_on_foot + k].x;
        game_state.pedestrians(k).y = battle_units[unit_enemy_on_foot + k].y;
    }
    for (int w = 4; w < 8; ++w) game_state.walkers[w].name[0] = empty;
    for (character& foe : game_state.foes) foe.name = static_cast<s8>(empty);
    for (battle_unit& u : battle_units) {
        u.x = 0xFFFF;
        u.y = 0xFFFF;
        u.present = 0;
        u.destroyed = 0;
    }
    battle_units[unit_party_on_foot].present = 1;
    battle_units[unit_party_on_foot + 1].present = 1;

    const u8 r1 = random_byte();
    const u8 r2 = random_byte();
    const u8 r3 = random_byte();
    constexpr u8 column[5] = {0, 1, 2, 0, 1};
    constexpr u8 row[5] = {1, 1, 1, 2, 2};
    const int men = (r3 & 3) + 2;
    for (int k = 0; k < men; ++k) {
        const int unit = unit_enemy_on_foot + k;
        battle_unit& u = battle_units[unit];
        u.present = 1;
        u.sprite_set = 254;
        u.anim_frame = 28;
        u.facing = 6;
        u.heading = 6;
        start_animation(unit, nullptr);
        u.x = static_cast<u16>(0x0A72 + (r1 & 1) + column[k]);
        u.y = static_cast<u16>(0x805D + (r2 & 1) + row[k]);
        character& foe = game_state.foes[k];
        foe.name = 0;
        foe.seat = seat_on_foot;
        for (int s = 0; s < 6; ++s) foe.skill[s] = static_cast<s8>(random_byte() & 1);
        foe.body = static_cast<s8>(roll_2d6());
        foe.health = static_cast<s8>(foe.body * 10);
        foe.weapon = static_cast<s8>(random_byte() & 7);
    }
    run_battle(battle_on_foot);
}

// Action 40: the escape from captivity.
void escape() {
    save_and_empty_companions();
    for (int k = 0; k < 4; ++k) {
        game_state.parked_walkers[k] = game_state.walkers[k].name[0];
        game_state.walkers[k].name[0] = empty;
    }
    game_state.party[0].seat = seat_on_foot;
    move_view_to(0x0D10, 0x7024);
    run_mission(9);
    move_view_to(0x0D00, 0x7014);
    restore_companions();
    for (int k = 0; k < 4; ++k) {
        game_state.walkers[k].name[0] = game_state.parked_walkers[k];
        game_state.parked_walkers[k] = empty;
    }
    if (hero_alive != 0) {
        for (int k = 0; k < 4; ++k) {
            if (walker_occupied(k)) continue;
            copy_walker_model(k, model_halbard);
            break;
        }
    } else {
        flag(mission_flags::hero_fell) = 1;
    }
    refresh_view();
}

}  // namespace

void mission_action(s16 n) {
    switch (n) {
        case 1:
            start_training();
            break;
        case 2:
            comment_on_model();
            break;
        case 3:
            end_training();
            break;
        case 27:
            give_back_pictures();
            break;
        case 28:
            park_walkers();
            break;
        case 29:
            count_parked();
            break;
        case 30:
            fight_on_foot();
            break;
        case 33:
            arena_loaned_walker();
            break;
        case 34:
            arena_own_walker();
            break;
        case 35:
            arena_fight();
            break;
        case 40:
            escape();
            break;
        case 46:
            unpark_walkers();
            break;
        default:
            break;
    }
}

void reset_mission_state() {
    boarding_mission = 0;
    arena_layout = 0;
    arena_backup = walker{};
    std::memset(saved_names, 0, sizeof saved_names);
    std::memset(saved_pilots, 0, sizeof saved_pilots);
    std::memset(saved_riders, 0, sizeof saved_riders);
    mission_tick = 0;
    arena_chosen_slot = empty;
}

void install_mission_hooks() {
    mission_action_hook = mission_action;
    arena_damage_hook = arena_damage;
}
