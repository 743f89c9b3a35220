/*
 * Turns SMILES text into a molecule through RDKit and, on request, into a one-residue structure.
 * component() trims the text, has the RDKit shim build it, and copies the shim's arrays into a
 * ChemComponent before the record is freed. structure() asks for embedded coordinates, writes the
 * component as mmCIF text and hands that to MMCIFReader. One hash function serves both the
 * embedding seed, taken from the trimmed text, and the identifier, taken from the canonical
 * SMILES.
 */
#include "QUIBData/Chemistry/SMILES.hpp"

#include <memory>
#include <vector>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Model/Element.hpp"
#include "shim/quib_rdkit.h"

namespace quib {

// The base class is initialised before the members, so the message is joined while both parameters
// still hold their text; only then are they moved.
SMILES::Refusal::Refusal(std::string smiles, std::string reason)
    : Error(smiles + " is not a molecule QUIB can build: " + reason), smiles(std::move(smiles)),
      reason(std::move(reason)) {}

namespace {

// 32-bit FNV-1a from the given start.
std::uint32_t fnv1a(std::string_view bytes, std::uint32_t hash, std::uint32_t prime) {
    // Read as unsigned, so a UTF-8 byte above 0x7F is not sign-extended into the upper bits of the
    // hash.
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= prime;
    }
    return hash;
}

// Frees the shim's record when the Mol leaves scope, including when component() throws a Refusal.
struct MolFree {
    void operator()(QuibMol* mol) const { quib_mol_free(mol); }
};
using Mol = std::unique_ptr<QuibMol, MolFree>;

// Code 1 and codes not listed here become single bonds.
ChemComponent::BondOrder orderOf(std::uint8_t code) {
    switch (code) {
    case 2: return ChemComponent::BondOrder::double_;
    case 3: return ChemComponent::BondOrder::triple;
    case 4: return ChemComponent::BondOrder::aromatic;
    default: return ChemComponent::BondOrder::single;
    }
}

std::vector<ChemComponent::Atom> atomsOf(const QuibMol& mol, bool embed) {
    const bool placed = embed && mol.x3d && mol.y3d && mol.z3d;
    std::vector<ChemComponent::Atom> atoms;
    atoms.reserve(std::size_t(mol.atomCount));
    // The record keeps a hydrogen that the SMILES names as an atom of its own
    // at the origin of x3d and lists its real position among the hydrogens,
    // which come in atom order: the k-th such hydrogen is the k-th entry there.
    std::int32_t hydrogen = 0;
    for (std::int32_t i = 0; i < mol.atomCount; ++i) {
        ChemComponent::Atom atom;
        atom.elementZ = mol.atomicNumber[i];
        atom.element = Element::symbol(atom.elementZ).value_or("X");
        // Element and one-based position, so CCO gives C1, C2, O3. The position keeps the ids
        // distinct within the component.
        atom.id = atom.element + numbers::integer(i + 1);
        atom.charge = mol.formalCharge[i];
        atom.isAromatic = mol.aromatic[i] == 1;
        if (placed && atom.elementZ == 1 && hydrogen < mol.hydrogenCount3d && mol.hx && mol.hy && mol.hz) {
            atom.ideal = Vec3{mol.hx[hydrogen], mol.hy[hydrogen], mol.hz[hydrogen]};
            ++hydrogen;
        } else if (placed) {
            atom.ideal = Vec3{mol.x3d[i], mol.y3d[i], mol.z3d[i]};
        }
        atoms.push_back(std::move(atom));
    }
    return atoms;
}

// Bond ends are positions in the record's atom list, so they fit the component only because
// atomsOf() keeps all atoms in order.
std::vector<ChemComponent::Bond> bondsOf(const QuibMol& mol) {
    std::vector<ChemComponent::Bond> bonds;
    bonds.reserve(std::size_t(mol.bondCount));
    for (std::int32_t k = 0; k < mol.bondCount; ++k)
        bonds.push_back({mol.bondBegin[k], mol.bondEnd[k], orderOf(mol.bondOrder[k]), mol.bondAromatic[k] == 1});
    return bonds;
}

std::string hex8(std::uint32_t value) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string out(8, '0');
    // Fills from the last digit back, keeping leading zeros: 0x1A becomes 0000001A.
    for (int k = 7; k >= 0; --k, value >>= 4) out[std::size_t(k)] = digits[value & 0xF];
    return out;
}

std::string coordinate(const std::optional<Vec3>& ideal, std::size_t axis) {
    // An atom without a position is written at 0.000, since the column needs a number.
    return numbers::fixed(ideal ? double((*ideal)[axis]) : 0.0, 3);
}

// The component as a one-residue mmCIF text: chain A, entity 1, residue 1,
// model 1, and no bonds, which are inferred from the coordinates on reading.
std::string mmCIFText(const ChemComponent& c, std::string_view input) {
    std::string out = "data_" + c.id + "\n#\n";
    out += "_struct.title '" + c.name.value_or(std::string(input)) + "'\n#\n";
    out += "loop_\n";
    for (std::string_view item : {"group_PDB", "id", "type_symbol", "label_atom_id", "label_comp_id", "label_asym_id",
                                  "label_entity_id", "label_seq_id", "auth_seq_id", "auth_asym_id", "Cartn_x",
                                  "Cartn_y", "Cartn_z", "occupancy", "B_iso_or_equiv", "pdbx_PDB_model_num"})
        out.append("_atom_site.").append(item).append("\n");
    for (std::size_t n = 0; n < c.atoms.size(); ++n) {
        const auto& atom = c.atoms[n];
        // The values follow the order of the 16 items listed above; adding or moving an item means
        // changing both.
        out += "HETATM " + numbers::integer(std::int64_t(n + 1)) + " " + atom.element + " " + atom.id + " " + c.id +
               " A 1 . 1 A " + coordinate(atom.ideal, 0) + " " + coordinate(atom.ideal, 1) + " " +
               coordinate(atom.ideal, 2) + " 1.00 0.00 1\n";
    }
    out += "#\n";
    return out;
}

} // namespace

std::string SMILES::identifier(std::string_view text) { return "SMI" + hex8(fnv1a(text, 0x84222325u, 0x1B3u)); }

std::string SMILES::engineVersion() { return quib_rdkit_version(); }

ChemComponent SMILES::component(std::string_view smiles, bool embed) {
    const std::string trimmed(text::trimmedWhiteSpace(smiles));
    if (trimmed.empty()) throw Refusal(std::string(smiles), "there is no string here to read");
    const std::uint32_t seed = fnv1a(trimmed, 0x811C9DC5u, 0x01000193u);
    const Mol mol(quib_mol_from_smiles(trimmed.c_str(), embed ? 1 : 0, std::int32_t(seed)));
    // The order matters: a null record has no error to read, and a record with an error is refused
    // before its atoms are looked at.
    if (!mol) throw Refusal(trimmed, "there was not enough memory to build it");
    if (mol->error) throw Refusal(trimmed, mol->error);
    if (mol->atomCount <= 0) throw Refusal(trimmed, "RDKit read it and found no atoms in it");

    ChemComponent c;
    c.atoms = atomsOf(*mol, embed);
    c.bonds = bondsOf(*mol);
    // Two spellings with the same canonical SMILES share an id, though their seeds come from the
    // text as typed. Without a canonical form the trimmed text stands in.
    const std::string name = mol->canonicalSmiles ? std::string(mol->canonicalSmiles) : trimmed;
    c.id = identifier(name);
    c.name = name;
    if (mol->formula) c.formula = std::string(mol->formula);
    if (mol->exactMass > 0) c.formulaWeight = mol->exactMass;
    c.type = "non-polymer";
    return c;
}

Structure SMILES::structure(std::string_view smiles) {
    const ChemComponent c = component(smiles, true);
    Structure s = MMCIFReader::read(std::string_view(mmCIFText(c, smiles)), c.id);
    // Set after reading, because the generated text names no experimental method.
    s.method = ExperimentalMethod::predicted;
    return s;
}

} // namespace quib
