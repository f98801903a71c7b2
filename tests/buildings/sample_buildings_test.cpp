// Visits to the sample world's buildings through the door, as a player makes them: the building
// files built from sample/scripts, the real interpreter and actions, keys pressed one by one. The
// texts the player reads at each key and the money, skills and flags afterwards are worked out
// from the scripts' prices and the actions' rules.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "buildings/actions.h"
#include "buildings/scripts.h"
#include "counter_keys.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"

namespace {

// What the player reads in the window the sample's buildings use, the right column (25 x 23 cells
// at (14, 1)): its rows trimmed and joined by single blanks.
std::string script_window_text() {
    return counter_keys::window_text(text_window{14, 1, 25, 23, 0, 0, 0, 0});
}

// The key feed (counter_keys): each key is pressed 100 ticks after the one before (the first one
// long after the entry, so that an entry animation is over), and the window's text and the
// screen's hash are noted just before each press: what the player had in front of him when he
// pressed it.
std::vector<std::string>& seen = counter_keys::feed.seen;
std::vector<u64>& seen_screens = counter_keys::feed.screens;

std::vector<s16> healed_levels;
void record_heal(s16 level) {
    healed_levels.push_back(level);
}

class SampleBuildingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_directory = std::filesystem::current_path();
        // The sample world is built beside the executable, in the build directory.
        std::filesystem::current_path(IRV_BINARY_DIR);
        reset_text_screen();
        new_game_state();
        random_state = {4, 3, 2};
        heal_party_hook = record_heal;
        mission_action_hook = nullptr;
        repair_bay_action_hook = nullptr;
        stock_exchange_action_hook = nullptr;
        closing_picture_hook = nullptr;
        healed_levels.clear();
        std::memset(sector_door_buildings, 0xFF, sizeof sector_door_buildings);
        std::memset(sector_people_names, 0, sizeof sector_people_names);
        std::memset(sector_place_names, 0, sizeof sector_place_names);
        for (int k = 0; k < 8; ++k) game_state.pedestrians(k).active = 0;
        select_window(6);
        clear_window();
        counter_keys::feed = {};
    }
    void TearDown() override {
        clock_set_advance_hook(nullptr);
        for (u16 h = 0; h < file_handle_count; ++h) dos_close(h);
        std::filesystem::current_path(previous_directory);
    }

    // Walks through door 0 into `building` and presses `keys`; true when the visit ended by
    // itself with every key used.
    static bool visit(int building, const std::string& keys) {
        sector_door_buildings[0] = static_cast<u8>(building);
        return counter_keys::run_with_keys([] { enter_building(0); }, keys, 3000, 100,
                                           script_window_text);
    }
    // The text noted before key i, with a message naming it when the visit ended sooner.
    static std::string before_key(std::size_t i) { return i < seen.size() ? seen[i] : "(no key)"; }

    std::filesystem::path previous_directory;
    harness_session session;
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---- The training yard (building 0)

TEST_F(SampleBuildingTest, TrainingYardTeachesThePistolForItsTuition) {
    game_state.cash = 250;
    // Weapons training; Pistol; a key after the result; Leave (up from the first item).
    ASSERT_TRUE(visit(0, "\rx\r w\r"));
    EXPECT_TRUE(has(before_key(0), "Ironvale Training Yard")) << before_key(0);
    EXPECT_TRUE(has(before_key(0),
                    "Weapons training Tech course Walker exercises Talk to the "
                    "cadets Leave"))
        << before_key(0);
    // An unskilled hero pays 0 x 125 + 75 for each subject.
    EXPECT_TRUE(has(before_key(1), "Bow & Blade 75 Pistol 75 Rifle 75 Nothing today"))
        << before_key(1);
    EXPECT_TRUE(has(before_key(3), "completely unskilled when it comes to pistols and handguns."))
        << before_key(3);
    EXPECT_TRUE(has(before_key(3), "Enrolled. A week of drill until dusk, and it sticks."))
        << before_key(3);
    EXPECT_TRUE(has(before_key(4), "What else can the yard do for you?")) << before_key(4);
    EXPECT_EQ(game_state.party[0].skill[1], 1);
    EXPECT_EQ(game_state.cash, 175u);
    EXPECT_EQ(game_state.flags[8], 1);
    EXPECT_EQ(game_state.flags[9], 1);
}

TEST_F(SampleBuildingTest, TrainingYardTurnsAwayAPupilWhoCannotPay) {
    game_state.cash = 60;
    // Weapons training; Rifle; a key after the refusal; Leave.
    ASSERT_TRUE(visit(0, "\rxx\r w\r"));
    EXPECT_TRUE(has(before_key(4), "enough Scrip for tuition.")) << before_key(4);
    EXPECT_FALSE(has(before_key(4), "Enrolled.")) << before_key(4);
    EXPECT_EQ(game_state.party[0].skill[2], 0);
    EXPECT_EQ(game_state.cash, 60u);
    EXPECT_EQ(game_state.flags[8], 2);
    EXPECT_EQ(game_state.flags[9], 0);
}

TEST_F(SampleBuildingTest, TrainingYardTechCourse) {
    game_state.cash = 600;
    // Tech course; the hero (the only name); Yes; a key after the result; Leave (three down from
    // the remembered Tech course).
    ASSERT_TRUE(visit(0, "x\r\r\r xxx\r"));
    EXPECT_TRUE(has(before_key(3), "The course costs 500 Scrip, and you have 600. Sign up?"))
        << before_key(3);
    EXPECT_TRUE(has(before_key(4), "stuck valve from a blown one")) << before_key(4);
    EXPECT_EQ(game_state.cash, 100u);
    EXPECT_EQ(game_state.party[0].skill[5], 1);
    EXPECT_EQ(game_state.party[0].courses_taken & 1, 1);
}

TEST_F(SampleBuildingTest, ExercisesWaitForTheMissionsAndCountNothingAsPassed) {
    game_state.cash = 20;
    // Walker exercises; Yes to going out: the first exercise goes out in the Varken without a
    // choice; a key after the result (the visit ends).
    ASSERT_TRUE(visit(0, "xx\r\r "));
    EXPECT_TRUE(has(before_key(3), "First exercise: walk the yard's Varken to the marked ground"))
        << before_key(3);
    // Without the mission module the exercise is not passed: no pay, and the same exercise next
    // time, as the sergeant says.
    EXPECT_TRUE(has(before_key(4), "Exercise failed")) << before_key(4);
    EXPECT_TRUE(has(before_key(4), "The same exercise waits for you")) << before_key(4);
    EXPECT_EQ(game_state.cash, 20u);
    EXPECT_EQ(game_state.flags[0], 0);
    EXPECT_EQ(game_state.flags[1], 0);
    EXPECT_EQ(game_state.flags[2], 0);
    EXPECT_EQ(game_state.flags[3], 1);
}

// A failed fight is followed by a gentler one: the same exercise, with flag 3 one higher.
TEST_F(SampleBuildingTest, AFailedFightPromisesAGentlerOne) {
    game_state.cash = 20;
    game_state.flags[0] = 2;
    // Walker exercises; Yes; Varken from the yard's three; a key after the result.
    ASSERT_TRUE(visit(0, "xx\r\r\r "));
    EXPECT_TRUE(has(before_key(4),
                    "Varken, slow and steady Drik, light and quick Shadowkin, "
                    "the best None after all"))
        << before_key(4);
    EXPECT_TRUE(has(before_key(5), "We will set the next one up a little gentler."))
        << before_key(5);
    EXPECT_EQ(game_state.flags[0], 2);
    EXPECT_EQ(game_state.flags[3], 1);
}

// ---- The end (building 25)

// The hall can be reached with or without the war: the end tells the story the player lived.
TEST_F(SampleBuildingTest, TheEndFitsAGameWithTheWarAndOneWithout) {
    struct game {
        u8 war;
        const char* told;
        const char* never;
    };
    const game games[] = {
        {0, "turn for home without firing a shot.", "Ironvale is rebuilt"},
        {1, "In the spring Ironvale is rebuilt", "without firing a shot"},
    };
    for (const game& g : games) {
        SCOPED_TRACE("war " + std::to_string(g.war));
        game_state.flags[flag_war_started] = g.war;
        seen.clear();
        ASSERT_TRUE(visit(25, "  "));
        EXPECT_TRUE(has(before_key(0), "You tell her about the cache.")) << before_key(0);
        EXPECT_TRUE(has(before_key(1), g.told)) << before_key(1);
        EXPECT_TRUE(has(before_key(1), "carries your father's name.")) << before_key(1);
        EXPECT_TRUE(has(before_key(1), "Ironvale")) << before_key(1);
        EXPECT_FALSE(has(before_key(1), g.never)) << before_key(1);
    }
}

// ---- The gunsmith (building 3)

TEST_F(SampleBuildingTest, GunsmithSellsARifleForEighty) {
    game_state.cash = 100;
    // Firearms; Rifle (two down from Nothing); a key after the sale; Leave (two down from the
    // remembered Firearms).
    ASSERT_TRUE(visit(3, "x\rxx\r xx\r"));
    EXPECT_TRUE(has(before_key(0), "Brassmoor Gunsmith")) << before_key(0);
    EXPECT_TRUE(has(before_key(2), "Prices in Scrip. You have 100.")) << before_key(2);
    EXPECT_TRUE(has(before_key(2), "Nothing Pistol 40 Rifle 80 MachineGun 250")) << before_key(2);
    EXPECT_TRUE(has(before_key(5), "Tamsin wraps it in oiled cloth.")) << before_key(5);
    EXPECT_EQ(game_state.cash, 20u);
    EXPECT_EQ(game_state.flags[12], 6);
    EXPECT_EQ(game_state.flags[11], 1);
}

TEST_F(SampleBuildingTest, GunsmithKeepsTheMachineGunFromAShortPurse) {
    game_state.cash = 100;
    ASSERT_TRUE(visit(3, "x\rxxx\r xx\r"));
    EXPECT_TRUE(has(before_key(6), "That costs more Scrip than you carry.")) << before_key(6);
    EXPECT_EQ(game_state.cash, 100u);
    EXPECT_EQ(game_state.flags[11], 0);
}

TEST_F(SampleBuildingTest, GunsmithBladeCounterListsItsPrices) {
    game_state.cash = 5;
    // Blades and bows; Knife (one down from Nothing); a key after the sale; Leave.
    ASSERT_TRUE(visit(3, "\rx\r xxx\r"));
    EXPECT_TRUE(has(before_key(1),
                    "Nothing Knife 2 Sword 10 VibroBlade 100 Shortbow 10 Longbow "
                    "20 Crossbow 35"))
        << before_key(1);
    EXPECT_EQ(game_state.cash, 3u);
    EXPECT_EQ(game_state.flags[12], 0);
    EXPECT_EQ(game_state.flags[11], 1);
}

// ---- The hospital (building 9)

class SampleHospitalTest : public SampleBuildingTest {
  protected:
    void SetUp() override {
        SampleBuildingTest::SetUp();
        game_state.party[0].health = 50;  // of 80
    }
};

TEST_F(SampleHospitalTest, StitchesCostAHundred) {
    game_state.cash = 120;
    // Treatment; Stitches (one down); Leave (up from the first item).
    ASSERT_TRUE(visit(9, "\rx\rw\r"));
    EXPECT_TRUE(has(before_key(0), "Ironvale Hospital")) << before_key(0);
    EXPECT_TRUE(has(before_key(1), "You have 120.")) << before_key(1);
    EXPECT_TRUE(has(before_key(1),
                    "Bandaging 50 Stitches 100 Splints and salves 150 Minor "
                    "surgery 200 Surgery 400 Ward care 600 Full recovery 750 "
                    "Nothing"))
        << before_key(1);
    EXPECT_EQ(game_state.flags[25], 1);
    EXPECT_EQ(game_state.flags[26], 2);
    EXPECT_EQ(game_state.cash, 20u);
    EXPECT_EQ(healed_levels, std::vector<s16>{2});
}

TEST_F(SampleHospitalTest, NobodyPaysWhileThePartyMustRest) {
    game_state.cash = 120;
    game_state.flags[41] = 30;
    ASSERT_TRUE(visit(9, "\r w\r"));
    EXPECT_TRUE(has(before_key(1), "They were only just treated.")) << before_key(1);
    EXPECT_EQ(game_state.cash, 120u);
    EXPECT_TRUE(healed_levels.empty());
}

TEST_F(SampleHospitalTest, AMedKitForSeventyFive) {
    game_state.cash = 80;
    // Buy a MedKit; Yes; a key after the sale; Leave (three down from the remembered item).
    ASSERT_TRUE(visit(9, "x\r\r xxx\r"));
    EXPECT_TRUE(has(before_key(2), "for 75 Scrip. Buy one?")) << before_key(2);
    EXPECT_EQ(game_state.cash, 5u);
    EXPECT_EQ(game_state.has_medkit, 1);
}

TEST_F(SampleHospitalTest, NoMedKitForSeventy) {
    game_state.cash = 70;
    ASSERT_TRUE(visit(9, "x\r\r xxx\r"));
    EXPECT_TRUE(has(before_key(3), "You're short of Scrip")) << before_key(3);
    EXPECT_EQ(game_state.cash, 70u);
    EXPECT_EQ(game_state.has_medkit, 0);
}

// ---- The lounge (building 7)

TEST_F(SampleBuildingTest, LoungeRegularSaysWhereHeIsGoing) {
    // Hanne came in through this building's door (door 0) and is going to place 5.
    std::memcpy(sector_people_names[2], "Hanne", 5);
    std::memcpy(sector_place_names[5], "Granary", 7);
    game_state.pedestrians(2).active = 1;
    game_state.pedestrians(2).kind = 0x05;
    // Talk to the regulars; Hanne; a key after her answer; Leave (up from the first item).
    ASSERT_TRUE(visit(7, "\r\r w\r"));
    EXPECT_TRUE(has(before_key(0), "The Blue Lantern")) << before_key(0);
    EXPECT_TRUE(has(before_key(1), "You look around and see: Hanne Done")) << before_key(1);
    EXPECT_TRUE(has(before_key(2), "Hi, Arlen, how are you? I just stopped in here to"))
        << before_key(2);
    EXPECT_TRUE(has(before_key(2), "I'm going over to the Granary.")) << before_key(2);
    EXPECT_EQ(game_state.flags[13], 7);
    EXPECT_EQ(game_state.flags[46], 0);
}

TEST_F(SampleBuildingTest, LoungeRoundBuysGossip) {
    game_state.cash = 10;
    // Buy a round; a key after the gossip; Leave (one down from the remembered item).
    ASSERT_TRUE(visit(7, "x\r x\r"));
    // The generator starts at 4, 3, 2: its first bytes are 4 (even: no jump) and 141 (bit 1
    // clear: no jump), so the first piece of gossip is told.
    EXPECT_TRUE(has(before_key(2), "You buy a round.")) << before_key(2);
    EXPECT_TRUE(has(before_key(2), "The hospital charges by the treatment")) << before_key(2);
    EXPECT_EQ(game_state.cash, 5u);
}

TEST_F(SampleBuildingTest, LoungeHasNoGossipForAnEmptyPurse) {
    game_state.cash = 4;
    ASSERT_TRUE(visit(7, "x\r x\r"));
    EXPECT_TRUE(has(before_key(2), "Water's free. Gossip isn't.")) << before_key(2);
    EXPECT_EQ(game_state.cash, 4u);
}

// ---- The citadel (building 1)

TEST_F(SampleBuildingTest, TheEmptyCitadelPointsTheOverheadMapToBrassmoor) {
    // In peacetime Liesl asks for a look at the strange walkers; a refusal leaves the arrow off.
    ASSERT_TRUE(visit(1, "nx"));
    EXPECT_TRUE(has(before_key(0), "Will you go?")) << before_key(0);
    EXPECT_EQ(game_state.flags[47], 0);

    game_state.flags[flag_war_started] = 1;
    seen.clear();
    ASSERT_TRUE(visit(1, "x"));
    EXPECT_TRUE(has(before_key(0), "Liesl and the guard have gone to Brassmoor.")) << before_key(0);
    EXPECT_EQ(game_state.flags[47], 1);
}

// ---- Every kind of visit, made twice from the same start

TEST_F(SampleBuildingTest, EachKindOfVisitReplaysToTheSameScreensAndState) {
    struct recorded_visit {
        int building;
        const char* keys;
        u32 cash;
    };
    // A course, a shop, the hospital, the lounge, the barracks (a recruit joins), the garage
    // (no walkers to crew) and the armorer (a flak vest); each ends by its Leave.
    const recorded_visit visits[] = {
        {0, "\rx\r w\r", 250},   {3, "x\rxx\r xx\r", 100}, {9, "\rx\rw\r", 500},
        {7, "x\r x\r", 10},      {6, "\r\r  xx\r", 300},   {8, "xx\r x\r", 0},
        {4, "\rx\r xxx\r", 400},
    };
    const game_state_record start_state = game_state;
    const random_generator_state start_random = random_state;
    for (const recorded_visit& v : visits) {
        struct outcome {
            bool ended;
            std::vector<std::string> texts;
            std::vector<u64> screens;
            u64 last_screen;
            game_state_record state;
            random_generator_state random;
        };
        const auto once = [&] {
            game_state = start_state;
            game_state.cash = v.cash;
            game_state.party[0].health = 50;
            random_state = start_random;
            reset_text_state();
            menu_table = initial_menu_table;
            select_window(6);
            clear_window();
            seen.clear();
            seen_screens.clear();
            outcome o;
            o.ended = visit(v.building, v.keys);
            o.texts = seen;
            o.screens = seen_screens;
            o.last_screen = capture_screen().hash();
            o.state = game_state;
            o.random = random_state;
            return o;
        };
        const outcome first = once();
        const outcome second = once();
        SCOPED_TRACE("building " + std::to_string(v.building));
        EXPECT_TRUE(first.ended);
        EXPECT_EQ(first.ended, second.ended);
        EXPECT_EQ(first.texts.size(), std::strlen(v.keys));
        EXPECT_EQ(first.texts, second.texts);
        EXPECT_EQ(first.screens, second.screens);
        EXPECT_EQ(first.last_screen, second.last_screen);
        EXPECT_EQ(std::memcmp(&first.state, &second.state, sizeof first.state), 0);
        EXPECT_EQ(std::memcmp(&first.random, &second.random, sizeof first.random), 0);
    }
}

}  // namespace
