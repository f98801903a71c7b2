// A fresh asset directory per test, as the game runs in its asset directory, with helpers that
// write map files, tile sets and other files into it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/cmp_encode.h"
#include "platform/dos_files.h"
#include "platform/types.h"
#include "world/map_files.h"

class AssetDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        directory = std::filesystem::temp_directory_path() /
                    ("ironvale_world_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        std::filesystem::current_path(directory);
    }
    void TearDown() override {
        for (u16 h = 0; h < file_handle_count; ++h) dos_close(h);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(directory);
    }

    static void write_file(const std::string& name, const std::vector<u8>& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<u8> file_bytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

    std::filesystem::path previous, directory;
};
