#include "ui/menus.h"

#include "platform/ega.h"
#include "platform/keyboard.h"
#include "ui/text.h"

std::array<menu_record, menu_count> menu_table = initial_menu_table;

namespace {
struct direction_keys {
    s16 direction;
    s16 keys[4];
    // Entries of `keys` in use; a 0 that only fills the array is not compared, so key 0 is
    // returned unchanged.
    int count;
};
// Keys that stand for a direction, by the direction's cursor code.
constexpr direction_keys direction_key_table[] = {
    {key_home, {'7', 'Q', 'q', '\\'}, 4}, {key_up, {'8', 'W', 'w', '~'}, 4},
    {key_page_up, {'9', 'E', 'e', 0}, 3}, {key_left, {'4', 'A', 'a', '|'}, 4},
    {key_right, {'6', 'D', 'd', 12}, 4},  {key_end, {'1', 'Z', 'z', 0}, 3},
    {key_down, {'2', 'X', 'x', '`'}, 4},  {key_page_down, {'3', 'C', 'c', 0}, 3},
};

const char* yes_no_text_for(s16 choice) {
    return choice != 0 ? yes_chosen_text : no_chosen_text;
}

// Back to the line the choice was printed on, then the choice again.
void reprint_choice(s16 choice) {
    current_window.cursor_line = static_cast<s16>(current_window.cursor_line - 1);
    print_text(yes_no_text_for(choice));
}
}  // namespace

s16 normalize_direction_key(s16 key) {
    for (const direction_keys& d : direction_key_table) {
        for (int i = 0; i < d.count; ++i) {
            if (d.keys[i] == key) return d.direction;
        }
    }
    return key;
}

void toggle_highlight_bar(s16 column, s16 row, s16 width, s16 plane_set) {
    // Checked while still signed: row -1 cast to u16 would become 65535.
    if (row < 0 || row >= 25 || width <= 0) return;
    xor_bar(static_cast<u16>(column), static_cast<u16>(row), static_cast<u16>(width),
            static_cast<u8>(plane_set));
}

s16 ask_yes_no(s16 default_yes) {
    // The choice texts carry colour codes that change the window's text colour, so it is put back
    // at the end.
    const s16 colour = current_window.text_colour;
    s16 choice = default_yes != 0 ? 1 : 0;
    print_text(yes_no_text_for(choice));
    flush_keyboard();
    for (;;) {
        const s16 key = normalize_direction_key(read_key());
        if (key == 'Y' || key == 'y') {
            choice = 1;
            break;
        }
        if (key == 'N' || key == 'n') {
            choice = 0;
            break;
        }
        if (key == key_enter || key == key_space) break;
        if (key == key_left) choice = 1;
        if (key == key_right) choice = 0;
        reprint_choice(choice);
    }
    reprint_choice(choice);
    current_window.text_colour = colour;
    return choice;
}

// Faithful [menu-remembers-across-buildings]: a menu record keeps its last choice for the whole
// run, whoever uses it next; buildings that share a record open on each other's last item.
s16 run_menu(s16 m) {
    // Mended [menu-number-bounds]: a number outside the 41 menus shows nothing and gives the first
    // item.
    if (m < 0 || m >= menu_count) return 0;
    menu_record& r = menu_table[static_cast<std::size_t>(m)];
    s16 sel = r.selection;
    // A remembered item that no longer exists (the caller shortened the menu) starts at the top.
    if (sel >= r.item_count || sel < 0) {
        sel = 0;
        r.selection = 0;
    }
    if (demo_mode != 0) {
        sel = 0;
        r.selection = 0;
    }
    // Screen row of item 0: a window top of 2 and a first line of 4 give row 6, and item 3 is on
    // row 9.
    const int base = current_window.top + r.first_line;
    // Inverting twice restores the cells, so the same call draws and removes the bar; `sel` must
    // not change between the two.
    auto toggle = [&] {
        toggle_highlight_bar(current_window.left, static_cast<s16>(base + sel), r.bar_width,
                             r.plane_set);
    };
    toggle();
    flush_keyboard();
    for (;;) {
        const s16 key = normalize_direction_key(read_key());
        // The bar stays drawn on the chosen item when the menu returns.
        if (key == key_enter || key == key_space) {
            r.selection = sel;
            return sel;
        }
        if (key == key_up || key == key_down) {
            toggle();
            sel = static_cast<s16>(key == key_up ? sel - 1 : sel + 1);
            // Wrap-around both ways; a menu without items stays on item 0.
            if (sel < 0) sel = static_cast<s16>(r.item_count - 1);
            if (sel >= r.item_count) sel = 0;
            // With three items, up from 0 gives 2. With none, the wrap above gives -1, which this
            // turns into 0.
            if (sel < 0) sel = 0;
            toggle();
        }
    }
}

s16 press_a_key() {
    print_text("\rPress a key.");
    return read_key();
}

void print_and_pause(const char* text) {
    print_text(text);
    pause_and_flush();
}

void print_cannot_afford() {
    print_text("Come back when you can afford it.");
}
