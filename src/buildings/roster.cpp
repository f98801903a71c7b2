// The party roster: who pilots and who rides in the party's walkers, the walker chooser of the
// shops, the walker statistics screen, condition lines, the hand-out of armour and weapons, and the
// arrival of a recruit.
#include "buildings/roster.h"

#include <cstdio>
#include <cstring>

#include "assets/cmp.h"
#include "buildings/scripts.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/fight.h"
#include "combat/scan.h"
#include "combat/tables.h"
#include "combat/unit_steps.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

u8 walker_choices[4] = {0xFF, 0xFF, 0xFF, 0xFF};
u16 chosen_walker = 0;
u8 stats_palette[16] = {0, 0, 2, 3, 4, 9, 6, 7, 8, 1, 10, 11, 12, 13, 14, 15};
u16 (*entrance_door_hook)() = nullptr;

namespace {

inline constexpr u8 empty = 0xFF;
inline constexpr u8 on_foot = 8;
inline constexpr int piloting = 4;
inline constexpr int flag_walkers_parked = 24;
inline constexpr s16 assignment_menu = 23;
inline constexpr s16 vehicle_menu = 3;
inline constexpr s16 hand_out_menu = 4;

inline constexpr u8 colour_highlight = 10;
inline constexpr u8 colour_normal = 15;
inline constexpr u8 colour_good = 2;
inline constexpr u8 colour_bad = 4;
inline constexpr u8 colour_value = 14;
inline constexpr u8 colour_gone = 8;

// The values entry 4 of the statistics palette runs through.
inline constexpr u8 pulse_cycle[4] = {6, 4, 12, 4};

// The file kept for the statistics screen and how many of its bytes were read.
// Bytes of "GFSTATS.CMP" in script_buffer while stats_picture_cached is set.
u16 stats_picture_loaded = 0;

// Where the bar pairs of the 11 armour locations stand: x of the 6-pixel bar, y of its bottom.
struct bar_place {
    s16 x;
    s16 y_bottom;
};
inline constexpr bar_place location_bars[11] = {
    {248, 87}, {208, 55},  {224, 151}, {192, 31},  {192, 71},  {136, 87},
    {176, 55}, {160, 151}, {272, 135}, {288, 143}, {304, 135},
};
inline constexpr s16 heat_bar_x = 256;
inline constexpr s16 heat_bar_bottom = 183;
inline constexpr int heat_limit = 30;

// The location of a critical slot on the statistics screen, by slot index 0-34.
const char* slot_location(int slot) {
    if (slot < 7) return "LA";
    if (slot < 14) return "LT";
    if (slot < 21) return "RA";
    if (slot < 28) return "RT";
    if (slot < 30) return "LL";
    if (slot < 32) return "RL";
    if (slot < 34) return "CT";
    return "H";
}

inline constexpr const char* condition_lines[11] = {
    " looks like Death himself.",      " amazingly, is still standing.", " can't take another hit.",
    " is bleeding pretty hard.",       " has definitely been injured.",  " is grimacing in pain.",
    " is showing some wear and tear.", " could use some bandages.",      " is starting to get mad.",
    " is just getting warmed up.",     " is the picture of health.",
};

void set_colour(u8 colour) {
    current_window.text_colour = colour;
}

bool occupied(int slot) {
    return static_cast<u8>(game_state.party[slot].name) != empty;
}

bool walker_present(int d) {
    return game_state.walkers[d].name[0] != empty;
}

// The name of a character index 0-15 (party, then foes); null for an index that names nobody.
const char* name_of(const character& c, const char* what, int slot) {
    const u8 name = static_cast<u8>(c.name);
    if (name < 11) return character_names[name];
    if (name != empty) std::fprintf(stderr, "%s %d: name %u is not a name\n", what, slot, name);
    return nullptr;
}

const char* member_name(int slot) {
    return name_of(game_state.party[slot], "party slot", slot);
}

void print_member_name(int slot) {
    const char* name = member_name(slot);
    if (name != nullptr) print_text(name);
}

// Mended [seat-byte-bounds]: the party slot a walker's pilot or rider byte names, or empty. A byte
// that names no occupied party slot (a damaged save) is reported and counts as nobody.
u8 seat_holder(int d, u8& field, const char* role) {
    if (field == empty) return empty;
    if (field >= 8 || !occupied(field)) {
        std::fprintf(stderr, "walker %d: %s %u is not a party member\n", d, role, field);
        field = empty;
    }
    return field;
}

// Prints a member's name, or "None" for nobody.
void print_holder(u8 slot) {
    if (slot == empty) {
        print_text("None");
    } else {
        print_member_name(slot);
    }
}

// A walker's name without the trailing blanks; when parked, the kept letter first and the rest of
// the stored name after it.
void walker_name(int d, char out[17], bool parked) {
    const walker& w = game_state.walkers[d];
    int n = 0;
    for (int i = 0; i < 15 && w.name[i] != 0; ++i) out[n++] = static_cast<char>(w.name[i]);
    if (parked) {
        out[0] = static_cast<char>(game_state.parked_walkers[d]);
        if (n == 0) n = 1;
    }
    while (n > 0 && out[n - 1] == ' ') --n;
    out[n] = 0;
}

void print_walker_name(int d, bool parked = false) {
    char name[17];
    walker_name(d, name, parked);
    // Mended [walker-name-field]: the name comes from the save; a control code as its last
    // character made the printer read past the buffer.
    print_text_field(reinterpret_cast<const u8*>(name), sizeof name);
}

void print_value(long value) {
    char text[16];
    std::snprintf(text, sizeof text, "%ld", value);
    print_text(text);
}

// Checks every present walker's pilot and rider bytes and puts the members they name into those
// walkers; every other member stands on foot. Keeps both sides of a seat consistent even after a
// damaged save or an operation elsewhere that left a member pointing to a walker that no longer
// names him.
void seat_named_members() {
    for (int slot = 0; slot < 8; ++slot) {
        character& c = game_state.party[slot];
        if (!occupied(slot)) continue;
        const u8 seat = static_cast<u8>(c.seat);
        bool named = false;
        if (seat < 4 && walker_present(seat)) {
            const walker& w = game_state.walkers[seat];
            named = w.pilot == slot || w.rider == slot;
        } else if (seat != on_foot) {
            std::fprintf(stderr, "party slot %d: seat %u is not a walker slot\n", slot, seat);
        }
        // Mended [unseated-member-on-foot]: a member whose walker does not name him stands on foot.
        if (!named) c.seat = on_foot;
    }
    // A member named by two places keeps the first of them.
    bool seated[8] = {};
    for (int d = 0; d < 4; ++d) {
        if (!walker_present(d)) continue;
        walker& w = game_state.walkers[d];
        for (u8* field : {&w.pilot, &w.rider}) {
            const u8 m = seat_holder(d, *field, field == &w.pilot ? "pilot" : "rider");
            if (m == empty) continue;
            if (seated[m]) {
                std::fprintf(stderr, "walker %d: member %u already has a place\n", d, m);
                *field = empty;
                continue;
            }
            seated[m] = true;
            game_state.party[m].seat = static_cast<s8>(d);
        }
    }
}

// Step 2 and 3 of the assignment screen: the members with their places, "Done", then the walkers
// with their crews. Returns the number of members listed.
int draw_assignment_screen(u8 members[8]) {
    select_window(6);
    clear_window();
    draw_window_border(0);
    set_colour(colour_highlight);
    print_text("Assign pilots and passengers:");
    set_colour(colour_normal);
    print_text("\r");
    menu_table[assignment_menu].first_line = current_window.cursor_line;
    int n = 0;
    for (int slot = 0; slot < 8; ++slot) {
        if (!occupied(slot)) continue;
        members[n++] = static_cast<u8>(slot);
        print_member_name(slot);
        const u8 seat = static_cast<u8>(game_state.party[slot].seat);
        if (seat >= 4) {
            print_text(" on foot\r");
            continue;
        }
        print_text(" ");
        print_walker_name(seat);
        print_text(game_state.walkers[seat].pilot == slot ? " pilot\r" : " rider\r");
    }
    print_text("Done\r");
    menu_table[assignment_menu].item_count = static_cast<s16>(n + 1);

    current_window.cursor_column = 0;
    current_window.cursor_line = 10;
    for (int d = 0; d < 4; ++d) {
        if (!walker_present(d)) continue;
        const walker& w = game_state.walkers[d];
        print_walker_name(d);
        print_text("\rPilot:");
        set_colour(colour_good);
        print_text(" ");
        print_holder(w.pilot);
        set_colour(colour_normal);
        print_text("\rRider:");
        set_colour(colour_good);
        print_text(" ");
        print_holder(w.rider);
        set_colour(colour_normal);
        print_text("\r");
    }
    return n;
}

// "Done": true when the screen may end; otherwise the player is told why, and perhaps agrees to
// abandon the walkers that nobody can pilot.
bool assignment_done() {
    int walkers = 0;
    bool all_piloted = true;
    for (int d = 0; d < 4; ++d) {
        if (!walker_present(d)) continue;
        ++walkers;
        if (game_state.walkers[d].pilot == empty) all_piloted = false;
    }
    if (all_piloted) return true;

    select_window(4);
    clear_window();
    set_colour(colour_normal);
    print_text("Not all of your 'Golms have pilots.  ");
    int pilots = 0;
    for (int slot = 0; slot < 8; ++slot) {
        if (occupied(slot) && game_state.party[slot].skill[piloting] > 0) ++pilots;
    }
    if (pilots >= walkers) {
        print_and_pause("Assign a pilot to each.");
        read_key();
        clear_window();
        return false;
    }
    pause_and_flush();
    read_key();
    clear_window();
    print_and_pause("You'll have to abandon any 'Golm that doesn't have a pilot.");
    read_key();
    clear_window();
    print_and_pause("Are you ready to abandon your nonpiloted 'Golms?");
    if (ask_yes_no(0) != 0) {
        for (int d = 0; d < 4; ++d) {
            walker& w = game_state.walkers[d];
            if (!walker_present(d) || w.pilot != empty) continue;
            w.name[0] = empty;
            // Mended [abandoned-walker-rider]: the abandoned record no longer names its rider
            // either.
            w.rider = empty;
            for (character& c : game_state.party) {
                if (c.seat == d) c.seat = on_foot;
            }
        }
    }
    clear_window();
    return false;
}

// Steps 6 and 7: member `m` is given a place of the player's choice.
void seat_member(u8 m) {
    character& member = game_state.party[m];
    const bool can_pilot = member.skill[piloting] != 0;
    select_window(4);
    clear_window();
    set_colour(colour_normal);
    print_member_name(m);
    print_text(" is ");
    if (!can_pilot) {
        set_colour(colour_highlight);
        print_text("not ");
        set_colour(colour_normal);
    }
    print_text("a qualified 'Golm pilot.");

    select_window(3);
    clear_window();
    set_colour(colour_normal);
    print_text("Assign to which vehicle?\r");
    menu_table[vehicle_menu].first_line = current_window.cursor_line;
    u8 listed[4];
    int count = 0;
    for (int d = 0; d < 4; ++d) {
        if (!walker_present(d)) continue;
        listed[count++] = static_cast<u8>(d);
        print_walker_name(d);
        print_text("\r");
    }
    print_text("None");
    menu_table[vehicle_menu].item_count = static_cast<s16>(count + 1);
    for (int d = 0; d < 4; ++d) {
        walker& w = game_state.walkers[d];
        if (w.pilot == m) w.pilot = empty;
        if (w.rider == m) w.rider = empty;
    }
    // Faithful [vehicle-menu-remembers-none]: the vehicle list is menu record 3, which the
    // battle's orders menu uses too; it opens on the last item chosen in either, which may be
    // "None".
    const s16 e = run_menu(vehicle_menu);
    if (e < 0 || e >= count) {
        member.seat = on_foot;
        clear_window();
        return;
    }
    const u8 d = listed[e];
    walker& w = game_state.walkers[d];
    s16 as_pilot = 0;
    if (can_pilot) {
        if (w.pilot == empty) {
            as_pilot = 1;
        } else {
            clear_window();
            print_text("Assign to this 'Golm as the pilot?");
            as_pilot = ask_yes_no(1);
        }
    }
    if (as_pilot != 0) {
        if (w.pilot != empty) {
            // The old pilot moves to the rider's place; the old rider walks.
            if (w.rider != empty) game_state.party[w.rider].seat = on_foot;
            w.rider = w.pilot;
        }
    } else if (w.rider != empty) {
        game_state.party[w.rider].seat = on_foot;
    }
    if (game_state.flags[flag_traitor_active] != 0 && game_state.flags[flag_traitor_slot] == m) {
        open_message_window();
        print_text("Something about ");
        print_member_name(m);
        print_and_pause(" makes you uneasy about putting him in a 'Golm cockpit.");
        traitor_unmasked = 1;
        read_key();
    }
    if (as_pilot != 0) {
        w.pilot = m;
    } else {
        w.rider = m;
    }
    member.seat = static_cast<s8>(d);
    clear_window();
}

// A bar of `height` pixels, 6 wide from x, whose bottom row is y_bottom; rows above the screen are
// left out.
void draw_bar(s16 x, int y_bottom, int height, u8 colour) {
    if (height <= 0) return;
    int top = y_bottom - height + 1;
    if (top < 0) top = 0;
    if (y_bottom < top) return;
    fill_rect(x, static_cast<s16>(top), static_cast<s16>(x + 5), static_cast<s16>(y_bottom),
              colour);
}

// The colour of the heat bar's lower part, which blinks between 4 and 14.
struct heat_blink {
    u8 colour = colour_bad;
    int passes = 0;
};

void draw_damage_bars(s16 x, s16 y_bottom, int upper, int lower, heat_blink& blink) {
    if (lower > 0) {
        u8 colour = colour_bad;
        if (y_bottom == heat_bar_bottom) {
            colour = blink.colour;
            if (++blink.passes >= (10 - lower / 6) + 1) {
                blink.passes = 0;
                blink.colour = blink.colour == colour_bad ? colour_value : colour_bad;
            }
        }
        draw_bar(x, y_bottom, lower, colour);
    }
    if (upper > 0) draw_bar(x, y_bottom - (lower > 0 ? lower : 0), upper, colour_good);
}

// count dots of 3 x 3 pixels from cell (col, row), one per cell, five to a row; the first `good`
// in colour 2, the others in colour 4.
void draw_damage_dots(int col, int row, int count, int good) {
    for (int i = 0; i < count; ++i) {
        const int x = 8 * (col + i % 5) + 2;
        const int y = 8 * (row + i / 5) + 3;
        fill_rect(static_cast<s16>(x), static_cast<s16>(y), static_cast<s16>(x + 2),
                  static_cast<s16>(y + 2), i < good ? colour_good : colour_bad);
    }
}

// The name of a member's crew place on the statistics screen: his name, or "None".
void draw_holder_name(u8 slot, s16 row) {
    const char* name = slot < 8 && occupied(slot) ? member_name(slot) : nullptr;
    draw_text_at(name != nullptr ? name : "None", 6, row, colour_value, 0);
}

const char* actuator_state(u8 nibble, u8 full_nibble, bool leg) {
    if (leg ? nibble == 0x0F : nibble == full_nibble) return " OK";
    if (nibble == 0) return "Gone";
    return "Hit";
}

void draw_walker_sheet(int w, bool party_walker) {
    const walker& wk = game_state.walkers[w];
    draw_text_at("Type :\rTons :\rPilot:\rRider:\r\rArmament   Loc", 0, 0, colour_normal, 0);
    char type[9] = {};
    for (int i = 0; i < 8 && wk.name[i] != 0; ++i) type[i] = static_cast<char>(wk.name[i]);
    draw_text_at(type, 6, 0, colour_value, 0);
    char tons[8];
    std::snprintf(tons, sizeof tons, "%u", static_cast<unsigned>(wk.tons));
    draw_text_at(tons, 6, 1, colour_value, 0);
    if (party_walker) {
        draw_holder_name(wk.pilot, 2);
        draw_holder_name(wk.rider, 3);
    } else {
        draw_text_at("Unknown\rUnknown", 6, 2, colour_value, 0);
    }

    draw_damage_dots(37, 0, 3, 3 - wk.engine_hits);
    draw_damage_dots(37, 1, 2, 2 - wk.gyro_hits);
    draw_damage_dots(37, 2, 2, 2 - wk.sensor_hits);
    int sinks = wk.heat_sinks;
    for (const u8 item : wk.slots) {
        if (item == item_heat_sink) ++sinks;
    }
    draw_damage_dots(34, 6, 10, sinks);

    // One line per weapon slot; the lines end above the actuators (no model comes near that).
    s16 row = 6;
    for (int slot = 0; slot < 35 && row < 19; ++slot) {
        const u8 item = static_cast<u8>(wk.slots[slot] & 0x7F);
        if ((item & 0x70) == 0 || item > 32) continue;
        const u8 colour = (wk.slots[slot] & 0x80) != 0 ? colour_gone : colour_value;
        char name[12] = {};
        std::memcpy(name, weapon_table[item - 1].name, sizeof weapon_table[0].name);
        draw_text_at(name, 0, row, colour, 0);
        draw_text_at(slot_location(slot), 11, row, colour, 0);
        ++row;
    }

    draw_text_at("Actuators", 0, 19, colour_normal, 0);
    draw_text_at("Left Leg\rRight Leg\rLeft Arm\rRight Arm", 0, 20, colour_normal, 0);
    const char* states[4] = {
        actuator_state(wk.left_actuators & 0x0F, 0, true),
        actuator_state(wk.right_actuators & 0x0F, 0, true),
        actuator_state(wk.left_actuators >> 4, wk.full_left_actuators >> 4, false),
        actuator_state(wk.right_actuators >> 4, wk.full_right_actuators >> 4, false),
    };
    for (int i = 0; i < 4; ++i) {
        const u8 colour = std::strcmp(states[i], "Gone") == 0 ? colour_gone : colour_normal;
        draw_text_at(states[i], 10, static_cast<s16>(20 + i), colour, 0);
    }
}

void load_stats_picture() {
    // The picture file is kept in the building script's buffer: a visit's script is loaded again
    // when the action that showed the screen returns to it.
    if (stats_picture_cached == 0) {
        stats_picture_cached = 1;
        select_disk(1);
        stats_picture_loaded = 0;
        read_asset_sized("GFSTATS.CMP", script_buffer, static_cast<u16>(script_buffer_size),
                         &stats_picture_loaded);
    }
    const u16 produced = unpack_cmp(script_buffer, stats_picture_loaded, picture_buffer);
    if (produced < picture_bytes) {
        std::fprintf(stderr, "GFSTATS.CMP: the picture ends after %u of %d bytes\n",
                     static_cast<unsigned>(produced), picture_bytes);
    }
    put_packed_picture(picture_buffer, seg_a800);
    show_picture_rect(0, 0, 40, 200);
}

// Runs the hand-out menu over the members in window order; returns the chosen member's slot, or
// empty for "Drop it".
u8 choose_receiver(const u8 members[8], int n) {
    // Faithful [hand-out-menu-scrolls]: window 1 holds 9 lines, so with eight members and "Drop it"
    // the menu scrolls.
    menu_table[hand_out_menu].item_count = static_cast<s16>(n + 1);
    const s16 k = run_menu(hand_out_menu);
    if (k < 0 || k >= n) return empty;
    return members[k];
}

int collect_members(u8 members[8]) {
    int n = 0;
    for (int slot = 0; slot < 8; ++slot) {
        if (occupied(slot)) members[n++] = static_cast<u8>(slot);
    }
    return n;
}

void print_weapon(int index) {
    if (index < 0 || index >= weapon_type_count) return;
    char name[12] = {};
    std::memcpy(name, weapon_table[index].name, sizeof weapon_table[0].name);
    print_text(name);
}

void walker_detail(int walker_slot) {
    if (walker_slot < 0 || walker_slot >= 8) return;
    show_walker_stats(unit_of_walker_slot(walker_slot));
}

void allocate_seats() {
    assign_seats(0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void assign_seats(int everyone_on_foot) {
    if (everyone_on_foot != 0) {
        for (character& c : game_state.party) c.seat = on_foot;
        for (int d = 0; d < 4; ++d) {
            game_state.walkers[d].pilot = empty;
            game_state.walkers[d].rider = empty;
        }
    } else {
        seat_named_members();
    }
    for (;;) {
        u8 members[8];
        const int n = draw_assignment_screen(members);
        const s16 k = run_menu(assignment_menu);
        if (k < 0 || k >= n) {
            if (assignment_done()) break;
            continue;
        }
        seat_member(members[k]);
    }
    // Faithful [crew-screen-left-behind]: the assignment ends without redrawing the side panels:
    // the left panel keeps the last "... a qualified 'Golm pilot." and the party panel the
    // cleared vehicle list until something draws them again.
    for (u8& letter : game_state.parked_walkers) letter = empty;
    game_state.flags[flag_walkers_parked] = 0;
}

int choose_walker() {
    const bool parked = game_state.flags[flag_walkers_parked] != 0;
    int count = 0;
    for (u8& choice : walker_choices) choice = empty;
    for (int d = 0; d < 4; ++d) {
        const bool listed = parked ? game_state.parked_walkers[d] != empty : walker_present(d);
        if (listed) walker_choices[count++] = static_cast<u8>(d);
    }
    if (count == 0) {
        // Callers ask only when the party has a walker; without one nothing is asked and the
        // choice stays on slot 0, which every caller can index.
        chosen_walker = 0;
        return 0;
    }
    chosen_walker = walker_choices[0];
    menu_record& menu = menu_table[assignment_menu];
    menu.first_line = current_window.cursor_line;
    for (int i = 0; i < count; ++i) {
        const int d = walker_choices[i];
        walker& w = game_state.walkers[d];
        print_holder(seat_holder(d, w.pilot, "pilot"));
        print_text("'s ");
        print_walker_name(d, parked);
        print_text("\r");
    }
    menu.item_count = static_cast<s16>(count);
    menu.selection = 0;
    const s16 k = run_menu(assignment_menu);
    menu.first_line = 1;
    chosen_walker = walker_choices[k >= 0 && k < count ? k : 0];
    return count;
}

void show_walker_stats(int unit) {
    const bool party_walker = unit >= 0 && unit < 4;
    if (!party_walker && (unit < 12 || unit > 15)) {
        std::fprintf(stderr, "walker statistics: unit %d is not a walker\n", unit);
        return;
    }
    const int w = party_walker ? unit : unit - 8;
    select_window(4);
    clear_window();
    load_stats_picture();
    draw_walker_sheet(w, party_walker);

    const walker& wk = game_state.walkers[w];
    heat_blink blink;
    int cycle = 1;
    for (int pass = 0;; ++pass) {
        u8& heat = battle_walkers[w].heat;
        if ((heat & 0x80) != 0) heat = 0;
        if (heat > heat_limit) heat = heat_limit;
        for (int i = 0; i < 11; ++i) {
            draw_damage_bars(location_bars[i].x, location_bars[i].y_bottom, wk.armor[i],
                             i < 8 ? wk.structure[i] : 0, blink);
        }
        draw_damage_bars(heat_bar_x, heat_bar_bottom, heat_limit - heat, heat, blink);
        wait_ticks(1);
        if (pass % 16 == 15) {
            set_palette(stats_palette);
            stats_palette[4] = pulse_cycle[cycle];
            cycle = (cycle + 1) % 4;
        }
        if (demo_mode != 0 ? pass + 1 >= 600 : key_waiting_raw() != 0) break;
    }
    set_palette(game_palette);
    read_key();
}

int condition_of(int member) {
    if (member < 0 || member >= 8) return 0;
    const character& c = game_state.party[member];
    // Mended [condition-without-body]: a member without body counts as at death's door rather than
    // dividing by zero.
    if (c.body <= 0) return 0;
    const int condition = c.health / c.body;
    return condition < 0 ? 0 : (condition > 10 ? 10 : condition);
}

void print_condition(int member) {
    print_text(condition_lines[condition_of(member)]);
}

void give_armor(int kind, int points) {
    u8 members[8];
    const int n = collect_members(members);
    while (kind != 0) {
        if (kind < 0 || kind >= 6) {
            std::fprintf(stderr, "armour kind %d is not an armour\n", kind);
            return;
        }
        if (n < 2) {
            game_state.party[0].armor = static_cast<s8>(kind);
            game_state.party[0].armor_points = static_cast<s8>(points);
            return;
        }
        clear_window();
        print_text("Give ");
        print_text(armor_kinds[kind].name);
        print_text(" to:\r");
        for (int i = 0; i < n; ++i) {
            const character& c = game_state.party[members[i]];
            print_member_name(members[i]);
            print_text("\x09\x0a");
            const u8 worn = static_cast<u8>(c.armor);
            if (worn < 6) print_text(armor_kinds[worn].name);
            print_text("\r");
        }
        print_text("Drop it\r\r\rArmor points left: ");
        print_value(points);
        const u8 slot = choose_receiver(members, n);
        if (slot == empty) return;
        character& c = game_state.party[slot];
        const int previous_kind = static_cast<u8>(c.armor);
        const int previous_points = c.armor_points;
        c.armor = static_cast<s8>(kind);
        c.armor_points = static_cast<s8>(points);
        const bool same = previous_kind == kind;
        kind = previous_kind;
        points = previous_points;
        if (same) {
            print_text_at("He already has that type of armor.", 0, 20);
            pause_and_flush();
            read_key();
        }
    }
}

void give_weapon(int index) {
    u8 members[8];
    const int n = collect_members(members);
    while (index != 0) {
        if (index < 0 || index >= weapon_type_count) {
            std::fprintf(stderr, "weapon %d is not a weapon\n", index);
            return;
        }
        if (n < 2) {
            game_state.party[0].weapon = static_cast<s8>(index);
            return;
        }
        clear_window();
        print_text("Give ");
        print_weapon(index);
        print_text(" to:\r");
        for (int i = 0; i < n; ++i) {
            print_member_name(members[i]);
            print_text("\x09\x0a");
            print_weapon(static_cast<u8>(game_state.party[members[i]].weapon));
            print_text("\r");
        }
        print_text("Drop it");
        const u8 slot = choose_receiver(members, n);
        if (slot == empty) return;
        character& c = game_state.party[slot];
        const int previous = static_cast<u8>(c.weapon);
        c.weapon = static_cast<s8>(index);
        const bool same = previous == index;
        index = previous;
        if (same) {
            print_text_at("He already has that weapon.", 0, 20);
            pause_and_flush();
            read_key();
        }
    }
}

namespace {

// One step in each direction 0-7 (north, northeast, ..., northwest).
constexpr int step_x[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int step_y[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Mended [recruit-beside-the-door]: the program set the party from an entrance table that nothing
// ever filled (the position became 0, 0). Ironvale puts the party on a cell next to the door (on
// the door itself a companion walking a step behind the leader would step onto it again with every
// step away): first the step back the way the party came, then south, then the others from north
// round to northwest, the first where the whole party can stand; when none is free (or the door
// lies outside the view), one step south as before.
void place_party_beside_door(u16 door_x, u16 door_y) {
    const int dx = linear_x(door_x) - linear_x(party_x);
    const int dy = linear_y(door_y) - linear_y(party_y);
    const u8 back = direction_to(door_x, door_y, party_x, party_y);
    int order[9];
    int count = 0;
    if (back < 8) order[count++] = back;
    if (back != 4) order[count++] = 4;
    for (int d = 0; d < 8; ++d) {
        if (d != back && d != 4) order[count++] = d;
    }
    int chosen = 4;
    for (int i = 0; i < count; ++i) {
        const int d = order[i];
        if (party_fits(dx + step_x[d], dy + step_y[d])) {
            chosen = d;
            break;
        }
    }
    party_x = door_x;
    party_y = door_y;
    move_position_by(party_x, party_y, step_x[chosen], step_y[chosen]);
}

}  // namespace

void recruit(s8 speciality) {
    int s = -1;
    for (int slot = 0; slot < 8; ++slot) {
        if (!occupied(slot)) {
            s = slot;
            break;
        }
    }
    if (s >= 0) {
        character& c = game_state.party[s];
        u8 n = game_state.next_recruit_name;
        if (n >= 11) {
            std::fprintf(stderr, "next recruit name %u is not a name; taking 2\n", n);
            n = 2;
        }
        c.name = static_cast<s8>(n);
        // The recruit's rolls depend only on his name.
        const u16 product = static_cast<u16>(n * 391);
        random_state.a = static_cast<u8>(product & 0xFF);
        random_state.b = static_cast<u8>(product >> 8);
        random_state.c = (product & 0x8000) != 0 ? 0xFF : 0;
        game_state.next_recruit_name = static_cast<u8>(n >= 9 ? 2 : n + 1);

        c.courses_taken = 0;
        c.armor = 0;
        c.armor_points = 0;
        c.weapon = 0;
        c.body = static_cast<s8>(roll_2d6());
        c.dexterity = static_cast<s8>(roll_2d6());
        c.charisma = static_cast<s8>(roll_2d6());
        c.health = static_cast<s8>(c.body * 10);
        battle_units[4 + s].sprite_set = 0;
        c.seat = on_foot;
        for (s8& skill : c.skill) skill = static_cast<s8>(random_byte() & 1);
        c.skill[piloting] = 0;
        if (speciality >= 0 && speciality < 7) {
            c.skill[speciality] = 3;
            if (speciality == piloting) c.health = static_cast<s8>(c.health - 2 * c.body);
        } else {
            std::fprintf(stderr, "recruit: speciality %d is not a skill\n", speciality);
        }

        int ride = -1;
        for (int d = 0; d < 4; ++d) {
            if (walker_present(d) && game_state.walkers[d].rider == empty) {
                ride = d;
                break;
            }
        }
        if (ride >= 0) {
            game_state.walkers[ride].rider = static_cast<u8>(s);
            c.seat = static_cast<s8>(ride);
        }

        print_text("His name is ");
        print_member_name(s);
        print_text(" and he will be ");
        if (ride < 0) {
            print_text("on foot.");
        } else {
            print_text("riding as a passenger in ");
            print_holder(seat_holder(ride, game_state.walkers[ride].pilot, "pilot"));
            print_text("'s 'Golm.");
        }
        draw_party_panel(1);
        if (demo_mode == 0) {
            // The generator runs on while the player reads, until a key is waiting: no draw when
            // one already is. One draw per millisecond of waiting keeps the loop from spinning.
            while (key_waiting_raw() == 0) {
                random_byte();
                wait_for_key_ns(1'000'000);
            }
        }
        flush_keyboard();
        read_key();

        if (game_state.flags[flag_traitor_chosen] == 0 && (random_byte() & 1) == 1) {
            game_state.flags[flag_traitor_slot] = static_cast<u8>(s);
            game_state.flags[flag_traitor_chosen] = 1;
            game_state.flags[flag_traitor_active] = 1;
            game_state.flags[flag_encounter_mask] = 31;
        }
    }

    // The party stands at the entrance of the door it came in by. The program's own entrance
    // table was never filled; the sector's door positions hold the doors' places in the same
    // layout. A door number that is no sector door (a building entered by number) keeps the
    // party where it is.
    if (entrance_door_hook != nullptr) {
        const u16 door = entrance_door_hook();
        if (door < 16) place_party_beside_door(sector_door_x[door], sector_door_y[door]);
    }
}

void show_attribute_bars(int character_index) {
    if (character_index < 0 || character_index >= 16) return;
    const character& c = character_index < 8 ? game_state.party[character_index]
                                             : game_state.foes[character_index - 8];
    // Three labelled bars below the name in the unit panel, six pixels per point: body (the part
    // above health / 10 in colour 4, as the party panel shows wounds), dexterity and charisma.
    const s8 values[3] = {c.body, c.dexterity, c.charisma};
    const char* labels[3] = {"B", "D", "C"};
    for (int i = 0; i < 3; ++i) {
        const s16 row = static_cast<s16>(3 + i);
        draw_text_at(labels[i], 1, row, colour_normal, 0);
        const int points = values[i] < 0 ? 0 : (values[i] > 12 ? 12 : values[i]);
        const int top = row * 8 + 1;
        if (points > 0) {
            fill_rect(16, static_cast<s16>(top), static_cast<s16>(16 + points * 6 - 1),
                      static_cast<s16>(top + 5), colour_highlight);
        }
        if (i == 0) {
            int healthy = c.health / 10;
            if (healthy < 1) healthy = 1;
            if (healthy < points) {
                fill_rect(static_cast<s16>(16 + healthy * 6), static_cast<s16>(top),
                          static_cast<s16>(16 + points * 6 - 1), static_cast<s16>(top + 5),
                          colour_bad);
            }
        }
    }
}

void install_roster_hooks() {
    walker_assignment_hook = allocate_seats;
    attribute_bars_hook = show_attribute_bars;
    walker_detail_hook = walker_detail;
    entrance_door_hook = [] { return current_door; };
}
