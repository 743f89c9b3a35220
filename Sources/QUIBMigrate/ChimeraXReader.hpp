#pragma once

// The ChimeraX command-script reader: display and colour commands on class words become statements.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBGrammar/StringTables.hpp"

namespace quib {

// A pure function of the text. It writes no stamp, and a command whose
// statement the parser refuses is listed as skipped like any untranslated
// one, so every line it emits reads as a statement; nothing makes it fail.
struct ChimeraXReader {
    static const std::vector<std::string>& readableExtensions(); // {"cxc"}
    static const StringMap& styles();                            // ChimeraX style word → style
    static const StringMap& nouns();                             // ChimeraX target word → noun phrase

    struct Result {
        std::string script;               // each statement followed by a line feed; "\n" for none
        std::vector<std::string> skipped; // commands not translated or refused, and those after a ";", in input order
        std::int64_t statementCount = 0;
        friend bool operator==(const Result&, const Result&) = default;
    };

    Result convert(std::string_view text) const;

    // "everything" for no words, else the noun of the first word; none when it has none.
    static std::optional<std::string> target(const std::vector<std::string>& words);
    static bool isAtomSpecifier(std::string_view word);
};

} // namespace quib
