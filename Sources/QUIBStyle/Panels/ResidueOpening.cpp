/*
 * Works out the next list of open residue phrases from the current one and a click, drag or chip,
 * then words such a list as statements. No state is kept here: the current list is passed in and a
 * new one comes back. Phrases are compared as exact text and additions go at the end, so the
 * opening order survives.
 */
#include "QUIBStyle/Panels/ResidueOpening.hpp"

#include <algorithm>

#include "QUIBData/Analysis/ResiduePhrase.hpp"

namespace quib {

namespace {
bool holds(const std::vector<std::string>& list, const std::string& phrase) {
    return std::find(list.begin(), list.end(), phrase) != list.end();
}
} // namespace

// Without adding, a click on an open phrase closes the whole list, not just that phrase.
ResidueOpening::Open ResidueOpening::afterClick(const std::string& click, const Open& open, bool adding) {
    if (holds(open, click)) {
        if (!adding) return {};
        Open rest;
        for (const auto& p : open)
            if (p != click) rest.push_back(p);
        return rest;
    }
    if (!adding) return {click};
    Open more = open;
    more.push_back(click);
    return more;
}

ResidueOpening::Open ResidueOpening::afterDrag(const std::vector<std::string>& drag, const Open& open, bool adding) {
    Open result = adding ? open : Open{};
    for (const auto& p : drag)
        if (!holds(result, p)) result.push_back(p);
    return result;
}

// With A and C open, the chip A, B appends only B and gives A, C, B. The same chip again finds
// both open and leaves C.
ResidueOpening::Open ResidueOpening::afterChip(const std::vector<std::string>& chip, const Open& open) {
    if (chip.empty()) return open;
    const bool allOpen = std::all_of(chip.begin(), chip.end(), [&](const std::string& p) { return holds(open, p); });
    if (allOpen) {
        Open rest;
        for (const auto& p : open)
            if (!holds(chip, p)) rest.push_back(p);
        return rest;
    }
    Open result = open;
    for (const auto& p : chip)
        if (!holds(result, p)) result.push_back(p);
    return result;
}

std::string ResidueOpening::selectStatement(const Open& open) {
    if (open.empty()) return "select nothing";
    return "select " + ResiduePhrase::listed(open);
}

std::optional<std::string> ResidueOpening::lookStatement(const Open& open) {
    if (open.empty()) return std::nullopt;
    return "look at " + ResiduePhrase::listed(open);
}

} // namespace quib
