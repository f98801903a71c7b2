// The overhead map: the explored land and places of 5 x 3 sectors, the hall's view in its own
// colours, the arrow, the help line, the blinking dot, the keys that move the centre, the return
// to the game, and the closing picture of the end scene.
//
// Expected screens come from a small model written here from the game's rules (which cell codes
// the land and the places get, which explored bit belongs to which cell) over the terrain
// generator of the world map, and from colours read off the game's colour tables by hand.
#include "buildings/overhead_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/cells.h"
#include "assets/cmp.h"
#include "assets/cmp_encode.h"
#include "buildings/actions.h"
#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "support/asset_dir_fixture.h"
#include "support/harness.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Test art and places.

// Pixel (x, y) of land cell k in the test's land map picture: a pattern that tells the cells apart.
u8 land_pixel(int k, int x, int y) {
    return static_cast<u8>((k * 7 + x + 3 * y + (k >> 4) * y) & 15);
}

void fill_test_land_cells() {
    for (int k = 0; k < 66; ++k) {
        for (int y = 0; y < 8; ++y) {
            for (int j = 0; j < 4; ++j) {
                u8 plane = 0;
                for (int x = 0; x < 8; ++x) {
                    if ((land_pixel(k, x, y) >> j) & 1)
                        plane = static_cast<u8>(plane | (0x80 >> x));
                }
                tiny_land_cells[k][4 * y + j] = plane;
            }
        }
    }
}

// The tile codes the test places use, with their colours on the land's overhead map, read off the
// colour table by hand.
struct tile_colour {
    u8 tile;
    u8 land;
};
constexpr tile_colour test_tiles[] = {
    {0x00, 0x09}, {0x30, 0x04}, {0x31, 0x06}, {0x5C, 0x0F}, {0x5F, 0x06}, {0x90, 0x09},
    {0x93, 0x0C}, {0xB0, 0x00}, {0xFA, 0x09}, {0x6F, 0x03}, {0xD4, 0x0E},
};
constexpr int test_tile_count = sizeof test_tiles / sizeof test_tiles[0];

int test_tile_index(int map, int block, int i) {
    return (map * 7 + block * 3 + i * 5 + (i >> 3)) % test_tile_count;
}

// Cells across (and down) of each place by map number.
constexpr int place_size[16] = {0, 8, 8, 4, 4, 4, 4, 4, 4, 4, 4, 8, 1, 1, 0, 0};

map_file_contents test_place(int m) {
    map_file_contents file{};
    file.width = static_cast<u8>(8 * place_size[m]);
    file.height = static_cast<u8>(8 * place_size[m]);
    for (int b = 0; b < 64; ++b) {
        for (int i = 0; i < 64; ++i)
            file.place_tiles[b][i] = test_tiles[test_tile_index(m, b, i)].tile;
    }
    return file;
}

// The map number of a sector's place as the overhead map shows it: the home town (sector 204)
// is the ruined town once town_map says so.
int model_map_of(int sector) {
    if (sector < 0 || sector > 255) return 0;
    const int m = sector_maps[sector];
    return m == 1 && town_map == 11 ? 11 : m;
}

bool explored_by_pattern(int row, int col) {
    return (row * 5 + col * 3) % 7 != 0;
}

void set_explored(bool (*pattern)(int, int)) {
    for (int r = 0; r < 128; ++r) {
        for (int c = 0; c < 128; ++c) {
            u8& byte = game_state.explored[r][c >> 3];
            const u8 bit = static_cast<u8>(0x80 >> (c & 7));
            byte = pattern(r, c) ? static_cast<u8>(byte | bit) : static_cast<u8>(byte & ~bit);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The model: the 320 x 192 colours that the screen of 5 x 3 sectors from (left, top) shows.

class screen_model {
  public:
    screen_model(int left, int top) : left_(left), top_(top) {}

    // Colour at pixel (x, y), y below 192.
    u8 pixel(int x, int y) {
        const int gc = x / 8;
        const int gr = y / 8;
        const int world_row = 8 * top_ + gr;
        const int world_col = 8 * left_ + gc;
        const bool explored =
            (game_state.explored[world_row][world_col >> 3] & (0x80 >> (world_col & 7))) != 0;
        if (!explored) return 0;
        const int s = 16 * (top_ + gr / 8) + left_ + gc / 8;
        const int r = gr % 8;
        const int c = gc % 8;
        if (is_place(s, r, c)) {
            const int m = model_map_of(s);
            const int block = r * place_size[m] + c;
            return test_tiles[test_tile_index(m, block, 8 * (y % 8) + x % 8)].land;
        }
        const int code = land_code(s, r, c);
        // Codes past the 66 cells of the picture (the highest land) show the hills' cell with the
        // same join code.
        const int cell = code < 66 ? code : 48 + (code & 15);
        return land_pixel(cell, x % 8, y % 8);
    }

  private:
    static bool is_place(int s, int r, int c) {
        const int m = model_map_of(s);
        return m != 0 && r < place_size[m] && c < place_size[m];
    }

    const std::array<u8, 64>& land(int s) {
        auto it = generated_.find(s);
        if (it == generated_.end()) {
            std::array<u8, 64> cells{};
            generate_sector(s, cells.data());
            it = generated_.emplace(s, cells).first;
        }
        return it->second;
    }

    // The byte of cell (r, c) of sector s, r and c one step outside 0-7 reaching into the next
    // sector: -1 for a place cell, which no land joins.
    int byte_at(int s, int r, int c) {
        if (c < 0) return byte_at(s - 1, r, c + 8);
        if (c > 7) return byte_at(s + 1, r, c - 8);
        if (r < 0) return byte_at(s - 16, r + 8, c);
        if (r > 7) return byte_at(s + 16, r - 8, c);
        if (is_place(s, r, c)) return -1;
        return land(s)[static_cast<std::size_t>(8 * r + c)];
    }

    int land_code(int s, int r, int c) {
        const int b = byte_at(s, r, c);
        int join = 0;
        if (byte_at(s, r - 1, c) == b) join |= 1;
        if (byte_at(s, r, c + 1) == b) join |= 2;
        if (byte_at(s, r + 1, c) == b) join |= 4;
        if (byte_at(s, r, c - 1) == b) join |= 8;
        if (b == 16) return 64;
        if (b < 32) return b | join;
        return (b - 16) | join;
    }

    int left_;
    int top_;
    std::map<int, std::array<u8, 64>> generated_;
};

// ---------------------------------------------------------------------------------------------
// Keys for screens that wait: when the game has waited a few ticks with no key queued, the next
// key goes in, and the screen as it stood at that moment is kept. (A flush of the keyboard right
// after a key is read takes no time, so it never swallows the next key.) A game that still waits
// long after the last key would wait for ever: the test program stops with a message instead.

struct fed_key {
    SDL_Keycode key;
    SDL_Scancode scancode;
    u32 not_before_tick;
};
std::vector<fed_key> key_feed;
std::size_t keys_fed = 0;
u32 last_fed_tick = 0;
std::vector<screen_capture> fed_screens;
std::vector<std::array<u8, 16>> fed_palettes;
std::vector<std::string> fed_help_lines;  // the bottom row's text on each kept screen

void feed_next_key(u64) {
    const u32 now = harness_ticks();
    if (keys_fed >= key_feed.size()) {
        if (now > last_fed_tick + 20000) {
            std::fprintf(stderr, "overhead map test: still waiting after the last key\n");
            std::_Exit(1);
        }
        return;
    }
    if (SDL_HasEvent(SDL_EVENT_KEY_DOWN)) return;
    const fed_key& next = key_feed[keys_fed];
    if (now < next.not_before_tick || now < last_fed_tick + 3) return;
    fed_screens.push_back(capture_screen());
    std::array<u8, 16> palette{};
    std::memcpy(palette.data(), palette_registers, 16);
    fed_palettes.push_back(palette);
    fed_help_lines.push_back(screen_text(0, 24, 32));
    ++keys_fed;
    last_fed_tick = now;
    inject_key(next.key, next.scancode);
}

constexpr fed_key space_key{SDLK_SPACE, SDL_SCANCODE_SPACE, 0};
constexpr fed_key up_key{SDLK_UP, SDL_SCANCODE_UP, 0};
constexpr fed_key down_key{SDLK_DOWN, SDL_SCANCODE_DOWN, 0};
constexpr fed_key left_key{SDLK_LEFT, SDL_SCANCODE_LEFT, 0};
constexpr fed_key right_key{SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0};
constexpr fed_key home_key{SDLK_HOME, SDL_SCANCODE_HOME, 0};
constexpr fed_key end_key{SDLK_END, SDL_SCANCODE_END, 0};
constexpr fed_key page_up_key{SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0};
constexpr fed_key page_down_key{SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0};

// The dot's pixel for the party at (x, y) on the screen from (left, top), or -1 when off it.
struct dot_place {
    int x;
    int y;
};
dot_place dot_for(u16 x, u16 y, int left, int top) {
    const int px = (((x >> 8) & 15) - left) * 64 + ((x >> 1) & 63);
    const int py = ((y >> 12) - top) * 64 + ((y >> 1) & 63);
    if (px < 0 || px > 319 || py < 0 || py > 191) return {-1, -1};
    return {px == 319 ? 318 : px, py};
}

bool on_dot(const dot_place& dot, int x, int y) {
    return dot.x >= 0 && x >= dot.x && x <= dot.x + 1 && y >= dot.y && y <= dot.y + 1;
}

// Counts the pixels of rows 0-191 that differ from the model, the dot left out.
int differences_from_model(const screen_capture& screen, int left, int top, const dot_place& dot,
                           std::string& first) {
    screen_model model(left, top);
    int differences = 0;
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (on_dot(dot, x, y)) continue;
            const u8 want = model.pixel(x, y);
            if (screen.at(x, y) != want) {
                if (differences == 0) {
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) +
                            "): " + std::to_string(screen.at(x, y)) + " instead of " +
                            std::to_string(want);
                }
                ++differences;
            }
        }
    }
    return differences;
}

class OverheadMapTest : public AssetDirFixture {
  protected:
    void SetUp() override {
        AssetDirFixture::SetUp();
        harness_start();
        std::memset(&game_state, 0, sizeof game_state);
        for (character& c : game_state.party) c.name = -1;
        for (walker& w : game_state.walkers) w.name[0] = 0xFF;
        game_state.party[0].name = 0;
        game_state.party[0].seat = 8;
        town_map = 1;
        loaded_tile_set = 0;  // the town's tile set counts as loaded; no tile file is read
        overhead_map_drawing = false;
        demo_mode = 0;
        quit_requested = 0;
        random_state = {4, 3, 2};
        fill_terrain_noise();
        fill_test_land_cells();
        for (int m = 1; m <= 13; ++m) {
            std::vector<u8> bytes(map_file_size);
            encode_map_file(test_place(m), bytes.data());
            char name[12];
            map_file_name(m, name);
            write_file(name, bytes);
        }
        key_feed.clear();
        keys_fed = 0;
        last_fed_tick = harness_ticks();
        fed_screens.clear();
        fed_palettes.clear();
        fed_help_lines.clear();
    }
    void TearDown() override {
        harness_stop();
        AssetDirFixture::TearDown();
    }

    // Puts the party (and the centre) at (x, y) with the view around it, as after a step: the
    // maps the view shows (the ruined town once town_map says so) and their tile set.
    static void place_party(u16 x, u16 y) {
        party_x = x;
        party_y = y;
        const int s = sector_of(x, y);
        compose_view_tiles(static_cast<u8>(s));
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                const int n = s - 17 + 16 * j + k;
                if (model_map_of(n) != 0) load_map(3 * j + k, model_map_of(n));
            }
        }
        refresh_view_edges();
    }

    static void feed(std::initializer_list<fed_key> keys) {
        key_feed.assign(keys.begin(), keys.end());
        clock_set_advance_hook(feed_next_key);
    }
};

// ---------------------------------------------------------------------------------------------

struct centre_case {
    u16 x, y;
    int left, top;  // the screen's first sector column and row, worked out by hand
    const char* what;
};

TEST_F(OverheadMapTest, ExploredCellsShowTheLandAndThePlacesAroundTheCentre) {
    const centre_case cases[] = {
        {0x0010, 0x0010, 0, 0, "sector 0: the screen starts at the world's corner"},
        {0x0140, 0xF040, 0, 13, "column 1, row 15: left edge, bottom edge"},
        {0x0F7F, 0x8020, 11, 7, "column 15: the screen ends at the right edge"},
        {0x0A38, 0x8038, 8, 7, "sector 138: the large place"},
        {0x0B10, 0x8010, 9, 7, "sectors 125 and 138: the most place cells on one screen"},
        {0x0C40, 0xC040, 10, 11, "sector 204: the home town"},
        {0x0620, 0x6020, 4, 5, "sector 102: a one-cell place"},
        {0x0440, 0xC040, 2, 11, "sectors 194 and 213: two places"},
        {0x0520, 0x4020, 3, 3, "the high land around the highest corners"},
    };
    set_explored(explored_by_pattern);
    for (const centre_case& c : cases) {
        SCOPED_TRACE(c.what);
        place_party(c.x, c.y);
        inject_char('k');
        EXPECT_EQ(draw_overhead_map(c.x, c.y), 'k');
        EXPECT_EQ(party_x, c.x);
        EXPECT_EQ(party_y, c.y);
        const screen_capture screen = capture_screen();
        std::string first;
        EXPECT_EQ(
            differences_from_model(screen, c.left, c.top, dot_for(c.x, c.y, c.left, c.top), first),
            0)
            << "first at " << first;
        save_capture_artifact(
            screen, std::string("overhead_map_") + std::to_string(c.x) + "_" + std::to_string(c.y));
    }
}

TEST_F(OverheadMapTest, APlaceCellIsOnePixelPerTileInTheLandColours) {
    // Beacon place (map 9) in sector 40 (row 2, column 8): the screen from column 6, row 1 has it
    // at grid column 16, row 8, and no other place comes before it, so its first cell is code 144.
    map_file_contents beacon = test_place(9);
    const u8 tiles[8] = {0x00, 0x30, 0x31, 0x5C, 0x5F, 0x90, 0x93, 0xFF};
    const u8 colours[8] = {0x09, 0x04, 0x06, 0x0F, 0x06, 0x09, 0x0C, 0x09};
    for (int i = 0; i < 64; ++i) beacon.place_tiles[0][i] = tiles[(i + i / 8) % 8];
    std::vector<u8> bytes(map_file_size);
    encode_map_file(beacon, bytes.data());
    write_file("MAP9.MTP", bytes);
    game_state.explored[16][8] = 0x80;  // cell row 16, column 64

    place_party(0x0810, 0x2010);
    inject_char('k');
    draw_overhead_map(0x0810, 0x2010);
    const screen_capture screen = capture_screen();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(screen.at(128 + x, 64 + y), colours[(8 * y + x + y) % 8]) << x << "," << y;
        }
    }
    // Nothing else is explored: black but for the dot (party at pixel 136, 72) and the help line.
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 320; ++x) {
            if ((x >= 128 && x < 136 && y >= 64 && y < 72) ||
                (x >= 136 && x <= 137 && y >= 72 && y <= 73))
                continue;
            ASSERT_EQ(screen.at(x, y), 0) << x << "," << y;
        }
    }
}

// A tile set of 250 tiles whose pixels depend on `seed`: a file of a few thousand bytes, so that
// unpacking it through picture_buffer would spoil the overhead map's grid and blocks.
std::vector<u8> patterned_tile_set(int seed) {
    std::vector<u8> pixels(250 * 256);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<u8>((seed + i / 256 * 5 + (i % 256) / 64) & 15);
    }
    return encode_icn_file(pixels.data(), 250, cmp_order_rows);
}

TEST_F(OverheadMapTest, TheRuinedHomeTownShowsOnceTheWarHasComeAndStaysAfterTheMap) {
    // Map 11's blocks differ from map 1's (the test tiles depend on the map number); map 11 brings
    // its own tile set. The party stands in the ruined town as the game has it after the war:
    // map 11 in the view, tile set 1 loaded. The screen's walk through the sectors meets map 4
    // (sector 185) and the home town, places of both tile sets.
    const std::vector<u8> town_tiles = patterned_tile_set(1);
    const std::vector<u8> ruin_tiles = patterned_tile_set(6);
    ASSERT_GT(town_tiles.size(), 1000u);
    ASSERT_GT(ruin_tiles.size(), 1000u);
    write_file("GEARFALL.ICN", town_tiles);
    write_file("DESTRUCT.ICN", ruin_tiles);
    town_map = 11;
    game_state.flags[flag_war_started] = 1;
    set_explored(explored_by_pattern);
    loaded_tile_set = -1;
    place_party(0x0C40, 0xC040);
    ASSERT_EQ(loaded_tile_set, 1);
    const std::vector<u8> ruin_page(video_planes[0] + page_base(seg_a400),
                                    video_planes[0] + page_base(seg_a400) + 8000);
    // Opened twice at the same place: the same screen, as the model has it, each time.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        keys_fed = 0;
        fed_screens.clear();
        feed({space_key});
        overhead_map();
        ASSERT_EQ(fed_screens.size(), 1u);
        std::string first;
        EXPECT_EQ(
            differences_from_model(fed_screens[0], 10, 11, dot_for(0x0C40, 0xC040, 10, 11), first),
            0)
            << "first at " << first;
        // The view around the party holds the ruined town's cells, blocks and tiles afterwards.
        EXPECT_EQ(cell_buffer[4][0], 0x90);
        EXPECT_EQ(place_tiles[0][0], test_tiles[test_tile_index(11, 0, 0)].tile);
        EXPECT_EQ(place_tiles[5][9], test_tiles[test_tile_index(11, 5, 9)].tile);
        EXPECT_EQ(loaded_tile_set, 1);
        EXPECT_TRUE(
            std::equal(ruin_page.begin(), ruin_page.end(), video_planes[0] + page_base(seg_a400)));
    }
}

TEST_F(OverheadMapTest, ADamagedPlaceFileIsReportedAndDrawnWithoutHarm) {
    std::vector<u8> bytes(map_file_size);
    encode_map_file(test_place(9), bytes.data());
    bytes.resize(600);
    write_file("MAP9.MTP", bytes);
    set_explored(explored_by_pattern);
    place_party(0x0410, 0x2010);  // sector 36: sector 40 comes into the screen, not the view
    inject_char('k');
    testing::internal::CaptureStderr();
    EXPECT_EQ(draw_overhead_map(0x0410, 0x2010), 'k');
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("MAP9.MTP"), std::string::npos) << errors;
}

// ---------------------------------------------------------------------------------------------
// The arrow toward the destination.

struct arrow_case {
    u16 x, y;
    int glyph, column, row;  // glyph 0: no arrow
    const char* what;
};

TEST_F(OverheadMapTest, TheArrowPointsFromTheCentreTowardTheDestination) {
    const arrow_case cases[] = {
        {0x0A38, 0xC038, 1, 20, 8, "due south of it: north"},
        {0x0638, 0xC038, 2, 23, 8, "southwest of it: northeast"},
        {0x0238, 0x8038, 3, 23, 12, "due west of it: east"},
        {0x0638, 0x4038, 4, 23, 15, "northwest of it: southeast"},
        {0x0A38, 0x4038, 5, 20, 15, "due north of it: south"},
        {0x0E38, 0x4038, 6, 16, 15, "northeast of it: southwest"},
        {0x0E38, 0x8038, 7, 16, 12, "due east of it: west"},
        {0x0E38, 0xC038, 8, 16, 8, "southeast of it: northwest"},
        {0x0A10, 0x8070, 0, 0, 0, "in the destination's sector: no arrow"},
    };
    game_state.flags[flag_destination_known] = 1;
    for (const arrow_case& c : cases) {
        SCOPED_TRACE(c.what);
        place_party(c.x, c.y);
        inject_char('k');
        draw_overhead_map(c.x, c.y);
        int left = ((c.x >> 8) & 15) - 2;
        left = left < 0 ? 0 : (left > 11 ? 11 : left);
        int top = (c.y >> 12) - 1;
        top = top < 0 ? 0 : (top > 13 ? 13 : top);
        const dot_place dot = dot_for(c.x, c.y, left, top);
        if (c.glyph != 0) {
            EXPECT_TRUE(cell_shows(c.column, c.row, static_cast<u8>(c.glyph), 15, 0));
        }
        // Nothing explored: only the arrow and the dot light up the map's rows.
        const screen_capture screen = capture_screen();
        int lit = 0;
        for (int y = 0; y < 192; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (on_dot(dot, x, y) || screen.at(x, y) == 0) continue;
                const bool in_arrow = c.glyph != 0 && x / 8 == c.column && y / 8 == c.row;
                EXPECT_TRUE(in_arrow) << x << "," << y;
                ++lit;
            }
        }
        if (c.glyph == 0) {
            EXPECT_EQ(lit, 0);
        }
    }
}

TEST_F(OverheadMapTest, NoArrowWithoutTheStoryFlagOrInTheHall) {
    place_party(0x0A38, 0xC038);
    inject_char('k');
    draw_overhead_map(0x0A38, 0xC038);
    EXPECT_FALSE(cell_shows(20, 8, 1, 15, 0));

    game_state.flags[flag_destination_known] = 1;
    game_state.flags[flag_in_elder_hall] = 1;
    std::memset(cell_buffer, 0xD0, sizeof cell_buffer);
    inject_char('k');
    draw_overhead_map(0x0A38, 0xC038);
    EXPECT_FALSE(cell_shows(20, 8, 1, 15, 0));
}

// ---------------------------------------------------------------------------------------------
// The help line, the dot and the wait.

TEST_F(OverheadMapTest, TheHelpLineSaysWhetherTheArrowsMoveTheMap) {
    struct help_case {
        u8 war, hall;
        const char* text;
    };
    const help_case cases[] = {
        {0, 0, "Press any key to return to game."},
        {1, 0, "Arrows to move, space to exit.  "},
        {1, 1, "Press any key to return to game."},
    };
    for (const help_case& c : cases) {
        game_state.flags[flag_war_started] = c.war;
        game_state.flags[flag_in_elder_hall] = c.hall;
        if (c.hall != 0) {
            std::memset(cell_buffer, 0xD0, sizeof cell_buffer);
            party_x = 0x0C06;
            party_y = 0xC07E;
        } else {
            place_party(0x0410, 0x4010);
        }
        inject_char('k');
        draw_overhead_map(party_x, party_y);
        EXPECT_EQ(screen_text(0, 24, 32), c.text);
        EXPECT_TRUE(cell_shows(0, 24, c.text[0], 15, 0));
    }
}

TEST_F(OverheadMapTest, TheDotSitsAtThePartyAndIsLeftOutOffTheScreen) {
    struct dot_case {
        u16 centre_x, centre_y, x, y;
        int px, py;  // -1: no dot
        const char* what;
    };
    const dot_case cases[] = {
        {0x0840, 0x8040, 0x0840, 0x8040, 160, 96, "middle of the middle sector"},
        {0x0010, 0x0010, 0x0010, 0x0010, 8, 8, "world corner: off the middle"},
        {0x0F7F, 0xF07F, 0x0F7F, 0xF07F, 318, 191, "last pixel column: one to the left"},
        {0x0C40, 0x8040, 0x0140, 0x8040, -1, -1, "centre moved away from the party"},
    };
    for (const dot_case& c : cases) {
        SCOPED_TRACE(c.what);
        place_party(c.centre_x, c.centre_y);
        inject_char('k');
        EXPECT_EQ(draw_overhead_map(c.x, c.y), 'k');
        EXPECT_EQ(party_x, c.x);
        EXPECT_EQ(party_y, c.y);
        const screen_capture screen = capture_screen();
        // Nothing is explored: only the dot may light up rows 0-191 (in a colour that may be 0).
        for (int y = 0; y < 192; ++y) {
            for (int x = 0; x < 320; ++x) {
                const bool dot =
                    c.px >= 0 && x >= c.px && x <= c.px + 1 && y >= c.py && y <= c.py + 1;
                if (!dot) {
                    ASSERT_EQ(screen.at(x, y), 0) << x << "," << y;
                }
            }
        }
        if (c.px >= 0) {
            const u8 colour = screen.at(c.px, c.py);
            EXPECT_EQ(screen.at(c.px + 1, c.py), colour);
            EXPECT_EQ(screen.at(c.px, c.py + 1), colour);
            EXPECT_EQ(screen.at(c.px + 1, c.py + 1), colour);
        }
    }
}

TEST_F(OverheadMapTest, InTheDemoTheScreenStays601TicksThenTakesTheNextRecordedKey) {
    place_party(0x0840, 0x8040);
    demo_keys[0] = 'k';
    demo_keys[1] = 'P';
    start_demo_playback(2);
    demo_mode = 1;
    overhead_map_drawing = true;  // as the game menu's item draws it: the map loads draw nothing
    const random_generator_state start = random_state;
    const u32 before = harness_ticks();
    EXPECT_EQ(draw_overhead_map(0x0840, 0x8040), 'k');
    // 601 ticks of blinking and the one tick of the demo's key.
    EXPECT_EQ(harness_ticks() - before, 602u);
    // The dot's last colour is the 601st random number since the map was drawn.
    random_state = start;
    u8 value = 0;
    for (int i = 0; i < 601; ++i) value = random_byte();
    const screen_capture screen = capture_screen();
    EXPECT_EQ(screen.at(160, 96), value & 15);
    EXPECT_EQ(screen.at(161, 97), value & 15);
}

// ---------------------------------------------------------------------------------------------
// The game menu's item: one screen or a moving centre, and the return to the game.

TEST_F(OverheadMapTest, BeforeTheWarAnyKeyEndsTheMapAfterOneScreen) {
    set_explored(explored_by_pattern);
    place_party(0x0840, 0x8040);
    feed({right_key, right_key});
    overhead_map();
    EXPECT_EQ(fed_screens.size(), 1u);
    EXPECT_EQ(keys_fed, 1u);
}

TEST_F(OverheadMapTest, TheArrowKeysMoveTheCentreTwoSectorsWithinTheirLimits) {
    game_state.flags[flag_war_started] = 1;
    set_explored(explored_by_pattern);
    place_party(0x0810, 0x8010);  // column 8, row 8
    // Each key's centre (column, row) afterwards, worked out from the rules by hand: north from
    // row 3 on, south below row 14, west from column 3 on, east below column 13.
    struct step {
        fed_key key;
        int column, row;
    };
    const step steps[] = {
        {right_key, 10, 8},
        {right_key, 12, 8},
        {right_key, 14, 8},
        {right_key, 14, 8},
        {page_down_key, 14, 10},
        {down_key, 14, 12},
        {down_key, 14, 14},
        {end_key, 12, 14},
        {home_key, 10, 12},
        {up_key, 10, 10},
        {up_key, 10, 8},
        {page_up_key, 12, 6},
        {up_key, 12, 4},
        {up_key, 12, 2},
        {up_key, 12, 2},
        {left_key, 10, 2},
        {left_key, 8, 2},
        {left_key, 6, 2},
        {left_key, 4, 2},
        {left_key, 2, 2},
        {left_key, 2, 2},
        {home_key, 2, 2},
        {down_key, 2, 4},
        {end_key, 2, 6},
        {{'k', SDL_SCANCODE_K, 0}, 2, 6},
    };
    std::vector<fed_key> keys;
    for (const step& s : steps) keys.push_back(s.key);
    keys.push_back(space_key);
    key_feed = keys;
    clock_set_advance_hook(feed_next_key);
    overhead_map();
    ASSERT_EQ(fed_screens.size(), keys.size());
    // Screen 0 is centred on the party; screen i + 1 on the centre after key i.
    for (std::size_t i = 0; i < fed_screens.size(); ++i) {
        const int column = i == 0 ? 8 : steps[i - 1].column;
        const int row = i == 0 ? 8 : steps[i - 1].row;
        const int left = column - 2 < 0 ? 0 : (column - 2 > 11 ? 11 : column - 2);
        const int top = row - 1 < 0 ? 0 : (row - 1 > 13 ? 13 : row - 1);
        SCOPED_TRACE("screen " + std::to_string(i));
        std::string first;
        EXPECT_EQ(differences_from_model(fed_screens[i], left, top,
                                         dot_for(0x0810, 0x8010, left, top), first),
                  0)
            << "first at " << first;
        EXPECT_EQ(fed_help_lines[i], "Arrows to move, space to exit.  ");
    }
    EXPECT_EQ(party_x, 0x0810);
    EXPECT_EQ(party_y, 0x8010);
}

TEST_F(OverheadMapTest, AfterTheMapTheViewIsBuiltAgainWithThePartyPanel) {
    game_state.flags[flag_war_started] = 1;
    set_explored(explored_by_pattern);
    place_party(0x0A38, 0x8038);  // in the large place's sector
    u8 cells_before[9][64];
    std::memcpy(cells_before, cell_buffer, sizeof cells_before);
    std::vector<u8> pedestrians_before(sizeof game_state);
    std::memcpy(pedestrians_before.data(), &game_state, sizeof game_state);
    feed({right_key, down_key, space_key});
    overhead_map();
    EXPECT_EQ(fed_screens.size(), 3u);
    EXPECT_EQ(party_x, 0x0A38);
    EXPECT_EQ(party_y, 0x8038);
    EXPECT_FALSE(overhead_map_drawing);
    // The sectors around the party and the place in them are as before the map.
    EXPECT_EQ(std::memcmp(cell_buffer, cells_before, sizeof cells_before), 0);
    for (int b = 0; b < 64; ++b) {
        EXPECT_EQ(place_tiles[b][7], test_tiles[test_tile_index(2, b, 7)].tile) << b;
    }
    // The map loads left the pedestrians alone; nothing else of the record changed either.
    EXPECT_EQ(std::memcmp(pedestrians_before.data(), &game_state, sizeof game_state), 0);
    // The help line is gone; the view is on the screen (page A000 shows page AC00's view) and the
    // party panel with its labels.
    EXPECT_NE(screen_text(0, 24, 30), "Arrows to move, space to exit.");
    for (int y = 0; y < 200; y += 7) {
        for (int x = 13 * 8; x < 320; x += 5) {
            ASSERT_EQ(page_pixel(seg_a000, x, y), page_pixel(seg_ac00, x, y)) << x << "," << y;
        }
    }
    EXPECT_TRUE(cell_shows(9, 13, 'B', 15, 0));
    EXPECT_TRUE(cell_shows(10, 13, 'D', 15, 0));
    EXPECT_TRUE(cell_shows(11, 13, 'C', 15, 0));
}

// ---------------------------------------------------------------------------------------------
// The hall and the map room.

class HallOverheadMapTest : public OverheadMapTest {
  protected:
    void SetUp() override {
        OverheadMapTest::SetUp();
        game_state.flags[flag_in_elder_hall] = 1;
        party_x = 0x0C06;
        party_y = 0xC07E;
        // The hall's sector: cell (0, 0) is the place's block 0, the rest the filled block.
        std::memset(cell_buffer, 0xD0, sizeof cell_buffer);
        cell_buffer[4][0] = 0x90;
        const u8 tiles[8] = {0x00, 0x30, 0x5C, 0x90, 0xB0, 0xFA, 0x6F, 0xD4};
        for (int i = 0; i < 64; ++i) place_tiles[0][i] = tiles[i % 8];
        // Explored: the hall's whole sector (row 12, column 12) and one cell outside it.
        for (int r = 96; r < 104; ++r) game_state.explored[r][12] = 0xFF;
        game_state.explored[88][11] = 0x80;
    }

    // The screen from column 10, row 11: the hall's sector at pixels 128-191, 64-127.
    static void expect_hall_screen(const screen_capture& screen, const u8 block0[8], u8 filled) {
        const dot_place dot = dot_for(0x0C06, 0xC07E, 10, 11);
        for (int y = 0; y < 192; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (on_dot(dot, x, y)) continue;
                u8 want = 0;
                if (x >= 128 && x < 136 && y >= 64 && y < 72) {
                    want = block0[(x - 128) % 8];
                } else if ((x >= 128 && x < 192 && y >= 64 && y < 128) ||
                           (x >= 64 && x < 72 && y < 8)) {
                    want = filled;
                }
                ASSERT_EQ(screen.at(x, y), want) << x << "," << y;
            }
        }
    }
};

TEST_F(HallOverheadMapTest, TheHallShowsItsSectorInTheHallColoursOnce) {
    // Hall colours, by hand: 0x00 -> 04, 0x30 -> 09, 0x5C -> 08, 0x90 -> 09, 0xB0 -> 05,
    // 0xFA (past the table: as 249) -> 0F, 0x6F -> 08, 0xD4 -> 03; the filled block 0xF5 -> 09.
    const u8 block0[8] = {0x04, 0x09, 0x08, 0x09, 0x05, 0x0F, 0x08, 0x03};
    game_state.flags[flag_war_started] = 1;
    feed({right_key, space_key});
    overhead_map();
    ASSERT_EQ(fed_screens.size(), 1u);
    expect_hall_screen(fed_screens[0], block0, 0x09);
    // The land's colours are back afterwards.
    EXPECT_EQ(overview_colours[0], 0x09);
    EXPECT_EQ(hall_overview_colours[0], 0x04);
    EXPECT_EQ(party_x, 0x0C06);
    EXPECT_EQ(party_y, 0xC07E);
    EXPECT_EQ(cell_buffer[4][0], 0x90);
    EXPECT_EQ(cell_buffer[4][1], 0xD0);
}

TEST_F(HallOverheadMapTest, TheMapRoomShowsItsOwnColours) {
    game_state.flags[flag_in_map_room] = 1;
    std::memset(cell_buffer, 0xD1, sizeof cell_buffer);
    cell_buffer[4][0] = 0x90;
    // Map room colours, by hand: 0x00 -> 0, 0x30 -> 0, 0x5C -> 0, 0x90 -> 08, 0xB0 -> 0E,
    // 0xFA -> 08 (as 249), 0x6F -> 0, 0xD4 -> 0E; the filled block 0xF1 -> 08.
    const u8 block0[8] = {0x00, 0x00, 0x00, 0x08, 0x0E, 0x08, 0x00, 0x0E};
    feed({space_key});
    overhead_map();
    ASSERT_EQ(fed_screens.size(), 1u);
    expect_hall_screen(fed_screens[0], block0, 0x08);
    EXPECT_EQ(overview_colours[0], 0x09);
    EXPECT_EQ(map_room_overview_colours[139], 0x08);
}

TEST(OverviewColours, SwappingExchangesTheLandColoursWithTheHallsOrTheMapRooms) {
    game_state.flags[flag_in_map_room] = 0;
    swap_overview_colours();
    // Values read off the tables by hand.
    EXPECT_EQ(overview_colours[0], 0x04);
    EXPECT_EQ(overview_colours[245], 0x09);
    EXPECT_EQ(overview_colours[143], 0x0F);
    EXPECT_EQ(hall_overview_colours[0], 0x09);
    EXPECT_EQ(hall_overview_colours[79], 0x0C);
    swap_overview_colours();
    EXPECT_EQ(overview_colours[143], 0x08);
    EXPECT_EQ(hall_overview_colours[143], 0x0F);

    game_state.flags[flag_in_map_room] = 1;
    swap_overview_colours();
    const std::pair<int, u8> map_room[] = {{0, 0x00},   {93, 0x00},  {94, 0x09},  {106, 0x0B},
                                           {138, 0x00}, {139, 0x08}, {142, 0x00}, {147, 0x00},
                                           {148, 0x09}, {151, 0x04}, {240, 0x0E}, {249, 0x08}};
    for (const auto& [tile, colour] : map_room) EXPECT_EQ(overview_colours[tile], colour) << tile;
    EXPECT_EQ(map_room_overview_colours[92], 0x0F);
    EXPECT_EQ(hall_overview_colours[0], 0x04);
}

// ---------------------------------------------------------------------------------------------
// Hooks and the closing picture.

TEST(OverheadMapHooks, InstallingPutsTheMapAndTheClosingPictureInPlace) {
    overhead_map_hook = nullptr;
    closing_picture_hook = nullptr;
    install_overhead_map_hooks();
    EXPECT_EQ(overhead_map_hook, &overhead_map);
    EXPECT_EQ(closing_picture_hook, &closing_picture);
}

TEST_F(OverheadMapTest, TheClosingPictureShowsUntilAKeyWithItsOwnPalette) {
    // A picture of 16 stripes, colour c in rows 12c to 12c + 11.
    std::vector<u8> pixels(static_cast<std::size_t>(picture_bytes));
    for (int y = 0; y < 200; ++y) {
        const u8 c = static_cast<u8>(y / 12 < 16 ? y / 12 : 15);
        for (int b = 0; b < 160; ++b)
            pixels[static_cast<std::size_t>(160 * y + b)] = static_cast<u8>(c << 4 | c);
    }
    write_file("ENDGOLM.CMP", encode_cmp_file(pixels.data(), cmp_order_rows));
    // The key comes after the pause of 50 ticks (keys during it are flushed).
    key_feed = {{'k', SDL_SCANCODE_K, 60}};
    clock_set_advance_hook(feed_next_key);
    closing_picture();
    ASSERT_EQ(fed_screens.size(), 1u);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(fed_screens[0].at(100, 12 * c + 5), c) << c;
    // Colours 0, 0, 2, 3, 4, 5, 6, 7, 8, 1, 10, 11, 12, 9, 14, 15; 8 and above are registers 16-23.
    const std::array<u8, 16> picture_registers = {0,  0, 2,  3,  4,  5,  6,  7,
                                                  16, 1, 18, 19, 20, 17, 22, 23};
    EXPECT_EQ(fed_palettes[0], picture_registers);
    // Afterwards: the game's palette, an empty screen with the party panel.
    const std::array<u8, 16> game_registers = {0,  0, 2,  3,  4,  17, 6,  7,
                                               16, 1, 18, 19, 20, 21, 22, 23};
    std::array<u8, 16> now{};
    std::memcpy(now.data(), palette_registers, 16);
    EXPECT_EQ(now, game_registers);
    EXPECT_TRUE(cell_shows(9, 13, 'B', 15, 0));
    EXPECT_EQ(page_pixel(seg_a000, 200, 100), 0);
}

TEST_F(OverheadMapTest, BuildingActionFortyFiveRunsTheClosingPicture) {
    std::vector<u8> pixels(static_cast<std::size_t>(picture_bytes), 0x77);
    write_file("ENDGOLM.CMP", encode_cmp_file(pixels.data(), cmp_order_rows));
    install_overhead_map_hooks();
    key_feed = {{'k', SDL_SCANCODE_K, 60}};
    clock_set_advance_hook(feed_next_key);
    building_action(45);
    ASSERT_EQ(fed_screens.size(), 1u);
    EXPECT_EQ(fed_screens[0].at(160, 100), 7);
}

}  // namespace
