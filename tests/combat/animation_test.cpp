// The party's figures on the town map: on each direction key every present walker and man on foot
// takes the next frame of its walking script for that direction, a turn starting the script anew.
// The expected frames are the walking scripts' table, written out here by hand.
#include "combat/animation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "combat/battle.h"
#include "combat/battle_units.h"
#include "world/exploration.h"
#include "world/game_state.h"

namespace {

// The direction keys, north first and clockwise.
constexpr std::array<s16, 8> direction_keys = {-72, -73, -77, -81, -80, -79, -75, -71};

// The four looping frames of each direction: walkers, then men.
constexpr int walker_frames[8][4] = {{0, 1, 2, 3},     {4, 5, 6, 7},    {6, 7, 4, 5},
                                     {5, 6, 7, 4},     {8, 9, 10, 11},  {12, 13, 14, 15},
                                     {15, 12, 13, 14}, {14, 15, 12, 13}};
constexpr int man_frames[8][4] = {{24, 25, 26, 27}, {20, 21, 22, 23}, {20, 21, 22, 23},
                                  {20, 21, 22, 23}, {16, 17, 18, 19}, {28, 29, 30, 31},
                                  {28, 29, 30, 31}, {28, 29, 30, 31}};

class PartyFiguresTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (battle_unit& u : battle_units) u = battle_unit{};
        for (anim_state_record& a : anim_states) a = anim_state_record{};
        // The party: walker 0 and the hero on foot (unit 4); the other slots empty. Facing none,
        // as after a battle or a new game.
        std::memset(&game_state, 0, sizeof game_state);
        for (character& c : game_state.party) c.name = static_cast<s8>(0xFF);
        for (walker& w : game_state.walkers) w.name[0] = 0xFF;
        game_state.party[0].name = 0;
        game_state.party[0].seat = 8;
        std::memcpy(game_state.walkers[0].name, "VARKEN", 6);
        for (const int unit : {0, 4}) {
            battle_units[unit].facing = 255;
            battle_units[unit].heading = 255;
        }
        battle_units[4].anim_frame = 16;
    }
};

TEST_F(PartyFiguresTest, EachDirectionKeyWalksTheWalkersAndMenThroughTheirFrames) {
    for (int d = 0; d < 8; ++d) {
        SCOPED_TRACE(d);
        // Five keys: the four frames, then the first again.
        for (int k = 0; k < 5; ++k) {
            walk_party_figures(direction_keys[static_cast<std::size_t>(d)]);
            EXPECT_EQ(battle_units[0].anim_frame, walker_frames[d][k % 4]) << k;
            EXPECT_EQ(battle_units[4].anim_frame, man_frames[d][k % 4]) << k;
            for (const int unit : {0, 4}) {
                EXPECT_EQ(battle_units[unit].facing, d);
                // The heading is the battles' path steps' own.
                EXPECT_EQ(battle_units[unit].heading, 255);
            }
        }
    }
}

TEST_F(PartyFiguresTest, ATurnStartsTheNewDirectionsFramesFromTheFirst) {
    // East twice (6, 7), south (8), south (9), east again from its first frame (6).
    const struct {
        s16 key;
        int walker, man;
    } keys[] = {{-77, 6, 20}, {-77, 7, 21}, {-80, 8, 16}, {-80, 9, 17}, {-77, 6, 20}};
    for (const auto& k : keys) {
        walk_party_figures(k.key);
        EXPECT_EQ(battle_units[0].anim_frame, k.walker);
        EXPECT_EQ(battle_units[4].anim_frame, k.man);
    }
}

TEST_F(PartyFiguresTest, OtherKeysAndAbsentFiguresStayAsTheyAre) {
    walk_party_figures(-72);
    const battle_unit walker = battle_units[0];
    for (const s16 key : {s16{' '}, s16{'k'}, s16{13}, s16{-76}, s16{0}}) {
        walk_party_figures(key);
        EXPECT_EQ(battle_units[0].anim_frame, walker.anim_frame) << key;
        EXPECT_EQ(battle_units[0].facing, walker.facing) << key;
    }
    // Walker 1 and man 5 are not in the party: never turned, never a frame.
    battle_units[1].anim_frame = 99;
    battle_units[5].anim_frame = 99;
    walk_party_figures(-80);
    EXPECT_EQ(battle_units[1].anim_frame, 99);
    EXPECT_EQ(battle_units[1].facing, 0);
    EXPECT_EQ(battle_units[5].anim_frame, 99);
    EXPECT_EQ(anim_states[1].script, nullptr);
}

// A figure that faces the key's direction but plays another script (a shot's frames, left from a
// battle) starts walking from the first frame.
TEST_F(PartyFiguresTest, AShotsScriptInTheSameFacingGivesWayToWalking) {
    battle_units[4].facing = 2;
    start_animation(4, man_firing_script(7, 2));
    walk_party_figures(-77);
    EXPECT_EQ(battle_units[4].anim_frame, 20);
}

TEST(PartyFiguresHook, TheBattleHooksWireTheFiguresToTheLoops) {
    party_figures_hook = nullptr;
    install_battle_hooks();
    EXPECT_EQ(party_figures_hook, walk_party_figures);
}

}  // namespace
