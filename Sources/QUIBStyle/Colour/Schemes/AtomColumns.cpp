// Colour by a per-atom column read from the file: B-factor and occupancy on a continuous ramp, pLDDT in bands.

#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"
#include "QUIBStyle/Colour/PaletteSlots.hpp"

namespace quib {

namespace {

using namespace schemes;

std::vector<float> columnValues(const Column<float>& column) { return {column.begin(), column.end()}; }

// A continuous ramp over the column, across the asked range or the data's;
// the scale shows the scheme's ramp narrowed to the same.
class ColumnScheme : public ColourSchemeProvider {
public:
    std::optional<Slots> indices(const Structure& s, std::optional<Range> range) const override {
        return continuousRamp(columnValues(*column(s)), s.atomCount(), false, range);
    }

    std::optional<Ramp> scaleRamp(const Structure& s, std::optional<Range> range) const override {
        const Ramp own = *ramp();
        if (const auto domain = range ? range : columnRange(column(s), s))
            return own.withDomain(domain->min, domain->max);
        return own;
    }
};

class BFactorScheme final : public ColumnScheme {
public:
    std::string_view name() const override { return "B-factor"; }
    std::vector<std::string_view> aliases() const override { return {"bfactor"}; }
    const Column<float>* column(const Structure& s) const override { return &s.atoms.bFactor; }
    std::optional<Ramp> ramp() const override { return Ramps::bFactor(); }
};

class OccupancyScheme final : public ColumnScheme {
public:
    std::string_view name() const override { return "occupancy"; }
    const Column<float>* column(const Structure& s) const override { return &s.atoms.occupancy; }
    std::optional<Ramp> ramp() const override { return Ramps::occupancy(); }
};

// Every atom of a band takes the slot at the band's midpoint, clipped to the
// ramp's domain, so the scale texel under it shows that band's colour.
std::optional<Slots> banded(const std::vector<float>& values, std::int64_t count, const Ramp& r) {
    if (count <= 0 || std::int64_t(values.size()) < count || r.bands.empty()) return std::nullopt;
    const float lo = r.domain ? r.domain->min : 0, hi = r.domain ? r.domain->max : 1;
    std::vector<std::uint8_t> bandSlot;
    for (const RampBand& band : r.bands) {
        const float mid = (std::max(lo, band.lower) + std::min(hi, band.upper)) / 2;
        const float t = hi - lo > 0 ? (mid - lo) / (hi - lo) : 0;
        bandSlot.push_back(PaletteSlots::scaleSlot(t).value_or(0));
    }
    Slots out(static_cast<std::size_t>(count), 0);
    for (std::int64_t k = 0; k < count; ++k) {
        std::size_t b = r.bands.size() - 1;
        for (std::size_t j = 0; j < r.bands.size(); ++j)
            if (r.bands[j].lower <= values[k] && values[k] < r.bands[j].upper) {
                b = j;
                break;
            }
        out[k] = bandSlot[b];
    }
    return out;
}

// Predicted models keep pLDDT in the B-factor column; its ramp has fixed bands.
class PLDDTScheme final : public ColumnScheme {
public:
    std::string_view name() const override { return "pLDDT"; }
    const Column<float>* column(const Structure& s) const override { return &s.atoms.bFactor; }
    std::optional<Ramp> ramp() const override { return Ramps::pLDDT(); }
    std::optional<std::string_view> spanNote() const override {
        return "in AlphaFold's fixed bands (<50, 50\u201370, 70\u201390, >90)";
    }

    std::optional<Slots> indices(const Structure& s, std::optional<Range> range) const override {
        return banded(columnValues(s.atoms.bFactor), s.atomCount(), *scaleRamp(s, range));
    }
};

} // namespace

namespace schemes {

const ColourSchemeProvider& bFactor() {
    static const BFactorScheme scheme{};
    return scheme;
}

const ColourSchemeProvider& occupancy() {
    static const OccupancyScheme scheme{};
    return scheme;
}

const ColourSchemeProvider& plddt() {
    static const PLDDTScheme scheme{};
    return scheme;
}

} // namespace schemes

} // namespace quib
