// Gamepads give the game the key presses of the keyboard: the buttons, the D-pad and the left
// stick's eight directions, held directions repeating; pads plugged in at any time; none with
// "gamepad = 0".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/sdl_platform.h"
#include "platform/video.h"
#include "support/harness.h"
#include "support/virtual_pad.h"

namespace {
class GamepadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        harness_start();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    void TearDown() override {
        harness_stop();
        gamepads_enabled = true;
    }
};

// The key code of the press that is waiting, or 0 when none is (after the pads were read).
s16 waiting_key() {
    service_gamepads();
    if (key_waiting_raw() == 0) return 0;
    return read_key_raw();
}

// Presses a button and lets it go; the key code it gave.
s16 press(virtual_pad& pad, SDL_GamepadButton button) {
    pad.button(button, true);
    const s16 code = waiting_key();
    pad.button(button, false);
    EXPECT_EQ(waiting_key(), 0) << "letting go gives nothing";
    return code;
}

// The direction key of the stick pushed at an angle (degrees counter-clockwise from east) to a
// share of its travel.
s16 stick_at(virtual_pad& pad, double degrees, double share) {
    const double r = degrees * 3.14159265358979 / 180.0;
    pad.stick(static_cast<Sint16>(std::lround(32767 * share * std::cos(r))),
              static_cast<Sint16>(std::lround(-32767 * share * std::sin(r))));
    const s16 code = waiting_key();
    pad.stick(0, 0);
    EXPECT_EQ(waiting_key(), 0);
    return code;
}
}  // namespace

TEST_F(GamepadTest, ButtonsGiveTheKeysOfTheKeyboard) {
    virtual_pad pad;
    ASSERT_TRUE(pad.attached());
    service_gamepads();
    ASSERT_EQ(gamepads_open(), 1);
    const struct {
        SDL_GamepadButton button;
        s16 code;
    } buttons[] = {
        {SDL_GAMEPAD_BUTTON_SOUTH, key_enter},
        {SDL_GAMEPAD_BUTTON_EAST, key_escape},
        {SDL_GAMEPAD_BUTTON_START, key_space},
        {SDL_GAMEPAD_BUTTON_NORTH, 'y'},
        {SDL_GAMEPAD_BUTTON_WEST, 'n'},
        {SDL_GAMEPAD_BUTTON_DPAD_UP, key_up},
        {SDL_GAMEPAD_BUTTON_DPAD_DOWN, key_down},
        {SDL_GAMEPAD_BUTTON_DPAD_LEFT, key_left},
        {SDL_GAMEPAD_BUTTON_DPAD_RIGHT, key_right},
        {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, 0},
        {SDL_GAMEPAD_BUTTON_GUIDE, 0},
    };
    for (const auto& b : buttons) EXPECT_EQ(press(pad, b.button), b.code) << b.button;
}

TEST_F(GamepadTest, TwoDpadButtonsGiveTheDiagonals) {
    virtual_pad pad;
    ASSERT_TRUE(pad.attached());
    service_gamepads();
    const struct {
        SDL_GamepadButton first, second;
        s16 code;
    } pairs[] = {
        {SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, key_page_up},
        {SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_LEFT, key_home},
        {SDL_GAMEPAD_BUTTON_DPAD_DOWN, SDL_GAMEPAD_BUTTON_DPAD_LEFT, key_end},
        {SDL_GAMEPAD_BUTTON_DPAD_DOWN, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, key_page_down},
    };
    for (const auto& p : pairs) {
        pad.button(p.first, true);
        pad.button(p.second, true);
        // Both are read together: the diagonal alone.
        EXPECT_EQ(waiting_key(), p.code);
        EXPECT_EQ(waiting_key(), 0);
        pad.button(p.second, false);
        pad.button(p.first, false);
        EXPECT_EQ(waiting_key(), 0);
    }
    // One after the other, as a thumb rolls over: each new direction is a new press.
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    EXPECT_EQ(waiting_key(), key_up);
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(waiting_key(), key_page_up);
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_UP, false);
    EXPECT_EQ(waiting_key(), key_right);
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, false);
    EXPECT_EQ(waiting_key(), 0);
}

TEST_F(GamepadTest, TheStickGivesEightDirectionsByItsAngleOutsideItsDeadZone) {
    virtual_pad pad;
    ASSERT_TRUE(pad.attached());
    service_gamepads();
    // Sectors of 45 degrees centred on the eight directions.
    const struct {
        double degrees;
        s16 code;
    } angles[] = {
        {0, key_right}, {20, key_right}, {25, key_page_up},    {45, key_page_up}, {65, key_page_up},
        {70, key_up},   {90, key_up},    {135, key_home},      {180, key_left},   {200, key_left},
        {225, key_end}, {270, key_down}, {300, key_page_down}, {340, key_right},
    };
    for (const auto& a : angles) EXPECT_EQ(stick_at(pad, a.degrees, 0.9), a.code) << a.degrees;
    // Inside the dead zone (12000 of 32767, about 37%) nothing; just outside it the direction.
    EXPECT_EQ(stick_at(pad, 45, 0.3), 0);
    EXPECT_EQ(stick_at(pad, 90, 0.4), key_up);
}

TEST_F(GamepadTest, AHeldDirectionRepeatsLikeAHeldKey) {
    virtual_pad pad;
    ASSERT_TRUE(pad.attached());
    service_gamepads();
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
    EXPECT_EQ(waiting_key(), key_down);
    // Nothing until the repeat delay has passed, then one press every interval.
    clock_advance_virtual(gamepad_repeat_delay_ns - 1000);
    EXPECT_EQ(waiting_key(), 0);
    clock_advance_virtual(1000);
    EXPECT_EQ(waiting_key(), key_down);
    EXPECT_EQ(waiting_key(), 0);
    clock_advance_virtual(gamepad_repeat_interval_ns);
    EXPECT_EQ(waiting_key(), key_down);
    // A press the game has not taken yet holds back the next repeat.
    clock_advance_virtual(gamepad_repeat_interval_ns);
    service_gamepads();
    clock_advance_virtual(gamepad_repeat_interval_ns);
    service_gamepads();
    EXPECT_EQ(waiting_key(), key_down);
    EXPECT_EQ(waiting_key(), 0);
    pad.button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, false);
    clock_advance_virtual(gamepad_repeat_delay_ns);
    EXPECT_EQ(waiting_key(), 0);
}

TEST_F(GamepadTest, AStillScreenWithAnIdlePadHasNothingDue) {
    virtual_pad pad;
    ASSERT_TRUE(pad.attached());
    service_gamepads();
    // Long after the last press nothing is due (a virtual pad changes only when set, a real one
    // wakes the game through its device file); after a press the pad is read every 10 ms.
    clock_advance_virtual(gamepad_active_for_ns);
    service_gamepads();
    EXPECT_EQ(ns_until_service_due(), std::numeric_limits<u64>::max());
    EXPECT_EQ(press(pad, SDL_GAMEPAD_BUTTON_SOUTH), key_enter);
    EXPECT_EQ(ns_until_service_due(), gamepad_poll_active_ns);
    clock_advance_virtual(gamepad_active_for_ns);
    EXPECT_EQ(ns_until_service_due(), std::numeric_limits<u64>::max());
}

TEST_F(GamepadTest, APadPluggedInLaterIsUsedAndOnePulledOutIsForgotten) {
    EXPECT_EQ(gamepads_open(), 0);
    {
        virtual_pad pad;
        ASSERT_TRUE(pad.attached());
        service_gamepads();
        EXPECT_EQ(gamepads_open(), 1);
        EXPECT_EQ(press(pad, SDL_GAMEPAD_BUTTON_SOUTH), key_enter);
        pad.button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
        EXPECT_EQ(waiting_key(), key_left);
    }
    // Pulled out while Left was held: no repeats of it.
    service_gamepads();
    EXPECT_EQ(gamepads_open(), 0);
    clock_advance_virtual(gamepad_repeat_delay_ns * 2);
    EXPECT_EQ(waiting_key(), 0);
    EXPECT_EQ(ns_until_service_due(), std::numeric_limits<u64>::max());
}

TEST_F(GamepadTest, OnlyDeviceFilesThatTellOfChangesWakeTheGame) {
    // A raw HID device reports all the time, changed or not: watched, it would wake a still
    // screen hundreds of times a second.
    const struct {
        const char* path;
        bool watched;
    } files[] = {
        {"/dev/input/event0", true},
        {"/dev/input/event17", true},
        {"/dev/hidraw0", false},
        {"/dev/hidraw3", false},
    };
    for (const auto& f : files) EXPECT_EQ(pad_file_watched(f.path), f.watched) << f.path;
}

TEST_F(GamepadTest, APadPulledOutIsClosedWhenThePadsAreReadNext) {
    SDL_JoystickID id = 0;
    {
        virtual_pad pad;
        ASSERT_TRUE(pad.attached());
        id = pad.id();
        service_gamepads();
        ASSERT_EQ(gamepads_open(), 1);
    }
    // SDL tells of the removal while it is still removing the pad: the game lets go of it only
    // when it reads the pads next, as it opens them.
    EXPECT_NE(SDL_GetGamepadFromID(id), nullptr);
    service_gamepads();
    EXPECT_EQ(gamepads_open(), 0);
    EXPECT_EQ(SDL_GetGamepadFromID(id), nullptr);
}

TEST_F(GamepadTest, APadPluggedInBeforeTheStartIsUsed) {
    harness_stop();
    // Someone (here the test) has SDL's joysticks running with a pad in before the platform starts.
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_JOYSTICK));
    {
        virtual_pad pad;
        ASSERT_TRUE(pad.attached());
        harness_start();
        service_gamepads();
        EXPECT_EQ(gamepads_open(), 1);
        EXPECT_EQ(press(pad, SDL_GAMEPAD_BUTTON_START), key_space);
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST_F(GamepadTest, GamepadZeroIgnoresPads) {
    harness_stop();
    gamepads_enabled = false;
    harness_start();
    // SDL's gamepads started by someone else: the game still takes nothing from them.
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD));
    {
        virtual_pad pad;
        ASSERT_TRUE(pad.attached());
        SDL_UpdateJoysticks();
        service_gamepads();
        EXPECT_EQ(gamepads_open(), 0);
        pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
        SDL_UpdateJoysticks();
        EXPECT_EQ(waiting_key(), 0);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
}

TEST_F(GamepadTest, APadsDeviceFileWakesTheGameOnceUntilThePadsAreRead) {
    // A pipe stands for a pad's device file.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_TRUE(watch_pad_files_for_test({ends[0]}));
    auto wakes = [] {
        SDL_PumpEvents();
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_USER, SDL_EVENT_LAST);
    };
    auto wait_for_wake = [&] {
        for (int i = 0; i < 2000 && wakes() == 0; ++i) SDL_DelayNS(1000000);
        return wakes();
    };
    EXPECT_EQ(wakes(), 0);
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    EXPECT_EQ(wait_for_wake(), 1);
    // Still readable, but no second wake before the pads were read.
    SDL_DelayNS(20000000);
    EXPECT_EQ(wakes(), 1);
    char byte = 0;
    ASSERT_EQ(read(ends[0], &byte, 1), 1);
    service_gamepads();  // reads the pads: the wake is answered and taken from the queue
    EXPECT_EQ(wakes(), 0);
    ASSERT_EQ(write(ends[1], "y", 1), 1);
    EXPECT_EQ(wait_for_wake(), 1);
    ASSERT_EQ(read(ends[0], &byte, 1), 1);
    service_gamepads();
    harness_stop();  // stops the watch
    close(ends[0]);
    close(ends[1]);
    harness_start();
}
