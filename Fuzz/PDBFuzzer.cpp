// Any bytes either read as a sound structure or fail with the reader's own
// error; the bytes are tried as they are and after decoding as file text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Files/PDBReader.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

namespace {

// Checks that the flat atom arrays, the residue ranges and the chain ranges describe the same
// atoms. The array lengths are compared first, since later loops index every array with one atom
// number.
void checkSound(const quib::Structure& s) {
    const quib::AtomTable& a = s.atoms;
    const std::size_t n = a.x.size();
    check(n > 0);
    for (std::size_t size :
         {a.y.size(), a.z.size(), a.occupancy.size(), a.bFactor.size(), a.elementZ.size(), a.altLoc.size(),
          a.nameID.size(), a.residueIndex.size(), a.serial.size(), a.modelNumber.size(), a.isHetatm.size()})
        check(size == n);
    // Residues must tile the atoms in order. Ranges 0 to 8 and 8 to 13 pass, while a gap, an
    // overlap or an empty range traps; the comparison with n after the loop catches atoms left
    // over at the end.
    std::int64_t nextAtom = 0;
    for (std::size_t r = 0; r < s.residues.size(); ++r) {
        const quib::Residue& residue = s.residues[r];
        check(residue.atoms.lower == nextAtom && residue.atoms.upper > residue.atoms.lower);
        nextAtom = residue.atoms.upper;
        check(residue.chainIndex >= 0 && residue.chainIndex < std::int64_t(s.chains.size()));
        // The link must hold both ways: the chain a residue names has to list that residue in its
        // own range.
        check(s.chains[std::size_t(residue.chainIndex)].residues.contains(std::int64_t(r)));
        check(s.components.contains(residue.compID));
    }
    check(nextAtom == std::int64_t(n));
    std::int64_t nextResidue = 0;
    for (const quib::Chain& chain : s.chains) {
        check(chain.residues.lower == nextResidue && chain.residues.upper > chain.residues.lower);
        nextResidue = chain.residues.upper;
        const auto first = std::size_t(s.residues[std::size_t(chain.residues.lower)].atoms.lower);
        // Upper ends are exclusive, so the last residue is upper - 1, which exists because the
        // chain was just found not to be empty.
        const auto last = std::size_t(s.residues[std::size_t(chain.residues.upper - 1)].atoms.upper);
        // A chain may not span models, so its atoms all carry the first one's number.
        for (std::size_t i = first; i < last; ++i) check(a.modelNumber[i] == a.modelNumber[first]);
    }
    check(nextResidue == std::int64_t(s.residues.size()));
    for (std::size_t i = 0; i < n; ++i) {
        // The reverse of the tiling check: each atom's own residue index must lead to the range
        // that holds it.
        const auto r = a.residueIndex[i];
        check(r >= 0 && r < std::int64_t(s.residues.size()) &&
              s.residues[std::size_t(r)].atoms.contains(std::int64_t(i)));
        check(a.nameID[i] >= 0 && a.nameID[i] < std::int32_t(s.atomNames.size()));
        check(std::isfinite(a.x[i]) && std::isfinite(a.y[i]) && std::isfinite(a.z[i]));
        check(std::isfinite(a.occupancy[i]) && std::isfinite(a.bFactor[i]));
    }
    // A set drops duplicates, so equal sizes mean each name is stored once.
    check(std::set<std::string>(s.atomNames.begin(), s.atomNames.end()).size() == s.atomNames.size());
    // The ordered set yields distinct numbers in ascending order, so atoms numbered 2, 1, 1
    // require the list 1, 2.
    std::set<std::int32_t> models(a.modelNumber.begin(), a.modelNumber.end());
    check(std::vector<std::int32_t>(models.begin(), models.end()) == s.modelNumbers);
    check(s.entities.size() == 1 && s.entities.contains("polymer"));
}

void readOnce(std::string_view text) {
    try {
        checkSound(quib::PDBReader::read(text, "FUZZ"));
    } catch (const quib::PDBReader::Failure& f) {
        using Kind = quib::PDBReader::Failure::Kind;
        check((f.kind == Kind::noAtoms || f.kind == Kind::noFiniteCoordinates) && !f.description().empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readOnce(bytes);
    const std::string decoded = quib::PDBReader::decodedText(bytes);
    // When decoding changes nothing, a second read would only repeat the first.
    if (decoded != bytes) readOnce(decoded);
    return 0;
}
