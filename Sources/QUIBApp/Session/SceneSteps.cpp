// The run steps over the scene (style sheets, comparisons, computations, tallies) and the reports after a run.

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBCore/Error.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/SymmetryMates.hpp"
#include "QUIBData/Files/MapFile.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBData/Selection/SelectionError.hpp"
#include "QUIBData/Selection/Tally.hpp"
#include "QUIBStyle/Look/StyleSheet.hpp"
#include "QUIBStyle/Panels/ContextBar.hpp"
#include "QUIBStyle/Script/ComputeDispatch.hpp"
#include "QUIBStyle/Script/MeasurementFreezing.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

namespace {

// A statement's verb and subject, as the opening look keys them.
std::string sayingKey(const Statement& statement) {
    // A statement without an object is keyed by its whole canonical line. Otherwise the modifiers
    // are left out, so two colourings of the same subject share a key even when their colours
    // differ.
    if (!statement.object) return statement.render(ScriptLocale::enGB);
    return std::string(statement.verb.rawValue()) + " " + text::lowercased(statement.object->text());
}

} // namespace

// MARK: style sheets

void ScriptSession::applyStyleSheets(const LineStatements& said) {
    for (const std::optional<Statement>& statement : said) {
        // Other verbs pass through untouched. Each `use` line is handled in turn, and one whose
        // sheet is not found gets a problem card without stopping the next.
        if (!statement || statement->verb != Verb::use || !statement->object) continue;
        const std::string name = StyleSheetStore::nameOf(statement->object->text());
        std::vector<std::string> passedOver;
        const auto sheet =
            StyleSheetStore::findUsable(name, StyleSheetStore::searchPaths(resourcesFolder()), &passedOver);
        if (!sheet) {
            cards.problem(StyleSheetStore::notFound(name, passedOver), "Not run");
            continue;
        }
        // A sheet line the script already says word for word is held back, as
        // the opening look's are: running the script a figure carries, which
        // holds the sheet's lines, adds none of them twice. Said means the
        // script's last line on that verb and subject, or, before any, a line
        // of the script being replayed.
        std::map<std::string, std::string> lastSaid;
        // Statements are written in script order, so a later one replaces an earlier one with the
        // same key and the map ends up holding the last word on each subject.
        for (const Statement& said : script.activeStatements())
            lastSaid[sayingKey(said)] = said.render(ScriptLocale::enGB);
        std::set<std::string> replayed;
        for (const Statement& said : replay.statements()) replayed.insert(said.render(ScriptLocale::enGB));
        for (Statement& sheetStatement : sheet->parsedStatements()) {
            const std::string canonical = sheetStatement.render(ScriptLocale::enGB);
            const std::string key = sayingKey(sheetStatement);
            const auto last = lastSaid.find(key);
            // Once the script has a line on the key, that line alone decides. If the script
            // coloured a subject red and then blue, a sheet line colouring it red differs from the
            // last one and is applied, even when the replayed script contains the red line. The
            // replayed lines count only for a key the script has not used.
            if (last != lastSaid.end() ? last->second == canonical : replayed.contains(canonical)) {
                std::cerr << "sheet     kept `" << text::escapedControls(canonical)
                          << "` out: the script already says it\n";
                continue;
            }
            // No card, no tally and no binding: a sheet's lines are the figure's defaults.
            scene.apply(sheetStatement, ScriptLocale::enGB, std::nullopt);
            // The append comes after the scene has read the statement, because it moves the
            // statement away; the key and the canonical text were taken as strings beforehand.
            script.append(std::move(sheetStatement));
            // Recording the new line means that a sheet repeating itself has its second copy held
            // back.
            lastSaid[key] = canonical;
        }
        // Runs once for each sheet found, even when all its lines were held back.
        scriptCounted();
    }
}

// MARK: comparisons and re-resolving

// Both act once, when their line is run: a rebuild replaying the script
// neither reports a comparison again nor releases records a second time.
void ScriptSession::runComparison(const Statement& statement) {
    if (rebuilding_ || !statement.object) return;
    const std::string a = statement.object->text();
    const auto b = statement.firstOperand(Modifier::Kind::toTarget);
    if (!b) {
        cards.note("compare " + a + ": nothing to compare it with");
        return;
    }
    // Both names are checked before measuring, so a structure that is not loaded gets a plain
    // sentence and not a failure message from the aligner.
    if (!members.set().structure(a) || !members.set().structure(*b)) {
        cards.note("compare " + a + " to " + *b + ": both must be loaded first");
        return;
    }
    Alignment alignment;
    try {
        // The alignment is measured over alpha carbons, and only its RMSD and pair count are used
        // here.
        alignment = members.measure(a, *b, AtomSelector::caAtoms, Aligner::today());
    } catch (const Error& error) {
        cards.note("compare " + a + " to " + *b + " failed: " + error.description());
        return;
    } catch (const std::exception& error) {
        cards.note("compare " + a + " to " + *b + " failed: " + error.what());
        return;
    }
    // An RMSD of 1.234 over 76 pairs reads "RMSD 1.23 Å over 76 residue pairs".
    cards.note(a + " vs " + *b + " — RMSD " + numbers::fixed(alignment.rmsd, 2) + " Å over " +
               std::to_string(alignment.residuePairs.size()) + " residue pairs");
}

// Lets go of the frozen records about one subject, rebuilds the figure without them, then freezes
// each released card again with the record found after the rebuild. The lower-cased subject is for
// matching; the text as written is kept for the messages.
void ScriptSession::reResolve(const Statement& statement) {
    const std::string text = statement.object ? statement.object->text() : "";
    const std::string subject = text::lowercased(text);
    if (rebuilding_ || subject.empty()) return;
    // The replay is released along with the script, because frozenResolution() asks the replay's
    // bindings first and would hand back an old one still held there.
    replay.release(subject);
    const std::vector<std::int64_t> released = script.release(subject);
    if (released.empty()) {
        cards.note("Nothing in this script holds a frozen record for " + text + ", so there is nothing to re-resolve.");
        return;
    }
    // The rebuild has to come between releasing and freezing: the loop below reads the records as
    // they stand after it.
    rebuildFromScript();
    std::size_t replaced = 0;
    for (std::int64_t id : released) {
        // Cards are found by id for every record, so no position from before the rebuild is relied
        // on. A card that is gone, or has no record under its canonical line, is passed over and
        // stays released.
        const auto& all = script.cards();
        auto card = std::find_if(all.begin(), all.end(), [&](const ScriptWorkspace::Card& c) { return c.id == id; });
        if (card == all.end()) continue;
        auto record = annotations.records().find(card->statement.render(ScriptLocale::enGB));
        if (record == annotations.records().end()) continue;
        try {
            script.freeze(id, {record->second});
            // Counted after freeze() has returned, so a freeze that throws is reported among the
            // rest.
            replaced += 1;
        } catch (const std::exception&) {}
    }
    std::string sentence = "Re-resolved " + text + " against the structure as it is now: " + std::to_string(replaced) +
                           " of " + std::to_string(released.size()) + " record(s) replaced";
    // With three records released and one not found again, the note says "2 of 3 record(s)
    // replaced" and adds this clause; with all three replaced it ends there.
    if (replaced < released.size()) sentence += ", the rest released rather than guessed at";
    cards.note(sentence + ".");
    writeRecovery();
}

// MARK: computations and sharpening

void ScriptSession::runComputations(const LineStatements& said) {
    // Without a structure there is nothing to compute on, and the lines pass without a card.
    if (!shown.structure()) return;
    for (const std::optional<Statement>& statement : said) {
        if (!statement || statement->verb != Verb::compute) continue;
        std::optional<ComputeDispatch::Result> result;
        try {
            result = ComputeDispatch::evaluate(*statement, *shown.structure());
        } catch (const Error& failure) {
            // An analysis that cannot run says so on its own card; the rest of the run goes on.
            cards.problem(failure.description() + ".", "Not run");
            continue;
        }
        // There are three outcomes: a thrown Error has already become a problem card, a result is
        // noted as its line, and an empty result means the computation is not one ComputeDispatch
        // supports.
        if (result) {
            cards.note(result->line());
        } else {
            cards.note(
                ComputeDispatch::unsupported(statement->render(ScriptLocale::enGB),
                                             statement->object ? text::lowercased(statement->object->text()) : ""));
        }
    }
}

// Brings the map into step with the sharpening the scene asks for. When the two values already
// agree, or the map has no file behind it, nothing is read and no card appears.
void ScriptSession::reapplySharpening() {
    const float wanted = scene.scene().mapSharpenB;
    const std::optional<std::filesystem::path>& url = map.url();
    if (wanted == map.sharpenB() || !url) return;
    const std::string file = url->filename().string();
    // The extension is compared in lower case, so `.MTZ` is accepted too.
    if (text::lowercased(url->extension().string()) != ".mtz") {
        cards.problem("`sharpen` needs structure factors. " + file +
                          " is a map, not reflections, so there is nothing to "
                          "transform again.",
                      "Not run");
        // The map is given the wanted value although nothing was transformed. As long as the two
        // values differ, the test at the top lets this same problem be reported again.
        map.settleSharpening(wanted);
        return;
    }
    try {
        // The file is read again with the full wanted value, so going from 20 to 40 does not add
        // 40 to a map already sharpened by 20. The map in hand is replaced only after the read
        // succeeds; a failure leaves it as it was.
        MapFile::Opened opened = MapFile::read(*url, MapKind::twoFoFc, 24, wanted);
        map.retransform(std::move(opened.map), wanted);
        cards.note("Re-transformed at " + numbers::shortest(wanted) + " Å²: " + opened.note);
    } catch (const Error& error) {
        cards.note("Could not re-transform " + file + ": " + error.description());
    } catch (const std::exception& error) {
        cards.note("Could not re-transform " + file + ": " + error.what());
    }
}

// MARK: reports after a run

std::optional<std::string> ScriptSession::tally(const Statement& statement) {
    // Answers a `count` line in two forms: the sentence returned, and the parts kept on the cards.
    // Anything that cannot be counted, including an object that does not resolve, gives none and
    // keeps no tally.
    if (statement.verb != Verb::count || !shown.structure() || !statement.object) return std::nullopt;
    SelectionEngine engine(*shown.structure());
    for (const Modifier& modifier : statement.modifiers)
        if (modifier.kind == Modifier::Kind::byProperty) {
            // The engine wants the bare property, so "by conservation" becomes "conservation". It
            // is set before resolve() runs, and the first such modifier is the one used.
            std::string property = modifier.canonical;
            for (std::size_t at; (at = property.find("by ")) != std::string::npos;) property.erase(at, 3);
            engine.rankingProperty = property;
            break;
        }
    Selection selection;
    try {
        selection = engine.resolve(*statement.object);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Atoms are the unit when the object is not a noun phrase. For a noun phrase the entity
    // decides: metals count atoms, chains count chains, and entities not listed below count
    // residues.
    quib::Tally::Unit unit = quib::Tally::Unit::atoms;
    Entity named = Entity::atoms;
    if (const NounPhrase* phrase = statement.object->nounPhrase()) {
        named = phrase->entity;
        switch (Entity::Value(named)) {
        case Entity::atoms:
        case Entity::hydrogens:
        case Entity::metals:
        case Entity::heteroatoms: unit = quib::Tally::Unit::atoms; break;
        case Entity::chains: unit = quib::Tally::Unit::chains; break;
        default: unit = quib::Tally::Unit::residues; break;
        }
    }
    const quib::Tally counted = quib::Tally::tally(*shown.structure(), selection, unit);
    const auto noun = quib::Tally::noun(named);
    const quib::Tally::Parts parts = counted.parts(noun);
    cards.keepTally(ShellCards::Tally{parts.value, parts.criteria});
    return counted.sentence(noun);
}

// Finds the record that pins down what a statement refers to. A binding carried by the replayed
// script comes first, then a record already held; a new one is worked out only for subjects whose
// meaning depends on the analysis.
std::optional<FreezeBinding> ScriptSession::frozenResolution(const Statement& statement) const {
    const std::string rendered = statement.render(ScriptLocale::enGB);
    if (const FreezeBinding* found = replay.bindings().find(rendered)) return *found;
    if (auto found = annotations.records().find(rendered); found != annotations.records().end()) return found->second;
    const std::string subject = statement.object ? text::lowercased(statement.object->text()) : "";
    // The words are in lower case like the subject, and match anywhere within it: "the binding
    // sites of chain a" is caught by "binding site".
    static constexpr std::array<std::string_view, 7> frozenWords = {
        "cofactor", "co-factor", "pocket", "active site", "binding site", "symmetry mate", "crystal contact"};
    const bool vague = std::any_of(frozenWords.begin(), frozenWords.end(),
                                   [&](std::string_view word) { return subject.find(word) != std::string::npos; });
    if (!vague || !shown.structure()) return std::nullopt;
    // The object is present here: without one the subject is empty, and none of the words can be
    // found in it.
    const std::string objectText = statement.object->text();
    const NounPhrase* phrase = statement.object->nounPhrase();
    if (phrase && phrase->entity == Entity::symmetryMates) {
        // A statement that gives no radius uses 5.0. If no symmetry record comes back, the
        // cofactor and pocket searches below still get their turn.
        const double within = SceneState::symmetryRadius(statement).value_or(5.0);
        if (auto record = SymmetryExpander::frozenRecord(*shown.structure(), within))
            return FreezeBinding(objectText, *record, AssertedAnnotation::stampToday());
    }
    const SelectionEngine engine(*shown.structure());
    if (auto record = engine.frozenCofactor(statement))
        return FreezeBinding(objectText, *record, AssertedAnnotation::stampToday());
    // A pocket without members is not frozen. A pocket also takes its stamp from the engine, where
    // the other two kinds take today's.
    if (auto record = engine.frozenPocket(statement); record && !record->empty())
        return FreezeBinding(objectText, *record, SelectionEngine::pocketStamp(engine));
    return std::nullopt;
}

// Fills the same fields as the structure entry in overlayInput(), but without the snapshot
// fallbacks, so a field added to one probably belongs in the other as well.
OverlayLine::Loaded ScriptSession::loadedLine(const std::string& name) const {
    OverlayLine::Loaded loaded;
    loaded.name = name;
    if (shown.structure()) {
        std::optional<std::string> simulating;
        if (const auto& vision = requests.colourVision.get()) simulating = std::string(vision->rawValue());
        loaded.provenance = ContextBar::provenance(*shown.structure(), simulating);
    }
    loaded.siteCount = static_cast<std::int64_t>(annotations.derivedSites().size());
    loaded.hasMap = map.volume().has_value();
    return loaded;
}

} // namespace quib
