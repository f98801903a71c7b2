// Helpers for tests that run the start-up on the harness: a private asset directory, picture files
// written with the game's own encoder, actions at given ticks of virtual time, and text read back
// from a screen capture.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/cmp_encode.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "support/harness.h"
#include "ui/text.h"

// An empty directory of its own that the test runs in, as the game runs in its asset directory.
class asset_directory {
  public:
    explicit asset_directory(const std::string& tag) {
        previous_ = std::filesystem::current_path();
        path_ = std::filesystem::temp_directory_path() /
                ("ironvale_" + tag + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~asset_directory() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    asset_directory(const asset_directory&) = delete;
    asset_directory& operator=(const asset_directory&) = delete;

  private:
    std::filesystem::path previous_, path_;
};

inline void write_bytes(const std::string& name, const std::vector<u8>& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A picture whose pixel (x, y) has the colour f(x, y), written as a picture file.
inline void write_picture(const std::string& name, const std::function<u8(int, int)>& f,
                          u8 order = cmp_order_rows) {
    std::vector<u8> colours(320 * 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) colours[static_cast<size_t>(y * 320 + x)] = f(x, y);
    }
    const std::vector<u8> picture = pack_pixels(colours.data());
    write_bytes(name, encode_cmp_file(picture.data(), order));
}

// The four plane bytes (plane 0 first) of the 8 pixels from (8 x col, y) under f.
inline std::vector<u8> plane_bytes(const std::function<u8(int, int)>& f, int col, int y) {
    std::vector<u8> bytes(4, 0);
    for (int k = 0; k < 8; ++k) {
        const u8 c = f(col * 8 + k, y);
        for (int j = 0; j < 4; ++j) {
            if (((c >> j) & 1) != 0) bytes[static_cast<size_t>(j)] |= static_cast<u8>(0x80 >> k);
        }
    }
    return bytes;
}

// Actions run when virtual time reaches their tick (counted from the call to start); they replace
// the harness's own event schedule for the test.
struct timed_action {
    u32 tick;
    std::function<void()> action;
};

namespace timed_actions_detail {
inline std::vector<timed_action> pending;
inline u64 start_ns = 0;
inline void run_due(u64 now_ns) {
    while (!pending.empty() && now_ns >= start_ns + pending.front().tick * frame_period_ns) {
        const timed_action due = pending.front();
        pending.erase(pending.begin());
        due.action();
    }
}
}  // namespace timed_actions_detail

// Actions must be given in order of their ticks.
inline void start_timed_actions(std::vector<timed_action> actions) {
    timed_actions_detail::pending = std::move(actions);
    timed_actions_detail::start_ns = clock_now_ns();
    clock_set_advance_hook(timed_actions_detail::run_due);
}

inline void stop_timed_actions() {
    timed_actions_detail::pending.clear();
    clock_set_advance_hook(nullptr);
}

// The character (32-126) that the 8x8 cell (col, row) of a capture shows in colour fg on bg, '?'
// when it shows none in those colours.
inline char capture_char(const screen_capture& capture, int col, int row, u8 fg, u8 bg) {
    for (int ch = 32; ch < 127; ++ch) {
        bool match = true;
        for (int y = 0; y < 8 && match; ++y) {
            const u8 bits = font_glyphs[static_cast<size_t>(ch)][static_cast<size_t>(y)];
            for (int x = 0; x < 8 && match; ++x) {
                const bool set = ((bits >> (7 - x)) & 1) != 0;
                match = capture.at(col * 8 + x, row * 8 + y) == (set ? fg : bg);
            }
        }
        if (match) return static_cast<char>(ch);
    }
    return '?';
}

// n cells of a row, trailing blanks removed.
inline std::string capture_line(const screen_capture& capture, int col, int row, int n, u8 fg,
                                u8 bg) {
    std::string text;
    for (int i = 0; i < n; ++i) text += capture_char(capture, col + i, row, fg, bg);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The lines of window 4 (columns 1-11, rows 1-11) in colour 12 on 0, as the disk prompt prints.
inline std::vector<std::string> disk_prompt_lines(const screen_capture& capture) {
    std::vector<std::string> lines;
    for (int line = 0; line < 11; ++line)
        lines.push_back(capture_line(capture, 1, 1 + line, 11, 12, 0));
    return lines;
}

inline const std::vector<std::string> game_disk_prompt = {
    "", "Put the", "Gearfall", "Game Disk", "in the", "drive and", "press a", "key.", "", "", ""};
inline const std::vector<std::string> disk_2_prompt = {
    "", "Put the", "Gearfall", "Disk 2 in", "the drive", "and press a", "key.", "", "", "", ""};
