#include "QUIBGrammar/ScriptLocale.hpp"

#include <utility>

namespace quib {

namespace {

constexpr std::pair<const char*, const char*> spellingPairs[] = {
    {"colour", "color"},       {"colours", "colors"},       {"coloured", "colored"}, {"grey", "gray"},
    {"centre", "center"},      {"neighbour", "neighbor"},   {"neighbours", "neighbors"},
    {"normalise", "normalize"}, {"visualise", "visualize"}, {"analyse", "analyze"},
};

} // namespace

std::optional<ScriptLocale> ScriptLocale::fromRawValue(std::string_view raw) {
    if (raw == "en-GB") return ScriptLocale(enGB);
    if (raw == "en-US") return ScriptLocale(enUS);
    return std::nullopt;
}

const std::array<ScriptLocale, 2>& ScriptLocale::allCases() {
    static const std::array<ScriptLocale, 2> all{ScriptLocale(enGB), ScriptLocale(enUS)};
    return all;
}

const StringMap& ScriptLocale::gbToUS() {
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
