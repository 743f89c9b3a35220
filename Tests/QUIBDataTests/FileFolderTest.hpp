#pragma once

// A test fixture with a fresh folder per test and a helper that writes files into it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quib::testing {

// A fresh folder per test, named by the process and the test so parallel
// runs never share one, with a helper that writes a file into it.
class FileFolderTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        dir =
            std::filesystem::temp_directory_path() / ("quib-files-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir); // left by an earlier run that ended early
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path write(const std::filesystem::path& name, const std::string& bytes) {
        const auto path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string read(const std::filesystem::path& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

} // namespace quib::testing
