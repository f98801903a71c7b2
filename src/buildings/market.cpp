// The stock exchange counter and the daily market tick.
#include "buildings/market.h"

#include <cstdio>
#include <cstring>

#include "buildings/action_services.h"
#include "buildings/actions.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"

u16 stocks_shown = 0;

namespace {

constexpr s16 stock_menu = 7;
constexpr u32 scrip_max = 0xFFFFFFFFu;

// A Scrip amount drawn straight onto the screen in colour 2, its last digit in column 38.
void draw_amount_right(u32 amount, s16 row) {
    char text[12];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(amount));
    const auto column = static_cast<s16>(39 - static_cast<int>(std::strlen(text)));
    draw_text_at(text, column, row, 2, 0);
}

void print_stock_names() {
    for (const char* name : stock_names) print_text(name);
}

// The stock the player picked from the three names; -1 (with a line on standard error) when the
// menu's record was changed to offer more.
int choose_stock(int action) {
    const s16 k = run_menu(stock_menu);
    if (k < 0 || k >= stock_count) {
        std::fprintf(stderr, "building action %d: stock %d chosen, not 0-2\n", action, k);
        return -1;
    }
    return k;
}

// "... bringing your balance in that stock to " the holding "." with the amounts in colour 2.
void print_balance(u32 holding) {
    print_text("\x06\x02");
    print_unsigned(holding);
    print_text("\x06\x0F.");
}

}  // namespace

void market_tick() {
    u32* const stocks = game_state.stocks;
    if (game_state.flags[flag_war_started] == 0) {
        // Mended [worth-unwrapped]: the party's worth is summed without wrapping and compared as
        // the unsigned amount it is, so a rich party never looks poor and earns the allowance.
        const u64 worth = static_cast<u64>(game_state.cash) + stocks[0] + stocks[1] + stocks[2];
        const u32 floor = static_cast<u32>(game_state.flags[flag_wealth_floor] |
                                           (game_state.flags[flag_wealth_floor + 1] << 8));
        if (worth < floor) add_cash(market_allowance);
        show_cash();
        if (worth >= floor) return;
    }
    for (int i = 0; i < stock_count; ++i) {
        const stock_movement& m = stock_movements[i];
        const u8 r = random_byte();
        // Mended [stock-moves-capped]: the products are formed without wrapping (a large holding
        // that rises never comes out smaller), and a rise stops at the largest amount a holding can
        // keep.
        const u64 value = stocks[i];
        u64 moved = 0;
        if ((r & m.rise_mask) != 0) {
            moved = value * 100 / m.divisor;
            if (i == 2 && moved > solmedi_ceiling) moved >>= 2;
        } else {
            moved = value * m.divisor / stock_fall_divisor;
        }
        stocks[i] = moved > scrip_max ? scrip_max : static_cast<u32>(moved);
    }
}

void show_portfolio() {
    draw_amount_right(game_state.cash, 1);
    stocks_shown = 0;
    for (int i = 0; i < stock_count; ++i) {
        if (game_state.stocks[i] == 0) continue;
        current_window.text_colour = 15;
        print_text(stock_names[i]);
        // The name ended its line: the cursor line counted as a screen row is the name's row in
        // a window whose top is row 1.
        draw_amount_right(game_state.stocks[i], current_window.cursor_line);
        ++stocks_shown;
    }
    if (stocks_shown == 0) print_text("\rNone");
}

void invest() {
    if (game_state.cash == 0) {
        print_text("\r\rYou need some cash in your Scrip account before you can buy stock.");
        return;
    }
    clear_window();
    print_text("Invest in which stock?");
    print_stock_names();
    const int k = choose_stock(7);
    if (k < 0) return;
    print_text("\r\rInvest how much?  ");
    draw_text_at("Scrip account:", current_window.left, 23, 15, 0);
    draw_amount_right(game_state.cash, 23);
    u32 n = read_amount();
    if (n > game_state.cash) {
        print_text("\r\rYou don't have that much, but you invest all that you do have.");
        n = game_state.cash;
    }
    // Mended [invest-capped]: a holding keeps at most the largest Scrip amount; what would not fit
    // stays in cash.
    u32& holding = game_state.stocks[k];
    if (n > scrip_max - holding) n = scrip_max - holding;
    if (n == 0) {
        print_text("\r\rYou invest");
        print_text(" nothing this time.");
        return;
    }
    print_text("\r\rYou have invested a total of \x06\x02");
    print_unsigned(n);
    print_text("\x06\x0F in ");
    print_text(stock_names[k]);
    print_text("bringing your balance in that stock to ");
    holding += n;
    take_cash(n);
    print_balance(holding);
    show_cash();
}

void sell_stock() {
    if (stocks_shown == 0) {
        print_text("\r\rYou have no stock to sell.");
        return;
    }
    clear_window();
    print_text("Sell which stock?\r");
    print_stock_names();
    const int k = choose_stock(8);
    if (k < 0) return;
    u32& holding = game_state.stocks[k];
    // Faithful [sell-empty-holding]: a stock the party holds none of ends the sale, even when it
    // holds others.
    if (holding == 0) {
        print_text("\r\rYou can't sell any stock you don't own!");
        return;
    }
    print_text("\r\rSell how much?  ");
    draw_text_at("Stock account:", current_window.left, 23, 15, 0);
    draw_amount_right(holding, 23);
    u32 n = read_amount();
    if (n > holding) {
        print_text("\r\rYou don't have that much, but you sell all that you do have.");
        n = holding;
    }
    // Mended [sell-capped]: cash keeps at most the largest Scrip amount; what would not fit stays
    // invested.
    if (n > scrip_max - game_state.cash) n = scrip_max - game_state.cash;
    if (n == 0) {
        print_text("\r\rYou sell");
        print_text(" nothing this time.");
        return;
    }
    print_text("\r\rYou have sold a total of \x06\x02");
    print_unsigned(n);
    print_text("\x06\x0F of ");
    print_text(stock_names[k]);
    print_text("stock, bringing your balance in that stock to ");
    holding -= n;
    add_cash(n);
    print_balance(holding);
    show_cash();
}

void stock_exchange_action(s16 n) {
    switch (n) {
        case 6:
            show_portfolio();
            break;
        case 7:
            invest();
            break;
        case 8:
            sell_stock();
            break;
        default:
            break;
    }
}

void install_market_hooks() {
    stock_exchange_action_hook = stock_exchange_action;
    market_tick_hook = market_tick;
}
