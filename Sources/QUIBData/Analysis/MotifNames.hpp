#pragma once

// Motif labels of residues: KLIFS and GPCRdb grouping, readable names and precedence.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Model/Annotations.hpp"
#include "QUIBData/Model/MotifRegions.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Turns KLIFS pocket positions and GPCRdb segments into residue labels with readable names.
struct MotifGrouping {
    MotifGrouping() = delete;

    struct Segment {
        std::int64_t residue = 0; // residue row
        std::string segment;
    };

    // KLIFS region label to the motif name a reader expects.
    static const std::map<std::string, std::string, std::less<>>& klifsNames();

    // The readable name of a region; the label itself when there is none.
    static std::string readable(std::string_view region);
    // The region of a pocket label such as "g.l.3" (a trailing position number
    // dropped); none for an empty label or one that is only a number.
    static std::optional<std::string> motif(std::string_view ofKlifsLabel);
    // Pocket positions placed on residues by author number, optionally within one author chain.
    static MotifMap map(const std::vector<KlifsPosition>& klifs, const Structure& in,
                        const std::optional<std::string>& chain);
    static MotifMap map(const std::vector<Segment>& segments, const Structure& in);
};

// Motif names as users write them: normalised, with aliases, and the database that names each.
struct MotifNames {
    MotifNames() = delete;

    // Normalised alias to the normalised name it stands for.
    static const std::map<std::string, std::string, std::less<>>& aliases();
    // Normalised motif name to the database that names it.
    static const std::map<std::string, std::string, std::less<>>& vocabulary();

    // Case, Greek letters spelt out or not, a leading "the ", trailing words such
    // as "motif" or "helix", and spaces, hyphens, underscores and full stops do
    // not tell two names apart.
    static std::string normalise(std::string_view name);
    // The assigned name the user's wording refers to, through an alias if it is one.
    static std::optional<std::string> match(std::string_view name, const MotifMap& in);
    // The residues carrying exactly this name, ascending.
    static std::vector<std::int64_t> residues(std::string_view named, const MotifMap& in);
    static std::optional<std::string> sourceThatNames(std::string_view name);

    // The structure's motif labels merged with its site labels; a motif label
    // wins where both label a residue.
    static MotifMap assignedMotifs(const Structure& structure);
    // The structure's assigned motif the wording refers to.
    static std::optional<std::string> motifNamed(const Structure& structure, std::string_view name);
};

// Chooses, among the motif answers of several annotation sources, the one a structure adopts.
struct MotifPrecedence {
    MotifPrecedence() = delete;

    // Most trusted first.
    static constexpr std::array<std::string_view, 6> order{"KLIFS",  "GPCRdb",    "MEROPS",
                                                           "SAbDab", "NucleaRDB", "InterPro"};

    struct Answer {
        std::string source;
        MotifMap assignment;
        friend bool operator==(const Answer&, const Answer&) = default;
    };

    // The position in order; any other source ranks after them all.
    static std::int64_t rank(std::string_view source);
    // By rank, then more residues, then the source name; none when no answer assigns anything.
    static std::optional<Answer> best(const std::vector<Answer>& answers);
};

} // namespace quib
