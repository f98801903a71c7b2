// The sample world's short animations ("O" n ".ANM"): 88 x 88 frames, delays and speed.
#pragma once

#include <vector>

#include "canvas.h"

namespace sample_art {

inline constexpr int animation_count = 22;

struct animation {
    std::vector<canvas> frames;
    std::vector<int> delays;  // per frame, in the file's units
    int speed = 2;            // a frame waits delay x speed x 3 / 4 ticks
};

animation make_animation(int n);

}  // namespace sample_art
