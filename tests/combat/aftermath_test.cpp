// The aftermath of a won battle: the soldiers' pockets and weapons, the tech expert's patching and
// scrap, and the salvage of a wreck, each from a fixture battle with a fixed generator state whose
// draws a model of the generator predicts; and a whole battle on the sample world won and followed
// by its aftermath.
#include "world/aftermath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "buildings/roster.h"
#include "combat/battle.h"
#include "combat/battle_support.h"
#include "combat/battle_units.h"
#include "combat/empty_battle.h"
#include "combat/tables.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/sounds.h"
#include "platform/video.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/party_care.h"
#include "world/world_map.h"

namespace {

using battle_support::guarded_run;
using battle_support::key;
using battle_support::reference_random;
using battle_support::when_shown;

std::string window_1_words() {
    return area_words(14, 15, 23, 25);
}

character& add_member(int slot, int name, s8 seat) {
    character& c = game_state.party[slot];
    c = character{};
    c.name = static_cast<s8>(name);
    c.body = 8;
    c.health = 80;
    c.seat = seat;
    return c;
}

// A walker record made by hand: the name (15 characters, blank padded), nothing else.
walker& add_walker(int slot, const char* name) {
    walker& w = game_state.walkers[slot];
    w = walker{};
    std::memset(w.name, ' ', 15);
    std::memcpy(w.name, name, std::strlen(name));
    w.pilot = 0xFF;
    w.rider = 0xFF;
    return w;
}

// An enemy walker destroyed in the battle: its unit marked, its name's first byte kept as the
// wreck's letter and the slot emptied, as the fight leaves it.
walker& add_wreck(int slot, const char* name) {
    walker& w = add_walker(slot, name);
    battle_walkers[slot].wreck_name = w.name[0];
    w.name[0] = 0xFF;
    battle_units[unit_of_walker_slot(slot)].destroyed = 1;
    return w;
}

void loot_entry() {
    loot_soldiers();
}
void scavenge_entry() {
    scavenge_armor();
}
void salvage_entry() {
    salvage_wreck();
}

class AftermathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_graphics_mode();
        reset_text_state();
        menu_table = initial_menu_table;
        empty_battle();
        game_state.cash = 20;
        random_state = {4, 3, 2};
        // The battle driver leaves window 1 selected, framed and cleared.
        select_window(1);
        clear_window();
    }
    static void play(void (*entry)(), std::vector<script_step> steps) {
        test_script script(std::move(steps));
        EXPECT_EQ(guarded_run::run(entry, script), 0) << "the code ended by itself";
        EXPECT_EQ(script.done(), script.size()) << "the code did not reach every screen";
    }
    harness_session session;
};

// ---------------------------------------------------------------------------------------------
// The soldiers' pockets.

// Enemy soldier k killed in the battle with the given weapon.
void fallen_soldier(int k, s8 weapon) {
    character& f = game_state.foes[k];
    f = character{};
    f.name = static_cast<s8>(0xFF);  // the fight empties a killed soldier's slot
    f.weapon = weapon;
    battle_units[unit_enemy_on_foot + k].destroyed = 1;
}

TEST_F(AftermathTest, TheHeroAloneIsAskedAboutEachWeapon) {
    add_member(0, 0, 8);   // Arlen with his Cudgel
    fallen_soldier(0, 8);  // Rifle
    fallen_soldier(1, 0);  // nothing but his fists
    fallen_soldier(3, 7);  // Pistol
    game_state.foes[2].name = 0;
    game_state.foes[2].weapon = 9;  // alive: his MachineGun stays with him
    random_state = {31, 41, 59};
    reference_random model(random_state);
    u32 found = 0;
    for (int i = 0; i < 3; ++i) found += (model.next() & 15) + 3u;

    std::string pockets, rifle, pistol;
    play(loot_entry, {{when_shown(1, "confiscate"),
                       [&] {
                           pockets = window_1_words();
                           inject_char('\r');
                       },
                       60},
                      {when_shown(1, "exchange for a Rifle?"),
                       [&] {
                           rifle = window_1_words();
                           inject_char('y');
                       }},
                      {when_shown(1, "exchange for a Pistol?"), [&] {
                           pistol = window_1_words();
                           inject_char('\r');  // No is offered first
                       }}});
    EXPECT_EQ(pockets, "You dig through the soldiers' pockets and find " + std::to_string(found) +
                           " Scrip in cash, and confiscate their weapons.");
    EXPECT_EQ(rifle, "Do you want to drop your Cudgel in exchange for a Rifle? Yes No");
    EXPECT_EQ(pistol, "Do you want to drop your Rifle in exchange for a Pistol? Yes No");
    EXPECT_EQ(game_state.party[0].weapon, 8);
    EXPECT_EQ(game_state.cash, 20 + found);
    EXPECT_GE(found, 9u);
    EXPECT_LE(found, 54u);
    EXPECT_EQ(random_state.a, model.a) << "one draw per fallen soldier";
}

TEST_F(AftermathTest, APartyHandsTheWeaponsOutThroughTheMenu) {
    add_member(0, 0, 8);
    add_member(1, 1, 8).weapon = 7;  // Mace with a Pistol
    fallen_soldier(2, 8);
    std::string menu;
    play(loot_entry, {{when_shown(1, "confiscate"), key('\r'), 60},
                      {when_shown(1, "Give Rifle to:"),
                       [&] {
                           menu = window_1_words();
                           inject_char('2');
                           inject_char('\r');
                       }},
                      // The Pistol Mace gave up is in hand: dropped.
                      {when_shown(1, "Give Pistol to:"), [] {
                           inject_char('2');
                           inject_char('\r');
                       }}});
    EXPECT_EQ(menu, "Give Rifle to: Arlen Cudgel Mace Pistol Drop it");
    EXPECT_EQ(game_state.party[1].weapon, 8);
    EXPECT_EQ(game_state.party[0].weapon, 0);
}

TEST_F(AftermathTest, OnlyThePartysMenFellAndThePocketsHoldTwoScrip) {
    add_member(0, 0, 8);
    add_member(1, 1, 8);
    battle_units[unit_party_on_foot + 1].destroyed = 1;
    const random_generator_state before = random_state;
    std::string shown;
    play(loot_entry, {{when_shown(1, "Scrip in cash."),
                       [&] {
                           shown = window_1_words();
                           inject_char('\r');
                       },
                       60}});
    EXPECT_EQ(shown, "You dig through the soldiers' pockets and find 2 Scrip in cash.");
    EXPECT_EQ(game_state.cash, 22u);
    EXPECT_EQ(random_state.a, before.a) << "no soldier, no draw";
    // The amount stands in the highlight colour, the words around it in colour 15.
    int rows = 0;
    for (int row = 15; row <= 23; ++row) {
        if (screen_text(14, row, 7) != "find 2 ") continue;
        ++rows;
        EXPECT_TRUE(text_at("find", 14, row, 15, 0));
        EXPECT_TRUE(text_at("2", 19, row, 10, 0));
        EXPECT_TRUE(text_at("Scrip", 21, row, 15, 0));
    }
    EXPECT_EQ(rows, 1);
}

TEST_F(AftermathTest, NobodyFellNothingIsSaid) {
    add_member(0, 0, 8);
    play(loot_entry, {});
    EXPECT_EQ(window_1_words(), "");
    EXPECT_EQ(game_state.cash, 20u);
}

TEST_F(AftermathTest, CashStopsAtItsTopInsteadOfWrapping) {
    add_member(0, 0, 8);
    fallen_soldier(0, 0);
    fallen_soldier(1, 0);
    game_state.cash = 0xFFFFFFF0u;  // 15 below the top; two soldiers carry at least 6
    play(loot_entry, {{when_shown(1, "Scrip in cash."), key('\r'), 60}});
    EXPECT_EQ(game_state.cash, 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// Scavenging.

TEST_F(AftermathTest, ArmourGoesToTheRearLocationsFirstWalkerZeroFirst) {
    add_member(0, 0, 0);
    add_member(1, 1, 1).skill[5] = 1;  // Mace, the tech expert, party slot 1
    walker& w0 = add_walker(0, "DRIK");
    w0.pilot = 0;
    w0.full_armor[10] = 2;
    w0.full_armor[9] = 3;
    w0.full_structure[2] = 4;  // structure missing, but skill 1 patches armour only
    walker& w1 = add_walker(1, "HALBARD");
    w1.pilot = 1;
    w1.armor[10] = 1;
    w1.full_armor[10] = 4;
    w1.full_armor[0] = 9;
    w1.slots[0] = 0xA2;  // a destroyed heat sink stays destroyed
    walker& wreck = add_wreck(4, "VARKEN");
    wreck.armor[0] = 3;
    wreck.armor[7] = 2;  // a pool of 5
    wreck.structure[1] = 9;
    random_state = {200, 100, 50};
    reference_random model(random_state);
    const u32 scrap = 1 * ((model.next() & 127) + 90u);

    std::string expert, sale;
    play(scavenge_entry, {{when_shown(1, "'Golms. Press a key."),
                           [&] {
                               expert = window_1_words();
                               inject_char('\r');
                           }},
                          {when_shown(1, "scrap metal"), [&] {
                               sale = window_1_words();
                               inject_char('\r');
                           }}});
    EXPECT_EQ(expert,
              "Mace uses his tech training to scavenge armor from the enemy 'Golms. Press a key.");
    EXPECT_NE(sale.find("You are able to scrounge together " + std::to_string(scrap) +
                        " Scrip worth of scrap metal from the destroyed 'Golm. Press a key."),
              std::string::npos)
        << sale;
    EXPECT_EQ(w0.armor[10], 2);
    EXPECT_EQ(w1.armor[10], 4);  // 1 + 3: the pool is spent
    EXPECT_EQ(w0.armor[9], 0);
    EXPECT_EQ(w1.armor[0], 0);
    EXPECT_EQ(w0.structure[2], 0);
    EXPECT_EQ(w1.slots[0], 0xA2);
    EXPECT_EQ(game_state.cash, 20 + scrap);
    EXPECT_GE(scrap, 90u);
    EXPECT_LE(scrap, 217u);
}

TEST_F(AftermathTest, TheScrapIsPaidByTheExpertsPartySlot) {
    struct {
        int expert_slot;
        int wrecks;
        u32 cash_before;
        const char* wreck_word;  // "" when nothing is sold
    } cases[] = {
        {1, 1, 20, "'Golm."},           {3, 1, 20, "'Golm."},
        {3, 2, 20, "'Golms."},          {0, 2, 20, ""},  // the hero as the expert earns nothing
        {7, 2, 0xFFFFFF00u, "'Golms."},  // at least 7 x 180: the cash stops at its top
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.expert_slot) + " " + std::to_string(c.wrecks));
        empty_battle();
        reset_text_state();
        select_window(1);
        for (int slot = 0; slot <= c.expert_slot; ++slot) add_member(slot, slot, 8);
        game_state.party[c.expert_slot].skill[5] = 2;
        add_walker(0, "DRIK").pilot = 0;
        game_state.party[0].seat = 0;
        for (int k = 0; k < c.wrecks; ++k) add_wreck(4 + k, "DRIK");
        game_state.cash = c.cash_before;
        random_state = {static_cast<u8>(17 + c.expert_slot), 99, static_cast<u8>(c.wrecks)};
        reference_random model(random_state);
        u32 sum = 0;
        for (int k = 0; k < c.wrecks; ++k) sum += (model.next() & 127) + 90u;
        const u32 money = static_cast<u32>(c.expert_slot) * sum;
        const random_generator_state start = random_state;

        std::string sale;
        std::vector<script_step> steps = {{when_shown(1, "'Golms. Press a key."), key('\r')}};
        if (c.expert_slot != 0) {
            steps.push_back({when_shown(1, "scrap metal"), [&] {
                                 sale = window_1_words();
                                 inject_char('\r');
                             }});
        }
        play(scavenge_entry, std::move(steps));
        if (c.expert_slot == 0) {
            EXPECT_EQ(game_state.cash, c.cash_before);
            EXPECT_EQ(random_state.a, start.a) << "no scrap, no draw";
            continue;
        }
        EXPECT_NE(sale.find(std::to_string(money) +
                            " Scrip worth of scrap metal from the destroyed " + c.wreck_word),
                  std::string::npos)
            << sale;
        const unsigned long long total = 0ull + c.cash_before + money;
        EXPECT_EQ(game_state.cash, total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(total));
    }
}

// Party walker 0 with a torn left arm and left torso, destroyed heat sinks and weapons, and one
// enemy wreck that holds an intact weapon 20, a destroyed 21, an intact 32 and 4 structure.
void patching_fixture(int tech) {
    add_member(0, 0, 0).skill[5] = static_cast<s8>(tech);  // the hero: no scrap to sell
    walker& w = add_walker(0, "DRIK");
    w.pilot = 0;
    const u8 full[8] = {3, 5, 4, 3, 6, 3, 5, 4};
    std::memcpy(w.full_structure, full, 8);
    std::memcpy(w.structure, full, 8);
    w.structure[0] = 0;  // left arm gone
    w.structure[1] = 2;  // left torso: 3 missing
    w.slots[0] = 0xA2;   // left arm: destroyed heat sink
    w.slots[1] = 0x94;   // left arm: destroyed weapon 20
    w.slots[7] = 0xA2;   // left torso: destroyed heat sink
    w.slots[8] = 0x94;   // left torso: two destroyed weapons 20 and a 21
    w.slots[9] = 0x94;
    w.slots[10] = 0x95;
    w.slots[33] = 0xA0;  // centre torso: destroyed weapon 32
    walker& wreck = add_wreck(4, "HALBARD");
    wreck.slots[0] = 0x14;
    wreck.slots[1] = 0x95;
    wreck.slots[2] = 0x20;
    wreck.structure[1] = 4;
}

TEST_F(AftermathTest, TheExpertsSkillDecidesWhatIsPatched) {
    struct {
        int tech;
        const char* skill_words;
        u8 structure0, structure1;
        u8 slots[7];  // slots 0, 1, 7, 8, 9, 10, 33 afterwards
        bool bucket_line;
    } cases[] = {
        {1, "", 0, 2, {0xA2, 0x94, 0xA2, 0x94, 0x94, 0x95, 0xA0}, false},
        {2, " and heat sinks", 0, 2, {0xA2, 0x94, 0x22, 0x94, 0x94, 0x95, 0xA0}, false},
        {3, ", heat sinks and weapons", 0, 2, {0xA2, 0x94, 0x22, 0x14, 0x94, 0x95, 0x20}, true},
        // Structure comes first: the left arm holds 1 again, so its heat sink and weapon count.
        {4,
         ", heat sinks, weapons and structure",
         1,
         5,
         {0x22, 0x14, 0x22, 0x94, 0x94, 0x95, 0x20},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tech);
        empty_battle();
        reset_text_state();
        select_window(1);
        patching_fixture(c.tech);
        std::string said;
        ::testing::internal::CaptureStderr();
        play(scavenge_entry, {{when_shown(1, "'Golms. Press a key."), [&] {
                                   said = window_1_words();
                                   inject_char('\r');
                               }}});
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, std::string("Arlen uses his tech training to scavenge armor") +
                            c.skill_words + " from the enemy 'Golms. Press a key.");
        const walker& w = game_state.walkers[0];
        EXPECT_EQ(w.structure[0], c.structure0);
        EXPECT_EQ(w.structure[1], c.structure1);
        const int indexes[7] = {0, 1, 7, 8, 9, 10, 33};
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(w.slots[indexes[i]], c.slots[i]) << "slot " << indexes[i];
        }
        EXPECT_EQ(err, c.bucket_line ? "Unresolved original0DAB:0002 SRM-6 stack bucket\n" : "");
    }
}

TEST_F(AftermathTest, AWalkerOfModel200AlwaysHasStructure) {
    add_member(0, 0, 0).skill[5] = 2;
    walker& w = add_walker(0, "BULWARKER");
    w.pilot = 0;
    w.model = 200;
    w.slots[34] = 0xA2;  // in the head, which has no structure left
    add_wreck(4, "DRIK");
    play(scavenge_entry, {{when_shown(1, "'Golms. Press a key."), key('\r')}});
    EXPECT_EQ(w.slots[34], 0x22);
}

// ---------------------------------------------------------------------------------------------
// Salvage.

// The walker units in the order the wreck search runs through them.
constexpr int search_order[8] = {0, 1, 2, 3, 12, 13, 14, 15};

// The units the model draws, one per draw, until `wanted` is drawn; every drawn one is used up.
std::vector<int> model_draws(reference_random& r, std::set<int> destroyed_units, int wanted) {
    std::vector<int> drawn;
    for (;;) {
        const u8 r2 = r.next();
        const u8 r1 = r.next();
        int index = (r1 & 1) * 4 + (r2 & 3);
        while (destroyed_units.count(search_order[index]) == 0) index = (index + 1) % 8;
        drawn.push_back(search_order[index]);
        destroyed_units.erase(search_order[index]);
        if (search_order[index] == wanted || destroyed_units.empty()) return drawn;
    }
}

// Tomlin, a pilot on foot; Arlen the tech expert; a DRIK wreck whose engine took 3 hits and a
// sound VARKEN wreck without centre torso structure.
void salvage_fixture(int tech) {
    add_member(0, 0, 8).skill[5] = static_cast<s8>(tech);
    add_member(2, 2, 8).skill[4] = 2;
    walker& drik = add_wreck(4, "DRIK");
    drik.engine_hits = 3;
    drik.structure[3] = 3;
    drik.pilot = 0;
    drik.rider = 1;
    walker& varken = add_wreck(5, "VARKEN");
    varken.engine_hits = 2;
    varken.gyro_hits = 1;
    varken.structure[3] = 2;
    varken.structure[4] = 0;
    varken.tons = 20;
    varken.full_armor[4] = 10;
    varken.rider = 0;  // whoever rode it before is no rider of the salvaged walker
}

TEST_F(AftermathTest, APilotOnFootSalvagesTheSoundWreck) {
    bool refused_first = false;
    bool taken_first = false;
    for (u8 seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(static_cast<int>(seed));
        empty_battle();
        reset_text_state();
        select_window(1);
        salvage_fixture(1);
        random_state = {static_cast<u8>(seed * 37 + 1), static_cast<u8>(seed * 11 + 5), 7};
        reference_random model(random_state);
        const std::vector<int> drawn = model_draws(model, {12, 13}, 13);
        const bool refused = drawn.size() == 2;
        (refused ? refused_first : taken_first) = true;

        std::string question, inspecting, last;
        std::vector<script_step> steps = {
            {when_shown(1, "salvage one of the wrecks?"),
             [&] {
                 question = window_1_words();
                 inject_char('y');
             }},
            {when_shown(1, "Press a key."),
             [&] {
                 inspecting = window_1_words();
                 inject_char('\r');
             }},
        };
        if (refused) {
            steps.push_back({when_shown(1, "no more salvageable"), [&] {
                                 last = window_1_words();
                                 inject_char('\r');
                             }});
        }
        play(salvage_entry, std::move(steps));
        EXPECT_EQ(question,
                  "Tomlin is a qualified pilot without a 'Golm. Do you want to salvage one of the "
                  "wrecks? Yes No");
        EXPECT_EQ(inspecting, std::string("Arlen is inspecting the wrecks... ") +
                                  (refused ? "No chance to salvage this DRIK " : "") +
                                  "Arlen is salvaging a VARKEN. Press a key.");
        if (refused) {
            EXPECT_EQ(last,
                      "There are no more salvageable 'Golms on the battlefield. Press a key.");
        }
        const walker& w = game_state.walkers[0];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.name), 15), "VARKEN         ");
        EXPECT_EQ(w.pilot, 2);
        EXPECT_EQ(w.rider, 0xFF);
        EXPECT_EQ(w.engine_hits, 1);
        EXPECT_EQ(w.gyro_hits, 1);
        EXPECT_EQ(w.structure[3], 2);
        EXPECT_EQ(w.structure[4], 1);
        EXPECT_EQ(w.tons, 20);
        EXPECT_EQ(w.full_armor[4], 10);
        EXPECT_EQ(game_state.party[2].seat, 0);
        EXPECT_EQ(battle_units[0].sprite_set, 0) << "a VARKEN";
        EXPECT_EQ(battle_units[13].destroyed, 0) << "used up";
        EXPECT_EQ(battle_units[12].destroyed, refused ? 0 : 1);
        EXPECT_EQ(random_state.a, model.a);
        EXPECT_EQ(random_state.b, model.b);
        EXPECT_EQ(game_state.walkers[1].name[0], 0xFF) << "one walker only";
    }
    EXPECT_TRUE(refused_first && taken_first) << "both orders of drawing were met";
}

TEST_F(AftermathTest, AnExpertAboveThreeSalvagesEvenABrokenEngine) {
    salvage_fixture(4);
    battle_units[13].destroyed = 0;  // only the DRIK is left
    play(salvage_entry, {{when_shown(1, "salvage one of the wrecks?"), key('y')},
                         {when_shown(1, "Press a key."), key('\r')},
                         {when_shown(1, "no more salvageable"), key('\r')}});
    const walker& w = game_state.walkers[0];
    EXPECT_EQ(w.name[0], 'D');
    EXPECT_EQ(w.engine_hits, 1);
    EXPECT_EQ(battle_units[0].sprite_set, 146);
    EXPECT_EQ(game_state.party[2].seat, 0);
}

// With all four walker slots taken, a salvageable wreck is salvaged in words only: nothing is
// copied, the pilot stays on foot, and the wreck is used up all the same.
TEST_F(AftermathTest, WithNoFreeWalkerSlotTheSalvageCopiesNothing) {
    salvage_fixture(1);
    battle_units[12].destroyed = 0;  // only the sound VARKEN is left
    for (int k = 0; k < 4; ++k) add_walker(k, "HALBARD");
    const game_state_record before = game_state;
    reference_random model(random_state);
    model.next();
    model.next();  // one draw of a wreck: two bytes
    std::string inspecting;
    play(salvage_entry, {{when_shown(1, "salvage one of the wrecks?"), key('y')},
                         {when_shown(1, "Press a key."),
                          [&] {
                              inspecting = window_1_words();
                              inject_char('\r');
                          }},
                         {when_shown(1, "no more salvageable"), key('\r')}});
    EXPECT_EQ(inspecting,
              "Arlen is inspecting the wrecks... Arlen is salvaging a VARKEN. Press a key.");
    EXPECT_EQ(std::memcmp(game_state.walkers, before.walkers, sizeof before.walkers), 0);
    EXPECT_EQ(game_state.party[2].seat, 8);
    EXPECT_EQ(battle_units[13].destroyed, 0) << "used up";
    EXPECT_EQ(random_state.a, model.a);
    EXPECT_EQ(random_state.b, model.b);
}

TEST_F(AftermathTest, DecliningTheSalvageDrawsNothing) {
    salvage_fixture(1);
    const random_generator_state before = random_state;
    play(salvage_entry, {{when_shown(1, "salvage one of the wrecks?"), key('n')}});
    EXPECT_EQ(game_state.walkers[0].name[0], 0xFF);
    EXPECT_EQ(game_state.party[2].seat, 8);
    EXPECT_EQ(random_state.a, before.a);
    EXPECT_EQ(battle_units[12].destroyed, 1);
    EXPECT_EQ(battle_units[13].destroyed, 1);
}

TEST_F(AftermathTest, InstallingReachesTheBattleDriversHooks) {
    install_aftermath_hooks();
    EXPECT_EQ(loot_soldiers_hook, &loot_soldiers);
    EXPECT_EQ(scavenge_armor_hook, &scavenge_armor);
    EXPECT_EQ(salvage_wreck_hook, &salvage_wreck);
}

// ---------------------------------------------------------------------------------------------
// In play: a battle on the sample world, won and followed by its aftermath.

class AftermathInPlayTest : public SampleWorldTest {};

void mission_fight() {
    run_battle(battle_mission_fight);
}

// Answers the battle's questions (the computer fights, all messages, no graphics) and every
// prompt of the end of the battle with Enter, and keeps what window 1 said at each prompt.
std::vector<std::string>* said = nullptr;
u64 responder_start = 0;
u32 responder_tick = 0;
u32 last_key_tick = 0;
int answered = 0;
void respond(u64 now) {
    const u32 tick = static_cast<u32>((now - responder_start) / frame_period_ns);
    if (tick == responder_tick) return;
    responder_tick = tick;
    if (tick % 10 != 0 || tick < last_key_tick + 80) return;
    if (!battle_support::answer_computer_fought_battle(answered, *said)) return;
    last_key_tick = tick;
    if (tick > 40000) inject_quit();
}

bool any_said(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST_F(AftermathInPlayTest, AWonBattleEndsWithLootAndScavenging) {
    using namespace battle_support;
    start_quietly();
    install_battle_hooks();
    install_aftermath_hooks();
    install_party_care_hooks();
    install_roster_hooks();
    combat_speed = 0;
    sound_on = 0;
    bool seen = false;
    for (int seed = 0; seed < 16 && !seen; ++seed) {
        SCOPED_TRACE(seed);
        reset_battle_state();
        empty_records();
        hero_alive = 1;
        make_member(0, 0, 0);  // Arlen, alone, in a DRIK, Tech 3
        game_state.party[0].skill[5] = 3;
        make_walker(0, model_drik, 0);
        move_view_to(0x0B40, 0xC040);
        show_town_view();
        draw_party_panel(1);
        place_enemies_like_a_mission(1, model_varken, 2, 0x0B50, 0xC058, false);
        game_state.cash = 20;
        random_state = {static_cast<u8>(seed * 7 + 1), static_cast<u8>(seed * 13 + 3), 2};
        battle_turn_limit = 40;
        std::vector<std::string> texts;
        said = &texts;
        responder_start = clock_now_ns();
        responder_tick = 0;
        last_key_tick = 0;
        answered = 0;
        clock_set_advance_hook(respond);
        const int status = run_with_recovery(mission_fight);
        clock_set_advance_hook(nullptr);
        said = nullptr;
        battle_turn_limit = 0;
        ASSERT_EQ(status, 0);
        if (!any_said(texts, "After an invigorating scuffle")) continue;
        if (!any_said(texts, "uses his tech training")) continue;
        seen = true;
        EXPECT_TRUE(any_said(texts,
                             "Arlen uses his tech training to scavenge armor, heat sinks "
                             "and weapons from the enemy 'Golms. Press a key."));
        EXPECT_TRUE(any_said(texts, "You dig through the soldiers' pockets and find"));
        EXPECT_GT(game_state.cash, 20u) << "the pockets held Scrip";
        const walker& w = game_state.walkers[0];
        for (int i = 0; i < 11; ++i) EXPECT_LE(w.armor[i], w.full_armor[i]);
        std::printf("[ aftermath ] seed %d: %u turns, %u Scrip afterwards\n", seed, battle_turns,
                    game_state.cash);
    }
    EXPECT_TRUE(seen) << "a battle was won with an enemy 'Golm destroyed";
}

}  // namespace
