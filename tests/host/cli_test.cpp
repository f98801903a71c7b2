// Black-box tests of the built program: a copy of the executable in a temporary directory, so that
// an Ironvale.ini can lie beside it, run with a controlled environment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {
// A status of -1 stays in place when the program had to be killed after the time limit. A normal
// end gives its exit code, and an end by a signal gives 128 plus the signal number.
struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test works in a fresh directory named after the process and the test, so tests run in
// parallel by several processes do not share files. start launches the copy, finish collects its
// result, and run does both in turn.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("irv_cli_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        exe = dir / "ironvale";
        fs::copy_file(IRV_EXE_PATH, exe);
        // The trailing slash lets expected messages be built by simply appending a file name or a
        // relative directory.
        base = dir.string() + "/";
    }
    void TearDown() override { fs::remove_all(dir); }

    void write_config(const std::string& text) { std::ofstream(dir / "Ironvale.ini") << text; }

    // Starts the copy with the given arguments and extra environment; returns the child's pid.
    pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Output goes to files and not to pipes, so the child cannot block on a full pipe
            // while finish merely polls for its end.
            const int out = open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            // The working directory is moved away from the copy, so a path wrongly resolved
            // against it would show up in the messages. exe has to be absolute for execv to find
            // it after this.
            chdir("/");
            unsetenv("IRV_ASSET_DIRECTORY");
            setenv("SDL_VIDEO_DRIVER", "dummy", 1);
            setenv("SDL_AUDIO_DRIVER", "dummy", 1);
            // The test's own entries come last and so replace the dummy drivers set above. putenv
            // keeps the pointer and makes no copy; the strings in env live until execv takes over.
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            // Reached only if execv failed. _exit ends the forked copy of the test program at
            // once, without running its exit handlers or further tests, and 127 appears as the
            // status.
            _exit(127);
        }
        return pid;
    }

    run_result finish(pid_t pid) {
        run_result result;
        int status = 0;
        for (int i = 0; i < 300; ++i) {  // at most 30 s
            // WNOHANG makes waitpid return 0 while the child still runs, so the loop tries again
            // every 100 ms.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (result.status == -1) {
            // The child overran its time. It is killed and then reaped with a blocking wait so
            // that no zombie remains; result.status keeps its -1, which fails the callers' status
            // checks.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        result.out = read_all(dir / "stdout.txt");
        result.err = read_all(dir / "stderr.txt");
        // The captures are removed so that stray_files sees just what the program itself left
        // behind.
        fs::remove(dir / "stdout.txt");
        fs::remove(dir / "stderr.txt");
        return result;
    }

    run_result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return finish(start(args, env));
    }

    // Files in the directory other than the program and its configuration.
    std::vector<std::string> stray_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const auto name = entry.path().filename().string();
            if (name != "ironvale" && name != "Ironvale.ini") names.push_back(name);
        }
        return names;
    }

    fs::path dir;
    fs::path exe;
    std::string base;
};

const std::string usage = "Usage: Ironvale [--version] [--sound-cycles 240|750|1510|3000]\n";
const std::string bad_cycles = "Sound cycles must be 240, 750, 1510 or 3000 cycles/ms.\n";
}  // namespace

TEST_F(Cli, VersionOnlyPrintsAndReadsNothingElse) {
    // The invalid line would stop a run that reads the configuration; status 0 shows that a lone
    // --version is answered before that.
    write_config("this line is invalid\n");
    const auto r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Ironvale 1.1.0\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Cli, ArgumentErrors) {
    // Arguments of the wrong form or number get the usage text; a well-formed --sound-cycles with
    // an unacceptable value, the empty one included, gets the message about the values.
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--version", "x"}, usage},
        {{"--help"}, usage},
        {{"--sound-cycles"}, usage},
        {{"--speed", "240"}, usage},
        {{"--sound-cycles", "240", "x"}, usage},
        {{"--sound-cycles", "800"}, bad_cycles},
        {{"--sound-cycles", "240x"}, bad_cycles},
        {{"--sound-cycles", ""}, bad_cycles},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(stray_files().empty());
}

TEST_F(Cli, ConfigurationIsReadBeforeTheArguments) {
    write_config("sound_cycles=240\nnonsense\n");
    // These arguments alone would bring the usage text, as in ArgumentErrors. The complaint about
    // the second configuration line shows which check comes first.
    const auto r = run({"--version", "x"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Invalid " + base +
                         "Ironvale.ini line 2 (expected asset_directory=<path> or "
                         "sound_cycles=240|750|1510|3000).\n");
}

TEST_F(Cli, AcceptedSpeedsReachTheDirectoryStep) {
    // A directory that cannot be entered shows that everything before it was accepted.
    for (const std::string value : {"240", "03000", "750 ", " 1510"}) {
        // Blanks around the number and leading zeros are accepted. 03000 has to be read as
        // decimal: as octal it would be 1536, which is not among the four speeds.
        const auto r = run({"--sound-cycles", value}, {"IRV_ASSET_DIRECTORY=/nonexistent/irv"});
        EXPECT_EQ(r.status, 2) << value;
        EXPECT_EQ(r.err,
                  "Unable to use original asset directory '/nonexistent/irv' (host error 2).\n")
            << value;
    }
}

TEST_F(Cli, AssetDirectoryRules) {
    write_config("asset_directory=data\n");
    auto r = run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Unable to use original asset directory '" + base + "data' (host error 2).\n");

    // The environment variable wins, keeps its leading blanks and loses its trailing ones.
    r = run({}, {"IRV_ASSET_DIRECTORY=  /nowhere/x  "});
    EXPECT_EQ(r.err, "Unable to use original asset directory '  /nowhere/x' (host error 2).\n");

    // Empty: ignored, the configured directory applies. Blanks only: invalid.
    r = run({}, {"IRV_ASSET_DIRECTORY="});
    EXPECT_EQ(r.err, "Unable to use original asset directory '" + base + "data' (host error 2).\n");
    r = run({}, {"IRV_ASSET_DIRECTORY=   "});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Invalid IRV_ASSET_DIRECTORY value.\n");
    // The slash and 1023 letters make 1024 characters, which is refused with the same message as a
    // blank value.
    r = run({}, {"IRV_ASSET_DIRECTORY=/" + std::string(1023, 'a')});
    EXPECT_EQ(r.err, "Invalid IRV_ASSET_DIRECTORY value.\n");

    // Absolute forms are used unchanged.
    write_config("asset_directory=/abs/dir\n");
    r = run({});
    EXPECT_EQ(r.err, "Unable to use original asset directory '/abs/dir' (host error 2).\n");
    // After C++ escaping the file holds two backslashes, server, a backslash and share. This form
    // and the drive letter below count as absolute on this host too, so base is not put in front.
    write_config("asset_directory=\\\\server\\share\n");
    r = run({});
    EXPECT_EQ(r.err,
              "Unable to use original asset directory '\\\\server\\share' (host error 2).\n");
    write_config("asset_directory = D:\\games\\ironvale \n");
    r = run({});
    EXPECT_EQ(r.err,
              "Unable to use original asset directory 'D:\\games\\ironvale' (host error 2).\n");

    EXPECT_TRUE(stray_files().empty());
}

TEST_F(Cli, RelativeDirectoryTooLongForTheBasePath) {
    // The base path of a deep directory plus a 200-character relative directory exceeds 1023.
    fs::path deep = dir;
    while (deep.string().size() < 900) deep /= std::string(60, 'n');
    fs::create_directories(deep);
    fs::copy_file(exe, deep / "ironvale");
    std::ofstream(deep / "Ironvale.ini") << "asset_directory=" << std::string(200, 'd') << "\n";
    // start runs whatever exe names, so this selects the deep copy with its own configuration; the
    // captured output still goes to dir.
    exe = deep / "ironvale";
    const auto r = run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Configured asset directory is too long.\n");
}

TEST_F(Cli, ConfigurationFileNameTooLong) {
    fs::path deep = dir;
    while (deep.string().size() < 1280) deep /= std::string(100, 'n');
    fs::create_directories(deep);
    fs::copy_file(exe, deep / "ironvale");
    exe = deep / "ironvale";
    const auto r = run({});
    EXPECT_EQ(r.status, 2);
    // This failure is silent: the exit status is the sole sign of it.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
}

TEST_F(Cli, PlatformStartFailure) {
    const auto r = run({}, {"SDL_VIDEO_DRIVER=no_such_driver"});
    EXPECT_EQ(r.status, 1);
    // The message may stand among other output, so it is searched for and not compared whole.
    // Status 1 sets this failure apart from the 2 of bad arguments and settings.
    EXPECT_NE(r.err.find("Unable to open the SDL video/audio backend.\n"), std::string::npos);
}

TEST_F(Cli, RunsInItsOwnDirectoryAndEndsWithZeroWhenClosed) {
    // The test needs the pid while the program runs, so it calls start and finish separately.
    const pid_t pid = start({}, {});
    // Wait until it has entered its asset directory (the program's own by default).
    const fs::path cwd_link = "/proc/" + std::to_string(pid) + "/cwd";
    std::string cwd;
    for (int i = 0; i < 100 && cwd != dir.string(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::error_code ec;
        // With the error code, a link that cannot be read gives an empty path instead of an
        // exception, and the loop tries again, for about 5 s in all.
        cwd = fs::read_symlink(cwd_link, ec).string();
    }
    EXPECT_EQ(cwd, dir.string());
    // Entering the directory does not yet mean that the signal is handled. A SIGTERM with its
    // default action would kill the program, and finish would report 128 + 15 = 143.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A termination request reaches the game as a request to close the window.
    kill(pid, SIGTERM);
    const auto r = finish(pid);
    EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, BadComfortSettingsRecordingsAndSaveDirectoriesStopWithStatusTwo) {
    write_config("sound_cycles=750\nvolume=150\n");
    auto r = run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Invalid " + base + "Ironvale.ini line 2 (expected volume=0-100).\n");
    write_config("aspect=16:10\n");
    r = run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Invalid " + base + "Ironvale.ini line 1 (expected aspect=8:5|4:3).\n");

    // An empty configuration is valid, so the errors that follow come from the recording.
    write_config("");
    r = run({}, {"IRV_REPLAY=/nonexistent/irv.rec"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Unable to read the recording '/nonexistent/irv.rec'.\n");
    // The second event is at 5, after one at 10, so the recording is refused at its second line.
    std::ofstream(dir / "bad.rec") << "10 0 key 32 44 0\n5 0 quit\n";
    r = run({}, {"IRV_REPLAY=" + (dir / "bad.rec").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, (dir / "bad.rec").string() + ": recording line 2: goes back in time.\n");
    fs::remove(dir / "bad.rec");

    // A save directory that cannot be made (nothing can be created in /proc).
    write_config("save_directory=/proc/irv-saves\n");
    r = run({});
    EXPECT_EQ(r.status, 2);
    // Only the start of the message is compared, which leaves the host's error number open.
    EXPECT_EQ(r.err.rfind("Unable to use save directory '/proc/irv-saves' (host error ", 0), 0u)
        << r.err;
    EXPECT_TRUE(stray_files().empty());
}

TEST_F(Cli, AReplayPlaysTheGameAndEndsWhereTheRecordingEnded) {
    // Without a world beside the copy the game waits at its disk prompt; the replay's end closes
    // it, with status 0, and a relative save directory is made beside the program.
    write_config("save_directory = saves\nvolume = 0\naspect = 4:3\ninteger_scaling = 1\n");
    std::ofstream(dir / "short.rec") << "sound_cycles 750\n20 0 key 32 44 0\n100 0 end\n";
    const auto r = run({}, {"IRV_REPLAY=" + (dir / "short.rec").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(dir / "saves"));
    fs::remove(dir / "short.rec");
    // fs::remove throws on a directory that is not empty, so this also fails the test if the
    // replay left a file in saves.
    fs::remove(dir / "saves");
}
