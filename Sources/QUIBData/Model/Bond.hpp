#pragma once

// A covalent bond, and a structure's bond table with every atom's bonded partners.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

namespace quib {

// A covalent bond; a is always the smaller atom index.
struct Bond {
    std::int32_t a = 0;
    std::int32_t b = 0;
    bool interResidue = false; // the ends belong to different residue rows

    Bond() = default;
    // Either order; both indices must fit in 32 bits.
    Bond(std::int64_t first, std::int64_t second, bool interResidue)
        : a(std::int32_t(std::min(first, second))), b(std::int32_t(std::max(first, second))),
          interResidue(interResidue) {}

    friend bool operator==(const Bond&, const Bond&) = default;
};

// The bonds of a structure and, for every atom slot, its bonded partners. The
// lists are immutable and shared between copies of the table.
class BondTable {
public:
    BondTable();
    // Each bond (a, b) adds b to a's partners and a to b's, in bond order; ends
    // outside 0..<atomCount are skipped.
    BondTable(std::vector<Bond> bonds, std::int64_t atomCount);
    // Bonds and partner lists as given, in compressed form: atom k's partners are
    // partners[starts[k] ..< starts[k + 1]]. Throws std::invalid_argument when the
    // starts do not describe the partners.
    BondTable(std::vector<Bond> bonds, std::vector<std::int64_t> starts, std::vector<std::int32_t> partners);

    const std::vector<Bond>& bonds() const { return data_->bonds; }
    std::int64_t count() const { return std::int64_t(data_->bonds.size()); }
    // The number of per-atom partner lists: the atom count of the structure.
    std::int64_t perAtomCount() const { return std::int64_t(data_->starts.size()) - 1; }
    // Empty for an index outside the lists.
    std::span<const std::int32_t> neighbours(std::int64_t atom) const;
    std::int64_t valence(std::int64_t atom) const { return std::int64_t(neighbours(atom).size()); }

    // The bonds with both ends in the set, in their order, with the lists rebuilt
    // for them; as many lists as before.
    BondTable restricted(const std::unordered_set<std::int32_t>& atoms) const;

    friend bool operator==(const BondTable& x, const BondTable& y);

private:
    struct Data {
        std::vector<Bond> bonds;
        std::vector<std::int64_t> starts{0};
        std::vector<std::int32_t> partners;
    };
    explicit BondTable(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    static std::shared_ptr<const Data> build(std::vector<Bond> bonds, std::int64_t atomCount);

    std::shared_ptr<const Data> data_;
};

} // namespace quib

template <>
struct std::hash<quib::Bond> {
    std::size_t operator()(const quib::Bond& bond) const noexcept {
        const std::uint64_t key =
            (std::uint64_t(std::uint32_t(bond.a)) << 32 | std::uint32_t(bond.b)) * 2 + (bond.interResidue ? 1 : 0);
        return std::hash<std::uint64_t>{}(key * 0x9E3779B97F4A7C15ull);
    }
};
