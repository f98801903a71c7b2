/*
 * Exercises the DOS-style file calls against real files, then the asset readers and the
 * insert-disk prompt that build on them. The handle tests create files with write_file and compare
 * returned handles, counts and positions with the bytes on disk. The commit tests put a recording
 * function in host_sync, which shares its log and its chosen answer with them through globals. The
 * prompt tests block inside a read, so they schedule their key presses and screen captures on
 * harness ticks before they start it. The last test runs its call in a child process, because that
 * call exits.
 */
#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flow/flow_support.h"
#include "platform/ega.h"
#include "platform/recovery.h"
#include "support/asset_dir_fixture.h"
#include "support/harness.h"
#include "ui/text.h"

namespace {
// Each test runs in an empty asset directory of its own and closes whatever it opened.
class DosFilesTest : public AssetDirFixture {};

TEST_F(DosFilesTest, SixtyFourHandlesThenFailureThenTheLowestFreeSlot) {
    write_file("DEMOFILE", {1, 2, 3});
    // The handle is the slot number, so the first 64 opens must count up from 0 to 63. The ASSERT
    // stops here on a mismatch, since the later steps depend on a full table.
    for (u16 expected = 0; expected < 64; ++expected) {
        ASSERT_EQ(dos_open("DEMOFILE", open_read_only), expected);
    }
    EXPECT_EQ(dos_open("DEMOFILE", open_read_only), dos_failure);
    EXPECT_EQ(dos_close(5), 0);
    EXPECT_EQ(dos_open("DEMOFILE", open_read_only), 5);
    EXPECT_EQ(dos_close(5), 0);
    // Slots 5 and 9 are now both free, and 9 was freed last. Getting 5 next shows that the lowest
    // slot is chosen, not the most recently closed one.
    EXPECT_EQ(dos_close(9), 0);
    EXPECT_EQ(dos_open("DEMOFILE", open_read_only), 5);
}

TEST_F(DosFilesTest, RefusedOpens) {
    write_file("DEMOFILE", {1});
    EXPECT_EQ(dos_open(nullptr, open_read_only), dos_failure);
    // DEMOFILE exists, so these two refusals come from the mode value and not from the name.
    EXPECT_EQ(dos_open("DEMOFILE", 0x0000), dos_failure);
    EXPECT_EQ(dos_open("DEMOFILE", 0x8001), dos_failure);
    EXPECT_EQ(dos_open("MISSING", open_read_only), dos_failure);
    EXPECT_FALSE(dos_handle_open(0)) << "a failed open leaves the slot empty";
    EXPECT_FALSE(std::filesystem::exists("MISSING")) << "reading never creates a file";
}

TEST_F(DosFilesTest, ReadCountsAndEndOfFile) {
    write_file("DATA", {10, 20, 30, 40, 50});
    const u16 h = dos_open("DATA", open_read_only);
    ASSERT_EQ(h, 0);
    u8 buffer[8] = {};
    // Reads go on from the handle's position: 3 of the 5 bytes here, then the 2 that are left,
    // then 0.
    EXPECT_EQ(dos_read(h, buffer, 3), 3);
    EXPECT_EQ(buffer[2], 30);
    EXPECT_EQ(dos_read(h, buffer, 8), 2) << "fewer bytes at the end of the file";
    EXPECT_EQ(buffer[1], 50);
    EXPECT_EQ(dos_read(h, buffer, 8), 0) << "0 at the end of the file, not -1";
    // A request for no bytes also gives 0, so a caller can take 0 as the end of the file only when
    // it asked for at least one byte.
    EXPECT_EQ(dos_read(h, buffer, 0), 0);
    EXPECT_EQ(dos_read(h, nullptr, 1), dos_failure);
    // 64 is the first number past the table's slots 0 to 63. Handle 7 below is within the table
    // but was never opened, and fails in the same way.
    EXPECT_EQ(dos_read(64, buffer, 1), dos_failure);
    EXPECT_EQ(dos_read(0xFFFF, buffer, 1), dos_failure);
    EXPECT_EQ(dos_read(7, buffer, 1), dos_failure) << "empty slot";
}

TEST_F(DosFilesTest, WriteCreateMakesAMissingFileAndKeepsAnExistingLength) {
    const u16 h = dos_open("Game1", open_write_create);
    ASSERT_EQ(h, 0);
    const u8 bytes[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(dos_write(h, bytes, 6), 6);
    // The close comes before the comparison because written bytes may still sit in the stream's
    // buffer until then.
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(file_bytes("Game1"), (std::vector<u8>{1, 2, 3, 4, 5, 6}));

    // Opening again does not shorten the file; bytes past what is written stay.
    const u16 again = dos_open("Game1", open_write_create);
    ASSERT_EQ(again, 0);
    const u8 two[2] = {9, 9};
    EXPECT_EQ(dos_write(again, two, 2), 2);
    EXPECT_EQ(dos_close(again), 0);
    EXPECT_EQ(file_bytes("Game1"), (std::vector<u8>{9, 9, 3, 4, 5, 6}));

    EXPECT_EQ(dos_write(0, bytes, 1), dos_failure) << "closed handle";
    EXPECT_EQ(dos_write(64, bytes, 1), dos_failure);
}

// The files and directories that the host's sync was asked for, by their inode and kind, and the
// size each file had then (what the stream had buffered must be written out first).
struct synced_entry {
    ino_t inode;
    bool directory;
    off_t size;
};
// record_sync receives nothing but a descriptor, so its log and the answer it must give pass
// through these globals. Entries stay in call order, which the directory test relies on.
std::vector<synced_entry> synced;
int sync_result = 0;
int sync_error = 0;
// Stands in for fsync without calling it. A descriptor that can be examined is logged even when
// the answer is a refusal, so the log counts attempts and not successes. If fstat fails, -1 is
// returned and nothing is logged.
int record_sync(int descriptor) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0) return -1;
    synced.push_back({info.st_ino, S_ISDIR(info.st_mode), info.st_size});
    // errno is set last, since the calls above could change it, and the caller's message is built
    // from it.
    if (sync_result != 0) errno = sync_error;
    return sync_result;
}

// Puts the host's sync back when the test ends. A refusal sets errno to `error`.
struct sync_recorder {
    // Clearing the log here lets each recorder count from zero, even when a loop makes one per
    // pass.
    sync_recorder(int result, int error = EIO) {
        synced.clear();
        sync_result = result;
        sync_error = error;
        host_sync = record_sync;
    }
    // Puts back fsync itself rather than a saved earlier value, so recorders are not meant to be
    // nested.
    ~sync_recorder() { host_sync = fsync; }
};

// For a path that cannot be examined it records a test failure and returns inode 0 from the zeroed
// structure.
ino_t inode_of(const char* path) {
    struct stat info {};
    EXPECT_EQ(stat(path, &info), 0) << path;
    return info.st_ino;
}

TEST_F(DosFilesTest, CommitWritesOutTheBufferedBytesAndSyncsThatFile) {
    // Nothing refers to this object again; it is named so that it lives to the end of the test and
    // its destructor restores the sync.
    const sync_recorder recorder(0);
    const u16 h = dos_open("Game4", open_write_create);
    ASSERT_NE(h, dos_failure);
    const u8 bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(dos_write(h, bytes, 5), 5);
    EXPECT_EQ(dos_commit(h), 0);
    ASSERT_EQ(synced.size(), 1u);
    EXPECT_EQ(synced[0].inode, inode_of("Game4"));
    EXPECT_FALSE(synced[0].directory);
    EXPECT_EQ(synced[0].size, 5) << "the stream's buffer reached the file before the sync";
    EXPECT_EQ(dos_close(h), 0);

    EXPECT_EQ(dos_commit(h), dos_failure) << "closed handle";
    EXPECT_EQ(dos_commit(64), dos_failure);
    // Still one entry: both bad handles were turned down before any sync was tried.
    EXPECT_EQ(synced.size(), 1u);
}

TEST_F(DosFilesTest, ACommitTheDiskRefusesFails) {
    const sync_recorder recorder(-1);
    const u16 h = dos_open("Game4", open_write_create);
    ASSERT_NE(h, dos_failure);
    EXPECT_EQ(dos_commit(h), dos_failure);
    EXPECT_EQ(dos_close(h), 0);
    // Capturing starts after the file's own commit and close, so the comparison covers just what
    // the directory commit prints.
    testing::internal::CaptureStderr();
    // The path has no slash, so the directory to sync is the current one and the message calls it
    // ".".
    EXPECT_FALSE(commit_directory_of("Game4"));
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "Unable to force the directory . onto the disk: " + std::string(std::strerror(EIO)) + "\n");
}

// Some network and virtual mounts cannot sync a directory at all: that is no failure, and each
// save would otherwise report one. Any other refusal is, with one line naming the directory.
TEST_F(DosFilesTest, ADirectoryItsFileSystemCannotSyncCommitsQuietly) {
    std::filesystem::create_directory("saves");
    // ENOTSUP and EOPNOTSUPP are the same number on Linux but may differ on other systems, so both
    // are listed.
    const struct {
        int error;
        bool committed;
    } cases[] = {{EINVAL, true}, {ENOTSUP, true}, {EOPNOTSUPP, true}, {EROFS, true},
                 {EIO, false},   {ENOSPC, false}, {EDQUOT, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        const sync_recorder recorder(-1, c.error);
        testing::internal::CaptureStderr();
        EXPECT_EQ(commit_directory_of("saves/Game1"), c.committed);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.committed ? std::string()
                                   : "Unable to force the directory saves/ onto the disk: " +
                                         std::string(std::strerror(c.error)) + "\n");
        // One attempt in every case: a quiet success still tried the sync, and a refusal is not
        // retried.
        EXPECT_EQ(synced.size(), 1u);
    }
}

TEST_F(DosFilesTest, CommitDirectorySyncsTheDirectoryThatHoldsThePath) {
    const sync_recorder recorder(0);
    std::filesystem::create_directory("saves");
    EXPECT_TRUE(commit_directory_of("saves/Game1"));
    EXPECT_TRUE(commit_directory_of("Game1"));
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_TRUE(synced[0].directory);
    EXPECT_EQ(synced[0].inode, inode_of("saves"));
    EXPECT_TRUE(synced[1].directory);
    EXPECT_EQ(synced[1].inode, inode_of("."));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(commit_directory_of("missing/Game1")) << "no such directory";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to open the directory missing/ to force it onto the disk: " +
                  std::string(std::strerror(ENOENT)) + "\n");
    // The missing directory fails when it is opened, before the sync is reached, so the count
    // stays at two.
    EXPECT_EQ(synced.size(), 2u);
}

TEST_F(DosFilesTest, WritingToAReadOnlyHandleFails) {
    write_file("DATA", {1, 2, 3});
    const u16 h = dos_open("DATA", open_read_only);
    const u8 byte = 7;
    EXPECT_EQ(dos_write(h, &byte, 1), dos_failure) << "the stream is in its error state";
    EXPECT_EQ(file_bytes("DATA"), (std::vector<u8>{1, 2, 3}));
}

TEST_F(DosFilesTest, WriteCreateOpensForReadingToo) {
    write_file("Game2", {7, 8, 9});
    const u16 h = dos_open("Game2", open_write_create);
    u8 buffer[3] = {};
    // Getting the old bytes back also shows that opening in this mode did not truncate the file.
    EXPECT_EQ(dos_read(h, buffer, 3), 3);
    EXPECT_EQ(buffer[2], 9);
}

TEST_F(DosFilesTest, SeekFromEachOrigin) {
    write_file("TAVISGF.SIF", std::vector<u8>(1000, 0x42));
    const u16 h = dos_open("TAVISGF.SIF", open_read_only);
    // The arguments after the handle are the low word and the high word of a signed 32-bit offset,
    // then the origin: 0 for the start, 1 for the current position, 2 for the end.
    EXPECT_EQ(dos_seek(h, 0, 0, 2), 1000u) << "the game finds a size by seeking to the end";
    EXPECT_EQ(dos_seek(h, 0, 0, 0), 0u);
    EXPECT_EQ(dos_seek(h, 10, 0, 0), 10u);
    // 0xFFFF:FFFE is -2, taken from the position 10 that the line above left, which gives 8. The
    // order of these calls therefore matters.
    EXPECT_EQ(dos_seek(h, 0xFFFE, 0xFFFF, 1), 8u) << "high word 0xFFFF moves back";
    EXPECT_EQ(dos_seek(h, 0xFFFF, 0xFFFF, 2), 999u);
    EXPECT_EQ(dos_seek(h, 0, 1, 0), 65536u) << "past the end is allowed";
    EXPECT_EQ(dos_seek(h, 0xFFFF, 0xFFFF, 0), dos_seek_failure) << "before the start";
    // Three different refusals: an origin that does not exist, an empty slot within the table, and
    // a number past the table.
    EXPECT_EQ(dos_seek(h, 0, 0, 3), dos_seek_failure);
    EXPECT_EQ(dos_seek(20, 0, 0, 0), dos_seek_failure);
    EXPECT_EQ(dos_seek(64, 0, 0, 0), dos_seek_failure);
    u8 byte = 0;
    EXPECT_EQ(dos_seek(h, 999, 0, 0), 999u);
    EXPECT_EQ(dos_read(h, &byte, 1), 1);
    EXPECT_EQ(byte, 0x42);
}

TEST_F(DosFilesTest, CloseOfAHandleNeverOpenedChangesNothing) {
    write_file("DATA", {1});
    EXPECT_EQ(dos_close(3), dos_failure);
    EXPECT_EQ(dos_close(64), dos_failure);
    EXPECT_EQ(dos_close(0xFFFF), dos_failure);
    // The first open still gets slot 0, so the refused closes above took up no slot.
    EXPECT_EQ(dos_open("DATA", open_read_only), 0);
    EXPECT_EQ(dos_close(0), 0);
    EXPECT_EQ(dos_close(0), dos_failure) << "closing twice";
}

TEST_F(DosFilesTest, NamesAreMatchedWithoutRegardToCase) {
    write_file("gftitle.cmp", {1, 2});
    write_file("Demofile", {3});
    std::filesystem::create_directories("sub");
    write_file("sub/map1.mtp", {4});
    struct example {
        const char* name;
        // The first byte differs from file to file, so it tells which one was opened.
        u8 first;
    };
    for (const example& e : {example{"GFTITLE.CMP", 1}, example{"gftitle.cmp", 1},
                             example{"DEMOFILE", 3}, example{"sub/MAP1.MTP", 4}}) {
        const u16 h = dos_open(e.name, open_read_only);
        ASSERT_NE(h, dos_failure) << e.name;
        u8 byte = 0;
        EXPECT_EQ(dos_read(h, &byte, 1), 1);
        EXPECT_EQ(byte, e.first) << e.name;
        EXPECT_EQ(dos_close(h), 0);
    }
    // A name that is merely the beginning of an existing one does not match; the whole name must.
    EXPECT_EQ(dos_open("GFTITLE.CM", open_read_only), dos_failure);
}

TEST_F(DosFilesTest, TheExactNameWinsAndTheChoiceAmongCaseVariantsIsStable) {
    // These three names are separate files only on a case-sensitive file system.
    write_file("game1", {1});
    write_file("GAME1", {2});
    write_file("Game1", {3});
    u8 byte = 0;
    u16 h = dos_open("Game1", open_read_only);
    dos_read(h, &byte, 1);
    EXPECT_EQ(byte, 3);
    dos_close(h);
    // No exact match: the first of the variants in byte order ("GAME1" < "Game1" < "game1").
    h = dos_open("gAME1", open_read_only);
    dos_read(h, &byte, 1);
    EXPECT_EQ(byte, 2);
    dos_close(h);
}

TEST_F(DosFilesTest, WriteCreateUsesAnExistingCaseVariantAndOtherwiseTheNameAsGiven) {
    write_file("game3", {1, 2, 3});
    u16 h = dos_open("Game3", open_write_create);
    const u8 nine = 9;
    dos_write(h, &nine, 1);
    dos_close(h);
    EXPECT_EQ(file_bytes("game3"), (std::vector<u8>{9, 2, 3}));
    // The existing variant was written in place: no second file under the name as given.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"game3"});

    h = dos_open("Game4", open_write_create);
    dos_write(h, &nine, 1);
    dos_close(h);
    bool found_exact = false;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        // The listing gives the name as stored. Opening "Game4" again would prove nothing, since
        // dos_open accepts any case.
        if (entry.path().filename() == "Game4") found_exact = true;
    }
    EXPECT_TRUE(found_exact);
}

TEST_F(DosFilesTest, ReadAssetFileReadsUpToTheCount) {
    write_file("DEMOFILE", {'H', 'H', 0xB5, 'P'});
    u8 keys[1023];
    // The 0xEE filler shows where reading stopped: the file has 4 bytes, so keys[4] must still
    // hold it.
    std::memset(keys, 0xEE, sizeof keys);
    EXPECT_EQ(read_asset_file("DEMOFILE", keys, 1023), 4);
    EXPECT_EQ(keys[2], 0xB5);
    EXPECT_EQ(keys[4], 0xEE);
    EXPECT_FALSE(dos_handle_open(0)) << "closed again";
    EXPECT_EQ(read_asset_file("DEMOFILE", keys, 2), 2);
}

TEST_F(DosFilesTest, ReadAssetSizedReadsTheLengthThenTheBytes) {
    // The first two bytes are the length, low byte first: 3, 0 means 3. Four bytes follow, so the
    // last, 0xD, must be left unread.
    write_file("KESTRIN.CMP", {3, 0, 0xA, 0xB, 0xC, 0xD});
    u8 buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    u16 loaded = 0;
    EXPECT_EQ(read_asset_sized("KESTRIN.CMP", buffer, sizeof buffer, &loaded), 1);
    EXPECT_EQ(loaded, 3);
    EXPECT_EQ(buffer[0], 0xA) << "the length itself is not stored";
    EXPECT_EQ(buffer[2], 0xC);
    EXPECT_EQ(buffer[3], 0xEE) << "bytes past the length are not read";
    EXPECT_FALSE(dos_handle_open(0));
}

TEST_F(DosFilesTest, ALengthWordBeyondTheFileReadsWhatIsThere) {
    write_file("GFTITLE.CMP", {0x00, 0x10, 1, 2, 3});  // says 4096
    // Larger than the claimed 4096 bytes, so it is the end of the file and not the destination
    // that cuts the read to 3.
    u8 buffer[32768];
    u16 loaded = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_asset_sized("GFTITLE.CMP", buffer, sizeof buffer, &loaded), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(loaded, 3);
    EXPECT_EQ(buffer[2], 3);
}

TEST_F(DosFilesTest, ALengthWordBeyondTheDestinationReadsOnlyWhatFits) {
    std::vector<u8> file = {0x10, 0x00};  // 16 bytes follow
    for (u8 i = 0; i < 16; ++i) file.push_back(i);
    write_file("GEARFALL.ICN", file);
    // The read is offered 8 bytes; the 4 behind them are a guard that would lose its 0xEE if the
    // limit were overrun.
    std::vector<u8> destination(8 + 4, 0xEE);
    u16 loaded = 0;
    ::testing::internal::CaptureStderr();
    read_asset_sized("GEARFALL.ICN", destination.data(), 8, &loaded);
    const std::string diagnostic = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, 8);
    EXPECT_EQ(destination[7], 7);
    EXPECT_EQ(destination[8], 0xEE);
    EXPECT_NE(diagnostic.find("GEARFALL.ICN"), std::string::npos) << diagnostic;
    EXPECT_EQ(std::count(diagnostic.begin(), diagnostic.end(), '\n'), 1) << diagnostic;
}

// True when every pixel of the capture outside window 4 (cells 1-11 by 1-11) has colour 0.
bool blank_outside_window_4(const screen_capture& capture) {
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // A cell is 8 pixels wide and high, so cells 1 to 11 cover pixels 1 x 8 = 8 up to 12 x
            // 8 - 1 = 95.
            const bool inside = x >= 8 && x < 96 && y >= 8 && y < 96;
            if (!inside && capture.at(x, y) != 0) return false;
        }
    }
    return true;
}

bool window_4_blank(const screen_capture& capture) {
    for (int y = 8; y < 96; ++y) {
        for (int x = 8; x < 96; ++x) {
            if (capture.at(x, y) != 0) return false;
        }
    }
    return true;
}

// At namespace scope so that the lambda given to run_with_recovery can fill it without capturing
// anything.
u8 demo_bytes[1023];

TEST_F(DosFilesTest, AMissingFileShowsTheGameDiskPromptAndIsRetriedAfterEveryKey) {
    harness_session session;
    text_windows = initial_text_windows;
    current_window = {initial_text_windows[0], -1};
    // A window other than the prompt's own window 4, so that the check at the end can tell whether
    // the selection was restored.
    select_window(6);
    select_disk(1);
    std::vector<std::vector<std::string>> seen;
    // Must be set up before the read below, which blocks until a key comes. The quit at tick 300
    // ends the wait if the retry never succeeds, so a failure does not hang the run.
    start_timed_actions({
        {10,
         [&] {
             const screen_capture capture = capture_screen();
             seen.push_back(disk_prompt_lines(capture));
             EXPECT_TRUE(blank_outside_window_4(capture));
             inject_char('a');  // the file is still missing: the prompt comes back
         }},
        {20,
         [&] {
             seen.push_back(disk_prompt_lines(capture_screen()));
             // The file has to exist before the key is injected, because the key is what sets off
             // the next try.
             write_file("DEMOFILE", {'H', 0xB8, 'P'});
             inject_char('b');
         }},
        {300, [] { inject_quit(); }},
    });
    std::memset(demo_bytes, 0, sizeof demo_bytes);
    const int result = run_with_recovery([] { read_asset_file("DEMOFILE", demo_bytes, 1023); });
    // The quit at tick 300 is still pending here and must not reach what follows; the other
    // actions hold references to this test's locals.
    stop_timed_actions();
    // 0 means that the read finished by itself; a wait ended by a quit gives 1, as the next test
    // shows.
    EXPECT_EQ(result, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], game_disk_prompt);
    EXPECT_EQ(seen[1], game_disk_prompt);
    EXPECT_EQ(demo_bytes[1], 0xB8);
    EXPECT_LT(harness_ticks(), 30u) << "read as soon as the second key came";
    EXPECT_TRUE(window_4_blank(capture_screen())) << "the prompt clears its window";
    EXPECT_EQ(current_window.number, 6) << "the window that was current is selected again";
    EXPECT_EQ(text_windows[4].text_colour, 15) << "the prompt sets the colour back to 15";
    EXPECT_EQ(current_disk, 1);
}

TEST_F(DosFilesTest, OnDisk2ThePromptNamesDisk2) {
    harness_session session;
    text_windows = initial_text_windows;
    current_window = {initial_text_windows[0], -1};
    select_disk(2);
    std::vector<std::string> lines;
    start_timed_actions({{10, [&] {
                              // The prompt is read before the quit is injected, while it is still
                              // on the screen. The file is never created, so nothing but the quit
                              // can end the wait.
                              lines = disk_prompt_lines(capture_screen());
                              inject_quit();
                          }}});
    const int result = run_with_recovery([] {
        u8 buffer[16];
        read_asset_sized("GFTITLE.CMP", buffer, sizeof buffer);
    });
    stop_timed_actions();
    EXPECT_EQ(result, 1) << "closing the window ends the wait";
    EXPECT_EQ(lines, disk_2_prompt);
}

TEST_F(DosFilesTest, PromptInsertDiskSetsTheDiskAndReturnsTheKey) {
    harness_session session;
    text_windows = initial_text_windows;
    current_window = {initial_text_windows[0], -1};
    select_disk(1);
    inject_char('q');  // flushed: only a key pressed after the prompt appears counts
    // Had the earlier 'q' not been flushed, it would be returned in place of this 'z'.
    schedule_char_at_tick(5, 'z');
    EXPECT_EQ(prompt_insert_disk(2), 'z');
    EXPECT_EQ(current_disk, 2);
}

TEST_F(DosFilesTest, WithoutTheTextLayerThePromptOnlyWaitsForAKey) {
    harness_session session;
    // With no hook the prompt call must still flush, wait for a key and set the disk; it just
    // draws nothing.
    insert_disk_prompt_hook = nullptr;
    select_disk(1);
    inject_char('q');  // flushed, as with the text layer's prompt
    schedule_char_at_tick(5, 'z');
    EXPECT_EQ(prompt_insert_disk(2), 'z');
    EXPECT_EQ(current_disk, 2);
    const screen_capture capture = capture_screen();
    for (const u8 colour : capture.colour) ASSERT_EQ(colour, 0) << "nothing is drawn";
    // The hook is global, so it is put back for the tests that run later in this process.
    install_text_hooks();
}

using DosFilesDeathTest = DosFilesTest;

TEST_F(DosFilesDeathTest, AnUnreadableLengthWordEndsTheProcess) {
    // This style starts the test program afresh for the child instead of relying on a bare fork,
    // which is unreliable once other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One byte and no bytes: both are too short for the two-byte length. A length that is too
    // large still loads what is there, but without a length the process exits with code 1.
    for (const std::vector<u8>& contents : {std::vector<u8>{0x07}, std::vector<u8>{}}) {
        write_file("GOLMSHAP.CMP", contents);
        u8 buffer[64];
        EXPECT_EXIT(read_asset_sized("GOLMSHAP.CMP", buffer, sizeof buffer),
                    ::testing::ExitedWithCode(1),
                    "Unsupported native asset length-prefix stack state \\(1F3D:0665 BP-2\\)");
    }
}
}  // namespace
