/*
 * Checks the fact base that is built from a structure and the optional header, UniProt, Pfam and
 * KLIFS records, and the answers it gives to typed questions. Small structures made by hand pin
 * down the exact wording, scoring and edge cases. Entries read from fixture files are then
 * compared mostly with counts taken straight from the file's own categories, which bypass the code
 * that builds the facts. Facts are looked up by key, and the last argument of the build names
 * sources that are still pending, which changes what is reported as missing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Annotations/StructureFacts.hpp"
#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"

namespace quib::testing {
namespace {

namespace fs = std::filesystem;
using Facts = StructureFacts;
using Fact = StructureFacts::Fact;
using Source = StructureFacts::Source;

// The macro has to be defined by the build and names the directory that holds the mmcif and pdb
// folders.
const fs::path fixtures = QUIB_TEST_FIXTURES;

// A missing fact becomes a readable marker with its key, so a comparison fails with a clear
// message instead of dereferencing an empty optional.
std::string valueOf(const Facts& facts, const std::string& key) {
    const auto found = facts.fact(key);
    return found ? found->value : "<no " + key + ">";
}

// Keeps the order of the fact base, so a comparison checks the order as well as the set of keys.
std::vector<std::string> keysOf(const Facts& facts) {
    std::vector<std::string> keys;
    for (const Fact& f : facts.facts()) keys.push_back(f.key);
    return keys;
}

// The format must take exactly one double. Text beyond 63 characters would be cut, which the short
// numbers here do not reach.
std::string printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The formula comes before the name in these parameters, while the component record takes the name
// first. Both are optional strings, so swapping them would compile. An existing component with the
// same identifier is replaced.
void addComponent(Structure& s, const std::string& id, std::optional<double> weight,
                  std::optional<std::string> formula = std::nullopt, std::optional<std::string> name = std::nullopt) {
    s.components[id] = ComponentRef{id, std::nullopt, std::move(name), std::move(formula), weight};
}

// Three protein chains of 3, 2 and 1 residues with their sequences, one haem
// and one water, and a header with the R factors.
Structure threeChains() {
    // Each call applies to the chain or residue opened last, so the haem and the water join chain
    // C under entities of their own. ASP gets no atom, which makes 6 polymer residues but 5
    // polymer atoms, and 7 atoms with the iron and the water oxygen.
    Structure s = StructureBuilder("3CH")
                      .entity("1", EntityType::polymer, PolymerKind::polypeptide)
                      .entity("2", EntityType::nonPolymer)
                      .entity("3", EntityType::water)
                      .chain("A")
                      .residue("GLY", 1)
                      .atom("CA", "C", 0, 0, 0)
                      .residue("LYS", 2)
                      .atom("CA", "C", 3.8f, 0, 0)
                      .residue("ASP", 3) // in the sequence only
                      .chain("B")
                      .residue("GLY", 1)
                      .atom("CA", "C", 0, 5, 0)
                      .residue("GLY", 2)
                      .atom("CA", "C", 3.8f, 5, 0)
                      .chain("C")
                      .residue("GLY", 1)
                      .atom("CA", "C", 0, 9, 0)
                      .residue("HEM", 201, "2")
                      .hetatm("FE", "Fe", 1, 1, 1)
                      .residue("HOH", 301, "3")
                      .hetatm("O", "O", 2, 2, 2)
                      .build();
    // The three chains share entity 1 and therefore this sequence, even though B and C are shorter
    // and hold other residues. Tests of the sequence facts and of their shared terms build on
    // that.
    s.entities["1"].sequence = "GKD";
    s.cell = UnitCell{40, 50, 60, 90, 90, 90};
    addComponent(s, "GLY", 75.07, std::nullopt, "GLYCINE");
    addComponent(s, "LYS", 147.19);
    addComponent(s, "ASP", 133.10);
    return s;
}

PfamDomain domain(std::string accession, std::string name) {
    PfamDomain d;
    d.accession = std::move(accession);
    d.name = std::move(name);
    return d;
}

// Gives both R factors and no resolution, citation or authors, so the facts that depend on those
// have to be tested with another header.
PDBHeader refinedHeader() {
    PDBHeader h;
    h.entryID = "3CH";
    h.title = "three little chains";
    h.keywords = "TOY, TEST";
    h.rWork = 0.198f;
    h.rFree = 0.231f;
    return h;
}

// The function is the one field that varies: leaving it out makes the fact base report it as
// absent. The keywords are always set, so that they compete with the header's keywords for the
// same question word.
UniProtEntry entry(bool withFunction) {
    UniProtEntry e;
    e.accession = "P69905";
    e.organism = "Homo sapiens";
    e.keywords = {"Oxygen transport"};
    if (withFunction) e.function = "Carries oxygen.";
    return e;
}

TEST(StructureFactsAnswer, ScoresWordsPhrasesSingularsAndRarity) {
    const Facts facts = Facts::build(threeChains(), refinedHeader(), entry(true), {}, std::nullopt, {});
    struct Case {
        std::string question;
        std::optional<std::string> key;
        std::int64_t strength;
    };
    // A strength is the weight of the match times the rarity of its term. A phrase weighs 3, a
    // word 2 and a singular 1; rarity is 3 for a term of one fact, 2 when two facts share it and 1
    // when three do. "gaps" thus scores 2×3 as a word and 1×3 through its singular, 9 in all.
    // Repeating a word adds nothing.
    const std::vector<Case> cases = {
        {"what is this?", std::nullopt, 0},           // only ignored words, though "what is this" is a term
        {"How many chains are there?", "chains", 15}, // phrase 3×3 and word 2×3
        {"Which chain is the longest?", "longest.chain", 6},
        {"What are the ligands?", "ligands", 9}, // ligands 2×3, its singular ligand 1×3
        {"ligands ligands ligands", "ligands", 9},
        {"any gaps?", "unobserved", 9},
        {"in kdas?", "weight", 3},          // four letters: the singular kda is a term
        {"in mws?", std::nullopt, 0},       // three letters get no singular
        {"keyword?", "header.keywords", 4}, // shared with the UniProt keywords: 2×2 each, the earlier wins
        {"sequence?", "sequence.A", 2},     // three chains share it: no rarity
        {"is it for free?", "rfactors", 9}, // the phrase "r free" spans the words
        {"excellent?", std::nullopt, 0},    // word terms never match inside a word
        {"glycine count", "residue.GLY", 6},
        {"?!", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto answer = facts.answer(c.question);
        // A mismatch stops the whole test, because the lines below read both optionals. Where no
        // answer is expected and none came, the loop moves on.
        ASSERT_EQ(answer.has_value(), c.key.has_value()) << c.question;
        if (!answer) continue;
        EXPECT_EQ(answer->fact.key, *c.key) << c.question;
        EXPECT_EQ(answer->strength, c.strength) << c.question;
    }
    // The sentence is the value, two spaces, a dash and the label of the source.
    EXPECT_EQ(facts.answer("How many chains are there?")->sentence(),
              "3 (A, B, C)  \u2014 this structure's coordinates");
    // Keys are matched with their case, unlike the words of a question.
    EXPECT_TRUE(facts.fact("chains"));
    EXPECT_FALSE(facts.fact("Chains"));
}

TEST(StructureFactsAnswer, SaysWhatIsMissingWithPendingAndAbsentSources) {
    const std::string opening = "nothing loaded answers that. This panel reports only what a named source states and "
                                "will not compose an answer; ";
    const Structure s = threeChains();
    // With no facts, nothing pending and nothing absent, the sentences about sources and missing
    // parts drop out entirely.
    EXPECT_EQ(Facts({}, {}, {}).missing("anything"), opening + "0 facts are loaded.");

    // The header is neither given nor named as pending, so it is listed as not loaded, while
    // UniProt and Pfam are listed as arriving. The count comes from the fact base itself, so
    // adding a kind of fact does not break this text.
    const Facts bare = Facts::build(s, std::nullopt, std::nullopt, {}, std::nullopt, {"UniProt", "Pfam"});
    EXPECT_EQ(bare.missing("who?"), opening + std::to_string(bare.facts().size()) +
                                        " facts are loaded, from this structure's coordinates. Still arriving: "
                                        "UniProt, Pfam \u2014 ask again in a moment. Separately, not loaded at all: "
                                        "the deposited header, for the authors, the citation, the method and the "
                                        "resolution.");

    KlifsStructure klifs;
    klifs.structureID = 4321;
    klifs.kinase = "ABL1";
    // The labels appear in byte order: KLIFS, Pfam and UniProt start with capitals and precede the
    // two that start with "th", and among these "the" sorts before "this".
    const Facts full = Facts::build(s, refinedHeader(), entry(true), {domain("PF00042", "Globin")}, klifs, {});
    EXPECT_TRUE(full.absent().empty());
    EXPECT_EQ(full.missing("who?"), opening + std::to_string(full.facts().size()) +
                                        " facts are loaded, from KLIFS structure 4321 and Pfam PF00042 and UniProt "
                                        "P69905 and the deposited header and this structure's coordinates.");

    // A record that arrived without a function is noted as absent. If UniProt is still pending,
    // the same record gives no such note.
    const Facts noFunction = Facts::build(s, refinedHeader(), entry(false), {}, std::nullopt, {});
    EXPECT_EQ(noFunction.absent(), (std::vector<std::string>{"a function: UniProt P69905 records none"}));
    EXPECT_TRUE(Facts::build(s, refinedHeader(), entry(false), {}, std::nullopt, {"UniProt"}).absent().empty());
}

TEST(StructureFactsSource, LabelsNameTheSource) {
    // An empty Pfam accession leaves no trailing space behind the name, and a negative KLIFS
    // number is printed as it is.
    const std::vector<std::pair<Source, std::string>> cases = {
        {Source::uniprot("P0CG48"), "UniProt P0CG48"},
        {Source::klifs(-7), "KLIFS structure -7"},
        {Source::pfam(""), "Pfam"},
        {Source::pfam("PF00240"), "Pfam PF00240"},
        {Source::dictionary("HEM"), "the chemical component dictionary, HEM"},
        {Source::coordinates(), "this structure's coordinates"},
        {Source::header(), "the deposited header"},
    };
    for (const auto& [source, label] : cases) EXPECT_EQ(source.label(), label);
}

TEST(StructureFactsBuild, CoordinateFactsOfAHandMadeStructure) {
    const Facts facts = Facts::build(threeChains(), refinedHeader(), std::nullopt, {}, std::nullopt, {});
    // The weight is 300.28 + 147.19 + 133.10 - 54.04584 = 526.5. ASP has no atoms but still counts
    // in the residues, the weight and the charge, where it cancels the one LYS. It is also the
    // single residue not modelled; the shorter chains B and C add none. The B factor of 20.0 comes
    // from the builder, as the structure sets none.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"chains", "3 (A, B, C)"},
        {"residues", "6 polymer residues, 1 waters"},
        {"atoms", "7"},
        // 4 GLY + LYS + ASP less (2 + 1 + 0) waters
        {"weight", printed("%.1f", 4 * 75.07 + 147.19 + 133.10 - 3 * 18.01528) +
                       " Da for the polymer (6 residues in 3 chains, less 3 peptide-bond waters)"},
        {"residue.GLY", "4"},
        {"ligands", "HEM"},
        {"kind", "protein"},
        {"longest.chain", "chain A, 3 residues"},
        {"unobserved", "1 polymer residues are in the sequence but not modelled"},
        {"models", "1"},
        {"bfactor", "20.0 \u00C5\u00B2 mean over the polymer"},
        {"charge", "0 from 1 Lys/Arg against 1 Asp/Glu, histidine excluded"},
        {"aromatic", "0 (Phe, Tyr, Trp, His)"},
        {"cell", "40.00 50.00 60.00 \u00C5, 90.0 90.0 90.0 deg"},
        {"rfactors", "R-work 0.198, R-free 0.231"},
        {"sequence.A", "GKD"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(valueOf(facts, key), value) << key;
    // Terms are stored in lower case: the identifier first, then the component's name, GLYCINE,
    // which lets a question use either.
    EXPECT_EQ(facts.fact("residue.GLY")->terms, (std::vector<std::string>{"gly", "glycine"}));
    EXPECT_EQ(facts.fact("sequence.B")->terms,
              (std::vector<std::string>{"sequence", "sequence of chain b", "residues of chain b"}));
    // The header's title stands in for the file's; the charge and aromatic facts only for protein.
    EXPECT_EQ(facts.fact("title")->source, Source::header());
    // A cell alone gives no space group; the fact is left out rather than filled with a default.
    EXPECT_FALSE(facts.fact("spacegroup"));
}

TEST(StructureFactsBuild, EdgeCasesOfTheCoordinateRules) {
    // No polymer at all: deuterated water and WAT are ligands, HOH alone is water.
    Structure ions = StructureBuilder("ION")
                         .entity("1", EntityType::water)
                         .chain("A")
                         .residue("HOH", 1)
                         .hetatm("O", "O", 0, 0, 0)
                         .residue("DOD", 2)
                         .hetatm("O", "O", 3, 0, 0)
                         .residue("WAT", 3)
                         .hetatm("O", "O", 6, 0, 0, {.model = 2})
                         .build();
    // Gives the coordinates a title of their own, which the checks below set against a missing
    // header and against a header whose title is empty.
    ions.title = "waters only";
    const Facts bare = Facts::build(ions, std::nullopt, std::nullopt, {}, std::nullopt, {});
    // The full list of keys shows what is left out without a polymer: no weight, kind, charge,
    // sequence or B factor.
    EXPECT_EQ(keysOf(bare), (std::vector<std::string>{"chains", "residues", "atoms", "ligands", "models", "title"}));
    EXPECT_EQ(valueOf(bare, "chains"), "no polymer chains");
    EXPECT_EQ(valueOf(bare, "residues"), "0 polymer residues, 1 waters");
    EXPECT_EQ(valueOf(bare, "ligands"), "DOD, WAT");
    EXPECT_EQ(valueOf(bare, "models"), "2 in the ensemble");
    EXPECT_EQ(bare.fact("title")->source, Source::coordinates());
    // A header title that is present but empty still takes precedence over "waters only" and then
    // yields no fact, so there is no falling back to the file's title.
    PDBHeader untitled;
    untitled.title = "";
    EXPECT_FALSE(Facts::build(ions, untitled, std::nullopt, {}, std::nullopt, {}).fact("title"));

    // Protein and DNA: a 5' end whose dictionary formula has P but whose atoms do
    // not is subtracted; the waters are backbone waters; no phosphate charge.
    Structure mixed = StructureBuilder("MIX")
                          .entity("1", EntityType::polymer, PolymerKind::polypeptide)
                          .entity("2", EntityType::polymer, PolymerKind::dna)
                          .chain("A")
                          .residue("GLU", 1)
                          .atom("CA", "C", 0, 0, 0)
                          .residue("GLU", 2)
                          .atom("CA", "C", 3.8f, 0, 0)
                          .chain("B", "2")
                          .residue("DC", 1)
                          .atom("O5'", "O", 0, 9, 0)
                          .residue("DG", 2)
                          .atom("P", "P", 0, 12, 0)
                          .build();
    // The sum is 294.26 + 307.20 + 347.22 = 948.68. Two chains of two residues lose one water
    // each, 36.03 in all, and DC loses 79.98 because its formula has a P that its atoms lack. DG
    // has its P atom and loses nothing more, which leaves 832.7.
    addComponent(mixed, "GLU", 147.13);
    addComponent(mixed, "DC", 307.20, "C9 H14 N3 O7 P");
    addComponent(mixed, "DG", 347.22, "C10 H14 N5 O7 P");
    const Facts both = Facts::build(mixed, std::nullopt, std::nullopt, {}, std::nullopt, {});
    EXPECT_EQ(valueOf(both, "weight"),
              printed("%.1f", 2 * 147.13 + 307.20 + 347.22 - 2 * 18.01528 - 79.9799) +
                  " Da for the polymer (4 residues in 2 chains, less 2 backbone waters, less 80.0 Da for the "
                  "unphosphorylated 5' ends)");
    EXPECT_EQ(valueOf(both, "kind"), "DNA and protein");
    // Once protein is present, the charge counts side chains alone: two GLU give -2, and the
    // phosphate of DG does not enter.
    EXPECT_EQ(valueOf(both, "charge"), "-2 from 0 Lys/Arg against 2 Asp/Glu, histidine excluded");

    // The DNA alone carries one charge per phosphorus atom.
    Structure dna = mixed;
    // Removing the entity stops chain A from counting as protein although its atoms remain. DG
    // holds the one P atom, hence -1.
    dna.entities.erase("1");
    EXPECT_EQ(valueOf(Facts::build(dna, std::nullopt, std::nullopt, {}, std::nullopt, {}), "charge"),
              "-1, one per backbone phosphate");

    // A component without a weight suppresses the weight; the identifiers are sorted.
    mixed.components.erase("DG");
    // DG has no component record and GLU has one without a weight. Both cases must be named, DG
    // before GLU, although the structure meets GLU first.
    mixed.components["GLU"].formulaWeight.reset();
    const Facts weightless = Facts::build(mixed, std::nullopt, std::nullopt, {}, std::nullopt, {});
    EXPECT_FALSE(weightless.fact("weight"));
    EXPECT_EQ(weightless.absent().front(), "a weight for DG, GLU");
}

TEST(StructureFactsBuild, HeaderUniProtPfamAndKlifsFacts) {
    // Leaves out the R-free, the title and the citation's title to reach the wordings for partly
    // filled headers. An empty deposition date still makes a fact with an empty value, whereas the
    // empty helix state below makes none.
    PDBHeader h;
    h.rWork = 0.2f;
    h.resolution = 1.5f;
    h.depositionDate = "";
    h.depositors = {"Smith, J.", "Jones, K."};
    h.citation = PDBHeader::Citation{};
    h.citation->journal = "Nature";
    h.citation->year = 1999;
    Structure s = threeChains();
    // The keys are residue positions counted from 0, and this structure has 8 residues, so 99 lies
    // outside and is dropped. The names follow the positions and repeats collapse: g.l at 0 and
    // hinge at 1 and 2 give "2: g.l, hinge".
    s.motifs = std::map<std::int64_t, std::string>{{1, "hinge"}, {0, "g.l"}, {2, "hinge"}, {99, "beyond"}};
    KlifsStructure klifs;
    klifs.structureID = 12;
    klifs.kinase = "EGFR";
    klifs.dfg = "in";
    klifs.alphaCHelix = "";
    const Facts facts = Facts::build(s, h, entry(false), {domain("", "Globin"), domain("PF1", "Globin")}, klifs, {});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"rfactors", "R-work 0.200, no R-free reported, so nothing here was held out of the refinement"},
        {"resolution", "1.50 \u00C5"},
        {"deposited", ""},
        {"authors", "Smith, J., Jones, K."},
        {"citation", "a citation with no title \u2014 Nature (1999)"},
        {"organism", "Homo sapiens"},
        {"domains", "Globin, Globin"},
        {"kinase", "EGFR"},
        {"motifs", "2: g.l, hinge"},
        {"dfg", "DFG-in"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(valueOf(facts, key), value) << key;
    // The source takes the accession of the first domain. That one is empty here, so the label is
    // plain "Pfam" even though the second domain has PF1.
    EXPECT_EQ(facts.fact("domains")->source.label(), "Pfam");
    EXPECT_FALSE(facts.fact("alphaC"));
    EXPECT_FALSE(facts.fact("function"));

    // With every motif outside the structure, the fact disappears instead of reading "0:". The
    // kinase does not depend on the motifs and stays when they are unset.
    s.motifs = std::map<std::int64_t, std::string>{{99, "beyond"}};
    EXPECT_FALSE(Facts::build(s, h, std::nullopt, {}, klifs, {}).fact("motifs"));
    s.motifs.reset();
    EXPECT_TRUE(Facts::build(s, h, std::nullopt, {}, klifs, {}).fact("kinase"));
    EXPECT_FALSE(Facts::build(s, h, std::nullopt, {}, klifs, {}).fact("motifs"));
}

TEST(StructureFactsBuild, AComputedFamilyNamesItselfAndItsMotifs) {
    Structure s = threeChains();
    s.motifSource = "G domain";
    // Motifs and sites are merged by residue position. Position 2 carries both P-loop and switch
    // II and the motif wins, so switch II is not listed; the repeated P-loop counts once, which
    // leaves P-loop and switch I.
    s.motifs = std::map<std::int64_t, std::string>{{2, "P-loop"}, {0, "P-loop"}};
    s.sites = std::map<std::int64_t, std::string>{{1, "switch I"}, {2, "switch II"}};
    const Facts facts = Facts::build(s, std::nullopt, std::nullopt, {domain("PF00071", "Ras")}, std::nullopt, {});
    EXPECT_EQ(valueOf(facts, "family"), "G domain \u00b7 from the sequence \u00b7 no lookup");
    EXPECT_EQ(valueOf(facts, "motifs.computed"), "2: P-loop, switch I");
    // "family" is a term of the Pfam domains and of the family: 2×2 each, and the domains come first.
    const auto answer = facts.answer("family?");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->fact.key, "domains");
    EXPECT_EQ(answer->strength, 4);

    // The same motifs credited to KLIFS do not come from the sequence, so no computed family is
    // reported.
    s.motifSource = "KLIFS";
    EXPECT_FALSE(Facts::build(s, std::nullopt, std::nullopt, {}, std::nullopt, {}).fact("family"));
}

TEST(StructureFactsReadable, ShortensOnlyBeyondEightyCharacters) {
    const std::string eighty(80, 'A');
    EXPECT_EQ(Facts::readable(eighty, "A"), eighty);
    // 30 + 41 + 10 = 81 letters, one past the limit. The first 30 and the last 10 are kept, and
    // the distinct letters at the end show that the tail is cut at the right place.
    const std::string longer = std::string(30, 'M') + std::string(41, 'G') + "KLMNPQRSTV";
    EXPECT_EQ(Facts::readable(longer, "B"), "81 residues in chain B, " + std::string(30, 'M') +
                                                "\u2026KLMNPQRSTV \u2014 the sequence panel shows it in full, with "
                                                "the ruler");
}

// Counts made straight from the file's categories, beside the fact base.
class RealEntry {
public:
    // Reads the file twice by separate routes: as plain categories for the independent counts, and
    // through the structure reader for the facts under test.
    explicit RealEntry(const std::string& id) : path_(fixtures / "mmcif" / (id + ".cif")) {
        std::ifstream in(path_, std::ios::binary);
        text_.assign(std::istreambuf_iterator<char>(in), {});
        doc_ = CIFDocument::parse(text_);
        structure_ = MMCIFReader::read(path_);
    }
    // Passes the file's own header but no UniProt, Pfam or KLIFS record, so the facts rest on the
    // entry alone.
    Facts facts() const { return Facts::build(structure_, structure_.header, std::nullopt, {}, std::nullopt, {}); }
    // The category and the items asked for must exist in the file, since the results of the
    // lookups are dereferenced directly here and in the methods below.
    const CIFCategory& category(std::string_view name) const { return *doc_.first()[name]; }
    // The set removes repeats and sorts the values, which gives joined() the order that the chain
    // and ligand facts are expected to have.
    std::set<std::string> distinct(std::string_view cat, std::string_view item) const {
        std::set<std::string> values;
        const CIFCategory& c = category(cat);
        for (std::int64_t row = 0; row < c.rowCount; ++row) values.insert(std::string(*c.string(item, row)));
        return values;
    }
    // The comparison adds 1 or 0 for each row. A cell without a value compares unequal and is not
    // counted.
    std::int64_t rowsWith(std::string_view cat, std::string_view item, std::string_view value) const {
        std::int64_t n = 0;
        const CIFCategory& c = category(cat);
        for (std::int64_t row = 0; row < c.rowCount; ++row) n += c.string(item, row) == value;
        return n;
    }
    // Reads the first row, which suits categories with a single row such as symmetry; number()
    // does the same for cell and refine.
    std::string text(std::string_view cat, std::string_view item) const {
        return std::string(*category(cat).string(item, 0));
    }
    double number(std::string_view cat, std::string_view item) const { return *category(cat).doubleValue(item, 0); }

private:
    fs::path path_;
    std::string text_;
    CIFDocument doc_;
    Structure structure_;
};

std::string joined(const std::set<std::string>& values) {
    std::string out;
    for (const std::string& v : values) out += (out.empty() ? "" : ", ") + v;
    return out;
}

TEST(StructureFactsRealEntries, AgreeWithCountsMadeFromTheFile) {
    const RealEntry ubq("1ubq");
    const Facts ubqFacts = ubq.facts();
    EXPECT_EQ(valueOf(ubqFacts, "atoms"), std::to_string(ubq.category("atom_site").rowCount));
    EXPECT_EQ(valueOf(ubqFacts, "residues"),
              std::to_string(ubq.category("pdbx_poly_seq_scheme").rowCount) + " polymer residues, " +
                  std::to_string(ubq.rowsWith("pdbx_nonpoly_scheme", "mon_id", "HOH")) + " waters");
    // The file's number is formatted again rather than copied as text, because the fact has a
    // fixed two decimals whatever the file writes.
    EXPECT_EQ(valueOf(ubqFacts, "resolution"), printed("%.2f", ubq.number("refine", "ls_d_res_high")) + " \u00C5");

    const RealEntry hb("4hhb");
    const Facts hbFacts = hb.facts();
    const std::set<std::string> chains = hb.distinct("pdbx_poly_seq_scheme", "pdb_strand_id");
    EXPECT_EQ(chains.size(), 4u);
    EXPECT_EQ(valueOf(hbFacts, "chains"), "4 (" + joined(chains) + ")");
    // The non-polymer scheme lists waters too, so HOH is removed before comparing. The check for
    // HEM makes sure that the comparison is not between two empty lists.
    std::set<std::string> ligands = hb.distinct("pdbx_nonpoly_scheme", "mon_id");
    ligands.erase("HOH");
    EXPECT_TRUE(ligands.contains("HEM"));
    EXPECT_EQ(valueOf(hbFacts, "ligands"), joined(ligands));
    EXPECT_EQ(valueOf(hbFacts, "spacegroup"), hb.text("symmetry", "space_group_name_H-M"));
    std::string cell;
    for (const char* axis : {"length_a", "length_b", "length_c"}) cell += printed("%.2f ", hb.number("cell", axis));
    // Each length adds a space after itself; the last one is dropped because the unit brings its
    // own. The angles put the space in front instead, giving the form "40.00 50.00 60.00 Å, 90.0
    // 90.0 90.0 deg".
    cell.pop_back();
    cell += " \u00C5,";
    for (const char* angle : {"angle_alpha", "angle_beta", "angle_gamma"})
        cell += printed(" %.1f", hb.number("cell", angle));
    EXPECT_EQ(valueOf(hbFacts, "cell"), cell + " deg");
    EXPECT_EQ(hbFacts.answer("what is the space group?")->fact.key, "spacegroup");

    // A PDB file puts every residue but its waters in one polymer entity: its
    // ligand is told from the chain, and its modified residue PTR 527, bonded
    // into the chain, counts with the chain.
    const Structure src = PDBReader::read(fixtures / "pdb" / "2src.pdb");
    const Facts srcFacts = Facts::build(src, src.header, std::nullopt, {}, std::nullopt, {});
    EXPECT_EQ(valueOf(srcFacts, "ligands"), "ANP");
    EXPECT_EQ(valueOf(srcFacts, "residues"), "450 polymer residues, 269 waters");
    EXPECT_EQ(srcFacts.answer("what are the ligands?")->fact.key, "ligands");

    const RealEntry trp("1l2y");
    EXPECT_EQ(trp.distinct("atom_site", "pdbx_PDB_model_num").size(), 38u);
    EXPECT_EQ(valueOf(trp.facts(), "models"), "38 in the ensemble");

    const RealEntry dna("1bna");
    const std::int64_t phosphates = dna.rowsWith("atom_site", "label_atom_id", "P");
    // A count of 0 would mean the atom name was not found, and the expected text would then read
    // "-0".
    EXPECT_GT(phosphates, 0);
    EXPECT_EQ(valueOf(dna.facts(), "charge"), "-" + std::to_string(phosphates) + ", one per backbone phosphate");
    EXPECT_EQ(valueOf(dna.facts(), "kind"), "DNA");

    // Protein and DNA in one entry: the charge has to use the side-chain wording and the weight
    // has to speak of backbone waters, not peptide-bond ones. The numbers are not checked, so the
    // tests look for parts of the text.
    const RealEntry pol("5ugo");
    const Facts polFacts = pol.facts();
    EXPECT_EQ(valueOf(polFacts, "kind"), "DNA and protein");
    EXPECT_TRUE(valueOf(polFacts, "charge").ends_with(" Asp/Glu, histidine excluded"));
    EXPECT_TRUE(valueOf(polFacts, "weight").find(" backbone waters") != std::string::npos);
}

} // namespace
} // namespace quib::testing
