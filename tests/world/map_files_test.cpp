/*
 * Checks the map file, map room and animation codecs against bytes worked out by hand and by round
 * trips through encoder and decoder. The builder functions supply inputs whose values vary with
 * position, so a field or byte that lands in the wrong place shows up in a comparison. Several
 * tests decode a short input into a buffer filled beforehand, and what remains of the fill shows
 * where the decoder stopped. The place table test goes through shared global tables and writes
 * them before reading them back; the other tests work on local buffers.
 */
#include "world/map_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "world/world_map.h"

namespace {

// The zero initialisation matters: names not set below stay zero, and RoundTrip expects those
// zeros back.
map_file_contents sample_map() {
    map_file_contents m{};
    // A non-zero value makes the encoder carry this byte over; a codec that wrote zero for it
    // would fail at offset 0.
    m.unused = 0xEE;
    m.first_col = 1;
    m.first_row = 2;
    m.width = 40;   // 5 cells
    m.height = 24;  // 3 cells
    // Names are fixed 16-byte fields padded with spaces. Copying exactly 16 bytes leaves out the
    // literal's closing zero, so there is no terminator to rely on.
    std::memcpy(m.people_names[0], "Old Tamsin      ", 16);
    std::memcpy(m.place_names[3], "Training Centre ", 16);
    for (int d = 0; d < 16; ++d) {
        // Steps of 0x10 change just the low byte: x runs from 0x0C03 to 0x0CF3 and y from 0xC005
        // to 0xC0F5. The high bytes 0x0C and 0xC0 stay fixed, which exposes swapped bytes or
        // swapped tables.
        m.door_x[d] = static_cast<u16>(0x0C00 + 0x10 * d + 3);
        m.door_y[d] = static_cast<u16>(0xC000 + 0x10 * d + 5);
        m.door_buildings[d] = static_cast<u8>(d + 1);
    }
    for (int i = 0; i < 32; ++i) {
        // The second block starts at 0x80, so the two 32-byte blocks can't be exchanged unnoticed.
        m.unread_blocks[0][i] = static_cast<u8>(i);
        m.unread_blocks[1][i] = static_cast<u8>(0x80 + i);
    }
    // Counts down from 15 to 8, so an entry's value never equals its index.
    for (int s = 0; s < 8; ++s) m.spawn_doors[s] = static_cast<u8>(15 - s);
    for (int b = 0; b < 64; ++b) {
        // The largest value is 63 * 3 + 63 = 252, so nothing wraps. The same tile in neighbouring
        // blocks differs by 3, which shows a wrong block stride.
        for (int t = 0; t < 64; ++t) m.place_tiles[b][t] = static_cast<u8>(b * 3 + t);
    }
    return m;
}

// Probes the first byte of a field, and often its last, so that a field of the wrong size shifts a
// later probe.
TEST(MapFile, ByteImageHasTheFileLayout) {
    const map_file_contents m = sample_map();
    u8 bytes[map_file_size];
    encode_map_file(m, bytes);
    EXPECT_EQ(bytes[0], 0xEE);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[3], 40);
    EXPECT_EQ(bytes[4], 24);
    EXPECT_EQ(bytes[5], 'O');
    // Place names follow eight people names of 16 bytes: 5 + 8 * 16 = 133.
    EXPECT_EQ(bytes[133 + 3 * 16], 'T');
    // Door 3: x 0x0C33 at 389 + 6, y 0xC035 at 421 + 6, little-endian.
    EXPECT_EQ(bytes[395], 0x33);
    EXPECT_EQ(bytes[396], 0x0C);
    EXPECT_EQ(bytes[427], 0x35);
    EXPECT_EQ(bytes[428], 0xC0);
    // The two unread blocks start at 421 + 16 * 2 = 453 and, 32 bytes on, at 485.
    EXPECT_EQ(bytes[453], 0);
    EXPECT_EQ(bytes[485], 0x80);
    EXPECT_EQ(bytes[517], 1);
    // Building 15 is the last byte before the spawn doors at 533, whose eight entries end at 540.
    EXPECT_EQ(bytes[532], 16);
    EXPECT_EQ(bytes[533], 15);
    EXPECT_EQ(bytes[540], 8);
    EXPECT_EQ(bytes[541], 0);
    // Block 2, tile 5 sits at 541 + 128 + 5 = 674 and holds 11.
    EXPECT_EQ(bytes[541 + 64 * 2 + 5], 2 * 3 + 5);
    // The last byte of the file: 541 + 64 * 64 - 1 = 4636, with the value 252.
    EXPECT_EQ(bytes[4636], static_cast<u8>(63 * 3 + 63));
}

// The bytes of sample_map() as a file, put together offset by offset from the file layout.
std::vector<u8> sample_map_file() {
    // The size is written as a number rather than taken from map_file_size, so the comparison in
    // RoundTrip also checks that constant. It is 541 bytes before the tiles plus 64 * 64 tiles.
    std::vector<u8> file(4637, 0);
    file[0] = 0xEE;
    file[1] = 1;                                               // first cell column
    file[2] = 2;                                               // first cell row
    file[3] = 40;                                              // width in tiles
    file[4] = 24;                                              // height in tiles
    std::memcpy(&file[5], "Old Tamsin      ", 16);             // person 0
    std::memcpy(&file[133 + 3 * 16], "Training Centre ", 16);  // the place name of door 3
    for (int d = 0; d < 16; ++d) {
        // Coordinates take two bytes each, so door d starts 2 * d bytes into its table.
        const auto at = static_cast<std::size_t>(2 * d);
        file[389 + at] = static_cast<u8>(0x03 + 0x10 * d);  // x 0x0C03 + 0x10 d, low byte first
        file[390 + at] = 0x0C;
        file[421 + at] = static_cast<u8>(0x05 + 0x10 * d);  // y 0xC005 + 0x10 d
        file[422 + at] = 0xC0;
        file[517 + static_cast<std::size_t>(d)] = static_cast<u8>(d + 1);  // building of door d
    }
    for (int i = 0; i < 32; ++i) {
        file[453 + static_cast<std::size_t>(i)] = static_cast<u8>(i);
        file[485 + static_cast<std::size_t>(i)] = static_cast<u8>(0x80 + i);
    }
    for (int k = 0; k < 8; ++k) file[533 + static_cast<std::size_t>(k)] = static_cast<u8>(15 - k);
    for (int b = 0; b < 64; ++b) {
        for (int t = 0; t < 64; ++t) {
            file[541 + static_cast<std::size_t>(64 * b + t)] = static_cast<u8>(b * 3 + t);
        }
    }
    return file;
}

TEST(MapFile, RoundTrip) {
    // Encoding gives the hand-built bytes, and decoding them gives every field of the map back.
    const map_file_contents m = sample_map();
    const std::vector<u8> file = sample_map_file();
    u8 bytes[map_file_size];
    encode_map_file(m, bytes);
    // Comparing whole vectors also covers the unread blocks and the zero names, which the field
    // checks below skip.
    EXPECT_EQ(std::vector<u8>(bytes, bytes + sizeof bytes), file);

    map_file_contents back{};
    // The 0x77 fill replaces the zeros, so a field that the decoder fails to write can't pass as a
    // correct zero.
    std::memset(&back, 0x77, sizeof back);
    EXPECT_TRUE(decode_map_file(file.data(), file.size(), back));
    EXPECT_EQ(back.unused, 0xEE);
    EXPECT_EQ(back.first_col, 1);
    EXPECT_EQ(back.first_row, 2);
    EXPECT_EQ(back.width, 40);
    EXPECT_EQ(back.height, 24);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.people_names[0]), 16),
              "Old Tamsin      ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.place_names[3]), 16),
              "Training Centre ");
    // These were zero in the sample, so reading 0 here proves that the decoder overwrote the 0x77
    // fill.
    EXPECT_EQ(back.people_names[1][0], 0);
    EXPECT_EQ(back.place_names[15][15], 0);
    for (int d = 0; d < 16; ++d) {
        EXPECT_EQ(u16{back.door_x[d]}, 0x0C03 + 0x10 * d) << d;
        EXPECT_EQ(u16{back.door_y[d]}, 0xC005 + 0x10 * d) << d;
        EXPECT_EQ(back.door_buildings[d], d + 1) << d;
    }
    for (int k = 0; k < 8; ++k) EXPECT_EQ(back.spawn_doors[k], 15 - k) << k;
    for (int b = 0; b < 64; ++b) {
        for (int t = 0; t < 64; ++t) {
            ASSERT_EQ(back.place_tiles[b][t], static_cast<u8>(b * 3 + t)) << b << " " << t;
        }
    }
}

// A short file makes the decoder return false, yet the fields that were loaded are still stored.
TEST(MapFile, ShortFileLeavesTheRestAsItWas) {
    const map_file_contents m = sample_map();
    u8 bytes[map_file_size];
    encode_map_file(m, bytes);
    map_file_contents back{};
    std::memset(&back, 0x77, sizeof back);
    // Up to and including door 0's x.
    EXPECT_FALSE(decode_map_file(bytes, 391, back));
    // Door 0's x occupies bytes 389 and 390, the last two of the 391 given.
    EXPECT_EQ(u16{back.door_x[0]}, u16{m.door_x[0]});
    // Door 1's x would start at byte 391, so both its bytes keep the fill.
    EXPECT_EQ(u16{back.door_x[1]}, 0x7777);
    EXPECT_EQ(back.place_tiles[63][63], 0x77);
}

// Writing the place tables replaces library tile patterns from block 16 on, because place_tiles is
// the same storage and not a copy.
TEST(MapFile, PlaceTablesAreTheLibrarysPlaceBlocks) {
    const map_file_contents m = sample_map();
    write_place_tables(m);
    EXPECT_EQ(&place_tiles[0][0], &tile_patterns[16][0]);
    EXPECT_EQ(tile_patterns[16 + 48][7], m.place_tiles[48][7]);
    EXPECT_EQ(sector_door_x[5], u16{m.door_x[5]});
    // The sample's spawn entry 7 is 15 - 7 = 8.
    EXPECT_EQ(sector_spawn_doors[7], 8);
    // Starting from zeros means that the values checked below must have come out of the global
    // tables, header fields included.
    map_file_contents back{};
    read_place_tables(back);
    EXPECT_EQ(std::memcmp(&back.place_tiles, &m.place_tiles, sizeof m.place_tiles), 0);
    EXPECT_EQ(std::memcmp(back.place_names, m.place_names, sizeof m.place_names), 0);
    EXPECT_EQ(back.first_col, 1);
    EXPECT_EQ(back.height, 24);
}

TEST(MapFile, MapRoomFileIsTwelveRawBlocks) {
    EXPECT_EQ(map_room_file_size, 12u * 64u);
    u8 blocks[12][64];
    for (int b = 0; b < 12; ++b) {
        // Values run from 151 to 240 and repeat after 90 tiles. As 90 is no multiple of 64,
        // neighbouring blocks differ.
        for (int t = 0; t < 64; ++t) blocks[b][t] = static_cast<u8>(151 + (b * 64 + t) % 90);
    }
    u8 bytes[map_room_file_size];
    encode_map_room(blocks, bytes);
    EXPECT_EQ(bytes[0], 151);
    // Block 5, tile 7 is byte 327, with no header in front; its value is 151 + 327 % 90 = 208.
    EXPECT_EQ(bytes[64 * 5 + 7], blocks[5][7]);
    u8 back[12][64] = {};
    EXPECT_TRUE(decode_map_room(bytes, sizeof bytes, back));
    EXPECT_EQ(std::memcmp(back, blocks, sizeof blocks), 0);
    u8 partial[12][64];
    std::memset(partial, 0xEE, sizeof partial);
    // 100 bytes are one whole block and 36 tiles of the next, so tile 35 of block 1 is the last
    // one written.
    EXPECT_FALSE(decode_map_room(bytes, 100, partial));
    EXPECT_EQ(partial[1][35], blocks[1][35]);
    EXPECT_EQ(partial[1][36], 0xEE);
}

TEST(MapFile, FileNames) {
    char name[12];
    map_file_name(1, name);
    EXPECT_STREQ(name, "MAP1.MTP");
    map_file_name(14, name);
    EXPECT_STREQ(name, "MAP14.MTP");
}

// Sizes are in tiles and a cell is 8 tiles wide, so 40 x 24 gives 5 x 3 cells. Cells are numbered
// row by row from 0x90: row 3, column 2 gets 0x90 + 1 * 5 + 1 = 0x96. Cells outside keep their
// terrain.
TEST(PlaceCells, AFiveByThreePlaceUsesBlocksZeroToFourteen) {
    u8 cells[64];
    std::memset(cells, 0x20, sizeof cells);
    EXPECT_TRUE(mark_place_cells(cells, 1, 2, 40, 24));
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            const bool inside = row >= 2 && row < 5 && col >= 1 && col < 6;
            const int expected = inside ? 0x90 + (row - 2) * 5 + (col - 1) : 0x20;
            EXPECT_EQ(cells[8 * row + col], expected) << row << "," << col;
        }
    }
}

TEST(PlaceCells, APlaceBeyondItsSectorIsCutAtTheSectorsEdge) {
    u8 cells[64];
    std::memset(cells, 0x10, sizeof cells);
    // False reports the cut, but the two cells that fit, columns 6 and 7 of row 7, are marked all
    // the same.
    EXPECT_FALSE(mark_place_cells(cells, 6, 7, 32, 16));  // 4 x 2 cells from column 6, row 7
    EXPECT_EQ(cells[8 * 7 + 6], 0x90);
    EXPECT_EQ(cells[8 * 7 + 7], 0x91);
    for (int i = 0; i < 8 * 7 + 6; ++i) EXPECT_EQ(cells[i], 0x10) << i;
    // The largest header: 31 x 31 cells from (0, 0) fills the sector with blocks numbered across
    // the whole rectangle.
    EXPECT_FALSE(mark_place_cells(cells, 0, 0, 255, 255));
    EXPECT_EQ(cells[0], 0x90);
    // Numbering uses the uncut width of 31 cells, so row 1, column 1 is 0x90 + 32 = 0xB0. Counting
    // by the 8 visible columns would give 0x99.
    EXPECT_EQ(cells[1 * 8 + 1], 0x90 + 31 + 1);
    EXPECT_EQ(cells[7], 0x97);
}

// ---------------------------------------------------------------------------------------------
// Frame deltas.

TEST(FrameDelta, RunTokens) {
    struct {
        std::vector<u8> record;
        std::size_t first, count;  // bytes that get the value 0x5A
        std::size_t read;
    } cases[] = {
        {{0x80, 0x5A}, 0, 128, 2},                           // 0x80: 128 bytes
        {{0xFF, 0x5A}, 0, 1, 2},                             // 0xFF: one byte
        {{0x00, 0x01, 0x02, 0x5A}, 0, 258, 4},               // count 0x0102 big-endian
        {{0xFE, 0x00, 0x00, 0x00, 0x10, 0x5A}, 2, 16, 6},    // two zero bytes, then 16
        {{0x00, 0x0F, 0x20, 0x5A, 0x77, 0x77}, 0, 3872, 4},  // exactly the whole frame
        {{0x00, 0xFF, 0xFF, 0x5A, 0x33}, 0, 3872, 4},        // cut at the frame's end
        {{0x02, 0x5A, 0x5A, 0x81, 0x5A}, 0, 2 + 127, 5},     // literal, then 127
    };
    for (const auto& c : cases) {
        // XOR into a zero frame leaves the delta itself, so the expected bytes can be read
        // straight from the record.
        u8 frame[frame_bytes] = {};
        std::size_t produced = 0;
        const std::size_t read =
            decode_frame_delta(c.record.data(), c.record.size(), frame, &produced);
        EXPECT_EQ(read, c.read);
        for (std::size_t i = 0; i < frame_bytes; ++i) {
            const bool set = i >= c.first && i < c.first + c.count;
            ASSERT_EQ(frame[i], set ? 0x5A : 0) << "byte " << i << " of case " << c.read;
        }
        // The count of produced bytes includes the leading zeros of the fourth case, 2 + 16 = 18,
        // and stops at the frame size for the oversized run.
        EXPECT_EQ(produced, std::min<std::size_t>(frame_bytes, c.first + c.count));
    }
}

TEST(FrameDelta, DeltasAreXoredIntoThePreviousFrame) {
    u8 frame[frame_bytes];
    std::memset(frame, 0x0F, sizeof frame);
    // A literal of three bytes, then a long run of 0x0F1D = 3869 bytes of 0xFF, which together
    // fill the 3872-byte frame.
    const u8 record[] = {0x03, 0xF0, 0x0F, 0x00, 0x00, 0x0F, 0x1D, 0xFF};
    EXPECT_EQ(decode_frame_delta(record, sizeof record, frame), sizeof record);
    // 0x0F XOR 0xF0 is 0xFF, 0x0F XOR 0x0F is 0, and a delta of 0 leaves 0x0F as it was.
    EXPECT_EQ(frame[0], 0xFF);
    EXPECT_EQ(frame[1], 0x00);
    EXPECT_EQ(frame[2], 0x0F);
    EXPECT_EQ(frame[3], 0xF0);
    EXPECT_EQ(frame[3871], 0xF0);
}

TEST(FrameDelta, ALiteralPastTheEndLeavesItsRestForTheNextRecord) {
    // 3870 bytes by run, then a literal of 5 bytes of which 2 fit; the next record starts with
    // the third literal byte.
    std::vector<u8> data = {0x00, 0x0F, 0x1E, 0x01, 0x05, 0xA1, 0xA2, 0x7F, 0x02, 0x5A};
    u8 frame[frame_bytes] = {};
    const std::size_t read = decode_frame_delta(data.data(), data.size(), frame);
    // Four bytes of run token, the literal's count and two of its bytes make 7. The caller must
    // continue from this position, not from the next token.
    EXPECT_EQ(read, 7u);
    EXPECT_EQ(frame[3869], 0x01);
    EXPECT_EQ(frame[3870], 0xA1);
    EXPECT_EQ(frame[3871], 0xA2);
    // Next record: 0x7F is a literal of 127 bytes: 0x02, 0x5A, then the data runs out.
    u8 next[frame_bytes] = {};
    std::size_t produced = 0;
    EXPECT_EQ(decode_frame_delta(data.data() + read, data.size() - read, next, &produced), 3u);
    EXPECT_EQ(produced, 2u);
    EXPECT_EQ(next[0], 0x02);
    EXPECT_EQ(next[1], 0x5A);
}

TEST(FrameDelta, TruncatedTokensStopAtTheLoadedBytes) {
    // In turn: a long run without its full count and value, a short run without its value, a
    // literal with two of its five bytes, and an empty record.
    const std::vector<std::vector<u8>> records = {{0x00, 0x01}, {0x90}, {0x05, 1, 2}, {}};
    for (const auto& r : records) {
        u8 frame[frame_bytes] = {};
        std::size_t produced = 99;
        EXPECT_LE(decode_frame_delta(r.data(), r.size(), frame, &produced), r.size());
        EXPECT_LT(produced, frame_bytes);
    }
}

// Lays out stretches that suit different tokens. The first 300 bytes are longer than the 128 a
// short run can hold, so they call for the long token.
animation_frame patterned_frame(int seed) {
    animation_frame f{};
    for (std::size_t i = 0; i < frame_bytes; ++i) {
        if (i < 300) {
            f[i] = static_cast<u8>(seed);  // a long run (the 4-byte token)
        } else if (i < 1000) {
            f[i] = static_cast<u8>((i / 40) * (seed + 1));  // short runs
        } else if (i < 1400) {
            f[i] = static_cast<u8>(i * 7 + seed * 13);  // literal stretches
        } else {
            f[i] = static_cast<u8>(seed & 1);
        }
    }
    return f;
}

TEST(FrameDelta, EncoderRoundTripUsesAllThreeTokens) {
    const animation_frame a = patterned_frame(3);
    const animation_frame b = patterned_frame(8);
    for (const auto& [from, to] :
         {std::pair{animation_frame{}, a}, std::pair{a, b}, std::pair{b, b}}) {
        std::vector<u8> record;
        encode_frame_delta(from.data(), to.data(), record);
        // Walks the record token by token: a long run takes 4 bytes, a literal its count byte plus
        // d bytes, a short run 2. Stepping by other lengths would read data bytes as tokens.
        bool seen[3] = {false, false, false};
        for (std::size_t i = 0; i < record.size();) {
            const u8 d = record[i];
            if (d == 0) {
                seen[0] = true;
                i += 4;
            } else if (d < 128) {
                seen[1] = true;
                i += 1 + d;
            } else {
                seen[2] = true;
                i += 2;
            }
        }
        // The decoder works in place, so the copy must start as the frame that the delta was made
        // from.
        animation_frame got = from;
        std::size_t produced = 0;
        EXPECT_EQ(decode_frame_delta(record.data(), record.size(), got.data(), &produced),
                  record.size());
        EXPECT_EQ(produced, frame_bytes);
        EXPECT_EQ(got, to);
        if (from != to) {
            EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
        } else {
            // Equal frames XOR to zeros throughout, and one run of 3872 needs a single long token.
            EXPECT_EQ(record.size(), 4u);  // one long run of zero
        }
    }
}

TEST(Animation, EncoderRoundTrip) {
    animation_contents a;
    a.speed = 3;
    for (int i = 0; i < 6; ++i) {
        a.frames.push_back(patterned_frame(i * 5));
        // Six frames share three distinct delays, 10, -4 and 25. The negative one checks that the
        // sign survives storage in a byte.
        a.delays.push_back(static_cast<s8>(i % 3 == 0 ? 10 : (i % 3 == 1 ? -4 : 25)));
    }
    std::vector<u8> file;
    ASSERT_TRUE(encode_animation(a, file));
    EXPECT_LE(file.size(), animation_file_max);
    EXPECT_EQ(file[6], 0);  // the end of the frame list
    EXPECT_EQ(file[50], 3);
    for (int f = 0; f < 6; ++f) {
        // A frame's code minus 33 is the position of the header byte with its delay. Bytes 0 to 5
        // hold the codes and byte 6 the end mark, so delays start at 7 and codes at 40.
        EXPECT_GE(file[static_cast<size_t>(f)], 33 + 7);
        EXPECT_EQ(static_cast<s8>(file[file[static_cast<size_t>(f)] - 33u]),
                  a.delays[static_cast<size_t>(f)]);
    }
    animation_contents back;
    ASSERT_TRUE(decode_animation(file.data(), file.size(), back));
    EXPECT_EQ(back.speed, 3);
    EXPECT_EQ(back.delays, a.delays);
    ASSERT_EQ(back.frames.size(), a.frames.size());
    for (std::size_t f = 0; f < a.frames.size(); ++f) EXPECT_EQ(back.frames[f], a.frames[f]) << f;
}

TEST(Animation, EncoderRefusesWhatTheFormatCannotHold) {
    animation_contents a;
    std::vector<u8> file;
    EXPECT_FALSE(encode_animation(a, file));  // no frames
    for (int i = 0; i < 50; ++i) {
        a.frames.push_back(animation_frame{});
        a.delays.push_back(1);
    }
    // Byte 50 holds the speed, so 50 codes would take up the whole list and leave no byte for the
    // end mark.
    EXPECT_FALSE(encode_animation(a, file));  // 50 frames
    a.frames.resize(30);
    a.delays.resize(30);
    for (int i = 0; i < 30; ++i) a.delays[static_cast<size_t>(i)] = static_cast<s8>(i);
    // 30 codes and the end mark take 31 of the 50 bytes before the speed, which leaves the 19.
    EXPECT_FALSE(encode_animation(a, file));  // 30 distinct delays, 19 free bytes
    EXPECT_TRUE(file.empty());
}

TEST(Animation, DecoderRefusesDamagedFiles) {
    animation_contents a;
    a.frames.push_back(patterned_frame(1));
    a.delays.push_back(5);
    std::vector<u8> file;
    ASSERT_TRUE(encode_animation(a, file));
    animation_contents back;
    // The undamaged file is known to encode, so the refusal comes from the three bytes missing at
    // its end.
    std::vector<u8> cut(file.begin(), file.end() - 3);
    EXPECT_FALSE(decode_animation(cut.data(), cut.size(), back));
    std::vector<u8> bad_code = file;
    // 20 - 33 is negative, so the code points in front of the header.
    bad_code[0] = 20;  // names no header byte
    EXPECT_FALSE(decode_animation(bad_code.data(), bad_code.size(), back));
    // 40 bytes end before the speed at byte 50, so the header itself is incomplete.
    EXPECT_FALSE(decode_animation(file.data(), 40, back));
}

}  // namespace
