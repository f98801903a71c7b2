// The configuration file reader on arbitrary file contents. Each input is read as the lines of
// "Ironvale.ini" from memory, so a run costs no file system work.
#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A private copy: the reader must not depend on anything past the input's last byte.
    std::vector<char> text(data, data + size);
    std::FILE* file = size > 0 ? fmemopen(text.data(), size, "r") : fmemopen(nullptr, 1, "r");
    if (file == nullptr) std::abort();
    startup_settings settings;
    const bool accepted = read_config_stream(file, "Ironvale.ini", settings);
    std::fclose(file);
    // Whatever was read, the settings keep to their rules.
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
