// The layout of the shapes sheet "GOLMSHAP.CMP": where each of the 376 shapes that the map and
// battle drawing use is cut from the converted picture.
#pragma once

#include <array>

#include "assets/cmp.h"
#include "platform/types.h"

struct shape_cut {
    u16 index;
    u16 col;     // byte column (8 pixels)
    u16 row;     // pixel row
    u16 width;   // bytes
    u16 height;  // rows
};

namespace shape_sheet_detail {
// Builds the cuts in the order in which the sheet is cut.
constexpr std::array<shape_cut, shape_count> make_cuts() {
    std::array<shape_cut, shape_count> cuts{};
    int n = 0;
    auto add = [&cuts, &n](int index, int col, int row, int width, int height) {
        cuts[static_cast<size_t>(n++)] = {static_cast<u16>(index), static_cast<u16>(col),
                                          static_cast<u16>(row), static_cast<u16>(width),
                                          static_cast<u16>(height)};
    };
    for (int i = 0; i <= 11; ++i) add(i, 3 * i, 0, 3, 24);
    for (int i = 12; i <= 15; ++i) add(i, 3 * (i - 12), 24, 3, 24);
    for (int i = 16; i <= 35; ++i) add(i, i - 4, 24, 1, 8);
    for (int j = 9; j <= 15; ++j) {
        for (int k = 12; k <= 23; ++k) add(12 * j + k - 84, k, 8 * j, 1, 8);
    }
    add(120, 0, 96, 3, 24);
    add(121, 3, 96, 3, 24);
    add(122, 9, 120, 3, 24);
    add(123, 6, 120, 3, 24);
    add(124, 8, 160, 2, 14);
    add(125, 10, 160, 2, 14);
    add(126, 0, 160, 1, 8);
    add(127, 1, 160, 1, 8);
    add(128, 8, 144, 2, 16);
    add(129, 10, 144, 2, 16);
    for (int j = 18; j <= 21; ++j) {
        for (int k = 4; k <= 7; ++k) add(4 * j + 54 + k, k, 8 * j, 1, 8);
    }
    for (int i = 146; i <= 157; ++i) add(i, 3 * (i - 146), 48, 3, 24);
    for (int i = 158; i <= 161; ++i) add(i, 3 * (i - 158), 72, 3, 24);
    add(162, 6, 96, 3, 24);
    add(163, 9, 96, 3, 24);
    add(164, 0, 120, 3, 24);
    add(165, 3, 120, 3, 24);
    for (int i = 166; i <= 185; ++i) add(i, i - 154, 32, 1, 8);
    for (int j = 9; j <= 15; ++j) {
        for (int k = 24; k <= 35; ++k) add(12 * j + 54 + k, k, 8 * j, 1, 8);
    }
    for (int i = 270; i <= 289; ++i) add(i, i - 258, 40, 1, 8);
    for (int j = 16; j <= 22; ++j) {
        for (int k = 12; k <= 23; ++k) add(12 * j + 86 + k, k, 8 * j, 1, 8);
    }
    add(374, 0, 144, 2, 11);
    add(375, 2, 144, 2, 11);
    return cuts;
}
}  // namespace shape_sheet_detail

inline constexpr std::array<shape_cut, shape_count> shape_sheet_cuts =
    shape_sheet_detail::make_cuts();

// Cuts all 376 shapes from the plane-ordered picture_buffer into shape_table, in sheet order.
void cut_shape_sheet();
