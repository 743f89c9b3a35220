#pragma once

// Hydrogen bonds by distance and angle, with the donor and acceptor tables judged by atom name.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "QUIBData/Analysis/Measurements.hpp"

namespace quib {

// Which atoms of which residues donate and accept hydrogen bonds, judged by
// name alone. Each table is built once, on first use, and is read-only after.
struct HBondChemistry {
    HBondChemistry() = delete;

    using NameSet = std::set<std::string, std::less<>>;
    using Table = std::map<std::string, NameSet, std::less<>>;

    // Component code to donor atom names: side chains, water, nucleotides.
    static const Table& donors();
    static const Table& acceptors();
    // Donor atom name to the heavy atom it hangs from, whatever the residue.
    static const std::map<std::string, std::string, std::less<>>& antecedent();
    // Donors whose hydrogen can turn about the bond to the antecedent.
    static const NameSet& rotatableDonors();
    // The fifteen nucleotide codes, each with its base's set and the sugar set;
    // the uracil codes take the thymine set.
    static Table nucleotide(const NameSet& a, const NameSet& g, const NameSet& c, const NameSet& t,
                            const NameSet& sugar);
};

namespace Measure {

// What stands in for the hydrogens a structure usually lacks.
struct BackboneGeometry {
    // Residue row to its placed amide hydrogen, 1 Å from N along the preceding
    // carbonyl's O→C direction. Only a residue peptide-bonded to the row before
    // gets one: across a chain break that carbonyl belongs to another stretch.
    std::unordered_map<std::int64_t, Point> amideHydrogens;
    // Donor atom to the position of the heavy atom it is bonded to.
    std::unordered_map<std::int64_t, Point> antecedents;

    explicit BackboneGeometry(const Structure& structure);
};

// Hydrogen bonds between atoms of A and atoms of B, by distance and angle.
// Atoms in both selections take part on both sides; each atom pair is
// counted once.
MeasureResult hydrogenBonds(const Structure& structure, const Selection& a, const Selection& b,
                            const std::string& frozen);
// The same search with backbone geometry built beforehand, for callers that
// search the one structure several times.
MeasureResult hydrogenBonds(const Structure& structure, const Selection& a, const Selection& b,
                            const std::string& frozen, const BackboneGeometry& geometry);

// The pair test of the search, donor first: the accepted bond, or none. The
// clash search uses it to excuse hydrogen-bonded pairs.
std::optional<MeasuredPair> test(const Structure& structure, std::int64_t donor, std::int64_t acceptor,
                                 const BackboneGeometry& geom);

} // namespace Measure

} // namespace quib
