#include "host/startup.h"

#include <SDL3/SDL.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "flow/startup.h"
#include "platform/recovery.h"
#include "platform/timing.h"
#include "platform/video.h"

namespace {
constexpr const char* version_text = "1.1.0";
constexpr const char* config_file_name = "Ironvale.ini";
constexpr const char* asset_directory_variable = "IRV_ASSET_DIRECTORY";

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

void report_invalid_line(const char* file_name, int line) {
    std::fprintf(stderr,
                 "Invalid %s line %d (expected asset_directory=<path> or "
                 "sound_cycles=240|750|1510|3000).\n",
                 file_name, line);
}

// One line (or 255-character piece of a line) of the configuration file.
bool apply_config_line(const char* line, startup_settings& settings) {
    while (is_space(*line)) ++line;
    if (*line == '\0' || *line == '#' || *line == ';') return true;
    const char* equals = std::strchr(line, '=');
    if (equals == nullptr) return false;
    std::string key(line, equals);
    trim_trailing_space(key);
    const char* value = equals + 1;
    while (is_space(*value)) ++value;
    if (key == "sound_cycles") return parse_sound_cycles(value, settings);
    if (key == "asset_directory") {
        std::string directory(value);
        trim_trailing_space(directory);
        if (directory.empty() || directory.size() >= sizeof settings.asset_directory) return false;
        std::memcpy(settings.asset_directory, directory.c_str(), directory.size() + 1);
        return true;
    }
    return false;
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
        if (!apply_config_line(line, settings)) {
            report_invalid_line(file_name, line_number);
            return false;
        }
    }
    if (std::ferror(file) != 0) {
        report_invalid_line(file_name, line_number);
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
        char joined[1024];
        const int length =
            std::snprintf(joined, sizeof joined, "%s%s", base_path, settings.asset_directory);
        if (length < 0 || length >= static_cast<int>(sizeof joined)) {
            std::fprintf(stderr, "Configured asset directory is too long.\n");
            return 2;
        }
        std::memcpy(settings.asset_directory, joined, static_cast<size_t>(length) + 1);
    }

    if (chdir(settings.asset_directory) != 0) {
        std::fprintf(stderr, "Unable to use original asset directory '%s' (host error %d).\n",
                     settings.asset_directory, errno);
        return 2;
    }
    set_sound_cycles(settings.sound_cycles);
    if (!platform_start()) {
        std::fprintf(stderr, "Unable to open the SDL video/audio backend.\n");
        return 1;
    }
    run_with_recovery(game_main);
    platform_shutdown();
    return 0;
}
