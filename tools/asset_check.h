// The `check` command: which of the game's files an asset directory holds, and whether each is
// sound.
#pragma once

#include <string>
#include <vector>

enum class asset_status { present, missing, damaged };

struct asset_report {
    std::string name;  // the game's name for the file
    asset_status status = asset_status::missing;
    std::string problem;  // for damaged files
};

// The names of every file the game reads, in a fixed order.
std::vector<std::string> game_file_names();

// Checks every file of the game in the directory (names are matched without regard to case, as
// the game does). `notes` receives extra lines (the building files' constants).
std::vector<asset_report> check_asset_directory(const std::string& directory,
                                                std::vector<std::string>& notes);
