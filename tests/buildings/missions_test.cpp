// Missions, the arena and the special scenes on the sample world: each mission from its building
// action to its result in flag 1, played with keys (the demo playback feeds them, so every key is
// one read and the walks are exact); the enemies a mission sets up against the tables worked by
// hand and against the random draws of an independent model of the generator; the arena's
// barricades, the backup of walker 0, the names, pilots and riders put back.
//
// The walks are planned by a small search over the party's positions that asks the game's own
// step rule which steps are allowed: the route is only the input; what the tests expect comes from
// the mission rules.
#include "buildings/missions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "buildings/actions.h"
#include "combat/animation.h"
#include "combat/battle.h"
#include "combat/battle_support.h"
#include "combat/battle_units.h"
#include "combat/empty_battle.h"
#include "combat/fight.h"
#include "combat/tables.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/timing.h"
#include "support/harness.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

using battle_support::reference_random;

// ---------------------------------------------------------------------------------------------
// The enemies of a mission, without the platform.

class PlaceEnemiesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        empty_battle();
        reset_battle_state();
        reset_mission_state();
        for (battle_unit& u : battle_units) {
            u.x = 0xFFFF;
            u.y = 0xFFFF;
        }
        random_state = {4, 3, 2};
        for (u8& p : game_state.parked_walkers) p = 0xFF;
    }
};

// The position `base` moved by (dx, dy) steps, as the town's positions count them: 16 steps a
// cell, 8 cells a sector.
u16 moved_x(u16 base, int dx) {
    const int step = (base & 0x7F) + dx;
    return static_cast<u16>((base & 0xFF00) + (step >= 128 ? 0x100 + step - 128 : step));
}
u16 moved_y(u16 base, int dy) {
    const int step = (base & 0x7F) + dy;
    return static_cast<u16>((base & 0xF000) + (step >= 128 ? 0x1000 + step - 128 : step));
}

TEST_F(PlaceEnemiesTest, FootSoldiersStandInTheirFormationWithDrawnSkills) {
    game_state.flags[0] = 3;
    reference_random r(random_state);
    place_mission_enemies(0, 4);

    // Base: x 0x0C65 + (r & 7), y 0xC059 + (r & 7).
    const u16 bx = static_cast<u16>(0x0C65 + (r.next() & 7));
    const u16 by = static_cast<u16>(0xC059 + (r.next() & 7));
    // Men take foe slots 8-11 of the sixteen characters (foes 0-3), units 16-19; their formation
    // offsets by slot: 8 (1, 2), 9 (2, 2), 10 (0, 3), 11 (1, 3).
    constexpr int ox[4] = {1, 2, 0, 1};
    constexpr int oy[4] = {2, 2, 3, 3};
    for (int k = 0; k < 4; ++k) {
        const battle_unit& u = battle_units[16 + k];
        EXPECT_EQ(u.present, 1) << k;
        EXPECT_EQ(u.sprite_set, 254);
        EXPECT_EQ(u.anim_frame, 28);
        EXPECT_EQ(u.facing, 6);
        EXPECT_EQ(u.heading, 6);
        EXPECT_EQ(u.x, moved_x(bx, ox[k])) << k;
        EXPECT_EQ(u.y, moved_y(by, oy[k])) << k;
        const character& f = game_state.foes[k];
        EXPECT_EQ(f.name, 0);
        EXPECT_EQ(f.seat, 8);
        for (int s = 0; s < 6; ++s) EXPECT_EQ(f.skill[s], r.next() & 1) << k << " skill " << s;
        const int body = r.two_dice();
        EXPECT_EQ(f.body, body);
        EXPECT_EQ(f.health, body * 10);
        EXPECT_EQ(f.weapon, r.next() % 14);
    }
    EXPECT_EQ(game_state.foes[4].name, -1);
    EXPECT_EQ(battle_units[20].present, 0);
    // The party's walker is present, nothing else of the party.
    EXPECT_EQ(battle_units[0].present, 1);
    EXPECT_EQ(battle_units[4].present, 0);
    EXPECT_EQ(random_state.a, r.a);
}

TEST_F(PlaceEnemiesTest, TargetPracticeStandsAtTheEasternBase) {
    game_state.flags[0] = 2;
    reference_random r(random_state);
    place_mission_enemies(1, 0);
    r.next();
    const u16 by = static_cast<u16>(0xC059 + (r.next() & 7));
    EXPECT_EQ(battle_units[12].x, 0x0C72);
    EXPECT_EQ(battle_units[12].y, by);
    EXPECT_EQ(battle_units[12].anim_frame, 12);
    EXPECT_EQ(battle_units[12].sprite_set, 0);
    EXPECT_EQ(std::memcmp(game_state.walkers[4].name, "VARKEN", 6), 0);
    // The pilot: foe 0, name 0, seat 4.
    EXPECT_EQ(game_state.foes[0].name, 0);
    EXPECT_EQ(game_state.foes[0].seat, 4);
}

// Difficulty 6: 20 armour off every location (down to 0), five random slots among record bytes
// 52-83 destroyed where they hold something, engine, sensors and gyro hit at random.
TEST_F(PlaceEnemiesTest, DifficultySixCripplesEveryWalker) {
    game_state.flags[0] = 5;
    game_state.flags[3] = 9;  // stored back as 6
    reference_random r(random_state);
    place_mission_enemies(2, 0);
    EXPECT_EQ(game_state.flags[3], 6);
    r.next();
    r.next();
    const walker& model = walker_models[model_varken];
    for (int i = 0; i < 2; ++i) {
        const walker& w = game_state.walkers[4 + i];
        for (int a = 0; a < 11; ++a) {
            const int expected = model.armor[a] > 20 ? model.armor[a] - 20 : 0;
            EXPECT_EQ(w.armor[a], expected) << i << " location " << a;
        }
        u8 slots[35];
        std::memcpy(slots, model.slots, 35);
        for (int n = 0; n < 5; ++n) {
            const int byte = (r.next() & 31) + 52;
            u8& item = slots[byte - 51];
            if ((item & 0x7F) != 0) item |= 0x80;
        }
        EXPECT_EQ(std::memcmp(w.slots, slots, 35), 0) << i;
        EXPECT_EQ(w.engine_hits, r.next() & 1);
        EXPECT_EQ(w.sensor_hits, r.next() & 1);
        EXPECT_EQ(w.gyro_hits, r.next() & 1);
    }
    // Walkers 1 and 2 at offsets (0, 0) and (4, 0).
    EXPECT_EQ(battle_units[13].x, moved_x(battle_units[12].x, 4));
    EXPECT_EQ(battle_units[13].y, battle_units[12].y);
}

TEST_F(PlaceEnemiesTest, ArmourLossByDifficulty) {
    constexpr int loss[7] = {0, 1, 3, 5, 10, 14, 20};
    for (int d = 0; d <= 4; ++d) {
        SetUp();
        game_state.flags[3] = static_cast<u8>(d);
        place_mission_enemies(1, 0);
        for (int a = 0; a < 11; ++a) {
            const int full = walker_models[model_varken].armor[a];
            EXPECT_EQ(game_state.walkers[4].armor[a], full > loss[d] ? full - loss[d] : 0)
                << d << " " << a;
        }
        EXPECT_EQ(game_state.walkers[4].engine_hits, 0);
    }
}

// The story battle: four MORDAX at difficulty 0 whatever flag 3 says.
TEST_F(PlaceEnemiesTest, StoryBattleSendsFourUndamagedMordax) {
    special_battle = 1;
    game_state.flags[3] = 6;
    place_mission_enemies(4, 0);
    const walker& mordax = walker_models[model_mordax];
    constexpr int ox[4] = {0, 4, 0, 4};
    constexpr int oy[4] = {0, 0, 4, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::memcmp(&game_state.walkers[4 + i], &mordax, sizeof(walker)), 0) << i;
        EXPECT_EQ(battle_units[12 + i].x, moved_x(battle_units[12].x, ox[i]));
        EXPECT_EQ(battle_units[12 + i].y, moved_y(battle_units[12].y, oy[i]));
    }
}

// The arena without the loaned walker: one opponent from the table by a 2d6 roll - 2.
TEST_F(PlaceEnemiesTest, ArenaOpponentByTwoDice) {
    constexpr int models[11] = {model_mordax,   model_bulwarker, model_flambard, model_varken,
                                model_drik,     model_varken,    model_halbard,  model_drik,
                                model_flambard, model_mordax,    model_bulwarker};
    constexpr u8 sprites[11] = {0, 0, 146, 0, 146, 0, 146, 146, 146, 0, 0};
    for (u8 seed = 1; seed < 40; seed = static_cast<u8>(seed + 3)) {
        SetUp();
        random_state = {seed, 3, 2};
        reference_random r(random_state);
        place_mission_enemies(129, 0);
        const u8 side = r.next();
        const u16 x = (side & 1) != 0 ? static_cast<u16>(0x0A28 + (r.next() & 3))
                                      : static_cast<u16>(0x0A10 + (side & 3));
        const u16 y = static_cast<u16>(0x806F + (r.next() & 3));
        const int index = r.two_dice() - 2;
        EXPECT_EQ(battle_units[12].x, x) << int{seed};
        EXPECT_EQ(battle_units[12].y, y);
        EXPECT_EQ(
            std::memcmp(&game_state.walkers[4], &walker_models[models[index]], sizeof(walker)), 0)
            << int{seed} << " index " << index;
        EXPECT_EQ(battle_units[12].sprite_set, sprites[index]);
        EXPECT_EQ(game_state.walkers[5].name[0], 0xFF);
        EXPECT_EQ(battle_units[13].present, 0);
    }
}

// With the loaned walker: opponent 3-6 by (r & 3) + 3, and the spectator stand as unit 13 while
// a parked slot is free; with all four slots parked there is no stand.
TEST_F(PlaceEnemiesTest, LoanedWalkerBringsTheSpectatorStand) {
    arena_battle = 1;
    game_state.parked_walkers[0] = 'D';
    reference_random r(random_state);
    place_mission_enemies(129, 0);
    const u8 side = r.next();
    if ((side & 1) != 0) r.next();
    r.next();
    constexpr int models[4] = {model_varken, model_drik, model_varken, model_halbard};
    const int m = models[r.next() & 3];
    EXPECT_EQ(std::memcmp(&game_state.walkers[4], &walker_models[m], sizeof(walker)), 0);
    EXPECT_EQ(std::memcmp(&game_state.walkers[5], &walker_models[model_spectator], sizeof(walker)),
              0);
    const battle_unit& stand = battle_units[13];
    EXPECT_EQ(stand.present, 1);
    EXPECT_EQ(stand.x, 0x0A06);
    EXPECT_EQ(stand.y, 0x8066);
    EXPECT_EQ(stand.anim_frame, 16);
    EXPECT_EQ(stand.sprite_set, 0);
    EXPECT_EQ(stand.facing, 2);
    EXPECT_EQ(game_state.foes[1].seat, 5);

    SetUp();
    arena_battle = 1;
    for (u8& p : game_state.parked_walkers) p = 'V';
    place_mission_enemies(129, 0);
    EXPECT_EQ(game_state.walkers[5].name[0], 0xFF);
    EXPECT_EQ(battle_units[13].present, 0);
}

// The squad of the boarding scene: eight men around (0x0D10, 0x7024), the hero on foot.
TEST_F(PlaceEnemiesTest, BoardingSquadSurroundsTheDepotGate) {
    place_mission_enemies(0, 136);
    EXPECT_EQ(battle_units[4].present, 1);
    EXPECT_EQ(battle_units[0].present, 0);
    constexpr int ox[8] = {1, 2, 0, 1, 0, 0, 4, 4};
    constexpr int oy[8] = {2, 2, 3, 3, 0, 1, 3, 5};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(battle_units[16 + k].x, 0x0D10 + ox[k]) << k;
        EXPECT_EQ(battle_units[16 + k].y, 0x7024 + oy[k]) << k;
        EXPECT_EQ(game_state.foes[k].name, 0);
    }
}

// The town's pedestrians keep their places while the battle uses their units.
TEST_F(PlaceEnemiesTest, PedestriansKeepTheirPlaces) {
    battle_units[17].x = 0x0C33;
    battle_units[17].y = 0xC044;
    place_mission_enemies(0, 3);
    EXPECT_EQ(game_state.pedestrians(1).x, 0x0C33);
    EXPECT_EQ(game_state.pedestrians(1).y, 0xC044);
}

// ---------------------------------------------------------------------------------------------
// The barricades of the arena floor, tile by tile.

class BarricadeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int b = 0; b < 64; ++b) std::memset(place_tiles[b], 70, 64);
        reset_mission_state();
    }
    static u8 tile(int index) { return place_tiles[index / 64][index % 64]; }
};

TEST_F(BarricadeTest, EachLayoutGoesUpAndComesDown) {
    struct expect {
        int index;
        u8 up;
        int down;  // -1: a random floor tile 64-67
    };
    const std::vector<std::vector<expect>> layouts = {
        {},
        {{3186, 111, 67},
         {3187, 106, -1},
         {3188, 106, -1},
         {3189, 106, -1},
         {3190, 106, -1},
         {3191, 106, -1},
         {3248, 112, 66}},
        {{2651, 111, 65},
         {2652, 106, -1},
         {2653, 106, -1},
         {2654, 106, -1},
         {2655, 106, -1},
         {2712, 106, -1},
         {2713, 106, -1},
         {2714, 106, -1},
         {2715, 106, -1},
         {2716, 106, -1},
         {2717, 106, -1},
         {2718, 112, 66}},
        {{2748, 113, 64},
         {3204, 107, -1},
         {3212, 107, -1},
         {3220, 107, -1},
         {3228, 107, -1},
         {3236, 107, -1},
         {3244, 107, -1},
         {3252, 107, -1},
         {3260, 112, 65}},
    };
    int seen[4] = {};
    for (u8 seed = 1; seed < 60; ++seed) {
        SetUp();
        random_state = {seed, 7, 9};
        reference_random r(random_state);
        const int layout = r.next() & 3;
        put_up_barricade();
        ASSERT_EQ(arena_layout, layout);
        ++seen[layout];
        int changed = 0;
        for (int i = 0; i < 4096; ++i) changed += tile(i) != 70 ? 1 : 0;
        EXPECT_EQ(changed, static_cast<int>(layouts[layout].size()));
        for (const expect& e : layouts[layout]) EXPECT_EQ(tile(e.index), e.up) << e.index;
        take_down_barricade();
        for (const expect& e : layouts[layout]) {
            const int floor = e.down >= 0 ? e.down : 64 + (r.next() & 3);
            EXPECT_EQ(tile(e.index), floor) << layout << " " << e.index;
        }
    }
    for (int l = 0; l < 4; ++l) EXPECT_GT(seen[l], 0) << l;
}

// ---------------------------------------------------------------------------------------------
// Missions played on the sample world.

// The direction keys, by step (dx, dy) + 1.
s16 key_for(int dx, int dy) {
    constexpr s16 keys[3][3] = {{-71, -75, -79}, {-72, 0, -80}, {-73, -77, -81}};
    return keys[dx + 1][dy + 1];
}

using goal_test = std::function<bool(u16, u16)>;

// The shortest walk of the party from where it stands to a position that meets the goal, within
// the party's sector, by the game's own step rule; the keys of the steps.
std::vector<s16> plan_walk(const goal_test& goal) {
    const u16 start_x = party_x;
    const u16 start_y = party_y;
    const u16 sx = start_x & 0xFF00;
    const u16 sy = start_y & 0xF000;
    std::map<u32, u32> from;
    std::queue<u32> open;
    auto key_of = [](u16 x, u16 y) { return (static_cast<u32>(x) << 16) | y; };
    from[key_of(start_x, start_y)] = 0xFFFFFFFF;
    open.push(key_of(start_x, start_y));
    u32 found = 0xFFFFFFFF;
    const s16 saved_blocked = move_blocked;
    while (!open.empty() && found == 0xFFFFFFFF) {
        const u32 k = open.front();
        open.pop();
        const auto x = static_cast<u16>(k >> 16);
        const auto y = static_cast<u16>(k & 0xFFFF);
        if (goal(x, y)) {
            found = k;
            break;
        }
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const int nx = (x & 0x7F) + dx;
                const int ny = (y & 0x7F) + dy;
                if (nx < 0 || nx > 127 || ny < 0 || ny > 127) continue;
                const auto to = key_of(static_cast<u16>(sx + nx), static_cast<u16>(sy + ny));
                if (from.count(to) != 0) continue;
                party_x = x;
                party_y = y;
                build_view_window(party_x, party_y);
                update_view_origin();
                move_blocked = 1;
                const int refused = check_step(dx, dy);
                move_blocked = saved_blocked;
                if (refused != 0) continue;
                from[to] = k;
                open.push(to);
            }
        }
    }
    party_x = start_x;
    party_y = start_y;
    build_view_window(party_x, party_y);
    update_view_origin();
    std::vector<s16> keys;
    if (found == 0xFFFFFFFF) return keys;
    for (u32 k = found; from[k] != 0xFFFFFFFF; k = from[k]) {
        const u32 prev = from[k];
        const int dx = static_cast<int>(k >> 16 & 0x7F) - static_cast<int>(prev >> 16 & 0x7F);
        const int dy = static_cast<int>(k & 0x7F) - static_cast<int>(prev & 0x7F);
        keys.insert(keys.begin(), key_for(dx, dy));
    }
    return keys;
}

// The key feed: demo playback from a list that the walk planner extends while the mission loop
// runs. The mission loop hands every key it reads to the party's figures; a key that is no
// direction read there with the list about to run out means the party stands still, and the next
// walk is planned from where it stands.
constexpr u8 idle_key = 'j';
std::vector<goal_test> walk_goals;
std::size_t next_goal = 0;
int loop_keys = 0;
bool walk_failed = false;
u16 first_plan_x = 0;

void load_keys(const std::vector<s16>& keys) {
    std::memset(demo_keys, 0, sizeof demo_keys);
    u16 n = 0;
    for (s16 k : keys) {
        if (n >= demo_keys_capacity) break;
        demo_keys[n++] = static_cast<u8>(k & 0xFF);
    }
    start_demo_playback(n);
    demo_mode = 1;
}

void append_keys(const std::vector<s16>& keys) {
    for (s16 k : keys) {
        if (demo_length >= demo_keys_capacity) {
            walk_failed = true;
            return;
        }
        demo_keys[demo_length++] = static_cast<u8>(k & 0xFF);
    }
}

// Set for a battle fed with more keys than it may need: the mission loop's first key drops what
// the battle left unread.
bool drop_unread_keys = false;

void on_mission_key(s16 key) {
    // The figures walk as in the game.
    walk_party_figures(key);
    ++loop_keys;
    if (drop_unread_keys) {
        drop_unread_keys = false;
        demo_length = demo_position;
        demo_keys[demo_length++] = idle_key;
    }
    // A direction key moves the party; any other key (the idle key, or what the playback hands
    // out once the list has run out) lets it stand.
    if (key >= -81 && key <= -71) return;
    if (demo_position + 2 < demo_length) return;
    std::vector<s16> keys;
    if (next_goal < walk_goals.size()) {
        if (next_goal == 0) first_plan_x = party_x;
        keys = plan_walk(walk_goals[next_goal++]);
        if (keys.empty()) walk_failed = true;
    }
    keys.insert(keys.end(), 3, s16{idle_key});
    append_keys(keys);
}

bool in_yard(u16 x, u16 y) {
    return x <= 0x0C3C && y >= 0xC049 && y <= 0xC04F;
}

// A walk that cannot be planned or a mission that never ends is given up after this many ticks.
constexpr u32 give_up_tick = 70 * 60 * 5;

class MissionTest : public SampleWorldTest {
  protected:
    void SetUp() override {
        SampleWorldTest::SetUp();
        start_quietly();
        reset_battle_state();
        reset_mission_state();
        install_mission_hooks();
        install_battle_hooks();
        combat_speed = 0;
        combat_messages = 0;
        combat_graphics = 0;
        battle_turn_limit = 12;
        walk_goals.clear();
        next_goal = 0;
        loop_keys = 0;
        walk_failed = false;
        first_plan_x = 0;
        drop_unread_keys = false;
        party_figures_hook = on_mission_key;
    }
    void TearDown() override {
        demo_mode = 0;
        clear_schedule();
        SampleWorldTest::TearDown();
    }

  public:
    // Runs building action n with the keys given first and the walks to the goals after them.
    static int run_action(s16 n, const std::vector<s16>& first_keys, std::vector<goal_test> goals) {
        walk_goals = std::move(goals);
        std::vector<s16> keys = first_keys;
        keys.insert(keys.end(), 3, s16{idle_key});
        load_keys(keys);
        action_ = n;
        schedule_quit_at_tick(give_up_tick);
        const int status = run_with_recovery([] { building_action(action_); });
        demo_mode = 0;
        return status;
    }

    static inline s16 action_ = 0;
};

// The training walker the yard lends, by flag 2.
void lend(u8 model_choice, u8 mission) {
    game_state.flags[2] = model_choice;
    game_state.flags[0] = mission;
}

goal_test corner() {
    return [](u16 x, u16 y) { return x >= 0x0C78 && y >= 0xC07C && y <= 0xC07F; };
}
goal_test yard() {
    return in_yard;
}

// Kind 0: the walk to the corner and back counts one per tick; a VARKEN has 50 taken off, and
// fewer than 215 pass. Padding the same walk with idle keys up to 260 ticks passes in a VARKEN
// (210) and fails in a DRIK (260).
void walk_of_260_ticks(u8 choice) {
    {
        lend(choice, 0);
        // First the shortest walk out and back, to learn its length.
        const u16 x0 = 0x0C40;
        const u16 y0 = 0xC04F;
        const u16 sx = party_x;
        const u16 sy = party_y;
        move_view_to(x0, y0);
        copy_walker_model(0, choice == 0 ? model_varken : model_drik);
        game_state.party[0].seat = 0;
        const std::vector<s16> out = plan_walk(corner());
        ASSERT_FALSE(out.empty());
        u16 cx = x0;
        u16 cy = y0;
        for (s16 k : out) {
            int dx = 0;
            int dy = 0;
            for (int a = -1; a <= 1; ++a) {
                for (int b = -1; b <= 1; ++b) {
                    if ((a != 0 || b != 0) && key_for(a, b) == k) {
                        dx = a;
                        dy = b;
                    }
                }
            }
            move_position_by(cx, cy, dx, dy);
        }
        move_view_to(cx, cy);
        const std::vector<s16> back = plan_walk(yard());
        ASSERT_FALSE(back.empty());
        game_state.walkers[0].name[0] = 0xFF;
        game_state.party[0].seat = 8;
        move_view_to(sx, sy);

        // Every key of the loop is one tick: the walk, the key that answers the corner's
        // message, and idle keys up to 260.
        std::vector<s16> keys = out;
        keys.push_back('j');  // the corner's message
        const int walk_ticks = static_cast<int>(out.size() + back.size());
        keys.insert(keys.end(), static_cast<std::size_t>(260 - walk_ticks), s16{'y'});
        keys.insert(keys.end(), back.begin(), back.end());
        walk_goals.clear();
        load_keys(keys);
        schedule_quit_at_tick(give_up_tick);
        const u8 corner_tile = place_tiles[63][45];
        ASSERT_NE(corner_tile, 0) << "the walk sets the corner's tile to 0 while it runs";
        ASSERT_EQ(run_with_recovery([] { building_action(1); }), 0);
        demo_mode = 0;
        EXPECT_TRUE(in_yard(party_x, party_y));
        EXPECT_EQ(game_state.flags[1], choice == 0 ? 1 : 0) << "model choice " << int{choice};
        // The corner's tile is back as it was.
        EXPECT_EQ(place_tiles[63][45], corner_tile);
    }
}

TEST_F(MissionTest, WalkOfTwoHundredSixtyTicksPassesInAVarken) {
    walk_of_260_ticks(0);
}

TEST_F(MissionTest, WalkOfTwoHundredSixtyTicksFailsInADrik) {
    walk_of_260_ticks(1);
}

// A player at a human pace: one key every 300 ms of the clock, never two at once, each chosen by
// looking where the walker stands on the route and pressing the key towards the next place of
// it. Until the walker stands at the route's start (while it walks out of the yard) nothing is
// pressed.
namespace human_pace {
constexpr u64 key_period_ns = 300'000'000;
std::vector<std::pair<u16, u16>> route;
std::size_t cursor = 0;
u64 next_key_ns = 0;
int keys_pressed = 0;

char key_towards(u16 x0, u16 y0, u16 x1, u16 y1) {
    const int dx = (x1 > x0) - (x1 < x0);
    const int dy = (y1 > y0) - (y1 < y0);
    // The keypad digits: 7 8 9 / 4 . 6 / 1 2 3.
    constexpr char digits[3][3] = {{'7', '4', '1'}, {'8', 0, '2'}, {'9', '6', '3'}};
    return digits[dx + 1][dy + 1];
}

void on_clock(u64 now_ns) {
    if (now_ns < next_key_ns) return;
    next_key_ns = now_ns + key_period_ns;
    std::size_t at = cursor;
    while (at < route.size() && route[at] != std::make_pair(party_x, party_y)) ++at;
    if (at + 1 >= route.size()) return;  // not on the route (yet), or at its end
    cursor = at;
    inject_char(key_towards(party_x, party_y, route[at + 1].first, route[at + 1].second));
    ++keys_pressed;
}
}  // namespace human_pace

// The places of a walk planned from (x, y), the start included.
std::vector<std::pair<u16, u16>> walk_places(u16& x, u16& y, const std::vector<s16>& keys) {
    std::vector<std::pair<u16, u16>> places;
    for (s16 k : keys) {
        for (int a = -1; a <= 1; ++a) {
            for (int b = -1; b <= 1; ++b) {
                if ((a != 0 || b != 0) && key_for(a, b) == k) move_position_by(x, y, a, b);
            }
        }
        places.emplace_back(x, y);
    }
    return places;
}

// The first exercise, in the Varken the yard lends for it, passes at the default speed for a
// player who presses one key every 300 ms along a short way to the corner and back: every key
// read is a tick, and so is every 11th tick of waiting between two keys.
TEST_F(MissionTest, FirstExercisePassesAtAHumanPace) {
    const u32 saved_cycles = sound_cycles;
    set_sound_cycles(240);  // the default speed
    lend(0, 0);
    const u16 sx = party_x;
    const u16 sy = party_y;
    u16 x = 0x0C40;
    u16 y = 0xC04F;
    move_view_to(x, y);
    copy_walker_model(0, model_varken);
    game_state.party[0].seat = 0;
    const std::vector<s16> out = plan_walk(corner());
    ASSERT_FALSE(out.empty());
    human_pace::route = {{x, y}};
    for (const auto& p : walk_places(x, y, out)) human_pace::route.push_back(p);
    move_view_to(x, y);
    const std::vector<s16> back = plan_walk(yard());
    ASSERT_FALSE(back.empty());
    for (const auto& p : walk_places(x, y, back)) human_pace::route.push_back(p);
    game_state.walkers[0].name[0] = 0xFF;
    game_state.party[0].seat = 8;
    move_view_to(sx, sy);

    human_pace::cursor = 0;
    human_pace::next_key_ns = 0;
    human_pace::keys_pressed = 0;
    demo_mode = 0;
    party_figures_hook = nullptr;
    clock_set_advance_hook(human_pace::on_clock);
    schedule_quit_at_tick(give_up_tick);
    const int status = run_with_recovery([] { building_action(1); });
    clock_set_advance_hook(nullptr);
    set_sound_cycles(saved_cycles);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(in_yard(party_x, party_y));
    EXPECT_EQ(game_state.flags[1], 1) << out.size() << " steps out, " << back.size() << " back, "
                                      << human_pace::keys_pressed << " keys";
}

// Every place where the missions can set an enemy down on the sample maps is ground a unit may
// stand on: the bases the generator can draw (missions: x 0x0C65 + 0-7, y 0xC059 + 0-7, target
// practice at x 0x0C72; the arena: x 0x0A10 + 0-3 or 0x0A28 + 0-3, y 0x806F + 0-3; the depot's
// squads at 0x0D10, 0x7024) with the formation offsets of the slots each can fill. A man stands on
// the tile (x + 1) / 2, a walker on the two tiles x / 2 and x / 2 + 1; the row is y / 2.
TEST_F(MissionTest, EveryPlaceOfTheMissionsEnemiesIsGround) {
    constexpr int offset_x[16] = {0, 4, 0, 4, 0, 1, 2, 0, 1, 2, 0, 1, 0, 0, 4, 4};
    constexpr int offset_y[16] = {0, 0, 4, 4, 1, 1, 1, 2, 2, 2, 3, 3, 0, 1, 3, 5};
    struct base_range {
        int map;
        int cells_wide;
        u16 x;
        int x_span;
        u16 y;
        int y_span;
        int first_slot;  // walkers use slots 0-3, men their foe slot 8-15
        int last_slot;
        bool walker;
    };
    const base_range ranges[] = {
        {1, 8, 0x0C65, 8, 0xC059, 8, 0, 3, true},    // walker fights, the story battle
        {1, 8, 0x0C72, 1, 0xC059, 8, 0, 0, true},    // target practice
        {1, 8, 0x0C65, 8, 0xC059, 8, 8, 13, false},  // foot soldiers, 3-6 men
        {2, 8, 0x0A10, 4, 0x806F, 4, 0, 0, true},    // the arena, west
        {2, 8, 0x0A28, 4, 0x806F, 4, 0, 0, true},    // the arena, east
        {3, 4, 0x0D10, 1, 0x7024, 1, 8, 15, false},  // the depot's squads
    };
    for (const base_range& r : ranges) {
        load_map(4, r.map);
        auto tile = [&](int column, int row) {
            return place_tiles[(row / 8) * r.cells_wide + column / 8][(row % 8) * 8 + column % 8];
        };
        for (int bx = 0; bx < r.x_span; ++bx) {
            for (int by = 0; by < r.y_span; ++by) {
                for (int slot = r.first_slot; slot <= r.last_slot; ++slot) {
                    const int x = ((r.x + bx) & 0x7F) + offset_x[slot];
                    const int y = ((r.y + by) & 0x7F) + offset_y[slot];
                    ASSERT_LT(x, 126);
                    ASSERT_LT(y, 128);
                    const int row = y / 2;
                    std::vector<int> columns;
                    if (r.walker) {
                        columns = {x / 2, x / 2 + 1};
                    } else {
                        columns = {(x + 1) / 2};
                    }
                    for (int column : columns) {
                        EXPECT_LT(tile(column, row), 85)
                            << "map " << r.map << " slot " << slot << " base +" << bx << ",+" << by
                            << ": tile " << column << "," << row;
                    }
                }
            }
        }
    }
}

// Walking back into the yard before the corner warns once, and the mission goes on.
// Into the yard (the warning takes a key), out, in again (no second warning), out: the walk to
// the corner is planned from 0x0C40, where it began.
TEST_F(MissionTest, YardBeforeTheCornerWarnsOnce) {
    lend(0, 0);
    ASSERT_EQ(run_action(1,
                         {-75, -75, -75, -75, 'j', -77, -77, -77, -77, -75, -75, -75, -75, -77, -77,
                          -77, -77},
                         {corner(), yard()}),
              0);
    EXPECT_FALSE(walk_failed);
    EXPECT_EQ(first_plan_x, 0x0C40);
    EXPECT_EQ(game_state.flags[1], 1);
    EXPECT_TRUE(in_yard(party_x, party_y));
}

// Kind 1: the rubble spot is drawn first; a DRIK picks the rubble up (flag 1 = 1, Piloting + 1),
// a VARKEN has no hands (flag 1 = 0, the rubble stays until the end).
void fetch_rubble(u8 choice) {
    {
        lend(choice, 1);
        game_state.party[0].skill[4] = 1;
        reference_random r(random_state);
        const rubble_spot spots[8] = {{29, 15}, {55, 17}, {53, 24}, {60, 33},
                                      {59, 44}, {48, 46}, {32, 48}, {31, 27}};
        const rubble_spot spot = spots[r.next() & 7];
        const u8 before =
            place_tiles[(spot.row / 8) * 8 + spot.column / 8][(spot.row % 8) * 8 + spot.column % 8];
        auto at_rubble = [spot](u16 x, u16 y) {
            const int tx = (x >> 1) & 63;
            const int ty = (y >> 1) & 63;
            return (tx == spot.column || tx == spot.column - 1) && ty == spot.row + 1;
        };
        // A VARKEN's leaving is mocked first ("Other cadets snicker").
        std::vector<s16> first;
        if (choice == 0) first.push_back('j');
        ASSERT_EQ(MissionTest::run_action(1, first, {at_rubble, yard()}), 0);
        EXPECT_FALSE(walk_failed);
        EXPECT_EQ(game_state.flags[1], choice == 0 ? 0 : 1);
        EXPECT_EQ(game_state.party[0].skill[4], 2);
        EXPECT_EQ(
            place_tiles[(spot.row / 8) * 8 + spot.column / 8][(spot.row % 8) * 8 + spot.column % 8],
            before);
    }
}

TEST_F(MissionTest, RubbleIsFetchedByADrik) {
    fetch_rubble(1);
}

TEST_F(MissionTest, RubbleStaysForAVarkenWithoutHands) {
    fetch_rubble(0);
}

// Every rubble spot of the sample town can be reached by the training walker and left again.
TEST_F(MissionTest, EveryRubbleSpotOfTheSampleTownIsReachable) {
    move_view_to(0x0C40, 0xC04F);
    copy_walker_model(0, model_drik);
    game_state.party[0].seat = 0;
    const rubble_spot spots[8] = {{29, 15}, {55, 17}, {53, 24}, {60, 33},
                                  {59, 44}, {48, 46}, {32, 48}, {31, 27}};
    for (const rubble_spot& spot : spots) {
        u8& tile =
            place_tiles[(spot.row / 8) * 8 + spot.column / 8][(spot.row % 8) * 8 + spot.column % 8];
        const u8 before = tile;
        tile = 80;
        auto at_rubble = [spot](u16 x, u16 y) {
            const int tx = (x >> 1) & 63;
            const int ty = (y >> 1) & 63;
            return (tx == spot.column || tx == spot.column - 1) && ty == spot.row + 1;
        };
        EXPECT_FALSE(plan_walk(at_rubble).empty()) << int{spot.column} << "," << int{spot.row};
        tile = before;
    }
    EXPECT_FALSE(plan_walk(corner()).empty());
}

// Kinds 2, 3 and 5: a battle fought by the computer, then the walk back. Flag 1 is 1 exactly when
// walker 0 came back and the party did not flee; kind 5 raises Gunnery and Piloting by 0 or 1,
// never above 4, kinds 2 and 3 never.
void battle_mission(u8 kind) {
    {
        lend(2, kind);
        game_state.party[0].skill[3] = 3;
        game_state.party[0].skill[4] = 4;
        // The battle's questions: the computer fights, no messages, no graphics; a key for "You
        // should return to base now.".
        ASSERT_EQ(MissionTest::run_action(1, {'y', 13, 'n', 'j'}, {yard()}), 0) << int{kind};
        ASSERT_NE(hero_alive, 0);
        EXPECT_FALSE(walk_failed);
        const bool back = game_state.walkers[0].name[0] != 0xFF;
        EXPECT_EQ(game_state.flags[1], back && party_fled == 0 ? 1 : 0) << int{kind};
        EXPECT_EQ(no_computer_help, 0);
        if (kind == 5) {
            EXPECT_GE(game_state.party[0].skill[3], 3);
            EXPECT_LE(game_state.party[0].skill[3], 4);
        } else {
            EXPECT_EQ(game_state.party[0].skill[3], 3);
        }
        EXPECT_EQ(game_state.party[0].skill[4], 4);
        EXPECT_TRUE(in_yard(party_x, party_y));
    }
}

TEST_F(MissionTest, TargetPractice) {
    battle_mission(2);
}

TEST_F(MissionTest, FootSoldiers) {
    battle_mission(3);
}

TEST_F(MissionTest, TwoWalkers) {
    battle_mission(5);
}

// Kind 4 is fought by hand: no computer question; every turn the orders end with Begin Fight and
// nothing else, so walker 0 neither moves nor fires. The enemy walker, never hit, cannot be
// destroyed: the battle can end only with walker 0 lost, which fails the mission (flag 1 = 0).
// Kind 4 raises neither Gunnery nor Piloting. The hero, on foot then, walks back to the yard.
TEST_F(MissionTest, FourthMissionIsFoughtByHand) {
    lend(2, 4);
    game_state.party[0].skill[3] = 2;
    game_state.party[0].skill[4] = 3;
    battle_turn_limit = 0;
    // Enter on the messages (None), No to the graphics: had the computer question been asked,
    // Enter would answer it and the messages would end on Verbose. Then each turn's orders: the
    // playback opens the menu on its first item (Walk), so Up wraps to Begin Fight and Enter
    // gives it. The keys of the turns the battle does not need are dropped after it.
    std::vector<s16> keys = {key_enter, 'n'};
    for (int turn = 0; turn < 400; ++turn) {
        keys.push_back(key_up);
        keys.push_back(key_enter);
    }
    drop_unread_keys = true;
    ASSERT_EQ(run_action(1, keys, {yard()}), 0);
    EXPECT_FALSE(drop_unread_keys) << "the mission loop ran after the battle";
    EXPECT_FALSE(walk_failed);
    EXPECT_EQ(combat_messages, 0);
    EXPECT_EQ(combat_graphics, 0);
    EXPECT_EQ(computer_fights, 0);
    EXPECT_EQ(no_computer_help, 0);
    EXPECT_GE(battle_turns, 1);
    EXPECT_LT(battle_turns, 400);
    EXPECT_EQ(party_fled, 0);
    ASSERT_NE(hero_alive, 0);
    EXPECT_EQ(game_state.walkers[0].name[0], 0xFF);
    EXPECT_EQ(game_state.party[0].seat, 8);
    EXPECT_EQ(game_state.flags[1], 0);
    EXPECT_EQ(game_state.party[0].skill[3], 2);
    EXPECT_EQ(game_state.party[0].skill[4], 3);
    EXPECT_TRUE(in_yard(party_x, party_y));
}

// Kind 7, the story battle: no walk back; the war begins, and flag 5 tells that the walker
// survived. The southeast wall is broken down (tiles 48-63 of block 63).
TEST_F(MissionTest, StoryBattleStartsTheWar) {
    lend(2, 7);
    // Five messages of the story battle, the uneasy feeling first.
    ASSERT_EQ(run_action(1, {'j', 'y', 13, 'n', 'j', 'j', 'j', 'j', 'j', 'j'}, {}), 0);
    ASSERT_NE(hero_alive, 0) << "the hero fell in this battle";
    EXPECT_EQ(game_state.flags[4], 1);
    EXPECT_EQ(game_state.flags[5], game_state.walkers[0].name[0] != 0xFF ? 1 : 0);
    EXPECT_EQ(special_battle, 0);
    EXPECT_EQ(loop_keys, 0);  // no mission loop
}

// The hero falls in the mission's battle: once its first turn has begun, the clock's hook takes
// his life (the fight phase then stops and the battle is over). The hook also gives up on a
// mission that never ends, through the recovery point.
void hero_falls_once_the_battle_runs(u64) {
    if (battle_turns >= 1) hero_alive = 0;
    if (harness_ticks() > give_up_tick && recovery_armed) jump_to_recovery();
}

// Kind 5: the hero falls, and still the party walks back to the yard and the mission is scored:
// walker 0 came back and nobody fled, so flag 1 is 1; Gunnery and Piloting go up by 0 or 1.
TEST_F(MissionTest, AHeroWhoFallsInAWalkerFightStillWalksBackAndIsScored) {
    lend(2, 5);
    game_state.party[0].skill[3] = 3;
    game_state.party[0].skill[4] = 3;
    clock_set_advance_hook(hero_falls_once_the_battle_runs);
    ASSERT_EQ(run_action(1, {'y', 13, 'n', 'j'}, {yard()}), 0);
    ASSERT_EQ(hero_alive, 0);
    ASSERT_NE(game_state.walkers[0].name[0], 0xFF);
    ASSERT_EQ(party_fled, 0);
    EXPECT_GT(loop_keys, 0) << "the walk back";
    EXPECT_FALSE(walk_failed);
    EXPECT_TRUE(in_yard(party_x, party_y));
    EXPECT_EQ(game_state.flags[1], 1);
    EXPECT_GE(game_state.party[0].skill[3], 3);
    EXPECT_LE(game_state.party[0].skill[3], 4);
    EXPECT_GE(game_state.party[0].skill[4], 3);
    EXPECT_LE(game_state.party[0].skill[4], 4);
}

// Kind 7, the story battle: the hero falls, and the war begins all the same; walker 0 came back,
// so flag 5 is set. No walk follows the story battle.
TEST_F(MissionTest, AHeroWhoFallsInTheStoryBattleStillStartsTheWar) {
    lend(2, 7);
    clock_set_advance_hook(hero_falls_once_the_battle_runs);
    ASSERT_EQ(run_action(1, {'j', 'y', 13, 'n'}, {}), 0);
    ASSERT_EQ(hero_alive, 0);
    ASSERT_NE(game_state.walkers[0].name[0], 0xFF);
    EXPECT_EQ(game_state.flags[4], 1);
    EXPECT_EQ(game_state.flags[5], 1);
    EXPECT_EQ(special_battle, 0);
    EXPECT_EQ(loop_keys, 0);
}

// A demo that runs out during the walk: the mission loop ends with the demo, unfinished (flag 1 is
// 0, the corner's tile is back), and the demo's end stands for the exploration loop.
TEST_F(MissionTest, ADemoThatEndsDuringTheWalkEndsTheMission) {
    lend(0, 0);
    party_figures_hook = nullptr;
    const u8 corner_tile = place_tiles[63][45];
    ASSERT_NE(corner_tile, 0);
    load_keys({-77, -77, -77});
    schedule_quit_at_tick(give_up_tick);
    const u32 start = harness_ticks();
    ASSERT_EQ(run_with_recovery([] { building_action(1); }), 0) << "the walk went on for ever";
    EXPECT_LT(harness_ticks() - start, 70u * 60);
    EXPECT_TRUE(demo_ended());
    EXPECT_EQ(game_state.flags[1], 0);
    EXPECT_EQ(place_tiles[63][45], corner_tile);
    demo_mode = 0;
}

// The training walker walks out of the yard eastward (frames 6 7 4 5, then 6), and in the mission
// loop each direction key gives it the next frame of its walking script: east 7, 4, then south
// from its first frame, 8. The keys after the demo's end are no directions.
TEST_F(MissionTest, TheWalkerWalksOutAndOnForTheMissionsKeys) {
    lend(0, 0);
    install_battle_hooks();
    load_keys({-77, -77, -80});
    schedule_quit_at_tick(give_up_tick);
    ASSERT_EQ(run_with_recovery([] { building_action(1); }), 0);
    demo_mode = 0;
    EXPECT_EQ(battle_units[0].sprite_set, 0);
    EXPECT_EQ(battle_units[0].anim_frame, 8);
    EXPECT_EQ(battle_units[0].facing, 4);
}

// Action 2: the instructor's word on the walker the hero went out in, by its first letter; then
// action 3 ends the exercise.
TEST_F(MissionTest, CommentAndEndOfTheExercise) {
    const struct {
        int model;
        const char* words;
    } comments[] = {
        {model_varken, "Varken, the results are hardly surprising."},
        {model_drik, "Drik, the results are all the more impressive."},
        {model_shadowkin, "Shadowkin, the results are all the more impressive."},
    };
    for (const auto& c : comments) {
        SCOPED_TRACE(c.words);
        copy_walker_model(0, c.model);
        select_window(6);
        clear_window();
        ASSERT_EQ(run_action(2, {}, {}), 0);
        // Window 6: 25 columns from screen column 14, lines from row 1.
        EXPECT_EQ(area_words(14, 1, 4, 25), c.words);
    }

    copy_walker_model(0, model_shadowkin);
    game_state.party[0].seat = 0;
    game_state.map_change_log.icon[3] = 0x7C;
    game_state.map_change_log.sector[3] = 0xCC;
    game_state.map_change_log.x_lo[3] = 0x22;
    game_state.map_change_log.icon[4] = 0x7E;
    ASSERT_EQ(run_action(3, {}, {}), 0);
    EXPECT_EQ(game_state.walkers[0].name[0], 0xFF);
    EXPECT_EQ(game_state.party[0].seat, 8);
    EXPECT_EQ(party_x, 0x0C2E);
    EXPECT_EQ(party_y, 0xC076);
    EXPECT_EQ(game_state.map_change_log.icon[3], 0);
    EXPECT_EQ(game_state.map_change_log.sector[3], 0);
    EXPECT_EQ(game_state.map_change_log.x_lo[3], 0);
    EXPECT_EQ(game_state.map_change_log.icon[4], 0x7E);
}

// ---------------------------------------------------------------------------------------------
// Parking and the arena.

void give_party_walkers() {
    battle_support::make_walker(0, model_drik, 0);
    battle_support::make_walker(1, model_halbard, 1, 2);
    battle_support::make_member(1, 1, 1);
    battle_support::make_member(2, 2, 1);
    game_state.party[0].seat = 0;
}

TEST_F(MissionTest, ParkingCountsLettersAndUnparkingGivesThePicturesBack) {
    give_party_walkers();
    ASSERT_EQ(run_action(28, {}, {}), 0);
    EXPECT_EQ(game_state.parked_walkers[0], 'D');
    EXPECT_EQ(game_state.parked_walkers[1], 'H');
    EXPECT_EQ(game_state.parked_walkers[2], 0xFF);
    EXPECT_EQ(game_state.walkers[0].name[0], 0xFF);
    for (const character& c : game_state.party) EXPECT_EQ(c.seat, 8);
    ASSERT_EQ(run_action(29, {}, {}), 0);
    EXPECT_EQ(game_state.flags[16], 2);
}

// Action 33, then 35: the loaned VARKEN fights; afterwards walker 0 is the party's own again
// byte for byte, the companions' names are back and everyone is on foot.
TEST_F(MissionTest, LoanedArenaFightGivesWalkerZeroBack) {
    move_view_to(0x0A39, 0x805D);
    give_party_walkers();
    ASSERT_EQ(run_action(28, {}, {}), 0);
    const walker own0 = game_state.walkers[0];
    const s8 names[3] = {game_state.party[0].name, game_state.party[1].name,
                         game_state.party[2].name};
    ASSERT_EQ(run_action(33, {}, {}), 0);
    EXPECT_EQ(arena_battle, 1);
    EXPECT_EQ(std::memcmp(game_state.walkers[0].name, "VARKEN", 6), 0);
    EXPECT_EQ(std::memcmp(&arena_backup, &own0, sizeof(walker)), 0);
    EXPECT_EQ(game_state.party[1].name, -1);
    for (const character& c : game_state.party) EXPECT_EQ(c.seat, 3);
    game_state.flags[35] = 0;
    // The fight: the animation's key, the computer fights, the crowd's verdict.
    ASSERT_EQ(run_action(35, {'y', 13, 'n', 'j', 'j'}, {}), 0);
    EXPECT_EQ(game_state.flags[1], 0);
    ASSERT_EQ(game_state.flags[35], 0) << "the arena was wrecked";
    EXPECT_EQ(std::memcmp(&game_state.walkers[0], &own0, sizeof(walker)), 0);
    EXPECT_EQ(party_x, 0x0A39);
    EXPECT_EQ(party_y, 0x805D);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(game_state.party[p].name, names[p]);
    for (const character& c : game_state.party) EXPECT_EQ(c.seat, 8);
    EXPECT_EQ(arena_battle, 0);
}

// The arena fight's walker is lost as the fight begins, once the third of the fight's keys (the
// answer to the graphics question) has been taken: its slot emptied, its unit gone, as a destroyed
// walker leaves them.
void lose_the_fighting_walker(u64) {
    if (demo_position >= 3 && game_state.walkers[0].name[0] != 0xFF) {
        game_state.walkers[0].name[0] = 0xFF;
        battle_units[0].present = 0;
    }
    if (harness_ticks() > give_up_tick && recovery_armed) jump_to_recovery();
}

// Action 34 with the second walker: the fought walker goes back into slot 1, parked again; slot 0
// gets its own walker back; the pilots and riders come back. The fight ends after one turn with
// the walker standing: the crowd's verdict is a win (flag 33 = 1) and the walker keeps its letter.
// A walker lost in the fight is booed (flag 33 = 0) and its letter is erased.
void own_walker_fights(bool lost) {
    {
        move_view_to(0x0A39, 0x805D);
        give_party_walkers();
        ASSERT_EQ(MissionTest::run_action(28, {}, {}), 0);
        game_state.flags[24] = 1;
        const walker own0 = game_state.walkers[0];
        // The chooser lists both parked walkers; Down, Enter takes the second.
        ASSERT_EQ(MissionTest::run_action(34, {-80, 13}, {}), 0);
        EXPECT_EQ(arena_chosen_slot, 1);
        EXPECT_EQ(game_state.walkers[0].name[0], 'H');
        EXPECT_EQ(game_state.walkers[0].pilot, 0);
        EXPECT_EQ(game_state.walkers[0].rider, 0xFF);
        EXPECT_EQ(arena_battle, 0);
        game_state.flags[35] = 0;
        battle_turn_limit = 1;
        if (lost) clock_set_advance_hook(lose_the_fighting_walker);
        ASSERT_EQ(MissionTest::run_action(35, {'y', 13, 'n', 'j', 'j'}, {}), 0);
        ASSERT_NE(hero_alive, 0);
        ASSERT_EQ(game_state.flags[35], 0);
        EXPECT_EQ(game_state.flags[33], lost ? 0 : 1) << "the crowd's verdict";
        EXPECT_EQ(game_state.parked_walkers[1], lost ? 0xFF : 'H');
        EXPECT_EQ(std::memcmp(&game_state.walkers[0], &own0, sizeof(walker)), 0);
        EXPECT_EQ(game_state.walkers[1].name[0], 0xFF);  // parked again
        EXPECT_EQ(game_state.walkers[1].pilot, 1);
        EXPECT_EQ(game_state.walkers[1].rider, 2);
        EXPECT_EQ(game_state.walkers[0].pilot, 0);
        EXPECT_EQ(game_state.party[1].name, 1);
    }
}

TEST_F(MissionTest, OwnWalkerFightsAndIsParkedAgain) {
    own_walker_fights(false);
}

TEST_F(MissionTest, OwnWalkerLostInTheArenaIsBooedAndLosesItsLetter) {
    own_walker_fights(true);
}

// The arena wrecked (flag 35 set, the exit not reached in time): the party stands at x 0x0970;
// with the loaned walker and slots 1-3 all parked the loaned walker is left behind and every
// walker comes back with its letter; with a free slot the party keeps the loaned walker and slot
// 0's walker moves to the free slot.
void break_out(bool room) {
    {
        move_view_to(0x0A39, 0x805D);
        for (int k = 0; k < 4; ++k) {
            if (room && k == 3) continue;
            battle_support::make_walker(k, k % 2 == 0 ? model_drik : model_halbard, 0);
        }
        ASSERT_EQ(MissionTest::run_action(28, {}, {}), 0);
        const walker own0 = game_state.walkers[0];
        ASSERT_EQ(MissionTest::run_action(33, {}, {}), 0);
        battle_turn_limit = 1;
        game_state.flags[35] = 1;
        ASSERT_EQ(MissionTest::run_action(35, {'y', 13, 'n', 'j', 'j'}, {}), 0);
        ASSERT_NE(hero_alive, 0);
        EXPECT_EQ(party_x, 0x0970) << room;
        for (const u8 p : game_state.parked_walkers) EXPECT_EQ(p, 0xFF);
        for (const character& c : game_state.party) EXPECT_EQ(c.seat, 8);
        if (!room) {
            // Walker 0 is the party's own again, with its letter and no crew.
            EXPECT_EQ(std::memcmp(reinterpret_cast<const u8*>(&game_state.walkers[0]) + 1,
                                  reinterpret_cast<const u8*>(&own0) + 1, 120),
                      0);
            EXPECT_EQ(game_state.walkers[0].name[0], 'D');
            EXPECT_EQ(game_state.walkers[1].name[0], 'H');
            EXPECT_EQ(game_state.walkers[3].name[0], 'H');
        } else {
            EXPECT_EQ(std::memcmp(game_state.walkers[0].name, "VARKEN", 6), 0);
            EXPECT_EQ(game_state.walkers[3].name[0], 'D');
            EXPECT_EQ(game_state.walkers[3].tons, own0.tons);
            EXPECT_EQ(game_state.walkers[1].name[0], 'H');
            EXPECT_EQ(game_state.walkers[2].name[0], 'D');
        }
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(game_state.walkers[k].pilot, 0xFF);
            EXPECT_EQ(game_state.walkers[k].rider, 0xFF);
        }
    }
}

TEST_F(MissionTest, BreakOutWithoutRoomLeavesTheLoanedWalker) {
    break_out(false);
}

TEST_F(MissionTest, BreakOutWithRoomKeepsTheLoanedWalker) {
    break_out(true);
}

// The stand destroyed: the arena's wall breaks (the patch of block 48 is written), once.
TEST_F(MissionTest, ArenaDamageBreaksTheWallOnce) {
    move_view_to(0x0A39, 0x805D);
    u8 before[38];
    std::memcpy(before, place_tiles[48], 38);
    ASSERT_NE(arena_damage_hook, nullptr);
    arena_damage_hook(0);
    for (int i = 0; i < 38; ++i) {
        EXPECT_EQ(place_tiles[48][i], map_patch[i] != 0 ? map_patch[i] : before[i]) << i;
    }
    arena_damage_hook(1);
    EXPECT_EQ(std::memcmp(place_tiles[48], before, 38), 0);
}

// ---------------------------------------------------------------------------------------------
// The fight on foot and the escape.

// The companion as he stands when the fight begins (its first turn), taken by the clock's hook.
character mate_at_the_fight = {};
battle_unit mate_unit_at_the_fight = {};
bool fight_begun = false;

void note_the_mate_once_the_fight_begins(u64) {
    if (fight_begun || battle_turns < 1) return;
    fight_begun = true;
    mate_at_the_fight = game_state.party[1];
    mate_unit_at_the_fight = battle_units[5];
    if (harness_ticks() > give_up_tick && recovery_armed) jump_to_recovery();
}

// Action 30: the companion joins with his fixed attributes and a parked FLAMBARD in the first free
// slot; the fight is ended after its first turn, and the battle puts the party back where the
// fight began.
TEST_F(MissionTest, FightOnFootBringsACompanionAndHisFlambard) {
    game_state.next_recruit_name = 4;
    game_state.parked_walkers[0] = 'D';
    battle_turn_limit = 1;
    fight_begun = false;
    clock_set_advance_hook(note_the_mate_once_the_fight_begins);
    ASSERT_EQ(run_action(30, {'y', 13, 'n', 'j', 'j', 'j', 'j'}, {}), 0);
    ASSERT_TRUE(fight_begun);
    EXPECT_EQ(game_state.next_recruit_name, 5);
    EXPECT_EQ(game_state.parked_walkers[1], 'F');
    EXPECT_EQ(std::memcmp(game_state.walkers[1].name + 1, "LAMBARD", 7), 0);
    EXPECT_EQ(game_state.walkers[1].name[0], 0xFF);
    EXPECT_EQ(game_state.walkers[1].pilot, 1);
    const character& mate = mate_at_the_fight;
    EXPECT_EQ(mate.name, 4);
    EXPECT_EQ(mate.body, 12);
    EXPECT_EQ(mate.dexterity, 9);
    EXPECT_EQ(mate.charisma, 8);
    const s8 skills[7] = {1, 3, 2, 4, 4, 1, 0};
    for (int s = 0; s < 7; ++s) EXPECT_EQ(mate.skill[s], skills[s]) << s;
    EXPECT_EQ(mate.weapon, 7);
    EXPECT_EQ(mate.armor, 0);
    EXPECT_EQ(mate.armor_points, 0);
    EXPECT_EQ(mate.seat, 8);
    EXPECT_EQ(mate_unit_at_the_fight.present, 1);
    EXPECT_EQ(mate_unit_at_the_fight.sprite_set, 0);
    // One turn: the hero lives, and the battle returns the party to where the fight began.
    ASSERT_NE(hero_alive, 0);
    EXPECT_EQ(party_x, 0x0A69);
    EXPECT_EQ(party_y, 0x805E);
}

// The escape: the first two walkers tried refuse, the third starts, whichever order they are
// tried in; the party comes back with its walkers and a HALBARD in the first free slot.
void escape_trying(const std::vector<int>& order) {
    {
        battle_support::make_member(1, 1, 0);
        battle_support::make_walker(0, model_drik, 1);
        std::vector<goal_test> goals;
        for (int j : order) {
            goals.push_back([j](u16 x, u16 y) { return y == 0x702D && x == 0x0D14 + 4 * j; });
        }
        // Each try: the key after the ladders, the key after the switch.
        ASSERT_EQ(MissionTest::run_action(40, {}, goals), 0);
        ASSERT_NE(hero_alive, 0);
        EXPECT_FALSE(walk_failed);
        EXPECT_EQ(game_state.flags[40], 0);
        EXPECT_EQ(party_x, 0x0D00);
        EXPECT_EQ(party_y, 0x7014);
        EXPECT_EQ(game_state.party[1].name, 1);
        EXPECT_EQ(game_state.walkers[0].name[0], 'D');
        EXPECT_EQ(std::memcmp(game_state.walkers[1].name, "HALBARD", 7), 0);
        EXPECT_EQ(game_state.walkers[2].name[0], 0xFF);
        for (const u8 p : game_state.parked_walkers) EXPECT_EQ(p, 0xFF);
        EXPECT_EQ(boarding_mission, 0);
        EXPECT_EQ(next_goal, 3u);
    }
}

TEST_F(MissionTest, EscapeInOrder) {
    escape_trying({0, 1, 2});
}

TEST_F(MissionTest, EscapeOutOfOrder) {
    escape_trying({3, 1, 0});
}

}  // namespace
