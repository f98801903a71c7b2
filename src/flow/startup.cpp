#include "flow/startup.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "assets/cells.h"
#include "assets/cmp.h"
#include "assets/cmp_shapes.h"
#include "buildings/elder_hall.h"
#include "buildings/market.h"
#include "buildings/missions.h"
#include "buildings/overhead_map.h"
#include "buildings/repair_bay.h"
#include "buildings/roster.h"
#include "combat/battle.h"
#include "combat/shots.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/sounds.h"
#include "platform/speaker.h"
#include "platform/video.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/aftermath.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/party_care.h"
#include "world/world_map.h"

s16 display_kind = 0;

namespace {
// Written byte by byte to the console, each line ended by CR LF.
constexpr const char* banner_lines[] = {
    "",
    "Gearfall",
    "Copyright (c) Kestrin.  All rights reserved.",
    "Version 1.03",
};

void write_banner() {
    for (const char* line : banner_lines) {
        for (const char* p = line; *p != '\0'; ++p) console_char_out(static_cast<u8>(*p));
        console_char_out('\r');
        console_char_out('\n');
    }
}

// Reads a picture, unpacks it and writes it into the picture page A800.
void load_into_picture_page(const char* name) {
    load_picture(name, picture_buffer);
    put_packed_picture(picture_buffer, seg_a800);
}

// Copies a captured block of cells into its fixed store; a failed allocation leaves the store as
// it was.
void keep_cells(u8* store, size_t store_bytes, const u8* block) {
    if (block != nullptr) std::memcpy(store, block, store_bytes);
}

// A small opaque-and-transparent diamond, 16x12 pixels, in colours 14 and 4 with a transparent
// surround: shows that colour 0 leaves the screen alone.
struct test_shape {
    u8 bytes[4 + 12 * 2 * 4] = {};
    test_shape() {
        bytes[1] = 11;  // rows minus 1
        bytes[2] = 2;   // width in bytes
        for (int row = 0; row < 12; ++row) {
            const int half = row < 6 ? row + 1 : 12 - row;
            for (int x = 0; x < 16; ++x) {
                const int d = x < 8 ? 7 - x : x - 8;
                if (d >= half) continue;
                const u8 colour = d + 1 == half ? 4 : 14;
                const int column = x / 8;
                const u8 bit = static_cast<u8>(0x80 >> (x & 7));
                for (int j = 0; j < 4; ++j) {
                    if (((colour >> j) & 1) != 0) bytes[4 + (row * 2 + column) * 4 + j] |= bit;
                }
            }
        }
    }
};
}  // namespace

void show_title_picture() {
    set_palette(game_palette);
    select_disk(2);
    load_into_picture_page("GFTITLE.CMP");
    show_picture_rect(0, 0, 40, 200);
    loaded_tile_set = -1;
}

void prepare_start_up() {
    write_banner();
    display_kind = 2;
    set_graphics_mode();

    // The logo, for up to 700 ticks or until a key.
    select_disk(2);
    load_into_picture_page("KESTRIN.CMP");
    set_palette(game_palette);
    show_picture_rect(0, 0, 40, 200);
    flush_keyboard();
    wait_ticks_until_key(logo_wait_ticks);
    flush_keyboard();

    show_title_picture();

    // The border and land-map cells pass through the picture page only; the title stays visible.
    load_into_picture_page("GFBORDER.CMP");
    keep_cells(&border_cells[0][0], sizeof border_cells, capture_cells(0, 0, 8));
    load_into_picture_page("TINYLAND.CMP");
    keep_cells(&tiny_land_cells[0][0], sizeof tiny_land_cells, capture_cells(0, 0, 66));

    // The shapes sheet never reaches video memory.
    load_picture("GOLMSHAP.CMP", picture_buffer);
    convert_to_plane_order(picture_buffer, picture_buffer, picture_bytes / 2);
    cut_shape_sheet();
}

namespace {
// Time until the timer interrupt at which the tune's countdown runs out, rounded up so that the
// step is due when the loop wakes.
u64 ns_until_next_tune_step() {
    const u64 next_interrupt = timer_ns_until_due();
    const u64 more = tune_countdown == 0 ? 255 : static_cast<u64>(tune_countdown) - 1;
    if (!tune_playing || more == 0 || next_interrupt == UINT64_MAX) return next_interrupt;
    const u64 period_ticks = static_cast<u64>(music_timer_divisor) * 1000000000ull;
    return next_interrupt + (more * period_ticks + pit_clock_hz - 1) / pit_clock_hz;
}

// Sleeps ns, or less when a key comes. The wait for keys counts whole milliseconds, so the rest of
// a millisecond is slept on its own: the step then comes on time to a fraction of a millisecond.
void sleep_for_tune(u64 ns) {
    // On the real clock one wait does (it sleeps the rest of a millisecond itself): the steps keep
    // their times, since the timer counts from the clock, and the loop wakes once per step instead
    // of twice.
    if (!clock_is_virtual()) {
        wait_for_key_ns(ns);
        return;
    }
    constexpr u64 ms = 1000000;
    const u64 rest = ns % ms;
    if (ns >= ms && wait_for_key_ns(ns - rest)) return;
    if (rest > 0) clock_sleep_ns(rest);
}
}  // namespace

void play_title_music() {
    select_disk(2);
    // The tune goes where the title picture was unpacked; the picture is already on the screen.
    const long stored = load_tune_file(title_tune_file, picture_buffer, picture_bytes);
    start_music_timer();
    play_tune(0, {}, 0);
    if (stored > 0) {
        play_tune(1, std::span<const u8>(picture_buffer, static_cast<std::size_t>(stored)),
                  title_music_tempo);
    }
    demo_mode = 0;
    // Each key_available call runs the timer interrupts that are due, so the tune advances. In
    // between, sleep until a key arrives or the next interrupt that plays a step is due: the
    // interrupts before it only count down, and they run together, in order, when the loop wakes.
    while (!key_available() && !tune_finished()) sleep_for_tune(ns_until_next_tune_step());
    play_tune(0, {}, 0);
    stop_music_timer();
}

void attract_and_start() {
    fill_terrain_noise();
    load_animation_icons();
    play_title_music();
    for (;;) {
        demo_mode = 0;
        if (key_available()) break;
        select_disk(2);
        start_demo_playback(read_asset_file("DEMOFILE", demo_keys, demo_keys_capacity));
        random_state = {demo_random_state[0], demo_random_state[1], demo_random_state[2]};
        // Mended [demo-same-every-time]: the pedestrians' tick count starts afresh too, so that
        // they draw their random waits on the same ticks and the demo replays the same way every
        // time.
        tick_phase = 0;
        loaded_tile_set = -1;
        demo_mode = 1;
        new_game();
        // The demo plays until its 'P' or until a key press ends it.
        exploration_loop(1);
        show_title_picture();
        play_title_music();
    }

    flush_keyboard();
    new_game();
    select_window(6);
    clear_window();
    draw_window_border(0);
    print_text(rights_notice);
    print_text(first_time_question);
    if (ask_yes_no(1) == 0) {
        print_text(load_offer);
        if (ask_yes_no(1) != 0) load_game();
    }
    exploration_loop(0);
}

void game_main() {
    install_text_hooks();
    install_roster_hooks();
    install_shot_hooks();
    install_battle_hooks();
    install_repair_bay_hooks();
    install_market_hooks();
    install_party_care_hooks();
    install_aftermath_hooks();
    install_elder_hall_hooks();
    install_mission_hooks();
    install_overhead_map_hooks();
    prepare_start_up();
    attract_and_start();
    set_text_mode();
}

void draw_test_card() {
    u8 colours[16];
    for (u8 i = 0; i < 16; ++i) colours[i] = i;
    set_palette(colours);
    for (s16 i = 0; i < 16; ++i) {
        fill_rect(static_cast<s16>(i * 20), 40, static_cast<s16>(i * 20 + 19), 119,
                  static_cast<u8>(i));
    }
    draw_hv_line(0, 0, 319, 0, 15);
    draw_hv_line(0, 199, 319, 199, 15);
    draw_hv_line(0, 0, 0, 199, 15);
    draw_hv_line(319, 0, 319, 199, 15);
    for (s16 y = 130; y < 190; y = static_cast<s16>(y + 6)) {
        draw_hv_line(20, y, 140, y, static_cast<u8>(9 + (y / 6) % 6));
    }
    fill_rect(180, 130, 299, 189, 1);
    static const test_shape shape;
    draw_shape(seg_a000, 0, shape.bytes, -5, 10);
    draw_shape(seg_a000, 0, shape.bytes, 150, 10);
    draw_shape(seg_a000, 0, shape.bytes, 232, 150);
}
