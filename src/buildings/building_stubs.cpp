// Temporary stand-ins for building operations whose modules are being written; each module removes
// its entries as it lands. This file disappears once the buildings are in.
#include "buildings/actions.h"

// ---- actions (actions.cpp)
void building_action(s16) {}
u32 read_amount() {
    return 0;
}
