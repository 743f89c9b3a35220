/*
 * Builds one small helical chain under many numberings, writes it out in two file formats, reads
 * it back and compares what the analyses and the selection engine make of it. A table of cases
 * holds each numbering with its expected answers, and most tests run every case through both
 * formats. The writers share one set of atoms and one coordinate formatter, so a difference
 * between two results points to the numbering or the format, not to the geometry. Expected answers
 * are given as residue rows, zero-based positions in the chain, because the numbers themselves may
 * repeat or run downwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Analysis/Contacts.hpp"
#include "QUIBData/Analysis/HydrogenBonds.hpp"
#include "QUIBData/Analysis/Ramachandran.hpp"
#include "QUIBData/Analysis/ResiduePhrase.hpp"
#include "QUIBData/Analysis/SideChainGeometry.hpp"
#include "QUIBData/Files/BinaryCIF.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBData/Selection/Tally.hpp"
#include "QUIBGrammar/Parser.hpp"

// Residue numbers at the ends of the int64 range, read from mmCIF and from
// BinaryCIF and run through everything that compares neighbouring numbers.
// This executable is built with UndefinedBehaviorSanitizer and stops at the
// first undefined operation, so an overflow fails the test that reaches it.
//
// Each case also names a twin: the same chain numbered with small numbers in
// the same order and with the same gaps (1 apart stays 1 apart, more stays
// more). The numbers are only labels, so every answer that does not print them
// must be the twin's answer.

using namespace quib;

namespace {

// Adding 1 to top or subtracting 1 from bottom overflows, so cases may only step inwards from
// them.
constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();

// One residue's label. Two residues may share seq as long as ins differs.
struct Number {
    std::int64_t seq;
    std::string ins; // empty for none
};

using Numbers = std::vector<Number>;
using Rows = std::vector<std::int64_t>;
using Point = Vec3;

// The residue field is the row in the numbering, counted from 0, and not the residue number.
struct Atom {
    std::string name, element;
    Point at;
    std::size_t residue;
};

// Alanines on an α-helical backbone (φ −60°, ψ −45°), N CA C O each, placed by
// natural extension; the geometry does not depend on the numbering.
std::vector<Atom> helix(std::size_t residues) {
    std::vector<Atom> atoms;
    // The first residue is set by hand, since place needs three earlier atoms: N at the origin, CA
    // along the x axis, and C in the xy plane at 1.2357 radians from that axis.
    Point n{0, 0, 0}, ca{1.458f, 0, 0}, c{1.458f + 1.525f * std::cos(1.2357f), 1.525f * std::sin(1.2357f), 0};
    for (std::size_t i = 0; i < residues; ++i) {
        if (i > 0) {
            // Each atom is placed from the three before it by bond length, bond angle and
            // dihedral. The dihedrals are ψ −45 for N, 180 across the peptide bond for CA, and φ
            // −60 for C. The old c goes into both nextN and nextCA, so it may be overwritten only
            // after them.
            const Point nextN = AminoAcidGeometry::place(n, ca, c, 1.329f, 116.2f, -45);
            const Point nextCA = AminoAcidGeometry::place(ca, c, nextN, 1.458f, 121.7f, 180);
            c = AminoAcidGeometry::place(c, nextN, nextCA, 1.525f, 111.2f, -60);
            n = nextN, ca = nextCA;
        }
        // O lies opposite the next N around the CA–C bond, so its dihedral is ψ + 180 = 135. That
        // needs no next residue, so the last one gets its O too.
        const Point o = AminoAcidGeometry::place(n, ca, c, 1.231f, 120.5f, 135);
        atoms.push_back({"N", "N", n, i});
        atoms.push_back({"CA", "C", ca, i});
        atoms.push_back({"C", "C", c, i});
        atoms.push_back({"O", "O", o, i});
    }
    return atoms;
}

// Both writers use this text, so the two formats and the twins carry identical coordinates,
// rounded to three decimals.
std::string coordinate(float v) { return numbers::fixed(v, 3); }

// The chain as mmCIF text: author and label numbers both as given.
std::string mmcifText(const Numbers& numbering) {
    std::string out = "data_LIMITS\n#\nloop_\n";
    for (const char* item : {"group_PDB", "id", "type_symbol", "label_atom_id", "label_comp_id", "label_asym_id",
                             "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x", "Cartn_y", "Cartn_z",
                             "occupancy", "B_iso_or_equiv", "auth_seq_id", "auth_asym_id", "pdbx_PDB_model_num"})
        out += std::string("_atom_site.") + item + "\n";
    std::int64_t id = 0;
    for (const Atom& a : helix(numbering.size())) {
        const Number& number = numbering[a.residue];
        const std::string seq = numbers::integer(number.seq);
        // The values must follow the order of the items listed above, since a loop row is matched
        // to its items by position alone.
        out += "ATOM " + numbers::integer(++id) + " " + a.element + " " + a.name + " ALA A 1 " + seq + " " +
               (number.ins.empty() ? "?" : number.ins) + " " + coordinate(a.at[0]) + " " + coordinate(a.at[1]) + " " +
               coordinate(a.at[2]) + " 1.00 20.00 " + seq + " A 1\n";
    }
    return out + "#\n";
}

// MARK: A small BinaryCIF writer

using Bytes = std::vector<std::uint8_t>;

// Writes the lowest width bytes of v with the highest byte first, the order MessagePack uses:
// put(out, 258, 4) appends 0, 0, 1, 2.
void put(Bytes& out, std::uint64_t v, int width) {
    for (int k = width - 1; k >= 0; --k) out.push_back(std::uint8_t(v >> (8 * k)));
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The length prefix counts bytes, not characters, and always takes four bytes, however short the
// text is.
Bytes str(std::string_view s) {
    Bytes p{0xDB};
    put(p, s.size(), 4);
    p.insert(p.end(), s.begin(), s.end());
    return p;
}
// The cast keeps the two's complement bits, so −1 is written as eight 0xFF bytes and INT64_MIN
// needs no special case.
Bytes integer(std::int64_t v) {
    Bytes p{0xD3};
    put(p, std::uint64_t(v), 8);
    return p;
}
Bytes bin(const Bytes& b) {
    Bytes p{0xC6};
    put(p, b.size(), 4);
    append(p, b);
    return p;
}
// The prefix is the number of items, not their size in bytes; each item must already be encoded.
Bytes array(const std::vector<Bytes>& items) {
    Bytes p{0xDD};
    put(p, items.size(), 4);
    for (const Bytes& i : items) append(p, i);
    return p;
}
// Entries are written in the order given, and repeated keys are not looked for.
Bytes map(const std::vector<std::pair<std::string, Bytes>>& entries) {
    Bytes p{0xDF};
    put(p, entries.size(), 4);
    for (const auto& [key, value] : entries) {
        append(p, str(key));
        append(p, value);
    }
    return p;
}

// Column data has the lowest byte first, the reverse of put: the 32-bit value 258 becomes 2, 1, 0,
// 0. On a big-endian machine the bytes are turned round.
template <typename T>
Bytes little(const std::vector<T>& values) {
    Bytes out;
    for (T v : values) {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        for (std::size_t k = 0; k < sizeof(T); ++k)
            out.push_back(std::endian::native == std::endian::little ? raw[k] : raw[sizeof(T) - 1 - k]);
    }
    return out;
}

// The type code must agree with the element width given to little: here 3 goes with 32-bit
// integers and 4 with single bytes.
Bytes byteArray(std::int64_t type) { return map({{"kind", str("ByteArray")}, {"type", integer(type)}}); }
// Encodings are listed in the order they were applied, so a reader undoes them from the last to
// the first.
Bytes encoded(const Bytes& data, const std::vector<Bytes>& encodings) {
    return map({{"encoding", array(encodings)}, {"data", bin(data)}});
}

// Text values, one string per row; an empty optional is written as unknown ('?') by the mask.
Bytes textColumn(std::string_view name, const std::vector<std::optional<std::string>>& values) {
    // The strings are run together and cut apart again by offsets, which has one entry more than
    // there are rows. The values "N" and "CA" give joined "NCA", offsets 0, 1, 3 and indices 0, 1.
    std::string joined;
    std::vector<std::int32_t> offsets{0}, indices;
    std::vector<std::uint8_t> mask;
    for (const auto& v : values) {
        // A missing value adds an empty string, so offsets and indices stay in step with the rows;
        // only the mask tells it from a real empty text.
        joined += v.value_or("");
        offsets.push_back(std::int32_t(joined.size()));
        indices.push_back(std::int32_t(indices.size()));
        mask.push_back(v ? 0 : 2);
    }
    const Bytes stringArray = map({{"kind", str("StringArray")},
                                   {"dataEncoding", array({byteArray(3)})},
                                   {"stringData", str(joined)},
                                   {"offsets", bin(little(offsets))},
                                   {"offsetEncoding", array({byteArray(3)})}});
    return map({{"name", str(name)},
                {"data", encoded(little(indices), {stringArray})},
                {"mask", encoded(little(mask), {byteArray(4)})}});
}

// Whole numbers as Delta over 32-bit steps, as encoders write sequence
// numbers, when every step fits; otherwise as text.
Bytes integerColumn(std::string_view name, const std::vector<std::int64_t>& values) {
    // The first value travels as the origin and its step is 0: 5, 6, 8 becomes origin 5 with steps
    // 0, 1, 2.
    std::vector<std::int32_t> steps;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k == 0) {
            steps.push_back(0);
            continue;
        }
        const std::int64_t a = values[k - 1], b = values[k];
        // The sign test must come first. Two numbers of the same sign can be subtracted without
        // overflow, but INT64_MIN − INT64_MAX cannot. It also sends a plain step from −1 to 0 to
        // the text form, so the case across zero is written as text.
        if ((a < 0) != (b < 0) || b - a < std::numeric_limits<std::int32_t>::min() ||
            b - a > std::numeric_limits<std::int32_t>::max()) {
            // One unsuitable step turns the whole column into text, and the steps gathered so far
            // are dropped.
            std::vector<std::optional<std::string>> texts;
            for (std::int64_t v : values) texts.push_back(numbers::integer(v));
            return textColumn(name, texts);
        }
        steps.push_back(std::int32_t(b - a));
    }
    // The origin is written in 64 bits, so a run beside INT64_MAX still has small steps. An empty
    // column takes origin 0, since front() needs a value.
    const Bytes delta = map(
        {{"kind", str("Delta")}, {"origin", integer(values.empty() ? 0 : values.front())}, {"srcType", integer(3)}});
    return map({{"name", str(name)}, {"data", encoded(little(steps), {delta, byteArray(3)})}});
}

// The same chain as mmcifText, as a BinaryCIF file.
Bytes binaryCIF(const Numbers& numbering) {
    const std::vector<Atom> atoms = helix(numbering.size());
    std::vector<std::optional<std::string>> group, id, element, name, comp, asym, entity, ins, x, y, z, occupancy, b,
        model;
    std::vector<std::int64_t> seq;
    for (const Atom& a : atoms) {
        const Number& number = numbering[a.residue];
        group.push_back("ATOM");
        // The size is taken before the push, so the ids run from 1 as in the mmCIF text.
        id.push_back(numbers::integer(std::int64_t(id.size()) + 1));
        element.push_back(a.element);
        name.push_back(a.name);
        comp.push_back("ALA");
        asym.push_back("A");
        entity.push_back("1");
        ins.push_back(number.ins.empty() ? std::nullopt : std::optional(number.ins));
        x.push_back(coordinate(a.at[0]));
        y.push_back(coordinate(a.at[1]));
        z.push_back(coordinate(a.at[2]));
        occupancy.push_back("1.00");
        b.push_back("20.00");
        model.push_back("1");
        seq.push_back(number.seq);
    }
    // The columns carry the same items as the mmCIF loop. Only the two sequence numbers go through
    // integerColumn; the rest are text, coordinates included.
    const std::vector<Bytes> columns{
        textColumn("group_PDB", group),
        textColumn("id", id),
        textColumn("type_symbol", element),
        textColumn("label_atom_id", name),
        textColumn("label_comp_id", comp),
        textColumn("label_asym_id", asym),
        textColumn("label_entity_id", entity),
        integerColumn("label_seq_id", seq),
        textColumn("pdbx_PDB_ins_code", ins),
        textColumn("Cartn_x", x),
        textColumn("Cartn_y", y),
        textColumn("Cartn_z", z),
        textColumn("occupancy", occupancy),
        textColumn("B_iso_or_equiv", b),
        integerColumn("auth_seq_id", seq),
        textColumn("auth_asym_id", asym),
        textColumn("pdbx_PDB_model_num", model),
    };
    // Every column must have rowCount entries, which holds because the loop above pushes one value
    // per atom to each list.
    const Bytes category = map(
        {{"name", str("_atom_site")}, {"rowCount", integer(std::int64_t(atoms.size()))}, {"columns", array(columns)}});
    const Bytes block = map({{"header", str("LIMITS")}, {"categories", array({category})}});
    return map({{"version", str("0.3.0")}, {"encoder", str("tests")}, {"dataBlocks", array({block})}});
}

// MARK: Reading and asking

enum class Format { mmCIF, binaryCIF };

const char* formatName(Format f) { return f == Format::mmCIF ? "mmCIF" : "BinaryCIF"; }

// Writes the chain in the chosen format and reads it straight back from memory. The bytes have a
// name of their own because the view handed to the reader does not keep them alive.
Structure read(const Numbers& numbering, Format format) {
    if (format == Format::mmCIF) return MMCIFReader::read(std::string_view(mmcifText(numbering)), "LIMITS");
    const Bytes bytes = binaryCIF(numbering);
    return BinaryCIFReader().read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                  "LIMITS");
}

// The residue rows that hold a selected atom, ascending.
Rows rowsOf(const Structure& s, const Selection& selection) {
    // The set merges the four atoms of a residue into one row and sorts the rows, so results can
    // be compared with plain lists.
    std::set<std::int64_t> rows;
    for (std::int64_t atom : selection.atomIndices())
        if (std::size_t(atom) < s.atoms.residueIndex.size()) rows.insert(s.atoms.residueIndex[std::size_t(atom)]);
    return {rows.begin(), rows.end()};
}

// Rows stay in the order the analysis gave them, unsorted, so comparisons check that order too.
Rows ramachandranRows(const std::vector<RamachandranPoint>& points) {
    Rows rows;
    for (const RamachandranPoint& p : points) rows.push_back(p.residueIndex);
    return rows;
}

// The line must parse to a command with an object, since the result is dereferenced unchecked.
Selection resolveLine(const SelectionEngine& engine, const std::string& line) {
    return engine.resolve(*Canon::parse(line).object);
}

// One numbering with its expected answers. The twin must have as many residues as the numbering,
// or the comparisons between the two mean nothing.
struct Case {
    std::string name;
    Numbers numbering;
    Numbers twin;
    Rows ramachandran;  // rows with a φ/ψ point: numbered neighbours on both sides
    // In these texts the first hyphen after a number separates the ends of a range and a second
    // one is a minus sign: "-2-2" runs from −2 to 2.
    std::string ranges; // residueRanges of the whole chain
    // Rows, not numbers: the row with the lowest and the one with the highest number. When
    // insertion codes repeat that number, the first such row is expected.
    std::int64_t nTerminus, cTerminus;
};

const std::string topText = "9223372036854775807";
const std::string bottomText = "-9223372036854775808";

// Tests pick cases 0 to 3 by position, so a new case belongs at the end.
const std::vector<Case>& cases() {
    // In the third case, rows 0–2 end at INT64_MAX and rows 3–5 start at INT64_MIN. Only rows 1
    // and 4 have numbered neighbours on both sides. The ranges go by number, so the later rows
    // come first in the text, and the N terminus is row 3 while the C terminus is row 2.
    static const std::vector<Case> all = {
        {"up to INT64_MAX",
         {{top - 4, ""}, {top - 3, ""}, {top - 2, ""}, {top - 1, ""}, {top, ""}},
         {{6, ""}, {7, ""}, {8, ""}, {9, ""}, {10, ""}},
         {1, 2, 3},
         "A/9223372036854775803-" + topText,
         0,
         4},
        {"up from INT64_MIN",
         {{bottom, ""}, {bottom + 1, ""}, {bottom + 2, ""}, {bottom + 3, ""}, {bottom + 4, ""}},
         {{-10, ""}, {-9, ""}, {-8, ""}, {-7, ""}, {-6, ""}},
         {1, 2, 3},
         "A/" + bottomText + "--9223372036854775804",
         0,
         4},
        // INT64_MAX has no successor: INT64_MIN after it is a gap, not a wrap.
        {"INT64_MAX then INT64_MIN",
         {{top - 2, ""}, {top - 1, ""}, {top, ""}, {bottom, ""}, {bottom + 1, ""}, {bottom + 2, ""}},
         {{8, ""}, {9, ""}, {10, ""}, {-10, ""}, {-9, ""}, {-8, ""}},
         {1, 4},
         "A/" + bottomText + "--9223372036854775806, A/9223372036854775805-" + topText,
         3,
         2},
        // Insertion codes repeat INT64_MAX; a repeat breaks a run, and nothing follows the last number.
        {"INT64_MAX with insertion codes",
         {{top - 2, ""}, {top - 1, ""}, {top, ""}, {top, "A"}, {top, "B"}},
         {{8, ""}, {9, ""}, {10, ""}, {10, "A"}, {10, "B"}},
         {1},
         "A/9223372036854775805-" + topText + ", A/" + topText + ", A/" + topText,
         0,
         2},
        {"INT64_MIN with insertion codes",
         {{bottom, ""}, {bottom, "A"}, {bottom + 1, ""}, {bottom + 2, ""}},
         {{-10, ""}, {-10, "A"}, {-9, ""}, {-8, ""}},
         {2},
         "A/" + bottomText + ", A/" + bottomText + "--9223372036854775806",
         0,
         3},
        // Counting down never reads as consecutive.
        {"down to INT64_MIN",
         {{bottom + 2, ""}, {bottom + 1, ""}, {bottom, ""}, {top, ""}},
         {{-8, ""}, {-9, ""}, {-10, ""}, {10, ""}},
         {},
         "A/" + bottomText + "--9223372036854775806, A/" + topText,
         2,
         3},
        {"ordinary numbers across zero",
         {{-2, ""}, {-1, ""}, {0, ""}, {1, ""}, {2, ""}},
         {{-2, ""}, {-1, ""}, {0, ""}, {1, ""}, {2, ""}},
         {1, 2, 3},
         "A/-2-2",
         0,
         4},
    };
    return all;
}

} // namespace

TEST(ResidueNumberLimits, NeighbourArithmetic) {
    struct Row {
        std::int64_t a, b;
        bool consecutive;
        std::uint64_t separation;
    };
    // Being consecutive has a direction: 0, 1 qualifies and 1, 0 does not. Separation has none and
    // needs an unsigned result: from INT64_MIN to 1 is 2^63 + 1, which is top + 2, and the full
    // range is 2^64 − 1.
    const std::vector<Row> rows = {
        {0, 1, true, 1},
        {1, 0, false, 1},
        {5, 5, false, 0},
        {-1, 0, true, 1},
        {top - 1, top, true, 1},
        {top, top, false, 0},
        {top, bottom, false, std::numeric_limits<std::uint64_t>::max()},
        {bottom, top, false, std::numeric_limits<std::uint64_t>::max()},
        {bottom, bottom + 1, true, 1},
        {bottom + 1, bottom, false, 1},
        {-1, top, false, std::uint64_t(top) + 1},
        {bottom, 1, false, std::uint64_t(top) + 2},
        {bottom, 0, false, std::uint64_t(top) + 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(numbers::consecutive(r.a, r.b), r.consecutive) << r.a << ", " << r.b;
        EXPECT_EQ(numbers::separation(r.a, r.b), r.separation) << r.a << ", " << r.b;
        // Swapping the arguments must not change the distance.
        EXPECT_EQ(numbers::separation(r.b, r.a), r.separation) << r.b << ", " << r.a;
    }
}

TEST(ResidueNumberLimits, ReadersKeepTheNumbers) {
    for (const Case& c : cases())
        for (Format format : {Format::mmCIF, Format::binaryCIF}) {
            // Names the case and format in any failure message, which the shared loop would
            // otherwise hide.
            SCOPED_TRACE(c.name + std::string(", ") + formatName(format));
            const Structure s = read(c.numbering, format);
            // Residues with one number but different insertion codes must stay apart for this
            // count to hold. ASSERT ends the test on a mismatch, before the loop indexes residues
            // that may not exist.
            ASSERT_EQ(s.residueCount(), std::int64_t(c.numbering.size()));
            for (std::size_t k = 0; k < c.numbering.size(); ++k) {
                const Residue& r = s.residues[k];
                EXPECT_EQ(r.authSeqID, c.numbering[k].seq) << k;
                EXPECT_EQ(r.labelSeqID, c.numbering[k].seq) << k;
                EXPECT_EQ(r.insCode.value_or(""), c.numbering[k].ins) << k;
                // The phrase leaves out the insertion code, so the three residues numbered
                // INT64_MAX in one case all read alike.
                EXPECT_EQ(ResiduePhrase::of(std::int64_t(k), s),
                          "residue " + numbers::integer(c.numbering[k].seq) + " of chain A");
            }
        }
}

TEST(ResidueNumberLimits, Ramachandran) {
    for (const Case& c : cases())
        for (Format format : {Format::mmCIF, Format::binaryCIF}) {
            SCOPED_TRACE(c.name + std::string(", ") + formatName(format));
            const std::vector<RamachandranPoint> points = Ramachandran::analyse(read(c.numbering, format));
            // This also covers the case that counts down, where no points are expected and the
            // loop below has nothing to check.
            EXPECT_EQ(ramachandranRows(points), c.ramachandran);
            for (const RamachandranPoint& p : points) {
                EXPECT_EQ(p.region, RamachandranRegion::favoured) << p.residueIndex;
                EXPECT_EQ(p.category, ResidueCategory::general) << p.residueIndex;
                // The tolerance of one degree leaves room for coordinates rounded to three
                // decimals.
                EXPECT_NEAR(p.phi, -60, 1) << p.residueIndex;
                EXPECT_NEAR(p.psi, -45, 1) << p.residueIndex;
            }
            // Compared without tolerance, since both files hold the same coordinate text.
            EXPECT_EQ(points, Ramachandran::analyse(read(c.twin, format)));
        }
}

TEST(ResidueNumberLimits, ResidueRangesAndTheirReplay) {
    for (const Case& c : cases())
        for (Format format : {Format::mmCIF, Format::binaryCIF}) {
            SCOPED_TRACE(c.name + std::string(", ") + formatName(format));
            const Structure s = read(c.numbering, format);
            const Selection all = Selection::all(s.atomCount());
            // The record is text alone, so replaying it has to find the same residues again from
            // their numbers.
            const std::string record = SelectionEngine::residueRanges(all, s);
            EXPECT_EQ(record, c.ranges);
            const SelectionEngine engine(s);
            const SelectionEngine::FrozenRanges replayed = engine.fromFrozenRanges(record);
            EXPECT_EQ(rowsOf(s, replayed.selection), rowsOf(s, all));
            // Stricter than comparing rows: a residue with only some of its atoms selected would
            // pass the check above but not this one.
            EXPECT_TRUE(replayed.selection == all);
            EXPECT_TRUE(replayed.missing.empty()) << ::testing::PrintToString(replayed.missing);
        }
}

TEST(ResidueNumberLimits, NeighbourExclusionsInHydrogenBondsAndClashes) {
    for (const Case& c : cases())
        for (Format format : {Format::mmCIF, Format::binaryCIF}) {
            SCOPED_TRACE(c.name + std::string(", ") + formatName(format));
            const Structure s = read(c.numbering, format), twin = read(c.twin, format);
            const Selection all = Selection::all(s.atomCount());
            const MeasureResult bonds = Measure::hydrogenBonds(s, all, all, "");
            // Pairs hold atom positions, which are the same in the chain and its twin, so the
            // lists can be compared directly.
            EXPECT_EQ(bonds.pairs, Measure::hydrogenBonds(twin, all, all, "").pairs);
            const MeasureResult clashes = Measure::clashes(s, all, all, Measure::clashOverlap, "");
            EXPECT_EQ(clashes.pairs, Measure::clashes(twin, all, all, Measure::clashOverlap, "").pairs);
        }
    // A run of five numbered 1 apart bonds residue i's N to i−4's O and has no clash.
    const Structure topRun = read(cases()[0].numbering, Format::mmCIF);
    const Selection all = Selection::all(topRun.atomCount());
    const MeasureResult bonds = Measure::hydrogenBonds(topRun, all, all, "");
    // With five residues only row 4 has a partner four places back, row 0, so there is one bond.
    // ASSERT guards the use of pairs[0] below.
    ASSERT_EQ(bonds.count(), 1);
    EXPECT_EQ(topRun.atomName(bonds.pairs[0].a), "N");
    EXPECT_EQ(topRun.atoms.residueIndex[std::size_t(bonds.pairs[0].a)], 4);
    EXPECT_EQ(topRun.atomName(bonds.pairs[0].b), "O");
    EXPECT_EQ(topRun.atoms.residueIndex[std::size_t(bonds.pairs[0].b)], 0);
    EXPECT_EQ(Measure::clashes(topRun, all, all, Measure::clashOverlap, "").count(), 0);
    // INT64_MAX then INT64_MIN are not neighbours in sequence, so the peptide
    // bond between them counts as a clash, as it does between 10 and −10.
    const Structure wrap = read(cases()[2].numbering, Format::mmCIF);
    const MeasureResult across = Measure::clashes(wrap, Selection::all(wrap.atomCount()),
                                                  Selection::all(wrap.atomCount()), Measure::clashOverlap, "");
    // Without at least one clash the loop below would pass without checking anything.
    ASSERT_GE(across.count(), 1);
    // A set ignores which atom of the pair comes first. Rows 2 and 3 hold INT64_MAX and INT64_MIN,
    // and no other rows may clash.
    for (const MeasuredPair& p : across.pairs)
        EXPECT_EQ((std::set<std::int64_t>{wrap.atoms.residueIndex[std::size_t(p.a)],
                                          wrap.atoms.residueIndex[std::size_t(p.b)]}),
                  (std::set<std::int64_t>{2, 3}));
}

TEST(ResidueNumberLimits, Termini) {
    for (const Case& c : cases())
        for (Format format : {Format::mmCIF, Format::binaryCIF}) {
            SCOPED_TRACE(c.name + std::string(", ") + formatName(format));
            const SelectionEngine engine(read(c.numbering, format));
            // The braces matter: Rows{3} is a list holding row 3, while Rows(3) would be three
            // zeros.
            EXPECT_EQ(rowsOf(engine.structure(), resolveLine(engine, "select the n terminus")), Rows{c.nTerminus});
            EXPECT_EQ(rowsOf(engine.structure(), resolveLine(engine, "select the c terminus")), Rows{c.cTerminus});
        }
}

TEST(ResidueNumberLimits, ResidueRangeSelection) {
    struct Line {
        std::size_t caseIndex;
        std::string line;
        Rows rows;
    };
    // The lines cover the three ways to write a range, bounds given in reverse, and negative
    // bounds. A single number takes in all its insertion codes, so INT64_MAX in case 3 selects
    // rows 2, 3 and 4. From 0 upwards in case 2 leaves out the negative rows.
    const std::vector<Line> lines = {
        {0, "select residues 9223372036854775806 to " + topText, {3, 4}},
        {0, "select residues 9223372036854775806-" + topText, {3, 4}},
        {0, "select residues 9223372036854775806 through " + topText, {3, 4}},
        {0, "select residues " + topText + " to 9223372036854775806", {3, 4}},
        {0, "select residue " + topText, {4}},
        {0, "select residues 9223372036854775803 to " + topText, {0, 1, 2, 3, 4}},
        {1, "select residues " + bottomText + " to -9223372036854775807", {0, 1}},
        {1, "select residue " + bottomText, {0}},
        {2, "select residues " + bottomText + " to " + topText, {0, 1, 2, 3, 4, 5}},
        {2, "select residues 0 to " + topText, {0, 1, 2}},
        {3, "select residue " + topText, {2, 3, 4}},
    };
    for (const Line& l : lines)
        for (Format format : {Format::mmCIF, Format::binaryCIF}) {
            SCOPED_TRACE(l.line + std::string(", ") + formatName(format));
            const SelectionEngine engine(read(cases()[l.caseIndex].numbering, format));
            const Selection picked = resolveLine(engine, l.line);
            EXPECT_EQ(rowsOf(engine.structure(), picked), l.rows);
            // The tally counts residues by itself, so it checks that those sharing a number are
            // not merged.
            const Tally tally = Tally::tally(engine.structure(), picked, Tally::Unit::residues);
            EXPECT_EQ(tally.residues, std::int64_t(l.rows.size()));
            // Each residue was written with four atoms, N, CA, C and O, and a range takes them
            // whole.
            EXPECT_EQ(tally.atoms, 4 * std::int64_t(l.rows.size()));
            // The record of what was picked replays to the same atoms.
            const std::string record = SelectionEngine::residueRanges(picked, engine.structure());
            // Unlike the replay of the whole chain, this one starts from part of it, so a record
            // that reached too far would show.
            EXPECT_TRUE(engine.fromFrozenRanges(record).selection == picked) << record;
        }
}
