/*
 * Compares one directory with the fixed list of the game's file names and reports each name as
 * present, missing or damaged. A file that is found is read whole and checked by the rule for its
 * kind, which is chosen from its name. Building files take two passes: the first looks at their
 * length and limits and collects their bodies, the second finds one pair of constants from all
 * bodies together and then decodes and checks each script. Reports keep the order of the name
 * list, and the second pass goes back to them by index.
 */
#include "asset_check.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "buildings/script_format.h"
#include "picture_files.h"
#include "tool_support.h"
#include "world/map_files.h"

namespace {

namespace fs = std::filesystem;

// Names in these tables must be in upper case, since they are looked up among the upper-case keys
// of `list_directory`.
constexpr const char* picture_names[] = {"KESTRIN.CMP",  "GFTITLE.CMP",  "GFBORDER.CMP",
                                         "TINYLAND.CMP", "GOLMSHAP.CMP", "GFSTATS.CMP",
                                         "ENDGOLM.CMP"};
constexpr const char* tile_set_names[] = {"GEARFALL.ICN", "ANIMATE.ICN", "DESTRUCT.ICN",
                                          "ELDERHAL.ICN", "MAP.ICN"};
constexpr int map_count = 15;
constexpr int animation_count = 22;
constexpr std::size_t tune_limit = 32000 - 4;  // read into the picture buffer, 4 end bytes added
constexpr std::size_t demo_limit = 1023;

// The length is compared first, since `name.size() - n` would wrap round for a name shorter than
// the suffix.
bool ends_with(const std::string& name, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

std::string upper(std::string text) {
    // `std::toupper` is undefined for negative values other than EOF, which bytes above 127 would
    // be where char is signed; hence the cast to unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The directory's files by upper-case name; of several names that differ only in case, the first
// in byte order (the exact name is preferred).
std::map<std::string, fs::path> list_directory(const std::string& directory) {
    std::vector<fs::path> entries;
    std::error_code ec;
    // With an error code, a directory that cannot be opened gives an empty range instead of an
    // exception, and every file then counts as missing.
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec)) {
        std::error_code type_error;
        if (entry.is_regular_file(type_error)) entries.push_back(entry.path());
    }
    // Directory entries come in no particular order, so sorting makes the choice between names
    // that differ only in case repeatable.
    std::sort(entries.begin(), entries.end());
    std::map<std::string, fs::path> files;
    for (const fs::path& path : entries) {
        const std::string name = path.filename().string();
        const std::string key = upper(name);
        const auto found = files.find(key);
        if (found == files.end() || name == key) files[key] = path;
    }
    return files;
}

// As with the other checks here, an empty string means that no problem was found. The unpacked
// picture is thrown away; only whether it unpacks within the limit matters.
std::string check_picture(const std::vector<u8>& bytes, std::size_t limit) {
    std::vector<u8> picture;
    u8 order = 0;
    std::string error;
    return unpack_picture_file(bytes, limit, picture, order, error) ? std::string() : error;
}

std::string check_map(int n, const std::vector<u8>& bytes) {
    // Map 15 is the map room, which has its own size and may be longer than that; the other maps
    // must match their size exactly.
    if (n == 15) {
        if (bytes.size() < map_room_file_size) {
            return std::to_string(bytes.size()) + " bytes, the map room has " +
                   std::to_string(map_room_file_size);
        }
        return {};
    }
    if (bytes.size() != map_file_size) {
        return std::to_string(bytes.size()) + " bytes, a map file has " +
               std::to_string(map_file_size);
    }
    map_file_contents map;
    decode_map_file(bytes.data(), bytes.size(), map);
    // Zero needs its own test because 0 % 8 is 0 and would pass as whole cells.
    if (map.width % 8 != 0 || map.height % 8 != 0 || map.width == 0 || map.height == 0) {
        return "the place's size " + std::to_string(map.width) + " x " +
               std::to_string(map.height) + " is not whole cells";
    }
    // A cell is 8 tiles wide and a sector 8 cells. A place 24 tiles wide covers 3 cells, so it
    // fits from column 3 (3 + 3 = 6) but not from column 6 (6 + 3 = 9).
    if (map.first_col + map.width / 8 > 8 || map.first_row + map.height / 8 > 8) {
        return "the place reaches outside its sector";
    }
    for (u8 door : map.spawn_doors) {
        if (door > 15) return "a spawn door is " + std::to_string(door) + ", outside 0-15";
    }
    return {};
}

std::string check_animation(const std::vector<u8>& bytes) {
    if (bytes.size() > animation_file_max) {
        return std::to_string(bytes.size()) + " bytes, an animation has at most " +
               std::to_string(animation_file_max);
    }
    animation_contents animation;
    if (!decode_animation(bytes.data(), bytes.size(), animation)) {
        return "the frame list or the frame data is damaged";
    }
    return {};
}

std::string check_demo(const std::vector<u8>& bytes) {
    if (bytes.empty()) return "the demo is empty";
    // Only the part that is played is searched, so a 'P' after byte 1023 does not count.
    const std::size_t played = std::min(bytes.size(), demo_limit);
    if (std::find(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(played), 'P') ==
        bytes.begin() + static_cast<std::ptrdiff_t>(played)) {
        return "no 'P' ends the demo within the 1023 bytes that are played";
    }
    return {};
}

}  // namespace

std::vector<std::string> game_file_names() {
    std::vector<std::string> names(std::begin(picture_names), std::end(picture_names));
    names.insert(names.end(), std::begin(tile_set_names), std::end(tile_set_names));
    // Maps are numbered from 1 to 15, animations from 0 to 21.
    for (int n = 1; n <= map_count; ++n) names.push_back("MAP" + std::to_string(n) + ".MTP");
    for (int n = 0; n < animation_count; ++n) names.push_back("O" + std::to_string(n) + ".ANM");
    for (const char* name : building_files) names.emplace_back(name);
    names.emplace_back("TAVISGF.SIF");
    names.emplace_back("DEMOFILE");
    return names;
}

std::vector<asset_report> check_asset_directory(const std::string& directory,
                                                std::vector<std::string>& notes) {
    const std::map<std::string, fs::path> files = list_directory(directory);
    std::vector<asset_report> reports;
    std::vector<std::size_t> scripts;  // indexes of present building files
    // Entry k of `script_bodies` and of `script_files` belongs to the report at index
    // `scripts[k]`; the three are always extended together.
    std::vector<std::vector<u8>> script_bodies;
    std::vector<std::vector<u8>> script_files;
    for (const std::string& name : game_file_names()) {
        asset_report report;
        report.name = name;
        const auto found = files.find(name);
        if (found == files.end()) {
            // A new report starts out as missing, so it is added unchanged.
            reports.push_back(report);
            continue;
        }
        std::vector<u8> bytes;
        std::string error;
        if (!read_whole_file(found->second.string(), 1u << 20, bytes, error)) {
            report.status = asset_status::damaged;
            report.problem = "cannot be read";
            reports.push_back(report);
            continue;
        }
        std::string problem;
        if (ends_with(name, ".CMP")) {
            problem = check_picture(bytes, picture_body_limit);
        } else if (ends_with(name, ".ICN")) {
            problem = check_picture(bytes, tile_set_body_limit);
        } else if (ends_with(name, ".MTP")) {
            // For "MAP12.MTP" the rest is "12.MTP", and `std::stoi` stops at the point and gives
            // 12. "MAP.ICN" never gets here, as its ending was matched above.
            problem = check_map(std::stoi(name.substr(3)), bytes);
        } else if (ends_with(name, ".ANM")) {
            problem = check_animation(bytes);
        } else if (ends_with(name, ".BLD")) {
            std::vector<u8> script;
            // The length word and the limits first; the constants are found below from all files.
            if (decode_building_file(bytes.data(), bytes.size(), script_key{}, script, problem)) {
                // The report is added further down, so the present size is the index it will get.
                // A file refused by the first decoding takes no part in the search for the
                // constants.
                scripts.push_back(reports.size());
                // The body starts after the two bytes of the length word and is as long as the
                // decoded script, so bytes after the script are left out.
                script_bodies.emplace_back(
                    bytes.begin() + 2,
                    bytes.begin() + 2 + static_cast<std::ptrdiff_t>(script.size()));
                script_files.push_back(bytes);
            }
        } else if (name == "TAVISGF.SIF") {
            if (bytes.empty() || bytes.size() > tune_limit) {
                problem = std::to_string(bytes.size()) + " bytes, a tune has 1 to " +
                          std::to_string(tune_limit);
            }
        } else if (name == "DEMOFILE") {
            problem = check_demo(bytes);
        }
        // For a building file, present is only provisional here; the second pass can still turn it
        // into damaged.
        report.status = problem.empty() ? asset_status::present : asset_status::damaged;
        report.problem = problem;
        reports.push_back(report);
    }

    if (!scripts.empty()) {
        script_key key;
        std::string error;
        // One pair of constants has to serve all the building files. If none is found, no single
        // file can be blamed, so all the collected ones are marked.
        if (!find_script_key(script_bodies, key, error)) {
            for (const std::size_t i : scripts) {
                reports[i].status = asset_status::damaged;
                reports[i].problem = "no scrambling constants turn the building files into scripts";
            }
        } else {
            notes.push_back("building scripts: constants add " + hex_text(key.add, 2) + ", mask " +
                            hex_text(key.mask, 2));
            for (std::size_t k = 0; k < scripts.size(); ++k) {
                std::vector<u8> script;
                std::string problem;
                const std::vector<u8>& file = script_files[k];
                // `check_script` runs only on a script that was decoded, and `problem` then tells
                // which of the two steps refused it.
                if (decode_building_file(file.data(), file.size(), key, script, problem) &&
                    check_script(script.data(), script.size(), script_text_options{}, problem)) {
                    continue;
                }
                reports[scripts[k]].status = asset_status::damaged;
                reports[scripts[k]].problem = problem;
            }
        }
    }
    return reports;
}
