/*
 * Measures how much each residue's position varies between models, as the root mean square
 * distance from its mean position. Rows are grouped under a key shared by the models, atoms are
 * reduced to one position per key and model, and each key's value is handed back to all its rows.
 * Coordinates are used as they stand, without superposition, so a shift of a whole model counts as
 * fluctuation.
 */
#include "QUIBData/Analysis/RMSF.hpp"

#include <cmath>
#include <map>
#include <tuple>
#include <algorithm>
#include <array>

namespace quib {

namespace {

// A residue across models: author chain, number and insertion code.
using ResidueKey = std::tuple<std::string, std::optional<std::int64_t>, std::optional<std::string>>;

// One residue's position in one model: its CA, or the mean of its atoms without one.
struct ModelPosition {
    float x = 0, y = 0, z = 0;
    std::int64_t count = 0;
    // Set once a CA is stored; from then on atoms with other names leave the position alone.
    bool fixed = false;
};

} // namespace

std::optional<std::pair<float, float>> RMSF::Result::range() const {
    std::optional<std::pair<float, float>> out;
    for (const auto& value : perResidue) {
        if (!value) continue;
        // The first value seeds both ends, so the result stays empty only when no residue has a
        // value.
        if (!out)
            out = std::make_pair(*value, *value);
        else {
            if (*value < out->first) out->first = *value;
            if (*value > out->second) out->second = *value;
        }
    }
    return out;
}

std::optional<RMSF::Result> RMSF::perResidue(const Structure& structure) {
    if (structure.modelNumbers.size() < 2) return std::nullopt;

    std::map<ResidueKey, std::size_t> keyIndex;
    std::vector<std::size_t> keyOfRow;
    keyOfRow.reserve(structure.residues.size());
    for (const Residue& r : structure.residues) {
        const bool chainKnown = r.chainIndex >= 0 && std::size_t(r.chainIndex) < structure.chains.size();
        ResidueKey key{chainKnown ? structure.chains[std::size_t(r.chainIndex)].authAsymID : std::string(), r.authSeqID,
                       r.insCode};
        // An existing key keeps its index, so the same residue in a later model joins the first
        // row's group. A new key takes the map's size before insertion, which numbers keys 0, 1, 2
        // in order of appearance.
        keyOfRow.push_back(keyIndex.emplace(std::move(key), keyIndex.size()).first->second);
    }

    std::optional<std::int32_t> caName;
    for (std::size_t k = 0; k < structure.atomNames.size(); ++k)
        if (structure.atomNames[k] == "CA") {
            caName = std::int32_t(k);
            break;
        }

    const AtomTable& t = structure.atoms;
    const std::int64_t slots =
        std::min<std::int64_t>({std::int64_t(t.x.size()), std::int64_t(t.y.size()), std::int64_t(t.z.size()),
                                std::int64_t(t.modelNumber.size()), std::int64_t(t.nameID.size())});
    // Per key, its position in each model, by model number.
    std::vector<std::map<std::int32_t, ModelPosition>> positions(keyIndex.size());
    for (std::size_t row = 0; row < structure.residues.size(); ++row) {
        const IndexRange atoms = structure.residues[row].atoms;
        auto& byModel = positions[keyOfRow[row]];
        for (std::int64_t a = std::max<std::int64_t>(atoms.lower, 0); a < std::min(atoms.upper, slots); ++a) {
            const auto i = std::size_t(a);
            ModelPosition& p = byModel[t.modelNumber[i]];
            if (caName && t.nameID[i] == *caName) {
                // A CA overwrites any sum gathered so far, and a later CA of the same residue and
                // model overwrites an earlier one, so the last one counts.
                p = ModelPosition{t.x[i], t.y[i], t.z[i], 1, true};
            } else if (!p.fixed) {
                p.x += t.x[i];
                p.y += t.y[i];
                p.z += t.z[i];
                p.count += 1;
            }
        }
    }

    std::vector<std::optional<float>> valueOfKey(keyIndex.size());
    std::int64_t measured = 0;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        std::vector<std::array<float, 3>> points;
        for (const auto& [model, p] : positions[k]) {
            if (p.count == 0) continue;
            const float n = p.fixed ? 1.f : float(p.count);
            points.push_back({p.x / n, p.y / n, p.z / n});
        }
        // A single position has no spread, so the residue is left without a value instead of
        // reading as 0.
        if (points.size() < 2) continue;
        const float n = float(points.size());
        float mx = 0, my = 0, mz = 0;
        for (const auto& q : points) {
            mx += q[0];
            my += q[1];
            mz += q[2];
        }
        mx /= n;
        my /= n;
        mz /= n;
        float sum = 0;
        for (const auto& q : points) {
            const float dx = q[0] - mx, dy = q[1] - my, dz = q[2] - mz;
            sum += dx * dx + dy * dy + dz * dz;
        }
        // The sum is divided by the number of positions, not one less: x = 0 and x = 2 have mean 1
        // and sum 2, giving 1 Å.
        valueOfKey[k] = std::sqrt(sum / n);
        ++measured;
    }
    if (measured == 0) return std::nullopt;

    Result out;
    out.modelCount = std::int64_t(structure.modelNumbers.size());
    out.measured = measured;
    out.perResidue.reserve(keyOfRow.size());
    // The output is parallel to the residue rows, so a residue's value repeats in each model,
    // while measured counts it once.
    for (std::size_t key : keyOfRow) out.perResidue.push_back(valueOfKey[key]);
    return out;
}

} // namespace quib
