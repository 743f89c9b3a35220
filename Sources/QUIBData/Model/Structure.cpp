/*
 * Turns descriptive words from a structure file into enumerated values, copies atoms between
 * tables and answers queries about a loaded structure. Row queries work through indices: an atom
 * gives its residue row, and a residue row gives its range of atoms and the key of its entity
 * record. Deciding whether a row belongs to a polymer starts from that record and falls back on
 * component names, then on distances between atoms of neighbouring rows. Nothing is cached between
 * calls, so each answer reflects the structure as it stands.
 */
#include "QUIBData/Model/Structure.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

bool containsText(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Indexed by the enum's numeric value in displayLabel, so the order here must follow
// ExperimentalMethodCases::Value.
constexpr auto methodLabels = perCase<ExperimentalMethod, std::string_view>(
    {"X-ray", "cryo-EM", "NMR", "neutron", "predicted", "other method", "method not stated"});

} // namespace

EntityType EntityType::fromCIF(std::optional<std::string_view> text) {
    if (!text) return unknown;
    std::string lower = text::lowercased(*text);
    // The whole word must match, hyphen included: "Non-Polymer" is lowercased and found,
    // "nonpolymer" ends as unknown.
    for (const EntityType type : allCases())
        if (type != unknown && lower == type.rawValue()) return type;
    return unknown;
}

PolymerKind PolymerKind::fromCIF(std::optional<std::string_view> text) {
    std::string lower = text::lowercased(text.value_or(""));
    if (containsText(lower, "polypeptide")) return polypeptide;
    // Neither word contains the other, so the two flags are independent. A text naming both, such
    // as "polydeoxyribonucleotide/polyribonucleotide hybrid", sets both, which is why the hybrid
    // test has to come before the single ones.
    bool deoxy = containsText(lower, "polydeoxyribonucleotide");
    bool ribo = containsText(lower, "polyribonucleotide");
    if (deoxy && ribo) return hybrid;
    if (deoxy) return dna;
    if (ribo) return rna;
    if (containsText(lower, "saccharide")) return saccharide;
    return other;
}

std::string_view ExperimentalMethod::displayLabel() const { return methodLabels[value()]; }
ExperimentalMethod ExperimentalMethod::fromCIF(std::optional<std::string_view> text) {
    std::string upper = text::uppercased(text.value_or(""));
    // Absent and empty text both mean the method is not stated; text that is present but matches
    // nothing below becomes other instead.
    if (upper.empty()) return unknown;
    // The first match wins, so a text naming both X-ray and neutron diffraction counts as xray.
    if (containsText(upper, "X-RAY") || containsText(upper, "XRAY")) return xray;
    if (containsText(upper, "ELECTRON MICROSCOPY") || containsText(upper, "ELECTRON CRYSTALLOGRAPHY"))
        return electronMicroscopy;
    if (containsText(upper, "NMR")) return nmr;
    if (containsText(upper, "NEUTRON")) return neutron;
    if (containsText(upper, "PREDICT") || containsText(upper, "THEORETICAL")) return predicted;
    return other;
}

// Twelve columns on each side: a column added to either fails here until both,
// append and takeTable carry it.
static_assert(sizeof(AtomColumns) == 12 * sizeof(std::vector<float>) && sizeof(AtomTable) == 12 * sizeof(Column<float>),
              "append and takeTable must handle every atom column");

void AtomColumns::append(const AtomTable& from, std::size_t atom, std::optional<Vec3> at) {
    // The source position is read even when `at` replaces it, so `atom` must be a valid index
    // either way.
    const Vec3 p = at.value_or(from.position(atom));
    x.push_back(p.x);
    y.push_back(p.y);
    z.push_back(p.z);
    occupancy.push_back(from.occupancy[atom]);
    bFactor.push_back(from.bFactor[atom]);
    elementZ.push_back(from.elementZ[atom]);
    altLoc.push_back(from.altLoc[atom]);
    isHetatm.push_back(from.isHetatm[atom]);
    // The id is copied, not the name, so the new table must be paired with the same atomNames list
    // as the old one.
    nameID.push_back(from.nameID[atom]);
    residueIndex.push_back(from.residueIndex[atom]);
    serial.push_back(from.serial[atom]);
    modelNumber.push_back(from.modelNumber[atom]);
}

// A moved-from vector is only guaranteed to be valid, not empty, so the columns are reset after
// the moves to let gathering start again from zero rows.
AtomTable AtomColumns::takeTable() {
    AtomTable t;
    t.x = std::move(x);
    t.y = std::move(y);
    t.z = std::move(z);
    t.occupancy = std::move(occupancy);
    t.bFactor = std::move(bFactor);
    t.elementZ = std::move(elementZ);
    t.altLoc = std::move(altLoc);
    t.isHetatm = std::move(isHetatm);
    t.nameID = std::move(nameID);
    t.residueIndex = std::move(residueIndex);
    t.serial = std::move(serial);
    t.modelNumber = std::move(modelNumber);
    *this = AtomColumns();
    return t;
}

std::string Residue::label(std::string_view chainID) const {
    std::string out = compID;
    // The author's number takes precedence: with author number 57 and label number 42 the label
    // shows 57.
    if (authSeqID)
        out += numbers::integer(*authSeqID);
    else if (labelSeqID)
        out += numbers::integer(*labelSeqID);
    else
        out += '?';
    if (insCode) out += *insCode;
    out += '/';
    out += chainID;
    return out;
}

const std::vector<std::string>& ComponentRef::aminoAcids() {
    static const std::vector<std::string> ids{"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE",
                                              "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL"};
    return ids;
}

const std::vector<std::string>& ComponentRef::nucleotides() {
    static const std::vector<std::string> ids{"A", "C", "G", "U", "I", "DA", "DC", "DG", "DT", "DU", "DI"};
    return ids;
}

// The comparison is case-sensitive, "ala" is not found; inPolymer uppercases the id first for that
// reason.
bool ComponentRef::isAminoAcid(std::string_view id) {
    const auto& ids = aminoAcids();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool ComponentRef::isNucleotide(std::string_view id) {
    const auto& ids = nucleotides();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool ComponentRef::isStandard(std::string_view id) { return isAminoAcid(id) || isNucleotide(id); }

const SymmetryOperation& SymmetryOperation::identity() {
    static const SymmetryOperation op{"1", "identity operation", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    return op;
}

std::optional<UnitCell> Structure::crystalCell() const {
    if (!cell || cell->isPlaceholder()) return std::nullopt;
    return cell;
}

std::int64_t Structure::observedResidueCount() const {
    // Scans every residue on each call, and unobservedResidueCount does so through it.
    return std::int64_t(std::count_if(residues.begin(), residues.end(), [](const Residue& r) { return r.isObserved; }));
}

namespace {

// The first atom of the row with this name; none when it has none.
std::optional<std::int64_t> namedAtom(const Structure& s, const Residue& r, std::string_view name) {
    // The range is clamped to the atom table, so a row with no atoms or a range reaching past the
    // table finds nothing rather than reading outside it. When a name occurs twice, as with
    // alternate locations, only the first atom is considered.
    for (std::int64_t i = std::max<std::int64_t>(r.atoms.lower, 0); i < std::min(r.atoms.upper, s.atomCount()); ++i)
        if (s.atomName(i) == name) return i;
    return std::nullopt;
}

// How rows `row` and `row` + 1 of one chain are bonded.
Structure::ChainBond bondToNext(const Structure& s, std::int64_t row) {
    using Bond = Structure::ChainBond;
    // Takes in any row number, which lets chainBond ask about row - 1 for the first row and about
    // the last row without checks of its own.
    if (row < 0 || row + 1 >= s.residueCount()) return Bond::none;
    const Residue &a = s.residues[std::size_t(row)], &b = s.residues[std::size_t(row) + 1];
    if (a.chainIndex != b.chainIndex) return Bond::none;
    const auto near = [&](std::optional<std::int64_t> p, std::optional<std::int64_t> q) {
        if (!p || !q) return false;
        const AtomTable& t = s.atoms;
        const float dx = t.x[std::size_t(*p)] - t.x[std::size_t(*q)], dy = t.y[std::size_t(*p)] - t.y[std::size_t(*q)],
                    dz = t.z[std::size_t(*p)] - t.z[std::size_t(*q)];
        // Squared lengths are compared to avoid a square root: a C to N distance of 1.33 Å gives
        // about 1.77, within the limit of 4, while 3 Å gives 9 and is no bond.
        return dx * dx + dy * dy + dz * dz <= 2.0f * 2.0f;
    };
    // Direction matters: the earlier row gives its C or O3' and the later row its N or P, so rows
    // must be stored in chain order.
    if (near(namedAtom(s, a, "C"), namedAtom(s, b, "N"))) return Bond::peptide;
    if (near(namedAtom(s, a, "O3'"), namedAtom(s, b, "P"))) return Bond::phosphodiester;
    return Bond::none;
}

} // namespace

Structure::ChainBond Structure::chainBond(std::int64_t row) const {
    // The bond to the preceding row wins; the following row is examined only without one, so the
    // first residue of a chain is still recognised by its second.
    const ChainBond before = bondToNext(*this, row - 1);
    return before != ChainBond::none ? before : bondToNext(*this, row);
}

bool Structure::inKindlessPolymer(std::int64_t row) const {
    if (row < 0 || row >= residueCount()) return false;
    const auto found = entities.find(residues[std::size_t(row)].entityID);
    // Tests whether a kind is recorded, not which: a recorded PolymerKind::other makes this false.
    return found != entities.end() && found->second.type == EntityType::polymer && !found->second.polymerKind;
}

bool Structure::inPolymer(std::int64_t row) const {
    if (row < 0 || row >= residueCount()) return false;
    const auto found = entities.find(residues[std::size_t(row)].entityID);
    if (found == entities.end() || found->second.type != EntityType::polymer) return false;
    // The cheapest test comes first, and the atom search in chainBond runs only when the others
    // fail. For example, an "MSE" row in a polymer of no recorded kind is not a standard
    // component, so it counts only if bonded to a neighbour.
    return found->second.polymerKind || ComponentRef::isStandard(text::uppercased(residues[std::size_t(row)].compID)) ||
           chainBond(row) != ChainBond::none;
}

const std::string& Structure::atomName(std::int64_t atom) const {
    // A static empty string gives the returned reference something that outlives the call.
    static const std::string none;
    // Only the name id is range-checked below; the atom index must already be valid.
    const std::int32_t id = atoms.nameID[std::size_t(atom)];
    if (id < 0 || std::size_t(id) >= atomNames.size()) return none;
    return atomNames[std::size_t(id)];
}

const Residue& Structure::residue(std::int64_t ofAtom) const {
    // The stored residue row is used without a range check, so residueIndex must be kept in step
    // whenever residues are removed or reordered.
    return residues[std::size_t(atoms.residueIndex[std::size_t(ofAtom)])];
}

std::vector<Chain> Structure::chainsWithAuthAsymID(std::string_view authAsymID) const {
    std::vector<Chain> out;
    // Several chain rows can share one author id, so all matches are collected as copies; no match
    // gives an empty list.
    for (const Chain& c : chains)
        if (c.authAsymID == authAsymID) out.push_back(c);
    return out;
}

std::optional<Assembly> Structure::defaultAssembly() const {
    // The id decides before the position: with assemblies "2" and "1" in that order, "1" is
    // returned.
    for (const Assembly& a : assemblies)
        if (a.id == "1") return a;
    if (assemblies.empty()) return std::nullopt;
    return assemblies.front();
}

} // namespace quib
