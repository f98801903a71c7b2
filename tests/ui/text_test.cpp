#include "ui/text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "assets/cells.h"
#include "platform/ega.h"
#include "screen_text.h"

namespace {
class TextTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_text_state(); }
};

// A window of the given geometry made current (window 5's slot is borrowed).
void use_window(s16 left, s16 top, s16 width, s16 height) {
    text_windows[5] = {left, top, width, height, 15, 0, 0, 0};
    select_window(5);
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
}

TEST_F(TextTest, RandomSequenceFromTheInitialState) {
    random_state = {4, 3, 2};
    const std::array<int, 5> expected = {4, 141, 88, 144, 176};
    for (int value : expected) EXPECT_EQ(random_byte(), value);
}

TEST_F(TextTest, RandomSequenceFromTheDemoState) {
    random_state = {37, 19, 144};
    const std::array<int, 5> expected = {181, 135, 248, 139, 171};
    for (int value : expected) EXPECT_EQ(random_byte(), value);
}
}  // namespace
