// The character services behind the building actions (training, courses, shops, the hospital,
// armour repair, the member chooser) and the small helpers they share. Reached through
// building_action(); declared here for the dispatcher and the other action files.
#pragma once

#include "platform/types.h"
#include "world/game_state.h"

// Party member `slot` when it is a slot number 0-7, else null with a line on standard error that
// names the action and the bad value (the slot comes from a flag a script set).
character* party_member_or_null(int slot, int action);
// The name of a member record: character_names of its name index, or "" with a line on standard
// error when the index lies outside the name table.
const char* member_name(const character& member);
// Prints `cash` in colour 2, then a period in colour 15 (action 10).
void print_cash_amount();
// Prints an unsigned number in decimal at the cursor.
void print_unsigned(u32 n);
// `cash` - amount and `cash` + amount, kept inside 0 to 0xFFFFFFFF.
void take_cash(u32 amount);
void add_cash(u32 amount);

void show_tuition_prices();               // action 4
void train_hero();                        // action 5
void buy_armor();                         // action 9
void buy_weapon();                        // action 11
void choose_member();                     // action 13
void count_companions();                  // action 14
void take_course(int course_bit);         // actions 15 (bit 0, Tech) and 21 (bit 1, Medical)
void check_course_taken(int course_bit);  // actions 16 and 22
void check_wounded();                     // action 23
void hospital_treatment();                // action 24
void repair_armor();                      // action 32
void talk_to_people();                    // action 12
