// The stock exchange and the market: the counter's portfolio, investments and sales (actions 6,
// 7 and 8) and the daily market tick of the exploration loop, which moves the holdings and, before
// the war, pays a small allowance to a poor party. A holding is a Scrip value, not a number of
// shares.
#pragma once

#include "platform/types.h"

inline constexpr int stock_count = 3;
// The stock names as printed, each ending its line.
inline constexpr const char* stock_names[stock_count] = {"OrbTek\r", "ArcMin\r", "SolMedi\r"};

// How each stock moves on a market day: it rises (x 100 / divisor) when the random byte has a bit
// of the rise mask set, else it falls (x divisor / 110).
struct stock_movement {
    u8 rise_mask;
    u8 divisor;
};
inline constexpr stock_movement stock_movements[stock_count] = {
    // mask  divisor       rise       fall
    {255, 96},  // OrbTek   about +4.2%  about -12.7%
    {7, 90},    // ArcMin   about +11.1% about -18.2%
    {1, 48},    // SolMedi  about +108%  about -56.4%
};
inline constexpr u32 stock_fall_divisor = 110;
// SolMedi above this value after a rise is divided by 4.
inline constexpr u32 solmedi_ceiling = 18000;
// The allowance a party below the wealth floor receives each market day before the war.
inline constexpr u32 market_allowance = 15;

// The number of nonzero holdings the last portfolio showed (not saved); selling needs it.
extern u16 stocks_shown;

void market_tick();     // the daily update of the exploration loop
void show_portfolio();  // action 6
void invest();          // action 7
void sell_stock();      // action 8

// Serves actions 6, 7 and 8 (what stock_exchange_action_hook receives).
void stock_exchange_action(s16 n);
// Installs the exchange counter into the building actions and the market tick into the
// exploration loop's daily update.
void install_market_hooks();
