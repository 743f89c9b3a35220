/*
 * Turns a structure's backbone atoms into hydrogen bonds and one secondary-structure code per
 * residue row, then answers queries on the result. An Assignment object does the work for a single
 * call: backbones and chain breaks come first, then the estimated hydrogens, the bonds, the
 * bridges and at last the codes. Each stage reads the member tables filled before it, so the order
 * in run is fixed. Bonds are kept twice, as a list for the caller and as a hashed set for the many
 * pair lookups of turns and bridges. The query methods need only the finished codes, apart from
 * the cutting into segments, which also reads the chains.
 */
#include "QUIBData/Analysis/SecondaryStructure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Analysis/PeptideLink.hpp"
#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"

namespace quib {

namespace {

using Kind = SecondaryStructureKind;

// Atom indices into the atom table, with -1 for an atom not found.
struct Backbone {
    std::int64_t n = -1, ca = -1, c = -1, o = -1;
    bool complete() const { return n >= 0 && ca >= 0 && c >= 0 && o >= 0; }
};

// Electrostatic energy of the C=O of one residue with the N–H of another, kcal/mol.
constexpr float couplingConstant = 27.888f; // 0.084 × 332, partial charges times the dielectric factor
constexpr float bondThreshold = -0.5f;
constexpr float candidateRadius = 9.0f; // Å between Cα atoms
constexpr float closestApproach = 0.1f; // Å; nearer atoms are degenerate, not bonded

class Assignment {
public:
    // Only a reference is kept, so the structure must outlive this object; n_ fixes the length of
    // every per-row table.
    explicit Assignment(const Structure& s) : s_(s), n_(s.residueCount()) {}

    SecondaryStructure run() {
        SecondaryStructure out;
        if (n_ == 0) return out;
        findBackbones();
        findLinks();
        placeHydrogens();
        out.hbonds = findBonds();
        // Coil doubles as "not yet assigned" for mark, so the whole table has to start with it.
        codes_.assign(std::size_t(n_), Kind::coil);
        findBridges(out.hbonds);
        writeCodes();
        out.codes = std::move(codes_);
        return out;
    }

private:
    Vec3 at(std::int64_t atom) const { return s_.atoms.position(std::size_t(atom)); }

    // Atom names are shared through a name table, so each distinct name is compared once and every
    // atom then costs only a lookup by its name id.
    void findBackbones() {
        enum : std::uint8_t { none, roleN, roleCA, roleC, roleO };
        const std::size_t names = s_.atomNames.size();
        std::vector<std::uint8_t> role(names, none);
        for (std::size_t k = 0; k < names; ++k) {
            const std::string& name = s_.atomNames[k];
            role[k] = name == "N" ? roleN : name == "CA" ? roleCA : name == "C" ? roleC : name == "O" ? roleO : none;
        }
        const auto& table = Aligner::oneLetterTable();
        const AtomTable& t = s_.atoms;
        const std::int64_t atomCount = s_.atomCount();
        backbones_.assign(std::size_t(n_), Backbone{});
        for (std::int64_t r = 0; r < n_; ++r) {
            const Residue& res = s_.residues[std::size_t(r)];
            // Residues whose component has no one-letter code are passed over, which keeps waters
            // and ligands with atoms called N, C or O from posing as backbone.
            if (!res.isObserved || res.atoms.isEmpty() || table.find(res.compID) == table.end()) continue;
            Backbone b;
            const std::int64_t end = std::min(res.atoms.upper, atomCount);
            for (std::int64_t a = std::max<std::int64_t>(res.atoms.lower, 0); a < end; ++a) {
                const auto i = std::size_t(a);
                // Atoms without an alternate location, or in location A, count. If a role still
                // occurs twice, the later atom wins.
                if (t.altLoc[i] != 0 && t.altLoc[i] != 'A') continue;
                const std::int32_t id = t.nameID[i];
                if (id < 0 || std::size_t(id) >= names) continue;
                switch (role[std::size_t(id)]) {
                case roleN: b.n = a; break;
                case roleCA: b.ca = a; break;
                case roleC: b.c = a; break;
                case roleO: b.o = a; break;
                default: break;
                }
            }
            // A partial backbone is dropped whole: the row keeps its four -1 values, and
            // hasBackbone then guards every later index taken from it.
            if (b.complete()) backbones_[std::size_t(r)] = b;
        }
    }

    bool hasBackbone(std::int64_t r) const { return r >= 0 && r < n_ && backbones_[std::size_t(r)].complete(); }

    // The row after a residue is its neighbour only across a real peptide
    // bond: a gap in the chain, or the next chain, starts a new stretch.
    void findLinks() {
        // A running count: if rows 0–1 and 2–3 are linked but 1–2 is not, the counts are 0, 0, 1,
        // 1. Two rows share a stretch exactly when their counts are equal, so consecutive needs no
        // walk along the chain.
        breaksBefore_.assign(std::size_t(n_), 0);
        for (std::int64_t r = 1; r < n_; ++r)
            breaksBefore_[std::size_t(r)] =
                breaksBefore_[std::size_t(r - 1)] + (PeptideLink::links(s_, r - 1, r) ? 0 : 1);
    }

    // Rows first..last (first <= last) form one bonded stretch.
    bool consecutive(std::int64_t first, std::int64_t last) const {
        return first >= 0 && last < n_ && breaksBefore_[std::size_t(last)] == breaksBefore_[std::size_t(first)];
    }

    // Estimates each amide hydrogen 1 Å from N, along the direction from O to C of the preceding
    // residue. Row 0, prolines and the first row of a stretch get none, so they can accept bonds
    // but never donate.
    void placeHydrogens() {
        hydrogens_.assign(std::size_t(n_), std::nullopt);
        for (std::int64_t r = 1; r < n_; ++r) {
            if (!hasBackbone(r) || !hasBackbone(r - 1) || s_.residues[std::size_t(r)].compID == "PRO") continue;
            if (!consecutive(r - 1, r)) continue;
            const Backbone& prev = backbones_[std::size_t(r - 1)];
            const Vec3 d = at(prev.c) - at(prev.o);
            const float len = norm(d);
            // Written as a negation so that a NaN length is rejected as well as a zero one.
            if (!(len > 1e-6f)) continue;
            hydrogens_[std::size_t(r)] = at(backbones_[std::size_t(r)].n) + d / len;
        }
    }

    std::vector<BackboneHBond> findBonds() {
        std::vector<std::int64_t> cas;
        // Leads back from a Cα atom, which is what the grid reports, to its residue row.
        std::vector<std::int32_t> residueOfCA(std::size_t(s_.atomCount()), -1);
        for (std::int64_t r = 0; r < n_; ++r)
            if (hasBackbone(r)) {
                const std::int64_t ca = backbones_[std::size_t(r)].ca;
                cas.push_back(ca);
                residueOfCA[std::size_t(ca)] = std::int32_t(r);
            }
        std::vector<BackboneHBond> bonds;
        if (cas.empty()) return bonds;
        const NeighbourGrid grid(s_.atoms.x.values(), s_.atoms.y.values(), s_.atoms.z.values(), cas, candidateRadius);
        const auto& model = s_.atoms.modelNumber;
        for (std::int64_t k = 0; k < n_; ++k) {
            const auto& h = hydrogens_[std::size_t(k)];
            if (!h) continue;
            const Backbone& donor = backbones_[std::size_t(k)];
            const Vec3 n = at(donor.n), ca = at(donor.ca);
            const std::int32_t donorModel = model[std::size_t(donor.ca)];
            grid.forEachNeighbour(ca.x, ca.y, ca.z, candidateRadius, [&](std::int32_t atom) {
                const std::int64_t l = residueOfCA[std::size_t(atom)];
                // The residue itself and its direct neighbours are left out: for donor row 10,
                // rows 9 to 11 are skipped while 8 and 12 are tested. Models may overlap in space,
                // so a bond must stay within one.
                if (l < 0 || (l - k < 2 && k - l < 2) || model[std::size_t(atom)] != donorModel) return;
                const Backbone& acceptor = backbones_[std::size_t(l)];
                const Vec3 o = at(acceptor.o), c = at(acceptor.c);
                const float rON = norm(o - n), rOH = norm(o - *h), rCH = norm(c - *h), rCN = norm(c - n);
                if (!(rON > closestApproach && rOH > closestApproach && rCH > closestApproach && rCN > closestApproach))
                    return;
                // For C, O, H and N on one line with C–O 1.23, O–H 1.9 and O–N 2.9 Å, rCH is 3.13
                // and rCN 4.13, which gives about -2.9 and so a bond.
                const float e = couplingConstant * (1 / rON + 1 / rCH - 1 / rOH - 1 / rCN);
                if (e < bondThreshold) {
                    // Donors are visited in ascending order, which gives the list its documented
                    // order; the acceptors of one donor come in grid order.
                    bonds.push_back(BackboneHBond{k, l, e});
                    bondSet_.insert(key(l, k));
                }
            });
        }
        return bonds;
    }

    // Acceptor in the high half, donor in the low half, so direction matters: acceptor 1 with
    // donor 2 is a different key from acceptor 2 with donor 1. Rows must be non-negative and fit
    // in 32 bits.
    static std::uint64_t key(std::int64_t acceptor, std::int64_t donor) {
        return std::uint64_t(acceptor) << 32 | std::uint64_t(std::uint32_t(donor));
    }

    // The C=O of `acceptor` bonds the N–H of `donor`.
    bool hbond(std::int64_t acceptor, std::int64_t donor) const {
        // Callers pass neighbours such as i - 1 or j + 1 unchecked and rely on this test, since a
        // negative row would make a misleading key.
        if (acceptor < 0 || donor < 0 || acceptor >= n_ || donor >= n_) return false;
        return bondSet_.count(key(acceptor, donor)) > 0;
    }

    // An n-turn at i: the C=O of i bonds the N–H of i + n along one bonded stretch.
    bool turn(std::int64_t n, std::int64_t i) const {
        return i >= 0 && i + n < n_ && consecutive(i, i + n) && hbond(i, i + n);
    }

    // The first two patterns are parallel bridges, the last two antiparallel. Swapping i and j
    // gives the same answer, so testing ordered pairs is enough.
    bool bridged(std::int64_t i, std::int64_t j) const {
        return (hbond(i - 1, j) && hbond(j, i + 1)) || (hbond(j - 1, i) && hbond(i, j + 1)) ||
               (hbond(i, j) && hbond(j, i)) || (hbond(i - 1, j + 1) && hbond(j - 1, i + 1));
    }

    // Every bridge needs at least one bond that fixes both residues, so the
    // pairs worth testing come from the bonds rather than from all pairs.
    void findBridges(const std::vector<BackboneHBond>& bonds) {
        // Sized before the early return because writeCodes reads it for any row count.
        partners_.assign(std::size_t(n_), {});
        if (n_ < 5) return;
        std::vector<std::pair<std::int64_t, std::int64_t>> candidates;
        candidates.reserve(bonds.size() * 5);
        for (const BackboneHBond& b : bonds) {
            const std::int64_t a = b.acceptor, d = b.donor;
            // These undo the index shifts in bridged, with at least one bond of each pattern
            // leading back to its pair. Acceptor 10 and donor 20 give 11–20, 10–20 and 11–19 once
            // ordered and stripped of repeats.
            for (const auto& [p, q] : {std::pair{a + 1, d}, std::pair{d, a + 1}, std::pair{a, d},
                                       std::pair{a + 1, d - 1}, std::pair{d - 1, a + 1}})
                candidates.emplace_back(std::min(p, q), std::max(p, q));
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (const auto& [i, j] : candidates) {
            // Three rows apart is the least at which the windows i - 1..i + 1 and j - 1..j + 1 do
            // not overlap.
            if (i < 1 || j > n_ - 2 || j < i + 3 || !hasBackbone(i) || !hasBackbone(j)) continue;
            // A bridge reads the bonds of both neighbours of each partner.
            if (!consecutive(i - 1, i + 1) || !consecutive(j - 1, j + 1)) continue;
            if (!bridged(i, j)) continue;
            partners_[std::size_t(i)].push_back(j);
            partners_[std::size_t(j)].push_back(i);
        }
    }

    bool hasPartner(std::int64_t r, std::int64_t partner) const {
        if (r < 0 || r >= n_) return false;
        const auto& list = partners_[std::size_t(r)];
        return std::find(list.begin(), list.end(), partner) != list.end();
    }

    // True when a bridge of this row continues in an adjacent one: 5–20 with 6–19 runs
    // antiparallel, 5–20 with 6–21 parallel. A skipped row, as in 5–20 and 7–18, does not connect
    // them.
    bool inLadder(std::int64_t i) const {
        for (const std::int64_t j : partners_[std::size_t(i)]) {
            if (hasPartner(i + 1, j + 1) || hasPartner(i + 1, j - 1)) return true;
            if (hasPartner(i - 1, j + 1) || hasPartner(i - 1, j - 1)) return true;
        }
        return false;
    }

    // Both ends are inclusive and clipped to the table; rows that already have a code are left
    // alone.
    void mark(std::int64_t first, std::int64_t last, Kind kind) {
        for (std::int64_t r = std::max<std::int64_t>(first, 0); r <= last && r < n_; ++r)
            if (codes_[std::size_t(r)] == Kind::coil) codes_[std::size_t(r)] = kind;
    }

    // Helix before strand before bridge before 3₁₀ before π before turn: a
    // residue keeps the first code it is given.
    void writeCodes() {
        // Two successive turns make a helix, whose first and last residues stay out: turns at 10
        // and 11 mark rows 11 to 14.
        for (std::int64_t m = 0; m < n_; ++m)
            if (turn(4, m) && turn(4, m + 1)) mark(m + 1, m + 4, Kind::alphaHelix);
        for (std::int64_t r = 0; r < n_; ++r)
            if (inLadder(r)) mark(r, r, Kind::betaStrand);
        for (std::int64_t r = 0; r < n_; ++r)
            if (!partners_[std::size_t(r)].empty()) mark(r, r, Kind::isolatedBridge);
        for (std::int64_t p = 0; p < n_; ++p)
            if (turn(3, p) && turn(3, p + 1)) mark(p + 1, p + 3, Kind::helix310);
        for (std::int64_t q = 0; q < n_; ++q)
            if (turn(5, q) && turn(5, q + 1)) mark(q + 1, q + 5, Kind::piHelix);
        // Only the rows strictly inside a turn are marked, so a 3-turn at 10 marks 11 and 12.
        for (std::int64_t r = 0; r < n_; ++r)
            for (const std::int64_t n : {3, 4, 5})
                if (turn(n, r)) mark(r + 1, r + n - 1, Kind::turn);
    }

    const Structure& s_;
    const std::int64_t n_;
    std::vector<Backbone> backbones_;
    std::vector<std::int64_t> breaksBefore_; // chain breaks among rows 0..r
    std::vector<std::optional<Vec3>> hydrogens_;
    std::unordered_set<std::uint64_t> bondSet_;
    std::vector<std::vector<std::int64_t>> partners_;
    std::vector<Kind> codes_;
};

} // namespace

SecondaryStructure DSSP::assign(const Structure& structure) { return Assignment(structure).run(); }

SecondaryStructureKind SecondaryStructure::kind(std::int64_t residue) const {
    if (residue < 0 || residue >= std::int64_t(codes.size())) return SecondaryStructureKind::coil;
    return codes[std::size_t(residue)];
}

std::vector<SecondaryStructure::Segment> SecondaryStructure::segments(const Structure& structure) const {
    std::vector<Segment> out;
    const auto n = std::int64_t(std::min<std::size_t>(codes.size(), structure.residues.size()));
    std::int64_t start = 0;
    // The loop runs one past the last row so that the final run is closed too, and r == n is
    // tested first to keep that step from indexing. Codes H H E in one chain give the half-open
    // ranges 0–2 and 2–3; with no rows the result is empty.
    for (std::int64_t r = 1; r <= n; ++r) {
        const bool ends =
            r == n || codes[std::size_t(r)] != codes[std::size_t(start)] ||
            structure.residues[std::size_t(r)].chainIndex != structure.residues[std::size_t(start)].chainIndex;
        if (!ends) continue;
        out.push_back(Segment{codes[std::size_t(start)], {start, r}});
        start = r;
    }
    return out;
}

std::string SecondaryStructure::summary() const {
    // Indexed by the numeric value of the code, which is what puts the output in code order.
    std::array<std::int64_t, Kind::caseCount> counts{};
    for (const Kind k : codes) ++counts[std::size_t(k)];
    std::string out;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        if (counts[k] == 0) continue;
        if (!out.empty()) out += ' ';
        out += Kind(Kind::Value(k)).rawValue();
        out += ':';
        out += numbers::integer(counts[k]);
    }
    return out;
}

} // namespace quib
