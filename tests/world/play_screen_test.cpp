// The play screen: map view and the two side panels.
#include "world/play_screen.h"

#include <gtest/gtest.h>

#include <cstring>

#include "assets/cells.h"
#include "platform/ega.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/game_state.h"

namespace {
class PlayScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_text_state();
        party_x = 0x0C44;
        party_y = 0xC018;
        // Border cell k is solid in colour k + 1, so each drawn cell tells which one it is.
        for (int k = 0; k < 8; ++k) {
            const int colour = k + 1;
            for (int row = 0; row < 8; ++row) {
                for (int j = 0; j < 4; ++j) {
                    border_cells[k][row * 4 + j] = ((colour >> j) & 1) != 0 ? 0xFF : 0x00;
                }
            }
        }
    }
};

// Every pixel of the cell has the colour.
bool cell_is_solid(int column, int row, u8 colour) {
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (page_pixel(seg_a000, column * 8 + x, row * 8 + y) != colour) return false;
        }
    }
    return true;
}

TEST_F(PlayScreenTest, RedrawFramesBothPanelsAndLeavesWindowThreeCurrent) {
    redraw_play_screen(0);
    EXPECT_EQ(current_window.number, 3);
    // Window 4 with style 4 (corners 0, 1, 2, 3), window 3 with style 3 (corners 2, 3, 6, 7).
    EXPECT_TRUE(cell_is_solid(0, 0, 1));
    EXPECT_TRUE(cell_is_solid(12, 0, 2));
    EXPECT_TRUE(cell_is_solid(0, 12, 3));
    EXPECT_TRUE(cell_is_solid(12, 12, 4));
    EXPECT_TRUE(cell_is_solid(0, 24, 7));
    EXPECT_TRUE(cell_is_solid(12, 24, 8));
}
}  // namespace
