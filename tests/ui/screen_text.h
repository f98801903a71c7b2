// Reading printed text back from the screen page: which character each 8x8 cell shows, and in
// which colours. A cell shows character ch in colours fg on bg when every pixel whose glyph bit is
// set has colour fg and every other pixel colour bg.
#pragma once

#include <cstring>
#include <string>

#include "platform/ega.h"
#include "platform/keyboard.h"
#include "ui/menus.h"
#include "ui/text.h"

inline bool cell_shows(int column, int row, u8 ch, u8 fg, u8 bg) {
    for (int y = 0; y < 8; ++y) {
        const u8 bits = font_glyphs[ch & 0x7F][static_cast<std::size_t>(y)];
        for (int x = 0; x < 8; ++x) {
            const bool set = ((bits >> (7 - x)) & 1) != 0;
            if (page_pixel(seg_a000, column * 8 + x, row * 8 + y) != (set ? fg : bg)) return false;
        }
    }
    return true;
}

// The character (32-126) a cell shows in any two colours; '?' when it shows none of them and a
// blank cell reads as a space.
inline char cell_char(int column, int row) {
    for (int ch = 32; ch < 127; ++ch) {
        const auto& glyph = font_glyphs[static_cast<std::size_t>(ch)];
        int fg = -1;
        int bg = -1;
        bool ok = true;
        for (int y = 0; y < 8 && ok; ++y) {
            for (int x = 0; x < 8 && ok; ++x) {
                const bool set = ((glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0;
                const int colour = page_pixel(seg_a000, column * 8 + x, row * 8 + y);
                int& want = set ? fg : bg;
                if (want < 0) want = colour;
                ok = want == colour;
            }
        }
        if (ok) return static_cast<char>(ch);
    }
    return '?';
}

// n cells of a screen row read as text.
inline std::string screen_text(int column, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += cell_char(column + i, row);
    return s;
}

// Resets the window table, the selection and the screen page.
inline void reset_text_state() {
    text_windows = initial_text_windows;
    current_window = {initial_text_windows[0], -1};
    std::memset(video_planes, 0, sizeof video_planes);
}

// A fresh text screen for a test that prints and asks: the window table, the selection and the
// screen page reset, the card's default colours, the menu table as at start, no demo running and
// no quit request.
inline void reset_text_screen() {
    reset_text_state();
    for (u8 c = 0; c < 16; ++c) set_palette_register(c, palette_value_for_colour(c));
    menu_table = initial_menu_table;
    demo_mode = 0;
    quit_requested = 0;
}

// The text of the row under a menu's highlight bar (white text on black inverted by plane set 14:
// colour 1 on 14) among `lines` rows from `top`, `width` cells from `left`, trailing blanks
// removed;
// "(none)" when no row's first cell is inverted.
inline std::string highlighted_row_text(int left, int top, int width, int lines) {
    for (int row = top; row < top + lines; ++row) {
        const char c = cell_char(left, row);
        if (c == '?' || !cell_shows(left, row, static_cast<u8>(c), 1, 14)) continue;
        std::string text = screen_text(left, row, width);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    return "(none)";
}
