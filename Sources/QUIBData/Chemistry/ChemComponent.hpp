#pragma once

// One chemical component definition: a residue or ligand type's atoms and bonds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Geometry/Vec3.hpp"

namespace quib {

struct CIFDataBlock;

struct ChemBondOrderCases {
    enum Value : std::uint8_t { single, double_, triple, aromatic };
    static constexpr auto rawValues = std::to_array<std::string_view>({"single", "double", "triple", "aromatic"});
};

// The order of one bond of a component definition. `double` is a keyword, so
// that case is spelt `double_`; its raw value is "double".
class ChemBondOrder : public RawValueEnum<ChemBondOrder, ChemBondOrderCases> {
public:
    using RawValueEnum::RawValueEnum;

    // Bond valence: 1.5 for aromatic.
    constexpr double valence() const {
        constexpr std::array<double, caseCount> table{1.0, 2.0, 3.0, 1.5};
        return table[value()];
    }
    // The dictionary's words SING, DOUB, TRIP and AROM in any letter case;
    // none for an absent text or any other word (quadruple, delocalised, ...).
    static std::optional<ChemBondOrder> fromCIF(std::optional<std::string_view> word);
};

// One chemical component definition: the atoms of a residue or ligand type
// and the bonds between them, from a dictionary entry or from a SMILES text.
// An immutable value once built; equal field by field.
struct ChemComponent {
    using BondOrder = ChemBondOrder;

    struct Atom {
        std::string id;            // atom name, e.g. C1
        std::uint8_t elementZ = 0; // 0 when absent or not recognised
        std::string element;       // the symbol as written; empty when absent
        int charge = 0;
        bool isAromatic = false;
        std::optional<Vec3> ideal; // only when all three coordinates are given

        friend bool operator==(const Atom&, const Atom&) = default;
    };

    struct Bond {
        int a = 0, b = 0; // indices into atoms
        BondOrder order = BondOrder::single;
        bool isAromatic = false;

        friend bool operator==(const Bond&, const Bond&) = default;
    };

    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> formula;
    std::optional<double> formulaWeight; // daltons
    std::optional<std::string> type;
    std::vector<Atom> atoms; // in the order of the definition
    std::vector<Bond> bonds; // in the order of the definition

    friend bool operator==(const ChemComponent&, const ChemComponent&) = default;

    // Parses CIF text and reads its first data block; none when that block has
    // no atoms. Throws the CIF reader's CIFError unchanged, also for text with
    // no data block.
    static std::optional<ChemComponent> read(std::string_view text);
    // None when the block has no "chem_comp_atom" rows.
    static std::optional<ChemComponent> read(const CIFDataBlock& block);

    // Why a dictionary reply is not the definition asked for. description() is
    // "The dictionary entry for <code> " and the reason.
    class Refusal : public Error {
    public:
        Refusal(std::string code, std::string reason);
        std::string code, reason;
    };
    // The definition of `code` in a dictionary reply: its text must be UTF-8 and
    // read as a component whose id is `code` (letter case aside), so another
    // code's definition is never taken for it. Throws Refusal, or CIFError.
    static ChemComponent definitionOf(std::string_view text, const std::string& code);

    // Atom id to its index in atoms; a later duplicate id wins. Computed on each call.
    std::unordered_map<std::string, int> index() const;
    // Per atom, the bonds touching it in bond order; a bond with an end outside
    // the atom list is left out.
    std::vector<std::vector<Bond>> neighbours() const;
    // The bond's other end: b when a is the given atom, else a (also for an
    // atom that is neither end).
    static int other(const Bond& bond, int atom) { return bond.a == atom ? bond.b : bond.a; }
    // Per atom, the number of bonded hydrogens; bonds reaching outside the atom list are ignored.
    std::vector<int> hydrogenCounts() const;
    // Indices of the atoms that are not hydrogen, ascending.
    std::vector<int> heavyAtoms() const;
};

} // namespace quib
