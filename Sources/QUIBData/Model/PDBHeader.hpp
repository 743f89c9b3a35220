#pragma once

// The deposited header facts of one archive entry.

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

        // "J. Mol. Biol. 229, 105–124 (1993)"; none without a journal.
        std::optional<std::string> reference() const;
        friend bool operator==(const Citation&, const Citation&) = default;
    };

    std::optional<std::string> entryID, title, classification, keywords, method;
    std::optional<float> resolution, rWork, rFree; // resolution in Å
    std::optional<std::string> depositionDate, revisionDate;
    std::vector<std::string> depositors;
    std::optional<Citation> citation;

    // Nothing worth showing: the identifier, keywords, R factors and revision
    // date alone do not make a header.
    bool isEmpty() const;
    // Whether the keyword text adds anything beyond the classification line.
    bool keywordsDifferFromClassification() const;

    friend bool operator==(const PDBHeader&, const PDBHeader&) = default;
};

} // namespace quib
