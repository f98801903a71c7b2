// The program's icon (square, colour numbers), cut from the title picture.
#pragma once

#include "canvas.h"

namespace sample_art {

inline constexpr int icon_size = 64;
inline constexpr int icon_left = 204;  // where the square lies on the title picture
inline constexpr int icon_top = 100;

canvas icon_picture();

}  // namespace sample_art
