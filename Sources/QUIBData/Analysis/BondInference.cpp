#include "QUIBData/Analysis/BondInference.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_map>

#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

namespace {

constexpr std::array<std::pair<std::uint8_t, float>, 33> covalentRadii{{
    {1, 0.31f},  {5, 0.84f},  {6, 0.76f},  {7, 0.71f},  {8, 0.66f},  {9, 0.57f},  {11, 1.66f}, {12, 1.41f}, {13, 1.21f},
    {14, 1.11f}, {15, 1.07f}, {16, 1.05f}, {17, 1.02f}, {19, 2.03f}, {20, 1.76f}, {25, 1.39f}, {26, 1.32f}, {27, 1.26f},
    {28, 1.24f}, {29, 1.32f}, {30, 1.22f}, {33, 1.19f}, {34, 1.20f}, {35, 1.20f}, {42, 1.54f}, {47, 1.45f}, {48, 1.44f},
    {53, 1.39f}, {55, 2.44f}, {56, 2.15f}, {78, 1.36f}, {79, 1.36f}, {80, 1.32f},
}};

// Partner lists in compressed form, each entry with the bond that made it.
struct Adjacency {
    std::vector<std::int64_t> starts;
    std::vector<std::int32_t> partners;
    std::vector<std::int32_t> bondIDs;

    std::size_t begin(std::int32_t atom) const { return std::size_t(starts[std::size_t(atom)]); }
    std::size_t end(std::int32_t atom) const { return std::size_t(starts[std::size_t(atom) + 1]); }
};

// Each surviving bond (a, b), in list order, appends b to a's list and a to b's.
Adjacency adjacency(const std::vector<Bond>& bonds, std::size_t atomCount) {
    Adjacency adj;
    adj.starts.assign(atomCount + 1, 0);
    for (const Bond& bond : bonds) {
        ++adj.starts[std::size_t(bond.a) + 1];
        ++adj.starts[std::size_t(bond.b) + 1];
    }
    std::partial_sum(adj.starts.begin(), adj.starts.end(), adj.starts.begin());
    adj.partners.resize(std::size_t(adj.starts.back()));
    adj.bondIDs.resize(adj.partners.size());
    std::vector<std::int64_t> fill(adj.starts.begin(), adj.starts.end() - 1);
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        const Bond& bond = bonds[k];
        const std::size_t at = std::size_t(fill[std::size_t(bond.a)]++), bt = std::size_t(fill[std::size_t(bond.b)]++);
        adj.partners[at] = bond.b;
        adj.partners[bt] = bond.a;
        adj.bondIDs[at] = adj.bondIDs[bt] = std::int32_t(k);
    }
    return adj;
}

std::vector<Bond> withoutMarked(const std::vector<Bond>& bonds, const std::vector<char>& marked) {
    std::vector<Bond> kept;
    kept.reserve(bonds.size());
    for (std::size_t k = 0; k < bonds.size(); ++k)
        if (!marked[k]) kept.push_back(bonds[k]);
    return kept;
}

} // namespace

float CovalentRadius::of(std::uint8_t z) {
    static const std::array<float, 256> byNumber = [] {
        std::array<float, 256> radii;
        radii.fill(0.76f);
        for (const auto& [number, r] : covalentRadii) radii[number] = r;
        return radii;
    }();
    return byNumber[z];
}

BondTable BondInference::infer(const Structure& structure) {
    const AtomTable& atoms = structure.atoms;
    const std::int64_t n = structure.atomCount();
    if (n <= 0) return BondTable();

    // Atoms past a short column (a malformed table) cannot be read, so take no part.
    if (n > std::numeric_limits<std::int32_t>::max()) throw std::length_error("too many atoms for 32-bit bond ends");
    const std::size_t usable =
        std::min({std::size_t(n), atoms.y.size(), atoms.z.size(), atoms.elementZ.size(), atoms.altLoc.size(),
                  atoms.residueIndex.size(), atoms.modelNumber.size(), atoms.isHetatm.size()});
    const float* x = atoms.x.data();
    const float* y = atoms.y.data();
    const float* z = atoms.z.data();
    const std::uint8_t* element = atoms.elementZ.data();
    const std::int32_t* owner = atoms.residueIndex.data();
    const std::int32_t* model = atoms.modelNumber.data();

    // Residue rows that bond at all: waters never do.
    const std::vector<char> waterRow = ComponentCodes::waterRows(structure);

    // Radii of every atom; the widest sets the longest bond the rule can accept.
    std::vector<float> radius(usable);
    float widest = 0.f;
    for (std::size_t i = 0; i < usable; ++i) {
        radius[i] = CovalentRadius::of(element[i]);
        widest = std::max(widest, radius[i]);
    }
    const float reach = usable == 0 ? 1.97f : 2 * widest + tolerance;

    std::vector<char> takesPart(usable, 0);
    for (std::size_t i = 0; i < usable; ++i) {
        const std::int32_t row = owner[i];
        if (row < 0 || std::size_t(row) >= waterRow.size() || waterRow[std::size_t(row)]) continue;
        // A lone hetero atom is an ion.
        if (atoms.isHetatm[i] && structure.residues[std::size_t(row)].atoms.count() == 1) continue;
        // Only the first conformer is bonded.
        if (atoms.altLoc[i] != 0 && atoms.altLoc[i] != 'A') continue;
        takesPart[i] = 1;
    }

    auto distance = [&](std::int32_t i, std::int32_t j) {
        const float dx = x[j] - x[i], dy = y[j] - y[i], dz = z[j] - z[i];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };

    // Each model's atoms, ascending, the models in the order they first appear.
    std::vector<std::int64_t> modelStarts{0}, members(usable);
    {
        std::unordered_map<std::int32_t, std::size_t> idOf;
        std::vector<std::size_t> idAt(usable);
        std::size_t id = 0;
        for (std::size_t i = 0; i < usable; ++i) {
            if (i == 0 || model[i] != model[i - 1]) {
                const auto [it, fresh] = idOf.try_emplace(model[i], idOf.size());
                if (fresh) modelStarts.push_back(0);
                id = it->second;
            }
            idAt[i] = id;
            ++modelStarts[id + 1];
        }
        std::partial_sum(modelStarts.begin(), modelStarts.end(), modelStarts.begin());
        std::vector<std::int64_t> fill(modelStarts.begin(), modelStarts.end() - 1);
        for (std::size_t i = 0; i < usable; ++i) members[std::size_t(fill[idAt[i]]++)] = std::int64_t(i);
    }
    const std::size_t modelCount = modelStarts.size() - 1;

    // Candidates: each pair once, from its lower index, in the order of the grid
    // over every atom. Atoms of different models never bond, so each model is
    // searched in a grid of its own, and with more than one model, the partners
    // found are put in the order that grid would give: cell by cell, then by index.
    // The grids leave out atoms with non-finite coordinates, which could not bond anyway.
    std::optional<NeighbourGrid> whole;
    if (modelCount > 1) {
        std::vector<std::int64_t> listed(usable);
        std::iota(listed.begin(), listed.end(), std::int64_t(0));
        whole.emplace(atoms.x, atoms.y, atoms.z, listed, reach);
    }
    std::vector<Bond> bonds;
    bonds.reserve(usable + usable / 8);
    std::vector<std::pair<std::int64_t, std::int32_t>> found; // cell in the whole grid, partner
    for (std::size_t m = 0; m < modelCount; ++m) {
        const std::span<const std::int64_t> listed(members.data() + modelStarts[m],
                                                   members.data() + modelStarts[m + 1]);
        const NeighbourGrid grid(atoms.x, atoms.y, atoms.z, listed, reach);
        for (const std::int64_t atom : listed) {
            const auto i = std::int32_t(atom);
            if (!takesPart[std::size_t(i)]) continue;
            found.clear();
            grid.forEachNeighbour(x[i], y[i], z[i], reach, [&](std::int32_t j) {
                if (j <= i || !takesPart[std::size_t(j)]) return;
                const float d = distance(i, j);
                if (d < minimumSeparation) return;
                const bool iH = element[i] == 1, jH = element[j] == 1;
                if (iH && jH) return;
                const float allowance = iH || jH ? hydrogenTolerance : tolerance;
                if (!(d <= allowance + radius[std::size_t(i)] + radius[std::size_t(j)])) return;
                if (whole)
                    found.emplace_back(whole->cellIndex(x[j], y[j], z[j]), j);
                else
                    bonds.emplace_back(i, j, owner[i] != owner[j]);
            });
            std::sort(found.begin(), found.end());
            for (const auto& [cell, j] : found) bonds.emplace_back(i, j, owner[i] != owner[j]);
        }
    }
    // Models whose atoms interleave leave the bonds out of order by their lower end.
    if (!std::is_sorted(bonds.begin(), bonds.end(), [](const Bond& l, const Bond& r) { return l.a < r.a; }))
        std::stable_sort(bonds.begin(), bonds.end(), [](const Bond& l, const Bond& r) { return l.a < r.a; });

    // Triangle pruning: drop a side much longer than the others of a bonded triangle.
    {
        Adjacency adj = adjacency(bonds, std::size_t(n));
        for (std::size_t atom = 0; atom < std::size_t(n); ++atom)
            std::sort(adj.partners.begin() + adj.starts[atom], adj.partners.begin() + adj.starts[atom + 1]);
        std::vector<char> marked(bonds.size(), 0);
        bool anyMarked = false;
        for (std::size_t k = 0; k < bonds.size(); ++k) {
            const std::int32_t a = bonds[k].a, b = bonds[k].b;
            const float ab = distance(a, b);
            std::size_t p = adj.begin(a), q = adj.begin(b);
            const std::size_t pEnd = adj.end(a), qEnd = adj.end(b);
            while (p < pEnd && q < qEnd) {
                const std::int32_t pc = adj.partners[p], qc = adj.partners[q];
                if (pc < qc) {
                    ++p;
                } else if (qc < pc) {
                    ++q;
                } else {
                    if (ab > 1.15f * std::max(distance(a, pc), distance(b, pc))) {
                        marked[k] = 1;
                        anyMarked = true;
                        break;
                    }
                    ++p;
                    ++q;
                }
            }
        }
        if (anyMarked) bonds = withoutMarked(bonds, marked);
    }

    // Hydrogen pruning: a hydrogen keeps only its nearest partner.
    Adjacency adj = adjacency(bonds, std::size_t(n));
    {
        std::vector<char> marked(bonds.size(), 0);
        bool anyMarked = false;
        std::vector<std::pair<float, std::int32_t>> byDistance; // distance, bond
        for (std::int32_t h = 0; h < std::int32_t(usable); ++h) {
            if (element[h] != 1 || adj.end(h) - adj.begin(h) < 2) continue;
            byDistance.clear();
            for (std::size_t e = adj.begin(h); e < adj.end(h); ++e)
                byDistance.emplace_back(distance(h, adj.partners[e]), adj.bondIDs[e]);
            std::stable_sort(byDistance.begin(), byDistance.end(),
                             [](const auto& l, const auto& r) { return l.first < r.first; });
            for (std::size_t e = 1; e < byDistance.size(); ++e) marked[std::size_t(byDistance[e].second)] = 1;
            anyMarked = true;
        }
        if (anyMarked) {
            bonds = withoutMarked(bonds, marked);
            adj = adjacency(bonds, std::size_t(n));
        }
    }

    // The partner lists keep the order they were built in; only the bond list is sorted.
    std::sort(bonds.begin(), bonds.end(),
              [](const Bond& l, const Bond& r) { return l.a != r.a ? l.a < r.a : l.b < r.b; });
    return BondTable(std::move(bonds), std::move(adj.starts), std::move(adj.partners));
}

} // namespace quib
