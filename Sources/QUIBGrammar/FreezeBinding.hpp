#pragma once

// Frozen resolutions written under statements, and the vague terms that must be frozen.

#include <optional>
#include <string>
#include <string_view>

#include "QUIBGrammar/StringTables.hpp"

namespace quib {

// A frozen resolution written under its statement so that a script replays the same atoms.
struct FreezeBinding {
    std::optional<std::string> subject;
    std::string resolution;
    std::optional<std::string> stamp;
    std::optional<std::string> raw;

    FreezeBinding(std::optional<std::string> subject, std::string resolution, std::optional<std::string> stamp = {});
    // Reads the text after the arrow of a binding line; never refuses anything.
    static FreezeBinding fromRaw(std::string raw);

    // The whole binding line: three blanks, "-> " and the binding.
    std::string render() const;

    friend bool operator==(const FreezeBinding& a, const FreezeBinding& b);

private:
    FreezeBinding() = default;
};

// Site and motif phrases, and ranking phrases, that must be frozen once resolved.
struct VagueTerm {
    VagueTerm() = delete;
    static const StringSet& terms();
    static bool isVague(std::string_view phrase);
};

} // namespace quib
