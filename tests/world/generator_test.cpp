// The open land's generator, joining and view expansion against the independent reference in
// generator_reference.py (its results are committed as generator_reference.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ui/text.h"
#include "world/world_map.h"

namespace {

const std::string reference_dir = std::string(IRV_SOURCE_DIR) + "/tests/world/";

// One line of the table. For slots and joins, a is the sector and b the slot; for view and cells
// they are the position's x and y.
struct reference_line {
    std::string kind;
    int a = 0;
    int b = 0;
    std::vector<int> values;
};

// A file that can't be opened gives an empty list rather than an error, so callers must check that
// something was compared.
std::vector<reference_line> read_reference() {
    std::vector<reference_line> lines;
    std::ifstream in(reference_dir + "generator_reference.txt");
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream s(text);
        reference_line line;
        s >> line.kind >> std::hex >> line.a;
        // The slot is the one decimal number on a line; the rest are hexadecimal. "slots cc 4"
        // gives a = 204 and b = 4.
        if (line.kind == "slots" || line.kind == "joins") {
            s >> std::dec >> line.b >> std::hex;
        } else {
            s >> line.b;
        }
        int v = 0;
        while (s >> v) line.values.push_back(v);
        lines.push_back(line);
    }
    return lines;
}

// The noise as the game fills it at start-up: the first 256 values from the initial state.
void fill_noise_from_start() {
    // Setting the state first makes the noise the same whatever drew random numbers earlier in the
    // process.
    random_state = {4, 3, 2};
    fill_terrain_noise();
}

class GeneratorTest : public ::testing::Test {
  protected:
    void SetUp() override { fill_noise_from_start(); }
};

TEST_F(GeneratorTest, NoiseIsTheFirstValuesOfTheGenerator) {
    EXPECT_EQ(terrain_noise[0], 4);
    EXPECT_EQ(terrain_noise[1], 141);
    EXPECT_EQ(terrain_noise[2], 88);
    EXPECT_EQ(terrain_noise[3], 144);
    EXPECT_EQ(terrain_noise[4], 176);
}

TEST_F(GeneratorTest, HeightsLieBetweenZeroBytesAndThePatterns) {
    // The corner reads of the sectors around the edge follow this memory layout.
    EXPECT_EQ(heights[-17], terrain_noise[255]);
    for (int i = -16; i < 0; ++i) EXPECT_EQ(heights[i], 0) << i;
    EXPECT_EQ(heights[16 * 4 + 5], 0x50);  // row 4, column 5
    EXPECT_EQ(heights[272], 0x00);
    EXPECT_EQ(heights[273], 0x40);  // pattern 0 starts 40 41 04 42
    EXPECT_EQ(heights[275], 0x04);
    // Comparing addresses, not just bytes, proves that an index past the end of heights really
    // lands in the pattern table: 272 is the zero byte between them and 273 the first pattern
    // cell.
    EXPECT_EQ(&heights[273], &tile_patterns[0][0]);
    EXPECT_EQ(tile_patterns[pattern_filled_f5][17], 0xF5);
    EXPECT_EQ(tile_patterns[pattern_filled_f1][63], 0xF1);
    EXPECT_EQ(tile_patterns[pattern_lowland][0], 0x40);
    EXPECT_EQ(tile_patterns[pattern_lowland][63], 0x40);
}

TEST_F(GeneratorTest, SlotsAndJoinsEqualTheReference) {
    const auto lines = read_reference();
    ASSERT_FALSE(lines.empty()) << "generator_reference.txt missing";
    int compared = 0;
    int current = -1;
    for (const auto& line : lines) {
        if (line.kind != "slots" && line.kind != "joins") continue;
        // One composing run fills both buffers for a sector, so consecutive lines of the same
        // sector share it. The initial -1 matches no sector, which forces the first run.
        if (line.a != current) {
            compose_view_tiles(static_cast<u8>(line.a));
            current = line.a;
        }
        // A line of the wrong length ends the test here, before the loop could index past its
        // values.
        ASSERT_EQ(line.values.size(), 64u);
        const u8* got = line.kind == "slots" ? cell_buffer[line.b] : join_buffer[line.b];
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(got[i], line.values[static_cast<size_t>(i)])
                << line.kind << " of sector " << line.a << " slot " << line.b << " cell " << i;
        }
        ++compared;
    }
    // 17 sectors with nine slots and nine joins each make 306 lines. Without this floor, a table
    // lacking such lines would pass.
    EXPECT_GE(compared, 17 * 18);
}

TEST_F(GeneratorTest, ViewEqualsTheReference) {
    const auto lines = read_reference();
    int compared = 0;
    for (const auto& line : lines) {
        if (line.kind != "view" && line.kind != "cells") continue;
        const auto x = static_cast<u16>(line.a);
        const auto y = static_cast<u16>(line.b);
        // The sector is both high bytes ORed: x 0x0C45 and y 0xC019 give 0xCC, 204. It is composed
        // before the window is built, so that the view does not come from the previous line's
        // sector.
        compose_view_tiles(static_cast<u8>((y | x) >> 8));
        build_view_window(x, y);
        if (line.kind == "view") {
            ASSERT_EQ(line.values.size(), 576u);
            for (int i = 0; i < 576; ++i) {
                EXPECT_EQ(view_terrain[i], line.values[static_cast<size_t>(i)])
                    << "view at " << std::hex << x << "," << y << std::dec << " tile " << i;
            }
        } else {
            ASSERT_EQ(line.values.size(), 9u);
            for (int i = 0; i < 9; ++i) {
                EXPECT_EQ(view_cells[i], line.values[static_cast<size_t>(i)])
                    << "cells at " << std::hex << x << "," << y << std::dec << " cell " << i;
            }
        }
        ++compared;
    }
    // An empty table would skip the loop altogether; this floor turns that into a failure.
    EXPECT_GE(compared, 16);
}

TEST_F(GeneratorTest, TwoRunsGiveTheSameLand) {
    u8 first[9][64];
    compose_view_tiles(204);
    std::memcpy(first, cell_buffer, sizeof first);
    // Whatever drew random numbers in between, the noise filled at start stays.
    for (int i = 0; i < 1000; ++i) random_byte();
    // Overwritten so that the second comparison can't succeed on leftovers of the first run.
    std::memset(cell_buffer, 0x55, sizeof cell_buffer);
    compose_view_tiles(204);
    EXPECT_EQ(std::memcmp(first, cell_buffer, sizeof first), 0);
}

// Needs no noise, so it runs without the fixture. The script's exit status alone decides the
// result, and a machine without python3 skips the test instead of failing it.
TEST(GeneratorReferenceScript, TableIsUpToDate) {
    if (std::system("python3 --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 not available; the committed table is used as it is";
    }
    const std::string command = "python3 " + reference_dir + "generator_reference.py --check";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
