/*
 * Looks up symmetry operators by name in tables expanded on first use. A query is normalised, then
 * matched exactly against the keys, and the span returned points into static storage.
 */
#include "QUIBData/Geometry/SpaceGroupTable.hpp"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

struct SpaceGroupKey {
    std::string_view key;
    std::uint16_t list;
};

#include "QUIBData/Geometry/SpaceGroupData.inc"

} // namespace

const std::map<std::string_view, SpaceGroupTable::Triplets>& SpaceGroupTable::operators() {
    // Must outlive the map, whose spans point into these inner vectors; both are static and never
    // change once built.
    static const std::vector<std::vector<std::string_view>> lists = [] {
        std::vector<std::vector<std::string_view>> out;
        for (std::string_view joined : spaceGroupLists) out.push_back(text::splitWords(joined, ";"));
        return out;
    }();
    static const std::map<std::string_view, Triplets> table = [] {
        std::map<std::string_view, Triplets> out;
        // An out-of-range list index or a repeated key throws here, and the next call tries the
        // build again.
        for (const SpaceGroupKey& k : spaceGroupKeys)
            if (!out.emplace(k.key, Triplets(lists.at(k.list))).second)
                throw std::logic_error("the space-group table repeats a key");
        return out;
    }();
    return table;
}

std::string SpaceGroupTable::normalise(std::string_view name) {
    return text::withoutWhiteSpace(text::uppercased(name));
}

std::optional<SpaceGroupTable::Triplets> SpaceGroupTable::triplets(std::string_view name) {
    const auto& table = operators();
    const auto it = table.find(normalise(name));
    if (it == table.end()) return std::nullopt;
    return it->second;
}

} // namespace quib
