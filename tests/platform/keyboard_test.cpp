/*
 * Checks how queued SDL key events and recorded demo bytes become the key codes the game reads.
 * The tests queue or schedule input through the harness, call the keyboard functions, and compare
 * the codes and often the ticks that passed. read_key_raw takes from the event queue, while
 * read_key plays from demo_keys when demo_mode is set. The playback state is global and outlasts a
 * test, so the fixture resets it. The demo list tests convert between readable text and those
 * bytes and need no fixture. The last tests cover a wait that a key can cut short, on the virtual
 * and on the real clock.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ega.h"
#include "platform/recovery.h"
#include "platform/video.h"
#include "support/harness.h"

namespace {
class KeyboardTest : public ::testing::Test {
  protected:
    // The session member is constructed before this runs and destroyed after TearDown, so it spans
    // both. The demo globals are cleared here because an earlier test may have left a demo
    // running, ended or partly read.
    void SetUp() override {
        demo_mode = 0;
        quit_requested = 0;
        std::memset(demo_keys, 0, sizeof demo_keys);
        start_demo_playback(0);
        set_graphics_mode();
    }
    void TearDown() override { demo_mode = 0; }
    harness_session session;
};

struct key_case {
    const char* what;
    SDL_Keycode key;
    SDL_Scancode scancode;
    SDL_Keymod mod;
    // Characters are positive codes up to 127; cursor keys are negative, such as -72 for Up, so
    // the two cannot be confused.
    int expected;
};

constexpr SDL_Keymod shift = SDL_KMOD_LSHIFT;
constexpr SDL_Keymod caps = SDL_KMOD_CAPS;
constexpr SDL_Keymod num = SDL_KMOD_NUM;

// Pairs of modifiers are here because they cancel: Caps Lock with Shift gives 'a' again, and Num
// Lock with Shift turns keypad 8 back into Up (-72). Caps Lock acts on letters only, so '1' stays
// '1'.
TEST_F(KeyboardTest, KeyMappingTable) {
    const key_case cases[] = {
        {"a", 'a', SDL_SCANCODE_A, SDL_KMOD_NONE, 'a'},
        {"Shift+a", 'a', SDL_SCANCODE_A, shift, 'A'},
        {"right Shift+z", 'z', SDL_SCANCODE_Z, SDL_KMOD_RSHIFT, 'Z'},
        {"Caps Lock+a", 'a', SDL_SCANCODE_A, caps, 'A'},
        {"Caps Lock+Shift+a", 'a', SDL_SCANCODE_A, static_cast<SDL_Keymod>(caps | shift), 'a'},
        {"Num Lock+m", 'm', SDL_SCANCODE_M, num, 'm'},
        // The rules work on the key code as the host reports it.
        {"Shift with a reported upper-case A", 'A', SDL_SCANCODE_A, shift, 'A'},
        {"Shift with a reported '!'", '!', SDL_SCANCODE_1, shift, '!'},
        {"Shift+1", '1', SDL_SCANCODE_1, shift, '!'},
        {"Shift+/", '/', SDL_SCANCODE_SLASH, shift, '?'},
        {"Shift+\\", '\\', SDL_SCANCODE_BACKSLASH, shift, '|'},
        {"Shift+`", '`', SDL_SCANCODE_GRAVE, shift, '~'},
        {"Shift+'", '\'', SDL_SCANCODE_APOSTROPHE, shift, '"'},
        {"Shift+space is a space", ' ', SDL_SCANCODE_SPACE, shift, ' '},
        {"1", '1', SDL_SCANCODE_1, SDL_KMOD_NONE, '1'},
        {"Caps Lock+1", '1', SDL_SCANCODE_1, caps, '1'},
        {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, SDL_KMOD_NONE, 8},
        {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, SDL_KMOD_NONE, 9},
        {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, SDL_KMOD_NONE, 13},
        {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, SDL_KMOD_NONE, 13},
        {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, SDL_KMOD_NONE, 27},
        {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, SDL_KMOD_NONE, 127},
        {"Home", SDLK_HOME, SDL_SCANCODE_HOME, SDL_KMOD_NONE, -71},
        {"Up", SDLK_UP, SDL_SCANCODE_UP, SDL_KMOD_NONE, -72},
        {"Page Up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, SDL_KMOD_NONE, -73},
        {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, SDL_KMOD_NONE, -75},
        {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, SDL_KMOD_NONE, -77},
        {"End", SDLK_END, SDL_SCANCODE_END, SDL_KMOD_NONE, -79},
        {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, SDL_KMOD_NONE, -80},
        {"Page Down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, SDL_KMOD_NONE, -81},
        {"Shift+Up stays Up", SDLK_UP, SDL_SCANCODE_UP, shift, -72},
        {"keypad 8, Num Lock off", SDLK_KP_8, SDL_SCANCODE_KP_8, SDL_KMOD_NONE, -72},
        {"keypad 8, Num Lock on", SDLK_KP_8, SDL_SCANCODE_KP_8, num, '8'},
        {"keypad 8, Num Lock on and Shift", SDLK_KP_8, SDL_SCANCODE_KP_8,
         static_cast<SDL_Keymod>(num | shift), -72},
        {"keypad 8, Num Lock off and Shift", SDLK_KP_8, SDL_SCANCODE_KP_8, shift, '8'},
    };
    for (const key_case& c : cases) {
        inject_key(c.key, c.scancode, c.mod);
        EXPECT_EQ(read_key_raw(), c.expected) << c.what;
    }
}

// The two strings are matched by position: plain[1] is '2' and shifted[1] is '@'. The scancode is
// left unknown, so the result has to come from the key code and the modifier alone.
TEST_F(KeyboardTest, EveryShiftedSymbol) {
    const std::string plain = "1234567890-=[];'/.,`\\";
    const std::string shifted = "!@#$%^&*()_+{}:\"?><~|";
    ASSERT_EQ(plain.size(), shifted.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        inject_key(static_cast<SDL_Keycode>(plain[i]), SDL_SCANCODE_UNKNOWN, shift);
        EXPECT_EQ(read_key_raw(), shifted[i]) << "Shift+" << plain[i];
        inject_key(static_cast<SDL_Keycode>(plain[i]), SDL_SCANCODE_UNKNOWN, SDL_KMOD_NONE);
        EXPECT_EQ(read_key_raw(), plain[i]) << plain[i];
    }
}

// The three arrays run in the same order, 1 to 9 and then 0, so index 9 is keypad 0 with '0' or
// -82. Num Lock alone gives the digit; no modifier, or Num Lock with Shift, gives the cursor code.
// Keypad 5 has a code of its own, -76.
TEST_F(KeyboardTest, EveryKeypadDigitBothWays) {
    const SDL_Scancode pads[10] = {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
                                   SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6,
                                   SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9,
                                   SDL_SCANCODE_KP_0};
    const int cursor[10] = {-79, -80, -81, -75, -76, -77, -71, -72, -73, -82};
    const char digits[] = "1234567890";
    for (int i = 0; i < 10; ++i) {
        const SDL_Keycode key = SDL_GetKeyFromScancode(pads[i], SDL_KMOD_NONE, false);
        inject_key(key, pads[i], num);
        EXPECT_EQ(read_key_raw(), digits[i]) << i;
        inject_key(key, pads[i], SDL_KMOD_NONE);
        EXPECT_EQ(read_key_raw(), cursor[i]) << i;
        inject_key(key, pads[i], static_cast<SDL_Keymod>(num | SDL_KMOD_RSHIFT));
        EXPECT_EQ(read_key_raw(), cursor[i]) << i;
    }
}

// read_key_raw blocks until it has a key, so a skipped key cannot be tested alone. The 'x' queued
// behind it ends the read; had the first key given a code, that code would have come back instead.
// The separate Insert key is skipped, although keypad 0 without Num Lock gives -82.
TEST_F(KeyboardTest, KeysWithoutACodeAreSkipped) {
    const struct {
        SDL_Keycode key;
        SDL_Scancode scancode;
    } skipped[] = {
        {SDLK_F1, SDL_SCANCODE_F1},           {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL},     {SDLK_INSERT, SDL_SCANCODE_INSERT},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS}, {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK},
        {0xE9, SDL_SCANCODE_UNKNOWN},  // a character of code 128 or more
    };
    for (const auto& k : skipped) {
        inject_key(k.key, k.scancode);
        inject_char('x');
        EXPECT_EQ(read_key_raw(), 'x') << k.key;
    }
}

// The key-up is queued first, so if it counted, the first read would return 'q'. Both 'w' events
// are marked as repeats, and each must still give its own key.
TEST_F(KeyboardTest, RepeatsCountAndKeyUpsAreIgnored) {
    SDL_Event up;
    std::memset(&up, 0, sizeof up);
    up.type = SDL_EVENT_KEY_UP;
    up.key.key = 'q';
    up.key.scancode = SDL_SCANCODE_Q;
    SDL_PushEvent(&up);
    inject_key('w', SDL_SCANCODE_W, SDL_KMOD_NONE, true);
    inject_key('w', SDL_SCANCODE_W, SDL_KMOD_NONE, true);
    EXPECT_EQ(read_key_raw(), 'w');
    EXPECT_EQ(read_key_raw(), 'w');
}

TEST_F(KeyboardTest, ReadKeyWaitsOnTheClockUntilAKeyArrives) {
    schedule_char_at_tick(20, 'k');
    const u32 before = harness_ticks();
    EXPECT_EQ(read_key_raw(), 'k');
    const u32 waited = harness_ticks() - before;
    // The wait goes in slices of 8 ms of (virtual) time, so the key is read within one slice.
    EXPECT_GE(waited, 20u);
    // The key arrives at tick 20 but is noticed only at the end of the current slice, which may
    // already lie in tick 21.
    EXPECT_LE(waited, 21u);
}

// The key is queued beforehand, so the read has nothing to wait for and the one extra frame comes
// from presenting the changed screen before the key is returned.
TEST_F(KeyboardTest, ReadKeyPresentsTheScreenFirst) {
    inject_char('a');
    fill_rect(0, 0, 7, 7, 12);
    const u64 before = presented_frame_count;
    EXPECT_EQ(read_key_raw(), 'a');
    EXPECT_EQ(presented_frame_count, before + 1);
}

// Outside run_with_recovery there is nothing to unwind to, so the quit request acts as a waiting
// key. Looking leaves it in place; the read returns 27 and uses it up.
TEST_F(KeyboardTest, QuitWhileNotArmedReadsAsEscape) {
    inject_quit();
    EXPECT_NE(key_waiting_raw(), 0);
    EXPECT_NE(key_waiting_raw(), 0);  // the request stays queued
    EXPECT_EQ(read_key_raw(), 27);
    EXPECT_EQ(key_waiting_raw(), 0);
}

// No key is ever scheduled, so the quit at tick 5 is the only way out of the read. A result of 1
// means that the call was unwound and did not return normally.
TEST_F(KeyboardTest, QuitWhileArmedUnwindsFromTheKeyRead) {
    schedule_quit_at_tick(5);
    const int result = run_with_recovery([] { read_key_raw(); });
    EXPECT_EQ(result, 1);
}

// Looking for a key has a side effect: it removes keys without a code from the queue, but leaves
// the first real key for the read. A waiting key is reported as 255, not as its own code.
TEST_F(KeyboardTest, KeyWaitingLeavesKeysQueuedAndDropsKeysWithoutCode) {
    EXPECT_EQ(key_waiting_raw(), 0);
    inject_key(SDLK_F1, SDL_SCANCODE_F1);
    EXPECT_EQ(key_waiting_raw(), 0);  // F1 gives no key: not a waiting key, and dropped
    inject_char('a');
    EXPECT_EQ(key_waiting_raw(), 255);
    EXPECT_TRUE(key_available());
    EXPECT_EQ(read_key_raw(), 'a');
    EXPECT_FALSE(key_available());
}

// F2 sits between real keys, so the flush must go on past a key that gives no code to reach the
// 'c'.
TEST_F(KeyboardTest, FlushKeyboardDiscardsWaitingKeys) {
    inject_char('a');
    inject_char('b');
    inject_key(SDLK_F2, SDL_SCANCODE_F2);
    inject_char('c');
    flush_keyboard();
    EXPECT_EQ(key_waiting_raw(), 0);
    // Flushing with nothing queued returns at once.
    const u32 before = harness_ticks();
    flush_keyboard();
    EXPECT_EQ(harness_ticks(), before);
}

TEST_F(KeyboardTest, PauseAndFlushWaitsFiftyTicks) {
    inject_char('a');
    const u32 before = harness_ticks();
    pause_and_flush();
    EXPECT_EQ(harness_ticks() - before, 50u);
    EXPECT_EQ(key_waiting_raw(), 0);
}

// ---- Demo playback ----

void load_demo(const std::vector<u8>& bytes) {
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes. The caller keeps the list within the size of demo_keys, as nothing here checks it.
    if (!bytes.empty()) std::memcpy(demo_keys, bytes.data(), bytes.size());
    // Starting also clears quit_requested, so a demo that ended before does not make this one look
    // finished.
    start_demo_playback(static_cast<u16>(bytes.size()));
    demo_mode = 1;
}

// In a demo, 'H' is a pause and not a key, so one read_key call runs through both pauses and
// returns the first real key. 0xB5 is 181, and 181 - 256 = -75, which is Left.
TEST_F(KeyboardTest, DemoPausesThenReplaysLeft) {
    load_demo({'H', 'H', 0xB5});
    const u32 before = harness_ticks();
    EXPECT_EQ(read_key(), -75);
    EXPECT_EQ(harness_ticks() - before, 61u);  // two pauses of 30 ticks, then one tick
    EXPECT_EQ(quit_requested, 0);
}

// Bytes are read as signed: 0xB8 is 184, and 184 - 256 = -72, while 0x7F stays 127. The 'P' is
// itself returned as a key and sets quit_requested in the same read.
TEST_F(KeyboardTest, DemoBytesAreSignExtendedAndPEndsTheDemo) {
    load_demo({0xB8, 'w', 13, 0x7F, 'P', 'q'});
    EXPECT_EQ(read_key(), -72);
    EXPECT_EQ(read_key(), 'w');
    EXPECT_EQ(read_key(), 13);
    EXPECT_EQ(read_key(), 127);
    EXPECT_EQ(quit_requested, 0);
    EXPECT_EQ(read_key(), 'P');
    EXPECT_EQ(quit_requested, 1);
    // Five bytes were taken, the 'P' included, so the position stands on the 'q', which was not
    // played.
    EXPECT_EQ(demo_position, 5);
}

// key_available answers for the demo, key_waiting_raw for the real queue. Switching demo_mode off
// for a moment lets the test take the 'z' and then show that key_available stays true with an
// empty queue.
TEST_F(KeyboardTest, DuringTheDemoKeysAreAlwaysAvailableAndFlushDoesNothing) {
    load_demo({'a'});
    inject_char('z');
    EXPECT_TRUE(key_available());
    flush_keyboard();
    EXPECT_EQ(key_waiting_raw(), 255);  // still queued
    demo_mode = 0;
    EXPECT_EQ(read_key_raw(), 'z');
    demo_mode = 1;
    EXPECT_TRUE(key_available());
    EXPECT_EQ(key_waiting_raw(), 0);
}

// The pressed key only asks for the end: the read still returns the demo's next byte, and the
// caller learns of the end from quit_requested.
TEST_F(KeyboardTest, AKeyPressEndsTheDemoAndIsNotSeen) {
    load_demo({'a', 'b', 'c'});
    EXPECT_EQ(read_key(), 'a');
    inject_char('x');
    EXPECT_EQ(read_key(), 'b');  // the demo's key, not the pressed one
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(key_waiting_raw(), 0);  // the pressed key was consumed
}

// A quit request is stronger than a key press: under run_with_recovery it unwinds out of the
// demo's read instead of setting a flag and returning a key.
TEST_F(KeyboardTest, QuitDuringTheArmedDemoUnwinds) {
    load_demo({'a', 'b', 'c'});
    inject_quit();
    EXPECT_EQ(run_with_recovery([] { read_key(); }), 1);
}

TEST_F(KeyboardTest, TruncatedDemoEndsWhereItsBytesEnd) {
    // Bytes past the loaded length are never played, whatever they hold.
    std::memset(demo_keys, 'Z', sizeof demo_keys);
    // The rest of the buffer holds 'Z', so a read beyond these two bytes would show up as a 'Z'.
    const std::vector<u8> loaded = {'a', 'H'};
    std::memcpy(demo_keys, loaded.data(), loaded.size());
    start_demo_playback(2);
    demo_mode = 1;
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(quit_requested, 0);
    const u32 before = harness_ticks();
    // The pause, then the end, as a 'P' ends it: no question takes its default answer.
    EXPECT_EQ(read_key(), 'P');
    // 30 ticks for the 'H' and one for the read that finds the end.
    EXPECT_EQ(harness_ticks() - before, 31u);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(demo_position, 2);
    // Further reads stay at the end and keep taking a tick each, so no loop can spin on them;
    // what still waits for an answer gets No, and a menu Enter, in turn.
    for (const int expected : {int{'N'}, 13, int{'N'}, 13}) EXPECT_EQ(read_key(), expected);
    EXPECT_EQ(demo_position, 2);
    // The 31 ticks up to the end plus one for each of the four reads after it.
    EXPECT_EQ(harness_ticks() - before, 35u);
    // The next run has not ended before it plays, then starts with its own end again.
    start_demo_playback(0);
    EXPECT_EQ(quit_requested, 0);
    EXPECT_FALSE(demo_ended());
    EXPECT_EQ(read_key(), 'P');
    EXPECT_TRUE(demo_ended());
    // demo_ended holds only while demo_mode is set, so leaving the demo clears the answer without
    // a new start.
    demo_mode = 0;
    EXPECT_FALSE(demo_ended());
}

TEST_F(KeyboardTest, EmptyDemoEndsAtOnce) {
    load_demo({});
    EXPECT_EQ(read_key(), 'P');
    EXPECT_EQ(quit_requested, 1);
}

// A length beyond the buffer is cut to its capacity. Moving the position to the last byte saves
// playing the whole buffer: that byte is still played, and the next read gives the end without
// moving further.
TEST_F(KeyboardTest, DemoLengthIsLimitedToTheBuffer) {
    start_demo_playback(5000);
    EXPECT_EQ(demo_length, demo_keys_capacity);
    EXPECT_EQ(demo_position, 0);
    std::memset(demo_keys, 'k', sizeof demo_keys);
    demo_mode = 1;
    demo_position = demo_keys_capacity - 1;
    EXPECT_EQ(read_key(), 'k');
    EXPECT_EQ(read_key(), 'P');
    EXPECT_EQ(demo_position, demo_keys_capacity);
}
// ---- The readable demo list ----

std::vector<u8> encoded(const std::string& text) {
    std::vector<u8> bytes;
    std::string error;
    // This has to be EXPECT, because the ASSERT macros of GoogleTest return without a value and
    // cannot be used in a function that returns one.
    EXPECT_TRUE(encode_demo(text, bytes, error)) << text << ": " << error;
    return bytes;
}

std::string encode_error(const std::string& text) {
    std::vector<u8> bytes;
    std::string error;
    EXPECT_FALSE(encode_demo(text, bytes, error)) << text;
    return error;
}

TEST(DemoFileTest, EncodesKeysPausesAndRepeats) {
    EXPECT_EQ(encoded("pause pause Left"), (std::vector<u8>{'H', 'H', 0xB5}));
    EXPECT_EQ(encoded("Up*3 P"), (std::vector<u8>{0xB8, 0xB8, 0xB8, 'P'}));
    // Names are accepted in any mix of cases. Each byte is the negative key code plus 256: Home is
    // -71, and 256 - 71 = 185 = 0xB9.
    EXPECT_EQ(encoded("home END pageup PageDown Centre Insert"),
              (std::vector<u8>{0xB9, 0xB1, 0xB7, 0xAF, 0xB4, 0xAE}));
    EXPECT_EQ(encoded("Enter Space Escape Tab Backspace Delete"),
              (std::vector<u8>{13, 32, 27, 9, 8, 127}));
    // A '#' before a number gives the byte itself, signed or unsigned, so #-72 is 0xB8. Alone, '#'
    // and '*' are plain characters, and in "**2" the first '*' is the key and the second starts
    // the count.
    EXPECT_EQ(encoded("#-72 #200 #0 # * **2 1*2"),
              (std::vector<u8>{0xB8, 200, 0, '#', '*', '*', '*', '1', '1'}));
    // The comment holds words that would be refused as keys, so it must be skipped up to the end
    // of its line, after which 'b' counts again.
    EXPECT_EQ(encoded("a // a comment with Foo and H\n  b\n"), (std::vector<u8>{'a', 'b'}));
    EXPECT_EQ(encoded(""), std::vector<u8>{});
}

TEST(DemoFileTest, RefusesWhatCannotBeReplayed) {
    // A bare H is refused because its byte, 72, means a pause in the demo; #72 names the same byte
    // and is refused too. The message gives the line on which the word stands.
    EXPECT_NE(encode_error("a\nH").find("line 2"), std::string::npos);
    EXPECT_NE(encode_error("#72").find("pause"), std::string::npos);
    EXPECT_NE(encode_error("Foo").find("unknown"), std::string::npos);
    // From here only the refusal matters, which encode_error checks itself. 300 and -129 fit no
    // byte, signed or unsigned, and a count of 0 is not accepted.
    encode_error("#300");
    encode_error("#-129");
    encode_error("#x");
    encode_error("a*0");
    encode_error("a*2000");
    encode_error("Up*1024");
    // The limit is on the sum, not on one count: 1000 + 24 = 1024 keys are refused, while 1000 +
    // 23 = 1023 are accepted.
    encode_error("Up*1000 Down*24");
    EXPECT_EQ(encoded("Up*1000 Down*23").size(), 1023u);
}

TEST(DemoFileTest, EveryByteRoundTrips) {
    std::vector<u8> all;
    // No value follows itself, so no repeat counts are written here and each byte is tested by its
    // own name or number. Runs are tested separately below.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<u8>(b));
    const std::string text = decode_demo(all.data(), all.size());
    EXPECT_EQ(encoded(text), all);
    // Runs are written with a repeat count.
    const std::vector<u8> runs = {0xB8, 0xB8, 0xB8, 'H', 'H', '*', '*', 'P'};
    EXPECT_EQ(decode_demo(runs.data(), runs.size()), "Up*3 pause*2 **2 P\n");
    EXPECT_EQ(encoded(decode_demo(runs.data(), runs.size())), runs);
}
}  // namespace

namespace {
// The ticks waited and the ticks of virtual time they took, with a key at the given tick (none: 0).
struct tick_wait {
    u16 returned;
    u32 ticks_taken;
};
tick_wait wait_with_key_at(u16 n, u32 key_tick) {
    // A key left in the schedule or in the queue would end the next case's wait too early, so both
    // are cleared around the wait. The ticks are taken before the flush, so that they measure the
    // wait alone.
    clear_schedule();
    if (key_tick != 0) schedule_char_at_tick(key_tick, 'x');
    const u32 start = harness_ticks();
    const u16 returned = wait_ticks_until_key(n);
    const u32 taken = harness_ticks() - start;
    flush_keyboard();
    clear_schedule();
    return {returned, taken};
}
}  // namespace

// On the game's clock the wait is the tick-by-tick loop: a key found after a tick ends it there,
// and no key is looked for after the last tick.
TEST_F(KeyboardTest, WaitTicksUntilKeyStopsAfterTheTickAtWhichAKeyWaits) {
    // A key tick of 0 means no key and a full wait. With 10 ticks and a key at tick 4, both the
    // returned count and the ticks taken must be 4.
    struct {
        u16 n;
        u32 key_tick;
        u16 returned;
    } cases[] = {{10, 0, 10}, {10, 1, 1}, {10, 4, 4}, {10, 10, 10}, {1, 1, 1}, {700, 350, 350}};
    for (const auto& c : cases) {
        const tick_wait w = wait_with_key_at(c.n, c.key_tick);
        EXPECT_EQ(w.returned, c.returned) << c.n << " ticks, key at " << c.key_tick;
        EXPECT_EQ(w.ticks_taken, c.returned) << c.n << " ticks, key at " << c.key_tick;
    }
}

// On the real clock, a still screen waits in one piece, and a key that is already waiting still
// ends the wait after the first tick.
TEST_F(KeyboardTest, WaitTicksUntilKeyOnTheRealClock) {
    // Presenting first leaves no change waiting, so the screen is still when the real clock takes
    // over.
    present_frame(true);
    clock_use_real();
    inject_char('x');
    EXPECT_EQ(wait_ticks_until_key(50), 1);
    flush_keyboard();
    const u64 start = clock_now_ns();
    EXPECT_EQ(wait_ticks_until_key(4), 4);
    // Four periods of 14285714 ns are 57142856 ns; with 1 ms of leeway the wait must last at least
    // 56142856 ns. There is no upper bound, since a real machine may wake late.
    EXPECT_GE(clock_now_ns() - start, 4 * frame_period_ns - 1000000);
    // The virtual clock goes on from the real clock's reading, so time does not jump back for what
    // runs afterwards.
    clock_use_virtual(clock_now_ns());
}
