// The aftermath of a won battle: the soldiers' pockets and weapons, the tech expert's patching of
// the party's walkers from the enemy wrecks (and the scrap he sells), and the salvage of a wreck
// by a pilot on foot. The battle driver calls each through its hook after the fight; they read the
// battle units' `destroyed` values and the walker and character records.
#pragma once

#include "platform/types.h"

// The structure location (index into `structure`) that holds each critical slot 0-34 of a walker:
// left arm, left torso, right arm, right torso, left leg, right leg, centre torso, head.
inline constexpr u8 slot_structure_location[35] = {
    0, 0, 0, 0, 0, 0, 0,  // slots 51-57: left arm
    1, 1, 1, 1, 1, 1, 1,  // slots 58-64: left torso
    5, 5, 5, 5, 5, 5, 5,  // slots 65-71: right arm
    6, 6, 6, 6, 6, 6, 6,  // slots 72-78: right torso
    2, 2,                 // slots 79-80: left leg
    7, 7,                 // slots 81-82: right leg
    4, 4,                 // slots 83-84: centre torso
    3,                    // slot 85: head
};
inline constexpr int structure_head = 3;
inline constexpr int structure_centre_torso = 4;

// A walker model number whose every location counts as still having structure.
inline constexpr u8 model_always_intact = 200;

// The pockets and weapons of the enemy soldiers who fell.
void loot_soldiers();
// The tech expert patches the party's walkers from the enemy wrecks and sells the scrap.
void scavenge_armor();
// Pilots on foot may salvage a wreck.
void salvage_wreck();

// Installs the three into the battle driver's aftermath hooks.
void install_aftermath_hooks();
