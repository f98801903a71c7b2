// The ironvale-assets program, run as people run it: round trips of every format through the
// game's own decoders, the `check` command, and the one-line errors for bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "assets/cmp.h"
#include "buildings/script_format.h"
#include "platform/keyboard.h"
#include "platform/sounds.h"
#include "png_io.h"
#include "world/map_files.h"

namespace {

namespace fs = std::filesystem;

// The path is passed to a shell, so run puts it in single quotes.
const std::string tool = std::string(IRV_BINARY_DIR) + "/ironvale-assets";
const std::string built = std::string(IRV_BINARY_DIR);

// A file that cannot be opened gives an empty vector and no error, so a missing output shows up as
// a failed comparison with the expected bytes.
std::vector<u8> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opened in binary mode, so the text is compared exactly as the tool wrote it, line ends included.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<u8>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// What one run of the tool left behind: its exit code and everything it printed on the two
// streams. The status stays -1 when the program did not exit by itself, for instance when a signal
// ended it.
struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

// A fresh directory for one test, removed afterwards.
class ToolTest : public ::testing::Test {
  protected:
    // The directory name joins the process id and the test's name, so tests running at the same
    // time in several processes do not share files. Remains of an earlier run under the same name
    // are removed first.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("irv_tools_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool through the shell and waits for it. The arguments go into the command line
    // unchanged, so paths must already be quoted, which at() and sample() do. Both streams are
    // sent to files in the test directory and read back from there.
    run_result run(const std::string& arguments) const {
        const fs::path out = dir / ".stdout";
        const fs::path err = dir / ".stderr";
        const std::string command =
            "'" + tool + "' " + arguments + " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(command.c_str());
        run_result r;
        // system() returns a wait status and not the exit code itself, so the code has to be
        // extracted from it.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_text(out);
        r.err = read_text(err);
        // The two capture files are removed before returning, so that listing() shows only what
        // the test and the tool made.
        fs::remove(out);
        fs::remove(err);
        return r;
    }
    // A path in the test directory, in single quotes for the shell. For use in C++ code the tests
    // write dir / name instead, as the quotes would become part of the file name.
    std::string at(const std::string& name) const { return "'" + (dir / name).string() + "'"; }
    // The same for a file of the built sample world. An empty name gives the directory itself,
    // which the check command takes.
    static std::string sample(const std::string& name) { return "'" + built + "/" + name + "'"; }
    // The names in the test directory.
    std::set<std::string> listing() const {
        // Paths are relative to dir and include subdirectories as entries of their own. As a
        // sorted set, two listings can be compared whatever order the file system returns.
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            names.insert(fs::relative(entry.path(), dir).string());
        }
        return names;
    }

    fs::path dir;
};

// Decodes a packed picture file to its plain bytes, so that two files can be compared by picture:
// the same picture may be packed in more than one way. An empty result means the file was too
// short or did not unpack to exactly picture_bytes.
std::vector<u8> unpacked(const std::vector<u8>& file) {
    std::vector<u8> picture(picture_bytes, 0);
    if (file.size() < 3) return {};
    // The length word is stored low byte first: 0x10 0x00 means 16. The packed data starts right
    // behind it, at offset 2.
    const std::size_t length = file[0] | (file[1] << 8);
    if (unpack_cmp(file.data() + 2, length, picture.data()) != picture_bytes) return {};
    return picture;
}

// Each picture goes to PNG and back, and the result is compared after unpacking, since the tool
// may choose another order than the sample file has.
TEST_F(ToolTest, PicturesComeBackFromTheirImages) {
    for (const char* name : {"KESTRIN.CMP", "GFTITLE.CMP", "GFBORDER.CMP", "TINYLAND.CMP",
                             "GOLMSHAP.CMP", "GFSTATS.CMP", "ENDGOLM.CMP"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run("picture-to-png " + sample(name) + " " + at("p.png")).status, 0);
        rgba_image image;
        std::string error;
        ASSERT_TRUE(read_png((dir / "p.png").string(), image, error)) << error;
        EXPECT_EQ(image.width, 320);
        EXPECT_EQ(image.height, 200);
        // Both orders for one picture; the smaller of the two for the others.
        const bool all_orders = std::string(name) == "GFTITLE.CMP";
        for (const char* order : {"best", "rows", "columns"}) {
            if (!all_orders && std::string(order) != "best") continue;
            const run_result r =
                run("png-to-picture " + at("p.png") + " " + at("P.CMP") + " --order " + order);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<u8> file = read_bytes(dir / "P.CMP");
            // The byte after the length word tells the order: 1 for rows, 0 for columns. Nothing
            // is checked here for "best", because either order may turn out smaller.
            if (std::string(order) == "rows") {
                EXPECT_EQ(file[2], 1);
            } else if (std::string(order) == "columns") {
                EXPECT_EQ(file[2], 0);
            }
            EXPECT_EQ(unpacked(file), unpacked(read_bytes(built + "/" + name)));
        }
    }
}

// Without an option these files become sheets of 256 by 256 pixels and not 320 by 200 pictures.
// The return trip needs no option either.
TEST_F(ToolTest, TileSetsComeBackFromTheirSheets) {
    for (const char* name : {"GEARFALL.ICN", "DESTRUCT.ICN", "ELDERHAL.ICN", "MAP.ICN"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run("picture-to-png " + sample(name) + " " + at("t.png")).status, 0);
        rgba_image image;
        std::string error;
        ASSERT_TRUE(read_png((dir / "t.png").string(), image, error)) << error;
        EXPECT_EQ(image.width, 256);
        EXPECT_EQ(image.height, 256);
        ASSERT_EQ(run("png-to-picture " + at("t.png") + " " + at("T.ICN")).status, 0);
        EXPECT_EQ(unpacked(read_bytes(dir / "T.ICN")), unpacked(read_bytes(built + "/" + name)));
    }
    // The animated tiles' file is a plain picture.
    ASSERT_EQ(
        run("picture-to-png " + sample("ANIMATE.ICN") + " " + at("a.png") + " --as picture").status,
        0);
    // The option is given in both directions: ANIMATE.ICN has the same extension as the tile sets
    // but is handled as a picture.
    ASSERT_EQ(run("png-to-picture " + at("a.png") + " " + at("A.ICN") + " --as picture").status, 0);
    EXPECT_EQ(unpacked(read_bytes(dir / "A.ICN")), unpacked(read_bytes(built + "/ANIMATE.ICN")));
}

// Writes the same file with both palettes and compares single pixels, chosen where the two
// palettes agree.
TEST_F(ToolTest, GamePaletteShowsColoursAsTheGameDoes) {
    ASSERT_EQ(run("picture-to-png " + sample("GFBORDER.CMP") + " " + at("std.png")).status, 0);
    ASSERT_EQ(
        run("picture-to-png " + sample("GFBORDER.CMP") + " " + at("game.png") + " --palette game")
            .status,
        0);
    rgba_image standard;
    rgba_image game;
    std::string error;
    ASSERT_TRUE(read_png((dir / "std.png").string(), standard, error));
    ASSERT_TRUE(read_png((dir / "game.png").string(), game, error));
    // The border's rivet is colour 14 (yellow in both); colour 0 is black in both.
    EXPECT_EQ(standard.pixels[3 * 320 + 3], game.pixels[3 * 320 + 3]);
    // The last pixel of the top row. Pixels hold R, G, B and A from the low byte up, so 0xFF000000
    // is opaque black.
    EXPECT_EQ(standard.pixels[319], 0xFF000000u);
}

// Maps must come back byte for byte, not just with the same meaning, so the text form has to carry
// every field of the file.
TEST_F(ToolTest, MapsComeBackFromTheirText) {
    for (int n = 1; n <= 15; ++n) {
        const std::string name = "MAP" + std::to_string(n) + ".MTP";
        SCOPED_TRACE(name);
        const run_result to_text = run("map-to-text " + sample(name) + " " + at("m.txt"));
        ASSERT_EQ(to_text.status, 0) << to_text.err;
        const run_result back = run("text-to-map " + at("m.txt") + " " + at("M.MTP"));
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(read_bytes(dir / "M.MTP"), read_bytes(built + "/" + name));
    }
    // Bytes the sample never uses come back too: the unused byte, the unread blocks, blocks
    // outside the place and names with stray bytes after their end.
    map_file_contents map{};
    map.unused = 7;
    map.width = 16;
    map.height = 8;
    map.unread_blocks[1][31] = 0x99;
    map.place_tiles[40][5] = 0xAB;
    // The name is 'A', a zero, a quote, more zeros and 0xE9 in the last position. The text
    // therefore has to go on after the first zero and has to escape both the quote and the
    // unprintable bytes.
    map.place_names[3][0] = 'A';
    map.place_names[3][2] = '"';
    map.place_names[3][15] = 0xE9;
    // Written to the text as a signed number: 0xFE is 254, and 254 - 256 = -2, which the expected
    // door line below shows.
    map.door_buildings[3] = 0xFE;
    std::vector<u8> bytes(map_file_size);
    encode_map_file(map, bytes.data());
    write_bytes(dir / "odd.MTP", bytes);
    ASSERT_EQ(run("map-to-text " + at("odd.MTP") + " " + at("odd.txt")).status, 0);
    const std::string text = read_text(dir / "odd.txt");
    // The backslashes are doubled for C++; the file itself holds "A\x00\"\x00 and so on. The
    // position fields are zero and appear as plain hexadecimal words.
    EXPECT_NE(text.find("door 3 0x0000 0x0000 -2 \"A\\x00\\\"\\x00"), std::string::npos) << text;
    // A block outside the 16 by 8 place still has to be listed when it holds something, here the
    // one byte set above.
    EXPECT_NE(text.find("block 40"), std::string::npos);
    ASSERT_EQ(run("text-to-map " + at("odd.txt") + " " + at("odd2.MTP")).status, 0);
    EXPECT_EQ(read_bytes(dir / "odd2.MTP"), bytes);
}

// Tests the form a person would write by hand: positions as tile and step, and tiles drawn with
// symbols. There is no sample file to compare with, so the result is decoded and its fields are
// checked.
TEST_F(ToolTest, MapTextByTilesAndSymbols) {
    write_text(dir / "m.txt",
               "; a small place\n"
               "map\n"
               "sector 204\n"
               "origin 2 3\n"
               "size 8 8\n"
               "door 0 @20.1 @31.0 9 \"Hospital\"\n"
               "spawn 0 0 0 0 0 0 0 0\n"
               "symbol . 64\n"
               "symbol # 92\n"
               "tiles\n"
               "########\n"
               "#......#\n"
               "#......#\n"
               "#......#\n"
               "#......#\n"
               "#......#\n"
               "#......#\n"
               "########\n");
    // The symbol lines map '.' to tile 64 and '#' to tile 92, and each character of the eight rows
    // then gives one tile. The first line of the text is a comment.
    ASSERT_EQ(run("text-to-map " + at("m.txt") + " " + at("M.MTP")).status, 0);
    const std::vector<u8> bytes = read_bytes(dir / "M.MTP");
    map_file_contents map{};
    ASSERT_TRUE(decode_map_file(bytes.data(), bytes.size(), map));
    EXPECT_EQ(map.first_col, 2);
    EXPECT_EQ(map.first_row, 3);
    // Tile 20 is cell 2, step 2 x 4 + 1; tile 31 is cell 3, step 7 x 2; sector 204 is row 12,
    // column 12.
    EXPECT_EQ(+map.door_x[0], 0x0C29);  // a copy: the packed field is unaligned
    // The pieces sit in separate hexadecimal digits. For y, the 12 of the sector goes into the top
    // digit: 0xC000 + 3 * 16 + 14 = 0xC03E. For x it sits one digit lower: 0x0C00 + 2 * 16 + 9 =
    // 0x0C29.
    EXPECT_EQ(+map.door_y[0], 0xC03E);
    EXPECT_EQ(map.door_buildings[0], 9);
    EXPECT_EQ(map.place_tiles[0][0], 92);
    // Eight tiles make a row, so index 9 is the second tile of the second row, the first '.'
    // inside the wall. Index 0 is the corner '#'.
    EXPECT_EQ(map.place_tiles[0][9], 64);
}

// Takes the first, one middle and the last animation of the sample world through PNG frames and
// back.
TEST_F(ToolTest, AnimationsComeBackFromTheirFrames) {
    for (int n : {0, 8, 21}) {
        const std::string name = "O" + std::to_string(n);
        SCOPED_TRACE(name);
        ASSERT_EQ(run("animation-to-png " + sample(name + ".ANM") + " " + at("frames")).status, 0);
        // The command makes a directory with one text file, named after the input, beside the
        // frame images. That text file is what png-to-animation is given.
        ASSERT_TRUE(fs::exists(dir / "frames" / (name + ".txt")));
        const run_result r =
            run("png-to-animation " + at("frames/" + name + ".txt") + " " + at("A.ANM"));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<u8> original = read_bytes(built + "/" + name + ".ANM");
        const std::vector<u8> again = read_bytes(dir / "A.ANM");
        animation_contents a;
        animation_contents b;
        // Both files are decoded and compared by frames, delays and speed, so the packed bytes
        // themselves are free to differ.
        ASSERT_TRUE(decode_animation(original.data(), original.size(), a));
        ASSERT_TRUE(decode_animation(again.data(), again.size(), b));
        EXPECT_EQ(a.frames, b.frames);
        EXPECT_EQ(a.delays, b.delays);
        EXPECT_EQ(a.speed, b.speed);
        // Clears the frames, so the next animation starts without files of this one.
        fs::remove_all(dir / "frames");
    }
}

// Checks the full list of files made, so a frame written beside the output directory, or one too
// many, fails the test.
TEST_F(ToolTest, AnimationFramesGoOnlyWhereTheyAreSent) {
    ASSERT_EQ(run("animation-to-png " + sample("O5.ANM") + " " + at("out")).status, 0);
    const std::vector<u8> file = read_bytes(built + "/O5.ANM");
    animation_contents a;
    ASSERT_TRUE(decode_animation(file.data(), file.size(), a));
    // The directory counts as an entry, because listing() reports directories too.
    std::set<std::string> expected = {"out", "out/O5.txt"};
    for (std::size_t f = 0; f < a.frames.size(); ++f) {
        char name[32];
        // Frames are numbered from 0 with at least two digits: the first is out/O5_00.png.
        std::snprintf(name, sizeof name, "out/O5_%02zu.png", f);
        expected.insert(name);
    }
    EXPECT_EQ(listing(), expected);
}

// Each building script goes to text and back with the constants that disassemble printed, and has
// to be identical byte for byte. With other constants the encoded bytes would differ.
TEST_F(ToolTest, ScriptsComeBackFromTheirText) {
    for (const char* name : building_files) {
        SCOPED_TRACE(name);
        const run_result text = run("disassemble " + sample(name) + " " + at("s.txt"));
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find("constants: add 0x"), std::string::npos);
        // The constants the file was made with, as the disassembler found them.
        const std::string key = text.out.substr(text.out.find("add ") + 4, 4) + "," +
                                text.out.substr(text.out.find("mask ") + 5, 4);
        const run_result back =
            run("assemble " + at("s.txt") + " " + at("S.BLD") + " --key " + key);
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(read_bytes(dir / "S.BLD"), read_bytes(built + "/" + name));
    }
}

// Both encoders are checked against bytes written out by hand, as each takes a list that people
// type.
TEST_F(ToolTest, TuneAndDemoFromTheirLists) {
    write_text(dir / "tune.txt", "A4*3 r C5 ; a comment\nn57\n");
    ASSERT_EQ(run("tune " + at("tune.txt") + " " + at("T.SIF")).status, 0);
    // A4*3 gives 57 three times, r gives 128, C5 gives 60 and n57 gives the number itself. Two
    // zeros close the tune; the comment and the line break leave nothing in the file.
    EXPECT_EQ(read_bytes(dir / "T.SIF"), (std::vector<u8>{57, 57, 57, 128, 60, 57, 0, 0}));
    write_text(dir / "demo.txt", "pause Up*2 Left N P\n");
    ASSERT_EQ(run("demo " + at("demo.txt") + " " + at("DEMOFILE")).status, 0);
    // The word pause becomes 'H', Up*2 becomes 0xB8 twice and Left becomes 0xB5, while the letters
    // N and P are stored as they are.
    EXPECT_EQ(read_bytes(dir / "DEMOFILE"), (std::vector<u8>{'H', 0xB8, 0xB8, 0xB5, 'N', 'P'}));
}

// Gives a test its own copy that it may damage. The directory must exist and must not hold these
// files yet: copy_file throws when a source is missing or a target is already there, which fails
// the test at once.
void copy_sample_world(const fs::path& to) {
    for (const char* name :
         {"KESTRIN.CMP", "GFTITLE.CMP", "GFBORDER.CMP", "TINYLAND.CMP", "GOLMSHAP.CMP",
          "GFSTATS.CMP", "ENDGOLM.CMP", "GEARFALL.ICN", "ANIMATE.ICN", "DESTRUCT.ICN",
          "ELDERHAL.ICN", "MAP.ICN", "TAVISGF.SIF", "DEMOFILE"}) {
        fs::copy_file(built + "/" + name, to / name);
    }
    for (int n = 1; n <= 15; ++n) {
        fs::copy_file(built + "/MAP" + std::to_string(n) + ".MTP",
                      to / ("MAP" + std::to_string(n) + ".MTP"));
    }
    for (int n = 0; n < 22; ++n) {
        fs::copy_file(built + "/O" + std::to_string(n) + ".ANM",
                      to / ("O" + std::to_string(n) + ".ANM"));
    }
    for (const char* name : building_files) fs::copy_file(built + "/" + name, to / name);
}

// The undamaged sample world must pass with status 0 and every file present, which gives the tests
// below their starting point.
TEST_F(ToolTest, CheckFindsEveryFileOfTheSampleWorld) {
    const run_result r = run("check " + sample(""));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("77 files: 77 present, 0 missing, 0 damaged"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("building scripts: constants add 0x"), std::string::npos);
}

// Spoils one file of several kinds in a copy and expects each to be reported with its own reason,
// while the run still goes through to the closing count.
TEST_F(ToolTest, CheckReportsMissingAndDamagedFiles) {
    fs::create_directories(dir / "game");
    copy_sample_world(dir / "game");
    // Names are matched without regard to case, as the game matches them.
    fs::rename(dir / "game" / "O3.ANM", dir / "game" / "o3.anm");
    fs::remove(dir / "game" / "GFSTATS.CMP");
    std::vector<u8> picture = read_bytes(dir / "game" / "KESTRIN.CMP");
    // Halving the file leaves its length word as it was, so the word now promises more bytes than
    // follow.
    picture.resize(picture.size() / 2);
    write_bytes(dir / "game" / "KESTRIN.CMP", picture);
    write_bytes(dir / "game" / "MAP3.MTP", std::vector<u8>(4000, 0));
    write_text(dir / "game" / "DEMOFILE", "HHH");
    std::vector<u8> script = read_bytes(dir / "game" / "HUT.BLD");
    script[0] = static_cast<u8>(script[0] + 50);  // the length word now promises more
    write_bytes(dir / "game" / "HUT.BLD", script);

    const run_result r = run("check " + at("game"));
    // Missing or damaged files make the status 1, though the report itself is complete and goes to
    // standard output.
    EXPECT_EQ(r.status, 1);
    const std::string& out = r.out;
    // Reported under the usual name, although the file on disk is now o3.anm.
    EXPECT_NE(out.find("present  O3.ANM\n"), std::string::npos) << out;
    EXPECT_NE(out.find("missing  GFSTATS.CMP\n"), std::string::npos) << out;
    EXPECT_NE(out.find("damaged  KESTRIN.CMP: the length word says"), std::string::npos) << out;
    EXPECT_NE(out.find("damaged  MAP3.MTP: 4000 bytes, a map file has 4637\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("damaged  DEMOFILE: no 'P' ends the demo"), std::string::npos) << out;
    EXPECT_NE(out.find("damaged  HUT.BLD: the length word says"), std::string::npos) << out;
    // Of the 77 files one was removed and four were damaged, which leaves 72; the renamed one
    // counts as present.
    EXPECT_NE(out.find("77 files: 72 present, 1 missing, 4 damaged"), std::string::npos) << out;
}

// Covers a file that is sound as a container but whose script asks for something out of range. The
// check has to read the instructions and not just the length word.
TEST_F(ToolTest, CheckFlagsScriptsThatBreakTheLimits) {
    fs::create_directories(dir / "game");
    copy_sample_world(dir / "game");
    // A script with the right constants whose window number is out of range.
    std::vector<u8> script;
    std::string error;
    // assemble_script accepts the number 9, so the range must be caught by a separate check.
    // WINDOW is the first instruction, hence offset 0 in the message.
    ASSERT_TRUE(assemble_script("    WINDOW 9\n    END\n", script, error));
    std::vector<u8> file;
    ASSERT_TRUE(encode_building_file(script, script_key{0x4D, 0xB6}, file, error));
    write_bytes(dir / "game" / "JAIL.BLD", file);
    const run_result r = run("check " + at("game"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("damaged  JAIL.BLD: offset 0: WINDOW 9 is outside 0-8"), std::string::npos)
        << r.out;
}

// Runs the tool with wrong arguments and broken files and demands the exact exit status, the exact
// message and an unchanged directory.
TEST_F(ToolTest, BadInputGetsOneLineAndWritesNothing) {
    // The short row is the sixth line of the text and has 3 tiles where the size line asks for 8;
    // the message names all three numbers.
    write_text(dir / "bad_map.txt", "map\nsize 8 8\nsymbol . 64\ntiles\n........\n...\n");
    write_text(dir / "bad_script.txt", "    WINDOW 6\n    GOTO nowhere\n");
    write_text(dir / "limits.txt", "    WINDOW 9\n    END\n");
    write_text(dir / "bad_tune.txt", "H9\n");
    write_text(dir / "bad_demo.txt", "Up*2000\n");
    write_bytes(dir / "short.MTP", std::vector<u8>(100, 0));
    // The length word says 16 and one byte follows it.
    write_bytes(dir / "short.CMP", {0x10, 0x00, 0x01});
    // A single byte cannot even hold the two-byte length word.
    write_bytes(dir / "short.BLD", {0xFF});
    {
        rgba_image small;
        small.width = 10;
        small.height = 10;
        small.pixels.assign(100, 0xFF000000u);
        std::string error;
        ASSERT_TRUE(write_png((dir / "small.png").string(), small, error));
        rgba_image odd;
        odd.width = 320;
        odd.height = 200;
        odd.pixels.assign(64000, 0xFF000000u);
        // The pixel at x 7, y 5. From the low byte up it is R 0x12, G 0x34, B 0x56, which the
        // message writes as #123456. The other pixels are black, so this one alone makes the image
        // unacceptable.
        odd.pixels[5 * 320 + 7] = 0xFF563412u;  // #123456
        ASSERT_TRUE(write_png((dir / "odd.png").string(), odd, error));
    }
    // Taken after the last input file is written, so that anything added later comes from the
    // tool.
    const std::set<std::string> before = listing();

    struct error_case {
        std::string arguments;
        int status;
        std::string message;
    };
    const std::string d = dir.string();
    // Status 2 stands for a wrong command line, and those messages end with the hint at --help;
    // status 1 stands for trouble with a file. Several cases pair a broken file with a wrong
    // option and expect 2, so the options must be checked before the file. Two cases name the same
    // broken file as input and output and expect the message about its content.
    const error_case cases[] = {
        {"", 2, "ironvale-assets: no command (try --help)"},
        {"frobnicate", 2, "ironvale-assets: unknown command 'frobnicate' (try --help)"},
        {"picture-to-png " + at("none.CMP") + " " + at("x.png"), 1,
         "ironvale-assets: " + d + "/none.CMP: cannot open"},
        {"picture-to-png " + at("short.CMP") + " " + at("x.png"), 1,
         "ironvale-assets: " + d +
             "/short.CMP: the length word says 16 bytes but the file holds 1"},
        {"picture-to-png " + at("short.CMP"), 2,
         "ironvale-assets: picture-to-png takes PICTURE PNG (try --help)"},
        {"picture-to-png " + at("short.CMP") + " " + at("x.png") + " --palette pink", 2,
         "ironvale-assets: --palette takes standard or game (try --help)"},
        {"png-to-picture " + at("small.png") + " " + at("X.CMP"), 1,
         "ironvale-assets: " + d + "/small.png: the image is 10x10, expected 320x200"},
        {"png-to-picture " + at("odd.png") + " " + at("X.CMP"), 1,
         "ironvale-assets: " + d +
             "/odd.png: pixel (7, 5) has colour #123456, which is not one of the 16 colours (use "
             "--nearest to map it)"},
        {"png-to-picture " + at("odd.png") + " " + at("X.CMP") + " --order sideways", 2,
         "ironvale-assets: --order takes rows, columns or best (try --help)"},
        {"png-to-picture " + at("odd.png") + " " + at("X.CMP") + " --shiny", 2,
         "ironvale-assets: unknown option --shiny (try --help)"},
        {"map-to-text " + at("short.MTP") + " " + at("x.txt"), 1,
         "ironvale-assets: " + d +
             "/short.MTP: a map file has 4637 bytes (or 768 for the map room), this one 100"},
        {"text-to-map " + at("bad_map.txt") + " " + at("X.MTP"), 1,
         "ironvale-assets: " + d + "/bad_map.txt: line 6: a row has 3 tiles, the place is 8 wide"},
        {"assemble " + at("bad_script.txt") + " " + at("X.BLD"), 2,
         "ironvale-assets: assemble needs --key ADD,MASK (try --help)"},
        {"assemble " + at("bad_script.txt") + " " + at("X.BLD") + " --key 300,1", 2,
         "ironvale-assets: --key takes two bytes ADD,MASK (for example 0x3D,0xA5) (try --help)"},
        {"assemble " + at("bad_script.txt") + " " + at("X.BLD") + " --key 1,2", 1,
         "ironvale-assets: " + d + "/bad_script.txt: line 2: unknown label 'nowhere'"},
        {"assemble " + at("limits.txt") + " " + at("X.BLD") + " --key 1,2", 1,
         "ironvale-assets: " + d + "/limits.txt: offset 0: WINDOW 9 is outside 0-8"},
        {"disassemble " + at("short.BLD") + " " + at("x.txt"), 1,
         "ironvale-assets: " + d + "/short.BLD: the file has no length word"},
        {"animation-to-png " + at("short.CMP") + " " + at("frames"), 1,
         "ironvale-assets: " + d +
             "/short.CMP: the animation does not decode (frame list or frame data damaged)"},
        {"text-to-map " + at("bad_map.txt") + " " + at("bad_map.txt"), 1,
         "ironvale-assets: " + d + "/bad_map.txt: line 6: a row has 3 tiles, the place is 8 wide"},
        {"map-to-text " + at("short.MTP") + " " + at("short.MTP"), 1,
         "ironvale-assets: " + d +
             "/short.MTP: a map file has 4637 bytes (or 768 for the map room), this one 100"},
        {"check " + at("nowhere"), 1, "ironvale-assets: " + d + "/nowhere: not a directory"},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const run_result r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        // Compares all of standard error, so a second line or any extra output fails as well.
        EXPECT_EQ(r.err, c.message + "\n");
    }
    // Tune and demo errors come from their encoders, on one line naming the file.
    for (const char* command : {"tune bad_tune.txt X.SIF", "demo bad_demo.txt X"}) {
        std::string arguments = command;
        // Splits the string into command, input and output at its two spaces, so that the file
        // names can be quoted separately. In "tune bad_tune.txt X.SIF" the spaces are at 4 and 17,
        // and the input is the 12 characters between them.
        const std::size_t space = arguments.find(' ');
        const std::size_t second = arguments.find(' ', space + 1);
        const std::string input = arguments.substr(space + 1, second - space - 1);
        const std::string output = arguments.substr(second + 1);
        const run_result r = run(arguments.substr(0, space) + " " + at(input) + " " + at(output));
        EXPECT_EQ(r.status, 1) << command;
        // rfind with position 0 can match only at the start, so this tests for the prefix. The
        // rest of the message is left open.
        EXPECT_EQ(r.err.rfind("ironvale-assets: " + d + "/" + input + ": ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
    // None of the failed commands left a file behind.
    EXPECT_EQ(listing(), before);
    // An existing output is never the input.
    ASSERT_EQ(run("map-to-text " + sample("MAP1.MTP") + " " + at("m.txt")).status, 0);
    // The input is valid this time, so the command gets past reading it and the refusal comes from
    // the output path.
    const run_result same = run("text-to-map " + at("m.txt") + " " + at("m.txt"));
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, "ironvale-assets: " + d + "/m.txt: the output would overwrite the input\n");
}

TEST_F(ToolTest, HelpListsEveryCommand) {
    const run_result r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* command :
         {"picture-to-png", "png-to-picture", "map-to-text", "text-to-map", "animation-to-png",
          "png-to-animation", "assemble", "disassemble", "tune", "demo", "check"}) {
        // The two spaces in front and the one behind make the name stand alone: "assemble" would
        // otherwise be found inside "disassemble".
        EXPECT_NE(r.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    }
}

}  // namespace
