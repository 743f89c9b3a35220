#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LineResults.hpp"

// Canonical forms are fixed points: a script written by QUIB reads back as the
// same statements. The corpus crosses statement shapes with subjects, so each
// subject is seen in many positions.

using namespace quib;
using namespace quib::testing;

namespace {

const char* const subjects[] = {
    "the protein",
    "the ligand",
    "the pocket",
    "water",
    "chain A",
    "chains A and B",
    "residues 10-20",
    "residues 10 to 20 of chain B",
    "acidic residues",
    "hydrophobic residues",
    "residues within 5 \u00C5 of the ligand",
    "atoms named CA",
    "residues named HIS",
    "atoms of element ZN",
    "residues with B-factor above 50",
    "the top 5 residues by B-factor",
    "the helices",
    "the disulphides",
    "atoms without water",
    "residues touching the ligand",
    "the cofactor",
    "residues not buried",
    "the protein and the ligand",
    "cysteines",
    "HIS 57",
};

// "{}" stands for the subject.
const char* const shapes[] = {
    "show {}",
    "hide {}",
    "select {}",
    "show {} as cartoon",
    "show {} as sticks",
    "show {} as surface, 50% transparent",
    "colour {} red",
    "colour {} in #ff8800",
    "colour {} by B-factor",
    "label {}",
    "centre on {}",
    "zoom to {}",
    "look at {}",
    "show {} as sticks with yellow carbons",
    "colour {} by hydrophobicity",
    "show {} as spheres  # a note",
    "annotate {}",
    "count {}",
};

std::string filled(const std::string& shape, const std::string& subject) {
    std::string line = shape;
    line.replace(line.find("{}"), 2, subject);
    return line;
}

} // namespace

TEST(CanonicalForms, AreFixedPointsInBothLocales) {
    int parsed = 0, total = 0;
    for (const char* shape : shapes) {
        for (const char* subject : subjects) {
            const std::string line = filled(shape, subject);
            const std::string canonical = canonicalOf(line);
            ++total;
            if (canonical.starts_with("refused: ")) continue;
            ++parsed;
            EXPECT_TRUE(holdsInBothLocales(line, canonical));
        }
    }
    // The corpus is only worth something if nearly all of it parses.
    EXPECT_GE(parsed * 10, total * 9) << parsed << " of " << total << " lines parse";
}

TEST(CanonicalForms, AmericanSpellingOnlyAtTheEnd) {
    // American spelling is accepted in either locale and applied only when rendering.
    const std::pair<const char*, const char*> cases[] = {
        {"colour the disulphides grey", "color the disulfides in gray"},
        {"color the disulfides gray", "color the disulfides in gray"},
        {"colour the protein grey, 50% transparent", "color the protein in gray, 50% transparent"},
        {"show the ligand as sticks with grey carbons", "show the ligand as sticks with gray carbons"},
        {"colour by hydrophobicity", "color atoms by hydrophobicity"},
    };
    for (const auto& [line, american] : cases) {
        EXPECT_EQ(canonicalOf(line, ScriptLocale::enUS), american) << line;
        EXPECT_EQ(canonicalOf(american), canonicalOf(line)) << line;
    }
    // A comment is localised like every other word, and read back as written.
    const std::string commented = canonicalOf("show the protein  # grey colour", ScriptLocale::enUS);
    EXPECT_EQ(commented, "show the protein  # gray color");
    EXPECT_EQ(Canon::parse(commented).trailingComment, "gray color");
}

// What a line carries of its subjects is what the grammar reads each subject
// line as, so a reader downstream may take it instead of parsing again.
TEST(SubjectReadings, AreWhatTheirLinesRead) {
    std::vector<std::string> lines = {
        "show the map with 4 \u00C5 carve around the pocket",
        "slice the map through the ligand",
        "measure hydrogen bonds between the protein and the ligand",
        "measure contacts in the ligand",
        "measure contacts within 5 of the ligand",
        "measure the distance between residue 10 and it",
        "compute the solvent accessible surface for chain A",
        "show the radius of gyration",
        "show the map with 2 \u00C5 carve around the residues named RET",
        "show the map within 2 \u00C5 of the residues named RET",
    };
    for (const char* shape : shapes)
        for (const char* subject : subjects) lines.push_back(filled(shape, subject));
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const std::optional<Statement> statement = Canon::tryParse(line);
        if (!statement) continue;
        if (statement->object) {
            EXPECT_TRUE(statement->readingOf("show", statement->object->text()));
        }
        for (const SubjectReading& reading : statement->subjectReadings()) {
            SCOPED_TRACE(reading.line);
            const std::optional<Statement> read = Canon::tryParse(reading.line);
            EXPECT_EQ(reading.object, read ? read->object : std::nullopt);
        }
    }
    // Clause subjects are read as well as the object.
    const Statement carved = Canon::parse(lines[0]);
    ASSERT_TRUE(carved.readingOf("show", "the pocket"));
    EXPECT_EQ(carved.readingOf("show", "the pocket")->object, Canon::parse("show the pocket").object);
    EXPECT_TRUE(Canon::parse(lines[1]).readingOf("show", "the ligand"));
    // What the map is carved or drawn within of, in either form.
    for (std::size_t k : {std::size_t(8), std::size_t(9)}) {
        const Statement map = Canon::parse(lines[k]);
        ASSERT_TRUE(map.readingOf("show", "the residues named RET")) << lines[k];
        EXPECT_EQ(map.readingOf("show", "the residues named RET")->object,
                  Canon::parse("show the residues named RET").object);
    }
    const Statement between = Canon::parse(lines[2]);
    EXPECT_TRUE(between.readingOf("show", "the protein"));
    EXPECT_TRUE(between.readingOf("show", "the ligand"));
    // Readings follow from the texts, so they take no part in equality.
    Statement bare = Canon::parse("show the ligand");
    bare.readings.forget();
    EXPECT_EQ(bare, Canon::parse("show the ligand"));
}

// Readings are made once and shared by the copies taken after; a holder whose
// texts change drops them and reads its own, and threads asking at once get one reading.
TEST(SubjectReadings, AreMadeOnceAndSharedByCopies) {
    const Statement measured = Canon::parse("measure hydrogen bonds between the protein and the ligand");
    ASSERT_FALSE(measured.subjectReadings().empty());
    const Statement copy = measured;
    EXPECT_EQ(&copy.subjectReadings(), &measured.subjectReadings());

    Statement changed = measured;
    changed.modifiers.clear();
    changed.readings.forget();
    EXPECT_EQ(changed.readingOf("show", "the ligand"), nullptr);
    EXPECT_NE(measured.readingOf("show", "the ligand"), nullptr);

    const Statement fresh = Canon::parse("show the map with 4 \u00C5 carve around the pocket");
    std::vector<const std::vector<SubjectReading>*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < seen.size(); ++k) threads.emplace_back([&, k] { seen[k] = &fresh.subjectReadings(); });
    for (std::thread& thread : threads) thread.join();
    for (const auto* readings : seen) EXPECT_EQ(readings, &fresh.subjectReadings());
}
