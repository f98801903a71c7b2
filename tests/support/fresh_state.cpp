/*
 * Takes a byte copy of the program's plain global variables once and writes the copies back
 * whenever a test needs a fresh start. Each registered global becomes a closure in a shared list,
 * and the reset runs that list after it has closed the platform and gone back to the real clock
 * and the first directory. State that cannot be copied byte by byte, such as strings and an
 * atomic, is set by hand in the reset instead. Remembering has to come first, while the globals
 * still hold their start values.
 */
#include "support/fresh_state.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "assets/cells.h"
#include "assets/cmp.h"
#include "buildings/actions.h"
#include "buildings/elder_hall.h"
#include "buildings/market.h"
#include "buildings/missions.h"
#include "buildings/overhead_map.h"
#include "buildings/repair_bay.h"
#include "buildings/roster.h"
#include "buildings/scripts.h"
#include "combat/battle.h"
#include "combat/battle_units.h"
#include "combat/fight.h"
#include "combat/scan.h"
#include "combat/tables.h"
#include "combat/unit_steps.h"
#include "flow/startup.h"
#include "host/session.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/screenshot.h"
#include "platform/sdl_platform.h"
#include "platform/sounds.h"
#include "platform/speaker.h"
#include "platform/timing.h"
#include "platform/video.h"
#include "ui/menus.h"
#include "ui/text.h"
#include "world/exploration.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {
// One restore action per remembered global.
std::vector<std::function<void()>> restores;
// Stays empty until the start state has been remembered; the reset then knows that it has no
// directory to go back to.
std::filesystem::path start_directory;
bool remembered = false;

// Keeps a byte copy of the global as it is now and restores it on demand. The globals are plain
// data (numbers, arrays, records, function pointers).
template <typename T>
void remember(T& global) {
    // Copying bytes is valid only for trivially copyable types. A global that owns memory, such as
    // a string or a vector, stops the build here and needs its own line in reset_program_state.
    static_assert(std::is_trivially_copyable_v<T>);
    // T may be a whole array type, which cannot be assigned, so the value is moved with memcpy and
    // sizeof(T) covers all its elements. The copy lives on the heap because some of these globals
    // are large buffers.
    auto copy = std::make_shared<T>();
    std::memcpy(copy.get(), &global, sizeof(T));
    // The closure refers to the global itself but shares ownership of the copy. A shared_ptr is
    // needed because std::function accepts only copyable callables. Restoring reads the copy and
    // never changes it, so one copy serves any number of resets.
    restores.emplace_back([&global, copy] { std::memcpy(&global, copy.get(), sizeof(T)); });
}
}  // namespace

void remember_program_start_state() {
    // A second pass would copy values that tests have already changed and add every closure again,
    // and the later copies would win on restore.
    if (remembered) return;
    remembered = true;
    start_directory = std::filesystem::current_path();

    // platform
    remember(demo_mode);
    remember(demo_keys);
    remember(demo_position);
    remember(demo_length);
    remember(quit_requested);
    remember(last_key_read_ns);
    remember(reading_key);
    remember(recovery_armed);
    remember(current_disk);
    remember(video_planes);
    remember(palette_registers);
    remember(presentation_enabled);
    // This time is measured on whichever clock was running. A value left by a session on the
    // virtual clock would mean nothing to the next one, which starts its clock anew.
    remember(last_present_ns);
    remember(presented_frame_count);
    remember(sound_on);
    remember(tune);
    remember(tune_size);
    remember(tune_position);
    remember(tune_tempo);
    remember(tune_countdown);
    remember(tune_playing);
    remember(speaker_gates);
    remember(pit_divisor);
    remember(pit_phase);
    remember(timer_callback);
    remember(timer_divisor);
    remember(timer_last_ns);
    remember(timer_accum);
    remember(audio_paused);
    remember(paused_since_ns);
    remember(sound_cycles);
    remember(delay_long_ns);
    remember(delay_short_ns);
    remember(tone_unit_ns);
    // assets
    remember(border_cells);
    remember(tiny_land_cells);
    remember(compressed_buffer);
    remember(picture_buffer);
    remember(shape_table);
    remember(animation_strips);
    remember(loaded_tile_set);
    remember(work_alloc_host);
    // ui
    remember(text_windows);
    remember(current_window);
    remember(random_state);
    remember(menu_table);
    // world
    remember(game_state);
    remember(party_x);
    remember(party_y);
    remember(town_map);
    remember(alt_map);
    remember(hero_alive);
    remember(game_won);
    remember(traitor_unmasked);
    remember(move_blocked);
    remember(movement_rate);
    remember(combat_speed);
    remember(tick_phase);
    remember(exploration_idle);
    remember(run_battle_hook);
    remember(market_tick_hook);
    remember(party_figures_hook);
    remember(walker_assignment_hook);
    remember(inspect_character_hook);
    remember(heal_party_hook);
    remember(overhead_map_hook);
    remember(map_header);
    remember(sector_people_names);
    remember(sector_place_names);
    remember(sector_door_x);
    remember(sector_door_y);
    remember(sector_door_buildings);
    remember(sector_spawn_doors);
    remember(overhead_map_drawing);
    remember(terrain_memory);
    remember(cell_buffer);
    remember(join_buffer);
    remember(view_terrain);
    remember(view_cells);
    remember(view_origin_tile);
    remember(blocking_terrain);
    // combat
    remember(battle_units);
    remember(path_x);
    remember(path_y);
    remember(goal_taken);
    remember(path_wobble_countdown);
    remember(path_search_variant);
    remember(attribute_bars_hook);
    remember(walker_detail_hook);
    remember(battle_walkers);
    remember(scavenge_armor_hook);
    remember(salvage_wreck_hook);
    remember(loot_soldiers_hook);
    remember(weapon_table);  // the kick's damage byte is rewritten at every kick
    // buildings
    remember(walker_choices);
    remember(chosen_walker);
    remember(stats_palette);
    remember(entrance_door_hook);
    // buildings: actions, repair bay, market
    remember(repair_bay_action_hook);
    remember(stock_exchange_action_hook);
    remember(refit_price);
    remember(stocks_shown);
    // buildings: scripts
    remember(script_buffer);
    remember(script_length);
    remember(current_door);
    remember(current_building);
    remember(stats_picture_cached);
    remember(script_step_limit);
    remember(script_quiet_limit_ns);
    remember(script_run_limit);
    remember(building_script_key);
    remember(elder_hall_cache_hook);
    // buildings: the Elder Hall
    remember(terminal_used);
    remember(story_tile_event_hook);
    remember(hall_map_event_hook);
    // buildings: missions and the arena
    remember(mission_action_hook);
    remember(boarding_mission);
    remember(arena_layout);
    remember(arena_backup);
    remember(saved_names);
    remember(saved_pilots);
    remember(saved_riders);
    remember(mission_tick);
    remember(arena_chosen_slot);
    remember(arena_damage_hook);
    // buildings: the overhead map and the closing picture
    remember(overview_colours);
    remember(hall_overview_colours);
    remember(map_room_overview_colours);
    remember(closing_picture_hook);
    // flow
    remember(display_kind);
    // player comforts (the strings and the atomic are put back in reset_program_state)
    remember(presentation);
    // The enlargement test changes this flag and the next one and puts them back on its last
    // lines. A failed ASSERT returns before those lines, and then the copies here do that work.
    remember(enlarge_by_whole_factors);
    remember(present_on_dummy_video);
    remember(input_event_hook);
    remember(screenshot_scale);
}

void reset_program_state() {
    // A test that failed half-way may have left the platform open, the virtual clock running or
    // the directory changed.
    end_session();
    // Closing comes before the copies are written back, because shutting down changes remembered
    // globals itself, presentation_enabled among them.
    if (platform_is_open()) platform_shutdown();
    reset_speaker_state();
    audio_model_output.store(audio_model_off);
    screenshot_folder.clear();
    save_directory.clear();
    // The hook is removed before the clock is switched, so that a callback left by an unfinished
    // test is not kept for the next one.
    clock_set_advance_hook(nullptr);
    clock_use_real();
    // Working directories belong to the whole process, so a test that moved into a temporary
    // folder would otherwise change where the next test looks for its files.
    if (!start_directory.empty()) std::filesystem::current_path(start_directory);
    for (u16 h = 0; h < file_handle_count; ++h) dos_close(h);

    // The copies go back after the calls above, so anything those calls wrote into a remembered
    // global is overwritten with its start value.
    for (const auto& restore : restores) restore();
    // Runs after the copies, so that what it sets is not overwritten by them.
    reset_world_map_state();
}
