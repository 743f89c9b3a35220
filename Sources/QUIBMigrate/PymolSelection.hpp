#pragma once

// PyMOL selection expressions translated into noun phrases of the statement language.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

// Turns one PyMOL selection into a noun phrase that selects the same atoms,
// or refuses it with MigrateError::untranslatableSelection: a fixed set of
// forms, nothing guessed.
struct PymolSelection {
    PymolSelection() = delete;

    struct Translated {
        std::string noun;
        bool sidechainsOnly = false;         // the selection held "and not name C+N+O"
        bool carbonsOnly = false;            // the selection held "and elem C"
        std::vector<std::string> references; // stored selections it was built from, in the order met

        // The noun with the side-chain restriction folded in.
        std::string resolvedNoun() const;
        friend bool operator==(const Translated&, const Translated&) = default;
    };
    // Selection name (case-sensitive) → its translation, as PyMOL `select` stored it.
    using Names = std::map<std::string, Translated, std::less<>>;

    // Nested selections deeper than this are refused rather than followed.
    static constexpr int deepestNesting = 32;
    // Longer selections are refused: a pattern's scan over a long run of
    // spaces is quadratic in its length, and no real selection comes near.
    static constexpr std::size_t longestSelection = 4096;

    static Translated translate(std::string_view text, const Names& names);
    // "5.0" → "5"; any other text as written.
    static std::string trimZero(std::string_view distance);
};

} // namespace quib
