#include <benchmark/benchmark.h>

#include <string>

#include "ui/text.h"

namespace {
// 23 lines for the large framed window (38 x 23): words wrapped by the printer, a colour change
// on every line, each line ended by a carriage return except the last.
std::string full_window_text() {
    const std::string words =
        "The walkers stand in the repair bay with their armour patched and guns loaded for the";
    std::string text;
    for (int line = 0; line < 23; ++line) {
        text += (line % 2 == 0) ? "\x06\x0e" : "\x06\x0f";
        text += words.substr(static_cast<std::size_t>(line % 5), 36);
        if (line != 22) text += "\r";
    }
    return text;
}

void reset_to_window(s16 w) {
    text_windows = initial_text_windows;
    current_window = {initial_text_windows[0], -1};
    select_window(w);
}
}  // namespace

// Printing a whole window of text, line by line, without scrolling.
static void BM_PrintFullWindow(benchmark::State& state) {
    reset_to_window(2);
    const std::string text = full_window_text();
    for (auto _ : state) {
        current_window.cursor_column = 0;
        current_window.cursor_line = 0;
        print_text(text.c_str());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PrintFullWindow);

// The same text printed from the bottom line, so that every line scrolls the window up.
static void BM_PrintFullWindowScrolling(benchmark::State& state) {
    reset_to_window(2);
    const std::string text = full_window_text();
    for (auto _ : state) {
        current_window.cursor_column = 0;
        current_window.cursor_line = current_window.height;
        print_text(text.c_str());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PrintFullWindowScrolling);

// One long paragraph wrapped word by word in the message window, as the game's messages are.
static void BM_PrintWrappedParagraph(benchmark::State& state) {
    reset_to_window(7);
    const std::string text =
        "Quitting will exit the game and return you to the system.  Are you sure you want to "
        "quit?";
    for (auto _ : state) {
        current_window.cursor_column = 0;
        current_window.cursor_line = 0;
        print_text(text.c_str());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PrintWrappedParagraph);
