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

#include "../QUIBDataTests/FileFolderTest.hpp"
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

// A fresh folder per test, shared with the data layers' file tests.
class FolderTest : public FileFolderTest {};

} // namespace quib::testing
