// The installed game: `cmake --install` of this build into a fresh prefix holds the program, its
// tools, the sample world, the manual pages, the desktop entry, the icon and the licence, and the
// installed program, started anywhere, plays the installed sample world.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/replay.h"

namespace fs = std::filesystem;

namespace {
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int run_shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Install : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("irv_install_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "elsewhere");
        prefix = root / "prefix";
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs a program from `elsewhere` on the dummy drivers, with its own data directory; returns
    // its exit status; its output lies in out.txt and err.txt there.
    int run_game(const fs::path& program, const std::string& environment) {
        const fs::path here = root / "elsewhere";
        return run_shell("cd '" + here.string() + "' && env -u IRV_ASSET_DIRECTORY -u IRV_RECORD " +
                         "SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy XDG_DATA_HOME='" +
                         (root / "data").string() + "' " + environment + " '" + program.string() +
                         "' >out.txt 2>err.txt");
    }

    fs::path root, prefix;
};
}  // namespace

TEST_F(Install, TheTreeHoldsAWorkingGame) {
    ASSERT_EQ(run_shell("'" IRV_CMAKE_COMMAND "' --install '" IRV_BINARY_DIR "' --prefix '" +
                        prefix.string() + "' >'" + (root / "install.log").string() + "' 2>&1"),
              0)
        << read_all(root / "install.log");
    for (const char* file :
         {"bin/ironvale", "bin/ironvale-assets", "bin/ironvale-sound", "bin/ironvale-render",
          "share/man/man6/ironvale.6", "share/man/man1/ironvale-assets.1",
          "share/man/man1/ironvale-sound.1", "share/man/man1/ironvale-render.1",
          "share/applications/ironvale.desktop", "share/icons/hicolor/64x64/apps/ironvale.png",
          "share/doc/ironvale/LICENSE"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    }
    for (const std::string& name : sample_world_files()) {
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/ironvale" / name)) << name;
    }
    EXPECT_NE(read_all(prefix / "share/applications/ironvale.desktop").find("Exec=ironvale\n"),
              std::string::npos);

    // The same short replay (a screenshot by F12 at tick 150, during the logo) with the installed
    // program and with the one in the build directory, which plays the sample world built beside
    // it: the same picture, so the installed program found the installed world.
    const fs::path replay = root / "elsewhere" / "logo.rec";
    std::ofstream(replay) << "150 0 key 1073741893 69 0\n200 0 end\n";
    ASSERT_EQ(run_game(prefix / "bin/ironvale", "IRV_REPLAY=logo.rec"), 0)
        << read_all(root / "elsewhere" / "err.txt");
    ASSERT_EQ(run_game(IRV_EXE_PATH, "IRV_REPLAY=logo.rec"), 0);
    const fs::path shots = root / "data" / "ironvale" / "screenshots";
    const std::string installed = read_all(shots / "ironvale-0001.png");
    const std::string built = read_all(shots / "ironvale-0002.png");
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(installed, built);

    // The installed video tool finds the installed world too.
    ASSERT_EQ(run_shell("cd '" + (root / "elsewhere").string() + "' && '" +
                        (prefix / "bin/ironvale-render").string() +
                        "' --demo demo.webm >out.txt 2>err.txt"),
              0)
        << read_all(root / "elsewhere" / "err.txt");
    EXPECT_GT(fs::file_size(root / "elsewhere" / "demo.webm"), 10000u);

    // The installed program's empty working directory stays empty but for the output.
    EXPECT_FALSE(fs::exists(root / "elsewhere" / "KESTRIN.CMP"));
}
