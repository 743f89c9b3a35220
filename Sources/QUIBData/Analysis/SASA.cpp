#include "QUIBData/Analysis/SASA.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/Element.hpp"

namespace quib {

float SASA::total() const {
    float sum = 0;
    for (float a : perAtom) sum += a;
    return sum;
}

std::optional<bool> SASA::isBuried(std::int64_t residue) const {
    if (residue < 0 || std::uint64_t(residue) >= relative.size() || !relative[std::size_t(residue)])
        return std::nullopt;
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

// Four lanes of plain IEEE single precision. Each lane computes exactly what the
// scalar expression computes, so a point is covered or not whichever way it is tested.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

Float4 splat(float v) { return Float4{v, v, v, v}; }
Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store4(float* p, const Float4& v) { std::memcpy(p, &v, sizeof v); }
// Whether any lane of a comparison is set, without taking the lanes out one by one.
bool anyLane(const Int4& mask) {
    std::uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// The unit sphere walked in latitude bands, back and forth in longitude, so that
// consecutive points lie close together and the spheres that covered one point
// usually cover the next. How many points are exposed does not depend on the order.
struct SpherePoints {
    std::vector<float> x, y, z; // zero-padded to whole lanes
    std::size_t count = 0;

    explicit SpherePoints(const std::vector<std::array<float, 3>>& sphere) : count(sphere.size()) {
        const std::size_t bands = std::max<std::size_t>(1, std::size_t(std::lround(std::sqrt(double(count)) / 2)));
        struct Key {
            std::size_t band;
            float longitude;
            std::size_t index;
        };
        std::vector<Key> keys;
        keys.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t band = i * bands / count; // the spiral runs from pole to pole
            const float longitude = std::atan2(sphere[i][2], sphere[i][0]);
            keys.push_back({band, band % 2 ? -longitude : longitude, i});
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.band != b.band) return a.band < b.band;
            if (a.longitude != b.longitude) return a.longitude < b.longitude;
            return a.index < b.index;
        });
        for (const Key& k : keys) {
            x.push_back(sphere[k.index][0]);
            y.push_back(sphere[k.index][1]);
            z.push_back(sphere[k.index][2]);
        }
        for (auto* column : {&x, &y, &z}) column->resize((count + 3) & ~std::size_t(3), 0.f);
    }
};

// A grid's atoms copied out cell by cell with their sphere radii, so that a run
// of cells along x is one stretch of these columns.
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

using Stretches = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The spheres that may cover test points of one atom, as columns padded to whole
// lanes with spheres that cover nothing. Scratch space reused from atom to atom.
struct Occluders {
    std::vector<float> x, y, z, radiusSquared;
    std::size_t count = 0;
    std::vector<float> testX, testY, testZ; // the atom's test points

    // Every candidate within the sum of the two sphere radii (strictly), other than
    // the atom itself at `self`. Candidates are written whether kept or not and kept
    // by advancing the count, which saves a branch per candidate.
    void gather(const CellColumns& cells, const Stretches& stretches, std::uint32_t self) {
        std::size_t candidates = 0;
        for (const auto& [b, e] : stretches) candidates += e - b;
        if (x.size() < candidates + 4)
            for (auto* column : {&x, &y, &z, &radiusSquared}) column->resize(candidates + 4);

        const float *cx = cells.x.data(), *cy = cells.y.data(), *cz = cells.z.data(), *cr = cells.radius.data();
        float *ox = x.data(), *oy = y.data(), *oz = z.data(), *or2 = radiusSquared.data();
        const float px = cx[self], py = cy[self], pz = cz[self], ri = cr[self];
        const Float4 vx = splat(px), vy = splat(py), vz = splat(pz), vr = splat(ri);
        std::size_t m = 0;
        for (const auto& [begin, end] : stretches) {
            std::uint32_t t = begin;
            for (; t + 4 <= end; t += 4) {
                const Float4 dx = load4(cx + t) - vx, dy = load4(cy + t) - vy, dz = load4(cz + t) - vz;
                const Float4 d2 = dx * dx + dy * dy + dz * dz, sum = vr + load4(cr + t);
                const Int4 near = d2 < sum * sum;
                if (!anyLane(near)) continue;
                for (std::uint32_t l = 0; l < 4; ++l) {
                    ox[m] = cx[t + l];
                    oy[m] = cy[t + l];
                    oz[m] = cz[t + l];
                    or2[m] = cr[t + l] * cr[t + l];
                    m += std::size_t(near[l] & 1) & std::size_t(t + l != self);
                }
            }
            for (; t < end; ++t) {
                const float dx = cx[t] - px, dy = cy[t] - py, dz = cz[t] - pz;
                const float d2 = dx * dx + dy * dy + dz * dz, sum = ri + cr[t];
                ox[m] = cx[t];
                oy[m] = cy[t];
                oz[m] = cz[t];
                or2[m] = cr[t] * cr[t];
                m += std::size_t(d2 < sum * sum) & std::size_t(t != self);
            }
        }
        count = m;
        for (std::size_t k = count; k % 4; ++k) {
            ox[k] = oy[k] = oz[k] = 0;
            or2[k] = -1; // no squared distance is below it
        }
    }

    // Test points around (px, py, pz) at the given radius that no occluder covers.
    // Each point first tries the block of four occluders that covered the point
    // before it, then every block in turn until one covers it.
    std::int64_t exposedPoints(float px, float py, float pz, float radius, const SpherePoints& sphere) {
        if (count == 0) return std::int64_t(sphere.count);
        const std::size_t lanes = sphere.x.size();
        if (testX.size() < lanes)
            for (auto* column : {&testX, &testY, &testZ}) column->resize(lanes);
        const Float4 vpx = splat(px), vpy = splat(py), vpz = splat(pz), vr = splat(radius);
        for (std::size_t p = 0; p < lanes; p += 4) {
            store4(testX.data() + p, vpx + vr * load4(sphere.x.data() + p));
            store4(testY.data() + p, vpy + vr * load4(sphere.y.data() + p));
            store4(testZ.data() + p, vpz + vr * load4(sphere.z.data() + p));
        }

        const float *ox = x.data(), *oy = y.data(), *oz = z.data(), *or2 = radiusSquared.data();
        const auto covers = [&](const Float4& tx, const Float4& ty, const Float4& tz, std::size_t block) {
            const Float4 dx = tx - load4(ox + block), dy = ty - load4(oy + block), dz = tz - load4(oz + block);
            return anyLane(dx * dx + dy * dy + dz * dz < load4(or2 + block));
        };
        const std::size_t blocks = (count + 3) & ~std::size_t(3);
        std::int64_t exposed = 0;
        std::size_t last = 0;
        for (std::size_t p = 0; p < sphere.count; ++p) {
            const Float4 tx = splat(testX[p]), ty = splat(testY[p]), tz = splat(testZ[p]);
            if (covers(tx, ty, tz, last)) continue;
            bool hidden = false;
            for (std::size_t block = 0; block < blocks; block += 4) {
                if (covers(tx, ty, tz, block)) {
                    last = block;
                    hidden = true;
                    break;
                }
            }
            exposed += !hidden;
        }
        return exposed;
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

    // A column shorter than the table (never made by the readers) leaves the atoms beyond it out.
    const std::size_t usable = std::min({atomCount, atoms.y.size(), atoms.z.size(), atoms.elementZ.size(),
                                         atoms.residueIndex.size(), atoms.modelNumber.size()});
    const float* xs = atoms.x.data();
    const float* ys = atoms.y.data();
    const float* zs = atoms.z.data();
    const std::uint8_t* elements = atoms.elementZ.data();
    const std::int32_t* residueOf = atoms.residueIndex.data();
    const std::int32_t* modelOf = atoms.modelNumber.data();

    const std::vector<char> waterResidue =
        includeSolvent ? std::vector<char>(residueCount, 0) : ComponentCodes::waterRows(structure);
    std::array<float, 256> radiusOf{};
    for (std::size_t z = 0; z < radiusOf.size(); ++z) radiusOf[z] = Element::radius(std::uint8_t(z));

    // Each model's atoms that take part, ascending, and every atom's sphere radius.
    std::map<std::int32_t, std::vector<std::int64_t>> byModel;
    std::vector<float> sphereRadius(atomCount, 0.f);
    float widest = -1;
    for (std::size_t i = 0; i < usable; ++i) {
        if (elements[i] == 1) continue;
        if (subset && !subset->contains(std::int64_t(i))) continue;
        const std::int32_t r = residueOf[i];
        if (!includeSolvent && r >= 0 && std::size_t(r) < residueCount && waterResidue[std::size_t(r)]) continue;
        byModel[modelOf[i]].push_back(std::int64_t(i));
        sphereRadius[i] = probe + radiusOf[elements[i]];
        widest = std::max(widest, radiusOf[elements[i]]);
    }
    // Two spheres overlap only within twice the largest sphere radius.
    const float reach = 2 * (probe + (widest < 0 ? 1.7f : widest));

    const std::vector<std::array<float, 3>> unit = unitSphere(points);
    if (!unit.empty() && !byModel.empty()) {
        const SpherePoints sphere(unit);
        const float perPoint = 12.56637f / float(points);
        const std::span<const float> xSpan(xs, usable), ySpan(ys, usable), zSpan(zs, usable);
        Occluders occluders;
        Stretches stretches;
        // One grid per model, so that no model hides another.
        for (const auto& [model, members] : byModel) {
            const NeighbourGrid grid(xSpan, ySpan, zSpan, members, reach);
            const CellColumns cells(grid, xs, ys, zs, sphereRadius);
            const NeighbourGrid::Dims dims = grid.dims();
            for (std::int64_t iz = 0; iz < dims.z; ++iz)
                for (std::int64_t iy = 0; iy < dims.y; ++iy)
                    for (std::int64_t ix = 0; ix < dims.x; ++ix) {
                        const std::size_t home = std::size_t(ix + dims.x * (iy + dims.y * iz));
                        if (cells.starts[home] == cells.starts[home + 1]) continue;
                        // The 27 cells around the home cell, as nine runs along x.
                        stretches.clear();
                        const std::int64_t x0 = std::max<std::int64_t>(ix - 1, 0), x1 = std::min(ix + 1, dims.x - 1);
                        for (std::int64_t jz = std::max<std::int64_t>(iz - 1, 0); jz <= std::min(iz + 1, dims.z - 1);
                             ++jz)
                            for (std::int64_t jy = std::max<std::int64_t>(iy - 1, 0);
                                 jy <= std::min(iy + 1, dims.y - 1); ++jy) {
                                const std::size_t row = std::size_t(dims.x * (jy + dims.y * jz));
                                const std::uint32_t b = cells.starts[row + std::size_t(x0)],
                                                    e = cells.starts[row + std::size_t(x1) + 1];
                                if (b != e) stretches.emplace_back(b, e);
                            }
                        for (std::uint32_t s = cells.starts[home]; s < cells.starts[home + 1]; ++s) {
                            occluders.gather(cells, stretches, s);
                            const float ri = cells.radius[s];
                            const std::int64_t exposed =
                                occluders.exposedPoints(cells.x[s], cells.y[s], cells.z[s], ri, sphere);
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
