// load_map and load_tile_set on files in a fresh asset directory.
#include <gtest/gtest.h>

#include <cstring>

#include "asset_dir.h"
#include "assets/cmp.h"
#include "combat/battle_units.h"
#include "platform/ega.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

// The colour of tile t in page A400: every byte of its 32 per plane is all ones or all zeros.
int tile_colour(int t) {
    // Only the first of the 32 bytes in each plane is read, which is enough because the tile sets
    // written here fill a tile with one colour. Plane j supplies bit j: 0xFF in planes 0 to 2 and
    // 0 in plane 3 gives 7.
    int colour = 0;
    for (int j = 0; j < 4; ++j) {
        const u8 b = video_planes[j][static_cast<u16>(page_base(seg_a400) + 32 * t)];
        if (b == 0xFF) colour |= 1 << j;
    }
    return colour;
}

// Every value can be traced to its source: tile block b is filled with 0x60 + b, and each door has
// its own x and y. A wrong index in the loader therefore shows up as a wrong number.
map_file_contents town_map_file() {
    map_file_contents m{};
    m.first_col = 2;
    m.first_row = 1;
    m.width = 32;   // 4 cells
    m.height = 16;  // 2 cells
    for (int d = 0; d < 16; ++d) {
        m.door_x[d] = static_cast<u16>(0x0C20 + d);
        m.door_y[d] = static_cast<u16>(0xC010 + 2 * d);
    }
    // No entry equals its own index, so mixing up a spawn entry with the door it names would fail
    // the checks.
    const u8 spawn[8] = {3, 5, 7, 9, 11, 13, 15, 1};
    std::memcpy(m.spawn_doors, spawn, 8);
    for (int b = 0; b < 64; ++b) std::memset(m.place_tiles[b], 0x60 + b, 64);
    return m;
}

// The three tile sets differ in their shift, so the colour of tile 7 tells which one is in video
// memory: 7, 12 or 0.
class MapLoadingTest : public AssetDirTest {
  protected:
    void SetUp() override {
        AssetDirTest::SetUp();
        write_tile_set("GEARFALL.ICN", 0);
        write_tile_set("DESTRUCT.ICN", 5);
        write_tile_set("ELDERHAL.ICN", 9);
        std::memset(&game_state, 0, sizeof game_state);
        // Matches no tile set, so the first load_map has to read one from disk.
        loaded_tile_set = -1;
        overhead_map_drawing = false;
        // Seeded before the noise is made, so that the generated cells are the same in each test,
        // and again at the end, so that a test's own draws start at 4.
        random_state = {4, 3, 2};
        fill_terrain_noise();
        compose_view_tiles(204);
        random_state = {4, 3, 2};
    }
};

TEST_F(MapLoadingTest, TownMapMarksItsCellsAndLeavesTheRestGenerated) {
    write_map(1, town_map_file());
    u8 generated[9][64];
    // Copied before the load, since load_map writes its marks over the generated cells in slot 4.
    std::memcpy(generated, cell_buffer, sizeof generated);
    load_map(4, 1);
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            const bool inside = row >= 1 && row < 3 && col >= 2 && col < 6;
            // Place cells count up from 0x90 row by row: row 2, column 5 gives 0x90 + 4 + 3 =
            // 0x97.
            const int expected =
                inside ? 0x90 + (row - 1) * 4 + (col - 2) : generated[4][8 * row + col];
            EXPECT_EQ(cell_buffer[4][8 * row + col], expected) << row << "," << col;
        }
    }
    for (int s = 0; s < 9; ++s) {
        if (s != 4) {
            EXPECT_EQ(std::memcmp(cell_buffer[s], generated[s], 64), 0) << s;
        }
    }
    EXPECT_EQ(blocking_terrain, 85);
    EXPECT_EQ(game_state.flags[flag_in_elder_hall], 0);
    EXPECT_EQ(loaded_tile_set, 0);
    EXPECT_EQ(tile_colour(7), 7);
    EXPECT_EQ(place_tiles[5][10], 0x65);
    EXPECT_EQ(sector_door_x[9], 0x0C29);
}

TEST_F(MapLoadingTest, PedestriansStartAtRandomSpawnDoors) {
    write_map(1, town_map_file());
    load_map(4, 1);
    // The first eight draws from the initial state are 4, 141, 88, 144, 176, 40, 245, 184;
    // AND 7 gives the spawn entries 4, 5, 0, 0, 0, 0, 5, 0.
    const int r[8] = {4, 5, 0, 0, 0, 0, 5, 0};
    const int spawn[8] = {3, 5, 7, 9, 11, 13, 15, 1};
    for (int k = 0; k < 8; ++k) {
        // For k = 0 the entry is 4 and the door spawn[4] = 11, so kind is 0x4B (entry in the high
        // nibble, door in the low one) and x is 0x0C2B.
        const int door = spawn[r[k]];
        const pedestrian& p = game_state.pedestrians(k);
        EXPECT_EQ(p.active, 1) << k;
        EXPECT_EQ(p.kind, door | (r[k] << 4)) << k;
        EXPECT_EQ(u16{p.x}, 0x0C20 + door) << k;
        EXPECT_EQ(u16{p.home_x}, 0x0C20 + door) << k;
        EXPECT_EQ(u16{p.y}, 0xC010 + 2 * door) << k;
        EXPECT_EQ(u16{p.home_y}, 0xC010 + 2 * door) << k;
        const battle_unit& u = battle_units[16 + k];
        EXPECT_EQ(u.x, 0x0C20 + door) << k;
        EXPECT_EQ(u.y, 0xC010 + 2 * door) << k;
        EXPECT_EQ(u.facing, 255);
        EXPECT_EQ(u.anim_frame, 16);
    }
    EXPECT_EQ(random_byte(), 217);  // exactly eight draws
}

TEST_F(MapLoadingTest, NoPedestriansWhileTheOverheadMapIsDrawn) {
    write_map(1, town_map_file());
    overhead_map_drawing = true;
    // A marker value: it survives only if the load leaves the pedestrians alone.
    game_state.pedestrians(3).active = 9;
    load_map(4, 1);
    overhead_map_drawing = false;
    EXPECT_EQ(game_state.pedestrians(3).active, 9);
    EXPECT_EQ(random_byte(), 4);  // nothing drawn
}

TEST_F(MapLoadingTest, DestroyedTownSwitchesTheTileSetAndBack) {
    write_map(11, town_map_file());
    write_map(12, town_map_file());
    load_map(4, 11);
    EXPECT_EQ(loaded_tile_set, 1);
    EXPECT_EQ(tile_colour(7), (7 + 5) & 15);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(game_state.pedestrians(k).active, 0);
        EXPECT_EQ(battle_units[16 + k].x, 0);
        EXPECT_EQ(battle_units[16 + k].y, 0);
    }
    load_map(4, 12);
    EXPECT_EQ(loaded_tile_set, 0);
    EXPECT_EQ(tile_colour(7), 7);
}

TEST_F(MapLoadingTest, HallMapBlocksFrom33) {
    write_map(14, town_map_file());
    load_map(4, 14);
    EXPECT_EQ(blocking_terrain, 33);
    // Loading a town map afterwards must undo both the flag and the lower limit.
    EXPECT_EQ(game_state.flags[flag_in_elder_hall], 1);
    write_map(3, town_map_file());
    load_map(4, 3);
    EXPECT_EQ(blocking_terrain, 85);
    EXPECT_EQ(game_state.flags[flag_in_elder_hall], 0);
}

// Map 14 is not map 11: its load puts tile set 0 in place when another set is there, and with
// set 0 in place it reads no tile file (the hall's own set comes from the hall's entry).
TEST_F(MapLoadingTest, TheHallMapKeepsTileSetZero) {
    write_map(14, town_map_file());
    load_tile_set(2);
    // The checks after the load prove something only if tile 7 differs from 7 first; here it is 16
    // & 15 = 0.
    ASSERT_EQ(tile_colour(7), (7 + 9) & 15);
    load_map(4, 14);
    EXPECT_EQ(loaded_tile_set, 0);
    EXPECT_EQ(tile_colour(7), 7);
    // A different town set on disk now: a second load does not read it.
    write_tile_set("GEARFALL.ICN", 3);
    load_map(4, 14);
    EXPECT_EQ(loaded_tile_set, 0);
    // Reading the new file would have given 7 + 3 = 10.
    EXPECT_EQ(tile_colour(7), 7);
}

TEST_F(MapLoadingTest, MapTwoWithTheTimerRunningIsPatched) {
    map_file_contents m = town_map_file();
    write_map(2, m);
    // Set before the load, because load_map itself applies the patch.
    game_state.flags[flag_timer_running] = 1;
    load_map(4, 2);
    const u8* block = place_tiles[48];
    for (int i = 0; i < 38; ++i) {
        // A zero in map_patch leaves the map's own byte, 0x90 in block 48.
        EXPECT_EQ(block[i], map_patch[i] != 0 ? map_patch[i] : 0x60 + 48) << i;
    }
    EXPECT_EQ(block[38], 0x60 + 48);
    apply_map_patch(1);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0x60 + 48) << i;

    game_state.flags[flag_timer_running] = 0;
    load_map(4, 2);
    EXPECT_EQ(place_tiles[48][0], 0x60 + 48);
}

TEST_F(MapLoadingTest, AShortMapFileKeepsTheRestOfThePlace) {
    write_map(1, town_map_file());
    load_map(4, 1);
    map_file_contents other = town_map_file();
    other.door_x[0] = 0x0111;
    other.door_x[1] = 0x0222;
    std::vector<u8> bytes(map_file_size);
    encode_map_file(other, bytes.data());
    bytes.resize(391);  // up to door 0's x
    // Both map files hold the same tiles, so the blocks are overwritten with 0x11 to tell kept
    // bytes from bytes read again.
    for (int b = 0; b < 64; ++b) std::memset(place_tiles[b], 0x11, 64);
    write_file("MAP5.MTP", bytes);
    load_map(4, 5);
    EXPECT_EQ(sector_door_x[0], 0x0111);
    // Door 1 lies past the cut and keeps map 1's value, 0x0C20 + 1.
    EXPECT_EQ(sector_door_x[1], 0x0C21);
    EXPECT_EQ(place_tiles[20][3], 0x11);
}

TEST_F(MapLoadingTest, WalkingBackIntoTheHomeTownFindsItAsTheWarLeftIt) {
    // Map 1 marks cells (2-5, 1-2) of its sector, map 11 cells (4-7, 4-5).
    write_map(1, town_map_file());
    map_file_contents ruins = town_map_file();
    ruins.first_col = 4;
    ruins.first_row = 4;
    write_map(11, ruins);
    struct {
        u8 town;
        // The two maps swap these cells, so loading the wrong one fails both checks.
        int marked, plain;  // a cell of the home town's sector inside and outside the place
    } cases[] = {{1, 8 * 1 + 2, 8 * 4 + 4}, {11, 8 * 4 + 4, 8 * 1 + 2}};
    for (const auto& c : cases) {
        town_map = c.town;
        loaded_tile_set = -1;
        // From sector 202 one step east into 203: sector 204 comes into the window's right column.
        party_x = 0x0A7F;
        party_y = 0xC040;
        compose_view_tiles(sector_of(party_x, party_y));
        build_view_window(party_x, party_y);
        step_east();
        ASSERT_EQ(sector_of(party_x, party_y), 203);
        // Slot 5 is right of the centre slot 4, so it holds sector 204 once the party is in 203.
        EXPECT_GE(cell_buffer[5][c.marked], 0x90) << int{c.town};
        EXPECT_LT(cell_buffer[5][c.plain], 0x80) << int{c.town};
        EXPECT_EQ(loaded_tile_set == 1, c.town == 11) << int{c.town};
    }
    // The last case leaves 11 here.
    town_map = 1;
}

}  // namespace
