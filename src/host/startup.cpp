#include "host/startup.h"

#include <SDL3/SDL.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "flow/startup.h"
#include "host/session.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/screenshot.h"
#include "platform/timing.h"
#include "platform/video.h"

namespace {
constexpr const char* version_text = "1.1.0";
constexpr const char* config_file_name = "Ironvale.ini";
constexpr const char* asset_directory_variable = "IRV_ASSET_DIRECTORY";
constexpr const char* record_variable = "IRV_RECORD";
constexpr const char* replay_variable = "IRV_REPLAY";
// Where an installed program finds the sample world installed with it, relative to its own
// directory ("bin/").
constexpr const char* installed_world = "../share/ironvale/";
// A file every world has; a directory without it holds no game.
constexpr const char* world_marker = "KESTRIN.CMP";

bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

void trim_trailing_space(std::string& text) {
    while (!text.empty() && is_space(text.back())) text.pop_back();
}

bool is_absolute_directory(const char* path) {
    if (path[0] == '/' || path[0] == '\\') return true;
    return std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':';
}

// What an invalid line should have said: the two original keys share one message; each of the
// comfort settings names its own values.
constexpr const char* expected_original =
    "asset_directory=<path> or sound_cycles=240|750|1510|3000";

void report_invalid_line(const char* file_name, int line, const char* expected) {
    std::fprintf(stderr, "Invalid %s line %d (expected %s).\n", file_name, line, expected);
}

// The value without its trailing white space (the newline with it).
std::string trimmed_value(const char* value) {
    std::string text(value);
    trim_trailing_space(text);
    return text;
}

bool parse_switch(const std::string& value, bool& out) {
    if (value == "0" || value == "1") {
        out = value == "1";
        return true;
    }
    return false;
}

// A whole number from 0 to `highest`, written with at most three digits.
bool parse_number(const std::string& value, unsigned highest, u8& out) {
    if (value.empty() || value.size() > 3) return false;
    unsigned number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number > highest) return false;
    out = static_cast<u8>(number);
    return true;
}

// A function key F1-F11 (F12 takes screenshots) as its number, or "none" as 0.
bool parse_function_key(const std::string& value, u8& out) {
    if (value == "none") {
        out = 0;
        return true;
    }
    if (value.size() < 2 || (value[0] != 'F' && value[0] != 'f')) return false;
    u8 number = 0;
    if (!parse_number(value.substr(1), 11, number) || number == 0 || value[1] == '0') return false;
    out = number;
    return true;
}

bool copy_directory(const std::string& value, char (&out)[1024]) {
    if (value.empty() || value.size() >= sizeof out) return false;
    std::memcpy(out, value.c_str(), value.size() + 1);
    return true;
}

// One line (or 255-character piece of a line) of the configuration file: nullptr when it is
// valid (or ignored), otherwise what the line should have held.
const char* apply_config_line(const char* line, startup_settings& settings) {
    while (is_space(*line)) ++line;
    if (*line == '\0' || *line == '#' || *line == ';') return nullptr;
    const char* equals = std::strchr(line, '=');
    if (equals == nullptr) return expected_original;
    std::string key(line, equals);
    trim_trailing_space(key);
    const char* value = equals + 1;
    while (is_space(*value)) ++value;
    if (key == "sound_cycles") {
        return parse_sound_cycles(value, settings) ? nullptr : expected_original;
    }
    if (key == "asset_directory") {
        return copy_directory(trimmed_value(value), settings.asset_directory) ? nullptr
                                                                              : expected_original;
    }
    if (key == "fullscreen") {
        return parse_switch(trimmed_value(value), settings.fullscreen) ? nullptr : "fullscreen=0|1";
    }
    if (key == "integer_scaling") {
        return parse_switch(trimmed_value(value), settings.integer_scaling) ? nullptr
                                                                            : "integer_scaling=0|1";
    }
    if (key == "aspect") {
        const std::string shape = trimmed_value(value);
        if (shape == "8:5") {
            settings.aspect = screen_aspect::wide_8_5;
        } else if (shape == "4:3") {
            settings.aspect = screen_aspect::classic_4_3;
        } else {
            return "aspect=8:5|4:3";
        }
        return nullptr;
    }
    if (key == "volume") {
        return parse_number(trimmed_value(value), 100, settings.volume) ? nullptr : "volume=0-100";
    }
    if (key == "screenshot_scale") {
        return parse_number(trimmed_value(value), 8, settings.screenshot_scale)
                   ? nullptr
                   : "screenshot_scale=0-8";
    }
    if (key == "gamepad") {
        return parse_switch(trimmed_value(value), settings.gamepad) ? nullptr : "gamepad=0|1";
    }
    if (key == "fast_forward_key") {
        return parse_function_key(trimmed_value(value), settings.fast_forward_key)
                   ? nullptr
                   : "fast_forward_key=F1-F11|none";
    }
    if (key == "save_directory") {
        return copy_directory(trimmed_value(value), settings.save_directory)
                   ? nullptr
                   : "save_directory=<path>";
    }
    return expected_original;
}

bool is_directory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool is_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The default asset directory is the program's own. An installed program keeps its sample world
// in <prefix>/share/ironvale beside <prefix>/bin: that is taken when the program's directory holds
// no world and the installed one is there.
std::string default_asset_directory(const char* base_path) {
    const std::string own(base_path);
    const std::string installed = own + installed_world;
    if (!is_file(own + world_marker) && is_file(installed + world_marker)) return installed;
    return own + ".";
}

// The directory save games go to, ending with a separator; empty for the asset directory (the
// working directory by now). A configured directory is taken relative to the program like the
// asset directory and created when missing; without one, an asset directory that cannot be
// written sends the saves to the player's own data directory. False (with a message) when the
// configured directory cannot be used.
bool choose_save_directory(const char* base_path, const char* configured, std::string& out) {
    out.clear();
    if (configured[0] != '\0') {
        std::string directory = is_absolute_directory(configured)
                                    ? std::string(configured)
                                    : std::string(base_path) + configured;
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        if (!is_directory(directory) || access(directory.c_str(), W_OK) != 0) {
            std::fprintf(stderr, "Unable to use save directory '%s' (host error %d).\n",
                         directory.c_str(), error ? error.value() : errno);
            return false;
        }
        if (directory.back() != '/' && directory.back() != '\\') directory += '/';
        out = directory;
        return true;
    }
    if (access(".", W_OK) == 0) return true;
    char* pref = SDL_GetPrefPath("", "ironvale");
    if (pref == nullptr) return true;  // nowhere else: saving fails with the game's own message
    std::string directory = std::string(pref) + "saves/";
    SDL_free(pref);
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (is_directory(directory)) out = directory;
    return true;
}

bool read_text_file(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}
}  // namespace

bool parse_sound_cycles(const char* text, startup_settings& settings) {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    while (is_space(*end)) ++end;
    if (*end != '\0') return false;
    if (value != 240 && value != 750 && value != 1510 && value != 3000) return false;
    settings.sound_cycles = static_cast<u32>(value);
    return true;
}

bool read_config_file(const char* base_path, startup_settings& settings) {
    char file_name[1280];
    const int length =
        std::snprintf(file_name, sizeof file_name, "%s%s", base_path, config_file_name);
    if (length < 0 || length >= static_cast<int>(sizeof file_name)) return false;
    std::FILE* file = std::fopen(file_name, "r");
    if (file == nullptr) return true;  // the file is optional
    const bool accepted = read_config_stream(file, file_name, settings);
    std::fclose(file);
    return accepted;
}

bool read_config_stream(std::FILE* file, const char* file_name, startup_settings& settings) {
    char line[256];
    int line_number = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        ++line_number;
        if (const char* expected = apply_config_line(line, settings)) {
            report_invalid_line(file_name, line_number, expected);
            return false;
        }
    }
    if (std::ferror(file) != 0) {
        report_invalid_line(file_name, line_number, expected_original);
        return false;
    }
    return true;
}

int ironvale_main(int argc, char** argv) {
    startup_settings settings;
    const int arguments = argc > 0 ? argc - 1 : 0;
    if (arguments == 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Ironvale %s\n", version_text);
        return 0;
    }
    const char* base_path = SDL_GetBasePath();
    if (base_path == nullptr) return 2;
    if (!read_config_file(base_path, settings)) return 2;

    if (arguments == 2 && std::strcmp(argv[1], "--sound-cycles") == 0) {
        if (!parse_sound_cycles(argv[2], settings)) {
            std::fprintf(stderr, "Sound cycles must be 240, 750, 1510 or 3000 cycles/ms.\n");
            return 2;
        }
    } else if (arguments != 0) {
        std::fprintf(stderr, "Usage: Ironvale [--version] [--sound-cycles 240|750|1510|3000]\n");
        return 2;
    }

    const char* variable = SDL_getenv(asset_directory_variable);
    if (variable != nullptr && variable[0] != '\0') {
        std::string directory(variable);
        trim_trailing_space(directory);
        if (directory.empty() || directory.size() >= sizeof settings.asset_directory) {
            std::fprintf(stderr, "Invalid %s value.\n", asset_directory_variable);
            return 2;
        }
        std::memcpy(settings.asset_directory, directory.c_str(), directory.size() + 1);
    } else if (!is_absolute_directory(settings.asset_directory)) {
        const std::string relative = std::strcmp(settings.asset_directory, ".") == 0
                                         ? default_asset_directory(base_path)
                                         : std::string(base_path) + settings.asset_directory;
        if (relative.size() >= sizeof settings.asset_directory) {
            std::fprintf(stderr, "Configured asset directory is too long.\n");
            return 2;
        }
        std::memcpy(settings.asset_directory, relative.c_str(), relative.size() + 1);
    }

    // A recording to replay is read before anything opens, so that a bad file stops at once.
    session_recording recording;
    const char* replay_path = SDL_getenv(replay_variable);
    const bool replaying = replay_path != nullptr && replay_path[0] != '\0';
    if (replaying) {
        std::string text;
        std::string error;
        if (!read_text_file(replay_path, text)) {
            std::fprintf(stderr, "Unable to read the recording '%s'.\n", replay_path);
            return 2;
        }
        if (!parse_session_recording(text, recording, error)) {
            std::fprintf(stderr, "%s: %s.\n", replay_path, error.c_str());
            return 2;
        }
    }
    // The recording is opened before the change of directory, so that a relative name means what
    // the player typed.
    std::string record_path;
    if (const char* record = SDL_getenv(record_variable); record != nullptr && record[0] != '\0') {
        std::error_code error;
        record_path = std::filesystem::absolute(record, error).string();
        if (error) record_path = record;
    }

    if (chdir(settings.asset_directory) != 0) {
        std::fprintf(stderr, "Unable to use original asset directory '%s' (host error %d).\n",
                     settings.asset_directory, errno);
        return 2;
    }
    std::string saves;
    if (!choose_save_directory(base_path, settings.save_directory, saves)) return 2;
    save_directory = saves;

    // A replay takes the speed it was recorded at, which decides how long the sounds last.
    set_sound_cycles(replaying ? recording.sound_cycles : settings.sound_cycles);
    presentation.fullscreen = settings.fullscreen;
    presentation.integer_scaling = settings.integer_scaling;
    presentation.classic_aspect = settings.aspect == screen_aspect::classic_4_3;
    presentation.volume = settings.volume;
    gamepads_enabled = settings.gamepad;
    presentation.fast_forward_scancode =
        settings.fast_forward_key == 0
            ? 0u
            : static_cast<u32>(SDL_SCANCODE_F1) + settings.fast_forward_key - 1u;
    screenshot_scale = settings.screenshot_scale;
    if (!platform_start()) {
        std::fprintf(stderr, "Unable to open the SDL video/audio backend.\n");
        return 1;
    }
    if (replaying || !record_path.empty()) {
        // A replay shown in a real window keeps the pace it was played at; without one (SDL's
        // dummy video driver) it runs as fast as it can.
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool windowless = driver != nullptr && std::strcmp(driver, "dummy") == 0;
        const bool paced = !record_path.empty() || !windowless;
        if (!begin_session(record_path.empty() ? nullptr : record_path.c_str(),
                           replaying ? &recording : nullptr, paced)) {
            platform_shutdown();
            return 2;
        }
    }
    run_with_recovery(game_main);
    end_session();
    platform_shutdown();
    return 0;
}
