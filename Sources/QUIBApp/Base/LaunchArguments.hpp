#pragma once

// The process's command line as the entry hands it over, and lookups of its options.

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

    // Copies the raw vector before a toolkit strips its own options from it.
    static void capture(int argc, const char* const* argv);
    // The program path as the process was started; empty before capture.
    static const std::string& program();

    static bool contains(std::string_view option);
    static bool contains(const std::vector<std::string>& arguments, std::string_view option);
    // The argument after the first occurrence; none when that occurrence is last.
    static std::optional<std::string> value(const std::vector<std::string>& arguments, std::string_view option);
    static std::optional<std::string> value(std::string_view option) { return value(current(), option); }
    // The argument after every occurrence that is not last, in order (for `--run`).
    static std::vector<std::string> values(const std::vector<std::string>& arguments, std::string_view option);
    // An environment variable counts when present, whatever its value.
    static bool environmentHas(const char* name);
    // Options followed by a value of their own, which is never read as an option or a file.
    static bool takesValue(std::string_view option);
};

} // namespace quib
