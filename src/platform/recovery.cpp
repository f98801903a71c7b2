/*
 * Runs the game entry inside a try block, so that a throw from any depth becomes return value 1.
 */
#include "platform/recovery.h"

bool recovery_armed = false;

int run_with_recovery(void (*entry)()) {
    try {
        recovery_armed = true;
        entry();
        recovery_armed = false;
        return 0;
    } catch (const recovery_unwind&) {
        recovery_armed = false;
        return 1;
    }
}

void jump_to_recovery() {
    throw recovery_unwind{};
}
