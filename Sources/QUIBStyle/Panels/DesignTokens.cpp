/*
 * Supplies the computed side of the design tokens: two colour themes, contrast and depth colours,
 * type sizes, grid snapping and the title strip test. Each theme is resolved from its table on
 * first use and kept in a function-local static, so the references handed out stay valid while the
 * program runs normally. The tables are positional, so their row order has to match the
 * declarations they fill.
 */
#include "QUIBStyle/Panels/DesignTokens.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBStyle/Colour/OKLab.hpp"

namespace quib {

namespace {

// An OKLCh colour: lightness from 0 to 1, chroma, and hue in degrees.
struct LCh {
    float L, C, H;
};

// The rows follow the order of Theme's colour fields, from viewportGround at 0 through accent at 7
// and warning at 8 to depthNear at 10. Colours share one type, so a swapped row or field would
// still compile and show the wrong colour.
Theme resolved(Theme::Appearance appearance, const std::array<LCh, 11>& rows) {
    const auto c = [&](int k) {
        return OKLab::resolve(rows[std::size_t(k)].L, rows[std::size_t(k)].C, rows[std::size_t(k)].H);
    };
    return {appearance, c(0), c(1), c(2), c(3), c(4), c(5), c(6), c(7), c(8), c(9), c(10)};
}

// The WCAG relative luminance. Each channel is first taken from its sRGB encoding back to linear
// light, so channels are expected between 0 and 1; white gives 1 and black 0.
float luminance(const Colour& colour) {
    const auto linear = [](float c) { return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * linear(colour.r) + 0.7152f * linear(colour.g) + 0.0722f * linear(colour.b);
}

} // namespace

const Theme& Theme::dark() {
    static const Theme theme = resolved(Appearance::dark, {{{0.08f, 0, 0},
                                                            {0.14f, 0, 0},
                                                            {0.22f, 0, 0},
                                                            {0.26f, 0, 0},
                                                            {0.34f, 0, 0},
                                                            {0.95f, 0, 0},
                                                            {0.66f, 0, 0},
                                                            {0.72f, 0.14f, 248},
                                                            {0.78f, 0.15f, 70},
                                                            {0.26f, 0.035f, 248},
                                                            {0.68f, 0.045f, 248}}});
    return theme;
}

const Theme& Theme::light() {
    static const Theme theme = resolved(Appearance::light, {{{0.97f, 0, 0},
                                                             {0.93f, 0, 0},
                                                             {0.88f, 0, 0},
                                                             {0.84f, 0, 0},
                                                             {0.76f, 0, 0},
                                                             {0.16f, 0, 0},
                                                             {0.42f, 0, 0},
                                                             {0.52f, 0.16f, 248},
                                                             {0.48f, 0.14f, 70},
                                                             {0.74f, 0.025f, 248},
                                                             {0.32f, 0.095f, 248}}});
    return theme;
}

const Theme& Theme::of(Appearance appearance) { return appearance == Appearance::dark ? dark() : light(); }

const Theme& Theme::of(std::optional<Appearance> preference, Appearance system) {
    return of(preference.value_or(system));
}

// The lighter colour goes on top, so the order of the arguments doesn't matter. Black on white
// gives 1.05 / 0.05 = 21.
float Theme::contrast(const Colour& a, const Colour& b) {
    const float la = luminance(a), lb = luminance(b);
    return std::max(1.0f, (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f));
}

Colour Theme::depthColour(float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    // Lightness and chroma are blended and the result is resolved afresh: with lightness 0.68 near
    // and 0.26 far, t = 0.5 asks for 0.47.
    return OKLab::resolve(depthNear.L + t * (depthFar.L - depthNear.L), depthNear.C + t * (depthFar.C - depthNear.C),
                          depthNear.H);
}

bool Theme::depthLightensTowardViewer() const { return depthFar.L < depthNear.L; }
// The margin keeps a negligible difference in chroma from counting as a gain.
bool Theme::depthGainsChromaTowardViewer() const { return depthFar.C + 0.005f < depthNear.C; }

namespace {
struct RoleRow {
    float size;
    int weight;
};
// One row for each role, in the order of RoleCases, since size and weight index it by the enum
// value: caption is 11 points at weight 500.
constexpr auto roleRows =
    perCase<TypeScale::Role, RoleRow>({{11, 500}, {12, 400}, {13, 400}, {13, 600}, {16, 600}, {19, 700}});
} // namespace

float TypeScale::size(Role role) { return roleRows[std::size_t(Role::Value(role))].size; }
int TypeScale::weight(Role role) { return roleRows[std::size_t(Role::Value(role))].weight; }

float IconMetrics::snap(float x) { return std::round(x / gridUnit) * gridUnit; }
// The tolerance absorbs floating-point error, so 15.9995 still counts as lying on 16.
bool IconMetrics::isOnGrid(float x) { return std::fabs(x - snap(x)) < 0.001f; }

// The lower edge is excluded: a strip 28 high owns 0 and 27.9 but not 28.
bool WindowChrome::titleStripOwns(double startY, double stripHeight) {
    return stripHeight > 0 && startY >= 0 && startY < stripHeight;
}

} // namespace quib
