#pragma once

// The largest input of each kind QUIB reads, in one table, so a file too large is refused before it is read.

#include <cstdint>
#include <string_view>

namespace quib {

// A file read whole is refused from its size before a byte of it is read when
// it is larger than the limit of its kind.
struct FileLimit {
    std::string_view kind; // with its article, for the refusal: "an mmCIF or PDB file"
    std::uint64_t bytes;
};

// Each limit is set well above what real files of the kind reach, so only
// input no real file resembles is refused; the point is that no file can
// make QUIB exhaust memory before it says no. Sizes are decimal (1 GB is
// 10^9 bytes), as file managers show them.
namespace limits {

inline constexpr std::uint64_t megabyte = 1'000'000;
inline constexpr std::uint64_t gigabyte = 1'000'000'000;

// The archive's largest entries (whole virus capsids, ribosomes with their
// factors, a few million atoms) are a few hundred MB of mmCIF text; 2 GB
// holds some 25 million atom lines of about 80 bytes. The PDB format's
// fixed 81-byte lines give it about as many.
inline constexpr FileLimit structureText{"an mmCIF or PDB file", 2 * gigabyte};
// BinaryCIF holds the same rows in a fifth to a tenth of the text's bytes.
inline constexpr FileLimit binaryCIF{"a BinaryCIF file", 1 * gigabyte};
// Refinement programs' map coefficients for the largest crystal structures
// (a few million reflections of a few dozen columns) are a few hundred MB;
// unmerged data, which can be larger, holds no map to read.
inline constexpr FileLimit mtz{"an MTZ file", 2 * gigabyte};
// A Chemical Component Dictionary entry is kilobytes; the largest, with
// every atom, bond and descriptor of a big ligand, a few hundred.
inline constexpr FileLimit component{"a component definition", 50 * megabyte};

// The most atoms one structure file may declare: what the mmCIF text limit
// holds. BinaryCIF declares its row counts before its rows, so a file that
// declares more is refused before anything is decoded.
inline constexpr std::int64_t structureAtoms = 25'000'000;
// Values a BinaryCIF file may decode to for each atom it declares, over all
// its categories (atom_site's twenty-odd columns, anisotropic factors,
// sequence, connections and the rest), and the values it may decode to
// beside them, for components, small structures and categories unrelated
// to atoms.
inline constexpr std::int64_t binaryCIFValuesPerAtom = 64;
inline constexpr std::int64_t binaryCIFValuesBeyondAtoms = 4'000'000;

// Samples of a CCP4/MRC map: 1024³, 4 GB of 32-bit floats. The largest
// cryo-EM maps in common use are 1024³ or below; the samples are read
// straight into the map, so the file's own size costs nothing more.
inline constexpr std::int64_t mapSamples = std::int64_t(1) << 30;

// Atom positions (frames × atoms) a trajectory may lay over a structure.
// Every frame becomes a model with a copy of every atom (some 50 bytes
// each), so this is a structure of up to 50 million atoms: 500 frames of
// 100,000 atoms, 5,000 of 10,000. A longer run is thinned to every k-th
// frame by a trajectory tool first.
inline constexpr std::int64_t trajectoryPositions = 50'000'000;

} // namespace limits
} // namespace quib
