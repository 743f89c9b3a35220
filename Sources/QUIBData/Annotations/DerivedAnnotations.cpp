/*
 * Computes what a structure's own atoms and residues show: sulphur bridges, metal and ligand
 * surroundings, sequence patterns, modified residues and gaps in numbering.
 * DerivedAnnotations::all runs the six searches in turn and joins their lists, and each search can
 * also be called alone. The metal and ligand searches share one neighbour grid there, built only
 * when first needed, while the sequence patterns are compiled once and kept. Rows taken from a
 * chain's range are checked with validResidue, and atom ranges are clipped by atomsOf, before
 * either indexes a table.
 */
#include "QUIBData/Annotations/DerivedAnnotations.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <utility>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/Element.hpp"

namespace quib {

namespace {

using Kind = DerivedAnnotation::Kind;

constexpr std::string_view enDash = "\u2013";
constexpr std::string_view angstrom = "\u00C5";

// Reaches in angstroms. The evidence texts spell out 2.5, 3.0 and 4.0 as literals, and
// DerivedAnnotation::phrase repeats the last two, so a change here must be carried to those
// places.
constexpr float bridgeReach = 2.5f;
constexpr float metalReach = 3.0f;
constexpr float ligandReach = 4.0f;

bool isASCII(std::string_view text) {
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // pass as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Component ids are nearly always ASCII; the Unicode mapping is kept for the rest.
std::string upper(std::string_view name) {
    if (!isASCII(name)) return text::uppercased(name);
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// The ids in a table must be upper case, because only the name looked up is converted: "ala" finds
// "ALA".
std::optional<char> lookUp(std::string_view compID, std::initializer_list<std::pair<std::string_view, char>> table) {
    const std::string name = upper(compID);
    for (const auto& [id, letter] : table)
        if (id == name) return letter;
    return std::nullopt;
}

std::string number(std::int64_t n) { return numbers::integer(n); }

bool validResidue(const Structure& s, std::int64_t r) { return r >= 0 && r < s.residueCount(); }

const Residue& row(const Structure& s, std::int64_t r) { return s.residues[std::size_t(r)]; }

// The atom slots of a residue row, clipped to the table.
IndexRange atomsOf(const Structure& s, const Residue& r) {
    // With 100 atoms, a range of 95 to 120 becomes 95 to 100, so loops over the result can index
    // the atom columns without another check.
    return {std::clamp<std::int64_t>(r.atoms.lower, 0, s.atomCount()),
            std::clamp<std::int64_t>(r.atoms.upper, 0, s.atomCount())};
}

// True for an empty range too, so the callers rule out a residue without atoms first.
bool allHetero(const Structure& s, IndexRange atoms) {
    for (std::int64_t a = atoms.lower; a < atoms.upper; ++a)
        if (!s.atoms.isHetatm[std::size_t(a)]) return false;
    return true;
}

// The count is tested first, which keeps the index valid for an empty range. A metal inside a
// larger component is not a lone metal; that component is left to the ligand search.
bool isLoneMetal(const Structure& s, IndexRange atoms) {
    return atoms.count() == 1 && Element::isCoordinatingMetal(s.atoms.elementZ[std::size_t(atoms.lower)]);
}

// All atoms of the structure in one grid, built on the first ask: only an ion or
// a ligand needs it. A search is exact up to the cell, so one grid at the larger
// reach serves both the metal and the ligand searches.
class GridOfAll {
public:
    // Keeps a reference to the structure, which must outlive this object.
    GridOfAll(const Structure& s, float cell) : s_(s), cell_(cell) {}

    const NeighbourGrid& operator*() {
        if (!grid_) {
            // Entry i lists atom i, so the number a search hands to its callback is an index into
            // the atom table.
            std::vector<std::int64_t> every(std::size_t(s_.atomCount()));
            for (std::size_t i = 0; i < every.size(); ++i) every[i] = std::int64_t(i);
            grid_.emplace(s_.atoms.x.values(), s_.atoms.y.values(), s_.atoms.z.values(), every, cell_);
        }
        // Later calls return the same grid, so the reference holds as long as this object does.
        return *grid_;
    }

private:
    const Structure& s_;
    float cell_;
    std::optional<NeighbourGrid> grid_;
};

// DerivedAnnotations::all hands the metal search a grid with cells of ligandReach, so raising
// metalReach above it stops the build.
static_assert(metalReach <= ligandReach, "the shared grid is built at the larger reach");

// One pattern compiled to a letter mask per position. The expressions are a
// fixed-length subset of regular-expression syntax (letters, ".", "[…]",
// "[^…]", "{n}"), so a leftmost scan that resumes after each match finds the
// same non-overlapping matches a regular-expression find-all would.
struct CompiledPattern {
    std::vector<std::uint32_t> masks; // bit k: the letter 'A' + k is allowed here
};

// Bits 0 to 25, one for each capital letter.
constexpr std::uint32_t anyLetter = (1u << 26) - 1;

// Zero marks a character that is no capital letter; compile takes it as a reason to reject the
// expression.
std::uint32_t letterBit(char c) { return c >= 'A' && c <= 'Z' ? 1u << (c - 'A') : 0; }

// Reads one position at a time: a mask from a dot, a bracketed set or a letter, then an optional
// count that repeats it. Unsupported syntax or an empty expression gives none, and motifs skips
// that pattern. "[AG].{4}GK[ST]" becomes 1 + 4 + 1 + 1 + 1 = 8 masks.
std::optional<CompiledPattern> compile(std::string_view expression) {
    CompiledPattern out;
    std::size_t i = 0;
    while (i < expression.size()) {
        std::uint32_t mask = 0;
        const char c = expression[i];
        if (c == '.') {
            mask = anyLetter;
            ++i;
        } else if (c == '[') {
            const std::size_t close = expression.find(']', i);
            if (close == std::string_view::npos) return std::nullopt;
            std::string_view members = expression.substr(i + 1, close - i - 1);
            const bool negated = !members.empty() && members.front() == '^';
            if (negated) members.remove_prefix(1);
            if (members.empty()) return std::nullopt;
            for (char m : members) {
                if (!letterBit(m)) return std::nullopt;
                mask |= letterBit(m);
            }
            // For "[^P]" the members leave only bit 15 set, and the complement within anyLetter
            // allows the other 25 letters. Without that limit the six unused high bits would be
            // set as well.
            if (negated) mask = anyLetter & ~mask;
            i = close + 1;
        } else if (letterBit(c)) {
            mask = letterBit(c);
            ++i;
        } else {
            return std::nullopt;
        }
        std::size_t repeat = 1;
        if (i < expression.size() && expression[i] == '{') {
            const std::size_t close = expression.find('}', i);
            if (close == std::string_view::npos) return std::nullopt;
            const char* first = expression.data() + i + 1;
            const char* last = expression.data() + close;
            const auto [end, error] = std::from_chars(first, last, repeat);
            // The number must fill the braces: "{2,3}" stops at the comma, so end differs from
            // last, and "{}" fails in from_chars. The limit of 64 bounds how many masks one
            // position can add.
            if (error != std::errc() || end != last || repeat == 0 || repeat > 64) return std::nullopt;
            i = close + 1;
        }
        out.masks.insert(out.masks.end(), repeat, mask);
    }
    if (out.masks.empty()) return std::nullopt;
    return out;
}

// Compiled on the first call and shared afterwards. A pattern that fails to compile keeps its
// place as an empty entry, so an index here names the same pattern in patterns().
const std::vector<std::optional<CompiledPattern>>& compiledPatterns() {
    static const std::vector<std::optional<CompiledPattern>> compiled = [] {
        std::vector<std::optional<CompiledPattern>> out;
        for (const auto& p : DerivedAnnotations::patterns()) out.push_back(compile(p.expression));
        return out;
    }();
    return compiled;
}

} // namespace

// Each row holds the name for the label, the notation quoted in the evidence and the expression
// actually matched. The last two state the same pattern twice and have to be edited together.
const std::array<DerivedAnnotations::Pattern, 7>& DerivedAnnotations::patterns() {
    static constexpr std::array<Pattern, 7> table{{
        {"P-loop pattern", "[AG]-x(4)-G-K-[ST]", "[AG].{4}GK[ST]"},
        {"Walker B pattern", "[LIVMF](4)-D-E", "[LIVMF]{4}DE"},
        {"N-glycosylation sequon", "N-{P}-[ST]", "N[^P][ST]"},
        {"HExxH pattern", "H-E-x(2)-H", "HE..H"},
        {"CxxC pattern", "C-x(2)-C", "C..C"},
        {"DFG pattern", "D-F-G", "DFG"},
        {"DTG pattern", "D-[ST]-G", "D[ST]G"},
    }};
    return table;
}

// Covers the twenty standard amino acids in either letter case. A modified one such as MSE has no
// letter, so motifs leaves it out of the sequence and modifiedResidues can report it.
std::optional<char> DerivedAnnotations::oneLetter(std::string_view compID) {
    return lookUp(compID,
                  {{"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"CYS", 'C'}, {"GLN", 'Q'}, {"GLU", 'E'},
                   {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LEU", 'L'}, {"LYS", 'K'}, {"MET", 'M'}, {"PHE", 'F'},
                   {"PRO", 'P'}, {"SER", 'S'}, {"THR", 'T'}, {"TRP", 'W'}, {"TYR", 'Y'}, {"VAL", 'V'}});
}

// Takes both the D-prefixed and the plain ids. The searches here ask only whether there is a
// letter, not which one.
std::optional<char> DerivedAnnotations::nucleotide(std::string_view compID) {
    return lookUp(compID, {{"DA", 'A'},
                           {"DC", 'C'},
                           {"DG", 'G'},
                           {"DT", 'T'},
                           {"DU", 'U'},
                           {"A", 'A'},
                           {"C", 'C'},
                           {"G", 'G'},
                           {"U", 'U'},
                           {"T", 'T'},
                           {"I", 'I'}});
}

bool DerivedAnnotations::isPolymerResidue(std::string_view compID) {
    const std::string name = upper(compID);
    if (ComponentCodes::isWater(name)) return false;
    // Any three-character id other than water passes, which keeps modified residues such as MSE in
    // the run of rows that chainBreaks compares.
    return oneLetter(name) || nucleotide(name) || name.size() == 3;
}

// Needs all three names among the residue's atoms. A lone calcium ion whose atom is named CA sets
// one flag only and does not pass.
bool DerivedAnnotations::hasBackbone(std::int64_t residue, const Structure& in) {
    if (!validResidue(in, residue)) return false;
    const IndexRange atoms = atomsOf(in, row(in, residue));
    bool n = false, ca = false, c = false;
    for (std::int64_t a = atoms.lower; a < atoms.upper; ++a) {
        const std::string& name = in.atomName(a);
        n = n || name == "N";
        ca = ca || name == "CA";
        c = c || name == "C";
    }
    return n && ca && c;
}

std::string DerivedAnnotations::elementCased(std::string_view compID) {
    std::string name = upper(compID);
    const auto isLetter = [](char ch) { return ch >= 'A' && ch <= 'Z'; };
    // Only two-letter ids are recased: "ZN" becomes "Zn", while "K" and "HEM" come back exactly as
    // given.
    if (name.size() != 2 || !isLetter(name[0]) || !isLetter(name[1])) return std::string(compID);
    name[1] = char(name[1] - 'A' + 'a');
    return name;
}

// Collects the SG atoms of the CYS rows, puts them alone in a grid with cells of bridgeReach, and
// pairs each with the later ones within that reach. Grid numbers here index the sulphurs list, not
// the atom table.
std::vector<DerivedAnnotation> DerivedAnnotations::disulphides(const Structure& in) {
    struct Sulphur {
        std::int64_t residue;
        Vec3 at;
    };
    std::vector<Sulphur> sulphurs;
    for (std::int64_t r = 0; r < in.residueCount(); ++r) {
        const Residue& residue = row(in, r);
        if (residue.compID != "CYS") continue;
        const IndexRange atoms = atomsOf(in, residue);
        for (std::int64_t a = atoms.lower; a < atoms.upper; ++a)
            if (in.atomName(a) == "SG") sulphurs.push_back({r, in.atoms.position(std::size_t(a))});
    }
    std::vector<DerivedAnnotation> out;
    // A bridge needs two sulphurs, so no grid is built for fewer.
    if (sulphurs.size() < 2) return out;

    std::vector<float> x, y, z;
    std::vector<std::int64_t> listed;
    for (std::size_t i = 0; i < sulphurs.size(); ++i) {
        x.push_back(sulphurs[i].at.x);
        y.push_back(sulphurs[i].at.y);
        z.push_back(sulphurs[i].at.z);
        listed.push_back(std::int64_t(i));
    }
    const NeighbourGrid grid(x, y, z, listed, bridgeReach);
    // Alternate positions of one sulphur are no bridge, and alternate positions
    // of a bridged pair report it once, at its first pair of atoms.
    std::set<std::pair<std::int64_t, std::int64_t>> bridged;
    std::vector<std::int64_t> later;
    for (std::size_t i = 0; i < sulphurs.size(); ++i) {
        later.clear();
        grid.forEachNeighbour(x[i], y[i], z[i], bridgeReach, [&](std::int32_t j) {
            // Taking only later entries leaves out the atom itself and meets each pair once.
            if (std::size_t(j) > i) later.push_back(j);
        });
        // Sorting makes the order of the bridges, and the atom pair whose distance is reported,
        // follow the table rather than the order in which the grid visits its cells.
        std::sort(later.begin(), later.end());
        for (std::int64_t j : later) {
            const Sulphur& a = sulphurs[i];
            const Sulphur& b = sulphurs[std::size_t(j)];
            // Sulphurs are collected in row order, so a.residue is never above b.residue and a
            // pair has one form in the set. Two residues with two alternate positions each can
            // give four atom pairs, but one annotation.
            if (a.residue == b.residue || !bridged.emplace(a.residue, b.residue).second) continue;
            const float dx = a.at.x - b.at.x, dy = a.at.y - b.at.y, dz = a.at.z - b.at.z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // Either residue may lack an author number: the label then carries the one that is
            // known, or none. Both rows are listed in residues regardless.
            std::vector<std::string> numbers;
            for (const std::int64_t r : {a.residue, b.residue})
                if (const auto& n = row(in, r).authSeqID) numbers.push_back(number(*n));
            DerivedAnnotation annotation;
            annotation.kind = Kind::disulphide;
            annotation.label = numbers.empty() ? "disulphide" : "disulphide " + text::join(numbers, enDash);
            annotation.residues = {a.residue, b.residue};
            annotation.evidence = "SG\u2013SG " + numbers::fixed(d, 2) + " " + std::string(angstrom) + " \u2264 2.5 " +
                                  std::string(angstrom);
            out.push_back(std::move(annotation));
        }
    }
    return out;
}

namespace {

// Reports each lone metal, even one with no donor in reach, whose evidence then starts with 0. The
// metal's own row comes first in residues, followed by the donor rows in ascending order.
std::vector<DerivedAnnotation> metalSitesOn(const Structure& in, GridOfAll& grid) {
    std::vector<DerivedAnnotation> out;
    const AtomTable& t = in.atoms;
    for (std::int64_t r = 0; r < in.residueCount(); ++r) {
        const Residue& residue = row(in, r);
        const IndexRange atoms = atomsOf(in, residue);
        if (!isLoneMetal(in, atoms)) continue;
        // Dereferenced only once a metal is found, so a structure without one does not pay for the
        // grid here.
        const NeighbourGrid& near = *grid;
        const std::size_t metal = std::size_t(atoms.lower);
        std::set<std::int64_t> donors;
        near.forEachNeighbour(t.x[metal], t.y[metal], t.z[metal], metalReach, [&](std::int32_t a) {
            const std::uint8_t z = t.elementZ[std::size_t(a)];
            // Atomic numbers of nitrogen, oxygen and sulphur. The set counts residues, not atoms:
            // a carboxylate that reaches the metal with both oxygens adds one donor. Water is not
            // excluded.
            if (z != 7 && z != 8 && z != 16) return;
            const std::int64_t owner = t.residueIndex[std::size_t(a)];
            if (owner >= 0 && owner != r) donors.insert(owner);
        });
        DerivedAnnotation annotation;
        annotation.kind = Kind::metalSite;
        annotation.label = DerivedAnnotations::elementCased(residue.compID) + " site";
        annotation.residues.push_back(r);
        annotation.residues.insert(annotation.residues.end(), donors.begin(), donors.end());
        annotation.evidence = number(std::int64_t(donors.size())) + " N/O/S within 3.0 " + std::string(angstrom);
        annotation.subject = residue.compID;
        out.push_back(std::move(annotation));
    }
    return out;
}

// Treats a residue as a ligand when it is not water, consists of HETATM atoms only, is no lone
// metal and has no amino-acid backbone. The backbone test keeps modified amino acids written as
// HETATM out of this search. The result lists the surrounding residues, not the ligand's own row.
std::vector<DerivedAnnotation> ligandContactsOn(const Structure& in, GridOfAll& grid) {
    std::vector<DerivedAnnotation> out;
    const AtomTable& t = in.atoms;
    for (std::int64_t r = 0; r < in.residueCount(); ++r) {
        const Residue& residue = row(in, r);
        if (ComponentCodes::isWater(residue.compID)) continue;
        const IndexRange atoms = atomsOf(in, residue);
        // The empty test has to come before allHetero, which is true for a range without atoms.
        if (atoms.isEmpty() || !allHetero(in, atoms) || isLoneMetal(in, atoms) ||
            DerivedAnnotations::hasBackbone(r, in))
            continue;
        const NeighbourGrid& near = *grid;
        std::set<std::int64_t> contacts;
        for (std::int64_t a = atoms.lower; a < atoms.upper; ++a) {
            const std::size_t at = std::size_t(a);
            near.forEachNeighbour(t.x[at], t.y[at], t.z[at], ligandReach, [&](std::int32_t b) {
                // Skipping HETATM neighbours drops the ligand's own atoms along with water, ions
                // and other ligands written that way. The set then counts a residue once, however
                // many atom pairs are in reach.
                if (t.isHetatm[std::size_t(b)]) return;
                const std::int64_t owner = t.residueIndex[std::size_t(b)];
                if (owner >= 0) contacts.insert(owner);
            });
        }
        // Unlike a metal, a ligand with no contact gives no annotation.
        if (contacts.empty()) continue;
        DerivedAnnotation annotation;
        annotation.kind = Kind::ligandContact;
        annotation.label = DerivedAnnotations::elementCased(residue.compID) + " site";
        annotation.residues.assign(contacts.begin(), contacts.end());
        annotation.evidence = number(std::int64_t(contacts.size())) + " residues within 4.0 " + std::string(angstrom) +
                              " of " + residue.compID;
        annotation.subject = residue.compID;
        out.push_back(std::move(annotation));
    }
    return out;
}

} // namespace

// Called alone, the search gets a private grid with cells of its own reach; the sites found are
// those it adds to all().
std::vector<DerivedAnnotation> DerivedAnnotations::metalSites(const Structure& in) {
    GridOfAll grid(in, metalReach);
    return metalSitesOn(in, grid);
}

std::vector<DerivedAnnotation> DerivedAnnotations::ligandContacts(const Structure& in) {
    GridOfAll grid(in, ligandReach);
    return ligandContactsOn(in, grid);
}

// Turns each chain into letter bits and slides every compiled pattern along them. The lists
// letters and positions grow together, so a match at index i leads back to row positions[i]. Rows
// without a standard letter are in neither list, so neighbours in letters need not be neighbouring
// rows.
std::vector<DerivedAnnotation> DerivedAnnotations::motifs(const Structure& in) {
    std::vector<DerivedAnnotation> out;
    const auto& compiled = compiledPatterns();
    std::vector<std::uint32_t> letters;
    std::vector<std::int64_t> positions;
    for (const Chain& chain : in.chains) {
        letters.clear();
        positions.clear();
        for (std::int64_t r = chain.residues.lower; r < chain.residues.upper; ++r) {
            if (!validResidue(in, r)) continue;
            if (const auto letter = oneLetter(row(in, r).compID)) {
                letters.push_back(letterBit(*letter));
                positions.push_back(r);
            }
        }
        // The shortest patterns have three positions, so two letters or fewer cannot match. A
        // shorter pattern in the table would need a lower limit.
        if (letters.size() <= 2) continue;
        for (std::size_t p = 0; p < compiled.size(); ++p) {
            if (!compiled[p]) continue;
            const auto& masks = compiled[p]->masks;
            const std::size_t length = masks.size();
            std::size_t at = 0;
            // A failed try moves on by one letter, a match by its whole length. In CAACAAC the
            // pattern C..C matches at 0 and the scan resumes at 4, where only three letters
            // remain, so the overlapping match at 3 is not reported.
            while (at + length <= letters.size()) {
                std::size_t k = 0;
                while (k < length && (letters[at + k] & masks[k])) ++k;
                // The inner loop stopped early, so position k does not allow this letter.
                if (k < length) {
                    ++at;
                    continue;
                }
                const Pattern& pattern = patterns()[p];
                DerivedAnnotation annotation;
                annotation.kind = Kind::motif;
                annotation.label = std::string(pattern.name);
                // The number is that of the first matched residue; without one the label goes
                // straight on to the chain.
                if (const auto& n = row(in, positions[at]).authSeqID) annotation.label += " at " + number(*n);
                annotation.label += " \u00B7 chain " + chain.authAsymID;
                annotation.residues.assign(positions.begin() + std::ptrdiff_t(at),
                                           positions.begin() + std::ptrdiff_t(at + length));
                annotation.evidence = "PROSITE " + std::string(pattern.prosite);
                out.push_back(std::move(annotation));
                at += length;
            }
        }
    }
    return out;
}

// Reports three-character components that are neither water nor a standard amino acid or
// nucleotide and that appear to belong to the chain.
std::vector<DerivedAnnotation> DerivedAnnotations::modifiedResidues(const Structure& in) {
    std::vector<DerivedAnnotation> out;
    for (const Chain& chain : in.chains) {
        for (std::int64_t r = chain.residues.lower; r < chain.residues.upper; ++r) {
            if (!validResidue(in, r)) continue;
            const Residue& residue = row(in, r);
            const std::string name = upper(residue.compID);
            if (ComponentCodes::isWater(name) || oneLetter(name) || nucleotide(name) || name.size() != 3) continue;
            const IndexRange atoms = atomsOf(in, residue);
            // A row without atoms offers no evidence to judge by, and allHetero would be true for
            // it.
            if (atoms.isEmpty()) continue;
            // A row made of HETATM atoms alone counts as polymer only with N, CA and C: MSE
            // written that way stays, glycerol is dropped. One atom not marked HETATM is enough to
            // keep a row without this backbone.
            if (allHetero(in, atoms) && !hasBackbone(r, in)) continue;
            DerivedAnnotation annotation;
            annotation.kind = Kind::modifiedResidue;
            annotation.label = residue.compID;
            if (residue.authSeqID) annotation.label += " " + number(*residue.authSeqID);
            annotation.residues = {r};
            annotation.evidence = "in the polymer, not one of the twenty";
            out.push_back(std::move(annotation));
        }
    }
    return out;
}

// Compares the author numbers of successive modelled polymer rows in a chain and reports each jump
// upwards of two or more. Numbers 57 and 61 give "gap 57–61" with 61 - 57 - 1 = 3 residues not
// modelled.
std::vector<DerivedAnnotation> DerivedAnnotations::chainBreaks(const Structure& in) {
    std::vector<DerivedAnnotation> out;
    for (const Chain& chain : in.chains) {
        // Reset for each chain, so the end of one is not compared with the start of the next.
        std::optional<std::int64_t> previous;
        for (std::int64_t r = chain.residues.lower; r < chain.residues.upper; ++r) {
            // Rows known only from the sequence carry the numbers of the very
            // residues that were not modelled; counting them would close every gap.
            if (!validResidue(in, r) || !isPolymerResidue(row(in, r).compID) || atomsOf(in, row(in, r)).isEmpty())
                continue;
            // Moves previous on before any later test can skip the row. A row without a number
            // therefore hides the comparison on both its sides instead of being bridged over.
            const std::optional<std::int64_t> before = std::exchange(previous, r);
            if (!before) continue;
            const auto& g = row(in, *before).authSeqID;
            const auto& h = row(in, r).authSeqID;
            // Unsigned differences, so numbers at the ends of the range cannot overflow.
            if (!g || !h || *h <= *g || std::uint64_t(*h) - std::uint64_t(*g) < 2) continue;
            const std::uint64_t missing = std::uint64_t(*h) - std::uint64_t(*g) - 1;
            // The largest 64-bit value has 20 digits, so 24 characters are enough and to_chars
            // cannot run out of room. It writes no terminator, which is why the text is built from
            // the two pointers. The count stays unsigned, as it may exceed the signed range that
            // number() takes.
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof digits, missing).ptr;
            DerivedAnnotation annotation;
            annotation.kind = Kind::chainBreak;
            annotation.label =
                "gap " + number(*g) + std::string(enDash) + number(*h) + " \u00B7 chain " + chain.authAsymID;
            annotation.residues = {*before, r};
            annotation.evidence = std::string(digits, written) + " residue(s) not modelled";
            out.push_back(std::move(annotation));
        }
    }
    return out;
}

// The lists are joined in the order of the kind enumerators, and within each list the order of its
// search is kept.
std::vector<DerivedAnnotation> DerivedAnnotations::all(const Structure& in) {
    std::vector<DerivedAnnotation> out;
    const auto add = [&out](std::vector<DerivedAnnotation> found) {
        out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    };
    // Cells of the larger reach let this grid serve both searches that take it. It stays unbuilt
    // when the structure has neither a lone metal nor a ligand.
    GridOfAll grid(in, ligandReach);
    add(disulphides(in));
    add(metalSitesOn(in, grid));
    add(ligandContactsOn(in, grid));
    add(motifs(in));
    add(modifiedResidues(in));
    add(chainBreaks(in));
    return out;
}

} // namespace quib
