// Building visits: loading and unscrambling one building file (every entry and every reload after
// a mission), and recovering the scrambling constants from the 26 files of an asset directory
// (once per run, on the first entry).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "buildings/script_format.h"
#include "buildings/scripts.h"
#include "platform/dos_files.h"

namespace {

// A building script of the usual kind: a greeting, a menu, answers and an end.
std::string building_source(int n) {
    std::string text = "    WINDOW 6\n    CLEAR\n    BORDER 0\n";
    text += "    TEXT \"{fg 14}The building number " + std::to_string(n) + "{fg 15}\\r\"\n";
    text += "    TEXT \"Look around\\rAsk about the town\\rTrade\\rLeave\"\n";
    text += "    MENU 9 [look, ask, trade, leave]\n";
    text +=
        "look: CLEAR\n    TEXT \"Crates and tools fill the room. A clock ticks on the "
        "wall.\"\n";
    text += "    WAIT_KEY\n    GOTO leave\n";
    text += "ask: CLEAR\n    TEXT \"The keeper tells you about the roads and the weather.\"\n";
    text += "    IF_YES leave\n    WAIT_KEY\n";
    text += "trade: SET_FLAG 12, 3\n    ACTION 5\n    IF_FLAG 13, leave\n    SUB_CASH 100\n";
    text += "leave: CLEAR\n    END\n";
    return text;
}

// A directory with the 26 building files, scrambled with constants of the benchmark's own.
class building_directory {
  public:
    building_directory() {
        previous_ = std::filesystem::current_path();
        path_ = std::filesystem::temp_directory_path() /
                ("ironvale_bench_scripts_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
        for (int n = 0; n < building_count; ++n) {
            std::vector<u8> script;
            std::vector<u8> file;
            std::string error;
            if (!assemble_script(building_source(n), script, error) ||
                !encode_building_file(script, script_key{0x5B, 0xC3}, file, error)) {
                std::abort();
            }
            std::FILE* f = std::fopen(building_files[n], "wb");
            if (f == nullptr) std::abort();
            std::fwrite(file.data(), 1, file.size(), f);
            std::fclose(f);
        }
    }
    ~building_directory() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    building_directory(const building_directory&) = delete;
    building_directory& operator=(const building_directory&) = delete;

  private:
    std::filesystem::path previous_, path_;
};

void BM_RecoverKeyFrom26Files(benchmark::State& state) {
    building_directory directory;
    for (auto _ : state) {
        building_script_key = {};
        benchmark::DoNotOptimize(recover_building_script_key());
    }
    if (building_script_key.key.add % 128 != 0x5B % 128) state.SkipWithError("wrong constants");
}
BENCHMARK(BM_RecoverKeyFrom26Files)->Unit(benchmark::kMillisecond);

void BM_LoadBuildingScript(benchmark::State& state) {
    building_directory directory;
    set_building_script_key({0x5B, 0xC3});
    for (auto _ : state) {
        benchmark::DoNotOptimize(load_building_script(9));
        benchmark::DoNotOptimize(script_buffer[0]);
    }
}
BENCHMARK(BM_LoadBuildingScript)->Unit(benchmark::kMicrosecond);

}  // namespace
