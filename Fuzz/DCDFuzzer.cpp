// Any bytes either read as a trajectory whose frames the file's bytes really
// hold, or fail with the reader's own error; a trajectory that reads is also
// laid over a structure of its size and must give one sound model per frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "QUIBData/Files/DCDReader.hpp"
#include "QUIBData/Files/TrajectoryAttachment.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

namespace {

using quib::DCDReader;

// n atoms, two to a residue, in one chain.
quib::Structure structureOf(std::int32_t n) {
    quib::AtomColumns columns;
    std::vector<quib::Residue> residues;
    for (std::int32_t k = 0; k < n; ++k) {
        if (k % 2 == 0)
            residues.push_back(quib::Residue{"GLY", k / 2 + 1, k / 2 + 1, std::nullopt, 0, "1", true, {k, k}});
        residues.back().atoms.upper = k + 1;
        for (auto* c : {&columns.x, &columns.y, &columns.z, &columns.bFactor}) c->push_back(0.f);
        columns.occupancy.push_back(1.f);
        columns.elementZ.push_back(6);
        columns.altLoc.push_back(0);
        columns.isHetatm.push_back(0);
        columns.nameID.push_back(0);
        columns.residueIndex.push_back(std::int32_t(residues.size() - 1));
        columns.serial.push_back(k + 1);
        columns.modelNumber.push_back(1);
    }
    quib::Structure s;
    s.id = "FUZZ";
    s.atoms = columns.takeTable();
    s.chains = std::vector<quib::Chain>{quib::Chain{"A", "A", "1", {0, std::int64_t(residues.size())}}};
    s.residues = std::move(residues);
    s.atomNames = std::vector<std::string>{"CA"};
    s.modelNumbers = {1};
    return s;
}

void checkAttached(const DCDReader::Trajectory& t) {
    const quib::Structure input = structureOf(t.atomCount);
    quib::Structure s;
    try {
        s = quib::TrajectoryAttachment::apply(t, input);
    } catch (const quib::TrajectoryAttachment::Failure& f) {
        check(f.kind == quib::TrajectoryAttachment::Failure::Kind::noFrames && t.frames.empty());
        return;
    }
    const std::size_t n = std::size_t(t.atomCount), frames = t.frames.size();
    check(std::size_t(s.atomCount()) == n * frames && s.residues.size() == input.residues.size() * frames);
    check(s.chains.size() == frames && s.modelNumbers.size() == frames);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = f * n + k;
            const quib::Vec3 p = s.atoms.position(i);
            check(std::memcmp(&p, &t.frames[f][k], sizeof p) == 0);
            check(s.atoms.modelNumber[i] == std::int32_t(f + 1));
            const quib::Residue& r = s.residues[std::size_t(s.atoms.residueIndex[i])];
            check(r.atoms.contains(std::int64_t(i)) && std::size_t(r.chainIndex) == f);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    DCDReader::Trajectory t;
    try {
        t = DCDReader::read(bytes);
    } catch (const DCDReader::Failure& f) {
        check(!f.description().empty());
        if (f.kind == DCDReader::Failure::Kind::truncated) check(f.frame >= 1 && f.got >= 0);
        return 0;
    }
    // Every frame is three records of its floats and their two markers, all present in the file.
    check(t.frames.empty() || t.atomCount >= 0);
    check(t.frames.size() * 3 * (4 * std::size_t(std::max(t.atomCount, 0)) + 8) <= size);
    for (const auto& frame : t.frames) check(frame.size() == std::size_t(t.atomCount));

    // The same file against a structure of another size is refused before any frame.
    try {
        (void)DCDReader::read(bytes, std::int64_t(t.atomCount) + 1);
        check(false);
    } catch (const DCDReader::Failure& f) {
        check(f == DCDReader::Failure::atomCountMismatch(t.atomCount, std::int64_t(t.atomCount) + 1));
    }
    if (t.atomCount <= 64) checkAttached(t);
    return 0;
}
