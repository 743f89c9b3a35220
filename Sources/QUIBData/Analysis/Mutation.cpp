/*
 * Replaces the side chain of a residue in a structure and reports what was done. An entry point
 * checks the request and calls core, where a CorePass keeps the backbone, collects the nearby
 * atoms, tries combinations of χ angles and takes the one with the least overlap. rebuild then
 * writes a new structure with the same residue rows, so data keyed by row still fits, while atom
 * slots and serials are renumbered. The input structure is never changed, and a request that
 * cannot be met is thrown as a Mutation::Refusal.
 */
#include "QUIBData/Analysis/Mutation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/SideChainGeometry.hpp"
#include "QUIBData/Model/Element.hpp"

namespace quib {

namespace {

using Placed = std::vector<std::pair<std::string, Vec3>>;

// Residues whose last χ turns a planar end group, which looks the same half a turn on.
const std::set<std::string, std::less<>>& planarEnd() {
    static const std::set<std::string, std::less<>> codes{"ASP", "ASN", "GLU", "GLN", "HIS",
                                                          "PHE", "TYR", "TRP", "ARG"};
    return codes;
}

std::string number(std::int64_t n) { return numbers::integer(n); }

// A negative chain index becomes a huge unsigned value, fails the bound check and gives the empty
// name. The reference usually points into the structure, which must outlive it.
const std::string& chainID(const Structure& s, const Residue& r) {
    static const std::string none;
    const auto c = std::size_t(r.chainIndex);
    return c < s.chains.size() ? s.chains[c].authAsymID : none;
}

// "45 of chain A": the author number, else the label number, else -1.
std::string residueLabel(const Structure& s, const Residue& r) {
    return number(r.authSeqID.value_or(r.labelSeqID.value_or(-1))) + " of chain " + chainID(s, r);
}

// The element of a placed atom, from the first letter of its name.
std::uint8_t elementOfName(std::string_view name) {
    // One letter is enough for names such as CB, OG, NE2 or SD, but a two-letter element cannot be
    // recognised this way. An empty or unknown name gives 0.
    if (name.empty()) return 0;
    const auto found = Element::z().find(std::string(1, text::asciiUpper(name.front())));
    return found == Element::z().end() ? 0 : found->second;
}

// Atoms without an alternate location, or in location A. Using a single conformation stops
// alternatives of one atom from being kept, or counted as clashes, side by side.
bool isPrimaryLocation(std::uint8_t altLoc) { return altLoc == 0 || altLoc == 'A'; }

// Brings an angle into the range above -180 up to and including 180: 300 becomes -60, and -180
// becomes 180.
float wrapped(float degrees) {
    while (degrees > 180) degrees -= 360;
    while (degrees <= -180) degrees += 360;
    return degrees;
}

Mutation::Refusal noSuchResidue(const Structure& s, std::int64_t residue) {
    return Mutation::Refusal("there is no residue " + number(residue) + " in " + s.id + ".");
}

Mutation::Refusal notAnAminoAcid(std::string_view target) {
    return Mutation::Refusal(
        "`" + std::string(target) +
        "` is not an amino acid I know. Name one of the twenty, as a three-letter code or in full.");
}

// Throws a Refusal when the name is not recognised, so callers can use the result as a valid code.
std::string normalisedTarget(std::string_view target) {
    auto code = AminoAcidGeometry::code(target);
    if (!code) throw notAnAminoAcid(target);
    return *code;
}

struct EnvironmentAtom {
    Vec3 p;
    std::uint8_t z = 0;
    std::string label;
};

// One residue row's mutation: the backbone it keeps, the atoms around it and
// the search over χ combinations.
struct CorePass {
    // Held by reference, so the structure must outlive the pass. The row must already be in range,
    // as the entry points ensure.
    const Structure& s;
    std::int64_t row;
    std::string code;

    // Atom slots in the old table, which rebuild copies over. The map below holds the positions of
    // the same atoms by name.
    std::vector<std::int64_t> kept;
    std::map<std::string, Vec3, std::less<>> backbone;
    std::vector<EnvironmentAtom> environment;

    CorePass(const Structure& structure, std::int64_t row, std::string_view target)
        : s(structure), row(row), code(normalisedTarget(target)) {}

    Mutation::Mutated run() {
        // Later steps read this table with at(), which would throw a plain out_of_range for a
        // missing code instead of a Refusal.
        if (!AminoAcidGeometry::build().contains(code)) throw Mutation::Refusal("no geometry for " + code + ".");
        const Residue& residue = s.residues[std::size_t(row)];
        const std::string label = residueLabel(s, residue);
        // Has to come before the backbone check, the environment and the search, which all read
        // what it collects.
        keepBackbone(residue);
        refuseIncompleteBackbone(label);

        const std::vector<int> chiNumbers = AminoAcidGeometry::chis(code);
        const std::vector<float> defaults = defaultChis(chiNumbers);
        gatherEnvironment(residue);

        Mutation::Report report;
        report.from = residue.compID;
        report.to = code;
        report.residue = label;
        Placed placed = search(chiNumbers, defaults, report);
        // The chosen angles are either the defaults themselves or values well away from them, so
        // half a degree only absorbs rounding.
        for (std::size_t k = 0; k < report.chis.size(); ++k)
            if (std::abs(report.chis[k] - defaults[k]) > 0.5f) report.rotated = true;
        // Everything not kept counts as removed: the old side chain, hydrogens and backbone atoms
        // in other alternate locations.
        report.atomsRemoved = residue.atoms.count() - std::int64_t(kept.size());
        report.atomsAdded = std::int64_t(placed.size());
        return {Mutation::rebuild(s, row, kept, placed, code), std::move(report)};
    }

private:
    // Only these five names survive. Backbone hydrogens are dropped along with the old side chain.
    void keepBackbone(const Residue& residue) {
        static const std::array<std::string_view, 5> names{"N", "CA", "C", "O", "OXT"};
        for (std::int64_t slot = residue.atoms.lower; slot < residue.atoms.upper; ++slot) {
            if (!isPrimaryLocation(s.atoms.altLoc[std::size_t(slot)])) continue;
            const std::string& name = s.atomName(slot);
            if (std::find(names.begin(), names.end(), name) == names.end()) continue;
            kept.push_back(slot);
            backbone.insert_or_assign(name, s.atoms.position(std::size_t(slot)));
        }
    }

    // N, CA and C are required; a missing O does not stop the mutation.
    void refuseIncompleteBackbone(const std::string& label) const {
        std::vector<std::string> missing;
        for (const char* name : {"N", "CA", "C"})
            if (!backbone.contains(std::string_view(name))) missing.emplace_back(name);
        if (missing.empty()) return;
        throw Mutation::Refusal(
            "residue " + label + " has no complete backbone — " + text::join(missing, ", ") +
            " missing. A sidechain placed on half a backbone is an invented atom on a disordered loop.");
    }

    // One angle for each χ number, in the same order, taken from the first table row that belongs
    // to that χ. A χ without a row starts at 180°.
    std::vector<float> defaultChis(const std::vector<int>& chiNumbers) const {
        std::vector<float> out;
        const auto& rows = AminoAcidGeometry::build().at(code);
        for (int k : chiNumbers) {
            const auto found = std::find_if(rows.begin(), rows.end(), [k](const auto& a) { return a.chi == k; });
            out.push_back(found == rows.end() ? 180.f : found->torsion);
        }
        return out;
    }

    // A placed atom lies within the sum of the table's bonds of some backbone
    // atom, so an atom beyond that reach plus the clash search radius of every
    // backbone atom can never clash, whatever the χ values.
    void gatherEnvironment(const Residue& residue) {
        // Slightly more than the 5 Å cutoff in clashes, so rounding cannot lose an atom at the
        // edge; the two numbers must change together. With three bonds of 1.5 Å the reach is 9.51
        // Å.
        float reach = 5.01f;
        for (const auto& atom : AminoAcidGeometry::build().at(code)) reach += atom.bond;
        // Neighbours are taken only from the model the backbone belongs to, since atoms of other
        // models are not present at the same time.
        const std::int32_t model = kept.empty() ? 1 : s.atoms.modelNumber[std::size_t(kept.front())];
        for (std::int64_t i = 0; i < s.atomCount(); ++i) {
            const auto a = std::size_t(i);
            // The residue's own atoms are left out because the old side chain is going away and
            // the backbone is bonded to the new one. Hydrogens are ignored.
            if (residue.atoms.contains(i) || s.atoms.elementZ[a] == 1 || s.atoms.modelNumber[a] != model ||
                !isPrimaryLocation(s.atoms.altLoc[a]))
                continue;
            const Vec3 p = s.atoms.position(a);
            const bool near = std::any_of(backbone.begin(), backbone.end(),
                                          [&](const auto& b) { return norm(p - b.second) < reach; });
            if (!near) continue;
            const Residue& owner = s.residue(i);
            environment.push_back(
                {p, s.atoms.elementZ[a], owner.compID + number(owner.authSeqID.value_or(-1)) + " " + s.atomName(i)});
        }
    }

    std::vector<Mutation::Clash> clashes(const Placed& placed) const {
        std::vector<Mutation::Clash> out;
        for (const auto& [name, position] : placed) {
            const float r1 = Element::radius(elementOfName(name));
            for (const EnvironmentAtom& e : environment) {
                const float d = norm(position - e.p);
                // Written as a negation so that a NaN distance is skipped as well.
                if (!(d < 5.f)) continue;
                // With radii of 1.7 Å each and a distance of 2.8 Å, the overlap is 0.6 Å.
                const float overlap = r1 + Element::radius(e.z) - d;
                if (overlap > Mutation::clashOverlap) out.push_back({name, e.label, d, overlap});
            }
        }
        return out;
    }

    // The combinations in order, the first χ slowest, all defaults first; the
    // least total overlap wins, and the earlier of two within 0.0001 Å.
    Placed search(const std::vector<int>& chiNumbers, const std::vector<float>& defaults, Mutation::Report& report) {
        std::vector<std::vector<float>> trials;
        // A default of 180 gives the trials 180, -60 and 60. A planar last χ of 90 gives 90 and
        // -90, since a third of a turn would not suit it.
        for (std::size_t k = 0; k < chiNumbers.size(); ++k) {
            const float d = defaults[k];
            if (k + 1 == chiNumbers.size() && planarEnd().contains(code))
                trials.push_back({d, wrapped(d + 180)});
            else
                trials.push_back({d, wrapped(d + 120), wrapped(d - 120)});
        }
        // Starts with one empty combination, so a residue without χ angles still gets exactly one
        // trial. Each χ multiplies the list: a three-way χ followed by a planar one gives 3 × 2 =
        // 6.
        std::vector<std::vector<float>> combinations{{}};
        for (const auto& values : trials) {
            std::vector<std::vector<float>> longer;
            longer.reserve(combinations.size() * values.size());
            for (const auto& prefix : combinations)
                for (float v : values) {
                    longer.push_back(prefix);
                    longer.back().push_back(v);
                }
            combinations = std::move(longer);
        }

        Placed chosen;
        float best = std::numeric_limits<float>::max();
        report.tried = 0;
        for (std::size_t c = 0; c < combinations.size(); ++c) {
            ++report.tried;
            std::map<int, float> overrides;
            for (std::size_t k = 0; k < chiNumbers.size(); ++k) overrides[chiNumbers[k]] = combinations[c][k];
            auto sidechain = AminoAcidGeometry::sidechain(code, backbone, overrides);
            // A combination that yields no side chain is passed over but still counted in tried.
            // If none yields one, the result and the report's angles stay empty.
            if (!sidechain) continue;
            std::vector<Mutation::Clash> found = clashes(*sidechain);
            float total = 0;
            for (const auto& clash : found) total += clash.overlap;
            // The margin lets the earlier combination win a near tie, so the default rotamer is
            // not given up for a rounding difference.
            if (total < best - 0.0001f) {
                best = total;
                chosen = std::move(*sidechain);
                report.chis = combinations[c];
                // Largest overlap first, because Report::summary names only the front one.
                std::stable_sort(found.begin(), found.end(),
                                 [](const auto& a, const auto& b) { return a.overlap > b.overlap; });
                report.clashes = std::move(found);
            }
            // Only a default rotamer without clashes ends the search early. Otherwise the whole
            // grid runs, even after a later combination has reached zero.
            if (c == 0 && total == 0) break;
        }
        return chosen;
    }
};

Mutation::Mutated core(const Structure& s, std::int64_t row, std::string_view target) {
    return CorePass(s, row, target).run();
}

} // namespace

// A typical result is "SER45 of chain A → PHE · chi -60°, 90° (the commonest rotamer) · 2 atom(s)
// out, 7 in", with the worst remaining clash added if there is one.
std::string Mutation::Report::summary() const {
    std::string out = from + residue + " → " + to;
    if (atomsAdded == 0) {
        out += " · no sidechain to place";
    } else if (chis.empty()) {
        out += " · one atom, no rotamer to choose";
    } else {
        std::vector<std::string> values;
        for (float chi : chis) values.push_back(numbers::fixed(double(chi), 0) + "°");
        out += " · chi " + text::join(values, ", ");
        out += rotated ? " (rotated from the commonest rotamer to avoid a clash)" : " (the commonest rotamer)";
    }
    out += " · " + number(atomsRemoved) + " atom(s) out, " + number(atomsAdded) + " in";
    if (!clashes.empty()) {
        const Clash& first = clashes.front();
        out += " · STILL CLASHING: " + first.atom + " overlaps " + first.with + " by " +
               numbers::fixed(double(first.overlap), 2) + " Å";
        if (clashes.size() > 1) out += " and " + number(std::int64_t(clashes.size()) - 1) + " more";
    }
    return out;
}

// Changes one residue row and accepts only structures with fewer than two models. Proline is
// turned away before any geometry is attempted.
Mutation::Mutated Mutation::mutate(const Structure& structure, std::int64_t residue, std::string_view to) {
    if (residue < 0 || residue >= structure.residueCount()) throw noSuchResidue(structure, residue);
    const std::string code = normalisedTarget(to);
    if (AminoAcidGeometry::notBuildable().contains(code))
        throw Refusal("QUIB will not build a proline. Its ring closes back onto the backbone nitrogen, so making one "
                      "means changing the backbone — φ is confined to about −60°, the N loses its hydrogen, and the "
                      "preceding carbonyl has to live with it. Three carbons placed without touching the backbone "
                      "would be a residue that looks like a proline and is not one.");
    if (const auto models = std::int64_t(structure.modelNumbers.size()); models >= 2)
        throw Refusal(structure.id + " has " + number(models) +
                      " models, which are alternative conformations of the same molecule. A mutation in one of them "
                      "would leave " +
                      number(models - 1) +
                      " copies of the original residue overlaid on it, which is not a model of anything. Use "
                      "`mutateEveryModel` to change all " +
                      number(models) + ".");
    return core(structure, residue, to);
}

Mutation::MutatedModels Mutation::mutateEveryModel(const Structure& structure, std::int64_t residue,
                                                   std::string_view to) {
    if (residue < 0 || residue >= structure.residueCount()) throw noSuchResidue(structure, residue);
    const Residue& reference = structure.residues[std::size_t(residue)];
    const std::string& chain = chainID(structure, reference);
    // The rows of the same residue across the models, matched by chain name, author number and
    // insertion code. Rows without atoms are left out, as they have no backbone to build on.
    std::vector<std::int64_t> rows;
    for (std::int64_t r = 0; r < structure.residueCount(); ++r) {
        const Residue& candidate = structure.residues[std::size_t(r)];
        if (chainID(structure, candidate) == chain && candidate.authSeqID == reference.authSeqID &&
            candidate.insCode == reference.insCode && !candidate.atoms.isEmpty())
            rows.push_back(r);
    }
    if (rows.empty())
        throw Refusal("residue " + number(reference.authSeqID.value_or(-1)) + " of chain " + chain +
                      " has no observed atoms in " + structure.id + ".");
    MutatedModels out{structure, {}};
    for (std::int64_t r : rows) {
        // Each pass starts from the result of the one before, so the changes add up. The row
        // numbers stay valid because rebuild neither adds nor removes rows. If one model is
        // refused, the exception discards the whole partial result.
        Mutated one = core(out.structure, r, to);
        out.structure = std::move(one.structure);
        out.reports.push_back(std::move(one.report));
    }
    return out;
}

// Writes the atom table anew in residue row order, which gives each residue one contiguous range.
// An atom is carried over only through its residue's range or, for the replaced row, through the
// keeping list.
Structure Mutation::rebuild(const Structure& structure, std::int64_t replacing,
                            const std::vector<std::int64_t>& keeping,
                            const std::vector<std::pair<std::string, Vec3>>& with, std::string_view named) {
    const AtomTable& old = structure.atoms;
    std::vector<std::string> names = structure.atomNames.values();
    std::unordered_map<std::string, std::int32_t> nameIndex;
    // Runs backwards so that, for a name stored twice, the lowest index is the one that remains.
    for (std::size_t k = names.size(); k-- > 0;) nameIndex[names[k]] = std::int32_t(k);
    // Returns the index of a name, adding it to the end of the table if it is new. Existing
    // indices do not move, so the name ids of copied atoms stay correct.
    auto id = [&](const std::string& name) {
        auto [it, added] = nameIndex.try_emplace(name, std::int32_t(names.size()));
        if (added) names.push_back(name);
        return it->second;
    };

    AtomColumns atoms;
    // Copies all columns of an old atom, then corrects the two that depend on its new place.
    // Serials count from 1 in the new order.
    auto copy = [&](std::int64_t slot, std::int32_t residue) {
        atoms.append(old, std::size_t(slot));
        atoms.residueIndex.back() = residue;
        atoms.serial.back() = std::int32_t(atoms.x.size());
    };

    std::vector<Residue> residues = structure.residues.values();
    for (std::size_t i = 0; i < residues.size(); ++i) {
        Residue& r = residues[i];
        const auto start = std::int64_t(atoms.x.size());
        const auto index = std::int32_t(i);
        if (std::int64_t(i) != replacing) {
            for (std::int64_t slot = r.atoms.lower; slot < r.atoms.upper; ++slot) copy(slot, index);
        } else {
            for (std::int64_t slot : keeping)
                if (r.atoms.contains(slot)) copy(slot, index);
            // Placed atoms take occupancy, B factor and model number from the first kept atom. The
            // model number matters most, as it keeps them in the same model as their backbone.
            // With nothing kept, 1, 0 and 1 are used.
            const bool hasKept = std::int64_t(atoms.x.size()) > start;
            const auto first = std::size_t(start);
            const float occupancy = hasKept ? atoms.occupancy[first] : 1.f;
            const float bFactor = hasKept ? atoms.bFactor[first] : 0.f;
            const std::int32_t model = hasKept ? atoms.modelNumber[first] : 1;
            for (const auto& [name, p] : with) {
                // Every column must receive one value for each atom, or the columns would go out
                // of step. The serial is pushed after x, so the size already includes this atom.
                atoms.x.push_back(p.x);
                atoms.y.push_back(p.y);
                atoms.z.push_back(p.z);
                atoms.occupancy.push_back(occupancy);
                atoms.bFactor.push_back(bFactor);
                atoms.elementZ.push_back(elementOfName(name));
                atoms.altLoc.push_back(0);
                atoms.nameID.push_back(id(name));
                atoms.residueIndex.push_back(index);
                atoms.serial.push_back(std::int32_t(atoms.x.size()));
                atoms.modelNumber.push_back(model);
                atoms.isHetatm.push_back(0);
            }
            r.compID = std::string(named);
        }
        // The end is exclusive. If a residue at 100 to 106 keeps 4 atoms and gains 7, it becomes
        // 100 to 111, and the next row starts at 111.
        const auto end = std::int64_t(atoms.x.size());
        // A row without atoms (a residue only the sequence knows) keeps its empty range.
        if (end > start || !r.atoms.isEmpty()) r.atoms = {start, end};
    }

    // Everything else (header, cell, annotations, sites keyed by residue row)
    // still describes the same rows, so it is kept.
    Structure out = structure;
    out.atoms = atoms.takeTable();
    out.residues = std::move(residues);
    out.atomNames = std::move(names);
    return out;
}

} // namespace quib
