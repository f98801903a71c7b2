#include "combat/battle.h"

#include <cstdio>
#include <cstring>

#include "combat/animation.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/computer.h"
#include "combat/fight.h"
#include "combat/tables.h"
#include "combat/unit_steps.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

// The message level is the menu item number: 0 None, 1 Brief, 2 Verbose.
u8 combat_messages = 2;
u8 combat_graphics = 1;
u8 computer_fights = 0;
u8 no_computer_help = 0;
// Non-zero changes the escape rule (unit 0 must leave the square) and brings the five story
// messages, one a turn.
u8 special_battle = 0;
u8 arena_battle = 0;
u8 party_fled = 0;
u8 enemy_humans_fleeing = 0;
u8 target_cursor = 12;
s16 current_battle_kind = 0;
walker_battle battle_walkers[8];
u16 battle_turns = 0;
// 0 means no limit; otherwise the battle ends as an escape once this many turns are complete.
u16 battle_turn_limit = 0;

// The three hooks may stay null; `aftermath` tests each one before calling it.
void (*scavenge_armor_hook)() = nullptr;
void (*salvage_wreck_hook)() = nullptr;
void (*loot_soldiers_hook)() = nullptr;

namespace {

// Flag bytes that only the battle reads or writes.
constexpr int flag_arena_won = 33;
// While this flag is set, unit 0 can end the battle by reaching the exit columns, and an arena
// battle goes on even when unit 0 is no longer present.
constexpr int flag_exit_open = 35;

constexpr int skill_piloting = 4;
constexpr int skill_tech = 5;
// Seats 0-3 are the party's walker slots; 8 means the member is in no walker and takes part as a
// man.
constexpr s8 seat_on_foot = 8;

// How a battle came to its end.
enum class battle_end {
    not_engaged,  // no battle, or the party evaded the encounter
    escaped,      // the party got away during the turns
    fought,       // the turns ran until one side was done
};

// The state of one battle that only this file keeps.
struct battle_run {
    u8 view_cells_at_start[9];  // for the salvage test at the end
    u16 return_x;               // where the party stood when the battle began
    u16 return_y;
    int escape_result;  // the last escape attempt: 0 failed, 1 escaped, 2 left the square
    int special_messages_shown;
    bool exit_reached;
};
battle_run run{};

// ---------------------------------------------------------------------------------------------
// Records.

bool walker_occupied(int slot) {
    // The first name byte alone marks an empty slot. Emptying a slot writes just that byte, so the
    // other fields of an empty slot hold old data and must not be used.
    return game_state.walkers[slot].name[0] != 0xFF;
}

// Counts a walker without a valid pilot too, although `place_party` keeps such a walker out of the
// battle.
bool party_has_walker() {
    for (int w = 0; w < 4; ++w) {
        if (walker_occupied(w)) return true;
    }
    return false;
}

// Mended [unmanned-walker-stays-out]: a party walker without a pilot (after the arena break-out
// every walker has none until seats are assigned) took part in battles, its pilot byte 255 naming
// a party member past the eight, and an enemy walker was rolled for its slot. It stays out of the
// battle as a parked walker does: it is not placed, no enemy walker is rolled for its slot, and
// it does not count as the party's walker when the men flee on foot.
bool walker_in_battle(int slot) {
    return walker_occupied(slot) && game_state.walkers[slot].pilot <= 7;
}

bool party_has_walker_in_battle() {
    for (int w = 0; w < 4; ++w) {
        if (walker_in_battle(w)) return true;
    }
    return false;
}

// Gives an empty string for a slot outside 0-7 or an empty record, so the result can be printed
// without a test.
const char* member_name(int slot) {
    if (slot < 0 || slot > 7) return "";
    const int name = game_state.party[slot].name;
    return name >= 0 && name < 11 ? character_names[name] : "";
}

// The linear distance rule of the battlefield, between two positions (dy + dx / 2 when dx > dy,
// else dx + dy / 2), without moving the view.
int distance_between(u16 ax, u16 ay, u16 bx, u16 by) {
    // Example: dx = 10 and dy = 4 give 4 + 10 / 2 = 9. The halving drops the remainder, so dx = 5
    // and dy = 2 give 4.
    int dx = linear_x(ax) - linear_x(bx);
    int dy = linear_y(ay) - linear_y(by);
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    return dx > dy ? dy + dx / 2 : dx + dy / 2;
}

// x and y are copies, so moving them by the offset leaves the caller's origin as it was.
void place_unit(int unit, u16 x, u16 y, int dx, int dy) {
    move_position_by(x, y, dx, dy);
    battle_units[unit].x = x;
    battle_units[unit].y = y;
}

// Must be called before the unit's position is cleared; a unit without a position leaves no mark.
void log_mark_at_unit(u8 icon, int unit) {
    if (unit_has_position(unit)) log_map_change(icon, battle_units[unit].x, battle_units[unit].y);
}

// Acts on the current window only, so the window has to be selected first.
void set_text_colour(s16 colour) {
    current_window.text_colour = colour;
}

// A message in the message window and a key wait, with or without the pause before it.
void message_with_key(const char* text) {
    open_message_window();
    print_and_pause(text);
    read_key();
}
void message_then_key(const char* text) {
    open_message_window();
    print_text(text);
    read_key();
}

// ---------------------------------------------------------------------------------------------
// Mended [battle-record-bounds]: damaged records. Walker and character records come from a save
// file and may have been damaged; everything the battle indexes with them is brought into range
// here, one line per repair.

void check_character(character& c, const char* side, int slot, bool party) {
    // An empty slot has to be left alone: its name byte reads as -1, which the next test would
    // turn into 0 and so bring a character into being.
    if (!occupied(c)) return;
    if (c.name < 0 || c.name > 10) {
        std::fprintf(stderr, "%s %d: name %d is not a known name; using %s\n", side, slot, c.name,
                     character_names[0]);
        c.name = 0;
    }
    if (c.weapon < 0 || c.weapon >= weapon_type_count) {
        std::fprintf(stderr, "%s %d: weapon %d is not a weapon; using the Cudgel\n", side, slot,
                     c.weapon);
        c.weapon = 0;
    }
    if (c.armor < 0 || c.armor > 5) {
        std::fprintf(stderr, "%s %d: armour kind %d is unknown; using none\n", side, slot, c.armor);
        // The points go with the kind, so that no armour points are left over on a man with no
        // armour.
        c.armor = 0;
        c.armor_points = 0;
    }
    // Body is repaired before health because the health limit is derived from it. Body 14 becomes
    // 12, and health may then be at most 120, which still fits the signed byte.
    if (c.body < 0 || c.body > 12) {
        std::fprintf(stderr, "%s %d: body %d is outside 0-12; clamped\n", side, slot, c.body);
        c.body = static_cast<s8>(c.body < 0 ? 0 : 12);
    }
    if (c.health < 0 || c.health > c.body * 10) {
        std::fprintf(stderr, "%s %d: health %d is outside 0-%d; clamped\n", side, slot, c.health,
                     c.body * 10);
        c.health = static_cast<s8>(c.health < 0 ? 0 : c.body * 10);
    }
    // The seat matters for party members only; enemy soldiers are on foot whatever their seat byte
    // says.
    if (!party) return;
    if (c.seat == seat_on_foot) return;
    const int seat = c.seat;
    // Walker 0 stands in for a seat outside 0-3 just to keep the index in range; the test below
    // then fails on the seat itself before looking at the walker.
    const walker& w = game_state.walkers[seat >= 0 && seat < 4 ? seat : 0];
    // The link must hold from both ends: the seat names an occupied walker, and that walker names
    // this member as pilot or rider.
    if (seat < 0 || seat > 3 || w.name[0] == 0xFF || (w.pilot != slot && w.rider != slot)) {
        std::fprintf(stderr, "%s %d: seat %d names no walker he rides in; he goes on foot\n", side,
                     slot, seat);
        c.seat = seat_on_foot;
    }
}

void check_walker(int slot) {
    walker& w = game_state.walkers[slot];
    if (w.name[0] == 0xFF) return;
    if (w.pilot > 7) {
        if (slot >= 4) {
            std::fprintf(stderr, "walker %d: pilot %u is not a character; using 0\n", slot,
                         w.pilot);
            w.pilot = 0;
        } else if (w.pilot != 0xFF) {
            // A party walker whose pilot byte names nobody stays out of the battle, as one
            // without a pilot (255, which ordinary play leaves) does.
            std::fprintf(stderr,
                         "walker %d: pilot %u is not a party member; it stays out of the "
                         "battle\n",
                         slot, w.pilot);
        }
    }
    if (w.rider != 0xFF && w.rider > 7) {
        std::fprintf(stderr, "walker %d: rider %u is not a party member; no rider\n", slot,
                     w.rider);
        w.rider = 0xFF;
    }
    // Weapon numbers 0-9 have an ammunition byte each; weapons past the tenth have none.
    int weapons = 0;
    for (u8& item : w.slots) {
        if ((item & 0x70) == 0 || (item & 0x7F) > 32) continue;
        if (++weapons > 10) {
            std::fprintf(stderr, "walker %d: more than 10 weapons; item %u removed\n", slot, item);
            item = 0;
        }
    }
    for (int i = 0; i < 11; ++i) {
        if (w.armor[i] > w.full_armor[i]) {
            std::fprintf(stderr, "walker %d: armour %u at location %d above its full %u\n", slot,
                         w.armor[i], i, w.full_armor[i]);
            w.armor[i] = w.full_armor[i];
        }
    }
    for (int i = 0; i < 8; ++i) {
        if (w.structure[i] > w.full_structure[i]) {
            std::fprintf(stderr, "walker %d: structure %u at location %d above its full %u\n", slot,
                         w.structure[i], i, w.full_structure[i]);
            w.structure[i] = w.full_structure[i];
        }
    }
}

// The order matters: records are repaired first and the units are checked against them last. A
// member whose bad seat has just been set to 8, for instance, is then accepted as a man on foot.
void check_records() {
    for (int w = 0; w < 8; ++w) check_walker(w);
    for (int p = 0; p < 8; ++p) check_character(game_state.party[p], "party member", p, true);
    for (int f = 0; f < 8; ++f) check_character(game_state.foes[f], "enemy soldier", f, false);
    u8* flags = game_state.flags;
    // The slot number is tested before it indexes the party. Switching the traitor off here keeps
    // `traitor_scene` from working on an empty record.
    if (flags[flag_traitor_active] != 0 &&
        (flags[flag_traitor_slot] > 7 || !occupied(game_state.party[flags[flag_traitor_slot]]))) {
        std::fprintf(stderr, "traitor slot %u holds no party member; no traitor\n",
                     flags[flag_traitor_slot]);
        flags[flag_traitor_active] = 0;
    }
    // Units whose record is gone do not take part.
    for (int u = 0; u < battle_unit_count; ++u) {
        // In a random encounter no unit is present yet at this point, so this loop matters for the
        // other kinds, whose units are already set up.
        battle_unit& unit = battle_units[u];
        if (unit.present == 0) continue;
        bool record = true;
        if (is_walker_unit(u)) {
            const int slot = walker_slot_of_unit(u);
            // An enemy walker needs just an occupied slot, while a party walker needs a valid
            // pilot as well.
            record = walker_occupied(slot) && (slot >= 4 || game_state.walkers[slot].pilot <= 7);
        } else {
            const int c = character_of_unit(u);
            const character& ch = c < 8 ? game_state.party[c] : game_state.foes[c - 8];
            // A party member seated in a walker must not stand on the field as a man too, so his
            // unit on foot is accepted only with seat 8.
            record = occupied(ch) && (u >= unit_enemy_on_foot || ch.seat == seat_on_foot);
        }
        if (!record) {
            // The flag and the position are cleared together, because several tests look at one
            // and others at both.
            unit.present = 0;
            clear_unit_position(u);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Set-up.

// Offsets in cells of the party members on foot and of the party's walkers around the party.
constexpr s8 man_offsets[8][2] = {{0, 0},  {0, -1}, {0, 1},  {1, 0},
                                  {-1, 0}, {1, -1}, {-1, 1}, {1, 1}};
// Used in the order of placement, not by slot number: the first manned walker gets the first pair,
// whatever its slot.
constexpr s8 walker_offsets[4][2] = {{0, -2}, {0, 4}, {3, 1}, {-3, 1}};

// The memsets fill each byte with the end mark, so whichever entry is read first already says that
// the list is empty.
void reset_unit_orders(battle_unit& unit) {
    std::memset(unit.step_queue, step_end, sizeof unit.step_queue);
    std::memset(unit.targets, no_target, sizeof unit.targets);
    std::memset(unit.waypoints, waypoint_end, sizeof unit.waypoints);
}

// Must run before `run_battle` overwrites the enemy units' positions: the town's pedestrians share
// those units, and `leave_battle` copies the positions back from here.
void keep_pedestrians() {
    for (int k = 0; k < 8; ++k) {
        pedestrian& p = game_state.pedestrians(k);
        p.x = battle_units[unit_enemy_on_foot + k].x;
        p.y = battle_units[unit_enemy_on_foot + k].y;
    }
}

void place_party() {
    int n = 0;
    for (int p = 0; p < 8; ++p) {
        const character& member = game_state.party[p];
        if (!occupied(member) || member.seat != seat_on_foot) continue;
        const int unit = unit_party_on_foot + p;
        // Mended [party-on-foot-present]: the unit takes part; a unit that already stood on the map
        // stays a plain 1.
        battle_units[unit].present = 1;
        place_unit(unit, run.return_x, run.return_y, man_offsets[n][0], man_offsets[n][1]);
        ++n;
    }
    n = 0;
    for (int k = 0; k < 4; ++k) {
        if (!walker_in_battle(k)) continue;
        battle_units[k].present = 1;
        place_unit(k, run.return_x, run.return_y, walker_offsets[n][0], walker_offsets[n][1]);
        ++n;
    }
}

// Can be false after `generate_encounter`, either because the dice gave no enemies or because
// those rolled found no cell and were dropped.
bool enemy_on_field() {
    for (int u = unit_enemy_walkers; u < battle_unit_count; ++u) {
        if (battle_units[u].present != 0 && unit_has_position(u)) return true;
    }
    return false;
}

// The numbers match what was placed, since `drop_unit` has emptied the records of units that found
// no cell. The line for men is printed even for none, as "0 humans.".
void show_attacking_force() {
    print_text("Attacking force:\r");
    int walkers = 0;
    for (int w = 4; w < 8; ++w) walkers += walker_occupied(w) ? 1 : 0;
    if (walkers > 0) {
        print_number(static_cast<s16>(walkers));
        print_text(" 'Golm");
        if (walkers > 1) print_text("s");
        print_text(" and\r");
    }
    int men = 0;
    for (int f = 0; f < 8; ++f) {
        const int unit = unit_enemy_on_foot + f;
        if (occupied(game_state.foes[f]) && battle_units[unit].present != 0 &&
            unit_has_position(unit)) {
            ++men;
        }
    }
    print_number(static_cast<s16>(men));
    print_text(" human");
    if (men != 1) print_text("s");
    print_text(".");
}

// The combat options before the first turn.
void ask_combat_options() {
    // Reset for each battle, so it stays 0 when `no_computer_help` suppresses the question.
    computer_fights = 0;
    if (no_computer_help == 0) {
        select_window(3);
        clear_window();
        print_text("Do you want the computer to fight for you?");
        computer_fights = static_cast<u8>(ask_yes_no(0));
    }
    flush_keyboard();
    select_window(3);
    clear_window();
    print_text("Combat messages:\rNone\rBrief\rVerbose");
    // The three items below the title, starting on the current choice.
    menu_record& menu = menu_table[3];
    menu.first_line = 1;
    menu.item_count = 3;
    menu.selection = static_cast<s16>(combat_messages > 2 ? 2 : combat_messages);
    combat_messages = static_cast<u8>(run_menu(3));
    flush_keyboard();
    select_window(3);
    clear_window();
    print_text("See combat graphics:");
    // The present setting is handed to the question and replaced by its answer, so the choice
    // carries over from one battle to the next.
    combat_graphics = static_cast<u8>(ask_yes_no(combat_graphics));
}

// ---------------------------------------------------------------------------------------------
// The turns.

void view_to_party() {
    centre_view_on(run.return_x, run.return_y);
}

bool step_queue_empty(const battle_unit& unit) {
    return unit.step_queue[0][0] == step_end;
}

// Called when the party stays in the fight. Units marked for the computer get their orders from
// it; a unit with waypoints but no steps, such as one whose movement was unfinished last turn,
// gets its path planned anew.
void complete_party_orders() {
    for (int u = 0; u < unit_party_on_foot + 8; ++u) {
        battle_unit& unit = battle_units[u];
        if (unit.present == 0) continue;
        if (unit.computer_controlled != 0) {
            computer_orders(u, 0);
        } else if (step_queue_empty(unit) && unit.waypoints[0].mode != waypoint_end) {
            // The order is view, movement points, then path: the view is centred on the unit and
            // the points are worked out by its kind before `plan_path` runs.
            centre_view_on(unit.x, unit.y);
            if (is_walker_unit(u)) {
                walker_mp(u, unit.waypoints[0].mode);
            } else {
                man_mp(u);
            }
            plan_path(u);
        }
    }
}

// The limits are inclusive, so the square is 129 cells wide and 129 high in linear coordinates.
bool unit_in_square(int unit) {
    const int x = linear_x(battle_units[unit].x);
    const int y = linear_y(battle_units[unit].y);
    return x >= 1535 && x <= 1663 && y >= 1535 && y <= 1663;
}

// The party's orders of one turn; true when the party escaped.
bool party_orders(s16 kind) {
    bool flee_chosen = false;
    if (computer_fights != 0) {
        for (int u = 0; u < unit_party_on_foot + 8; ++u) {
            if (battle_units[u].present != 0) computer_orders(u, 0);
        }
        if (party_fled != 0 && !party_has_walker_in_battle() && (random_byte() & 3) != 0) {
            return true;
        }
    } else {
        for (int u = 0; u < unit_party_on_foot + 8; ++u) {
            battle_unit& unit = battle_units[u];
            if (unit.present == 0) continue;
            if (!unit_has_position(u)) unit.present = 0;
            // Waypoints stay: unfinished movement orders carry over into the new turn.
            std::memset(unit.step_queue, step_end, sizeof unit.step_queue);
        }
        flee_chosen = orders_menu() == 1;
    }

    bool attempt = false;
    int result = 0;
    if (special_battle != 0 && !unit_in_square(0)) {
        attempt = true;
        result = 2;
    } else if (flee_chosen) {
        attempt = true;
        result = (random_byte() & 3) != 0 ? 1 : 0;
    }
    if (attempt) {
        select_window(3);
        clear_window();
        if (kind == battle_arena || kind == battle_mission_fight) result = 0;
        run.escape_result = result;
        const bool escapes = special_battle != 0 ? result == 2 : result != 0;
        if (escapes) {
            if (kind >= 1) party_fled = 1;
            return true;
        }
        print_text(special_battle != 0 ? "You cannot escape these Mordaxes!"
                                       : "You do not escape! The enemies engage in combat.");
        press_a_key();
    }
    complete_party_orders();
    return false;
}

void enemy_orders() {
    view_to_party();
    // Cleared before the orders, so when `run_turns` finds it set after the fight phase, the
    // flight belongs to this same turn.
    enemy_humans_fleeing = 0;
    for (int u = unit_enemy_walkers; u < battle_unit_count; ++u) {
        if (battle_units[u].present != 0) computer_orders(u, 0);
    }
    view_to_party();
}

// ---------------------------------------------------------------------------------------------
// The traitor.

// The walker is lost with its traitor: a wreck on the map, the slot emptied, the unit gone (it
// does not count as destroyed by the enemy).
void lose_walker(int slot) {
    // The wreck is logged first, because the mark needs the position that is cleared below. Sprite
    // set 0 uses `mark_wreck` and the other sets use the icon after it. The destroyed count stays
    // untouched, so `aftermath` sees no wreck from this.
    const int unit = unit_of_walker_slot(slot);
    log_mark_at_unit(static_cast<u8>(mark_wreck + (battle_units[unit].sprite_set != 0 ? 1 : 0)),
                     unit);
    game_state.walkers[slot].name[0] = 0xFF;
    clear_unit_position(unit);
    battle_units[unit].present = 0;
}

// Chooses among five outcomes by where the traitor is: on foot, piloting alone, piloting with a
// rider who can or cannot pilot, or riding. In each of them no occupied walker still names him
// when his record is emptied at the end.
void traitor_scene() {
    u8* flags = game_state.flags;
    const int traitor = flags[flag_traitor_slot];
    character& t = game_state.party[traitor];
    select_window(6);
    clear_window();
    draw_window_border(0);
    const char* n = member_name(traitor);
    const int seat = t.seat;
    walker* w = seat >= 0 && seat < 4 ? &game_state.walkers[seat] : nullptr;
    // A seat whose walker does not name him as pilot or rider is treated like being on foot.
    if (w == nullptr || (w->pilot != traitor && w->rider != traitor)) {
        print_text("You watched ");
        print_text(n);
        print_text(" carefully, and saw that ");
        print_text(" the Voskies didn't shoot at him at all.  Under Mace's interrogation, ");
        print_text("which involved fists, it turns out that he was a Voskar ");
        print_text("double agent!  You put an end to that situation, to say the least.");
        const int unit = unit_party_on_foot + traitor;
        log_mark_at_unit(mark_remains, unit);
        clear_unit_position(unit);
    } else if (w->pilot == traitor) {
        const int unit = unit_of_walker_slot(seat);
        print_text(n);
        print_text(" tried to turn and fire on you!  He's a Voskar double agent!  ");
        const int rider = w->rider;
        // Covers 0xFF, the mark for no rider. It must be tested first, since the next branch uses
        // the rider as an index into the party.
        if (rider > 7) {
            print_text("You were able to stop him, but it involved destroying the Golm he ");
            print_text("was piloting also.");
            lose_walker(seat);
        } else if (game_state.party[rider].skill[skill_piloting] != 0) {
            print_text(member_name(rider));
            print_text(" was able to overcome him and throw him out the cockpit.  ");
            print_text("Then he took command of the Golm, but in the process he must have ");
            print_text("jolted the controls, because the Golm stepped on the doublecrosser.");
            // The rider's seat needs no change: it names the walker, not his place in it.
            w->pilot = static_cast<u8>(rider);
            w->rider = 0xFF;
            log_mark_at_unit(mark_remains, unit);
        } else {
            print_text(member_name(rider));
            print_text(" was able to stop him, but in the process he destroyed the Golm's ");
            print_text(
                "cockpit.  He was able to eject in time, but the doublecrossing pilot didn't.");
            // The rider gets out at the walker's position. These lines have to come before
            // `lose_walker`, which clears that position.
            game_state.party[rider].seat = seat_on_foot;
            const int man = unit_party_on_foot + rider;
            battle_units[man].present = 1;
            battle_units[man].x = battle_units[unit].x;
            battle_units[man].y = battle_units[unit].y;
            lose_walker(seat);
        }
    } else {
        const int unit = unit_of_walker_slot(seat);
        w->rider = 0xFF;
        log_mark_at_unit(mark_remains, unit);
        print_text(n);
        print_text(" knew you were suspicious of him, and he tried to sabotage the Golm ");
        print_text("he was riding in.  He was a Voskar double agent!  ");
        print_text(member_name(w->pilot));
        print_text(" was able to overcome him, and threw the doublecrosser out the cockpit.  ");
        print_text("Then he \"accidentally\" stepped on him, to rid you of the problem.");
    }
    pause_and_flush();
    read_key();
    // The record is emptied after the scene, since the text and the marks above depend on it. 0xFF
    // is stored as -1, the mark of an empty character slot.
    t.name = static_cast<s8>(0xFF);
    battle_units[unit_party_on_foot + traitor].present = 0;
    flags[flag_traitor_active] = 0;
    flags[flag_encounter_mask] = 127;
}

// ---------------------------------------------------------------------------------------------
// Checks after the fight phase.

bool any_present(int first, int last) {
    // Both ends of the range are included.
    for (int u = first; u <= last; ++u) {
        if (battle_units[u].present != 0) return true;
    }
    return false;
}

// The enemy soldiers who run away; true when all of them fled and the battle is won.
bool enemy_humans_flee() {
    // While an enemy walker remains, the soldiers leave one by one and the battle goes on. Without
    // walkers the whole group decides together, further down.
    if (any_present(unit_enemy_walkers, unit_enemy_walkers + 3)) {
        int left = 0;
        for (int u = unit_enemy_on_foot; u < battle_unit_count; ++u) {
            battle_unit& man = battle_units[u];
            if (man.present == 0) continue;
            const u8 target = man.targets[0];
            // The low seven bits of the target byte are the unit number. A soldier with no target,
            // or with one more than 25 away by the distance rule, leaves; one at exactly 25 stays.
            const int t = target == no_target ? -1 : (target & 0x7F);
            if (t >= 0 && t < battle_unit_count &&
                distance_between(man.x, man.y, battle_units[t].x, battle_units[t].y) <= 25) {
                continue;
            }
            man.present = 0;
            clear_unit_position(u);
            ++left;
        }
        if (left > 0) message_then_key("Some of the enemy humans have fled!");
        enemy_humans_fleeing = 0;
        return false;
    }
    // An even chance: an odd byte lets all the soldiers flee and ends the battle, an even one
    // keeps them fighting this turn.
    enemy_humans_fleeing = static_cast<u8>(random_byte() & 1);
    if (enemy_humans_fleeing == 0) return false;
    message_then_key("The enemy humans have fled!");
    return true;
}

constexpr const char* special_messages[5] = {
    "They're trying to actually kill you!  This is no training mission!",
    "Those are Voskar 'Golms!  You can see the Dragon symbol on them!",
    "You look around and see the citadel has been destroyed!",
    "Voskarans must have raided Meridia and destroyed your army!",
    "They broke down the southeast wall!",
};

// Shows the next message and moves the counter on; callers check that it is below 5. The animation
// comes before the second message, while the changed town is loaded after the third has been read.
void show_special_message() {
    const int i = run.special_messages_shown++;
    if (i == 1) play_animation(2, 1);
    message_with_key(special_messages[i]);
    if (i == 2) {
        // The home town as the war has left it.
        load_map(4, 11);
        refresh_view_edges();
        town_map = 11;
    }
    select_window(4);
    clear_window();
}

// Runs the turns until the battle is over.
battle_end run_turns(s16 kind) {
    for (;;) {
        ++battle_turns;
        party_fled = 0;
        // A demo that has ended ends its battle too, as if the party had slipped away, so that
        // the exploration loop can end the demo.
        if (demo_ended()) return battle_end::escaped;
        if (party_orders(kind) || demo_ended()) return battle_end::escaped;
        enemy_orders();
        fight_phase(kind >= 1 ? 1 : 0);

        u8* flags = game_state.flags;
        if (flags[flag_traitor_active] != 0 && flags[flag_traitor_slot] < 8 &&
            !occupied(game_state.party[flags[flag_traitor_slot]])) {
            // Mended [dead-traitor-leaves-the-party]: a traitor who died in the fight kept his
            // role: the scene (which has nobody to name) was all that ended it, so random battles
            // stayed four times as frequent and the next recruit in his slot was unmasked as the
            // traitor. He is out of the party: no scene, but its bookkeeping.
            flags[flag_traitor_active] = 0;
            flags[flag_encounter_mask] = 127;
        } else if (hero_alive != 0 && flags[flag_traitor_active] != 0 && traitor_unmasked != 0 &&
                   flags[flag_traitor_slot] < 8) {
            traitor_scene();
        }
        if (flags[flag_exit_open] != 0 && battle_units[0].present != 0 &&
            battle_units[0].x >= 0x0901 && battle_units[0].x <= 0x0A06) {
            run.exit_reached = true;
        }
        for (int u = unit_enemy_walkers; u < battle_unit_count; ++u) {
            if (!unit_has_position(u)) battle_units[u].present = 0;
        }
        bool enemies_gone = !any_present(unit_enemy_walkers, battle_unit_count - 1);
        bool over = false;
        if (kind == battle_random_encounter && !enemies_gone && enemy_humans_fleeing != 0) {
            over = enemy_humans_flee();
        }
        if (kind == battle_training_mission && battle_units[0].present == 0) over = true;
        if (run.exit_reached || hero_alive == 0) over = true;
        if (kind == battle_arena && battle_units[0].present == 0 && flags[flag_exit_open] == 0) {
            over = true;
        }
        if (enemies_gone) over = true;

        // The messages follow also when the hero has fallen in this turn.
        if (special_battle != 0) {
            if (over) {
                while (run.special_messages_shown < 5) show_special_message();
            } else if (run.special_messages_shown < 5) {
                show_special_message();
            }
        }
        if (over) return battle_end::fought;

        if (computer_fights != 0 && demo_mode == 0 && key_available()) {
            computer_fights = 0;
            flush_keyboard();
        }
        if (battle_turn_limit != 0 && battle_turns >= battle_turn_limit) {
            return battle_end::escaped;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The end.

bool any_destroyed(int first, int last) {
    // Looks at destroyed units rather than absent ones: an enemy who fled or was dropped is absent
    // but leaves nothing to salvage.
    for (int u = first; u <= last; ++u) {
        if (battle_units[u].destroyed != 0) return true;
    }
    return false;
}

void aftermath() {
    // A reference to the live state, so the wounds added up below are those left after the hooks
    // have run.
    const game_state_record& g = game_state;
    bool tech = false;
    bool pilot_on_foot = false;
    // Faithful [tech-counts-empty-slots]: every slot is read for Tech, occupied or not.
    for (const character& c : g.party) {
        if (c.skill[skill_tech] != 0) tech = true;
        if (occupied(c) && c.seat == seat_on_foot && c.skill[skill_piloting] != 0) {
            pilot_on_foot = true;
        }
    }
    const bool enemy_wreck = any_destroyed(unit_enemy_walkers, unit_enemy_walkers + 3);
    // Scavenging needs a walker still in the party, a destroyed enemy walker and a member with the
    // tech skill.
    if (party_has_walker() && enemy_wreck && tech && scavenge_armor_hook != nullptr) {
        scavenge_armor_hook();
    }
    bool free_slot = false;
    for (int w = 0; w < 4; ++w) free_slot = free_slot || !walker_occupied(w);
    bool near_place = false;
    for (const u8 cell : run.view_cells_at_start) near_place = near_place || cell >= 0x80;
    // A wreck of either side will do here, but there must be a pilot on foot to take it, a free
    // walker slot, and no view cell of 0x80 or above when the battle began.
    if ((any_destroyed(0, 3) || enemy_wreck) && pilot_on_foot && free_slot && !near_place &&
        salvage_wreck_hook != nullptr) {
        salvage_wreck_hook();
    }
    if (loot_soldiers_hook != nullptr) loot_soldiers_hook();
    game_state.flags[flag_heal_timer] = 0;
    select_window(3);
    clear_window();
    int wounds = 0;
    for (const character& c : g.party) {
        // Wounds are the points missing from full health: body 9 with health 75 adds 90 - 75 = 15.
        // With a total of 0 no healing is offered.
        if (occupied(c)) wounds += c.body * 10 - c.health;
    }
    if (wounds != 0 && heal_party_hook != nullptr) heal_party_hook(0);
}

// The map files of the sectors around the party, as the window of sectors holds them. A slot
// whose first cell already holds a place's first block (144) keeps what it has.
void reload_map_sectors() {
    // The window is three by three sectors with the party's in the middle, and a row is 16
    // sectors. For s = 100 it holds 83-85, 99-101 and 115-117, and slot 4 is sector 100 itself.
    const int s = sector_of(party_x, party_y);
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            const int sector = s - 17 + 16 * j + k;
            // Numbers outside 0-255 lie beyond the world's edge, and a 0 in `sector_maps` means
            // there is no map to load; such slots keep what they hold.
            if (sector < 0 || sector > 255 || sector_maps[sector] == 0) continue;
            if (cell_buffer[3 * j + k][0] == 0x90) continue;
            load_map(3 * j + k, sector_maps[sector]);
        }
    }
    refresh_view_edges();
}

void end_of_battle(s16 kind, battle_end end) {
    select_window(3);
    clear_window();
    // These three kinds bring the party back to where it stood. The others leave it where the
    // battle ended and just report the result.
    if (kind == battle_random_encounter || kind == battle_mission_fight || kind == battle_on_foot) {
        if (end != battle_end::fought) {
            if (hero_alive != 0) {
                print_text("You have eluded your enemies!");
                press_a_key();
            }
        } else if (hero_alive != 0) {
            select_window(1);
            draw_window_border(1);
            clear_window();
            // When the enemies fled without a loss the victory line is left out, but the aftermath
            // still follows.
            if (any_destroyed(unit_enemy_walkers, battle_unit_count - 1)) {
                print_text("After an invigorating scuffle, you defeated the Voskarans.");
                press_a_key();
            }
            aftermath();
        }
        if (hero_alive != 0) {
            select_window(4);
            clear_window();
            draw_party_panel(1);
            open_message_window();
            print_text("You return to where you were before combat took place.");
            flush_keyboard();
            read_key();
            // The view goes back first, because `reload_map_sectors` works from the party's
            // position.
            move_view_to(run.return_x, run.return_y);
            reload_map_sectors();
            show_town_view();
        }
        return;
    }
    if (hero_alive == 0) return;
    if (special_battle == 0) {
        if (kind == battle_training_mission) {
            message_then_key("You should return to base now.");
        } else if (kind == battle_arena && !run.exit_reached) {
            // The win is recorded first and withdrawn when walker slot 0 turns out to be empty. A
            // party that left by the exit does not get here, so its flag stays as it was.
            game_state.flags[flag_arena_won] = 1;
            if (!walker_occupied(0)) {
                message_with_key("The crowd boos resoundingly.  You have lost.");
                game_state.flags[flag_arena_won] = 0;
            } else {
                message_with_key("Congratulations!  You have won!");
            }
        }
    } else if (end == battle_end::escaped && run.escape_result == 2) {
        select_window(3);
        clear_window();
        print_text("You have eluded your enemies!");
        press_a_key();
    }
}

// Every path out of a battle: the town's pedestrians get their figures back.
void leave_battle() {
    for (int u = unit_enemy_on_foot; u < battle_unit_count; ++u) {
        // Frame 16 is the first frame of a man's walk to the south, the same one `place_enemy`
        // gives a soldier.
        battle_units[u].anim_frame = 16;
        battle_units[u].facing = 255;
        const pedestrian& p = game_state.pedestrians(u - unit_enemy_on_foot);
        battle_units[u].x = p.x;
        battle_units[u].y = p.y;
    }
    for (int u = 0; u < 8; ++u) battle_units[u].facing = 255;
}

// ---------------------------------------------------------------------------------------------
// The enemies of a random encounter.

constexpr u8 foe_weapons[22] = {10, 12, 9, 7, 0, 8, 1, 3, 5, 7,  7,
                                8,  6,  4, 3, 2, 0, 0, 8, 9, 13, 11};

// Mended [placement-search-bound]: the placement search gives up after this many rows and drops the
// units still unplaced; the tile index grows by 12 a row, so the whole 24 x 24 tiles lie well
// within it.
constexpr int placement_rows = 64;

// A walk over view cells, row by row: k and r are the current cell, k0 is the column each row
// starts from, and counter is the progress within the row. The units of an encounter share one
// search, so each starts beyond the cells already passed.
struct placement_search {
    int k0;
    int k;
    int r;
    int counter;
    int rows;

    // A row has 17 cells, k0 to k0 + 16: the counter reaches 16 on the last of them, and the next
    // call moves to the following row.
    void next_cell() {
        if (++counter > 16) {
            counter = 0;
            k = k0;
            next_row();
        } else {
            ++k;
        }
    }
    // A walker needs more room, so the search moves on by three. From counter 0, walkers stand at
    // k0, k0 + 3 and k0 + 6; the next step makes 9, which is above 8, and starts a new row.
    void after_walker() {
        counter += 3;
        if (counter > 8) {
            counter = 0;
            k = k0;
            next_row();
        } else {
            k += 3;
        }
    }
    void next_row() {
        ++r;
        ++rows;
    }
    bool exhausted() const { return rows >= placement_rows; }
};

// `taken` means the cell suits the unit and is chosen for it, not that something already stands
// there.
enum class cell_test { rejected, taken, outside };

// A view cell for a unit: the tile index not negative and its code above 15 and below the
// blocking codes. A tile index past the 24 x 24 tiles held for the view counts as taken and
// lands outside: what lies beyond them is not known, and the unit is dropped there.
cell_test test_cell(int k, int r) {
    const int t = view_cell_tile_index(k, r);
    if (t < 0) return cell_test::rejected;
    if (t >= 24 * 24) return cell_test::outside;
    const u8 code = view_terrain[t];
    return code > 15 && code < 85 ? cell_test::taken : cell_test::rejected;
}

cell_test test_walker_cell(int k, int r) {
    const cell_test first = test_cell(k, r);
    if (first == cell_test::rejected) return first;
    // The walker also covers the cell beside it: to the right when k and the party's x have the
    // same parity, else to the left.
    const int beside = ((k & 1) == (party_x & 1)) ? k + 1 : k - 1;
    const cell_test second = test_cell(beside, r);
    if (second == cell_test::rejected) return second;
    // A rejected cell has been ruled out above, so one cell outside is enough to make the whole
    // place count as outside.
    return first == cell_test::outside || second == cell_test::outside ? cell_test::outside
                                                                       : cell_test::taken;
}

// The record is emptied along with the unit, so that later tests of the slot, such as those in
// `show_attacking_force`, do not count an enemy who is not on the field.
void drop_unit(int unit) {
    if (is_walker_unit(unit)) {
        game_state.walkers[walker_slot_of_unit(unit)].name[0] = 0xFF;
    } else {
        game_state.foes[unit - unit_enemy_on_foot].name = static_cast<s8>(0xFF);
    }
    battle_units[unit].present = 0;
    clear_unit_position(unit);
}

// Searches on from the current cell until a cell is taken; false when the search gave up.
bool find_cell(placement_search& search, bool walker, cell_test& found) {
    // The search stays on the cell it found, so the caller has to step on before placing the next
    // unit. The row count is not reset between units: once it runs out, the units that follow are
    // dropped as well.
    while (!search.exhausted()) {
        found = walker ? test_walker_cell(search.k, search.r) : test_cell(search.k, search.r);
        if (found != cell_test::rejected) return true;
        search.next_cell();
    }
    return false;
}

void place_enemy(placement_search& search, int unit) {
    const bool walker = is_walker_unit(unit);
    cell_test found = cell_test::rejected;
    if (!find_cell(search, walker, found) || found == cell_test::outside) {
        drop_unit(unit);
        return;
    }
    battle_unit& u = battle_units[unit];
    u.present = 1;
    // The party stands at column 26, row 12 of the view, so cell (14, 24) becomes the offset (-12,
    // 12).
    place_unit(unit, party_x, party_y, search.k - 26, search.r - 12);
    u.anim_frame = walker ? 0 : 16;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void log_map_change(u8 icon, u16 x, u16 y) {
    map_change_log_record& log = game_state.map_change_log;
    u8 n = game_state.map_change_next;
    if (n >= 64) {
        // As loading counts a damaged slot number: modulo 64.
        std::fprintf(stderr, "map change log: next mark %u lies beyond 63; slot %u is taken\n", n,
                     n & 63);
        n = static_cast<u8>(n & 63);
    }
    log.icon[n] = icon;
    // The high bytes of x and y join to form the sector number: x = 0x0305 and y = 0x4012 give
    // sector 0x43, with 0x05 and 0x12 as the place within it.
    log.sector[n] = static_cast<u8>((x | y) >> 8);
    log.x_lo[n] = static_cast<u8>(x & 0x7F);
    log.y_lo[n] = static_cast<u8>(y & 0x7F);
    // The 65th mark overwrites the oldest.
    game_state.map_change_next = static_cast<u8>(n == 63 ? 0 : n + 1);
}

void generate_encounter() {
    centre_view_on(party_x, party_y);
    const u8 r1 = random_byte();
    const u8 r2 = random_byte();
    const u8 r3 = random_byte();
    const u8 r4 = random_byte();
    const int s1 = (r2 & 1) == 0 ? 1 : -1;
    const int s2 = (r4 & 1) == 0 ? 1 : -1;
    placement_search search{};
    search.k0 = 26 + s1 * (10 + (r1 & 7));
    search.k = search.k0;
    search.r = 12 + s2 * (10 + (r3 & 7));

    for (int u = unit_enemy_walkers; u < battle_unit_count; ++u) {
        battle_units[u].present = 0;
        clear_unit_position(u);
    }

    for (character& foe : game_state.foes) {
        foe.name = static_cast<s8>(0xFF);
        if ((random_byte() & 1) == 0) continue;
        foe.name = 1;
        foe.seat = seat_on_foot;
        int w = 0;
        for (int i = 0; i < 7; ++i) w += random_byte() & 3;
        foe.weapon = static_cast<s8>(foe_weapons[w]);
        foe.body = static_cast<s8>(roll_2d6());
        foe.health = static_cast<s8>(foe.body * 10);
        foe.dexterity = static_cast<s8>(roll_2d6());
        for (s8& skill : foe.skill) skill = static_cast<s8>(random_byte() & 3);
        foe.armor = static_cast<s8>(random_byte() & 3);
        const int first = roll_2d6();
        foe.armor_points = static_cast<s8>(first + roll_2d6());
    }

    for (int w = 4; w < 8; ++w) {
        game_state.walkers[w].name[0] = 0xFF;
        if ((random_byte() & 1) == 0 || !walker_in_battle(w - 4)) continue;
        const int m = random_byte() % 3;
        copy_walker_model(w, m);
        battle_units[unit_of_walker_slot(w)].sprite_set = m != 0 ? 146 : 0;
    }

    for (int f = 0; f < 8; ++f) {
        if (!occupied(game_state.foes[f])) continue;
        place_enemy(search, unit_enemy_on_foot + f);
        search.next_cell();
    }
    search.next_cell();
    for (int w = 4; w < 8; ++w) {
        if (!walker_occupied(w)) continue;
        place_enemy(search, unit_of_walker_slot(w));
        search.after_walker();
    }
}

// Tries a path from the hero's unit to the first enemy present and returns 1 when it arrives. If
// it fails, `run_battle` calls the encounter off without a word.
int encounter_reachable() {
    const character& hero = game_state.party[0];
    // The hero starts as a man, or as the walker he sits in, whose unit number equals its slot.
    const int start = hero.seat == seat_on_foot ? unit_party_on_foot
                                                : (hero.seat >= 0 && hero.seat < 4 ? hero.seat : 4);
    int goal = -1;
    for (int u = unit_enemy_walkers; u < battle_unit_count && goal < 0; ++u) {
        if (battle_units[u].present != 0) goal = u;
    }
    int reached = 0;
    if (goal >= 0 && unit_has_position(start)) {
        const u16 gx = battle_units[goal].x;
        const u16 gy = battle_units[goal].y;
        path_x = battle_units[start].x;
        path_y = battle_units[start].y;
        int k = 26 + linear_x(path_x) - linear_x(party_x);
        int r = 12 + linear_y(path_y) - linear_y(party_y);
        // At most 30 steps are tried, so a path that goes round in circles ends too; arriving on
        // the last step still counts. The walk uses the shared `path_x` and `path_y`, whose old
        // values are lost.
        for (int points = 30; points > 0 && !(path_x == gx && path_y == gy); --points) {
            const path_move step = path_step(evasion_mover, gx, gy, k, r, 0);
            k += step.dx;
            r += step.dy;
        }
        reached = path_x == gx && path_y == gy ? 1 : 0;
    }
    centre_view_on(party_x, party_y);
    return reached;
}

void clear_battle_scratch() {
    std::memset(battle_walkers, 0, sizeof battle_walkers);
    run = battle_run{};
}

void reset_battle_state() {
    combat_messages = 2;
    combat_graphics = 1;
    computer_fights = 0;
    no_computer_help = 0;
    special_battle = 0;
    arena_battle = 0;
    party_fled = 0;
    enemy_humans_fleeing = 0;
    target_cursor = 12;
    current_battle_kind = 0;
    battle_turns = 0;
    battle_turn_limit = 0;
    std::memset(hero_view_terrain, 0, sizeof hero_view_terrain);
    std::memset(battle_walkers, 0, sizeof battle_walkers);
    std::memset(battle_units, 0, sizeof battle_units);
    run = battle_run{};
    // The per-phase and planning values of the fight and the battlefield.
    std::memset(moved_cells, 0, sizeof moved_cells);
    std::memset(saved_facing, 0, sizeof saved_facing);
    destroyed_now = 0;
    critical_shown = 0;
    arm_lost = 0;
    movement_points = 0;
    leg_damage = 0;
    heat_slowdown = 0;
    orders_menu_item = 0;
    for (anim_state_record& a : anim_states) a = anim_state_record{};
    weapon_table[weapon_kick].damage = 0;
    path_x = 0;
    path_y = 0;
    goal_taken = 0;
    reset_path_wobble();
    battle_in_progress = false;
}

namespace {

// Units 16-23 carry the battle's soldiers from the set-up to the end of the turns; a window closed
// in mid-battle unwinds through here and ends it too.
struct battle_units_in_use {
    battle_units_in_use() { battle_in_progress = true; }
    ~battle_units_in_use() { battle_in_progress = false; }
    battle_units_in_use(const battle_units_in_use&) = delete;
    battle_units_in_use& operator=(const battle_units_in_use&) = delete;
};

}  // namespace

void run_battle(s16 battle_kind) {
    const battle_units_in_use in_use;
    const s16 kind = battle_kind;
    current_battle_kind = kind;
    battle_turns = 0;
    run = battle_run{};
    std::memcpy(run.view_cells_at_start, view_cells, sizeof run.view_cells_at_start);
    target_cursor = 12;

    if (kind == battle_random_encounter) {
        keep_pedestrians();
        for (battle_unit& unit : battle_units) {
            reset_unit_orders(unit);
            unit.present = 0;
            unit.destroyed = 0;
            unit.cover = 0;
            unit.heading = 255;
            unit.x = 0xFFFF;
            unit.y = 0xFFFF;
        }
    } else {
        for (battle_unit& unit : battle_units) reset_unit_orders(unit);
    }

    for (int u = 0; u < unit_party_on_foot + 8; ++u) battle_units[u].computer_controlled = 0;
    for (walker_battle& w : battle_walkers) {
        w.burning = 0;
        w.heat = 0;
    }
    run.return_x = party_x;
    run.return_y = party_y;
    check_records();

    place_party();

    battle_end end = battle_end::fought;
    if (kind == battle_random_encounter) {
        generate_encounter();
        select_window(4);
        clear_window();
        set_text_colour(15);
        if (!enemy_on_field() || encounter_reachable() == 0) {
            // Nobody to fight: no battle and no word about it.
            battle_in_progress = false;
            view_to_party();
            show_town_view();
            leave_battle();
            return;
        }
        show_attacking_force();
        select_window(3);
        clear_window();
        print_text("Engage in combat?");
        if (ask_yes_no(1) == 0) {
            if ((random_byte() & 3) != 0) {
                end = battle_end::not_engaged;
            } else {
                clear_window();
                print_text("You did not evade them!");
                press_a_key();
            }
        }
    }

    if (end == battle_end::fought) {
        if (special_battle != 0) {
            message_then_key(
                "These 'Golms are unlike any you've fought against.  You feel uneasy.");
        }
        if (kind == battle_arena) {
            centre_view_on(party_x, party_y);
            draw_battlefield();
            show_map_view();
        }
        ask_combat_options();
        end = run_turns(kind);
    }

    // The return to where the battle began sets the pedestrians up again where it loads a place.
    battle_in_progress = false;
    end_of_battle(kind, end);
    leave_battle();
}

void install_battle_hooks() {
    party_figures_hook = walk_party_figures;
    run_battle_hook = run_battle;
}
