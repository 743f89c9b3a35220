#pragma once

// Measure statements turned into measurements, and the facts a loaded structure's opening look needs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Analysis/Measurements.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// Turns measure statements into measurements of the loaded structure, and
// answers the facts about a newly loaded structure that its opening look needs.
struct LoadDefaults {
    LoadDefaults() = delete;

    struct Scope {
        std::vector<std::string> operands;
        std::string note;
        friend bool operator==(const Scope&, const Scope&) = default;
    };

    // What a pronoun in a measure stands for: the last selection, as `show`
    // reads it (none where it reads as nothing).
    struct Antecedent {
        std::optional<ObjectPhrase> reading;
    };

    // The measurement the statement asks for, stamped with today's date; none
    // when a selection it needs is missing. A recognised torsion always gives
    // a result, refused when the sentence names no single residue.
    static std::optional<MeasureResult> measure(const Statement& statement, const Structure& structure,
                                                const std::optional<Antecedent>& antecedent);
    // As measure, with the within-clause's note added to the criteria.
    static std::optional<MeasureResult> evaluate(const Statement& statement, const Structure& structure,
                                                 const std::optional<Antecedent>& antecedent);
    // Why a measure statement gave no result.
    static std::string refusal(const Statement& statement);
    // The display line an interaction measure implies, unless an earlier show
    // statement already names its subject.
    static std::vector<std::string> impliedLines(const Statement& statement,
                                                 const std::vector<Statement>& notOverwriting);
    static std::optional<Scope> scope(const Statement& statement);
    // Case-sensitive substring tests, first hit wins.
    static std::optional<MeasureKind> plipKind(std::string_view text);

    // Distinct author chains holding observed polymer residues; at least 1.
    static int polymerChainCount(const Structure& structure);
    static bool hasSmallMolecules(const Structure& structure);
    // "the protein", or "the nucleic acid" when no observed polymer residue is protein.
    static std::string polymerSubject(const Structure& structure);
    static bool looksPredicted(const Structure& structure);
};

} // namespace quib
