// A session of the party's upkeep on the sample world, played twice from the same start: the repair
// bay mends a scuffed walker, the exchange takes an investment, the party's own medic heals a
// wounded companion, and a battle is fought by the computer to its end with the aftermath. Both
// runs must show the same screen at every tick and end in the same game state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buildings/counter_keys.h"
#include "buildings/market.h"
#include "buildings/repair_bay.h"
#include "buildings/roster.h"
#include "buildings/scripts.h"
#include "combat/battle.h"
#include "combat/battle_support.h"
#include "combat/tables.h"
#include "flow/sample_game.h"
#include "platform/clock.h"
#include "platform/recovery.h"
#include "platform/sounds.h"
#include "world/aftermath.h"
#include "world/map_files.h"
#include "world/party_care.h"

namespace {

struct session_record {
    std::vector<u64> hashes;  // the screen at every tick of the whole session
    std::vector<std::string> said;
    game_state_record state;
    random_generator_state random;
    int battle_status = -1;
    u32 cash_after_repair = 0;
    u32 cash_after_invest = 0;
    u8 armour_after_repair = 0;
    s8 health_after_heal = 0;
};

// The battle's driver: the computer fights for the party with every message and no pictures, and
// every prompt of the battle's end is answered with Enter. The screen is noted at every tick.
session_record* noting = nullptr;
u64 last_tick = 0;
int answered = 0;
u64 last_key_tick = 0;
u64 battle_start_tick = 0;

void drive_battle(u64 now) {
    const u64 tick = now / counter_keys::tick_ns;
    if (tick == last_tick) return;
    while (last_tick < tick) {
        ++last_tick;
        noting->hashes.push_back(screen_page_hash());
    }
    if (tick % 10 != 0 || tick < last_key_tick + 80) return;
    if (tick > battle_start_tick + 60000) {
        inject_quit();  // a battle that never ends fails the test instead of hanging it
        return;
    }
    if (battle_support::answer_computer_fought_battle(answered, noting->said)) last_key_tick = tick;
}

void mission_fight() {
    run_battle(battle_mission_fight);
}

class UpkeepSessionTest : public SampleWorldTest {
  protected:
    // The same start for both runs: the sample game as after "Yes", with a companion who is a
    // medic and is wounded, a scuffed Drik for the hero, 1000 Scrip, the repair bay behind door 0
    // and the exchange behind door 1, and the enemies of a mission fight south of the town.
    void start() {
        using namespace battle_support;
        harness_stop();
        harness_start();
        reset_game_state();
        start_quietly();
        install_roster_hooks();
        install_battle_hooks();
        install_aftermath_hooks();
        install_party_care_hooks();
        install_repair_bay_hooks();
        install_market_hooks();
        combat_speed = 0;
        sound_on = 0;
        reset_battle_state();
        empty_records();
        hero_alive = 1;
        make_member(0, 0, 0);
        game_state.party[0].skill[6] = 3;  // Medical
        game_state.party[0].skill[5] = 3;  // Tech
        game_state.party[0].health = 20;
        make_walker(0, model_drik, 0);
        game_state.walkers[0].armor[4] = static_cast<u8>(game_state.walkers[0].armor[4] - 5);
        game_state.cash = 1000;
        std::memset(sector_door_buildings, 0xFF, sizeof sector_door_buildings);
        sector_door_buildings[0] = 5;  // the repair bay
        sector_door_buildings[1] = 2;  // the exchange
        for (int k = 0; k < 8; ++k) game_state.pedestrians(k).active = 0;
        move_view_to(0x0B40, 0xC040);
        show_town_view();
        draw_party_panel(1);
        random_state = {4, 3, 2};
    }

    session_record play() {
        session_record r{};
        const auto keep = [&r] {
            r.hashes.insert(r.hashes.end(), counter_keys::feed.hashes.begin(),
                            counter_keys::feed.hashes.end());
            r.said.insert(r.said.end(), counter_keys::feed.seen.begin(),
                          counter_keys::feed.seen.end());
        };
        // The repair bay: Repair, the walker, Yes to the armour, Leave.
        EXPECT_TRUE(counter_keys::run_with_keys([] { enter_building(0); }, "\r\ryw\r", 3000));
        keep();
        r.cash_after_repair = game_state.cash;
        r.armour_after_repair = game_state.walkers[0].armor[4];
        // The exchange: Invest, ArcMin, 500, a key, Leave.
        EXPECT_TRUE(counter_keys::run_with_keys([] { enter_building(1); }, "\rx\r500\r w\r", 3000));
        keep();
        r.cash_after_invest = game_state.cash;
        // The game menu's healing, with the party's own medic; keys for its messages.
        counter_keys::run_with_keys([] { heal_party(0); }, "  ", 100);
        keep();
        r.health_after_heal = game_state.party[0].health;
        // A battle fought by the computer, with its aftermath.
        battle_support::place_enemies_like_a_mission(1, model_varken, 2, 0x0B50, 0xC058, false);
        battle_turn_limit = 40;
        random_state = {8, 16, 2};  // a battle the hero wins
        noting = &r;
        last_tick = clock_now_ns() / counter_keys::tick_ns;
        answered = 0;
        last_key_tick = last_tick;
        battle_start_tick = last_tick;
        clock_set_advance_hook(drive_battle);
        r.battle_status = run_with_recovery(mission_fight);
        clock_set_advance_hook(nullptr);
        noting = nullptr;
        battle_turn_limit = 0;
        r.state = game_state;
        r.random = random_state;
        return r;
    }
};

TEST_F(UpkeepSessionTest, RepairInvestHealAndFightReplayToTheSameScreensAndState) {
    start();
    const session_record first = play();
    // What each part did: 5 armour points at 4 Scrip, 500 into ArcMin, the companion healed.
    EXPECT_EQ(first.armour_after_repair, first.state.walkers[0].full_armor[4]);
    EXPECT_EQ(first.cash_after_repair, 980u);
    EXPECT_EQ(first.cash_after_invest, 480u);
    EXPECT_GT(first.health_after_heal, 20);
    EXPECT_EQ(first.battle_status, 0) << "the battle ended by itself";
    EXPECT_GT(battle_turns, 0u);
    // The battle was won and its aftermath seen: the pockets and the tech expert's scavenging.
    const auto said = [&](const char* part) {
        for (const std::string& t : first.said)
            if (t.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(said("You dig through the soldiers' pockets and find"));
    EXPECT_TRUE(said("uses his tech training to scavenge"));
    EXPECT_GT(first.hashes.size(), 6000u);

    start();
    const session_record second = play();
    EXPECT_EQ(second.battle_status, first.battle_status);
    EXPECT_EQ(second.cash_after_invest, first.cash_after_invest);
    EXPECT_EQ(second.health_after_heal, first.health_after_heal);
    EXPECT_EQ(second.said, first.said);
    EXPECT_EQ(second.hashes, first.hashes);
    EXPECT_EQ(std::memcmp(&second.state, &first.state, sizeof first.state), 0);
    EXPECT_EQ(std::memcmp(&second.random, &first.random, sizeof first.random), 0);
}

}  // namespace
