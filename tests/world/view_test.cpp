// Drawing the map view into page AC00, and a new game's first view.
#include <gtest/gtest.h>

#include <cstring>

#include "asset_dir.h"
#include "assets/cmp.h"
#include "platform/ega.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

// Tile t of page A400 gets colour ((t & 3) << 2) | quadrant in each of its quarters (quadrant:
// bit 0 the right half, bit 1 the lower half), so a drawn 8 x 8 cell tells which tile (mod 4)
// and which quarter it came from.
void put_quartered_tiles() {
    for (int t = 0; t < 256; ++t) {
        for (int row = 0; row < 16; ++row) {
            for (int half = 0; half < 2; ++half) {
                const int colour = ((t & 3) << 2) | ((row >= 8 ? 2 : 0) | half);
                const auto at = static_cast<u16>(page_base(seg_a400) + 32 * t + 2 * row + half);
                for (int j = 0; j < 4; ++j) video_planes[j][at] = ((colour >> j) & 1) ? 0xFF : 0;
            }
        }
    }
}

// The tile of view cell (column k, row r), the rule the battle code uses for the same view:
// origin + floor((k - 13) / 2) + floor(r / 2) x 24, plus 1 if k is even and x is odd, plus 24 if
// r is odd and y is odd.
int tile_of_cell(int k, int r, u16 x, u16 y) {
    int t = view_origin_tile + (k - 13) / 2 + (r / 2) * 24;
    if (k % 2 == 0 && (x & 1) != 0) t += 1;
    if (r % 2 == 1 && (y & 1) != 0) t += 24;
    return t;
}

TEST(MapView, CellsShowTheirTilesWithHalfTilesAtOddPositions) {
    for (int i = 0; i < 576; ++i) view_terrain[i] = static_cast<u8>(i);
    put_quartered_tiles();
    const u16 positions[][2] = {{0x0C44, 0xC018}, {0x0C45, 0xC018}, {0x0C44, 0xC019},
                                {0x0C4F, 0xC07F}, {0x0C40, 0xC000}, {0x0C41, 0xC001}};
    for (const auto& p : positions) {
        party_x = p[0];
        party_y = p[1];
        update_view_origin();
        std::memset(video_planes[0] + page_base(seg_ac00), 0, 8000);
        draw_map_view();
        for (int r = 0; r < 24; ++r) {
            for (int k = 13; k < 39; ++k) {
                const int t = tile_of_cell(k, r, party_x, party_y);
                // The first cell of the window shows the right (lower) half of its tile when the
                // position is odd, since the tile goes on beyond the window.
                const int right = ((k - 13) + (party_x & 1)) & 1;
                const int lower = (r + (party_y & 1)) & 1;
                const int expected = ((t & 3) << 2) | (lower << 1) | right;
                for (int py = 0; py < 8; ++py) {
                    for (int px = 0; px < 8; ++px) {
                        ASSERT_EQ(page_pixel(seg_ac00, k * 8 + px, r * 8 + py), expected)
                            << std::hex << party_x << "," << party_y << std::dec << " cell " << k
                            << "," << r;
                    }
                }
            }
        }
    }
}

TEST(MapView, OriginFollowsThePosition) {
    party_x = 0x0C45;
    party_y = 0xC019;
    update_view_origin();
    EXPECT_EQ(view_origin_tile, 50 + 24 * 4 + 2);
    party_x = 0x0C0F;
    party_y = 0xC00E;
    update_view_origin();
    EXPECT_EQ(view_origin_tile, 50 + 24 * 7 + 7);
}

class NewGameTest : public AssetDirTest {};

TEST_F(NewGameTest, ShowsTheTownAroundTheStart) {
    map_file_contents town{};
    town.first_col = 3;
    town.first_row = 0;
    town.width = 24;  // 3 cells
    town.height = 24;
    for (int b = 0; b < 64; ++b) std::memset(town.place_tiles[b], 0x70 + b, 64);
    write_map(1, town);
    write_tile_set("GEARFALL.ICN", 0);
    loaded_tile_set = -1;
    random_state = {4, 3, 2};
    fill_terrain_noise();
    new_game();
    EXPECT_EQ(party_x, 0x0C45);
    EXPECT_EQ(party_y, 0xC019);
    EXPECT_EQ(town_map, 1);
    EXPECT_EQ(alt_map, 0);
    EXPECT_EQ(hero_alive, 1);
    EXPECT_EQ(game_won, 0);
    EXPECT_EQ(loaded_tile_set, 0);
    // The party stands in cell (4, 1) of sector 204: block 1 x 3 + 1 = 4 of the town.
    EXPECT_EQ(cell_buffer[4][8 * 1 + 4], 0x94);
    EXPECT_EQ(view_cells[4] & 0xF0, 0x90);
    // The nine cells around the party: rows 0-2, columns 3-5 are all town (blocks 0-8).
    // (A new game does not join the cells again after the town's cells were marked, so only the
    // cell bytes are certain here.)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(view_cells[i] & 0xF0, 0x90) << i;
    EXPECT_EQ(view_terrain[24 * 8 + 8], 0x70 + 4);
    EXPECT_EQ(view_terrain[0], 0x70 + 0);
    EXPECT_EQ(view_terrain[575], 0x70 + 8);
    // The drawn view: the tile set's tile t is filled with colour t & 15, every cell of the view
    // is a town tile.
    for (int r = 0; r < 24; ++r) {
        for (int k = 13; k < 39; ++k) {
            const int t = tile_of_cell(k, r, party_x, party_y);
            EXPECT_EQ(page_pixel(seg_ac00, k * 8 + 3, r * 8 + 3), view_terrain[t] & 15);
        }
    }
}

}  // namespace
