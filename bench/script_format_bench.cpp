// Building scripts: finding a file set's constants (done once when the files are first read),
// unscrambling a loaded script, and the assembler and disassembler of the tools.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "buildings/script_format.h"

namespace {

// A building script of the usual kind: a greeting, a menu, answers and an end.
std::string building_source(int n) {
    // The number appears only in the greeting, so the scripts of a set are nearly alike; from 10
    // on it takes two digits and shifts all later text by one character.
    std::string text = "    WINDOW 6\n    CLEAR\n    BORDER 0\n";
    text += "    TEXT \"{fg 14}The building number " + std::to_string(n) + "{fg 15}\\r\"\n";
    text += "    TEXT \"Look around\\rAsk about the town\\rLeave\"\n";
    // The labels follow the order of the lines in the TEXT above.
    text += "    MENU 7 [look, ask, leave]\n";
    text +=
        "look: CLEAR\n    TEXT \"Crates and tools fill the room. A clock ticks on the wall.\"\n";
    text += "    WAIT_KEY\n    GOTO leave\n";
    text += "ask: CLEAR\n    TEXT \"The keeper tells you about the roads and the weather.\"\n";
    // This branch needs no GOTO, unlike look: after the key it runs straight on into leave, the
    // next label.
    text += "    IF_YES leave\n    WAIT_KEY\n";
    text += "leave: CLEAR\n    END\n";
    return text;
}

// Every script is scrambled with the same key, which gives find_script_key one answer to find
// across the whole set.
std::vector<std::vector<u8>> scrambled_set(script_key key) {
    std::vector<std::vector<u8>> set;
    for (int n = 0; n < building_count; ++n) {
        std::vector<u8> script;
        std::string error;
        assemble_script(building_source(n), script, error);
        scramble_script(script.data(), script.size(), key);
        set.push_back(script);
    }
    return set;
}

// The set is built once, outside the timing. The key and error start fresh in each iteration, so
// no search can profit from the result of the last.
void BM_FindScriptKey26Files(benchmark::State& state) {
    const std::vector<std::vector<u8>> set = scrambled_set(script_key{0x4D, 0xB6});
    for (auto _ : state) {
        script_key key;
        std::string error;
        benchmark::DoNotOptimize(find_script_key(set, key, error));
    }
}
BENCHMARK(BM_FindScriptKey26Files)->Unit(benchmark::kMillisecond);

// The buffer is filler, not an assembled script, and is changed in place: each pass works on what
// the previous one left, always over the same number of bytes.
void BM_UnscrambleScriptBuffer(benchmark::State& state) {
    std::vector<u8> buffer(script_unscrambled_size, 0x5A);
    for (auto _ : state) {
        unscramble_script(buffer.data(), buffer.size(), script_key{0x4D, 0xB6});
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_UnscrambleScriptBuffer);

// The output vector is new each time, so the cost of growing it is part of the measurement.
void BM_AssembleScript(benchmark::State& state) {
    const std::string source = building_source(1);
    for (auto _ : state) {
        std::vector<u8> script;
        std::string error;
        benchmark::DoNotOptimize(assemble_script(source, script, error));
    }
}
BENCHMARK(BM_AssembleScript);

// Assembling happens once before the loop; only turning the finished bytes back into text is
// timed.
void BM_DisassembleScript(benchmark::State& state) {
    std::vector<u8> script;
    std::string error;
    assemble_script(building_source(1), script, error);
    for (auto _ : state) {
        benchmark::DoNotOptimize(disassemble_script(script.data(), script.size()));
    }
}
BENCHMARK(BM_DisassembleScript);

}  // namespace
