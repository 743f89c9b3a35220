#include "QUIBData/SASA.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "QUIBData/Element.hpp"
#include "QUIBData/NeighbourGrid.hpp"

namespace quib {

float SASA::total() const {
    float sum = 0;
    for (float a : perAtom) sum += a;
    return sum;
}

std::optional<bool> SASA::isBuried(std::int64_t residue) const {
    if (residue < 0 || std::uint64_t(residue) >= relative.size() || !relative[std::size_t(residue)]) return std::nullopt;
    return *relative[std::size_t(residue)] < buriedBelow;
}

const std::map<std::string, float, std::less<>>& ShrakeRupley::maxASA() {
    static const std::map<std::string, float, std::less<>> table{
        {"ALA", 129}, {"ARG", 274}, {"ASN", 195}, {"ASP", 193}, {"CYS", 167}, {"GLN", 225}, {"GLU", 223},
        {"GLY", 104}, {"HIS", 224}, {"ILE", 197}, {"LEU", 201}, {"LYS", 236}, {"MET", 224}, {"PHE", 240},
        {"PRO", 159}, {"SER", 155}, {"THR", 172}, {"TRP", 285}, {"TYR", 263}, {"VAL", 174}, {"MSE", 224}};
    return table;
}

std::vector<std::array<float, 3>> ShrakeRupley::unitSphere(std::int64_t n) {
    std::vector<std::array<float, 3>> out;
    if (n <= 0) return out;
    out.reserve(std::size_t(n));
    const float m = n < 3 ? 1.f : float(n - 1);
    const float goldenAngle = 2.3999629f;
    for (std::int64_t i = 0; i < n; ++i) {
        const float y = 1.f - 2.f * float(i) / m;
        const float r = std::sqrt(std::max(0.f, 1.f - y * y));
        const float theta = float(i) * goldenAngle;
        out.push_back({std::cos(theta) * r, y, std::sin(theta) * r});
    }
    return out;
}

namespace {

// One sphere that may cover test points of the atom being measured.
struct Occluder {
    float x, y, z, radiusSquared;
    float order; // cosine of the covered cap's half-angle: smaller covers more
};

bool isWaterCode(const std::string& code) { return code == "HOH" || code == "DOD" || code == "WAT"; }

// Test points of one atom that no occluder covers. The squared distance is
// formed exactly as written out per point, so the count does not depend on the
// order occluders are tried in; that order only decides how soon a covered
// point is found. Large caps go first, and the sphere that covered the last
// point is tried before the rest.
std::int64_t exposedPoints(float px, float py, float pz, float radius, const std::vector<std::array<float, 3>>& sphere,
                           const std::vector<Occluder>& occluders) {
    const std::size_t m = occluders.size();
    if (m == 0) return std::int64_t(sphere.size());
    const Occluder* occ = occluders.data();
    std::int64_t exposed = 0;
    std::size_t last = 0;
    for (const auto& u : sphere) {
        const float tx = px + radius * u[0], ty = py + radius * u[1], tz = pz + radius * u[2];
        const auto covers = [&](const Occluder& o) {
            const float dx = tx - o.x, dy = ty - o.y, dz = tz - o.z;
            return dx * dx + dy * dy + dz * dz < o.radiusSquared;
        };
        if (covers(occ[last])) continue;
        std::size_t k = 0;
        for (; k < m; ++k)
            if (covers(occ[k])) break;
        if (k == m) ++exposed;
        else last = k;
    }
    return exposed;
}

} // namespace

SASA ShrakeRupley::compute(const Structure& structure, std::int64_t points, float probe, bool includeSolvent,
                           const std::optional<Selection>& subset) {
    const AtomTable& atoms = structure.atoms;
    const std::size_t atomCount = std::size_t(structure.atomCount());
    const std::size_t residueCount = std::size_t(structure.residueCount());

    SASA out;
    out.perAtom.assign(atomCount, 0.f);
    out.perResidue.assign(residueCount, 0.f);
    out.relative.assign(residueCount, std::nullopt);
    if (atomCount == 0) return out;

    // Columns read per atom; a short column (never made by the readers) leaves its atoms out.
    const std::size_t usable = std::min({atomCount, atoms.y.size(), atoms.z.size(), atoms.elementZ.size(),
                                         atoms.residueIndex.size(), atoms.modelNumber.size()});
    const float* xs = atoms.x.data();
    const float* ys = atoms.y.data();
    const float* zs = atoms.z.data();
    const std::uint8_t* elements = atoms.elementZ.data();
    const std::int32_t* residueOf = atoms.residueIndex.data();
    const std::int32_t* modelOf = atoms.modelNumber.data();

    std::vector<char> waterResidue(residueCount, 0);
    if (!includeSolvent)
        for (std::size_t r = 0; r < residueCount; ++r) waterResidue[r] = isWaterCode(structure.residues[r].compID);

    std::array<float, 256> radiusOf{};
    for (std::size_t z = 0; z < radiusOf.size(); ++z) radiusOf[z] = Element::radius(std::uint8_t(z));

    // Taking part, ascending, with each atom's sphere radius.
    std::vector<std::int64_t> taking;
    std::vector<float> sphereRadius(atomCount, 0.f);
    float widest = -1;
    for (std::size_t i = 0; i < usable; ++i) {
        if (elements[i] == 1) continue;
        if (subset && !subset->contains(std::int64_t(i))) continue;
        const std::int32_t r = residueOf[i];
        if (!includeSolvent && r >= 0 && std::size_t(r) < residueCount && waterResidue[std::size_t(r)]) continue;
        taking.push_back(std::int64_t(i));
        const float radius = radiusOf[elements[i]];
        sphereRadius[i] = probe + radius;
        widest = std::max(widest, radius);
    }
    const float reach = 2 * (probe + (widest < 0 ? 1.7f : widest));

    const std::vector<std::array<float, 3>> sphere = unitSphere(points);
    if (!taking.empty() && !sphere.empty()) {
        // Each model gets its own grid, so no model hides another.
        std::map<std::int32_t, std::vector<std::int64_t>> byModel;
        for (std::int64_t i : taking) byModel[modelOf[i]].push_back(i);

        const float perPoint = 12.56637f / float(points);
        std::span<const float> xSpan(xs, usable), ySpan(ys, usable), zSpan(zs, usable);
        std::vector<Occluder> occluders;
        for (const auto& [model, members] : byModel) {
            const NeighbourGrid grid(xSpan, ySpan, zSpan, members, reach);
            for (std::int64_t i : members) {
                const float px = xs[i], py = ys[i], pz = zs[i], ri = sphereRadius[std::size_t(i)];
                occluders.clear();
                grid.forEachNeighbour(px, py, pz, reach, [&](std::int32_t j) {
                    if (j == i) return;
                    const float qx = xs[j], qy = ys[j], qz = zs[j], rj = sphereRadius[std::size_t(j)];
                    const float dx = qx - px, dy = qy - py, dz = qz - pz;
                    const float d2 = dx * dx + dy * dy + dz * dz;
                    const float sum = ri + rj;
                    if (!(d2 < sum * sum)) return;
                    const float d = std::sqrt(d2);
                    // A coincident sphere covers everything: try it first.
                    const float order = d > 0 ? (ri * ri + d2 - rj * rj) / (2 * ri * d)
                                              : -std::numeric_limits<float>::infinity();
                    occluders.push_back({qx, qy, qz, rj * rj, order});
                });
                std::sort(occluders.begin(), occluders.end(),
                          [](const Occluder& a, const Occluder& b) { return a.order < b.order; });
                const std::int64_t exposed = exposedPoints(px, py, pz, ri, sphere, occluders);
                out.perAtom[std::size_t(i)] = ri * (perPoint * ri) * float(exposed);
            }
        }
    }

    for (std::size_t k = 0; k < usable; ++k) {
        const std::int32_t r = residueOf[k];
        if (r >= 0 && std::size_t(r) < residueCount) out.perResidue[std::size_t(r)] += out.perAtom[k];
    }
    const auto& maxima = maxASA();
    for (std::size_t r = 0; r < residueCount; ++r) {
        const Residue& residue = structure.residues[r];
        if (!residue.isObserved) continue;
        const auto it = maxima.find(residue.compID);
        if (it != maxima.end() && it->second > 0) out.relative[r] = out.perResidue[r] / it->second;
    }
    return out;
}

} // namespace quib
