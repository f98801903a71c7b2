#include "assets/cmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/cmp_shapes.h"
#include "platform/recovery.h"
#include "support/harness.h"
#include "ui/screen_text.h"

namespace {
// An unpacked picture filled with a marker, so that bytes not produced can be seen.
std::vector<u8> marked_picture(u8 marker = 0xEE) {
    return std::vector<u8>(picture_bytes, marker);
}

// The order byte followed by the packets.
std::vector<u8> with_order(u8 order, const std::vector<u8>& packets) {
    std::vector<u8> body(packets.size() + 1);
    body[0] = order;
    std::copy(packets.begin(), packets.end(), body.begin() + 1);
    return body;
}

u16 unpack(const std::vector<u8>& body, std::vector<u8>& out) {
    return unpack_cmp(body.data(), body.size(), out.data());
}

TEST(UnpackCmp, PacketExamplesInRowOrder) {
    struct example {
        std::vector<u8> packet;
        std::vector<u8> output;
    };
    const std::vector<example> examples = {
        {{0x03, 0x41, 0x42, 0x43}, {0x41, 0x42, 0x43}},
        {{0xFE, 0x07}, {0x07, 0x07}},
        {{0x80, 0x00}, std::vector<u8>(128, 0x00)},
        {{0x00, 0x2C, 0x01, 0x0F}, std::vector<u8>(300, 0x0F)},
        {{0xFF, 0x09}, {0x09}},
        {{0x00, 0x00, 0x00, 0x33}, {}},  // a long run of count 0 produces nothing
    };
    for (const example& e : examples) {
        const std::vector<u8> body = with_order(1, e.packet);
        auto out = marked_picture();
        EXPECT_EQ(unpack(body, out), e.output.size());
        for (size_t i = 0; i < e.output.size(); ++i) ASSERT_EQ(out[i], e.output[i]) << i;
        EXPECT_EQ(out[e.output.size()], 0xEE) << "nothing past the packet's output";
    }
}

TEST(UnpackCmp, PacketsFollowOneAnother) {
    const std::vector<u8> body = {1,    0x02, 0x11, 0x22, 0xFD, 0x33,
                                  0x00, 0x04, 0x00, 0x44, 0x01, 0x55};
    auto out = marked_picture();
    EXPECT_EQ(unpack(body, out), 2 + 3 + 4 + 1);
    const std::vector<u8> expected = {0x11, 0x22, 0x33, 0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x55};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
}

TEST(UnpackCmp, StopsExactlyAt32000BytesInsideAPacket) {
    // 31999 bytes by a long run, then a literal of 5 bytes and a run: only the literal's first
    // byte is taken, and the rest of the stream is ignored.
    std::vector<u8> body = {1,    0x00, 0xFF, 0x7C, 0x21, 0x05, 0xA1,
                            0xA2, 0xA3, 0xA4, 0xA5, 0x80, 0x77};
    std::vector<u8> out(picture_bytes + 16, 0xEE);
    EXPECT_EQ(unpack(body, out), picture_bytes);
    EXPECT_EQ(out[31998], 0x21);
    EXPECT_EQ(out[31999], 0xA1);
    for (int i = picture_bytes; i < picture_bytes + 16; ++i) EXPECT_EQ(out[i], 0xEE);

    // A long run that asks for far more than the picture holds.
    body = {0, 0x00, 0xFF, 0xFF, 0x5A};
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(unpack(body, out), picture_bytes);
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(out[31999], 0x5A);
    EXPECT_EQ(out[32000], 0xEE);
}

TEST(UnpackCmp, ColumnOrderGoesDownTheByteColumns) {
    // Order byte 0: 32000 distinct-ish bytes by literals; byte n of the stream is n mod 251.
    std::vector<u8> stream(picture_bytes);
    for (size_t n = 0; n < stream.size(); ++n) stream[n] = static_cast<u8>(n % 251);
    std::vector<u8> packets;
    for (size_t n = 0; n < stream.size(); n += 100) {
        packets.push_back(100);
        for (size_t i = n; i < n + 100; ++i) packets.push_back(stream[i]);
    }
    const std::vector<u8> body = with_order(0, packets);
    auto out = marked_picture();
    EXPECT_EQ(unpack(body, out), picture_bytes);
    // The first 200 bytes go down column 0; the 201st lands at position 1; the last at 31999.
    EXPECT_EQ(out[0], stream[0]);
    EXPECT_EQ(out[160], stream[1]);
    EXPECT_EQ(out[31840], stream[199]);
    EXPECT_EQ(out[1], stream[200]);
    EXPECT_EQ(out[161], stream[201]);
    EXPECT_EQ(out[31999], stream[31999]);
    for (int col = 0; col < 160; ++col) {
        for (int row = 0; row < 200; ++row) {
            ASSERT_EQ(out[static_cast<size_t>(row * 160 + col)],
                      stream[static_cast<size_t>(col * 200 + row)]);
        }
    }
}

TEST(UnpackCmp, RunsAcrossColumnEnds) {
    // Any order byte other than 1 means columns: 199 bytes of 1, then a run of 3 bytes of 2 crosses
    // from the bottom of column 0 to the top of column 1.
    for (u8 order : {u8{0}, u8{2}, u8{0xFF}}) {
        const std::vector<u8> body = {order, 0x00, 199, 0x00, 0x01, 0xFD, 0x02};
        auto out = marked_picture();
        EXPECT_EQ(unpack(body, out), 202);
        EXPECT_EQ(out[198 * 160], 0x01);
        EXPECT_EQ(out[199 * 160], 0x02);
        EXPECT_EQ(out[1], 0x02);
        EXPECT_EQ(out[161], 0x02);
        EXPECT_EQ(out[321], 0xEE);
    }
}

TEST(UnpackCmp, DamagedStreamsReadNothingPastTheLoadedBytes) {
    // Each body is copied into a buffer of exactly its size, so ASan sees any read past it.
    const std::vector<std::vector<u8>> bodies = {
        {},                     // not even an order byte
        {1},                    // no packets
        {1, 0x05, 0x01, 0x02},  // a literal cut short: its loaded bytes are still used
        {1, 0x83},              // a run without its value
        {1, 0x00, 0x10},        // a long run without the rest of its count and value
        {0, 0x00, 0x10, 0x00},  // a long run without its value
    };
    const std::vector<u16> produced = {0, 0, 2, 0, 0, 0};
    for (size_t b = 0; b < bodies.size(); ++b) {
        std::vector<u8> exact(bodies[b]);
        exact.shrink_to_fit();
        auto out = marked_picture();
        EXPECT_EQ(unpack_cmp(exact.empty() ? nullptr : exact.data(), exact.size(), out.data()),
                  produced[b])
            << b;
    }
    auto out = marked_picture();
    const std::vector<u8> cut = {1, 0x05, 0x01, 0x02};
    unpack(cut, out);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x02);
    EXPECT_EQ(out[2], 0xEE);
}

TEST(ConvertToPlaneOrder, WorkedExample) {
    u8 bytes[4] = {0x12, 0x34, 0x56, 0x78};
    convert_to_plane_order(bytes, bytes, 2);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(bytes[1], 0x66);
    EXPECT_EQ(bytes[2], 0x1E);
    EXPECT_EQ(bytes[3], 0x01);
}

TEST(ConvertToPlaneOrder, MatchesABitByBitReferenceOverAWholePicture) {
    std::vector<u8> source(picture_bytes);
    u32 seed = 12345;
    for (u8& b : source) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<u8>(seed >> 16);
    }
    std::vector<u8> converted(picture_bytes, 0);
    convert_to_plane_order(source.data(), converted.data(), picture_bytes / 2);
    std::vector<u8> in_place(source);
    convert_to_plane_order(in_place.data(), in_place.data(), picture_bytes / 2);
    EXPECT_EQ(converted, in_place);
    for (size_t g = 0; g < source.size(); g += 4) {
        for (int j = 0; j < 4; ++j) {
            u8 expected = 0;
            for (int k = 0; k < 8; ++k) {
                const u8 byte = source[g + static_cast<size_t>(k / 2)];
                const u8 pixel = (k % 2) == 0 ? static_cast<u8>(byte >> 4) : (byte & 0x0F);
                if (((pixel >> j) & 1) != 0) expected = static_cast<u8>(expected | (0x80 >> k));
            }
            ASSERT_EQ(converted[g + static_cast<size_t>(j)], expected) << g << " plane " << j;
        }
    }
}

TEST(ConvertToPlaneOrder, ConvertsWholeGroupsOnly) {
    u8 bytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x11, 0x11, 0x11};
    convert_to_plane_order(bytes, bytes, 3);  // 6 bytes: one whole group
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[4], 0x11);
    EXPECT_EQ(bytes[7], 0x11);
}

TEST(CutShape, SizeAndHeaderOfA3By24Shape) {
    std::memset(picture_buffer, 0, sizeof picture_buffer);
    size_t requested = 0;
    static size_t* seen;
    seen = &requested;
    const work_host_allocator previous = work_alloc_host;
    work_alloc_host = [](size_t size) -> void* {
        *seen = size;
        return std::malloc(size);
    };
    cut_shape(5, 0, 0, 3, 24);
    work_alloc_host = previous;
    EXPECT_EQ(requested, 292u);
    ASSERT_NE(shape_table[5], nullptr);
    EXPECT_EQ(shape_table[5][1], 23);
    EXPECT_EQ(shape_table[5][2], 3);
}

TEST(CutShape, CopiesRowsFromTheConvertedPicture) {
    for (int i = 0; i < picture_bytes; ++i) picture_buffer[i] = static_cast<u8>(i * 7 + i / 160);
    cut_shape(7, 10, 100, 2, 3);
    const u8* shape = shape_table[7];
    ASSERT_NE(shape, nullptr);
    for (int r = 0; r < 3; ++r) {
        for (int b = 0; b < 8; ++b) {
            const int from = (100 + r) * 160 + 10 * 4 + b;
            EXPECT_EQ(shape[4 + r * 8 + b], picture_buffer[from]);
        }
    }
}

TEST(CutShape, StaysInsideThePictureAndTheBlock) {
    std::memset(picture_buffer, 0x5A, sizeof picture_buffer);
    // Rows below the picture are not read.
    cut_shape(8, 39, 190, 1, 30);
    ASSERT_NE(shape_table[8], nullptr);
    EXPECT_EQ(shape_table[8][1], 29);
    EXPECT_EQ(shape_table[8][4], 0x5A);
    EXPECT_EQ(shape_table[8][4 + 9 * 4], 0x5A);
    EXPECT_EQ(shape_table[8][4 + 10 * 4], 0x00);
    // A size that wraps round at 65536 gives a small block that nothing overruns.
    cut_shape(9, 0, 0, 128, 128);  // 65540 -> 4 bytes
    ASSERT_NE(shape_table[9], nullptr);
    EXPECT_EQ(shape_table[9][1], 127);
    EXPECT_EQ(shape_table[9][2], 128);
    cut_shape(400, 0, 0, 1, 1);  // no such entry: nothing happens
}

TEST(WorkAlloc, NullFromTheHostShowsItsMessageAndLeavesANullEntry) {
    harness_session session;
    const work_host_allocator previous = work_alloc_host;
    work_alloc_host = [](size_t) -> void* { return nullptr; };
    shape_table[11] = reinterpret_cast<u8*>(&shape_table);
    inject_char('x');  // the message waits for a key
    cut_shape(11, 0, 0, 3, 24);
    work_alloc_host = previous;
    EXPECT_EQ(shape_table[11], nullptr);
    EXPECT_EQ(screen_text(0, 10, 27), "Alloc: Null pointer return!");
    EXPECT_TRUE(cell_shows(0, 10, 'A', 15, 0));
    EXPECT_EQ(harness_ticks(), 0u) << "the key was already waiting";
}

TEST(WorkAllocDeathTest, ARequestOf65536OrMoreEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            harness_session session;
            inject_char('x');
            work_alloc(65536);
        },
        ::testing::ExitedWithCode(1),
        "Unresolved original1F3D:05BC stack return on oversized allocation");
}

TEST(WorkAlloc, TheOversizeMessageIsShownBeforeTheKey) {
    // The screen as the player sees it when the request is refused: the key is never pressed here,
    // so a quit request ends the wait through the recovery point instead of the process.
    harness_session session;
    schedule_quit_at_tick(5);
    const int result = run_with_recovery([] { work_alloc(70000); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(screen_text(0, 10, 14), "Alloc too big!");
}

TEST(WorkAlloc, ZeroBytesGivesABlock) {
    u8* block = work_alloc(0);
    ASSERT_NE(block, nullptr);
    block[0] = 1;
}

TEST(ShapeSheet, EveryIndexIsCutOnceInsideTheSheet) {
    std::vector<int> seen(shape_count, 0);
    for (const shape_cut& cut : shape_sheet_cuts) {
        ASSERT_LT(cut.index, shape_count);
        ++seen[cut.index];
        EXPECT_LE(cut.col + cut.width, 40) << cut.index;
        EXPECT_LE(cut.row + cut.height, 200) << cut.index;
    }
    for (int i = 0; i < shape_count; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], 1) << i;
}

TEST(ShapeSheet, TableRowsAndCuttingOrder) {
    struct expected_cut {
        int index, col, row, width, height;
    };
    // Entries worked out from the sheet's layout table by hand.
    const expected_cut cases[] = {
        {0, 0, 0, 3, 24},     {11, 33, 0, 3, 24},   {12, 0, 24, 3, 24},   {15, 9, 24, 3, 24},
        {16, 12, 24, 1, 8},   {35, 31, 24, 1, 8},   {36, 12, 72, 1, 8},   {47, 23, 72, 1, 8},
        {48, 12, 80, 1, 8},   {119, 23, 120, 1, 8}, {120, 0, 96, 3, 24},  {121, 3, 96, 3, 24},
        {162, 6, 96, 3, 24},  {163, 9, 96, 3, 24},  {164, 0, 120, 3, 24}, {165, 3, 120, 3, 24},
        {123, 6, 120, 3, 24}, {122, 9, 120, 3, 24}, {124, 8, 160, 2, 14}, {125, 10, 160, 2, 14},
        {126, 0, 160, 1, 8},  {127, 1, 160, 1, 8},  {128, 8, 144, 2, 16}, {129, 10, 144, 2, 16},
        {130, 4, 144, 1, 8},  {133, 7, 144, 1, 8},  {145, 7, 168, 1, 8},  {146, 0, 48, 3, 24},
        {157, 33, 48, 3, 24}, {158, 0, 72, 3, 24},  {161, 9, 72, 3, 24},  {166, 12, 32, 1, 8},
        {185, 31, 32, 1, 8},  {186, 24, 72, 1, 8},  {197, 35, 72, 1, 8},  {269, 35, 120, 1, 8},
        {270, 12, 40, 1, 8},  {289, 31, 40, 1, 8},  {290, 12, 128, 1, 8}, {373, 23, 176, 1, 8},
        {374, 0, 144, 2, 11}, {375, 2, 144, 2, 11},
    };
    for (const expected_cut& e : cases) {
        bool found = false;
        for (const shape_cut& cut : shape_sheet_cuts) {
            if (cut.index != e.index) continue;
            found = true;
            EXPECT_EQ(cut.col, e.col) << e.index;
            EXPECT_EQ(cut.row, e.row) << e.index;
            EXPECT_EQ(cut.width, e.width) << e.index;
            EXPECT_EQ(cut.height, e.height) << e.index;
        }
        EXPECT_TRUE(found) << e.index;
    }
    // The groups are cut in the order 0-11, 12-15, ..., 120-129, 130-145, ..., 374-375: ascending.
    for (int n = 0; n < shape_count; ++n) {
        EXPECT_EQ(shape_sheet_cuts[static_cast<size_t>(n)].index, n) << n;
    }
}
}  // namespace
