// The repair bay: repairs piece by piece while the money lasts, the refit workshop and the
// ammunition bay, driven with keys as a player presses them. Walker records are laid out by hand
// here, and every price and repaired value below is worked out from the bay's price list (armour
// 4 a point, structure 9, a heat sink 800, a weapon 300, the actuators 200) and its refit plans.
#include "buildings/repair_bay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "buildings/actions.h"
#include "buildings/counter_keys.h"
#include "buildings/market.h"
#include "buildings/roster.h"
#include "buildings/scripts.h"
#include "platform/dos_files.h"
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

using counter_keys::before_key;
using counter_keys::run_with_keys;
using counter_keys::words;

// Critical slots by their byte offset in the walker record (51-85).
u8& slot_at(walker& w, int offset) {
    return w.slots[offset - 51];
}

// Whether the window's text holds the part, read with its runs of blanks collapsed.
bool has(const std::string& text, const std::string& part) {
    return text.find(words(part)) != std::string::npos;
}

// Item codes as the bay's customers know them.
constexpr u8 small_laser = 16;
constexpr u8 med_laser = 17;
constexpr u8 machine_gun = 24;
constexpr u8 lrm20 = 29;
constexpr u8 srm6 = 32;
constexpr u8 heat_sink = 34;
constexpr u8 destroyed = 0x80;

class RepairBayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_graphics_mode();
        reset_text_screen();
        new_game_state();
        random_state = {4, 3, 2};
        refit_price = 0;
        chosen_walker = 0;
        repair_bay_action_hook = nullptr;
        install_repair_bay_hooks();
        select_window(6);
        clear_window();
    }
    void TearDown() override { repair_bay_action_hook = nullptr; }

    // A walker in party slot `slot`, piloted by the hero, whose record the test lays out: armour,
    // structure and actuators whole, every slot empty, no ammunition.
    static walker& make_walker(int slot, u8 model = 0) {
        walker& w = game_state.walkers[slot];
        std::memset(&w, 0, sizeof w);
        std::memcpy(w.name, "TESTBED        ", 16);
        const u8 armor[11] = {4, 8, 8, 8, 10, 4, 8, 8, 2, 2, 2};
        const u8 structure[8] = {3, 5, 4, 3, 6, 3, 5, 4};
        for (int i = 0; i < 11; ++i) w.armor[i] = w.full_armor[i] = armor[i];
        for (int i = 0; i < 8; ++i) w.structure[i] = w.full_structure[i] = structure[i];
        w.left_actuators = w.full_left_actuators = 0xCF;
        w.right_actuators = w.full_right_actuators = 0xCF;
        for (int k = 0; k < 10; ++k) w.ammo[k] = w.full_ammo[k] = 255;
        w.walk_mp = 8;
        w.pilot = 0;
        w.rider = 0xFF;
        w.life_support = 1;
        w.model = model;
        return w;
    }

    static inline s16 action = 0;
    // Runs building action n with the keys; true when it returned with every key used.
    static bool run_action(s16 n, const std::string& keys) {
        action = n;
        return run_with_keys([] { building_action(action); }, keys);
    }
    // The refit offer (19) and, as the sample's workshop does after describing it, the purchase
    // (20).
    static bool offer_and_buy(const std::string& keys) {
        return run_with_keys(
            [] {
                building_action(19);
                building_action(20);
            },
            keys);
    }

    harness_session session;
};

// ---- Repairs

TEST_F(RepairBayTest, ADamagedWalkerIsQuotedAndRepairedPieceByPiece) {
    walker& w = make_walker(0);
    // Armour: 2 missing on the left arm, 3 on the left leg, 2 on the rear centre: 7 points.
    w.armor[0] = 2;
    w.armor[2] = 5;
    w.armor[9] = 0;
    // Structure: 3 missing on the left torso, 1 on the right leg: 4 points.
    w.structure[1] = 2;
    w.structure[7] = 3;
    slot_at(w, 58) = destroyed | heat_sink;
    slot_at(w, 59) = heat_sink;
    slot_at(w, 51) = destroyed | machine_gun;
    w.left_actuators = 0x0F;
    game_state.cash = 2000;

    // The walker; Yes to armour, structure and heat sinks; the MachineGun line; a key after
    // "all fixed"; Yes to the actuators; a key after the patch.
    ASSERT_TRUE(run_action(18, "\ryyy\r y "));
    EXPECT_TRUE(has(before_key(0), "Fix which 'Golm? Arlen's TESTBED")) << before_key(0);
    // 7 x 4 = 28, 4 x 9 = 36; after the armour 1972, after the structure 1936.
    EXPECT_EQ(before_key(1),
              words("Looks like this 'Golm has lost about 7 pieces of armor.  If you want those "
                    "replaced, it's going to cost 28 Scrip.  You've got 2000.  Want it fixed? "
                    "Yes No"));
    EXPECT_EQ(before_key(2),
              words("This 'Golm has had some of its internal structure damaged.  If you want to "
                    "fix any weapons or heat sinks, you have to have structure to mount them on. "
                    "If you want the structure fixed, it's going to cost 36 Scrip.  You've got "
                    "1972.  Want it fixed? Yes No"));
    EXPECT_EQ(before_key(3),
              words("You've had 1 heat sink   damaged.  We have a special on heat sinks this "
                    "month: only 800 Scrip each!  You've got 1936.  Want to fix some heat sinks? "
                    "Yes No"));
    EXPECT_EQ(before_key(4),
              words("Here's your weapons estimate: 1 MachineGun Nothing At 300 Scrip per item, "
                    "what do you want to fix? Scrip: 1136."));
    EXPECT_TRUE(has(before_key(5), "All your weapons are fixed.")) << before_key(5);
    EXPECT_EQ(before_key(6),
              words("You've got some damaged actuators.  For 200 Scrip, we'll patch them all. "
                    "Is it a deal? Yes No"));
    EXPECT_TRUE(has(before_key(7), "They're all patched up, good as new.")) << before_key(7);

    const u8 full_armor[11] = {4, 8, 8, 8, 10, 4, 8, 8, 2, 2, 2};
    const u8 full_structure[8] = {3, 5, 4, 3, 6, 3, 5, 4};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(w.armor[i], full_armor[i]) << "armour location " << i;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(w.structure[i], full_structure[i]) << "structure location " << i;
    }
    EXPECT_EQ(slot_at(w, 58), heat_sink);
    EXPECT_EQ(slot_at(w, 59), heat_sink);
    EXPECT_EQ(slot_at(w, 51), machine_gun);
    EXPECT_EQ(w.left_actuators, 0xCF);
    EXPECT_EQ(w.right_actuators, 0xCF);
    // 2000 - 28 - 36 - 800 - 300 - 200.
    EXPECT_EQ(game_state.cash, 636u);
}

TEST_F(RepairBayTest, ArmourRepairStopsWhenTheMoneyRunsOut) {
    walker& w = make_walker(0);
    // 10 points missing: 3 on the left arm, 3 on the left torso, 4 on the centre torso.
    w.armor[0] = 1;
    w.armor[1] = 5;
    w.armor[4] = 6;
    game_state.cash = 30;
    ASSERT_TRUE(run_action(18, "\ry "));
    EXPECT_TRUE(has(before_key(1), "lost about 10 pieces of armor.")) << before_key(1);
    EXPECT_TRUE(has(before_key(1), "it's going to cost 40 Scrip.  You've got 30."))
        << before_key(1);
    EXPECT_EQ(before_key(2),
              words("We fixed as much as you could afford, but you ran out of cash before the "
                    "job was done."));
    // 7 points for 28 Scrip, in location order: the left arm, the left torso, then 1 of the
    // centre torso's 4.
    EXPECT_EQ(w.armor[0], 4);
    EXPECT_EQ(w.armor[1], 8);
    EXPECT_EQ(w.armor[4], 7);
    EXPECT_EQ(game_state.cash, 2u);
}

TEST_F(RepairBayTest, StructureRepairStopsWhenTheMoneyRunsOut) {
    walker& w = make_walker(0);
    w.structure[0] = 0;  // 3 missing
    w.structure[4] = 4;  // 2 missing
    game_state.cash = 40;
    ASSERT_TRUE(run_action(18, "\ry "));
    EXPECT_TRUE(has(before_key(1), "it's going to cost 45 Scrip.  You've got 40."))
        << before_key(1);
    EXPECT_TRUE(has(before_key(2), "ran out of cash before the job was done.")) << before_key(2);
    // Four points at 9: the left arm whole, one point of the centre torso.
    EXPECT_EQ(w.structure[0], 3);
    EXPECT_EQ(w.structure[4], 5);
    EXPECT_EQ(game_state.cash, 4u);
}

TEST_F(RepairBayTest, ThreeHeatSinksWith1700ScripGetTwoReplaced) {
    walker& w = make_walker(0);
    slot_at(w, 58) = destroyed | heat_sink;
    slot_at(w, 72) = destroyed | heat_sink;
    slot_at(w, 79) = destroyed | heat_sink;
    game_state.cash = 1700;
    ASSERT_TRUE(run_action(18, "\ry "));
    EXPECT_TRUE(has(before_key(1), "You've had 3 heat sinks damaged.")) << before_key(1);
    EXPECT_EQ(before_key(2),
              words("The job's not complete.  You need to come up with some cash before we can "
                    "finish."));
    EXPECT_EQ(slot_at(w, 58), heat_sink);
    EXPECT_EQ(slot_at(w, 72), heat_sink);
    EXPECT_EQ(slot_at(w, 79), destroyed | heat_sink);
    EXPECT_EQ(game_state.cash, 100u);
}

TEST_F(RepairBayTest, TwoDestroyedMedLasersShowAsOneLineAndEachPurchaseRestoresOne) {
    walker& w = make_walker(0);
    slot_at(w, 65) = destroyed | med_laser;
    slot_at(w, 51) = destroyed | med_laser;
    slot_at(w, 83) = destroyed | srm6;
    slot_at(w, 84) = med_laser;  // whole: not in the estimate
    game_state.cash = 700;
    // The walker; the Med Laser line; the SRMissile6 line (one down); the Med Laser again, when
    // only 100 Scrip are left; a key after "out of cash".
    ASSERT_TRUE(run_action(18, "\r\rx\r\r "));
    EXPECT_EQ(before_key(1),
              words("Here's your weapons estimate: 2 Med Laser 1 SRMissile6 Nothing At 300 Scrip "
                    "per item, what do you want to fix? Scrip: 700."));
    EXPECT_EQ(before_key(2),
              words("Here's your weapons estimate: 1 Med Laser 1 SRMissile6 Nothing At 300 Scrip "
                    "per item, what do you want to fix? Scrip: 400."));
    EXPECT_EQ(before_key(4),
              words("Here's your weapons estimate: 1 Med Laser Nothing At 300 Scrip per item, "
                    "what do you want to fix? Scrip: 100."));
    EXPECT_TRUE(has(before_key(5), "You're out of cash.")) << before_key(5);
    // The first destroyed Med Laser in slot order came back first.
    EXPECT_EQ(slot_at(w, 51), med_laser);
    EXPECT_EQ(slot_at(w, 65), destroyed | med_laser);
    EXPECT_EQ(slot_at(w, 83), srm6);
    EXPECT_EQ(slot_at(w, 84), med_laser);
    EXPECT_EQ(game_state.cash, 100u);
}

TEST_F(RepairBayTest, NothingFromTheEstimateCostsNothing) {
    walker& w = make_walker(0);
    slot_at(w, 51) = destroyed | small_laser;
    game_state.cash = 500;
    ASSERT_TRUE(run_action(18, "\rx\r"));
    EXPECT_EQ(slot_at(w, 51), destroyed | small_laser);
    EXPECT_EQ(game_state.cash, 500u);
}

TEST_F(RepairBayTest, ActuatorsTooDearOrDeclined) {
    walker& w = make_walker(0);
    w.right_actuators = 0x0F;
    game_state.cash = 199;
    ASSERT_TRUE(run_action(18, "\r "));
    EXPECT_EQ(before_key(1),
              words("You've got some damaged actuators.  However, you don't have the 200 Scrip "
                    "it takes to get them fixed."));
    EXPECT_EQ(w.right_actuators, 0x0F);

    game_state.cash = 200;
    ASSERT_TRUE(run_action(18, "\rn"));
    EXPECT_EQ(w.right_actuators, 0x0F);
    EXPECT_EQ(game_state.cash, 200u);

    ASSERT_TRUE(run_action(18, "\ry "));
    EXPECT_EQ(w.right_actuators, 0xCF);
    EXPECT_EQ(game_state.cash, 0u);
}

struct untouched_case {
    u8 engine, gyro, sensors;
    u32 cash;
    const char* text;
};

TEST_F(RepairBayTest, WhatTheBayCannotFixIsOnlyReported) {
    const untouched_case cases[] = {
        {0, 0, 0, 100, "That 'Golm looks shiny new to me.  It doesn't need anything fixed."},
        {1, 0, 0, 100, "Our facility doesn't have the equipment to fix your damaged engine."},
        {0, 2, 0, 0, "Our facility doesn't have the equipment to fix your damaged gyro."},
        {0, 0, 1, 100, "Our facility doesn't have the equipment to fix your damaged sensors."},
        {2, 1, 2, 100, "Our facility doesn't have the equipment to fix your damaged engine."},
        {0, 1, 1, 100, "Our facility doesn't have the equipment to fix your damaged gyro."},
    };
    for (const untouched_case& c : cases) {
        walker& w = make_walker(0);
        w.engine_hits = c.engine;
        w.gyro_hits = c.gyro;
        w.sensor_hits = c.sensors;
        game_state.cash = c.cash;
        const walker before = w;
        ASSERT_TRUE(run_action(18, "\r ")) << c.text;
        EXPECT_EQ(before_key(1), words(std::string("Fix which 'Golm? Arlen's TESTBED ") + c.text))
            << c.text;
        EXPECT_EQ(std::memcmp(&before, &w, sizeof w), 0) << c.text;
        EXPECT_EQ(game_state.cash, c.cash) << c.text;
    }
}

TEST_F(RepairBayTest, DamageIsQuotedBeforeTheEngineAndAnEmptyPurseGetsNothing) {
    walker& w = make_walker(0);
    w.engine_hits = 1;
    w.armor[3] = 0;
    game_state.cash = 0;
    ASSERT_TRUE(run_action(18, "\r "));
    EXPECT_EQ(before_key(1),
              words("Fix which 'Golm? Arlen's TESTBED You don't have any Scrip.  Come back when "
                    "you can afford it."));
    EXPECT_EQ(w.armor[3], 0);
}

TEST_F(RepairBayTest, WithoutAWalkerTheBayAsksNothing) {
    game_state.cash = 100;
    ASSERT_TRUE(run_action(18, ""));
    ASSERT_TRUE(run_action(44, ""));
    game_state.flags[18] = 7;
    ASSERT_TRUE(run_action(19, ""));
    EXPECT_EQ(game_state.flags[18], 0);
    EXPECT_EQ(game_state.cash, 100u);
}

TEST_F(RepairBayTest, TheSecondWalkerIsChosenFromTheList) {
    make_walker(0);
    walker& second = make_walker(2);
    std::memcpy(second.name, "SPARE          ", 16);
    second.armor[1] = 5;  // 3 missing
    game_state.cash = 100;
    ASSERT_TRUE(run_action(18, "x\ry"));
    EXPECT_TRUE(has(before_key(0), "Arlen's TESTBED Arlen's SPARE")) << before_key(0);
    EXPECT_EQ(second.armor[1], 8);
    EXPECT_EQ(game_state.cash, 88u);
}

// ---- Refits

TEST_F(RepairBayTest, AStockVarkenIsRefittedTwiceThenRefused) {
    walker& w = make_walker(0, 0);
    slot_at(w, 51) = machine_gun;  // left arm
    slot_at(w, 65) = machine_gun;  // right arm
    slot_at(w, 83) = med_laser;
    w.ammo[0] = w.full_ammo[0] = 100;
    w.ammo[1] = w.full_ammo[1] = 100;
    w.ammo[3] = w.full_ammo[3] = 0;
    w.ammo[4] = w.full_ammo[4] = 0;
    w.engine_hits = 2;
    game_state.cash = 30000;

    ASSERT_TRUE(offer_and_buy("\ry "));
    EXPECT_EQ(game_state.flags[17], 0);
    EXPECT_EQ(game_state.flags[18], 1);
    EXPECT_EQ(refit_price, 11000);
    EXPECT_EQ(before_key(1),
              words("All for the incredibly low price of only 11000 Scrip.  Want to modify your "
                    "'Golm? Yes No Scrip: 30000."));
    EXPECT_TRUE(has(before_key(2), "Your 'Golm is done.  It's waiting for you outside."));
    EXPECT_EQ(game_state.cash, 19000u);
    EXPECT_EQ(slot_at(w, 51), med_laser);
    EXPECT_EQ(slot_at(w, 65), med_laser);
    EXPECT_EQ(w.ammo[0], 255);
    EXPECT_EQ(w.full_ammo[0], 255);
    EXPECT_EQ(w.ammo[1], 255);
    EXPECT_EQ(w.full_ammo[1], 255);
    EXPECT_EQ(w.refit_level, 1);

    ASSERT_TRUE(offer_and_buy("\ry "));
    EXPECT_EQ(game_state.flags[17], 4);
    EXPECT_EQ(refit_price, 15800);
    EXPECT_EQ(game_state.cash, 3200u);
    EXPECT_EQ(w.walk_mp, 7);
    EXPECT_EQ(w.engine_hits, 0);
    EXPECT_EQ(slot_at(w, 59), small_laser);
    EXPECT_EQ(slot_at(w, 73), small_laser);
    EXPECT_EQ(w.ammo[3], 255);
    EXPECT_EQ(w.full_ammo[4], 255);
    EXPECT_EQ(w.refit_level, 3);

    ASSERT_TRUE(run_action(19, "\r"));
    EXPECT_EQ(game_state.flags[18], 0);
    EXPECT_EQ(counter_keys::window_text(current_window),
              words("Hey, that thing is already pretty powerful.  We can't modify that any "
                    "further."));
}

struct refit_case {
    u8 model;
    u8 level;
    u8 kind;
    u16 price;
};

TEST_F(RepairBayTest, RefitKindsAndPricesByModelAndStep) {
    const refit_case cases[] = {
        {0, 0, 0, 11000}, {1, 0, 1, 10400}, {2, 0, 2, 12200}, {3, 0, 3, 13800}, {0, 1, 4, 15800},
        {1, 1, 5, 14000}, {2, 1, 6, 13200}, {3, 1, 7, 17600}, {9, 0, 8, 3341},  {5, 1, 8, 3341},
    };
    for (const refit_case& c : cases) {
        walker& w = make_walker(0, c.model);
        w.refit_level = c.level;
        game_state.flags[17] = 99;
        ASSERT_TRUE(run_action(19, "\r"));
        EXPECT_EQ(game_state.flags[17], c.kind) << int{c.model} << "/" << int{c.level};
        EXPECT_EQ(game_state.flags[18], 1);
        EXPECT_EQ(refit_price, c.price) << int{c.model} << "/" << int{c.level};
    }
}

TEST_F(RepairBayTest, DrikAndFlambardRefitsReplaceTheirArmour) {
    // DRIK, first: a Med Laser at 79, entry 1 without ammunition, the VARKEN's armour.
    walker& drik = make_walker(0, 1);
    for (u8& a : drik.armor) a = 1;
    for (u8& a : drik.full_armor) a = 3;
    drik.ammo[1] = drik.full_ammo[1] = 50;
    game_state.cash = 10400;
    ASSERT_TRUE(offer_and_buy("\ry "));
    const u8 varken_armor[11] = {4, 8, 8, 8, 10, 4, 8, 8, 2, 2, 2};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(drik.armor[i], varken_armor[i]) << i;
        EXPECT_EQ(drik.full_armor[i], varken_armor[i]) << i;
    }
    EXPECT_EQ(slot_at(drik, 79), med_laser);
    EXPECT_EQ(drik.ammo[1], 255);
    EXPECT_EQ(game_state.cash, 0u);

    // FLAMBARD, first: entry 3 takes entry 2's rounds before entries 1 and 2 lose theirs.
    walker& flambard = make_walker(0, 3);
    flambard.ammo[2] = 9;
    flambard.full_ammo[2] = 15;
    flambard.ammo[1] = flambard.full_ammo[1] = 25;
    game_state.cash = 14000;
    ASSERT_TRUE(offer_and_buy("\ry "));
    EXPECT_EQ(flambard.ammo[3], 9);
    EXPECT_EQ(flambard.full_ammo[3], 15);
    EXPECT_EQ(flambard.ammo[2], 255);
    EXPECT_EQ(flambard.full_ammo[1], 255);
    EXPECT_EQ(slot_at(flambard, 65), med_laser);
    EXPECT_EQ(slot_at(flambard, 74), med_laser);
    const u8 plan_armor[11] = {8, 9, 12, 9, 12, 8, 9, 12, 3, 4, 3};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(flambard.armor[i], plan_armor[i]) << i;
        EXPECT_EQ(flambard.full_armor[i], plan_armor[i]) << i;
    }
    EXPECT_EQ(game_state.cash, 200u);

    // FLAMBARD, second: six small lasers, a Med Laser in the head, no ammunition at all.
    game_state.cash = 17600;
    ASSERT_TRUE(offer_and_buy("\ry "));
    for (int offset = 79; offset <= 84; ++offset) {
        EXPECT_EQ(slot_at(flambard, offset), small_laser) << offset;
    }
    EXPECT_EQ(slot_at(flambard, 85), med_laser);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(flambard.ammo[k], 255) << k;
        EXPECT_EQ(flambard.full_ammo[k], 255) << k;
    }
    EXPECT_EQ(flambard.refit_level, 3);
    EXPECT_EQ(game_state.cash, 0u);
}

TEST_F(RepairBayTest, ARefitThePartyCannotAffordChangesNothing) {
    walker& w = make_walker(0, 2);
    game_state.cash = 12199;
    const walker before = w;
    ASSERT_TRUE(offer_and_buy("\ry "));
    EXPECT_TRUE(has(before_key(2), "Come back when you can afford it.")) << before_key(2);
    EXPECT_EQ(std::memcmp(&before, &w, sizeof w), 0);
    EXPECT_EQ(game_state.cash, 12199u);

    // Declined: nothing either.
    game_state.cash = 20000;
    ASSERT_TRUE(offer_and_buy("\rn"));
    EXPECT_EQ(std::memcmp(&before, &w, sizeof w), 0);
    EXPECT_EQ(game_state.cash, 20000u);
}

TEST_F(RepairBayTest, NoRefitIsSoldWithoutPlansOrTwiceForOneOffer) {
    // A model the workshop has no plans for: the offer names kind 8 and the price, the purchase
    // asks nothing and takes nothing.
    walker& other = make_walker(0, 6);
    game_state.cash = 5000;
    const walker before = other;
    ASSERT_TRUE(offer_and_buy("\r"));
    EXPECT_EQ(game_state.flags[17], 8);
    EXPECT_EQ(refit_price, 3341);
    EXPECT_EQ(game_state.cash, 5000u);
    EXPECT_EQ(std::memcmp(&before, &other, sizeof other), 0);

    // A second purchase after one offer: the walker has had that refit.
    make_walker(0, 0);
    game_state.cash = 30000;
    ASSERT_TRUE(run_with_keys(
        [] {
            building_action(19);
            building_action(20);
            building_action(20);
        },
        "\ry "));
    EXPECT_EQ(game_state.cash, 19000u);
    EXPECT_EQ(game_state.walkers[0].refit_level, 1);
}

// ---- Ammunition

TEST_F(RepairBayTest, AnLRMissil20IsReloadedToFullWhenMoreIsAsked) {
    walker& w = make_walker(0);
    slot_at(w, 51) = med_laser;  // weapon 0
    slot_at(w, 58) = heat_sink;  // not a weapon
    slot_at(w, 59) = lrm20;      // weapon 1
    w.ammo[1] = 10;
    w.full_ammo[1] = 40;
    game_state.cash = 1000;
    ASSERT_TRUE(run_action(44, "\r50\r "));
    EXPECT_EQ(before_key(0), words("Buy ammo for: Arlen's TESTBED"));
    EXPECT_EQ(before_key(4),
              words("Your LRMissil20 could use some ammunition.  You've expended 30 rounds.  "
                    "Reloads cost 30 Scrip each.  How many do you want to buy? 50 That's more "
                    "than you can carry for that weapon.  We'll max out your ammo."));
    EXPECT_EQ(w.ammo[1], 40);
    EXPECT_EQ(game_state.cash, 100u);
}

TEST_F(RepairBayTest, AmmunitionRunsOutWithTheMoney) {
    walker& w = make_walker(0);
    slot_at(w, 51) = machine_gun;
    slot_at(w, 65) = srm6;
    w.ammo[0] = 0;
    w.full_ammo[0] = 100;
    w.ammo[1] = w.full_ammo[1] = 12;
    game_state.cash = 15;
    // The walker; 10 rounds for the MachineGun at 2 each; a key after running out; a key after
    // the full SRMissile6.
    ASSERT_TRUE(run_action(44, "\r10\r  "));
    EXPECT_TRUE(has(before_key(4), "You ran out of money before the ammo bay was full."))
        << before_key(4);
    EXPECT_EQ(before_key(5), words("Your SRMissile6 has maximum ammunition right now."));
    EXPECT_EQ(w.ammo[0], 7);
    EXPECT_EQ(game_state.cash, 1u);
}

TEST_F(RepairBayTest, LasersNeedNoAmmunitionAndDamagedWeaponsGetNone) {
    walker& w = make_walker(0);
    slot_at(w, 51) = med_laser;
    slot_at(w, 65) = small_laser;
    game_state.cash = 500;
    ASSERT_TRUE(run_action(44, "\r "));
    EXPECT_EQ(before_key(1),
              words("Buy ammo for: Arlen's TESTBED You don't have any functional weapons that "
                    "require ammunition."));

    slot_at(w, 72) = destroyed | machine_gun;
    w.ammo[2] = 0;
    w.full_ammo[2] = 100;
    ASSERT_TRUE(run_action(44, "\r "));
    EXPECT_EQ(before_key(1),
              words("Buy ammo for: Arlen's TESTBED You don't have any functional weapons that "
                    "require ammunition.   Some of your weaponry is damaged, so selling you "
                    "ammunition for it would be a waste."));
    EXPECT_EQ(w.ammo[2], 0);
    EXPECT_EQ(game_state.cash, 500u);

    // A working MachineGun beside the destroyed one: it is served, then the warning follows.
    slot_at(w, 80) = machine_gun;
    w.ammo[3] = 50;
    w.full_ammo[3] = 100;
    ASSERT_TRUE(run_action(44, "\r0\r "));
    EXPECT_TRUE(has(before_key(3), "Some of your weaponry is damaged")) << before_key(3);
    EXPECT_EQ(w.ammo[3], 50);
    EXPECT_EQ(game_state.cash, 500u);
}

TEST_F(RepairBayTest, InstallServesTheFourActions) {
    repair_bay_action_hook = nullptr;
    install_repair_bay_hooks();
    EXPECT_EQ(repair_bay_action_hook, &repair_bay_action);
}

// ---- A visit: the repair bay, then the exchange counter

class UpkeepVisitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_directory = std::filesystem::current_path();
        // The sample world is built beside the executable, in the build directory.
        std::filesystem::current_path(IRV_BINARY_DIR);
        start();
    }
    void TearDown() override {
        repair_bay_action_hook = nullptr;
        stock_exchange_action_hook = nullptr;
        for (u16 h = 0; h < file_handle_count; ++h) dos_close(h);
        std::filesystem::current_path(previous_directory);
    }
    // The same start for every run: the platform and its clock started afresh, a new game with
    // a scuffed walker and 1000 Scrip.
    static void start() {
        harness_stop();
        harness_start();
        reset_text_screen();
        new_game_state();
        random_state = {4, 3, 2};
        refit_price = 0;
        stocks_shown = 0;
        chosen_walker = 0;
        install_repair_bay_hooks();
        install_market_hooks();
        std::memset(sector_door_buildings, 0xFF, sizeof sector_door_buildings);
        sector_door_buildings[0] = 5;  // the repair bay
        sector_door_buildings[1] = 2;  // the exchange
        std::memset(sector_people_names, 0, sizeof sector_people_names);
        std::memset(sector_place_names, 0, sizeof sector_place_names);
        for (int k = 0; k < 8; ++k) game_state.pedestrians(k).active = 0;
        walker& w = game_state.walkers[0];
        std::memset(&w, 0, sizeof w);
        std::memcpy(w.name, "VARKEN         ", 16);
        for (int i = 0; i < 11; ++i) w.armor[i] = w.full_armor[i] = 8;
        for (int i = 0; i < 8; ++i) w.structure[i] = w.full_structure[i] = 5;
        for (int k = 0; k < 10; ++k) w.ammo[k] = w.full_ammo[k] = 255;
        w.armor[4] = 3;  // 5 points: 20 Scrip
        w.pilot = 0;
        w.rider = 0xFF;
        game_state.cash = 1000;
        select_window(6);
        clear_window();
    }

    struct run_record {
        std::vector<u64> hashes;
        std::vector<std::string> seen;
        game_state_record state;
    };

    // Through door 0 into the repair bay: Repair, the walker, Yes to the armour, Leave. Through
    // door 1 to the exchange: Invest, ArcMin, 500, a key, Leave.
    static run_record play() {
        run_record r{};
        EXPECT_TRUE(run_with_keys([] { enter_building(0); }, "\r\ryw\r", 3000));
        r.seen = counter_keys::feed.seen;
        r.hashes = counter_keys::feed.hashes;
        EXPECT_TRUE(run_with_keys([] { enter_building(1); }, "\rx\r500\r w\r", 3000));
        r.seen.insert(r.seen.end(), counter_keys::feed.seen.begin(), counter_keys::feed.seen.end());
        r.hashes.insert(r.hashes.end(), counter_keys::feed.hashes.begin(),
                        counter_keys::feed.hashes.end());
        r.state = game_state;
        return r;
    }

    std::filesystem::path previous_directory;
    harness_session session;
};

TEST_F(UpkeepVisitTest, RepairAndInvestReplayToTheSameScreensAndState) {
    const run_record first = play();
    EXPECT_EQ(game_state.walkers[0].armor[4], 8);
    // 1000 - 5 x 4 for the armour, then 500 into ArcMin.
    EXPECT_EQ(game_state.cash, 480u);
    EXPECT_EQ(game_state.stocks[0], 0u);
    EXPECT_EQ(game_state.stocks[1], 500u);
    EXPECT_EQ(game_state.stocks[2], 0u);
    // Keys 0-4 in the repair bay, 5-14 at the exchange.
    ASSERT_EQ(first.seen.size(), 15u);
    EXPECT_TRUE(has(first.seen[0], "Brassmoor Repair Bay")) << first.seen[0];
    EXPECT_TRUE(has(first.seen[2], "lost about 5 pieces of armor.")) << first.seen[2];
    EXPECT_TRUE(has(first.seen[2], "going to cost 20 Scrip. You've got 1000.")) << first.seen[2];
    EXPECT_TRUE(has(first.seen[5], "Beacon Exchange")) << first.seen[5];
    EXPECT_TRUE(has(first.seen[5], "Your holdings: None")) << first.seen[5];
    EXPECT_TRUE(has(first.seen[6], "Invest in which stock? OrbTek ArcMin SolMedi"))
        << first.seen[6];
    EXPECT_TRUE(has(first.seen[12],
                    "You have invested a total of 500 in ArcMin bringing your "
                    "balance in that stock to 500."))
        << first.seen[12];
    EXPECT_TRUE(has(first.seen[13], "Your holdings: ArcMin 500")) << first.seen[13];
    EXPECT_GT(first.hashes.size(), 6000u);

    start();
    const run_record second = play();
    EXPECT_EQ(second.seen, first.seen);
    EXPECT_EQ(second.hashes, first.hashes);
    EXPECT_EQ(std::memcmp(&second.state, &first.state, sizeof first.state), 0);
}

}  // namespace

TEST_F(UpkeepVisitTest, TheSampleBayDescribesAndSellsTheRefit) {
    game_state.walkers[0].model = 0;  // a stock VARKEN
    game_state.cash = 12000;
    // Refit (one down); the walker; Yes; a key after "done"; Leave (three down from Refit).
    ASSERT_TRUE(run_with_keys([] { enter_building(0); }, "x\r\ry xxx\r", 3000));
    EXPECT_TRUE(has(before_key(3), "Varken, first refit:")) << before_key(3);
    EXPECT_TRUE(has(before_key(3),
                    "All for the incredibly low price of only 11000 Scrip.  Want "
                    "to modify your 'Golm? Yes No Scrip: 12000."))
        << before_key(3);
    EXPECT_TRUE(has(before_key(4), "Your 'Golm is done.  It's waiting for you outside."))
        << before_key(4);
    EXPECT_EQ(game_state.cash, 1000u);
    EXPECT_EQ(game_state.walkers[0].refit_level, 1);

    // A model the workshop has no plans for: the script says so and nothing is sold.
    game_state.walkers[0].model = 5;
    game_state.walkers[0].refit_level = 0;
    // Refit (three up from the remembered Leave); the walker; a key after the script's answer;
    // Leave.
    ASSERT_TRUE(run_with_keys([] { enter_building(0); }, "www\r\r xxx\r", 3000));
    EXPECT_TRUE(has(before_key(5), "Never seen the plans for one of these.")) << before_key(5);
    EXPECT_EQ(game_state.cash, 1000u);
    EXPECT_EQ(game_state.walkers[0].refit_level, 0);
}
