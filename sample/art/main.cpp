// ironvale-sample-art: draws the sample world's pictures, tile sheets and animation frames as PNG
// images (and the animations' frame lists) into one output directory. The asset tool turns them
// into the game's files.
#include <cstdio>
#include <filesystem>
#include <string>

#include "animations.h"
#include "icon.h"
#include "pictures.h"
#include "tiles.h"
#include "tool_support.h"

namespace {

// Writes one canvas as dir/name and returns false after printing the reason, so callers only need
// to stop and pass the failure on.
bool save(const std::filesystem::path& dir, const std::string& name, const sample_art::canvas& c) {
    std::string error;
    if (!write_colour_png((dir / name).string(), c.pixels.data(), c.width, c.height,
                          png_palette::standard, error)) {
        std::fprintf(stderr, "ironvale-sample-art: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sample_art;
    if (argc != 2) {
        std::fprintf(stderr, "usage: ironvale-sample-art OUTPUT_DIRECTORY\n");
        // Exit code 2 means wrong usage; a failed write ends with 1.
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    // This form reports failure through ec instead of throwing, so the run goes on to the saves
    // either way.
    std::filesystem::create_directories(dir, ec);
    // The && chain stops at the first failure, and the pictures after it are not even drawn. Files
    // already written stay in place.
    bool ok =
        save(dir, "KESTRIN.png", logo_picture()) && save(dir, "GFTITLE.png", title_picture()) &&
        save(dir, "GFBORDER.png", border_picture()) &&
        save(dir, "TINYLAND.png", land_cells_picture()) &&
        save(dir, "GOLMSHAP.png", shapes_picture()) && save(dir, "GFSTATS.png", stats_picture()) &&
        save(dir, "ENDGOLM.png", end_picture()) &&
        save(dir, "GEARFALL.png", tile_sheet(tile_set::town)) &&
        save(dir, "DESTRUCT.png", tile_sheet(tile_set::destroyed)) &&
        save(dir, "ELDERHAL.png", tile_sheet(tile_set::hall)) &&
        save(dir, "MAP.png", tile_sheet(tile_set::map_room)) &&
        save(dir, "ANIMATE.png", animated_tiles_picture()) &&
        save(dir, "ironvale-icon.png", icon_picture());
    // Animation n becomes On_0.png, On_1.png and so on, plus a list On.txt. With n = 3, the first
    // frame is O3_0.png.
    for (int n = 0; ok && n < animation_count; ++n) {
        const animation a = make_animation(n);
        const std::string stem = "O" + std::to_string(n);
        std::string list = "; animation " + std::to_string(n) + " of the sample world\nspeed " +
                           std::to_string(a.speed) + "\n";
        // delays is read with the frame's index, so it needs at least as many entries as frames.
        for (std::size_t f = 0; ok && f < a.frames.size(); ++f) {
            const std::string name = stem + "_" + std::to_string(f) + ".png";
            ok = save(dir, name, a.frames[f]);
            list += "frame " + name + " " + std::to_string(a.delays[f]) + "\n";
        }
        std::string error;
        // The list is written only once all its frames are saved, so it never names an image that
        // failed in this run.
        if (ok && !write_text_file((dir / (stem + ".txt")).string(), list, error)) {
            std::fprintf(stderr, "ironvale-sample-art: %s\n", error.c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
