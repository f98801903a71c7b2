// The sample world that the build makes beside the executable: every file the game reads is there,
// decodes with the game's own decoders and has its format's sizes, and the places, doors, scripts
// and demo fit together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/cmp.h"
#include "assets/cmp_shapes.h"
#include "buildings/script_format.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/sounds.h"
#include "world/game_state.h"
#include "world/map_files.h"

namespace {

std::vector<u8> read_sample(const std::string& name) {
    std::ifstream in(std::string(IRV_BINARY_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_source(const std::string& relative) {
    std::ifstream in(std::string(IRV_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Item counts of the 41 menus of the shared menu table, as the game's menu table lists them.
constexpr u8 menu_items[41] = {20, 8, 0, 11, 5, 1, 2, 3, 5, 4, 3, 3, 4, 6, 5, 4, 7,  4, 3, 3, 3,
                               6,  2, 7, 2,  5, 8, 6, 7, 2, 3, 2, 3, 6, 6, 2, 2, 20, 3, 8, 7};

// Unpacks a picture file as the game does; fails the test when anything is wrong.
std::vector<u8> unpack_file(const std::string& name, std::size_t body_limit) {
    const std::vector<u8> file = read_sample(name);
    EXPECT_GE(file.size(), 3u) << name;
    if (file.size() < 3) return {};
    const std::size_t length = file[0] | (file[1] << 8);
    EXPECT_EQ(length + 2, file.size()) << name;
    EXPECT_LE(length, body_limit) << name;
    std::vector<u8> picture(picture_bytes, 0);
    EXPECT_EQ(unpack_cmp(file.data() + 2, length, picture.data()), picture_bytes) << name;
    return picture;
}

u8 packed_pixel(const std::vector<u8>& picture, int x, int y) {
    const u8 b = picture[static_cast<std::size_t>(y * 160 + x / 2)];
    return (x & 1) == 0 ? static_cast<u8>(b >> 4) : static_cast<u8>(b & 0x0F);
}

TEST(SampleWorld, EveryPictureUnpacksCompletely) {
    for (const char* name : {"KESTRIN.CMP", "GFTITLE.CMP", "GFBORDER.CMP", "TINYLAND.CMP",
                             "GOLMSHAP.CMP", "GFSTATS.CMP", "ENDGOLM.CMP"}) {
        // Pictures pass through the 32768-byte compressed buffer.
        const std::vector<u8> picture = unpack_file(name, compressed_buffer_size);
        ASSERT_EQ(picture.size(), static_cast<std::size_t>(picture_bytes)) << name;
    }
    for (const char* name :
         {"GEARFALL.ICN", "ANIMATE.ICN", "DESTRUCT.ICN", "ELDERHAL.ICN", "MAP.ICN"}) {
        // Tile sets are read into the 32000-byte picture buffer.
        unpack_file(name, picture_bytes);
    }
    // The statistics picture is cached in the 10,000-byte script buffer.
    EXPECT_LE(read_sample("GFSTATS.CMP").size() - 2, script_buffer_size);
}

TEST(SampleWorld, BorderAndLandCellsAreDrawn) {
    // Cells are captured from cell row 0 onwards, 40 to a row: every one has something in it.
    auto cell_empty = [](const std::vector<u8>& picture, int k) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (packed_pixel(picture, (k % 40) * 8 + x, (k / 40) * 8 + y) != 0) return false;
            }
        }
        return true;
    };
    const std::vector<u8> border = unpack_file("GFBORDER.CMP", compressed_buffer_size);
    for (int k = 0; k < 8; ++k) EXPECT_FALSE(cell_empty(border, k)) << "border cell " << k;
    const std::vector<u8> land = unpack_file("TINYLAND.CMP", compressed_buffer_size);
    for (int k = 0; k < 66; ++k) EXPECT_FALSE(cell_empty(land, k)) << "land cell " << k;
    // Deep water (class 0 joined on all sides) is water all over; lone water has land around it.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(packed_pixel(land, 15 * 8 + x, y), 9);
    }
    EXPECT_NE(packed_pixel(land, 0, 0), 9);
    EXPECT_EQ(packed_pixel(land, 3, 3), 9);
}

TEST(SampleWorld, AllShapesAreCutFromTheSheet) {
    const std::vector<u8> picture = unpack_file("GOLMSHAP.CMP", compressed_buffer_size);
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(picture_bytes));
    std::memcpy(picture_buffer, picture.data(), picture_bytes);
    convert_to_plane_order(picture_buffer, picture_buffer, picture_bytes / 2);
    cut_shape_sheet();
    for (const shape_cut& cut : shape_sheet_cuts) {
        const u8* shape = shape_table[cut.index];
        ASSERT_NE(shape, nullptr) << cut.index;
        EXPECT_EQ(shape[1] + 1, cut.height);
        EXPECT_EQ(shape[2], cut.width);
        // Every shape shows something: at least one pixel that is not transparent.
        bool opaque = false;
        for (int i = 4; i < 4 + cut.width * cut.height * 4 && !opaque; ++i) opaque = shape[i] != 0;
        EXPECT_TRUE(opaque) << "shape " << cut.index << " is empty";
    }
    // Walkers are 24 x 24 and men 8 x 8, at the numbers the combat animations use.
    for (int index : {0, 15, 120, 123, 146, 165}) {
        EXPECT_EQ(shape_table[index][2], 3);
        EXPECT_EQ(shape_table[index][1], 23);
    }
    for (int index : {16, 119, 166, 269, 270, 373}) {
        EXPECT_EQ(shape_table[index][2], 1);
        EXPECT_EQ(shape_table[index][1], 7);
    }
}

// Tile t of a tile set as 256 colour numbers, read back from page A400 as the game draws it.
std::vector<u8> tile_from_page(int t) {
    std::vector<u8> pixels(256);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int linear = (32 * t + 2 * y + x / 8) * 8 + (x & 7);
            pixels[static_cast<std::size_t>(y * 16 + x)] =
                page_pixel(seg_a400, linear % 320, linear / 320);
        }
    }
    return pixels;
}

TEST(SampleWorld, TileSetsHoldEveryTile) {
    for (const char* name : {"GEARFALL.ICN", "DESTRUCT.ICN", "ELDERHAL.ICN", "MAP.ICN"}) {
        const std::vector<u8> picture = unpack_file(name, picture_bytes);
        ASSERT_EQ(picture.size(), static_cast<std::size_t>(picture_bytes));
        put_packed_picture(picture.data(), seg_a400);
        for (int t = 0; t < 250; ++t) {
            const std::vector<u8> tile = tile_from_page(t);
            EXPECT_TRUE(std::any_of(tile.begin(), tile.end(), [](u8 c) { return c != 0; }))
                << name << " tile " << t << " is blank";
        }
    }
    // In the town set, deep water (15) is blue and plain ground (64) is green.
    const std::vector<u8> town = unpack_file("GEARFALL.ICN", picture_bytes);
    put_packed_picture(town.data(), seg_a400);
    const std::vector<u8> water = tile_from_page(15);
    EXPECT_GT(std::count(water.begin(), water.end(), 9), 128);
    const std::vector<u8> ground = tile_from_page(64);
    EXPECT_GT(std::count(ground.begin(), ground.end(), 2), 128);
}

TEST(SampleWorld, AnimatedTilesHaveThreeFramesEach) {
    const std::vector<u8> picture = unpack_file("ANIMATE.ICN", picture_bytes);
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(picture_bytes));
    std::vector<u8> strips(picture.begin() + 128, picture.begin() + 128 + animation_strip_bytes);
    convert_to_plane_order(strips.data(), strips.data(), animation_strip_bytes / 2);
    for (int tile = 0; tile < 10; ++tile) {
        const u8* f0 = strips.data() + 128 * (3 * tile);
        const u8* f1 = f0 + 128;
        const u8* f2 = f1 + 128;
        EXPECT_TRUE(std::any_of(f0, f0 + 128, [](u8 b) { return b != 0; })) << tile;
        EXPECT_TRUE(std::memcmp(f0, f1, 128) != 0 || std::memcmp(f1, f2, 128) != 0)
            << "animated tile " << tile << " does not move";
    }
}

// The map numbers and their sectors; map 12 has no sector in the game's table and its doors name
// sector 138.
struct place {
    int map;
    int sector;
    int width;
    int height;
};
constexpr place places[] = {
    {1, 204, 64, 64},  {2, 138, 64, 64}, {3, 125, 32, 32}, {4, 185, 32, 32},  {5, 194, 32, 32},
    {6, 213, 32, 32},  {7, 166, 32, 32}, {8, 75, 32, 32},  {9, 40, 32, 32},   {10, 98, 32, 32},
    {11, 204, 64, 64}, {12, 138, 8, 8},  {13, 102, 24, 8}, {14, 204, 64, 64},
};

// The tile under a position: a column of tiles holds the half steps 2t - 1 and 2t, a row the
// steps 2t and 2t + 1 (the battlefield's tile rule). 0xFF outside the place.
u8 tile_at(const map_file_contents& map, u16 x, u16 y) {
    const int tx = (((x >> 4) & 7) * 16 + (x & 15) + 1) >> 1;
    const int ty = (((y >> 4) & 7) * 16 + (y & 15)) >> 1;
    if (tx >= map.width || ty >= map.height) return 0xFF;
    return map.place_tiles[(ty / 8) * (map.width / 8) + tx / 8][(ty % 8) * 8 + tx % 8];
}

// Map m of the built sample world, decoded; false when it is missing or damaged.
bool sample_map(int m, map_file_contents& map) {
    char name[12];
    map_file_name(m, name);
    const std::vector<u8> file = read_sample(name);
    return decode_map_file(file.data(), file.size(), map);
}

TEST(SampleWorld, MapsAreValidPlacesWithReachableDoors) {
    for (const place& p : places) {
        SCOPED_TRACE("map " + std::to_string(p.map));
        char name[12];
        map_file_name(p.map, name);
        const std::vector<u8> file = read_sample(name);
        ASSERT_EQ(file.size(), map_file_size);
        map_file_contents map{};
        ASSERT_TRUE(decode_map_file(file.data(), file.size(), map));
        EXPECT_EQ(map.first_col, 0);
        EXPECT_EQ(map.first_row, 0);
        EXPECT_EQ(map.width, p.width);
        EXPECT_EQ(map.height, p.height);
        if (p.map != 12) {
            EXPECT_EQ(sector_maps[p.sector], p.map == 11 || p.map == 14 ? 1 : p.map);
        }
        const u8 blocking = p.map == 14 ? 33 : 85;
        for (int d = 0; d < 16; ++d) {
            if (map.door_x[d] == 0 && map.door_y[d] == 0) continue;
            EXPECT_LT(d, 12) << "only doors 0-11 are entered";
            EXPECT_EQ((map.door_x[d] | map.door_y[d]) >> 8, p.sector) << "door " << d;
            EXPECT_EQ(map.door_x[d] & 0x80, 0);
            EXPECT_EQ(map.door_y[d] & 0x0F80, 0);
            EXPECT_LT(tile_at(map, map.door_x[d], map.door_y[d]), blocking) << "door " << d;
            const int building = static_cast<s8>(map.door_buildings[d]);
            EXPECT_TRUE(building >= 0 && building < building_count) << "door " << d;
            EXPECT_NE(map.place_names[d][0], 0);
            EXPECT_EQ(map.place_names[d][15], 0) << "the place name needs its end";
        }
        for (u8 spawn : map.spawn_doors) {
            EXPECT_LT(spawn, 16);
            if (map.door_x[0] != 0) {
                EXPECT_NE(+map.door_x[spawn], 0) << "spawn at a door that is not there";
            }
        }
    }
    const std::vector<u8> room = read_sample("MAP15.MTP");
    ASSERT_EQ(room.size(), map_room_file_size);
    u8 blocks[map_room_blocks][64];
    EXPECT_TRUE(decode_map_room(room.data(), room.size(), blocks));
    // The painted map's squares come in pairs of an odd and an even code from 151 to 240; the
    // room shows the odd (unlit) one, and the ladder 148 leads out.
    EXPECT_NE(std::find(room.begin(), room.end(), 148), room.end());
    int squares = 0;
    for (u8 code : room) {
        if (code >= 151 && code <= 240) {
            EXPECT_EQ(code % 2, 1);
            ++squares;
        }
    }
    EXPECT_GT(squares, 20);
}

// A townsperson met in a building says where he goes next: the place name of door
// spawn_doors[d], d being the first door of the building he stands in (his home door). In every
// place with more than one building that is another building.
TEST(SampleWorld, TownspeopleGoOnToAnotherBuilding) {
    for (const place& p : places) {
        SCOPED_TRACE("map " + std::to_string(p.map));
        map_file_contents map{};
        ASSERT_TRUE(sample_map(p.map, map));
        std::vector<u8> buildings;
        for (int d = 0; d < 12; ++d) {
            if (map.door_x[d] == 0 && map.door_y[d] == 0) continue;
            if (std::find(buildings.begin(), buildings.end(), map.door_buildings[d]) ==
                buildings.end())
                buildings.push_back(map.door_buildings[d]);
        }
        if (buildings.size() < 2) continue;
        for (int d = 0; d < 8; ++d) {
            if (map.door_x[d] == 0 && map.door_y[d] == 0) continue;
            const bool first = d == 0 || map.door_buildings[d - 1] != map.door_buildings[d];
            if (!first) continue;
            const u8 next = map.spawn_doors[d] & 7;
            EXPECT_NE(map.door_buildings[next], map.door_buildings[d])
                << "door " << d << " sends its people on to " << map.place_names[next];
        }
    }
}

// A menu record remembers its last choice for the whole run, whoever uses it. The buildings of
// the home town that a new player walks between most, the training yard and the hospital, keep
// their main menus in records no other building uses, so each opens on its own last choice.
TEST(SampleWorld, TheYardAndTheHospitalHaveMenusOfTheirOwn) {
    const char* const scripts[] = {
        "ARENA",    "ARMOR",    "BARRACK2", "BARRACKS", "BEACONS", "CITADEL",  "CLOTHES",
        "ENDGOLM",  "ENTRANCE", "FINDIT",   "FROB",     "GARAGE",  "HOSPITAL", "HUT",
        "INSTRUCT", "JAIL",     "LOUNGE",   "MAYOR",    "PARTY",   "REPAIR",   "THEATER",
        "TRAINING", "VIEWDISK", "WEAPON",   "WEAPON2",  "WINSCENE"};
    auto menus_of = [](const std::string& script) {
        const std::string text = read_source("sample/scripts/" + script + ".txt");
        std::vector<int> menus;
        for (std::size_t at = text.find("MENU "); at != std::string::npos;
             at = text.find("MENU ", at + 5)) {
            menus.push_back(std::stoi(text.substr(at + 5)));
        }
        return menus;
    };
    for (const char* own : {"TRAINING", "HOSPITAL"}) {
        const std::vector<int> mine = menus_of(own);
        ASSERT_FALSE(mine.empty()) << own;
        for (const char* other : scripts) {
            if (std::strcmp(other, own) == 0) continue;
            const std::vector<int> theirs = menus_of(other);
            EXPECT_EQ(std::find(theirs.begin(), theirs.end(), mine[0]), theirs.end())
                << own << "'s menu " << mine[0] << " is also used by " << other;
        }
    }
}

// The record sheet (GFSTATS.CMP) leaves empty every place where the game prints its texts in 8 x 8
// cells or draws its bars, and each location's bar pair stands inside a box of the walker's
// outline (light grey, 7): a line of it within 10 pixels on either side of the bar.
TEST(SampleWorld, TheRecordSheetLeavesRoomForTheGamesTextsAndBars) {
    const std::vector<u8> picture = unpack_file("GFSTATS.CMP", script_buffer_size);
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(picture_bytes));
    auto clear_cells = [&](int col0, int col1, int row0, int row1) {
        for (int row = row0; row <= row1; ++row) {
            for (int col = col0; col <= col1; ++col) {
                for (int y = 8 * row; y < 8 * row + 8; ++y) {
                    for (int x = 8 * col; x < 8 * col + 8; ++x) {
                        ASSERT_EQ(packed_pixel(picture, x, y), 0) << "cell " << col << "," << row;
                    }
                }
            }
        }
    };
    clear_cells(0, 20, 0, 3);    // labels, type, tons, pilot and rider
    clear_cells(0, 13, 4, 18);   // the armament from row 5 ("Armament   Loc")
    clear_cells(0, 13, 19, 23);  // the actuators
    clear_cells(37, 39, 0, 2);   // engine, gyro, sensors
    clear_cells(34, 38, 6, 7);   // heat sinks
    struct bar {
        int x;
        int bottom;
    };
    const bar bars[12] = {{248, 87}, {208, 55},  {224, 151}, {192, 31},  {192, 71},  {136, 87},
                          {176, 55}, {160, 151}, {272, 135}, {288, 143}, {304, 135}, {256, 183}};
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE("bar " + std::to_string(i));
        // The tallest pair of the model table is 21 pixels; the heat bar is 30.
        const int height = i == 11 ? 30 : 22;
        for (int y = bars[i].bottom - height + 1; y <= bars[i].bottom; ++y) {
            for (int x = bars[i].x; x < bars[i].x + 6; ++x) {
                ASSERT_EQ(packed_pixel(picture, x, y), 0) << x << "," << y;
            }
        }
        if (i == 11) continue;
        const int y = bars[i].bottom - 2;
        bool left = false;
        bool right = false;
        for (int d = 1; d <= 10; ++d) {
            left = left || packed_pixel(picture, bars[i].x - d, y) == 7;
            right = right || packed_pixel(picture, bars[i].x + 5 + d, y) == 7;
        }
        EXPECT_TRUE(left && right) << "the bar at " << bars[i].x << "," << bars[i].bottom;
    }
}

// Brassmoor's dirt path from the Merry Gear (tile column 40) runs out through the town's south
// edge: every tile of it down to the last row is ground, and so are the tiles beside it on the
// last row, so that a walker (two tiles wide) passes too.
TEST(SampleWorld, BrassmoorsSouthPathLeavesTheTown) {
    map_file_contents map{};
    ASSERT_TRUE(sample_map(2, map));
    auto tile = [&](int column, int row) {
        return map.place_tiles[(row / 8) * 8 + column / 8][(row % 8) * 8 + column % 8];
    };
    for (int row = 45; row < 64; ++row) EXPECT_EQ(tile(40, row), 72) << "path at row " << row;
    EXPECT_LT(tile(39, 63), 85);
    EXPECT_LT(tile(41, 63), 85);
}

// After every exercise the party is put down at (0x0C2E, 0xC076), tile column 23 of row 59 of the
// home town; the training yard's door is a few steps from there, with nothing but ground between.
TEST(SampleWorld, TheYardsDoorIsNearWhereAnExerciseEnds) {
    for (const int m : {1, 11}) {
        map_file_contents map{};
        ASSERT_TRUE(sample_map(m, map));
        int door = -1;
        for (int d = 0; d < 12 && door < 0; ++d) {
            if (map.door_buildings[d] == 0 && (map.door_x[d] != 0 || map.door_y[d] != 0)) door = d;
        }
        ASSERT_GE(door, 0) << "map " << m;
        const int door_column = ((map.door_x[door] & 0x7F) + 1) / 2;
        const int door_row = (map.door_y[door] & 0x7F) / 2;
        EXPECT_LE(std::abs(door_column - 23), 8) << "map " << m;
        EXPECT_LE(std::abs(door_row - 59), 5) << "map " << m;
        auto tile = [&](int column, int row) {
            return map.place_tiles[(row / 8) * 8 + column / 8][(row % 8) * 8 + column % 8];
        };
        for (int row = door_row + 1; row <= 59; ++row) EXPECT_LT(tile(door_column, row), 85);
        for (int column = door_column; column <= 23; ++column) EXPECT_LT(tile(column, 59), 85);
    }
}

TEST(SampleWorld, HomeTownAroundTheStart) {
    const std::vector<u8> file = read_sample("MAP1.MTP");
    map_file_contents map{};
    ASSERT_TRUE(decode_map_file(file.data(), file.size(), map));
    // The new game's position, and the party's neighbourhood, can be walked on.
    EXPECT_LT(tile_at(map, 0x0C45, 0xC019), 85);
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            EXPECT_LT(tile_at(map, static_cast<u16>(0x0C45 + dx), static_cast<u16>(0xC019 + dy)),
                      85);
        }
    }
    // The boarding field where missions start.
    EXPECT_LT(tile_at(map, 0x0C3C, 0xC04F), 85);
    // Doors lead into buildings, among them the citadel (1), whose loss turns map 1 into map 11.
    bool citadel = false;
    int doors = 0;
    for (int d = 0; d < 12; ++d) {
        if (map.door_x[d] == 0) continue;
        ++doors;
        citadel = citadel || map.door_buildings[d] == 1;
    }
    EXPECT_GE(doors, 6);
    EXPECT_TRUE(citadel);
}

TEST(SampleWorld, AnimationsDecode) {
    for (int n = 0; n < 22; ++n) {
        const std::vector<u8> file = read_sample("O" + std::to_string(n) + ".ANM");
        SCOPED_TRACE("O" + std::to_string(n) + ".ANM");
        ASSERT_FALSE(file.empty());
        EXPECT_LE(file.size(), animation_file_max);
        animation_contents animation;
        ASSERT_TRUE(decode_animation(file.data(), file.size(), animation));
        EXPECT_GE(animation.frames.size(), 2u);
        EXPECT_LE(animation.frames.size(), 49u);
        EXPECT_GT(animation.speed, 0);
        for (s8 delay : animation.delays) EXPECT_GT(delay, 0);
        // Frames change from one to the next.
        for (std::size_t f = 1; f < animation.frames.size(); ++f) {
            EXPECT_NE(animation.frames[f], animation.frames[f - 1]) << "frame " << f;
        }
    }
}

script_key sample_key() {
    // The one place where the sample's constants are kept: "add,mask" on a line of its own.
    const std::string text = read_source("sample/scripts/scramble_key.txt");
    const std::size_t at = text.find("\n0x");
    EXPECT_NE(at, std::string::npos);
    script_key key;
    key.add = static_cast<u8>(std::stoi(text.substr(at + 1), nullptr, 16));
    key.mask = static_cast<u8>(std::stoi(text.substr(text.find(',', at) + 1), nullptr, 16));
    return key;
}

TEST(SampleWorld, BuildingScriptsUseTheSampleConstants) {
    const script_key key = sample_key();
    std::vector<std::vector<u8>> bodies;
    for (const char* name : building_files) {
        const std::vector<u8> file = read_sample(name);
        ASSERT_GE(file.size(), 3u) << name;
        bodies.emplace_back(file.begin() + 2, file.end());
    }
    // The game finds the constants from the files themselves.
    script_key found;
    std::string error;
    ASSERT_TRUE(find_script_key(bodies, found, error)) << error;
    EXPECT_EQ(found.add, key.add);
    EXPECT_EQ(found.mask, key.mask);

    script_text_options options;
    options.menu_item_counts = menu_items;
    for (const char* name : building_files) {
        SCOPED_TRACE(name);
        const std::vector<u8> file = read_sample(name);
        std::vector<u8> script;
        ASSERT_TRUE(decode_building_file(file.data(), file.size(), key, script, error)) << error;
        std::string problem;
        EXPECT_TRUE(check_script(script.data(), script.size(), options, problem)) << problem;
        // Each building greets in a window of its own, asks or offers a menu, and ends.
        EXPECT_EQ(script[0], 0xFE);
        const std::string text = disassemble_script(script.data(), script.size(), options);
        EXPECT_NE(text.find("TEXT"), std::string::npos);
        EXPECT_NE(text.find("END"), std::string::npos);
        std::vector<u8> again;
        ASSERT_TRUE(assemble_script(text, again, error)) << error;
        EXPECT_EQ(again, script);
    }
}

// The building files are the sample's texts assembled: the text in sample/scripts gives exactly the
// bytes of the built file, and the disassembler's text of those bytes is a fixed point (it
// assembles to the same bytes and disassembles to the same text again).
TEST(SampleWorld, BuildingScriptsComeFromTheirTextAndBackToTheSameText) {
    const script_key key = sample_key();
    script_text_options options;
    options.menu_item_counts = menu_items;
    for (const char* file_name : building_files) {
        SCOPED_TRACE(file_name);
        const std::string name(file_name);
        const std::string source =
            read_source("sample/scripts/" + name.substr(0, name.find('.')) + ".txt");
        ASSERT_FALSE(source.empty());
        std::vector<u8> from_source;
        std::string error;
        ASSERT_TRUE(assemble_script(source, from_source, error)) << error;
        const std::vector<u8> file = read_sample(name);
        std::vector<u8> script;
        ASSERT_TRUE(decode_building_file(file.data(), file.size(), key, script, error)) << error;
        EXPECT_EQ(script, from_source);

        const std::string text = disassemble_script(script.data(), script.size(), options);
        std::vector<u8> again;
        ASSERT_TRUE(assemble_script(text, again, error)) << error;
        EXPECT_EQ(again, script);
        EXPECT_EQ(disassemble_script(again.data(), again.size(), options), text);
        // Nothing in a building is left as stray bytes.
        EXPECT_EQ(text.find("BYTES"), std::string::npos);
    }
}

// A price that a building checks is the price it takes: every IF_CASH jumps straight to a
// SUB_CASH of the same amount, so no path takes money it did not check for.
TEST(SampleWorld, BuildingsTakeThePriceTheyCheck) {
    const script_key key = sample_key();
    int prices = 0;
    for (const char* name : building_files) {
        SCOPED_TRACE(name);
        const std::vector<u8> file = read_sample(name);
        std::vector<u8> script;
        std::string error;
        ASSERT_TRUE(decode_building_file(file.data(), file.size(), key, script, error)) << error;
        // In the disassembler's text each IF_CASH names its target by a label of its own line.
        const std::string text = disassemble_script(script.data(), script.size());
        std::size_t at = 0;
        while ((at = text.find("IF_CASH ", at)) != std::string::npos) {
            const std::size_t line_end = text.find('\n', at);
            const std::string line = text.substr(at, line_end - at);
            const std::string amount = line.substr(8, line.find(',') - 8);
            const std::string label = line.substr(line.find(", ") + 2);
            const std::size_t target = text.find("\n" + label + ":\n");
            ASSERT_NE(target, std::string::npos) << line;
            const std::size_t next = target + label.size() + 3;
            const std::string first = text.substr(next, text.find('\n', next) - next);
            EXPECT_EQ(first, "    SUB_CASH " + amount) << line;
            ++prices;
            at = line_end;
        }
    }
    // The hospital's kits, the lounge's round and the recruits' bounties.
    EXPECT_GE(prices, 12);
}

TEST(SampleWorld, TitleTuneIsShortAndEnds) {
    const std::vector<u8> file = read_sample("TAVISGF.SIF");
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file[file.size() - 2], 0);
    EXPECT_EQ(file[file.size() - 1], 0);
    const std::vector<u8> steps = tune_steps(file);
    // At tempo 4 a step lasts 4 / 291.3 s: the tune takes a few seconds.
    EXPECT_GT(steps.size(), 200u);
    EXPECT_LT(steps.size(), 2000u);
    for (u8 step : steps) {
        if (step < 128) {
            EXPECT_GE(step / 12, 1) << "octave 0 overflows the divisor";
        }
    }
}

TEST(SampleWorld, DemoWalksTheTownAndEndsWithP) {
    const std::vector<u8> demo = read_sample("DEMOFILE");
    ASSERT_FALSE(demo.empty());
    ASSERT_LE(demo.size(), demo_keys_capacity);
    EXPECT_EQ(demo.back(), 'P');
    EXPECT_EQ(std::count(demo.begin(), demo.end(), 'P'), 1);
    // The list form of the demo turns back into the same bytes.
    std::vector<u8> again;
    std::string error;
    ASSERT_TRUE(encode_demo(decode_demo(demo.data(), demo.size()), again, error)) << error;
    EXPECT_EQ(again, demo);

    // Walk it on the home town's tiles from the new game's position: every step lands on a tile
    // that can be entered, and the only door it meets (which asks instead of taking the step) is
    // answered with 'N'.
    const std::vector<u8> file = read_sample("MAP1.MTP");
    map_file_contents map{};
    ASSERT_TRUE(decode_map_file(file.data(), file.size(), map));
    u16 x = 0x0C45;
    u16 y = 0xC019;
    int doors_met = 0;
    for (std::size_t i = 0; i < demo.size(); ++i) {
        const s16 key = static_cast<s8>(demo[i]);
        int dx = 0;
        int dy = 0;
        if (key == -72) dy = -1;
        if (key == -80) dy = 1;
        if (key == -75) dx = -1;
        if (key == -77) dx = 1;
        if (dx == 0 && dy == 0) continue;
        // Within the sector: steps carry from step 15 into the next cell.
        const int ax = ((x >> 4) & 7) * 16 + (x & 15) + dx;
        const int ay = ((y >> 4) & 7) * 16 + (y & 15) + dy;
        ASSERT_TRUE(ax >= 0 && ax < 128 && ay >= 0 && ay < 128)
            << "the demo leaves the town at " << i;
        const u16 nx = static_cast<u16>((x & 0xFF00) | ((ax / 16) << 4) | (ax % 16));
        const u16 ny = static_cast<u16>((y & 0xFF00) | ((ay / 16) << 4) | (ay % 16));
        bool door = false;
        for (int d = 0; d < 12; ++d) door = door || (map.door_x[d] == nx && map.door_y[d] == ny);
        if (door) {
            ++doors_met;
            ASSERT_LT(i + 1, demo.size());
            EXPECT_EQ(demo[i + 1], 'N') << "the door question is answered";
            continue;
        }
        ASSERT_LT(tile_at(map, nx, ny), 85) << "step " << i << " walks into a wall";
        x = nx;
        y = ny;
    }
    EXPECT_EQ(doors_met, 1);
    EXPECT_EQ(x, 0x0C45);
    EXPECT_EQ(y, 0xC019);
}

}  // namespace
