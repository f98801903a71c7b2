// The shots on screen: the firing, kicking and hit frames and their 5 ticks each, beams pixel by
// pixel, missiles in 4-pixel steps, the explosion's frames on the virtual clock, the sounds of
// every weapon type through the speaker model, and a fight phase that ends in the same game state
// with and without combat graphics. The pictures are small shapes made here (solid blocks in known
// colours), so every expected pixel is worked out by hand from the cell geometry of the view.
#include "combat/shots.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/cmp.h"
#include "assets/cmp_shapes.h"
#include "combat/animation.h"
#include "combat/battle.h"
#include "combat/battle_support.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "combat/fight.h"
#include "combat/tables.h"
#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/sounds.h"
#include "platform/speaker.h"
#include "platform/timing.h"
#include "platform/video.h"
#include "support/harness.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

constexpr u16 origin_x = 0x0C40;
constexpr u16 origin_y = 0xC040;
constexpr u64 tick_ns = 1000000000ull / 70;

// A shape record of solid colour: width in bytes (8 pixels each), height in rows.
std::vector<u8> solid_shape(int width, int height, u8 colour) {
    std::vector<u8> s(4 + static_cast<size_t>(width * height * 4));
    s[1] = static_cast<u8>(height - 1);
    s[2] = static_cast<u8>(width);
    for (int i = 0; i < width * height; ++i) {
        for (int j = 0; j < 4; ++j) {
            s[4 + static_cast<size_t>(i * 4 + j)] = ((colour >> j) & 1) != 0 ? 0xFF : 0x00;
        }
    }
    return s;
}

// What the clock saw: at every move of the virtual clock, the screen page (kept when it changed)
// and the frames of two watched units.
struct screen_page {
    u64 at_ns;
    std::vector<u8> planes;
    u8 pixel(int x, int y) const {
        const size_t position = static_cast<size_t>(y * 40 + x / 8);
        const int bit = 7 - (x & 7);
        u8 colour = 0;
        for (int j = 0; j < 4; ++j) {
            colour |= static_cast<u8>(
                ((planes[static_cast<size_t>(j) * page_bytes + position] >> bit) & 1) << j);
        }
        return colour;
    }
};
struct clock_record {
    std::vector<screen_page> pages;
    std::vector<std::array<u8, 2>> frames;  // per move: anim_frame of the two watched units
    std::vector<u64> moves;                 // time of each move
    int watched[2] = {0, 0};
};
clock_record record;

void record_clock(u64 now_ns) {
    std::vector<u8> planes(static_cast<size_t>(4 * page_bytes));
    for (int j = 0; j < 4; ++j) {
        std::memcpy(planes.data() + static_cast<size_t>(j) * page_bytes, video_planes[j],
                    page_bytes);
    }
    if (record.pages.empty() || record.pages.back().planes != planes) {
        record.pages.push_back({now_ns, std::move(planes)});
    }
    record.frames.push_back(
        {battle_units[record.watched[0]].anim_frame, battle_units[record.watched[1]].anim_frame});
    record.moves.push_back(now_ns);
}

// The cut-scenes of the sample world (a missing one would wait at the disk prompt).
bool sample_cut_scenes_built() {
    for (const char* name : {"O1.ANM", "O3.ANM", "O4.ANM", "O7.ANM"}) {
        if (!std::filesystem::exists(std::filesystem::path(IRV_BINARY_DIR) / name)) return false;
    }
    return true;
}

class ShotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memcpy(saved_shapes, shape_table, sizeof saved_shapes);
        reset_battle();
    }
    // Everything a shot reads, as at the start of a test (also between the cases of a loop).
    void reset_battle() {
        session.items.clear();
        shapes.clear();
        std::memset(shape_table, 0, sizeof shape_table);
        game_state = game_state_record{};
        for (character& c : game_state.party) c.name = -1;
        for (character& c : game_state.foes) c.name = -1;
        for (walker& w : game_state.walkers) w.name[0] = 0xFF;
        for (battle_unit& u : battle_units) {
            u = battle_unit{};
            u.x = 0xFFFF;
            u.y = 0xFFFF;
            std::memset(u.step_queue, step_end, sizeof u.step_queue);
            std::memset(u.waypoints, waypoint_end, sizeof u.waypoints);
            std::memset(u.targets, no_target, sizeof u.targets);
            u.facing = 4;
            u.heading = 4;
        }
        for (walker_battle& b : battle_walkers) b = walker_battle{};
        for (anim_state_record& a : anim_states) a = anim_state_record{};
        std::memset(saved_facing, 0, sizeof saved_facing);
        std::memset(moved_cells, 0, sizeof moved_cells);
        destroyed_now = 0;
        critical_shown = 0;
        arm_lost = 0;
        combat_messages = 0;
        combat_graphics = 1;
        combat_speed = 0;
        arena_battle = 0;
        hero_alive = 1;
        sound_on = 0;
        present_shot_hook = present_shot;
        random_state = {4, 3, 2};
        // The hero on foot in the middle of the view.
        game_state.party[0].name = 0;
        game_state.party[0].seat = 8;
        game_state.party[0].health = 100;
        place(4, 0, 0);
        party_x = origin_x;
        party_y = origin_y;
        update_view_origin();
        std::memset(view_terrain, 0x40, sizeof view_terrain);
        std::memset(hero_view_terrain, 0x40, sizeof hero_view_terrain);
        blocking_terrain = 85;
        record = clock_record{};
    }
    void TearDown() override {
        clock_set_advance_hook(nullptr);
        session.items.clear();
        std::memcpy(shape_table, saved_shapes, sizeof saved_shapes);
        present_shot_hook = nullptr;
        combat_messages = 2;
        sound_on = 1;
    }
    static void place(int unit, int dx, int dy) {
        battle_unit& u = battle_units[unit];
        u.present = 1;
        u.x = origin_x;
        u.y = origin_y;
        move_position_by(u.x, u.y, dx, dy);
    }
    void put_shape(int index, const std::vector<u8>& shape) {
        shapes.push_back(shape);
        shape_table[index] = shapes.back().data();
    }
    // Starts the platform, lets a second pass (so the first frame is not held back by the
    // presentation's pacing) and records every move of the clock from now on.
    void start_recording(int watched_a, int watched_b) {
        session.emplace_back();
        set_graphics_mode();
        clock_advance_virtual(1000000000);
        record.watched[0] = watched_a;
        record.watched[1] = watched_b;
        start_ns = clock_now_ns();
        clock_set_advance_hook(record_clock);
    }
    u64 elapsed_ticks() const { return (clock_now_ns() - start_ns) / tick_ns; }
    // The frames the watched unit showed, one per move of the clock.
    static std::vector<u8> frames_of(int k) {
        std::vector<u8> f;
        for (const auto& pair : record.frames) f.push_back(pair[static_cast<size_t>(k)]);
        return f;
    }
    static std::vector<u8> repeated(const std::vector<u8>& frames, int times) {
        std::vector<u8> out;
        for (const u8 f : frames) out.insert(out.end(), static_cast<size_t>(times), f);
        return out;
    }

    std::vector<std::vector<u8>> shapes;
    u8* saved_shapes[shape_count] = {};
    u64 start_ns = 0;

    // Holds the platform while a test runs (constructed on demand: the sound test needs none).
    struct session_holder {
        std::vector<std::unique_ptr<harness_session>> items;
        void emplace_back() { items.push_back(std::make_unique<harness_session>()); }
    } session;
};

// ---- The scripts' frames, 5 ticks each ----

struct firing_case {
    const char* name;
    int attacker;
    u8 sprite_set;
    u8 type;
    int dx, dy;  // the target from the attacker
    std::vector<u8> frames;
};

class FiringFrames : public ShotTest, public ::testing::WithParamInterface<firing_case> {};

TEST_P(FiringFrames, EachFrameStaysFiveTicks) {
    const firing_case& c = GetParam();
    place(c.attacker, -2, 2);
    battle_units[c.attacker].sprite_set = c.sprite_set;
    battle_units[c.attacker].anim_frame = 7;
    place(16, -2 + c.dx, 2 + c.dy);
    start_recording(c.attacker, 16);
    present_shot(c.attacker, 16, c.type, 0);
    const std::vector<u8> expected = repeated(c.frames, 5);
    const std::vector<u8> seen = frames_of(0);
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector<u8>(seen.begin(), seen.begin() + static_cast<long>(expected.size())),
              expected);
    // A rocket then flies (one frame of the presentation per step); nothing else takes time.
    if (c.type != 10) {
        EXPECT_EQ(elapsed_ticks(), 5 * c.frames.size());
    }
    // A walker stands again in the picture it had; a man keeps his last firing frame.
    EXPECT_EQ(battle_units[c.attacker].anim_frame,
              is_walker_unit(c.attacker) ? 7 : c.frames.back());
    // The facing it had is kept for the hit-location rule.
    EXPECT_EQ(saved_facing[c.attacker], 4);
}

// Base frames of the weapon groups: Cudgel 108, blades 36, bows 84, guns 48, automatic 60,
// rockets 96, lasers 72. North: 34, B+6..B+8; east side 33, B+3..B+5; south 32, B..B+2; west side
// 35, B+9..B+11.
INSTANTIATE_TEST_SUITE_P(
    ShotScripts, FiringFrames,
    ::testing::Values(
        firing_case{"CudgelNorth", 5, 0, 0, 0, -5, {34, 114, 115, 116}},
        firing_case{"KnifeEast", 5, 0, 1, 5, 0, {33, 39, 40, 41}},
        firing_case{"LongbowNorthEast", 5, 0, 5, 5, -5, {33, 87, 88, 89}},
        firing_case{"PistolSouthEast", 5, 150, 7, 5, 5, {33, 51, 52, 53}},
        firing_case{"MachineGunSouthComesBack", 5, 0, 9, 0, 5, {32, 60, 61, 62, 61, 60}},
        firing_case{"FlamerNorthComesBack", 5, 0, 14, 0, -5, {34, 66, 67, 68, 67, 66}},
        firing_case{"MachineGunEastDoesNot", 5, 0, 9, 5, 0, {33, 63, 64, 65}},
        firing_case{"RocketSouthWest", 5, 0, 10, -5, 5, {35, 105, 106, 107}},
        firing_case{"LaserRifleWest", 5, 0, 13, -5, 0, {35, 81, 82, 83}},
        firing_case{"WalkerNorth", 0, 0, 16, 0, -5, {0, 2}},
        firing_case{"WalkerEast", 0, 0, 16, 5, 0, {120, 121}},
        firing_case{"WalkerSouth", 0, 0, 16, 0, 5, {8, 10}},
        firing_case{"WalkerWest", 0, 0, 16, -5, 0, {122, 123}},
        firing_case{"SecondSetNorth", 0, 146, 16, 0, -5, {17}},
        firing_case{"SecondSetEast", 0, 146, 16, 5, 0, {6, 18}},
        firing_case{"SecondSetSouth", 0, 146, 16, 0, 5, {16}},
        firing_case{"SecondSetWest", 0, 146, 16, -5, 0, {13, 19}},
        firing_case{"KickNorth", 0, 0, 32, 0, -5, {2, 3}},
        firing_case{"KickEast", 0, 0, 32, 5, 0, {6, 7}},
        firing_case{"KickSouth", 0, 0, 32, 0, 5, {10, 11}},
        firing_case{"KickWest", 0, 0, 32, -5, 0, {14, 15}},
        firing_case{"SecondSetKickNorth", 0, 146, 32, 0, -5, {17, 3}},
        firing_case{"SecondSetKickEast", 0, 146, 32, 5, 0, {5, 6}},
        firing_case{"SecondSetKickSouth", 0, 146, 32, 0, 5, {16, 9}},
        firing_case{"SecondSetKickWest", 0, 146, 32, -5, 0, {13, 14}}),
    [](const ::testing::TestParamInfo<firing_case>& param) {
        return std::string(param.param.name);
    });

TEST_F(ShotTest, HitTargetShowsHitFramesAlongTheAttacker) {
    place(5, -2, 2);
    place(16, -2, 7);  // south
    battle_units[16].sprite_set = 254;
    battle_units[16].anim_frame = 17;
    start_recording(5, 16);
    present_shot(5, 16, 9, 1);  // the machine gun's six frames
    const std::vector<u8> target = frames_of(1);
    ASSERT_GE(target.size(), 30u);
    EXPECT_EQ(std::vector<u8>(target.begin(), target.begin() + 30),
              repeated({32, 33, 34, 35, 32, 33}, 5));
    // Afterwards the target goes on with the picture it had.
    EXPECT_EQ(battle_units[16].anim_frame, 17);
}

TEST_F(ShotTest, MissilesShowNoHitFrames) {
    for (const u8 type : {u8{10}, u8{11}}) {
        reset_battle();
        place(5, -2, 2);
        place(16, -2, 7);
        battle_units[16].anim_frame = 17;
        game_state.flags[flag_outtake_frequency] = 2;
        start_recording(5, 16);
        present_shot(5, 16, type, 1);
        for (size_t i = 0; i < 20; ++i) EXPECT_EQ(frames_of(1)[i], 17) << "type " << int{type};
    }
}

TEST_F(ShotTest, AttackerOutsideTheViewIsNotWaitedFor) {
    // In the view: 4 frames of 5 ticks. Outside it, only the presentation's 70 frames a second:
    // the first frame at once, then one tick for each later frame and for the view after the miss.
    place(5, -2, 2);
    place(16, 3, 2);
    start_recording(5, 16);
    present_shot(5, 16, 7, 0);
    EXPECT_EQ(elapsed_ticks(), 20u);
    session.items.clear();
    place(5, -20, 2);
    start_recording(5, 16);
    present_shot(5, 16, 7, 0);
    EXPECT_EQ(elapsed_ticks(), 4u);
}

// ---- Beams ----

// The pages that show any pixel of the colour.
std::vector<const screen_page*> pages_with(u8 colour) {
    std::vector<const screen_page*> found;
    for (const screen_page& p : record.pages) {
        bool any = false;
        for (int y = 0; y < 200 && !any; ++y) {
            for (int x = 0; x < 320 && !any; ++x) any = p.pixel(x, y) == colour;
        }
        if (any) found.push_back(&p);
    }
    return found;
}
int count_colour(const screen_page& p, u8 colour) {
    int n = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) n += p.pixel(x, y) == colour ? 1 : 0;
    }
    return n;
}

TEST_F(ShotTest, PartyLaserBeamFromTheManToTheTarget) {
    // The man in cell (32, 12) at pixel (256, 96), the target 8 cells north at (256, 32). North:
    // the beam leaves at (+5, +3) = (261, 99) and ends at (+3, +3) = (259, 35). 64 rows, 2 columns
    // over: the error starts at 32 and loses 2 a row, so the first step left comes at row 17
    // (y 82), the second 32 rows later (y 50).
    place(5, 6, 0);
    place(16, 6, -8);
    sound_on = 1;  // the beam stays on screen while its sound is heard
    start_recording(5, 16);
    present_shot(5, 16, 13, 0);
    const auto pages = pages_with(beam_colour_party_laser);
    ASSERT_EQ(pages.size(), 1u);
    const screen_page& p = *pages[0];
    EXPECT_EQ(count_colour(p, 14), 65);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {261, 99}, {261, 83}, {260, 82}, {260, 51}, {259, 50}, {259, 35}}) {
        EXPECT_EQ(p.pixel(x, y), 14) << x << "," << y;
    }
    EXPECT_EQ(p.pixel(261, 100), 0);
    EXPECT_EQ(p.pixel(259, 34), 0);
    EXPECT_EQ(p.pixel(260, 83), 0);
    // The miss leaves the view without the beam.
    EXPECT_EQ(record.pages.back().pixel(261, 99), 0);
}

TEST_F(ShotTest, EnemyWalkerEnergyBeamFromItsGun) {
    // The enemy walker (first sprite set) in cell (30, 18) at (240, 144), the man 10 cells west at
    // (160, 144). West: the beam leaves at (-9, -10) = (231, 134) and ends at (163, 147): 68
    // columns, 13 rows down; the error starts at 34 and the first step down comes at the third
    // column (228, 135).
    place(12, 4, 6);
    place(5, -6, 6);
    battle_units[12].sprite_set = 0;
    sound_on = 1;
    start_recording(12, 5);
    present_shot(12, 5, 16, 0);
    const auto pages = pages_with(beam_colour_enemy_energy);
    ASSERT_EQ(pages.size(), 1u);
    const screen_page& p = *pages[0];
    EXPECT_EQ(count_colour(p, 5), 69);
    EXPECT_EQ(p.pixel(231, 134), 5);
    EXPECT_EQ(p.pixel(229, 134), 5);
    EXPECT_EQ(p.pixel(228, 135), 5);
    EXPECT_EQ(p.pixel(228, 134), 0);
    EXPECT_EQ(p.pixel(163, 147), 5);
    EXPECT_EQ(p.pixel(162, 147), 0);
}

TEST_F(ShotTest, NeighboursDrawNoBeam) {
    struct layout {
        int target, tdx, tdy;
        bool drawn;
    };
    // A man one cell east; a walker one cell south (its end 8 pixels up: the same pixel); and two
    // cells east, which is far enough.
    for (const layout& l :
         {layout{16, 3, 0, false}, layout{12, 2, 1, false}, layout{16, 4, 0, true}}) {
        reset_battle();
        place(5, 2, 0);
        place(l.target, l.tdx, l.tdy);
        sound_on = 1;
        start_recording(5, l.target);
        present_shot(5, l.target, 12, 0);
        EXPECT_EQ(pages_with(beam_colour_party_laser).size(), l.drawn ? 1u : 0u)
            << l.target << " at " << l.tdx << "," << l.tdy;
    }
}

// ---- Missiles ----

// Where a missile block (8 x 8 of the colour set) stands on a page: leftmost x, its width on the
// screen, top y; width 0 when none is seen.
struct seen_block {
    int x, width, y;
    u8 colour;
    bool operator==(const seen_block&) const = default;
};
seen_block find_block(const screen_page& p, const std::vector<u8>& colours) {
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const u8 c = p.pixel(x, y);
            for (const u8 wanted : colours) {
                if (c != wanted) continue;
                int w = 0;
                while (x + w < 320 && p.pixel(x + w, y) == c) ++w;
                return {x, w, y, c};
            }
        }
    }
    return {0, 0, 0, 0};
}

TEST_F(ShotTest, MissileFliesInFourPixelSteps) {
    // From the man outside the view at (80, 96) to the soldier at (240, 96): east, 160 points,
    // the missile at every fourth, 80 + 4k for k = 0-39, with the frames 26 27 28 29 28 27 over
    // and over (shapes 130-133 in colours 2-5). Left of pixel 104 it lies outside the screen's
    // view columns; at 100 its right half shows.
    place(5, -16, 0);
    place(16, 4, 0);
    for (int f = 0; f < 4; ++f) put_shape(130 + f, solid_shape(1, 8, static_cast<u8>(2 + f)));
    start_recording(5, 16);
    present_shot(5, 16, 10, 0);
    std::vector<seen_block> seen;
    for (const screen_page& p : record.pages) {
        const seen_block b = find_block(p, {2, 3, 4, 5});
        if (b.width != 0) seen.push_back(b);
    }
    constexpr int frames[6] = {26, 27, 28, 29, 28, 27};
    std::vector<seen_block> expected;
    for (int k = 5; k < 40; ++k) {
        const int x = 80 + 4 * k;
        const u8 colour = static_cast<u8>(2 + frames[k % 6] - 26);
        expected.push_back(x < 104 ? seen_block{104, x + 8 - 104, 96, colour}
                                   : seen_block{x, 8, 96, colour});
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(ShotTest, MissileTowardATargetOutsideTheViewOnlyOverTheViewColumns) {
    // From (112, 96) west toward a soldier outside the view at (48, 96): the steps at 112, 108
    // and 104 are drawn; the one at 100, which would show half a missile at the view's edge, is
    // not, nor any further one.
    place(5, -12, 0);
    place(16, -20, 0);
    for (int f = 0; f < 4; ++f) put_shape(134 + f, solid_shape(1, 8, 6));
    start_recording(5, 16);
    present_shot(5, 16, 29, 0);
    std::vector<int> lefts;
    for (const screen_page& p : record.pages) {
        const seen_block b = find_block(p, {6});
        if (b.width == 0) continue;
        EXPECT_EQ(b.width, 8);
        EXPECT_EQ(count_colour(p, 6), 64);
        lefts.push_back(b.x);
    }
    ASSERT_FALSE(lefts.empty());
    EXPECT_EQ(lefts.back(), 104);
    for (const int x : lefts) EXPECT_TRUE(x == 112 || x == 108 || x == 104) << x;
}

// ---- Explosion ----

TEST_F(ShotTest, ExplosionFramesFiveTicksEachOnTheTargetCell) {
    struct layout {
        int target;
        int probe_y;  // the target's cell, 8 pixels higher for a walker
    };
    for (const layout& l : {layout{16, 96}, layout{12, 88}}) {
        reset_battle();
        place(5, -4, 0);
        place(l.target, 4, 0);  // pixel x 240
        put_shape(374, solid_shape(2, 8, 12));
        put_shape(375, solid_shape(2, 8, 13));
        start_recording(5, l.target);
        present_shot(5, l.target, 8, 1);  // a rifle hit
        // Four firing frames of 5 ticks, then the explosion's three, 5 ticks each.
        ASSERT_EQ(record.moves.size(), 35u);
        EXPECT_EQ(elapsed_ticks(), 35u);
        std::vector<u8> colours;
        std::vector<u8> below;
        for (const screen_page& p : record.pages) {
            colours.push_back(p.pixel(247, l.probe_y));
            below.push_back(p.pixel(247, l.probe_y + 8));
        }
        EXPECT_EQ(colours, (std::vector<u8>{0, 12, 13, 12}));
        EXPECT_EQ(below, (std::vector<u8>{0, 0, 0, 0}));
        ASSERT_EQ(record.pages.size(), 4u);
        EXPECT_EQ(record.pages[1].at_ns - start_ns, 21 * tick_ns);  // seen from tick 20 on
        EXPECT_EQ(record.pages[2].at_ns - start_ns, 26 * tick_ns);
        EXPECT_EQ(record.pages[3].at_ns - start_ns, 31 * tick_ns);
    }
}

TEST_F(ShotTest, LowWeaponsAndTargetsOutsideTheViewDoNotExplode) {
    for (const auto& [type, dx] : std::vector<std::pair<u8, int>>{{6, 4}, {8, 30}}) {
        reset_battle();
        place(5, -4, 0);
        place(16, dx, 0);
        put_shape(374, solid_shape(2, 8, 12));
        put_shape(375, solid_shape(2, 8, 13));
        start_recording(5, 16);
        present_shot(5, 16, type, 1);
        EXPECT_TRUE(pages_with(12).empty()) << int{type};
        EXPECT_EQ(elapsed_ticks(), 20u);
    }
}

// ---- Cut-scenes ----

// The last picture left of the view (where the cut-scenes play) that showed anything while the
// clock moved; empty when nothing was shown there.
std::vector<u8> last_left_of_view() {
    std::vector<u8> last;
    for (const screen_page& p : record.pages) {
        std::vector<u8> pixels;
        bool any = false;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 104; ++x) {
                pixels.push_back(p.pixel(x, y));
                any = any || pixels.back() != 0;
            }
        }
        if (any) last = std::move(pixels);
    }
    return last;
}

TEST_F(ShotTest, CutScenesAfterHits) {
    struct scene_case {
        int attacker;
        u8 attacker_set;
        int target;
        u8 type;
        int scene;  // 0: none
    };
    // Energy weapons: a party walker of the second set 7, of the first 4; an enemy walker of the
    // second set hitting unit 0 gives 3, any other enemy none. A hand-held rocket on a walker 1,
    // on a man none; a walker's missiles none.
    const scene_case cases[] = {
        {0, 0, 12, 16, 4},   {0, 146, 12, 18, 7}, {12, 146, 0, 15, 3}, {12, 0, 0, 17, 0},
        {12, 146, 1, 16, 0}, {5, 0, 12, 10, 1},   {5, 0, 16, 11, 0},   {0, 0, 12, 27, 0},
    };
    ASSERT_TRUE(sample_cut_scenes_built());
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(IRV_BINARY_DIR);
    for (const scene_case& c : cases) {
        // What the cut-scene leaves on the screen, played on its own.
        std::vector<u8> expected;
        if (c.scene != 0) {
            reset_battle();
            game_state.flags[flag_outtake_frequency] = 3;
            start_recording(4, 4);
            play_animation(c.scene, 0);
            expected = last_left_of_view();
            ASSERT_FALSE(expected.empty()) << c.scene;
            record = clock_record{};
        }
        reset_battle();
        game_state.flags[flag_outtake_frequency] = 3;  // every cut-scene is shown
        place(c.attacker, -3, 0);
        battle_units[c.attacker].sprite_set = c.attacker_set;
        place(c.target, 3, 0);
        start_recording(c.attacker, c.target);
        present_shot(c.attacker, c.target, c.type, 1);
        EXPECT_EQ(last_left_of_view(), expected)
            << "attacker " << c.attacker << " type " << int{c.type};
        // The outtake chance of an offered cut-scene is one draw, and it stays drawn.
        battle_support::reference_random model(random_generator_state{4, 3, 2});
        if (c.scene != 0) model.next();
        EXPECT_EQ(random_state.a, model.a) << "attacker " << c.attacker << " type " << int{c.type};
        EXPECT_EQ(random_state.b, model.b);
        EXPECT_EQ(random_state.c, model.c);
    }
    std::filesystem::current_path(previous);
}

TEST_F(ShotTest, TheCriticalCutSceneFollowsHitsOnTheHerosOwnWalker) {
    // After a critical (critical_shown stays set until an arm is lost or a walker destroyed), a
    // shot at the walker the hero sits in is followed by cut-scene 5: its first frame waits 50
    // ticks and its end 60. Not for the hero on foot, nor for another of the party's walkers.
    struct scene_case {
        const char* what;
        s8 hero_seat;  // 8 on foot, else his walker
        int target;
        int attacker;
        u8 type;
        bool scene;
    };
    const scene_case cases[] = {
        {"the hero on foot", 8, 4, 16, 7, false},
        {"the hero's walker", 1, 1, 12, 16, true},
        {"another party walker", 1, 0, 12, 16, false},
    };
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(IRV_BINARY_DIR) / "O5.ANM"));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(IRV_BINARY_DIR);
    for (const scene_case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_battle();
        start_recording(4, 4);
        clock_set_advance_hook(nullptr);
        present_shot_hook = nullptr;                   // the shot itself takes no time
        game_state.flags[flag_outtake_frequency] = 3;  // every cut-scene that is offered is shown
        game_state.party[0].seat = c.hero_seat;
        for (const int slot : {0, 1}) {
            copy_walker_model(slot, model_varken);
            std::memset(game_state.walkers[slot].armor, 250, 11);  // no arm is lost
        }
        game_state.walkers[0].pilot = 1;
        game_state.party[1].name = 1;
        game_state.party[1].seat = 0;
        game_state.walkers[1].pilot = 0;
        copy_walker_model(4, model_varken);
        game_state.foes[0].name = 1;
        game_state.foes[0].seat = 8;
        game_state.foes[0].health = 100;
        place(0, 2, 0);
        place(1, -2, 0);
        place(c.attacker, 0, 3);  // the hero's unit 4 stands at (0, 0)
        critical_shown = 1;       // left from an earlier critical
        const u64 before = clock_now_ns();
        resolve_shot(c.attacker, c.target, 0, c.type, 0, 0);
        const u64 ticks = (clock_now_ns() - before) / tick_ns;
        if (c.scene) {
            EXPECT_GE(ticks, 110u);
        } else {
            EXPECT_EQ(ticks, 0u);
        }
    }
    std::filesystem::current_path(previous);
}

// ---- Sounds ----

// The speaker's samples of the effects played one after the other.
std::vector<s16> heard(const std::vector<u16>& effects) {
    rendered_sound sound;
    EXPECT_TRUE(render_offline(
        [&] {
            for (const u16 n : effects) play_sound(n);
        },
        0, sound));
    return sound.raw;
}

TEST_F(ShotTest, EveryWeaponTypeIsHeard) {
    // At launch: 0-2 effect 13, 3 effect 5, 4-6 effect 11, 7-8 effect 6, 9 and 19-23 effect 3,
    // the missiles 10, 11 and 25-31 effect 1; at the end of a beam: hand lasers 12-13 effect 9,
    // walker energy weapons 15-18 effect 2; a hit adds effect 4. The flamers and the kick are not
    // heard.
    const std::array<std::vector<u16>, 33> expected = {{
        {13}, {13}, {13}, {5}, {11}, {11}, {11}, {6}, {6}, {3}, {1}, {1}, {9}, {9}, {},  {2}, {2},
        {2},  {2},  {3},  {3}, {3},  {3},  {3},  {},  {1}, {1}, {1}, {1}, {1}, {1}, {1}, {},
    }};
    const u32 saved_cycles = sound_cycles;
    set_sound_cycles(3000);
    sound_on = 1;
    for (int type = 0; type < 33; ++type) {
        for (const int hit : {0, 1}) {
            // A man with hand weapons, a walker with the others, at a target far outside the view
            // (so nothing explodes and no cut-scene is offered).
            const int attacker = type < 15 ? 5 : 0;
            place(attacker, -2, 2);
            place(16, 40, 2);
            std::vector<u16> effects = expected[static_cast<size_t>(type)];
            if (hit != 0) effects.push_back(4);
            rendered_sound sound;
            ASSERT_TRUE(render_offline([&] { present_shot(attacker, 16, type, hit); }, 0, sound));
            EXPECT_EQ(sound.raw, heard(effects)) << "type " << type << (hit ? " hit" : " miss");
            battle_units[attacker] = battle_unit{};
            battle_units[attacker].x = 0xFFFF;
            battle_units[attacker].y = 0xFFFF;
        }
    }
    set_sound_cycles(saved_cycles);
}

// ---- The same battle with and without the pictures ----

struct battle_state {
    game_state_record state;
    battle_unit units[battle_unit_count];
    walker_battle walkers[8];
    random_generator_state random;
    u8 saved_facing[battle_unit_count];
};

TEST_F(ShotTest, GraphicsOnAndOffEndInTheSameGameStateWhenNoCutSceneIsOffered) {
    // The pictures of the shots change nothing of the game. A cut-scene's outtake chance is a
    // draw of the fight's generator (the next test), so none is offered here: the party's walker
    // fires only its machine guns, the enemy walker is of the first set (its lasers at unit 0
    // bring no scene) and nobody carries a rocket.
    ASSERT_TRUE(sample_cut_scenes_built());
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(IRV_BINARY_DIR);
    start_recording(4, 4);
    clock_set_advance_hook(nullptr);
    game_state.flags[flag_outtake_frequency] = 3;  // every cut-scene is shown
    // The party: the hero and two men on foot, a walker of the first set; the enemy: a walker
    // and two soldiers. Thick armour keeps arms on, so no arm cut-scene is offered.
    for (int p = 1; p <= 3; ++p) {
        game_state.party[p].name = static_cast<s8>(p);
        game_state.party[p].seat = 8;
        game_state.party[p].body = 10;
        game_state.party[p].health = 100;
    }
    game_state.party[1].weapon = 13;
    game_state.party[3].weapon = 8;
    for (int f = 0; f < 2; ++f) {
        game_state.foes[f].name = 1;
        game_state.foes[f].seat = 8;
        game_state.foes[f].body = 5;
        game_state.foes[f].health = 50;
    }
    game_state.foes[0].weapon = 9;
    game_state.foes[1].weapon = 8;
    copy_walker_model(0, model_varken);
    game_state.walkers[0].slots[32] |= 0x80;  // the centre torso's medium laser is destroyed
    copy_walker_model(4, model_shadowkin);
    for (const int slot : {0, 4}) {
        walker& w = game_state.walkers[slot];
        std::memset(w.armor, 250, sizeof w.armor);
        w.pilot = 2;
    }
    place(0, -3, 4);
    place(5, -4, -2);
    place(6, -2, -3);
    place(7, 2, -4);
    place(12, 4, 4);
    battle_units[12].sprite_set = 0;
    place(16, 5, -2);
    place(17, 4, 0);
    battle_units[16].sprite_set = 254;
    battle_units[17].sprite_set = 254;
    for (int k = 0; k < 11; ++k) {
        battle_units[0].targets[k] = 12;
        battle_units[12].targets[k] = 0;
    }
    battle_units[5].targets[0] = 16;
    battle_units[7].targets[0] = 12;
    battle_units[16].targets[0] = 0;
    battle_units[17].targets[0] = 6;
    // A man walks during the phase (the view is redrawn after his steps) and a fire burns in
    // view: the pictures must not change what the fight finds under the units or how fires blink.
    for (auto& step : battle_units[6].step_queue) step[0] = step[1] = step_end;
    battle_units[6].step_queue[0][0] = 1;
    battle_units[6].step_queue[0][1] = 0;
    battle_units[6].step_queue[1][0] = 0;
    battle_units[6].step_queue[1][1] = 1;
    battle_units[6].step_queue[2][0] = 1;
    battle_units[6].step_queue[2][1] = 0;
    log_map_change(0x7C, static_cast<u16>(origin_x + 2), static_cast<u16>(origin_y + 1));
    centre_view_on(origin_x, origin_y);
    draw_battlefield();

    battle_state start;
    start.state = game_state;
    std::memcpy(start.units, battle_units, sizeof start.units);
    std::memcpy(start.walkers, battle_walkers, sizeof start.walkers);
    start.random = random_state;
    const auto run = [&](u8 graphics) {
        game_state = start.state;
        std::memcpy(battle_units, start.units, sizeof start.units);
        std::memcpy(battle_walkers, start.walkers, sizeof start.walkers);
        for (anim_state_record& a : anim_states) a = anim_state_record{};
        std::memset(saved_facing, 0, sizeof saved_facing);
        random_state = start.random;
        party_x = origin_x;
        party_y = origin_y;
        centre_view_on(origin_x, origin_y);
        hero_alive = 1;
        combat_graphics = graphics;
        fight_phase(0);
        battle_state end;
        end.state = game_state;
        end.random = random_state;
        std::memcpy(end.units, battle_units, sizeof end.units);
        std::memcpy(end.saved_facing, saved_facing, sizeof end.saved_facing);
        return end;
    };
    // Count the shots shown, and the hits after which a cut-scene is offered.
    static int shown;
    static int offered;
    shown = 0;
    offered = 0;
    present_shot_hook = [](int attacker, int target, int type, int hit) {
        ++shown;
        const bool energy =
            type >= 15 && type <= 18 &&
            (attacker < 12 || (battle_units[attacker].sprite_set != 0 && target == 0));
        const bool rocket = (type == 10 || type == 11) && is_walker_unit(target);
        if (hit != 0 && (energy || rocket) && battle_units[target].in_view != 0) ++offered;
        present_shot(attacker, target, type, hit);
    };
    const u64 before_off = clock_now_ns();
    const battle_state off = run(0);
    const u64 before_on = clock_now_ns();
    const battle_state on = run(1);
    const u64 after_on = clock_now_ns();
    std::filesystem::current_path(previous);

    // The shots were fought and shown, and no cut-scene was offered.
    EXPECT_GT(shown, 5);
    EXPECT_EQ(offered, 0);
    EXPECT_NE(std::memcmp(&off.state, &start.state, sizeof off.state), 0);
    EXPECT_GT(after_on - before_on, (before_on - before_off) + 20 * tick_ns);
    EXPECT_EQ(std::memcmp(&on.state, &off.state, sizeof on.state), 0);
    EXPECT_EQ(std::memcmp(&on.random, &off.random, sizeof on.random), 0);
    // The units end where the fight put them, on the same ground and cover. A shown shot leaves
    // its attacker's picture turned (facing 255, the turned-from facing kept aside), a shot not
    // shown leaves the facing itself: the same facing for the hit-location rules.
    for (int n = 0; n < battle_unit_count; ++n) {
        battle_unit a = on.units[n];
        battle_unit b = off.units[n];
        EXPECT_EQ(a.facing == 255 ? on.saved_facing[n] : a.facing,
                  b.facing == 255 ? off.saved_facing[n] : b.facing)
            << "unit " << n;
        a.facing = b.facing = 0;
        a.anim_frame = b.anim_frame = 0;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "unit " << n;
    }
}

TEST_F(ShotTest, ACutScenesChanceStaysDrawnForTheLaterDice) {
    // The party's walker (first set) hits an enemy walker with its medium laser: with combat
    // graphics the hit's cut-scene 4 is offered and draws its outtake chance after the shot's
    // dice, so the generator ends one draw further on than without the pictures.
    ASSERT_TRUE(sample_cut_scenes_built());
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(IRV_BINARY_DIR);
    random_generator_state end[2]{};
    for (const u8 graphics : {u8{0}, u8{1}}) {
        reset_battle();
        start_recording(0, 12);
        clock_set_advance_hook(nullptr);
        game_state.flags[flag_outtake_frequency] = 2;
        copy_walker_model(0, model_varken);
        game_state.walkers[0].pilot = 0;
        game_state.party[0].seat = 0;
        game_state.party[0].skill[3] = 4;  // Gunnery: the target number is 0, every roll hits
        copy_walker_model(4, model_varken);
        std::memset(game_state.walkers[4].armor, 250, 11);
        battle_units[4] = battle_unit{};
        clear_unit_position(4);
        place(0, 0, 0);
        place(12, 4, 0);
        battle_units[12].in_view = 1;
        combat_graphics = graphics;
        ASSERT_EQ(weapon_by_number(0, 2), 16);
        resolve_shot(0, 12, 2, 16, 2, 0);
        end[graphics] = random_state;
    }
    std::filesystem::current_path(previous);
    battle_support::reference_random model(end[0]);
    model.next();
    EXPECT_EQ(end[1].a, model.a);
    EXPECT_EQ(end[1].b, model.b);
    EXPECT_EQ(end[1].c, model.c);
}

// ---- The sample world's pictures ----

// The frames a script names (its facing codes skipped, up to its end or loop).
std::vector<u8> script_frames(const u8* script) {
    std::vector<u8> frames;
    for (int i = 0; i < 64;) {
        const u8 b = script[i];
        if (b == anim_end || b == anim_loop_back) break;
        if (b == anim_set_facing) {
            i += 2;
            continue;
        }
        frames.push_back(b);
        ++i;
    }
    return frames;
}

TEST(SampleWorldShots, EveryFrameTheShotsNameIsDrawn) {
    std::ifstream in(std::string(IRV_BINARY_DIR) + "/GOLMSHAP.CMP", std::ios::binary);
    const std::vector<u8> file{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    ASSERT_GT(file.size(), 2u);
    const size_t length = file[0] | (file[1] << 8);
    ASSERT_EQ(length + 2, file.size());
    ASSERT_EQ(unpack_cmp(file.data() + 2, length, picture_buffer), picture_bytes);
    convert_to_plane_order(picture_buffer, picture_buffer, picture_bytes / 2);
    cut_shape_sheet();
    const auto drawn = [](int index) {
        if (index < 0 || index >= shape_count || shape_table[index] == nullptr) return false;
        const u8* shape = shape_table[index];
        for (int i = 4; i < 4 + shape[2] * (shape[1] + 1) * 4; ++i) {
            if (shape[i] != 0) return true;
        }
        return false;
    };
    const auto check = [&](int base, const u8* script, const char* what, int d) {
        const std::vector<u8> frames = script_frames(script);
        EXPECT_FALSE(frames.empty()) << what << " " << d;
        for (const u8 f : frames)
            EXPECT_TRUE(drawn(base + f)) << what << " " << d << ": " << base + f;
    };
    for (int d = 0; d < 8; ++d) {
        for (const int set : {0, 146}) {
            check(set, walking_script(0, d), "walker walking", d);
            check(set, walker_firing_script(static_cast<u8>(set), d), "walker firing", d);
            check(set, walker_kick_script(static_cast<u8>(set), d), "walker kick", d);
        }
        for (const int set : {0, 150, 254}) {
            check(set, walking_script(5, d), "man walking", d);
            check(set, hit_script(), "hit", d);
            for (int type = 0; type <= 14; ++type)
                check(set, man_firing_script(type, d), "firing", d);
        }
        check(missile_shape_base, missile_script(d), "missile", d);
    }
    check(explosion_shape_base, explosion_script(), "explosion", 0);
    // The cut-scenes after hits.
    for (const int n : {1, 3, 4, 7}) {
        std::ifstream anm(std::string(IRV_BINARY_DIR) + "/O" + std::to_string(n) + ".ANM",
                          std::ios::binary);
        EXPECT_TRUE(anm.good()) << n;
    }
}

}  // namespace
