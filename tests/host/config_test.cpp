/*
 * Checks how the settings file is turned into a settings struct, and how the sound speed sets the
 * delay lengths. The tests with a fixture write a small file into a temporary directory of their
 * own, read it back, and compare the result, the standard error text and the struct. Because the
 * error text is compared whole, a change of wording or an extra message fails them. The sound
 * speed test needs no file, but it changes global timing values and has to put them back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/startup.h"
#include "platform/timing.h"

namespace fs = std::filesystem;

namespace {
// A directory (the "base path", ending with a separator) holding one Ironvale.ini.
class ConfigFile : public ::testing::Test {
  protected:
    // The test's name is part of the directory name, so tests of this fixture running side by side
    // do not overwrite each other's file.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("irv_config_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // The slash is needed because the file name is joined straight onto this string, here in
        // the expected messages as well.
        base = dir.string() + "/";
    }
    // Runs even when an ASSERT has left the test early, so a failed test leaves no directory
    // behind.
    void TearDown() override { fs::remove_all(dir); }

    // Replaces the whole file, so a test can call it repeatedly. Binary mode keeps a newline at
    // one byte on every platform, which the piece lengths in the long-line test count on. The
    // temporary stream closes at the end of the statement, so the text is on disk before the next
    // read.
    void write(const std::string& text) {
        std::ofstream(dir / "Ironvale.ini", std::ios::binary) << text;
    }
    // Reads the file; returns the result and what went to standard error.
    bool read(startup_settings& settings, std::string& errors) {
        ::testing::internal::CaptureStderr();
        // The settings are not reset here: a value from an earlier read stays unless the new file
        // sets it.
        const bool ok = read_config_file(base.c_str(), settings);
        errors = ::testing::internal::GetCapturedStderr();
        return ok;
    }
    // The general message, for unknown keys, lines without '=' and bad values of the two settings
    // it names. Lines count from 1, and blank and comment lines count too.
    std::string invalid_line(int line) const {
        return "Invalid " + base + "Ironvale.ini line " + std::to_string(line) +
               " (expected asset_directory=<path> or sound_cycles=240|750|1510|3000).\n";
    }

    fs::path dir;
    std::string base;
};
}  // namespace

TEST_F(ConfigFile, MissingFileIsOptional) {
    startup_settings settings;
    std::string errors;
    EXPECT_TRUE(read(settings, errors));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(settings.sound_cycles, 240u);
    EXPECT_STREQ(settings.asset_directory, ".");
}

// Spaces and tabs around key and value are dropped while the backslashes in the path stay. Of the
// two speeds the later one wins, so 3000 replaces 1510.
TEST_F(ConfigFile, ValidLinesWithBlanksCommentsAndOverrides) {
    write(
        "# comment\n"
        "; another comment\n"
        "\n"
        "   \t  \n"
        "sound_cycles = 1510  \n"
        "  asset_directory =   C:\\GAMES\\IRONVALE  \t\n"
        "sound_cycles=3000");  // last line without newline
    startup_settings settings;
    std::string errors;
    EXPECT_TRUE(read(settings, errors));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(settings.sound_cycles, 3000u);
    EXPECT_STREQ(settings.asset_directory, "C:\\GAMES\\IRONVALE");
}

TEST_F(ConfigFile, InvalidLinesAreReportedWithTheirNumber) {
    struct {
        const char* text;
        int line;
    } cases[] = {
        {"# ok\nsound_cycles=240x\n", 2},
        {"sound_cycles=\n", 1},
        {"\n\nsound_cycles=800\n", 3},
        {"speed=240\n", 1},
        {"sound_cycles 240\n", 1},
        {"asset_directory=   \n", 1},
        {"sound_cycles=240\nasset_directory", 2},  // last line, no newline, no '='
        {"sound_cycles=-240\n", 1},
    };
    for (const auto& c : cases) {
        write(c.text);
        startup_settings settings;
        std::string errors;
        EXPECT_FALSE(read(settings, errors)) << c.text;
        EXPECT_EQ(errors, invalid_line(c.line)) << c.text;
    }
}

TEST_F(ConfigFile, EarlierLinesTakeEffectBeforeAnInvalidOne) {
    write("sound_cycles=750\nbogus\nsound_cycles=3000\n");
    startup_settings settings;
    std::string errors;
    EXPECT_FALSE(read(settings, errors));
    EXPECT_EQ(settings.sound_cycles, 750u);
}

TEST_F(ConfigFile, LongLinesArriveInPiecesOfTheirOwn) {
    // A comment of 300 characters is read as a 255-character piece, which is a comment, and a
    // 46-character piece of x's (with the newline), which has no '=' and is line 2.
    write("#" + std::string(299, 'x') + "\n");
    startup_settings settings;
    std::string errors;
    EXPECT_FALSE(read(settings, errors));
    EXPECT_EQ(errors, invalid_line(2));

    // A directory of 1023 characters cannot fit on a line: its pieces are invalid.
    write("asset_directory=" + std::string(300, 'd') + "\n");
    EXPECT_FALSE(read(settings, errors));
    EXPECT_EQ(errors, invalid_line(2));
}

TEST(SoundCycles, AcceptedValuesAndDerivedConstants) {
    struct {
        const char* text;
        bool ok;
        u32 value;
    } cases[] = {
        {"240", true, 240},
        {"750\n", true, 750},
        {" 1510 ", true, 1510},
        {"03000", true, 3000},
        {"+240", true, 240},
        {"800", false, 0},
        {"", false, 0},
        {"240x", false, 0},
        {"-3000", false, 0},
        {"x", false, 0},
        {"99999999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        startup_settings settings;
        // A value that no case expects. With the default of 240 left in place, the "240" cases
        // would pass even if nothing were stored.
        settings.sound_cycles = 1;
        EXPECT_EQ(parse_sound_cycles(c.text, settings), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(settings.sound_cycles, c.value);
        }
    }

    // The expected values are 18000000, 8000000 and 10500000 divided by the cycles, with the
    // fraction dropped: 8000000 / 750 = 10666.67 gives 10666.
    struct {
        u32 cycles, long_ns, short_ns, tone_ns;
    } constants[] = {
        {240, 75000, 33333, 43750},
        {750, 24000, 10666, 14000},
        {1510, 11920, 5298, 6953},
        {3000, 6000, 2666, 3500},
    };
    for (const auto& c : constants) {
        set_sound_cycles(c.cycles);
        EXPECT_EQ(delay_long_ns, c.long_ns);
        EXPECT_EQ(delay_short_ns, c.short_ns);
        EXPECT_EQ(tone_unit_ns, c.tone_ns);
    }
    set_sound_cycles(0);  // changes nothing
    EXPECT_EQ(sound_cycles, 3000u);
    // The speed is global, so the default is put back for tests that run later in the same
    // process.
    set_sound_cycles(240);
}

TEST_F(ConfigFile, ComfortSettingsDefaultsAndValues) {
    startup_settings defaults;
    EXPECT_FALSE(defaults.fullscreen);
    EXPECT_FALSE(defaults.integer_scaling);
    EXPECT_EQ(defaults.aspect, screen_aspect::wide_8_5);
    EXPECT_EQ(defaults.volume, 100);
    EXPECT_STREQ(defaults.save_directory, "");
    EXPECT_EQ(defaults.screenshot_scale, 0);
    EXPECT_TRUE(defaults.gamepad);

    // The gamepad is on by default, so only a 0 can show that the line was obeyed.
    write("gamepad = 0\n");
    {
        startup_settings off;
        std::string errors;
        ASSERT_TRUE(read(off, errors));
        EXPECT_FALSE(off.gamepad);
    }

    // Each value here differs from its default, so an ignored line would show. The space inside
    // the directory name must survive the trimming.
    write(
        "fullscreen = 1\n"
        "  integer_scaling=1   \n"
        "aspect = 4:3\n"
        "volume = 35\n"
        "save_directory =  /home/me/ironvale saves  \n"
        "screenshot_scale = 4\n"
        "sound_cycles = 750\n");
    startup_settings settings;
    std::string errors;
    ASSERT_TRUE(read(settings, errors));
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(settings.fullscreen);
    EXPECT_TRUE(settings.integer_scaling);
    EXPECT_EQ(settings.aspect, screen_aspect::classic_4_3);
    EXPECT_EQ(settings.volume, 35);
    EXPECT_STREQ(settings.save_directory, "/home/me/ironvale saves");
    EXPECT_EQ(settings.screenshot_scale, 4);
    EXPECT_EQ(settings.sound_cycles, 750u);

    // Later lines win, and the other values of each setting.
    write(
        "fullscreen=1\nfullscreen=0\naspect=4:3\naspect=8:5\nvolume=0\nvolume=100\n"
        "screenshot_scale=8\nscreenshot_scale=0\ninteger_scaling=0");
    // Reads into the struct already filled above, so integer_scaling=0 has to turn off a setting
    // that is on, and volume has to go from 35 to 100.
    ASSERT_TRUE(read(settings, errors));
    EXPECT_FALSE(settings.fullscreen);
    EXPECT_FALSE(settings.integer_scaling);
    EXPECT_EQ(settings.aspect, screen_aspect::wide_8_5);
    EXPECT_EQ(settings.volume, 100);
    EXPECT_EQ(settings.screenshot_scale, 0);
}

// A known key with a bad value gets a message naming just that setting. Values are matched
// strictly: "4 :3" fails for its inner space, and "0100" fails although 100 is in range, whereas
// the sound speed accepts "03000".
TEST_F(ConfigFile, BadComfortValuesNameTheLineAndTheSetting) {
    struct {
        const char* text;
        int line;
        const char* expected;
    } cases[] = {
        {"fullscreen=2\n", 1, "fullscreen=0|1"},
        {"# x\nfullscreen=\n", 2, "fullscreen=0|1"},
        {"fullscreen=yes\n", 1, "fullscreen=0|1"},
        {"integer_scaling = 1x\n", 1, "integer_scaling=0|1"},
        {"aspect=16:9\n", 1, "aspect=8:5|4:3"},
        {"aspect = 4 :3\n", 1, "aspect=8:5|4:3"},
        {"volume=101\n", 1, "volume=0-100"},
        {"volume=-1\n", 1, "volume=0-100"},
        {"volume=50%\n", 1, "volume=0-100"},
        {"volume=0100\n", 1, "volume=0-100"},
        {"\n\nvolume=", 3, "volume=0-100"},  // last line, no newline
        {"save_directory=  \n", 1, "save_directory=<path>"},
        {"screenshot_scale=9\n", 1, "screenshot_scale=0-8"},
        {"gamepad=on\n", 1, "gamepad=0|1"},
    };
    for (const auto& c : cases) {
        write(c.text);
        startup_settings settings;
        std::string errors;
        EXPECT_FALSE(read(settings, errors)) << c.text;
        EXPECT_EQ(errors, "Invalid " + base + "Ironvale.ini line " + std::to_string(c.line) +
                              " (expected " + c.expected + ").\n")
            << c.text;
    }
    // Unknown keys, including the new ones misspelt, keep the original message.
    write("volumes=50\n");
    startup_settings settings;
    std::string errors;
    EXPECT_FALSE(read(settings, errors));
    EXPECT_EQ(errors, invalid_line(1));
}

// The key is stored as its number, with 0 for none. Either case of the letter is accepted, but a
// leading zero or a bare number is not. No accepted case uses the default 10, so a line that was
// ignored would be noticed.
TEST_F(ConfigFile, FastForwardKeyIsAFunctionKeyOrNone) {
    startup_settings defaults;
    EXPECT_EQ(defaults.fast_forward_key, 10);
    const struct {
        const char* text;
        bool ok;
        u8 key;
    } cases[] = {
        {"fast_forward_key = F9\n", true, 9},   {"fast_forward_key=f1\n", true, 1},
        {"fast_forward_key=F11  \n", true, 11}, {"fast_forward_key = none\n", true, 0},
        {"fast_forward_key=F12\n", false, 0},   {"fast_forward_key=F0\n", false, 0},
        {"fast_forward_key=F05\n", false, 0},   {"fast_forward_key=10\n", false, 0},
        {"fast_forward_key=\n", false, 0},      {"fast_forward_key=Tab\n", false, 0},
    };
    for (const auto& c : cases) {
        write(c.text);
        startup_settings settings;
        std::string errors;
        EXPECT_EQ(read(settings, errors), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(settings.fast_forward_key, c.key) << c.text;
        } else {
            EXPECT_EQ(errors, "Invalid " + base +
                                  "Ironvale.ini line 1 (expected fast_forward_key=F1-F11|none).\n")
                << c.text;
        }
    }
}
