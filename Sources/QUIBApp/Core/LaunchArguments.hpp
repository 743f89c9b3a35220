#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

// The process's command line, as the application's entry hands it over
// (program name excluded). Options are whole arguments compared exactly.
struct LaunchArguments {
    LaunchArguments() = delete;

    static const std::vector<std::string>& current();
    static void set(std::vector<std::string> arguments);

    static bool contains(std::string_view option);
    static bool contains(const std::vector<std::string>& arguments, std::string_view option);
    // The argument after the first occurrence; none when that occurrence is last.
    static std::optional<std::string> value(const std::vector<std::string>& arguments, std::string_view option);
};

} // namespace quib
