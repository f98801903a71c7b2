// Keys for the tests of buildings, pressed one at a time as a player presses them: each a while
// after the one before, with the window's text and the screen's hash noted just before each press
// (what the player had in front of him) and the screen's hash noted at every tick. A run that
// still waits long after its last key is ended as closing the window ends the game.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/recovery.h"
#include "support/harness.h"
#include "support/replay.h"
#include "ui/screen_text.h"
#include "ui/text.h"

namespace counter_keys {

inline constexpr u64 tick_ns = 1'000'000'000ull / 70;
// Longer than two pauses of 50 ticks, each of which ends by dropping the keys pressed during it.
inline constexpr u32 key_gap_ticks = 150;
inline constexpr u64 stuck_ns = 20000 * tick_ns;

// The text of a window's rows, each trimmed, joined by single blanks: what the player reads,
// whatever the word wrap did.
inline std::string window_text(const text_window& w) {
    std::string all;
    for (int row = 0; row < w.height; ++row) {
        std::string line = screen_text(w.left, w.top + row, w.width);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.empty()) continue;
        if (!all.empty()) all += ' ';
        all += line;
    }
    std::string collapsed;
    for (char c : all) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
        collapsed += c;
    }
    return collapsed;
}

// The same collapsing for an expected text ('\r' reads as a blank).
inline std::string words(const std::string& text) {
    std::string collapsed;
    for (char c : text) {
        if (c == '\r') c = ' ';
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
        collapsed += c;
    }
    return collapsed;
}

struct feed_state {
    std::string keys;
    std::size_t next = 0;
    u64 due_ns = 0;
    u64 gap_ns = key_gap_ticks * tick_ns;
    std::string (*text)() = nullptr;  // the text noted before each key; the current window's
    u64 last_tick = 0;
    bool quit = false;
    std::vector<std::string> seen;  // the window's text before each key
    std::vector<u64> screens;       // the screen's hash before each key
    std::vector<u64> hashes;        // the screen's hash at each tick
};

inline feed_state feed;

inline void advance(u64 now_ns) {
    const u64 tick = now_ns / tick_ns;
    while (feed.last_tick < tick) {
        ++feed.last_tick;
        feed.hashes.push_back(screen_page_hash());
    }
    if (feed.next >= feed.keys.size()) {
        if (!feed.quit && now_ns >= feed.due_ns + stuck_ns) {
            feed.quit = true;
            inject_quit();
        }
        return;
    }
    if (now_ns < feed.due_ns) return;
    feed.seen.push_back(feed.text != nullptr ? feed.text() : window_text(current_window));
    feed.screens.push_back(screen_page_hash());
    inject_char(feed.keys[feed.next++]);
    feed.due_ns = now_ns + feed.gap_ns;
}

// Runs `entry` under the recovery point with the keys, the first one `first_key_ticks` after the
// start (long enough for an entry animation) and each later one `gap_ticks` after the one before;
// before each key it notes `text()`, or the current window's text when `text` is null. True when
// it returned by itself with every key used.
inline bool run_with_keys(void (*entry)(), const std::string& keys, u32 first_key_ticks = 100,
                          u32 gap_ticks = key_gap_ticks, std::string (*text)() = nullptr) {
    feed = {};
    feed.keys = keys;
    feed.gap_ns = gap_ticks * tick_ns;
    feed.text = text;
    feed.due_ns = clock_now_ns() + first_key_ticks * tick_ns;
    feed.last_tick = clock_now_ns() / tick_ns;
    clock_set_advance_hook(advance);
    const int unwound = run_with_recovery(entry);
    clock_set_advance_hook(nullptr);
    return unwound == 0 && feed.next == feed.keys.size();
}

// The text noted before key i.
inline std::string before_key(std::size_t i) {
    return i < feed.seen.size() ? feed.seen[i] : "(no key)";
}

}  // namespace counter_keys
