// The stock exchange counter and the daily market tick. Market days are checked against values
// worked out by hand and against a small model written here from the market's rules (three random
// bytes, a rise or a fall per stock), driven by its own model of the random generator.
#include "buildings/market.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "buildings/actions.h"
#include "buildings/counter_keys.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "support/harness.h"
#include "support/replay.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"

namespace {

using counter_keys::before_key;
using counter_keys::run_with_keys;
using counter_keys::window_text;
using counter_keys::words;

bool has(const std::string& text, const std::string& part) {
    return text.find(words(part)) != std::string::npos;
}

// The game's generator as its rules state it: feedback = 1 ^ bit 7 of B ^ bit 2 of A ^ bit 0 of
// A; B, C shift left with C's top bit into B and A's bit 1 into C; A shifts right taking the
// feedback; the value is A ^ B.
struct model_random {
    u8 a, b, c;
    u8 next() {
        const int feedback = 1 ^ ((b >> 7) & 1) ^ ((a >> 2) & 1) ^ (a & 1);
        const u8 b2 = static_cast<u8>((b << 1) | (c >> 7));
        const u8 c2 = static_cast<u8>((c << 1) | ((a >> 1) & 1));
        const u8 a2 = static_cast<u8>((a >> 1) | (feedback << 7));
        a = a2;
        b = b2;
        c = c2;
        return static_cast<u8>(a ^ b);
    }
};

TEST(MarketModel, TheGeneratorModelGivesTheKnownSequences) {
    model_random r{4, 3, 2};
    for (int v : {4, 141, 88, 144, 176}) EXPECT_EQ(r.next(), v);
    model_random s{37, 19, 144};
    for (int v : {181, 135, 248, 139, 171}) EXPECT_EQ(s.next(), v);
}

class MarketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_graphics_mode();
        reset_text_screen();
        new_game_state();
        random_state = {4, 3, 2};
        stocks_shown = 0;
        stock_exchange_action_hook = nullptr;
        market_tick_hook = nullptr;
        install_market_hooks();
        select_window(6);
        clear_window();
    }
    void TearDown() override {
        stock_exchange_action_hook = nullptr;
        market_tick_hook = nullptr;
    }

    static void set_stocks(u32 s0, u32 s1, u32 s2) {
        game_state.stocks[0] = s0;
        game_state.stocks[1] = s1;
        game_state.stocks[2] = s2;
    }
    static void expect_stocks(u32 s0, u32 s1, u32 s2, const std::string& what) {
        EXPECT_EQ(game_state.stocks[0], s0) << what;
        EXPECT_EQ(game_state.stocks[1], s1) << what;
        EXPECT_EQ(game_state.stocks[2], s2) << what;
    }
    static void expect_random_state(const model_random& r, const std::string& what) {
        EXPECT_EQ(random_state.a, r.a) << what;
        EXPECT_EQ(random_state.b, r.b) << what;
        EXPECT_EQ(random_state.c, r.c) << what;
    }

    static inline s16 action = 0;
    static bool run_action(s16 n, const std::string& keys) {
        action = n;
        return run_with_keys([] { building_action(action); }, keys);
    }

    harness_session session;
};

// ---- The market tick

struct market_day {
    const char* what;
    random_generator_state state;  // its next three bytes are noted beside each case
    u32 before[3];
    u32 after[3];
};

TEST_F(MarketTest, MarketDaysAfterTheWarFromFixedRandomStates) {
    const market_day days[] = {
        // 181, 135, 248: OrbTek and ArcMin rise, SolMedi falls.
        // 9600 x 100 / 96, 9000 x 100 / 90, 11000 x 48 / 110.
        {"rise, rise, fall", {37, 19, 144}, {9600, 9000, 11000}, {10000, 10000, 4800}},
        // 184, 217, 231: SolMedi rises to 9000 x 100 / 48 = 18750, above 18000: / 4.
        {"SolMedi above 18000", {116, 129, 32}, {0, 0, 9000}, {0, 0, 4687}},
        // 0, 169, 134: the only byte that makes OrbTek fall; ArcMin rises, SolMedi falls.
        // 1100 x 96 / 110, 900 x 100 / 90, 1100 x 48 / 110.
        {"OrbTek falls on 0", {222, 247, 166}, {1100, 900, 1100}, {960, 1000, 480}},
        // 0, 88, 156: everything falls. 96000 / 110, 90000 / 110, 48000 / 110, rounded down.
        {"all fall", {31, 71, 237}, {1000, 1000, 1000}, {872, 818, 436}},
        // Large holdings: 5,000,000,000 / 96; 400,000,000,000 / 90 stops at 4,294,967,295;
        // 4,000,000,000 x 48 / 110 = 1,745,454,545 (the products do not wrap).
        {"large holdings",
         {37, 19, 144},
         {50000000, 4000000000u, 4000000000u},
         {52083333, 4294967295u, 1745454545}},
    };
    for (const market_day& d : days) {
        game_state.flags[flag_war_started] = 1;
        game_state.cash = 77;
        random_state = d.state;
        set_stocks(d.before[0], d.before[1], d.before[2]);
        market_tick();
        expect_stocks(d.after[0], d.after[1], d.after[2], d.what);
        EXPECT_EQ(game_state.cash, 77u) << d.what << ": no allowance in the war";
        model_random r{d.state.a, d.state.b, d.state.c};
        r.next();
        r.next();
        r.next();
        expect_random_state(r, d.what);
    }
}

struct allowance_case {
    const char* what;
    u32 cash;
    u32 stocks[3];
    u8 floor_low, floor_high;
    u32 cash_after;
    bool market_moves;
};

TEST_F(MarketTest, BeforeTheWarOnlyAPartyBelowTheFloorGetsTheAllowanceAndAMovingMarket) {
    const allowance_case cases[] = {
        {"a new game's purse", 20, {0, 0, 0}, 50, 0, 35, true},
        {"worth exactly 50", 20, {10, 10, 10}, 50, 0, 20, false},
        {"worth 49", 19, {10, 10, 10}, 50, 0, 34, true},
        {"a 16-bit floor", 9999, {0, 0, 0}, 0x10, 0x27, 10014, true},
        {"half the Scrip range", 0x80000000u, {0, 0, 0}, 50, 0, 0x80000000u, false},
        {"a worth beyond 32 bits", 0xFFFFFFFFu, {1, 0, 0}, 50, 0, 0xFFFFFFFFu, false},
        {"rich in stock", 0, {3000000000u, 3000000000u, 0}, 50, 0, 0, false},
    };
    for (const allowance_case& c : cases) {
        game_state.flags[flag_war_started] = 0;
        game_state.flags[flag_wealth_floor] = c.floor_low;
        game_state.flags[flag_wealth_floor + 1] = c.floor_high;
        game_state.cash = c.cash;
        set_stocks(c.stocks[0], c.stocks[1], c.stocks[2]);
        random_state = {37, 19, 144};  // 181, 135, 248: rise, rise, fall
        market_tick();
        EXPECT_EQ(game_state.cash, c.cash_after) << c.what;
        model_random r{37, 19, 144};
        if (c.market_moves) {
            r.next();
            r.next();
            r.next();
            // 10 x 100 / 96 = 10, 10 x 100 / 90 = 11, 10 x 48 / 110 = 4.
            const u32 s0 = static_cast<u32>(u64{c.stocks[0]} * 100 / 96);
            const u32 s1 = static_cast<u32>(u64{c.stocks[1]} * 100 / 90);
            const u32 s2 = static_cast<u32>(u64{c.stocks[2]} * 48 / 110);
            expect_stocks(s0, s1, s2, c.what);
        } else {
            expect_stocks(c.stocks[0], c.stocks[1], c.stocks[2], c.what);
        }
        expect_random_state(r, c.what);
        // The cash line of the party panel (window 3: its line 9 is screen row 22).
        char line[11];
        std::snprintf(line, sizeof line, "%-10lu", static_cast<unsigned long>(c.cash_after));
        EXPECT_EQ(screen_text(1, 23, 10), line) << c.what;
    }
}

TEST_F(MarketTest, SixtyFourWartimeDaysFollowTheModel) {
    game_state.flags[flag_war_started] = 1;
    set_stocks(5000, 7000, 9000);
    random_state = {4, 3, 2};
    model_random r{4, 3, 2};
    u64 model[3] = {5000, 7000, 9000};
    const u64 divisors[3] = {96, 90, 48};
    const u8 masks[3] = {255, 7, 1};
    for (int day = 0; day < 64; ++day) {
        for (int i = 0; i < 3; ++i) {
            if ((r.next() & masks[i]) != 0) {
                model[i] = model[i] * 100 / divisors[i];
                if (i == 2 && model[i] > 18000) model[i] /= 4;
            } else {
                model[i] = model[i] * divisors[i] / 110;
            }
        }
        market_tick();
        expect_stocks(static_cast<u32>(model[0]), static_cast<u32>(model[1]),
                      static_cast<u32>(model[2]), "day " + std::to_string(day));
    }
}

TEST_F(MarketTest, TheNewGamesFirstExplorationTickRunsTheMarket) {
    reset_game_state();
    install_market_hooks();
    std::memset(sector_door_x, 0, sizeof sector_door_x);
    std::memset(sector_door_y, 0, sizeof sector_door_y);
    party_x = 0x0C45;
    party_y = 0xC019;
    new_game_state();
    ASSERT_EQ(game_state.flags[flag_day_counter], 0);
    exploration_tick();
    EXPECT_EQ(game_state.cash, 35u);
    expect_stocks(0, 0, 0, "zero holdings stay zero");
    EXPECT_EQ(game_state.flags[flag_day_counter], 255);
    exploration_tick();
    EXPECT_EQ(game_state.cash, 35u) << "one market tick a day";
}

// ---- The counter

TEST_F(MarketTest, ThePortfolioShowsTheCashAndEachHoldingOnItsNamesRow) {
    game_state.cash = 1234;
    set_stocks(500, 0, 70000);
    print_text("Your holdings:\r");  // window 6: line 1 is screen row 2
    building_action(6);
    EXPECT_EQ(stocks_shown, 2);
    // The cash ends in column 38 of row 1, in colour 2.
    EXPECT_EQ(screen_text(35, 1, 4), "1234");
    EXPECT_TRUE(cell_shows(38, 1, '4', 2, 0));
    // OrbTek on window line 1 (row 2), SolMedi on line 2 (row 3), each holding beside its name.
    EXPECT_EQ(screen_text(14, 2, 6), "OrbTek");
    EXPECT_EQ(screen_text(36, 2, 3), "500");
    EXPECT_TRUE(cell_shows(36, 2, '5', 2, 0));
    EXPECT_EQ(screen_text(14, 3, 7), "SolMedi");
    EXPECT_EQ(screen_text(34, 3, 5), "70000");
    EXPECT_TRUE(cell_shows(14, 3, 'S', 15, 0));

    clear_window();
    set_stocks(0, 0, 0);
    building_action(6);
    EXPECT_EQ(stocks_shown, 0);
    // "\rNone": window line 1, screen row 2.
    EXPECT_EQ(screen_text(14, 2, 5), "None ");
}

TEST_F(MarketTest, InvestingMoreThanTheCashInvestsAllOfIt) {
    game_state.cash = 300;
    // ArcMin (one down); 500.
    ASSERT_TRUE(run_action(7, "x\r500\r"));
    EXPECT_TRUE(has(before_key(0), "Invest in which stock? OrbTek ArcMin SolMedi"))
        << before_key(0);
    EXPECT_EQ(screen_text(14, 23, 14), "Scrip account:");
    EXPECT_EQ(screen_text(36, 23, 3), "300");
    EXPECT_TRUE(cell_shows(36, 23, '3', 2, 0));
    EXPECT_TRUE(has(window_text(current_window),
                    "Invest how much?  500 You don't have that much, but you invest all that you "
                    "do have. You have invested a total of 300 in ArcMin bringing your balance "
                    "in that stock to 300."))
        << window_text(current_window);
    EXPECT_EQ(game_state.cash, 0u);
    expect_stocks(0, 300, 0, "");
}

TEST_F(MarketTest, InvestmentTextsAndLimits) {
    // Without cash nothing is asked.
    game_state.cash = 0;
    ASSERT_TRUE(run_action(7, ""));
    EXPECT_EQ(window_text(current_window),
              words("You need some cash in your Scrip account before you can buy stock."));

    // Nothing typed.
    clear_window();
    game_state.cash = 100;
    ASSERT_TRUE(run_action(7, "\r\r"));
    EXPECT_TRUE(has(window_text(current_window), "You invest nothing this time."));
    EXPECT_EQ(game_state.cash, 100u);

    // A holding keeps at most 4,294,967,295 Scrip: only 100 of the 500 go in.
    clear_window();
    game_state.cash = 1000;
    set_stocks(0, 0, 0xFFFFFFFFu - 100);
    ASSERT_TRUE(run_action(7, "xx\r500\r"));
    EXPECT_EQ(game_state.stocks[2], 0xFFFFFFFFu);
    EXPECT_EQ(game_state.cash, 900u);

    // A full holding takes nothing.
    clear_window();
    ASSERT_TRUE(run_action(7, "\r50\r"));  // the menu opens on SolMedi, chosen last
    EXPECT_TRUE(has(window_text(current_window), "You invest nothing this time."));
    EXPECT_EQ(game_state.cash, 900u);
}

TEST_F(MarketTest, InvestedAmountsStandInColour2) {
    game_state.cash = 900;
    ASSERT_TRUE(run_action(7, "\r45\r"));
    // "You have invested a total of 45 in OrbTek": the amount in colour 2, " in " in colour 15.
    bool found = false;
    for (int row = 1; row <= 23 && !found; ++row) {
        const std::string line = screen_text(14, row, 25);
        const auto at = line.find("45 in");
        if (at == std::string::npos) continue;
        found = true;
        const int column = 14 + static_cast<int>(at);
        EXPECT_TRUE(cell_shows(column, row, '4', 2, 0));
        EXPECT_TRUE(cell_shows(column + 1, row, '5', 2, 0));
        EXPECT_TRUE(cell_shows(column + 3, row, 'i', 15, 0));
    }
    EXPECT_TRUE(found) << window_text(current_window);
    EXPECT_EQ(game_state.cash, 855u);
    EXPECT_EQ(game_state.stocks[0], 45u);
}

TEST_F(MarketTest, SellingNeedsThePortfolioAndAHoldingInTheChosenStock) {
    set_stocks(0, 800, 0);
    game_state.cash = 10;
    ASSERT_TRUE(run_action(8, ""));
    EXPECT_EQ(window_text(current_window), words("You have no stock to sell."));

    building_action(6);
    ASSERT_EQ(stocks_shown, 1);
    clear_window();
    // OrbTek: none owned, though ArcMin is.
    ASSERT_TRUE(run_action(8, "\r"));
    EXPECT_TRUE(has(window_text(current_window),
                    "Sell which stock? OrbTek ArcMin SolMedi You can't sell any stock you don't "
                    "own!"));

    // ArcMin: 300 of 800.
    ASSERT_TRUE(run_action(8, "x\r300\r"));
    EXPECT_EQ(screen_text(14, 23, 14), "Stock account:");
    EXPECT_EQ(screen_text(36, 23, 3), "800");
    EXPECT_TRUE(has(window_text(current_window),
                    "Sell how much?  300 You have sold a total of 300 of ArcMin stock, bringing "
                    "your balance in that stock to 500."))
        << window_text(current_window);
    EXPECT_EQ(game_state.cash, 310u);
    expect_stocks(0, 500, 0, "");

    // More than owned: all of it.
    ASSERT_TRUE(run_action(8, "\r9000\r"));  // the menu opens on ArcMin
    EXPECT_TRUE(has(window_text(current_window),
                    "You don't have that much, but you sell all that you do have."));
    EXPECT_EQ(game_state.cash, 810u);
    expect_stocks(0, 0, 0, "");

    // Nothing typed.
    game_state.stocks[1] = 5;
    ASSERT_TRUE(run_action(8, "\r\r"));
    EXPECT_TRUE(has(window_text(current_window), "You sell nothing this time."));
    EXPECT_EQ(game_state.stocks[1], 5u);
}

TEST_F(MarketTest, ASaleStopsWhereTheCashIsFull) {
    set_stocks(1000, 0, 0);
    game_state.cash = 0xFFFFFFFFu - 40;
    stocks_shown = 1;
    ASSERT_TRUE(run_action(8, "\r1000\r"));
    EXPECT_EQ(game_state.cash, 0xFFFFFFFFu);
    EXPECT_EQ(game_state.stocks[0], 960u);
}

TEST_F(MarketTest, InstallServesTheCounterAndTheDailyUpdate) {
    stock_exchange_action_hook = nullptr;
    market_tick_hook = nullptr;
    install_market_hooks();
    EXPECT_EQ(stock_exchange_action_hook, &stock_exchange_action);
    EXPECT_EQ(market_tick_hook, &market_tick);
}

}  // namespace
