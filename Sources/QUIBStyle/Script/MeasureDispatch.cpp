/*
 * Turns a measure statement into a measurement on a structure, or into the words of a refusal, and
 * answers a few questions about a structure's polymers and small molecules. evaluate calls
 * measure, which finds the operand texts, resolves them to selections through readings stored with
 * the statement, and picks a measurement by keywords in the object text; evaluate then attaches
 * the note of a within-clause. When no result comes back, refusal words the reason. impliedLines
 * needs no structure: it proposes a script line from the statements alone.
 */
#include "QUIBStyle/Script/MeasureDispatch.hpp"

#include <set>
#include <utility>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/Contacts.hpp"
#include "QUIBData/Analysis/HydrogenBonds.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

namespace {

std::string objectText(const Statement& s) { return s.object ? s.object->text() : std::string(); }

// The sources are tried in order of precedence: a between pair, then a for target, then a
// within-clause. A between without operands falls through to the next. The list may hold a single
// operand; measure decides what that means for each kind.
std::vector<std::string> operandsOf(const Statement& s) {
    if (const Modifier* m = s.firstModifier(Modifier::Kind::betweenAnd); m && !m->operands.empty()) return m->operands;
    if (auto target = s.firstOperand(Modifier::Kind::forTarget)) return {*target};
    if (auto scope = LoadDefaults::scope(s)) return scope->operands;
    return {};
}

// Leading spaces are skipped, so `  it now` gives `it`; text of spaces alone gives an empty
// string.
std::string firstWord(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    const std::size_t end = text.find(' ', start);
    return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

// An operand as the grammar read it with the statement, or, for a pronoun,
// the antecedent; any failure to read or resolve is no selection: the caller
// words the refusal.
std::optional<Selection> resolve(const SelectionEngine& engine, const Statement& s, const std::string& operand,
                                 const std::optional<LoadDefaults::Antecedent>& antecedent) {
    const ObjectPhrase* object = nullptr;
    // A pronoun is treated as one only with an antecedent at hand. Then the grammar's reading is
    // not consulted: an antecedent without a reading leaves object null and the result is none.
    // Just the first word is tested, in lower case.
    if (antecedent && SceneState::pronouns().contains(text::lowercased(firstWord(operand)))) {
        if (antecedent->reading) object = &*antecedent->reading;
    } else if (const SubjectReading* reading = s.readingOf("show", operand); reading && reading->object) {
        object = &*reading->object;
    }
    if (!object) return std::nullopt;
    try {
        return engine.resolve(*object);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<Torsion::Kind> torsionNamed(std::string_view text) {
    // Walks the kinds by number, which relies on Value running from 0 to caseCount - 1 without
    // gaps. The name has to match exactly, unlike the substring tests in measure.
    for (int k = 0; k < Torsion::Kind::caseCount; ++k) {
        const Torsion::Kind kind{Torsion::Kind::Value(k)};
        if (kind.canonical() == text) return kind;
    }
    return std::nullopt;
}

// A torsion that cannot be taken comes back as a refused result with its reason, not as none, so
// evaluate still returns a value for it.
MeasureResult torsionOf(const Statement& s, const Structure& structure, const SelectionEngine& engine,
                        const std::optional<LoadDefaults::Antecedent>& antecedent, Torsion::Kind kind,
                        const std::string& t, const std::string& stamp) {
    const std::optional<std::string> operand = s.firstOperand(Modifier::Kind::forTarget);
    if (!operand)
        return Measure::torsionRefused(kind,
                                       t + " is of one residue and this sentence names none. Say `measure " + t +
                                           " of residue 45` \u2014 or `of residue 45 of chain E` where there is more "
                                           "than one chain.",
                                       stamp);
    const auto selected = resolve(engine, s, *operand, antecedent);
    if (!selected || selected->count() == 0)
        return Measure::torsionRefused(kind, "`" + *operand + "` is not in this structure", stamp);
    // Many atoms share a residue; the set folds them to distinct rows. It cannot be empty, since a
    // selection of zero atoms has returned above, so *rows.begin() is valid.
    std::set<std::int64_t> rows;
    for (const std::int64_t atom : selected->atomIndices()) rows.insert(structure.atoms.residueIndex[atom]);
    if (rows.size() == 1) return Measure::torsion(structure, *rows.begin(), kind, stamp);
    const std::int64_t lowest = *rows.begin();
    // The fallback number keeps the suggestion readable when the residue has no author number. The
    // range checks below guard against rows and chain indices that point outside their lists.
    std::string number = "45", chain;
    if (lowest >= 0 && lowest < structure.residueCount()) {
        const Residue& residue = structure.residues[lowest];
        if (residue.authSeqID) number = numbers::integer(*residue.authSeqID);
        if (residue.chainIndex >= 0 && residue.chainIndex < std::int64_t(structure.chains.size()))
            chain = structure.chains[residue.chainIndex].authAsymID;
    }
    return Measure::torsionRefused(kind,
                                   "`" + *operand + "` names " + numbers::integer(std::int64_t(rows.size())) +
                                       " residues, and " + t + " is of one. Say which \u2014 `of residue " + number +
                                       " of chain " + chain + "`.",
                                   stamp);
}

} // namespace

std::optional<LoadDefaults::Scope> LoadDefaults::scope(const Statement& statement) {
    const Modifier* within = statement.firstModifier(Modifier::Kind::withinOf);
    if (!within || within->operands.size() != 2) return std::nullopt;
    const std::string& r = within->operands[0];
    const std::string& x = within->operands[1];
    // With r = `5 Å` and x = `the ligand`, the operands become the ligand and then the subject of
    // the within-clause, and the note reads "between the ligand and atoms within 5 Å of it".
    return Scope{{x, *within->withinSubject()}, "between " + x + " and atoms within " + r + " of it"};
}

std::optional<MeasureKind> LoadDefaults::plipKind(std::string_view text) {
    static const std::pair<std::string_view, MeasureKind> table[] = {
        {"metal coordination", MeasureKind::metalCoordination},
        {"water bridge", MeasureKind::waterBridges},
        {"salt bridge", MeasureKind::saltBridges},
        {"halogen bond", MeasureKind::halogenBonds},
        {"pi-stacking", MeasureKind::piStacking},
        {"\u03C0-stacking", MeasureKind::piStacking},
        {"pi stacking", MeasureKind::piStacking},
        {"stacking", MeasureKind::piStacking},
        {"pi-cation", MeasureKind::piCation},
        {"\u03C0-cation", MeasureKind::piCation},
        {"pi cation", MeasureKind::piCation},
        {"hydrophobic", MeasureKind::hydrophobic},
        {"interaction", MeasureKind::interactions},
        {"metal", MeasureKind::metalCoordination},
        {"halogen", MeasureKind::halogenBonds},
    };
    // The first entry contained in the text wins, so the table's order matters: `hydrophobic
    // interactions` stops at hydrophobic before reaching interaction, while `halogen interactions`
    // is taken as interactions because the bare halogen comes later. Substring matching also
    // accepts plurals.
    for (const auto& [word, kind] : table)
        if (text::contains(text, word)) return kind;
    return std::nullopt;
}

std::optional<MeasureResult> LoadDefaults::measure(const Statement& statement, const Structure& structure,
                                                   const std::optional<Antecedent>& antecedent) {
    const SelectionEngine engine(structure);
    const std::vector<std::string> operands = operandsOf(statement);
    const std::string t = objectText(statement);
    const std::string stamp = Aligner::today();

    const auto a = operands.empty() ? std::nullopt : resolve(engine, statement, operands[0], antecedent);
    // With two operands, a second one that fails to resolve stays empty and is not replaced by the
    // first. With one, clashes, contacts and hydrogen bonds are measured inside that selection,
    // while a distance or buried area has no pair and returns none.
    std::optional<Selection> b;
    if (operands.size() >= 2)
        b = resolve(engine, statement, operands[1], antecedent);
    else if (text::contains(t, "clash") || text::contains(t, "contact") || text::contains(t, "hydrogen"))
        b = a; // measured within the one selection

    // Tested before the plain keywords because the names overlap: `hydrophobic contacts` also
    // contains contact and would otherwise be measured as contacts.
    if (const auto kind = plipKind(t)) {
        if (!a || !b) return std::nullopt;
        return Measure::interaction(structure, *kind, *a, *b, stamp);
    }
    const bool pair = a && b;
    if (text::contains(t, "hydrogen"))
        return pair ? std::optional(Measure::hydrogenBonds(structure, *a, *b, stamp)) : std::nullopt;
    if (text::contains(t, "clash"))
        return pair ? std::optional(Measure::clashes(structure, *a, *b, Measure::clashOverlap, stamp)) : std::nullopt;
    if (text::contains(t, "contact"))
        return pair ? std::optional(Measure::contacts(structure, *a, *b, Measure::contactTolerance, stamp))
                    : std::nullopt;
    if (text::contains(t, "buried"))
        return pair ? std::optional(Measure::buriedArea(structure, *a, *b, 256, stamp)) : std::nullopt;
    if (text::contains(t, "distance"))
        return pair ? std::optional(Measure::distance(structure, *a, *b, stamp)) : std::nullopt;
    // This and the centre of mass need one selection; a second operand, if given, is not used.
    if (text::contains(t, "radius of gyration"))
        return a ? std::optional(Measure::radiusOfGyration(structure, *a, stamp)) : std::nullopt;
    if (text::contains(t, "centre of mass") || text::contains(t, "center of mass"))
        return a ? std::optional(Measure::centreOfMassResult(structure, *a, stamp)) : std::nullopt;
    if (const auto kind = torsionNamed(t)) return torsionOf(statement, structure, engine, antecedent, *kind, t, stamp);
    return std::nullopt;
}

std::optional<MeasureResult> LoadDefaults::evaluate(const Statement& statement, const Structure& structure,
                                                    const std::optional<Antecedent>& antecedent) {
    auto result = measure(statement, structure, antecedent);
    if (!result) return result;
    if (const auto within = scope(statement)) return result->scoped(within->note);
    return result;
}

// Three quantities get a wording of their own; anything else is explained as a selection problem,
// with the object text put back into sentences the user can type. A missing object reads as
// `that`.
std::string LoadDefaults::refusal(const Statement& statement) {
    const std::string t = statement.object ? text::lowercased(statement.object->text()) : "that";
    const std::string canonical = statement.render(ScriptLocale::enGB);
    const auto notYet = [&](const char* what) {
        return "`" + canonical + "` NOT MEASURED: QUIB does not compute " + what +
               " yet. The measurements it does compute are distance, contacts, clashes, hydrogen bonds, buried area, "
               "radius of gyration and centre of mass.";
    };
    if (text::contains(t, "angle")) return notYet("an angle");
    if (text::contains(t, "dihedral")) return notYet("a dihedral");
    if (text::contains(t, "rmsd")) return notYet("an RMSD");
    return "`" + canonical + "` NOT MEASURED: QUIB could not resolve two selections for `" + t + "`. `measure " + t +
           " between X and Y` names both; `measure " + t +
           " in X` measures within one, for clashes, contacts and hydrogen bonds.";
}

std::vector<std::string> LoadDefaults::impliedLines(const Statement& statement,
                                                    const std::vector<Statement>& notOverwriting) {
    if (statement.verb != Verb::measure || !statement.object) return {};
    const std::string t = statement.object->text();
    // Plain contacts and clashes propose nothing; interactions known to plipKind and hydrogen
    // bonds go on.
    if (!plipKind(t) && !text::contains(t, "hydrogen bond")) return {};
    std::vector<std::string> operands;
    // Operands are joined in modifier order. A lone between pair gives its two names, and a lone
    // within-clause gives distance, then subject, so index 1 is the subject.
    for (const Modifier& m : statement.modifiers) operands.insert(operands.end(), m.operands.begin(), m.operands.end());
    if (operands.size() < 2) return {};
    // The sidechains shown are those around the small partner, whichever way
    // round the user named the pair: sidechains touching the whole polymer
    // are none, and the line would draw nothing.
    const auto wholePolymer = [](const std::string& operand) {
        static const std::set<std::string, std::less<>> words{
            "the protein", "protein", "the nucleic acid", "nucleic acid", "the polymer", "polymer",
            "the dna",     "dna",     "the rna",          "rna"};
        return words.count(text::lowercased(operand)) > 0;
    };
    // `between the protein and the ligand` and the reverse both give the ligand. If both or
    // neither are whole polymers, the second operand is used.
    const std::string& x = wholePolymer(operands[1]) && !wholePolymer(operands[0]) ? operands[0] : operands[1];
    // A show statement whose object already mentions x blocks the proposal, so what the script
    // draws for it is left as it is.
    for (const Statement& s : notOverwriting)
        if (s.verb == Verb::show && s.object && text::contains(s.object->text(), x)) return {};
    return {"show sidechains touching " + x + " as sticks"};
}

int LoadDefaults::polymerChainCount(const Structure& structure) {
    // Chains are collected by author ID, so chain entries with the same ID count once. With no
    // observed polymer the set stays empty and the function still answers 1.
    std::set<std::string, std::less<>> chains;
    for (const Residue& residue : structure.residues) {
        if (!residue.isObserved) continue;
        const auto entity = structure.entities.find(residue.entityID);
        if (entity == structure.entities.end() || entity->second.type != EntityType::polymer) continue;
        if (residue.chainIndex >= 0 && residue.chainIndex < std::int64_t(structure.chains.size()))
            chains.insert(structure.chains[residue.chainIndex].authAsymID);
    }
    return std::max(1, int(chains.size()));
}

bool LoadDefaults::hasSmallMolecules(const Structure& structure) {
    // A fixed sentence, read once.
    static const std::optional<ObjectPhrase> smallMolecules = [] {
        const std::optional<Statement> select = Canon::tryParse("select the small molecules");
        return select ? select->object : std::nullopt;
    }();
    if (!smallMolecules) return false;
    try {
        // Asking the selection engine keeps the answer in line with what that sentence selects
        // when typed. A resolve that throws counts as having none.
        return SelectionEngine(structure).resolve(*smallMolecules).count() > 0;
    } catch (const Error&) {
        return false;
    }
}

std::string LoadDefaults::polymerSubject(const Structure& structure) {
    bool nucleic = false;
    for (const Residue& residue : structure.residues) {
        if (!residue.isObserved) continue;
        const auto entity = structure.entities.find(residue.entityID);
        if (entity == structure.entities.end() || entity->second.type != EntityType::polymer ||
            !entity->second.polymerKind)
            continue;
        // One observed polypeptide residue settles it, so a protein bound to DNA is `the protein`.
        // Nucleic acid is just noted, since a polypeptide may still follow; with neither found,
        // the protein is the default.
        if (*entity->second.polymerKind == PolymerKind::polypeptide) return "the protein";
        nucleic = nucleic || entity->second.polymerKind->isNucleicAcid();
    }
    return nucleic ? "the nucleic acid" : "the protein";
}

bool LoadDefaults::looksPredicted(const Structure& structure) { return structure.method.isPredicted(); }

} // namespace quib
