/*
 * Builds the two spelling maps, one for each direction, from a single table of word pairs.
 */
#include "QUIBGrammar/ScriptLocale.hpp"

#include <utility>

namespace quib {

namespace {

// British first, American second. Inflected forms need rows of their own: "colours" is listed,
// "greys" is not and stays unchanged.
constexpr std::pair<const char*, const char*> spellingPairs[] = {
    {"colour", "color"},        {"colours", "colors"},     {"coloured", "colored"},     {"grey", "gray"},
    {"centre", "center"},       {"neighbour", "neighbor"}, {"neighbours", "neighbors"}, {"normalise", "normalize"},
    {"visualise", "visualize"}, {"analyse", "analyze"},
};

} // namespace

const StringMap& ScriptLocale::gbToUS() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const StringMap map = [] {
        StringMap m;
        for (auto [gb, us] : spellingPairs) m.emplace(gb, us);
        return m;
    }();
    return map;
}

const StringMap& ScriptLocale::usToGB() {
    static const StringMap map = [] {
        StringMap m;
        for (auto [gb, us] : spellingPairs) m.emplace(us, gb);
        return m;
    }();
    return map;
}

} // namespace quib
