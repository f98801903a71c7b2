// The map marks and the figures drawn over the map view, and the pedestrians walking home with
// the path step.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/cmp.h"
#include "combat/battle_units.h"
#include "combat/unit_steps.h"
#include "platform/ega.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

// A unit with the fields the figures use; everything else zero.
battle_unit figure(u16 present, u16 x, u16 y, u16 destroyed, u8 sprite_set, u8 anim_frame,
                   u8 facing, u8 heading) {
    battle_unit unit{};
    unit.present = present;
    unit.x = x;
    unit.y = y;
    unit.destroyed = destroyed;
    unit.sprite_set = sprite_set;
    unit.anim_frame = anim_frame;
    unit.facing = facing;
    unit.heading = heading;
    return unit;
}

// A shape record of one solid colour, 8 x `bytes` pixels wide and `height` rows high.
std::vector<u8> solid_shape(u8 colour, int height, int bytes) {
    std::vector<u8> shape(4 + static_cast<size_t>(height * bytes) * 4, 0);
    shape[1] = static_cast<u8>(height - 1);
    shape[2] = static_cast<u8>(bytes);
    for (size_t i = 4; i < shape.size(); ++i) {
        shape[i] = ((colour >> ((i - 4) % 4)) & 1) != 0 ? 0xFF : 0x00;
    }
    return shape;
}

// All four planes, all pages, to colour 0.
void clear_planes() {
    std::memset(video_planes, 0, sizeof video_planes);
}

class MapFiguresTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memcpy(saved_shapes, shape_table, sizeof saved_shapes);
        std::memcpy(saved_units, battle_units, sizeof saved_units);
        std::memset(&game_state, 0, sizeof game_state);
        for (battle_unit& u : battle_units) {
            u = battle_unit{};
            u.x = 0xFFFF;
            u.y = 0xFFFF;
        }
        party_x = 0x0C40;
        party_y = 0xC040;
        clear_planes();
    }
    void TearDown() override {
        std::memcpy(shape_table, saved_shapes, sizeof saved_shapes);
        std::memcpy(battle_units, saved_units, sizeof saved_units);
        std::memset(&game_state, 0, sizeof game_state);
    }
    void set_shape(int number, u8 colour, int height = 8, int bytes = 1) {
        shapes.push_back(solid_shape(colour, height, bytes));
        shape_table[number] = shapes.back().data();
    }
    void add_mark(int slot, u8 icon, u8 sector, u8 x_lo, u8 y_lo) {
        game_state.map_change_log.icon[slot] = icon;
        game_state.map_change_log.sector[slot] = sector;
        game_state.map_change_log.x_lo[slot] = x_lo;
        game_state.map_change_log.y_lo[slot] = y_lo;
    }
    static u8 pixel(int x, int y) { return page_pixel(seg_ac00, x, y); }

    u8* saved_shapes[shape_count] = {};
    battle_unit saved_units[battle_unit_count] = {};
    std::vector<std::vector<u8>> shapes;
};

TEST_F(MapFiguresTest, MarksInsideTheWindowAreDrawnAndFireBlinks) {
    shapes.reserve(8);
    set_shape(0x7C, 9);
    set_shape(0x7D, 10);
    set_shape(0x7F, 11);
    // The party is in view cell (26, 12); a mark 5 right and 3 down is at pixel (248, 120).
    add_mark(0, 0x7C, 0xCC, 0x45, 0x43);
    redraw_map();
    EXPECT_EQ(pixel(248, 120), 9);
    EXPECT_EQ(game_state.map_change_log.icon[0], 0x7D);
    redraw_map();
    EXPECT_EQ(pixel(248, 120), 10);
    EXPECT_EQ(game_state.map_change_log.icon[0], 0x7C);

    // The window's limits: 13 cells left or right, 12 up or down; fire outside it keeps its icon.
    const struct {
        u8 sector, x_lo, y_lo;
        bool drawn;
    } cases[] = {
        {0xCC, 0x40 - 13, 0x40, true},   // 13 left: view column 13
        {0xCC, 0x40 - 14, 0x40, false},  // 14 left
        {0xCC, 0x40 + 13, 0x40, true},   // 13 right
        {0xCC, 0x40 + 14, 0x40, false},  // 14 right
        {0xCC, 0x40, 0x40 - 12, true},   // 12 up: row 0
        {0xCC, 0x40, 0x40 - 13, false},  // 13 up
        {0xCC, 0x40, 0x40 + 12, true},   // 12 down
        {0xCC, 0x40, 0x40 + 13, false},  // 13 down
        {0xBC, 0x40, 0x40, false},       // a sector row up: far away
        {0xCD, 0x40, 0x40, false},       // a sector column right
    };
    for (const auto& c : cases) {
        add_mark(1, 0x7C, c.sector, c.x_lo, c.y_lo);
        redraw_map();
        EXPECT_EQ(game_state.map_change_log.icon[1], c.drawn ? 0x7D : 0x7C)
            << std::hex << int{c.sector} << " " << int{c.x_lo} << " " << int{c.y_lo};
    }

    // Across a sector border: the last column of the sector to the west is 6 cells left of a
    // party standing at x 5 of its sector: view column 20, pixel 160.
    clear_planes();
    party_x = 0x0C05;
    add_mark(1, 0, 0, 0, 0);
    add_mark(2, 0x7F, 0xCB, 0x7F, 0x40);
    redraw_map();
    EXPECT_EQ(pixel(160, 96), 11);
    EXPECT_EQ(game_state.map_change_log.icon[2], 0x7F);  // only fire blinks
}

TEST_F(MapFiguresTest, NoMarksInTheHall) {
    shapes.reserve(2);
    set_shape(0x7C, 9);
    add_mark(0, 0x7C, 0xCC, 0x41, 0x41);
    game_state.flags[flag_in_elder_hall] = 1;
    redraw_map();
    EXPECT_EQ(pixel(216, 104), 0);
    EXPECT_EQ(game_state.map_change_log.icon[0], 0x7C);
    game_state.flags[flag_in_elder_hall] = 0;
    redraw_map();
    EXPECT_EQ(pixel(216, 104), 9);
}

TEST_F(MapFiguresTest, FiguresOfThePartyAndThePedestrians) {
    shapes.reserve(8);
    set_shape(150 + 16, 12);  // the hero on foot: sprite set 150, frame 16
    set_shape(0 + 17, 6);     // a second man on foot: sprite set 0, frame 17
    set_shape(254 + 16, 13);  // a pedestrian: sprite set 254, frame 16
    set_shape(146, 14, 16);   // walkers: sprite set 146, 16 rows high
    set_shape(0, 7, 16);      // sprite set 0

    // Men on foot: the first present one in the party's cell (26, 12), the second one step north
    // (26, 11), whatever their own positions.
    battle_units[4] = figure(1, 0xFFFF, 0xFFFF, 0, 150, 16, 255, 0);
    battle_units[5] = figure(0, 0xFFFF, 0xFFFF, 0, 254, 16, 255, 0);  // not present: not drawn
    battle_units[7] = figure(1, 0xFFFF, 0xFFFF, 0, 0, 17, 255, 0);
    // Pedestrians at their positions; (0, 0) is a vanished one.
    battle_units[17] = figure(0, 0x0C42, 0xC041, 0, 254, 16, 255, 0);
    battle_units[18] = figure(0, 0, 0, 0, 254, 16, 255, 0);
    battle_units[19] = figure(0, 0x0C40, 0xC040 + 13, 0, 254, 16, 255, 0);  // out of the window
    // Walkers: slot 0 at (0, -2), slot 1 at (0, 4), slot 2 at (3, 1). Drawn one cell left and two
    // up: slot 0 over pixels x 200-207, y 64-79; slot 1 over y 112-127; slot 2 at x 224, y 88.
    battle_units[0] = figure(1, 0xFFFF, 0xFFFF, 0, 146, 0, 255, 0);
    battle_units[1] = figure(1, 0xFFFF, 0xFFFF, 0, 0, 0, 255, 0);
    battle_units[2] = figure(1, 0xFFFF, 0xFFFF, 0, 146, 0, 255, 0);
    redraw_map();
    EXPECT_EQ(pixel(208, 96), 12);   // hero
    EXPECT_EQ(pixel(208, 88), 6);    // second man, one step north
    EXPECT_EQ(pixel(224, 104), 13);  // pedestrian at (28, 13)
    EXPECT_EQ(pixel(208, 200 - 1), 0);
    EXPECT_EQ(pixel(200, 64), 14);  // walker 0
    EXPECT_EQ(pixel(200, 79), 14);
    EXPECT_EQ(pixel(200, 112), 7);  // walker 1
    EXPECT_EQ(pixel(200, 127), 7);
    EXPECT_EQ(pixel(224, 88), 14);  // walker 2
    EXPECT_EQ(pixel(232, 88), 0);   // eight pixels wide

    // Overlapping walkers are drawn by rows, not by unit number: with pictures 32 pixels square,
    // slot 2 (rows 88-119, x 224-255) is drawn before the lower slot 1 (rows 112-143, x 200-231),
    // which covers their common corner.
    set_shape(146, 14, 32, 4);
    set_shape(0, 7, 32, 4);
    clear_planes();
    battle_units[0].present = 0;
    redraw_map();
    EXPECT_EQ(pixel(226, 114), 7);
    EXPECT_EQ(pixel(226, 110), 14);
    EXPECT_EQ(pixel(240, 114), 14);

    // A missing shape is skipped.
    shape_table[150 + 16] = nullptr;
    clear_planes();
    redraw_map();
    EXPECT_EQ(pixel(208, 96), 0);
    EXPECT_EQ(pixel(208, 88), 6);
}

class PedestrianWalkTest : public MapFiguresTest {
  protected:
    void SetUp() override {
        MapFiguresTest::SetUp();
        std::memcpy(saved_terrain, view_terrain, sizeof saved_terrain);
        saved_blocking = blocking_terrain;
        update_view_origin();
        std::memset(view_terrain, 0x40, sizeof view_terrain);
        blocking_terrain = 85;
        reset_path_wobble();
        for (int d = 0; d < 16; ++d) {
            sector_door_x[d] = static_cast<u16>(0x0C44 + d);
            sector_door_y[d] = 0xC040;
        }
    }
    void TearDown() override {
        std::memcpy(view_terrain, saved_terrain, sizeof saved_terrain);
        blocking_terrain = saved_blocking;
        reset_path_wobble();
        MapFiguresTest::TearDown();
    }
    u8 saved_terrain[24 * 24] = {};
    u8 saved_blocking = 0;
};

TEST_F(PedestrianWalkTest, WalksOneStepATimeTowardsHomeAndVanishesThere) {
    pedestrian& p = game_state.pedestrians(2);
    p.kind = 0x31;
    p.home_x = sector_door_x[1];  // 0x0C45, four cells east of the figure
    p.home_y = sector_door_y[1];
    battle_unit& unit = battle_units[18];
    unit.x = 0x0C41;
    unit.y = 0xC041;  // one row below home
    unit.heading = 2;
    update_pedestrians();
    // d 4, h 1: the goal counts as east (direction 2); heading east, the first try is free.
    EXPECT_EQ(unit.x, 0x0C42);
    EXPECT_EQ(unit.y, 0xC041);
    EXPECT_EQ(unit.heading, 2);
    // (0x0C42, 0xC041): d 3, h 1, still east.
    update_pedestrians();
    EXPECT_EQ(unit.x, 0x0C43);
    EXPECT_EQ(unit.y, 0xC041);
    // (0x0C43, 0xC041): d 2, h 1 gives northeast; the heading turns from 2 to 1 and the first
    // try, northeast, is free.
    update_pedestrians();
    EXPECT_EQ(unit.x, 0x0C44);
    EXPECT_EQ(unit.y, 0xC040);
    EXPECT_EQ(unit.heading, 1);
    // (0x0C44, 0xC040): home is east; the heading turns back to 2 and the step lands on the door.
    sector_spawn_doors[1] = 7;
    update_pedestrians();
    EXPECT_EQ(unit.x, 0);
    EXPECT_EQ(unit.y, 0);
    EXPECT_LE(p.active, 31);
    EXPECT_EQ(p.kind, 0x17);
    EXPECT_EQ(p.home_x, sector_door_x[7]);
}

TEST_F(PedestrianWalkTest, FiguresFarFromThePartyOrBlockedStay) {
    pedestrian& p = game_state.pedestrians(2);
    p.kind = 0x31;
    p.home_x = 0x0C70;
    p.home_y = 0xC040;
    battle_unit& unit = battle_units[18];
    // Two cells east of the party's cell: it does not move.
    unit.x = 0x0C60;
    unit.y = 0xC040;
    unit.heading = 2;
    update_pedestrians();
    EXPECT_EQ(unit.x, 0x0C60);
    // Within one cell, but walled in: it stays.
    unit.x = 0x0C48;
    std::memset(view_terrain, 0xF0, sizeof view_terrain);
    update_pedestrians();
    EXPECT_EQ(unit.x, 0x0C48);
    EXPECT_EQ(unit.y, 0xC040);
}

}  // namespace
