// The game played with a gamepad alone: the logo, the title and the first-time question answered,
// the party moved diagonally, the game menu opened; the same game as with the keyboard's keys. A
// pad plugged in during the game is taken at once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "flow/sample_game.h"
#include "platform/keyboard.h"
#include "support/virtual_pad.h"

namespace {
struct ending {
    u16 x = 0, y = 0;
    u16 start_x = 0, start_y = 0;
    std::string screen;
    u64 hash = 0;
};

// Plays game_main to tick 700, calling act(tick) every tick; notes where the party stood at tick
// 300 (after the new game) and at the end, and the words on the screen then.
ending play(const std::function<void(u32)>& act, const char* keys = "") {
    ending e;
    replay_options options;
    options.max_ticks = 700;
    options.on_tick = [&](u32 tick) {
        act(tick);
        if (tick == 300) {
            e.start_x = party_x;
            e.start_y = party_y;
        }
        if (tick == 690) {
            e.x = party_x;
            e.y = party_y;
            e.screen = area_words(0, 0, 24, 40);
            e.hash = screen_page_hash();
        }
    };
    ::testing::internal::CaptureStdout();
    replay_session(game_main, recording(keys), options);
    ::testing::internal::GetCapturedStdout();
    return e;
}

// The pad's part: A ends the logo and the title music, Y answers the first-time question (a new
// game), the stick pushed up and right takes one diagonal step, Start opens the game menu.
void pad_keys(virtual_pad& pad, u32 tick) {
    switch (tick) {
        case 3:
        case 40:
            pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
            break;
        case 80:
            pad.button(SDL_GAMEPAD_BUTTON_NORTH, true);
            break;
        case 500:
            pad.stick(25000, -25000);
            break;
        case 600:
            pad.button(SDL_GAMEPAD_BUTTON_START, true);
            break;
        case 4:
        case 41:
        case 81:
        case 601:
            for (auto b :
                 {SDL_GAMEPAD_BUTTON_SOUTH, SDL_GAMEPAD_BUTTON_NORTH, SDL_GAMEPAD_BUTTON_START}) {
                pad.button(b, false);
            }
            break;
        case 502:
            pad.stick(0, 0);
            break;
        default:
            break;
    }
}
// The same with the keyboard.
constexpr const char* keyboard_keys = "3 Enter\n40 Enter\n80 y\n500 PageUp\n600 Space\n";

class GamepadPlayTest : public SampleWorldTest {};
}  // namespace

TEST_F(GamepadPlayTest, TheGameIsPlayedWithAPadAloneAsWithTheKeys) {
    const ending keys = play([](u32) {}, keyboard_keys);
    ending by_pad;
    {
        virtual_pad pad;
        ASSERT_TRUE(pad.attached());
        reset_game_state();
        by_pad = play([&pad](u32 tick) { pad_keys(pad, tick); });
    }
    // A new game in the town, one step up and to the right, the game menu open.
    EXPECT_NE(by_pad.start_x, 0);
    EXPECT_EQ(by_pad.x, by_pad.start_x + 1) << std::hex << by_pad.start_x << " " << by_pad.x;
    EXPECT_EQ(by_pad.y + 1, by_pad.start_y) << std::hex << by_pad.start_y << " " << by_pad.y;
    EXPECT_NE(by_pad.screen.find("Save Game"), std::string::npos) << by_pad.screen;
    EXPECT_EQ(by_pad.x, keys.x);
    EXPECT_EQ(by_pad.y, keys.y);
    EXPECT_EQ(by_pad.screen, keys.screen);
}

TEST_F(GamepadPlayTest, APadPluggedInDuringTheGameIsTakenAtOnce) {
    std::unique_ptr<virtual_pad> pad;
    const ending e = play(
        [&pad](u32 tick) {
            if (tick == 400) pad = std::make_unique<virtual_pad>();
            if (tick >= 500 && pad) pad_keys(*pad, tick);
        },
        "3 x\n40 x\n80 y\n");
    ASSERT_TRUE(pad && pad->attached());
    EXPECT_EQ(gamepads_open(), 1);
    EXPECT_EQ(e.x, e.start_x + 1);
    EXPECT_EQ(e.y + 1, e.start_y);
    EXPECT_NE(e.screen.find("Save Game"), std::string::npos) << e.screen;
}
