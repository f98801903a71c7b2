// Whole battles with every combat module: battles fought by the computer on both sides from many
// generator states (they end, and every record stays within its ranges), a battle played from a
// recording that replays to the same screens and state, and random encounters met while walking
// the sample land.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/cmp.h"
#include "assets/cmp_shapes.h"
#include "combat/battle.h"
#include "combat/battle_support.h"
#include "combat/battle_units.h"
#include "combat/tables.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/sounds.h"
#include "support/harness.h"
#include "support/replay.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

using namespace battle_support;

class BattlePlayTest : public SampleWorldTest {
  protected:
    void SetUp() override {
        SampleWorldTest::SetUp();
        start_quietly();
        reset_battle_state();
        empty_records();
        combat_speed = 0;
    }
    void TearDown() override {
        demo_mode = 0;
        clock_set_advance_hook(nullptr);
        clear_schedule();
        SampleWorldTest::TearDown();
    }
};

// ---------------------------------------------------------------------------------------------
// Battles fought by the computer.

// The party of the battles: the hero and Mace in walkers, Tomlin riding with Mace, Bram on foot;
// or, without walkers, the hero and two companions on foot.
void make_party(bool walkers) {
    empty_records();
    if (walkers) {
        make_member(0, 0, 0);
        make_member(1, 1, 1);
        make_member(2, 2, 1);
        make_member(3, 3, 8);
        make_walker(0, model_drik, 0);
        make_walker(1, model_halbard, 1, 2);
    } else {
        make_member(0, 0, 8);
        make_member(1, 1, 8);
        make_member(2, 2, 8);
    }
}

// The answers of a battle fought by the computer, played as recorded keys: engage (random
// encounters only), let the computer fight, no messages, no graphics; the keys that follow the
// recording are Enter.
void play_keys(bool engage) {
    static const char with_engage[] = {'y', 'y', '\r', 'n'};
    static const char without[] = {'y', '\r', 'n'};
    const char* keys = engage ? with_engage : without;
    const u16 n = engage ? 4 : 3;
    std::memcpy(demo_keys, keys, n);
    start_demo_playback(n);
    demo_mode = 1;
}

s16 kind_to_run = 0;
void run_kind() {
    run_battle(kind_to_run);
}

// Every record the battle keeps within its ranges; empty when all is well.
std::string record_faults() {
    std::string faults;
    auto fault = [&faults](const std::string& f) { faults += f + "; "; };
    for (int w = 0; w < 8; ++w) {
        if (battle_walkers[w].heat > 30) fault("heat of walker " + std::to_string(w));
        const walker& rec = game_state.walkers[w];
        if (rec.name[0] == 0xFF) continue;
        for (int i = 0; i < 11; ++i) {
            if (rec.armor[i] > rec.full_armor[i])
                fault("armour above full, walker " + std::to_string(w));
        }
        for (int i = 0; i < 8; ++i) {
            if (rec.structure[i] > rec.full_structure[i]) {
                fault("structure above full, walker " + std::to_string(w));
            }
        }
    }
    for (int u = 0; u < battle_unit_count; ++u) {
        const battle_unit& unit = battle_units[u];
        const std::string name = "unit " + std::to_string(u);
        if (unit.present > 1) fault(name + " present " + std::to_string(unit.present));
        if (unit.destroyed != 0 && unit.present != 0) fault(name + " destroyed and present");
        if (u >= unit_enemy_on_foot) continue;  // the town's figures again after the battle
        if (is_walker_unit(u)) {
            const bool occupied = game_state.walkers[walker_slot_of_unit(u)].name[0] != 0xFF;
            if (unit.present != 0 && !occupied) fault(name + " present without its walker");
            if (unit.destroyed != 0 && occupied) fault(name + " destroyed but its walker stays");
        } else {
            const character& c = game_state.party[u - unit_party_on_foot];
            const bool occupied = static_cast<u8>(c.name) != 0xFF;
            if (unit.present != 0 && (!occupied || c.seat != 8)) {
                fault(name + " present but not a man on foot");
            }
            if (unit.destroyed != 0 && occupied) fault(name + " killed but still in the party");
        }
    }
    for (int c = 0; c < 16; ++c) {
        const character& ch = c < 8 ? game_state.party[c] : game_state.foes[c - 8];
        if (static_cast<u8>(ch.name) == 0xFF) continue;
        if (ch.health < 0 || ch.health > ch.body * 10)
            fault("health of character " + std::to_string(c));
    }
    for (int p = 0; p < 8; ++p) {
        const character& c = game_state.party[p];
        if (static_cast<u8>(c.name) == 0xFF || c.seat == 8) continue;
        const bool seat_ok =
            c.seat >= 0 && c.seat < 4 && game_state.walkers[c.seat].name[0] != 0xFF &&
            (game_state.walkers[c.seat].pilot == p || game_state.walkers[c.seat].rider == p);
        if (!seat_ok) fault("seat of party member " + std::to_string(p));
    }
    return faults;
}

// Places of the open land where the battles are fought.
constexpr u16 battle_spots[4][2] = {
    {0x0B40, 0xC040}, {0x0A48, 0xC020}, {0x0B30, 0xB060}, {0x0D48, 0xD030}};

// Fewer battles, and the recorded battle without its shot pauses, under the sanitizers, whose
// build runs many times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int computer_battle_count = 25;
constexpr s16 recorded_combat_speed = 0;
#else
constexpr int computer_battle_count = 200;
constexpr s16 recorded_combat_speed = 1;
#endif
constexpr int turn_bound = 60;

TEST_F(BattlePlayTest, ComputerFoughtBattlesEndWithRecordsInRange) {
    int battles = 0;
    int most_turns = 0;
    int total_turns = 0;
    int won = 0;
    for (int seed = 0; seed < computer_battle_count; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        reset_battle_state();
        hero_alive = 1;
        make_party(seed % 4 != 3);
        const u16* spot = battle_spots[seed % 4];
        move_view_to(spot[0], spot[1]);
        show_town_view();
        // Odd seeds: a mission fight against walkers and men set up as missions do; even seeds:
        // a random encounter.
        const bool encounter = seed % 2 == 0;
        if (!encounter) {
            place_enemies_like_a_mission(1 + seed % 3, seed % 3, 2 + seed % 4,
                                         static_cast<u16>(spot[0] + 0x10),
                                         static_cast<u16>(spot[1] + 0x18), false);
        }
        kind_to_run = encounter ? battle_random_encounter : battle_mission_fight;
        random_state = {static_cast<u8>(seed * 7 + 1), static_cast<u8>(seed * 13 + 3),
                        static_cast<u8>(seed * 29 + 2)};
        battle_turn_limit = turn_bound;
        play_keys(encounter);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run_with_recovery(run_kind), 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        demo_mode = 0;
        battle_turn_limit = 0;
        EXPECT_EQ(err, "") << "no damaged record was met";
        if (battle_turns == 0) continue;
        ++battles;
        EXPECT_LT(battle_turns, turn_bound) << "the battle ended by itself";
        most_turns = std::max<int>(most_turns, battle_turns);
        total_turns += battle_turns;
        if (hero_alive != 0) ++won;
        EXPECT_EQ(record_faults(), "");
    }
    std::printf("[ battles ] %d fought, %d turns at most, %d in all, hero alive after %d\n",
                battles, most_turns, total_turns, won);
    EXPECT_GE(battles, computer_battle_count * 3 / 4);
}

// ---------------------------------------------------------------------------------------------
// The end of a demo inside a battle.

// A demo whose keys run out in the first turn's orders of a battle fought by hand: the orders menu
// opens on Walk under the playback and a finished demo gives only 'P', then 'N' and Enter in
// turn, none of which reaches Begin Fight; the battle still ends within its first turn, and the
// demo's end stays asked for, so the exploration loop can end the game. A mission fight, which
// the party cannot flee, against a walker and two men.
TEST_F(BattlePlayTest, AFinishedDemoEndsABattleFoughtByHand) {
    make_party(true);
    move_view_to(battle_spots[0][0], battle_spots[0][1]);
    show_town_view();
    place_enemies_like_a_mission(1, model_varken, 2, 0x0B50, 0xC058, false);
    random_state = {91, 17, 203};
    // The computer does not fight, no messages, no graphics; nothing after.
    static const char keys[] = {'n', '\r', 'n'};
    std::memcpy(demo_keys, keys, sizeof keys);
    start_demo_playback(sizeof keys);
    demo_mode = 1;
    kind_to_run = battle_mission_fight;
    // Without an end the battle would wait for Begin Fight until this quit gives up on it.
    schedule_quit_at_tick(70 * 60);
    EXPECT_EQ(run_with_recovery(run_kind), 0);
    demo_mode = 0;
    EXPECT_EQ(computer_fights, 0);
    EXPECT_EQ(battle_turns, 1);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(party_fled, 0);
    EXPECT_EQ(record_faults(), "");
}

// ---------------------------------------------------------------------------------------------
// A recorded battle.

// From a new game (the start-up's pictures and shapes are kept from the fixture's start, the screen
// memory is cleared): the town, the party in its walkers on the open land, a mission
// fight against a walker and two men, at the Faster combat speed (a pause of 12 ticks a shot; the
// Fastest under the sanitizers).
// Sound is off: a sound effect lasts until the audio device has played it, which the virtual clock
// does not govern.
void recorded_battle_session() {
    clear_video_memory();
    fill_terrain_noise();
    load_animation_icons();
    new_game();
    make_party(true);
    move_view_to(battle_spots[0][0], battle_spots[0][1]);
    show_town_view();
    draw_party_panel(1);
    place_enemies_like_a_mission(1, model_varken, 2, 0x0B50, 0xC058, false);
    combat_speed = recorded_combat_speed;
    sound_on = 0;
    random_state = {91, 17, 203};
    run_battle(battle_mission_fight);
}

TEST_F(BattlePlayTest, ARecordedBattleReplaysToTheSameScreensAndState) {
    // The recording: the keys a player gives when each question is on the screen.
    std::string recorded;
    u32 now = 0;
    auto press = [&recorded, &now](const char* name, char c) {
        return [&recorded, &now, name, c] {
            recorded += std::to_string(now) + " " + name + "\n";
            inject_char(c);
        };
    };
    test_script script({
        {when_shown(3, "fight for you?"), press("y", 'y')},
        {when_shown(3, "Combat messages:"), press("Enter", '\r')},
        {when_shown(3, "combat graphics:"), press("Enter", '\r')},
        {when_shown(1, "Press a key."), press("Enter", '\r')},
        {when_shown(7, "You return"), press("Enter", '\r')},
    });
    replay_options options;
    options.max_ticks = 20000;
    options.on_tick = [&](u32 tick) {
        now = tick;
        script(tick);
    };
    ::testing::internal::CaptureStdout();
    const replay_result first = replay_session(recorded_battle_session, {}, options);
    const game_state_record state_after_first = game_state;
    const u16 turns = battle_turns;

    std::vector<replay_event> events = recording(recorded.c_str());
    options.on_tick = {};
    const replay_result second = replay_session(recorded_battle_session, events, options);
    const game_state_record state_after_second = game_state;
    const replay_result third = replay_session(recorded_battle_session, events, options);
    ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(first.status, 0) << "the battle came to its end";
    EXPECT_EQ(script.done(), script.size()) << recorded;
    EXPECT_GT(turns, 1);
    std::printf("[ recorded battle ] %u turns, %u ticks\n", turns, second.ticks);
    EXPECT_EQ(second.status, 0);
    // The recording session itself followed the fixture's start, not a battle, so its palette
    // differs; the two replays start alike and must agree tick by tick.
    EXPECT_EQ(second.ticks, first.ticks);
    for (std::size_t i = 0; i < second.hashes.size() && i < third.hashes.size(); ++i) {
        if (second.hashes[i] != third.hashes[i]) {
            ADD_FAILURE() << "the replays part at tick " << i + 1;
            break;
        }
    }
    ASSERT_EQ(second.hashes.size(), third.hashes.size());
    EXPECT_TRUE(second.hashes == third.hashes);
    EXPECT_EQ(std::memcmp(&state_after_first, &state_after_second, sizeof(game_state_record)), 0);
    EXPECT_EQ(std::memcmp(&state_after_second, &game_state, sizeof(game_state_record)), 0);
}

// ---------------------------------------------------------------------------------------------
// Random encounters on the sample land.

void play_on() {
    exploration_loop(0);
}

// Whether the screen shows the shape of a unit at its place in the drawn view: every opaque pixel
// of its picture in the shapes sheet, down to the rows its cover hides.
bool unit_drawn(int unit, const std::vector<u8>& sheet) {
    const battle_unit& u = battle_units[unit];
    const int shape = u.sprite_set + u.anim_frame;
    const shape_cut* cut = nullptr;
    static const auto cuts = shape_sheet_detail::make_cuts();
    for (const shape_cut& c : cuts) {
        if (c.index == shape) cut = &c;
    }
    if (cut == nullptr) return false;
    const bool walker = is_walker_unit(unit);
    const int x0 = u.screen_x - (walker ? 8 : 0);
    const int y0 = u.screen_y - (walker ? 16 : 0);
    int opaque = 0;
    for (int row = 0; row < cut->height - u.cover; ++row) {
        for (int col = 0; col < cut->width * 8; ++col) {
            const u8 colour =
                sheet[static_cast<std::size_t>((cut->row + row) * 320 + cut->col * 8 + col)];
            const int x = x0 + col;
            const int y = y0 + row;
            if (colour == 0 || x < 104 || x >= 320 || y < 0 || y >= 192) continue;
            ++opaque;
            if (page_pixel(seg_a000, x, y) != colour) return false;
        }
    }
    return opaque > 0;
}

TEST_F(BattlePlayTest, RandomEncountersHappenOnTheSampleLand) {
    install_battle_hooks();
    make_party(true);
    game_state.flags[flag_war_started] = 1;
    game_state.flags[flag_encounter_mask] = 15;
    move_view_to(battle_spots[0][0], battle_spots[0][1]);
    draw_party_panel(1);
    random_state = {23, 5, 77};
    const std::vector<u8> sheet = picture_pixels("GOLMSHAP.CMP");
    const u16 start_x = party_x;

    int walked = 0;
    int enemies_in_view = 0;
    int enemies_drawn = 0;
    int enemy_walkers = 0;
    int enemy_men = 0;
    u32 tick_now = 0;
    scripted_run run({
        // Walk west and south in turns until the party meets an enemy force.
        {[&] {
             ++tick_now;
             if (shows(3, "Engage in combat?")) return true;
             if (tick_now % 8 == 0) {
                 if (++walked % 3 == 0) {
                     inject_key(SDLK_DOWN, SDL_SCANCODE_DOWN);
                 } else {
                     inject_key(SDLK_LEFT, SDL_SCANCODE_LEFT);
                 }
             }
             return false;
         },
         key('y')},
        {when_shown(3, "fight for you?"), key('n')},
        {when_shown(3, "Combat messages:"), key('\r')},
        {when_shown(3, "combat graphics:"), key('n')},
        {when_shown(3, "Begin Fight"),
         [&] {
             for (int u = unit_enemy_walkers; u < battle_unit_count; ++u) {
                 if (battle_units[u].present == 0) continue;
                 (is_walker_unit(u) ? enemy_walkers : enemy_men) += 1;
                 if (battle_units[u].in_view == 0) continue;
                 ++enemies_in_view;
                 enemies_drawn += unit_drawn(u, sheet) ? 1 : 0;
             }
             save_capture_artifact(capture_screen(), "battle_on_the_sample_land");
             inject_quit();
         }},
    });
    EXPECT_EQ(run.run(play_on), 1) << "ended by the close request";
    EXPECT_EQ(run.done(), 5u) << "an encounter came and the battle began";
    EXPECT_NE(party_x, start_x) << "the party walked";
    EXPECT_GT(enemy_men + enemy_walkers, 0);
    EXPECT_GT(enemies_in_view, 0);
    EXPECT_EQ(enemies_drawn, enemies_in_view) << "every enemy in view is drawn with its shape";
    std::printf("[ sample land ] encounter after %d steps: %d walkers, %d men, %d in view\n",
                walked, enemy_walkers, enemy_men, enemies_in_view);
}

}  // namespace
