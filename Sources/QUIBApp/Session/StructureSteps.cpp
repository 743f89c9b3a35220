// The run steps that act on the structures: measurements, asserted annotations, alignments and mutations.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Annotations/AssertedAnnotation.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/MeasureDispatch.hpp"
#include "QUIBStyle/Script/MeasurementFreezing.hpp"

namespace quib {

namespace {

// Copies the replay's ordered set into the unordered kind that the frozen test is given. The copy
// owns its strings, so it stays as it was taken even if the source set changes later in the run.
std::unordered_set<std::string> asUnordered(const std::set<std::string, std::less<>>& subjects) {
    return {subjects.begin(), subjects.end()};
}

} // namespace

// MARK: measurements and assertions

void ScriptSession::recordMeasurements(const std::vector<Statement>& statements) {
    // With no structure there is nothing to measure, so the measure lines are dropped here without
    // a card and the table count is not reported. Later uses of *shown.structure() in this
    // function rely on this return.
    if (!shown.structure()) return;
    const auto reResolvedSubjects = asUnordered(replay.released());
    // What the script already shows is not implied again: a run's own lines
    // are not all it says (the binding-site recipe shows the sidechains a run
    // before it measures). Gathered only once a measurement needs it.
    std::optional<std::vector<Statement>> said;
    // Fills said on the first call and hands back the same vector after that: the script's active
    // statements, then this run's. A run whose measurements are all frozen or refused never builds
    // it.
    const auto alreadySaid = [&]() -> const std::vector<Statement>& {
        if (!said) {
            said = script.activeStatements();
            said->insert(said->end(), statements.begin(), statements.end());
        }
        return *said;
    };
    for (const Statement& statement : statements) {
        if (statement.verb != Verb::measure) continue;
        // A measurement that counts as frozen is answered by its note alone: nothing is evaluated,
        // recorded or implied. The released subjects take part in that decision.
        if (FrozenRecords::isFrozen(statement, reResolvedSubjects)) {
            cards.note(FrozenRecords::note(statement));
            continue;
        }
        // A pronoun stands for the last selection, read when it was said.
        std::optional<LoadDefaults::Antecedent> antecedent;
        // Three cases reach evaluate. No last selection leaves antecedent empty, a last selection
        // missing from subjects gives an Antecedent holding nullopt, and a known one gives its
        // phrase. Merging the first two would lose the difference between nothing selected and a
        // selection without a subject to read.
        if (const auto& last = scene.scene().lastSelection) {
            const auto& subjects = scene.scene().subjects;
            const auto read = subjects.find(*last);
            antecedent = LoadDefaults::Antecedent{read == subjects.end() ? std::nullopt
                                                                         : std::optional<ObjectPhrase>(read->second)};
        }
        auto result = LoadDefaults::evaluate(statement, *shown.structure(), antecedent);
        // An empty result means the measurement could not be made. The refusal becomes a note and
        // the loop carries on, so one bad line does not stop the others.
        if (!result) {
            cards.note(LoadDefaults::refusal(statement));
            continue;
        }
        measurements.record(*result);
        // Implied lines come after the refusal check, so a refused measurement adds nothing to the
        // picture. A line that does not parse is skipped on its own and the rest still apply.
        for (const std::string& line : LoadDefaults::impliedLines(statement, alreadySaid())) {
            Statement implied;
            try {
                implied = Canon::parse(line);
            } catch (const std::exception&) {
                continue;
            }
            // Shown in the scene only: every rebuild applies it again.
            scene.apply(implied, ScriptLocale::enGB, std::nullopt);
            cards.note("default · " + line);
        }
        const std::string record = result->frozenRecord();
        // Splits the record at its first separator into the two parts of the answer card. The
        // separator is four bytes in UTF-8 (space, two-byte middle dot, space), hence cut + 4: in
        // "a · b" cut is 1 and the second part starts at byte 5. A record without a separator goes
        // whole into the first part.
        const std::size_t cut = record.find(" · ");
        cards.answer(cut == std::string::npos
                         ? OverlayLine::Answered{record, "", true}
                         : OverlayLine::Answered{record.substr(0, cut), record.substr(cut + 4), true});
    }
    // Reached even when this run measured nothing. The figure is the size of the whole table, not
    // the number of rows just added.
    tableCounted(measurements.all().size());
}

void ScriptSession::recordAssertions(const std::vector<Statement>& statements) {
    // Cleared before the structure is looked at, so a run with no structure still drops the
    // earlier records. For the same reason assertionsChanged is called at the end whatever the
    // loop did.
    annotations.clearRecords();
    const auto reResolvedSubjects = asUnordered(replay.released());
    for (const Statement& statement : statements) {
        if (statement.verb != Verb::annotate) continue;
        const std::string line = statement.render(ScriptLocale::enGB);
        if (!shown.structure()) {
            cards.problem(text::backticked(line) + " could not be recorded: no structure is loaded", "Not run");
            continue;
        }
        const std::optional<std::string> text = statement.firstOperand(Modifier::Kind::asName);
        if (!statement.object || !text) continue;
        const bool frozen = FrozenRecords::isFrozen(statement, reResolvedSubjects);
        if (frozen) cards.note(FrozenRecords::note(statement));
        // Starts as a selection that can hold every atom but has none, so when resolve throws,
        // freeze still gets a valid, empty selection.
        Selection selection(shown.structure()->atomCount());
        try {
            selection = SelectionEngine(*shown.structure()).resolve(*statement.object);
        } catch (const std::exception&) {
            // An unresolvable subject names no residues, said below.
        }
        AssertedAnnotation::Frozen made =
            AssertedAnnotation::freeze(selection, *text, *shown.structure(), shown.name().value_or("?"));
        if (frozen) {
            // A replayed claim is shown while its subject still reads as its
            // record says; one that now reads otherwise is shown by its note alone.
            const std::string record = AssertedAnnotation::frozenRecord(made.annotation, made.unnumbered);
            // The fresh record is compared as text with each binding on the statement, and one
            // exact match is enough. A match alone does not show the claim: a subject that now has
            // no residues stays out even when its record agrees.
            const bool same = std::any_of(statement.bindings.begin(), statement.bindings.end(),
                                          [&](const FreezeBinding& b) { return b.resolution == record; });
            if (same && !made.annotation.residues().empty()) annotations.addAssertion(std::move(made.annotation));
            continue;
        }
        const std::vector<AssertedResidue>& residues = made.annotation.residues();
        if (residues.empty()) {
            cards.problem(text::backticked(*text) + " resolved to no residues — nothing was recorded", "Not run");
            continue;
        }
        // Built before made.annotation is moved from, because residues is a reference into it. For
        // the text "site" with 5 residues and an unnumbered count of 2, the card reads "site: 5
        // residue(s), 2 with no author number and therefore not frozen".
        std::string said = *text + ": " + std::to_string(residues.size()) + " residue(s)";
        if (made.unnumbered > 0)
            said += ", " + std::to_string(made.unnumbered) + " with no author number and therefore not frozen";
        // Only new claims get this far, so a replayed one is not recorded or stamped again. The
        // record has to be taken before the annotation is moved on the next statement.
        annotations.record(line, FreezeBinding(std::nullopt,
                                               AssertedAnnotation::frozenRecord(made.annotation, made.unnumbered),
                                               AssertedAnnotation::stampToday()));
        annotations.addAssertion(std::move(made.annotation));
        cards.note(said);
    }
    assertionsChanged();
}

// MARK: alignments

void ScriptSession::runAlignments(const std::vector<Statement>& statements) {
    // The four verbs share one loop so that they act in the order they were written: an unalign
    // undoes an align above it, and a comparison runs after the alignments that precede it.
    // Statements lacking an object or target are skipped without a card.
    for (const Statement& statement : statements) {
        if (statement.verb == Verb::align) {
            if (!statement.object) continue;
            const auto target = statement.firstOperand(Modifier::Kind::toTarget);
            if (!target) continue;
            const std::string mobile = statement.object->text();
            const std::string head = "align " + mobile + " to " + *target;
            // In a run the refusal that follows names the missing structure in full; one card is enough.
            if (!rebuilding_ && (!members.set().structure(mobile) || !members.set().structure(*target))) continue;
            // A missing structure gets this far only during a rebuild, since the check above has
            // already skipped it in a run. The mobile name is tested first, so when both are
            // missing only that one is noted.
            if (!members.set().structure(mobile)) {
                cards.note(head + ": " + mobile + " was never loaded");
                continue;
            }
            if (!members.set().structure(*target)) {
                cards.note(head + ": " + *target + " was never loaded");
                continue;
            }
            Alignment alignment;
            try {
                // An Error ends this statement with a note and the loop goes on. Any other
                // exception leaves the function, and the statements after it do not run.
                alignment = members.align(mobile, *target, AtomSelector::caAtoms, Aligner::today());
            } catch (const Error& error) {
                cards.note(head + " failed: " + error.description());
                continue;
            }
            char rmsd[32];
            std::snprintf(rmsd, sizeof rmsd, "%.2f", static_cast<double>(alignment.rmsd));
            std::string text = "Aligned " + mobile + " to " + *target + " — RMSD " + rmsd + " Å over " +
                               std::to_string(alignment.residuePairs.size()) + " atoms";
            if (!alignment.chainPairs.empty()) {
                std::vector<std::string> pairs;
                for (const ChainPair& pair : alignment.chainPairs) pairs.push_back(pair.mobile + "→" + pair.reference);
                text += ", chains " + text::join(pairs, " ");
            }
            cards.note(text);
            // Raised only outside a rebuild. A rebuild goes through the align lines too, and
            // raising the flag there would ask for yet another one.
            if (!rebuilding_) rebuildAfterAppend_ = true;
        } else if (statement.verb == Verb::unalign) {
            if (!statement.object) continue;
            const std::string name = statement.object->text();
            // A false return is taken as nothing to undo: it leaves a note and asks for no
            // rebuild.
            if (!members.unalign(name)) {
                cards.note(name + " is not aligned, so there is nothing to undo");
                continue;
            }
            cards.note("Unaligned " + name + " — its coordinates were never moved, so this is exact.");
            if (!rebuilding_) rebuildAfterAppend_ = true;
        } else if (statement.verb == Verb::compare) {
            runComparison(statement);
        } else if (statement.verb == Verb::reResolve) {
            reResolve(statement);
        }
    }
}

// MARK: mutations

void ScriptSession::applyMutations() {
    // Each pass starts from the pristine structure and applies all the mutate lines again, so
    // repeated passes do not pile up and a line that has gone takes its mutation with it.
    if (!shown.pristine()) return;
    // Each with its object as it acted, so `mutate the selection …` takes what was selected then.
    std::vector<std::pair<Statement, Statement>> mutations;
    const std::vector<Statement> acted = scene.scene().statementsAsActed();
    // One index reads both lists, so statementsAsActed must match statements in order and length.
    // The written form supplies the target and the wording of the cards; the acted form supplies
    // the subject to resolve.
    for (std::size_t k = 0; k < acted.size(); ++k)
        if (acted[k].verb == Verb::mutate) mutations.emplace_back(scene.scene().statements[k], acted[k]);
    if (mutations.empty()) {
        // No mutate line is left. A mutated structure still on show is taken down and the view
        // refreshed; otherwise the pass ends without a needless refresh.
        if (!shown.mutationsApplied()) return;
        shown.mutate(std::nullopt);
        refresh(*shown.structure());
        return;
    }
    // A copy, so the pristine structure stays as it is. Mutations build on each other here: a
    // later line is resolved against the result of the earlier ones, and a line that fails is
    // skipped without undoing them.
    Structure working = *shown.pristine();
    bool applied = false;
    for (const auto& [statement, acting] : mutations) {
        const auto target = statement.firstOperand(Modifier::Kind::toTarget);
        if (!statement.object || !target) continue;
        const std::string line = statement.render(ScriptLocale::enGB);
        const std::string notApplied = text::backticked(line) + " NOT APPLIED — ";
        Selection selection;
        try {
            selection = SelectionEngine(working).resolve(*acting.object);
        } catch (const std::exception&) {
            selection = Selection();
        }
        if (selection.count() == 0) {
            cards.problem(notApplied + text::backticked(statement.object->text()) + " is not in this structure.",
                          "Not run");
            continue;
        }
        std::set<std::string> names;
        std::int64_t lowest = -1;
        // Reduces the selected atoms to a set of residue names and the lowest residue index. Names
        // carry no model, so residue 45 of chain A present in 20 models gives the single name
        // "A/45", with lowest at its first copy. Atoms whose residue index is out of range are
        // ignored.
        for (std::int64_t atom : selection.atomIndices()) {
            const std::int64_t index = working.atoms.residueIndex[static_cast<std::size_t>(atom)];
            if (index < 0 || index >= working.residueCount()) continue;
            const Residue& residue = working.residues[static_cast<std::size_t>(index)];
            const std::string chain =
                residue.chainIndex >= 0 && residue.chainIndex < std::int64_t(working.chains.size())
                    ? working.chains[static_cast<std::size_t>(residue.chainIndex)].authAsymID
                    : "";
            names.insert(chain + "/" + std::to_string(residue.authSeqID.value_or(-1)) + residue.insCode.value_or(""));
            if (lowest < 0 || index < lowest) lowest = index;
        }
        // Refuses zero names as well as two or more; zero arises when none of the selected atoms
        // has a usable residue index. Past this check lowest is a valid index into
        // working.residues.
        if (names.size() != 1) {
            cards.problem(notApplied + text::backticked(statement.object->text()) + " names " +
                              std::to_string(names.size()) +
                              " residues, and a mutation is one residue. Write one line each.",
                          "Not run");
            continue;
        }
        Mutation::MutatedModels mutated;
        try {
            mutated = Mutation::mutateEveryModel(working, lowest, *target);
        } catch (const Mutation::Refusal& refusal) {
            cards.problem(notApplied + refusal.reason(), "Not run");
            continue;
        } catch (const Error& error) {
            cards.problem(notApplied + error.description(), "Not run");
            continue;
        }
        working = std::move(mutated.structure);
        applied = true;
        const std::vector<Mutation::Report>& reports = mutated.reports;
        // Without a report there is nothing to say, but applied is already true, so the changed
        // structure is still shown.
        if (reports.empty()) continue;
        if (reports.size() == 1) {
            cards.note(reports.front().summary());
        } else {
            // The names of the change come from the first report and stand for all of them, while
            // rotations and clashes are counted across the reports. With 20 reports, 3 rotated and
            // 1 clashing, the text ends in "3 rotated off the commonest rotamer to avoid a clash ·
            // clashes remain in 1 of 20".
            const Mutation::Report& first = reports.front();
            const auto rotated = std::count_if(reports.begin(), reports.end(), [](const auto& r) { return r.rotated; });
            const auto clashing =
                std::count_if(reports.begin(), reports.end(), [](const auto& r) { return !r.clashes.empty(); });
            std::string text = first.from + first.residue + " → " + first.to + " in each of " +
                               std::to_string(reports.size()) + " models";
            if (rotated > 0)
                text += " · " + std::to_string(rotated) + " rotated off the commonest rotamer to avoid a clash";
            text += clashing > 0
                        ? " · clashes remain in " + std::to_string(clashing) + " of " + std::to_string(reports.size())
                        : " · no clashes in any model";
            cards.note(text);
        }
        // Passes on one report per mutate line, however many models it changed.
        shown.noteMutation(reports.front());
    }
    // When every line failed, nullopt is passed, just as when no mutate line exists, so a mutation
    // from an earlier pass does not stay on show.
    shown.mutate(applied ? std::optional<Structure>(std::move(working)) : std::nullopt);
    refresh(*shown.structure());
}

} // namespace quib
