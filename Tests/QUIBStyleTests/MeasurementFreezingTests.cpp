/*
 * Checks how a measurement result is fixed into a script and when it counts as frozen. Results
 * made by `result` become bindings, bindings are written as indented arrow lines under their
 * statement, and those lines are read back by the script parser to show that they survive the
 * trip. FrozenRecords then decides from the statement's verb, its bindings and the set of
 * re-resolved subjects whether the record stands; that set is keyed by lower-case subject.
 */
#include "QUIBStyle/Script/MeasurementFreezing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Script.hpp"

namespace quib {
namespace {

// The date is fixed so that rendered lines can be compared literally. The pairs are default-made,
// as just their number matters to these tests; `pairs` must not be negative, since it is converted
// to an unsigned size.
MeasureResult result(MeasureKind kind, std::optional<float> value, int pairs, std::string criteria) {
    MeasureResult r;
    r.kind = kind;
    r.value = value;
    r.pairs.resize(std::size_t(pairs));
    r.criteria = std::move(criteria);
    r.frozen = "2026-12-19";
    return r;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

TEST(MeasurementFreezing, BindingHoldsTheRecordAndDateAndNothingElse) {
    struct Case {
        MeasureResult result;
        std::string line;
    };
    // The first row shows rounding to two decimals, 3.456 to 3.46, the second a result without a
    // value, whose one pair is worded as `1 bond`.
    const Case cases[] = {
        {result(MeasureKind::distance, 3.456f, 0, "closest heavy atoms"),
         "   -> 3.46 \u00C5 \u00B7 closest heavy atoms [2026-12-19]"},
        {result(MeasureKind::hydrogenBonds, std::nullopt, 1, "D\u00B7\u00B7\u00B7A \u2264 3.5 \u00C5"),
         "   -> 1 bond \u00B7 D\u00B7\u00B7\u00B7A \u2264 3.5 \u00C5 [2026-12-19]"},
    };
    for (const Case& c : cases) {
        const FreezeBinding b = MeasurementFreezing::binding(c.result);
        EXPECT_FALSE(b.subject.has_value());
        EXPECT_FALSE(b.raw.has_value());
        EXPECT_EQ(b.stamp, std::optional<std::string>("2026-12-19"));
        EXPECT_EQ(b.resolution, c.result.frozenRecord());
        EXPECT_EQ(b.render(), c.line);
    }
}

TEST(MeasurementFreezing, ScriptLinesKeepEarlierBindingsFirstAndReadBackFrozen) {
    const Statement measure = Canon::parse("measure the distance between residue 10 and residue 20");
    const MeasureResult first = result(MeasureKind::distance, 4.0f, 0, "first run");
    const MeasureResult second = result(MeasureKind::distance, 5.25f, 0, "second run");
    const std::vector<std::string> lines =
        MeasurementFreezing::scriptLines(MeasurementFreezing::freeze(measure, first), second, ScriptLocale::enGB);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], measure.render());
    EXPECT_EQ(lines[1], "     -> 4.00 \u00C5 \u00B7 first run [2026-12-19]");
    EXPECT_EQ(lines[2], "     -> 5.25 \u00C5 \u00B7 second run [2026-12-19]");

    // What the script writes, the script reader reads back as a frozen measure.
    const std::vector<Statement> read = Script::parse(joined(lines)).statements();
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].bindings.size(), 2u);
    // Inside a script a binding is indented by two more spaces than `render` gives, five instead
    // of three, hence the cut.
    EXPECT_EQ(read[0].bindings[1].render(), lines[2].substr(2));
    EXPECT_TRUE(FrozenRecords::isFrozen(read[0], {}));
    // Upper case goes in and a lower-case key comes out: `re-resolve THE DISTANCE` releases `the
    // distance`. The `show` sentence in the same list adds no key.
    const std::string upper = "re-resolve " + text::uppercased(measure.object->text());
    const auto released = FrozenRecords::reResolved({Canon::parse(upper), Canon::parse("show the ligand")});
    EXPECT_EQ(released, (std::unordered_set<std::string>{text::lowercased(measure.object->text())}));
    EXPECT_FALSE(FrozenRecords::isFrozen(read[0], released));
}

TEST(FrozenRecords, SubjectsAndWhatCountsAsFrozen) {
    const FreezeBinding bound(std::nullopt, "2 contacts \u00B7 within 0.5 \u00C5", "2026-12-19");
    struct Case {
        std::string line; // empty: a measure without an object
        bool withBinding;
        std::string subject;
        bool frozen;
    };
    // An annotation is keyed by its label where it has one and by its object otherwise. The last
    // two rows carry a binding and still aren't frozen, so the verb counts as well.
    const Case cases[] = {
        {"measure the distance between residue 10 and residue 20", true, "the distance", true},
        {"measure the distance between residue 10 and residue 20", false, "the distance", false},
        {"measure Hydrogen Bonds", true, "hydrogen bonds", true},
        {"annotate the ligand as Site One", true, "site one", true},
        {"annotate the ligand", true, "the ligand", true},
        {"", true, "", true},
        {"show the protein as cartoon", true, "the protein", false},
        {"re-resolve the pocket", true, "the pocket", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Statement s = c.line.empty() ? Statement(Verb::measure) : Canon::parse(c.line);
        if (c.withBinding) s.bindings.push_back(bound);
        EXPECT_EQ(FrozenRecords::subject(s), c.subject);
        EXPECT_EQ(FrozenRecords::isFrozen(s, {}), c.frozen);
        // A re-resolve of the ligand releases only what is keyed by the ligand,
        // and no re-resolve can name the empty subject.
        const auto ligand = FrozenRecords::reResolved({Canon::parse("re-resolve THE LIGAND")});
        // Just the row `annotate the ligand` is released. `annotate the ligand as Site One` names
        // the ligand too but is keyed by its label, so it stays frozen.
        EXPECT_EQ(FrozenRecords::isFrozen(s, ligand), c.frozen && c.subject != "the ligand");
    }
}

TEST(FrozenRecords, NoteJoinsEveryBindingOfTheStatement) {
    Statement s = Canon::parse("measure the distance between residue 10 and residue 20");
    s.bindings = {FreezeBinding(std::nullopt, "4.00 \u00C5 \u00B7 a", "2026-12-01"),
                  FreezeBinding::fromRaw("x = 12 atoms")};
    // Bindings keep their own leading spaces and are joined by a semicolon and a space, a raw one
    // like a dated one.
    EXPECT_EQ(FrozenRecords::note(s), s.render() + " \u2014    -> 4.00 \u00C5 \u00B7 a [2026-12-01];    -> x = 12 atoms"
                                                   " (frozen; `re-resolve` to update)");
}

TEST(MeasurementFreezing, OnlyABoundMeasureCarriesItsCriteria) {
    Statement measure = Canon::parse("measure the distance between residue 10 and residue 20");
    EXPECT_FALSE(MeasurementFreezing::carriesCriteria(measure));
    // A binding without a value is enough. It is the unbound measure that carries no criteria,
    // while a `show` sentence needs no binding for it.
    EXPECT_TRUE(MeasurementFreezing::carriesCriteria(
        MeasurementFreezing::freeze(measure, result(MeasureKind::distance, std::nullopt, 0, "no atoms"))));
    EXPECT_TRUE(MeasurementFreezing::carriesCriteria(Canon::parse("show the protein as cartoon")));
}

} // namespace
} // namespace quib
