/*
 * Loads structures into the shell's view and checks the values and texts the margin is built from:
 * interactions, Ramachandran points, ligand candidates, halos and annotation chips. Much of it
 * calls valuesFor on the fixture's view and compares the result with a direct computation or a
 * measured one. Results are kept in the interaction cache behind view->shown, stamped with the
 * structure's revision, so a test that alters the cache must call refreshed() before it can expect
 * recomputed values. Residue chips are judged by the phrases left open and by the statements they
 * add to the script.
 */
#include "ShellFixture.hpp"

#include <tuple>

#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBApp/Session/MarginValues.hpp"
#include "QUIBData/Analysis/ContactTable.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Panels/ResidueOpening.hpp"
#include "QUIBStyle/Script/MeasureDispatch.hpp"

namespace quib::testing {
namespace {

namespace fs = std::filesystem;

class MarginValuesTest : public ShellTest {
protected:
    // ASSERT_TRUE needs a function returning void and leaves only load(), so a failed load is
    // recorded while the calling test runs on.
    void load(const std::string& entry) {
        ASSERT_TRUE(
            view->loadStructure(fs::path(QUIB_TEST_FIXTURES) / "mmcif" / (entry + ".cif"), std::nullopt, std::nullopt));
    }
    // Renders the cards afresh in script order, so the newest statement is last. Call it again
    // after an action, since an earlier result does not follow the script.
    std::vector<std::string> scriptLines() const {
        std::vector<std::string> lines;
        for (const auto& card : view->script.cards()) lines.push_back(card.statement.render());
        return lines;
    }
};

TEST(MarginValuesIndex, TheShownLigandIsHeldToTheLastCandidate) {
    // Each case is the chosen index, the number of candidates and the index expected. Index 5 of 2
    // is held to 1 and -1 of 3 to 0, while a count of zero gives no index at all.
    const std::vector<std::tuple<std::int64_t, std::size_t, std::optional<std::size_t>>> cases = {
        {0, 0, std::nullopt}, {5, 0, std::nullopt}, {0, 3, 0}, {2, 3, 2}, {5, 2, 1}, {-1, 3, 0},
    };
    for (const auto& [index, count, held] : cases)
        EXPECT_EQ(MarginValues::heldIndex(index, count), held) << index << " of " << count;
}

TEST_F(MarginValuesTest, WithNoStructureTheListsAreEmptyAndOnlyTheInteractionsTouchTheCache) {
    const MarginValues values = valuesFor(*view);
    EXPECT_TRUE(values.annotationChips.empty());
    EXPECT_TRUE(values.interactions.empty());
    EXPECT_TRUE(values.ramaPoints.empty() && values.ligands.empty() && values.ligandHalos.empty());
    EXPECT_FALSE(values.shownLigand || values.shownLigandCode);
    // The interactions entry is stamped with the current revision even though its list is empty.
    // The other two stamps stay at -1, which shows that nothing was computed for them.
    EXPECT_EQ(view->shown.interactionCache().revision, view->shown.revision());
    EXPECT_EQ(view->shown.interactionCache().ramaRevision, -1);
    EXPECT_EQ(view->shown.interactionCache().ligandRevision, -1);
}

TEST_F(MarginValuesTest, TheCostlyValuesAreComputedOncePerRevisionAndTheHalosFollowTheShownLigand) {
    load("1cbs");
    const MarginValues first = valuesFor(*view);
    ASSERT_FALSE(first.ligands.empty());
    ASSERT_FALSE(first.interactions.empty());
    EXPECT_FALSE(first.ramaPoints.empty());
    // The first build must equal what the underlying computations give directly, so the later
    // comparisons with it rest on real values.
    EXPECT_EQ(first.interactions, view->computeInteractions());
    EXPECT_EQ(first.ligands, LigandChoice::rank(*view->shown.structure()));
    EXPECT_EQ(first.ramaPoints, RamachandranPlot::place(*view->shown.structure()));
    EXPECT_EQ(first.shownLigandCode, "REA");
    EXPECT_FALSE(first.ligandHalos.empty());
    // The chips end with the UniProt lookup's own chip until it answers.
    ASSERT_FALSE(first.annotationChips.empty());
    EXPECT_EQ(first.annotationChips.back().id, "UniProt");
    EXPECT_EQ(first.annotationChips.back().state, view->annotations.uniprotState());

    // Marked cache entries come back as they are until the revision moves on.
    InteractionCache& cache = view->shown.interactionCache();
    // Plants values that a computation would not give, without touching the revision. If valuesFor
    // recomputed anything, the sizes and the code checked below would not match.
    cache.kinds = {Interactions::Kind{"marked", 1, "", std::nullopt, {}, {}}};
    cache.rama.resize(1);
    cache.ligands.front().code = "MARK";
    view->ligands.choose(5);
    const MarginValues cached = valuesFor(*view);
    EXPECT_EQ(cached.interactions.size(), 1u);
    EXPECT_EQ(cached.ramaPoints.size(), 1u);
    // The choice of 5 is held to the last candidate. With a single ligand that is also the front
    // one, renamed above, so its code reads MARK; with more, the last keeps its own code.
    EXPECT_EQ(cached.shownLigand, first.ligands.size() - 1);
    EXPECT_EQ(cached.shownLigandCode, first.ligands.size() == 1 ? "MARK" : first.ligands.back().code);
    // The halos are made on every build, from the cached kinds: the marked one has no contacts.
    EXPECT_TRUE(cached.ligandHalos.empty());

    // Moving the revision on makes the planted entries stale, so the next build must arrive at the
    // first values again.
    view->shown.refreshed();
    const MarginValues fresh = valuesFor(*view);
    EXPECT_EQ(fresh.interactions, first.interactions);
    EXPECT_EQ(fresh.ramaPoints, first.ramaPoints);
    EXPECT_EQ(fresh.ligands, first.ligands);
    EXPECT_EQ(fresh.ligandHalos, first.ligandHalos);
}

TEST_F(MarginValuesTest, AResidueChipOpensItsResiduesOrClosesThemWhenAllAreOpen) {
    load("1ubq");
    // A chip without residues opens nothing. It must not count as a chip whose residues are all
    // open already.
    openResidueChip(*view, {});
    EXPECT_TRUE(view->openResiduePhrases().empty());
    const std::vector<std::string> chip = {"residue 10 of chain A", "residue 11 of chain A"};
    openResidueChip(*view, chip);
    EXPECT_EQ(view->openResiduePhrases(), chip);
    std::vector<std::string> lines = scriptLines();
    ASSERT_GE(lines.size(), 2u);
    // Opening a chip adds two statements, the selection and then the look, so the selection is
    // second from the end. Both are compared in canonical British English form, as the script's
    // cards render them.
    EXPECT_EQ(lines[lines.size() - 2], Canon::statement(ResidueOpening::selectStatement(chip), ScriptLocale::enGB));
    EXPECT_EQ(lines.back(), Canon::statement(*ResidueOpening::lookStatement(chip), ScriptLocale::enGB));

    // The same chip again finds both residues open and closes them. The script then ends with the
    // statement that selectStatement gives for an empty list.
    openResidueChip(*view, chip);
    EXPECT_TRUE(view->openResiduePhrases().empty());
    EXPECT_EQ(ResidueOpening::selectStatement({}), "select nothing");
    EXPECT_EQ(scriptLines().back(), Canon::statement("select nothing", ScriptLocale::enGB));
}

// A PDB file's one entity holds its ligand too: the margin finds it there,
// and leaves the modified residue bonded into the chain (PTR 527) with the chain.
TEST_F(MarginValuesTest, APDBFilesLigandIsFoundInItsOneEntity) {
    ASSERT_TRUE(view->loadStructure(fs::path(QUIB_TEST_FIXTURES) / "pdb" / "2src.pdb", std::nullopt, std::nullopt));
    const Structure& s = *view->shown.structure();
    const MarginValues values = valuesFor(*view);
    ASSERT_FALSE(values.ligands.empty());
    EXPECT_EQ(values.ligands.front().code, "ANP");
    EXPECT_EQ(values.shownLigandCode, "ANP");
    ASSERT_FALSE(values.interactions.empty());
    // Every contact is the ligand's: none is the modified residue's with the chain about it.
    std::size_t contacts = 0;
    for (const Interactions::Kind& kind : values.interactions)
        for (const Interactions::Contact& c : kind.contacts) {
            ++contacts;
            // Gathers the residue codes of both sides, so the check holds whichever side the
            // ligand is listed on.
            std::set<std::string> sides;
            for (const auto* atoms : {&c.subjectAtoms, &c.environmentAtoms})
                for (const std::int64_t a : *atoms) sides.insert(s.residue(a).compID);
            EXPECT_TRUE(sides.contains("ANP")) << kind.name;
            EXPECT_FALSE(sides.contains("PTR")) << kind.name;
        }
    // Without this, an empty contact list would pass, because the checks inside the loop would not
    // have run.
    EXPECT_GT(contacts, 0u);
}

// The margin sets the ligand against the chains and the waters; a `measure`
// counts between the two sides it names. On 1cbs the margin's hydrogen bonds
// are the measured ones and the ligand's bonds to water, and it says so.
TEST_F(MarginValuesTest, TheMarginsHydrogenBondsAreTheMeasuredOnesAndThoseToWater) {
    load("1cbs");
    const Structure& s = *view->shown.structure();
    // Evaluates a line against the same structure the margin reads, so atom indices from both can
    // be compared directly.
    const auto measured = [&](const std::string& line) {
        return LoadDefaults::evaluate(Canon::parse(line), s, std::nullopt);
    };
    const auto all = measured("measure the interactions between the protein and the ligand");
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->frozenRecord().starts_with("19 interactions \u00B7 PLIP criteria, per kind \u2014 4 hydrogen "
                                                "bonds, "))
        << all->frozenRecord();
    const auto bonds = measured("measure hydrogen bonds between the protein and the ligand");
    ASSERT_TRUE(bonds);
    ASSERT_EQ(bonds->count(), 4);

    const std::vector<Interactions::Kind> kinds = valuesFor(*view).interactions;
    ASSERT_FALSE(kinds.empty());
    const Interactions::Kind& hbonds = kinds.front();
    ASSERT_EQ(hbonds.name, "hydrogen bonds");
    // The 6 is the 4 measured between protein and ligand plus the 2 to water counted below.
    EXPECT_EQ(hbonds.count, 6);
    using Pair = std::set<std::int64_t>;
    // A set of two atom indices has no order, so a bond listed as a, b equals one listed as b, a,
    // and the two sources may name the sides differently.
    std::set<Pair> toChains, measuredPairs;
    std::size_t toWater = 0;
    for (const Interactions::Contact& c : hbonds.contacts) {
        const std::int64_t a = c.subjectAtoms.front(), b = c.environmentAtoms.front();
        if (s.residue(a).compID == "HOH" || s.residue(b).compID == "HOH")
            ++toWater;
        else
            toChains.insert({a, b});
    }
    // Comparing the pairs and not just their number catches a case where both sides count 4 but
    // mean different bonds.
    for (const MeasuredPair& p : bonds->pairs) measuredPairs.insert({p.a, p.b});
    EXPECT_EQ(toChains, measuredPairs);
    EXPECT_EQ(toWater, 2u);

    // Both margin texts that show the 6 say what it was counted between.
    const auto groups = ContactGroups::grouped(ContactTable::rows(kinds, s));
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(ContactGroups::head(groups.front()), "hydrogen bonds  6");
    EXPECT_EQ(MarginScript::interactionsSummary(kinds), "ligand against chains and waters");
    EXPECT_EQ(MarginScript::interactionsSummary({}), "no ligand");
}

} // namespace
} // namespace quib::testing
