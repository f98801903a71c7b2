// The program's icon for desktop menus: the big walker of the title picture on its own square.
#include "icon.h"

#include "pictures.h"

namespace sample_art {

canvas icon_picture() {
    const canvas title = title_picture();
    canvas icon(icon_size, icon_size);
    for (int y = 0; y < icon_size; ++y) {
        for (int x = 0; x < icon_size; ++x) icon.set(x, y, title.get(icon_left + x, icon_top + y));
    }
    return icon;
}

}  // namespace sample_art
