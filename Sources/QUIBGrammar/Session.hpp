#pragma once

// The stateful canonicaliser: script lines to canonical text, remembering structures, results and names.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBGrammar/ScriptLocale.hpp"

namespace quib {

// Canonicalises lines one after another with a little context: the structures
// loaded, the structure worked on, the last result and the names given to
// results. A value: a copy carries its own context; calls on one value must
// not overlap.
class Session {
public:
    explicit Session(ScriptLocale locale) : locale(locale) {}

    std::optional<std::string> lastResult;
    std::map<std::string, std::string, std::less<>> names; // name → the result text it named
    std::optional<std::string> workingStructure;
    ScriptLocale locale;

    // Names of the structures loaded so far, in order, repeats kept.
    const std::vector<std::string>& structures() const noexcept { return structures_; }

    // The line's canonical text, the empty text for a "work on" line. Throws
    // the parser's GrammarError, or danglingReference for a pronoun or a
    // naming statement with nothing to refer to; the context is then unchanged.
    std::string canonicalise(std::string_view line);

private:
    std::vector<std::string> structures_;
};

} // namespace quib
