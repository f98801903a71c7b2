// Text output: the nine fixed text windows on the 40x25-cell screen, the word-wrapping printer with
// its in-text control codes, the direct glyph writer, window borders, a few printing conveniences,
// the byte-string helpers, and the game's random byte generator.
#pragma once

#include <array>
#include <cstddef>

#include "platform/types.h"

// Control codes inside printed texts. A byte with bit 7 set stands for its low 7 bits and is the
// last character of the text.
inline constexpr u8 code_background = 2;   // 2 b: background colour = b (signed)
inline constexpr u8 code_text_colour = 6;  // 6 f: text colour = f (signed)
inline constexpr u8 code_tab = 9;          // 9 n: cursor column = n (0 when n >= width)
inline constexpr u8 code_newline = 13;     // carriage return: line break
inline constexpr u8 code_pad = 19;         // 19 n: pad with spaces while the cursor is below n
inline constexpr u8 code_end_mark = 0x80;

// One text window, in 8x8 cells: the record layout of the window table.
struct text_window {
    s16 left;
    s16 top;
    s16 width;   // characters
    s16 height;  // lines
    s16 text_colour;
    s16 background_colour;
    s16 cursor_column;
    s16 cursor_line;
};

inline constexpr int text_window_count = 9;

// The window table, starting values.
inline constexpr std::array<text_window, text_window_count> initial_text_windows{{
    // left top width height fg bg col line
    {0, 0, 40, 25, 15, 0, 0, 0},   // 0 whole screen
    {14, 15, 25, 9, 15, 0, 0, 0},  // 1 lower right
    {1, 1, 38, 23, 15, 0, 0, 0},   // 2 large framed screen
    {1, 13, 11, 11, 15, 0, 0, 0},  // 3 lower left status panel
    {1, 1, 11, 11, 15, 0, 0, 0},   // 4 upper left panel (disk prompt)
    {10, 1, 29, 16, 15, 0, 0, 0},  // 5 upper right
    {14, 1, 25, 23, 15, 0, 0, 0},  // 6 right column, full height
    {14, 10, 25, 5, 15, 0, 0, 0},  // 7 message window
    {0, 0, 16, 25, 15, 0, 0, 0},   // 8 left strip
}};

// The window table: each window keeps its colours and cursor between selections.
extern std::array<text_window, text_window_count> text_windows;

// The selected window: its number and the working copies of its fields, which the printer uses.
// Before the first selection the number is -1 and the fields are those of window 0, so printing
// before any window was chosen stays on the screen.
struct selected_window : text_window {
    s16 number;
};
extern selected_window current_window;

// Saves the colours and cursor of the current window into the table (not before the first
// selection), loads window w and returns its cursor line. A number outside 0-8 changes nothing.
s16 select_window(s16 w);
// Fills the window with its background colour; cursor to column 0, line 0.
void clear_window();

// Prints a NUL-terminated text at the cursor with word wrap, scrolling and control codes. The byte
// after a control code is its argument, whatever its value (a NUL there does not end the text).
void print_text(const char* text);
// The same for a text of at most `size` bytes: nothing at or past text[size] is read, and a
// control code whose argument would lie there is dropped. For texts read from files.
void print_text_bytes(const u8* text, std::size_t size);
// A name or text field of `size` bytes from a file or a save: printed up to its first zero byte or
// its end. Copying the field into a buffer with a zero after it is not enough: a control code as
// its last byte would take that zero as its argument and the printer would read on past it.
void print_text_field(const u8* field, std::size_t size);
// Cursor to (column, line), text colour 15 (it stays 15), then print_text.
void print_text_at(const char* text, s16 column, s16 line);
// The number in decimal, "-" first when negative.
void print_number(s16 n);
void print_plural_s();
void print_period();
// Text colour 10.
void set_text_colour_highlight();

// Draws glyphs straight onto the screen at a cell position, outside any window: '\r' goes to the
// start column of the next row, a character past column 39 first wraps to the start column of the
// next row. Cells that fall outside the 40x25 screen are not drawn.
void draw_text_at(const char* text, s16 column, s16 row, u8 fg, u8 bg);

// Border styles: the four corner cells (top-left, top-right, bottom-left, bottom-right), then the
// cell sequences of the top, left, right and bottom edges, each ended by 255 and repeated along
// its edge. Cell numbers index border_cells.
inline constexpr int border_style_count = 5;
inline constexpr u8 border_styles[border_style_count][12] = {
    {0, 1, 6, 7, 4, 255, 5, 255, 5, 255, 4, 255}, {0, 1, 6, 7, 4, 255, 5, 255, 5, 255, 4, 255},
    {0, 1, 6, 7, 4, 255, 5, 255, 5, 255, 4, 255}, {2, 3, 6, 7, 4, 255, 5, 255, 5, 255, 4, 255},
    {0, 1, 2, 3, 4, 255, 5, 255, 5, 255, 4, 255},
};
// Draws the border cells one cell outside the current window on every side.
void draw_window_border(s16 style);
// Window 7, cleared, with border style 0.
void open_message_window();

// The insert-disk prompt in window 4 for the given disk: "Put the Gearfall Game Disk in the drive
// and press a key." (or "Disk 2"), in colour 12. Waits for a key pressed after the prompt
// appeared, clears the window, selects the window that was current again and returns the key.
s16 show_insert_disk_prompt(u8 disk);
// Lets the layers below reach the text windows: the platform's disk prompt and the asset layer's
// work-memory messages. Called once at start-up, before anything is loaded.
void install_text_hooks();

// NUL-terminated byte strings; callers provide the room.
void text_copy(char* destination, const char* source);
void text_append(char* destination, const char* source);
u16 text_length(const char* text);

// The random generator: three state bytes A, B and C, starting at 4, 3 and 2.
struct random_generator_state {
    u8 a;
    u8 b;
    u8 c;
};
extern random_generator_state random_state;
// The next value 0-255.
u8 random_byte();

// The 8x8 font: 128 glyphs of 8 rows, most significant bit leftmost. Characters are drawn with
// their code & 0x7F.
extern const std::array<std::array<u8, 8>, 128> font_glyphs;
