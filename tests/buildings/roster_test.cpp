// The party roster: the assignment screen keeps pilots, riders and seats consistent; the walker
// chooser; the statistics screen read back from the screen; condition lines; the hand-out of
// armour and weapons; the arrival of a recruit. Menus are driven by injected keys.
#include "buildings/roster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/cmp_encode.h"
#include "buildings/scripts.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/scan.h"
#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "support/asset_dir_fixture.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

// A script of actions, one each time the game has waited 60 ticks after the previous one: each
// may read the screen and type a key.
struct key_script {
    std::vector<std::function<void()>> actions;
    std::size_t next = 0;
    u64 last_ns = 0;
    int extra = 0;
};
key_script* active_script = nullptr;
std::vector<u8>* palette_log = nullptr;

void run_script_step(u64 now_ns) {
    if (palette_log != nullptr &&
        (palette_log->empty() || palette_log->back() != palette_registers[4])) {
        palette_log->push_back(palette_registers[4]);
    }

    key_script* s = active_script;
    if (s == nullptr || now_ns - s->last_ns < 60 * frame_period_ns) return;
    s->last_ns = now_ns;
    if (s->next < s->actions.size()) {
        s->actions[s->next++]();
    } else if (s->extra < 50) {
        // The code under test still waits: leave its menus so the test ends and fails.
        ++s->extra;
        inject_char(s->extra % 2 == 0 ? '\r' : 'n');
    }
}

std::function<void()> key(char c) {
    return [c] { inject_char(c); };
}
// Down and up in a menu (the keypad digits), and Enter.
const std::function<void()> down = key('2');
const std::function<void()> up = key('8');
const std::function<void()> enter = key('\r');

std::string row_text(int column, int row, int width) {
    std::string line = screen_text(column, row, width);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}
bool text_in_colour(const char* text, int column, int row, u8 fg) {
    for (int i = 0; text[i] != 0; ++i) {
        if (!cell_shows(column + i, row, static_cast<u8>(text[i]), fg, 0)) return false;
    }
    return true;
}
// The words shown in cells (column, first_row .. last_row, width), joined by single blanks.
std::string words(int column, int first_row, int last_row, int width) {
    std::string all;
    for (int row = first_row; row <= last_row; ++row) all += screen_text(column, row, width) + " ";
    std::istringstream in(all);
    std::string word;
    std::string out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}
// Window 6's line (screen column 14, row line + 1).
std::string window_6_line(int line) {
    return row_text(14, line + 1, 25);
}

// The rule both sides of a seat keep: whoever a present walker names as pilot or rider sits in
// it, and whoever sits in a walker is named by it.
::testing::AssertionResult seats_consistent() {
    for (int d = 0; d < 4; ++d) {
        const walker& w = game_state.walkers[d];
        if (w.name[0] == 0xFF) continue;
        for (const u8 m : {w.pilot, w.rider}) {
            if (m == 0xFF) continue;
            if (m >= 8 || game_state.party[m].seat != d) {
                return ::testing::AssertionFailure()
                       << "walker " << d << " names member " << int(m) << " who is elsewhere";
            }
        }
        if (w.pilot != 0xFF && w.pilot == w.rider) {
            return ::testing::AssertionFailure() << "walker " << d << ": pilot is rider";
        }
    }
    for (int m = 0; m < 8; ++m) {
        const character& c = game_state.party[m];
        if (static_cast<u8>(c.name) == 0xFF || c.seat == 8) continue;
        if (c.seat < 0 || c.seat > 3) {
            return ::testing::AssertionFailure() << "member " << m << " seat " << int(c.seat);
        }
        const walker& w = game_state.walkers[c.seat];
        if (w.name[0] == 0xFF || (w.pilot != m && w.rider != m)) {
            return ::testing::AssertionFailure()
                   << "member " << m << " sits in walker " << int(c.seat) << " unnamed";
        }
    }
    return ::testing::AssertionSuccess();
}

class RosterTest : public AssetDirFixture {
  protected:
    void SetUp() override {
        AssetDirFixture::SetUp();
        set_graphics_mode();
        reset_text_screen();
        traitor_unmasked = 0;
        stats_picture_cached = 0;
        entrance_door_hook = nullptr;
        std::memset(&game_state, 0, sizeof game_state);
        for (character& c : game_state.party) c.name = -1;
        for (character& c : game_state.foes) c.name = -1;
        for (walker& w : game_state.walkers) w.name[0] = 0xFF;
        std::memset(battle_walkers, 0, sizeof battle_walkers);
        game_state.next_recruit_name = 1;
    }
    void TearDown() override {
        clock_set_advance_hook(nullptr);
        active_script = nullptr;
        palette_log = nullptr;
        AssetDirFixture::TearDown();
    }

    void play(std::vector<std::function<void()>> actions, const std::function<void()>& call) {
        script.actions = std::move(actions);
        script.next = 0;
        script.extra = 0;
        script.last_ns = clock_now_ns();
        active_script = &script;
        clock_set_advance_hook(run_script_step);
        call();
        clock_set_advance_hook(nullptr);
        active_script = nullptr;
        EXPECT_EQ(script.next, script.actions.size()) << "keys left over";
        EXPECT_EQ(script.extra, 0) << "the code waited for more keys than the test gave";
    }

    static character& add_member(int slot, s8 name, s8 piloting) {
        character& c = game_state.party[slot];
        std::memset(&c, 0, sizeof c);
        c.name = name;
        c.body = 8;
        c.health = 80;
        c.seat = 8;
        c.skill[4] = piloting;
        return c;
    }
    static walker& add_walker(int d, const char* name16) {
        walker& w = game_state.walkers[d];
        std::memset(&w, 0, sizeof w);
        std::memcpy(w.name, name16, 16);
        w.pilot = 0xFF;
        w.rider = 0xFF;
        return w;
    }
    static void seat(int member, int d, bool as_pilot) {
        game_state.party[member].seat = static_cast<s8>(d);
        (as_pilot ? game_state.walkers[d].pilot : game_state.walkers[d].rider) =
            static_cast<u8>(member);
    }

    key_script script;
    harness_session session;
};

// ---- the assignment screen

TEST_F(RosterTest, AnUnskilledMemberBecomesRiderAndTheOldRiderWalks) {
    add_member(0, 0, 2);  // Arlen
    add_member(1, 1, 1);  // Mace
    add_member(2, 2, 0);  // Tomlin, no Piloting
    add_walker(0, "VARKEN         ");
    seat(0, 0, true);
    seat(1, 0, false);
    game_state.parked_walkers[2] = 'D';
    game_state.flags[24] = 1;
    std::vector<std::string> lines;
    bool title_highlighted = false, pilot_name_green = false;
    std::string verdict, vehicles;
    play({[&] {
              for (int line = 0; line <= 12; ++line) lines.push_back(window_6_line(line));
              title_highlighted = text_in_colour("Assign pilots and", 14, 1, 10);
              pilot_name_green =
                  text_in_colour("Arlen", 21, 12, 2) && text_in_colour("Pilot:", 14, 12, 15);
              down();
          },
          down, enter,  // Tomlin
          [&] {
              verdict = words(1, 1, 11, 11);
              // Window 3: "Assign to which vehicle?" wraps over three lines.
              vehicles = row_text(1, 16, 11) + "|" + row_text(1, 17, 11);
              enter();  // VARKEN: he rides without being asked
          },
          down, enter},  // Done, one below the remembered Tomlin
         [] { assign_seats(0); });
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Assign pilots and");
    EXPECT_EQ(lines[1], "passengers:");
    EXPECT_EQ(lines[2], "Arlen VARKEN pilot");
    EXPECT_EQ(lines[3], "Mace VARKEN rider");
    EXPECT_EQ(lines[4], "Tomlin on foot");
    EXPECT_EQ(lines[5], "Done");
    EXPECT_EQ(lines[10], "VARKEN");
    EXPECT_EQ(lines[11], "Pilot: Arlen");
    EXPECT_EQ(lines[12], "Rider: Mace");
    EXPECT_TRUE(title_highlighted);
    EXPECT_TRUE(pilot_name_green);
    EXPECT_EQ(verdict, "Tomlin is not a qualified 'Golm pilot.");
    EXPECT_EQ(vehicles, "VARKEN|None");
    EXPECT_EQ(game_state.walkers[0].pilot, 0);
    EXPECT_EQ(game_state.walkers[0].rider, 2);
    EXPECT_EQ(game_state.party[1].seat, 8);
    EXPECT_EQ(game_state.party[2].seat, 0);
    EXPECT_TRUE(seats_consistent());
    // Leaving the screen takes every walker out of the parking lot.
    EXPECT_EQ(game_state.parked_walkers[2], 0xFF);
    EXPECT_EQ(game_state.flags[24], 0);
}

TEST_F(RosterTest, ASkilledNewPilotMovesTheOldPilotToTheRidersPlace) {
    add_member(0, 0, 2);
    add_member(1, 1, 1);
    add_member(2, 2, 3);
    add_walker(0, "HALBARD        ");
    seat(0, 0, true);
    seat(1, 0, false);
    std::string question;
    play({down, down, enter, enter,
          [&] {
              question = words(1, 13, 23, 11);
              inject_char('y');
          },
          down, enter},
         [] { assign_seats(0); });
    EXPECT_EQ(question, "Assign to this 'Golm as the pilot? Yes No");
    EXPECT_EQ(game_state.walkers[0].pilot, 2);
    EXPECT_EQ(game_state.walkers[0].rider, 0);
    EXPECT_EQ(game_state.party[1].seat, 8);
    EXPECT_TRUE(seats_consistent());
}

TEST_F(RosterTest, TooFewPilotsLeadToAbandoningTheUnpilotedWalker) {
    add_member(0, 0, 2);
    add_member(1, 1, 1);
    add_member(2, 2, 0);
    add_walker(0, "VARKEN         ");
    add_walker(1, "DRIK           ");
    add_walker(2, "HALBARD        ");
    seat(0, 0, true);
    seat(1, 1, true);
    seat(2, 2, false);
    std::string first_message;
    play({down, down, down, enter,  // Done
          [&] {
              first_message = row_text(1, 1, 11);
              enter();
          },
          enter,
          key('y'),  // abandon
          enter},    // Done again, remembered
         [] { assign_seats(0); });
    EXPECT_EQ(first_message, "Not all of");
    EXPECT_EQ(game_state.walkers[2].name[0], 0xFF);
    EXPECT_EQ(game_state.walkers[0].name[0], 'V');
    EXPECT_EQ(game_state.walkers[1].name[0], 'D');
    EXPECT_EQ(game_state.party[2].seat, 8);
    EXPECT_TRUE(seats_consistent());
}

TEST_F(RosterTest, DeclinedAbandonKeepsTheScreenOpenUntilAPilotIsFound) {
    add_member(0, 0, 2);
    add_member(1, 1, 0);
    add_walker(0, "VARKEN         ");
    add_walker(1, "DRIK           ");
    seat(0, 0, true);
    play({down, down, enter, enter, enter, key('n'),          // Done; refuse to abandon
          up, up, enter, down, enter,                         // Arlen to DRIK as its pilot
          down, down, enter, enter, enter, key('y'), enter},  // Done; VARKEN is abandoned
         [] { assign_seats(0); });
    EXPECT_EQ(game_state.walkers[0].name[0], 0xFF);
    EXPECT_EQ(game_state.walkers[1].pilot, 0);
    EXPECT_EQ(game_state.party[0].seat, 1);
    EXPECT_TRUE(seats_consistent());
}

TEST_F(RosterTest, EnoughPilotsAreToldToAssignOneToEachWalker) {
    add_member(0, 0, 2);
    add_member(1, 1, 2);
    add_walker(0, "VARKEN         ");
    add_walker(3, "DRIK           ");
    seat(0, 0, true);
    seat(1, 3, false);
    std::string told;
    play({down, down, enter,
          [&] {
              told = words(1, 1, 11, 11);
              enter();
          },
          up, enter, down, enter,  // Mace to DRIK: it has no pilot, so he flies it unasked
          down, enter},
         [] { assign_seats(0); });
    EXPECT_EQ(told, "Not all of your 'Golms have pilots. Assign a pilot to each.");
    EXPECT_EQ(game_state.walkers[3].pilot, 1);
    EXPECT_EQ(game_state.walkers[3].rider, 0xFF);
    EXPECT_TRUE(seats_consistent());
}

TEST_F(RosterTest, EveryoneOnFootFirstAndTheTraitorMakesYouUneasy) {
    add_member(0, 0, 2);
    add_member(1, 1, 1);
    add_walker(0, "VARKEN         ");
    seat(0, 0, true);
    game_state.flags[flag_traitor_active] = 1;
    game_state.flags[flag_traitor_slot] = 1;
    std::string first_line, warning;
    play({[&] {
              first_line = window_6_line(2);
              down();
          },
          enter, enter,  // Mace to VARKEN as its pilot
          [&] {
              warning = words(14, 10, 14, 25);
              enter();
          },
          down, enter},
         [] { assign_seats(1); });
    EXPECT_EQ(first_line, "Arlen on foot");
    EXPECT_EQ(warning,
              "Something about Mace makes you uneasy about putting him in a 'Golm cockpit.");
    EXPECT_EQ(traitor_unmasked, 1);
    EXPECT_EQ(game_state.walkers[0].pilot, 1);
    EXPECT_EQ(game_state.party[0].seat, 8);
    EXPECT_TRUE(seats_consistent());
}

TEST_F(RosterTest, ADamagedSeatIsMendedBeforeTheScreenShowsIt) {
    add_member(0, 0, 2);
    add_member(1, 1, 1);
    add_walker(0, "VARKEN         ");
    seat(0, 0, true);
    add_member(2, 2, 0);
    add_walker(1, "DRIK           ");
    game_state.party[1].seat = 77;     // no walker slot
    game_state.walkers[0].rider = 40;  // no party slot
    game_state.walkers[1].pilot = 0;   // the hero again: he keeps his first place
    game_state.walkers[1].rider = 2;   // Tomlin, whose seat says he walks
    std::vector<std::string> lines;
    play({[&] {
              lines = {window_6_line(2), window_6_line(3), window_6_line(4)};
              up();
          },
          enter,               // Done: DRIK has no pilot left
          enter,               // "Assign a pilot to each."
          up, up, enter,       // Mace ...
          down, enter,         // ... flies DRIK
          down, down, enter},  // Done
         [] { assign_seats(0); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Arlen VARKEN pilot", "Mace on foot",
                                               "Tomlin DRIK rider"}));
    EXPECT_EQ(game_state.walkers[0].rider, 0xFF);
    EXPECT_EQ(game_state.walkers[1].pilot, 1);
    EXPECT_EQ(game_state.walkers[1].rider, 2);
    EXPECT_TRUE(seats_consistent());
}

TEST_F(RosterTest, TheAllocationItemRunsTheAssignmentScreen) {
    install_roster_hooks();
    EXPECT_NE(attribute_bars_hook, nullptr);
    EXPECT_NE(walker_detail_hook, nullptr);
    ASSERT_NE(walker_assignment_hook, nullptr);
    add_member(0, 0, 2);
    add_walker(0, "VARKEN         ");
    seat(0, 0, true);
    std::string title;
    play({[&] {
              title = window_6_line(0);
              down();
          },
          enter},
         [] { walker_assignment_hook(); });
    EXPECT_EQ(title, "Assign pilots and");
    EXPECT_EQ(game_state.walkers[0].pilot, 0);
}

// ---- the walker chooser

TEST_F(RosterTest, TheChooserListsPilotAndWalkerAndReturnsTheChosenSlot) {
    add_member(0, 0, 2);
    add_member(1, 1, 1);
    add_walker(0, "VARKEN         ");
    add_walker(2, "DRIK           ");
    seat(1, 2, true);
    select_window(6);
    clear_window();
    print_text("Fix which 'Golm?\r");
    std::vector<std::string> lines;
    int count = 0;
    play({[&] {
              lines = {window_6_line(1), window_6_line(2)};
              down();
          },
          enter},
         [&] { count = choose_walker(); });
    EXPECT_EQ(lines[0], "None's VARKEN");
    EXPECT_EQ(lines[1], "Mace's DRIK");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(chosen_walker, 2);
    EXPECT_EQ(walker_choices[0], 0);
    EXPECT_EQ(walker_choices[1], 2);
    EXPECT_EQ(walker_choices[2], 0xFF);
    EXPECT_EQ(menu_table[23].first_line, 1);
}

TEST_F(RosterTest, ParkedWalkersAreListedByTheirKeptLetters) {
    add_member(0, 0, 2);
    walker& w = add_walker(1, "DRIK           ");
    seat(0, 1, true);
    w.name[0] = 0xFF;  // parked
    for (u8& letter : game_state.parked_walkers) letter = 0xFF;
    game_state.parked_walkers[1] = 'D';
    game_state.flags[24] = 1;
    select_window(6);
    clear_window();
    std::string line;
    int count = 0;
    play({[&] {
             line = window_6_line(0);
             enter();
         }},
         [&] { count = choose_walker(); });
    EXPECT_EQ(line, "Arlen's DRIK");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(chosen_walker, 1);
}

TEST_F(RosterTest, TheChooserWithoutWalkersAsksNothing) {
    EXPECT_EQ(choose_walker(), 0);
    EXPECT_EQ(chosen_walker, 0);
}

// ---- the statistics screen

class StatsScreenTest : public RosterTest {
  protected:
    void SetUp() override {
        RosterTest::SetUp();
        // A picture of colour 1 everywhere, so everything drawn on it stands out.
        std::vector<u8> picture(picture_bytes, 0x11);
        write_file("GFSTATS.CMP", encode_cmp_file(picture.data(), 1));
        add_member(0, 0, 2);
        add_member(1, 1, 1);
        walker& w = add_walker(0, "FLAMBARD       ");
        seat(0, 0, true);
        seat(1, 0, false);
        w.tons = 25;
        const u8 armor[11] = {4, 6, 8, 6, 8, 6, 6, 8, 3, 0, 3};
        const u8 structure[8] = {3, 6, 6, 3, 8, 4, 6, 0};
        std::memcpy(w.armor, armor, sizeof armor);
        std::memcpy(w.structure, structure, sizeof structure);
        w.engine_hits = 2;
        w.gyro_hits = 0;
        w.sensor_hits = 1;
        w.heat_sinks = 4;
        w.slots[0] = 17;          // Med Laser, left arm
        w.slots[8] = 34;          // intact heat sink
        w.slots[9] = 0x80 | 34;   // destroyed heat sink
        w.slots[15] = 0x80 | 31;  // SRMissile4, right arm, destroyed
        w.slots[33] = 32;         // SRMissile6, centre torso
        w.slots[34] = 35;         // no weapon
        w.left_actuators = 0xCF;
        w.full_left_actuators = 0xCF;
        w.right_actuators = 0x07;
        w.full_right_actuators = 0xFF;
        battle_walkers[0].heat = 12;
    }
    // The colour of the pixel at (x, y) of the screen.
    static u8 at(int x, int y) { return page_pixel(seg_a000, x, y); }
};

TEST_F(StatsScreenTest, TextsDotsAndBarsStandWhereTheyBelong) {
    bool texts = false;
    std::vector<std::string> rows;
    std::vector<u8> pixels;
    play({[&] {
             texts = text_in_colour("Type :", 0, 0, 15) && text_in_colour("Tons :", 0, 1, 15) &&
                     text_in_colour("Pilot:", 0, 2, 15) && text_in_colour("Rider:", 0, 3, 15) &&
                     text_in_colour("Armament   Loc", 0, 5, 15) &&
                     text_in_colour("FLAMBARD", 6, 0, 14) && text_in_colour("25", 6, 1, 14) &&
                     text_in_colour("Arlen", 6, 2, 14) && text_in_colour("Mace", 6, 3, 14) &&
                     text_in_colour("Med Laser", 0, 6, 14) && text_in_colour("LA", 11, 6, 14) &&
                     text_in_colour("SRMissile4", 0, 7, 8) && text_in_colour("RA", 11, 7, 8) &&
                     text_in_colour("SRMissile6", 0, 8, 14) && text_in_colour("CT", 11, 8, 14) &&
                     text_in_colour("Actuators", 0, 19, 15) &&
                     text_in_colour("Left Leg", 0, 20, 15) &&
                     text_in_colour("Right Arm", 0, 23, 15) && text_in_colour(" OK", 10, 20, 15) &&
                     text_in_colour("Hit", 10, 21, 15) && text_in_colour(" OK", 10, 22, 15) &&
                     text_in_colour("Gone", 10, 23, 8);
             for (int row = 9; row <= 10; ++row) rows.push_back(row_text(0, row, 14));
             // Engine dots in row 0 at columns 37-39: one good, two lost.
             for (int col = 37; col <= 39; ++col) pixels.push_back(at(8 * col + 3, 4));
             // Gyro (2 good), sensors (1 good, 1 lost).
             pixels.push_back(at(8 * 38 + 3, 12));
             pixels.push_back(at(8 * 37 + 3, 20));
             pixels.push_back(at(8 * 38 + 3, 20));
             // Heat sinks: 4 + 1 intact slot = 5 good (row 6), the second row lost (row 7).
             pixels.push_back(at(8 * 38 + 2, 8 * 6 + 3));
             pixels.push_back(at(8 * 38 + 4, 8 * 6 + 5));
             pixels.push_back(at(8 * 34 + 3, 8 * 7 + 4));
             pixels.push_back(at(8 * 34 + 1, 8 * 6 + 3));  // beside the dot: the picture
             save_capture_artifact(capture_screen(), "walker_stats");
             inject_char('x');
         }},
         [] { show_walker_stats(0); });
    EXPECT_TRUE(texts);
    EXPECT_EQ(rows[0], "");  // nothing more in the armament list
    EXPECT_EQ(pixels, (std::vector<u8>{2, 4, 4, 2, 2, 4, 2, 2, 4, 1}));

    // Left arm at (248, 87): structure 3 in colour 4 (rows 85-87), armour 4 in colour 2 (81-84).
    for (int x = 248; x < 254; ++x) {
        EXPECT_EQ(at(x, 87), 4);
        EXPECT_EQ(at(x, 85), 4);
        EXPECT_EQ(at(x, 84), 2);
        EXPECT_EQ(at(x, 81), 2);
        EXPECT_EQ(at(x, 80), 1);
    }
    EXPECT_EQ(at(247, 86), 1);
    EXPECT_EQ(at(254, 86), 1);
    // Right leg at (160, 151): no structure, armour 8 ends on the bottom row (144-151).
    EXPECT_EQ(at(160, 151), 2);
    EXPECT_EQ(at(165, 144), 2);
    EXPECT_EQ(at(165, 143), 1);
    // Rear centre at (288, 143): armour 0, nothing drawn.
    EXPECT_EQ(at(290, 143), 1);
    // Rear left at (272, 135): armour 3 only.
    EXPECT_EQ(at(272, 135), 2);
    EXPECT_EQ(at(272, 133), 2);
    EXPECT_EQ(at(272, 132), 1);
    // Heat 12 at x 256: rows 172-183 in the blinking colour (see the demo's test below), 18 rows
    // of colour 2 above.
    const u8 heat_colour = at(256, 183);
    EXPECT_EQ(at(261, 172), heat_colour);
    EXPECT_EQ(at(261, 171), 2);
    EXPECT_EQ(at(256, 154), 2);
    EXPECT_EQ(at(256, 153), 1);
    // The game palette is back.
    for (u8 c = 0; c < 16; ++c) {
        const u8 game[16] = {0, 0, 2, 3, 4, 9, 6, 7, 8, 1, 10, 11, 12, 13, 14, 15};
        EXPECT_EQ(palette_registers[c], game[c] < 8 ? game[c] : game[c] + 8) << int(c);
    }
}

// In the demo the screen stays for 600 passes, the last drawing pass 599. The heat bar's colour
// starts as 4 and changes after every (10 - heat / 6) + 1 passes: heat 12 every 9 (pass 599 is in
// run 66, colour 4), heat 30 every 6 (run 99, colour 14), heat 6 every 10 (run 59, colour 14),
// heat 5 every 11 (run 54, colour 4).
TEST_F(StatsScreenTest, InTheDemoTheHeatBarShowsTheColourOfItsSixHundredthPass) {
    const struct {
        u8 heat;
        u8 colour;
    } cases[] = {{12, 4}, {30, 14}, {6, 14}, {5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.heat});
        battle_walkers[0].heat = c.heat;
        demo_keys[0] = 'x';
        start_demo_playback(1);
        demo_mode = 1;
        const u32 start = harness_ticks();
        show_walker_stats(0);
        demo_mode = 0;
        EXPECT_GE(harness_ticks() - start, 600u);
        EXPECT_EQ(at(256, 183), c.colour);
        EXPECT_EQ(at(261, 184 - c.heat), c.colour) << "the bar's top row";
        // Above it colour 2 up to 30, the picture's colour 1 beyond.
        EXPECT_EQ(at(261, 183 - c.heat), c.heat < 30 ? 2 : 1);
    }
}

TEST_F(StatsScreenTest, AnEnemyWalkerHidesItsCrewAndHeatIsClamped) {
    std::memcpy(&game_state.walkers[5], &game_state.walkers[0], sizeof(walker));
    battle_walkers[5].heat = 0x85;
    bool unknown = false;
    play({[&] {
             unknown = text_in_colour("Unknown", 6, 2, 14) && text_in_colour("Unknown", 6, 3, 14);
             inject_char('x');
         }},
         [] { show_walker_stats(13); });
    EXPECT_TRUE(unknown);
    EXPECT_EQ(battle_walkers[5].heat, 0);
    // No heat: the heat bar is all colour 2, 30 rows from 183 up.
    EXPECT_EQ(at(256, 183), 2);
    EXPECT_EQ(at(256, 154), 2);
    EXPECT_EQ(at(256, 153), 1);

    battle_walkers[5].heat = 45;
    play({key('x')}, [] { show_walker_stats(13); });
    EXPECT_EQ(battle_walkers[5].heat, 30);
}

TEST_F(StatsScreenTest, ThePictureIsReadOnceAndColourFourPulses) {
    stats_palette[4] = 12;  // left from an earlier screen
    std::vector<u8> log;
    palette_log = &log;
    play({[] {}, [] {}, key('x')}, [] { show_walker_stats(0); });
    palette_log = nullptr;
    // Entry 4 shows the kept value first, then runs on through 4, 12, 4, 6 ...
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(std::vector<u8>(log.begin(), log.begin() + 7),
              (std::vector<u8>{4, 20, 4, 20, 4, 6, 4}));

    // The picture is kept in the building script's buffer: without its file the screen still
    // shows it and asks for no disk.
    EXPECT_EQ(stats_picture_cached, 1);
    std::ifstream in("GFSTATS.CMP", std::ios::binary);
    const std::vector<u8> file{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    // The file is its packed length (two bytes) and the packed picture, which the buffer holds.
    ASSERT_GT(file.size(), 2u);
    EXPECT_EQ(std::memcmp(script_buffer, file.data() + 2, file.size() - 2), 0);
    std::filesystem::remove("GFSTATS.CMP");
    play({key('x')}, [] { show_walker_stats(0); });
    EXPECT_EQ(at(150, 190), 1);
}

TEST_F(StatsScreenTest, DuringTheDemoTheScreenEndsAfterSixHundredPasses) {
    demo_mode = 1;
    start_demo_playback(0);
    const u32 start = harness_ticks();
    show_walker_stats(0);
    // 600 passes of one tick, a palette load (one tick) on each of passes 15, 31, ... 591 (37
    // loads), the game palette at the end, and the demo key read after it (one tick).
    EXPECT_EQ(harness_ticks() - start, 600u + 37u + 1u + 1u);
    // The 37th load set entry 4 to the cycle's second value again.
    EXPECT_EQ(stats_palette[4], 4);
}

// ---- condition lines and attribute bars

TEST_F(RosterTest, ConditionLinesFollowHealthOverBody) {
    struct row {
        s8 body, health;
        const char* text;
    };
    const row rows[] = {
        {8, 80, "Dorn is the picture of health."},
        {8, 79, "Dorn is just getting warmed up."},
        {8, 47, "Dorn is grimacing in pain."},
        {7, 0, "Dorn looks like Death himself."},
        {7, 13, "Dorn amazingly, is still standing."},
        {8, 16, "Dorn can't take another hit."},
        {1, 120, "Dorn is the picture of health."},
        {8, -5, "Dorn looks like Death himself."},  // rounds towards zero
        {0, 30, "Dorn looks like Death himself."},  // no body: no division
    };
    add_member(3, 4, 0);
    for (const row& r : rows) {
        game_state.party[3].body = r.body;
        game_state.party[3].health = r.health;
        select_window(0);
        clear_window();
        print_text("Dorn");
        print_condition(3);
        EXPECT_EQ(row_text(0, 0, 40), r.text) << int(r.body) << " " << int(r.health);
    }
}

TEST_F(RosterTest, AttributeBarsShowBodyWithWoundsDexterityAndCharisma) {
    character& c = add_member(2, 2, 0);
    c.body = 8;
    c.health = 50;
    c.dexterity = 6;
    c.charisma = 12;
    show_attribute_bars(2);
    EXPECT_TRUE(text_in_colour("B", 1, 3, 15));
    EXPECT_TRUE(text_in_colour("D", 1, 4, 15));
    EXPECT_TRUE(text_in_colour("C", 1, 5, 15));
    // Body: five healthy points (16-45) in colour 10, three wounded (46-63) in colour 4.
    EXPECT_EQ(page_pixel(seg_a000, 16, 25), 10);
    EXPECT_EQ(page_pixel(seg_a000, 45, 30), 10);
    EXPECT_EQ(page_pixel(seg_a000, 46, 25), 4);
    EXPECT_EQ(page_pixel(seg_a000, 63, 30), 4);
    EXPECT_EQ(page_pixel(seg_a000, 64, 27), 0);
    EXPECT_EQ(page_pixel(seg_a000, 30, 24), 0);
    EXPECT_EQ(page_pixel(seg_a000, 30, 31), 0);
    EXPECT_EQ(page_pixel(seg_a000, 51, 35), 10);
    EXPECT_EQ(page_pixel(seg_a000, 52, 35), 0);
    EXPECT_EQ(page_pixel(seg_a000, 87, 43), 10);
}

// ---- handing out armour and weapons

TEST_F(RosterTest, ALoneHeroPutsOnTheArmourWithoutAMenu) {
    add_member(0, 0, 2).armor = 2;
    give_armor(1, 25);
    EXPECT_EQ(game_state.party[0].armor, 1);
    EXPECT_EQ(game_state.party[0].armor_points, 25);
    give_weapon(8);
    EXPECT_EQ(game_state.party[0].weapon, 8);
}

TEST_F(RosterTest, TheReplacedSuitStaysInHandForTheNextRound) {
    add_member(0, 0, 2);
    character& mace = add_member(1, 1, 1);
    mace.armor = 2;
    mace.armor_points = 33;
    select_window(6);
    std::vector<std::string> first, second;
    play({[&] {
              for (int line = 0; line <= 6; ++line) first.push_back(window_6_line(line));
              down();
          },
          enter,
          [&] {
              for (int line = 0; line <= 6; ++line) second.push_back(window_6_line(line));
              down();
          },
          enter},
         [] { give_armor(1, 25); });
    EXPECT_EQ(first, (std::vector<std::string>{"Give Flak Vest to:", "Arlen     None",
                                               "Mace      Flak Suit", "Drop it", "", "",
                                               "Armor points left: 25"}));
    EXPECT_EQ(second[0], "Give Flak Suit to:");
    EXPECT_EQ(second[6], "Armor points left: 33");
    EXPECT_EQ(mace.armor, 1);
    EXPECT_EQ(mace.armor_points, 25);
    EXPECT_EQ(game_state.party[0].armor, 0);  // the suit was dropped
}

TEST_F(RosterTest, TheSameArmourKindIsSwappedWithAWarning) {
    add_member(0, 0, 2);
    character& mace = add_member(1, 1, 1);
    mace.armor = 1;
    mace.armor_points = 4;
    select_window(6);
    std::string warning, next_round;
    play({down, enter,
          [&] {
              warning = words(14, 21, 23, 25);
              enter();
          },
          [&] {
              next_round = window_6_line(6);
              // Give the worn vest to the hero.
              up();
          },
          enter},
         [] { give_armor(1, 25); });
    EXPECT_EQ(warning, "He already has that type of armor.");
    EXPECT_EQ(next_round, "Armor points left: 4");
    EXPECT_EQ(mace.armor_points, 25);
    EXPECT_EQ(game_state.party[0].armor, 1);
    EXPECT_EQ(game_state.party[0].armor_points, 4);
}

TEST_F(RosterTest, WeaponsPassOnUntilACudgelIsLeftInHand) {
    add_member(0, 0, 2);
    character& mace = add_member(1, 1, 1);
    mace.weapon = 7;
    select_window(6);
    std::vector<std::string> first;
    std::string second;
    play({[&] {
              for (int line = 0; line <= 3; ++line) first.push_back(window_6_line(line));
              down();
          },
          enter,
          [&] {
              second = window_6_line(0);
              up();
          },
          enter},
         [] { give_weapon(8); });
    EXPECT_EQ(first, (std::vector<std::string>{"Give Rifle to:", "Arlen     Cudgel",
                                               "Mace      Pistol", "Drop it"}));
    EXPECT_EQ(second, "Give Pistol to:");
    EXPECT_EQ(mace.weapon, 8);
    EXPECT_EQ(game_state.party[0].weapon, 7);
}

// ---- recruits

// An independent model of a recruit's attribute rolls: the generator seeded from the name index,
// three 2d6 rolls, then seven skill bits.
struct recruit_rolls {
    int body, dexterity, charisma;
    int skills[7];
};
recruit_rolls model_rolls(int n) {
    const unsigned product = (static_cast<unsigned>(n) * 391u) & 0xFFFFu;
    random_state = {static_cast<u8>(product & 0xFF), static_cast<u8>(product >> 8),
                    static_cast<u8>((product & 0x8000u) != 0 ? 0xFF : 0)};
    auto d6 = [] {
        int v = 0;
        do v = random_byte() & 7;
        while (v > 5);
        return v + 1;
    };
    recruit_rolls r{};
    r.body = d6() + d6();
    r.dexterity = d6() + d6();
    r.charisma = d6() + d6();
    for (int& s : r.skills) s = random_byte() & 1;
    return r;
}

TEST_F(RosterTest, RecruitsTakeSuccessiveNamesAndRideWhereThereIsRoom) {
    add_member(0, 0, 2);
    add_walker(0, "VARKEN         ");
    add_walker(1, "DRIK           ");
    add_member(1, 3, 1);
    seat(0, 0, true);
    seat(1, 0, false);
    add_member(2, 2, 1);
    seat(2, 1, true);
    game_state.flags[flag_traitor_chosen] = 1;
    const recruit_rolls expected = model_rolls(1);
    select_window(6);
    clear_window();
    std::string text;
    play({[&] {
              text = words(14, 1, 23, 25);
              enter();
          },
          enter},
         [] { recruit(2); });
    const character& c = game_state.party[3];
    EXPECT_EQ(text, "His name is Mace and he will be riding as a passenger in Tomlin's 'Golm.");
    EXPECT_EQ(c.name, 1);
    EXPECT_EQ(game_state.next_recruit_name, 2);
    EXPECT_EQ(c.body, expected.body);
    EXPECT_EQ(c.dexterity, expected.dexterity);
    EXPECT_EQ(c.charisma, expected.charisma);
    EXPECT_EQ(c.health, expected.body * 10);
    for (int s = 0; s < 7; ++s) {
        const int want = s == 2 ? 3 : (s == 4 ? 0 : expected.skills[s]);
        EXPECT_EQ(c.skill[s], want) << s;
    }
    EXPECT_EQ(c.weapon, 0);
    EXPECT_EQ(c.armor, 0);
    EXPECT_EQ(game_state.walkers[1].rider, 3);
    EXPECT_EQ(c.seat, 1);
    EXPECT_TRUE(seats_consistent());
    EXPECT_EQ(game_state.flags[flag_traitor_slot], 0);  // the traitor was chosen before

    // The next recruit walks: every walker has a rider.
    select_window(6);
    clear_window();
    play({[&] {
              text = words(14, 1, 23, 25);
              enter();
          },
          enter},
         [] { recruit(0); });
    EXPECT_EQ(text, "His name is Tomlin and he will be on foot.");
    EXPECT_EQ(game_state.party[4].name, 2);
    EXPECT_EQ(game_state.party[4].seat, 8);
    EXPECT_EQ(game_state.next_recruit_name, 3);
}

TEST_F(RosterTest, AfterTheNinthNameComesTheSecondAndPilotsLoseHealth) {
    add_member(0, 0, 2);
    game_state.flags[flag_traitor_chosen] = 1;
    for (int n = 1; n <= 9; ++n) {
        for (int s = 1; s < 8; ++s) game_state.party[s].name = -1;
        game_state.next_recruit_name = static_cast<u8>(n);
        const recruit_rolls expected = model_rolls(n);
        select_window(6);
        clear_window();
        play({enter, enter}, [] { recruit(4); });
        const character& c = game_state.party[1];
        EXPECT_EQ(c.name, n);
        EXPECT_EQ(game_state.next_recruit_name, n == 9 ? 2 : n + 1);
        EXPECT_EQ(c.body, expected.body);
        // A Piloting specialist loses two points per body point: body 7 gives 56, not 70.
        EXPECT_EQ(c.health, expected.body * 8) << n;
        EXPECT_EQ(c.skill[4], 3);
    }
}

// The party ends beside the door it came in by, never on it: on the door a companion behind the
// leader would meet the door again with every step away. With the door outside the view nothing
// can be looked at: one step south.
TEST_F(RosterTest, AFullPartyOnlyMovesThePartyInFrontOfTheDoor) {
    for (int s = 0; s < 8; ++s) add_member(s, static_cast<s8>(s), 1);
    sector_door_x[3] = 0x0345;
    sector_door_y[3] = 0x6021;
    entrance_door_hook = [] { return static_cast<u16>(3); };
    party_x = 0;
    party_y = 0;
    const game_state_record before = game_state;
    recruit(1);
    EXPECT_EQ(party_x, 0x0345);
    EXPECT_EQ(party_y, 0x6022);
    EXPECT_EQ(std::memcmp(&before, &game_state, sizeof before), 0);
}

// The index in view_terrain of the tile dx, dy steps from a party at an even x and an odd y: the
// party stands in view cell column 26, row 12, the view's tiles start at cell column 13, and a tile
// is two steps wide and high; with an odd y the odd rows of cells lie in the next row of tiles.
int tile_index(int dx, int dy) {
    const int r = 12 + dy;
    return view_origin_tile + (26 + dx - 13) / 2 + (r / 2) * 24 + (r % 2 == 1 ? 24 : 0);
}

// The recruit's party is put next to the door on a cell where it can stand: first the step back
// the way it came (the door lies one step east of the party: west of the door), then south, then
// north and on round; with nowhere to stand, one step south. The hero walks alone; a tile of code
// 85 or more is a wall. Steps pair up on tiles: around the door (1, 0) the tiles are those of the
// steps back (0, 0), south (1, 1), north (1, -1, the door's own tile) and southwest (0, 1).
TEST_F(RosterTest, TheRecruitsPartyStandsBesideTheDoorWhereItCanStand) {
    struct place_case {
        const char* what;
        std::vector<std::pair<int, int>> walls;  // steps from the party
        int x_steps, y_steps;                    // where the party ends, from where it stood
    };
    const place_case cases[] = {
        {"back where it came from", {{1, 1}}, 0, 0},
        {"south when the way back is a wall", {{0, 0}}, 1, 1},
        {"north when back and south are walls", {{0, 0}, {1, 1}}, 1, -1},
        {"south when every place around is a wall", {{0, 0}, {1, 1}, {1, -1}, {0, 1}}, 1, 1},
    };
    add_member(0, 0, 2);
    game_state.flags[flag_traitor_chosen] = 1;
    sector_door_x[3] = 0x0C41;
    sector_door_y[3] = 0xC041;
    entrance_door_hook = [] { return static_cast<u16>(3); };
    for (const place_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int s = 1; s < 8; ++s) game_state.party[s].name = -1;
        party_x = 0x0C40;
        party_y = 0xC041;
        update_view_origin();
        blocking_terrain = 85;
        std::memset(view_terrain, 0x10, sizeof view_terrain);
        for (const auto& [wx, wy] : c.walls) view_terrain[tile_index(wx, wy)] = 0x90;
        select_window(6);
        clear_window();
        play({enter}, [] {
            inject_char('k');
            recruit(0);
        });
        EXPECT_EQ(party_x, 0x0C40 + c.x_steps);
        EXPECT_EQ(party_y, 0xC041 + c.y_steps);
    }
}

// With a key already waiting when the recruit's message is shown, the generator is not drawn
// while he waits: the traitor roll is the draw right after his rolls (the model's), and a 1 makes
// him the traitor. The waiting key is flushed; the next one ends the message.
TEST_F(RosterTest, ATraitorIsChosenByTheDrawAfterTheRecruitsRollsWhenAKeyIsWaiting) {
    int chosen = 0;
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE(n);
        for (int s = 1; s < 8; ++s) game_state.party[s].name = -1;
        add_member(0, 0, 2);
        for (const int f :
             {flag_traitor_slot, flag_traitor_chosen, flag_traitor_active, flag_encounter_mask}) {
            game_state.flags[f] = 0;
        }
        game_state.next_recruit_name = static_cast<u8>(n);
        model_rolls(n);
        const bool traitor = (random_byte() & 1) == 1;
        const random_generator_state after_the_roll = random_state;
        select_window(6);
        clear_window();
        play({enter}, [] {
            inject_char('k');
            recruit(0);
        });
        EXPECT_EQ(game_state.flags[flag_traitor_chosen], traitor ? 1 : 0);
        EXPECT_EQ(game_state.flags[flag_traitor_slot], traitor ? 1 : 0);
        EXPECT_EQ(game_state.flags[flag_traitor_active], traitor ? 1 : 0);
        EXPECT_EQ(game_state.flags[flag_encounter_mask], traitor ? 31 : 0);
        EXPECT_EQ(random_state.a, after_the_roll.a);
        EXPECT_EQ(random_state.b, after_the_roll.b);
        EXPECT_EQ(random_state.c, after_the_roll.c);
        chosen += traitor ? 1 : 0;
    }
    // Both outcomes occur among the nine names.
    EXPECT_GT(chosen, 0);
    EXPECT_LT(chosen, 9);
}

}  // namespace
