/*
 * Checks how predicted aligned error files are read into a square matrix and how that matrix
 * answers for its cells. PredictedAlignedError::read takes JSON text in two forms, a list of rows
 * or parallel lists of residue pairs and distances, and both end in the same row-major values with
 * a count and a maximum. Text that gives no usable matrix throws a Failure, which the tests catch
 * through thrown and compare by value and by wording. The last test runs whole archive files
 * against listAfter, a small scanner independent of the reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Annotations/PredictedAlignedError.hpp"
#include "Thrown.hpp"

using namespace quib;
using quib::testing::thrown;
using Failure = PredictedAlignedError::Failure;

namespace {

std::string fixture(const std::string& name) {
    return files::readWhole(std::filesystem::path(QUIB_TEST_FIXTURES) / "predicted" / name);
}

// The numbers of the JSON list that follows `key` in text, read by hand: a
// check on the reader that shares nothing with it. Nested brackets are
// stepped over, so a list of rows gives all its entries in order.
std::vector<double> listAfter(const std::string& text, const std::string& key) {
    // The opening quote is part of the search, so looking for predicted_aligned_error does not
    // stop at max_predicted_aligned_error. If the key is missing, both searches end at npos, the
    // loop does not run and the list comes back empty.
    std::size_t at = text.find("\"" + key + "\"");
    at = text.find('[', at);
    std::vector<double> found;
    int depth = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '[') ++depth;
        // The depth reaches 0 only at the bracket that closes the outer list. In [[0,1],[2,0]] the
        // first inner bracket takes it from 2 to 1, and the scan goes on to the next row.
        if (c == ']' && --depth == 0) break;
        if (c == '-' || (c >= '0' && c <= '9')) {
            double value = 0;
            const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
            EXPECT_EQ(error, std::errc());
            found.push_back(value);
            // Steps back to the last character of the number, because the loop adds one. In [12]
            // the number ends before index 3; at becomes 2, the loop moves it to 3, and the
            // closing bracket there is still counted.
            at = std::size_t(end - text.data()) - 1;
        }
    }
    return found;
}

// Row-major, with the first residue of a pair choosing the row: cell (0, 1) is 5 and cell (1, 0)
// is 6. The two differ so that a transposed matrix would not compare equal.
const std::vector<float> twoByTwo{0, 5, 6, 0};

} // namespace

// The record may stand alone or be the first object of a list, and both must give the same matrix.
TEST(PredictedAlignedError, MatrixFormReadsRowsFromAListOrABareObject) {
    for (const std::string body :
         {R"([{"predicted_aligned_error":[[0,1],[2,0]],"max_predicted_aligned_error":31.75}])",
          R"({"predicted_aligned_error":[[0,1],[2,0]],"max_predicted_aligned_error":31.75})"}) {
        const PredictedAlignedError pae = PredictedAlignedError::read(body);
        EXPECT_EQ(pae.count(), 2) << body;
        EXPECT_EQ(pae.values(), (std::vector<float>{0, 1, 2, 0}));
        // With two columns, cell (1, 0) is entry 1 * 2 + 0 = 2 of the values, and cell (0, 1) is
        // entry 1.
        EXPECT_EQ(pae.value(1, 0), 2.0f);
        EXPECT_EQ(pae.value(0, 1), 1.0f);
        EXPECT_EQ(pae.maximum(), 31.75f);
        // The largest entry of the matrix, which is separate from the maximum the file declares.
        EXPECT_EQ(pae.worst(), 2.0f);
    }
    // The declared maximum, and the default when it is missing or mistyped.
    EXPECT_EQ(PredictedAlignedError::read(R"({"predicted_aligned_error":[[0]],"max_predicted_aligned_error":20.5})")
                  .maximum(),
              20.5f);
    EXPECT_EQ(PredictedAlignedError::read(R"({"predicted_aligned_error":[[0]]})").maximum(), 31.75f);
    EXPECT_EQ(PredictedAlignedError::read(R"({"predicted_aligned_error":[[0]],"max_predicted_aligned_error":"30"})")
                  .maximum(),
              31.75f);
    // Entries become 32-bit floats; extra keys are ignored.
    EXPECT_EQ(PredictedAlignedError::read(R"({"predicted_aligned_error":[[0.1]],"x":{}})").values(),
              std::vector<float>{0.1f});
}

// Residue numbers count from 1 and cells from 0, so the pair 2, 1 fills cell (1, 0). The matrix
// size comes from the largest number in residue1.
TEST(PredictedAlignedError, TripleFormPlacesEntriesByResidueNumber) {
    struct Case {
        const char* name;
        const char* body;
        std::int64_t count;
        std::vector<float> values;
    };
    const std::vector<Case> cases = {
        {"distance", R"([{"residue1":[1,1,2,2],"residue2":[1,2,1,2],"distance":[0,5,6,0]}])", 2, twoByTwo},
        {"flat list", R"({"residue1":[1,1,2,2],"residue2":[1,2,1,2],"predicted_aligned_error":[0,5,6,0]})", 2,
         twoByTwo},
        {"mistyped distance falls back",
         R"({"residue1":[1,1,2,2],"residue2":[1,2,1,2],"distance":"x","predicted_aligned_error":[0,5,6,0]})", 2,
         twoByTwo},
        // Cells no position names stay 0; a later position overwrites an earlier one.
        {"unnamed and repeated cells",
         R"({"residue1":[2,1,1],"residue2":[1,1,1],"distance":[6,3,4]})",
         2,
         {4, 0, 6, 0}},
    };
    for (const Case& c : cases) {
        const PredictedAlignedError pae = PredictedAlignedError::read(c.body);
        EXPECT_EQ(pae.count(), c.count) << c.name;
        EXPECT_EQ(pae.values(), c.values) << c.name;
        // None of these bodies declares a maximum, so the default applies to the triple form as
        // well.
        EXPECT_EQ(pae.maximum(), 31.75f) << c.name;
    }
}

// Members are looked up in the record itself and at no other depth. A repeated member counts with
// its last value, even when that value has the wrong type and the earlier one was usable.
TEST(PredictedAlignedError, OnlyTheRecordsOwnMembersCount) {
    struct Case {
        const char* name;
        const char* body;
        std::int64_t count; // 0: noMatrix
        std::vector<float> values;
    };
    const std::vector<Case> cases = {
        {"members of a nested object",
         R"({"predicted_aligned_error":[[5]],"x":{"predicted_aligned_error":[[1,2],[3,4]],
             "max_predicted_aligned_error":3,"residue1":[1],"residue2":[1],"distance":[9]}})",
         1,
         {5}},
        {"only nested members", R"({"x":{"predicted_aligned_error":[[0]]},"y":[{"predicted_aligned_error":[[0]]}]})",
         0,
         {}},
        {"later objects of the list", R"([{"max_predicted_aligned_error":3},{"predicted_aligned_error":[[0]]}])", 0, {}},
        {"a later object does not replace the record",
         R"([{"predicted_aligned_error":[[5]]},{"predicted_aligned_error":[[1,2],[3,4]]}])",
         1,
         {5}},
        {"a repeated member replaces the earlier",
         R"({"predicted_aligned_error":[[1,2],[3,4]],"max_predicted_aligned_error":20,
             "predicted_aligned_error":[[7]],"max_predicted_aligned_error":"x"})",
         1,
         {7}},
        {"a repeated member that is mistyped", R"({"predicted_aligned_error":[[7]],"predicted_aligned_error":{}})", 0, {}},
        {"rows mixed with numbers", R"({"predicted_aligned_error":[[0],1]})", 0, {}},
        {"rows nested too deep", R"({"predicted_aligned_error":[[[0]]]})", 0, {}},
        {"an object of rows", R"({"predicted_aligned_error":{"a":[[0]]}})", 0, {}},
        {"residue numbers in rows", R"({"residue1":[[1]],"residue2":[1],"distance":[4]})", 0, {}},
        {"triples beside rows that are not numbers",
         R"({"residue1":[1],"residue2":[1],"distance":[4],"predicted_aligned_error":[[0,"1"]]})",
         1,
         {4}},
    };
    for (const Case& c : cases) {
        if (c.count == 0) {
            // An unusable member must end in the same failure as a missing one, not in a partly
            // filled matrix.
            EXPECT_EQ(thrown<Failure>([&] { PredictedAlignedError::read(c.body); }), Failure::noMatrix()) << c.name;
            continue;
        }
        const PredictedAlignedError pae = PredictedAlignedError::read(c.body);
        EXPECT_EQ(pae.count(), c.count) << c.name;
        EXPECT_EQ(pae.values(), c.values) << c.name;
        // The default holds even where a body names another maximum: the 3 lies in a nested
        // object, and the 20 is replaced by a later member that is not a number.
        EXPECT_EQ(pae.maximum(), 31.75f) << c.name;
    }
}

// Compares each failure by value, which includes the numbers it carries, and by the exact sentence
// shown to the user.
TEST(PredictedAlignedError, FailuresAreWorded) {
    struct Case {
        const char* body;
        Failure expected;
        const char* text;
    };
    const char* noMatrix = "this JSON carries no predicted_aligned_error matrix";
    // The order of the checks shows in these cases. An empty list of rows is no matrix, but one
    // empty row is a ragged matrix of one residue. Residue numbers 0 and -1 leave no size at all,
    // so they give noMatrix and not badResidue. With 1e300 in residue1 the count is still 2, taken
    // from the numbers that can be residues, and the message names that range. Four values allow 4
    // residues, as the last check of this test shows, but not 5.
    std::vector<Case> cases = {
        {"predicted aligned error", Failure::notJSON(), "this file is not JSON"},
        {"", Failure::notJSON(), "this file is not JSON"},
        {R"({"predicted_aligned_error":[[0]]} x)", Failure::notJSON(), "this file is not JSON"},
        {"[1e999]", Failure::notJSON(), "this file is not JSON"},
        {"[]", Failure::noMatrix(), noMatrix},
        {"31.75", Failure::noMatrix(), noMatrix},
        {R"([{"predicted_aligned_error":[[0]]}, 3])", Failure::noMatrix(), noMatrix},
        {R"({"predicted_aligned_error":[]})", Failure::noMatrix(), noMatrix},
        {R"({"predicted_aligned_error":[[0,"1"],[2,0]]})", Failure::noMatrix(), noMatrix},
        {R"({"max_predicted_aligned_error":31.75})", Failure::noMatrix(), noMatrix},
        {R"({"predicted_aligned_error":[[0,1,2],[0,1,2],[0,1]]})", Failure::ragged(3, 2),
         "the matrix is ragged: a row of 2 in a 3-residue matrix"},
        {R"({"predicted_aligned_error":[[]]})", Failure::ragged(1, 0),
         "the matrix is ragged: a row of 0 in a 1-residue matrix"},
        {R"({"residue1":[1,1,2],"residue2":[1,2,1,2],"distance":[0,5,6,0]})", Failure::noMatrix(), noMatrix},
        {R"({"residue1":[],"residue2":[],"distance":[]})", Failure::noMatrix(), noMatrix},
        {R"({"residue1":[0,-1],"residue2":[1,1],"distance":[0,5]})", Failure::noMatrix(), noMatrix},
        {R"({"residue1":[1,"2"],"residue2":[1,1],"distance":[0,5]})", Failure::noMatrix(), noMatrix},
        // The largest residue number alone would size the matrix: refused
        // before anything is made when the file could not fill it.
        {R"({"residue1":[100000,1,1,1],"residue2":[1,1,1,1],"distance":[0,0,0,0]})", Failure::oversized(100000, 4),
         "this JSON asks for a 100000-residue matrix, larger than its 4 values can fill"},
        {R"({"residue1":[5,1,1,1],"residue2":[1,1,1,1],"distance":[0,0,0,0]})", Failure::oversized(5, 4),
         "this JSON asks for a 5-residue matrix, larger than its 4 values can fill"},
        // Every residue number is a whole number from 1 to the largest first one: a
        // fraction, a number beyond 64 bits, or a scored residue past the count.
        {R"({"residue1":[1,1e300,2,1],"residue2":[1,1,1,2],"distance":[3,4,5,6]})", Failure::badResidue(2),
         "this JSON holds a residue number that is not a whole number from 1 to 2"},
        {R"({"residue1":[1,1,2,2],"residue2":[1,2.5,1,2],"distance":[3,4,5,6]})", Failure::badResidue(2),
         "this JSON holds a residue number that is not a whole number from 1 to 2"},
        {R"({"residue1":[1,2,2],"residue2":[3,1,2],"distance":[9,6,7]})", Failure::badResidue(2),
         "this JSON holds a residue number that is not a whole number from 1 to 2"},
    };
    // The record is four levels deep; the reader stops past sixteen.
    const std::string deep = R"({"predicted_aligned_error":[[0]],"x":)" + std::string(16, '[');
    // The object is level 1 and the sixteen brackets are levels 2 to 17, one too many. The text
    // also ends without closing them, yet the depth has to be reported and not a syntax error.
    const std::string deepWords =
        "this file is nested deeper than 16 levels; aligned-error files are read to a depth of 16";
    // The case keeps bare pointers into deep and deepWords, so both strings must stay alive and
    // unchanged until the loop below has run.
    cases.push_back({deep.c_str(), Failure::beyondLimits(deepWords), deepWords.c_str()});
    // One bracket fewer gives exactly 16 levels, which is still read, and the extra member is then
    // ignored.
    const std::string shallow = R"({"predicted_aligned_error":[[0]],"x":)" + std::string(15, '[') +
                                std::string(15, ']') + "}";
    EXPECT_EQ(PredictedAlignedError::read(shallow).count(), 1);
    for (const Case& c : cases) {
        const Failure failure = thrown<Failure>([&] { PredictedAlignedError::read(c.body); });
        EXPECT_EQ(failure, c.expected) << c.body;
        EXPECT_EQ(failure.description(), c.text) << c.body;
        // The exception text must be the same sentence as the description, so either may be shown.
        EXPECT_STREQ(failure.what(), c.text);
    }
    // Four values may fill a 4-residue matrix sparsely.
    EXPECT_EQ(
        PredictedAlignedError::read(R"({"residue1":[4,1,1,1],"residue2":[4,1,1,1],"distance":[7,0,0,0]})").value(3, 3),
        7.0f);
}

// A cell without an entry gives no value instead of an error, so callers can ask for any pair of
// indices.
TEST(PredictedAlignedError, CellsOutsideTheMatrixAreNone) {
    const PredictedAlignedError pae(2, {0, 1, 2, 0});
    // Each index needs its own bounds check. For {0, 2} the computed position is 0 * 2 + 2 = 2,
    // which lies inside the four entries and would return the value of cell (1, 0).
    for (const auto& [aligned, scored] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {-1, 0}, {0, -1}, {2, 0}, {0, 2}, {INT64_MAX, 0}, {INT64_MIN, INT64_MIN}})
        EXPECT_EQ(pae.value(aligned, scored), std::nullopt) << aligned << ", " << scored;
    // An empty matrix has no largest entry and answers 0.
    EXPECT_EQ(PredictedAlignedError(0, {}).worst(), 0.0f);
    // With only negative entries the answer is -1, so the search must not start from 0.
    EXPECT_EQ(PredictedAlignedError(2, {-3, -1, -2, -4}).worst(), -1.0f);
    // Made directly with fewer entries than its count asks, a matrix answers
    // none for the cells it lacks instead of reading past them.
    const PredictedAlignedError partial(3, {1, 2});
    // Three columns put cell (0, 1) at position 1, the last entry present. Cell (0, 2) is at
    // position 2 and has none.
    EXPECT_EQ(partial.value(0, 1), 2.0f);
    EXPECT_EQ(partial.value(0, 2), std::nullopt);
    EXPECT_EQ(partial.value(2, 2), std::nullopt);
    // Row times count does not fit in 64 bits here, so the check has to avoid computing that
    // product and must still find that the cell is missing.
    EXPECT_EQ(PredictedAlignedError(INT64_MAX, {5}).value(INT64_MAX - 1, INT64_MAX - 1), std::nullopt);
    // Copies share their entries and compare equal to a fresh read.
    const PredictedAlignedError copy = pae;
    // Comparing addresses shows that copying the matrix does not duplicate its entries, which
    // matters for matrices of many thousand cells.
    EXPECT_EQ(&copy.values(), &pae.values());
    EXPECT_EQ(copy, PredictedAlignedError::read(R"({"predicted_aligned_error":[[0,1],[2,0]]})"));
    // Same entries, different maximum: the maximum is part of equality.
    EXPECT_NE(pae, PredictedAlignedError(2, {0, 1, 2, 0}, 30));
}

TEST(PredictedAlignedError, ReadsBothFormsOfTheArchiveFiles) {
    // The current schema: 335 rows of whole numbers.
    const std::string current = fixture("AF-A0A6J1BG53-predicted_aligned_error.json");
    const std::vector<double> entries = listAfter(current, "predicted_aligned_error");
    const PredictedAlignedError rows = PredictedAlignedError::read(current);
    ASSERT_EQ(rows.count(), 335);
    // Guards the indexing of entries below and shows that the scanner found each of the 335 * 335
    // = 112225 cells.
    ASSERT_EQ(entries.size(), 335u * 335u);
    // The scanner reads doubles, so they are narrowed to float before the comparison, as the
    // matrix stores floats.
    EXPECT_EQ(rows.values(), std::vector<float>(entries.begin(), entries.end()));
    EXPECT_EQ(rows.maximum(), 31.75f);
    EXPECT_EQ(rows.worst(), float(*std::max_element(entries.begin(), entries.end())));
    EXPECT_EQ(rows.value(0, 1), float(entries[1]));
    // Entry 335 is the first of the second row. Together with the check before it, this fixes
    // which index is the row.
    EXPECT_EQ(rows.value(1, 0), float(entries[335]));

    // The old schema: one triple for each of 309 x 309 cells.
    const std::string old = fixture("pae.json");
    const std::vector<double> aligned = listAfter(old, "residue1");
    const std::vector<double> scored = listAfter(old, "residue2");
    const std::vector<double> distance = listAfter(old, "distance");
    const PredictedAlignedError triples = PredictedAlignedError::read(old);
    ASSERT_EQ(triples.count(), 309);
    ASSERT_EQ(distance.size(), 309u * 309u);
    // The three lists are read in parallel below, so they must have the same length.
    ASSERT_EQ(aligned.size(), distance.size());
    ASSERT_EQ(scored.size(), distance.size());
    EXPECT_EQ(triples.maximum(), 31.75f);
    // Mismatches are counted and checked once, since an expectation per cell could print up to
    // 95481 failures.
    std::size_t mismatched = 0;
    // Each triple is looked up by its own residue numbers, less 1 for the cell index, so the order
    // of the triples in the file does not matter. A cell without a value also differs from the
    // distance and is counted.
    for (std::size_t k = 0; k < distance.size(); ++k)
        if (triples.value(std::int64_t(aligned[k]) - 1, std::int64_t(scored[k]) - 1) != float(distance[k]))
            ++mismatched;
    EXPECT_EQ(mismatched, 0u);
}
