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

    // One line of the look with the statement the grammar read from it; none
    // for a line it refused. Read here, where the look says its lines.
    struct Line {
        std::string text;
        std::optional<Statement> read;
        friend bool operator==(const Line&, const Line&) = default;
    };

    struct OpeningLook {
        std::vector<Line> emit; // to run and append to the script, in order
        std::vector<Line> kept; // held back: the script already says this
        // Subject key ("show the protein") to the decoration clauses the user's
        // statements with that key do not mention.
        std::map<std::string, std::vector<std::string>> graft;

        static std::vector<std::string> texts(const std::vector<Line>& lines);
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
