#pragma once

// The interaction profile of a subject against its environment, from a provider installed at start-up.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// The interaction profile of a subject against its environment, as the ligand
// chemistry works it out. The chemistry lives in a later module, so the profile
// comes from a provider installed at start-up; until one is installed there is
// no profile, and every interaction measure reports nothing to count.
struct Interactions {
    Interactions() = delete;

    // One interaction found.
    struct Contact {
        std::string kind;
        std::vector<std::int64_t> subjectAtoms; // either side may be empty
        std::vector<std::int64_t> environmentAtoms;
        float distance = 0; // Å
        std::optional<std::string> detail;
        friend bool operator==(const Contact&, const Contact&) = default;
    };

    // One kind of the profile: "hydrogen bonds", "hydrophobic", "salt bridges",
    // "metal coordination", "halogen bonds", "water bridges", "π-stacking" or
    // "π-cation". No count when the kind cannot occur between the two sides; a
    // count of 0 when it was looked for and not found.
    struct Kind {
        std::string name;
        std::optional<std::int64_t> count;
        std::string criteria;
        std::optional<std::string> note;
        std::vector<std::string> residues;
        std::vector<Contact> contacts;
        friend bool operator==(const Kind&, const Kind&) = default;
    };

    using Provider =
        std::function<std::vector<Kind>(const Structure&, const Selection& subject, const Selection& environment)>;

    // The eight kinds in the order above, from the installed provider; empty without one.
    static std::vector<Kind> profile(const Structure& structure, const Selection& subject,
                                     const Selection& environment);

    // Installs a provider for every later call on any thread, and returns the one
    // it replaces; an empty function restores the default of no profile.
    static Provider setProvider(Provider provider);
};

} // namespace quib
