// Command line, configuration file and start-up of the program.
#pragma once

#include <cstdio>

#include "platform/types.h"

struct startup_settings {
    u32 sound_cycles = 240;
    char asset_directory[1024] = ".";
};

// Reads "Ironvale.ini" beside the program (base_path ends with a separator). True to go on, false
// when the program must exit with status 2 (the message has been printed).
bool read_config_file(const char* base_path, startup_settings& settings);
// The lines of an open configuration file (the caller closes it); file_name is only for messages.
bool read_config_stream(std::FILE* file, const char* file_name, startup_settings& settings);
// Converts a sound cycles value; true (and stored) when it is 240, 750, 1510 or 3000 followed by
// nothing but white space.
bool parse_sound_cycles(const char* text, startup_settings& settings);
// The whole program: returns its exit status.
int ironvale_main(int argc, char** argv);
