/*
 * Keeps a bond list together with a per-atom index of bonded partners, so that neighbours are
 * found without scanning the bonds. The partners of atom k occupy one run of a flat array, from
 * starts[k] up to starts[k + 1]. The index is either built from the bonds or taken ready-made
 * after a check, and is held behind a pointer to const data.
 */
#include "QUIBData/Model/Bond.hpp"

#include <stdexcept>

namespace quib {

BondTable::BondTable() : data_(std::make_shared<const Data>()) {}

BondTable::BondTable(std::vector<Bond> bonds, std::int64_t atomCount) : data_(build(std::move(bonds), atomCount)) {}

BondTable::BondTable(std::vector<Bond> bonds, std::vector<std::int64_t> starts, std::vector<std::int32_t> partners) {
    // Offsets that begin at 0, end at the partner count and never decrease keep every run inside
    // the partner list, which neighbours() relies on.
    bool valid = !starts.empty() && starts.front() == 0 && starts.back() == std::int64_t(partners.size());
    for (std::size_t k = 1; valid && k < starts.size(); ++k) valid = starts[k - 1] <= starts[k];
    if (!valid) throw std::invalid_argument("bond partner offsets do not match the partner list");
    auto data = std::make_shared<Data>();
    data->bonds = std::move(bonds);
    data->starts = std::move(starts);
    data->partners = std::move(partners);
    data_ = std::move(data);
}

std::shared_ptr<const BondTable::Data> BondTable::build(std::vector<Bond> bonds, std::int64_t atomCount) {
    auto data = std::make_shared<Data>();
    const std::int64_t n = std::max<std::int64_t>(atomCount, 0);
    auto inRange = [n](std::int32_t atom) { return atom >= 0 && atom < n; };
    data->starts.assign(std::size_t(n) + 1, 0);
    for (const Bond& bond : bonds) {
        // Counts go one slot higher than the atom, so the running sum below turns them into start
        // offsets. For three atoms with bonds 0-1 and 1-2, the counts 0, 1, 2, 1 become starts 0,
        // 1, 3, 4.
        if (inRange(bond.a)) ++data->starts[std::size_t(bond.a) + 1];
        if (inRange(bond.b)) ++data->starts[std::size_t(bond.b) + 1];
    }
    for (std::size_t k = 0; k < std::size_t(n); ++k) data->starts[k + 1] += data->starts[k];
    data->partners.resize(std::size_t(data->starts.back()));
    // A separate write position for each atom, so that filling leaves the offsets untouched.
    std::vector<std::int64_t> fill(data->starts.begin(), data->starts.end() - 1);
    // The range tests must match those of the counting pass, or the runs would overflow or keep
    // unfilled slots. Partners follow bond order, and a repeated bond lists its partner twice.
    for (const Bond& bond : bonds) {
        if (inRange(bond.a)) data->partners[std::size_t(fill[std::size_t(bond.a)]++)] = bond.b;
        if (inRange(bond.b)) data->partners[std::size_t(fill[std::size_t(bond.b)]++)] = bond.a;
    }
    data->bonds = std::move(bonds);
    return data;
}

// The span points into the shared data and must not outlive it.
std::span<const std::int32_t> BondTable::neighbours(std::int64_t atom) const {
    if (atom < 0 || atom >= perAtomCount()) return {};
    const auto& d = *data_;
    return {d.partners.data() + d.starts[std::size_t(atom)], d.partners.data() + d.starts[std::size_t(atom) + 1]};
}

// Atoms keep their numbers and the atom count is unchanged, so existing indices still work;
// excluded atoms simply have no partners.
BondTable BondTable::restricted(const std::unordered_set<std::int32_t>& atoms) const {
    std::vector<Bond> kept;
    for (const Bond& bond : data_->bonds)
        if (atoms.contains(bond.a) && atoms.contains(bond.b)) kept.push_back(bond);
    return BondTable(build(std::move(kept), perAtomCount()));
}

bool operator==(const BondTable& x, const BondTable& y) {
    // Tables sharing the same data are equal without comparing lists. Otherwise order counts: the
    // same bonds listed in another sequence compare unequal.
    return x.data_ == y.data_ || (x.data_->bonds == y.data_->bonds && x.data_->starts == y.data_->starts &&
                                  x.data_->partners == y.data_->partners);
}

} // namespace quib
