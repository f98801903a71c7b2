// A fresh asset directory per test, with helpers that write map files and tile sets into it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/cmp_encode.h"
#include "buildings/scripts.h"
#include "platform/types.h"
#include "support/asset_dir_fixture.h"
#include "world/map_files.h"

class AssetDirTest : public AssetDirFixture {
  protected:
    // The hall's arrival building (23, INSTRUCT.BLD) as a script that only ends, with the
    // scrambling constants known: entering the hall visits it without asking for its file.
    static void write_hall_arrival_building() {
        set_building_script_key({0, 0});
        write_file("INSTRUCT.BLD", {0x01, 0x00, 0xFF});
    }
    static void write_map(int n, const map_file_contents& map) {
        std::vector<u8> bytes(map_file_size);
        encode_map_file(map, bytes.data());
        char name[12];
        map_file_name(n, name);
        write_file(name, bytes);
    }
    // A tile set whose tile t is filled with colour (t + shift) mod 16.
    static void write_tile_set(const std::string& name, int shift) {
        std::vector<u8> pixels(static_cast<size_t>(icn_max_tiles) * 256);
        for (int t = 0; t < icn_max_tiles; ++t) {
            for (int i = 0; i < 256; ++i) {
                pixels[static_cast<size_t>(t * 256 + i)] = static_cast<u8>((t + shift) & 15);
            }
        }
        write_file(name, encode_icn_file(pixels.data(), icn_max_tiles, cmp_order_rows));
    }
};
