/*
 * Maps numbers to colours through stops or bands, describes those mappings as legends, and defines
 * the fixed ramps. A value in a ramp with stops is first scaled by the domain to 0...1 and then
 * blended between two neighbouring stops in OKLCh; a banded ramp compares the raw value with its
 * band edges. Legends take their tick swatches from the same colour lookup, so key and figure
 * agree. The fixed ramps are function-local statics, except charge, which depends on its argument.
 */
#include "QUIBStyle/Colour/Ramp.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/Schemes/Registry.hpp"

namespace quib {

namespace {

Colour middleGrey() { return OKLab::resolve(0.5f, 0, 0); }

// The catalogue's own "#RRGGBB" constants, all well formed.
Colour hex(std::string_view text) { return ColourParser::hex(text); }

Colour oklch(float L, float C, float H) { return OKLab::resolve(L, C, H); }

// Rows must be given in ascending t, since interpolate() searches them in order and nothing here
// sorts them.
std::vector<RampStop> hexStops(std::initializer_list<std::pair<float, std::string_view>> rows) {
    std::vector<RampStop> stops;
    for (const auto& [t, text] : rows) stops.push_back({t, hex(text)});
    return stops;
}

Colour interpolate(const std::vector<RampStop>& stops, float t) {
    if (stops.empty()) return middleGrey();
    if (stops.size() == 1 || t <= stops.front().t) return stops.front().colour;
    if (t >= stops.back().t) return stops.back().colour;
    // Finds the first stop at or beyond t, so that k - 1 and k enclose it. With stops at 0, 0.5
    // and 1, t = 0.6 gives k = 2 and f = 0.2.
    std::size_t k = 1;
    while (k + 1 < stops.size() && stops[k].t < t) ++k;
    const Colour& a = stops[k - 1].colour;
    const Colour& b = stops[k].colour;
    const float span = stops[k].t - stops[k - 1].t;
    const float f = span == 0 ? 0 : (t - stops[k - 1].t) / span;
    const float L = a.L + (b.L - a.L) * f;
    const float C = a.C + (b.C - a.C) * f;
    // A grey has no meaningful hue, so the other end's hue is kept throughout.
    float H;
    if (a.C < 0.01f)
        H = b.C < 0.01f ? a.H : b.H;
    else if (b.C < 0.01f)
        H = a.H;
    else {
        // Goes the short way round the hue circle. From 355 to 27, d is -328 and becomes 32, so
        // halfway H is 371, which the wrap below turns into 11.
        float d = b.H - a.H;
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        H = a.H + d * f;
    }
    if (H < 0)
        H += 360;
    else if (H >= 360)
        H -= 360;
    // Two colours inside sRGB can have a blend outside it; resolve() then lowers the chroma and
    // keeps L and H.
    return OKLab::resolve(L, C, H);
}

std::string unitsSuffix(const std::optional<std::string>& units) { return units ? " " + *units : std::string(); }

} // namespace

Colour Ramp::colour(float value) const {
    if (kind == RampKind::banded) {
        if (bands.empty()) return middleGrey();
        for (const RampBand& band : bands)
            if (band.lower <= value && value < band.upper) return band.colour;
        // Reached when no band holds the value. Upper edges are exclusive, so a value equal to the
        // last one takes the last band; NaN fails every comparison and takes the first.
        return value >= bands.back().upper ? bands.back().colour : bands.front().colour;
    }
    // Written as a negated less-than so that a NaN bound is caught along with an empty or reversed
    // domain, before the division below. The categorical ramp has no domain, so here it yields its
    // first stop for every value.
    if (!domain || !(domain->min < domain->max)) return stops.empty() ? middleGrey() : stops.front().colour;
    float t = (value - domain->min) / (domain->max - domain->min);
    // NaN is tested first because std::min(t, 1.0f) would return it unchanged. An infinite value
    // ends up at 0 or 1 like any other value outside the domain.
    t = std::isnan(t) ? 1 : std::min(t, 1.0f);
    if (t < 0) t = 0;
    return interpolate(stops, t);
}

// Stops are stored as 0...1 positions, so they stretch with the new domain. Band edges and centre
// are in value units and are copied unchanged.
Ramp Ramp::withDomain(float min, float max) const {
    Ramp copy = *this;
    copy.domain = Domain{min, max};
    return copy;
}

// Categorical ramps number their stops from 1 and banded ramps reuse their band labels; both
// ignore ticks and carry no note. The rest get evenly spaced ticks at a round step, with the exact
// range as the note.
Legend Ramp::legend(int ticks) const {
    Legend legend{.title = name, .entries = {}, .note = std::nullopt, .isSelfEvident = false};
    if (kind == RampKind::categorical) {
        for (std::size_t k = 0; k < stops.size(); ++k)
            legend.entries.push_back({numbers::integer(std::int64_t(k + 1)), stops[k].colour});
        return legend;
    }
    if (kind == RampKind::banded) {
        for (const RampBand& band : bands) legend.entries.push_back({band.label, band.colour});
        return legend;
    }
    if (!domain) {
        legend.note = "no range";
        return legend;
    }
    const int count = ticks < 3 ? 2 : ticks;
    // Rounds the ideal spacing to 1, 2, 2.5, 5 or 10 times a power of ten. For 0...100 with 4
    // ticks, raw is 33.3, g is 10 and m is 3.33, so the step is 25 and the ticks are 0, 25, 50 and
    // 75.
    const float raw = (domain->max - domain->min) / float(count - 1);
    // The lower limit keeps log10 away from zero and negative numbers when the domain is empty or
    // reversed.
    const float g = std::pow(10.0f, std::floor(std::log10(std::max(raw, 0.000001f))));
    const float m = raw / g;
    float step = m < 1.5f ? g : m < 2.25f ? 2 * g : m < 3.5f ? 2.5f * g : m < 7.5f ? 5 * g : 10 * g;
    step = std::max(step, 0.000001f);
    // As many decimals as the step needs (0.5 one, 0.25 two, 2.5 one), so each
    // label names its own swatch's value and no two ticks share a label.
    int decimals = 0;
    // Multiplies by ten until the step is whole: 0.25 becomes 2.5, then 25, giving two decimals.
    // The tolerance is needed because a float such as 0.1 is not exact once widened to double.
    for (double scaled = step; decimals < 6 && std::fabs(scaled - std::round(scaled)) > 1e-4 * std::max(1.0, scaled);
         scaled *= 10)
        ++decimals;
    // Rounding down to a multiple of the step can put the first tick below the domain. For 1...9
    // with 5 ticks the step is 2 and the ticks run 0, 2, 4, 6, 8; the 0 is coloured as the
    // minimum.
    const float start = step * std::floor(domain->min / step);
    std::set<std::string> seen;
    for (int i = 0; i < count; ++i) {
        // Multiplying by i, instead of adding the step repeatedly, keeps rounding error from
        // building up.
        const float value = start + step * float(i);
        // Half a step of slack keeps a tick that rounding has pushed just past the maximum.
        if (value > domain->max + step / 2) break;
        // fixed() writes a value that rounds to zero as "0", never "-0".
        std::string label = numbers::fixed(value, decimals) + unitsSuffix(units);
        // The set copies the label here, before it is moved into the entry below.
        if (!seen.insert(label).second) continue;
        legend.entries.push_back({std::move(label), colour(value)});
    }
    // The ticks may start below the minimum or stop short of the maximum, so the note gives the
    // real bounds.
    legend.note = frozenRange();
    return legend;
}

std::string Ramp::frozenRange() const {
    if (!domain) return "categorical, no range";
    return "range " + numbers::general(domain->min) + "–" + numbers::general(domain->max) + unitsSuffix(units);
}

bool Ramp::isLightnessMonotonic(int samples) const {
    // Fewer than two samples leave nothing to compare, and would make the divisor below zero or
    // negative.
    if (kind != RampKind::sequential || !domain || samples < 2) return true;
    bool neverFalls = true, neverRises = true;
    float previous = 0;
    for (int i = 0; i < samples; ++i) {
        const float value = domain->min + (domain->max - domain->min) * float(i) / float(samples - 1);
        const float lightness = colour(value).measuredLightness();
        if (i > 0) {
            // Both flags survive a level ramp. The tolerance applies between neighbours, so a
            // drift slower than 0.001 per sample counts as level.
            if (lightness < previous - 0.001f) neverFalls = false;
            if (lightness > previous + 0.001f) neverRises = false;
        }
        previous = lightness;
    }
    return neverFalls || neverRises;
}

// The first band starts at minus infinity so that negative values match it too. The bands alone
// decide the colour; the domain supplies the printed range.
const Ramp& Ramps::pLDDT() {
    static const Ramp ramp{
        .name = "pLDDT",
        .kind = RampKind::banded,
        .stops = {},
        .bands = {{-std::numeric_limits<float>::infinity(), 50, hex("#FF7D45"), "< 50  very low"},
                  {50, 70, hex("#FFDB13"), "50–70  low"},
                  {70, 90, hex("#65CBF3"), "70–90  confident"},
                  {90, 100, hex("#0053D6"), "> 90  very high"}},
        .domain = Ramp::Domain{0, 100},
        .centre = std::nullopt,
        .units = std::nullopt,
        .convention = "AlphaFold DB pLDDT bands",
    };
    return ramp;
}

// Stop lightness falls from 0.68 to 0.40 as the error grows, so the order can be read without hue.
// Between the first two stops the hue runs down from 148 to 55, through yellow.
const Ramp& Ramps::PAE() {
    static const Ramp ramp{
        .name = "PAE",
        .kind = RampKind::sequential,
        .stops = {{0, oklch(0.68f, 0.17f, 148)}, {0.5f, oklch(0.55f, 0.15f, 55)}, {1, oklch(0.40f, 0.11f, 27)}},
        .bands = {},
        .domain = Ramp::Domain{0, 30},
        .centre = std::nullopt,
        .units = "Å",
        .convention = "green for low expected error to red for high, not AlphaFold DB's green–white scale",
    };
    return ramp;
}

const Ramp& Ramps::bFactor() {
    static const Ramp ramp{
        .name = "B-factor",
        .kind = RampKind::sequential,
        .stops = hexStops({{0, "#440154"}, {0.25f, "#3B528B"}, {0.5f, "#21918C"}, {0.75f, "#5EC962"}, {1, "#FDE725"}}),
        .bands = {},
        .domain = Ramp::Domain{0, 100},
        .centre = std::nullopt,
        .units = "Å²",
        .convention = std::nullopt,
    };
    return ramp;
}

// The middle value, 5, lands on white. White has no chroma, so each half keeps the hue of its
// coloured end and only fades.
const Ramp& Ramps::conservation() {
    static const Ramp ramp{
        .name = "conservation",
        .kind = RampKind::sequential,
        .stops = {{0, hex("#10C8D1")}, {0.5f, Palette::white()}, {1, hex("#A02560")}},
        .bands = {},
        .domain = Ramp::Domain{1, 9},
        .centre = std::nullopt,
        .units = std::nullopt,
        .convention = "ConSurf 9-bin",
    };
    return ramp;
}

Ramp Ramps::charge(float limit) {
    // A limit of 0 would leave an empty domain, for which colour() returns the first stop whatever
    // the value. Taking the magnitude keeps min below max, so -5 gives -5...5.
    const float m = limit == 0 ? 1 : std::abs(limit);
    return Ramp{
        .name = "charge",
        .kind = RampKind::diverging,
        .stops = {{0, oklch(0.55f, 0.15f, 27)}, {0.5f, Palette::white()}, {1, oklch(0.55f, 0.15f, 258)}},
        .bands = {},
        .domain = Ramp::Domain{-m, m},
        .centre = 0.0f,
        .units = "e",
        .convention = std::nullopt,
    };
}

const Ramp& Ramps::rmsf() {
    static const Ramp ramp{
        .name = "RMSF",
        .kind = RampKind::sequential,
        .stops = {{0, oklch(0.40f, 0.11f, 282)}, {0.5f, oklch(0.68f, 0.17f, 178)}, {1, oklch(0.82f, 0.095f, 97)}},
        .bands = {},
        .domain = Ramp::Domain{0, 5},
        .centre = std::nullopt,
        .units = "Å",
        .convention = std::nullopt,
    };
    return ramp;
}

const Ramp& Ramps::occupancy() {
    // Calling bFactor() builds that ramp first if needed, and its stops are copied, so the two
    // ramps share colours but not storage.
    static const Ramp ramp{
        .name = "occupancy",
        .kind = RampKind::sequential,
        .stops = bFactor().stops,
        .bands = {},
        .domain = Ramp::Domain{0, 1},
        .centre = std::nullopt,
        .units = std::nullopt,
        .convention = std::nullopt,
    };
    return ramp;
}

const Ramp& Ramps::categorical() {
    static const Ramp ramp = [] {
        Ramp built;
        built.name = "chain";
        built.kind = RampKind::categorical;
        constexpr std::string_view hues[] = {"blue",   "orange", "green", "magenta", "teal",   "red",
                                             "indigo", "lime",   "pink",  "cyan",    "violet", "yellow"};
        // Stop positions are indices from 0 to 11, not fractions of a domain, and the legend reads
        // them in order. The dereference needs every word above to be in Palette::hueAngles, as an
        // unknown one yields an empty optional.
        for (std::size_t k = 0; k < std::size(hues); ++k)
            built.stops.push_back({float(k), *Palette::colour(hues[k], Palette::Step::base)});
        return built;
    }();
    return ramp;
}

const Ramp& Ramps::rainbow() {
    static const Ramp ramp{
        .name = "rainbow",
        .kind = RampKind::sequential,
        .stops = hexStops({{0, "#0000FF"}, {0.25f, "#00FFFF"}, {0.5f, "#00FF00"}, {0.75f, "#FFFF00"}, {1, "#FF0000"}}),
        .bands = {},
        .domain = Ramp::Domain{0, 1},
        .centre = std::nullopt,
        .units = std::nullopt,
        .convention = "PyMOL spectrum, offered only on request",
    };
    return ramp;
}

const std::vector<Ramp>& Ramps::all() {
    static const std::vector<Ramp> ramps{pLDDT(), PAE(),       bFactor(),     conservation(), charge(1),
                                         rmsf(),  occupancy(), categorical(), rainbow()};
    return ramps;
}

std::optional<Ramp> Ramps::defaultFor(std::string_view word) {
    const ColourSchemeProvider* scheme = ColourSchemeRegistry::findRamp(text::lowercased(word));
    // An unmatched word gives a null scheme and so an empty result.
    return scheme ? scheme->ramp() : std::nullopt;
}

} // namespace quib
