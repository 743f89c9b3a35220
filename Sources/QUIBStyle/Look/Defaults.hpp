#pragma once

// The opening look of a loaded structure, stated as script lines.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Look/Appearance.hpp"

namespace quib {

// The opening look of a loaded structure, stated as script lines so that it
// reads and edits like anything the user typed.
struct Defaults {
    Defaults() = delete;

    struct OpeningLook {
        std::vector<std::string> emit; // to run and append to the script, in order
        std::vector<std::string> kept; // held back: the script already says this
        // Subject key ("show the protein") to the decoration clauses the user's
        // statements with that key do not mention.
        std::map<std::string, std::vector<std::string>> graft;
        // Each emitted and kept line as the grammar read it, one a line; none
        // for a line it refused. Made here, where the look says its lines.
        std::vector<std::optional<Statement>> emitRead, keptRead;

        friend bool operator==(const OpeningLook&, const OpeningLook&) = default;
    };

    // A chain count below 1 counts as one chain.
    static Appearance appearance(int chainCount, bool isPredicted);
    static std::vector<std::string> scriptLines(int chainCount, bool isPredicted, const std::string& subject,
                                                bool hasSmallMolecules);
    // As above, holding back every line whose verb and subject the given
    // statements already use.
    static OpeningLook scriptLines(int chainCount, bool isPredicted, const std::string& subject, bool hasSmallMolecules,
                                   const std::vector<Statement>& notOverwriting);

    // Whether every atom `subject` names is among the atoms `by` names; the
    // caller holds the structure that answers it.
    using Covers = std::function<bool(const ObjectPhrase& subject, const std::vector<ObjectPhrase>& by)>;
    // As above, also holding back a line that draws atoms in one style when
    // the given statements draw all of those atoms in another: the user's
    // `show the ligand as spheres` stands against the opening look's sticks.
    static OpeningLook scriptLines(int chainCount, bool isPredicted, const std::string& subject, bool hasSmallMolecules,
                                   const std::vector<Statement>& notOverwriting, const Covers& covers);
};

} // namespace quib
