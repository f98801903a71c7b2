// The right-hand strip (byte column 39) and the bottom band (pixel rows 192-199) of the map view:
// the tiles end before them, but the view is put on the screen with them, so figures standing at
// the view's right and bottom edges are seen there. Once the figures have gone, nothing of them
// may stay behind, in the town and in a battle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/cmp.h"
#include "combat/battle_units.h"
#include "combat/battlefield.h"
#include "platform/ega.h"
#include "support/harness.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

namespace {

constexpr u8 tile_colour = 5;
constexpr u16 origin_x = 0x0C40;
constexpr u16 origin_y = 0xC040;

// A shape record of one solid colour, `bytes` x 8 pixels wide and `rows` high.
std::vector<u8> solid_shape(u8 colour, int bytes, int rows) {
    std::vector<u8> shape(4 + static_cast<std::size_t>(bytes * rows) * 4, 0);
    shape[1] = static_cast<u8>(rows - 1);
    shape[2] = static_cast<u8>(bytes);
    for (std::size_t i = 4; i < shape.size(); ++i) {
        shape[i] = ((colour >> ((i - 4) % 4)) & 1) != 0 ? 0xFF : 0x00;
    }
    return shape;
}

// The screen pixels of the strip and the band that are not colour 0, leaving out the 8 x 16
// pixels from (skip_x, skip_y): how many there are, and the first few as "x,y" texts.
struct trail_report {
    int count = 0;
    std::string first;
};
trail_report trails(const screen_capture& c, int skip_x = -1, int skip_y = -1) {
    trail_report r;
    for (int y = 0; y < 200; ++y) {
        for (int x = 8 * 13; x < 320; ++x) {
            const bool strip = x >= 8 * 39;
            const bool band = y >= 8 * 24;
            if (!strip && !band) continue;
            // A figure that still stands there.
            if (x >= skip_x && x < skip_x + 8 && y >= skip_y && y < skip_y + 16) continue;
            if (c.at(x, y) == 0) continue;
            if (r.count++ < 4) r.first += std::to_string(x) + "," + std::to_string(y) + " ";
        }
    }
    return r;
}

class ViewEdgesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memcpy(saved_shapes, shape_table, sizeof saved_shapes);
        std::memset(&game_state, 0, sizeof game_state);
        // No party figures in the town: every party and walker slot is empty.
        for (character& member : game_state.party) member.name = -1;
        for (walker& w : game_state.walkers) w.name[0] = 0xFF;
        for (battle_unit& u : battle_units) {
            u = battle_unit{};
            u.x = 0xFFFF;
            u.y = 0xFFFF;
        }
        party_x = origin_x;
        party_y = origin_y;
        // Every tile of the tile set is drawn in colour 5, so the view's tiles are never black.
        for (int i = 0; i < 8192; ++i) {
            const auto at = static_cast<u16>(page_base(seg_a400) + i);
            for (int j = 0; j < 4; ++j) video_planes[j][at] = ((tile_colour >> j) & 1) ? 0xFF : 0;
        }
        shapes.reserve(4);
        man = add_shape(200, solid_shape(12, 2, 16));          // a man or pedestrian, 16 x 16
        walker_shape = add_shape(201, solid_shape(9, 3, 24));  // a walker, 24 x 24
        wreck = add_shape(0x80, solid_shape(14, 3, 16));       // a walker's wreck on the map
    }
    void TearDown() override {
        std::memcpy(shape_table, saved_shapes, sizeof saved_shapes);
        std::memset(&game_state, 0, sizeof game_state);
    }
    int add_shape(int number, std::vector<u8> bytes) {
        shapes.push_back(std::move(bytes));
        shape_table[number] = shapes.back().data();
        return number;
    }
    static void put(int unit, int shape, int dx, int dy) {
        battle_unit& u = battle_units[unit];
        u.present = 1;
        u.sprite_set = static_cast<u8>(shape);
        u.anim_frame = 0;
        u.x = static_cast<u16>(origin_x + dx);
        u.y = static_cast<u16>(origin_y + dy);
    }

    harness_session session;
    u8* saved_shapes[shape_count] = {};
    std::vector<std::vector<u8>> shapes;
    int man = 0, walker_shape = 0, wreck = 0;
};

TEST_F(ViewEdgesTest, PedestriansLeaveNothingAtTheTownViewsEdges) {
    // A pedestrian at cell column 38 reaches into column 39; one at row 23 into the band; one
    // stands in the corner cell (39, 24), wholly outside the tiles.
    put(16, man, 12, 0);
    put(17, man, 0, 11);
    put(18, man, 13, 12);
    show_town_view();
    screen_capture c = capture_screen();
    save_capture_artifact(c, "view_edges_town_before");
    ASSERT_EQ(c.at(315, 100), 12);
    ASSERT_EQ(c.at(210, 195), 12);
    ASSERT_EQ(c.at(315, 195), 12);
    ASSERT_EQ(c.at(200, 100), tile_colour);

    // They walk on, away from the edges (the last one reaches its door and vanishes).
    battle_units[16].x = static_cast<u16>(origin_x + 8);
    battle_units[17].y = static_cast<u16>(origin_y + 7);
    battle_units[18].x = 0;
    battle_units[18].y = 0;
    show_town_view();
    c = capture_screen();
    save_capture_artifact(c, "view_edges_town_after");
    const trail_report r = trails(c);
    EXPECT_EQ(r.count, 0) << r.first;
    // The tiles up to their last column and row are untouched, and the figures are where they
    // now stand.
    EXPECT_EQ(c.at(311, 100), tile_colour);
    EXPECT_EQ(c.at(311, 191), tile_colour);
    EXPECT_EQ(c.at(104, 191), tile_colour);
    EXPECT_EQ(c.at(8 * 34 + 3, 100), 12);
    EXPECT_EQ(c.at(210, 8 * 19 + 3), 12);
}

TEST_F(ViewEdgesTest, AWreckAtTheRightEdgeLeavesNothingWhenThePartyWalksAway) {
    // A walker's wreck on the map, 13 cells east of the party: drawn in the strip alone. A
    // pedestrian stands 12 rows south, in the band.
    game_state.map_change_log.icon[0] = 0x80;
    game_state.map_change_log.sector[0] = 0xCC;
    game_state.map_change_log.x_lo[0] = static_cast<u8>((origin_x & 0x7F) + 13);
    game_state.map_change_log.y_lo[0] = static_cast<u8>(origin_y & 0x7F);
    put(19, man, 0, 12);
    show_town_view();
    screen_capture c = capture_screen();
    ASSERT_EQ(c.at(315, 100), 14);
    ASSERT_EQ(c.at(210, 195), 12);

    // The party walks two steps north-west: both are now beyond the view.
    party_x = static_cast<u16>(origin_x - 2);
    party_y = static_cast<u16>(origin_y - 2);
    show_town_view();
    c = capture_screen();
    const trail_report r = trails(c);
    EXPECT_EQ(r.count, 0) << r.first;
}

TEST_F(ViewEdgesTest, WalkersAndMenLeaveNothingAtTheBattleViewsEdges) {
    std::memset(view_terrain, 0x40, sizeof view_terrain);  // open ground, no cover
    update_view_origin();
    // An enemy walker 13 columns east (drawn from x 304, reaching into column 39), one 14 rows
    // south (drawn from row 192), an enemy soldier in column 39, a party man in row 24.
    put(12, walker_shape, 13, 0);
    put(13, walker_shape, 0, 14);
    put(16, man, 13, -3);
    put(5, man, -5, 12);
    // A soldier who stays in column 39 throughout.
    put(17, man, 13, 5);
    draw_battlefield();
    show_map_view();
    screen_capture c = capture_screen();
    save_capture_artifact(c, "view_edges_battle_before");
    ASSERT_EQ(c.at(315, 85), 9);
    ASSERT_EQ(c.at(205, 195), 9);
    ASSERT_EQ(c.at(315, 75), 12);
    ASSERT_EQ(c.at(170, 195), 12);

    // They move toward the party.
    battle_units[12].x = static_cast<u16>(origin_x + 9);
    battle_units[13].y = static_cast<u16>(origin_y + 9);
    battle_units[16].x = static_cast<u16>(origin_x + 10);
    battle_units[5].y = static_cast<u16>(origin_y + 8);
    draw_battlefield();
    show_map_view();
    c = capture_screen();
    save_capture_artifact(c, "view_edges_battle_after");
    const trail_report r = trails(c, 8 * 39, 8 * (12 + 5));
    EXPECT_EQ(r.count, 0) << r.first;
    // The soldier who stayed in the view's last cell column is still seen there.
    EXPECT_EQ(c.at(315, 8 * 17 + 3), 12);
    EXPECT_EQ(c.at(311, 191), tile_colour);
    EXPECT_EQ(c.at(8 * 35 - 8 + 3, 8 * 12 - 16 + 3), 9);
}

}  // namespace
