#include "QUIBData/SASA.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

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

bool isWaterCode(const std::string& code) { return code == "HOH" || code == "DOD" || code == "WAT"; }

// Four lanes of plain IEEE single precision: each lane computes exactly what the
// scalar expression computes, so a point is covered or not whichever way it is tested.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

Float4 splat(float v) { return Float4{v, v, v, v}; }
Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The unit sphere walked in latitude bands, back and forth in longitude, so that
// consecutive points lie close together and the sphere that covered one point
// usually covers the next. The number of exposed points does not depend on the order.
struct SpherePoints {
    std::vector<float> x, y, z;
};

SpherePoints walkingOrder(const std::vector<std::array<float, 3>>& sphere) {
    const std::size_t n = sphere.size();
    const std::size_t bands = std::max<std::size_t>(1, std::size_t(std::lround(std::sqrt(double(n)) / 2)));
    struct Key {
        std::size_t band;
        float longitude;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t band = i * bands / n; // the spiral runs from pole to pole
        const float longitude = std::atan2(sphere[i][2], sphere[i][0]);
        keys.push_back({band, band % 2 ? -longitude : longitude, i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.band != b.band) return a.band < b.band;
        if (a.longitude != b.longitude) return a.longitude < b.longitude;
        return a.index < b.index;
    });
    SpherePoints out;
    for (const Key& k : keys) {
        out.x.push_back(sphere[k.index][0]);
        out.y.push_back(sphere[k.index][1]);
        out.z.push_back(sphere[k.index][2]);
    }
    return out;
}

// The spheres that may cover test points of one atom, as columns. They are
// written for every candidate and kept by advancing `count`, so the columns
// hold room for all candidates plus four lanes of padding.
struct Occluders {
    std::vector<float> x, y, z, radiusSquared, order;
    std::size_t count = 0;

    void reserve(std::size_t candidates) {
        if (x.size() >= candidates + 4) return;
        for (auto* column : {&x, &y, &z, &radiusSquared, &order}) column->resize(candidates + 4);
    }

    void swap(std::size_t a, std::size_t b) {
        for (auto* column : {&x, &y, &z, &radiusSquared, &order}) std::swap((*column)[a], (*column)[b]);
    }

    // `order` holds each kept sphere's squared distance on entry. The widest caps
    // cover most points, so the few widest are moved to the front (cheaper than a
    // full sort, which would gain little more); the rest keep grid order. The tail
    // is padded to whole lanes with spheres that cover nothing.
    void prepare(float radius) {
        for (std::size_t k = 0; k < count; ++k) {
            const float d2 = order[k], d = std::sqrt(d2);
            // The cosine of the covered cap's half-angle; a coincident sphere covers everything.
            order[k] = d > 0 ? (radius * radius + d2 - radiusSquared[k]) / (2 * radius * d)
                             : -std::numeric_limits<float>::infinity();
        }
        constexpr std::size_t leading = 4;
        for (std::size_t a = 0; a < std::min(leading, count); ++a) {
            std::size_t widest = a;
            for (std::size_t b = a + 1; b < count; ++b)
                if (order[b] < order[widest]) widest = b;
            if (widest != a) swap(a, widest);
        }
        for (std::size_t k = count; k % 4; ++k) {
            x[k] = y[k] = z[k] = 0;
            radiusSquared[k] = -1; // no squared distance is below it
        }
    }
};

// Test points of one atom that no occluder covers. Each point first tries the
// sphere that covered the one before, then the occluders four at a time.
std::int64_t exposedPoints(float px, float py, float pz, float radius, const SpherePoints& sphere,
                           const Occluders& occ) {
    const std::size_t n = sphere.x.size();
    if (occ.count == 0) return std::int64_t(n);
    const std::size_t lanes = (occ.count + 3) & ~std::size_t(3);
    const float *ox = occ.x.data(), *oy = occ.y.data(), *oz = occ.z.data(), *or2 = occ.radiusSquared.data();
    std::int64_t exposed = 0;
    std::size_t last = 0;
    for (std::size_t p = 0; p < n; ++p) {
        const float tx = px + radius * sphere.x[p], ty = py + radius * sphere.y[p], tz = pz + radius * sphere.z[p];
        {
            const float dx = tx - ox[last], dy = ty - oy[last], dz = tz - oz[last];
            if (dx * dx + dy * dy + dz * dz < or2[last]) continue;
        }
        const Float4 vx = splat(tx), vy = splat(ty), vz = splat(tz);
        bool covered = false;
        for (std::size_t k = 0; k < lanes; k += 4) {
            const Float4 dx = vx - load4(ox + k), dy = vy - load4(oy + k), dz = vz - load4(oz + k);
            const Int4 hit = dx * dx + dy * dy + dz * dz < load4(or2 + k);
            if (hit[0] | hit[1] | hit[2] | hit[3]) {
                last = k + (hit[0] ? 0 : hit[1] ? 1 : hit[2] ? 2 : 3);
                covered = true;
                break;
            }
        }
        exposed += !covered;
    }
    return exposed;
}

// A grid's atoms copied out cell by cell with their coordinates and sphere
// radii, so that a run of cells along x is one stretch of these columns.
struct CellColumns {
    std::vector<std::uint32_t> starts; // cell k holds slots starts[k] ..< starts[k + 1]
    std::vector<float> x, y, z, radius;
    std::vector<std::int32_t> atom;

    CellColumns(const NeighbourGrid& grid, const float* xs, const float* ys, const float* zs,
                const std::vector<float>& sphereRadius) {
        const std::size_t cells = std::size_t(grid.bucketCount());
        starts.assign(cells + 1, 0);
        for (std::size_t k = 0; k < cells; ++k) {
            for (std::int32_t a : grid.bucket(std::int64_t(k))) {
                x.push_back(xs[a]);
                y.push_back(ys[a]);
                z.push_back(zs[a]);
                radius.push_back(sphereRadius[std::size_t(a)]);
                atom.push_back(a);
            }
            starts[k + 1] = std::uint32_t(atom.size());
        }
    }
};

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
        const SpherePoints walk = walkingOrder(sphere);
        // Each model gets its own grid, so no model hides another.
        std::map<std::int32_t, std::vector<std::int64_t>> byModel;
        for (std::int64_t i : taking) byModel[modelOf[i]].push_back(i);

        const float perPoint = 12.56637f / float(points);
        const std::span<const float> xSpan(xs, usable), ySpan(ys, usable), zSpan(zs, usable);
        Occluders occluders;
        for (const auto& [model, members] : byModel) {
            const NeighbourGrid grid(xSpan, ySpan, zSpan, members, reach);
            const CellColumns cells(grid, xs, ys, zs, sphereRadius);
            const float *cx = cells.x.data(), *cy = cells.y.data(), *cz = cells.z.data(), *cr = cells.radius.data();
            const NeighbourGrid::Dims dims = grid.dims();
            for (std::int64_t iz = 0; iz < dims.z; ++iz)
                for (std::int64_t iy = 0; iy < dims.y; ++iy)
                    for (std::int64_t ix = 0; ix < dims.x; ++ix) {
                        const std::size_t home = std::size_t(ix + dims.x * (iy + dims.y * iz));
                        if (cells.starts[home] == cells.starts[home + 1]) continue;
                        // The 27 cells around, as at most nine stretches of x runs.
                        std::array<std::pair<std::uint32_t, std::uint32_t>, 9> stretches;
                        std::size_t stretchCount = 0, candidates = 0;
                        const std::int64_t x0 = std::max<std::int64_t>(ix - 1, 0), x1 = std::min(ix + 1, dims.x - 1);
                        for (std::int64_t jz = std::max<std::int64_t>(iz - 1, 0); jz <= std::min(iz + 1, dims.z - 1); ++jz)
                            for (std::int64_t jy = std::max<std::int64_t>(iy - 1, 0); jy <= std::min(iy + 1, dims.y - 1);
                                 ++jy) {
                                const std::int64_t row = dims.x * (jy + dims.y * jz);
                                const std::uint32_t b = cells.starts[std::size_t(row + x0)],
                                                    e = cells.starts[std::size_t(row + x1 + 1)];
                                if (b == e) continue;
                                stretches[stretchCount++] = {b, e};
                                candidates += e - b;
                            }
                        occluders.reserve(candidates);
                        float *ox = occluders.x.data(), *oy = occluders.y.data(), *oz = occluders.z.data(),
                              *or2 = occluders.radiusSquared.data(), *od2 = occluders.order.data();
                        for (std::uint32_t s = cells.starts[home]; s < cells.starts[home + 1]; ++s) {
                            const float px = cx[s], py = cy[s], pz = cz[s], ri = cr[s];
                            std::size_t m = 0;
                            const auto keep = [&](std::uint32_t t, float d2) {
                                ox[m] = cx[t];
                                oy[m] = cy[t];
                                oz[m] = cz[t];
                                or2[m] = cr[t] * cr[t];
                                od2[m] = d2;
                                ++m;
                            };
                            const Float4 vx = splat(px), vy = splat(py), vz = splat(pz), vr = splat(ri);
                            for (std::size_t k = 0; k < stretchCount; ++k) {
                                std::uint32_t t = stretches[k].first;
                                const std::uint32_t end = stretches[k].second;
                                for (; t + 4 <= end; t += 4) {
                                    const Float4 dx = load4(cx + t) - vx, dy = load4(cy + t) - vy, dz = load4(cz + t) - vz;
                                    const Float4 d2 = dx * dx + dy * dy + dz * dz, sum = vr + load4(cr + t);
                                    const Int4 near = d2 < sum * sum;
                                    if (!(near[0] | near[1] | near[2] | near[3])) continue;
                                    for (std::uint32_t l = 0; l < 4; ++l)
                                        if (near[l] && t + l != s) keep(t + l, d2[l]);
                                }
                                for (; t < end; ++t) {
                                    const float dx = cx[t] - px, dy = cy[t] - py, dz = cz[t] - pz;
                                    const float d2 = dx * dx + dy * dy + dz * dz, sum = ri + cr[t];
                                    if (d2 < sum * sum && t != s) keep(t, d2);
                                }
                            }
                            occluders.count = m;
                            occluders.prepare(ri);
                            const std::int64_t exposed = exposedPoints(px, py, pz, ri, walk, occluders);
                            out.perAtom[std::size_t(cells.atom[s])] = ri * (perPoint * ri) * float(exposed);
                        }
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
