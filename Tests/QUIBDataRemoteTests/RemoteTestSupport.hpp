#pragma once

// A transport that answers from a test's function and notes each call, and a fresh folder per test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "QUIBData/Remote/Transport.hpp"

namespace quib::testing {

inline std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Answers with the function's body, or its throw; keeps every call with its headers and time.
class FakeTransport final : public Transport {
public:
    struct Call {
        std::string url;
        std::map<std::string, std::string> headers;
        std::chrono::steady_clock::time_point at;
    };
    std::function<std::vector<std::uint8_t>(const std::string& url)> answer = [](const std::string&) {
        return bytes("data_1ABC\n");
    };

    std::vector<std::uint8_t> get(const std::string& url, const std::map<std::string, std::string>& headers) override {
        {
            std::lock_guard guard(lock_);
            calls_.push_back({url, headers, std::chrono::steady_clock::now()});
        }
        return answer(url);
    }
    std::vector<Call> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }

private:
    mutable std::mutex lock_;
    std::vector<Call> calls_;
};

// A fresh folder per test, named by the process and the test.
class FolderTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir =
            std::filesystem::temp_directory_path() / ("quib-remote-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path write(const std::filesystem::path& name, const std::string& contents) {
        const auto path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    std::string read(const std::filesystem::path& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

} // namespace quib::testing
