/*
 * Runs the analysis that a compute statement asks for and words the sentence that reports it.
 * Control enters at evaluate, which reads the for-clause, picks an analysis by keywords in the
 * lower-cased object text and hands the structure to one helper. The helper returns a summary and
 * a method, and evaluate then adds the scope as written. A statement with another verb or an
 * unknown object yields none, and unsupported words the refusal for the second case.
 */
#include "QUIBStyle/Script/ComputeDispatch.hpp"

#include "QUIBCore/Error.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/HydrogenPlacement.hpp"
#include "QUIBData/Analysis/Ramachandran.hpp"
#include "QUIBData/Analysis/SASA.hpp"
#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"

namespace quib {

namespace {

// The first for-clause of either kind decides: if it carries no operand the answer is none, and
// later modifiers are not looked at.
std::optional<std::string> scopeText(const Statement& s) {
    for (const Modifier& m : s.modifiers)
        if (m.kind == Modifier::Kind::forTarget || m.kind == Modifier::Kind::forDuration)
            return m.operands.empty() ? std::nullopt : std::optional(m.operands.front());
    return std::nullopt;
}

// The scope as `select` reads it, read by the grammar with the statement.
std::optional<Selection> scopeSelection(const Statement& s, const std::optional<std::string>& scope,
                                        const Structure& structure) {
    if (!scope) return std::nullopt;
    const SubjectReading* reading = s.readingOf("select", *scope);
    if (!reading || !reading->object) return std::nullopt;
    try {
        return SelectionEngine(structure).resolve(*reading->object);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::string count(std::int64_t n) { return numbers::integer(n); }

ComputeDispatch::Result accessibleSurface(const Structure& s, const std::optional<Selection>& scope,
                                          const std::string& over) {
    const SASA sasa = ShrakeRupley::compute(s, 256, 1.4f, false, std::nullopt);
    float total = 0;
    if (scope) {
        // The areas come from a run over the whole structure, and a scope just picks which atoms
        // are summed, so neighbours outside it still cover its atoms. The second bound keeps the
        // index inside perAtom should that be shorter than the atom list.
        for (std::int64_t a = 0; a < s.atomCount() && std::size_t(a) < sasa.perAtom.size(); ++a)
            if (scope->contains(a)) total += sasa.perAtom[a];
    } else {
        total = sasa.total();
    }
    // The probe radius in this text repeats the 1.4f passed to compute; change both together.
    return {"SASA " + numbers::fixed(total, 0) + " \u00C5\u00B2 over " + over,
            "Shrake\u2013Rupley, 1.4 \u00C5 probe (water)", std::nullopt};
}

ComputeDispatch::Result secondaryStructure(const Structure& s, const std::string& over) {
    const SecondaryStructure assigned = DSSP::assign(s);
    std::int64_t helix = 0, strand = 0;
    for (const SecondaryStructureKind kind : assigned.codes) {
        helix += kind == SecondaryStructureKind::alphaHelix;
        strand += kind == SecondaryStructureKind::betaStrand;
    }
    // A code that is neither of the two kinds counted above lands here, so 100 codes with 40 helix
    // and 25 strand report 35 other.
    const std::int64_t other = std::int64_t(assigned.codes.size()) - helix - strand;
    return {"secondary structure over " + over + " \u00B7 " + count(helix) + " helix, " + count(strand) + " strand, " +
                count(other) + " other",
            "DSSP, hydrogen-bond energy", std::nullopt};
}

ComputeDispatch::Result hydrogens(const Structure& s, const std::string& over) {
    const HydrogenPlacement::Result placed = HydrogenPlacement::place(s, std::nullopt);
    std::string summary;
    if (placed.hydrogens.empty())
        summary = "no hydrogens to place over " + over + " \u2014 every atom that takes one already has one";
    else
        summary = count(std::int64_t(placed.hydrogens.size())) + " hydrogens over " + over + " \u00B7 " +
                  count(placed.determined()) + " determined by geometry, " + count(placed.rotatable()) +
                  " rotatable at a default torsion \u00B7 computed, NOT added to the structure: the figure and an "
                  "exported file still have the atoms the file came with";
    return {summary, std::string(HydrogenPlacement::basis), std::nullopt};
}

ComputeDispatch::Result ramachandran(const Structure& s, const std::string& over) {
    const auto summary = Ramachandran::summarise(Ramachandran::analyse(s));
    // The empty method makes line() end after the summary, with no trailing separator.
    return {"Ramachandran over " + over + " \u00B7 " + count(summary.favoured) + " favoured, " +
                count(summary.allowed) + " allowed, " + count(summary.outliers) + " outlier of " + count(summary.total),
            "", std::nullopt};
}

} // namespace

std::string ComputeDispatch::Result::line() const { return method.empty() ? summary : summary + " \u00B7 " + method; }

std::optional<ComputeDispatch::Result> ComputeDispatch::evaluate(const Statement& statement,
                                                                 const Structure& structure) {
    if (statement.verb != Verb::compute) return std::nullopt;
    // A missing object gives an empty kind, which matches no keyword below and so returns none.
    const std::string kind = statement.object ? text::lowercased(statement.object->text()) : std::string();
    const std::optional<std::string> scope = scopeText(statement);
    const std::string over = scope.value_or("everything");

    std::optional<Result> result;
    // Keywords are matched as substrings and the first hit wins: `accessib` covers both
    // `accessible` and `accessibility`.
    if (text::contains(kind, "sasa") || text::contains(kind, "accessib"))
        result = accessibleSurface(structure, scopeSelection(statement, scope, structure), over);
    else if (text::contains(kind, "secondary"))
        result = secondaryStructure(structure, over);
    else if (text::contains(kind, "hydrogen"))
        result = hydrogens(structure, over);
    else if (text::contains(kind, "ramachandran"))
        result = ramachandran(structure, over);
    // The helpers leave scope empty; it is filled here from the clause itself, so it stays none
    // when `over` falls back to "everything".
    if (result) result->scope = scope;
    return result;
}

std::string ComputeDispatch::unsupported(const std::string& canonical, const std::string& kind) {
    // The list of analyses here mirrors the branches of evaluate and has to change with them.
    return canonical +
           " NOT RUN \u2014 v1 computes SASA, secondary structure, Ramachandran and hydrogens from a `compute` "
           "statement; contacts, clashes and hydrogen bonds come from `measure`, which freezes its criteria into the "
           "script. `" +
           kind + "` is none of those.";
}

} // namespace quib
