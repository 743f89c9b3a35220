#pragma once

// The motif finders for families of structures, run on every structure as it is read.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QUIBData/Model/Structure.hpp"

namespace quib {

// The motif finders for families of structures (kinases and the like), run
// on every structure as it is read. No finder is built yet, so none places a
// region and nothing is refused.
struct FamilyMotifs {
    FamilyMotifs() = delete;

    struct Unplaceable {
        std::string family;  // the motif source for which the motif cannot be placed
        std::string because; // the sentence that says why
    };

    // The families found (distinct, sorted, joined by " + ") and each residue
    // row's motif label; none when no finder places a region.
    static std::optional<std::pair<std::string, std::map<std::int64_t, std::string>>> assignment(const Structure&) {
        return std::nullopt;
    }

    // By normalised motif name.
    static const std::map<std::string, std::vector<Unplaceable>>& unplaceable() {
        static const std::map<std::string, std::vector<Unplaceable>> none;
        return none;
    }
};

} // namespace quib
