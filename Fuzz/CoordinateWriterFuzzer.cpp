// Whatever the readers make of any bytes is written as mmCIF and, unless
// refused, as PDB, and read back: no text may break a line or a record, and
// the same atoms must come back. A mutation of one residue keeps the model sound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/Mutation.hpp"
#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Files/CoordinateWriter.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

namespace {

using quib::CoordinateWriter;
using quib::Structure;

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    check(!text.empty() && text.back() == '\n');
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// CIF has no way to write these exactly: a text field loses a line break at
// either end, and a line inside it that starts with a semicolon gains a space.
bool cifCanHold(std::string_view t) {
    return t.find("\n;") == std::string_view::npos && !t.starts_with('\n') && !t.ends_with('\n');
}

void checkCIF(const Structure& s, const quib::Selection& selection, bool whole) {
    const std::string written = CoordinateWriter::text(s, selection, CoordinateWriter::Format::cif);
    const std::vector<std::int64_t> atoms = selection.atomIndices();
    if (atoms.empty()) return;
    const Structure back = quib::MMCIFReader::read(written, "BACK");
    check(back.atomCount() == std::int64_t(atoms.size()));
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        const auto i = std::size_t(atoms[k]);
        const std::string& name = s.atomName(atoms[k]);
        if (cifCanHold(name)) check(back.atomName(std::int64_t(k)) == name);
        const quib::Residue& r = s.residue(atoms[k]);
        if (!r.compID.empty() && cifCanHold(r.compID)) check(back.residue(std::int64_t(k)).compID == r.compID);
        check(back.atoms.modelNumber[k] == s.atoms.modelNumber[i]);
        if (s.atoms.altLoc[i] < 0x80 && s.atoms.altLoc[i] != '\n') check(back.atoms.altLoc[k] == s.atoms.altLoc[i]);
        // Rows of one label chain that the selection brings together are one chain when read back.
        const std::string& chain = s.chains[std::size_t(r.chainIndex)].authAsymID;
        if (whole && cifCanHold(chain))
            check(back.chains[std::size_t(back.residue(std::int64_t(k)).chainIndex)].authAsymID == chain);
    }
}

void checkPDB(const Structure& s, const quib::Selection& selection) {
    if (CoordinateWriter::pdbRefusal(s, selection)) return;
    const std::string written = CoordinateWriter::text(s, selection, CoordinateWriter::Format::pdb);
    const std::vector<std::int64_t> atoms = selection.atomIndices();
    std::size_t records = 0;
    for (std::string_view line : lines(written)) {
        check(quib::text::decode(line).size() == 80);
        records += line.starts_with("ATOM  ") || line.starts_with("HETATM");
    }
    check(records == atoms.size());
    if (atoms.empty()) return;
    check(quib::PDBReader::read(written, "BACK").atomCount() == std::int64_t(atoms.size()));
}

void checkMutation(const Structure& s, std::size_t seed) {
    if (s.residueCount() == 0) return;
    static const char* targets[] = {"TRP", "ALA", "GLY", "ARG"};
    try {
        const auto m =
            quib::Mutation::mutateEveryModel(s, std::int64_t(seed % std::size_t(s.residueCount())), targets[seed % 4]);
        const Structure& out = m.structure;
        std::int64_t next = 0;
        for (const quib::Residue& r : out.residues) {
            if (r.atoms.isEmpty()) continue;
            check(r.atoms.lower == next);
            next = r.atoms.upper;
        }
        check(next == out.atomCount());
        for (std::int64_t i = 0; i < out.atomCount(); ++i) {
            check(out.atoms.serial[std::size_t(i)] == i + 1);
            check(out.atoms.nameID[std::size_t(i)] >= 0 &&
                  std::size_t(out.atoms.nameID[std::size_t(i)]) < out.atomNames.size());
        }
    } catch (const quib::Mutation::Refusal& r) {
        check(!r.reason().empty());
    }
}

void exercise(const Structure& s, std::size_t seed) {
    const auto all = quib::Selection::all(s.atomCount());
    const auto some =
        quib::SelectionOps::selection(s, [&](std::int64_t i) { return (i + std::int64_t(seed)) % 3 != 0; });
    checkCIF(s, all, true);
    checkCIF(s, some, false);
    checkPDB(s, all);
    checkPDB(s, some);
    checkMutation(s, seed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        exercise(quib::PDBReader::read(quib::PDBReader::decodedText(bytes), "FUZZ"), size);
    } catch (const quib::PDBReader::Failure&) {}
    try {
        exercise(quib::MMCIFReader::read(bytes, "FUZZ"), size);
    } catch (const quib::CIFError&) {
    } catch (const quib::MMCIFError&) {}
    return 0;
}
