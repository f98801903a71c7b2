// The numbered building actions through which building scripts reach the game: training and
// courses, shops, the hospital, conversation, recruits, and (as their modules land) missions, the
// arena, the repair bay and the stock exchange. Arguments and results pass through `flags`.
#pragma once

#include "platform/types.h"

// Performs action n (1-47); every other value does nothing.
void building_action(s16 n);
// The amount entry of the stock exchange and the ammunition bay.
u32 read_amount();

// ---- Prices and equipment of the character services.

struct armor_offer {
    u32 price;            // Scrip, action 9; 0 for "None", which is not sold
    u8 full_points;       // the points of a new piece
    u8 repair_per_point;  // Scrip per point, action 32
};
// By armour kind 0-5 ("None", "Flak Vest", "Flak Suit", "Lt Env Suit", "Hv Env Suit", "Ablative").
inline constexpr armor_offer armor_offers[6] = {
    // price  full  repair
    {0, 0, 0},        // 0 None
    {50, 25, 1},      // 1 Flak Vest
    {150, 40, 2},     // 2 Flak Suit
    {200, 30, 5},     // 3 Lt Env Suit
    {10000, 50, 20},  // 4 Hv Env Suit
    {1000, 50, 20},   // 5 Ablative
};

// Hand weapon prices by weapon index 1-10 (the weapon table's "Knife" to "SR Missile"); index 0,
// the "Cudgel", is not sold.
inline constexpr u32 weapon_prices[11] = {0, 2, 10, 100, 10, 20, 35, 40, 80, 250, 1500};

// Hospital treatment prices by treatment level 1-7; level 0 is the party's own medic, free.
inline constexpr u32 treatment_prices[8] = {0, 50, 100, 150, 200, 400, 600, 750};

// The Tech and the Medical course.
inline constexpr u32 course_price = 500;

// Tuition for raising a weapon skill from level L: L x 125 + 75.
constexpr u16 tuition_price(int level) {
    return static_cast<u16>(level * 125 + 75);
}

// ---- The flags that carry the actions' arguments and results, and the menus whose remembered
// selection the actions read.
namespace action_flags {
inline constexpr int mission_result = 1;     // missions and the arena: 1 passed
inline constexpr int training_subject = 8;   // action 5: skill 0-2
inline constexpr int training_result = 9;    // action 5: 1 trained
inline constexpr int building_entered = 10;  // chooses the armour menu of action 9
inline constexpr int purchase_result = 11;   // actions 9 and 11: 1 bought
inline constexpr int weapon_stock = 12;      // action 11: 6, 9 or another value
inline constexpr int building_number = 13;   // action 12
inline constexpr int member = 14;            // chosen slot / number of companions / course result
inline constexpr int course_taken = 15;      // actions 16 and 22
inline constexpr int walker_count = 16;      // actions 17 and 29
inline constexpr int refit_possible = 18;    // action 19
inline constexpr int someone_wounded = 25;   // action 23
inline constexpr int treatment_level = 26;   // action 24
inline constexpr int member_armor = 31;      // action 31
inline constexpr int recruit_waiting = 45;   // action 12: the waiting recruit may be met here
inline constexpr int recruit_met = 46;       // action 12: the player picked him
}  // namespace action_flags

namespace action_menus {
inline constexpr s16 armor_first_visit = 13;  // action 9 while flag 10 is set
inline constexpr s16 armor = 14;
inline constexpr s16 weapons = 16;  // action 11: weapons 0-6
inline constexpr s16 weapons_from_6 = 17;
inline constexpr s16 weapons_from_9 = 18;
inline constexpr s16 people = 20;   // action 12
inline constexpr s16 members = 23;  // action 13
}  // namespace action_menus

// ---- Actions served by modules that land later. Each hook is null until its module installs
// itself at start-up; a null hook refuses: it prints nothing, and only the result flags named
// below are written.
//
// Missions, the arena, parking and the special scenes: actions 1, 2, 3, 27, 28, 29, 30, 33, 34,
// 35, 40 and 46. Refused: action 1 leaves flag 1 at 0 (the mission was not passed) and action 29
// counts no parked walker (flag 16 = 0).
extern void (*mission_action_hook)(s16 n);
// The repair bay (18), the refit offer and purchase (19, 20) and the ammunition bay (44).
// Refused: action 19 sets flag 18 to 0 (no refit offered).
extern void (*repair_bay_action_hook)(s16 n);
// The stock exchange: portfolio (6), invest (7), sell (8).
extern void (*stock_exchange_action_hook)(s16 n);
// The closing picture of the end scene (45).
extern void (*closing_picture_hook)();
