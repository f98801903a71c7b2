// The information and fire orders of the orders menu: Use Weapons / Use Weapon, the target
// chooser shared with the kick, and Scan Unit with the detailed scan of walkers, where a traitor
// riding with the party is unmasked.
#pragma once

#include "platform/types.h"

// Armour names and full protection by armor kind 0-5 live with the game state (armor_kinds).
extern const char* const range_band_names[4];  // "Short", "Med", "Long", "OUT"

void show_unit_name(int unit, int unmask, int details);
void order_weapons(int unit);
void choose_target(int shooter, u8 weapon_type, int entry);
void scan_menu(int unit);
void scan_list(int unit, int first, int detail);

// The man's attribute bars and the walker's detailed damage view belong to the roster screens;
// null until they land (nothing is drawn then).
extern void (*attribute_bars_hook)(int character_index);
extern void (*walker_detail_hook)(int walker_slot);
