// Save Game and Load Game on the headless platform, in a fresh asset directory: the slot menu is
// driven by keys at given ticks; a message that waits for a key is read from the screen by closing
// the window while it waits (the game unwinds to the recovery point and the screen stays).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "asset_dir.h"
#include "assets/cmp.h"
#include "combat/animation.h"
#include "combat/battle_units.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/video.h"
#include "support/harness.h"
#include "ui/menus.h"
#include "ui/screen_text.h"
#include "ui/text.h"
#include "world/game_state.h"
#include "world/map_files.h"
#include "world/world_map.h"

namespace {

// A game whose every byte is known: byte i of the record is (i x 7 + 3) mod 256, except the flags
// that send loading elsewhere (the hall) or change the run-time maps.
void fill_known_game() {
    auto* bytes = reinterpret_cast<u8*>(&game_state);
    for (std::size_t i = 0; i < sizeof game_state; ++i) bytes[i] = static_cast<u8>(i * 7 + 3);
    game_state.flags[flag_in_elder_hall] = 0;
    game_state.flags[flag_in_map_room] = 0;
    game_state.flags[flag_war_started] = 0;
    game_state.flags[flag_alt_map] = 0;
    game_state.flags[flag_outtake_frequency] = 2;
    game_state.walkers[0].name[0] = 'V';  // a VARKEN in slot 0
    game_state.walkers[1].name[0] = 'C';
    game_state.walkers[2].name[0] = 0xFF;
    game_state.walkers[3].name[0] = 'v';
    game_state.map_change_next = 41;
    // Sector 51: no map file among its nine sectors.
    party_x = 0x0345;
    party_y = 0x3019;
}

// The save file of that game, worked out from the file layout: the marker 12, record byte i at
// file offset 1 + i, then x 0x0345 and y 0x3019, low bytes first.
std::vector<u8> known_game_file() {
    std::vector<u8> file(3913);
    file[0] = 12;
    for (std::size_t i = 0; i < 3908; ++i) file[1 + i] = static_cast<u8>(i * 7 + 3);
    file[1 + 3320 + 58] = 0;  // in_elder_hall
    file[1 + 3320 + 66] = 0;  // in_map_room
    file[1 + 3320 + 4] = 0;   // war_started
    file[1 + 3320 + 50] = 0;  // alt_map flag
    file[1 + 3320 + 79] = 2;  // outtake_frequency
    file[1 + 272] = 'V';      // byte 0 of the names of walkers 0-3, 125 bytes apart
    file[1 + 272 + 125] = 'C';
    file[1 + 272 + 250] = 0xFF;
    file[1 + 272 + 375] = 'v';
    file[1 + 3907] = 41;  // map_change_next
    file[3909] = 0x45;
    file[3910] = 0x03;
    file[3911] = 0x19;
    file[3912] = 0x30;
    return file;
}

// A save file's bytes for the game in memory, made in the test: the marker, the record's bytes as
// they lie in memory and the position words, low bytes first.
std::vector<u8> file_of_game_in_memory() {
    std::vector<u8> file(3913);
    file[0] = 12;
    std::memcpy(file.data() + 1, &game_state, 3908);
    file[3909] = static_cast<u8>(party_x & 0xFF);
    file[3910] = static_cast<u8>(party_x >> 8);
    file[3911] = static_cast<u8>(party_y & 0xFF);
    file[3912] = static_cast<u8>(party_y >> 8);
    return file;
}

// The text of window 3 (11 columns from column 1, 11 lines from row 13) as words separated by
// single blanks.
std::string window_3_words() {
    std::string all;
    for (int row = 13; row < 24; ++row) all += screen_text(1, row, 11) + " ";
    std::istringstream in(all);
    std::string word;
    std::string out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

// The cell of window 3 where `text` starts on one line, or (-1, -1).
std::pair<int, int> find_in_window_3(const std::string& text) {
    for (int row = 13; row < 24; ++row) {
        const std::string line = screen_text(1, row, 11);
        const auto at = line.find(text);
        if (at != std::string::npos) return {1 + static_cast<int>(at), row};
    }
    return {-1, -1};
}

class SaveLoadTest : public AssetDirTest {
  protected:
    void SetUp() override {
        AssetDirTest::SetUp();
        session = std::make_unique<harness_session>();
        set_graphics_mode();
        reset_text_screen();
        write_file("KESTRIN.CMP", {1, 2, 3});
        write_tile_set("GEARFALL.ICN", 0);
        write_tile_set("ELDERHAL.ICN", 9);
        loaded_tile_set = 0;
        random_state = {4, 3, 2};
        fill_terrain_noise();
        fill_known_game();
        for (battle_unit& u : battle_units) {
            u.sprite_set = 7;
            u.anim_frame = 7;
            u.facing = 7;
            u.heading = 7;
        }
    }
    void TearDown() override {
        clear_schedule();
        session.reset();
        AssetDirTest::TearDown();
    }

    // Keys for the slot menu, which opens on the item chosen last: Down (the digit 2) until
    // `item`, then Enter.
    static u32 choose_item(int item, u32 tick = 1) {
        const int downs = (item - menu_table[40].selection + 7) % 7;
        for (int i = 0; i < downs; ++i) schedule_char_at_tick(tick++, '2');
        schedule_char_at_tick(tick++, '\r');
        return tick;
    }
    // Runs the action until it returns (0) or until the window is closed at `quit_tick` (1).
    static int run_until_quit(void (*action)(), u32 quit_tick) {
        schedule_quit_at_tick(quit_tick);
        const int result = run_with_recovery(action);
        clear_schedule();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        return result;
    }

    std::unique_ptr<harness_session> session;
};

TEST_F(SaveLoadTest, SaveToSlotThreeThenLoadRestoresEveryByte) {
    const std::vector<u8> expected = known_game_file();
    const game_state_record saved = game_state;
    choose_item(2);
    save_game();
    const std::vector<u8> file = file_bytes("Game3");
    ASSERT_EQ(file.size(), 3913u);
    EXPECT_EQ(file[0], 12);
    EXPECT_EQ(file, expected);
    EXPECT_FALSE(std::filesystem::exists("Game3.tmp"));
    EXPECT_EQ(current_disk, 1);

    std::memset(&game_state, 0, sizeof game_state);
    party_x = 0;
    party_y = 0;
    choose_item(2);
    load_game();
    EXPECT_EQ(std::memcmp(&game_state, &saved, sizeof saved), 0);
    EXPECT_EQ(party_x, 0x0345);
    EXPECT_EQ(party_y, 0x3019);
    EXPECT_EQ(town_map, 1);
    EXPECT_EQ(alt_map, 0);
    EXPECT_EQ(menu_table[38].selection, 2);
    EXPECT_EQ(current_disk, 1);
}

TEST_F(SaveLoadTest, LoadingSetsTheWalkerUnitsAndTheRunTimeMaps) {
    game_state.flags[flag_war_started] = 1;
    game_state.flags[flag_alt_map] = 1;
    choose_item(0);
    save_game();
    traitor_unmasked = 1;
    // Units 0-4 in the middle of a hit's frames (32 33 34 35 over and over).
    for (int u = 0; u <= 4; ++u) {
        start_animation(u, hit_script());
        advance_animation(u);
        advance_animation(u);
    }
    choose_item(0);
    load_game();
    // Units 0-3 start again on the first walking script, the walkers' northward one: facing 0,
    // then frames 0 1 2 3 over and over. Unit 4's animation goes on where it was.
    for (int u = 0; u < 4; ++u) {
        SCOPED_TRACE(u);
        battle_units[u].facing = 7;
        for (const int frame : {0, 1, 2, 3, 0}) EXPECT_EQ(advance_animation(u), frame);
        EXPECT_EQ(battle_units[u].facing, 0);
    }
    EXPECT_EQ(advance_animation(4), 34);
    EXPECT_EQ(town_map, 11);
    EXPECT_EQ(alt_map, 12);
    EXPECT_EQ(battle_units[0].sprite_set, 0);  // 'V': a VARKEN
    EXPECT_EQ(battle_units[1].sprite_set, 146);
    EXPECT_EQ(battle_units[2].sprite_set, 146);  // empty
    EXPECT_EQ(battle_units[3].sprite_set, 146);  // 'v' is another letter
    for (int u = 0; u < 4; ++u) {
        EXPECT_EQ(battle_units[u].anim_frame, 0);
        EXPECT_EQ(battle_units[u].heading, 0);
        EXPECT_EQ(battle_units[u].facing, 0);
    }
    EXPECT_EQ(battle_units[4].sprite_set, 7);
    EXPECT_EQ(traitor_unmasked, 0);
}

// A place of 2 x 1 cells at cell (col, row) of its sector.
map_file_contents small_place(u8 col, u8 row) {
    map_file_contents place{};
    place.first_col = col;
    place.first_row = row;
    place.width = 16;
    place.height = 8;
    return place;
}

TEST_F(SaveLoadTest, LoadingInTheHomeTownLoadsItsMapIntoTheCentreSlot) {
    write_map(1, small_place(1, 1));
    party_x = 0x0C45;
    party_y = 0xC019;
    choose_item(4);
    save_game();
    std::memset(cell_buffer, 0x33, sizeof cell_buffer);
    choose_item(4);
    load_game();
    EXPECT_EQ(cell_buffer[4][9], 0x90);
    EXPECT_EQ(cell_buffer[4][10], 0x91);
    EXPECT_LT(cell_buffer[4][0], 0x80);
    EXPECT_LT(cell_buffer[0][0], 0x80);
}

TEST_F(SaveLoadTest, AGameSavedAfterTheWarLoadsTheRuinedTown) {
    // Map 1 puts its place at cell (1, 1) of the home town's sector, map 11 at cell (4, 3).
    write_map(1, small_place(1, 1));
    write_map(11, small_place(4, 3));
    write_tile_set("DESTRUCT.ICN", 5);
    party_x = 0x0C45;
    party_y = 0xC019;
    game_state.flags[flag_war_started] = 1;
    choose_item(4);
    save_game();
    std::memset(cell_buffer, 0x33, sizeof cell_buffer);
    choose_item(4);
    load_game();
    EXPECT_EQ(town_map, 11);
    EXPECT_EQ(cell_buffer[4][3 * 8 + 4], 0x90);
    EXPECT_LT(cell_buffer[4][1 * 8 + 1], 0x80);
    EXPECT_EQ(loaded_tile_set, 1);
}

TEST_F(SaveLoadTest, CancelChangesNothing) {
    const game_state_record before = game_state;
    choose_item(6);
    save_game();
    choose_item(6);
    load_game();
    EXPECT_EQ(std::memcmp(&game_state, &before, sizeof before), 0);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FALSE(std::filesystem::exists("Game" + std::to_string(i)));
    }
    EXPECT_EQ(battle_units[0].sprite_set, 7);
    // The play screen and the status panel were drawn again: the panel leaves window 4 current.
    EXPECT_EQ(current_window.number, 4);
}

TEST_F(SaveLoadTest, MissingFileNamesItInColourTwo) {
    const game_state_record before = game_state;
    const u32 tick = choose_item(3);
    ASSERT_EQ(run_until_quit(load_game, tick + 5), 1);
    EXPECT_EQ(window_3_words(), "Load game failed! File Game4 not found. Press a key.");
    const auto [col, row] = find_in_window_3("Game4");
    ASSERT_GE(col, 0);
    EXPECT_TRUE(cell_shows(col, row, 'G', 2, 0));
    EXPECT_TRUE(cell_shows(col + 4, row, '4', 2, 0));
    const auto [ncol, nrow] = find_in_window_3("found.");
    ASSERT_GE(ncol, 0);
    EXPECT_TRUE(cell_shows(ncol, nrow, 'f', 15, 0));
    EXPECT_EQ(std::memcmp(&game_state, &before, sizeof before), 0);

    // With a key the game goes on as it was.
    const u32 next = choose_item(3);
    schedule_char_at_tick(next + 3, ' ');
    load_game();
    EXPECT_EQ(std::memcmp(&game_state, &before, sizeof before), 0);
}

TEST_F(SaveLoadTest, RefusedFiles) {
    const game_state_record before = game_state;
    std::vector<u8> good = known_game_file();
    good[100] ^= 0xFF;  // a different game
    std::vector<u8> wrong_marker = good;
    wrong_marker[0] = 11;
    std::vector<u8> short_file(good.begin(), good.begin() + 3912);
    struct {
        const char* what;
        std::vector<u8> bytes;
        bool unresolved_line;
    } cases[] = {
        {"marker 11", wrong_marker, false},
        {"one byte short", short_file, false},
        {"marker only", {12}, false},
        {"empty", {}, true},
    };
    for (auto& c : cases) {
        write_file("Game5", c.bytes);
        for (battle_unit& u : battle_units) u.sprite_set = 7;
        testing::internal::CaptureStderr();
        const u32 tick = choose_item(4);
        ASSERT_EQ(run_until_quit(load_game, tick + 5), 1) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(window_3_words(),
                  "Game saved is invalid. Use only games saved from this version.")
            << c.what;
        EXPECT_EQ(err.find("Unresolved original0800:32B3 unread save-marker stack byte\n") !=
                      std::string::npos,
                  c.unresolved_line)
            << c.what << ": " << err;
        EXPECT_EQ(std::memcmp(&game_state, &before, sizeof before), 0) << c.what;

        // After the key: nothing changed but the party's walker units.
        const u32 next = choose_item(4);
        schedule_char_at_tick(next + 3, ' ');
        testing::internal::CaptureStderr();
        load_game();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::memcmp(&game_state, &before, sizeof before), 0) << c.what;
        EXPECT_EQ(battle_units[0].sprite_set, 0) << c.what;
        EXPECT_EQ(battle_units[1].sprite_set, 146) << c.what;
        EXPECT_EQ(battle_units[4].sprite_set, 7) << c.what;
    }
}

TEST_F(SaveLoadTest, NoSavingInTheMapRoom) {
    game_state.flags[flag_in_map_room] = 1;
    ASSERT_EQ(run_until_quit(save_game, 60), 1);
    std::string all;
    for (int row = 10; row < 15; ++row) all += screen_text(14, row, 25);
    EXPECT_NE(all.find("You can't save the game"), std::string::npos) << all;
    EXPECT_NE(all.find("inside the map room."), std::string::npos) << all;
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FALSE(std::filesystem::exists("Game" + std::to_string(i)));
    }
}

TEST_F(SaveLoadTest, AFailedSaveKeepsTheSlotsEarlierGame) {
    const std::vector<u8> earlier = known_game_file();
    write_file("Game2", earlier);
    game_state.cash = 999999;
    // The temporary file cannot be created: a directory that is not empty has its name.
    std::filesystem::create_directory("Game2.tmp");
    write_file("Game2.tmp/keep", {1});
    const u32 tick = choose_item(1);
    ASSERT_EQ(run_until_quit(save_game, tick + 5), 1);
    EXPECT_EQ(window_3_words(), "Save game failed! Check your disk.");
    EXPECT_TRUE(cell_shows(1, 13, 'S', 4, 0));
    EXPECT_EQ(file_bytes("Game2"), earlier);
}

// What the slot's file held each time the host was asked to sync a file or a directory.
struct sync_call {
    bool directory;
    std::vector<u8> slot;
};
std::vector<sync_call> sync_calls;
std::vector<u8> slot_bytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
bool refuse_file_sync = false;
int refuse_directory_sync = 0;  // the host's errno for the directory's sync; 0 accepts it
int watch_game2_sync(int descriptor) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0) return -1;
    const bool directory = S_ISDIR(info.st_mode);
    sync_calls.push_back({directory, slot_bytes("Game2")});
    if (refuse_file_sync && !directory) {
        errno = EIO;
        return -1;
    }
    if (refuse_directory_sync != 0 && directory) {
        errno = refuse_directory_sync;
        return -1;
    }
    return 0;
}
struct watched_sync {
    explicit watched_sync(bool refuse, int directory_error = 0) {
        sync_calls.clear();
        refuse_file_sync = refuse;
        refuse_directory_sync = directory_error;
        host_sync = watch_game2_sync;
    }
    ~watched_sync() { host_sync = fsync; }
};

TEST_F(SaveLoadTest, ASavesBytesReachTheDiskBeforeTheRenameAndTheDirectoryAfter) {
    const std::vector<u8> earlier(3913, 0x5A);
    write_file("Game2", earlier);
    const watched_sync watch(false);
    choose_item(1);
    save_game();
    const std::vector<u8> saved = known_game_file();
    EXPECT_EQ(file_bytes("Game2"), saved);
    ASSERT_EQ(sync_calls.size(), 2u);
    EXPECT_FALSE(sync_calls[0].directory) << "first the new file";
    EXPECT_EQ(sync_calls[0].slot, earlier) << "while the slot still holds the earlier game";
    EXPECT_TRUE(sync_calls[1].directory) << "then the directory";
    EXPECT_EQ(sync_calls[1].slot, saved) << "after the new game took the slot's name";
}

TEST_F(SaveLoadTest, AFlushTheDiskRefusesIsAFailedSave) {
    const std::vector<u8> earlier = known_game_file();
    write_file("Game2", earlier);
    game_state.cash = 999999;
    const watched_sync watch(true);
    const u32 tick = choose_item(1);
    ASSERT_EQ(run_until_quit(save_game, tick + 5), 1);
    EXPECT_EQ(window_3_words(), "Save game failed! Check your disk.");
    EXPECT_TRUE(cell_shows(1, 13, 'S', 4, 0));
    EXPECT_EQ(file_bytes("Game2"), earlier);
    EXPECT_FALSE(std::filesystem::exists("Game2.tmp"));
    ASSERT_EQ(sync_calls.size(), 1u) << "no rename and no directory sync after the refusal";
}

// A file system that cannot sync a directory at all (some network and virtual mounts) saves as
// any other: no failure shown, nothing on the console.
TEST_F(SaveLoadTest, ADirectoryItsFileSystemCannotSyncIsNoFailedSave) {
    for (const int error : {EINVAL, ENOTSUP, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        write_file("Game2", std::vector<u8>(3913, 0x5A));
        const watched_sync watch(false, error);
        const u32 tick = choose_item(1);
        testing::internal::CaptureStderr();
        const int quit = run_until_quit(save_game, tick + 5);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(quit, 0) << "no key is waited for";
        EXPECT_EQ(file_bytes("Game2"), known_game_file());
        ASSERT_EQ(sync_calls.size(), 2u);
        EXPECT_TRUE(sync_calls[1].directory);
    }
}

// The disk fails to force the directory onto itself after the rename: the slot holds the new game,
// but it may not outlast a power cut, so the save is reported as failed, and the console names the
// directory.
TEST_F(SaveLoadTest, ADirectoryTheDiskFailsToSyncShowsTheFailedSave) {
    write_file("Game2", std::vector<u8>(3913, 0x5A));
    const watched_sync watch(false, EIO);
    const u32 tick = choose_item(1);
    testing::internal::CaptureStderr();
    const int quit = run_until_quit(save_game, tick + 5);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "Unable to force the directory . onto the disk: " + std::string(std::strerror(EIO)) + "\n");
    ASSERT_EQ(quit, 1) << "the failure waits for a key";
    EXPECT_EQ(window_3_words(), "Save game failed! Check your disk.");
    EXPECT_EQ(file_bytes("Game2"), known_game_file()) << "the new game took the slot";
    EXPECT_FALSE(std::filesystem::exists("Game2.tmp"));
}

TEST_F(SaveLoadTest, SavingOverALongerFileKeepsItsTail) {
    std::vector<u8> longer(5000, 0xAB);
    write_file("Game6", longer);
    choose_item(5);
    save_game();
    const std::vector<u8> file = file_bytes("Game6");
    ASSERT_EQ(file.size(), 5000u);
    const std::vector<u8> expected = known_game_file();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin()));
    for (std::size_t i = 3913; i < 5000; ++i) ASSERT_EQ(file[i], 0xAB) << i;

    // Loading reads only the first 3913 bytes.
    const game_state_record saved = game_state;
    std::memset(&game_state, 0, sizeof game_state);
    choose_item(5);
    load_game();
    EXPECT_EQ(std::memcmp(&game_state, &saved, sizeof saved), 0);
}

TEST_F(SaveLoadTest, AMissingDiskCheckFileBringsThePrompt) {
    std::filesystem::remove("KESTRIN.CMP");
    const u32 tick = choose_item(0);
    ASSERT_EQ(run_until_quit(save_game, tick + 5), 1);
    // The prompt stands in window 4 (columns 1-11, rows 1-11) and names Disk 2, since disk 3
    // is not the Game Disk.
    std::string all;
    for (int row = 1; row < 12; ++row) all += screen_text(1, row, 11) + " ";
    EXPECT_NE(all.find("Disk 2"), std::string::npos) << all;
    EXPECT_FALSE(std::filesystem::exists("Game1"));
}

TEST_F(SaveLoadTest, ANewGamesSaveFileHoldsItsFieldsAtTheirOffsets) {
    std::memset(&game_state, 0, sizeof game_state);
    new_game_state();
    party_x = 0x0C45;
    party_y = 0xC019;
    game_state.cash = 1234;
    game_state.flags[flag_war_started] = 1;
    game_state.map_change_next = 63;
    choose_item(2);
    save_game();

    // Worked out by hand: everything 0 but the fields a new game sets and the three set above.
    std::vector<u8> expected(3913, 0);
    expected[0] = 12;
    // The hero at file offsets 1-17: name 0, body 8, dexterity 9, charisma 7, skills and weapon
    // 0, seat 8 (on foot), armour 0, health 80, no courses.
    expected[2] = 8;
    expected[3] = 9;
    expected[4] = 7;
    expected[13] = 8;
    expected[16] = 80;
    for (int k = 1; k < 8; ++k) expected[static_cast<size_t>(1 + 17 * k)] = 0xFF;     // empty slots
    for (int w = 0; w < 8; ++w) expected[static_cast<size_t>(273 + 125 * w)] = 0xFF;  // no walkers
    // explored: byte 12 of rows 98-103 holds cells 96-103, cells 99-103 known.
    for (int row = 98; row <= 103; ++row)
        expected[static_cast<size_t>(1273 + 16 * row + 12)] = 0x1F;
    expected[3325] = 1;     // flag 4
    expected[3372] = 50;    // wealth floor, flags 51-52: 50
    expected[3421] = 0xD2;  // cash 1234 = 0x04D2
    expected[3422] = 0x04;
    for (int i = 3647; i <= 3650; ++i) expected[static_cast<size_t>(i)] = 0xFF;  // nothing parked
    expected[3651] = 1;                                                          // next recruit
    expected[3908] = 63;                                                         // next mark slot
    expected[3909] = 0x45;
    expected[3910] = 0x0C;
    expected[3911] = 0x19;
    expected[3912] = 0xC0;

    const std::vector<u8> file = file_bytes("Game3");
    ASSERT_EQ(file.size(), 3913u);
    for (std::size_t i = 0; i < file.size(); ++i) ASSERT_EQ(file[i], expected[i]) << "offset " << i;
}

TEST_F(SaveLoadTest, AfterAGameInTheHallAGameInTheOpenWalks) {
    write_hall_arrival_building();
    map_file_contents hall{};
    hall.width = 64;
    hall.height = 64;
    for (auto& block : hall.place_tiles) std::memset(block, 20, 64);
    write_map(14, hall);
    // The same new game twice: once in the hall, once in the open land of sector 51, which has
    // no map file among its nine sectors.
    std::memset(&game_state, 0, sizeof game_state);
    new_game_state();
    game_state.flags[flag_in_elder_hall] = 1;
    party_x = 0x0C06;
    party_y = 0xC07E;
    write_file("Game1", file_of_game_in_memory());
    game_state.flags[flag_in_elder_hall] = 0;
    party_x = 0x0375;
    party_y = 0x3019;
    write_file("Game2", file_of_game_in_memory());

    choose_item(0);
    load_game();
    ASSERT_EQ(blocking_terrain, 33);
    ASSERT_EQ(game_state.flags[flag_in_elder_hall], 1);
    choose_item(1);
    load_game();
    EXPECT_EQ(blocking_terrain, 85);
    EXPECT_EQ(game_state.flags[flag_in_elder_hall], 0);
    ASSERT_EQ(party_x, 0x0375);
    ASSERT_EQ(party_y, 0x3019);
    // The hero alone, on foot, steps within his cell (x step 5, y step 9): no deep water test.
    // Generated land has no tile code of 85 or more, but here each of the four tiles a step
    // reaches holds one of 33 or more, which the hall's limit would refuse.
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        ASSERT_GE(view_tile_at(dx, dy), 33) << dx << " " << dy;
    }
    take_step(key_right);
    EXPECT_EQ(party_x, 0x0376);
    take_step(key_down);
    EXPECT_EQ(party_y, 0x301A);
    take_step(key_left);
    EXPECT_EQ(party_x, 0x0375);
    take_step(key_up);
    EXPECT_EQ(party_y, 0x3019);
}

TEST_F(SaveLoadTest, APositionTheWorldCannotHoldIsRefused) {
    struct {
        u8 bytes[4];  // file offsets 3909-3912
        const char* line;
    } cases[] = {
        {{0xF5, 0x0C, 0xF5, 0xC0},
         "Game5: party position x 0x0CF5, y 0xC0F5 lies outside the world\n"},
        {{0x85, 0x0C, 0x19, 0xC0},
         "Game5: party position x 0x0C85, y 0xC019 lies outside the world\n"},
        {{0x45, 0x1C, 0x19, 0xC0},
         "Game5: party position x 0x1C45, y 0xC019 lies outside the world\n"},
        {{0x45, 0x0C, 0x19, 0xC1},
         "Game5: party position x 0x0C45, y 0xC119 lies outside the world\n"},
        {{0x45, 0x0C, 0x99, 0xC0},
         "Game5: party position x 0x0C45, y 0xC099 lies outside the world\n"},
    };
    const game_state_record before = game_state;
    for (auto& c : cases) {
        std::vector<u8> file = known_game_file();
        file[100] ^= 0xFF;  // a different game
        std::memcpy(&file[3909], c.bytes, 4);
        write_file("Game5", file);
        testing::internal::CaptureStderr();
        const u32 tick = choose_item(4);
        ASSERT_EQ(run_until_quit(load_game, tick + 5), 1) << c.line;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(window_3_words(),
                  "Game saved is invalid. Use only games saved from this version.")
            << c.line;
        EXPECT_EQ(std::memcmp(&game_state, &before, sizeof before), 0) << c.line;
        EXPECT_EQ(party_x, 0x0345) << c.line;
        EXPECT_EQ(party_y, 0x3019) << c.line;

        // After the key the game goes on as it was, drawn at its own position.
        const u32 next = choose_item(4);
        schedule_char_at_tick(next + 3, ' ');
        testing::internal::CaptureStderr();
        load_game();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::memcmp(&game_state, &before, sizeof before), 0) << c.line;
        EXPECT_EQ(party_x, 0x0345) << c.line;
        EXPECT_EQ(party_y, 0x3019) << c.line;
    }

    // The far corner of the world is a position like any other.
    std::vector<u8> corner = known_game_file();
    const u8 far[4] = {0x7F, 0x0F, 0x7F, 0xF0};
    std::memcpy(&corner[3909], far, 4);
    write_file("Game5", corner);
    choose_item(4);
    load_game();
    EXPECT_EQ(party_x, 0x0F7F);
    EXPECT_EQ(party_y, 0xF07F);
}

TEST_F(SaveLoadTest, AMapMarkSlotBeyond63CountsModulo64) {
    std::vector<u8> file = known_game_file();
    file[3908] = 200;
    write_file("Game1", file);
    testing::internal::CaptureStderr();
    choose_item(0);
    load_game();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Game1: map mark slot 200 lies beyond 63; slot 8 is taken\n");
    EXPECT_EQ(game_state.map_change_next, 8);  // 200 = 3 x 64 + 8
    // The rest was loaded: cash, record bytes 3420-3423, (7i + 3) mod 256 = 87 8E 95 9C.
    EXPECT_EQ(game_state.cash, 0x9C958E87u);
}

TEST(SaveImage, Checks) {
    std::vector<u8> image(save_file_size, 0);
    image[0] = 12;
    EXPECT_EQ(check_save_image(image.data(), image.size()), save_image_status::valid);
    EXPECT_EQ(check_save_image(image.data(), 3912), save_image_status::too_short);
    EXPECT_EQ(check_save_image(image.data(), 1), save_image_status::too_short);
    EXPECT_EQ(check_save_image(image.data(), 0), save_image_status::no_marker);
    image[3912] = 0x01;  // y 0x0100: sector row bits in the sector column's place
    EXPECT_EQ(check_save_image(image.data(), image.size()), save_image_status::bad_position);
    image[0] = 11;
    EXPECT_EQ(check_save_image(image.data(), image.size()), save_image_status::wrong_marker);
}

}  // namespace
