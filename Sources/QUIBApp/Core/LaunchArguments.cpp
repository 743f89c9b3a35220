/*
 * Holds one process-wide argument list and searches it, or a list the caller passes, for exact
 * options.
 */
#include "QUIBApp/Core/LaunchArguments.hpp"

#include <algorithm>

namespace quib {

namespace {
// A function-local static is built on first use, so other static initialisers may call this early.
std::vector<std::string>& stored() {
    static std::vector<std::string> arguments;
    return arguments;
}
} // namespace

const std::vector<std::string>& LaunchArguments::current() { return stored(); }
// Replaces the contents in place: references from `current()` stay valid, but iterators into the
// old list do not.
void LaunchArguments::set(std::vector<std::string> arguments) { stored() = std::move(arguments); }

bool LaunchArguments::contains(std::string_view option) { return contains(current(), option); }

bool LaunchArguments::contains(const std::vector<std::string>& arguments, std::string_view option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

std::optional<std::string> LaunchArguments::value(const std::vector<std::string>& arguments,
                                                  std::string_view option) {
    auto at = std::find(arguments.begin(), arguments.end(), option);
    // The next argument is returned even if it looks like another option.
    if (at == arguments.end() || std::next(at) == arguments.end()) return std::nullopt;
    return *std::next(at);
}

} // namespace quib
