/*
 * Cuts the whole sheet, one cut_shape call per layout entry.
 */
#include "assets/cmp_shapes.h"

void cut_shape_sheet() {
    for (const shape_cut& cut : shape_sheet_cuts) {
        cut_shape(cut.index, cut.col, cut.row, cut.width, cut.height);
    }
}
