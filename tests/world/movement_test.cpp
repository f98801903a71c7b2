// Steps with their sector shifts, the step checks (deep water, blocking for every formation place,
// doors), directions, animated tiles and pedestrians.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "asset_dir.h"
#include "assets/cmp.h"
#include "combat/battle_units.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

// The fixed seed makes the terrain noise the same on each run. Call this before composing a view,
// since the tests compare composed cells byte for byte.
void start_noise() {
    random_state = {4, 3, 2};
    fill_terrain_noise();
}

// The party stands at (x, y) with a freshly composed view.
void place_party(u16 x, u16 y) {
    // The position globals are set first because update_view_origin takes no arguments. The tiles
    // are composed for the sector and the window is then built at the exact place. The origin
    // comes last, so a test starts with position, cells and window in agreement.
    party_x = x;
    party_y = y;
    compose_view_tiles(sector_of(x, y));
    build_view_window(x, y);
    update_view_origin();
}

// A position holds the sector in its high byte, the cell in bits 4 to 6 and the step within the
// cell in bits 0 to 3. 0x037F is therefore the last step of the last cell in sector column 3, and
// one step east gives 0x0400, not 0x0380.
TEST(Steps, EastAcrossASectorBorderShiftsTheCells) {
    start_noise();
    place_party(0x037F, 0x3040);
    step_east();
    EXPECT_EQ(party_x, 0x0400);
    u8 shifted[9][64];
    // The shifted cells must be saved here, because composing anew writes into the same
    // cell_buffer.
    std::memcpy(shifted, cell_buffer, sizeof shifted);
    compose_view_tiles(sector_of(party_x, party_y));
    EXPECT_EQ(std::memcmp(shifted, cell_buffer, sizeof shifted), 0);
}

// A step that changes sector shifts the buffers instead of rebuilding them, and the result must
// not differ from a rebuild. The rows cross borders in the four directions. For y the sector row
// is in the top nibble, so north of 0x5000 comes 0x407F.
TEST(Steps, EverySectorChangeGivesTheSameCellsAsComposingAnew) {
    start_noise();
    struct {
        u16 x, y;
        void (*step)();
        u16 x_after, y_after;
    } cases[] = {
        {0x0C7F, 0x2040, step_east, 0x0D00, 0x2040},  {0x0D00, 0x2040, step_west, 0x0C7F, 0x2040},
        {0x0E40, 0x5000, step_north, 0x0E40, 0x407F}, {0x0E40, 0x407F, step_south, 0x0E40, 0x5000},
        {0x0040, 0x0000, step_west, 0x003F, 0x0000},  // inside sector 0: cell steps only
        {0x0E7F, 0xF07F, step_east, 0x0F00, 0xF07F},  // into the world's last column
    };
    for (const auto& c : cases) {
        place_party(c.x, c.y);
        c.step();
        EXPECT_EQ(party_x, c.x_after);
        EXPECT_EQ(party_y, c.y_after);
        // Cells and joins are both saved before the rebuild overwrites them. A shift that moved
        // the cells but left the joins behind would pass the first comparison and fail the second.
        u8 stepped[9][64];
        u8 joins[9][64];
        std::memcpy(stepped, cell_buffer, sizeof stepped);
        std::memcpy(joins, join_buffer, sizeof joins);
        compose_view_tiles(sector_of(party_x, party_y));
        EXPECT_EQ(std::memcmp(stepped, cell_buffer, sizeof stepped), 0) << std::hex << c.x;
        EXPECT_EQ(std::memcmp(joins, join_buffer, sizeof joins), 0) << std::hex << c.x;
    }
}

// The world runs from 0x0000 to 0x0F7F in x and from 0x0000 to 0xF07F in y. A step outward from
// one of these limits must leave the position and the cell buffer as they were, with no wrap to
// the far side.
TEST(Steps, TheWorldsEdgeStopsSteps) {
    start_noise();
    struct {
        u16 x, y;
        void (*step)();
    } cases[] = {
        {0x0F7F, 0x3040, step_east},
        {0x0000, 0x3040, step_west},
        {0x0540, 0x0000, step_north},
        {0x0540, 0xF07F, step_south},
    };
    for (const auto& c : cases) {
        place_party(c.x, c.y);
        u8 before[9][64];
        std::memcpy(before, cell_buffer, sizeof before);
        c.step();
        EXPECT_EQ(party_x, c.x);
        EXPECT_EQ(party_y, c.y);
        EXPECT_EQ(std::memcmp(before, cell_buffer, sizeof before), 0);
    }
}

// Steps carry out of the low nibble into the cell and out of bit 6 into the sector. Three steps
// east of 0x0C7E pass 0x0C7F and 0x0D00 and end at 0x0D01. Two steps north of 0xC001 pass 0xC000
// and end at 0xB07F. No view is composed, since only the position is checked.
TEST(Steps, MovePartyByCarriesIntoCellsAndSectors) {
    party_x = 0x0C7E;
    party_y = 0xC001;
    move_party_by(3, -2);
    EXPECT_EQ(party_x, 0x0D01);
    EXPECT_EQ(party_y, 0xB07F);
    move_party_by(-3, 2);
    EXPECT_EQ(party_x, 0x0C7E);
    EXPECT_EQ(party_y, 0xC001);
    // Of the five steps, the first reaches the last column 0x0F7F and the other four have no
    // effect, so the move stops at the edge and is not refused as a whole.
    party_x = 0x0F7E;
    move_party_by(5, 0);  // the steps past the edge are ignored
    EXPECT_EQ(party_x, 0x0F7F);
    party_x = 0x000F;
    move_party_by(1, 0);  // step 15 carries into the next cell
    EXPECT_EQ(party_x, 0x0010);
}

// The walk covers 194 steps east and 175 north, crossing two sector borders in x (3 to 4 to 5) and
// one in y (3 to 2). The cells must still match a fresh composition at the end, so errors that add
// up over several shifts show here.
TEST(Steps, MoveViewToWalksTheParty) {
    start_noise();
    place_party(0x0340, 0x3040);
    move_view_to(0x0502, 0x2011);
    EXPECT_EQ(party_x, 0x0502);
    EXPECT_EQ(party_y, 0x2011);
    u8 stepped[9][64];
    std::memcpy(stepped, cell_buffer, sizeof stepped);
    compose_view_tiles(sector_of(party_x, party_y));
    EXPECT_EQ(std::memcmp(stepped, cell_buffer, sizeof stepped), 0);
}

// Directions count clockwise from 0 for north to 7 for north-west, and 255 means the same place.
// The uneven offsets fix where a diagonal begins: (4, -2), where the smaller part is half the
// larger, is diagonal, while (-3, 7), just under half, counts as straight south.
TEST(Directions, FromOnePositionToAnother) {
    const u16 x = 0x0540;
    const u16 y = 0x5040;
    struct {
        int dx, dy;
        u8 expected;
    } cases[] = {
        {0, -5, 0},  {5, -5, 1},  {5, 0, 2},  {5, 5, 3},  {0, 5, 4},  {-5, 5, 5}, {-5, 0, 6},
        {-5, -5, 7}, {0, 0, 255}, {4, -1, 2}, {1, -4, 0}, {4, -2, 1}, {-3, 7, 4}, {-4, 2, 5},
    };
    for (const auto& c : cases) {
        u16 x1 = x;
        u16 y1 = y;
        move_position_by(x1, y1, c.dx, c.dy);
        EXPECT_EQ(direction_to(x, y, x1, y1), c.expected) << c.dx << "," << c.dy;
    }
    // Across a sector border: linear coordinates count on.
    EXPECT_EQ(direction_to(0x057F, 0x5040, 0x0600, 0x5040), 2);
    // The raw values differ by 0xF81, yet the two places are one step apart, because 0x407F is the
    // last step of the sector row above 0x5000.
    EXPECT_EQ(direction_to(0x0540, 0x5000, 0x0540, 0x407F), 0);
}

// ---------------------------------------------------------------------------------------------
// Step checks on a hand-made view.

// The tile index of the place dx, dy steps from the party (view cell column 26 + dx, row 12 + dy),
// as the battle code finds tiles in the same view.
int tile_index(int dx, int dy) {
    // A tile covers two cell columns and two rows, and a tile row holds 24 tiles. With x even,
    // columns 25 and 26 both give (k - 13) / 2 = 6. With x odd, the correction moves column 26 on
    // to tile 7, which it then shares with 27. Rows pair up by the parity of y in the same way.
    // The view origin must already belong to the current party position.
    const int k = 26 + dx;
    const int r = 12 + dy;
    int t = view_origin_tile + (k - 13) / 2 + (r / 2) * 24;
    if (k % 2 == 0 && (party_x & 1) != 0) t += 1;
    if (r % 2 == 1 && (party_y & 1) != 0) t += 24;
    return t;
}

// The base state is one hero on foot in open land, with no walkers and no doors near the test
// positions. Each test then writes the few tiles, members or doors it is about, so a refusal has a
// single possible cause.
class StepCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(&game_state, 0, sizeof game_state);
        // Zero is a valid name number, the hero's own, so clearing the record is not enough to
        // empty a slot. Members need -1 and walkers 0xFF in the first name byte.
        for (character& c : game_state.party) c.name = -1;
        for (walker& w : game_state.walkers) w.name[0] = 0xFF;
        game_state.party[0].name = 0;
        // Seat 8 means on foot; 0 to 3 would name the walker the member sits in.
        game_state.party[0].seat = 8;
        std::memset(sector_door_x, 0, sizeof sector_door_x);
        std::memset(sector_door_y, 0, sizeof sector_door_y);
        std::memset(view_terrain, 0x10, sizeof view_terrain);
        std::memset(view_cells, 0, sizeof view_cells);
        // Terrain from this value upward blocks, so the 0x10 filled in above can be walked on.
        blocking_terrain = 85;
        move_blocked = 0;
    }
    // Moves the party without composing a view, which would overwrite the terrain the tests wrote
    // by hand. The origin still has to follow, since tile_index builds on it.
    void at(u16 x, u16 y) {
        party_x = x;
        party_y = y;
        update_view_origin();
    }
};

// The offsets are the eight formation places relative to the hero. For each place one tile is set
// where that member would stand after the step: 84 must let the party pass and 85 must stop it,
// which fixes the limit exactly.
TEST_F(StepCheckTest, EveryMembersFormationPlaceCanBlock) {
    const int offsets[8][2] = {{0, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, 0}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 1; i < 8; ++i) {
        game_state.party[i].name = static_cast<s8>(i);
        game_state.party[i].seat = 8;
    }
    // Both parities of x and y are covered, since parity decides which steps share a tile. The
    // last position has x on the final step of its cell.
    const u16 positions[][2] = {{0x0C44, 0xC044}, {0x0C45, 0xC045}, {0x0C4F, 0xC040}};
    const int steps[][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, 1}, {-1, -1}};
    for (const auto& p : positions) {
        for (const auto& s : steps) {
            for (int n = 0; n < 8; ++n) {
                at(p[0], p[1]);
                // Clears the tile left blocking by the previous round, which would otherwise
                // refuse the step for the wrong member.
                std::memset(view_terrain, 0x10, sizeof view_terrain);
                const int t = tile_index(s[0] + offsets[n][0], s[1] + offsets[n][1]);
                view_terrain[t] = 84;
                EXPECT_EQ(check_step(s[0], s[1]), 0) << n;
                view_terrain[t] = 85;
                EXPECT_EQ(check_step(s[0], s[1]), 1)
                    << "member " << n << " step " << s[0] << "," << s[1] << " at " << std::hex
                    << p[0] << "," << p[1];
                EXPECT_EQ(move_blocked, 0);  // a refusal reports nothing
            }
        }
    }
}

TEST_F(StepCheckTest, OnlyMembersOnFootCount) {
    // The members on foot take the formation places in turn: slot 3 is the second on foot and
    // stands in place 1, (0, -1), not in place 3, (1, 0).
    at(0x0C45, 0xC044);
    game_state.party[1].name = 1;
    game_state.party[1].seat = 0;  // rides in a walker
    game_state.party[3].name = 3;
    game_state.party[3].seat = 8;
    view_terrain[tile_index(2, 0)] = 200;  // place 3 after a step east
    EXPECT_EQ(check_step(1, 0), 0);
    view_terrain[tile_index(1, -1)] = 200;  // place 1 after a step east
    EXPECT_EQ(check_step(1, 0), 1);
}

// The same tile value 33 passes under the outdoor limit of 85 and blocks once the limit is 33 and
// the hall flag is set.
TEST_F(StepCheckTest, TheHallBlocksFrom33) {
    at(0x0C44, 0xC044);
    view_terrain[tile_index(1, 0)] = 33;
    EXPECT_EQ(check_step(1, 0), 0);
    blocking_terrain = 33;
    game_state.flags[flag_in_elder_hall] = 1;
    EXPECT_EQ(check_step(1, 0), 1);
}

TEST_F(StepCheckTest, WalkersCoverTwoTilesInTheirFormationPlaces) {
    const int offsets[4][2] = {{0, -2}, {0, 4}, {3, 1}, {-3, 1}};
    for (int w = 0; w < 4; ++w) {
        // One walker is present at a time, so the tile that blocks can belong to no other. A first
        // name byte other than 0xFF is enough to make it count.
        for (walker& other : game_state.walkers) other.name[0] = 0xFF;
        game_state.walkers[w].name[0] = 'C';
        for (u16 x : {u16{0x0C44}, u16{0x0C45}}) {
            at(x, 0xC044);
            const int ox = 1 + offsets[w][0];
            const int oy = offsets[w][1];
            // The walker's cell column k and the column beside it: to the right when k and x have
            // the same parity, else to the left.
            const int k = 26 + ox;
            // The second column is chosen so that it falls in the neighbouring tile. For walker 0
            // at x 0x0C44, k is 27, which shares its tile with 28, so the column beside it is 26.
            // At 0x0C45, 27 pairs with 26 and the column beside it is 28.
            const int beside = ((k - x) % 2 == 0) ? ox + 1 : ox - 1;
            std::memset(view_terrain, 0x10, sizeof view_terrain);
            EXPECT_EQ(check_step(1, 0), 0);
            view_terrain[tile_index(ox, oy)] = 90;
            EXPECT_EQ(check_step(1, 0), 1) << w;
            std::memset(view_terrain, 0x10, sizeof view_terrain);
            view_terrain[tile_index(beside, oy)] = 90;
            EXPECT_EQ(check_step(1, 0), 1) << w;
        }
    }
}

class WaterAndDoorTest : public StepCheckTest {
  protected:
    void SetUp() override {
        StepCheckTest::SetUp();
        set_graphics_mode();
        reset_text_state();
        menu_table = initial_menu_table;
        demo_mode = 0;
    }
    void TearDown() override { clear_schedule(); }

    // The party at (0C44, C044) with door 2 of the sector, named by its sixteen file bytes, at x
    // on the same row; the door question gets 'n'.
    static void door_on_the_party_row(const char (&name)[17], u16 x) {
        start_noise();
        place_party(0x0C44, 0xC044);
        std::memcpy(sector_place_names[2], name, 16);
        sector_door_x[2] = x;
        sector_door_y[2] = 0xC044;
        schedule_char_at_tick(3, 'n');
    }
    harness_session session;
};

std::string message_window_text() {
    // The bar closes each row, so a phrase that wraps cannot match across two rows. That is why
    // the tests look for the parts of a message separately.
    std::string all;
    for (int row = 10; row < 15; ++row) all += screen_text(14, row, 25) + "|";
    return all;
}

// view_cells is a 3 by 3 block around the party's cell, which has index 4; the neighbour is 4 + dx
// + 3 * dy, counted in cells left, not in steps. From (0x0C45, 0xC040) the step (1, -1) changes
// the cell in y alone, so cell 1 is asked and not cell 2.
TEST_F(WaterAndDoorTest, DeepWaterRefusesAStepOutOfTheCell) {
    struct {
        u16 x, y;
        int dx, dy;
        int cell;  // view_cells index of the neighbour
    } cases[] = {
        {0x0C4F, 0xC045, 1, 0, 5},  {0x0C40, 0xC045, -1, 0, 3}, {0x0C45, 0xC040, 0, -1, 1},
        {0x0C45, 0xC04F, 0, 1, 7},  {0x0C4F, 0xC04F, 1, 1, 8},  {0x0C40, 0xC040, -1, -1, 0},
        {0x0C45, 0xC040, 1, -1, 1},  // only y leaves the cell: the cell above
        {0x0C4F, 0xC045, 1, -1, 5},  // only x leaves the cell: the cell to the right
    };
    for (const auto& c : cases) {
        at(c.x, c.y);
        // 0x1F has 15 in its low nibble but is not deep water, so the whole byte has to be
        // compared.
        std::memset(view_cells, 0x1F, sizeof view_cells);
        move_blocked = 0;
        view_cells[c.cell] = 15;
        EXPECT_EQ(check_step(c.dx, c.dy), 1) << c.cell;
        EXPECT_EQ(move_blocked, 1);
        view_cells[c.cell] = 14;
        // The refusal just before set move_blocked. It is cleared so that the second check starts
        // from the same state as the first.
        move_blocked = 0;
        EXPECT_EQ(check_step(c.dx, c.dy), 0) << c.cell;
    }
    // Inside the cell the water around does not matter.
    at(0x0C45, 0xC045);
    std::memset(view_cells, 15, sizeof view_cells);
    EXPECT_EQ(check_step(1, 1), 0);

    at(0x0C4F, 0xC045);
    view_cells[5] = 15;
    check_step(1, 0);
    const std::string text = message_window_text();
    EXPECT_NE(text.find("The water is too deep"), std::string::npos) << text;
    EXPECT_NE(text.find("that way."), std::string::npos) << text;
}

TEST_F(WaterAndDoorTest, ADoorQuestionStopsAFourStepMove) {
    door_on_the_party_row("Repair Bay\0     ", 0x0C46);
    int steps = 0;
    for (int i = 0; i < 4; ++i) {
        const u16 before = party_x;
        take_step(key_right);
        if (party_x != before) ++steps;
        if (move_blocked != 0) break;
    }
    // One step east, then the door: the question, the answer No, and the move ends.
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(party_x, 0x0C45);
    EXPECT_EQ(move_blocked, 1);
    const std::string text = message_window_text();
    EXPECT_NE(text.find("Will you enter the"), std::string::npos) << text;
    EXPECT_NE(text.find("Repair Bay?"), std::string::npos) << text;
    // While move_blocked stands, the door is not asked again.
    EXPECT_EQ(check_step(1, 0), 0);
}

TEST_F(WaterAndDoorTest, ADoorNameEndingInAColourCodeIsAskedWithoutIt) {
    // The map file's sixteen bytes end in a colour code that has no argument left.
    door_on_the_party_row("Smithy Row Hall\x06", 0x0C45);
    take_step(key_right);
    const std::string text = message_window_text();
    EXPECT_NE(text.find("Smithy Row Hall?"), std::string::npos) << text;
    EXPECT_EQ(current_window.text_colour, 15);
}

// The door of a member on foot is met at its exact x: in the test before, the step to 0x0C45
// beside a door at 0x0C46 asked nothing. A walker already meets it from one step away, and two
// steps are too far.
TEST_F(WaterAndDoorTest, AWalkersDoorTestAcceptsAnXWithinOneStep) {
    at(0x0C44, 0xC044);
    game_state.party[0].seat = 0;  // the hero rides
    game_state.walkers[0].name[0] = 'C';
    // Walker 0 stands 2 steps north of the party.
    sector_door_x[5] = 0x0C46;
    sector_door_y[5] = 0xC042;
    schedule_char_at_tick(3, 'n');
    EXPECT_EQ(check_step(1, 0), 1);  // new place 0x0C45: one step from the door
    EXPECT_EQ(move_blocked, 1);
    // While move_blocked is set no door is asked about, so without this reset the next check would
    // pass whatever the distance.
    move_blocked = 0;
    sector_door_x[5] = 0x0C47;
    EXPECT_EQ(check_step(1, 0), 0);
    EXPECT_EQ(move_blocked, 0);
}

// ---------------------------------------------------------------------------------------------

TEST(AnimatedTiles, FramesCycleOnlyWithTheTownTiles) {
    // Each run of 128 bytes holds its own number: one frame of 32 bytes for each of the four
    // planes. Frame f of animated tile i therefore reads as 3 * i + f, for example 29 for the last
    // frame of tile 9.
    for (int i = 0; i < animation_strip_bytes; ++i) animation_strips[i] = static_cast<u8>(i / 128);
    std::memset(video_planes, 0, sizeof video_planes);
    loaded_tile_set = 0;
    auto frame_of = [](int i) {
        const u16 at = static_cast<u16>(page_base(seg_a400) + 32 * animated_tiles[i]);
        return video_planes[0][at];
    };
    // The fourth call shows that the frame wraps from 2 back to 0, and it leaves frame 1 as the
    // next to be drawn.
    for (int call = 0; call < 4; ++call) {
        animate_tiles();
        const int f = call % 3;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(frame_of(i), 3 * i + f) << call << " " << i;
    }
    // With another tile set loaded nothing may be drawn. Had frame 1 been written, tile 0 would
    // read 1 and tile 9 would read 28.
    loaded_tile_set = 2;
    std::memset(video_planes, 0, sizeof video_planes);
    animate_tiles();
    EXPECT_EQ(frame_of(0), 0);
    EXPECT_EQ(frame_of(9), 0);
    loaded_tile_set = 0;
    animate_tiles();
    animate_tiles();  // the counter did not move while the hall's tiles were loaded: 1, then 2
    EXPECT_EQ(frame_of(9), 29);
}

// active counts down once per update, and on reaching 0 the figure appears. Kind 0x5A has the high
// nibble 5, so it comes out at door 5, (0x0105, 0x1005). Pedestrian n uses battle unit 16 + n,
// here 19.
TEST(Pedestrians, WaitingFiguresShowUpAtTheDoorOfTheirHighNibble) {
    std::memset(&game_state, 0, sizeof game_state);
    for (int d = 0; d < 16; ++d) {
        sector_door_x[d] = static_cast<u16>(0x0100 + d);
        sector_door_y[d] = static_cast<u16>(0x1000 + d);
    }
    pedestrian& p = game_state.pedestrians(3);
    p.active = 2;
    p.kind = 0x5A;
    battle_units[19].x = 0;
    battle_units[19].y = 0;
    party_x = 0x0F00;
    party_y = 0xF000;
    update_pedestrians();
    EXPECT_EQ(p.active, 1);
    EXPECT_EQ(battle_units[19].x, 0);
    update_pedestrians();
    EXPECT_EQ(p.active, 0);
    EXPECT_EQ(battle_units[19].x, 0x0105);
    EXPECT_EQ(battle_units[19].y, 0x1005);

    // Pedestrian 0 waits while flag 45 is set.
    game_state.pedestrians(0).active = 1;
    game_state.flags[45] = 1;
    update_pedestrians();
    EXPECT_EQ(game_state.pedestrians(0).active, 255);
}

// A figure that has reached its home in a cell next to the party's is taken off the map by setting
// its unit to (0, 0), and it is given a new trip. The low nibble of kind is the door it was
// heading for, which becomes the high nibble, the starting door, of the next trip.
TEST(Pedestrians, AtHomeNearThePartyTheyVanishAndSetOutAgain) {
    std::memset(&game_state, 0, sizeof game_state);
    for (int d = 0; d < 16; ++d) {
        sector_door_x[d] = static_cast<u16>(0x0C00 + 0x10 * d);
        sector_door_y[d] = static_cast<u16>(0xC000 + d);
    }
    const u8 spawn[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    // Entry 3 holds door 6, so the index into this table and the door number found there cannot be
    // confused.
    std::memcpy(sector_spawn_doors, spawn, 8);
    pedestrian& p = game_state.pedestrians(1);
    p.kind = 0x23;
    p.home_x = sector_door_x[3];
    p.home_y = sector_door_y[3];
    battle_units[17].x = p.home_x;
    battle_units[17].y = p.home_y;
    party_x = static_cast<u16>(p.home_x + 0x10);  // the next cell east
    party_y = p.home_y;
    // The seed settles both draws: the waiting time comes first and the choice of the next door
    // second.
    random_state = {4, 3, 2};
    update_pedestrians();
    EXPECT_EQ(battle_units[17].x, 0);
    EXPECT_EQ(battle_units[17].y, 0);
    EXPECT_EQ(p.active, 4 & 31);  // the first draw is 4
    EXPECT_EQ(p.kind, 0x30 | 6);  // from door 3 to spawn entry 3 & 7: door 6
    EXPECT_EQ(u16{p.home_x}, sector_door_x[6]);
}

}  // namespace
