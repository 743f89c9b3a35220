// The structure-wide family finders (pore, NR box, charge-relay triad, zinc
// cross-brace) and the assignment that runs every finder.

#include <algorithm>
#include <array>
#include <set>

#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Model/ComputedFamilies.hpp"
#include "QUIBData/Model/FamilyMotifs.hpp"

namespace quib {

namespace {

using ClosedRange = FamilyMotifs::ClosedRange;
using Region = FamilyMotifs::Region;
using Observed = FamilyMotifs::Observed;

// Grids are queried this much beyond a ceiling, and the float distance then
// decides, so a grid's squared-distance test never moves a boundary.
constexpr float slack = 0.01f;

float distance(Vec3 a, Vec3 b) { return norm(a - b); }

// Divides by the number of points, so the list must not be empty. Its callers see to that: poreOf
// has at least four hits, and pores and backboneCentre test their CA lists first.
Vec3 mean(std::span<const Vec3> points) {
    Vec3 sum;
    for (const Vec3& p : points) sum = sum + p;
    return sum / float(points.size());
}

// Reads atoms of one structure defensively: ranges clamped to the columns,
// names outside the table read as none, a missing model or altloc column as 0.
class AtomReader {
public:
    // Keeps a reference, so the structure must outlive the reader. slots_ starts as the length of
    // the x column and is then cut to the shortest of x, y, z and nameID, so a slot below it can
    // be read in all four. The model and altloc columns may be shorter still and are checked on
    // each read.
    explicit AtomReader(const Structure& s) : s_(s), slots_(std::int64_t(s.atoms.x.size())) {
        slots_ = std::min({slots_, std::int64_t(s.atoms.y.size()), std::int64_t(s.atoms.z.size()),
                           std::int64_t(s.atoms.nameID.size())});
        // Each distinct name is compared with "CA" once here; ca() then tests a flag by name id
        // instead of comparing strings atom by atom.
        isCA_.resize(s.atomNames.size());
        for (std::size_t id = 0; id < s.atomNames.size(); ++id) isCA_[id] = s.atomNames[id] == "CA";
    }

    const Structure& structure() const { return s_; }
    // The rows' atom slots that exist; empty for a row outside the list.
    IndexRange atomsOf(std::int64_t r) const {
        // The range is half-open and both ends are clamped: with 100 slots, a row claiming 95 to
        // 120 yields 95 to 100, and one claiming 120 to 130 yields 100 to 100, which no loop
        // enters.
        if (r < 0 || r >= s_.residueCount()) return {};
        const IndexRange a = s_.residues[std::size_t(r)].atoms;
        return {std::clamp<std::int64_t>(a.lower, 0, slots_), std::clamp<std::int64_t>(a.upper, 0, slots_)};
    }
    // Does no bounds check of its own; pass only slots that came from atomsOf or ca.
    Vec3 position(std::int64_t atom) const { return s_.atoms.position(std::size_t(atom)); }
    std::int32_t model(std::int64_t atom) const {
        return std::size_t(atom) < s_.atoms.modelNumber.size() ? s_.atoms.modelNumber[std::size_t(atom)] : 0;
    }
    std::uint8_t altLoc(std::int64_t atom) const {
        return std::size_t(atom) < s_.atoms.altLoc.size() ? s_.atoms.altLoc[std::size_t(atom)] : 0;
    }
    // "" for a name id outside the table.
    const std::string& name(std::int64_t atom) const { return s_.atomName(atom); }

    // The first atom of the row named CA.
    std::optional<std::int64_t> ca(std::int64_t r) const {
        // Where a residue has several CA alternates, the one stored first stands for it and the
        // others are ignored.
        const IndexRange a = atomsOf(r);
        for (std::int64_t atom = a.lower; atom < a.upper; ++atom) {
            // The slot is within nameID because atomsOf clamped it, but the id stored there may
            // still be negative or beyond the name table, hence the two tests before isCA_ is
            // read.
            const std::int32_t id = s_.atoms.nameID[std::size_t(atom)];
            if (id >= 0 && std::size_t(id) < isCA_.size() && isCA_[std::size_t(id)]) return atom;
        }
        return std::nullopt;
    }

private:
    const Structure& s_;
    std::int64_t slots_;
    std::vector<std::uint8_t> isCA_;
};

// One view per chain, in the order of s.chains, including chains whose view has no letters.
std::vector<Observed> views(const Structure& s) {
    std::vector<Observed> out;
    out.reserve(s.chains.size());
    for (const Chain& c : s.chains) out.push_back(Observed::of(s, c));
    return out;
}

// --- The pore ---

struct PoreHit {
    // The matched filter residues, and the mean of those CA positions that exist among them.
    ClosedRange residues;
    Vec3 centre;
};

// Four hits evenly spaced around their common centre, or nothing.
std::vector<Region> poreOf(std::vector<PoreHit> hits) {
    // The centre of all hits serves only to rank them. The four nearest to it are kept, and the
    // geometry is then tested against the centre of those four, so surplus hits do not shift the
    // point the limits are measured from.
    if (hits.size() < 4) return {};
    std::vector<Vec3> centres;
    for (const PoreHit& h : hits) centres.push_back(h.centre);
    const Vec3 middle = mean(centres);
    std::vector<std::pair<float, std::size_t>> byDistance;
    for (std::size_t i = 0; i < hits.size(); ++i) byDistance.emplace_back(distance(hits[i].centre, middle), i);
    // A stable sort keeps equally distant hits in the order they were found, so the choice of four
    // does not vary between runs.
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::array<Vec3, 4> kept;
    for (std::size_t i = 0; i < 4; ++i) kept[i] = hits[byDistance[i].second].centre;
    const Vec3 axis = mean(kept);
    // Starting both extremes from the first kept hit avoids a sentinel value; the loop visits that
    // hit again without effect.
    float nearest = distance(kept[0], axis), farthest = nearest;
    for (const Vec3& c : kept) {
        nearest = std::min(nearest, distance(c, axis));
        farthest = std::max(farthest, distance(c, axis));
    }
    // Evenness is judged by distance from the centre alone. Distances of 4.0, 4.2, 4.5 and 5.0 Å
    // pass, since 5.0 is below 1.35 × 4.0 = 5.4; with 5.6 Å as the farthest they would fail. Below
    // 2.5 Å the hits nearly coincide, and beyond 8.0 Å they are too far apart to line one pore.
    if (!(nearest >= 2.5f && farthest <= 8.0f && farthest <= 1.35f * nearest)) return {};
    std::vector<Region> out;
    // The regions come out by increasing distance from the first centre, not in chain order.
    for (std::size_t i = 0; i < 4; ++i)
        out.push_back({"selectivity filter", hits[byDistance[i].second].residues, std::string(ComputedFamilies::pore)});
    return out;
}

std::vector<Region> pores(const AtomReader& atoms, const std::vector<Observed>& chains) {
    // The hits of each model are judged apart: an ensemble's copies of one
    // filter coincide and would never look like four around an axis.
    std::map<std::int32_t, std::vector<PoreHit>> byModel;
    for (const Observed& view : chains)
        for (const ClosedRange m : FamilyMotifs::matches("[TS][VI]G[YF]G", view.letters)) {
            const ClosedRange rows = view.residues(m);
            std::vector<Vec3> cas;
            std::int32_t model = 0;
            // Both ends are inclusive. A residue without a CA is left out of the mean, and a match
            // with no CA at all gives no hit.
            for (std::int64_t r = rows.lower; r <= rows.upper; ++r)
                if (const auto ca = atoms.ca(r)) {
                    // The first CA found decides the model for the whole match.
                    if (cas.empty()) model = atoms.model(*ca);
                    cas.push_back(atoms.position(*ca));
                }
            if (!cas.empty()) byModel[model].push_back({rows, mean(cas)});
        }
    std::vector<Region> out;
    // Models are visited in ascending number, which fixes the order of the regions. The hits are
    // moved out, so byModel must not be read after this loop.
    for (auto& [model, hits] : byModel) {
        const std::vector<Region> found = poreOf(std::move(hits));
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// --- The nuclear-receptor box ---

std::vector<Region> boxes(const AtomReader& atoms, const std::vector<Observed>& chains) {
    std::vector<std::int64_t> receptorCAs;
    std::vector<const Observed*> peptides;
    for (const Observed& view : chains) {
        // Lengths count residues with a letter, not rows. From 60 letters a chain is a receptor,
        // from 1 to 25 a peptide; one of 40 letters is neither and takes no part.
        if (view.letters.size() >= 60) {
            for (std::int64_t r : view.index)
                if (const auto ca = atoms.ca(r)) receptorCAs.push_back(*ca);
        } else if (!view.letters.empty() && view.letters.size() <= 25) {
            // Points into the caller's vector, which must stay unchanged while this function runs.
            peptides.push_back(&view);
        }
    }
    // Both partners are needed, so the grid is not built when either is absent.
    if (receptorCAs.empty() || peptides.empty()) return {};
    const Structure& s = atoms.structure();
    constexpr float reach = 12.0f;
    // The grid covers the whole coordinate columns but lists only the receptor CAs, so a query
    // hands back atom slots. The grids made by gridOf hand back list positions instead; the two
    // kinds of index must not be mixed.
    const NeighbourGrid grid(s.atoms.x.values(), s.atoms.y.values(), s.atoms.z.values(), receptorCAs, reach + slack);
    std::vector<Region> out;
    for (const Observed* peptide : peptides)
        for (const ClosedRange m : FamilyMotifs::matches("L..LL", peptide->letters)) {
            // In "KHKILHRLLQE" the pattern matches letters 4 to 8, counted from 0, and this turns
            // them into residue rows.
            const ClosedRange rows = peptide->residues(m);
            bool near = false;
            // One CA of the motif within reach is enough, so the walk ends at the first row that
            // has a neighbour.
            for (std::int64_t r = rows.lower; r <= rows.upper && !near; ++r) {
                const auto ca = atoms.ca(r);
                if (!ca) continue;
                const Vec3 p = atoms.position(*ca);
                const std::int32_t model = atoms.model(*ca);
                // The callback has no way to end the query, so once a neighbour is found the test
                // of near merely spares the remaining distance work.
                grid.forEachNeighbour(p.x, p.y, p.z, reach + slack, [&](std::int32_t other) {
                    if (!near && atoms.model(other) == model && distance(atoms.position(other), p) <= reach)
                        near = true;
                });
            }
            if (near) out.push_back({"NR box", rows, std::string(ComputedFamilies::nuclearReceptor)});
        }
    return out;
}

// A grid over listed positions; a query finds list positions.
template <typename Entry>
NeighbourGrid gridOf(const std::vector<Entry>& entries, float cell) {
    // Entry needs a member p with x, y and z.
    std::vector<float> x, y, z;
    std::vector<std::int64_t> listed;
    for (const Entry& e : entries) {
        x.push_back(e.p.x);
        y.push_back(e.p.y);
        z.push_back(e.p.z);
        // The size before the push is the entry's own position: 0, 1, 2 and so on. Callers use the
        // number they get back to index both the entries and any list kept parallel to them.
        listed.push_back(std::int64_t(listed.size()));
    }
    return NeighbourGrid(x, y, z, listed, cell);
}

// --- The charge-relay triad ---

// The relay through one histidine. `nucleophile(a, h)` gives the nearest
// nucleophile residue reaching nitrogen a and its distance; `orienter(b, h, n)`
// the nearest orienter reaching b from a residue other than h and n.
template <typename NearestNucleophile, typename NearestOrienter>
std::optional<FamilyMotifs::Relay> relay(std::int64_t h, const FamilyMotifs::AltPositions& nd1,
                                         const FamilyMotifs::AltPositions& ne2, NearestNucleophile&& nucleophile,
                                         NearestOrienter&& orienter) {
    // Both 0 and '.' mark an atom without alternates, so neither counts as a location of its own.
    const auto shared = [](std::uint8_t code) { return code == 0 || code == '.'; };
    std::vector<std::uint8_t> codes;
    for (const auto* positions : {&nd1, &ne2})
        for (const auto& [code, p] : *positions)
            if (!shared(code)) codes.push_back(code);
    // The codes of both nitrogens are merged so that each location is tried once, in ascending
    // order. If neither has a real code, the single code 0 is tried, and pick then also accepts
    // '.'.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    if (codes.empty()) codes.push_back(0);

    // An atom without alternates stands in every alternate location.
    const auto pick = [](const FamilyMotifs::AltPositions& positions, std::uint8_t code) -> std::optional<Vec3> {
        // The exact code comes first, then the unmarked position, but never another letter. With
        // ND1 at A and B and NE2 unmarked, both locations are tried with the same NE2. With ND1
        // only at A and NE2 only at B, neither location has both nitrogens and there is no relay.
        for (std::uint8_t k : {code, std::uint8_t(0), std::uint8_t('.')})
            if (const auto it = positions.find(k); it != positions.end()) return it->second;
        return std::nullopt;
    };

    std::optional<FamilyMotifs::Relay> best;
    for (std::uint8_t code : codes) {
        const auto n1 = pick(nd1, code), n2 = pick(ne2, code);
        if (!n1 || !n2) continue;
        // Both tautomers: NE2 towards the nucleophile first, then ND1.
        for (const auto& [towardsNucleophile, towardsOrienter] : {std::pair{*n2, *n1}, std::pair{*n1, *n2}}) {
            // The nucleophile is settled first, because the orienter has to come from a different
            // residue and is sought with that residue excluded.
            const auto n = nucleophile(towardsNucleophile, h);
            if (!n) continue;
            const auto o = orienter(towardsOrienter, h, n->first);
            if (!o) continue;
            const float total = n->second + o->second;
            // Strictly shorter is required, so on equal totals the lower location code wins, and
            // within one location the NE2-first tautomer. For example 2.8 + 2.7 = 5.5 Å through
            // NE2 beats 3.4 + 3.0 = 6.4 Å through ND1.
            if (!best || total < best->total) best = FamilyMotifs::Relay{n->first, o->first, total};
        }
    }
    return best;
}

// The nearest candidate, the earliest in list order on a tie.
struct Nearest {
    std::optional<std::pair<std::int64_t, float>> found; // residue, distance
    // List position of the current best; meaningful only once found is set.
    std::size_t order = 0;

    void offer(std::int64_t residue, float d, std::size_t listed) {
        // The tie rule makes the result independent of the order of offers, which a grid query
        // does not have to keep. After row 40 at 3.0 Å from position 7, an offer of row 12 at 3.0
        // Å from position 2 takes over; in the reverse order row 12 stays.
        if (!found || d < found->second || (d == found->second && listed < order)) {
            found = std::pair{residue, d};
            order = listed;
        }
    }
};

// In Å, and shared by triads and bestRelay so that both accept the same orienters.
constexpr float orienterReach = 3.5f;

// One pass over the residues collects nucleophiles, orienters and histidine nitrogens; each
// histidine then goes through relay with searches backed by two grids.
std::vector<Region> triads(const AtomReader& atoms) {
    const Structure& s = atoms.structure();
    const auto& nucleophileNames = FamilyMotifs::triadNucleophiles();
    const auto& orienterNames = FamilyMotifs::triadOrienters();
    // The grid query has to reach as far as the most generous ceiling in the table; each
    // candidate's own ceiling then narrows it.
    float widest = 0;
    for (const auto& [name, ceiling] : nucleophileNames) widest = std::max(widest, ceiling);
    // Per interned name, its nucleophile ceiling (0 for none).
    std::vector<float> ceilingOf(s.atomNames.size(), 0.f);
    for (std::size_t id = 0; id < s.atomNames.size(); ++id)
        if (const auto it = nucleophileNames.find(s.atomNames[id]); it != nucleophileNames.end())
            ceilingOf[id] = it->second;

    std::vector<FamilyMotifs::Nucleophile> nucleophiles;
    std::vector<FamilyMotifs::Orienter> orienters;
    // Parallel to the two lists above: entry i holds the model of candidate i, so each pair must
    // be pushed together.
    std::vector<std::int32_t> nucleophileModel, orienterModel;
    struct Histidine {
        FamilyMotifs::AltPositions nd1, ne2;
        std::int32_t model = 0;
    };
    // Keyed by residue row, so triads come out in row order. A histidine enters only when an ND1
    // or NE2 is met; one with a single nitrogen is dropped later by relay.
    std::map<std::int64_t, Histidine> histidines;

    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const std::string& comp = s.residues[std::size_t(r)].compID;
        const auto orienting = orienterNames.find(comp);
        const bool isHistidine = comp == "HIS";
        const IndexRange range = atoms.atomsOf(r);
        for (std::int64_t atom = range.lower; atom < range.upper; ++atom) {
            const std::int32_t id = s.atoms.nameID[std::size_t(atom)];
            if (id < 0 || std::size_t(id) >= ceilingOf.size()) continue;
            // A nucleophile is known by its atom name alone, whatever the residue. Each alternate
            // position of the atom becomes a candidate of its own.
            if (ceilingOf[std::size_t(id)] > 0) {
                nucleophiles.push_back({r, atoms.position(atom), ceilingOf[std::size_t(id)]});
                nucleophileModel.push_back(atoms.model(atom));
            }
            // Most name comparisons are avoided here: past this point only orienting residues and
            // histidines are of interest.
            if (orienting == orienterNames.end() && !isHistidine) continue;
            const std::string& name = s.atomNames[std::size_t(id)];
            if (orienting != orienterNames.end() &&
                std::find(orienting->second.begin(), orienting->second.end(), name) != orienting->second.end()) {
                orienters.push_back({r, atoms.position(atom)});
                orienterModel.push_back(atoms.model(atom));
            }
            if (isHistidine && (name == "ND1" || name == "NE2")) {
                Histidine& his = histidines[r];
                (name == "ND1" ? his.nd1 : his.ne2)[atoms.altLoc(atom)] = atoms.position(atom);
                // Written for each nitrogen, so the last one read sets the histidine's model.
                his.model = atoms.model(atom);
            }
        }
    }
    if (histidines.empty() || nucleophiles.empty() || orienters.empty()) return {};

    const NeighbourGrid nucleophileGrid = gridOf(nucleophiles, widest + slack);
    const NeighbourGrid orienterGrid = gridOf(orienters, orienterReach + slack);

    const std::string family(ComputedFamilies::chargeRelay);
    std::vector<Region> out;
    for (const auto& [h, his] : histidines) {
        const std::int32_t model = his.model;
        // Same rule as the plain scan in bestRelay, with the model test added; a change to one
        // should be made in the other.
        const auto nearestNucleophile = [&](Vec3 a, std::int64_t histidine) {
            Nearest best;
            nucleophileGrid.forEachNeighbour(a.x, a.y, a.z, widest + slack, [&](std::int32_t i) {
                const auto& n = nucleophiles[std::size_t(i)];
                if (n.r == histidine || nucleophileModel[std::size_t(i)] != model) return;
                const float d = distance(n.p, a);
                // The query reaches about 4 Å for all candidates, so each one's own limit decides:
                // at 3.8 Å an SG is taken and an OG is not.
                if (d <= n.ceiling) best.offer(n.r, d, std::size_t(i));
            });
            return best.found;
        };
        const auto nearestOrienter = [&](Vec3 b, std::int64_t histidine, std::int64_t nucleophile) {
            Nearest best;
            orienterGrid.forEachNeighbour(b.x, b.y, b.z, orienterReach + slack, [&](std::int32_t i) {
                const auto& o = orienters[std::size_t(i)];
                // Leaves out the histidine itself, the nucleophile's residue and atoms of other
                // models before any distance is computed.
                if (o.r == histidine || o.r == nucleophile || orienterModel[std::size_t(i)] != model) return;
                const float d = distance(o.p, b);
                if (d <= orienterReach) best.offer(o.r, d, std::size_t(i));
            });
            return best.found;
        };
        if (const auto found = relay(h, his.nd1, his.ne2, nearestNucleophile, nearestOrienter)) {
            // Three regions of one residue each, with the family name as their label. A residue
            // that serves two histidines is listed once for each.
            out.push_back({family, {found->nucleophile, found->nucleophile}, family});
            out.push_back({family, {h, h}, family});
            out.push_back({family, {found->orienter, found->orienter}, family});
        }
    }
    return out;
}

// --- The zinc cross-brace ---

constexpr float zincReach = 2.8f;

std::vector<Region> braces(const AtomReader& atoms) {
    const Structure& s = atoms.structure();
    const auto& ligandNames = FamilyMotifs::zincLigands();
    // gridOf reads the member p, so that name must stay.
    struct Ligand {
        std::int64_t r = 0;
        Vec3 p;
        std::int32_t model = 0;
    };
    std::vector<Ligand> ligandAtoms;
    std::vector<std::int64_t> zincs;
    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const std::string& comp = s.residues[std::size_t(r)].compID;
        if (comp == "ZN") {
            zincs.push_back(r);
            // A zinc row is never also considered as a ligand.
            continue;
        }
        const auto ligand = ligandNames.find(comp);
        if (ligand == ligandNames.end()) continue;
        const IndexRange range = atoms.atomsOf(r);
        for (std::int64_t atom = range.lower; atom < range.upper; ++atom)
            if (std::find(ligand->second.begin(), ligand->second.end(), atoms.name(atom)) != ligand->second.end())
                ligandAtoms.push_back({r, atoms.position(atom), atoms.model(atom)});
    }
    if (zincs.empty() || ligandAtoms.empty()) return {};
    const NeighbourGrid grid = gridOf(ligandAtoms, zincReach + slack);

    // Four-ligand sites of one chain, each as its four residues ascending.
    std::map<std::int64_t, std::vector<std::array<std::int64_t, 4>>> sitesByChain;
    for (std::int64_t r : zincs) {
        const IndexRange range = atoms.atomsOf(r);
        // The first atom named ZN gives the ion's position and model; a row without one is
        // skipped.
        std::optional<std::int64_t> zinc;
        for (std::int64_t atom = range.lower; atom < range.upper && !zinc; ++atom)
            if (atoms.name(atom) == "ZN") zinc = atom;
        if (!zinc) continue;
        const Vec3 p = atoms.position(*zinc);
        const std::int32_t model = atoms.model(*zinc);
        std::vector<std::int64_t> ligands;
        grid.forEachNeighbour(p.x, p.y, p.z, zincReach + slack, [&](std::int32_t i) {
            const Ligand& l = ligandAtoms[std::size_t(i)];
            if (l.model == model && distance(l.p, p) <= zincReach) ligands.push_back(l.r);
        });
        std::sort(ligands.begin(), ligands.end());
        // Ligands are counted as residues, not atoms. Three cysteines and an aspartate with both
        // oxygens in reach give five entries but four residues, and the site is kept.
        ligands.erase(std::unique(ligands.begin(), ligands.end()), ligands.end());
        if (ligands.size() != 4) continue;
        // All four ligands must share a chain; a zinc held between two chains is passed over.
        const std::int64_t chain = s.residues[std::size_t(ligands[0])].chainIndex;
        if (!std::all_of(ligands.begin(), ligands.end(),
                         [&](std::int64_t l) { return s.residues[std::size_t(l)].chainIndex == chain; }))
            continue;
        // The rows are already ascending, which the sort by first ligand and the ranking below
        // rely on.
        sitesByChain[chain].push_back({ligands[0], ligands[1], ligands[2], ligands[3]});
    }

    const std::string family(ComputedFamilies::zincBrace);
    std::vector<Region> out;
    for (auto& [chain, sites] : sitesByChain) {
        // Exactly two such sites are required; a chain with one, or with three, yields nothing.
        if (sites.size() != 2) continue;
        // Putting the site with the lowest row first leaves a single arrangement of ranks to test.
        std::stable_sort(sites.begin(), sites.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
        std::vector<std::int64_t> joined(sites[0].begin(), sites[0].end());
        joined.insert(joined.end(), sites[1].begin(), sites[1].end());
        std::sort(joined.begin(), joined.end());
        // A residue binding both ions cannot be ranked one to eight.
        if (std::adjacent_find(joined.begin(), joined.end()) != joined.end()) continue;
        // Gives each ligand its place, from 1 to 8, among all eight. Sites {10, 13, 30, 33} and
        // {22, 25, 41, 44} rank as 1, 2, 5, 6 and 3, 4, 7, 8 and are accepted. Two sites that
        // simply follow each other would rank 1 to 4 and 5 to 8 and are refused.
        const auto ranks = [&](const std::array<std::int64_t, 4>& site) {
            std::array<std::int64_t, 4> out;
            for (std::size_t i = 0; i < 4; ++i)
                out[i] = std::int64_t(std::lower_bound(joined.begin(), joined.end(), site[i]) - joined.begin()) + 1;
            return out;
        };
        // The two sites interleave pairwise along the sequence.
        if (ranks(sites[0]) != std::array<std::int64_t, 4>{1, 2, 5, 6} ||
            ranks(sites[1]) != std::array<std::int64_t, 4>{3, 4, 7, 8})
            continue;
        for (std::int64_t r : joined) out.push_back({family, {r, r}, family});
    }
    return out;
}

} // namespace

const std::map<std::string, float, std::less<>>& FamilyMotifs::triadNucleophiles() {
    // Ceilings must be above zero, because triads uses 0 for "not a nucleophile". The largest
    // value also sets the cell size and query radius of its nucleophile grid.
    static const std::map<std::string, float, std::less<>> table{{"OG", 3.5f}, {"OG1", 3.5f}, {"SG", 4.0f}};
    return table;
}

const std::map<std::string, std::vector<std::string>, std::less<>>& FamilyMotifs::triadOrienters() {
    // For the amides only the oxygen is listed, since the side-chain nitrogen donates hydrogen
    // bonds and cannot accept one from the histidine.
    static const std::map<std::string, std::vector<std::string>, std::less<>> table{
        {"ASP", {"OD1", "OD2"}}, {"GLU", {"OE1", "OE2"}}, {"ASN", {"OD1"}}, {"GLN", {"OE1"}}};
    return table;
}

const std::map<std::string, std::vector<std::string>, std::less<>>& FamilyMotifs::zincLigands() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> table{
        {"CYS", {"SG"}}, {"HIS", {"ND1", "NE2"}}, {"ASP", {"OD1", "OD2"}}, {"GLU", {"OE1", "OE2"}}};
    return table;
}

std::optional<Vec3> FamilyMotifs::soleAtom(std::int64_t residue, std::string_view named, const Structure& structure) {
    // Building the reader walks the whole name table, a cost paid on every call even for a single
    // row.
    const AtomReader atoms(structure);
    const IndexRange range = atoms.atomsOf(residue);
    for (std::int64_t atom = range.lower; atom < range.upper; ++atom)
        if (atoms.name(atom) == named) return atoms.position(atom);
    return std::nullopt;
}

std::optional<Vec3> FamilyMotifs::backboneCentre(ClosedRange residues, const Structure& structure) {
    const AtomReader atoms(structure);
    std::vector<Vec3> cas;
    // Rows outside the structure have no atoms and add nothing, and a reversed range runs no step;
    // both end in an empty result rather than an error.
    for (std::int64_t r = residues.lower; r <= residues.upper; ++r)
        if (const auto ca = atoms.ca(r)) cas.push_back(atoms.position(*ca));
    if (cas.empty()) return std::nullopt;
    return mean(cas);
}

std::optional<FamilyMotifs::Relay> FamilyMotifs::bestRelay(std::int64_t histidine, const AltPositions& nd1,
                                                           const AltPositions& ne2,
                                                           std::span<const Nucleophile> nucleophiles,
                                                           std::span<const Orienter> orienters) {
    // The spans carry no model numbers, so there is no model test here: the caller has to pass
    // candidates that belong to the histidine's own model.
    const auto nearestNucleophile = [&](Vec3 a, std::int64_t h) {
        Nearest best;
        for (std::size_t i = 0; i < nucleophiles.size(); ++i) {
            const Nucleophile& n = nucleophiles[i];
            const float d = distance(n.p, a);
            // Offers the index as list position, so ties fall as they do in triads when the lists
            // have the same order.
            if (n.r != h && d <= n.ceiling) best.offer(n.r, d, i);
        }
        return best.found;
    };
    const auto nearestOrienter = [&](Vec3 b, std::int64_t h, std::int64_t nucleophile) {
        Nearest best;
        for (std::size_t i = 0; i < orienters.size(); ++i) {
            const Orienter& o = orienters[i];
            const float d = distance(o.p, b);
            if (o.r != h && o.r != nucleophile && d <= orienterReach) best.offer(o.r, d, i);
        }
        return best.found;
    };
    return relay(histidine, nd1, ne2, nearestNucleophile, nearestOrienter);
}

std::vector<FamilyMotifs::Region> FamilyMotifs::poreDomains(const Structure& structure) {
    // The reader and the views are temporaries that live until the call returns; the regions hold
    // their own strings and row numbers.
    return pores(AtomReader(structure), views(structure));
}

std::vector<FamilyMotifs::Region> FamilyMotifs::nrBoxes(const Structure& structure) {
    return boxes(AtomReader(structure), views(structure));
}

std::vector<FamilyMotifs::Region> FamilyMotifs::catalyticTriads(const Structure& structure) {
    return triads(AtomReader(structure));
}

std::vector<FamilyMotifs::Region> FamilyMotifs::zincBraces(const Structure& structure) {
    return braces(AtomReader(structure));
}

std::vector<FamilyMotifs::Region> FamilyMotifs::regions(const Structure& structure) {
    // One reader and one set of views serve all the finders, where the single-family functions
    // each build their own.
    const AtomReader atoms(structure);
    const std::vector<Observed> chains = views(structure);
    std::vector<Region> out;
    const auto append = [&out](const std::vector<Region>& found) { out.insert(out.end(), found.begin(), found.end()); };
    for (const Observed& view : chains)
        if (view.letters.size() > 39) {
            append(gDomain(view.letters, view.index));
            append(fvDomains(view.letters, view.index));
        }
    // The order of these calls carries meaning, because assignment lets later regions overwrite
    // earlier labels. A histidine found in both a triad and a zinc module ends up with the zinc
    // label.
    append(pores(atoms, chains));
    append(boxes(atoms, chains));
    append(triads(atoms));
    append(braces(atoms));
    return out;
}

std::optional<std::pair<std::string, std::map<std::int64_t, std::string>>>
FamilyMotifs::assignment(const Structure& structure) {
    const std::vector<Region> found = regions(structure);
    if (found.empty()) return std::nullopt;
    std::map<std::int64_t, std::string> labels;
    // Ordered by code point: UTF-8 bytes sort the same way.
    std::set<std::string> families;
    for (const Region& region : found) {
        // A family stays in the joined name even if later regions overwrite all of its labels.
        for (std::int64_t r = region.residues.lower; r <= region.residues.upper; ++r) labels[r] = region.name;
        families.insert(region.family);
    }
    std::string family;
    // The separator goes in front of every name but the first, so a single family stands without
    // one.
    for (const std::string& name : families) family += (family.empty() ? "" : " + ") + name;
    return std::pair{std::move(family), std::move(labels)};
}

} // namespace quib
