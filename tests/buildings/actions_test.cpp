// The numbered building actions: their flag contracts, prices, skill gains and the texts they
// print, driven with keys as a player would press them.
#include "buildings/actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "combat/battle_support.h"
#include "combat/battle_units.h"
#include "counter_keys.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"

namespace {

// The window the scripts print into: the right column, 25 x 23 cells at (14, 1).
constexpr s16 script_window = 6;

// Filled by record_heal once a test installs it as heal_party_hook. Being a global, it outlives a
// test, so SetUp empties it; a test that loops over cases must empty it again, or the count of
// calls would run on.
std::vector<s16> healed_levels;
void record_heal(s16 level) {
    healed_levels.push_back(level);
}

// Keeps the action numbers in the order in which they arrive. The same recorder can sit in several
// hooks at once, so an action that reached two of them would appear twice.
std::vector<s16> hooked_actions;
void record_action(s16 n) {
    hooked_actions.push_back(n);
}
int closing_pictures = 0;
void record_closing_picture() {
    ++closing_pictures;
}

// Keys pressed one after another, 100 ticks apart, so none is lost to a flush or a pause.
void press(const std::string& keys) {
    // The count starts at 100 again on every call and does not continue behind the keys of an
    // earlier one. press("yx") puts y at tick 100 and x at tick 200.
    u32 tick = 100;
    for (char c : keys) {
        schedule_char_at_tick(tick, c);
        tick += 100;
    }
}

// The text of the current window's rows, each trimmed, joined by single blanks: what the player
// reads, whatever the word wrap did.
std::string window_text() {
    // Reads whichever window is selected at the moment of the call, so a test that switches
    // windows gets the text of the new one.
    return counter_keys::window_text(current_window);
}

// The same text with its runs of blanks collapsed, for comparison with window_text().
using counter_keys::words;

// Fixture for the building actions: a new game, a known generator state, no hooks and an empty
// script window. Tests set the flags an action reads, schedule its keys, run building_action() and
// then compare flags, cash, party and window.
class ActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_graphics_mode();
        reset_text_screen();
        new_game_state();
        // Seeded after the new game is set up, so that the draws of a test start from this state
        // in any case.
        random_state = {4, 3, 2};
        // The hooks are globals and would carry over from the previous test. Null stands for a
        // module that is not installed, which some tests rely on.
        heal_party_hook = nullptr;
        mission_action_hook = nullptr;
        repair_bay_action_hook = nullptr;
        stock_exchange_action_hook = nullptr;
        closing_picture_hook = nullptr;
        healed_levels.clear();
        hooked_actions.clear();
        closing_pictures = 0;
        // The window must be selected before it is cleared, since clear_window() takes no argument
        // and works on the current one.
        select_window(script_window);
        clear_window();
    }
    // Tests may schedule more keys than an action reads; whatever is left over must not reach the
    // next test.
    void TearDown() override { clear_schedule(); }

    // Puts a companion into party slot `slot`.
    static character& add_member(int slot, s8 name, s8 body) {
        // The new member begins as a copy of the hero as he is at this moment, so skills, weapon
        // and armour are his unless the caller changes them through the returned reference.
        // Changes made to the hero later do not follow.
        character& m = game_state.party[slot];
        m = game_state.party[0];
        // The name is a number, not a text: 3 prints as Bram, 6 as Badger. The value 0xFF would
        // mark the slot as empty.
        m.name = name;
        m.body = body;
        // Full health is body times 10, the rule that the wounded check uses. Body 12 gives 120;
        // 13 would give 130, which no longer fits a signed byte.
        m.health = static_cast<s8>(body * 10);
        return m;
    }

    // As a member it is constructed before SetUp runs and destroyed after TearDown, so it spans
    // everything a test does.
    harness_session session;
};

// ---- Dispatcher

TEST_F(ActionTest, NumbersOutsideOneToFortySevenDoNothing) {
    game_state.cash = 1234;
    // The whole record is copied and compared byte by byte, so a change to any field shows, not
    // just one to the cash or a flag. The values 0 and 48 are the nearest ones on either side of
    // the valid range.
    const game_state_record before = game_state;
    for (s16 n : {s16{0}, s16{48}, s16{-1}, s16{-32768}, s16{32767}, s16{100}}) {
        building_action(n);
    }
    EXPECT_EQ(std::memcmp(&before, &game_state, sizeof before), 0);
    EXPECT_EQ(window_text(), "");
}

// ---- Training

struct training_case {
    // The level and cash before the lesson, followed by the expected flag 9, level and cash after
    // it. A refused lesson repeats the first level and cash unchanged.
    s8 level;
    u32 cash;
    u8 trained;
    s8 level_after;
    u32 cash_after;
};

TEST_F(ActionTest, TuitionIsLevelTimes125Plus75) {
    // Prices 75, 200, 325, 450 for levels 0-3; exactly the price in cash is enough.
    const training_case cases[] = {
        {0, 75, 1, 1, 0},     {0, 74, 0, 0, 74},   {1, 200, 1, 2, 0},
        {1, 1000, 1, 2, 800}, {2, 324, 0, 2, 324}, {2, 325, 1, 3, 0},
        {3, 450, 1, 4, 0},    {3, 449, 0, 3, 449}, {4, 100000, 0, 4, 100000},
    };
    // Flag 8 names the subject and flag 9 brings back 1 for trained or 0 for refused. Each case
    // runs for all three subjects, because the price depends on the level and not on the subject.
    for (const training_case& c : cases) {
        for (u8 subject = 0; subject < 3; ++subject) {
            SCOPED_TRACE(testing::Message() << "level " << int{c.level} << " cash " << c.cash
                                            << " subject " << int{subject});
            game_state.party[0].skill[subject] = c.level;
            game_state.cash = c.cash;
            game_state.flags[8] = subject;
            // Neither 0 nor 1, so a result of 0 proves that the action wrote the flag instead of
            // leaving it alone.
            game_state.flags[9] = 7;
            clear_window();
            building_action(5);
            EXPECT_EQ(game_state.flags[9], c.trained);
            EXPECT_EQ(game_state.party[0].skill[subject], c.level_after);
            EXPECT_EQ(game_state.cash, c.cash_after);
            // Put back to 0 so that the next subject is tried with the other two skills untrained.
            game_state.party[0].skill[subject] = 0;
        }
    }
}

TEST_F(ActionTest, TrainingTextsNameTheLevelAndTheSubject) {
    game_state.party[0].skill[1] = 2;
    // Level 2 costs 325, so 10 Scrip leads to the refusal. The text has two parts: the level word
    // with the subject, then the reason why nothing is taught.
    game_state.cash = 10;
    game_state.flags[8] = 1;
    building_action(5);
    EXPECT_EQ(window_text(),
              words("By looking at your transcript, I see you are competent when it comes to "
                    "pistols and handguns. I'm afraid you don't have enough Scrip for tuition. "
                    "Come back when you can afford it."));
}

TEST_F(ActionTest, AGrandMasterLearnsNothingMore) {
    // Level 3 -> 4 costs 450; a further attempt only gets the "can't teach" line.
    game_state.party[0].skill[2] = 3;
    game_state.cash = 1000;
    game_state.flags[8] = 2;
    building_action(5);
    EXPECT_EQ(game_state.flags[9], 1);
    EXPECT_EQ(game_state.party[0].skill[2], 4);
    EXPECT_EQ(game_state.cash, 550u);
    clear_window();
    // By the formula level 4 would cost 575, more than the 550 left, so flag and cash alone could
    // not tell a full level from a lack of money. The text compared below does.
    building_action(5);
    EXPECT_EQ(game_state.flags[9], 0);
    EXPECT_EQ(game_state.cash, 550u);
    EXPECT_EQ(window_text(),
              words("By looking at your transcript, I see you are a grand master with a rifle or "
                    "submachinegun. I'm afraid that we here can't possibly teach you any more "
                    "than you already know."));
}

TEST_F(ActionTest, ADamagedTrainingSubjectOrLevelTrainsNothing) {
    game_state.cash = 1000;
    // Subjects run from 0 to 2, so 3 is the first invalid one. Flag 9 starts at 1 here, and the
    // action has to clear it even when it refuses bad data.
    game_state.flags[8] = 3;
    game_state.flags[9] = 1;
    building_action(5);
    EXPECT_EQ(game_state.flags[9], 0);
    EXPECT_EQ(game_state.cash, 1000u);
    game_state.flags[8] = 0;
    // A negative level would make the price formula negative: -3 gives -300. The level must stay
    // as it is and no money may move.
    game_state.party[0].skill[0] = -3;
    game_state.flags[9] = 1;
    building_action(5);
    EXPECT_EQ(game_state.flags[9], 0);
    EXPECT_EQ(game_state.party[0].skill[0], -3);
    EXPECT_EQ(game_state.cash, 1000u);
}

TEST_F(ActionTest, TuitionPricesStandRightAlignedInColour10) {
    game_state.party[0].skill[0] = 0;  // 75
    game_state.party[0].skill[1] = 2;  // 325
    game_state.party[0].skill[2] = 3;  // 450
    building_action(4);
    const char* prices[3] = {"75", "325", "450"};
    for (int k = 0; k < 3; ++k) {
        const std::string p = prices[k];
        // The window's last column is 38, so the last digit belongs there: "75" starts at column
        // 37, "325" and "450" at 36. The cells on both sides of a price must be blank, which
        // catches a stray digit or a shift by one.
        const int first = 39 - static_cast<int>(p.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_TRUE(
                cell_shows(first + static_cast<int>(i), 5 + k, static_cast<u8>(p[i]), 10, 0))
                << "price " << p << " digit " << i;
        }
        EXPECT_EQ(cell_char(first - 1, 5 + k), ' ');
        EXPECT_EQ(cell_char(39, 5 + k), ' ');
    }
}

// ---- Courses

TEST_F(ActionTest, CoursesCost500AndRaiseTechOrMedical) {
    // Slot 3 is used with slots 1 and 2 left empty, so the slot number in flag 14 must be taken as
    // a slot and not as a count of members.
    add_member(3, 2, 9);
    // The action that sells the course, the skill it raises and its bit in courses_taken. The
    // action numbered one higher asks whether the member has taken that course.
    struct course_case {
        s16 action;
        int skill;
        u8 bit;
    };
    for (const course_case c : {course_case{15, 5, 1}, course_case{21, 6, 2}}) {
        SCOPED_TRACE(c.action);
        game_state.party[3].skill[c.skill] = 1;
        game_state.party[3].courses_taken = 0;
        game_state.cash = 499;
        // Flag 14 carries the slot in and the result out (1 sold, 0 refused), so it has to be set
        // again before every call.
        game_state.flags[14] = 3;
        building_action(c.action);
        EXPECT_EQ(game_state.flags[14], 0);
        EXPECT_EQ(game_state.cash, 499u);
        EXPECT_EQ(game_state.party[3].skill[c.skill], 1);
        EXPECT_EQ(game_state.party[3].courses_taken, 0);

        // After the refusal the query must still report 0 in flag 15: the course bit may be set
        // only together with the payment.
        game_state.flags[14] = 3;
        building_action(static_cast<s16>(c.action + 1));
        EXPECT_EQ(game_state.flags[15], 0);

        game_state.cash = 500;
        game_state.flags[14] = 3;
        building_action(c.action);
        EXPECT_EQ(game_state.flags[14], 1);
        EXPECT_EQ(game_state.cash, 0u);
        EXPECT_EQ(game_state.party[3].skill[c.skill], 2);
        EXPECT_EQ(game_state.party[3].courses_taken, c.bit);

        game_state.flags[14] = 3;
        building_action(static_cast<s16>(c.action + 1));
        // The query returns the bit itself, not a plain 1: action 16 gives 1 and action 22 gives
        // 2.
        EXPECT_EQ(game_state.flags[15], c.bit);
    }
    // Tech and Medical are told apart.
    game_state.flags[14] = 3;
    // Only the bit of the other course is set, so a query that merely tested courses_taken for
    // nonzero would wrongly report the course here.
    game_state.party[3].courses_taken = 2;
    building_action(16);
    EXPECT_EQ(game_state.flags[15], 0);
}

TEST_F(ActionTest, ACourseForASlotOutsideThePartyIsRefused) {
    // There is ample money, so the refusal can come only from the slot number, and the price must
    // not be taken before the slot is checked.
    game_state.cash = 5000;
    game_state.flags[14] = 9;
    building_action(15);
    EXPECT_EQ(game_state.flags[14], 0);
    EXPECT_EQ(game_state.cash, 5000u);
}

// ---- Shops

struct armor_case {
    u8 entered;  // flag 10: menu 13 instead of 14
    s16 selection;
    u32 cash;
    u8 bought;
    u32 cash_after;
};

TEST_F(ActionTest, ArmourPricesAndTheMenuFlag10Chooses) {
    const armor_case cases[] = {
        {0, 1, 50, 1, 0},           // Flak Vest 50
        {0, 2, 149, 0, 149},        // Flak Suit 150
        {0, 2, 1000, 1, 850},       //
        {0, 3, 200, 1, 0},          // Lt Env Suit 200
        {0, 4, 9999, 0, 9999},      // Hv Env Suit 10000
        {0, 4, 10000, 1, 0},        //
        {0, 5, 999, 0, 999},        // Ablative 1000
        {1, 5, 1000, 1, 0},         // read from menu 13
        {0, 0, 100000, 0, 100000},  // "None" is not for sale
    };
    for (const armor_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "armour " << c.selection << " cash " << c.cash);
        // The menu that should not be read gets a selection of its own. With flag 10 set, menu 14
        // stands on 4, the suit for 10000; reading it by mistake would refuse the buyer who has
        // 1000 for the Ablative.
        menu_table[13].selection = c.entered != 0 ? c.selection : 1;
        menu_table[14].selection = c.entered != 0 ? 4 : c.selection;
        game_state.flags[10] = c.entered;
        // A value the action never returns, so both 0 and 1 show that it has answered.
        game_state.flags[11] = 9;
        game_state.cash = c.cash;
        press("\r\r\r\r");  // for the hand-out of a bought piece
        building_action(9);
        // A refused purchase has no hand-out and leaves its keys unread; they would otherwise be
        // taken by the next case.
        clear_schedule();
        EXPECT_EQ(game_state.flags[11], c.bought);
        EXPECT_EQ(game_state.cash, c.cash_after);
    }
}

struct weapon_case {
    u8 stock;  // flag 12
    s16 selection;
    u32 cash;
    u8 bought;
    u32 cash_after;
};

TEST_F(ActionTest, WeaponPricesByStockAndMenu) {
    const weapon_case cases[] = {
        {0, 1, 2, 1, 0},            // Knife 2
        {0, 2, 9, 0, 9},            // Sword 10
        {0, 3, 100, 1, 0},          // VibroBlade 100
        {0, 4, 10, 1, 0},           // Shortbow 10
        {3, 5, 25, 1, 5},           // Longbow 20
        {0, 6, 34, 0, 34},          // Crossbow 35
        {6, 1, 40, 1, 0},           // menu 17 + 6: Pistol 40
        {6, 2, 79, 0, 79},          // Rifle 80
        {6, 3, 250, 1, 0},          // MachineGun 250
        {9, 0, 250, 1, 0},          // menu 18 + 9: MachineGun
        {9, 1, 1499, 0, 1499},      // SR Missile 1500
        {9, 1, 1500, 1, 0},         //
        {0, 0, 1000, 0, 1000},      // the Cudgel is not for sale
        {9, 2, 100000, 0, 100000},  // nothing past the SR Missile
    };
    for (const weapon_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stock " << int{c.stock} << " item " << c.selection);
        // With stock 6 or 9 menu 16 stands on the VibroBlade for 100. Reading it by mistake would,
        // for example, refuse the buyer who has exactly 40 for the Pistol.
        menu_table[16].selection = c.stock == 6 || c.stock == 9 ? 3 : c.selection;
        menu_table[17].selection = c.stock == 6 ? c.selection : 0;
        menu_table[18].selection = c.stock == 9 ? c.selection : 0;
        game_state.flags[12] = c.stock;
        game_state.flags[11] = 9;
        game_state.cash = c.cash;
        press("\r\r\r\r");  // for the hand-out of a bought weapon
        building_action(11);
        clear_schedule();
        EXPECT_EQ(game_state.flags[11], c.bought);
        EXPECT_EQ(game_state.cash, c.cash_after);
    }
}

TEST_F(ActionTest, CashAmountIsPrintedInColour2ThenAPeriodInColour15) {
    game_state.cash = 4096;
    building_action(10);
    EXPECT_EQ(window_text(), "4096.");
    // The number starts at the window's first cell, so its four digits take columns 14 to 17 and
    // the period follows at 18.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(cell_shows(14 + i, 1, static_cast<u8>("4096"[i]), 2, 0));
    }
    EXPECT_TRUE(cell_shows(18, 1, '.', 15, 0));
    // The amount's colour must not stay in force, or the text a script prints next would appear in
    // it as well.
    EXPECT_EQ(current_window.text_colour, 15);
}

// ---- Members

TEST_F(ActionTest, CountsOfCompanionsAndWalkers) {
    // With no companions the count is 0, so the hero is not counted. Slots 2 and 7 are then filled
    // with a gap between them, which a count that stops at the first empty slot would miss.
    building_action(14);
    EXPECT_EQ(game_state.flags[14], 0);
    add_member(2, 3, 9);
    add_member(7, 4, 9);
    building_action(14);
    EXPECT_EQ(game_state.flags[14], 2);

    building_action(17);
    EXPECT_EQ(game_state.flags[16], 0);
    // The first letter of the name decides whose walker it is: D and V are counted, M is not. The
    // three sit at scattered places, so the whole list has to be searched.
    game_state.walkers[1].name[0] = 'D';
    game_state.walkers[3].name[0] = 'V';
    game_state.walkers[5].name[0] = 'M';  // an enemy walker does not count
    building_action(17);
    EXPECT_EQ(game_state.flags[16], 2);
}

TEST_F(ActionTest, ChoosingAMemberWithTheHeroAloneOffersOneLine) {
    // A leftover from an earlier choice. The action must replace it with slot 0 for the hero, even
    // though the menu has a single line.
    game_state.flags[14] = 5;
    press("\r");
    building_action(13);
    EXPECT_EQ(game_state.flags[14], 0);
    EXPECT_EQ(menu_table[23].item_count, 1);
    EXPECT_EQ(window_text(), "Arlen");
}

TEST_F(ActionTest, ChoosingAMemberGivesThePartySlotOfTheLine) {
    add_member(2, 3, 9);  // Bram
    add_member(5, 6, 9);  // Badger
    print_text("Who?\r");
    menu_table[23].selection = 2;  // forgotten: the menu opens on its first line
    press("2\r");                  // Down once, then Enter: the second line
    building_action(13);
    EXPECT_EQ(game_state.flags[14], 2);
    // The prompt used up the first row of the window, so the menu begins on row 1, which is screen
    // row 2. The three names then stand on screen rows 2 to 4.
    EXPECT_EQ(menu_table[23].first_line, 1);
    EXPECT_EQ(menu_table[23].item_count, 3);
    EXPECT_EQ(screen_text(14, 2, 6), "Arlen ");
    EXPECT_EQ(screen_text(14, 4, 6), "Badger");

    // Two steps down lead to the third line only if the menu opens on its first line again, and
    // not on the line chosen before.
    press("22\r");
    clear_window();
    building_action(13);
    EXPECT_EQ(game_state.flags[14], 5);
}

TEST_F(ActionTest, ArmourKindOfTheChosenMember) {
    // The companion begins with the hero's armour and then gets kind 3, so the two calls below can
    // tell the chosen member from the hero.
    add_member(4, 2, 9).armor = 3;
    game_state.flags[14] = 4;
    building_action(31);
    EXPECT_EQ(game_state.flags[31], 3);
    game_state.flags[14] = 0;
    building_action(31);
    EXPECT_EQ(game_state.flags[31], 0);
}

// ---- Hospital

TEST_F(ActionTest, SomebodyIsWoundedWhenHealthDiffersFromBodyTimes10) {
    building_action(23);
    EXPECT_EQ(game_state.flags[25], 0);  // the hero: body 8, health 80
    character& m = add_member(6, 2, 12);
    building_action(23);
    EXPECT_EQ(game_state.flags[25], 0);
    m.health = 119;
    building_action(23);
    EXPECT_EQ(game_state.flags[25], 1);
    // The record still holds 119 health against body 12. The check must look at the name first, or
    // a member who has left would keep the party counted as wounded.
    m.name = static_cast<s8>(0xFF);  // an empty slot is nobody
    building_action(23);
    EXPECT_EQ(game_state.flags[25], 0);
}

TEST_F(ActionTest, HospitalPricesByTreatmentLevel) {
    heal_party_hook = record_heal;
    const u32 prices[8] = {0, 50, 100, 150, 200, 400, 600, 750};
    // The level in flag 26 indexes the prices and is handed on to the healing hook. Level 0 costs
    // nothing but still calls the hook once.
    for (u8 level = 0; level < 8; ++level) {
        SCOPED_TRACE(int{level});
        healed_levels.clear();
        game_state.flags[26] = level;
        // Seven more than the price, so the remainder shows the exact deduction; simply setting
        // the cash to zero would fail.
        game_state.cash = prices[level] + 7;
        building_action(24);
        ASSERT_EQ(healed_levels.size(), 1u);
        EXPECT_EQ(healed_levels[0], level);
        EXPECT_EQ(game_state.cash, 7u);
    }
}

TEST_F(ActionTest, ATreatmentThePartyCannotPayLeavesItUnhealedBut25Richer) {
    heal_party_hook = record_heal;
    game_state.flags[26] = 3;
    // Level 3 costs 150, so this is one short. The hook must not be called, and the gift of 25
    // brings 149 to 174.
    game_state.cash = 149;
    press("x");
    building_action(24);
    EXPECT_TRUE(healed_levels.empty());
    EXPECT_EQ(game_state.cash, 174u);
    EXPECT_EQ(window_text(), "Come back when you can afford it.");
    EXPECT_EQ(screen_text(14, 2, 4), "Come");  // after a line feed
}

TEST_F(ActionTest, WithoutPartyCareTheHospitalNeitherHealsNorCharges) {
    game_state.flags[26] = 2;
    // Level 2 costs 100, which the party can pay, so lack of money is not the cause. The healing
    // hook is still null from SetUp, and without it the action must neither charge nor print.
    game_state.cash = 1000;
    building_action(24);
    EXPECT_EQ(game_state.cash, 1000u);
    EXPECT_EQ(window_text(), "");
}

TEST_F(ActionTest, KitsAreGiven) {
    building_action(25);
    // The two kits have separate fields: action 25 gives the first and must leave the second
    // alone, which action 26 then gives.
    EXPECT_EQ(game_state.has_medkit, 1);
    EXPECT_EQ(game_state.has_surgery_kit, 0);
    building_action(26);
    EXPECT_EQ(game_state.has_surgery_kit, 1);
}

// ---- Armour repair

TEST_F(ActionTest, RepairOfAFlakSuitWithNothingLeftQuotes80AndRepairsWhileMoneyLasts) {
    character& m = add_member(1, 1, 10);
    m.armor = 2;  // Flak Suit: 40 points at 2 each
    m.armor_points = 0;
    game_state.flags[14] = 1;
    // The full repair costs 40 x 2 = 80. With 31 the shop restores 31 / 2 = 15 points for 30 and
    // leaves 1, so the odd Scrip is not taken. The key y accepts the offer.
    game_state.cash = 31;
    press("yx");
    building_action(32);
    EXPECT_EQ(m.armor_points, 15);
    EXPECT_EQ(game_state.cash, 1u);
    EXPECT_EQ(window_text(),
              words("This armor has lost all of its protective capacity.  It would cost 80 Scrip "
                    "to repair it, and you have 31.  Do you want it repaired? Yes No You did not "
                    "have enough Scrip to finish the job, but we repaired all that you could "
                    "afford."));
}

TEST_F(ActionTest, RepairWithPartOfTheArmourLeft) {
    character& m = game_state.party[0];
    m.armor = 3;  // Lt Env Suit: 30 points at 5 each
    // Four points are missing from 30, so the price is 4 x 5 = 20 and 100 drops to 80. Only the
    // missing points are charged, not the whole suit.
    m.armor_points = 26;
    game_state.flags[14] = 0;
    game_state.cash = 100;
    press("yx");
    building_action(32);
    EXPECT_EQ(m.armor_points, 30);
    EXPECT_EQ(game_state.cash, 80u);
    EXPECT_EQ(window_text(),
              words("This armor has lost 4 points of its protective capacity.  It would cost 20 "
                    "Scrip to repair it, and you have 100.  Do you want it repaired? Yes No There "
                    "you are, sir, good as new!"));
}

TEST_F(ActionTest, RepairWithoutMoneyForOnePointPatchesNothing) {
    character& m = game_state.party[0];
    m.armor = 5;  // Ablative: 20 per point
    m.armor_points = 49;
    // One point costs 20, so 19 buys none: 19 / 20 is 0. This has a message of its own, different
    // from the one for a repair that was begun but not finished.
    game_state.cash = 19;
    press("yx");
    building_action(32);
    EXPECT_EQ(m.armor_points, 49);
    EXPECT_EQ(game_state.cash, 19u);
    EXPECT_NE(window_text().find("You did not have enough Scrip to get your armor patched."),
              std::string::npos);
}

TEST_F(ActionTest, RepairDeclinedOrNotNeeded) {
    character& m = game_state.party[0];
    m.armor = 1;
    m.armor_points = 20;
    game_state.cash = 100;
    press("n");
    building_action(32);
    EXPECT_EQ(m.armor_points, 20);
    EXPECT_EQ(game_state.cash, 100u);

    clear_window();
    // Kind 1 is complete at 25 points. At 20 above a repair was offered and declined; now there is
    // no question, and the key x is not an answer to one.
    m.armor_points = 25;
    press("x");
    building_action(32);
    EXPECT_EQ(window_text(),
              words("Why, this armor looks brand new to me!  It doesn't need any repair."));
    EXPECT_EQ(game_state.cash, 100u);

    // Damaged records: an unknown kind is left alone, more points than the kind holds need no
    // repair.
    clear_window();
    m.armor = 9;
    building_action(32);
    EXPECT_EQ(window_text(), "");
    m.armor = 1;
    // 25 - 60 would be negative, or huge if taken as unsigned, and so would the price. A surplus
    // therefore counts as intact and is not cut back to 25 either.
    m.armor_points = 60;
    press("x");
    building_action(32);
    EXPECT_EQ(m.armor_points, 60);
    EXPECT_EQ(game_state.cash, 100u);
}

// ---- The amount entry

TEST_F(ActionTest, AmountEntryEscapeShowsZeroAndBlanksTheOldDigits) {
    select_window(7);  // message window: 25 cells at (14, 10)
    clear_window();
    print_text("Amount: ");
    // Escape drops the digits typed so far and shows a 0; Enter then confirms it. The prompt fills
    // columns 14 to 21, so the 0 replaces the 1 at column 22 and the old 2 at column 23 must turn
    // blank.
    press("12\x1b\r");
    EXPECT_EQ(read_amount(), 0u);
    EXPECT_EQ(current_window.text_colour, 15);
    EXPECT_TRUE(cell_shows(22, 10, '0', 2, 0));
    EXPECT_EQ(screen_text(14, 10, 12), "Amount: 0   ");
}

TEST_F(ActionTest, AmountEntryShowsTheDigitsInColour2) {
    select_window(7);
    clear_window();
    print_text("Amount: ");
    // Leading zeros do not pile up: after 005 a single 5 stands in the first cell, and the next
    // cell is blank.
    press("005\r");
    EXPECT_EQ(read_amount(), 5u);
    EXPECT_TRUE(cell_shows(22, 10, '5', 2, 0));
    EXPECT_EQ(cell_char(23, 10), ' ');

    clear_window();
    print_text("Amount: ");
    // The literal is split because a hex escape takes in every hex digit that follows, so \x1b7
    // would be read as one character. The keys leave 1 after the backspace, an empty field after
    // Escape, and then 7.
    press(
        "12\b\x1b"
        "7\r");
    EXPECT_EQ(read_amount(), 7u);
    EXPECT_TRUE(cell_shows(22, 10, '7', 2, 0));
    EXPECT_EQ(screen_text(22, 10, 3), "7  ");
}

TEST_F(ActionTest, AmountEntryTakesAtMostSevenDigits) {
    select_window(7);
    clear_window();
    // Digits eight and nine are ignored; they neither shift the number nor replace its last digit.
    press("123456789\r");
    EXPECT_EQ(read_amount(), 1234567u);
    EXPECT_EQ(screen_text(14, 10, 8), "1234567 ");

    clear_window();
    press("9999999\r");
    EXPECT_EQ(read_amount(), 9999999u);
}

TEST_F(ActionTest, AmountEntryBackspaceOnFiveLeavesAnEmptyFieldThatReadsZero) {
    select_window(7);
    clear_window();
    // Unlike Escape, the backspace leaves nothing on the screen, yet Enter on the empty field must
    // still return 0.
    press("5\b\r");
    EXPECT_EQ(read_amount(), 0u);
    EXPECT_EQ(screen_text(14, 10, 3), "   ");
}

// ---- Talking to people

class TalkTest : public ActionTest {
  protected:
    // The base set-up must come first: it starts a new game, and the pedestrians and flag 13 set
    // below are part of that game state.
    void SetUp() override {
        ActionTest::SetUp();
        // Filled with a building number that is not 7, so no door leads to the tested building
        // except those set below.
        std::memset(sector_door_buildings, 0xEE, sizeof sector_door_buildings);
        // The names are copied in without a closing zero, so the shorter ones depend on this fill
        // to end properly.
        std::memset(sector_people_names, 0, sizeof sector_people_names);
        std::memset(sector_place_names, 0, sizeof sector_place_names);
        const char* people[8] = {"Oskar", "Hanne", "Jory", "Lisbet",
                                 "Tamas", "Rhea",  "Ulf",  "Sixteen letters!"};
        for (int k = 0; k < 8; ++k)
            std::memcpy(sector_people_names[k], people[k], std::strlen(people[k]));
        // Places are found by door number: a person walking to door 2 is going to the Mill, one
        // walking to door 5 to the Granary.
        std::memcpy(sector_place_names[2], "Mill", 4);
        std::memcpy(sector_place_names[5], "Granary", 7);
        sector_door_buildings[3] = 7;  // the lounge is behind door 3
        sector_door_buildings[6] = 7;
        for (int k = 0; k < 8; ++k) game_state.pedestrians(k).active = 0;
        // The building the party is in. A person counts as present when the door he came from
        // belongs to it, so doors 3 and 6 both qualify.
        game_state.flags[13] = 7;
    }
    // Pedestrian k, active, came from spawn entry `from` (bits 4-6), walking to door `to`.
    static void place(int k, int from, int to) {
        game_state.pedestrians(k).active = 1;
        // The origin takes the high half of the byte and the destination the low half: place(1, 3,
        // 2) stores 0x32.
        game_state.pedestrians(k).kind = static_cast<u8>((from << 4) | to);
    }
};

TEST_F(TalkTest, NobodyHere) {
    place(1, 2, 3);  // came from spawn 2, not this building's door 3
    press("x");
    building_action(12);
    EXPECT_EQ(window_text(), "Nobody here seems interested in talking to you.");
}

TEST_F(TalkTest, APersonSaysWhereHeIsGoing) {
    place(1, 3, 2);
    place(4, 3, 5);
    place(6, 1, 0);
    press("2\rx");  // the second name: Tamas, going to door 5
    building_action(12);
    EXPECT_EQ(menu_table[20].item_count, 3);
    EXPECT_EQ(game_state.flags[46], 0);
    EXPECT_EQ(window_text(),
              "Hi, Arlen, how are you? I just stopped in here to have a cool drink out of the "
              "sun. After I'm done here, I'm going over to the Granary.");
}

TEST_F(TalkTest, TheListAndDone) {
    place(2, 3, 2);
    place(7, 3, 5);
    press("22\r");  // Done: no text and no key wait
    building_action(12);
    EXPECT_EQ(window_text(), "You look around and see: Jory Sixteen letters! Done");
    EXPECT_EQ(game_state.flags[46], 0);
}

// In wartime whoever is chosen refuses with one of the eight refusals, chosen by one draw of the
// generator AND 7 (the refusals' wording is the game's own, written out here).
TEST_F(TalkTest, InWartimeEveryoneRefuses) {
    const char* refusals[8] = {"Leave me alone.",
                               "I've got nothing to say to you.",
                               "Not now.  Can't you see there's a war on?",
                               "Go away.",
                               "I don't talk to strangers any more.",
                               "Keep walking.",
                               "Ask somebody else.",
                               "I'm busy."};
    game_state.flags[4] = 1;
    place(0, 3, 2);
    place(5, 3, 2);
    bool seen[8] = {};
    int talks = 0;
    // Each seed is used for two talks, so the loop ends after seeds 1 to 8. The first key string
    // picks pedestrian 0, the second pedestrian 5.
    for (u8 seed = 1; talks < 16; ++seed) {
        for (const char* keys : {"\rx", "2\rx"}) {
            clear_window();
            game_state.flags[46] = 9;
            menu_table[20].selection = 0;
            random_state = {seed, 7, 1};
            // The model starts from the same state as the game's generator and must be set up
            // before the action runs, which moves that state on.
            battle_support::reference_random r(random_state);
            const int refusal = r.next() & 7;
            press(keys);
            building_action(12);
            EXPECT_EQ(window_text(), words(refusals[refusal])) << int{seed} << " " << keys;
            EXPECT_EQ(game_state.flags[46], 0);
            // Equal states after the talk show that the action drew exactly once; a further draw
            // would alter the random events that follow.
            EXPECT_EQ(random_state.a, r.a) << "one draw";
            EXPECT_EQ(random_state.b, r.b);
            seen[refusal] = true;
            ++talks;
        }
    }
    // At least four different refusals must have turned up, so the choice really follows the draw.
    EXPECT_GT(std::count(std::begin(seen), std::end(seen), true), 3);
}

TEST_F(TalkTest, TheWaitingRecruitIsMetByPickingHim) {
    // Flag 45 set, pedestrian 0 here and chosen, and the last active pedestrian came from
    // spawn entry 7.
    sector_door_buildings[3] = 0xEE;
    sector_door_buildings[6] = 0xEE;
    // The building now lies behind door 7 alone, so the people placed below have to come from that
    // door to be listed.
    sector_door_buildings[7] = 7;
    game_state.flags[13] = 7;
    game_state.flags[45] = 1;
    place(0, 7, 1);
    place(3, 7, 1);
    press("\r");
    building_action(12);
    EXPECT_EQ(game_state.flags[46], 1);
    // Meeting the recruit takes him off the street and reports it in flag 46. No text waits for a
    // key here, so the single Enter is enough.
    EXPECT_EQ(game_state.pedestrians(0).active, 0);

    // Without flag 45 it is an ordinary talk.
    game_state.flags[45] = 0;
    // The first meeting made pedestrian 0 inactive, so he has to be placed anew. An ordinary talk
    // leaves him active.
    place(0, 7, 2);
    press("\rx");
    building_action(12);
    EXPECT_EQ(game_state.flags[46], 0);
    EXPECT_EQ(game_state.pedestrians(0).active, 1);
}

// ---- Story actions

TEST_F(ActionTest, NamesOfTheTraitorAndTheNextRecruit) {
    add_member(5, 9, 10);
    // Action 36 takes a party slot from flag 37 and prints that member's name; action 38 takes a
    // name number directly. Neither adds a blank or a line end, so the two names run together.
    game_state.flags[37] = 5;
    building_action(36);
    game_state.next_recruit_name = 4;
    building_action(38);
    EXPECT_EQ(window_text(), "GarrowDorn");

    clear_window();
    // The slots run from 0 to 7, so 8 is the first one outside and must not be used to read a
    // name.
    game_state.flags[37] = 8;  // damaged: nothing printed
    building_action(36);
    game_state.next_recruit_name = 11;
    building_action(38);
    EXPECT_EQ(window_text(), "");
}

TEST_F(ActionTest, TheHeroIsKilled) {
    building_action(37);
    EXPECT_EQ(hero_alive, 0);
    // Death also empties the hero's slot, since 0xFF is the name of nobody; the checks that skip
    // empty slots then skip him too.
    EXPECT_EQ(static_cast<u8>(game_state.party[0].name), 0xFF);
}

TEST_F(ActionTest, TheHeroLosesFourHealthWhileAboveFive) {
    // The limit is strict: 6 still drops to 2, while 5 stays. So the loss never brings a positive
    // health down to zero.
    const s8 cases[][2] = {{80, 76}, {6, 2}, {5, 5}, {0, 0}};
    for (const auto& c : cases) {
        game_state.party[0].health = c[0];
        building_action(47);
        EXPECT_EQ(game_state.party[0].health, c[1]);
    }
}

TEST_F(ActionTest, PedestriansGatherAtTheParty) {
    party_x = 0x0C45;
    party_y = 0xC019;
    building_action(42);
    for (int k = 0; k < 8; ++k) {
        const pedestrian& p = game_state.pedestrians(k);
        EXPECT_EQ(p.x, 0x0C45);
        EXPECT_EQ(p.y, 0xC019);
        // Units 16 to 23 belong to pedestrians 0 to 7 and hold a second copy of the position,
        // which has to be moved along with the first.
        EXPECT_EQ(battle_units[16 + k].x, 0x0C45);
        EXPECT_EQ(battle_units[16 + k].y, 0xC019);
        // The field receives the pedestrian's own number, so number 0 ends up with 0, the value
        // that stands for inactive, and the other seven are active.
        EXPECT_EQ(p.active, k);
        EXPECT_EQ(p.kind, 0x77);
    }
    EXPECT_EQ(party_x, 0x0C45);
    // The party steps on by one in y, and this must happen after its old position has been given
    // to the pedestrians.
    EXPECT_EQ(party_y, 0xC01A);
}

TEST_F(ActionTest, PedestrianZeroComesOutOfDoorSeven) {
    sector_door_x[7] = 0x0A31;
    sector_door_y[7] = 0x8052;
    sector_door_x[0] = 0x0A05;
    sector_door_y[0] = 0x8010;
    building_action(43);
    const pedestrian& p = game_state.pedestrians(0);
    EXPECT_EQ(p.x, 0x0A31);
    EXPECT_EQ(p.y, 0x8052);
    EXPECT_EQ(battle_units[16].x, 0x0A31);
    EXPECT_EQ(battle_units[16].y, 0x8052);
    // He stands at door 7, but his home is set to door 0. That matches the kind 0x70: origin 7 in
    // the high half, destination 0 in the low half.
    EXPECT_EQ(p.home_x, 0x0A05);
    EXPECT_EQ(p.home_y, 0x8010);
    EXPECT_EQ(p.kind, 0x70);
    EXPECT_EQ(p.active, 0xFF);
}

// An independent model of the generator (three bytes A, B, C): how the laser action's health
// limits come out needs the draws in order, so the test takes them from a copy of the state.
std::vector<u8> draws(random_generator_state state, int n) {
    // The generator's real state is put back at the end, so looking ahead does not use up draws
    // and the action later sees the same values. Call this before the action.
    const random_generator_state saved = random_state;
    random_state = state;
    std::vector<u8> out;
    for (int i = 0; i < n; ++i) out.push_back(random_byte());
    random_state = saved;
    return out;
}

TEST_F(ActionTest, TheHeroAloneMayTakeTheLaserRifle) {
    game_state.party[0].weapon = 8;  // Rifle
    game_state.party[0].health = 80;
    game_state.flags[14] = 0;
    const std::vector<u8> r = draws(random_state, 1);
    press("y");
    building_action(41);
    EXPECT_EQ(game_state.party[0].weapon, 13);
    // With body 8 the limit is 48 or 56, depending on the lowest bit of the draw, so a health of
    // 80 is cut. The single draw serves the limit: for the hero alone the rifle is offered without
    // one.
    EXPECT_EQ(game_state.party[0].health, 8 * (6 + (r[0] & 1)));
    EXPECT_EQ(window_text(), "Do you want to drop your Rifle and take the Laser Rifle? Yes No");
}

TEST_F(ActionTest, LaserWeaponsForAPartyAndTheHealthLimits) {
    // Two companions: three weapons, the first fixed, two random draws for the others, then one
    // draw per present member for the health limit.
    add_member(1, 1, 10).health = 30;
    add_member(4, 2, 12);
    game_state.flags[14] = 2;
    const std::vector<u8> r = draws(random_state, 5);
    press("222\r222\r222\r");  // each hand-out: down to "Drop it" (hero + 2 companions, then it)
    building_action(41);
    clear_schedule();
    // Draws 0 and 1 choose weapons and draw 2 is the hero's. Draw 3 goes to the member in slot 1
    // even though his health needs no cut, so slot 4 gets draw 4: body 12 brings 120 down to 72 or
    // 84.
    EXPECT_EQ(game_state.party[0].health, 8 * (6 + (r[2] & 1)));
    EXPECT_EQ(game_state.party[1].health, 30);  // below its limit of 60 or 70
    EXPECT_EQ(game_state.party[4].health, 12 * (6 + (r[4] & 1)));
    EXPECT_EQ(game_state.party[0].weapon, 0);  // weapons go out through the hand-out only
}

TEST_F(ActionTest, NoLaserWeaponsWhenFlag14HasBit7) {
    game_state.flags[14] = 0x80;
    game_state.party[0].health = 50;
    const std::vector<u8> r = draws(random_state, 1);
    building_action(41);
    EXPECT_EQ(window_text(), "");
    // The health limit applies even when no weapon is handed out. A draw with the lowest bit clear
    // gives 48 and cuts the 50; otherwise the limit is 56 and the 50 stays.
    EXPECT_EQ(game_state.party[0].health, std::min(50, 8 * (6 + (r[0] & 1))));
}

// ---- Actions of modules that land later

TEST_F(ActionTest, UnbuiltActionsRefuseSilently) {
    game_state.cash = 777;
    // The result flags start out nonzero, because an action without its module must actively clear
    // them; a script that reads a leftover would take it for a success.
    game_state.flags[1] = 1;
    game_state.flags[16] = 3;
    game_state.flags[18] = 1;
    const s16 hooked[] = {1, 2, 3, 6, 7, 8, 18, 19, 20, 27, 28, 29, 30, 33, 34, 35, 40, 44, 45, 46};
    for (s16 n : hooked) building_action(n);
    EXPECT_EQ(game_state.flags[1], 0);   // no mission was passed
    EXPECT_EQ(game_state.flags[16], 0);  // no walker is parked
    EXPECT_EQ(game_state.flags[18], 0);  // no refit is offered
    EXPECT_EQ(game_state.cash, 777u);
    EXPECT_EQ(window_text(), "");
}

TEST_F(ActionTest, InstalledModulesReceiveTheirActions) {
    mission_action_hook = record_action;
    building_action(1);
    building_action(29);
    building_action(46);
    EXPECT_EQ(hooked_actions, (std::vector<s16>{1, 29, 46}));
    hooked_actions.clear();
    // The mission hook stays installed, so an action passed to both modules would be recorded
    // twice and the comparison would fail.
    repair_bay_action_hook = record_action;
    building_action(18);
    building_action(44);
    EXPECT_EQ(hooked_actions, (std::vector<s16>{18, 44}));
    hooked_actions.clear();
    stock_exchange_action_hook = record_action;
    building_action(6);
    building_action(8);
    EXPECT_EQ(hooked_actions, (std::vector<s16>{6, 8}));
    closing_picture_hook = record_closing_picture;
    // The closing picture has a hook of its own without an argument, so a counter is enough to
    // show that it was called once.
    building_action(45);
    EXPECT_EQ(closing_pictures, 1);
}

}  // namespace
