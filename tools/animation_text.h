// Animations ("O" n ".ANM") as PNG frames and a frame list, for the asset tools.
//
// The frame list is a text file beside the frames:
//   ; a comment
//   speed S                 the speed factor of the whole animation (-128 to 127)
//   frame FILE.png DELAY    one line per frame, in order: an 88 x 88 image in the 16 colours and
//                           its delay (-128 to 127; a frame waits delay x speed x 3 / 4 ticks)
// File names are relative to the list's own directory.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

// Writes the frames of an animation file as `stem`_NN.png and the list as `stem`.txt into the
// directory. False with a message when the file does not decode or a file cannot be written.
bool animation_to_frames(const std::vector<u8>& file, const std::string& directory,
                         const std::string& stem, std::string& error);
// Builds an animation file from a frame list. False with a message on bad input.
bool frames_to_animation(const std::string& list_path, bool nearest, std::vector<u8>& file,
                         std::string& error);
