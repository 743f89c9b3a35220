/*
 * Tests the ramps that turn a value into a colour and the legends that explain them. The catalogue
 * and its colours are pinned first, then how a value finds its colour through bands or blended
 * stops, then legend ticks, range text, lookup by word and the lightness check. Variants come from
 * charge(), from withDomain() or from changing a local copy, so the shared catalogue stays as it
 * was for the other tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"

using namespace quib;

namespace {

std::vector<std::string> labels(const Legend& legend) {
    std::vector<std::string> out;
    for (const Legend::Entry& entry : legend.entries) out.push_back(entry.label);
    return out;
}

// Compares stops as hex text, which is how the expected colours are written.
std::vector<std::string> stopHexes(const Ramp& ramp) {
    std::vector<std::string> out;
    for (const RampStop& stop : ramp.stops) out.push_back(stop.colour.hex());
    return out;
}

// The name must be one of the palette's hues, because the optional result is read directly.
Colour base(std::string_view hue) { return *Palette::colour(hue, Palette::Step::base); }

// The domain 0...1 matches the stop positions, so the value passed to colour() is also the blend
// fraction.
Ramp twoStop(Colour from, Colour to) {
    Ramp ramp;
    ramp.name = "test";
    ramp.stops = {{0, from}, {1, to}};
    ramp.domain = Ramp::Domain{0, 1};
    return ramp;
}

} // namespace

TEST(Ramps, CatalogueHoldsTheNineRampsInOrder) {
    using D = Ramp::Domain;
    struct Row {
        std::string name;
        RampKind kind;
        std::size_t stops, bands;
        std::optional<D> domain;
        std::optional<float> centre;
        std::optional<std::string> units;
    };
    // A banded ramp has bands and no stops, and the other kinds the reverse. Only the diverging
    // ramp has a centre, and only the categorical one lacks a domain. The order counts, as a later
    // test expects charge at index 4.
    const std::vector<Row> rows{
        {"pLDDT", RampKind::banded, 0, 4, D{0, 100}, std::nullopt, std::nullopt},
        {"PAE", RampKind::sequential, 3, 0, D{0, 30}, std::nullopt, "Å"},
        {"B-factor", RampKind::sequential, 5, 0, D{0, 100}, std::nullopt, "Å²"},
        {"conservation", RampKind::sequential, 3, 0, D{1, 9}, std::nullopt, std::nullopt},
        {"charge", RampKind::diverging, 3, 0, D{-1, 1}, 0.0f, "e"},
        {"RMSF", RampKind::sequential, 3, 0, D{0, 5}, std::nullopt, "Å"},
        {"occupancy", RampKind::sequential, 5, 0, D{0, 1}, std::nullopt, std::nullopt},
        {"chain", RampKind::categorical, 12, 0, std::nullopt, std::nullopt, std::nullopt},
        {"rainbow", RampKind::sequential, 5, 0, D{0, 1}, std::nullopt, std::nullopt},
    };
    const std::vector<Ramp>& all = Ramps::all();
    ASSERT_EQ(all.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].name);
        const Ramp& ramp = all[k];
        EXPECT_EQ(ramp.name, rows[k].name);
        EXPECT_EQ(ramp.kind, rows[k].kind);
        EXPECT_EQ(ramp.stops.size(), rows[k].stops);
        EXPECT_EQ(ramp.bands.size(), rows[k].bands);
        EXPECT_EQ(ramp.domain, rows[k].domain);
        EXPECT_EQ(ramp.centre, rows[k].centre);
        EXPECT_EQ(ramp.units, rows[k].units);
        // Positions must strictly rise, because two stops at one position leave no span to blend
        // across. Starting at 1 also skips the ramp without stops.
        for (std::size_t s = 1; s < ramp.stops.size(); ++s) EXPECT_LT(ramp.stops[s - 1].t, ramp.stops[s].t);
    }
    EXPECT_EQ(Ramps::pLDDT().convention, "AlphaFold DB pLDDT bands");
    EXPECT_EQ(Ramps::conservation().convention, "ConSurf 9-bin");
    EXPECT_EQ(Ramps::rainbow().convention, "PyMOL spectrum, offered only on request");
    EXPECT_TRUE(Ramps::PAE().convention.has_value());
    EXPECT_EQ(RampKind::fromRawValue("banded"), RampKind::banded);
}

TEST(Ramps, StopsAndBandsCarryTheirColours) {
    EXPECT_EQ(stopHexes(Ramps::bFactor()),
              (std::vector<std::string>{"#440154", "#3B528B", "#21918C", "#5EC962", "#FDE725"}));
    // Occupancy uses the B-factor colours and differs in its domain, 0...1 instead of 0...100.
    EXPECT_EQ(Ramps::occupancy().stops, Ramps::bFactor().stops);
    EXPECT_EQ(stopHexes(Ramps::rainbow()),
              (std::vector<std::string>{"#0000FF", "#00FFFF", "#00FF00", "#FFFF00", "#FF0000"}));
    EXPECT_EQ(stopHexes(Ramps::conservation()),
              (std::vector<std::string>{"#10C8D1", Palette::white().hex(), "#A02560"}));

    struct OKLChStop {
        const Ramp& ramp;
        std::size_t index;
        float t, L, C, H;
    };
    // A named copy, because three table rows refer to it and the white middle stop is checked
    // after the loop.
    const Ramp charge = Ramps::charge(1);
    const OKLChStop stops[] = {
        {Ramps::PAE(), 0, 0, 0.68f, 0.17f, 148},     {Ramps::PAE(), 1, 0.5f, 0.55f, 0.15f, 55},
        {Ramps::PAE(), 2, 1, 0.40f, 0.11f, 27},      {charge, 0, 0, 0.55f, 0.15f, 27},
        {charge, 2, 1, 0.55f, 0.15f, 258},           {Ramps::rmsf(), 0, 0, 0.40f, 0.11f, 282},
        {Ramps::rmsf(), 1, 0.5f, 0.68f, 0.17f, 178}, {Ramps::rmsf(), 2, 1, 0.82f, 0.095f, 97},
    };
    // The colours are compared with OKLab::resolve() of the same lightness, chroma and hue, so
    // both sides go through one conversion.
    for (const OKLChStop& row : stops) {
        SCOPED_TRACE(row.ramp.name + " stop " + std::to_string(row.index));
        const RampStop& stop = row.ramp.stops.at(row.index);
        EXPECT_EQ(stop.t, row.t);
        EXPECT_EQ(stop.colour, OKLab::resolve(row.L, row.C, row.H));
    }
    EXPECT_EQ(charge.stops[1].colour, Palette::white());

    const char* hues[] = {"blue",   "orange", "green", "magenta", "teal",   "red",
                          "indigo", "lime",   "pink",  "cyan",    "violet", "yellow"};
    // Positions here are whole numbers from 0 to 11, one per category, not fractions of a domain.
    for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(Ramps::categorical().stops[k].t, float(k));
        EXPECT_EQ(Ramps::categorical().stops[k].colour, base(hues[k])) << hues[k];
    }

    struct BandRow {
        float lower, upper;
        const char* hex;
        const char* label;
    };
    // The first band is open downwards, so a value below 0 still falls in a band. Each band's
    // upper bound is the next one's lower bound, which leaves no gap.
    const BandRow bands[] = {{-std::numeric_limits<float>::infinity(), 50, "#FF7D45", "< 50  very low"},
                             {50, 70, "#FFDB13", "50\u201370  low"},
                             {70, 90, "#65CBF3", "70\u201390  confident"},
                             {90, 100, "#0053D6", "> 90  very high"}};
    for (std::size_t k = 0; k < 4; ++k) {
        const RampBand& band = Ramps::pLDDT().bands[k];
        EXPECT_EQ(band.lower, bands[k].lower);
        EXPECT_EQ(band.upper, bands[k].upper);
        EXPECT_EQ(band.colour.hex(), bands[k].hex);
        EXPECT_EQ(band.label, bands[k].label);
    }
}

TEST(Ramps, ColourOfAValueClampsToTheEnds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const Ramp& ramp;
        float value;
        std::string hex;
    };
    // A band includes its lower bound, so 50 is already in the second band, and values from 100 up
    // stay in the last. NaN takes the first band of a banded ramp but the last stop of a blended
    // one. The categorical ramp has no domain, and 7 gives its first colour, blue, not the one at
    // position 7. A domain of zero width, 5 to 5, gives the first stop. That row's temporary ramp
    // lives as long as the array, because brace initialisation extends it.
    const Row rows[] = {
        {Ramps::pLDDT(), 49.9f, "#FF7D45"},
        {Ramps::pLDDT(), 50, "#FFDB13"},
        {Ramps::pLDDT(), 95, "#0053D6"},
        {Ramps::pLDDT(), 100, "#0053D6"},
        {Ramps::pLDDT(), 150, "#0053D6"},
        {Ramps::pLDDT(), -1000, "#FF7D45"},
        {Ramps::pLDDT(), nan, "#FF7D45"},
        {Ramps::bFactor(), -5, "#440154"},
        {Ramps::bFactor(), 500, "#FDE725"},
        {Ramps::bFactor(), 25, "#3B528B"},
        {Ramps::bFactor(), nan, "#FDE725"},
        {Ramps::rainbow(), 0.5f, "#00FF00"},
        {Ramps::categorical(), 7, base("blue").hex()},
        {Ramps::bFactor().withDomain(5, 5), 9, "#440154"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.ramp.colour(row.value).hex(), row.hex) << row.ramp.name << " at " << row.value;

    Ramp bandless = Ramps::pLDDT();
    // A banded ramp with no bands left falls back to a mid grey and does not fail.
    bandless.bands.clear();
    EXPECT_EQ(bandless.colour(60), OKLab::resolve(0.5f, 0, 0));
}

TEST(Ramps, HueTakesTheShorterArcAndIgnoresGreys) {
    // A grey has no hue of its own, so the blend takes the other end's hue all the way, whichever
    // end the grey is on. Blending the grey's stored hue would tint the colours in between.
    const Ramp fromGrey = twoStop(Palette::grey(50), base("blue"));
    for (float t : {0.1f, 0.5f, 0.9f}) EXPECT_FLOAT_EQ(fromGrey.colour(t).H, 258) << t;
    EXPECT_FLOAT_EQ(twoStop(base("blue"), Palette::grey(50)).colour(0.5f).H, 258);

    // Red at 27 to pink at 355 crosses 0, so half way is 11, not 191.
    const Ramp redToPink = twoStop(base("red"), base("pink"));
    EXPECT_NEAR(redToPink.colour(0.5f).H, 11, 1e-3);
    EXPECT_NEAR(redToPink.colour(0.75f).H, 3, 1e-3);
    EXPECT_NEAR(redToPink.colour(0.25f).H, 19, 1e-3);
    EXPECT_FLOAT_EQ(redToPink.colour(0.5f).L, 0.68f);
}

TEST(Ramps, LegendTicksAreTidyAndNeverRepeatOrReadMinusZero) {
    struct Row {
        const char* what;
        Ramp ramp;
        int ticks;
        std::vector<std::string> labels;
    };
    // The tick count is a wish, not a promise: 3...17 with 5 asked gives four ticks in steps of 5,
    // from 0 below the domain to 15 inside it. Asking for 0 or 1 acts like 2. All labels of a
    // legend share the decimals its step needs, so a step of 0.25 writes 0.00 and a step of 2.5
    // writes 5.0. Categorical and banded legends ignore the count and list every entry, with
    // categories numbered from 1.
    const Row rows[] = {
        {"B-factor", Ramps::bFactor(), 5, {"0 Å²", "25 Å²", "50 Å²", "75 Å²", "100 Å²"}},
        {"narrowed to 0...1",
         Ramps::bFactor().withDomain(0, 1),
         5,
         {"0.00 Å²", "0.25 Å²", "0.50 Å²", "0.75 Å²", "1.00 Å²"}},
        {"step of 0.1", Ramps::rainbow().withDomain(0, 0.4f), 5, {"0.0", "0.1", "0.2", "0.3", "0.4"}},
        {"charge", Ramps::charge(1), 5, {"-1.0 e", "-0.5 e", "0.0 e", "0.5 e", "1.0 e"}},
        {"step of 2.5", Ramps::charge(5), 5, {"-5.0 e", "-2.5 e", "0.0 e", "2.5 e", "5.0 e"}},
        {"charge, one decimal", Ramps::charge(0.2f), 5, {"-0.2 e", "-0.1 e", "0.0 e", "0.1 e", "0.2 e"}},
        {"untidy domain", Ramps::rmsf().withDomain(3, 17), 5, {"0 Å", "5 Å", "10 Å", "15 Å"}},
        {"no ticks asked", Ramps::PAE(), 0, {"0 Å", "25 Å"}},
        {"one tick asked", Ramps::PAE(), 1, {"0 Å", "25 Å"}},
        {"two ticks asked", Ramps::PAE(), 2, {"0 Å", "25 Å"}},
        {"categorical", Ramps::categorical(), 5, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
        {"banded",
         Ramps::pLDDT(),
         5,
         {"< 50  very low", "50\u201370  low", "70\u201390  confident", "> 90  very high"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Legend legend = row.ramp.legend(row.ticks);
        EXPECT_EQ(labels(legend), row.labels);
        EXPECT_EQ(legend.title, row.ramp.name);
        EXPECT_FALSE(legend.isSelfEvident);
        const bool scaled = row.ramp.kind == RampKind::sequential || row.ramp.kind == RampKind::diverging;
        // Only ramps with a continuous scale carry their range as a note. The others must have no
        // note at all, not an empty one.
        EXPECT_EQ(legend.note, scaled ? std::optional(row.ramp.frozenRange()) : std::nullopt);
    }

    // Each label names its own swatch's value.
    const Ramp charge = Ramps::charge(1);
    const Legend ticks = charge.legend(5);
    ASSERT_EQ(ticks.entries.size(), 5u);
    // The five ticks of -1...1 are 0.5 apart, and steps of a half are exact in float, so the
    // colours can be compared for equality.
    for (std::size_t k = 0; k < ticks.entries.size(); ++k)
        EXPECT_EQ(ticks.entries[k].colour, charge.colour(-1.0f + 0.5f * float(k))) << ticks.entries[k].label;
    // Ticks beyond the domain take the end colour.
    EXPECT_EQ(Ramps::rmsf().withDomain(3, 17).legend(5).entries[0].colour, Ramps::rmsf().stops.front().colour);

    Ramp unbounded = Ramps::bFactor();
    // Without a domain there is nothing to place ticks on: the legend keeps its title, has no
    // entries and says so in the note.
    unbounded.domain.reset();
    Legend noRange;
    noRange.title = "B-factor";
    noRange.note = "no range";
    EXPECT_EQ(unbounded.legend(5), noRange);
}

TEST(Ramps, FrozenRangeAndLegendText) {
    // Numbers here are written as short as they go, 0 and not 0.00, whatever decimals the ticks
    // use. The unit follows only if the ramp has one.
    EXPECT_EQ(Ramps::bFactor().frozenRange(), "range 0\u2013100 Å²");
    EXPECT_EQ(Ramps::conservation().frozenRange(), "range 1\u20139");
    EXPECT_EQ(Ramps::charge(2.5f).frozenRange(), "range -2.5\u20132.5 e");
    EXPECT_EQ(Ramps::categorical().frozenRange(), "categorical, no range");

    const Legend legend = Ramps::bFactor().withDomain(0, 1).legend(5);
    // Each entry is a line of its own, and the note comes last in brackets with no newline after
    // it. The inner hex values are read from the legend itself, so for them this checks the layout
    // and not the colours.
    EXPECT_EQ(legend.text(), "B-factor\n  #440154  0.00 Å²\n  " + legend.entries[1].colour.hex() + "  0.25 Å²\n  " +
                                 legend.entries[2].colour.hex() + "  0.50 Å²\n  " + legend.entries[3].colour.hex() +
                                 "  0.75 Å²\n  " + legend.entries[4].colour.hex() + "  1.00 Å²\n  (range 0\u20131 Å²)");
    Legend plain;
    plain.title = "chain";
    // With no note there is no bracketed line, and the text ends after the last entry.
    plain.entries = {{"1", Palette::black()}};
    EXPECT_EQ(plain.text(), "chain\n  #000000  1");
}

TEST(Ramps, DefaultForAColourByWord) {
    struct Row {
        const char* word;
        std::optional<std::string> ramp;
    };
    // Case is ignored and some words are aliases, such as flexibility for RMSF. Otherwise the
    // whole word must match: blanks are not trimmed, so " pae" finds nothing, and "b factor" with
    // a space is not an alias.
    const Row rows[] = {
        {"plddt", "pLDDT"},
        {"pLDDT", "pLDDT"},
        {"PAE", "PAE"},
        {"B-Factor", "B-factor"},
        {"bfactor", "B-factor"},
        {"conservation", "conservation"},
        {"charge", "charge"},
        {"Electrostatics", "charge"},
        {"rmsf", "RMSF"},
        {"flexibility", "RMSF"},
        {"occupancy", "occupancy"},
        {"chain", "chain"},
        {"secondary structure", "chain"},
        {"rainbow", "rainbow"},
        {"spectrum", "rainbow"},
        {" pae", std::nullopt},
        {"b factor", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<Ramp> ramp = Ramps::defaultFor(row.word);
        EXPECT_EQ(ramp ? std::optional(ramp->name) : std::nullopt, row.ramp) << "'" << row.word << "'";
    }
    // The word alone carries no limit, so it stands for charge(1).
    EXPECT_EQ(Ramps::defaultFor("charge"), Ramps::charge(1));
}

TEST(Ramps, ChargeLimitAndEquality) {
    // The limit counts by its size, so -3 still gives a domain that runs upwards, -3...3. A limit
    // of 0 would give an empty domain and becomes 1.
    EXPECT_EQ(Ramps::charge(-3).domain, (Ramp::Domain{-3, 3}));
    EXPECT_EQ(Ramps::charge(0).domain, (Ramp::Domain{-1, 1}));
    EXPECT_EQ(Ramps::charge(1), Ramps::all()[4]);
    // Equality compares contents, the domain included, so setting the same domain again gives an
    // equal ramp.
    EXPECT_NE(Ramps::charge(2), Ramps::charge(1));
    EXPECT_NE(Ramps::bFactor().withDomain(0, 50), Ramps::bFactor());
    EXPECT_EQ(Ramps::bFactor().withDomain(0, 100), Ramps::bFactor());
}

TEST(Ramps, LightnessMonotonicity) {
    Ramp unbounded = Ramps::bFactor();
    unbounded.domain.reset();
    struct Row {
        const char* what;
        Ramp ramp;
        bool monotonic;
    };
    // Lightness may rise or fall as long as it keeps one direction, so white to black passes. The
    // rainbow goes up and down between blue, yellow and red and fails. Charge climbs from 0.55 to
    // white and back yet reports true, so true does not prove a steady rise for a diverging ramp.
    // A ramp without a domain reports true as well.
    const Row rows[] = {
        {"B-factor", Ramps::bFactor(), true},
        {"rmsf", Ramps::rmsf(), true},
        {"falling", twoStop(Palette::white(), Palette::black()), true},
        {"rainbow", Ramps::rainbow(), false},
        {"PAE", Ramps::PAE(), true},
        {"categorical", Ramps::categorical(), true},
        {"charge", Ramps::charge(1), true},
        {"banded", Ramps::pLDDT(), true},
        {"no domain", unbounded, true},
    };
    for (const Row& row : rows) EXPECT_EQ(row.ramp.isLightnessMonotonic(32), row.monotonic) << row.what;
}
