#include "ui/text.h"

#include <cstring>

#include "assets/cells.h"
#include "assets/cmp.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"

std::array<text_window, text_window_count> text_windows = initial_text_windows;
// Number -1 means that no window has been selected yet, so the first select_window has nothing to
// write back.
selected_window current_window = {initial_text_windows[0], -1};
random_generator_state random_state = {4, 3, 2};

namespace {
constexpr int screen_columns = 40;
constexpr int screen_rows = 25;

// The printer's line and word buffers. A line can only outgrow the screen through pad codes; what
// does not fit in the buffer is dropped.
constexpr std::size_t text_buffer_capacity = 1024;

// The characters are not zero-terminated; only the first `length` of them are valid, so they are
// drawn as a counted run.
struct text_buffer {
    char chars[text_buffer_capacity];
    std::size_t length = 0;

    void add(char c) {
        if (length < text_buffer_capacity) chars[length++] = c;
    }
    void append(const text_buffer& other) {
        for (std::size_t i = 0; i < other.length; ++i) add(other.chars[i]);
    }
    void assign(const text_buffer& other) {
        length = 0;
        append(other);
    }
    void clear() { length = 0; }
    int size() const { return static_cast<int>(length); }
};

s16 to_s16(int value) {
    return static_cast<s16>(value);  // 16-bit wrap-around, as the game's cursor arithmetic
}

// Draws characters as draw_text_at does, for a counted run of characters.
void draw_characters(const char* chars, std::size_t count, int column, int row, u8 fg, u8 bg) {
    int c = column;
    int r = row;
    for (std::size_t i = 0; i < count; ++i) {
        const auto ch = static_cast<u8>(chars[i]);
        if (ch == '\r') {
            c = column;
            ++r;
            continue;
        }
        // Both a carriage return and the screen's right edge continue below the starting column,
        // not at column 0.
        if (c > screen_columns - 1) {
            c = column;
            ++r;
        }
        // Mended [screen-cells-only]: cells off the screen would land in the pages below it; they
        // are not drawn.
        if (c >= 0 && c < screen_columns && r >= 0 && r < screen_rows) {
            // One text row is 8 scan lines of 40 bytes, hence 320: row 2, column 5 is offset 645.
            // The mask keeps the index within 128 glyphs.
            draw_glyph(font_glyphs[ch & 0x7F].data(), static_cast<u16>(r * 320 + c), fg, bg);
        }
        ++c;
    }
}

// Moves the window's text up one line and blanks its bottom line.
void scroll_window_up() {
    const selected_window& w = current_window;
    if (w.width <= 0 || w.height <= 0) return;
    if (w.height > 1) {
        // Source offset 320 is one text row further down than the destination. A window 10 lines
        // high copies 72 scan lines, which leaves its last 8 to be blanked.
        copy_page_rect(seg_a000, 320, seg_a000, 0, static_cast<u16>(w.left),
                       static_cast<u16>(w.top * 8), static_cast<u16>(w.width),
                       static_cast<u16>(w.height * 8 - 8));
    }
    const int bottom = (w.top + w.height) * 8;
    fill_rect(to_s16(w.left * 8), to_s16(bottom - 8), to_s16((w.left + w.width) * 8 - 8),
              to_s16(bottom - 1), 0);
}

// Draws a buffer at the cursor (scrolling first when the cursor is one line below the window),
// moves the cursor on and empties the buffer.
void put_out(text_buffer& buffer, bool line_break) {
    selected_window& w = current_window;
    const auto fg = static_cast<u8>(w.text_colour);
    const auto bg = static_cast<u8>(w.background_colour);
    // Taken before the buffer is padded with spaces below, so that the cursor moves only past the
    // real characters.
    const int printed = buffer.size();
    if (w.cursor_line < w.height) {
        draw_characters(buffer.chars, buffer.length, w.left + w.cursor_column,
                        w.top + w.cursor_line, fg, bg);
    } else {
        // Scrolling waits until something is put out below the window, so a line break on the last
        // line leaves the text in place. An empty buffer scrolls too. The padding then covers the
        // whole new line in the background colour.
        scroll_window_up();
        while (buffer.size() < w.width && buffer.length < text_buffer_capacity) buffer.add(' ');
        draw_characters(buffer.chars, buffer.length, w.left, w.top + w.height - 1, fg, bg);
        w.cursor_line = to_s16(w.height - 1);
    }
    if (line_break) {
        w.cursor_line = to_s16(w.cursor_line + 1);
        w.cursor_column = 0;
    } else {
        w.cursor_column = to_s16(w.cursor_column + printed);
        // Filling the last column moves to the next line at once: at width 25, five characters
        // from column 20 end at column 0 below.
        if (w.cursor_column >= w.width) {
            w.cursor_line = to_s16(w.cursor_line + 1);
            w.cursor_column = 0;
        }
    }
    buffer.clear();
}

void print_counted(const u8* text, std::size_t size) {
    selected_window& w = current_window;
    text_buffer line;
    text_buffer word;
    // The window column at which the pending word would start.
    auto next_column = [&] { return w.cursor_column + line.size(); };
    // The pending word joins the line when it fits; otherwise the line goes out with a break and
    // the word starts the next one.
    auto place_pending_word = [&] {
        // With width 25 and next column 20, a word of 5 still fits, while a word of 6 starts the
        // next line.
        if (next_column() + word.size() > w.width) {
            put_out(line, true);
            line.assign(word);
        } else {
            line.append(word);
        }
        word.clear();
    };

    bool skip_spaces = false;
    bool last = false;
    std::size_t i = 0;
    while (!last && i < size) {
        u8 byte = text[i++];
        if (byte == 0) break;
        if ((byte & code_end_mark) != 0) {
            // The end mark: this is the text's last character.
            last = true;
            byte = static_cast<u8>(byte & 0x7F);
            // A marked zero ends the text without printing anything.
            if (byte == 0) break;
        }
        if (skip_spaces) {
            if (byte == ' ') continue;
            skip_spaces = false;
        }
        switch (byte) {
            case ' ':
                if (next_column() + word.size() <= w.width) {
                    // No space after a word that ends at the right edge, and none at the very
                    // start of a line.
                    const bool at_edge = next_column() + word.size() == w.width;
                    const bool empty_at_start = word.length == 0 && next_column() == 0;
                    if (!at_edge && !empty_at_start) word.add(' ');
                    line.append(word);
                    word.clear();
                } else {
                    // The word moves to the next line whole, together with its space. Words are
                    // cut before they reach the window's width, so both fit there. Further spaces
                    // are then skipped up to the next other byte.
                    word.add(' ');
                    put_out(line, true);
                    line.assign(word);
                    word.clear();
                    skip_spaces = true;
                }
                break;
            case code_newline:
                // The pending word may itself break the line first, if it does not fit; the
                // newline's own break follows.
                place_pending_word();
                put_out(line, true);
                break;
            case code_background:
            case code_text_colour:
            case code_tab: {
                // The argument is the next byte, whatever its value. A control code marked as the
                // last character still takes its argument. Without one the code is dropped.
                if (i >= size) {
                    // Ends the loop only; text still pending is put out after it.
                    last = true;
                    break;
                }
                const u8 argument = text[i++];
                place_pending_word();
                // A buffer is drawn in one pair of colours from one position, so what was gathered
                // so far must go out before the colours or the column change.
                put_out(line, false);
                if (byte == code_background) {
                    w.background_colour = static_cast<s8>(argument);
                } else if (byte == code_text_colour) {
                    w.text_colour = static_cast<s8>(argument);
                } else {
                    // Counted from the window's left edge; at width 25, column 24 is kept and 25
                    // becomes 0. The cells passed over are not drawn.
                    w.cursor_column = argument >= w.width ? s16{0} : static_cast<s16>(argument);
                }
                break;
            }
            case code_pad: {
                if (i >= size) {
                    last = true;
                    break;
                }
                const u8 column = text[i++];
                // Measured from the cursor as the last put_out left it, not counting pending
                // characters: cursor 4 and column 10 add six spaces. They join the line without a
                // width check.
                if (w.cursor_column < column) {
                    for (int k = w.cursor_column; k < column; ++k) word.add(' ');
                    line.append(word);
                    word.clear();
                }
                break;
            }
            default:
                // At width 25 the 25th character of an unbroken word comes here: the pending line
                // goes out first, then the 25 characters with a break of their own.
                if (word.size() >= w.width - 1) {
                    // A word as wide as the window: cut it at the right edge.
                    if (line.length != 0) put_out(line, true);
                    word.add(static_cast<char>(byte));
                    line.append(word);
                    word.clear();
                    put_out(line, true);
                } else {
                    word.add(static_cast<char>(byte));
                }
                break;
        }
    }
    // The last word has no space after it and is still pending. The check matters for empty text,
    // since an empty put_out could scroll the window.
    if (word.length != 0 || line.length != 0) {
        place_pending_word();
        put_out(line, false);
    }
}

void draw_border_cell(u8 cell, int column, int row) {
    // Also drops the 255 that stands for an edge without cells.
    if (cell >= 8) return;
    if (column < 0 || column >= screen_columns || row < 0 || row >= screen_rows) return;
    draw_cell(border_cells[cell], static_cast<u16>(column), static_cast<u16>(row));
}
}  // namespace

s16 select_window(s16 w) {
    // Mended [window-number-bounds]: a number outside the nine windows (from a damaged script)
    // selects nothing.
    if (w < 0 || w >= text_window_count) return current_window.cursor_line;
    if (current_window.number >= 0) {
        // Only colours and cursor are written back; changes to the position or size of
        // current_window are lost. Selecting the same window again keeps its cursor, because
        // saving comes before loading.
        text_window& saved = text_windows[static_cast<std::size_t>(current_window.number)];
        saved.text_colour = current_window.text_colour;
        saved.background_colour = current_window.background_colour;
        saved.cursor_column = current_window.cursor_column;
        saved.cursor_line = current_window.cursor_line;
    }
    static_cast<text_window&>(current_window) = text_windows[static_cast<std::size_t>(w)];
    current_window.number = w;
    return current_window.cursor_line;
}

void clear_window() {
    selected_window& w = current_window;
    // The corners are inclusive pixels: left 1 and width 38 give x from 8 to 311. The border lies
    // outside and stays.
    fill_rect(to_s16(w.left * 8), to_s16(w.top * 8), to_s16((w.left + w.width) * 8 - 1),
              to_s16((w.top + w.height) * 8 - 1), static_cast<u8>(w.background_colour));
    w.cursor_column = 0;
    w.cursor_line = 0;
}

void print_text(const char* text) {
    // The size is the largest size_t, so only a zero or the end mark stops the printer. A zero
    // that follows a control code is its argument, so a code without one must not stand last.
    print_counted(reinterpret_cast<const u8*>(text), static_cast<std::size_t>(-1));
}

void print_text_bytes(const u8* text, std::size_t size) {
    print_counted(text, size);
}

void print_text_field(const u8* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    print_counted(field, n);
}

void print_text_at(const char* text, s16 column, s16 line) {
    current_window.cursor_column = column;
    current_window.cursor_line = line;
    // Colour 15 and the cursor position stay in effect after the call.
    current_window.text_colour = 15;
    print_text(text);
}

void print_number(s16 n) {
    char digits[8];
    // An int, so that negating -32768 cannot overflow. Its six characters and the terminator fit
    // in `digits`, which is filled from the end; the do loop prints 0 as one digit.
    int value = n;
    const bool negative = value < 0;
    if (negative) value = -value;
    int at = 7;
    digits[at] = '\0';
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (negative) digits[--at] = '-';
    print_text(digits + at);
}

void print_plural_s() {
    print_text("s");
}

void print_period() {
    print_text(".");
}

void set_text_colour_highlight() {
    current_window.text_colour = 10;
}

void draw_text_at(const char* text, s16 column, s16 row, u8 fg, u8 bg) {
    draw_characters(text, std::strlen(text), column, row, fg, bg);
}

void draw_window_border(s16 style) {
    // Mended [border-style-bounds]: a style outside the table (from a damaged script) draws no
    // border.
    if (style < 0 || style >= border_style_count) return;
    const u8* s = border_styles[style];
    const int left = current_window.left;
    const int top = current_window.top;
    const int width = current_window.width;
    const int height = current_window.height;
    // Border cells lie one cell outside the window; those that fall off the screen are skipped.
    draw_border_cell(s[0], left - 1, top - 1);
    draw_border_cell(s[1], left + width, top - 1);
    draw_border_cell(s[2], left - 1, top + height);
    draw_border_cell(s[3], left + width, top + height);

    // The four edge sequences follow the corners, each ended by 255.
    const u8* sequence[4];
    int sequence_length[4];
    int at = 4;
    for (int e = 0; e < 4; ++e) {
        sequence[e] = s + at;
        sequence_length[e] = 0;
        while (s[at] != 255) {
            ++at;
            ++sequence_length[e];
        }
        ++at;
    }
    auto cell = [&](int e, int i) {
        // A sequence repeats along its edge: with three cells, position 4 uses cell 1. The edges
        // come in the order top, left, right, bottom.
        return sequence_length[e] == 0 ? u8{255} : sequence[e][i % sequence_length[e]];
    };
    for (int i = 0; i < width; ++i) draw_border_cell(cell(0, i), left + i, top - 1);
    for (int i = 0; i < height; ++i) draw_border_cell(cell(1, i), left - 1, top + i);
    for (int i = 0; i < height; ++i) draw_border_cell(cell(2, i), left + width, top + i);
    for (int i = 0; i < width; ++i) draw_border_cell(cell(3, i), left + i, top + height);
}

void open_message_window() {
    select_window(7);
    clear_window();
    draw_window_border(0);
}

s16 show_insert_disk_prompt(u8 disk) {
    const auto previous_window = current_window.number;
    select_window(4);
    clear_window();
    current_window.text_colour = 12;
    print_text("\rPut the Gearfall ");
    print_text(disk == 1 ? "Game Disk" : "Disk 2");
    print_text(" in ");
    print_text("the drive");
    print_text(" and press a key.\x06\x0F");
    flush_keyboard();
    const s16 key = read_key();
    clear_window();
    // If no window was selected before, the number is -1 and this does nothing, so window 4 stays
    // current.
    select_window(previous_window);
    return key;
}

void install_text_hooks() {
    insert_disk_prompt_hook = show_insert_disk_prompt;
    alloc_message_hook = draw_text_at;
}

void text_copy(char* destination, const char* source) {
    // The destination needs room for the source and its terminating zero, and the two must not
    // overlap.
    std::strcpy(destination, source);
}

void text_append(char* destination, const char* source) {
    std::strcat(destination, source);
}

u16 text_length(const char* text) {
    return static_cast<u16>(std::strlen(text));
}

u8 random_byte() {
    random_generator_state& s = random_state;
    // The constant 1 lets an all-zero state move on, as its feedback is then 1.
    const int feedback = 1 ^ ((s.b >> 7) & 1) ^ ((s.a >> 2) & 1) ^ (s.a & 1);
    const auto b = static_cast<u8>((s.b << 1) | (s.c >> 7));
    const auto c = static_cast<u8>((s.c << 1) | ((s.a >> 1) & 1));
    const auto a = static_cast<u8>((s.a >> 1) | (feedback << 7));
    // Assigned together at the end, since each new byte takes a bit from the old state of another.
    // From {4, 3, 2} the feedback is 0, the state becomes {2, 6, 4} and the result is 2 ^ 6 = 4.
    s = {a, b, c};
    return static_cast<u8>(a ^ b);
}
