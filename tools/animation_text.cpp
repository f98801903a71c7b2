/*
 * Converts an animation file into PNG frames plus a text list, and such a list back into an
 * animation file. On the way out the file is decoded, each frame is spread from two pixels a byte
 * to one colour a byte and saved as a PNG, and the list is written last. On the way back the list
 * is read line by line, the PNGs it names are packed into frames again, and the encoder runs only
 * once a speed and an acceptable number of frames are there. Both directions report failure as
 * false with a message in `error`.
 */
#include "animation_text.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tool_support.h"
#include "world/map_files.h"

namespace {
constexpr int frame_side = 88;

// Frame bytes hold two pixels each, the left one in the high nibble.
std::vector<u8> frame_colours(const animation_frame& frame) {
    // Holds 88 x 88 = 7744 entries. The loop writes two for each frame byte, so `frame_bytes` must
    // not be more than 3872.
    std::vector<u8> colours(static_cast<std::size_t>(frame_side * frame_side));
    for (std::size_t i = 0; i < frame_bytes; ++i) {
        colours[2 * i] = static_cast<u8>(frame[i] >> 4);
        colours[2 * i + 1] = static_cast<u8>(frame[i] & 0x0F);
    }
    return colours;
}

// The reverse of `frame_colours`: colours 3 and 12 become the byte 0x3C. The vector must hold two
// entries for every frame byte.
animation_frame frame_from_colours(const std::vector<u8>& colours) {
    animation_frame frame{};
    for (std::size_t i = 0; i < frame_bytes; ++i) {
        frame[i] = static_cast<u8>(((colours[2 * i] & 0x0F) << 4) | (colours[2 * i + 1] & 0x0F));
    }
    return frame;
}

// Takes an optional minus sign and decimal digits, nothing else, so "+5" and "5x" are refused. A
// number out of range is still stored in `value`, so callers use it only after true.
bool parse_small(const std::string& text, long& value) {
    if (text.empty()) return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i >= text.size()) return false;
    long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        // Growth stops once v reaches 100000, so a very long number cannot overflow and still ends
        // up far outside the range.
        if (v < 100000) v = v * 10 + (text[i] - '0');
    }
    value = text[0] == '-' ? -v : v;
    return value >= -128 && value <= 127;
}
}  // namespace

bool animation_to_frames(const std::vector<u8>& file, const std::string& directory,
                         const std::string& stem, std::string& error) {
    animation_contents animation;
    if (file.size() > animation_file_max) {
        error = "an animation has at most " + std::to_string(animation_file_max) + " bytes";
        return false;
    }
    if (!decode_animation(file.data(), file.size(), animation)) {
        error = "the animation does not decode (frame list or frame data damaged)";
        return false;
    }
    // The result is not tested: the directory may exist already, and one that cannot be made shows
    // up as a failed write below.
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    std::string list = "; frames of " + stem + "\nspeed " + std::to_string(animation.speed) + "\n";
    for (std::size_t f = 0; f < animation.frames.size(); ++f) {
        char name[64];
        std::snprintf(name, sizeof name, "_%02zu.png", f);
        const std::string png = stem + name;
        const std::vector<u8> colours = frame_colours(animation.frames[f]);
        if (!write_colour_png((std::filesystem::path(directory) / png).string(), colours.data(),
                              frame_side, frame_side, png_palette::standard, error)) {
            return false;
        }
        list += "frame " + png + " " + std::to_string(animation.delays[f]) + "\n";
    }
    // Written after all the frames, so a frame that fails leaves no new list behind.
    return write_text_file((std::filesystem::path(directory) / (stem + ".txt")).string(), list,
                           error);
}

bool frames_to_animation(const std::string& list_path, bool nearest, std::vector<u8>& file,
                         std::string& error) {
    std::string text;
    if (!read_text_file(list_path, text, error)) return false;
    const std::filesystem::path base = std::filesystem::path(list_path).parent_path();
    animation_contents animation;
    bool speed_given = false;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Takes `number` by reference, so the message names the line being read at the time of the
    // call.
    auto fail = [&](const std::string& message) {
        error = list_path + ": line " + std::to_string(number) + ": " + message;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        const std::size_t comment = line.find(';');
        if (comment != std::string::npos) line.erase(comment);
        std::istringstream words(line);
        std::string word;
        // Blank lines and lines with only a comment are skipped, but they have been counted, so
        // reported line numbers match the file.
        if (!(words >> word)) continue;
        std::vector<std::string> values;
        std::string value;
        while (words >> value) values.push_back(value);
        long v = 0;
        if (word == "speed") {
            if (values.size() != 1 || !parse_small(values[0], v)) {
                return fail("`speed` takes one number from -128 to 127");
            }
            animation.speed = static_cast<s8>(v);
            speed_given = true;
        } else if (word == "frame") {
            if (values.size() != 2 || !parse_small(values[1], v)) {
                return fail("`frame` takes a PNG file and a delay from -128 to 127");
            }
            std::vector<u8> colours;
            std::string message;
            if (!read_colour_png((base / values[0]).string(), frame_side, frame_side, nearest,
                                 colours, message)) {
                return fail(message);
            }
            // Frame and delay are added together, and only after the PNG was read, so equal
            // indexes belong together.
            animation.frames.push_back(frame_from_colours(colours));
            animation.delays.push_back(static_cast<s8>(v));
        } else {
            return fail("unknown statement `" + word + "` (speed or frame)");
        }
    }
    if (!speed_given) {
        error = list_path + ": no `speed` line";
        return false;
    }
    if (animation.frames.empty() || animation.frames.size() > 49) {
        error = list_path + ": an animation has 1 to 49 frames, this list " +
                std::to_string(animation.frames.size());
        return false;
    }
    if (!encode_animation(animation, file)) {
        error = list_path +
                ": the animation does not fit its file (too many different delays for the "
                "frame list, or more than 16128 bytes)";
        return false;
    }
    return true;
}
