/*
 * Turns a structure and a trajectory into one structure with a model per frame, taking coordinates
 * from the frames and repeating the other atom columns. The frames are checked first, since the
 * later steps index them and narrow to 32 bits without testing again. Atoms, residues and chains
 * are then laid out as consecutive frame blocks in the same order, and the indices and ranges that
 * link them are shifted by one model's row counts per frame. The three tables must therefore be
 * built from the same input structure and the same number of frames.
 */
#include "QUIBData/Files/TrajectoryAttachment.hpp"

#include <limits>

#include "QUIBCore/Numbers.hpp"

namespace quib {

TrajectoryAttachment::Failure TrajectoryAttachment::Failure::noFrames() {
    return Failure(Kind::noFrames, "the trajectory has no frames in it");
}

// The frame number is expected to count from 1, as the message shows it to the user.
TrajectoryAttachment::Failure TrajectoryAttachment::Failure::frameTooShort(std::int64_t frame, std::int64_t positions,
                                                                           std::int64_t atoms) {
    Failure f(Kind::frameTooShort, "frame " + numbers::integer(frame) + " of the trajectory has " +
                                       numbers::integer(positions) + " positions and the structure has " +
                                       numbers::integer(atoms) + " atoms, so it cannot be attached");
    f.frame = frame;
    f.positions = positions;
    f.atoms = atoms;
    return f;
}

TrajectoryAttachment::Failure TrajectoryAttachment::Failure::tooManyFrames(std::int64_t frames) {
    Failure f(Kind::tooManyFrames, "the trajectory has " + numbers::integer(frames) +
                                       " frames, more models than QUIB can number in one structure");
    f.frames = frames;
    return f;
}

namespace {

using Failure = TrajectoryAttachment::Failure;

// This is 2^31, one past the largest 32-bit index. Dividing it by the residue count avoids
// overflowing a product: with 1000 residues, 2147483 frames pass and end at index 2147482999,
// while 2147484 are refused. The separate test on the frame count keeps model numbers in range
// even when there are no residues, where the division is skipped.
constexpr std::int64_t int32Limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;

// Refuses what the 32-bit columns cannot hold before anything is copied.
void checkAttachable(const std::vector<std::vector<Vec3>>& frames, std::int64_t atoms, std::int64_t residues) {
    const auto frameCount = std::int64_t(frames.size());
    if (frameCount == 0) throw Failure::noFrames();
    // The last copied residue index is (F - 1) R + (R - 1) = F R - 1, which must stay below 2^31.
    if (frameCount >= int32Limit || (residues > 0 && frameCount > int32Limit / residues))
        throw Failure::tooManyFrames(frameCount);
    // A frame with more positions than atoms is accepted; the surplus at its end is never read.
    for (std::size_t f = 0; f < frames.size(); ++f)
        if (std::int64_t(frames[f].size()) < atoms)
            throw Failure::frameTooShort(std::int64_t(f) + 1, std::int64_t(frames[f].size()), atoms);
}

// Appends whole copies of the column, so row k of frame f lands at f * n + k, the same place as
// its coordinates.
template <typename T>
void repeat(std::vector<T>& into, const Column<T>& column, std::size_t times) {
    for (std::size_t f = 0; f < times; ++f) into.insert(into.end(), column.begin(), column.end());
}

AtomTable atomsOverFrames(const AtomTable& atoms, const std::vector<std::vector<Vec3>>& frames, std::int64_t residues) {
    const std::size_t n = std::size_t(atoms.count()), frameCount = frames.size();
    AtomColumns out;
    for (auto* column : {&out.x, &out.y, &out.z}) column->reserve(n * frameCount);
    for (const std::vector<Vec3>& frame : frames)
        for (std::size_t k = 0; k < n; ++k) {
            out.x.push_back(frame[k].x);
            out.y.push_back(frame[k].y);
            out.z.push_back(frame[k].z);
        }
    repeat(out.occupancy, atoms.occupancy, frameCount);
    repeat(out.bFactor, atoms.bFactor, frameCount);
    repeat(out.elementZ, atoms.elementZ, frameCount);
    repeat(out.altLoc, atoms.altLoc, frameCount);
    repeat(out.nameID, atoms.nameID, frameCount);
    repeat(out.serial, atoms.serial, frameCount);
    repeat(out.isHetatm, atoms.isHetatm, frameCount);
    out.residueIndex.reserve(n * frameCount);
    out.modelNumber.reserve(n * frameCount);
    for (std::size_t f = 0; f < frameCount; ++f) {
        // Computed in 64 bits and narrowed only after the addition. With 3 residues, the third
        // frame has offset 6, so an atom of residue 1 points to residue 7.
        const std::int64_t residueOffset = std::int64_t(f) * residues;
        for (std::size_t k = 0; k < n; ++k)
            out.residueIndex.push_back(std::int32_t(atoms.residueIndex[k] + residueOffset));
        // Every atom in the block gets the frame's number, so models already present in the input
        // are not told apart afterwards.
        out.modelNumber.insert(out.modelNumber.end(), n, std::int32_t(f + 1));
    }
    return out.takeTable();
}

std::vector<Residue> residuesOverFrames(const Structure& s, std::size_t frameCount) {
    std::vector<Residue> out;
    out.reserve(s.residues.size() * frameCount);
    for (std::size_t f = 0; f < frameCount; ++f) {
        const std::int64_t atomShift = std::int64_t(f) * s.atomCount();
        const std::int64_t chainShift = std::int64_t(f) * std::int64_t(s.chains.size());
        // Taken by value, so the shifts change a copy and the next frame starts again from the
        // input's own ranges. With 100 atoms, the range 10 to 18 becomes 110 to 118 in the second
        // frame.
        for (Residue r : s.residues) {
            r.chainIndex += chainShift;
            r.atoms = {r.atoms.lower + atomShift, r.atoms.upper + atomShift};
            out.push_back(std::move(r));
        }
    }
    return out;
}

std::vector<Chain> chainsOverFrames(const Structure& s, std::size_t frameCount) {
    std::vector<Chain> out;
    out.reserve(s.chains.size() * frameCount);
    for (std::size_t f = 0; f < frameCount; ++f) {
        const std::int64_t residueShift = std::int64_t(f) * s.residueCount();
        for (Chain c : s.chains) {
            // Must use the same residue stride as the atoms' residue indices, or chains and atoms
            // would disagree about which rows belong to a frame.
            c.residues = {c.residues.lower + residueShift, c.residues.upper + residueShift};
            out.push_back(std::move(c));
        }
    }
    return out;
}

} // namespace

Structure TrajectoryAttachment::apply(const DCDReader::Trajectory& trajectory, const Structure& structure) {
    const auto& frames = trajectory.frames;
    checkAttachable(frames, structure.atomCount(), structure.residueCount());

    // Everything that is not per-atom stays as it was, sites included: their
    // residue rows are the first model's, unchanged by the copies after it.
    Structure s = structure;
    // The builders read the input and not s, because the shifts need the counts of a single model
    // and s is being replaced table by table.
    s.atoms = atomsOverFrames(structure.atoms, frames, structure.residueCount());
    s.residues = residuesOverFrames(structure, frames.size());
    s.chains = chainsOverFrames(structure, frames.size());
    // Replaces the input's model list with 1 to the number of frames, matching the model numbers
    // written to the atom rows.
    s.modelNumbers.resize(frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) s.modelNumbers[f] = std::int32_t(f + 1);
    // s began as a full copy, so without these resets the input's motif, domain and subdomain
    // values would remain beside tables that now cover all frames.
    s.motifs.reset();
    s.motifSource.reset();
    s.domains.reset();
    s.domainSource.reset();
    s.subdomains.reset();
    s.subdomainOrder.reset();
    s.subdomainSource.reset();
    return s;
}

} // namespace quib
