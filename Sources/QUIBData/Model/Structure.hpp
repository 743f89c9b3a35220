#pragma once

// One loaded structure: its atom table, residues, chains, entities, assemblies and symmetry.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Geometry/UnitCell.hpp"
#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/Column.hpp"
#include "QUIBData/Model/DepositedSite.hpp"
#include "QUIBData/Model/PDBHeader.hpp"

namespace quib {

// A half-open range of row indices, lower..<upper.
struct IndexRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;

    std::int64_t count() const { return upper - lower; }
    bool isEmpty() const { return upper <= lower; }
    bool contains(std::int64_t i) const { return i >= lower && i < upper; }
    friend bool operator==(const IndexRange&, const IndexRange&) = default;
};

struct EntityTypeCases {
    enum Value : std::uint8_t { polymer, nonPolymer, water, branched, macrolide, unknown };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"polymer", "non-polymer", "water", "branched", "macrolide", "unknown"});
};

class EntityType : public RawValueEnum<EntityType, EntityTypeCases> {
public:
    using RawValueEnum::RawValueEnum;
    constexpr EntityType() : RawValueEnum(unknown) {}
    // From the entity category's type word; anything unrecognised is unknown.
    static EntityType fromCIF(std::optional<std::string_view> text);
};

struct PolymerKindCases {
    enum Value : std::uint8_t { polypeptide, dna, rna, hybrid, saccharide, other };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"polypeptide", "dna", "rna", "hybrid", "saccharide", "other"});
};

class PolymerKind : public RawValueEnum<PolymerKind, PolymerKindCases> {
public:
    using RawValueEnum::RawValueEnum;
    constexpr PolymerKind() : RawValueEnum(other) {}
    bool isNucleicAcid() const { return value() == dna || value() == rna || value() == hybrid; }
    // From the entity_poly type text, by the words it contains.
    static PolymerKind fromCIF(std::optional<std::string_view> text);
};

struct ExperimentalMethodCases {
    enum Value : std::uint8_t { xray, electronMicroscopy, nmr, neutron, predicted, other, unknown };
    static constexpr auto rawValues = std::to_array<std::string_view>(
        {"xray", "electronMicroscopy", "nmr", "neutron", "predicted", "other", "unknown"});
};

class ExperimentalMethod : public RawValueEnum<ExperimentalMethod, ExperimentalMethodCases> {
public:
    using RawValueEnum::RawValueEnum;
    constexpr ExperimentalMethod() : RawValueEnum(unknown) {}
    std::string_view displayLabel() const;
    bool isPredicted() const { return value() == predicted; }
    // From the exptl method text, by the words it contains.
    static ExperimentalMethod fromCIF(std::optional<std::string_view> text);
};

// Every atom of every model, one slot per atom, one column per attribute.
struct AtomTable {
    Column<float> x, y, z;
    Column<float> occupancy;
    Column<float> bFactor;         // predicted models keep their confidence score here
    Column<std::uint8_t> elementZ; // 0 when the element is not recognised
    Column<std::uint8_t> altLoc;   // ASCII code; 0 for none
    Column<std::int32_t> nameID;   // into Structure::atomNames
    Column<std::int32_t> residueIndex;
    Column<std::int32_t> serial;
    Column<std::int32_t> modelNumber;
    Column<std::uint8_t> isHetatm; // 0 or 1

    std::int64_t count() const { return std::int64_t(x.size()); }
    Vec3 position(std::size_t atom) const { return {x[atom], y[atom], z[atom]}; }
    friend bool operator==(const AtomTable&, const AtomTable&) = default;
};

// Atom columns gathered row by row while a structure is read, then handed to
// the table whole.
struct AtomColumns {
    std::vector<float> x, y, z, occupancy, bFactor;
    std::vector<std::uint8_t> elementZ, altLoc, isHetatm;
    std::vector<std::int32_t> nameID, residueIndex, serial, modelNumber;

    // Appends atom `atom` of `from`, every column of it, at `at` when given. The
    // caller sets what the new table numbers afresh (residue row, serial, model)
    // through each column's back().
    void append(const AtomTable& from, std::size_t atom, std::optional<Vec3> at = std::nullopt);
    // Moves the columns out; this is left empty.
    AtomTable takeTable();
};

struct Residue {
    std::string compID;
    std::optional<std::int64_t> authSeqID;
    std::optional<std::int64_t> labelSeqID;
    std::optional<std::string> insCode;
    std::int64_t chainIndex = 0;
    std::string entityID;
    bool isObserved = false;
    IndexRange atoms;

    // "HIS57/A", "HIS57B/A" with an insertion code, "UNK?/B" with no number.
    std::string label(std::string_view chainID) const;
    friend bool operator==(const Residue&, const Residue&) = default;
};

struct Chain {
    std::string authAsymID;
    std::string labelAsymID;
    std::string entityID;
    IndexRange residues;
    friend bool operator==(const Chain&, const Chain&) = default;
};

struct StructureEntity {
    std::string id;
    EntityType type;
    std::optional<std::string> description;
    std::optional<std::string> sequence; // one-letter, whitespace removed
    std::optional<PolymerKind> polymerKind;
    friend bool operator==(const StructureEntity&, const StructureEntity&) = default;
};

struct ComponentRef {
    std::string id;
    std::optional<std::string> type;
    std::optional<std::string> name;
    std::optional<std::string> formula;
    std::optional<double> formulaWeight;

    static const std::vector<std::string>& aminoAcids();  // the 20 standard amino acids
    static const std::vector<std::string>& nucleotides(); // A C G U I DA DC DG DT DU DI
    static bool isAminoAcid(std::string_view id);
    static bool isNucleotide(std::string_view id);
    static bool isStandard(std::string_view id);
    bool isStandardResidue() const { return isStandard(id); }
    friend bool operator==(const ComponentRef&, const ComponentRef&) = default;
};

struct AssemblyGen {
    std::vector<std::string> asymIDs;
    std::string operExpression;
    friend bool operator==(const AssemblyGen&, const AssemblyGen&) = default;
};

struct Assembly {
    std::string id;
    std::optional<std::string> details;
    std::optional<std::int64_t> oligomericCount;
    std::vector<AssemblyGen> gens;
    friend bool operator==(const Assembly&, const Assembly&) = default;
};

struct SymmetryOperation {
    std::string id;
    std::optional<std::string> type;
    // Row by row: r11 r12 r13 t1, r21 r22 r23 t2, r31 r32 r33 t3 (Å).
    std::array<float, 12> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

    static const SymmetryOperation& identity();
    friend bool operator==(const SymmetryOperation&, const SymmetryOperation&) = default;
};

// One loaded structure. Atom columns, residues and chains are shared between
// copies until one copy writes to them.
struct Structure {
    std::string id;
    std::optional<std::string> title;
    AtomTable atoms;
    Column<Residue> residues;
    Column<Chain> chains;
    std::map<std::string, StructureEntity> entities;
    std::map<std::string, ComponentRef> components;
    std::vector<Assembly> assemblies;
    std::map<std::string, SymmetryOperation> operations;
    Column<std::string> atomNames;
    std::vector<std::int32_t> modelNumbers;
    // Atoms the file held whose coordinates are not finite numbers (NaN or
    // infinite): left out of the table, and counted so the reader can say so.
    std::int64_t atomsLeftOut = 0;

    ExperimentalMethod method = ExperimentalMethod::unknown;
    std::optional<UnitCell> cell; // as the file states it, placeholder included
    std::optional<std::string> spaceGroupName;
    std::optional<PDBHeader> header;
    std::optional<std::map<std::int64_t, std::string>> motifs;
    std::optional<std::string> motifSource;
    std::optional<std::map<std::int64_t, std::string>> domains;
    std::optional<std::string> domainSource;
    std::optional<std::map<std::int64_t, std::string>> subdomains;
    std::optional<std::vector<std::string>> subdomainOrder;
    std::optional<std::string> subdomainSource;
    std::optional<std::map<std::int64_t, std::string>> sites;
    std::optional<std::string> sitesSource;
    std::vector<DepositedSite> depositedSites;

    std::int64_t atomCount() const { return atoms.count(); }
    std::int64_t residueCount() const { return std::int64_t(residues.size()); }
    std::int64_t observedResidueCount() const;
    // The cell for crystal context (mates, contacts): none when the file
    // states none or only the placeholder cube.
    std::optional<UnitCell> crystalCell() const;
    std::int64_t unobservedResidueCount() const { return residueCount() - observedResidueCount(); }
    // How the row is bonded to the row before or after it in its chain: by a
    // peptide bond (its C or N within 2 Å of their N or C) or a
    // phosphodiester one (O3' to P), else none.
    enum class ChainBond { none, peptide, phosphodiester };
    ChainBond chainBond(std::int64_t row) const;
    // Whether the row's entity record puts it in a polymer: a polymer of a
    // recorded kind, or of none (a PDB file's one entity for all but its
    // waters, which holds its ligands too) when the row's component is a
    // standard amino acid or nucleotide or the row is bonded into its chain
    // (a modified residue). A row with no record is in none.
    bool inPolymer(std::int64_t row) const;
    // Whether the row's entity is a polymer of no recorded kind.
    bool inKindlessPolymer(std::int64_t row) const;

    // The atom's interned name; "" for a name id outside the table.
    const std::string& atomName(std::int64_t atom) const;
    // The row owning the atom. The atom index must be valid.
    const Residue& residue(std::int64_t ofAtom) const;
    // Every chain row with this author chain id, in row order.
    std::vector<Chain> chainsWithAuthAsymID(std::string_view authAsymID) const;
    // The assembly with id "1", else the first; none when there are none.
    std::optional<Assembly> defaultAssembly() const;

    friend bool operator==(const Structure&, const Structure&) = default;
};

} // namespace quib
