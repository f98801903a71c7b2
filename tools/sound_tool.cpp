// ironvale-sound: renders a sound effect or a tune through the game's own speaker model and output
// filter into a 48 kHz mono 16-bit WAV file.
//
//   ironvale-sound effect N [--cycles 240|750|1510|3000] [--tail-ms MS] OUT.wav
//   ironvale-sound tune FILE.SIF [--tempo T] [--max-seconds S] [--tail-ms MS] OUT.wav
//   ironvale-sound notes FILE.txt [--tempo T] [--max-seconds S] [--tail-ms MS] OUT.wav
//
// "notes" reads a readable note list (the format the tune encoder takes). The tool writes nothing
// but the output file it is given.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sounds.h"
#include "platform/speaker.h"

namespace {
const char* const usage =
    "Usage: ironvale-sound effect N [--cycles 240|750|1510|3000] [--tail-ms MS] OUT.wav\n"
    "       ironvale-sound tune FILE.SIF [--tempo T] [--max-seconds S] [--tail-ms MS] OUT.wav\n"
    "       ironvale-sound notes FILE.txt [--tempo T] [--max-seconds S] [--tail-ms MS] OUT.wav\n";

// Returns the exit status 2, so main can report and leave in one statement. Status 1 is kept for a
// failure to write the output.
int fail(const std::string& message) {
    std::fprintf(stderr, "ironvale-sound: %s\n", message.c_str());
    return 2;
}

// A whole decimal number within [low, high].
bool parse_value(const char* text, unsigned long low, unsigned long high, unsigned long& value) {
    // Nine digits at most keeps v below 1000000000, which fits even a 32-bit unsigned long, so the
    // sum below cannot overflow. Leading zeros count towards the nine.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 9) return false;
    unsigned long v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<unsigned long>(*p - '0');
    }
    if (v < low || v > high) return false;
    // Stored only on success, so a rejected text leaves the caller's default in place.
    value = v;
    return true;
}

// Reads in 4096-byte blocks until fread returns 0. Once the file is open the old contents of bytes
// are gone, and a read error leaves the part read so far.
bool read_file(const std::string& path, std::vector<u8>& bytes, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open '" + path + "'";
        return false;
    }
    bytes.clear();
    u8 buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before fclose.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) error = "cannot read '" + path + "'";
    return !failed;
}

bool write_file(const std::string& path, const std::vector<u8>& bytes, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create '" + path + "'";
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes the buffered bytes, so a full disk may show up only here. It is a separate
    // statement so that the file is closed even when fwrite fell short.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) error = "cannot write '" + path + "'";
    return written && closed;
}
}  // namespace

int main(int argc, char** argv) {
    // The program name, mode, source and output make four arguments; options are extra.
    if (argc < 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string_view mode = argv[1];
    if (mode != "effect" && mode != "tune" && mode != "notes") {
        return fail("unknown mode '" + std::string(mode) + "' (expected effect, tune or notes)");
    }
    const bool effect = mode == "effect";
    const std::string source = argv[2];
    // The output is always the last argument, so the options are the pairs between the source and
    // it.
    const std::string output = argv[argc - 1];

    unsigned long cycles = 240;
    unsigned long tempo = 4;
    unsigned long max_seconds = 600;
    unsigned long tail_ms = 100;
    for (int i = 3; i < argc - 1; i += 2) {
        const std::string_view option = argv[i];
        // The output must not be taken as an option's value: in "effect 3 --cycles OUT.wav" the
        // index after --cycles is that of OUT.wav, so value is null and the option is reported as
        // incomplete.
        const char* value = i + 1 < argc - 1 ? argv[i + 1] : nullptr;
        if (value == nullptr) return fail("option " + std::string(option) + " needs a value");
        if (effect && option == "--cycles") {
            // parse_value checks only the range; the comparisons then admit just the four listed
            // values, so 1000 is refused.
            if (!parse_value(value, 240, 3000, cycles) ||
                (cycles != 240 && cycles != 750 && cycles != 1510 && cycles != 3000)) {
                return fail("sound cycles must be 240, 750, 1510 or 3000");
            }
        } else if (!effect && option == "--tempo") {
            // As in the game, 0 counts as 256 timer interrupts per step.
            if (!parse_value(value, 0, 255, tempo)) return fail("tempo must be 0-255");
        } else if (!effect && option == "--max-seconds") {
            if (!parse_value(value, 1, 3600, max_seconds)) {
                return fail("maximum length must be 1-3600 seconds");
            }
        } else if (option == "--tail-ms") {
            if (!parse_value(value, 0, 10000, tail_ms)) return fail("tail must be 0-10000 ms");
        } else {
            return fail("unknown option '" + std::string(option) + "' for " + std::string(mode));
        }
    }
    // Catches a command that stops at an option name: "effect 3 --cycles" has --cycles in the
    // output's place, and the option loop never sees it.
    if (output.empty() || output.starts_with("--")) return fail("missing output file");

    rendered_sound sound;
    // Widened before multiplying, as the largest tail, 10000 ms, is 10000000000 ns and does not
    // fit 32 bits.
    const u64 tail_ns = static_cast<u64>(tail_ms) * 1000000;
    std::string error;
    if (effect) {
        unsigned long number = 0;
        // In effect mode the source argument is a number and no input file is opened; the other
        // modes take it as a path.
        if (!parse_value(source.c_str(), 1, sound_effect_count, number)) {
            return fail("effect number must be 1-18");
        }
        render_effect(static_cast<u16>(number), static_cast<u32>(cycles), tail_ns, sound);
    } else {
        std::vector<u8> data;
        if (!read_file(source, data, error)) return fail(error);
        if (mode == "notes") {
            // The note text is copied out of data first, because data then receives the encoded
            // tune.
            const std::string text(data.begin(), data.end());
            if (!tune_from_text(text, data, error)) return fail(source + ": " + error);
        } else {
            data.insert(data.end(), 4, 0);  // end mark, as the game adds after loading
        }
        // The length limit also goes in nanoseconds: the default 600 seconds becomes 600000000000,
        // hence the 64-bit cast.
        render_tune(data, static_cast<u16>(tempo), static_cast<u64>(max_seconds) * 1000000000,
                    tail_ns, sound);
    }
    // The output is opened only after rendering, so bad options or unreadable input leave an
    // existing file untouched.
    if (!write_file(output, wav_file_bytes(sound.output), error)) {
        std::fprintf(stderr, "ironvale-sound: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
