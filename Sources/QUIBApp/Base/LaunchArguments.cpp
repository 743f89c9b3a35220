/*
 * Keeps the process's command line in function-local statics and answers lookups on it by
 * whole-string comparison. capture splits the raw vector into the program path and the rest, and
 * hands the rest to set; current then serves it. Nothing here locks, so set must not run while
 * another thread reads.
 */
#include "QUIBApp/Base/LaunchArguments.hpp"

#include <algorithm>
#include <cstdlib>

namespace quib {

namespace {
std::vector<std::string>& stored() {
    static std::vector<std::string> arguments;
    return arguments;
}
std::string& storedProgram() {
    static std::string program;
    return program;
}
} // namespace

void LaunchArguments::capture(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // Starts at 1 to leave the program name out; a null entry becomes an empty string, since
    // building a std::string from null is undefined.
    for (int k = 1; k < argc; ++k) arguments.emplace_back(argv[k] ? argv[k] : "");
    storedProgram() = argc > 0 && argv[0] ? argv[0] : "";
    set(std::move(arguments));
}

const std::string& LaunchArguments::program() { return storedProgram(); }

std::vector<std::string> LaunchArguments::values(const std::vector<std::string>& arguments, std::string_view option) {
    std::vector<std::string> found;
    // Written as k + 1 < size because size() - 1 would wrap round on an empty vector. For {--run,
    // a, --run} the result is just a.
    for (std::size_t k = 0; k + 1 < arguments.size(); ++k)
        if (arguments[k] == option) found.push_back(arguments[k + 1]);
    return found;
}

bool LaunchArguments::takesValue(std::string_view option) {
    static constexpr std::string_view options[] = {
        "--window",   "--open",      "--out",    "--script", "--frametest", "--say",
        "--menu",     "--seqcolour", "--chrome", "--run",    "--translate", "--find",
        "--exportto", "--stress",    "--tab",    "--recipe", "--fillin",    "--recovery-dir"};
    return std::find(std::begin(options), std::end(options), option) != std::end(options);
}

bool LaunchArguments::environmentHas(const char* name) { return std::getenv(name) != nullptr; }

const std::vector<std::string>& LaunchArguments::current() { return stored(); }
void LaunchArguments::set(std::vector<std::string> arguments) { stored() = std::move(arguments); }

bool LaunchArguments::contains(std::string_view option) { return contains(current(), option); }

bool LaunchArguments::contains(const std::vector<std::string>& arguments, std::string_view option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

std::optional<std::string> LaunchArguments::value(const std::vector<std::string>& arguments, std::string_view option) {
    auto at = std::find(arguments.begin(), arguments.end(), option);
    // Only the first match counts, so {--out, a, --out, b} gives a.
    if (at == arguments.end() || std::next(at) == arguments.end()) return std::nullopt;
    return *std::next(at);
}

} // namespace quib
