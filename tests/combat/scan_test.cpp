// The information and fire orders: the weapon list of a walker, a man's Use Weapon, the target
// chooser and the scan view, driven by keys and read back from the screen.
//
// Tests whose names end in "Integrated" need the real range bands of the fight module; they hold
// with the stand-in too (which calls everything out of range).
#include "combat/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/tables.h"
#include "empty_battle.h"
#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

// A script of actions, one each time the game has waited 60 ticks after the previous one (long
// enough for any pause and keyboard flush in between): each reads the screen and types a key.
struct key_script {
    // The actions capture the test's locals by reference, which is sound because play() returns
    // only after the call under test has ended.
    std::vector<std::function<void()>> actions;
    std::size_t next = 0;
    // Clock time of the latest action; play() sets it to the current time, so even the first
    // action waits its 60 ticks.
    u64 last_ns = 0;
    int extra = 0;  // keys sent after the script ran out
};
// The clock hook is a plain function with no argument for its script, so it finds the running one
// here; null means that none is running.
key_script* active_script = nullptr;

// Called whenever the clock moves. It runs at most one action per call and then waits again, so
// the code under test has time to read the key and redraw before the next action looks at the
// screen.
void run_script_step(u64 now_ns) {
    key_script* s = active_script;
    if (s == nullptr || now_ns - s->last_ns < 60 * frame_period_ns) return;
    s->last_ns = now_ns;
    if (s->next < s->actions.size()) {
        // The index is advanced before the action runs, so an action that moved the clock itself
        // could not be started twice.
        s->actions[s->next++]();
    } else if (s->extra < 50) {
        // The code under test still waits: leave its menus so the test ends and fails.
        ++s->extra;
        // The counter is already raised, so the keys go 'n', Enter, 'n', Enter and so on: one
        // answers questions, the other confirms menu lines. After 50 of them nothing more is
        // typed.
        inject_char(s->extra % 2 == 0 ? '\r' : 'n');
    }
}

// The words shown in cells (column, first_row .. last_row, width), joined by single blanks.
std::string words(int column, int first_row, int last_row, int width) {
    std::string all;
    // The blank added after each row keeps the last word of one row from joining the first of the
    // next when the text fills the full width.
    for (int row = first_row; row <= last_row; ++row) all += screen_text(column, row, width) + " ";
    std::istringstream in(all);
    std::string word;
    std::string out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    // Runs of blanks and empty rows vanish here, so tests compare wording without depending on
    // where the lines break. An empty window gives "".
    return out;
}
// Window 4's words (screen columns 1-11, rows 1-11).
std::string window_4_words() {
    return words(1, 1, 11, 11);
}
// One screen row, trailing blanks removed.
std::string row_text(int column, int row, int width) {
    std::string line = screen_text(column, row, width);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}
// True only if each character stands in its cell in colour fg on background 0. Cells after the
// text are not looked at, so leftovers there need a row_text check.
bool text_in_colour(const char* text, int column, int row, u8 fg) {
    for (int i = 0; text[i] != 0; ++i) {
        if (!cell_shows(column + i, row, static_cast<u8>(text[i]), fg, 0)) return false;
    }
    return true;
}

// The middle of block 3, that is 448, which leaves room for negative offsets: 448 - 60 = 388 is
// still in block 3.
constexpr int home = 3 * 128 + 64;
// Packs a linear coordinate: the block number goes in the high byte, the offset 0-127 in the low
// seven bits. 448 gives 0x0340; 448 + 200 = 648 is block 5, offset 8, so 0x0508.
u16 pos_x(int lx) {
    return static_cast<u16>(((lx >> 7) << 8) | (lx & 0x7F));
}
// As pos_x, but the block number goes in the top four bits: 448 gives 0x3040, and 448 + 100 = 548
// is block 4, offset 36, so 0x4024.
u16 pos_y(int ly) {
    return static_cast<u16>(((ly >> 7) << 12) | (ly & 0x7F));
}

// Changes the name and both range fields of one weapon type and leaves the rest of its record
// alone.
void set_weapon_name(u8 type, const char* name, u8 range, u8 long_range) {
    weapon_record& w = weapon_table[type];
    std::memset(w.name, 0, sizeof w.name);
    // The copy stops one byte short of the field, so the zero written by the memset always ends
    // the name.
    std::memcpy(w.name, name, std::min(std::strlen(name), sizeof w.name - 1));
    w.range = range;
    w.long_range = long_range;
}

constexpr u8 machine_gun = 24;  // slot items: weapon type + 1
// Item 17 is therefore weapon type 16, which SetUp names "Med Laser".
constexpr u8 med_laser = 17;

class ScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memcpy(&saved_state, &game_state, sizeof saved_state);
        std::memcpy(saved_units, battle_units, sizeof saved_units);
        std::memcpy(saved_walkers, battle_walkers, sizeof saved_walkers);
        std::memcpy(saved_weapons, weapon_table, sizeof saved_weapons);
        saved_x = party_x;
        saved_y = party_y;

        set_graphics_mode();
        reset_text_screen();

        empty_battle();
        set_weapon_name(0, "Cudgel", 0x21, 2);
        set_weapon_name(8, "Rifle", 0xF0, 31);
        set_weapon_name(7, "Pistol", 0x65, 9);
        set_weapon_name(16, "Med Laser", 0x87, 30);
        set_weapon_name(23, "MachineGun", 0x43, 12);
        target_cursor = 12;
        arena_battle = 0;
        traitor_unmasked = 0;
        orders_menu_item = 0;
        attribute_bars_hook = nullptr;
        walker_detail_hook = nullptr;
        party_x = pos_x(home);
        party_y = pos_y(home);
    }
    void TearDown() override {
        clock_set_advance_hook(nullptr);
        active_script = nullptr;
        std::memcpy(&game_state, &saved_state, sizeof saved_state);
        std::memcpy(battle_units, saved_units, sizeof saved_units);
        std::memcpy(battle_walkers, saved_walkers, sizeof saved_walkers);
        std::memcpy(weapon_table, saved_weapons, sizeof saved_weapons);
        party_x = saved_x;
        party_y = saved_y;
        text_windows = initial_text_windows;
        menu_table = initial_menu_table;
        target_cursor = 12;
        traitor_unmasked = 0;
    }

    // Runs `call` with the actions of the script fed in as it waits for keys.
    void play(std::vector<std::function<void()>> actions, const std::function<void()>& call) {
        script.actions = std::move(actions);
        script.next = 0;
        script.extra = 0;
        // Must be set before the hook is installed; an old time here would let the first action
        // fire before the code under test has drawn anything.
        script.last_ns = clock_now_ns();
        active_script = &script;
        clock_set_advance_hook(run_script_step);
        call();
        clock_set_advance_hook(nullptr);
        active_script = nullptr;
        // Together the two checks demand an exact number of keys: a missing prompt leaves actions
        // over, an additional one draws on the emergency keys.
        EXPECT_EQ(script.next, script.actions.size()) << "keys left over";
        EXPECT_EQ(script.extra, 0) << "the code waited for more keys than the test gave";
    }
    static std::function<void()> key(char c) {
        // The character is captured by value, since the action runs long after key() has returned.
        return [c] { inject_char(c); };
    }

    // Offsets are in map steps from home, with positive dx to the east and positive dy to the
    // south. It sets only presence and position.
    static void place(int unit, int dx, int dy) {
        battle_units[unit].present = 1;
        battle_units[unit].x = pos_x(home + dx);
        battle_units[unit].y = pos_y(home + dy);
    }
    // Clears the walker's whole record, so call it before setting slots, ammunition or pilot.
    static walker& add_walker(int unit, const char* name, int dx, int dy) {
        walker& w = game_state.walkers[walker_slot_of_unit(unit)];
        std::memset(&w, 0, sizeof w);
        // Copies exactly 16 bytes, so the name must be padded to 15 characters plus its end zero;
        // a shorter literal would be read past its end.
        std::memcpy(w.name, name, 16);
        // The memset would leave 0, which is a valid party index; 0xFF lies outside the eight
        // party entries.
        w.rider = 0xFF;
        place(unit, dx, dy);
        return w;
    }
    // The weapon is the plain weapon type, 8 for the rifle, unlike a walker's slot items, which
    // are one higher.
    static character& add_man(int unit, s8 name, s8 weapon, int dx, int dy) {
        const int c = character_of_unit(unit);
        // Characters 0-7 are the party and later ones the foes, so unit 4 fills party[0] and unit
        // 16 fills foes[0].
        character& ch = c < 8 ? game_state.party[c] : game_state.foes[c - 8];
        std::memset(&ch, 0, sizeof ch);
        ch.name = name;
        // Seat 8 means on foot; a lower number puts the man in that walker.
        ch.seat = 8;
        ch.weapon = weapon;
        place(unit, dx, dy);
        return ch;
    }

    key_script script;
    // Being a member, the session is built before SetUp runs and lasts until after TearDown, so
    // the platform is there for both.
    harness_session session;
    game_state_record saved_state{};
    battle_unit saved_units[battle_unit_count]{};
    walker_battle saved_walkers[8]{};
    weapon_record saved_weapons[weapon_type_count]{};
    u16 saved_x = 0, saved_y = 0;
};

// ---- Use Weapons for a walker

TEST_F(ScanTest, UseWeaponsAtHeatThirtyDisablesAllFireOrders) {
    walker& w = add_walker(0, "TESTWALKER     ", 0, 0);
    w.slots[0] = machine_gun;
    w.ammo[0] = 100;
    add_walker(12, "VARKEN         ", 200, 0);
    // The heat at which the walker shuts down. Two entries get targets and the others stay empty,
    // to show how each kind is treated.
    battle_walkers[0].heat = 30;
    battle_units[0].targets[0] = 12;
    battle_units[0].targets[kick_entry] = 12;
    battle_units[0].computer_controlled = 1;
    std::string shown;
    play({[&] {
             shown = window_4_words();
             inject_char('x');
         }},
         [] { order_weapons(0); });
    EXPECT_EQ(shown, "This 'Golm has overheated and shut down. Press a key.");
    // The target number stays and only the fired mark is added, which keeps the entry from firing
    // this phase.
    EXPECT_EQ(battle_units[0].targets[0], 12 | target_fired);
    EXPECT_EQ(battle_units[0].targets[kick_entry], 12 | target_fired);
    // An entry without a target must not get the mark, or it would no longer equal no_target.
    EXPECT_EQ(battle_units[0].targets[1], no_target);
    EXPECT_EQ(battle_units[0].computer_controlled, 0);
    EXPECT_EQ(window_4_words(), "");  // the panels are cleared at the end
}

TEST_F(ScanTest, TheWeaponListAndAnOverrideAnsweredNo) {
    walker& w = add_walker(0, "TESTWALKER     ", 0, 0);
    w.slots[0] = machine_gun;          // weapon 0, 7 shots left
    w.slots[14] = 0x80 | machine_gun;  // weapon 1, destroyed
    w.slots[21] = 34;                  // a heat sink is no weapon
    w.slots[32] = med_laser;           // weapon 2, needs no ammunition
    // Ammunition is indexed by weapon number, not by slot: the laser in slot 32 is the third
    // weapon and uses ammo[2].
    w.ammo[0] = 7;
    w.ammo[1] = 100;
    // 255 is shown as "Full" instead of a number.
    w.ammo[2] = 255;
    add_walker(12, "VARKEN         ", 200, 0);
    // The destroyed weapon gets a target so that the test can see it taken away.
    battle_units[0].targets[1] = 12;
    battle_units[0].targets[2] = 12 | target_fired;  // fired last phase: shown and kept
    // Window 5 fitted to 3 weapons: 5 lines ending on line 24, so rows 20-24 from column 10.
    std::vector<std::string> list;
    bool heading_highlighted = false, destroyed_grey = false, targeted_yellow = false;
    std::string destroyed_message, override_question;
    // The list keeps its place after a refusal or a question, so each '2' moves just one line on:
    // weapon 0, weapon 1, weapon 2, Done.
    play({[&] {
              for (int row = 20; row <= 24; ++row) list.push_back(row_text(10, row, 29));
              heading_highlighted = text_in_colour("Weapon", 10, 20, 10);
              destroyed_grey = text_in_colour("Destroyed", 21, 22, 8);
              targeted_yellow =
                  text_in_colour("Med Laser", 10, 23, 14) && text_in_colour("VARKEN", 26, 23, 14);
              inject_char('2');  // down to weapon 1
          },
          key('\r'),
          [&] {
              destroyed_message = window_4_words();
              inject_char('x');
          },
          key('2'),  // weapon 2
          key('\r'),
          [&] {
              override_question = window_4_words();
              inject_char('n');
          },
          key('2'),  // Done
          key('\r')},
         [] { order_weapons(0); });
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], "Weapon     Ammo Target  Range");
    EXPECT_EQ(list[1], "MachineGun   7  None");
    EXPECT_EQ(list[2], "MachineGun Destroyed");
    EXPECT_EQ(list[3], "Med Laser  Full VARKEN  OUT");
    EXPECT_EQ(list[4], "Done");
    EXPECT_TRUE(heading_highlighted);
    EXPECT_TRUE(destroyed_grey);
    EXPECT_TRUE(targeted_yellow);
    EXPECT_EQ(destroyed_message, "That weapon has been destroyed. Choose a different one.");
    EXPECT_EQ(override_question, "That weapon is already going to be fired. Override? Yes No");
    EXPECT_EQ(battle_units[0].targets[0], no_target);
    EXPECT_EQ(battle_units[0].targets[1], no_target);  // a destroyed weapon loses its target
    EXPECT_EQ(battle_units[0].targets[2], 12);         // kept, ready to fire again
}

TEST_F(ScanTest, AWeaponOutOfAmmunitionCannotBeChosen) {
    walker& w = add_walker(0, "TESTWALKER     ", 0, 0);
    w.slots[0] = machine_gun;
    // The slot itself is intact, so the weapon is still listed; the empty ammunition alone makes
    // the choice fail.
    w.ammo[0] = 0;
    add_walker(12, "VARKEN         ", 200, 0);
    std::string list_line, message;
    play({[&] {
              list_line = row_text(10, 23, 29);  // one weapon: rows 22-24, the weapon on 23
              inject_char('\r');
          },
          [&] {
              message = window_4_words();
              inject_char('x');
          },
          key('2'), key('\r')},
         [] { order_weapons(0); });
    EXPECT_EQ(list_line, "MachineGun Out  None");
    EXPECT_EQ(message, "That weapon is out of ammunition. Choose a different one.");
    EXPECT_EQ(battle_units[0].targets[0], no_target);
}

TEST_F(ScanTest, AimingAWeaponThroughTheTargetChooser) {
    walker& w = add_walker(0, "TESTWALKER     ", 0, 0);
    w.slots[32] = med_laser;
    w.ammo[0] = 255;
    add_walker(13, "DRIK           ", 0, 20);
    play({key('\r'),  // weapon 0
          key('\r'),  // Target here: unit 13 (12 is not on the field)
          key('2'),   // Done
          key('\r')},
         [] { order_weapons(0); });
    EXPECT_EQ(battle_units[0].targets[0], 13);
    // The cursor stays on the chosen unit, so the next chooser begins there.
    EXPECT_EQ(target_cursor, 13);
}

TEST_F(ScanTest, SensorsDestroyedRefuseWeaponOrders) {
    walker& w = add_walker(0, "TESTWALKER     ", 0, 0);
    w.slots[0] = machine_gun;
    w.ammo[0] = 9;
    // Two hits count as destroyed sensors. The order then ends before any list is drawn, which is
    // why the script has a single key.
    w.sensor_hits = 2;
    std::string message;
    play({[&] {
             message = window_4_words();
             inject_char('x');
         }},
         [] { order_weapons(0); });
    EXPECT_EQ(message, "This Golm's sensors are destroyed. It cannot fire its weapons.");
}

// ---- Use Weapon for a man

TEST_F(ScanTest, AManKeepsHisTargetWhenHeAnswersNo) {
    add_man(4, 0, 8, 0, 0);  // Arlen with a rifle
    add_man(16, 1, 7, 0, 100);
    battle_units[4].targets[0] = 16;
    battle_units[4].computer_controlled = 1;
    std::string question;
    play({[&] {
             question = window_4_words();
             inject_char('n');
         }},
         [] { order_weapons(4); });
    EXPECT_EQ(question,
              "You are using your Rifle against a Human at OUT range already. Override? Yes No");
    EXPECT_EQ(battle_units[4].targets[0], 16);
    // No weapon order was given: the computer goes on moving him.
    EXPECT_EQ(battle_units[4].computer_controlled, 1);

    // Yes, then Cancel in the target chooser: his target is gone and no order was given, so the
    // computer goes on with him (and aims him again before the fight).
    play({key('y'), key('2'), key('2'), key('\r')}, [] { order_weapons(4); });
    EXPECT_EQ(battle_units[4].targets[0], 255);
    EXPECT_EQ(battle_units[4].computer_controlled, 1);

    // A target chosen: the order is the player's, and so is the man.
    play({key('\r')}, [] { order_weapons(4); });
    EXPECT_EQ(battle_units[4].targets[0], 16);
    EXPECT_EQ(battle_units[4].computer_controlled, 0);
}

// ---- The target chooser

TEST_F(ScanTest, TheTargetChooserListsOutOfRangeUnitsAsOutIntegrated) {
    add_man(5, 1, 7, 0, 0);                     // the shooter, with a pistol (long bound 9)
    add_walker(12, "VARKEN         ", 150, 0);  // distance 75
    add_man(21, 1, 8, 0, -60);                  // a foe with a rifle, distance 30
    // The search starts at the cursor, so 17 leads past the empty 18-20 to unit 21, although 12 is
    // also on the field.
    target_cursor = 17;
    std::vector<std::string> first, second, third;
    bool band_white = false;
    play({[&] {
              first = {row_text(1, 5, 11),  row_text(1, 6, 11), row_text(1, 7, 11),
                       row_text(1, 8, 11),  row_text(1, 9, 11), row_text(1, 10, 11),
                       words(1, 13, 15, 11)};
              inject_char('2');  // Next enemy
          },
          key('\r'),
          [&] {
              // 22 and 23 are empty: the cursor wraps from 24 to 12.
              second = {row_text(1, 6, 11), row_text(1, 8, 11), row_text(1, 9, 11)};
              band_white = text_in_colour("OUT", 1, 8, 15);
              // The menu stays on Next enemy after it is used, so one step down is enough.
              inject_char('2');  // Cancel
          },
          key('\r')},
         [] {
             // The caller prepares window 4 and prints the top three lines; the chooser adds its
             // own from row 5 down.
             select_window(4);
             clear_window();
             print_text("Use your\rPistol\ragainst:");
             choose_target(5, 7, 0);
         });
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(first[0], "Target:");
    EXPECT_EQ(first[1], "Human");
    EXPECT_EQ(first[2], "Range:");
    EXPECT_EQ(first[3], "OUT");
    EXPECT_EQ(first[4], "Weapon:");
    EXPECT_EQ(first[5], "Rifle");
    EXPECT_EQ(first[6], "Target here Next enemy Cancel");
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0], "VARKEN");
    EXPECT_EQ(second[1], "OUT");
    EXPECT_EQ(second[2], "");  // the foe's weapon line is cleared for a walker
    EXPECT_TRUE(band_white);
    EXPECT_EQ(battle_units[5].targets[0], no_target);  // Cancel
    // Cancel drops the order but keeps the cursor on the last unit shown.
    EXPECT_EQ(target_cursor, 12);
}

TEST_F(ScanTest, TargetHereStoresTheCandidate) {
    add_man(6, 2, 0, 0, 0);
    add_man(18, 1, 0, 30, 0);
    add_man(20, 1, 0, -30, 0);
    // 18 is present but lies before the cursor at 19, so 20 has to be the first candidate.
    target_cursor = 19;
    play({key('\r')}, [] { choose_target(6, 0, 0); });
    EXPECT_EQ(battle_units[6].targets[0], 20);
    EXPECT_EQ(target_cursor, 20);
}

// ---- The scan view

TEST_F(ScanTest, AManScanningEnemiesSeesOnlyEnemyMen) {
    add_man(4, 0, 8, 0, 0);
    // Unit 12 comes before the men 16 and 18 in the search, so the refusal appears before the
    // first man is shown.
    add_walker(12, "VARKEN         ", 0, 40);  // south
    add_man(16, 1, 8, 0, -20);                 // north
    add_man(18, 1, 7, 20, 0);                  // east
    std::string refusal;
    std::vector<std::string> shown;
    std::string menu;
    auto look = [&] { shown.push_back(window_4_words()); };
    play({key('2'),  // Enemies
          key('\r'),
          [&] {
              refusal = window_4_words();
              inject_char('x');
          },
          [&] {
              look();
              menu = words(1, 13, 16, 11);
              inject_char('\r');  // Next Unit
          },
          [&] {
              look();
              inject_char('\r');
          },
          [&] {
              look();  // back to the first man: the walker is never shown
              // Next Unit is followed directly by Done in this menu, so a single step reaches it.
              inject_char('2');
          },
          key('\r')},  // Done
         [] { scan_menu(4); });
    EXPECT_EQ(refusal, "You can only see and describe enemy humans. Press a key.");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Enemy human Weapon: Rifle Direction: North");
    EXPECT_EQ(shown[1], "Enemy human Weapon: Pistol Direction: East");
    // After 18 the search wraps to 16, passing the walker without repeating the refusal.
    EXPECT_EQ(shown[2], shown[0]);
    EXPECT_EQ(menu, "Scan... Next Unit Done");  // no detail scan for a man
    EXPECT_EQ(orders_menu_item, 4);
}

TEST_F(ScanTest, AManFindsNoEnemyMen) {
    add_man(4, 0, 8, 0, 0);
    // The only enemy is a walker, so both messages come in turn: the refusal, then the report that
    // no man was found.
    add_walker(12, "VARKEN         ", 0, 40);
    std::string message;
    play({key('2'), key('\r'),
          key('x'),  // the walker refusal
          [&] {
              message = window_4_words();
              inject_char('x');
          }},
         [] { scan_menu(4); });
    EXPECT_EQ(message, "There are no enemy humans in this battle. Press a key.");
}

TEST_F(ScanTest, AWalkerScansEnemyWalkersInDetail) {
    walker& w = add_walker(0, "TESTWALKER     ", 0, 0);
    w.pilot = 0;
    add_man(4, 0, 8, 0, 0);
    // add_man put him on foot and on the field; seating him in walker 0 means undoing both, here
    // and on the next line.
    game_state.party[0].seat = 0;
    battle_units[4].present = 0;
    add_walker(14, "HALBARD        ", -30, 0);
    // The hook is a plain function pointer, so its lambda cannot capture and must write to a
    // static variable.
    static int detail_slot;
    // -1 is no slot, so a hook that is never called cannot pass for slot 0.
    detail_slot = -1;
    walker_detail_hook = [](int slot) { detail_slot = slot; };
    std::string first, menu;
    play({key('2'), key('\r'),
          [&] {
              first = window_4_words();
              menu = words(1, 13, 16, 11);
              inject_char('2');  // Detail Scan
          },
          key('\r'),
          key('8'),  // up from Next Unit to the title line's neighbour: Done (wraps)
          key('\r')},
         [] { scan_menu(0); });
    EXPECT_EQ(first, "Enemy HALBARD Direction: West");
    EXPECT_EQ(menu, "Scan... Next Unit Detail Scan Done");
    // Enemy units from 12 on use walker slots from 4 on, so unit 14 is slot 14 - 12 + 4 = 6.
    EXPECT_EQ(detail_slot, 6);
    EXPECT_EQ(orders_menu_item, 6);
}

TEST_F(ScanTest, ScanningTheTraitorUnmasksHim) {
    game_state.flags[flag_traitor_active] = 1;
    // The slot is a party index: 1 is the man of unit 5, since unit 4 is party[0].
    game_state.flags[flag_traitor_slot] = 1;
    add_man(4, 0, 8, 0, 0);
    add_man(5, 1, 7, 1, 0);  // Mace, the traitor
    std::string warning;
    bool suspicious_colour = false;
    play({key('\r'),  // Friends: unit 4 first
          key('\r'),  // Next Unit: Mace
          [&] {
              warning = window_4_words();
              // The name takes columns 1-4 and a blank column 5, so "looks" starts at column 6.
              suspicious_colour = text_in_colour("looks", 6, 1, 6);
              inject_char('x');
          },
          key('2'),  // Done
          key('\r')},
         [] { scan_menu(4); });
    EXPECT_EQ(warning, "Mace looks very suspicious to you.");
    EXPECT_TRUE(suspicious_colour);
    EXPECT_EQ(traitor_unmasked, 1);
}

TEST_F(ScanTest, AMansNameWeaponAndArmour) {
    struct Case {
        s8 armor;
        s8 points;
        const char* shown;
        u8 colour;
    };
    // The first and last rows both have 0 points but differ in text: without armour it is "None",
    // with armour used up "Ruined". The colour follows the state, from 15 for the vest at 25
    // points to 14 for the suit at 12 and 8 when ruined.
    const Case cases[] = {
        {0, 0, "None", 15},
        {1, 25, "Flak Vest", 15},
        {2, 12, "Flak Suit", 14},
        {3, 0, "Ruined", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        character& m = add_man(6, 2, 8, 0, 0);
        m.armor = c.armor;
        m.armor_points = c.points;
        select_window(4);
        clear_window();
        show_unit_name(6, 1, 1);
        EXPECT_EQ(row_text(1, 1, 11), "Tomlin");
        EXPECT_TRUE(text_in_colour("Weapon:", 1, 8, 10));
        EXPECT_EQ(row_text(1, 9, 11), "Rifle");
        EXPECT_TRUE(text_in_colour("Armor:", 1, 10, 10));
        EXPECT_TRUE(text_in_colour(c.shown, 1, 11, c.colour));
        // The colour check covers only the expected letters; comparing the whole row also catches
        // text left behind them.
        EXPECT_EQ(row_text(1, 11, 11), c.shown);
    }
    // A walker: its pilot's name, then the walker's.
    walker& w = add_walker(1, "DRIK           ", 0, 0);
    // Party member 2 is the man the loop last placed as unit 6, so his name is expected here.
    w.pilot = 2;
    select_window(4);
    clear_window();
    show_unit_name(1, 1, 1);
    EXPECT_EQ(row_text(1, 1, 11), "Tomlin's");
    EXPECT_EQ(row_text(1, 2, 11), "DRIK");
}

}  // namespace
