// The text printer with arbitrary bytes and control codes, in any of the nine windows with any
// starting cursor and colours. The counted form gets the bytes in a block of exactly their size,
// so a read past the text is caught; the NUL-terminated form gets them followed by two NULs (an
// argument taken from the first still meets a terminator). Checked afterwards: the cursor stays
// inside the window (or one line below it), and nothing outside the screen page was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ega.h"
#include "ui/text.h"

namespace {
constexpr u8 outside_marker = 0xA5;

void mark_outside_screen() {
    for (auto& plane : video_planes)
        std::memset(plane + page_bytes, outside_marker, plane_size - page_bytes);
}

void check_outside_screen() {
    static const std::vector<u8> expected(plane_size - page_bytes, outside_marker);
    for (auto& plane : video_planes) {
        if (std::memcmp(plane + page_bytes, expected.data(), expected.size()) != 0) std::abort();
    }
}

void check_cursor() {
    const selected_window& w = current_window;
    if (w.cursor_column < 0 || w.cursor_column >= w.width) std::abort();
    if (w.cursor_line < 0 || w.cursor_line > w.height) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static bool marked = false;
    if (!marked) {
        mark_outside_screen();
        marked = true;
    }
    text_windows = initial_text_windows;
    current_window = {initial_text_windows[0], -1};
    select_window(static_cast<s16>(data[0] % text_window_count));
    current_window.cursor_column = static_cast<s16>(data[1] % current_window.width);
    current_window.cursor_line = static_cast<s16>(data[2] % (current_window.height + 1));
    current_window.text_colour = static_cast<s16>(data[3] & 0x0F);
    current_window.background_colour = static_cast<s16>(data[3] >> 4);
    const std::size_t length = size - 4;

    const std::unique_ptr<u8[]> counted(new u8[length == 0 ? 1 : length]);
    if (length != 0) std::memcpy(counted.get(), data + 4, length);
    print_text_bytes(counted.get(), length);
    check_cursor();

    std::vector<char> terminated(data + 4, data + size);
    terminated.push_back('\0');
    terminated.push_back('\0');
    print_text(terminated.data());
    check_cursor();

    draw_text_at(terminated.data(), static_cast<s16>(data[1] % 48 - 4),
                 static_cast<s16>(data[2] % 32 - 4), data[3], static_cast<u8>(data[3] >> 4));
    draw_window_border(static_cast<s16>(data[0] % 7 - 1));
    check_outside_screen();
    return 0;
}
