// Command line, configuration file and start-up of the program.
#pragma once

#include <cstdio>

#include "platform/types.h"

// How the 320x200 screen is shown: with square pixels (8:5, the default) or stretched to the 4:3
// shape of the monitors the game was made for (as 320x240).
enum class screen_aspect : u8 { wide_8_5, classic_4_3 };

struct startup_settings {
    u32 sound_cycles = 240;
    char asset_directory[1024] = ".";
    // The player comforts. None of them changes what the game does.
    bool fullscreen = false;
    bool integer_scaling = false;
    screen_aspect aspect = screen_aspect::wide_8_5;
    u8 volume = 100;                 // percent of the speaker's full output
    char save_directory[1024] = "";  // empty: saves stay in the asset directory
    u8 screenshot_scale = 0;         // 2-8: an enlarged copy of each screenshot as well
    u8 fast_forward_key = 10;        // the function key held for fast-forward, 1-11; 0 none
    bool gamepad = true;             // gamepads give the game key presses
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
