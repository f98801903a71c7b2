// Questions to the player: Yes/No choices printed after a question, vertical menus whose items the
// caller has printed into the current window and over which a highlight bar moves, "press a key"
// pauses, and the folding of every way of typing a direction into the cursor key codes.
#pragma once

#include <array>

#include "platform/types.h"

// One menu's geometry and memory, in the current window's cells.
struct menu_record {
    s16 unused_0;
    s16 first_line;  // line of the first item, counted from the window's top
    s16 bar_width;   // cells
    s16 item_count;
    s16 selection;  // the item chosen last time; the menu opens on it
    s16 unused_5;
    s16 plane_set;  // planes inverted by the highlight: 14 turns black into yellow, white into blue
    s16 unused_7;
};

inline constexpr int menu_count = 41;

// The menu table, starting values.
inline constexpr std::array<menu_record, menu_count> initial_menu_table{{
    // first line, width, items
    {1, 2, 38, 20, 0, 15, 14, 0},  // 0
    {0, 0, 25, 8, 0, 15, 14, 0},   // 1
    {0, 0, 0, 0, 0, 0, 0, 0},      // 2
    {0, 0, 11, 11, 0, 15, 14, 0},  // 3
    {0, 1, 25, 5, 0, 15, 14, 0},   // 4
    {0, 1, 10, 1, 0, 15, 14, 0},   // 5
    {0, 2, 25, 2, 0, 15, 14, 0},   // 6
    {0, 1, 25, 3, 0, 15, 14, 0},   // 7
    {0, 7, 25, 5, 0, 15, 14, 0},   // 8
    {0, 4, 25, 4, 0, 15, 14, 0},   // 9
    {0, 19, 25, 3, 0, 15, 14, 0},  // 10
    {0, 16, 25, 3, 0, 15, 14, 0},  // 11
    {0, 10, 25, 4, 0, 15, 14, 0},  // 12
    {0, 9, 25, 6, 0, 15, 14, 0},   // 13
    {0, 9, 25, 5, 0, 15, 14, 0},   // 14
    {0, 5, 25, 4, 0, 15, 14, 0},   // 15
    {0, 11, 25, 7, 0, 15, 14, 0},  // 16
    {0, 10, 25, 4, 0, 15, 14, 0},  // 17
    {0, 9, 25, 3, 0, 15, 14, 0},   // 18
    {0, 6, 25, 3, 0, 15, 14, 0},   // 19
    {0, 1, 25, 3, 0, 15, 14, 0},   // 20
    {0, 5, 25, 6, 0, 15, 14, 0},   // 21
    {0, 6, 25, 2, 0, 15, 14, 0},   // 22
    {0, 1, 25, 7, 0, 15, 14, 0},   // 23
    {0, 8, 25, 2, 0, 15, 14, 0},   // 24
    {0, 14, 25, 5, 0, 15, 14, 0},  // 25
    {0, 11, 25, 8, 0, 15, 14, 0},  // 26
    {0, 14, 25, 6, 0, 15, 14, 0},  // 27
    {0, 14, 25, 7, 0, 15, 14, 0},  // 28
    {0, 14, 25, 2, 0, 15, 14, 0},  // 29
    {0, 10, 25, 3, 0, 15, 14, 0},  // 30
    {0, 8, 25, 2, 0, 15, 14, 0},   // 31
    {0, 14, 25, 3, 0, 15, 14, 0},  // 32
    {0, 0, 25, 6, 0, 15, 14, 0},   // 33
    {0, 0, 25, 6, 0, 15, 14, 0},   // 34
    {0, 7, 25, 2, 0, 15, 14, 0},   // 35
    {0, 13, 25, 2, 0, 15, 14, 0},  // 36
    {0, 4, 16, 20, 0, 15, 14, 0},  // 37
    {0, 1, 25, 3, 0, 15, 14, 0},   // 38
    {0, 0, 25, 8, 0, 15, 14, 0},   // 39
    {0, 1, 11, 7, 0, 15, 14, 0},   // 40
}};

// The menu table: each menu remembers its last chosen item for the whole run.
extern std::array<menu_record, menu_count> menu_table;

// The two Yes/No lines, with the print control codes: Yes chosen, then No chosen. Each starts with
// a carriage return, so the choice is printed at the start of the next line.
inline constexpr char yes_chosen_text[] = {'\r', 6,  0, 2, 14,  'Y', 'e', 's',
                                           6,    15, 2, 0, ' ', 'N', 'o', 0};
inline constexpr char no_chosen_text[] = {'\r', 2,  0,   'Y', 'e', 's', ' ', 6, 0,
                                          2,    14, 'N', 'o', 6,   15,  2,   0, 0};
inline constexpr const char* yes_no_texts[2] = {yes_chosen_text, no_chosen_text};

// Prints the choice after the question and lets the player choose; 1 for Yes, 0 for No. A
// non-zero default starts on Yes.
s16 ask_yes_no(s16 default_yes);
// Moves a highlight bar over the items of menu m (0-40) and returns the chosen item, 0 to count-1.
s16 run_menu(s16 m);
// Folds digits, letters and symbols typed for a direction into the cursor key codes; any other key
// is returned unchanged.
s16 normalize_direction_key(s16 key);
// Inverts the planes of a bar of cells (rows outside the screen are not touched).
void toggle_highlight_bar(s16 column, s16 row, s16 width, s16 plane_set);
// Prints "\rPress a key." and returns the key.
s16 press_a_key();
// Prints the text, then waits 50 ticks and flushes the keyboard.
void print_and_pause(const char* text);
void print_cannot_afford();
