/*
 * Parses whole command lines, resolves them on real structure files and compares the outcome with
 * a fixed range string or a fixed error sentence. The path runs through rangesOf: a cached
 * structure goes into a new engine, the parsed line sets the ranking property, the engine resolves
 * the object, and the selection is written as residue ranges. One test expects answers, one
 * expects refusals, and the last checks the pocket as frozen text. Strings are compared whole, so
 * a reworded message fails here as surely as a changed result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"

// Lines of the language resolved on deposited structures. The expected residue
// ranges were worked out from the fixture files by a separate script (atom-site
// rows, the van der Waals table, the residue classes and its own Shrake-Rupley
// areas), not by this code.

using namespace quib;

namespace {

// Reads each file once and shares it between lines. The returned reference stays valid when later
// files are added, because std::map does not move its elements. If a reader throws, nothing has
// been stored, so the next call tries again.
const Structure& fixture(const std::string& relative) {
    static std::map<std::string, Structure> loaded;
    auto it = loaded.find(relative);
    if (it == loaded.end()) {
        const std::filesystem::path path = std::filesystem::path(QUIB_TEST_FIXTURES) / relative;
        // Only ".pdb" picks the PDB reader; any other extension is read as mmCIF.
        Structure s = path.extension() == ".pdb" ? PDBReader::read(path) : MMCIFReader::read(path);
        it = loaded.emplace(relative, std::move(s)).first;
    }
    return it->second;
}

// As the window does: a counted phrase ranks by the statement's `by` clause.
std::string rangesOf(const std::string& file, const std::string& line) {
    const Statement statement = Canon::parse(line);
    // A new engine for each line keeps one line's ranking property from reaching the next.
    SelectionEngine engine(fixture(file));
    // This has to happen before resolve, which ranks by the property. Should a line have several
    // such clauses, the last one with an operand wins.
    for (const Modifier& m : statement.modifiers)
        if (m.kind == Modifier::Kind::byProperty && !m.operands.empty()) engine.rankingProperty = m.operands.front();
    // The line must name something to select, since its object is dereferenced here.
    return SelectionEngine::residueRanges(engine.resolve(*statement.object), engine.structure());
}

// Lines that must give the same answer share one entry, which is how synonyms are tested.
struct Answer {
    std::string file;
    std::vector<std::string> lines;
    std::string ranges;
};

struct Refusal {
    std::string file;
    std::string line;
    std::string sentence;
};

// The term is the phrase as typed, so "at a crystal contact" keeps its preposition.
std::string crystalRefusal(const std::string& term) {
    return "'" + term +
           "' needs the crystal — a unit cell and a space group — and this file states no unit cell. QUIB will not "
           "answer it from the coordinates alone: without the lattice there are no neighbouring copies to be in "
           "contact with, and an empty answer would read as 'no residue touches a neighbour', which is a claim about "
           "a crystal this file does not describe.";
}

std::string unsupported(const std::string& word) {
    return "the filter '" + word + "' needs data QUIB has not computed yet";
}

// Takes the filter phrase, such as "that moved", and not the whole line.
std::string noPeers(const std::string& filter) {
    return "the filter '" + filter + "' compares structures, but only one structure is loaded";
}

// The plain and the negated filter share this text, because without a map neither can be decided.
const std::string densityRefusal =
    "'well supported by density' needs a density map, and none is loaded. Load one with `load <file>.ccp4` — QUIB "
    "will not answer this from the coordinates alone, because the answer would be about the model rather than the "
    "evidence for it.";

} // namespace

// A range is a chain, a slash and a number or an inclusive run, so A/31-32 is two residues. Atom
// selections are reported by the residues they fall in, so A/73 need not mean all of its atoms.
// Waters count as residues too: 1ubq runs to A/134, but only to A/76 without water.
TEST(EndToEndSelection, LinesResolveToResidueRanges) {
    // Distance and contact treat the reference differently. "Within 3 Å of residues named LYS"
    // includes the lysines themselves, such as 6 and 11, because they lie at distance zero, while
    // "touching acidic residues" leaves out the acidic ones, such as 16 and 18. Some rows also
    // check each other: buried and exposed split residues 1 to 76 with no overlap and nothing left
    // over, and charged is acidic and basic together.
    const std::vector<Answer> answers = {
        {"mmcif/1cbs.cif",
         {"select residues within 5 Å of the ligand", "select residues near the ligand"},
         "A/15, A/19, A/24, A/28, A/31-32, A/35-36, A/39, A/54, A/56, A/58-59, A/76-77, A/111, A/121, A/123, A/132, A/134, A/200, A/300, A/302, A/307, A/309, A/321, A/343-344, A/393"},
        {"mmcif/1cbs.cif",
         {"select residues within 12 Å of the ligand"},
         "A/3, A/5-43, A/51-63, A/65, A/73-80, A/93, A/97, A/107-112, A/119-125, A/130-135, A/200, A/300, A/302-303, A/305-311, A/314, A/317, A/321, A/323, A/325-326, A/329, A/337-346, A/356-359, A/361-362, A/368-369, A/374-376, A/383, A/388, A/391-394"},
        {"mmcif/1cbs.cif",
         {"select residues more than 8 Å from the ligand"},
         "A/1-8, A/10, A/13-14, A/16-17, A/20-21, A/26, A/42-51, A/62-74, A/79-110, A/112-120, A/122, A/124-129, A/131, A/135-137, A/301, A/304-305, A/310-313, A/315-320, A/322-328, A/330-341, A/345-358, A/360, A/362-374, A/377-392, A/394-399"},
        {"mmcif/1cbs.cif",
         {"select residues touching the ligand"},
         "A/19, A/32, A/39, A/54, A/56, A/58, A/76, A/121, A/132, A/134"},
        {"mmcif/1cbs.cif", {"select water touching the ligand"}, "A/309, A/343"},
        {"mmcif/1cbs.cif", {"select hydrophobic residues touching the ligand"}, "A/19, A/32, A/39, A/58, A/76, A/121"},
        {"mmcif/1ubq.cif",
         {"select residues with B-factor above 30"},
         "A/72-76, A/82, A/89, A/102, A/110-111, A/120, A/126, A/132-134"},
        {"mmcif/1ubq.cif", {"select atoms with B-factor above 40"}, "A/74, A/120"},
        // Ranking is highest first whatever the superlative says.
        {"mmcif/1ubq.cif",
         {"select the worst 2 residues by B-factor", "select the last 2 residues by pLDDT"},
         "A/74, A/120"},
        {"mmcif/1ubq.cif", {"select residues with B-factor below 5"}, "A/30, A/66"},
        // Accessible areas by Shrake-Rupley (256 points, 1.4 Å probe, waters left out); thresholds sit in gaps
        // of the reference areas, so a test point more or less cannot move an answer.
        {"mmcif/1ubq.cif",
         {"select buried residues"},
         "A/1, A/3-5, A/7, A/13, A/15, A/17, A/21, A/23, A/26-27, A/30, A/36, A/40-41, A/43-45, A/50, A/55-56, A/59, A/61, A/65, A/67, A/69-70"},
        {"mmcif/1ubq.cif",
         {"select exposed residues", "select surface residues"},
         "A/2, A/6, A/8-12, A/14, A/16, A/18-20, A/22, A/24-25, A/28-29, A/31-35, A/37-39, A/42, A/46-49, A/51-54, A/57-58, A/60, A/62-64, A/66, A/68, A/71-76"},
        {"mmcif/1ubq.cif", {"select residues with SASA above 150"}, "A/16, A/74"},
        {"mmcif/1ubq.cif", {"select atoms with SASA above 60"}, "A/73"},
        {"mmcif/1ubq.cif",
         {"select the top 3 residues by SASA", "select the top 3 residues by accessibility"},
         "A/47, A/74, A/76"},
        {"mmcif/1ubq.cif", {"select atoms with occupancy below 1"}, "A/73-76, A/106-134"},
        {"mmcif/1ubq.cif", {"select the top 5 residues by B-factor"}, "A/74-75, A/110-111, A/120"},
        {"mmcif/1ubq.cif", {"select the first 3 residues by occupancy"}, "A/1-3"},
        {"mmcif/1ubq.cif", {"select the best 4 residues without water by B-factor"}, "A/72, A/74-76"},
        {"mmcif/1ubq.cif",
         {"select hydrophobic residues", "select nonpolar residues", "select non-polar residues",
          "select apolar residues"},
         "A/1, A/3-5, A/8, A/13, A/15, A/17, A/19, A/23, A/26, A/28, A/30, A/36-38, A/43-46, A/50, A/56, A/61, A/67, A/69-71, A/73"},
        {"mmcif/1ubq.cif",
         {"select charged residues"},
         "A/6, A/11, A/16, A/18, A/21, A/24, A/27, A/29, A/32-34, A/39, A/42, A/48, A/51-52, A/54, A/58, A/63-64, A/68, A/72, A/74"},
        {"mmcif/1ubq.cif",
         {"select polar residues"},
         "A/2, A/6-7, A/9-12, A/14, A/16, A/18, A/20-22, A/24-25, A/27, A/29, A/31-35, A/39-42, A/47-49, A/51-55, A/57-60, A/62-66, A/68, A/72, A/74-76"},
        {"mmcif/1ubq.cif", {"select aromatic residues"}, "A/4, A/45, A/59, A/68"},
        {"mmcif/1ubq.cif",
         {"select acidic residues", "select negative residues", "select negatively charged residues"},
         "A/16, A/18, A/21, A/24, A/32, A/34, A/39, A/51-52, A/58, A/64"},
        {"mmcif/1ubq.cif",
         {"select basic residues", "select positive residues", "select positively charged residues"},
         "A/6, A/11, A/27, A/29, A/33, A/42, A/48, A/54, A/63, A/68, A/72, A/74"},
        {"mmcif/1ubq.cif",
         {"select aliphatic residues"},
         "A/3, A/5, A/8, A/10, A/13, A/15, A/17, A/23, A/26, A/28, A/30, A/35-36, A/43-44, A/46-47, A/50, A/53, A/56, A/61, A/67, A/69-71, A/73, A/75-76"},
        {"mmcif/1ubq.cif",
         {"select small residues"},
         "A/5, A/7, A/9-10, A/12, A/14, A/17, A/19-22, A/25-26, A/28, A/32, A/35, A/37-39, A/46-47, A/52-53, A/55, A/57-58, A/60, A/65-66, A/70, A/75-76"},
        {"mmcif/1ubq.cif", {"select tiny residues"}, "A/10, A/20, A/28, A/35, A/46-47, A/53, A/57, A/65, A/75-76"},
        {"mmcif/1ubq.cif",
         {"select neutral residues"},
         "A/1-5, A/7-10, A/12-15, A/17, A/19-20, A/22-23, A/25-26, A/28, A/30-31, A/35-38, A/40-41, A/43-47, A/49-50, A/53, A/55-57, A/59-62, A/65-67, A/69-71, A/73, A/75-76"},
        {"mmcif/1ubq.cif",
         {"select sulfur-containing residues", "select sulphur-containing residues", "select atoms of element S"},
         "A/1"},
        {"mmcif/1ubq.cif",
         {"select residues touching acidic residues"},
         "A/1-2, A/4, A/11, A/13, A/15, A/17, A/19-20, A/22-23, A/25-31, A/33, A/35-38, A/40-41, A/50, A/53-57, A/59-60, A/62-63, A/65, A/72"},
        {"mmcif/1ubq.cif", {"select residues named LYS"}, "A/6, A/11, A/27, A/29, A/33, A/48, A/63"},
        {"mmcif/1ubq.cif",
         {"select residues within 3 Å of residues named LYS"},
         "A/5-7, A/10-12, A/16, A/23, A/25-34, A/45, A/47-49, A/52, A/62-64, A/67, A/69, A/96, A/100, A/131"},
        {"mmcif/1ubq.cif", {"select atoms without water"}, "A/1-76"},
        {"mmcif/1ubq.cif",
         {"select residues of 1ubq", "select residues in chain A", "select atoms at model 1"},
         "A/1-134"},
        {"mmcif/1ubq.cif", {"select residues from 10 to 20", "select residues from 20 to 10"}, "A/10-20"},
        {"mmcif/1l2y.cif", {"select atoms at model 2"}, "A/1-20"},
        {"pdb/2src.pdb",
         {"select residues within 4 Å of ANP"},
         "A/1, A/273, A/276, A/281, A/293, A/295, A/338-341, A/345, A/386, A/388, A/390-391, A/393, A/404, A/1042, A/1064, A/1082, A/1146-1147, A/1200, A/1207-1208, A/1230, A/1232, A/1263"},
        {"pdb/2src.pdb",
         {"select residues touching ANP"},
         "A/273, A/276, A/281, A/293, A/295, A/338-341, A/345, A/386, A/388, A/391, A/393, A/404"},
    };
    // Ranking counts what the filters leave: the top 5 residues by B-factor include 110, 111 and
    // 120, but with water taken out the best 4 are 72 and 74 to 76. Among equal values the earlier
    // residues win, as A/1-3 for occupancy shows. The ranges run in residue order, so the rank
    // itself cannot be read from them.
    for (const Answer& a : answers)
        for (const std::string& line : a.lines) {
            // A refused line arrives as an exception. Catching it per line reports that line and
            // lets the others run.
            try {
                EXPECT_EQ(rangesOf(a.file, line), a.ranges) << a.file << ": " << line;
            } catch (const std::exception& e) {
                ADD_FAILURE() << a.file << ": " << line << " refused: " << e.what();
            }
        }
}

// A line that cannot be answered must throw and say why, because an empty selection would read as
// a real answer of "none".
TEST(EndToEndSelection, LinesRefusedWithTheirSentence) {
    // U has a single model, C has the ligand for the distance cases, and T has 38 models and no
    // unit cell, which the crystal refusals need.
    const std::string U = "mmcif/1ubq.cif", C = "mmcif/1cbs.cif", T = "mmcif/1l2y.cif";
    // Operands are tried just past their limits: 12 Å is answered in the test above and 12.5 Å is
    // refused, and model 39 is asked of a file with 38. "nan" needs a refusal of its own, because
    // every ordering comparison with it is false and "above nan" would quietly select nothing. The
    // two "equivalent" lines fail for different reasons: 1ubq is the loaded structure itself,
    // while 1abc is not loaded. Charge also has two messages, one for filtering by it and one for
    // ranking by it.
    std::vector<Refusal> refusals = {
        {C, "select residues within 12.5 Å of the ligand",
         "filter 'within 12.5 Å of the ligand' got an operand it cannot read: '12.5 Å exceeds the 12 Å neighbour-grid "
         "cutoff'"},
        {C, "select residues within -5 Å of the ligand",
         "filter 'within -5 Å of the ligand' got an operand it cannot read: '-5 Å'"},
        {C, "select residues within nan Å of the ligand",
         "filter 'within nan Å of the ligand' got an operand it cannot read: 'nan Å'"},
        {U, "select residues with B-factor above nan",
         "filter 'with B-factor above nan' got an operand it cannot read: 'nan'"},
        {U, "select residues with charge above 1", "this structure carries no charge values"},
        {U, "select residues from 10.5 to 20", "filter 'from 10.5 to 20' got an operand it cannot read: '10.5 20'"},
        {U, "select the top 3 residues by RMSF",
         "by RMSF: this file has 1 model(s), and a fluctuation needs at least two"},
        {U, "select the top 3 residues by charge",
         "'charge' is a vague term and QUIB has no resolver for it yet. It is not that this structure "
         "lacks one — it is that nothing here can find it. Such a term must resolve ONCE and freeze its "
         "answer into the script, so a guess would be frozen into a published figure."},
        {U, "select residues well supported by density", densityRefusal},
        {U, "select residues not well supported by density", densityRefusal},
        {U, "select atoms of element FE", "nothing in this structure is called 'FE'"},
        {U, "select residues of 2abc", "nothing in this structure is called '2abc'"},
        {U, "select residues in chain B", "nothing in this structure is called 'chain B'"},
        {U, "select atoms at model 2", "at model 2: this file has 1 model(s) — 1"},
        {T, "select atoms at model 39",
         "at model 39: this file has 38 model(s) — 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
         "20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38"},
        {U, "select atoms at frame 3",
         "at frame 3: a frame is a trajectory step, and v1 has no trajectory reader. A multi-model FILE works: `at "
         "model 3`, and an NMR ensemble is read as models"},
        {U, "select atoms at seed 2",
         "at seed 2: seeds come from a prediction ensemble, which v1 does not read. `at model N` works for any "
         "multi-model file"},
        {U, "select residues within 4 Å",
         "`within 4 Å` needs something to be within — say `within 4 Å of the ligand`, or the thing you are measuring "
         "from. The bare form reads only on `the symmetry mates`, which are near this copy because there is nothing "
         "else for them to be near."},
        {U, "select residues when ligand is bound",
         "when ligand is bound: a `when` condition is answered by a trained classifier over a trajectory — its answer is "
         "frozen into the script, as `[frozen, pocket-CNN v1.2]` — and v1 ships no classifier and reads no "
         "trajectory. What a single structure can answer is one of the filters: `buried`, `exposed`, `within N Å "
         "of X`, `with SASA above N`."},
        {U, "select the equivalent residues of 1ubq",
         "the equivalent residues of 1ubq: this IS 1ubq, and a structure is not its own equivalent. The filter "
         "belongs on the other structure's statement."},
        {U, "select the equivalent residue of 1abc", noPeers("the equivalent residue of 1abc")},
        {U, "select residues that moved", noPeers("that moved")},
        {U, "select residues mutated from 1abc", noPeers("mutated from 1abc")},
        {U, "select residues present in 1abc", noPeers("present in 1abc")},
        {U, "select residues missing from 1abc", noPeers("missing from 1abc")},
        {T, "select residues touching the symmetry mates", crystalRefusal("the symmetry mates")},
        {T, "select residues at a crystal contact", crystalRefusal("at a crystal contact")},
        {T, "select residues at a biological interface", crystalRefusal("at a biological interface")},
    };
    // The wording depends on the form of the filter: "mutated" and "moved" alone report data not
    // computed, while "mutated from 1abc" and "that moved" in the table report that a second
    // structure is needed.
    for (const std::string word : {"conserved", "variable", "flexible", "rigid", "clashing", "mutated", "moved",
                                   "observed", "glycosylated", "phosphorylated", "engineered"})
        refusals.push_back({U, "select " + word + " residues", unsupported(word)});

    for (const Refusal& r : refusals) {
        try {
            // Getting past this call means nothing was thrown, so the unexpected answer goes into
            // the failure message.
            const std::string answer = rangesOf(r.file, r.line);
            ADD_FAILURE() << r.file << ": " << r.line << " answered " << answer;
        } catch (const Error& e) {
            // Only Error counts as a refusal; an exception of another type is not caught here and
            // ends the test.
            EXPECT_EQ(std::string(e.what()), r.sentence) << r.file << ": " << r.line;
        }
    }
}

TEST(EndToEndSelection, PocketFrozenAsResidueRanges) {
    const SelectionEngine engine(fixture("mmcif/1cbs.cif"));
    // These are the residues up to A/134 from the answer to "within 5 Å of the ligand" in the
    // first test. A/200 and the entries from A/300 on are absent, so the frozen pocket holds the
    // protein residues without the ligand or the waters.
    EXPECT_EQ(engine.frozenPocket(Canon::parse("show the pocket as sticks")),
              "A/15, A/19, A/24, A/28, A/31-32, A/35-36, A/39, A/54, A/56, A/58-59, A/76-77, A/111, A/121, A/123, "
              "A/132, A/134");
    // Both names must freeze to the same text, or two scripts that mean the same pocket would
    // differ.
    EXPECT_EQ(engine.frozenPocket(Canon::parse("show the binding site as sticks")),
              engine.frozenPocket(Canon::parse("show the pocket as sticks")));
}
