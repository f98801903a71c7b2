// The battle driver: the map change log, the set-up of the party around its position, the enemies
// of a random encounter from a known generator state (worked out by a small model of the rules
// written here), the encounter's texts and the evasion, and the escape rules of the turns.
#include "combat/battle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/cmp.h"
#include "combat/animation.h"
#include "combat/battle_support.h"
#include "combat/battle_units.h"
#include "combat/fight.h"
#include "combat/tables.h"
#include "platform/sounds.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

using namespace battle_support;

// ---------------------------------------------------------------------------------------------
// The map change log.

class MapChangeLogTest : public ::testing::Test {
  protected:
    // Each test starts from a fresh game record, so the next free slot of the log is 0 and the
    // checks can count marks from there.
    void SetUp() override {
        game_state = game_state_record{};
        reset_battle_state();
    }
};

// The sector byte joins the high byte of x (the column) with the high byte of y (the row in its
// upper four bits). For x 0x03FF and y 0x70F0 the two give 0x73FF, so sector 0x73. The low parts
// keep seven bits each, which turns 0xFF into 0x7F and 0xF0 into 0x70.
TEST_F(MapChangeLogTest, StoresIconSectorAndLowBits) {
    struct {
        u8 icon;
        u16 x, y;
        u8 sector, x_lo, y_lo;
    } cases[] = {
        // (0x0C45 | 0xC019) >> 8 = 0xCC: row 12, column 12.
        {124, 0x0C45, 0xC019, 0xCC, 0x45, 0x19},
        // Column 3, row 7; the low 7 bits only.
        {126, 0x03FF, 0x70F0, 0x73, 0x7F, 0x70},
        {0x81, 0x0000, 0x0000, 0x00, 0x00, 0x00},
        {127, 0x0F7F, 0xF07F, 0xFF, 0x7F, 0x7F},
    };
    for (int i = 0; i < 4; ++i) {
        log_map_change(cases[i].icon, cases[i].x, cases[i].y);
        const map_change_log_record& log = game_state.map_change_log;
        EXPECT_EQ(log.icon[i], cases[i].icon) << i;
        EXPECT_EQ(log.sector[i], cases[i].sector) << i;
        EXPECT_EQ(log.x_lo[i], cases[i].x_lo) << i;
        EXPECT_EQ(log.y_lo[i], cases[i].y_lo) << i;
        EXPECT_EQ(game_state.map_change_next, i + 1);
    }
}

// The log is a ring of 64 marks. Icons 1 to 64 fill slots 0 to 63 and bring the next slot back to
// 0, so the 65th mark replaces icon 1 while icon 2 in slot 1 is left alone.
TEST_F(MapChangeLogTest, TheSixtyFifthMarkOverwritesTheOldest) {
    for (int i = 0; i < 64; ++i) log_map_change(static_cast<u8>(i + 1), 0x0C45, 0xC019);
    EXPECT_EQ(game_state.map_change_next, 0);
    EXPECT_EQ(game_state.map_change_log.icon[0], 1);
    EXPECT_EQ(game_state.map_change_log.icon[63], 64);
    log_map_change(126, 0x0345, 0x7012);
    EXPECT_EQ(game_state.map_change_next, 1);
    EXPECT_EQ(game_state.map_change_log.icon[0], 126);
    EXPECT_EQ(game_state.map_change_log.sector[0], 0x73);
    EXPECT_EQ(game_state.map_change_log.icon[1], 2);  // the second oldest stays
}

TEST_F(MapChangeLogTest, ADamagedNextSlotCountsModulo64) {
    game_state.map_change_next = 200;  // 3 x 64 + 8, as a damaged record may hold
    ::testing::internal::CaptureStderr();
    log_map_change(124, 0x0C45, 0xC019);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The whole captured text is compared, so one damaged value must give exactly one line. The
    // mark still goes in: 200 modulo 64 is slot 8, and the stored counter continues from 9, not
    // from 201.
    EXPECT_EQ(err, "map change log: next mark 200 lies beyond 63; slot 8 is taken\n");
    EXPECT_EQ(game_state.map_change_log.icon[8], 124);
    EXPECT_EQ(game_state.map_change_next, 9);
}

// ---------------------------------------------------------------------------------------------
// Battles on the sample world.

class BattleTest : public SampleWorldTest {
  protected:
    // The sample world comes up first, and only then are the battle values and the records
    // cleared, so nothing that start-up put into the party or the foes reaches a test.
    void SetUp() override {
        SampleWorldTest::SetUp();
        start_quietly();
        reset_battle_state();
        empty_records();
        combat_speed = 0;
    }
    void TearDown() override {
        clock_set_advance_hook(nullptr);
        SampleWorldTest::TearDown();
    }
    // The party at (x, y) with the view built around it, as after walking there.
    static void go_to(u16 x, u16 y) {
        // The model below reads party_x, party_y and view_terrain, so a test must come here before
        // it asks for an encounter state. A state chosen for one position says nothing about where
        // units land at another.
        move_view_to(x, y);
        show_town_view();
    }
};

// Linear coordinates as the battlefield counts them, and a position moved by whole cells.
int lin_x(u16 x) {
    // A sector is 128 cells wide. For 0x0C40 this is 12 x 128 + 64 = 1600. The mask 0x0F keeps the
    // column only, and bit 7 of the low byte is ignored.
    return ((x >> 8) & 0x0F) * 128 + (x & 0x7F);
}
// The row sits in the top four bits of y, unlike the column of x, which sits in bits 8 to 11. For
// 0xC058 this is 12 x 128 + 88 = 1624.
int lin_y(u16 y) {
    return (y >> 12) * 128 + (y & 0x7F);
}
// Going through the linear value lets an offset cross a sector border. Three cells left of 0x0C01
// is 1537 - 3 = 1534, which is 11 x 128 + 126 and so 0x0B7E. The argument must not be negative.
u16 pos_x(int lx) {
    return static_cast<u16>(((lx / 128) << 8) | (lx % 128));
}
u16 pos_y(int ly) {
    return static_cast<u16>(((ly / 128) << 12) | (ly % 128));
}

// ---------------------------------------------------------------------------------------------
// A model of the encounter rules: the draws, the foes, the walkers and the placement search.

struct model_foe {
    // False when the first draw for the slot was even. The other values then stay 0 and no further
    // draws were taken for that slot.
    bool made = false;
    int weapon = 0, body = 0, dexterity = 0, armor = 0, armor_points = 0;
    int skill[7] = {};
};

// The arrays placed, x and y are indexed by battle unit: 12 to 15 for the enemy walkers and 16 to
// 23 for the foes. A foe can be made, or a walker drawn, and still not be placed when the search
// runs past the tiles, so tests must look at both.
struct model_encounter {
    model_foe foes[8];
    int walker_model[4] = {-1, -1, -1, -1};  // enemy walker slots 4-7
    bool placed[24] = {};
    u16 x[24] = {}, y[24] = {};
    random_generator_state after{};
    int foes_placed = 0, walkers_placed = 0;
};

// Indexed by the sum of seven draws of 0 to 3, hence 22 entries for the sums 0 to 21. Middle sums
// are the likeliest, so the entries at both ends come up rarely. A sum of 13, for example, gives
// weapon 4.
constexpr int weapon_by_sum[22] = {10, 12, 9, 7, 0, 8, 1, 3, 5, 7,  7,
                                   8,  6,  4, 3, 2, 0, 0, 8, 9, 13, 11};

// The tile code of view cell (k, r) around the party: -1 for a negative index, 256 past the 24 x
// 24 tiles.
int model_tile(int k, int r) {
    // A tile covers two by two cells and the table has 24 tiles to a row, so 50 is row 2, column
    // 2. With the party at (0x0B40, 0xC040) both masked terms are 0, and its own cell (26, 12)
    // gives 50 + 6 + 6 x 24 = 200.
    const int origin = 50 + 24 * ((party_y >> 1) & 7) + ((party_x >> 1) & 7);
    // Rounds down for negative values too: -3 gives -2, where plain division would give -1. Search
    // rows can start at -5 and need this.
    auto floor_half = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    int t = origin + floor_half(k - 13) + floor_half(r) * 24;
    // An odd party coordinate shifts the pairing of cells into tiles by one. The two corrections
    // move the cells affected on to the next column or the next row of tiles.
    if (k % 2 == 0 && (party_x & 1) != 0) t += 1;
    if ((r & 1) != 0 && (party_y & 1) != 0) t += 24;
    // Only the finished index is checked against the table, not row and column by themselves. A
    // column beyond the right edge therefore continues in the next row of tiles.
    if (t < 0) return -1;
    if (t >= 576) return 256;
    return view_terrain[t];
}

// 0 rejected, 1 taken, 2 taken past the tiles (the unit is dropped).
int model_cell(int k, int r, bool walker) {
    // Codes 16 to 84 can be stood on. A negative index is a refusal, so the search goes on, while
    // 256 ends it with the unit dropped.
    auto one = [](int code) { return code < 0 ? 0 : (code == 256 ? 2 : (code > 15 && code < 85)); };
    const int first = one(model_tile(k, r));
    if (!walker || first == 0) return first;
    // A walker needs a second cell, to the right or to the left depending on whether k and party_x
    // agree in parity. The double modulo keeps the parity right for negative k. The cell chosen
    // falls in the neighbouring tile column, so two different tiles are tested.
    const int beside = (k % 2 + 2) % 2 == (party_x & 1) ? k + 1 : k - 1;
    const int second = one(model_tile(beside, r));
    if (second == 0) return 0;
    return first == 2 || second == 2 ? 2 : 1;
}

// Works on a copy of random_state and leaves the real generator where it was, so calling it twice
// from one state gives the same encounter. The order of the draws is the rule under test: one draw
// more, fewer or moved changes everything that follows it.
model_encounter model_generate(const bool party_walker[4]) {
    model_encounter m;
    reference_random rr(random_state);
    const u8 r1 = rr.next(), r2 = rr.next(), r3 = rr.next(), r4 = rr.next();
    // The start lies 10 to 17 cells from the party's cell (26, 12) in each direction. That puts k0
    // in 9 to 16 or 36 to 43, and the first row in -5 to 2 or 22 to 29. With r1 = 3 and r2 odd, k0
    // is 26 - 13 = 13.
    const int k0 = 26 + ((r2 & 1) == 0 ? 1 : -1) * (10 + (r1 & 7));
    int k = k0;
    int r = 12 + ((r4 & 1) == 0 ? 1 : -1) * (10 + (r3 & 7));
    int counter = 0;
    for (model_foe& f : m.foes) {
        // A slot that stays empty costs this one draw. A slot that is made goes on to draw its
        // weapon, body, dexterity, seven skills, armour and armour points, in that order.
        if ((rr.next() & 1) == 0) continue;
        f.made = true;
        int sum = 0;
        for (int i = 0; i < 7; ++i) sum += rr.next() & 3;
        f.weapon = weapon_by_sum[sum];
        f.body = rr.two_dice();
        f.dexterity = rr.two_dice();
        for (int& s : f.skill) s = rr.next() & 3;
        f.armor = rr.next() & 3;
        const int first = rr.two_dice();
        f.armor_points = first + rr.two_dice();
    }
    for (int w = 0; w < 4; ++w) {
        // The draw stands before the test of party_walker on purpose: a slot without a party
        // walker still uses up one draw. With the operands swapped, the later slots would read the
        // wrong bytes.
        if ((rr.next() & 1) == 0 || !party_walker[w]) continue;
        m.walker_model[w] = rr.next() % 3;
    }
    // Taken before the placement, which draws nothing. The next byte from this state is therefore
    // the first one used after the encounter has been made.
    m.after = rr.state();

    // Walks rows of 17 cells, k0 to k0 + 16. The 17th call goes back to k0 one row down. The
    // search cell and the counter are shared by all units, so each search continues where the last
    // one stopped.
    auto next_cell = [&] {
        if (++counter > 16) {
            counter = 0;
            k = k0;
            ++r;
        } else {
            ++k;
        }
    };
    auto place = [&](int unit, bool walker) {
        // The limit of 200 rows only bounds the loop. Long before that the tile index passes 576,
        // where model_cell answers 2 and the search ends.
        for (int rows = r; r < rows + 200;) {
            const int c = model_cell(k, r, walker);
            if (c == 0) {
                next_cell();
                continue;
            }
            // Answer 2 also ends the search, but leaves the unit unplaced. The position is counted
            // from the party's cell: with party_x 0x0B40, which is 1472, and k = 40, the unit
            // stands at 1486, which is 0x0B4E.
            if (c == 1) {
                m.placed[unit] = true;
                m.x[unit] = pos_x(lin_x(party_x) + k - 26);
                m.y[unit] = pos_y(lin_y(party_y) + r - 12);
            }
            return;
        }
    };
    for (int f = 0; f < 8; ++f) {
        if (!m.foes[f].made) continue;
        place(16 + f, false);
        m.foes_placed += m.placed[16 + f] ? 1 : 0;
        // Leaves the cell just taken, so that the next foe does not land on it. The model keeps no
        // list of occupied cells.
        next_cell();
    }
    // One more step separates the last man from the first walker. It is taken even when no foe was
    // made.
    next_cell();
    for (int w = 0; w < 4; ++w) {
        if (m.walker_model[w] < 0) continue;
        place(12 + w, true);
        m.walkers_placed += m.placed[12 + w] ? 1 : 0;
        // Walkers advance three cells at a time and start a new row once the counter passes 8. The
        // counter is carried over from the men: if it stands at 7, the first walker already brings
        // it to 10 and sends the next one to k0 in the row below.
        counter += 3;
        if (counter > 8) {
            counter = 0;
            k = k0;
            ++r;
        } else {
            k += 3;
        }
    }
    return m;
}

// Moves the generator on from its present state until the model's encounter suits the test.
template <typename Pred>
bool find_encounter_state(const bool party_walker[4], Pred wanted) {
    // On success random_state is left at the state that suits, so the game's own generation must
    // follow before anything else draws. On failure one byte is drawn and the model is asked
    // again, up to 20000 times.
    for (int i = 0; i < 20000; ++i) {
        if (wanted(model_generate(party_walker))) return true;
        random_byte();
    }
    return false;
}

// Indexed by the model number, which the encounter draws as a byte modulo 3.
const char* const model_names[3] = {"VARKEN", "DRIK", "HALBARD"};

TEST_F(BattleTest, EncounterFromAKnownGeneratorState) {
    go_to(0x0B40, 0xC040);  // open land west of the home town
    make_member(0, 0, 8);
    make_member(1, 1, 0);
    make_member(2, 2, 2);
    make_walker(0, model_drik, 1);
    make_walker(2, model_varken, 2);
    // Must agree with the party walkers made above, slots 0 and 2. It decides which enemy slots
    // draw a model, and so every byte drawn after them.
    const bool party_walker[4] = {true, false, true, false};
    ASSERT_TRUE(find_encounter_state(party_walker, [](const model_encounter& m) {
        return m.foes_placed >= 2 && m.walkers_placed >= 1;
    }));
    // Worked out before the real call, because generate_encounter moves random_state on and the
    // model starts from it.
    const model_encounter expected = model_generate(party_walker);

    generate_encounter();

    for (int f = 0; f < 8; ++f) {
        const character& foe = game_state.foes[f];
        const int unit = 16 + f;
        SCOPED_TRACE("foe " + std::to_string(f));
        // A foe that was made but found no place must look like one never made: no name, not
        // present and no position.
        if (!expected.foes[f].made || !expected.placed[unit]) {
            EXPECT_EQ(static_cast<u8>(foe.name), 0xFF);
            EXPECT_EQ(battle_units[unit].present, 0);
            EXPECT_FALSE(unit_has_position(unit));
            continue;
        }
        const model_foe& m = expected.foes[f];
        EXPECT_EQ(foe.name, 1);
        EXPECT_EQ(foe.seat, 8);
        EXPECT_EQ(foe.weapon, m.weapon);
        EXPECT_EQ(foe.body, m.body);
        EXPECT_EQ(foe.health, m.body * 10);
        EXPECT_EQ(foe.dexterity, m.dexterity);
        for (int s = 0; s < 7; ++s) EXPECT_EQ(foe.skill[s], m.skill[s]);
        EXPECT_EQ(foe.armor, m.armor);
        EXPECT_EQ(foe.armor_points, m.armor_points);
        EXPECT_EQ(battle_units[unit].present, 1);
        EXPECT_EQ(battle_units[unit].x, expected.x[unit]);
        EXPECT_EQ(battle_units[unit].y, expected.y[unit]);
        EXPECT_EQ(battle_units[unit].anim_frame, 16);
    }
    for (int w = 0; w < 4; ++w) {
        const int unit = 12 + w;
        const walker& rec = game_state.walkers[4 + w];
        SCOPED_TRACE("enemy walker " + std::to_string(w));
        if (expected.walker_model[w] < 0 || !expected.placed[unit]) {
            EXPECT_EQ(rec.name[0], 0xFF);
            EXPECT_EQ(battle_units[unit].present, 0);
            continue;
        }
        const int m = expected.walker_model[w];
        // Only as many letters as the expected name has are compared, so whatever follows them in
        // the record does not matter.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.name), std::strlen(model_names[m])),
                  model_names[m]);
        EXPECT_EQ(battle_units[unit].sprite_set, m != 0 ? 146 : 0);
        EXPECT_EQ(battle_units[unit].present, 1);
        EXPECT_EQ(battle_units[unit].x, expected.x[unit]);
        EXPECT_EQ(battle_units[unit].y, expected.y[unit]);
        EXPECT_EQ(battle_units[unit].anim_frame, 0);
    }
    // Exactly the draws of the rules were taken.
    EXPECT_EQ(random_state.a, expected.after.a);
    EXPECT_EQ(random_state.b, expected.after.b);
    EXPECT_EQ(random_state.c, expected.after.c);
}

TEST_F(BattleTest, NoEnemyWalkerWithoutAPartyWalker) {
    go_to(0x0B40, 0xC040);
    make_member(0, 0, 8);
    make_member(1, 1, 8);
    int foes = 0;
    // Sixty encounters in a row from a moving generator. The sum of foes is checked afterwards, so
    // that the absence of walkers cannot come merely from encounters that brought nobody.
    for (int i = 0; i < 60; ++i) {
        generate_encounter();
        for (int w = 4; w < 8; ++w) EXPECT_EQ(game_state.walkers[w].name[0], 0xFF) << i;
        for (int u = 12; u < 16; ++u) EXPECT_EQ(battle_units[u].present, 0) << i;
        for (const character& f : game_state.foes) foes += static_cast<u8>(f.name) != 0xFF;
    }
    EXPECT_GT(foes, 0);
    // With a party walker the same draws bring enemy walkers.
    make_walker(0, model_varken, 1);
    // Member 1 was made on foot. The pilot number in the walker and the seat in the member's
    // record have to name each other before the walker counts as manned.
    game_state.party[1].seat = 0;
    int walkers = 0;
    for (int i = 0; i < 60; ++i) {
        generate_encounter();
        for (int w = 4; w < 8; ++w) walkers += game_state.walkers[w].name[0] != 0xFF;
        // Only slot 4 faces the party's walker 0.
        for (int w = 5; w < 8; ++w) EXPECT_EQ(game_state.walkers[w].name[0], 0xFF) << i;
    }
    EXPECT_GT(walkers, 0);
}

void random_encounter();

TEST_F(BattleTest, AWalkerWithoutAPilotStaysOutAsIfParked) {
    // After the arena break-out every walker has neither pilot nor rider and everybody walks.
    go_to(0x0B40, 0xC040);
    make_member(0, 0, 8);
    make_member(1, 1, 8);
    make_walker(0, model_varken, 0xFF);
    // A state from which the encounter brings nobody when walker 0 does not count, but would
    // roll an enemy walker for its slot if it did.
    const bool counted[4] = {true, false, false, false};
    const bool parked[4] = {false, false, false, false};
    ASSERT_TRUE(find_encounter_state(parked, [&counted](const model_encounter& m) {
        for (const model_foe& f : m.foes) {
            if (f.made) return false;
        }
        return model_generate(counted).walker_model[0] >= 0;
    }));
    const model_encounter expected = model_generate(parked);
    ::testing::internal::CaptureStderr();
    scripted_run run({});
    EXPECT_EQ(run.run(random_encounter), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "ordinary play prints nothing";
    EXPECT_EQ(game_state.walkers[4].name[0], 0xFF) << "no enemy walker for an unmanned one";
    EXPECT_FALSE(unit_has_position(0));
    EXPECT_EQ(battle_turns, 0);
    EXPECT_EQ(random_state.a, expected.after.a);
    EXPECT_EQ(random_state.b, expected.after.b);
    EXPECT_EQ(random_state.c, expected.after.c);
    EXPECT_EQ(game_state.walkers[0].name[0], 'V') << "the walker itself stays the party's";
}

// ---------------------------------------------------------------------------------------------
// The set-up around the party.

void random_encounter() {
    // The recovery runner takes a function without arguments, so the kind of battle is fixed here.
    run_battle(battle_random_encounter);
}

// Men on foot get their places in the order they are met, not by party slot. With the party at
// cell (1, 1) the first four men take (1, 1), (1, 0), (1, 2) and (2, 1), whether they are units 4,
// 5, 6, 7 or units 4, 6, 7, 9. Walkers work the same way: walker 1 takes the first walker place
// when walker 0 is absent.
TEST_F(BattleTest, PartyPlacedAroundItsPosition) {
    struct member {
        int slot;
        s8 seat;
    };
    struct expected_unit {
        int unit;
        u16 x, y;
    };
    struct {
        const char* what;
        std::vector<member> members;
        std::vector<int> walkers;  // walker slots with their pilot's party slot
        // Runs parallel to the list of walkers: entry i is the pilot of the walker in entry i. The
        // member named there needs that walker as his seat.
        std::vector<int> pilots;
        std::vector<expected_unit> units;
    } cases[] = {
        {"four men and four walkers",
         {{0, 8}, {1, 0}, {2, 8}, {3, 8}, {4, 1}, {5, 8}, {6, 2}, {7, 3}},
         {0, 1, 2, 3},
         {1, 4, 6, 7},
         {{4, 0x0C01, 0xC001},
          {6, 0x0C01, 0xC000},
          {7, 0x0C01, 0xC002},
          {9, 0x0C02, 0xC001},
          // (0, -2) carries into the sector row above; (-3, 1) into the column to the left.
          {0, 0x0C01, 0xB07F},
          {1, 0x0C01, 0xC005},
          {2, 0x0C04, 0xC002},
          {3, 0x0B7E, 0xC002}}},
        {"eight men",
         {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {6, 8}, {7, 8}},
         {},
         {},
         {{4, 0x0C01, 0xC001},
          {5, 0x0C01, 0xC000},
          {6, 0x0C01, 0xC002},
          {7, 0x0C02, 0xC001},
          {8, 0x0C00, 0xC001},
          {9, 0x0C02, 0xC000},
          {10, 0x0C00, 0xC002},
          {11, 0x0C02, 0xC002}}},
        {"walkers 1 and 3 only",
         {{0, 1}, {2, 3}},
         {1, 3},
         {0, 2},
         {{1, 0x0C01, 0xB07F}, {3, 0x0C01, 0xC005}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        empty_records();
        reset_battle_state();
        // Comes after the reset and before the search for a state, which depends on the party's
        // position and the terrain around it.
        go_to(0x0C01, 0xC001);
        for (const member& m : c.members) make_member(m.slot, m.slot, m.seat);
        bool party_walker[4] = {};
        for (std::size_t i = 0; i < c.walkers.size(); ++i) {
            make_walker(c.walkers[i], model_varken, c.pilots[i]);
            party_walker[c.walkers[i]] = true;
        }
        // A generator state whose encounter brings nobody: no battle follows the set-up.
        ASSERT_TRUE(find_encounter_state(party_walker, [](const model_encounter& m) {
            for (const model_foe& f : m.foes) {
                if (f.made) return false;
            }
            for (int w : m.walker_model) {
                if (w >= 0) return false;
            }
            return true;
        }));
        // The script is empty because no question is expected. The set-up itself is still carried
        // out, which is what the checks below look at.
        scripted_run run({});
        EXPECT_EQ(run.run(random_encounter), 0);
        bool listed[12] = {};
        for (const expected_unit& e : c.units) {
            listed[e.unit] = true;
            EXPECT_EQ(battle_units[e.unit].x, e.x) << "unit " << e.unit;
            EXPECT_EQ(battle_units[e.unit].y, e.y) << "unit " << e.unit;
        }
        // Units 0 to 3 are the party's walkers and 4 to 11 its men, unit 4 + slot. Those not named
        // in the case must have no position at all.
        for (int u = 0; u < 12; ++u) {
            if (!listed[u]) {
                EXPECT_FALSE(unit_has_position(u)) << "unit " << u;
            }
        }
        EXPECT_EQ(party_x, 0x0C01);
        EXPECT_EQ(party_y, 0xC001);
        EXPECT_EQ(battle_turns, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// The encounter's texts and the evasion.

struct encounter_outcome {
    // Stays false when no state tried led to the question. The callers assert it first, since the
    // other fields are then empty or left over from no battle at all.
    bool asked = false;
    std::string force;  // window 4 when the question is asked
    std::string after;  // window 3 after the answer
    std::string back;   // the message window before the party returns
    bool options = false;
};

// Runs a random encounter answered with No; tries states from the present one on until one
// brings a battle that asks, among those the model says evade (or not).
encounter_outcome encounter_answered_no(const bool party_walker[4], bool evade, int& men) {
    encounter_outcome out;
    for (int attempt = 0; attempt < 40 && !out.asked; ++attempt) {
        if (!find_encounter_state(party_walker, [evade](const model_encounter& m) {
                // The answer No is decided by the first byte after the encounter's own draws: any
                // of the low two bits set means the party gets away. That is three values in four,
                // and starting from m.after lets the test choose the outcome beforehand.
                reference_random rr(m.after);
                return m.foes_placed > 0 && ((rr.next() & 3) != 0) == evade;
            })) {
            break;
        }
        // Counted before the run, because the run moves random_state and the model could no longer
        // reproduce the same encounter.
        men = model_generate(party_walker).foes_placed;
        const random_generator_state chosen = random_state;
        std::vector<script_step> steps = {
            {when_shown(3, "Engage in combat?"),
             [&out] {
                 out.asked = true;
                 out.force = window_words(4);
                 inject_char('n');
             }},
        };
        if (evade) {
            steps.push_back({when_shown(3, "Press a key."), [&out] {
                                 out.after = window_words(3);
                                 inject_char(' ');
                             }});
            steps.push_back({when_shown(7, "You return"), [&out] {
                                 out.back = window_words(7);
                                 inject_char(' ');
                             }});
        } else {
            steps.push_back({when_shown(3, "Press a key."), [&out] {
                                 out.after = window_words(3);
                                 inject_char(' ');
                             }});
            // The computer's offer to fight only follows when the evasion fails. Seeing it proves
            // that the battle went on, and the quit then ends the run.
            steps.push_back({when_shown(3, "fight for you?"), [&out] {
                                 out.options = true;
                                 inject_quit();
                             }});
        }
        scripted_run run(steps);
        run.run(random_encounter);
        if (!out.asked) {
            // Out of reach from this state: on to the next suitable one.
            random_state = chosen;
            // Without this step the search would find the same state again at once, and all the
            // remaining attempts would repeat it.
            random_byte();
        }
    }
    return out;
}

TEST_F(BattleTest, OnlyMenAttackAndNoEvadesThreeTimesInFour) {
    go_to(0x0B40, 0xC040);
    make_member(0, 0, 8);
    make_member(1, 1, 8);
    const bool party_walker[4] = {};
    // A fixed state makes the search take the same path on each run, so the number of men is the
    // same too.
    random_state = {4, 3, 2};
    int men = 0;
    const encounter_outcome out = encounter_answered_no(party_walker, true, men);
    ASSERT_TRUE(out.asked);
    // No walker line: straight to the humans.
    EXPECT_EQ(out.force,
              "Attacking force: " + std::to_string(men) + (men == 1 ? " human." : " humans."));
    EXPECT_EQ(out.after, "You have eluded your enemies! Press a key.");
    EXPECT_EQ(out.back, "You return to where you were before combat took place.");
    EXPECT_EQ(battle_turns, 0);
    EXPECT_EQ(party_x, 0x0B40);
    EXPECT_EQ(party_y, 0xC040);
    // The town's figures have their places back.
    for (int k = 0; k < 8; ++k) {
        // Units 16 to 23 serve both the town's figures and the enemy men. After the encounter they
        // must again hold the positions kept in the pedestrian records.
        EXPECT_EQ(battle_units[16 + k].x, game_state.pedestrians(k).x);
        EXPECT_EQ(battle_units[16 + k].anim_frame, 16);
    }
}

// Here the states searched for have both low bits of the evasion byte clear, the one case in four
// in which No does not help.
TEST_F(BattleTest, NoThatDoesNotEvadeLeadsIntoTheBattle) {
    go_to(0x0B40, 0xC040);
    make_member(0, 0, 8);
    const bool party_walker[4] = {};
    random_state = {4, 3, 2};
    int men = 0;
    const encounter_outcome out = encounter_answered_no(party_walker, false, men);
    ASSERT_TRUE(out.asked);
    EXPECT_EQ(out.after, "You did not evade them! Press a key.");
    EXPECT_TRUE(out.options);
}

TEST_F(BattleTest, WalkersAreCountedBeforeTheHumans) {
    go_to(0x0B40, 0xC040);
    make_member(0, 0, 0);
    make_member(1, 1, 1);
    make_walker(0, model_varken, 0);
    make_walker(1, model_drik, 1);
    const bool party_walker[4] = {true, true, false, false};
    random_state = {4, 3, 2};
    std::string force;
    for (int attempt = 0; attempt < 40 && force.empty(); ++attempt) {
        // Two walkers and one man check the plural and the singular in a single sentence.
        ASSERT_TRUE(find_encounter_state(party_walker, [](const model_encounter& m) {
            return m.walkers_placed == 2 && m.foes_placed == 1;
        }));
        const random_generator_state chosen = random_state;
        scripted_run run({{when_shown(3, "Engage in combat?"), [&force] {
                               force = window_words(4);
                               inject_quit();
                           }}});
        run.run(random_encounter);
        // Goes back to the state tried and one byte on, since the run has drawn an unknown number
        // of bytes. When the text was caught, the loop ends anyway.
        random_state = chosen;
        random_byte();
    }
    EXPECT_EQ(force, "Attacking force: 2 'Golms and 1 human.");
}

// ---------------------------------------------------------------------------------------------
// Fleeing.

void training_mission();

s16 battle_kind_to_run = 0;
// Entries take no arguments, so flee_text leaves the kind in a variable for this one to pick up.
void run_chosen_kind() {
    run_battle(battle_kind_to_run);
}

// The texts after choosing Flee in the first turn's orders menu.
std::string flee_text(s16 kind) {
    battle_kind_to_run = kind;
    std::string text;
    std::vector<script_step> steps;
    // The script runs strictly in order, so a step waiting for a text that never appears would
    // block all later ones. The steps for the opening message and the computer's offer are
    // therefore added only when the settings call for them.
    if (special_battle != 0) {
        steps.push_back({when_shown(7, "unlike any"), key(' ')});
    }
    if (no_computer_help == 0) steps.push_back({when_shown(3, "fight for you?"), key('n')});
    steps.push_back({when_shown(3, "Combat messages:"), key('\r')});
    steps.push_back({when_shown(3, "combat graphics:"), key('n')});
    // The cursor does not start on Flee: one step up reaches it, and Return chooses it.
    steps.push_back({when_shown(3, "Flee Begin Fight"), [] {
                         inject_key(SDLK_UP, SDL_SCANCODE_UP);
                         inject_char('\r');
                     }});
    steps.push_back({when_shown(3, "Press a key."), [&text] {
                         text = window_words(3);
                         inject_quit();
                     }});
    scripted_run run(steps);
    run.run(run_chosen_kind);
    return text;
}

TEST_F(BattleTest, TheFirstOrdersMenuHighlightsBeginFight) {
    // The combat-messages menu before it leaves the shared menu record's first line at 1: the
    // orders menu's bar still stands on Begin Fight, which Enter chooses, and reaches Walk.
    go_to(0x0B40, 0xC040);
    make_member(0, 0, 0);
    make_walker(0, model_drik, 0);
    // One enemy walker far to the east keeps the battle going.
    place_enemies_like_a_mission(1, model_varken, 0, 0x0B78, 0xC040, false);
    no_computer_help = 1;
    combat_messages = 0;
    const auto bar = [] { return highlighted_row_text(1, 13, 11, 11); };
    std::vector<std::string> bars;
    u16 turn_of_second_menu = 0;
    test_script script({
        {when_shown(3, "Combat messages:"), key('\r')},
        {when_shown(3, "combat graphics:"), key('n')},
        {when_shown(3, "Begin Fight"),
         [&] {
             bars.push_back(bar());
             inject_key(SDLK_DOWN, SDL_SCANCODE_DOWN);
         }},
        {always(),
         [&] {
             bars.push_back(bar());
             inject_key(SDLK_UP, SDL_SCANCODE_UP);
         }},
        {always(),
         [&] {
             bars.push_back(bar());
             inject_char('\r');
         }},
        // Begin Fight: the fight phase runs and the next turn's orders follow.
        {[] { return battle_turns == 2 && shows(3, "Begin Fight"); },
         [&] {
             turn_of_second_menu = battle_turns;
             bars.push_back(bar());
             inject_quit();
         }},
    });
    guarded_run::run(training_mission, script);
    EXPECT_EQ(script.done(), 6u);
    EXPECT_EQ(bars,
              (std::vector<std::string>{"Begin Fight", "Walk", "Begin Fight", "Begin Fight"}));
    EXPECT_EQ(turn_of_second_menu, 2);
}

TEST_F(BattleTest, NoEscapeFromTheArenaAndMissionFights) {
    ASSERT_TRUE(battlefield_is_real()) << "the orders menu is still a stand-in";
    for (const s16 kind : {battle_arena, battle_mission_fight}) {
        // States whose flee draw would let other kinds escape as well as one that would not.
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " state " + std::to_string(s));
            empty_records();
            reset_battle_state();
            combat_messages = 0;
            go_to(0x0B40, 0xC040);
            make_member(0, 0, 8);
            place_enemies_like_a_mission(0, 0, 2, 0x0B60, 0xC058, true);
            random_state = {static_cast<u8>(4 + s), 3, 2};
            EXPECT_EQ(flee_text(kind),
                      "You do not escape! The enemies engage in combat. Press a key.");
        }
    }
}

TEST_F(BattleTest, TheStrangeWalkersCannotBeFledInsideTheSquare) {
    ASSERT_TRUE(battlefield_is_real()) << "the orders menu is still a stand-in";
    go_to(0x0C40, 0xC058);  // linear (1600, 1624): inside the square
    make_member(0, 0, 0);
    make_walker(0, model_drik, 0);
    special_battle = 1;
    no_computer_help = 1;
    combat_messages = 0;
    place_enemies_like_a_mission(4, model_mordax, 0, 0x0C50, 0xC068, false);
    EXPECT_EQ(flee_text(battle_training_mission), "You cannot escape these Mordaxes! Press a key.");
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// The traitor.

std::string single_spaced(const std::string& text) {
    // Shrinks each run of blanks to one, so a difference in spacing alone does not fail the
    // comparison of texts. A single blank at the start is kept.
    std::string out;
    for (const char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

void training_mission() {
    run_battle(battle_training_mission);
}

// Each case sets where the traitor sits and who shares his walker, then checks the scene's text
// and what is left in the records. Icon 0x81 is logged in the two cases that lose the walker, 126
// in the other three.
TEST_F(BattleTest, TheTraitorScenes) {
    // Quil (name 5) in party slot 3 is the traitor; Tomlin (name 2) in slot 2 is the other man of
    // his walker, with Piloting 3 or 0.
    struct {
        const char* what;
        s8 quil_seat;  // 8 on foot, 1 in walker 1
        bool quil_pilots;
        int other;  // -1 none, else Tomlin's Piloting
        const char* text;
        bool walker_lost;
        bool tomlin_pilots;
        bool tomlin_on_foot;
        u8 mark;  // the icon logged, 0 none
    } cases[] = {
        {"on foot", 8, false, -1,
         "You watched Quil carefully, and saw that the Voskies didn't shoot at him at all. Under "
         "Mace's interrogation, which involved fists, it turns out that he was a Voskar double "
         "agent! You put an end to that situation, to say the least.",
         false, false, false, 126},
        {"pilot alone", 1, true, -1,
         "Quil tried to turn and fire on you! He's a Voskar double agent! You were able to stop "
         "him, but it involved destroying the Golm he was piloting also.",
         true, false, false, 0x81},
        {"pilot with a rider who pilots", 1, true, 3,
         "Quil tried to turn and fire on you! He's a Voskar double agent! Tomlin was able to "
         "overcome him and throw him out the cockpit. Then he took command of the Golm, but in "
         "the process he must have jolted the controls, because the Golm stepped on the "
         "doublecrosser.",
         false, true, false, 126},
        {"pilot with a rider who does not", 1, true, 0,
         "Quil tried to turn and fire on you! He's a Voskar double agent! Tomlin was able to stop "
         "him, but in the process he destroyed the Golm's cockpit. He was able to eject in time, "
         "but the doublecrossing pilot didn't.",
         true, false, true, 0x81},
        {"rider", 1, false, 3,
         "Quil knew you were suspicious of him, and he tried to sabotage the Golm he was riding "
         "in. He was a Voskar double agent! Tomlin was able to overcome him, and threw the "
         "doublecrosser out the cockpit. Then he \"accidentally\" stepped on him, to rid you of "
         "the problem.",
         false, false, false, 126},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        empty_records();
        reset_battle_state();
        // The first mark of each case must land in slot 0, where the check at the end reads it.
        game_state.map_change_next = 0;
        go_to(0x0B40, 0xC040);
        make_member(0, 0, 0);
        make_walker(0, model_drik, 0);
        make_member(3, 5, c.quil_seat);
        if (c.quil_seat == 1) {
            // Walker 1 with Quil and, when given, Tomlin.
            const int pilot = c.quil_pilots ? 3 : 2;
            // When Quil pilots, Tomlin rides or the seat is empty, 0xFF. When Quil rides, Tomlin
            // in slot 2 is the pilot.
            const int rider = c.quil_pilots ? (c.other >= 0 ? 2 : 0xFF) : 3;
            make_walker(1, model_halbard, pilot, rider);
            if (c.other >= 0) {
                make_member(2, 2, 1);
                // Has to follow make_member, which sets all the skills to 2.
                game_state.party[2].skill[4] = static_cast<s8>(c.other);
            }
        }
        game_state.flags[flag_traitor_active] = 1;
        game_state.flags[flag_traitor_slot] = 3;
        traitor_unmasked = 1;
        // One enemy walker far to the east keeps the battle going.
        place_enemies_like_a_mission(1, model_varken, 0, 0x0B78, 0xC040, false);
        // Suppresses the computer's offer to fight, for which the script below has no step.
        no_computer_help = 1;
        combat_messages = 0;
        std::string text;
        u16 walker_unit_x = 0, walker_unit_y = 0;
        scripted_run run({
            {when_shown(3, "Combat messages:"), key('\r')},
            {when_shown(3, "combat graphics:"), key('n')},
            {when_shown(3, "Begin Fight"),
             [&] {
                 // Noted before the scene, because a lost walker gives up its position. The man
                 // who ejects must stand exactly where the walker was.
                 walker_unit_x = battle_units[1].x;
                 walker_unit_y = battle_units[1].y;
                 inject_char('\r');
             }},
            // The key after the scene's pause, which flushes what came before.
            {when_shown(6, "double agent!"),
             [&] {
                 text = window_words(6);
                 inject_char(' ');
             },
             60},
            {[] { return game_state.flags[flag_traitor_active] == 0; }, quit()},
        });
        run.run(training_mission);
        // All five steps must have run, the last being the quit once the traitor's flag is
        // cleared. Otherwise the checks below would read a scene that had not finished.
        ASSERT_EQ(run.done(), 5u);
        EXPECT_EQ(text, single_spaced(c.text));
        EXPECT_EQ(static_cast<u8>(game_state.party[3].name), 0xFF) << "the traitor is gone";
        EXPECT_EQ(game_state.flags[flag_traitor_active], 0);
        EXPECT_EQ(game_state.flags[flag_encounter_mask], 127);
        EXPECT_EQ(battle_units[7].present, 0);
        if (c.quil_seat == 1) {
            EXPECT_EQ(game_state.walkers[1].name[0] == 0xFF, c.walker_lost);
            EXPECT_EQ(battle_units[1].destroyed, 0) << "a lost walker is not destroyed by foes";
            if (c.walker_lost) {
                EXPECT_FALSE(unit_has_position(1));
            }
            if (c.tomlin_pilots) {
                EXPECT_EQ(game_state.walkers[1].pilot, 2);
                EXPECT_EQ(game_state.walkers[1].rider, 0xFF);
            }
            if (c.tomlin_on_foot) {
                EXPECT_EQ(game_state.party[2].seat, 8);
                EXPECT_EQ(battle_units[6].present, 1);
                // Unit 6 is the man on foot from party slot 2, 4 + 2.
                EXPECT_EQ(battle_units[6].x, walker_unit_x);
                EXPECT_EQ(battle_units[6].y, walker_unit_y);
            }
            if (!c.quil_pilots) {
                EXPECT_EQ(game_state.walkers[1].rider, 0xFF);
            }
        }
        // Stops the case if nothing was logged. Slot 0 could still hold the icon of the case
        // before, which would pass for a new one.
        ASSERT_GE(game_state.map_change_next, 1);
        EXPECT_EQ(game_state.map_change_log.icon[0], c.mark);
    }
}

TEST_F(BattleTest, ATraitorWhoFallsBeforeHisSceneLeavesThePartyWithoutIt) {
    // Quil (slot 3, on foot) is the traitor and has been unmasked; he falls before the fight
    // phase's end (as a man squashed under an enemy walker does: his slot emptied, his unit
    // gone). No scene, but the traitor is out of the party's bookkeeping.
    for (const bool unmasked : {true, false}) {
        SCOPED_TRACE(unmasked ? "unmasked" : "not unmasked");
        empty_records();
        reset_battle_state();
        go_to(0x0B40, 0xC040);
        make_member(0, 0, 0);
        make_walker(0, model_drik, 0);
        make_member(3, 5, 8);
        game_state.flags[flag_traitor_active] = 1;
        game_state.flags[flag_traitor_slot] = 3;
        game_state.flags[flag_encounter_mask] = 31;
        traitor_unmasked = unmasked ? 1 : 0;
        place_enemies_like_a_mission(1, model_varken, 0, 0x0B78, 0xC040, false);
        no_computer_help = 1;
        combat_messages = 0;
        bool scene = false;
        test_script script({
            {when_shown(3, "Combat messages:"), key('\r')},
            {when_shown(3, "combat graphics:"), key('n')},
            {when_shown(3, "Begin Fight"),
             [] {
                 game_state.party[3].name = static_cast<s8>(0xFF);
                 battle_units[7].present = 0;
                 clear_unit_position(7);
                 inject_char('\r');
             }},
            {[&] {
                 scene = scene || shows(6, "double agent");
                 return battle_turns == 2 && shows(3, "Begin Fight");
             },
             quit()},
        });
        guarded_run::run(training_mission, script);
        EXPECT_EQ(script.done(), 4u);
        EXPECT_FALSE(scene);
        EXPECT_EQ(game_state.flags[flag_traitor_active], 0);
        EXPECT_EQ(game_state.flags[flag_encounter_mask], 127);
    }
}

// ---------------------------------------------------------------------------------------------
// Damaged records from a loaded save.

TEST_F(BattleTest, DamagedRecordsAreMendedWithOneLineEach) {
    // Each record below gets one kind of damage, and the rest stays valid, so that every line
    // reported can be traced to its cause. Seats 0 to 3 are walkers and 8 is on foot, which leaves
    // 6 without a meaning.
    go_to(0x0C01, 0xC001);
    make_member(0, 0, 8);
    make_member(1, 1, 6);  // no such seat
    make_member(2, 2, 8);
    game_state.party[2].weapon = 77;  // no such weapon
    make_member(3, 3, 8);
    game_state.party[3].armor = 9;     // no such armour
    game_state.party[0].health = 120;  // above body x 10
    make_member(4, 4, 0);
    make_walker(0, model_varken, 200);  // no such pilot
    make_member(5, 5, 1);
    make_walker(1, model_drik, 5, 40);  // no such rider
    // The slots are cleared first so that exactly twelve are filled. Ten is the limit: slots 0 to
    // 9 stay, while 10 and 11 are emptied with a line each.
    std::memset(game_state.walkers[1].slots, 0, sizeof game_state.walkers[1].slots);
    for (int i = 0; i < 12; ++i) game_state.walkers[1].slots[i] = 16;  // twelve weapons
    game_state.flags[flag_traitor_active] = 1;
    game_state.flags[flag_traitor_slot] = 12;  // no such party slot
    // Walker 0 is counted although the mending leaves it unmanned. The state found suits either
    // way: an enemy slot refused by its first draw takes no second one, so the bytes are the same
    // with or without that walker.
    const bool party_walker[4] = {true, true, false, false};
    ASSERT_TRUE(find_encounter_state(party_walker, [](const model_encounter& m) {
        for (const model_foe& f : m.foes) {
            if (f.made) return false;
        }
        for (int w : m.walker_model) {
            if (w >= 0) return false;
        }
        return true;
    }));
    ::testing::internal::CaptureStderr();
    scripted_run run({});
    EXPECT_EQ(run.run(random_encounter), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    int lines = 0;
    // Each report ends with a line break, so counting the breaks counts the reports.
    for (const char ch : err) lines += ch == '\n';
    // Pilot, rider, two weapons too many, health, seat, weapon, armour, the seat in the walker
    // without a pilot, the traitor's slot.
    EXPECT_EQ(lines, 10) << err;
    EXPECT_EQ(game_state.party[1].seat, 8);
    EXPECT_EQ(game_state.party[2].weapon, 0);
    EXPECT_EQ(game_state.party[3].armor, 0);
    EXPECT_EQ(game_state.party[0].health, 100);
    // Only the rider is dropped. The pilot, member 5, is valid, so this walker keeps its place in
    // the battle.
    EXPECT_EQ(game_state.walkers[1].rider, 0xFF);
    EXPECT_EQ(game_state.walkers[1].slots[10], 0);
    EXPECT_EQ(game_state.walkers[1].slots[11], 0);
    EXPECT_EQ(game_state.walkers[1].slots[9], 16);
    EXPECT_EQ(game_state.flags[flag_traitor_active], 0);
    // The unmanned walker stays out; the man whose seat was damaged stands with the others.
    EXPECT_FALSE(unit_has_position(0));
    EXPECT_TRUE(unit_has_position(5));
    EXPECT_TRUE(unit_has_position(1));
    EXPECT_EQ(game_state.party[4].seat, 8);
    // Member 4 sat in the walker without a pilot. He is put on foot and so stands as unit 4 + 4.
    EXPECT_TRUE(unit_has_position(8));
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// The story battle's messages.

// The story battle's keys: past its first text, the combat options, Begin Fight, and `message` at
// each of the five messages that follow (each pauses 50 ticks and flushes the keyboard first).
std::vector<script_step> strange_walkers_keys(const std::function<void()>& message) {
    return {
        {when_shown(7, "unlike any"), key(' ')},
        {when_shown(3, "Combat messages:"), key('\r')},
        {when_shown(3, "combat graphics:"), key('n')},
        {when_shown(3, "Begin Fight"), key('\r')},
        {when_shown(7, "trying to actually kill"), message, 60},
        {when_shown(7, "Dragon symbol"), message, 60},
        {when_shown(7, "citadel has been destroyed"), message, 60},
        {when_shown(7, "raided Meridia"), message, 60},
        {when_shown(7, "southeast wall"), message, 60},
    };
}

TEST_F(BattleTest, TheStrangeWalkersBattleShowsItsFiveMessagesInOrder) {
    go_to(0x0C40, 0xC058);  // inside the square around the citadel
    make_member(0, 0, 0);
    make_walker(0, model_drik, 0);
    special_battle = 1;
    no_computer_help = 1;
    combat_messages = 0;
    town_map = 1;
    // The town's figures on their way home when the battle begins.
    for (int k = 0; k < 8; ++k) {
        battle_units[unit_enemy_on_foot + k].x = game_state.pedestrians(k).home_x;
        battle_units[unit_enemy_on_foot + k].y = game_state.pedestrians(k).home_y;
    }
    // Nobody to fight: the battle is over after its first turn and all five messages follow.
    place_enemies_like_a_mission(0, 0, 0, 0x0C50, 0xC068, false);
    std::vector<std::string> messages;
    u8 town_after_third = 0;
    auto message = [&] {
        messages.push_back(window_words(7));
        if (messages.size() == 4) town_after_third = town_map;
        inject_char(' ');
    };
    // Each message pauses 50 ticks and flushes the keyboard before its key is read.
    scripted_run run(strange_walkers_keys(message));
    EXPECT_EQ(run.run(training_mission), 0);
    EXPECT_EQ(run.done(), 9u);
    const std::vector<std::string> expected = {
        "They're trying to actually kill you! This is no training mission!",
        "Those are Voskar 'Golms! You can see the Dragon symbol on them!",
        "You look around and see the citadel has been destroyed!",
        "Voskarans must have raided Meridia and destroyed your army!",
        "They broke down the southeast wall!",
    };
    EXPECT_EQ(messages, expected);
    // After the third the home town is the one the war left: map 11 in the centre slot, with its
    // ruined tiles.
    EXPECT_EQ(town_after_third, 11);
    EXPECT_EQ(town_map, 11);
    EXPECT_EQ(loaded_tile_set, 1);
    EXPECT_EQ(battle_turns, 1);
    // Nobody walks about in the ruined town: its figures stay off the map after the battle.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(game_state.pedestrians(k).active, 0) << k;
        EXPECT_EQ(battle_units[unit_enemy_on_foot + k].x, 0) << k;
        EXPECT_EQ(battle_units[unit_enemy_on_foot + k].y, 0) << k;
    }
}

}  // namespace

namespace {

TEST_F(BattleTest, TheStrangeWalkersMessagesFollowAlsoWhenTheHeroHasFallen) {
    // The hero stands on foot with no health left beside a soldier who shoots at him: he falls in
    // the first fight phase, the battle is over, and the five messages still follow.
    go_to(0x0C40, 0xC058);  // inside the square around the citadel
    make_member(0, 0, 8);
    game_state.party[0].health = 0;
    make_member(1, 1, 0);
    make_walker(0, model_drik, 1);
    special_battle = 1;
    no_computer_help = 1;
    combat_messages = 0;
    town_map = 1;
    // The soldier of foe slot 0 stands at the base moved by (1, 2): one cell east of the hero.
    place_enemies_like_a_mission(0, 0, 1, 0x0C40, 0xC056, false);
    std::vector<std::string> messages;
    const auto message = [&] {
        messages.push_back(window_words(7));
        inject_char(' ');
    };
    test_script script(strange_walkers_keys(message));
    EXPECT_EQ(guarded_run::run(training_mission, script), 0);
    EXPECT_EQ(hero_alive, 0);
    EXPECT_EQ(battle_turns, 1);
    EXPECT_EQ(script.done(), 9u);
    EXPECT_EQ(messages.size(), 5u);
    EXPECT_EQ(town_map, 11);
}

// ---------------------------------------------------------------------------------------------
// A fight across a sector edge.

// The view composed afresh around (x, y), as a loaded game builds it: its tiles and origin tile.
struct composed_view {
    u8 terrain[24 * 24];
    u16 origin_tile;
};
composed_view compose_view_at(u16 x, u16 y) {
    party_x = x;
    party_y = y;
    build_sector_window();
    build_view_window(party_x, party_y);
    update_view_origin();
    composed_view v{};
    std::memcpy(v.terrain, view_terrain, sizeof v.terrain);
    v.origin_tile = view_origin_tile;
    return v;
}

// What the fight's view held at each shot.
std::vector<composed_view> views_at_shots;
std::vector<int> shooters;
void note_shot_view(int attacker, int, int, int) {
    composed_view v{};
    std::memcpy(v.terrain, view_terrain, sizeof v.terrain);
    v.origin_tile = view_origin_tile;
    views_at_shots.push_back(v);
    shooters.push_back(attacker);
}

TEST_F(BattleTest, TheFightSeesTheSectorItsUnitsStandIn) {
    // The hero stands on the open land west of the home town (sector 203); two of his men fight
    // in the town itself (sector 204). Unit 5 at tile (4, 8) of the town aims at a soldier at
    // tile (17, 8), behind the roofs of the house at tiles 5-16; unit 6 on the road (tile row 12)
    // aims at a soldier 6 cells east of him.
    const u16 hero_x = 0x0B70, hero_y = 0xC010;
    const u16 a_x = 0x0C08, a_y = 0xC010, t_x = 0x0C22, t_y = 0xC010;
    const u16 b_x = 0x0C3C, b_y = 0xC018, s_x = 0x0C42, s_y = 0xC018;
    const composed_view road = compose_view_at(b_x, b_y);
    compose_view_at(a_x, a_y);
    // In the town the house blocks the first man's sight; on the land 128 cells west, at the same
    // place in its sector, nothing does.
    blocking_terrain = 85;
    ASSERT_EQ(line_of_sight(5, 16, t_x, t_y), 0);
    compose_view_at(static_cast<u16>(a_x - 0x0100), a_y);
    ASSERT_EQ(line_of_sight(5, 16, static_cast<u16>(t_x - 0x0100), t_y), 1);
    compose_view_at(hero_x, hero_y);
    go_to(hero_x, hero_y);

    for (int u = 0; u < battle_unit_count; ++u) {
        battle_units[u] = battle_unit{};
        clear_unit_position(u);
        std::memset(battle_units[u].step_queue, step_end, sizeof battle_units[u].step_queue);
        std::memset(battle_units[u].waypoints, waypoint_end, sizeof battle_units[u].waypoints);
        std::memset(battle_units[u].targets, no_target, sizeof battle_units[u].targets);
        battle_units[u].facing = 255;
        battle_units[u].heading = 255;
    }
    make_member(0, 0, 8);
    make_member(1, 1, 8);
    make_member(2, 2, 8);
    for (int f = 0; f < 2; ++f) make_foot_soldier(f);
    const auto stand = [](int unit, u16 x, u16 y) {
        battle_units[unit].present = 1;
        battle_units[unit].x = x;
        battle_units[unit].y = y;
    };
    stand(4, hero_x, hero_y);
    stand(5, a_x, a_y);
    stand(6, b_x, b_y);
    stand(16, t_x, t_y);
    stand(17, s_x, s_y);
    battle_units[5].targets[0] = 16;
    battle_units[6].targets[0] = 17;

    views_at_shots.clear();
    shooters.clear();
    present_shot_hook = note_shot_view;
    combat_graphics = 1;
    combat_messages = 0;
    hero_alive = 1;
    fight_phase(1);
    present_shot_hook = nullptr;

    // Only the man on the road had sight; he shot from a view of his own sector.
    EXPECT_EQ(shooters, std::vector<int>{6});
    ASSERT_EQ(views_at_shots.size(), 1u);
    EXPECT_EQ(views_at_shots[0].origin_tile, road.origin_tile);
    EXPECT_EQ(std::memcmp(views_at_shots[0].terrain, road.terrain, sizeof road.terrain), 0);
    // The view is back on the hero, with the tiles of his sector.
    EXPECT_EQ(party_x, hero_x);
    EXPECT_EQ(party_y, hero_y);
    u8 after[24 * 24];
    std::memcpy(after, view_terrain, sizeof after);
    const composed_view around_hero = compose_view_at(hero_x, hero_y);
    EXPECT_EQ(std::memcmp(after, around_hero.terrain, sizeof after), 0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// A battle beside a place.

struct soldiers_now {
    u16 x[8], y[8];
    random_generator_state random;
    bool operator==(const soldiers_now& o) const {
        return std::memcmp(x, o.x, sizeof x) == 0 && std::memcmp(y, o.y, sizeof y) == 0 &&
               random.a == o.random.a && random.b == o.random.b && random.c == o.random.c;
    }
};
soldiers_now soldiers() {
    soldiers_now s{};
    for (int k = 0; k < 8; ++k) {
        s.x[k] = battle_units[unit_enemy_on_foot + k].x;
        s.y[k] = battle_units[unit_enemy_on_foot + k].y;
    }
    s.random = random_state;
    return s;
}

TEST_F(BattleTest, AViewStepThatLoadsAPlaceLeavesTheSoldiersAlone) {
    // Two sectors east of the home town (sector 206); the soldiers stand one sector east of it
    // (205), so scanning them steps the view there and brings the town into the window.
    go_to(0x0E40, 0xC040);
    ASSERT_LT(cell_buffer[3][0], 0x80) << "no place in the window yet";
    make_member(0, 0, 8);
    // The town's figures on their way home when the battle begins.
    for (int k = 0; k < 8; ++k) {
        battle_units[unit_enemy_on_foot + k].x = game_state.pedestrians(k).home_x;
        battle_units[unit_enemy_on_foot + k].y = game_state.pedestrians(k).home_y;
    }
    place_enemies_like_a_mission(0, 0, 2, 0x0D70, 0xC040, true);
    pedestrian kept[8];
    for (int k = 0; k < 8; ++k) kept[k] = game_state.pedestrians(k);
    no_computer_help = 1;
    combat_messages = 0;
    battle_turn_limit = 1;  // after the first fight phase the battle ends as if the party fled
    soldiers_now before{}, scanned{};
    bool town_in_window = false;
    test_script script({
        {when_shown(3, "Combat messages:"), key('\r')},
        {when_shown(3, "combat graphics:"), key('n')},
        {when_shown(3, "Begin Fight"),
         [&] {
             before = soldiers();
             inject_key(SDLK_UP, SDL_SCANCODE_UP);
             inject_key(SDLK_UP, SDL_SCANCODE_UP);
             inject_key(SDLK_UP, SDL_SCANCODE_UP);
             inject_char('\r');  // Scan Unit
         }},
        {when_shown(3, "Friends"),
         [] {
             inject_key(SDLK_DOWN, SDL_SCANCODE_DOWN);
             inject_char('\r');  // Enemies
         }},
        {when_shown(3, "Done"),
         [&] {
             scanned = soldiers();
             town_in_window = cell_buffer[3][0] >= 0x90;
             inject_key(SDLK_DOWN, SDL_SCANCODE_DOWN);
             inject_char('\r');  // Done
         }},
        // Back on Scan Unit: down to Begin Fight.
        {when_shown(3, "Begin Fight"),
         [] {
             for (int i = 0; i < 3; ++i) inject_key(SDLK_DOWN, SDL_SCANCODE_DOWN);
             inject_char('\r');
         }},
        {when_shown(7, "return to base"), key(' ')},
    });
    EXPECT_EQ(guarded_run::run(training_mission, script), 0);
    EXPECT_EQ(script.done(), 7u);
    EXPECT_TRUE(town_in_window) << "the scan stepped the view next to the town";
    EXPECT_TRUE(scanned == before) << "the soldiers stay where they are and nothing is drawn";
    EXPECT_TRUE(unit_has_position(unit_enemy_on_foot));
    // Leaving the battle gives the town's figures back their places.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(battle_units[unit_enemy_on_foot + k].x, kept[k].x) << k;
        EXPECT_EQ(battle_units[unit_enemy_on_foot + k].y, kept[k].y) << k;
        EXPECT_EQ(std::memcmp(&game_state.pedestrians(k), &kept[k], sizeof kept[k]), 0) << k;
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// How battles fought by hand end.

TEST_F(BattleTest, TheExitIsReachedWithFlag35AndUnit0Within0901To0A06) {
    struct exit_case {
        u16 x;
        bool flag;
        bool reached;
    };
    const exit_case cases[] = {
        {0x0900, true, false}, {0x0901, true, true},   {0x0A06, true, true},
        {0x0A07, true, false}, {0x0A00, false, false},
    };
    for (const exit_case& c : cases) {
        SCOPED_TRACE("x " + std::to_string(c.x) + (c.flag ? " flag 35" : " no flag"));
        empty_records();
        reset_battle_state();
        go_to(c.x, 0x8059);  // unit 0 stands two cells up, at (x, 0x8057)
        make_member(0, 0, 0);
        make_walker(0, model_drik, 0);
        game_state.flags[35] = c.flag ? 1 : 0;
        game_state.flags[33] = 7;
        // An enemy walker 60 cells east: out of every weapon's reach for the first turn.
        u16 enemy_x = c.x;
        u16 enemy_y = 0x8057;
        move_position_by(enemy_x, enemy_y, 60, 0);
        place_enemies_like_a_mission(1, model_varken, 0, enemy_x, enemy_y, false);
        no_computer_help = 1;
        combat_messages = 0;
        battle_kind_to_run = battle_arena;
        bool second_turn = false;
        test_script script({
            {when_shown(3, "Combat messages:"), key('\r')},
            {when_shown(3, "combat graphics:"), key('n')},
            {when_shown(3, "Begin Fight"), key('\r')},
            {[] { return battle_turns == 2 && shows(3, "Begin Fight"); },
             [&] {
                 second_turn = true;
                 inject_quit();
             }},
        });
        const int status = guarded_run::run(run_chosen_kind, script);
        ASSERT_EQ(battle_units[0].x, c.x);
        EXPECT_EQ(status, c.reached ? 0 : 1);
        EXPECT_EQ(second_turn, !c.reached);
        // The exit ends the arena fight without the crowd's verdict.
        EXPECT_EQ(game_state.flags[33], 7);
    }
}

struct verdict_case {
    const char* what;
    s16 kind;
    bool hero_in_walker;
    int enemies;  // enemy walkers far away; 0: nobody to fight
    const char* message;
    u8 byte_33;
};

TEST_F(BattleTest, TheEndsOfTrainingAndArenaFights) {
    const verdict_case cases[] = {
        {"training", battle_training_mission, true, 0, "You should return to base now.", 7},
        {"arena won", battle_arena, true, 0, "Congratulations! You have won!", 1},
        {"arena without walker 0", battle_arena, false, 1,
         "The crowd boos resoundingly. You have lost.", 0},
    };
    for (const verdict_case& c : cases) {
        SCOPED_TRACE(c.what);
        empty_records();
        reset_battle_state();
        go_to(0x0B40, 0xC040);
        make_member(0, 0, c.hero_in_walker ? 0 : 8);
        if (c.hero_in_walker) make_walker(0, model_drik, 0);
        game_state.flags[33] = 7;
        place_enemies_like_a_mission(c.enemies, model_varken, 0, 0x0B7C, 0xC040, !c.hero_in_walker);
        no_computer_help = 1;
        combat_messages = 0;
        battle_kind_to_run = c.kind;
        std::string said;
        test_script script({
            {when_shown(3, "Combat messages:"), key('\r')},
            {when_shown(3, "combat graphics:"), key('n')},
            {when_shown(3, "Begin Fight"), key('\r')},
            // After the verdict's pause, the key.
            {[] {
                 return battle_turns == 1 && !shows(3, "Begin Fight") && !window_words(7).empty();
             },
             [&] {
                 said = window_words(7);
                 inject_char(' ');
             },
             60},
        });
        EXPECT_EQ(guarded_run::run(run_chosen_kind, script), 0);
        EXPECT_EQ(battle_turns, 1);
        EXPECT_EQ(said, c.message);
        EXPECT_EQ(game_state.flags[33], c.byte_33);
    }
}

TEST_F(BattleTest, AKeyDuringAComputerFoughtTurnHandsTheOrdersBack) {
    go_to(0x0B40, 0xC040);
    make_member(0, 0, 0);
    make_walker(0, model_drik, 0);
    place_enemies_like_a_mission(1, model_varken, 0, 0x0B7C, 0xC040, false);
    combat_messages = 0;
    std::vector<u16> menus_in_turn;
    test_script script({
        {when_shown(3, "fight for you?"), key('y')},
        {when_shown(3, "Combat messages:"), key('\r')},
        // No to the graphics, and a key the player presses while the computer fights.
        {when_shown(3, "combat graphics:"),
         [] {
             inject_char('n');
             inject_char('x');
         }},
        {when_shown(3, "Begin Fight"),
         [&] {
             menus_in_turn.push_back(battle_turns);
             inject_quit();
         }},
    });
    guarded_run::run(training_mission, script);
    EXPECT_EQ(script.done(), 4u);
    // The first turn was the computer's; the player gives the second turn's orders.
    EXPECT_EQ(menus_in_turn, std::vector<u16>{2});
    EXPECT_EQ(computer_fights, 0);
}

TEST_F(BattleTest, TheEncounterIsReachableWithin30Steps) {
    struct reach_case {
        int dx, dy;
        int reachable;
    };
    // Open land, the evasion mover heading east from the start: one cell a step.
    const reach_case cases[] = {{30, 0, 1}, {31, 0, 0}, {29, 3, 1}, {40, 0, 0}};
    for (const reach_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
        empty_records();
        reset_battle_state();
        go_to(0x0B20, 0xC040);
        make_member(0, 0, 8);
        for (int u = 0; u < battle_unit_count; ++u) clear_unit_position(u);
        battle_units[4].present = 1;
        battle_units[4].x = party_x;
        battle_units[4].y = party_y;
        battle_units[0].heading = 2;
        battle_units[16].present = 1;
        battle_units[16].x = party_x;
        battle_units[16].y = party_y;
        move_position_by(battle_units[16].x, battle_units[16].y, c.dx, c.dy);
        EXPECT_EQ(encounter_reachable(), c.reachable);
        EXPECT_EQ(party_x, 0x0B20);
        EXPECT_EQ(party_y, 0xC040);
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Enemy soldiers who flee.

// A random encounter the computer fights for the party, from the present generator state; the
// words of the message window whenever it tells that soldiers fled, and whether an enemy walker
// was still on the field then.
struct flight_seen {
    std::vector<std::string> told;
    std::vector<bool> enemy_walker_there;
    int status = -1;
};
flight_seen computer_fought_encounter() {
    flight_seen seen;
    u32 tick = 0;
    u32 last_key = 0;
    int answered = 0;
    test_script script({{[&] {
                             ++tick;
                             if (tick < last_key + 80) return false;
                             const char* questions[4] = {"Engage in combat?", "fight for you?",
                                                         "Combat messages:", "combat graphics:"};
                             const char answers[4] = {'y', 'y', '\r', 'n'};
                             if (answered < 4 && shows(3, questions[answered])) {
                                 inject_char(answers[answered++]);
                                 last_key = tick;
                             } else if (answered == 4 &&
                                        (shows(1, "Press a key.") || shows(3, "Press a key.") ||
                                         shows(7, "Press a key.") || shows(7, "You return") ||
                                         shows(1, "Scrip"))) {
                                 // The end's prompts first: a message told before may still
                                 // stand in the message window under them.
                                 inject_char('\r');
                                 last_key = tick;
                             } else if (battle_in_progress && shows(7, "fled!")) {
                                 seen.told.push_back(window_words(7));
                                 bool walker = false;
                                 for (int u = 12; u < 16; ++u) {
                                     walker = walker || battle_units[u].present != 0;
                                 }
                                 seen.enemy_walker_there.push_back(walker);
                                 inject_char(' ');
                                 last_key = tick;
                             } else if (tick > last_key + 300) {
                                 inject_char('\r');  // any other question of the aftermath
                                 last_key = tick;
                             }
                             return false;
                         },
                         [] {}}});
    battle_turn_limit = 30;
    seen.status = guarded_run::run(random_encounter, script, 20000);
    battle_turn_limit = 0;
    return seen;
}

TEST_F(BattleTest, SoldiersFacingOnlyWalkersFlee) {
    // The party is two walkers and nobody on foot: the enemy soldiers target walkers and run
    // away from them. With an enemy walker on the field, those who end more than 25 from their
    // target leave ("Some ..."); without one, all of them leave with a chance of one in two
    // ("The ..."), which ends the battle.
    struct flight_case {
        const char* what;
        bool with_walker;
        const char* told;
    };
    const flight_case cases[] = {
        {"with an enemy walker", true, "Some of the enemy humans have fled!"},
        {"without", false, "The enemy humans have fled!"},
    };
    for (const flight_case& c : cases) {
        SCOPED_TRACE(c.what);
        random_state = {4, 3, 2};
        bool found = false;
        for (int attempt = 0; attempt < 40 && !found; ++attempt) {
            empty_records();
            reset_battle_state();
            combat_messages = 0;
            sound_on = 0;  // no time passes but at the waits for keys
            go_to(0x0B40, 0xC040);
            make_member(0, 0, 0);
            make_member(1, 1, 1);
            make_walker(0, model_drik, 0);
            make_walker(1, model_drik, 1);
            const bool party_walker[4] = {true, true, false, false};
            const bool with = c.with_walker;
            ASSERT_TRUE(find_encounter_state(party_walker, [with](const model_encounter& m) {
                return m.foes_placed >= 2 && (with ? m.walkers_placed >= 1 : m.walkers_placed == 0);
            }));
            const random_generator_state chosen = random_state;
            const flight_seen seen = computer_fought_encounter();
            for (std::size_t i = 0; i < seen.told.size(); ++i) {
                if (seen.told[i] != c.told) continue;
                found = true;
                EXPECT_EQ(seen.enemy_walker_there[i], c.with_walker);
                if (!c.with_walker) {
                    // The battle is won: the party returns to where it stood.
                    EXPECT_EQ(seen.status, 0);
                    EXPECT_EQ(party_x, 0x0B40);
                    EXPECT_EQ(party_y, 0xC040);
                }
            }
            random_state = chosen;
            random_byte();
        }
        EXPECT_TRUE(found) << "no encounter of 40 showed \"" << c.told << "\"";
    }
}

}  // namespace
