// ironvale-assets: looks into the game's files and makes new ones. Every command reads only the
// files it is given and writes only the output path it is given.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "animation_text.h"
#include "asset_check.h"
#include "buildings/script_format.h"
#include "map_text.h"
#include "picture_files.h"
#include "platform/keyboard.h"
#include "platform/sounds.h"
#include "tool_support.h"

namespace {

namespace fs = std::filesystem;

// Printed only by the help command; a wrong command line gets a one-line message that points to
// --help. An option named here also has to be in the `only_options` list of its command.
const char* const usage_text =
    "usage: ironvale-assets COMMAND ARGUMENTS\n"
    "\n"
    "  picture-to-png PICTURE PNG [--as picture|tiles] [--palette standard|game]\n"
    "      a picture (.CMP) as a 320x200 image, or a tile set (.ICN) as a 256x256 sheet of its\n"
    "      tiles in rows of 16; --palette game shows the colours as the game does (not "
    "reversible)\n"
    "  png-to-picture PNG PICTURE [--as picture|tiles] [--order rows|columns|best] [--nearest]\n"
    "      the reverse; the image must use the 16 standard colours (--nearest maps other colours)\n"
    "  map-to-text MAP TEXT         a map file (.MTP) as readable text\n"
    "  text-to-map TEXT MAP         the reverse\n"
    "  animation-to-png ANIMATION DIRECTORY\n"
    "      the frames of an animation (.ANM) as 88x88 images and a frame list NAME.txt\n"
    "  png-to-animation LIST ANIMATION [--nearest]\n"
    "      an animation from a frame list (lines `speed S` and `frame FILE.png DELAY`)\n"
    "  assemble SOURCE SCRIPT --key ADD,MASK\n"
    "      a building script (.BLD) from its text, scrambled with the two constants\n"
    "  disassemble SCRIPT TEXT [--key ADD,MASK]\n"
    "      a building script as text; without --key the constants are found from the file\n"
    "  tune NOTES TUNE              a tune (.SIF) from a note list (\"A4*12 r C#5 n57 ...\")\n"
    "  demo LIST DEMOFILE           the demo file from a list of keys and pauses\n"
    "  check DIRECTORY              lists the game's files there: present, missing or damaged\n"
    "\n"
    "A picture or tile set file is recognised by its extension (.ICN is a tile set) unless --as\n"
    "says otherwise.\n";

// Options and other arguments are kept apart, each in the order given, so options may stand
// before, between or after the file names. Commands take the file names by their position.
struct arguments {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for flags)
};

// Options that take a value.
bool takes_value(const std::string& name) {
    // An option missing from this list counts as a flag, and the word after it would be taken for
    // a file name.
    return name == "--as" || name == "--palette" || name == "--order" || name == "--key";
}

// Exit status 1 means that the command line was understood but the work failed. The status is
// returned so that a command can end with `return fail(...)`.
int fail(const std::string& message) {
    std::fprintf(stderr, "ironvale-assets: %s\n", message.c_str());
    return 1;
}

// Exit status 2 is for a wrong command line, so scripts can tell it from a failure with a file.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "ironvale-assets: %s (try --help)\n", message.c_str());
    return 2;
}

// Sorts the words after the command into options and positional arguments. Whether an option suits
// the command is not decided here but by `only_options` in each command.
bool parse_arguments(int argc, char** argv, arguments& args, std::string& error) {
    // argv[0] is the program and argv[1] the command, so the arguments start at 2.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Only words longer than "--" that begin with it are options; "-", "-x" and a bare "--" go
        // to the positional arguments.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            if (takes_value(a)) {
                if (i + 1 >= argc) {
                    error = a + " needs a value";
                    return false;
                }
                // The next word is taken as the value whatever it looks like, so `--as --nearest`
                // gives --as the value "--nearest". The increment keeps the loop from reading that
                // word again.
                args.options.emplace_back(a, argv[++i]);
            } else {
                args.options.emplace_back(a, "");
            }
        } else {
            args.positional.push_back(a);
        }
    }
    return true;
}

// The option's value, "" when absent; `present` tells whether it was given.
std::string option(const arguments& args, const std::string& name, bool* present = nullptr) {
    std::string value;
    bool found = false;
    // The loop does not stop at the first match, so the last one wins: `--order rows --order best`
    // gives "best".
    for (const auto& [n, v] : args.options) {
        if (n == name) {
            value = v;
            found = true;
        }
    }
    // A flag is stored with an empty value, so only `present` can tell a given flag from an absent
    // one.
    if (present != nullptr) *present = found;
    return value;
}

// Refuses the first option that is not in the list; with an empty list, every option is refused.
// Commands call it before they open a file.
bool only_options(const arguments& args, std::initializer_list<const char*> allowed,
                  std::string& error) {
    for (const auto& [name, value] : args.options) {
        bool ok = false;
        for (const char* a : allowed) ok = ok || name == a;
        if (!ok) {
            error = "unknown option " + name;
            return false;
        }
    }
    return true;
}

// Refuses to write over the input file.
bool distinct_paths(const std::string& input, const std::string& output, std::string& error) {
    std::error_code ec;
    // `fs::equivalent` compares the files themselves and not the spelling of the paths, so "a.png"
    // and "./a.png" count as the same. It needs existing files, hence the test before it; an
    // output that does not exist yet cannot be the input.
    if (fs::exists(output, ec) && fs::equivalent(input, output, ec)) {
        error = output + ": the output would overwrite the input";
        return false;
    }
    return true;
}

// False means either a picture or a wrong --as value, and only the second sets `error`. Callers
// therefore pass an empty `error` and must test it before they use the result.
bool is_tile_set(const std::string& path, const arguments& args, std::string& error) {
    bool given = false;
    const std::string as = option(args, "--as", &given);
    if (given) {
        if (as == "tiles") return true;
        if (as != "picture") error = "--as takes picture or tiles";
        return false;
    }
    std::string extension = fs::path(path).extension().string();
    // The case is evened out so that "gearfall.icn" is taken for a tile set as well.
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == ".ICN";
}

bool parse_byte(const std::string& text, u8& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // Base 16 is used only if an 'x' is the second character and something follows it, so "0x3D"
    // and "61" both give 61, while "010" is 10 and not octal. A capital X is refused, since
    // decimal reading stops at it.
    const long v = std::strtol(text.c_str(), &end, text.size() > 2 && text[1] == 'x' ? 16 : 10);
    // The whole text must have been used up, so "12a" is refused. A number too large for long
    // comes back as the largest long and fails the range test.
    if (end == nullptr || *end != '\0' || v < 0 || v > 255) return false;
    value = static_cast<u8>(v);
    return true;
}

bool parse_key(const std::string& text, script_key& key, std::string& error) {
    const std::size_t comma = text.find(',');
    // The text is split at the first comma. In "1,2,3" the second part is "2,3", which
    // `parse_byte` refuses. `key.add` may already be changed when the result is false.
    if (comma == std::string::npos || !parse_byte(text.substr(0, comma), key.add) ||
        !parse_byte(text.substr(comma + 1), key.mask)) {
        error = "--key takes two bytes ADD,MASK (for example 0x3D,0xA5)";
        return false;
    }
    return true;
}

// Options and values are tested before the file is opened, so a mistake in them ends with status 2
// and nothing read. The output is touched only after the picture has been unpacked.
int picture_to_png(const arguments& args) {
    std::string error;
    if (args.positional.size() != 2) return usage_error("picture-to-png takes PICTURE PNG");
    if (!only_options(args, {"--as", "--palette"}, error)) return usage_error(error);
    const std::string& in = args.positional[0];
    const std::string& out = args.positional[1];
    const bool tiles = is_tile_set(in, args, error);
    if (!error.empty()) return usage_error(error);
    bool palette_given = false;
    const std::string palette_name = option(args, "--palette", &palette_given);
    if (palette_given && palette_name != "standard" && palette_name != "game") {
        return usage_error("--palette takes standard or game");
    }
    // An absent --palette leaves the name empty, which gives the standard palette, the one that
    // `png-to-picture` can read back without --nearest.
    const png_palette palette = palette_name == "game" ? png_palette::game : png_palette::standard;
    std::vector<u8> file;
    if (!read_whole_file(in, 1u << 20, file, error)) return fail(error);
    std::vector<u8> picture;
    u8 order = 0;
    // The order that comes back is not passed on to the PNG, so `png-to-picture` has to be told or
    // has to choose one again.
    if (!unpack_picture_file(file, tiles ? tile_set_body_limit : picture_body_limit, picture, order,
                             error)) {
        return fail(in + ": " + error);
    }
    if (!distinct_paths(in, out, error)) return fail(error);
    if (tiles) {
        const std::vector<u8> sheet = tile_sheet_from_picture(picture);
        if (!write_colour_png(out, sheet.data(), tile_sheet_size, tile_sheet_size, palette,
                              error)) {
            return fail(error);
        }
    } else {
        // 320 x 200 = 64000 pixels. Each picture byte fills two of them, so the picture must not
        // have more than 32000 bytes.
        std::vector<u8> colours(64000);
        for (std::size_t i = 0; i < picture.size(); ++i) {
            // The high nibble is the left pixel: the byte 0x3C gives colour 3 and then colour 12.
            colours[2 * i] = static_cast<u8>(picture[i] >> 4);
            colours[2 * i + 1] = static_cast<u8>(picture[i] & 0x0F);
        }
        if (!write_colour_png(out, colours.data(), 320, 200, palette, error)) return fail(error);
    }
    return 0;
}

int png_to_picture(const arguments& args) {
    std::string error;
    if (args.positional.size() != 2) return usage_error("png-to-picture takes PNG PICTURE");
    if (!only_options(args, {"--as", "--order", "--nearest"}, error)) return usage_error(error);
    const std::string& in = args.positional[0];
    const std::string& out = args.positional[1];
    // Here the kind is judged by the output name, since the extension of a PNG does not tell a
    // picture from a tile set.
    const bool tiles = is_tile_set(out, args, error);
    if (!error.empty()) return usage_error(error);
    bool order_given = false;
    const std::string order_name = option(args, "--order", &order_given);
    // -1 stands for "best" and also applies when --order is absent; rows are 1 and columns are 0.
    int order = -1;
    if (order_given) {
        if (order_name == "rows") {
            order = 1;
        } else if (order_name == "columns") {
            order = 0;
        } else if (order_name != "best") {
            return usage_error("--order takes rows, columns or best");
        }
    }
    bool nearest = false;
    // Only the presence of the flag is wanted, so the returned value is dropped.
    option(args, "--nearest", &nearest);
    std::vector<u8> colours;
    std::vector<u8> picture;
    if (tiles) {
        if (!read_colour_png(in, tile_sheet_size, tile_sheet_size, nearest, colours, error)) {
            return fail(error);
        }
        if (!picture_from_tile_sheet(colours, picture, error)) return fail(in + ": " + error);
    } else {
        if (!read_colour_png(in, 320, 200, nearest, colours, error)) return fail(error);
        // Two pixels go into each byte, so 320 x 200 pixels need 32000 bytes.
        picture.resize(32000);
        for (std::size_t i = 0; i < picture.size(); ++i) {
            // Colours 3 and 12 become 0x3C. There is no mask here, so the colours must be 0 to 15;
            // a larger right one would spill into the nibble of the left one.
            picture[i] = static_cast<u8>((colours[2 * i] << 4) | colours[2 * i + 1]);
        }
    }
    std::vector<u8> file;
    if (!pack_picture_file(picture, order, tiles ? tile_set_body_limit : picture_body_limit, file,
                           error)) {
        return fail(in + ": " + error);
    }
    // The order of the tests matters: when both paths name the same file, the write is never
    // reached.
    if (!distinct_paths(in, out, error) || !write_whole_file(out, file, error)) return fail(error);
    return 0;
}

// The text is built in memory first, so a map that cannot be converted leaves an existing output
// file as it was.
int map_to_text(const arguments& args) {
    std::string error;
    if (args.positional.size() != 2) return usage_error("map-to-text takes MAP TEXT");
    if (!only_options(args, {}, error)) return usage_error(error);
    std::vector<u8> file;
    std::string text;
    if (!read_whole_file(args.positional[0], 1u << 20, file, error)) return fail(error);
    if (!map_file_to_text(file, text, error)) return fail(args.positional[0] + ": " + error);
    if (!distinct_paths(args.positional[0], args.positional[1], error) ||
        !write_text_file(args.positional[1], text, error)) {
        return fail(error);
    }
    return 0;
}

// The same steps as `map_to_text` with the roles exchanged: text is read and bytes are written,
// and a text with a mistake stops before the output is opened.
int text_to_map(const arguments& args) {
    std::string error;
    if (args.positional.size() != 2) return usage_error("text-to-map takes TEXT MAP");
    if (!only_options(args, {}, error)) return usage_error(error);
    std::string text;
    std::vector<u8> file;
    if (!read_text_file(args.positional[0], text, error)) return fail(error);
    if (!map_text_to_file(text, file, error)) return fail(args.positional[0] + ": " + error);
    if (!distinct_paths(args.positional[0], args.positional[1], error) ||
        !write_whole_file(args.positional[1], file, error)) {
        return fail(error);
    }
    return 0;
}

int animation_to_png(const arguments& args) {
    std::string error;
    if (args.positional.size() != 2)
        return usage_error("animation-to-png takes ANIMATION DIRECTORY");
    if (!only_options(args, {}, error)) return usage_error(error);
    std::vector<u8> file;
    if (!read_whole_file(args.positional[0], 1u << 20, file, error)) return fail(error);
    // The stem names the results: "O5.ANM" gives O5_00.png, O5_01.png and so on, with the list in
    // O5.txt.
    const std::string stem = fs::path(args.positional[0]).stem().string();
    if (!animation_to_frames(file, args.positional[1], stem, error)) {
        return fail(args.positional[0] + ": " + error);
    }
    return 0;
}

int png_to_animation(const arguments& args) {
    std::string error;
    if (args.positional.size() != 2) return usage_error("png-to-animation takes LIST ANIMATION");
    if (!only_options(args, {"--nearest"}, error)) return usage_error(error);
    bool nearest = false;
    option(args, "--nearest", &nearest);
    std::vector<u8> file;
    // Messages from `frames_to_animation` about the list's contents already start with its path,
    // so none is put in front here as the other commands do.
    if (!frames_to_animation(args.positional[0], nearest, file, error)) return fail(error);
    if (!distinct_paths(args.positional[0], args.positional[1], error) ||
        !write_whole_file(args.positional[1], file, error)) {
        return fail(error);
    }
    return 0;
}

int assemble(const arguments& args) {
    std::string error;
    if (args.positional.size() != 2) return usage_error("assemble takes SOURCE SCRIPT");
    if (!only_options(args, {"--key"}, error)) return usage_error(error);
    bool key_given = false;
    const std::string key_text = option(args, "--key", &key_given);
    // The source text is plain and holds no trace of the constants, so they have to be given.
    // `disassemble` prints the ones it finds in the form that --key takes.
    if (!key_given) return usage_error("assemble needs --key ADD,MASK");
    script_key key;
    if (!parse_key(key_text, key, error)) return usage_error(error);
    const std::string& in = args.positional[0];
    std::string text;
    if (!read_text_file(in, text, error)) return fail(error);
    std::vector<u8> script;
    if (!assemble_script(text, script, error)) return fail(in + ": " + error);
    std::string problem;
    // The same check that the `check` command makes on each decoded script, so a script that it
    // would call damaged is not written.
    if (!check_script(script.data(), script.size(), script_text_options{}, problem)) {
        return fail(in + ": " + problem);
    }
    std::vector<u8> file;
    if (!encode_building_file(script, key, file, error)) return fail(in + ": " + error);
    if (!distinct_paths(in, args.positional[1], error) ||
        !write_whole_file(args.positional[1], file, error)) {
        return fail(error);
    }
    return 0;
}

int disassemble(const arguments& args) {
    std::string error;
    if (args.positional.size() != 2) return usage_error("disassemble takes SCRIPT TEXT");
    if (!only_options(args, {"--key"}, error)) return usage_error(error);
    const std::string& in = args.positional[0];
    std::vector<u8> file;
    if (!read_whole_file(in, 1u << 20, file, error)) return fail(error);
    // The first two bytes are read below, and `file.size() - 2` would wrap round for a shorter
    // file.
    if (file.size() < 2) return fail(in + ": the file has no length word");
    bool key_given = false;
    const std::string key_text = option(args, "--key", &key_given);
    script_key key;
    if (key_given) {
        if (!parse_key(key_text, key, error)) return usage_error(error);
    } else {
        // The length word has its low byte first: 0x34 0x12 means 0x1234 = 4660. It is held to the
        // number of bytes after the word, so the range copied next stays inside the file.
        const std::size_t length = std::min<std::size_t>(file[0] | (file[1] << 8), file.size() - 2);
        const std::vector<u8> body(file.begin() + 2,
                                   file.begin() + 2 + static_cast<std::ptrdiff_t>(length));
        // The search has only this one body to go by, whereas `check` uses all the building files
        // of a directory together; if it fails, the user can still give the constants.
        if (!find_script_key({body}, key, error)) return fail(in + ": " + error + "; give --key");
        std::printf("constants: add %s, mask %s\n", hex_text(key.add, 2).c_str(),
                    hex_text(key.mask, 2).c_str());
    }
    std::vector<u8> script;
    if (!decode_building_file(file.data(), file.size(), key, script, error)) {
        return fail(in + ": " + error);
    }
    const std::string text = disassemble_script(script.data(), script.size());
    if (!distinct_paths(in, args.positional[1], error) ||
        !write_text_file(args.positional[1], text, error)) {
        return fail(error);
    }
    return 0;
}

// Reads, converts, compares the paths and writes, in that order, so a mistake in the notes leaves
// an existing tune untouched.
int make_tune(const arguments& args) {
    std::string error;
    if (args.positional.size() != 2) return usage_error("tune takes NOTES TUNE");
    if (!only_options(args, {}, error)) return usage_error(error);
    std::string text;
    if (!read_text_file(args.positional[0], text, error)) return fail(error);
    std::vector<u8> bytes;
    if (!tune_from_text(text, bytes, error)) return fail(args.positional[0] + ": " + error);
    if (!distinct_paths(args.positional[0], args.positional[1], error) ||
        !write_whole_file(args.positional[1], bytes, error)) {
        return fail(error);
    }
    return 0;
}

int demo(const arguments& args) {
    std::string error;
    if (args.positional.size() != 2) return usage_error("demo takes LIST DEMOFILE");
    if (!only_options(args, {}, error)) return usage_error(error);
    std::string text;
    if (!read_text_file(args.positional[0], text, error)) return fail(error);
    std::vector<u8> bytes;
    // The list is encoded as a whole before anything is written, so a mistake in a late line does
    // not leave half a demo file.
    if (!encode_demo(text, bytes, error)) return fail(args.positional[0] + ": " + error);
    if (!distinct_paths(args.positional[0], args.positional[1], error) ||
        !write_whole_file(args.positional[1], bytes, error)) {
        return fail(error);
    }
    return 0;
}

int check(const arguments& args) {
    std::string error;
    if (args.positional.size() != 1) return usage_error("check takes DIRECTORY");
    if (!only_options(args, {}, error)) return usage_error(error);
    std::error_code ec;
    // Tested here because `check_asset_directory` would not complain about a path it cannot list;
    // it would report every file as missing.
    if (!fs::is_directory(args.positional[0], ec)) {
        return fail(args.positional[0] + ": not a directory");
    }
    std::vector<std::string> notes;
    const std::vector<asset_report> reports = check_asset_directory(args.positional[0], notes);
    // Indexed by the value of `asset_status`: present is 0, missing 1 and damaged 2. The summary
    // line below depends on that order.
    int counts[3] = {};
    for (const asset_report& r : reports) {
        const char* word = r.status == asset_status::present   ? "present"
                           : r.status == asset_status::missing ? "missing"
                                                               : "damaged";
        ++counts[static_cast<int>(r.status)];
        // Missing files have no problem text either, so they are printed in the short form too.
        if (r.problem.empty()) {
            std::printf("%-8s %s\n", word, r.name.c_str());
        } else {
            std::printf("%-8s %s: %s\n", word, r.name.c_str(), r.problem.c_str());
        }
    }
    for (const std::string& note : notes) std::printf("%s\n", note.c_str());
    std::printf("%zu files: %d present, %d missing, %d damaged\n", reports.size(), counts[0],
                counts[1], counts[2]);
    // Success needs every file present and sound; a single missing file is enough for status 1.
    return counts[1] == 0 && counts[2] == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage_error("no command");
    const std::string command = argv[1];
    // Help that was asked for goes to standard output with status 0, unlike the error messages,
    // which go to standard error.
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(usage_text, stdout);
        return 0;
    }
    arguments args;
    std::string error;
    // This comes before the command is looked up, so an option without its value is reported first
    // even if the command is unknown.
    if (!parse_arguments(argc, argv, args, error)) return usage_error(error);
    if (command == "picture-to-png") return picture_to_png(args);
    if (command == "png-to-picture") return png_to_picture(args);
    if (command == "map-to-text") return map_to_text(args);
    if (command == "text-to-map") return text_to_map(args);
    if (command == "animation-to-png") return animation_to_png(args);
    if (command == "png-to-animation") return png_to_animation(args);
    if (command == "assemble") return assemble(args);
    if (command == "disassemble") return disassemble(args);
    if (command == "tune") return make_tune(args);
    if (command == "demo") return demo(args);
    if (command == "check") return check(args);
    // Reached only when no name above matched; a new command needs a line above this one and an
    // entry in `usage_text`.
    return usage_error("unknown command '" + command + "'");
}
