/*
 * Checks how a parsed sentence is turned into a measurement, a refusal or extra script lines, and
 * which opening script a structure gets. Structures come from the mmCIF fixtures through
 * `fixture`, phrases become atom selections through `select`, and `measured` takes a sentence
 * through the parser into `LoadDefaults::evaluate`. Many expected values are computed by calling
 * the analyses directly on the same structure, so the tests pin the choice of analysis, the order
 * of the selections and the default cutoffs, not the chemistry. The tests of wording, implied
 * lines and interaction kinds work on sentences alone and load no structure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Analysis/Contacts.hpp"
#include "QUIBData/Analysis/HydrogenBonds.hpp"
#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Look/Defaults.hpp"
#include "QUIBStyle/Script/MeasureDispatch.hpp"

using namespace quib;

namespace {

const std::filesystem::path mmcif = std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif";

// Structures are parsed once and kept for the life of the process, so tests that share a fixture
// don't read it again. The returned reference may be held across later calls: a std::map doesn't
// move its elements when others are inserted.
const Structure& fixture(const std::string& name) {
    static std::map<std::string, Structure> cache;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, MMCIFReader::read(mmcif / name)).first;
    return it->second;
}

// Builds a whole select sentence around the phrase so that it passes through the same grammar as
// the sentences under test. The object is dereferenced unchecked, so the phrase must parse to a
// statement that has one.
Selection select(const Structure& s, const std::string& phrase) {
    return SelectionEngine(s).resolve(*Canon::parse("select " + phrase).object);
}

// An empty result means the sentence parsed but gave no measurement; a sentence that doesn't parse
// throws out of Canon::parse instead.
std::optional<MeasureResult> measured(const std::string& line, const Structure& s,
                                      const std::optional<std::string>& antecedent = std::nullopt) {
    // An antecedent as the scene keeps it: as `show` reads it.
    std::optional<LoadDefaults::Antecedent> standsFor;
    // Three states reach evaluate: no antecedent at all, an antecedent with the parsed object,
    // and, where the phrase can't be read as a `show` sentence, an antecedent without an object.
    if (antecedent) {
        const std::optional<Statement> shown = Canon::tryParse("show " + *antecedent);
        standsFor = LoadDefaults::Antecedent{shown ? shown->object : std::nullopt};
    }
    return LoadDefaults::evaluate(Canon::parse(line), s, standsFor);
}

} // namespace

// The opening look each kind of entry gets, from the facts the loader
// computes about it.
TEST(LoadDefaults, OpeningLookOfEveryMMCIFFixture) {
    const std::string proteinShow = "show the protein as cartoon with shadows",
                      sticks = "show the small molecules as sticks";
    // Rows are matched by file name and compared as whole lists, so the order of the lines counts:
    // polymer style, polymer colour, then sticks where there are small molecules. 1pfe.cif, which
    // has both DNA and a peptide, opens as a protein.
    const std::map<std::string, std::vector<std::string>> expected{
        {"1aki.cif", {proteinShow, "colour the protein by rainbow"}},       // protein
        {"1ake.cif", {proteinShow, "colour the protein by chain", sticks}}, // kinase and its inhibitor
        {"1ubq.cif", {proteinShow, "colour the protein by rainbow"}},       // protein with water only
        {"2vqc.cif", {proteinShow, "colour the protein by rainbow"}},
        {"1cbs.cif", {proteinShow, "colour the protein by rainbow", sticks}}, // protein–ligand
        {"7xsv.cif", {proteinShow, "colour the protein by rainbow", sticks}}, // protein kinase and its inhibitor
        {"5i55.cif", {proteinShow, "colour the protein by rainbow", sticks}},
        {"3pqr.cif", {proteinShow, "colour the protein by chain", sticks}}, // receptor and peptide
        {"1bna.cif", {"show the nucleic acid as cartoon with shadows", "colour the nucleic acid by chain"}},
        {"1pfe.cif", {proteinShow, "colour the protein by chain", sticks}}, // DNA with a peptide antibiotic
        {"1l2y.cif", {proteinShow, "colour the protein by rainbow"}},       // NMR ensemble
        {"1f2n.cif", {proteinShow, "colour the protein by chain", sticks}}, // capsid
        {"1crn.cif", {proteinShow, "colour the protein by rainbow"}},
        {"3nzd.cif", {proteinShow, "colour the protein by rainbow", sticks}}, // enzyme with its cofactor and inhibitor
        {"4hhb.cif", {proteinShow, "colour the protein by chain", sticks}},   // haemoglobin with its haems
        {"5ugo.cif", {proteinShow, "colour the protein by chain", sticks}},   // protein bound to DNA
        {"1bna-star.cif", {"show the nucleic acid as cartoon with shadows", "colour the nucleic acid by chain"}},
        {"4gxy.cif",
         {"show the nucleic acid as cartoon with shadows", "colour the nucleic acid by rainbow", sticks}}, // RNA
        {"NRAS_BRAF_GDP_model_0.cif", {proteinShow, "colour the protein by pLDDT", sticks}}, // predicted complex
    };
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mmcif)) {
        if (entry.path().extension() != ".cif") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        // Has to be fatal: expected.at(name) below would throw for a file without a row.
        ASSERT_TRUE(expected.contains(name)) << "a fixture without an expected opening look";
        ++seen;
        const Structure& s = fixture(name);
        // scriptLines sees four facts and not the structure, so a wrong line can come from a fact
        // or from the rule that reads it.
        const auto lines = Defaults::scriptLines(LoadDefaults::polymerChainCount(s), LoadDefaults::looksPredicted(s),
                                                 LoadDefaults::polymerSubject(s), LoadDefaults::hasSmallMolecules(s));
        EXPECT_EQ(lines, expected.at(name));
    }
    // The assertion in the loop catches a file without a row; this count catches a row without a
    // file.
    EXPECT_EQ(seen, expected.size());
}

// With a single water entity the facts still have to be usable: the chain count is 1 and not 0,
// the subject falls back to `the protein`, and water does not count as a small molecule.
TEST(LoadDefaults, FactsOfStructuresWithoutPolymer) {
    Structure waterAndLigand;
    waterAndLigand.entities["1"] = StructureEntity{"1", EntityType::water, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(LoadDefaults::polymerChainCount(waterAndLigand), 1);
    EXPECT_EQ(LoadDefaults::polymerSubject(waterAndLigand), "the protein");
    EXPECT_FALSE(LoadDefaults::hasSmallMolecules(waterAndLigand));
}

// Measurements come from the analyses themselves: the dispatch only chooses
// one and resolves its selections.
TEST(MeasureDispatch, MeasuresRealStructuresThroughTheAnalyses) {
    const Structure& s = fixture("1cbs.cif");
    const Selection protein = select(s, "the protein"), ligand = select(s, "the ligand");
    // evaluate is given no date and has to supply its own, so the directly called analyses get
    // today's date too, which lets the results be compared whole.
    const std::string today = Aligner::today();

    const auto hbonds = measured("measure hydrogen bonds between the protein and the ligand", s);
    ASSERT_TRUE(hbonds);
    // The selections go in as the sentence names them, protein first. The count check that follows
    // keeps the equality from being met by two empty results.
    EXPECT_EQ(*hbonds, Measure::hydrogenBonds(s, protein, ligand, today));
    EXPECT_GT(hbonds->count(), 0);

    const auto within = measured("measure contacts in the ligand", s);
    ASSERT_TRUE(within);
    // `in X` measures X against itself, so the ligand is passed twice. The sentence gives no
    // cutoff, and 0.5 is the one the dispatch has to fill in.
    EXPECT_EQ(*within, Measure::contacts(s, ligand, ligand, 0.5f, today));
    EXPECT_EQ(measured("measure contacts in it", s, "the ligand"), within);
    EXPECT_EQ(measured("measure contacts in it", s), std::nullopt);

    // An interaction kind, not a contact count: the interaction profile answers it.
    const auto hydrophobic = measured("measure hydrophobic contacts between the ligand and the protein", s);
    // An empty optional differs from a result, so this line also proves that something was
    // measured; the inequality after it would hold for an empty optional as well.
    EXPECT_EQ(hydrophobic, Measure::interaction(s, MeasureKind::hydrophobic, ligand, protein, today));
    EXPECT_NE(hydrophobic, Measure::contacts(s, ligand, protein, 0.5f, today));

    const auto clashes = measured("measure clashes in the protein", s);
    ASSERT_TRUE(clashes);
    EXPECT_EQ(*clashes, Measure::clashes(s, protein, protein, 0.4f, today));

    const auto scoped = measured("measure contacts within 5 of the ligand", s);
    ASSERT_TRUE(scoped);
    EXPECT_TRUE(scoped->criteria.ends_with(", between the ligand and atoms within 5 \u00C5 of it")) << scoped->criteria;

    const auto gyration = measured("measure radius of gyration of the protein", s);
    ASSERT_TRUE(gyration);
    EXPECT_EQ(gyration->kind, MeasureKind::radiusOfGyration);
    EXPECT_EQ(gyration->frozen, today);

    // No result rather than a partial one: the first sentence names one selection where a distance
    // takes two, and in the second `them` has no antecedent although `the protein` resolves.
    EXPECT_EQ(measured("measure distance in the ligand", s), std::nullopt);
    EXPECT_EQ(measured("measure hydrogen bonds between the protein and them", s), std::nullopt);
}

// The statements about a ligand's hydrogen bonds and salt bridges give what
// the interaction profile finds.
TEST(MeasureDispatch, LigandHydrogenBondsAndSaltBridgesAreTheProfiles) {
    for (const std::string name : {"1cbs.cif", "4hhb.cif"}) {
        const Structure& s = fixture(name);
        const std::vector<Interactions::Kind> profile =
            Interactions::profile(s, select(s, "the ligand"), select(s, "the protein"));
        // The kinds are reached by position: 0 holds the hydrogen bonds and 2 the salt bridges.
        // The fatal size check keeps those indexes in range.
        ASSERT_EQ(profile.size(), 8u) << name;

        const auto hbonds = measured("measure hydrogen bonds between the ligand and the protein", s);
        ASSERT_TRUE(hbonds) << name;
        EXPECT_GT(hbonds->count(), 0) << name;
        EXPECT_EQ(hbonds->criteria, profile[0].criteria) << name;
        ASSERT_EQ(hbonds->pairs.size(), profile[0].contacts.size()) << name;
        for (std::size_t k = 0; k < hbonds->pairs.size(); ++k) {
            const MeasuredPair& p = hbonds->pairs[k];
            const Interactions::Contact& c = profile[0].contacts[k];
            // A contact lists its atoms per side while a measured pair has one atom on each, so
            // both lists must hold exactly that atom. The distances are compared for exact
            // equality, and `detail` is present just where no hydrogen was used.
            EXPECT_EQ(c.subjectAtoms, std::vector<std::int64_t>{p.a}) << name;
            EXPECT_EQ(c.environmentAtoms, std::vector<std::int64_t>{p.b}) << name;
            EXPECT_EQ(c.distance, p.value) << name;
            EXPECT_EQ(c.detail.has_value(), !p.usedHydrogen) << name;
        }

        const auto salt = measured("measure salt bridges between the ligand and the protein", s);
        ASSERT_TRUE(salt) << name;
        EXPECT_EQ(salt->kind, MeasureKind::saltBridges);
        EXPECT_GT(salt->count(), 0) << name;
        EXPECT_EQ(salt->criteria, profile[2].criteria) << name;
        ASSERT_EQ(salt->pairs.size(), profile[2].contacts.size()) << name;
        for (std::size_t k = 0; k < salt->pairs.size(); ++k) {
            const Interactions::Contact& c = profile[2].contacts[k];
            // Here the first listed atom of each side goes into the pair, with no demand that it
            // is the only one.
            EXPECT_EQ(salt->pairs[k], (MeasuredPair{c.subjectAtoms[0], c.environmentAtoms[0], c.distance, false}));
        }
    }
}

TEST(MeasureDispatch, TorsionsNameExactlyOneResidue) {
    const Structure& s = fixture("1ubq.cif");
    // `hasValue` is about the number inside the result, not about the result itself: a torsion
    // that can't be measured still gives a result, with its reason in `criteria`. An empty
    // `criteriaStart` matches any text.
    struct Case {
        std::string line;
        bool hasValue;
        std::string criteriaStart;
    };
    // `for residue 3` is answered like a sentence without a residue, so `for` does not name one.
    // The remaining refusals are a residue that is missing and a phrase that covers more than one.
    const std::vector<Case> cases{
        {"measure phi of residue 45", true, ""},
        {"measure phi", false,
         "phi is of one residue and this sentence names none. Say `measure phi of residue 45` \u2014 or `of residue 45 "
         "of chain E` where there is more than one chain."},
        {"measure psi for residue 3", false, "psi is of one residue and this sentence names none."},
        {"measure chi 1 of residue 9999", false, "`residue 9999` is not in this structure"},
        {"measure omega of chain A", false, "`chain A` names "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto result = measured(c.line, s);
        ASSERT_TRUE(result.has_value()); // a recognised torsion always answers
        EXPECT_EQ(result->value.has_value(), c.hasValue);
        EXPECT_EQ(result->criteria.substr(0, c.criteriaStart.size()), c.criteriaStart);
    }
    // With the row for chain A this fixes both ends of the sentence and leaves the residue count
    // in the middle open.
    EXPECT_TRUE(
        measured("measure omega of chain A", s)
            ->criteria.ends_with(" residues, and omega is of one. Say which \u2014 `of residue 1 of chain A`."));
}

TEST(MeasureDispatch, RefusalsAndImpliedLines) {
    // The refusal quotes the statement as rendered, not as typed: `measure angle between` comes
    // back as `measure the angle between`. The rows cover a measurement that is not computed, a
    // pronoun, and a distance within one selection.
    const std::vector<std::pair<std::string, std::string>> refusals{
        {"measure angle between residue 1 and residue 2",
         "`measure the angle between residue 1 and residue 2` NOT MEASURED: QUIB does not compute an angle yet. The "
         "measurements it does compute are distance, contacts, clashes, hydrogen bonds, buried area, radius of "
         "gyration and centre of mass."},
        {"measure that",
         "`measure that` NOT MEASURED: QUIB could not resolve two selections for `that`. `measure that between X and "
         "Y` names both; `measure that in X` measures within one, for clashes, contacts and hydrogen bonds."},
        {"measure distance in the ligand",
         "`measure the distance in the ligand` NOT MEASURED: QUIB could not resolve two selections for `the "
         "distance`. `measure the distance between X and Y` names both; `measure the distance in X` measures within "
         "one, for clashes, contacts and hydrogen bonds."},
    };
    for (const auto& [line, text] : refusals) EXPECT_EQ(LoadDefaults::refusal(Canon::parse(line)), text);
    // A statement with no object at all must still be refused in words, with `that` in place of
    // the missing name.
    Statement bare(Verb::measure);
    EXPECT_TRUE(LoadDefaults::refusal(bare).find("two selections for `that`") != std::string::npos);

    const Statement salt = Canon::parse("measure salt bridges between the protein and the ligand");
    // With no other statements given, salt bridges bring in the sidechains around the ligand; once
    // the list contains a sentence that shows the ligand, nothing is added.
    EXPECT_EQ(LoadDefaults::impliedLines(salt, {}),
              std::vector<std::string>{"show sidechains touching the ligand as sticks"});
    EXPECT_EQ(LoadDefaults::impliedLines(salt, {Canon::parse("show the ligand as spheres")}),
              std::vector<std::string>{});
    EXPECT_EQ(LoadDefaults::impliedLines(Canon::parse("measure hydrogen bonds between the protein and the ligand"), {}),
              std::vector<std::string>{"show sidechains touching the ligand as sticks"});
    EXPECT_EQ(LoadDefaults::impliedLines(Canon::parse("measure contacts between the protein and the ligand"), {}),
              std::vector<std::string>{});
    // Named the other way round, the sidechains are still those around the ligand.
    EXPECT_EQ(LoadDefaults::impliedLines(Canon::parse("measure hydrogen bonds between the ligand and the protein"), {}),
              std::vector<std::string>{"show sidechains touching the ligand as sticks"});
    // With no ligand in the sentence the second selection is the one the sidechains surround, here
    // chain B.
    EXPECT_EQ(LoadDefaults::impliedLines(Canon::parse("measure salt bridges between chain A and chain B"), {}),
              std::vector<std::string>{"show sidechains touching chain B as sticks"});
}

TEST(MeasureDispatch, InteractionKindsByFirstMatchingPhrase) {
    // Short and long forms lead to the same kind, as `metal` and `metal coordination` do. Hydrogen
    // bonds and salt bridges give no kind here, although evaluate measures both.
    const std::vector<std::pair<std::string, std::optional<MeasureKind>>> cases{
        {"metal coordination", MeasureKind::metalCoordination},
        {"metal", MeasureKind::metalCoordination},
        {"halogen bonds", MeasureKind::halogenBonds},
        {"halogen", MeasureKind::halogenBonds},
        {"hydrophobic contacts", MeasureKind::hydrophobic},
        {"\u03C0-stacking", MeasureKind::piStacking},
        {"stacking", MeasureKind::piStacking},
        {"pi cation", MeasureKind::piCation},
        {"water bridges", MeasureKind::waterBridges},
        {"interactions", MeasureKind::interactions},
        {"hydrogen bonds", std::nullopt},
        {"Salt bridges", std::nullopt},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(LoadDefaults::plipKind(text), kind) << text;
    // The named selection comes first and its neighbourhood second. The last string is the suffix
    // seen in the criteria of the scoped contacts above, where `it` stands for the ligand.
    EXPECT_EQ(LoadDefaults::scope(Canon::parse("measure contacts within 5 of the ligand")),
              (LoadDefaults::Scope{{"the ligand", "atoms within 5 \u00C5 of the ligand"},
                                   "between the ligand and atoms within 5 \u00C5 of it"}));
    EXPECT_EQ(LoadDefaults::scope(Canon::parse("measure contacts in the ligand")), std::nullopt);
}
