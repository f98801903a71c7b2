/*
 * Checks the record that new_game_state leaves behind, the byte offsets of fields inside it, and
 * the sector, name and armor tables beside it. The fixture fills game_state with 0x5A and some
 * battle unit fields with 7 before each new game, so a test can tell a field that was written from
 * one left as it was. The layout tests instead build a zeroed record of their own and read it
 * through a byte pointer. Random draws come from the shared random_state, which must be reset
 * before new_game_state because the units' figures depend on the sequence.
 */
#include "world/game_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "combat/battle_units.h"
#include "ui/text.h"

namespace {

void reset_generator() {
    random_state = {4, 3, 2};
}

class NewGameStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A record full of leftovers of an earlier game.
        std::memset(&game_state, 0x5A, sizeof game_state);
        // 7 differs from the values the tests expect a new game to write here (146, 150, 254, 0,
        // 16, 255), so a 7 found later means the field was not touched.
        for (battle_unit& u : battle_units) {
            u.sprite_set = 7;
            u.anim_frame = 7;
            u.facing = 7;
        }
        reset_generator();
        new_game_state();
    }
};

TEST_F(NewGameStateTest, EmptySlotsAndMoney) {
    for (u8 p : game_state.parked_walkers) EXPECT_EQ(p, 0xFF);
    for (const walker& w : game_state.walkers) EXPECT_EQ(w.name[0], 0xFF);
    // Slot 0 holds the hero, so the loop starts at 1. An empty slot needs -1 because 0 is a valid
    // index into character_names.
    for (int i = 1; i < 8; ++i) EXPECT_EQ(game_state.party[i].name, -1) << i;
    for (u8 f : game_state.practice_count) EXPECT_EQ(f, 0);
    for (u8 f : game_state.practice_skill) EXPECT_EQ(f, 0);
    for (u8 f : game_state.reserved_3416) EXPECT_EQ(f, 0);
    EXPECT_EQ(u32{game_state.cash}, 20u);
    for (u32 s : game_state.stocks) EXPECT_EQ(s, 0u);
    EXPECT_EQ(game_state.next_recruit_name, 1);
    EXPECT_EQ(game_state.has_medkit, 0);
    EXPECT_EQ(game_state.has_surgery_kit, 0);
    EXPECT_EQ(game_state.map_change_next, 0);
}

TEST_F(NewGameStateTest, FlagsAreZeroButTheWealthFloor) {
    for (int i = 0; i < 80; ++i) {
        const int expected = i == flag_wealth_floor ? 50 : 0;
        EXPECT_EQ(game_state.flags[i], expected) << "flag " << i;
    }
}

TEST_F(NewGameStateTest, MapMarksLoseTheirPlacesButKeepTheirIcons) {
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(game_state.map_change_log.icon[i], 0x5A);
        EXPECT_EQ(game_state.map_change_log.sector[i], 0);
        EXPECT_EQ(game_state.map_change_log.x_lo[i], 0);
        EXPECT_EQ(game_state.map_change_log.y_lo[i], 0);
    }
}

TEST_F(NewGameStateTest, TheHero) {
    const character& h = game_state.party[0];
    EXPECT_EQ(h.name, 0);
    EXPECT_STREQ(character_names[static_cast<size_t>(h.name)], "Arlen");
    EXPECT_EQ(h.body, 8);
    EXPECT_EQ(h.dexterity, 9);
    EXPECT_EQ(h.charisma, 7);
    for (s8 s : h.skill) EXPECT_EQ(s, 0);
    EXPECT_EQ(h.weapon, 0);
    EXPECT_EQ(h.seat, 8);
    EXPECT_EQ(h.armor, 0);
    EXPECT_EQ(h.armor_points, 0);
    EXPECT_EQ(h.health, 80);  // body 8 x 10: full health
    EXPECT_EQ(h.health / h.body, 10);
    EXPECT_EQ(h.courses_taken, 0);
}

TEST_F(NewGameStateTest, ExploredKeepsEarlierCellsAndKnowsTheStart) {
    for (int row = 0; row < 128; ++row) {
        for (int b = 0; b < 16; ++b) {
            // The start's cells are ORed into the old byte: 0x5A | 0x1F is 0x5F, so only bits 2
            // and 0 are new.
            const int expected = (b == 12 && row >= 98 && row <= 103) ? (0x5A | 0x1F) : 0x5A;
            EXPECT_EQ(game_state.explored[row][b], expected) << row << " " << b;
        }
    }
    // Cells 99-103 of row 100: bits 4 to 0 of byte 12.
    for (int c = 99; c <= 103; ++c) {
        // Cells run from the high bit down: for c = 99 the byte is 99 >> 3 = 12 and the mask 0x80
        // >> 3 = 0x10.
        EXPECT_NE(game_state.explored[100][c >> 3] & (0x80 >> (c & 7)), 0) << c;
    }
}

TEST_F(NewGameStateTest, BattleUnitFigures) {
    // The first eight draws from the initial state are 4, 141, 88, 144, 176, 40, 245, 184: bit 0
    // is set for the second (unit 1) and the seventh (unit 14).
    const int walker_units[8] = {0, 1, 2, 3, 12, 13, 14, 15};
    // Draws go to the units in the order of this list. An odd draw gives 146 (141 for unit 1, 245
    // for unit 14); an even one leaves the 7 from SetUp.
    for (int u : walker_units) {
        EXPECT_EQ(battle_units[u].sprite_set, (u == 1 || u == 14) ? 146 : 7) << u;
        EXPECT_EQ(battle_units[u].anim_frame, 0) << u;
    }
    EXPECT_EQ(battle_units[4].sprite_set, 150);
    for (int u = 5; u < 12; ++u) EXPECT_EQ(battle_units[u].sprite_set, 7) << u;
    for (int u = 4; u < 12; ++u) EXPECT_EQ(battle_units[u].anim_frame, 16) << u;
    for (int u = 16; u < 24; ++u) {
        EXPECT_EQ(battle_units[u].sprite_set, 254) << u;
        EXPECT_EQ(battle_units[u].anim_frame, 16) << u;
    }
    for (const battle_unit& u : battle_units) EXPECT_EQ(u.facing, 255);
    // Exactly eight draws were taken.
    EXPECT_EQ(random_byte(), 217);
}

TEST(GameStateLayout, PedestriansShareTheirLastSlotWithTheKits) {
    game_state_record g{};
    // Slots are 26 bytes apart from offset 3452, so slot 7 starts at 3634 and these two writes
    // land on bytes 3642 and 3643.
    g.pedestrians(7).kind = 3;
    g.pedestrians(7).active = 4;
    g.pedestrians(2).home_x = 0x1234;
    const auto* bytes = reinterpret_cast<const u8*>(&g);
    EXPECT_EQ(bytes[3452 + 7 * 26 + 8], 3);
    EXPECT_EQ(bytes[3452 + 7 * 26 + 9], 4);
    EXPECT_EQ(bytes[3452 + 2 * 26 + 4], 0x34);
    EXPECT_EQ(bytes[3452 + 2 * 26 + 5], 0x12);
    // The 16 bytes after pedestrian 7's used part are the kits, the parked walkers, the next
    // recruit's name and the first nine icons of the map change log.
    g.has_medkit = 1;
    // Icon 8 is the last byte of slot 7, so filling all 26 bytes of that pedestrian would
    // overwrite the kits and these icons.
    g.map_change_log.icon[8] = 9;
    EXPECT_EQ(bytes[3452 + 7 * 26 + 10], 1);
    EXPECT_EQ(bytes[3452 + 7 * 26 + 25], 9);
}

TEST(GameStateLayout, MultiByteFieldsAreLittleEndian) {
    game_state_record g{};
    g.cash = 0x01020304;
    g.stocks[2] = 0xA0B0C0D0;
    const auto* bytes = reinterpret_cast<const u8*>(&g);
    EXPECT_EQ(bytes[3420], 0x04);
    EXPECT_EQ(bytes[3423], 0x01);
    EXPECT_EQ(bytes[3432], 0xD0);
    EXPECT_EQ(bytes[3435], 0xA0);
}

TEST(GameStateLayout, SectorOfPosition) {
    // The sector is the two high bytes ORed: 0x0C | 0xC0 = 0xCC = 204.
    EXPECT_EQ(sector_of(0x0C45, 0xC019), 204);
    EXPECT_EQ(sector_maps[204], 1);
    EXPECT_EQ(sector_of(0x0F7F, 0xF07F), 255);
    const int mapped[][2] = {{40, 9},  {75, 8},  {98, 10}, {102, 13}, {125, 3}, {138, 2},
                             {166, 7}, {185, 4}, {194, 5}, {204, 1},  {213, 6}};
    int count = 0;
    for (u8 m : sector_maps) count += m != 0 ? 1 : 0;
    // Eleven non-zero entries, together with the eleven matching pairs below, prove that no other
    // sector has a map.
    EXPECT_EQ(count, 11);
    for (const auto& m : mapped) EXPECT_EQ(sector_maps[m[0]], m[1]) << m[0];
}

TEST(GameStateNames, SaveFileNames) {
    // Five characters and the terminator fill this buffer exactly, so the number must stay a
    // single digit.
    char name[6];
    save_file_name(0, name);
    EXPECT_STREQ(name, "Game1");
    save_file_name(2, name);
    EXPECT_STREQ(name, "Game3");
    save_file_name(5, name);
    EXPECT_STREQ(name, "Game6");
}

TEST(GameStateNames, Tables) {
    EXPECT_STREQ(character_names[10], "Wren");
    EXPECT_STREQ(skill_level_names[4], "Excellent");
    EXPECT_STREQ(armor_kinds[3].name, "Lt Env Suit");
    EXPECT_EQ(armor_kinds[5].max_points, 50);
}

}  // namespace
