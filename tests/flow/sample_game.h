// Helpers for tests that play on the sample world: a private copy of it to run in, a game started
// in the home town as after "Yes", test scripts whose steps wait for a condition and then act, and
// texts read back from the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/cmp.h"
#include "flow/startup.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "support/harness.h"
#include "support/replay.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/world_map.h"

// The game's start-up up to the first map view, as after "Yes": the logo (the caller sends a key
// after its first ticks to end its wait), the title, the cells and shapes, the terrain noise, the
// animation icons and a new game. The banner goes to standard output, which the caller may capture.
inline void start_in_town() {
    prepare_start_up();
    fill_terrain_noise();
    load_animation_icons();
    new_game();
}

// A test on its own copy of the sample world, with the harness running and the game's state as a
// fresh program has it.
class SampleWorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        world_ = std::make_unique<sample_world_copy>(IRV_BINARY_DIR, "flow_" + name);
        ASSERT_TRUE(world_->complete()) << "the sample world is built beside the program";
        session_ = std::make_unique<harness_session>();
        reset_game_state();
    }
    void TearDown() override {
        run_battle_hook = nullptr;
        market_tick_hook = nullptr;
        party_figures_hook = nullptr;
        walker_assignment_hook = nullptr;
        inspect_character_hook = nullptr;
        heal_party_hook = nullptr;
        overhead_map_hook = nullptr;
        session_.reset();
        world_.reset();
    }
    // start_in_town with its banner kept off the test's output.
    void start_quietly() {
        schedule_char_at_tick(3, 'x');  // ends the logo's wait (after its flush)
        ::testing::internal::CaptureStdout();
        start_in_town();
        ::testing::internal::GetCapturedStdout();
    }

  private:
    std::unique_ptr<sample_world_copy> world_;
    std::unique_ptr<harness_session> session_;
};

// A step of a test script: from the tick after the previous step acted, it waits until `ready`
// holds (checked once a tick), then `delay` ticks more, then acts once.
struct script_step {
    std::function<bool()> ready;
    std::function<void()> act;
    u32 delay = 2;
};

// Runs the steps from replay_options::on_tick; `done` counts the steps that acted.
class test_script {
  public:
    explicit test_script(std::vector<script_step> steps) : steps_(std::move(steps)) {}
    void operator()(u32 tick) {
        if (next_ >= steps_.size()) return;
        script_step& step = steps_[next_];
        if (due_ == 0) {
            if (!step.ready()) return;
            due_ = tick + step.delay;
        }
        if (tick < due_) return;
        due_ = 0;
        ++next_;
        step.act();
    }
    std::size_t done() const { return next_; }
    std::size_t size() const { return steps_.size(); }

  private:
    std::vector<script_step> steps_;
    std::size_t next_ = 0;
    u32 due_ = 0;
};

// The events of a recording written in the test.
inline std::vector<replay_event> recording(const char* text) {
    std::vector<replay_event> events;
    std::string error;
    if (!parse_recording(text, events, error)) ADD_FAILURE() << error;
    return events;
}

inline std::function<bool()> always() {
    return [] { return true; };
}

// Whether the text stands at (column, row) in colours fg on bg, character by character.
inline bool text_at(const char* text, int column, int row, u8 fg, u8 bg) {
    for (int i = 0; text[i] != 0; ++i) {
        if (!cell_shows(column + i, row, static_cast<u8>(text[i]), fg, bg)) return false;
    }
    return true;
}

// The words of a screen area (rows first to last, columns from column, width cells), joined by
// single blanks.
inline std::string area_words(int column, int first_row, int last_row, int width) {
    std::string all;
    for (int row = first_row; row <= last_row; ++row) all += screen_text(column, row, width) + " ";
    std::istringstream in(all);
    std::string word;
    std::string out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

// The lines of a screen area with trailing blanks removed.
inline std::vector<std::string> area_lines(int column, int first_row, int last_row, int width) {
    std::vector<std::string> lines;
    for (int row = first_row; row <= last_row; ++row) {
        std::string line = screen_text(column, row, width);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The unpacked pixels (colour numbers, row by row) of a picture file of the current directory.
inline std::vector<u8> picture_pixels(const char* name) {
    static u8 unpacked[picture_bytes];
    load_picture(name, unpacked);
    std::vector<u8> pixels(320 * 200);
    for (int i = 0; i < picture_bytes; ++i) {
        pixels[static_cast<std::size_t>(2 * i)] = static_cast<u8>(unpacked[i] >> 4);
        pixels[static_cast<std::size_t>(2 * i + 1)] = static_cast<u8>(unpacked[i] & 0x0F);
    }
    return pixels;
}

// The number of pixels of the screen that differ from a picture.
inline int pixels_differing(const screen_capture& capture, const std::vector<u8>& picture) {
    int n = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (capture.at(x, y) != picture[static_cast<std::size_t>(y * 320 + x)]) ++n;
        }
    }
    return n;
}
