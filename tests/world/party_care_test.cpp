// Party care: healing at every treatment level against a model of the dice, the refusals of the
// heal timer, the hospital healing through the same routine, the inspection form read back from
// the screen, and the allocation of men to walkers. Keys are injected while the code waits.
#include "world/party_care.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/cmp.h"
#include "assets/cmp_encode.h"
#include "buildings/actions.h"
#include "buildings/roster.h"
#include "buildings/scripts.h"
#include "combat/battle.h"
#include "combat/battle_support.h"
#include "combat/empty_battle.h"
#include "combat/tables.h"
#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/recovery.h"
#include "platform/video.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

using battle_support::guarded_run;
using battle_support::key;
using battle_support::reference_random;
using battle_support::shows;
using battle_support::when_shown;

// Screen areas of the windows: 1 (lower right), 6 (right column), 7 (message window).
std::string window_1_words() {
    // The arguments are left column, first row, last row and width. The words come back joined by
    // single spaces, so the expected sentences hold wherever the window wraps them.
    return area_words(14, 15, 23, 25);
}
std::string window_7_words() {
    return area_words(14, 10, 14, 25);
}

// Wipes the slot before filling it, so skills, armour and weapon from an earlier case are gone.
// Full health is ten times the body value in these tests: body 12 means at most 120. Seat 8 means
// the member sits in no walker. The returned reference lets a caller set a skill in the same
// statement.
character& add_member(int slot, int name, int body, int health) {
    character& c = game_state.party[slot];
    c = character{};
    c.name = static_cast<s8>(name);
    c.body = static_cast<s8>(body);
    c.health = static_cast<s8>(health);
    c.seat = 8;
    return c;
}

// A treatment's health as the description rolls it: `dice` six-sided dice summed, times
// `multiplier`.
int model_roll(reference_random& r, int dice, int multiplier) {
    // The draws advance the model's generator, so calls must come in the order in which the game
    // rolls for the members. Two dice showing 4 and 3 with multiplier 8 give 56.
    int sum = 0;
    for (int i = 0; i < dice; ++i) sum += r.die();
    return sum * multiplier;
}

// The script runner takes a plain function without arguments, so the treatment level travels
// through this variable. 0 stands for the party's own medic, 1 to 7 for the hospital's levels. A
// test that changes it keeps the value until it sets it again or the next SetUp runs.
s16 heal_level = 0;
void heal_entry() {
    heal_party(heal_level);
}
void inspect_entry() {
    inspect_member();
}
void allocate_entry() {
    allocate_men();
}
// Enters through the building code instead of calling the healing directly, which covers the
// payment and the hook between the two.
void hospital_entry() {
    building_action(24);
}

// Gives each test a fresh screen, an emptied game state and a fixed generator, then lets it drive
// blocking code through play(). The entry runs on while the script watches the screen and injects
// keys, so texts must be captured inside a step, before the key that dismisses them.
class PartyCareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_graphics_mode();
        reset_text_state();
        for (u8 c = 0; c < 16; ++c) set_palette_register(c, palette_value_for_colour(c));
        // Menus remember their last selection in this table. Without the reset, a key count or a
        // bare Enter could land on an item left selected by an earlier test.
        menu_table = initial_menu_table;
        empty_battle();
        game_state.next_recruit_name = 1;
        random_state = {4, 3, 2};
        traitor_unmasked = 0;
        heal_level = 0;
        // The hooks are global and some tests install them. Clearing them here keeps an
        // installation from leaking into the next test and lets the hook test see that installing
        // really sets them.
        heal_party_hook = nullptr;
        inspect_character_hook = nullptr;
        walker_assignment_hook = nullptr;
    }

  public:
    // Runs the entry while the steps answer the screens; every step must have acted.
    static void play(void (*entry)(), std::vector<script_step> steps) {
        // A result of 0 means the entry returned by itself, while 1 is what the in-play test
        // expects after a close request. The count of steps done catches code that returned before
        // reaching a later screen. With an empty list this checks that the entry comes back
        // without needing a key.
        test_script script(std::move(steps));
        EXPECT_EQ(guarded_run::run(entry, script), 0) << "the code ended by itself";
        EXPECT_EQ(script.done(), script.size()) << "the code did not reach every screen";
    }

  protected:
    harness_session session;
};

// ---------------------------------------------------------------------------------------------
// Healing.

struct heal_case {
    // One expected treatment: the medical skills of the two wounded, the kits the party owns, and
    // the sentence and dice that must follow from them.
    int hero_medical;
    int mace_medical;
    u8 medkit;
    u8 surgery_kit;
    const char* opening;  // the sentence before the members' lines
    int dice;
    int multiplier;
};

// Sets up two wounded members and one at full health, predicts both gains from a model started on
// the same generator state, then runs the healing and compares text, health, timer and generator.
// The caller must clear the heal timer first, or the game refuses.
void heal_and_check(const heal_case& c, s16 level) {
    add_member(0, 0, 12, 20).skill[6] = static_cast<s8>(c.hero_medical);
    add_member(1, 1, 10, 30).skill[6] = static_cast<s8>(c.mace_medical);
    // Body 9 makes 90 full health, so he must get no line in the window and no dice. An extra roll
    // for him would show up in the generator comparison below.
    add_member(2, 2, 9, 90);  // Tomlin is unhurt
    game_state.has_medkit = c.medkit;
    game_state.has_surgery_kit = c.surgery_kit;
    random_state = {77, 19, 201};
    reference_random model(random_state);
    // The hero's dice are drawn before Mace's, as in the game. Swapping these two lines would
    // assign the gains to the wrong members.
    const int hero_gain = model_roll(model, c.dice, c.multiplier);
    const int mace_gain = model_roll(model, c.dice, c.multiplier);

    heal_level = level;
    std::string shown;
    PartyCareTest::play(heal_entry, {{when_shown(1, "Press a key."), [&] {
                                          shown = window_1_words();
                                          inject_char('\r');
                                      }}});
    EXPECT_EQ(shown, std::string(c.opening) + " Arlen healing. Mace healing. Press a key.");
    // The cap matters for the large rolls. At hospital level 6 two dice times 12 can reach 144,
    // and 20 + 144 = 164 must stop at 120, ten times the hero's body of 12.
    EXPECT_EQ(game_state.party[0].health, std::min(20 + hero_gain, 120));
    EXPECT_EQ(game_state.party[1].health, std::min(30 + mace_gain, 100));
    EXPECT_EQ(game_state.party[2].health, 90);
    // A successful healing sets the timer to 63, and until it runs down further attempts are
    // refused.
    EXPECT_EQ(game_state.flags[flag_heal_timer], 63);
    // Comparing the whole generator state catches a wrong number of draws even where the health
    // cap would hide a wrong gain.
    EXPECT_EQ(random_state.a, model.a) << "exactly the dice were drawn";
    EXPECT_EQ(random_state.b, model.b);
    EXPECT_EQ(random_state.c, model.c);
}

TEST_F(PartyCareTest, ThePartysMedicHealsByHisSkillAndKits) {
    // The member with the higher medical skill does the healing, and a tie goes to the hero, as in
    // the 2 against 2 case. An unskilled medic ignores the kits. With both kits, skill 2 still
    // works with the MedKit, while skills 3 and 5 take the Field Surgery Kit. Without kits a
    // skilled medic falls back to cloth strips.
    const heal_case cases[] = {
        {0, 0, 0, 0, "Arlen fumbles with some bandages to assist the wounded.", 1, 1},
        {0, 0, 1, 1, "Arlen fumbles with some bandages to assist the wounded.", 1, 1},
        {0, 1, 0, 0,
         "Mace uses his First Aid skill and his torn cloth strips to assist the wounded.", 2, 1},
        {2, 2, 1, 1, "Arlen uses his Adv. First Aid skill and his MedKit to assist the wounded.", 2,
         1},
        {1, 3, 1, 0, "Mace uses his Adv. First Aid skill and his MedKit to assist the wounded.", 4,
         1},
        {3, 1, 1, 1,
         "Arlen uses his Adv. First Aid skill and his Field Surgery Kit to assist the wounded.", 6,
         1},
        {4, 0, 0, 1,
         "Arlen uses his Field Surgery skill and his Field Surgery Kit to assist the wounded.", 1,
         12},
        {2, 4, 1, 0, "Mace uses his Field Surgery skill and his MedKit to assist the wounded.", 1,
         10},
        {0, 5, 1, 1,
         "Mace uses his Hospital Surgery skill and his Field Surgery Kit to assist the wounded.", 2,
         8},
        {7, 0, 0, 0,
         "Arlen uses his Hospital Surgery skill and his torn cloth strips to assist the wounded.",
         2, 8},
    };
    for (const heal_case& c : cases) {
        SCOPED_TRACE(c.opening);
        // The previous case left the timer at 63, which would turn this one into a refusal.
        game_state.flags[flag_heal_timer] = 0;
        heal_and_check(c, 0);
    }
}

TEST_F(PartyCareTest, TheHospitalHealsAtItsTreatmentLevel) {
    // Entry 0 belongs to level 1. The sixth case gives both members skill 4 and both kits and
    // still expects the doctor's sentence and dice, so the party's own means must not influence
    // the hospital.
    const heal_case cases[] = {
        {0, 0, 0, 0, "The doctor uses his First Aid skill and his MedKit to assist the wounded.", 2,
         1},
        {0, 0, 0, 0,
         "The doctor uses his Adv. First Aid skill and his MedKit to assist the wounded.", 2, 1},
        {0, 0, 0, 0,
         "The doctor uses his Adv. First Aid skill and his Hospital Facilities to assist the "
         "wounded.",
         1, 10},
        {0, 0, 0, 0,
         "The doctor uses his Field Surgery skill and his Hospital Facilities to assist the "
         "wounded.",
         2, 8},
        {0, 0, 0, 0,
         "The doctor uses his Hospital Surgery skill and his Hospital Facilities to assist the "
         "wounded.",
         2, 10},
        {4, 4, 1, 1,
         "The doctor uses his Hospital Surgery skill and his Hospital Facilities to assist the "
         "wounded.",
         2, 12},
        {0, 0, 0, 0,
         "The doctor uses his Hospital Surgery skill and his Hospital Facilities to assist the "
         "wounded.",
         3, 10},
    };
    for (int level = 1; level <= 7; ++level) {
        SCOPED_TRACE(level);
        game_state.flags[flag_heal_timer] = 0;
        heal_and_check(cases[level - 1], static_cast<s16>(level));
    }
}

// Unskilled and without kits, the hero rolls one die times 1. The second attempt follows at once,
// while he is still hurt: 50 plus at most 6 is below his full 80, so the refusal must speak of
// time and not of nobody being wounded.
TEST_F(PartyCareTest, AFumblingHeroAloneGainsOneDieAndMustThenWait) {
    add_member(0, 0, 8, 50);
    random_state = {12, 34, 56};
    reference_random model(random_state);
    const int gain = model.die();
    std::string shown;
    play(heal_entry, {{when_shown(1, "Press a key."), [&] {
                           shown = window_1_words();
                           inject_char('\r');
                       }}});
    EXPECT_EQ(
        shown,
        "Arlen fumbles with some bandages to assist the wounded. Arlen healing. Press a key.");
    EXPECT_EQ(game_state.party[0].health, 50 + gain);

    // The names of the wounded and what follows stand in the highlight colour, the prompt in 15.
    bool found = false;
    // The row depends on how the opening sentence wraps, so the line is searched for. The flag
    // afterwards makes the test fail if no row matched and the colour checks never ran.
    for (int row = 15; row <= 23; ++row) {
        if (screen_text(14, row, 14) != "Arlen healing.") continue;
        found = true;
        EXPECT_TRUE(text_at("Arlen healing.", 14, row, 10, 0));
        EXPECT_TRUE(text_at("Press a key.", 14, row + 1, 15, 0));
    }
    EXPECT_TRUE(found);

    // Again before the timer ran out: a refusal, nothing healed, nothing drawn.
    const random_generator_state before = random_state;
    // The same entry now ends in window 7, the message window, and not in window 1 where the
    // healing is reported.
    std::string refusal;
    play(heal_entry, {{when_shown(7, "recover."),
                       [&] {
                           refusal = window_7_words();
                           inject_char('\r');
                       },
                       60}});
    EXPECT_EQ(refusal, "Your characters need more time to recover.");
    EXPECT_EQ(game_state.party[0].health, 50 + gain);
    EXPECT_EQ(random_state.a, before.a);
    EXPECT_EQ(game_state.flags[flag_heal_timer], 63);
}

TEST_F(PartyCareTest, HealingNeverLiftsHealthAboveFull) {
    add_member(0, 0, 12, 119);
    // The smallest possible roll already passes the cap: 41 + 30 = 71 against a full health of 70.
    // The result is therefore fixed whatever the dice show, and no model is needed.
    add_member(1, 1, 7, 41);
    heal_level = 7;  // 3d6 x 10: at least 30
    play(heal_entry, {{when_shown(1, "Press a key."), key('\r')}});
    EXPECT_EQ(game_state.party[0].health, 120);
    EXPECT_EQ(game_state.party[1].health, 70);
}

// Both members stand at ten times their body, so there is nothing to heal. Who asks and whether
// the timer runs decide between a message and silence.
TEST_F(PartyCareTest, NobodyWounded) {
    add_member(0, 0, 8, 80);
    add_member(1, 1, 9, 90);
    // The party's own medic says so and waits for a key.
    std::string shown;
    play(heal_entry, {{when_shown(7, "Nobody is wounded."), [&] {
                           shown = window_7_words();
                           inject_char('\r');
                       }}});
    EXPECT_EQ(shown, "Nobody is wounded.");
    // An attempt that healed nobody must not start the waiting time.
    EXPECT_EQ(game_state.flags[flag_heal_timer], 0);

    // The hospital's doctor says nothing.
    heal_level = 3;
    // Blanks the screen memory so that the message of the first part cannot linger and be taken
    // for output of the silent call.
    std::memset(video_planes, 0, sizeof video_planes);
    play(heal_entry, {});
    EXPECT_EQ(window_7_words(), "");
    EXPECT_EQ(window_1_words(), "");

    // While the timer runs, the refusal says that nobody is wounded.
    game_state.flags[flag_heal_timer] = 5;
    // Back to the party's own medic, since the level still stands at 3. With the timer running and
    // everybody at full health, the message about the missing wounded wins over the one about
    // needing more time.
    heal_level = 0;
    play(heal_entry, {{when_shown(7, "Nobody is wounded."), key('\r'), 60}});
}

TEST_F(PartyCareTest, TheHospitalActionChargesAndHealsThroughTheSameRoutine) {
    // SetUp cleared the hooks, and the hospital reaches the healing routine through one of them.
    install_party_care_hooks();
    add_member(0, 0, 12, 20);
    game_state.cash = 200;
    game_state.flags[26] = 3;  // 1d6 x 10 for 150 Scrip
    random_state = {9, 8, 7};
    reference_random model(random_state);
    const int gain = model_roll(model, 1, 10);
    play(hospital_entry, {{when_shown(1, "Press a key."), key('\r')}});
    // 200 less the price of 150 leaves 50.
    EXPECT_EQ(game_state.cash, 50u);
    // No cap is needed in this comparison: one die times 10 gives at most 60, and 20 + 60 = 80
    // stays below the full 120.
    EXPECT_EQ(game_state.party[0].health, 20 + gain);
}

// Rows are the medic's level, columns the aid: cloth strips, MedKit, Field Surgery Kit, hospital
// facilities. Aid counts from 1, so the column index is aid - 1. Level 3 with aid 4 reads 1 die
// and times 10, the same roll as the hospital's third treatment above.
TEST_F(PartyCareTest, TreatmentRollsFollowTheTable) {
    // Expected from the description's table, written out here: dice and multiplier.
    const int dice[8][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {2, 2, 3, 4}, {3, 4, 6, 1},
                            {6, 1, 1, 2}, {1, 1, 2, 2}, {1, 2, 2, 2}, {2, 2, 2, 3}};
    const int times[8][4] = {{1, 1, 1, 1},   {1, 1, 1, 1},    {1, 1, 1, 1},    {1, 1, 1, 10},
                             {1, 10, 12, 8}, {10, 12, 8, 10}, {12, 8, 10, 12}, {8, 10, 12, 10}};
    for (int level = 0; level < 8; ++level) {
        for (int aid = 1; aid <= 4; ++aid) {
            // Each pair starts from its own seed, so a mismatch in one roll does not carry over to
            // the next. The largest value, 7 * 31 + 4 = 221, still fits into a byte.
            random_state = {static_cast<u8>(level * 31 + aid), 5, 9};
            reference_random model(random_state);
            const int expected = model_roll(model, dice[level][aid - 1], times[level][aid - 1]);
            EXPECT_EQ(roll_treatment(level, aid), expected) << level << " " << aid;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Inspection.

// Window 6's cell (column, line) on the screen.
constexpr int w6_col(int column) {
    return 14 + column;
}
constexpr int w6_row(int line) {
    return 1 + line;
}
// Trailing blanks are dropped so that a short line compares equal to its bare text, and an empty
// line becomes an empty string.
std::string w6_text(int column, int line, int n) {
    std::string s = screen_text(w6_col(column), w6_row(line), n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Two members make the game ask whom to examine. Mace's values are picked so that the form has
// something to show everywhere: worn health, armour with no points left, skills from 0 to 5 and
// both kits.
character& mace_for_inspection() {
    add_member(0, 0, 8, 80);
    character& mace = add_member(1, 1, 10, 65);  // condition 6
    mace.weapon = 8;                             // Rifle
    mace.armor = 1;                              // Flak Vest, 25 points
    mace.armor_points = 0;
    // The order is that of the form's lines, from Bow & Blade to Medical. Index 4 is piloting and
    // index 6 medical, the same entries the allocation and healing tests use.
    const s8 skills[7] = {0, 1, 2, 3, 4, 5, 1};
    std::memcpy(mace.skill, skills, 7);
    game_state.has_medkit = 1;
    game_state.has_surgery_kit = 1;
    return mace;
}

TEST_F(PartyCareTest, TheInspectionFormStandsAtItsPlaces) {
    mace_for_inspection();
    // Collects what the form showed while it was up. The checks come after the run, when the
    // closing key has already ended the form.
    struct form {
        std::vector<std::string> lines;
        std::string health;
        std::string armor;
        bool labels_highlighted = false;
        bool values_white = false;
        bool health_indented = false;
    } seen;
    play(inspect_entry,
         {{when_shown(6, "Examine which character?"),
           [] {
               inject_char('2');
               inject_char('\r');
           }},
          {when_shown(6, "Field Surgery Kit:"),
           [&] {
               // Reads the form's 23 lines at the window's full width of 25 cells.
               for (int line = 0; line < 23; ++line) seen.lines.push_back(w6_text(0, line, 25));
               // The condition text has an area of its own, starting at column 8 beside the label,
               // 17 cells wide and up to four lines high.
               seen.health = area_words(w6_col(8), w6_row(4), w6_row(7), 17);
               seen.armor = area_words(w6_col(0), w6_row(8), w6_row(10), 25);
               seen.labels_highlighted = text_at("Weapon:", w6_col(0), w6_row(1), 10, 0) &&
                                         text_at("Tech", w6_col(0), w6_row(18), 10, 0) &&
                                         text_at("Mapper:", w6_col(12), w6_row(21), 10, 0);
               seen.values_white = text_at("Rifle", w6_col(8), w6_row(1), 15, 0) &&
                                   text_at("Excellent", w6_col(12), w6_row(18), 15, 0);
               // The condition wraps inside the area that starts at column 8.
               seen.health_indented = w6_text(0, 5, 8).empty() && w6_text(0, 6, 8).empty();
               inject_char('\r');
           },
           60}});
    // Must stop the test on failure, because the checks below index into the lines and would run
    // past the end if the form never appeared.
    ASSERT_EQ(seen.lines.size(), 23u);
    EXPECT_EQ(seen.lines[0], "Name  : Mace");
    EXPECT_EQ(seen.lines[1], "Weapon: Rifle");
    EXPECT_EQ(seen.lines[2], "Armor : Flak Vest");
    EXPECT_EQ(seen.lines[3], "");
    EXPECT_EQ(seen.health, "Mace is showing some wear and tear.");
    EXPECT_TRUE(seen.health_indented);
    EXPECT_EQ(seen.lines[4].substr(0, 7), "Health:");
    EXPECT_EQ(seen.armor, "Armor has lost all of its 25 protective points.");
    EXPECT_EQ(seen.lines[11], "Skills:");
    const char* skills[7][2] = {{"Bow & Blade", "Unskilled"}, {"Pistol", "Amateur"},
                                {"Rifle", "Adequate"},        {"Gunnery", "Good"},
                                {"Piloting", "Excellent"},    {"Tech", "Excellent"},
                                {"Medical", "Amateur"}};
    for (int k = 0; k < 7; ++k) {
        std::string expected = skills[k][0];
        expected.resize(12, ' ');
        EXPECT_EQ(seen.lines[static_cast<std::size_t>(13 + k)], expected + skills[k][1]);
    }
    EXPECT_EQ(seen.lines[20], "");
    EXPECT_EQ(seen.lines[21], "MedKit: Yes Mapper: No");
    EXPECT_EQ(seen.lines[22], "Field Surgery Kit: Yes");
    EXPECT_TRUE(seen.labels_highlighted);
    EXPECT_TRUE(seen.values_white);
    // Inspecting an honest member must leave this at 0; the traitor test expects 1.
    EXPECT_EQ(traitor_unmasked, 0);
}

TEST_F(PartyCareTest, TheArmourLineByItsPoints) {
    // The loss is the armour's full points less what is left: kind 2 has 40, so 31 remaining reads
    // as 9 lost. Nothing lost, everything lost and no armour at all each have their own wording or
    // none.
    struct {
        s8 kind;
        s8 points;
        const char* line;  // "" = no armour line
    } cases[] = {
        {2, 40, "Armor has not been injured."},
        {2, 31, "Armor has lost 9 of its 40 protective points."},
        {1, 0, "Armor has lost all of its 25 protective points."},
        {0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        reset_text_state();
        empty_battle();
        // With a single member the form comes up directly, which is why the script below has no
        // step for the question.
        character& hero = add_member(0, 0, 8, 80);  // alone: no question
        hero.armor = c.kind;
        hero.armor_points = c.points;
        std::string armor;
        play(inspect_entry, {{when_shown(6, "Field Surgery Kit:"),
                              [&] {
                                  armor = area_words(w6_col(0), w6_row(8), w6_row(10), 25);
                                  inject_char('\r');
                              },
                              60}});
        EXPECT_EQ(armor, c.line);
    }
}

TEST_F(PartyCareTest, TheTraitorMakesYouUneasyInsteadOfTheArmourLine) {
    mace_for_inspection();
    // Both flags are needed here: one says that a traitor is in play, the other names his slot,
    // and slot 1 is Mace. His armour points are 0, so without the flags these lines would report
    // the lost armour, as the form test shows.
    game_state.flags[flag_traitor_active] = 1;
    game_state.flags[flag_traitor_slot] = 1;
    std::string line;
    bool yellow = false;
    play(inspect_entry, {{when_shown(6, "Examine which character?"),
                          [] {
                              inject_char('2');
                              inject_char('\r');
                          }},
                         {when_shown(6, "Field Surgery Kit:"),
                          [&] {
                              line = area_words(w6_col(0), w6_row(8), w6_row(10), 25);
                              // The warning stands where the armour line would, but in colour 14
                              // instead of the form's usual colours.
                              yellow = text_at("You", w6_col(0), w6_row(8), 14, 0);
                              inject_char('\r');
                          },
                          120}});
    EXPECT_EQ(line, "You don't like the way he's acting. He makes you uneasy.");
    EXPECT_TRUE(yellow);
    EXPECT_EQ(traitor_unmasked, 1);
}

TEST_F(PartyCareTest, AWalkerIsOfferedWhenThePartyHasOne) {
    mace_for_inspection();
    walker& w = game_state.walkers[0];
    // The name field takes 16 bytes: the padded text of 15 characters and its terminating zero. A
    // first byte of 0xFF marks a slot without a walker, so writing a name is what makes this
    // walker exist.
    std::memcpy(w.name, "DRIK           ", 16);
    w.pilot = 0;
    // 0xFF means that nobody rides along. The hero's seat is set to match the pilot entry, because
    // a crew is recorded on both sides.
    w.rider = 0xFF;
    game_state.party[0].seat = 0;
    // Answering No goes on to the members.
    std::string question;
    play(inspect_entry, {{when_shown(6, "inspect a 'Golm?"),
                          [&] {
                              question = area_words(w6_col(0), w6_row(0), w6_row(3), 25);
                              inject_char('n');
                          }},
                         {when_shown(6, "Examine which character?"), key('\r')},
                         {when_shown(6, "Field Surgery Kit:"), key('\r'), 60}});
    EXPECT_EQ(question, "You can inspect a man or a 'Golm. Do you want to inspect a 'Golm? Yes No");
    EXPECT_EQ(game_state.flags[16], 1);
}

// Yes to the walker: the chosen walker's heat is zeroed before its record sheet is shown (the
// heat bar all colour 2), and the other walker's heat stays.
TEST_F(PartyCareTest, InspectingAWalkerZeroesItsHeatAndShowsItsSheet) {
    // The sheet's picture, from a directory of the test's own.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ironvale_inspect_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path before = std::filesystem::current_path();
    // The picture is opened by its bare name, so the working directory decides which file is
    // found. The test restores it before deleting the directory and before checking results, so a
    // failed expectation leaves no changed directory behind.
    std::filesystem::current_path(dir);
    {
        // A picture of one uniform byte value keeps the background plain, so the pixel read later
        // tells about the bar drawn over it.
        std::vector<u8> picture(picture_bytes, 0x11);
        const std::vector<u8> file = encode_cmp_file(picture.data(), 1);
        std::ofstream("GFSTATS.CMP", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }
    // Marks the picture as not yet loaded, so the sheet takes it from the file just written and
    // not from something an earlier test left in memory.
    stats_picture_cached = 0;
    mace_for_inspection();
    // Two walkers are needed to bring up the question of which one to examine. Each gets one
    // member as pilot.
    for (int d = 0; d < 2; ++d) {
        walker& w = game_state.walkers[d];
        std::memcpy(w.name, d == 0 ? "DRIK           " : "HALBARD        ", 16);
        w.pilot = static_cast<u8>(d);
        w.rider = 0xFF;
        game_state.party[d].seat = static_cast<s8>(d);
    }
    // Different, nonzero heats make it visible whether the right walker was reset: the chosen one
    // must drop from 17 to 0 while the other keeps its 9.
    battle_walkers[0].heat = 9;
    battle_walkers[1].heat = 17;
    u8 heat_pixel = 0;
    bool sheet = false;
    play(inspect_entry, {{when_shown(6, "inspect a 'Golm?"), key('y')},
                         {when_shown(6, "Examine which 'Golm?"), key('2')},
                         {[] { return true; }, key('\r'), 5},
                         {[] { return screen_text(0, 0, 6) == "Type :"; },
                          [&] {
                              sheet = screen_text(6, 0, 7) == "HALBARD";
                              // Has to be read while the sheet is on the screen, before the key
                              // that closes it. Colour 2 at this spot means that the bar shows no
                              // heat there.
                              heat_pixel = page_pixel(seg_a000, 256, 183);
                              inject_char('x');
                          },
                          20}});
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(sheet) << "the second walker's sheet";
    EXPECT_EQ(heat_pixel, 2) << "no heat: the bar is all colour 2";
    EXPECT_EQ(battle_walkers[1].heat, 0);
    EXPECT_EQ(battle_walkers[0].heat, 9);
    EXPECT_EQ(chosen_walker, 1);
}

// ---------------------------------------------------------------------------------------------
// Allocation.

// The rule both sides of a seat keep, and every walker has a qualified pilot.
::testing::AssertionResult crews_sound() {
    // Walks from the walkers to their crews first. An empty slot is skipped, and the pilot's range
    // is tested before his skill so that 0xFF is not used as an index into the party.
    for (int d = 0; d < 4; ++d) {
        const walker& w = game_state.walkers[d];
        if (w.name[0] == 0xFF) continue;
        if (w.pilot >= 8 || game_state.party[w.pilot].skill[4] == 0) {
            return ::testing::AssertionFailure() << "walker " << d << " has no qualified pilot";
        }
        // A rider may be missing, but whoever is named must have this walker as his seat.
        for (const u8 m : {w.pilot, w.rider}) {
            if (m != 0xFF && (m >= 8 || game_state.party[m].seat != d)) {
                return ::testing::AssertionFailure() << "walker " << d << " names " << int(m);
            }
        }
    }
    // The opposite direction catches a member who believes he is seated while the walker does not
    // name him. Seat 8 is on foot and needs no partner entry.
    for (int m = 0; m < 8; ++m) {
        const character& c = game_state.party[m];
        if (!occupied(c) || c.seat == 8) continue;
        const walker& w = game_state.walkers[c.seat];
        if (c.seat < 0 || c.seat > 3 || w.name[0] == 0xFF || (w.pilot != m && w.rider != m)) {
            return ::testing::AssertionFailure() << "member " << m << " seat " << int(c.seat);
        }
    }
    return ::testing::AssertionSuccess();
}

// Two members who can pilot, one who cannot, and two walkers without crews. The parked letter and
// flag 24 record a walker left behind, which a finished allocation has to clear.
void crew_of_three() {
    add_member(0, 0, 8, 80).skill[4] = 2;
    add_member(1, 1, 8, 80);  // cannot pilot
    add_member(2, 2, 8, 80).skill[4] = 1;
    for (int d = 0; d < 2; ++d) {
        walker& w = game_state.walkers[d];
        std::memcpy(w.name, d == 0 ? "DRIK           " : "HALBARD        ", 16);
        w.pilot = 0xFF;
        w.rider = 0xFF;
    }
    game_state.parked_walkers[0] = 'D';
    game_state.flags[24] = 1;
}

TEST_F(PartyCareTest, AllocationSeatsEveryoneConsistently) {
    install_roster_hooks();
    crew_of_three();
    // Allocation is refused beside a populated place, so the whole surroundings are made open
    // land.
    for (u8& cell : view_cells) cell = 0x10;  // open land
    // The two screens alternate until Done is chosen, so their conditions are kept once and reused
    // by the steps.
    const auto main_screen = when_shown(6, "Assign pilots");
    const auto vehicles = when_shown(3, "Assign to which vehicle?");
    play(allocate_entry, {
                             {main_screen, key('\r')},  // Arlen
                             {vehicles, key('\r')},     // DRIK: its pilot
                             {main_screen,
                              [] {
                                  // The second entry is Mace here, Tomlin on the next round and
                                  // Done on the last, since the list changes as men are seated.
                                  // The same key therefore picks something different each time.
                                  inject_char('2');
                                  inject_char('\r');
                              }},                    // Mace
                             {vehicles, key('\r')},  // DRIK: he can only ride
                             {main_screen,
                              [] {
                                  inject_char('2');
                                  inject_char('\r');
                              }},  // Tomlin
                             {vehicles,
                              [] {
                                  // DRIK already has its pilot and rider, so Tomlin is sent to the
                                  // second vehicle and becomes its pilot.
                                  inject_char('2');
                                  inject_char('\r');
                              }},  // HALBARD
                             {main_screen,
                              [] {
                                  inject_char('2');
                                  inject_char('\r');
                              }},  // Done
                         });
    EXPECT_TRUE(crews_sound());
    EXPECT_EQ(game_state.walkers[0].pilot, 0);
    // Mace has no piloting skill, so he must end up as rider even though he was assigned in the
    // same way as the hero.
    EXPECT_EQ(game_state.walkers[0].rider, 1);
    EXPECT_EQ(game_state.walkers[1].pilot, 2);
    EXPECT_EQ(game_state.party[1].seat, 0);
    // After the allocation no letter of a parked walker may remain; 0xFF is the empty entry.
    for (const u8 letter : game_state.parked_walkers) EXPECT_EQ(letter, 0xFF);
    EXPECT_EQ(game_state.flags[24], 0);
    // The party panel is drawn again: its attribute letters stand in window 3.
    EXPECT_TRUE(text_at("BDC", 9, 13, 15, 0));
}

TEST_F(PartyCareTest, NoAllocationNextToAPlace) {
    install_roster_hooks();
    crew_of_three();
    for (u8& cell : view_cells) cell = 0x10;
    // One populated cell in the view is enough to forbid the allocation.
    view_cells[8] = 0x90;
    // Taken after the setup and before the run, so the byte comparison at the end covers the
    // refusal alone: seats, parked letters and flags must all be untouched.
    const game_state_record before = game_state;
    std::string shown;
    play(allocate_entry, {{when_shown(7, "populated area."),
                           [&] {
                               shown = window_7_words();
                               inject_char('\r');
                           },
                           60}});
    EXPECT_EQ(shown, "It would be dangerous to dismount so close to a populated area.");
    EXPECT_EQ(std::memcmp(&before, &game_state, sizeof game_state), 0);
}

TEST_F(PartyCareTest, InstallingReachesTheGameMenusHooks) {
    install_party_care_hooks();
    // SetUp left both hooks null, so these values can only come from the installation.
    EXPECT_EQ(inspect_character_hook, &inspect_member);
    EXPECT_EQ(heal_party_hook, &heal_party);
}

// ---------------------------------------------------------------------------------------------
// In play: the game menu of the exploration loop on the sample world reaches each item.

class PartyCareInPlayTest : public SampleWorldTest {};

void play_on() {
    exploration_loop(0);
}

// The label stands on the form's last line. The same condition negated tells a later step that the
// form has been closed and the loop can take keys again.
bool form_shown() {
    return shows(6, "Field Surgery Kit:");
}
bool stats_shown() {
    return screen_text(0, 0, 6) == "Type :";
}

TEST_F(PartyCareInPlayTest, TheGameMenuInspectsHealsAndRefusesAllocationInTown) {
    start_quietly();
    install_roster_hooks();
    install_party_care_hooks();
    // Wounds the hero so that the heal item has something to do; at full health it would answer
    // that nobody is wounded.
    game_state.party[0].health = 50;
    // Opens the game menu from the loop on its first item.
    auto open_menu = [] {
        // The menu keeps its last selection, and the steps below count their key presses from the
        // first item. Without this reset the second opening would start somewhere else.
        menu_table[1].selection = 0;
        inject_char(' ');
    };
    std::string name_line, healing, refusal;
    bool sheet = false;
    test_script script({
        {always(), open_menu, 10},
        {when_shown(1, "Inspect Character"),
         [] {
             // Two moves down from the first item reach Inspect Character, the third one. The form
             // follows without a question, as it does for a hero who is alone.
             inject_char('x');
             inject_char('x');
             inject_char('\r');
         }},
        {form_shown,
         [&] {
             name_line = w6_text(0, 0, 25);
             inject_char('\r');
         },
         60},
        {[] { return !form_shown(); }, open_menu, 10},
        {when_shown(1, "Heal Characters"),
         [] {
             // Healing is the item after the inspection, hence one move more.
             for (const char c : {'x', 'x', 'x', '\r'}) inject_char(c);
         }},
        {when_shown(1, "Press a key."),
         [&] {
             healing = window_1_words();
             inject_char('\r');
         }},
        // With a walker the menu offers the allocation and the inspection offers the walker.
        {[] { return !shows(1, "healing."); },
         [&] {
             // The walker is added while the loop is running and before the menu is opened again,
             // because the menu's items depend on it. Pilot entry and seat are set together to
             // keep the crew consistent.
             copy_walker_model(0, 1);
             game_state.walkers[0].pilot = 0;
             game_state.walkers[0].rider = 0xFF;
             game_state.party[0].seat = 0;
             menu_table[1].selection = 0;
             inject_char(' ');
         },
         10},
        {when_shown(1, "Allocate men"),
         [] {
             // Allocate men now takes third place and pushes the inspection to fourth, so three
             // moves reach the item that two moves reached before.
             for (const char c : {'x', 'x', 'x', '\r'}) inject_char(c);
         }},
        {when_shown(6, "inspect a 'Golm?"), key('y')},
        {when_shown(6, "Examine which 'Golm?"), key('\r')},
        {stats_shown,
         [&] {
             sheet = screen_text(0, 0, 10) == "Type :DRIK";
             inject_char('\r');
         },
         10},
        {[] { return !stats_shown(); }, open_menu, 10},
        {when_shown(1, "Allocate men"),
         [] {
             // Two moves now stop at the allocation itself. The party stands in town, so the
             // answer is the refusal and not the assignment screen.
             for (const char c : {'x', 'x', '\r'}) inject_char(c);
         }},
        {when_shown(7, "populated area."),
         [&] {
             refusal = window_7_words();
             inject_char('\r');
         },
         60},
        {[] { return !shows(7, "populated area."); }, [] { inject_quit(); }, 10},
    });
    // The exploration loop goes on until it is told to close, so 1 is the proper end here, unlike
    // the 0 that play() expects.
    EXPECT_EQ(guarded_run::run(play_on, script), 1) << "ended by the close request";
    EXPECT_EQ(script.done(), script.size());
    EXPECT_EQ(name_line, "Name  : Arlen");
    // The opening sentence is exactly 55 characters long; the members' lines after it are not
    // compared.
    EXPECT_EQ(healing.substr(0, 55), "Arlen fumbles with some bandages to assist the wounded.");
    // The dice are not modelled in this run. Even the lowest roll adds a point, so any healing at
    // all lifts him above 50.
    EXPECT_GT(game_state.party[0].health, 50);
    EXPECT_TRUE(sheet);
    EXPECT_EQ(refusal, "It would be dangerous to dismount so close to a populated area.");
}

}  // namespace
