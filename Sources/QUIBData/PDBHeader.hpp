/*
 * Plain value types for an entry's descriptive facts, in which an unset optional keeps a fact that
 * was not given apart from an empty or zero one; the two lists can show absence only by being
 * empty.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quib {

// The deposited header facts of one archive entry.
struct PDBHeader {
    struct Citation {
        std::optional<std::string> title, journal, volume, firstPage, lastPage;
        std::optional<std::int64_t> year;
        std::optional<std::string> pubmed, doi;
        std::vector<std::string> authors;
        friend bool operator==(const Citation&, const Citation&) = default;
    };

    std::optional<std::string> entryID, title, classification, keywords, method;
    std::optional<float> resolution, rWork, rFree; // resolution in Å
    std::optional<std::string> depositionDate, revisionDate;
    std::vector<std::string> depositors;
    std::optional<Citation> citation;

    // Floats compare exactly, so a header whose resolution is NaN is unequal even to its own copy.
    friend bool operator==(const PDBHeader&, const PDBHeader&) = default;
};

} // namespace quib
