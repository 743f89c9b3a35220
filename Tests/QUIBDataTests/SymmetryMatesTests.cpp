#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/SymmetryMates.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Geometry/Symop.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Loose carbon atoms with a cell and a space group; the first atoms each start
// a chain with the label ids given.
Structure crystal(const std::vector<std::array<float, 3>>& atoms, const UnitCell& cell, const std::string& group,
                  const std::vector<std::string>& labelIDs = {"A"}) {
    StructureBuilder b("XTAL");
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (i < labelIDs.size()) b.chain("A", "1", labelIDs[i]);
        b.residue("UNK", std::int64_t(i + 1)).atom("C", "C", atoms[i][0], atoms[i][1], atoms[i][2]);
    }
    Structure s = b.build();
    s.cell = cell;
    s.spaceGroupName = group;
    return s;
}

std::vector<std::string> provenances(const std::vector<AssemblyInstance>& mates) {
    std::vector<std::string> out;
    for (const AssemblyInstance& m : mates) out.push_back(m.provenance);
    return out;
}

// One image of one atom: its serial, then the operator as whole numbers, its
// translation in twelfths with the lattice shift included.
using ImageKey = std::pair<std::int32_t, std::array<long long, 12>>;

std::array<long long, 12> wholeOperator(const Symop& op, const std::array<long long, 3>& shift) {
    std::array<long long, 12> w{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) w[3 * i + j] = std::llround(op.rows[i][j]);
        w[9 + i] = op.translation[i].twelfths() + 12 * shift[i];
    }
    return w;
}

// "rotation / translation in twelfths", for failure messages.
std::string spelled(const std::array<long long, 12>& op) {
    std::string out;
    for (std::size_t i = 0; i < 12; ++i) out += (i == 9 ? " / " : i ? " " : "") + std::to_string(op[i]);
    return out;
}

// The stored neighbours gemmi finds, with the distance of each image.
std::map<ImageKey, double> gemmiImages(const std::string& name) {
    std::ifstream in(fixtures / "mates" / (name + ".txt"));
    EXPECT_TRUE(in) << name;
    std::map<ImageKey, double> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ImageKey key;
        double distance = 0;
        fields >> key.first;
        for (long long& v : key.second) fields >> v;
        fields >> distance;
        out[key] = distance;
    }
    return out;
}

// Every atom image of every mate that comes within `r` of a deposited atom.
std::set<ImageKey> mateImages(const Structure& s, const std::vector<AssemblyInstance>& mates, float r) {
    const std::vector<Symop> ops = Symop::operators(*s.spaceGroupName);
    const std::size_t n = std::size_t(s.atomCount());
    std::vector<std::int64_t> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = std::int64_t(i);
    const NeighbourGrid grid({s.atoms.x.data(), n}, {s.atoms.y.data(), n}, {s.atoms.z.data(), n}, all, r);
    std::set<ImageKey> out;
    for (std::size_t m = 1; m < mates.size(); ++m) {
        int k = 0;
        std::array<long long, 3> shift{};
        const std::string& p = mates[m].provenance;
        if (std::sscanf(p.c_str(), "symop %d + lattice (%lld,%lld,%lld)", &k, &shift[0], &shift[1], &shift[2]) < 1) {
            ADD_FAILURE() << p;
            continue;
        }
        const auto op = wholeOperator(ops.at(std::size_t(k - 1)), shift);
        for (std::size_t j = 0; j < n; ++j) {
            const auto q = mates[m].transform.apply(s.atoms.x[j], s.atoms.y[j], s.atoms.z[j]);
            if (!grid.neighbours(q[0], q[1], q[2], r).empty()) out.insert({s.atoms.serial[j], op});
        }
    }
    return out;
}

} // namespace

// The copies found within 5 Å hold exactly the atom images that gemmi's
// neighbour search with the cell finds on the same files; a pair within a
// thousandth of an ångström of the limit may fall either way.
TEST(SymmetryMates, SameNeighbourImagesAsGemmi) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"1aki", "mmcif/1aki.cif"}, {"1aki", "bcif/1aki.bcif"}, {"1cbs", "mmcif/1cbs.cif"}, {"1pfe", "mmcif/1pfe.cif"},
        {"1ubq", "mmcif/1ubq.cif"}, {"2vqc", "mmcif/2vqc.cif"}, {"3pqr", "mmcif/3pqr.cif"}, {"5i55", "mmcif/5i55.cif"},
    };
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(file);
        const Structure s = StructureFile::read(fixtures / file);
        const std::vector<AssemblyInstance> mates = SymmetryExpander::mates(s, 5, 1);
        ASSERT_GT(mates.size(), 1u);
        EXPECT_EQ(mates[0], (AssemblyInstance{Transform::identity, {}, "identity"}));
        const std::map<ImageKey, double> theirs = gemmiImages(name);
        const std::set<ImageKey> ours = mateImages(s, mates, 5);
        std::size_t missing = 0, extra = 0;
        std::set<std::array<long long, 12>> theirCopies, ourCopies;
        for (const auto& [key, distance] : theirs) {
            if (distance > 4.999) continue;
            theirCopies.insert(key.second);
            if (!ours.count(key) && missing++ < 3)
                ADD_FAILURE() << "gemmi's image of " << key.first << " by " << spelled(key.second) << " is missing";
        }
        for (const ImageKey& key : ours) {
            ourCopies.insert(key.second);
            if (!theirs.count(key) && extra++ < 3)
                ADD_FAILURE() << "image of " << key.first << " by " << spelled(key.second) << " is not gemmi's";
        }
        EXPECT_EQ(missing, 0u);
        EXPECT_EQ(extra, 0u);
        EXPECT_EQ(ourCopies.size(), mates.size() - 1) << "every copy brings an atom within 5 Å";
        EXPECT_EQ(ourCopies, theirCopies);
    }
}

TEST(SymmetryMates, NothingWithoutACrystal) {
    const Structure placed = crystal({{1, 1, 1}, {2, 2, 2}}, {6, 6, 6, 90, 90, 90}, "P 1");
    Structure noCell = placed, noGroup = placed, noAtoms = StructureBuilder().build();
    noCell.cell.reset();
    noGroup.spaceGroupName.reset();
    noAtoms.cell = placed.cell;
    noAtoms.spaceGroupName = placed.spaceGroupName;
    Structure flat = placed, noVolume = placed, noEdge = placed;
    flat.cell = UnitCell{6, 6, 6, 90, 90, 180};
    noVolume.cell = UnitCell{6, 6, 6, 10, 10, 90};
    noEdge.cell = UnitCell{6, 0, 6, 90, 90, 90};
    for (const Structure* s : {&noCell, &noGroup, &noAtoms, &flat, &noVolume, &noEdge}) {
        EXPECT_TRUE(SymmetryExpander::mates(*s, 5, 1).empty());
        EXPECT_FALSE(SymmetryExpander::frozenRecord(*s, 5));
    }
    Structure unknown = placed;
    unknown.spaceGroupName = "Q 1";
    try {
        SymmetryExpander::mates(unknown, 5, 1);
        ADD_FAILURE() << "no error";
    } catch (const SymopError& e) {
        EXPECT_EQ(e, SymopError::unknownSpaceGroup("Q 1"));
    }
    EXPECT_FALSE(SymmetryExpander::frozenRecord(unknown, 5));
    // A distance that reaches nothing, or none at all, leaves the identity alone.
    for (double within : {0.0, -1.0, notANumber}) EXPECT_EQ(SymmetryExpander::mates(placed, within, 1).size(), 1u);
}

TEST(SymmetryMates, LatticeCopiesInP1AreNamedByTheirShift) {
    // Three atoms along a body diagonal of a 6 Å cube, in chains labelled B, A
    // and B: the six face neighbours come within 7 Å, nothing else.
    const Structure s =
        crystal({{1, 1, 1}, {2, 2, 2}, {1.5f, 1.5f, 1.5f}}, {6, 6, 6, 90, 90, 90}, "P 1", {"B", "A", "B"});
    const std::vector<AssemblyInstance> mates = SymmetryExpander::mates(s, 7, 1);
    EXPECT_EQ(provenances(mates),
              (std::vector<std::string>{"identity", "symop 1 + lattice (-1,0,0)", "symop 1 + lattice (0,-1,0)",
                                        "symop 1 + lattice (0,0,-1)", "symop 1 + lattice (0,0,1)",
                                        "symop 1 + lattice (0,1,0)", "symop 1 + lattice (1,0,0)"}));
    EXPECT_EQ(mates[0].asymIDs, std::vector<std::string>{});
    EXPECT_EQ(mates[1].asymIDs, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(mates[6].transform.translation, (std::array<float, 3>{6, 0, 0}));
    EXPECT_EQ(SymmetryExpander::frozenRecord(s, 7),
              "6 mates \u00B7 symops 1 \u00B7 translations (-1,0,0),(0,-1,0),(0,0,-1),(0,0,1),(0,1,0),(1,0,0)");
    EXPECT_EQ(SymmetryExpander::mates(s, 7, 0).size(), 1u); // no range, no lattice copies
    // Within 9 Å the twelve edge neighbours come too, and the two corners along the diagonal.
    EXPECT_EQ(SymmetryExpander::mates(s, 9, 1).size(), 1u + 6u + 12u + 2u);
}

TEST(SymmetryMates, ACopyOntoTheDepositedAtomsIsNoMate) {
    // Pairs related by the two-fold axis along b; the first atom is moved by `offset` Å.
    struct Case {
        float offset;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {0, {"identity"}},
        {0.05f, {"identity"}},           // still within 0.1 Å: the same atoms
        {0.3f, {"identity", "symop 2"}}, // one sampled image lands nowhere: a mate
    };
    for (const Case& c : cases) {
        std::vector<std::array<float, 3>> atoms;
        for (float k = 0; k < 13; ++k) {
            atoms.push_back({1 + k * 0.1f, k * 0.2f, 2});
            atoms.push_back({-(1 + k * 0.1f), k * 0.2f, -2});
        }
        atoms.front()[0] += c.offset;
        const Structure s = crystal(atoms, {40, 40, 40, 90, 90, 90}, "P 1 2 1");
        EXPECT_EQ(provenances(SymmetryExpander::mates(s, 5, 1)), c.expected) << c.offset;
    }
}

TEST(SymmetryMates, WholeCellsAwayFromTheOriginLoseNoNeighbours) {
    // A strand beside the screw axis at x = a/4, y = 0, whose copies up and down
    // the axis touch it; then the same deposited eleven cells out along a and
    // seven back along c.
    const UnitCell cell{30, 34, 38, 90, 90, 90};
    std::vector<std::array<float, 3>> near;
    for (float z = 0; z <= 18; z += 2) near.push_back({int(z) % 4 ? 9.f : 6.f, int(z) % 4 ? -1.f : 1.f, z});
    std::vector<std::array<float, 3>> far = near;
    for (auto& p : far) p[0] += 11 * 30, p[2] -= 7 * 38;
    const auto a = SymmetryExpander::mates(crystal(near, cell, "P 21 21 21"), 5, 1);
    const auto b = SymmetryExpander::mates(crystal(far, cell, "P 21 21 21"), 5, 1);
    ASSERT_GT(a.size(), 1u);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 1; i < a.size(); ++i) EXPECT_EQ(a[i].provenance.substr(0, 7), b[i].provenance.substr(0, 7));
}

TEST(SymmetryMates, ProvenanceSpelledWithItsOperator) {
    const Structure p21 = crystal({{0, 0, 0}}, {30, 30, 30, 90, 100, 90}, "P 1 21 1");
    Structure noGroup = p21, unknown = p21;
    noGroup.spaceGroupName.reset();
    unknown.spaceGroupName = "Q 1";
    struct Case {
        const Structure* s;
        std::string text, spelled;
    };
    const std::vector<Case> cases = {
        {&p21, "symop 2 + lattice (1,0,0)", "symop 2 (-x,y+1/2,-z) + lattice (1,0,0)"},
        {&p21, "symop 2", "symop 2 (-x,y+1/2,-z)"},
        {&p21, "symop 1 + lattice (0,0,-1)", "symop 1 (x,y,z) + lattice (0,0,-1)"},
        {&p21, "identity", "identity"},
        {&p21, "symop two", "symop two"},
        {&p21, "symop 0", "symop 0"},
        {&p21, "symop 3", "symop 3"},
        {&p21, "symop 99", "symop 99"},
        {&noGroup, "symop 2", "symop 2"},
        {&unknown, "symop 2", "symop 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(SymmetryExpander::spelled(c.text, *c.s), c.spelled) << c.text;
}

TEST(SymmetryMates, FrozenRecordCountsAndSortsOperatorsAsText) {
    // One atom beside a two-fold axis: a single mate.
    EXPECT_EQ(SymmetryExpander::frozenRecord(crystal({{1, 0, 1}}, {50, 50, 50, 90, 90, 90}, "P 1 2 1"), 5),
              "1 mate \u00B7 symops 2 \u00B7 translations (0,0,0)");
    // One atom near the origin of P 4/m m m: all fifteen other operators place it close by.
    EXPECT_EQ(SymmetryExpander::frozenRecord(crystal({{0.5f, 0.7f, 0.9f}}, {50, 50, 50, 90, 90, 90}, "P 4/m m m"), 5),
              "15 mates \u00B7 symops 10,11,12,13,14,15,16,2,3,4,5,6,7,8,9 \u00B7 translations (0,0,0)");
    EXPECT_FALSE(SymmetryExpander::frozenRecord(crystal({{5, 5, 5}}, {50, 50, 50, 90, 90, 90}, "P 1"), 5));
}

// Crystal contacts come from the real mates: every atom touched lies within
// 5 Å of an image gemmi finds.
TEST(SymmetryMates, CrystalContactsOfTheSelectionEngine) {
    const Structure s = StructureFile::read(fixtures / "mmcif/1ubq.cif");
    const SelectionEngine engine(s);
    const SelectionEngine::NeighbourContacts contacts = engine.neighbourContacts();
    EXPECT_FALSE(contacts.crystal.isEmpty());
    EXPECT_FALSE(contacts.crystalMates.empty());
    std::set<std::int32_t> nearAMate;
    for (const auto& [key, distance] : gemmiImages("1ubq")) nearAMate.insert(key.first);
    for (std::int64_t atom : contacts.crystal.atomIndices())
        EXPECT_TRUE(nearAMate.count(s.atoms.serial[std::size_t(atom)])) << s.atoms.serial[std::size_t(atom)];
}
