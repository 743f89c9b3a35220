/*
 * Reads one CIF data block into atoms and bonds, and derives per-atom lists from the result. Both
 * read overloads end in a single Reading pass: atoms go in first and fill a map from id to index,
 * bonds are resolved through that map, and the header fields come last. definitionOf wraps the
 * pass for a dictionary reply and refuses one whose id is not the code asked for. The graph
 * methods work on the finished atoms and bonds and build their lists anew on each call, so a
 * caller looping over atoms should keep the result.
 */
#include "QUIBData/Chemistry/ChemComponent.hpp"

#include <limits>

#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Model/Element.hpp"

namespace quib {

std::optional<ChemBondOrder> ChemBondOrder::fromCIF(std::optional<std::string_view> word) {
    if (!word) return std::nullopt;
    // The words stand in the order of the Value enumerators, because the matching position is cast
    // straight to the case: "trip" is position 2, which is triple.
    constexpr std::array<std::string_view, caseCount> words{"sing", "doub", "trip", "arom"};
    for (std::size_t k = 0; k < words.size(); ++k)
        if (text::equalsIgnoringASCIICase(*word, words[k])) return ChemBondOrder(Value(k));
    return std::nullopt;
}

namespace {

bool flagged(const CIFCategory& category, std::string_view item, std::int64_t row) {
    const auto flag = category.string(item, row);
    // An absent item or a null value reads as false.
    return flag && text::equalsIgnoringASCIICase(*flag, "y");
}

// Copies the text, since the view points into the CIF document and the component outlives it.
std::optional<std::string> owned(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return std::string(*text);
}

// One reading of a definition block: atoms first, since bonds name them.
struct Reading {
    const CIFDataBlock& block;
    ChemComponent component;
    std::unordered_map<std::string, int> ids;

    void readAtoms(const CIFCategory& atoms) {
        for (std::int64_t row = 0; row < atoms.rowCount; ++row) {
            const auto id = atoms.string("atom_id", row);
            if (!id) continue;
            ChemComponent::Atom atom;
            atom.id = std::string(*id);
            if (const auto symbol = atoms.string("type_symbol", row)) {
                atom.element = std::string(*symbol);
                atom.elementZ = Element::number(*symbol);
            }
            // A charge past the range of int is as unusable as one that is not a number.
            const auto charge = atoms.intValue("charge", row);
            if (charge && *charge >= std::numeric_limits<int>::min() && *charge <= std::numeric_limits<int>::max())
                atom.charge = int(*charge);
            atom.isAromatic = flagged(atoms, "pdbx_aromatic_flag", row);
            const auto x = atoms.floatValue("pdbx_model_Cartn_x_ideal", row);
            const auto y = atoms.floatValue("pdbx_model_Cartn_y_ideal", row);
            const auto z = atoms.floatValue("pdbx_model_Cartn_z_ideal", row);
            if (x && y && z) atom.ideal = Vec3{*x, *y, *z};
            // Taken before the push, so the size is the index this atom is about to get. Rows
            // without an id take no index: if row 1 of three has none, row 2 becomes atom 1. A
            // repeated id keeps both atoms, but bonds resolve to the later one.
            ids[atom.id] = int(component.atoms.size());
            component.atoms.push_back(std::move(atom));
        }
    }

    std::optional<int> atomNamed(std::optional<std::string_view> id) const {
        if (!id) return std::nullopt;
        const auto found = ids.find(std::string(*id));
        if (found == ids.end()) return std::nullopt;
        return found->second;
    }

    void readBonds(const CIFCategory& bonds) {
        for (std::int64_t row = 0; row < bonds.rowCount; ++row) {
            const auto a = atomNamed(bonds.string("atom_id_1", row));
            const auto b = atomNamed(bonds.string("atom_id_2", row));
            const auto order = ChemBondOrder::fromCIF(bonds.string("value_order", row));
            // A bond that names an unlisted atom or has an unknown order word is dropped whole, so
            // both ends of a stored bond index into atoms.
            if (!a || !b || !order) continue;
            // The aromatic flag is kept apart from the order: "DOUB" flagged "Y" stays double_
            // with isAromatic set.
            component.bonds.push_back({*a, *b, *order, flagged(bonds, "pdbx_aromatic_flag", row)});
        }
    }

    void readHeader() {
        const CIFCategory* header = block["chem_comp"];
        if (!header) {
            component.id = block.name;
            return;
        }
        // A null id falls back to the block name, as a missing category does; definitionOf
        // compares whichever was taken.
        component.id = std::string(header->string("id", 0).value_or(block.name));
        component.name = owned(header->string("name", 0));
        component.formula = owned(header->string("formula", 0));
        component.formulaWeight = header->doubleValue("formula_weight", 0);
        component.type = owned(header->string("type", 0));
    }
};

} // namespace

std::optional<ChemComponent> ChemComponent::read(std::string_view text) {
    // The parsed document is a temporary that lives to the end of this statement, long enough for
    // a read that copies what it keeps.
    return read(CIFDocument::parse(text).first());
}

ChemComponent::Refusal::Refusal(std::string code, std::string reason)
    : Error("The dictionary entry for " + code + " " + reason), code(std::move(code)), reason(std::move(reason)) {}

ChemComponent ChemComponent::definitionOf(std::string_view text, const std::string& code) {
    const std::string asked = text::uppercased(code);
    // Tested before parsing, so a reply that is not UTF-8 is a Refusal and not a CIFError.
    if (!text::isUTF8(text)) throw Refusal(asked, "is not text");
    std::optional<ChemComponent> component = read(text);
    if (!component) throw Refusal(asked, "has no atoms");
    if (text::uppercased(component->id) != asked)
        throw Refusal(asked, "describes " + (component->id.empty() ? std::string("no code") : component->id) +
                                 " instead");
    return std::move(*component);
}

std::optional<ChemComponent> ChemComponent::read(const CIFDataBlock& block) {
    const CIFCategory* atoms = block["chem_comp_atom"];
    if (!atoms || atoms->rowCount < 1) return std::nullopt;
    Reading reading{block, {}, {}};
    reading.readAtoms(*atoms);
    if (const CIFCategory* bonds = block["chem_comp_bond"]) reading.readBonds(*bonds);
    reading.readHeader();
    // A member of a local is not moved by a plain return, so the move is spelt out.
    return std::move(reading.component);
}

std::unordered_map<std::string, int> ChemComponent::index() const {
    std::unordered_map<std::string, int> ids;
    for (std::size_t k = 0; k < atoms.size(); ++k) ids[atoms[k].id] = int(k);
    return ids;
}

namespace {

// The fields of a component are public and can be filled without Reading, so the indices are
// tested before they are used.
bool inside(const ChemComponent::Bond& bond, std::size_t atomCount) {
    return bond.a >= 0 && bond.b >= 0 && std::size_t(bond.a) < atomCount && std::size_t(bond.b) < atomCount;
}

} // namespace

std::vector<std::vector<ChemComponent::Bond>> ChemComponent::neighbours() const {
    std::vector<std::vector<Bond>> lists(atoms.size());
    for (const Bond& bond : bonds) {
        if (!inside(bond, atoms.size())) continue;
        // Both ends get the same unchanged copy: a bond {0, 3} listed under atom 3 still has a =
        // 0. other() finds the far end.
        lists[std::size_t(bond.a)].push_back(bond);
        lists[std::size_t(bond.b)].push_back(bond);
    }
    return lists;
}

std::vector<int> ChemComponent::hydrogenCounts() const {
    std::vector<int> counts(atoms.size(), 0);
    for (const Bond& bond : bonds) {
        if (!inside(bond, atoms.size())) continue;
        // Two separate tests, so in H2 each hydrogen counts the other.
        if (atoms[std::size_t(bond.a)].elementZ == 1) ++counts[std::size_t(bond.b)];
        if (atoms[std::size_t(bond.b)].elementZ == 1) ++counts[std::size_t(bond.a)];
    }
    return counts;
}

// An unrecognised element has elementZ 0 and therefore counts as heavy.
std::vector<int> ChemComponent::heavyAtoms() const {
    std::vector<int> heavy;
    for (std::size_t k = 0; k < atoms.size(); ++k)
        if (atoms[k].elementZ != 1) heavy.push_back(int(k));
    return heavy;
}

} // namespace quib
