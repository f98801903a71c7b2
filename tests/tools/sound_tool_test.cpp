// The ironvale-sound program, run as people run it: the tune's tempo.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string tool = std::string(IRV_BINARY_DIR) + "/ironvale-sound";

class SoundToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("irv_sound_tool_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // One note (A in octave 4); the tool adds the end mark.
        std::ofstream(dir / "ONE.SIF", std::ios::binary) << '\x39';
    }
    void TearDown() override { fs::remove_all(dir); }

    // Exit status of the tool on the one-note tune at the given tempo; the WAV's sample count.
    int render(const std::string& tempo, long& samples) const {
        const fs::path wav = dir / "out.wav";
        const std::string command = "'" + tool + "' tune '" + (dir / "ONE.SIF").string() +
                                    "' --tempo " + tempo + " --tail-ms 0 '" + wav.string() +
                                    "' 2>/dev/null";
        const int raw = std::system(command.c_str());
        std::ifstream in(wav, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        samples = bytes.size() >= 44 ? static_cast<long>(bytes.size() - 44) / 2 : -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    fs::path dir;
};

TEST_F(SoundToolTest, TempoZeroLastsTwoHundredAndFiftySixInterrupts) {
    // The note sounds at the first music interrupt (divisor 4095, 1193182 / 4095 per second);
    // the end mark is read one step later, `tempo` interrupts on, where 0 counts as 256.
    struct tempo_case {
        const char* tempo;
        int interrupts;
    };
    for (const tempo_case& c :
         {tempo_case{"0", 1 + 256}, tempo_case{"255", 1 + 255}, tempo_case{"1", 1 + 1}}) {
        long samples = 0;
        ASSERT_EQ(render(c.tempo, samples), 0) << c.tempo;
        const double expected = c.interrupts * 4095.0 / 1193182.0 * 48000.0;
        EXPECT_NEAR(static_cast<double>(samples), expected, 1.5) << "tempo " << c.tempo;
    }
}

TEST_F(SoundToolTest, TempoAbove255IsRefused) {
    long samples = 0;
    EXPECT_EQ(render("256", samples), 2);
    EXPECT_EQ(render("-1", samples), 2);
}
}  // namespace
