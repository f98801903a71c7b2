/*
 * Exercises the text layer by printing into the screen page and reading the pixels back as
 * characters and colours. Most printing tests borrow one window slot, print text with embedded
 * control codes, then check the cells drawn and the cursor and colours held in the current
 * selection. That selection is a working copy: its changes reach the window table when another
 * window is selected. Further tests cover window borders, the string helpers, the pseudo-random
 * generator and the font that the reading helpers themselves depend on.
 */
#include "ui/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/cells.h"
#include "platform/ega.h"
#include "screen_text.h"

namespace {
class TextTest : public ::testing::Test {
  protected:
    // Runs before each test, so no window, cursor or pixel carries over. It does not touch
    // border_cells or random_state; tests that depend on those set them first.
    void SetUp() override { reset_text_state(); }
};

// A window of the given geometry made current (window 5's slot is borrowed).
void use_window(s16 left, s16 top, s16 width, s16 height) {
    text_windows[5] = {left, top, width, height, 15, 0, 0, 0};
    select_window(5);
}

// Every pixel of the cell has the colour.
bool cell_is_solid(int column, int row, u8 colour) {
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (page_pixel(seg_a000, column * 8 + x, row * 8 + y) != colour) return false;
        }
    }
    return true;
}

void paint_cell(int column, int row, u8 colour) {
    // The far corner is inclusive, hence the + 7: column 4 covers x 32 to 39.
    fill_rect(static_cast<s16>(column * 8), static_cast<s16>(row * 8),
              static_cast<s16>(column * 8 + 7), static_cast<s16>(row * 8 + 7), colour);
}

TEST_F(TextTest, WindowTableStartsAsDescribed) {
    // One row per window number, as left, top, width, height in character cells. Other tests rely
    // on these numbers, mainly window 7 (columns 14-38, rows 10-14).
    const int geometry[9][4] = {{0, 0, 40, 25},  {14, 15, 25, 9}, {1, 1, 38, 23},
                                {1, 13, 11, 11}, {1, 1, 11, 11},  {10, 1, 29, 16},
                                {14, 1, 25, 23}, {14, 10, 25, 5}, {0, 0, 16, 25}};
    for (int w = 0; w < 9; ++w) {
        const text_window& t = text_windows[static_cast<std::size_t>(w)];
        EXPECT_EQ(t.left, geometry[w][0]) << w;
        EXPECT_EQ(t.top, geometry[w][1]) << w;
        EXPECT_EQ(t.width, geometry[w][2]) << w;
        EXPECT_EQ(t.height, geometry[w][3]) << w;
        EXPECT_EQ(t.text_colour, 15);
        EXPECT_EQ(t.background_colour, 0);
        EXPECT_EQ(t.cursor_column, 0);
        EXPECT_EQ(t.cursor_line, 0);
    }
    // Checked at compile time, so a change in the entry's size stops the build instead of failing
    // a test.
    static_assert(sizeof(text_window) == 16);
}

TEST_F(TextTest, WordWrapInAnElevenCharacterWindow) {
    use_window(2, 3, 11, 5);
    print_text("A bird in the hand is worth two");
    // A word that does not fit starts the next line; a word that ends at the right edge gets no
    // space after it; no line begins with a space.
    EXPECT_EQ(screen_text(2, 3, 11), "A bird in  ");
    EXPECT_EQ(screen_text(2, 4, 11), "the hand is");
    EXPECT_EQ(screen_text(2, 5, 11), "worth two  ");
    EXPECT_EQ(current_window.cursor_line, 2);
    EXPECT_EQ(current_window.cursor_column, 9);
    // Nothing is drawn outside the window.
    EXPECT_EQ(screen_text(0, 3, 2), "  ");
    EXPECT_EQ(screen_text(13, 4, 3), "   ");
    EXPECT_TRUE(cell_shows(2, 3, 'A', 15, 0));
}

TEST_F(TextTest, SpacesAtTheStartOfALineAreDropped) {
    use_window(0, 0, 10, 4);
    // The two leading spaces vanish, but the three inside the line stay. After "abc   de " the
    // cursor is at column 9 of 10, so the five letters of "fghij" move down.
    print_text("  abc   de fghij kl");
    EXPECT_EQ(screen_text(0, 0, 10), "abc   de  ");
    EXPECT_EQ(screen_text(0, 1, 10), "fghij kl  ");
}

TEST_F(TextTest, SpacesAfterAWrappedWordAreSkipped) {
    use_window(0, 0, 8, 4);
    // "abcde " leaves 2 of 8 columns, so "fghij" wraps. Five spaces follow it in the text but one
    // is shown, unlike the run of three kept on a first line in the test above.
    print_text("abcde fghij     k");
    EXPECT_EQ(screen_text(0, 0, 8), "abcde   ");
    EXPECT_EQ(screen_text(0, 1, 8), "fghij k ");
}

TEST_F(TextTest, AWordLongerThanTheWindowIsCut) {
    use_window(3, 2, 11, 5);
    // The first word has 20 letters: 11 fill the first line and 9 go on the second. With its space
    // that makes 10, and "is" does not fit in the one column left.
    print_text("Supercalifragilistic is long");
    EXPECT_EQ(screen_text(3, 2, 11), "Supercalifr");
    EXPECT_EQ(screen_text(3, 3, 11), "agilistic  ");
    EXPECT_EQ(screen_text(3, 4, 11), "is long    ");
    // After a line of its own, the cut word's line ends with a break.
    use_window(0, 10, 5, 3);
    // A word too long for any line still starts on a new one when the current line is in use: "ab
    // " leaves 2 columns, so the 8 letters begin below and are cut after 5.
    print_text("ab abcdefgh");
    EXPECT_EQ(screen_text(0, 10, 5), "ab   ");
    EXPECT_EQ(screen_text(0, 11, 5), "abcde");
    EXPECT_EQ(screen_text(0, 12, 5), "fgh  ");
}

TEST_F(TextTest, TwoLineWindowScrollsAwayTheFirstLine) {
    use_window(4, 6, 10, 2);
    print_text("one\rtwo\rthree");
    EXPECT_EQ(screen_text(4, 6, 10), "two       ");
    EXPECT_EQ(screen_text(4, 7, 10), "three     ");
    EXPECT_EQ(current_window.cursor_line, 1);
    EXPECT_EQ(current_window.cursor_column, 5);
}

TEST_F(TextTest, CarriageReturnOnTheLastLineScrollsOnTheNextText) {
    use_window(5, 4, 6, 3);
    // Marks around the window must survive the scroll.
    paint_cell(4, 5, 9);
    paint_cell(11, 5, 9);
    paint_cell(5, 3, 9);
    paint_cell(5, 7, 9);
    print_text("a\rb\rc\r");
    EXPECT_EQ(current_window.cursor_line, 3);  // one below the window, not yet scrolled
    EXPECT_EQ(screen_text(5, 4, 6), "a     ");
    print_text("d");
    EXPECT_EQ(screen_text(5, 4, 6), "b     ");
    EXPECT_EQ(screen_text(5, 5, 6), "c     ");
    EXPECT_EQ(screen_text(5, 6, 6), "d     ");
    EXPECT_EQ(current_window.cursor_line, 2);
    EXPECT_EQ(current_window.cursor_column, 1);
    EXPECT_TRUE(cell_is_solid(4, 5, 9));
    EXPECT_TRUE(cell_is_solid(11, 5, 9));
    EXPECT_TRUE(cell_is_solid(5, 3, 9));
    EXPECT_TRUE(cell_is_solid(5, 7, 9));
}

TEST_F(TextTest, ScrolledLineIsPaddedInTheCurrentColours) {
    use_window(0, 0, 4, 1);
    print_text("ab\r");
    // The return has already put the cursor below the one-line window, but the scroll is still
    // pending. Changing the background in between shows that the new row takes the colour in force
    // when it scrolls, not the one "ab" was printed in.
    current_window.background_colour = 4;
    print_text("c");
    EXPECT_TRUE(cell_shows(0, 0, 'c', 15, 4));
    for (int c = 1; c < 4; ++c) EXPECT_TRUE(cell_is_solid(c, 0, 4)) << c;
    EXPECT_TRUE(cell_is_solid(4, 0, 0));
}

TEST_F(TextTest, ColourCodesStayInForce) {
    use_window(0, 0, 20, 3);
    // Code 6 takes the next byte as the text colour. The literal is split because a hex escape
    // swallows every hex digit after it: joined, "\x0c" and "cd" would read as one escape. Other
    // literals below are split for the same reason.
    print_text(
        "ab\x06\x0c"
        "cd");
    EXPECT_TRUE(cell_shows(0, 0, 'a', 15, 0));
    EXPECT_TRUE(cell_shows(1, 0, 'b', 15, 0));
    EXPECT_TRUE(cell_shows(2, 0, 'c', 12, 0));
    EXPECT_TRUE(cell_shows(3, 0, 'd', 12, 0));
    EXPECT_EQ(current_window.text_colour, 12);
    print_text("e");
    EXPECT_TRUE(cell_shows(4, 0, 'e', 12, 0));
    // Kept in the table across selections.
    select_window(1);
    select_window(5);
    EXPECT_EQ(current_window.text_colour, 12);
    EXPECT_EQ(current_window.cursor_column, 5);
}

TEST_F(TextTest, BackgroundCodePaintsBehindAWord) {
    use_window(0, 0, 20, 3);
    // An array, since the text holds a zero in its middle. Here print_text takes the zero after
    // code 2 as the background colour, not as the end, so " y" is still printed; the last zero
    // ends the text. print_text_field treats such a zero differently.
    const char text[] = {'x', ' ', 2, 14, 'w', 'o', 'r', 'd', 2, 0, ' ', 'y', 0};
    print_text(text);
    EXPECT_TRUE(cell_shows(0, 0, 'x', 15, 0));
    EXPECT_TRUE(cell_is_solid(1, 0, 0));
    EXPECT_TRUE(cell_shows(2, 0, 'w', 15, 14));
    EXPECT_TRUE(cell_shows(5, 0, 'd', 15, 14));
    EXPECT_TRUE(cell_is_solid(6, 0, 0));
    EXPECT_TRUE(cell_shows(7, 0, 'y', 15, 0));
    EXPECT_EQ(current_window.background_colour, 0);
}

TEST_F(TextTest, ColourArgumentsAreSigned) {
    use_window(0, 0, 20, 3);
    // The byte 0xFF is stored as -1, not 255, and the low four bits of -1 are 15.
    print_text(
        "\x06\xff"
        "a");
    EXPECT_EQ(current_window.text_colour, -1);
    EXPECT_TRUE(cell_shows(0, 0, 'a', 15, 0));  // drawn with the low four bits
}

TEST_F(TextTest, TabMovesTheCursorOrToColumnZero) {
    use_window(14, 1, 25, 5);
    // Code 9 moves to a column counted from the window's left edge: 0x14 is 20, and 14 + 20 gives
    // screen column 34. Nothing is drawn on the way.
    print_text(
        "ab\x09\x14"
        "cd");
    EXPECT_EQ(screen_text(14, 1, 2), "ab");
    EXPECT_EQ(screen_text(34, 1, 2), "cd");
    // 0x1E is 30, beyond the width of 25, so the cursor returns to column 0 of the same line and
    // 'x' replaces the '1'.
    print_text(
        "\r12345\x09\x1e"
        "x");
    EXPECT_EQ(screen_text(14, 2, 6), "x2345 ");
    print_text(
        "\x09\x19"
        "y");  // 25 is the width: column 0 too
    EXPECT_EQ(screen_text(14, 2, 2), "y2");
}

TEST_F(TextTest, PadAddsSpacesWhileTheCursorIsBelowTheColumn) {
    use_window(0, 0, 30, 3);
    // Code 0x13 with argument 10 finds the cursor at column 2, below 10, and adds ten spaces, not
    // just the eight up to column 10. "cd" therefore starts at column 12.
    print_text(
        "ab\x13\x0a"
        "cd");
    EXPECT_EQ(screen_text(0, 0, 15), "ab          cd ");
    // With the cursor at or past the column the pair does nothing.
    print_text(
        "\r\x09\x05"
        "x\x13\x03"
        "y");
    EXPECT_EQ(screen_text(0, 1, 8), "     xy ");
    EXPECT_EQ(current_window.cursor_column, 7);
}

TEST_F(TextTest, EndMarkEndsTheText) {
    use_window(0, 0, 20, 3);
    // A set top bit marks the last character: 0xE3 is 0x63, 'c', plus 0x80. The letter is drawn
    // without the bit and the rest is not read.
    print_text(
        "ab\xe3"
        "def");
    EXPECT_EQ(screen_text(0, 0, 6), "abc   ");
    EXPECT_EQ(current_window.cursor_column, 3);
    // A marked carriage return breaks the line and ends the text.
    print_text("g\x8dh");
    EXPECT_EQ(current_window.cursor_line, 1);
    EXPECT_EQ(current_window.cursor_column, 0);
    EXPECT_EQ(screen_text(3, 0, 2), "g ");
}

TEST_F(TextTest, CountedTextsNeverReadPastTheirEnd) {
    use_window(0, 0, 20, 3);
    const u8 text[] = {'a', 'b', 6};
    print_text_bytes(text, sizeof text);  // the colour code has no argument: dropped
    EXPECT_EQ(current_window.text_colour, 15);
    EXPECT_EQ(screen_text(0, 0, 3), "ab ");
    const u8 more[] = {'c', 'd', 'e'};
    // The count ends the text before 'e'; there is no zero byte to stop at.
    print_text_bytes(more, 2);
    EXPECT_EQ(screen_text(0, 0, 5), "abcd ");
}

TEST_F(TextTest, AFieldEndsAtItsFirstZeroOrItsLastByte) {
    // Each field lies at the very end of a block of its own size, so a read past it is caught.
    const struct {
        std::vector<u8> bytes;
        // Ends with one space more than the printed text, so the check also covers the cell after
        // it and fails if anything further is drawn.
        const char* shown;
    } cases[] = {
        // A full field whose last byte is a colour code: the code has no argument and is dropped.
        {{'W', 'o', 'r', 'k', 's', 'h', 'o', 'p', 'W', 'o', 'r', 'k', 's', 'h', 'o', 6},
         "WorkshopWorksho "},
        // A zero ends the field even where a control code wants it as its argument.
        {{'G', 'a', 't', 'e', 6, 0, 'x', 'x'}, "Gate "},
        {{'I', 'n', 'n', 0, 'x'}, "Inn "},
    };
    for (const auto& c : cases) {
        reset_text_state();
        use_window(0, 0, 20, 2);
        const auto block = std::make_unique<u8[]>(c.bytes.size());
        std::memcpy(block.get(), c.bytes.data(), c.bytes.size());
        print_text_field(block.get(), c.bytes.size());
        // Had the zero after code 6 in "Gate" been taken as its argument, the text colour would
        // now be 0.
        EXPECT_EQ(current_window.text_colour, 15) << c.shown;
        EXPECT_EQ(screen_text(0, 0, static_cast<int>(std::strlen(c.shown))), c.shown);
    }
}

TEST_F(TextTest, PrintNumber) {
    const struct {
        s16 n;
        // The last two cases are the limits of s16. -32768 has no positive counterpart in 16 bits,
        // so the digits cannot be had by simply negating within that type.
        const char* text;
    } cases[] = {{0, "0"},       {-5, "-5"},       {7, "7"},
                 {1234, "1234"}, {32767, "32767"}, {-32768, "-32768"}};
    for (const auto& c : cases) {
        reset_text_state();
        use_window(0, 0, 20, 2);
        print_number(c.n);
        // One cell more than the number is read, to show that nothing follows the last digit.
        EXPECT_EQ(screen_text(0, 0, static_cast<int>(std::strlen(c.text)) + 1),
                  std::string(c.text) + " ");
    }
}

TEST_F(TextTest, SmallPrintingHelpers) {
    use_window(0, 0, 20, 2);
    // Set to a colour other than 15 so that the reset by print_text_at can be seen.
    current_window.text_colour = 3;
    print_text_at("item", 4, 1);
    EXPECT_TRUE(cell_shows(4, 1, 'i', 15, 0));
    EXPECT_EQ(current_window.text_colour, 15);
    // These two print at the cursor, so they extend "item" where it ended.
    print_plural_s();
    print_period();
    EXPECT_EQ(screen_text(4, 1, 7), "items. ");
    set_text_colour_highlight();
    EXPECT_EQ(current_window.text_colour, 10);
}

TEST_F(TextTest, DrawTextAtWrapsPastColumn39) {
    const std::string text = "0123456789012345678901234567890123456789ABCDE";
    ASSERT_EQ(text.size(), 45u);
    // Of the 45 characters, 40 fill row 3 and the other five start row 4, which puts 'E' at column
    // 4.
    draw_text_at(text.c_str(), 0, 3, 14, 1);
    EXPECT_EQ(screen_text(0, 3, 40), text.substr(0, 40));
    EXPECT_EQ(screen_text(0, 4, 6), "ABCDE ");
    EXPECT_TRUE(cell_shows(4, 4, 'E', 14, 1));
    // A carriage return goes to the start column of the next row.
    draw_text_at("ab\rcd", 30, 10, 15, 0);
    EXPECT_EQ(screen_text(30, 10, 3), "ab ");
    EXPECT_EQ(screen_text(30, 11, 3), "cd ");
    // Off the screen nothing is drawn (and nothing below the screen page changes).
    const u8 below = video_planes[0][25 * 320 + 38];
    draw_text_at("xyz", 38, 24, 15, 0);
    EXPECT_TRUE(cell_shows(38, 24, 'x', 15, 0));
    EXPECT_TRUE(cell_shows(39, 24, 'y', 15, 0));
    EXPECT_EQ(video_planes[0][25 * 320 + 38], below);
}

TEST_F(TextTest, FirstSelectionWritesNothingBack) {
    // No window is selected yet (number -1), though the geometry is window 0's. These two changes
    // have no table entry to return to and must not end up in entry 0.
    current_window.cursor_line = 7;
    current_window.text_colour = 3;
    EXPECT_EQ(select_window(4), 0);
    EXPECT_EQ(text_windows[0].cursor_line, 0);
    EXPECT_EQ(text_windows[0].text_colour, 15);
    EXPECT_EQ(current_window.number, 4);
    EXPECT_EQ(current_window.left, 1);
    EXPECT_EQ(current_window.width, 11);
}

TEST_F(TextTest, SelectWindowSavesColoursAndCursor) {
    select_window(1);
    print_text(
        "\x06\x0b\x02\x03"
        "hello\rx");
    EXPECT_EQ(select_window(7), 0);
    EXPECT_EQ(text_windows[1].text_colour, 11);
    EXPECT_EQ(text_windows[1].background_colour, 3);
    EXPECT_EQ(text_windows[1].cursor_line, 1);
    EXPECT_EQ(text_windows[1].cursor_column, 1);
    // The result is no success flag. It was 0 for windows 4 and 7, whose cursors were at the
    // start; it is 1 here, where window 1's saved cursor line and column are both 1, and 1 again
    // for the refused number 9.
    EXPECT_EQ(select_window(1), 1);
    EXPECT_EQ(current_window.cursor_column, 1);
    EXPECT_EQ(current_window.text_colour, 11);
    // Out of range: nothing changes.
    EXPECT_EQ(select_window(9), 1);
    EXPECT_EQ(current_window.number, 1);
}

TEST_F(TextTest, ClearWindowFillsExactlyItsCells) {
    std::memset(video_planes, 0xFF, sizeof video_planes);  // all colour 15
    select_window(7);
    // Set in the selection, not the table, because clearing uses the working copy's colour.
    current_window.background_colour = 2;
    current_window.cursor_column = 5;
    current_window.cursor_line = 3;
    clear_window();
    EXPECT_EQ(current_window.cursor_column, 0);
    EXPECT_EQ(current_window.cursor_line, 0);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Window 7 in pixels: x 112 to 311 and y 80 to 119.
            const bool inside = x >= 14 * 8 && x < 39 * 8 && y >= 10 * 8 && y < 15 * 8;
            // An ASSERT, so that one wrong edge reports its first pixel instead of thousands.
            ASSERT_EQ(page_pixel(seg_a000, x, y), inside ? 2 : 15) << x << "," << y;
        }
    }
}

// Border cell k painted solid in colour k + 1, so each drawn cell tells its number.
void fill_border_cells() {
    for (int k = 0; k < 8; ++k) {
        // Starting at 1 keeps each cell apart from the blank page, which is colour 0.
        const int colour = k + 1;
        for (int row = 0; row < 8; ++row) {
            for (int j = 0; j < 4; ++j) {
                // Each pixel row of a cell is four bytes, one per colour plane. Cell 4 has colour
                // 5, binary 0101, so bytes 0 and 2 are 0xFF and the other two 0.
                border_cells[k][row * 4 + j] = ((colour >> j) & 1) != 0 ? 0xFF : 0x00;
            }
        }
    }
}

TEST_F(TextTest, BorderStylesDrawTheirCellsAroundTheWindow) {
    fill_border_cells();
    // Cell numbers per style for the top left, top right, bottom left and bottom right corners.
    // Styles 0 to 2 share the same set, 3 replaces the top pair and 4 the bottom pair. The edges
    // do not vary: cell 4 above and below, cell 5 at both sides.
    const int corners[5][4] = {
        {0, 1, 6, 7}, {0, 1, 6, 7}, {0, 1, 6, 7}, {2, 3, 6, 7}, {0, 1, 2, 3}};
    for (s16 style = 0; style < 5; ++style) {
        // Wipes the previous style's frame, which could otherwise satisfy the checks. The border
        // cells survive this reset.
        reset_text_state();
        select_window(7);  // left 14, top 10, width 25, height 5
        draw_window_border(style);
        const int* c = corners[style];
        EXPECT_TRUE(cell_is_solid(13, 9, static_cast<u8>(c[0] + 1))) << style;
        EXPECT_TRUE(cell_is_solid(39, 9, static_cast<u8>(c[1] + 1))) << style;
        EXPECT_TRUE(cell_is_solid(13, 15, static_cast<u8>(c[2] + 1))) << style;
        EXPECT_TRUE(cell_is_solid(39, 15, static_cast<u8>(c[3] + 1))) << style;
        for (int col = 14; col < 39; ++col) {
            EXPECT_TRUE(cell_is_solid(col, 9, 5)) << style << " top " << col;
            EXPECT_TRUE(cell_is_solid(col, 15, 5)) << style << " bottom " << col;
        }
        for (int row = 10; row < 15; ++row) {
            EXPECT_TRUE(cell_is_solid(13, row, 6)) << style << " left " << row;
            EXPECT_TRUE(cell_is_solid(39, row, 6)) << style << " right " << row;
            EXPECT_TRUE(cell_is_solid(14, row, 0)) << style << " inside " << row;
        }
        EXPECT_TRUE(cell_is_solid(12, 9, 0));
        EXPECT_TRUE(cell_is_solid(13, 8, 0));
        EXPECT_TRUE(cell_is_solid(13, 16, 0));
    }
}

TEST_F(TextTest, BorderCellsOffTheScreenAreSkipped) {
    fill_border_cells();
    const u8 below = video_planes[1][8000];
    select_window(0);
    // Window 0 fills the 40 x 25 screen, so its whole frame falls outside.
    draw_window_border(0);
    // Window 8 covers columns 0-15 at full height, which puts its right edge in column 16.
    select_window(8);  // left strip: only its right edge is on the screen
    draw_window_border(3);
    for (int row = 0; row < 25; ++row) EXPECT_TRUE(cell_is_solid(16, row, 6)) << row;
    EXPECT_TRUE(cell_is_solid(0, 0, 0));
    EXPECT_EQ(video_planes[1][8000], below);
    draw_window_border(5);  // no such style: nothing drawn
    draw_window_border(-1);
}

TEST_F(TextTest, MessageWindowIsClearedAndFramed) {
    fill_border_cells();
    // Starting from colour 15 separates the three results: frame cell 0 in colour 1, the cleared
    // inside in 0, and untouched surroundings in 15.
    std::memset(video_planes, 0xFF, sizeof video_planes);
    open_message_window();
    EXPECT_EQ(current_window.number, 7);
    EXPECT_TRUE(cell_is_solid(13, 9, 1));
    EXPECT_TRUE(cell_is_solid(20, 12, 0));
    EXPECT_TRUE(cell_is_solid(12, 12, 15));
}

TEST_F(TextTest, StringHelpers) {
    // The filler makes a missing end mark visible: without its own zero, "Grey" would be followed
    // by x's.
    char buffer[32] = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    text_copy(buffer, "Grey");
    EXPECT_STREQ(buffer, "Grey");
    text_append(buffer, " Walker");
    EXPECT_STREQ(buffer, "Grey Walker");
    EXPECT_EQ(text_length(buffer), 11);
    EXPECT_EQ(text_length(""), 0);
}

TEST_F(TextTest, RandomSequenceFromTheInitialState) {
    random_state = {4, 3, 2};
    // First step from 4, 3, 2: the feedback bit is 1 ^ 0 ^ 1 ^ 0 = 0, so the first byte becomes 2,
    // the second 6, and 2 ^ 6 = 4.
    const std::array<int, 5> expected = {4, 141, 88, 144, 176};
    for (int value : expected) EXPECT_EQ(random_byte(), value);
}

TEST_F(TextTest, RandomSequenceFromTheDemoState) {
    random_state = {37, 19, 144};
    const std::array<int, 5> expected = {181, 135, 248, 139, 171};
    for (int value : expected) EXPECT_EQ(random_byte(), value);
}

// The generator written out bit by bit, independently of the code under test.
TEST_F(TextTest, RandomMatchesABitwiseReference) {
    random_state = {0x5A, 0xC3, 0x71};
    unsigned a = 0x5A;
    unsigned b = 0xC3;
    unsigned c = 0x71;
    for (int i = 0; i < 1000; ++i) {
        unsigned bits[24];
        for (int k = 0; k < 8; ++k) {
            bits[k] = (a >> k) & 1;
            bits[8 + k] = (b >> k) & 1;
            bits[16 + k] = (c >> k) & 1;
        }
        // The constant 1 keeps the generator moving from an all-zero state, which would otherwise
        // reproduce itself.
        const unsigned feedback = 1 ^ bits[15] ^ bits[2] ^ bits[0];
        // The first byte shifts right with the feedback entering at bit 7. The second shifts left
        // and takes the third's bit 7; the third shifts left and takes bit 1 of the first. All
        // three are built from the old bits, so the state is replaced only afterwards.
        unsigned na = feedback << 7;
        for (int k = 0; k < 7; ++k) na |= bits[k + 1] << k;
        unsigned nb = bits[23];
        for (int k = 1; k < 8; ++k) nb |= bits[8 + k - 1] << k;
        unsigned nc = bits[1];
        for (int k = 1; k < 8; ++k) nc |= bits[16 + k - 1] << k;
        a = na;
        b = nb;
        c = nc;
        ASSERT_EQ(random_byte(), a ^ b) << i;
    }
}

TEST_F(TextTest, GameGlyphsAreExact) {
    const u8 expected[14][8] = {
        {0x3F, 0x33, 0x3F, 0x30, 0x30, 0x70, 0xF0, 0xE0},
        {0x00, 0x10, 0x38, 0x54, 0x10, 0x10, 0x10, 0x00},
        {0x00, 0x1E, 0x06, 0x0A, 0x12, 0x20, 0x40, 0x00},
        {0x00, 0x08, 0x04, 0x7E, 0x04, 0x08, 0x00, 0x00},
        {0x00, 0x40, 0x20, 0x12, 0x0A, 0x06, 0x1E, 0x00},
        {0x00, 0x08, 0x08, 0x08, 0x2A, 0x1C, 0x08, 0x00},
        {0x00, 0x02, 0x04, 0x48, 0x50, 0x60, 0x78, 0x00},
        {0x00, 0x10, 0x20, 0x7E, 0x20, 0x10, 0x00, 0x00},
        {0x00, 0x78, 0x60, 0x50, 0x48, 0x04, 0x02, 0x00},
        {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF},
        {0x00, 0x02, 0x04, 0x08, 0x90, 0x60, 0x00, 0x00},
        {0xFF, 0xC3, 0x99, 0xBD, 0xBD, 0x99, 0xC3, 0xFF},
        {0x0F, 0x07, 0x00, 0x7D, 0xCC, 0xCC, 0xCC, 0x78},
        {0x3C, 0x66, 0x66, 0x66, 0x3C, 0x18, 0x7E, 0x18},
    };
    // Only codes 0 to 13 are compared byte for byte; the test below checks the rest more loosely.
    for (int c = 0; c < 14; ++c) {
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(font_glyphs[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)],
                      expected[c][r])
                << c << "/" << r;
        }
    }
}

TEST_F(TextTest, PrintableGlyphsAreDistinctAndSpaceIsBlank) {
    auto blank = [](int c) {
        for (u8 row : font_glyphs[static_cast<std::size_t>(c)]) {
            if (row != 0) return false;
        }
        return true;
    };
    EXPECT_TRUE(blank(32));
    for (int c = 14; c < 128; ++c) {
        if (c != 32) {
            EXPECT_FALSE(blank(c)) << c;
        }
    }
    // cell_char returns the first glyph that matches, so two equal shapes would make screen_text
    // report the lower code for both.
    for (int a = 33; a < 128; ++a) {
        for (int b = a + 1; b < 128; ++b) {
            EXPECT_NE(font_glyphs[static_cast<std::size_t>(a)],
                      font_glyphs[static_cast<std::size_t>(b)])
                << a << " " << b;
        }
    }
    // A few shapes that are easy to state: the underscore is the bottom row, the bar is centred.
    EXPECT_EQ(font_glyphs['_'][7], 0xFF);
    EXPECT_EQ(font_glyphs['-'][3] != 0, true);
    EXPECT_EQ(font_glyphs['|'][0], 0x18);
}

TEST_F(TextTest, PrintingBeforeAnySelectionUsesTheWholeScreen) {
    print_text("hi");
    EXPECT_EQ(screen_text(0, 0, 3), "hi ");
    EXPECT_EQ(current_window.number, -1);
}

TEST_F(TextTest, DegenerateWindowsStayInBounds) {
    // Windows the game never uses: every character on its own line, scrolling inside the screen.
    use_window(39, 24, 1, 1);
    print_text(
        "abc def\rg\x13\xff"
        "h");
    // Zero width and height: no character fits, so wrapping must still come to an end.
    use_window(0, 0, 0, 0);
    print_text("abc def\r\x09\x05x");
    // Reaches column 50 and row 30 on a 40 x 25 screen.
    use_window(30, 20, 20, 10);
    print_text("a long text that runs off the right edge and the bottom of the screen");
    // Nothing is compared here; the test passes if the calls return without a crash.
    SUCCEED();
}
}  // namespace
