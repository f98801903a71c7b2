// A fresh, empty asset directory per test, entered as the game enters its asset directory; every
// DOS file handle is closed and the directory removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/types.h"

// SetUp makes the test's own directory the working directory, so relative file names, including
// those given to write_file and file_bytes, resolve inside it. A derived class that overrides
// SetUp or TearDown has to call this one as well.
class AssetDirFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        previous = std::filesystem::current_path();
        // The process id keeps test programs running side by side apart, and the suite and test
        // names separate the tests within one program.
        directory = std::filesystem::temp_directory_path() /
                    ("ironvale_assets_" + std::to_string(::getpid()) + "_" +
                     test->test_suite_name() + "_" + test->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        std::filesystem::current_path(directory);
    }
    void TearDown() override {
        for (u16 h = 0; h < file_handle_count; ++h) dos_close(h);
        // Leave the directory before deleting it, so that the process does not stay in a directory
        // that is gone.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(directory);
    }

    static void write_file(const std::string& name, const std::vector<u8>& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened gives an empty vector, the same result as an empty file.
    static std::vector<u8> file_bytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path previous, directory;
};
