/*
 * Storage for the unit state that combat modules share.
 */
#include "combat/battle_units.h"

// Starts zeroed, so unit_has_position is true until positions are cleared.
battle_unit battle_units[battle_unit_count];
