// Colour by RMSF: each residue's fluctuation across the models of an ensemble, on a continuous ramp.

#include "QUIBData/Analysis/RMSF.hpp"
#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"

namespace quib {

namespace {

using namespace schemes;

std::optional<std::vector<float>> rmsfValues(const Structure& s) {
    const auto result = RMSF::perResidue(s);
    if (!result) return std::nullopt;
    std::vector<float> out(std::size_t(s.atomCount()), 0);
    for (std::int64_t a = 0; a < s.atomCount(); ++a) {
        const auto r = residueOf(s, a);
        if (r && std::size_t(*r) < result->perResidue.size()) out[a] = result->perResidue[*r].value_or(0);
    }
    return out;
}

class RMSFScheme final : public ColourSchemeProvider {
public:
    std::string_view name() const override { return "RMSF"; }
    std::vector<std::string_view> rampAliases() const override { return {"flexibility"}; }
    std::optional<Ramp> ramp() const override { return Ramps::rmsf(); }

    std::optional<Slots> indices(const Structure& s, std::optional<Range> range) const override {
        const auto values = rmsfValues(s);
        if (!values) return std::nullopt;
        // The slots follow the scale ramp's domain, the one the legend states.
        return continuousRamp(*values, s.atomCount(), false, scaleRamp(s, range)->domain);
    }

    // The fixed domain unless a range is asked: there is no column to span.
    std::optional<Ramp> scaleRamp(const Structure&, std::optional<Range> range) const override {
        if (range) return ramp()->withDomain(range->min, range->max);
        return ramp();
    }

    std::optional<std::string> missingReason() const override {
        return "needs at least two models to fluctuate between, and this file has one. An NMR ensemble or a "
               "multi-model file works \u2014 `fixtures/cif/1d3z.cif` has ten. A trajectory read as models counts; v1 "
               "has no .xtc reader";
    }
};

} // namespace

namespace schemes {
const ColourSchemeProvider& rmsf() {
    static const RMSFScheme scheme{};
    return scheme;
}
} // namespace schemes

} // namespace quib
