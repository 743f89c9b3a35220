// Properties the statement language names but nothing draws yet; each only says why.

#include "QUIBStyle/Colour/Schemes/ColourSchemeProvider.hpp"

namespace quib {

namespace {

// One class serves every property here: the instances differ only in name, reason and optional
// ramp. It reports itself as not drawable and supplies no slots of its own.
class UndrawnScheme final : public ColourSchemeProvider {
public:
    using RampOf = std::optional<Ramp> (*)();

    // The name and reason are kept as views, not copies, so the text passed in must outlive the
    // object; the string literals below do.
    UndrawnScheme(std::string_view name, std::string_view reason, RampOf ramp = nullptr)
        : name_(name), reason_(reason), ramp_(ramp) {}

    std::string_view name() const override { return name_; }
    bool drawable() const override { return false; }
    // A `by` clause outside colour-by may still name the property's ramp.
    std::optional<Ramp> ramp() const override { return ramp_ ? ramp_() : std::nullopt; }
    std::optional<std::string> missingReason() const override { return std::string(reason_); }

private:
    std::string_view name_, reason_;
    // A function rather than a stored ramp, so the ramp is built only when asked for. Null means
    // the property has none.
    RampOf ramp_;
};

} // namespace

namespace schemes {

// The lambda captures nothing, which lets it convert to the plain function pointer, and it spells
// out the optional because the return types must match.
const ColourSchemeProvider& pae() {
    static const UndrawnScheme scheme{
        "PAE",
        "PAE is pairwise: every value is about a PAIR of residues, so colouring one residue needs a reference "
        "to measure it against, and the grammar has no way to name one yet. The matrix itself is read \u2014 "
        "the margin panel's matrix tab draws it",
        [] { return std::optional<Ramp>(Ramps::PAE()); }};
    return scheme;
}

const ColourSchemeProvider& conservation() {
    static const UndrawnScheme scheme{
        "conservation",
        "needs a multiple sequence alignment; a single structure cannot say what is conserved across a family",
        [] { return std::optional<Ramp>(Ramps::conservation()); }};
    return scheme;
}

// Shares a ramp with formal charge, with a limit of 1 passed in, yet stays undrawable: naming the
// ramp does not make the property available to colour by.
const ColourSchemeProvider& electrostatics() {
    static const UndrawnScheme scheme{
        "electrostatics",
        "needs a Poisson\u2013Boltzmann solve, which v1 does not do; this is missing COMPUTATION, "
        "not a missing file. `colour by charge` is formal charge per residue and works now",
        // Until there is a potential to draw, the word names the formal-charge ramp.
        [] { return std::optional<Ramp>(Ramps::charge(1)); }};
    return scheme;
}

// No ramp is passed, so ramp() gives none and a clause naming this property finds no colours.
const ColourSchemeProvider& localResolution() {
    static const UndrawnScheme scheme{
        "local resolution",
        "needs a local-resolution map from cryo-EM processing, a separate volume from the one being displayed"};
    return scheme;
}

} // namespace schemes

} // namespace quib
