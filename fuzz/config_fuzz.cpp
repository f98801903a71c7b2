// The configuration file reader on arbitrary file contents: each input is written as
// "Ironvale.ini" into a private directory, which is then given as the program's base path.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/startup.h"

namespace {
std::string base_path;
std::string file_name;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char directory[] = "/tmp/ironvale_config_fuzz_XXXXXX";
    if (mkdtemp(directory) == nullptr) std::abort();
    base_path = std::string(directory) + "/";
    file_name = base_path + "Ironvale.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(file_name.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    startup_settings settings;
    const bool accepted = read_config_file(base_path.c_str(), settings);
    // Whatever was read, the settings stay within their rules.
    if (settings.sound_cycles != 240 && settings.sound_cycles != 750 &&
        settings.sound_cycles != 1510 && settings.sound_cycles != 3000) {
        std::abort();
    }
    if (std::memchr(settings.asset_directory, '\0', sizeof settings.asset_directory) == nullptr) {
        std::abort();
    }
    if (accepted && settings.asset_directory[0] == '\0') std::abort();
    return 0;
}
