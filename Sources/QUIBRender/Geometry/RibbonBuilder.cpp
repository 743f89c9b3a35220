#include "QUIBRender/Geometry/RibbonBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBRender/Geometry/RibbonResidues.hpp"

namespace quib {

namespace {

using Kind = SecondaryStructureKind;

struct Control {
    Vec3 ca;
    std::optional<Vec3> carbonyl;
    Kind kind;
    std::int32_t residue = 0;
    bool isNucleic = false;
};

using Run = std::vector<Control>;

bool inFilter(const std::optional<RibbonBuilder::ResidueSet>& residues, std::int64_t r) {
    return !residues || residues->contains(r);
}

Vec3 normalised(Vec3 v) { return v / norm(v); }

Vec3 referencePerpendicular(Vec3 t) {
    const Vec3 axis = std::fabs(t.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    const Vec3 p = axis - dot(axis, t) * t;
    const float len = norm(p);
    return len > 1e-6f ? p / len : p;
}

// Rodrigues rotation of v about a unit axis.
Vec3 rotated(Vec3 v, Vec3 axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return c * v + s * cross(axis, v) + ((1 - c) * dot(axis, v)) * axis;
}

// One residue's control, or none when it has no control atom.
std::optional<Control> controlOf(const Structure& s, std::int64_t r, const Residue& res) {
    std::optional<Vec3> ca, c, o, p, c4;
    for (std::int64_t a = res.atoms.lower; a < res.atoms.upper; ++a) {
        if (!ribbon::firstConformer(s.atoms.altLoc[std::size_t(a)])) continue;
        const std::string& name = s.atomName(a);
        std::optional<Vec3>* slot = nullptr;
        if (name == "CA")
            slot = &ca;
        else if (name == "C")
            slot = &c;
        else if (name == "O")
            slot = &o;
        else if (name == "P")
            slot = &p;
        else if (name == "C4'" || name == "C4*")
            slot = &c4;
        if (slot) *slot = s.atoms.position(std::size_t(a));
    }
    Control k;
    k.residue = std::int32_t(r);
    if (ca) {
        k.ca = *ca;
        if (c && o) {
            const Vec3 d = *o - *c;
            const float len = norm(d);
            if (len > 1e-5f) k.carbonyl = d / len;
        }
        return k;
    }
    if (!p && !c4) return std::nullopt;
    k.ca = p ? *p : *c4;
    k.isNucleic = true;
    return k;
}

std::vector<Run> runsOf(const Structure& s, const SecondaryStructure& ss,
                        const std::optional<RibbonBuilder::ResidueSet>& residues) {
    std::vector<Run> runs;
    Run current;
    bool havePrevious = false;
    std::int64_t previousChain = 0, previousSeq = 0;
    Vec3 previousPosition;
    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const Residue& res = s.residues[std::size_t(r)];
        if (!res.isObserved || !Aligner::oneLetter(res.compID) || !inFilter(residues, r)) continue;
        std::optional<Control> k = controlOf(s, r, res);
        if (!k) continue;
        k->kind = ss.kind(r);
        const std::int64_t seq = ribbon::sequenceNumber(res);
        if (havePrevious) {
            const float leap = k->isNucleic ? RibbonBuilder::maximumPLeap : RibbonBuilder::maximumCALeap;
            const bool broken =
                res.chainIndex != previousChain || seq != previousSeq + 1 || norm(k->ca - previousPosition) > leap;
            if (broken && !current.empty()) runs.push_back(std::move(current)), current.clear();
        }
        havePrevious = true;
        previousChain = res.chainIndex;
        previousSeq = seq;
        previousPosition = k->ca;
        current.push_back(*k);
    }
    if (!current.empty()) runs.push_back(std::move(current));
    return runs;
}

// Pulls strand controls toward their neighbours' midpoint, so a pleated
// strand draws as a flat arrow.
void straighten(Run& run) {
    if (run.size() < 3) return;
    std::vector<Vec3> next(run.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t i = 0; i < run.size(); ++i) {
            next[i] = run[i].ca;
            if (i == 0 || i + 1 == run.size() || !run[i].kind.isSheet()) continue;
            const Vec3 mid = 0.5f * (run[i - 1].ca + run[i + 1].ca);
            next[i] = run[i].ca + 0.55f * (mid - run[i].ca);
        }
        for (std::size_t i = 0; i < run.size(); ++i) run[i].ca = next[i];
    }
}

// Control k minus its neighbours' midpoint: away from a helix's axis.
std::optional<Vec3> outward(const Run& run, std::size_t k) {
    if (k == 0 || k + 1 >= run.size()) return std::nullopt;
    const Vec3 d = run[k].ca - 0.5f * (run[k - 1].ca + run[k + 1].ca);
    const float len = norm(d);
    if (!(len > 1e-4f)) return std::nullopt;
    return d / len;
}

// Turns N about T toward the target line, by `weight` of the way.
Vec3 steer(Vec3 n, Vec3 t, Vec3 target, float weight) {
    Vec3 rest = target - dot(target, t) * t;
    const float len = norm(rest);
    if (!(len > 0.001f)) return n;
    rest = rest / len;
    const Vec3 b = cross(t, n);
    constexpr float pi = std::numbers::pi_v<float>;
    float angle = std::atan2(dot(b, rest), dot(n, rest));
    if (angle > pi / 2) angle -= pi;
    if (angle < -pi / 2) angle += pi;
    angle *= weight;
    Vec3 out = std::cos(angle) * n + std::sin(angle) * b;
    out = out - dot(out, t) * t;
    const float outLen = norm(out);
    return outLen > 1e-5f ? out / outLen : out;
}

// The point at t of the shorter circular arc from b to c of the circle through
// a, b and c; none when the three give no usable circle.
std::optional<Vec3> onCircle(Vec3 a, Vec3 b, Vec3 c, float t) {
    const Vec3 u = b - a, w = c - a, n = cross(u, w);
    const float nn = dot(n, n);
    if (!(nn > 0)) return std::nullopt;
    // Circumcentre, from a: ((|u|² w - |w|² u) x n) / (2 |n|²).
    const Vec3 centre = a + cross(dot(u, u) * w - dot(w, w) * u, n) / (2 * nn);
    const float r = norm(b - centre);
    if (!(r > 1e-6f) || !std::isfinite(r)) return std::nullopt;
    const Vec3 e1 = (b - centre) / r;
    const Vec3 e2 = cross(n / std::sqrt(nn), e1);
    const float phi = std::atan2(dot(c - centre, e2), dot(c - centre, e1));
    const Vec3 arc = centre + r * (std::cos(t * phi) * e1 + std::sin(t * phi) * e2);
    if (!isFinite(arc)) return std::nullopt;
    return arc;
}

// One of the two curves blended over the interval b to c: the triple of b and
// c with `outer` (the control before b, or the one after c), as a circular arc
// where the triple bends and as the parabola through the three, b at 0 and c
// at 1, where it is nearly straight. The parabola, unlike the chord, has the
// same slope at a control in both intervals that meet there, and the blend
// weight is a property of the triple alone, the same for both: so the curve
// through a straightened strand turns smoothly instead of kinking at every
// residue. The repeated control at the ends of a run gives the chord.
Vec3 tripleCurve(Vec3 outer, Vec3 b, Vec3 c, float t, bool outerBefore) {
    const Vec3 chord = b + t * (c - b);
    if (!(norm(outerBefore ? b - outer : c - outer) > 1e-6f)) return chord;
    const Vec3 base = outerBefore ? b + (0.5f * t) * (c - outer) + (0.5f * t * t) * (outer - 2.0f * b + c)
                                  : b + t * (c - b) + (0.5f * t * (t - 1)) * (outer - 2.0f * c + b);
    // The triple in chain order, and the sine of its smaller end angle.
    const Vec3 x = outerBefore ? outer : b, y = outerBefore ? b : c, z = outerBefore ? c : outer;
    float lengths = norm(z - x) * std::max(norm(y - x), norm(z - y));
    if (!(lengths > 1e-12f)) lengths = 1e-12f;
    const float s = norm(cross(y - x, z - x)) / lengths;
    if (!(s > 0.02f)) return base;
    const float weight = std::min((s - 0.02f) / 0.08f, 1.0f);
    const std::optional<Vec3> arc = onCircle(outer, b, c, t);
    if (!arc) return base;
    return base + weight * (*arc - base);
}

Vec3 curvePoint(Vec3 a, Vec3 b, Vec3 c, Vec3 d, float t) {
    return (1 - t) * tripleCurve(a, b, c, t, true) + t * tripleCurve(d, b, c, t, false);
}

Vec3 curveTangent(Vec3 a, Vec3 b, Vec3 c, Vec3 d, float t) {
    const float t0 = std::max(t - 0.001f, 0.0f), t1 = std::min(t + 0.001f, 1.0f);
    const Vec3 step = curvePoint(a, b, c, d, t1) - curvePoint(a, b, c, d, t0);
    return norm(step) > 1e-9f ? step : c - b;
}

// Each control's carbonyl made a side direction across the chain: its part
// square to the chain's local direction, unit length. The flat face of a
// strand lies in its sheet, so its width runs along the side and its
// thickness across it. Along a strand the sides are turned to agree with
// their predecessor (a pleated strand's carbonyls alternate) and smoothed as
// the strand's controls are, so the strand lies flat rather than twisting at
// every residue.
std::vector<std::optional<Vec3>> sidesOf(const Run& run) {
    const std::size_t n = run.size();
    std::vector<std::optional<Vec3>> sides(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (!run[k].carbonyl) continue;
        const Vec3 along = run[std::min(k + 1, n - 1)].ca - run[k == 0 ? 0 : k - 1].ca;
        const float len = norm(along);
        Vec3 side = *run[k].carbonyl;
        if (len > 1e-6f) side = side - dot(side, along / len) * (along / len);
        const float sideLen = norm(side);
        if (sideLen > 1e-3f) sides[k] = side / sideLen;
    }
    for (std::size_t a = 0; a < n;) {
        if (!run[a].kind.isSheet()) {
            ++a;
            continue;
        }
        std::size_t d = a;
        while (d + 1 < n && run[d + 1].kind == run[a].kind) ++d;
        std::optional<Vec3> previous;
        for (std::size_t k = a; k <= d; ++k) {
            if (!sides[k]) continue;
            if (previous && dot(*sides[k], *previous) < 0) sides[k] = -1.0f * *sides[k];
            previous = sides[k];
        }
        std::vector<std::optional<Vec3>> next(sides.begin(), sides.end());
        for (int pass = 0; pass < 3; ++pass) {
            for (std::size_t k = a; k <= d; ++k) {
                if (!sides[k]) continue;
                Vec3 sum = *sides[k];
                if (k > a && sides[k - 1]) sum = sum + 0.5f * *sides[k - 1];
                if (k < d && sides[k + 1]) sum = sum + 0.5f * *sides[k + 1];
                const float len = norm(sum);
                if (len > 1e-6f) next[k] = sum / len;
            }
            for (std::size_t k = a; k <= d; ++k) sides[k] = next[k];
        }
        a = d + 1;
    }
    return sides;
}

void sampleRun(const Run& run, std::vector<RibbonSample>& samples) {
    const std::size_t n = run.size();
    std::vector<std::optional<Vec3>> out(n);
    for (std::size_t k = 0; k < n; ++k) out[k] = outward(run, k);
    const std::vector<std::optional<Vec3>> sides = sidesOf(run);
    // The side across the chain at t of interval i: the two controls' sides
    // blended, except that a strand's last residue (its arrow head) keeps its own.
    const auto sideAt = [&](std::size_t i, float t) -> std::optional<Vec3> {
        const bool head = run[i].kind.isSheet() && !(run[i + 1].kind == run[i].kind);
        if (!sides[i]) return head ? std::nullopt : sides[i + 1];
        if (head || !sides[i + 1]) return sides[i];
        const Vec3 next = dot(*sides[i], *sides[i + 1]) < 0 ? -1.0f * *sides[i + 1] : *sides[i + 1];
        const Vec3 mixed = (1 - t) * *sides[i] + t * next;
        const float len = norm(mixed);
        return len > 1e-6f ? std::optional<Vec3>(mixed / len) : sides[i];
    };
    // The normal that puts the width along a side: square to it and to the tangent.
    const auto acrossSide = [](Vec3 tangent, Vec3 side) -> std::optional<Vec3> {
        const Vec3 n = cross(tangent, side);
        const float len = norm(n);
        return len > 1e-3f ? std::optional<Vec3>(n / len) : std::nullopt;
    };

    bool first = true;
    Vec3 previousT, previousN;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::size_t prev = i == 0 ? 0 : i - 1;
        const std::size_t next2 = std::min(i + 2, n - 1);
        const Vec3 a = run[prev].ca, b = run[i].ca, c = run[i + 1].ca, d = run[next2].ca;
        for (int s = 0; s < RibbonBuilder::subdivisions; ++s) {
            const float t = float(s) / float(RibbonBuilder::subdivisions);
            const Vec3 position = curvePoint(a, b, c, d, t);
            Vec3 tangent = curveTangent(a, b, c, d, t);
            const float tLen = norm(tangent);
            tangent = tLen > 1e-6f ? tangent / tLen : Vec3{0, 0, 1};

            Vec3 normal;
            if (first) {
                const std::optional<Vec3> side = sides[0] ? sides[0] : sides[1];
                const std::optional<Vec3> across = side ? acrossSide(tangent, *side) : std::nullopt;
                normal = across ? *across : referencePerpendicular(tangent);
            } else {
                normal = previousN;
                const Vec3 axis = cross(previousT, tangent);
                const float axisLen = norm(axis);
                if (axisLen > 1e-6f) {
                    const float cosine = std::clamp(dot(previousT, tangent), -1.0f, 1.0f);
                    normal = rotated(normal, axis / axisLen, std::atan2(axisLen, cosine));
                }
            }
            {
                const Vec3 along = normal - dot(normal, tangent) * tangent;
                const float len = norm(along);
                if (len > 1e-5f)
                    normal = along / len;
                else {
                    const Vec3 ref = referencePerpendicular(tangent);
                    if (norm(ref) > 1e-6f) normal = ref;
                }
            }

            std::optional<Vec3> target;
            float weight = 0.25f;
            if (run[i].kind.isHelix()) {
                weight = 1.0f;
                if (out[i] && out[i + 1]) {
                    const Vec3 mixed = (1 - t) * *out[i] + t * *out[i + 1];
                    const float len = norm(mixed);
                    if (len > 0) target = mixed / len;
                } else if (out[i])
                    target = out[i];
                else if (out[i + 1])
                    target = out[i + 1];
                else
                    target = run[i].carbonyl;
            } else if (const std::optional<Vec3> side = sideAt(i, t)) {
                target = acrossSide(tangent, *side);
            }
            if (target) normal = steer(normal, tangent, *target, weight);

            RibbonSample sample;
            sample.position = position;
            sample.tangent = tangent;
            sample.normal = normal;
            sample.binormal = normalised(cross(tangent, normal));
            sample.kind = run[i].kind;
            sample.residueIndex = run[i].residue;
            sample.isNucleic = run[i].isNucleic;
            samples.push_back(sample);
            previousT = tangent;
            previousN = normal;
            first = false;
        }
    }
    RibbonSample last = samples.back();
    last.position = run[n - 1].ca;
    last.kind = run[n - 1].kind;
    last.residueIndex = run[n - 1].residue;
    last.isNucleic = run[n - 1].isNucleic;
    samples.push_back(last);
}

} // namespace

Vec3 RibbonBuilder::arcPoint(Vec3 a, Vec3 b, Vec3 c, float t) {
    const Vec3 u = b - a, w = c - a, n = cross(u, w);
    const Vec3 chord = b + t * (c - b);
    float lengths = norm(u) * norm(w);
    if (!(lengths > 1e-12f)) lengths = 1e-12f;
    const float s = norm(n) / lengths;
    if (!(s > 0.02f)) return chord;
    const float weight = std::min((s - 0.02f) / 0.08f, 1.0f);
    const std::optional<Vec3> arc = onCircle(a, b, c, t);
    if (!arc) return chord;
    return chord + weight * (*arc - chord);
}

Vec3 RibbonBuilder::arcSplineTangent(Vec3 a, Vec3 b, Vec3 c, Vec3 d, float t) {
    const auto curve = [&](float x) { return (1 - x) * arcPoint(a, b, c, x) + x * arcPoint(d, b, c, x); };
    const float t0 = std::max(t - 0.001f, 0.0f), t1 = std::min(t + 0.001f, 1.0f);
    const Vec3 step = curve(t1) - curve(t0);
    return norm(step) > 1e-9f ? step : c - b;
}

void RibbonBuilder::markArrows(std::vector<RibbonSample>& samples, SampleRange range) {
    const std::size_t end = std::min(range.upper, samples.size());
    std::size_t a = range.lower;
    while (a < end) {
        const Kind kind = samples[a].kind;
        if (!kind.isSheet()) {
            ++a;
            continue;
        }
        std::size_t d = a;
        while (d + 1 < end && samples[d + 1].kind == kind) ++d;
        const bool intoLoop = d + 1 < end;
        for (std::size_t k = a; k <= d; ++k) {
            samples[k].arrowTail = float(d - k) * 0.125f;
            samples[k].arrowIntoLoop = intoLoop;
        }
        a = d + 1;
    }
}

RibbonGeometry RibbonBuilder::build(const Structure& structure, const std::optional<SecondaryStructure>& secondary,
                                    const std::optional<ResidueSet>& residues) {
    RibbonGeometry geometry;
    if (residues && residues->empty()) return geometry;
    const SecondaryStructure assigned = secondary ? SecondaryStructure{} : DSSP::assign(structure);
    const SecondaryStructure& ss = secondary ? *secondary : assigned;

    std::vector<Run> runs = runsOf(structure, ss, residues);
    std::size_t total = 0;
    for (const Run& run : runs)
        if (run.size() >= 3) total += std::size_t(subdivisions) * (run.size() - 1) + 1;
    geometry.samples.reserve(total);
    for (Run& run : runs) {
        if (run.size() < 3) continue;
        straighten(run);
        const std::size_t start = geometry.samples.size();
        sampleRun(run, geometry.samples);
        const SampleRange range{start, geometry.samples.size()};
        geometry.segments.push_back(range);
        markArrows(geometry.samples, range);
    }
    geometry.rungs = ladder(structure, residues);
    return geometry;
}

} // namespace quib
