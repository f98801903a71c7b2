/*
 * Checks the picture and icon-set encoders mainly by round trip: bytes are encoded, handed to the
 * unpacker and compared with what went in. A few cases pin exact bytes or sizes instead, because a
 * round trip alone would not notice a wasteful choice of packets. The later tests write files into
 * a temporary directory and run the real loaders on them. Those loaders, and the page check for
 * icon tiles, work on global buffers that outlive a test, so the tests that compare buffer
 * contents first fill them with a known value.
 */
#include "assets/cmp_encode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/cmp.h"
#include "platform/dos_files.h"
#include "platform/ega.h"

namespace {
// The unpacker expects an order byte before the packets. The body is therefore created one byte
// longer and filled with 1 (row order), and the packets are copied in behind that first byte. Row
// order leaves the output in stream order, so it can be cut to the produced count and compared
// directly. A wrong count is reported without stopping the test.
std::vector<u8> decode_packets(const std::vector<u8>& packets, size_t expected) {
    std::vector<u8> body(packets.size() + 1, 1);
    std::copy(packets.begin(), packets.end(), body.begin() + 1);
    std::vector<u8> out(picture_bytes, 0xEE);
    const u16 produced = unpack_cmp(body.data(), body.size(), out.data());
    out.resize(produced);
    EXPECT_EQ(produced, expected);
    return out;
}

// A linear congruential generator modulo 2^32, so a given seed yields the same bytes on every run.
// The top byte of the state is used because the low bits of such a generator repeat after short
// periods. A mask of 0x0F limits the values to the colours 0-15.
std::vector<u8> pseudo_random_bytes(size_t n, u32 seed, u8 mask = 0xFF) {
    std::vector<u8> bytes(n);
    for (u8& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<u8>((seed >> 24) & mask);
    }
    return bytes;
}

// A picture with long runs, short runs and noise: every packet kind is worth choosing somewhere.
std::vector<u8> mixed_picture() {
    std::vector<u8> colours(320 * 200);
    const std::vector<u8> noise = pseudo_random_bytes(colours.size(), 99, 0x0F);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            u8 c = 0;
            if (y < 50) {
                c = 1;  // a big flat area
            } else if (y < 100) {
                // Six pixels of one colour pack into three equal bytes: x 0-5 fills bytes 0-2 of
                // the row, x 6-11 bytes 3-5.
                c = static_cast<u8>((x / 6) % 16);  // stripes: short runs
            } else if (y < 150) {
                c = noise[static_cast<size_t>(y * 320 + x)];  // noise: literals
            } else {
                // Blocks 40 pixels wide give runs of 20 bytes, and the colours shift by one every
                // 10 rows.
                c = static_cast<u8>((x / 40 + y / 10) % 16);
            }
            colours[static_cast<size_t>(y * 320 + x)] = c;
        }
    }
    return pack_pixels(colours.data());
}

TEST(EncodePackets, ChoosesTheCheapestKind) {
    struct example {
        std::vector<u8> bytes;
        std::vector<u8> packets;
    };
    // A control byte of 1-127 counts literals. From 128 up it is a run of 256 minus the control
    // byte: 0xFE gives 2 and 0x80 gives 128, the longest short run. Zero starts a long run whose
    // 16-bit count is stored low byte first, so 2C 01 is 300. A single byte costs two bytes as a
    // literal or as a run; the literal form is the one expected.
    const std::vector<example> examples = {
        {{0x41, 0x42, 0x43}, {0x03, 0x41, 0x42, 0x43}},
        {{0x07, 0x07}, {0xFE, 0x07}},
        {std::vector<u8>(128, 0x00), {0x80, 0x00}},
        {std::vector<u8>(300, 0x0F), {0x00, 0x2C, 0x01, 0x0F}},
        {{0x09}, {0x01, 0x09}},
    };
    for (const example& e : examples) {
        EXPECT_EQ(encode_packets(e.bytes.data(), e.bytes.size()), e.packets);
    }
}

TEST(EncodePackets, LiteralsAreSplitAt127) {
    const std::vector<u8> bytes = pseudo_random_bytes(300, 7);
    std::vector<u8> distinct(300);
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<u8>(i % 2 == 0 ? i : ~i);
    const std::vector<u8> packets = encode_packets(distinct.data(), distinct.size());
    EXPECT_EQ(packets.size(), 300u + 3u);  // 127 + 127 + 46, each with its control byte
    // 127 is the largest literal count, since 128 and above already mean a run.
    EXPECT_EQ(packets[0], 127);
    EXPECT_EQ(decode_packets(packets, 300), distinct);
    // Random bytes may repeat by chance, so only the round trip is checked here, not the packet
    // layout.
    EXPECT_EQ(decode_packets(encode_packets(bytes.data(), bytes.size()), 300), bytes);
}

TEST(EncodePackets, AMixedPictureUsesAllThreeKinds) {
    const std::vector<u8> picture = mixed_picture();
    const std::vector<u8> packets = encode_packets(picture.data(), picture.size());
    bool literal = false, short_run = false, long_run = false;
    // Each step must equal the packet's full length, or a data byte would be taken for the next
    // control byte. A long run has four bytes (zero, count low, count high, value), a literal its
    // control byte plus k bytes, and a short run two.
    for (size_t i = 0; i < packets.size();) {
        const u8 k = packets[i];
        if (k == 0) {
            long_run = true;
            i += 4;
        } else if (k < 128) {
            literal = true;
            i += 1 + k;
        } else {
            short_run = true;
            i += 2;
        }
    }
    EXPECT_TRUE(literal);
    EXPECT_TRUE(short_run);
    EXPECT_TRUE(long_run);
    EXPECT_EQ(decode_packets(packets, picture_bytes), picture);
}

TEST(EncodeCmp, RoundTripsThroughTheUnpackerInBothOrders) {
    const std::vector<std::vector<u8>> pictures = {
        std::vector<u8>(picture_bytes, 0), mixed_picture(), pseudo_random_bytes(picture_bytes, 3)};
    for (const auto& picture : pictures) {
        for (u8 order : {cmp_order_rows, cmp_order_columns}) {
            const std::vector<u8> file = encode_cmp_file(picture.data(), order);
            // Fatal on purpose: the checks below index the first three bytes.
            ASSERT_GE(file.size(), 3u);
            // The length word is low byte first and counts the order byte and the packets but not
            // itself, hence the size minus 2. The unpacker is likewise given the data from the
            // order byte on.
            const size_t length = file[0] | (file[1] << 8);
            EXPECT_EQ(length, file.size() - 2);
            EXPECT_EQ(file[2], order);
            std::vector<u8> out(picture_bytes, 0xEE);
            EXPECT_EQ(unpack_cmp(file.data() + 2, length, out.data()), picture_bytes);
            EXPECT_EQ(out, picture);
        }
    }
}

// The length 5 covers the order byte and the four bytes of the run: 00, the count 00 7D, and the
// value 33.
TEST(EncodeCmp, AFlatPictureIsOneLongRun) {
    const std::vector<u8> picture(picture_bytes, 0x33);
    const std::vector<u8> file = encode_cmp_file(picture.data(), cmp_order_rows);
    // 32000 = 0x7D00.
    EXPECT_EQ(file, (std::vector<u8>{0x05, 0x00, 0x01, 0x00, 0x00, 0x7D, 0x33}));
}

TEST(EncodeCmp, ColumnOrderCompressesVerticalStripes) {
    // Each byte column is one colour: in column order every column is one run.
    std::vector<u8> picture(picture_bytes);
    // Neighbouring byte columns always differ, even where the product wraps at 256 (column 86
    // holds 258, stored as 2). Runs therefore neither merge across columns nor appear in row
    // order.
    for (int i = 0; i < picture_bytes; ++i)
        picture[static_cast<size_t>(i)] = static_cast<u8>(i % 160 * 3);
    const auto columns = encode_cmp_file(picture.data(), cmp_order_columns);
    const auto rows = encode_cmp_file(picture.data(), cmp_order_rows);
    // Three bytes of length and order, then 160 runs of 200 bytes at four bytes each, 643 in all.
    // Splitting a run into short runs of 128 and 72 would also cost four bytes.
    EXPECT_EQ(columns.size(), 3u + 160u * 4u);
    EXPECT_GT(rows.size(), columns.size());
}

TEST(PackPixels, TwoPixelsPerByteLeftInTheHighNibble) {
    std::vector<u8> colours(320 * 200, 0);
    colours[0] = 0x1;
    colours[1] = 0xF2;  // only the low 4 bits count
    // Pixel 639 is odd, so it goes in the low nibble of byte 639 / 2 = 319.
    colours[639] = 0x9;
    const std::vector<u8> picture = pack_pixels(colours.data());
    EXPECT_EQ(picture[0], 0x12);
    EXPECT_EQ(picture[319], 0x09);
    // Packing dropped the high bits of 0xF2, so the expected colour has to be reduced to 2 before
    // the reverse direction can match.
    colours[1] = 0x2;
    EXPECT_EQ(unpack_pixels(picture.data()), colours);
}

// Tile t, pixel (x, y), as it lands in page A400.
u8 tile_pixel_in_a400(int t, int x, int y) {
    // A tile is not a square on this page: its rows of two bytes lie one after another, wrapping
    // every 40 bytes. Pixel (9, 3) of tile 0 is at byte 0 + 6 + 1 = 7, which is page x 7 * 8 + 1 =
    // 57 in page row 0.
    const int position = t * icn_tile_bytes + 2 * y + x / 8;
    return page_pixel(seg_a400, (position % 40) * 8 + (x & 7), position / 40);
}

std::vector<u8> sample_tiles(int count) {
    std::vector<u8> tiles(static_cast<size_t>(count) * 256);
    for (int t = 0; t < count; ++t) {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // A frame in the tile's own colour around a small cross.
                const bool frame = x == 0 || y == 0 || x == 15 || y == 15;
                const bool cross = x == 7 || y == 7;
                // The frame wins where the cross meets it, so the whole border carries the tile
                // number modulo 16 and shows up a tile that landed in its neighbour's place.
                const int c = frame ? t % 16 : (cross ? 15 : 0);
                tiles[static_cast<size_t>(t * 256 + y * 16 + x)] = static_cast<u8>(c);
            }
        }
    }
    return tiles;
}

TEST(EncodeIcn, TilesLandAtTheirPlaceInPageA400InBothOrders) {
    const int count = icn_max_tiles;
    const std::vector<u8> tiles = sample_tiles(count);
    for (u8 order : {cmp_order_rows, cmp_order_columns}) {
        const std::vector<u8> file = encode_icn_file(tiles.data(), count, order);
        // An empty result means refusal; going on would make the size minus 2 wrap round.
        ASSERT_FALSE(file.empty());
        std::vector<u8> picture(picture_bytes, 0);
        EXPECT_EQ(unpack_cmp(file.data() + 2, file.size() - 2, picture.data()), picture_bytes);
        // Without this the second order could pass on pixels left by the first.
        std::memset(video_planes, 0, sizeof video_planes);
        put_packed_picture(picture.data(), seg_a400);
        for (int t = 0; t < count; ++t) {
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    ASSERT_EQ(tile_pixel_in_a400(t, x, y),
                              tiles[static_cast<size_t>(t * 256 + y * 16 + x)])
                        << "tile " << t << " x " << x << " y " << y;
                }
            }
        }
    }
}

TEST(EncodeIcn, RefusesWhatTheGameCannotLoad) {
    // The array really holds the extra tile, so the count passed in is backed by data.
    const std::vector<u8> tiles = sample_tiles(icn_max_tiles + 1);
    EXPECT_TRUE(encode_icn_file(tiles.data(), icn_max_tiles + 1, cmp_order_rows).empty());
    // Noise does not compress below the 32000 bytes the game reads an icon set into.
    const std::vector<u8> noise =
        pseudo_random_bytes(static_cast<size_t>(icn_max_tiles) * 256, 5, 0x0F);
    EXPECT_TRUE(encode_icn_file(noise.data(), icn_max_tiles, cmp_order_rows).empty());
}

// Gives each test a current directory of its own, because files are written and loaded by bare
// name. The process id in the directory name keeps test processes running at the same time apart.
class PictureFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must be saved before the directory changes, or the teardown would have nowhere else to
        // return to.
        previous = std::filesystem::current_path();
        directory =
            std::filesystem::temp_directory_path() / ("ironvale_cmp_" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
        std::filesystem::current_path(directory);
    }
    void TearDown() override {
        // Leave the directory before deleting it, so that the process is not left in one that no
        // longer exists.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(directory);
    }
    void write_file(const std::string& name, const std::vector<u8>& bytes) {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        // This assertion returns only from the helper; the calling test carries on.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::filesystem::path previous, directory;
};

TEST_F(PictureFileTest, LoadPictureReadsAndUnpacksAFile) {
    const std::vector<u8> picture = mixed_picture();
    write_file("GFTITLE.CMP", encode_cmp_file(picture.data(), cmp_order_columns));
    std::memset(picture_buffer, 0, sizeof picture_buffer);
    load_picture("GFTITLE.CMP", picture_buffer);
    EXPECT_EQ(0, std::memcmp(picture_buffer, picture.data(), picture_bytes));
}

TEST_F(PictureFileTest, AShortPictureIsReportedByName) {
    std::vector<u8> file = encode_cmp_file(mixed_picture().data(), cmp_order_rows);
    file.resize(file.size() / 2);  // the length word still claims the whole body
    write_file("GFBORDER.CMP", file);
    ::testing::internal::CaptureStderr();
    load_picture("GFBORDER.CMP", picture_buffer);
    const std::string diagnostic = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostic.find("GFBORDER.CMP"), std::string::npos) << diagnostic;
    // One newline means the whole report is a single line.
    EXPECT_EQ(std::count(diagnostic.begin(), diagnostic.end(), '\n'), 1) << diagnostic;
}

// Both icon files are built by hand (row order), and what the loaders leave is worked out by hand:
// the packed group 12 34 56 78 holds the pixels 1-8, whose bits 0-3 give the plane bytes
// AA (10101010), 66 (01100110), 1E (00011110) and 01 (00000001); the group F0 0F FF 00 holds
// F 0 0 F F F 0 0, the same byte 9C (10011100) in every plane; 80 00 00 01 holds 8 0 0 0 0 0 0 1:
// 01 in plane 0, 80 in plane 3.
TEST_F(PictureFileTest, IconLoadersFillPageA400AndTheAnimationStrips) {
    // Town icons: the picture's first group, zeros, and its last group (row 199, byte column 39).
    write_file("GEARFALL.ICN", {15, 0, 1,                        // length, row order
                                0x04, 0x12, 0x34, 0x56, 0x78,    // bytes 0-3
                                0x00, 0xF8, 0x7C, 0x00,          // 31992 zeros
                                0x04, 0xF0, 0x0F, 0xFF, 0x00});  // bytes 31996-31999
    // Animation icons: the strips are the bytes 128-3967; 127 and 3968 lie just outside them.
    write_file("ANIMATE.ICN",
               {27,   0,    1,                                               // length, row order
                0x81, 0x00,                                                  // 127 zeros
                0x09, 0xEE, 0x12, 0x34, 0x56, 0x78, 0xF0, 0x0F, 0xFF, 0x00,  // bytes 127-135
                0x00, 0xF4, 0x0E, 0x00,                                      // 3828 zeros
                0x05, 0x80, 0x00, 0x00, 0x01, 0xFF,                          // bytes 3964-3968
                0x00, 0x7F, 0x6D, 0x00});                                    // 28031 zeros
    // 0x55 occurs nowhere in the expected strips, so the zeros in them must have been written by
    // the loader.
    std::memset(animation_strips, 0x55, animation_strip_bytes);
    load_animation_icons();
    EXPECT_EQ(loaded_tile_set, 0);
    EXPECT_EQ(current_disk, 1);

    // Conversion replaces each group of four packed bytes by its four plane bytes, so a strip
    // offset is the picture offset minus 128. The final group, picture bytes 3964-3967, ends the
    // strips. A range shifted by one byte would pull in the 0xEE or the 0xFF.
    std::vector<u8> strips(animation_strip_bytes, 0);
    const u8 first_groups[8] = {0xAA, 0x66, 0x1E, 0x01, 0x9C, 0x9C, 0x9C, 0x9C};
    std::memcpy(strips.data(), first_groups, sizeof first_groups);
    const u8 last_group[4] = {0x01, 0x00, 0x00, 0x80};
    std::memcpy(strips.data() + animation_strip_bytes - 4, last_group, sizeof last_group);
    EXPECT_EQ(std::vector<u8>(animation_strips, animation_strips + animation_strip_bytes), strips);

    // Page A400 starts at byte 0x4000 of each plane; the last group is its byte 7999.
    const u8 first_planes[4] = {0xAA, 0x66, 0x1E, 0x01};
    for (int plane = 0; plane < 4; ++plane) {
        EXPECT_EQ(video_planes[plane][0x4000], first_planes[plane]) << plane;
        // Four packed bytes become one byte in each plane, so the group at 31996 lands at 31996 /
        // 4 = 7999.
        EXPECT_EQ(video_planes[plane][0x4000 + 7999], 0x9C) << plane;
        // Samples just after the first group, at the start of the second row, in the middle and
        // just before the last group.
        for (int offset : {1, 2, 40, 4000, 7998}) {
            EXPECT_EQ(video_planes[plane][0x4000 + offset], 0) << plane << " " << offset;
        }
    }
}
}  // namespace
