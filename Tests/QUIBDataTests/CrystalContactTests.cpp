#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "QUIBData/Analysis/SymmetryMates.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Geometry/Symop.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"

// Crystal contacts and biological interfaces of deposited crystals, against a
// plain search written out here: the copies are the images gemmi lists within
// 5 Å of the deposited atoms (Tests/fixtures/mates), placed with the cell's
// own orthogonal frame; every pair of atoms is compared with the sum of their
// van der Waals radii and 0.5 Å; and a copy is biological when its operator is
// one of the default assembly's, spelled as the file spells it.

using namespace quib;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;
constexpr double tolerance = 0.5;
constexpr double slack = 1e-3; // Å: a pair this close to its reach may fall either way in single precision

// A fractional operator with its lattice shift: rotation rows as whole numbers, then the translation in twelfths.
using Operator = std::array<long long, 12>;

// "-x+1,y+1/2,-z+1", whole cells kept.
Operator readTriplet(std::string_view text) {
    Operator op{};
    std::size_t row = 0;
    long long sign = 1;
    const auto number = [&](std::size_t& i) {
        long long n = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = 10 * n + (text[i] - '0');
        return n;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            const long long num = number(i);
            long long den = 1;
            if (i < text.size() && text[i] == '/') den = number(++i);
            op[9 + row] += sign * 12 * num / den;
            sign = 1;
            continue;
        }
        if (c == ',') ++row;
        if (c >= 'x' && c <= 'z') op[3 * row + std::size_t(c - 'x')] += sign;
        sign = c == '-' ? -1 : 1;
        ++i;
    }
    return op;
}

// The distinct copies among the stored images, each with an atom within 5 Å.
std::set<Operator> gemmiCopies(const std::string& name) {
    std::ifstream in(fixtures / "mates" / (name + ".txt"));
    EXPECT_TRUE(in) << name;
    std::set<Operator> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        long long serial = 0;
        Operator op{};
        double distance = 0;
        fields >> serial;
        for (long long& v : op) fields >> v;
        fields >> distance;
        if (distance <= 5) out.insert(op);
    }
    return out;
}

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
    return out;
}

// a along x, b in the x-y plane: the frame the archive's coordinates are in.
struct Frame {
    Matrix toCartesian{}, toFractional{};

    explicit Frame(const UnitCell& cell) {
        const double rad = std::numbers::pi / 180;
        const double ca = std::cos(cell.alpha * rad), cb = std::cos(cell.beta * rad);
        const double cg = std::cos(cell.gamma * rad), sg = std::sin(cell.gamma * rad);
        const double cy = (ca - cb * cg) / sg, cz = std::sqrt(1 - cb * cb - cy * cy);
        toCartesian = {{{cell.a, cell.b * cg, cell.c * cb}, {0, cell.b * sg, cell.c * cy}, {0, 0, cell.c * cz}}};
        // The inverse of an upper-triangular matrix, by back substitution.
        const Matrix& m = toCartesian;
        Matrix& f = toFractional;
        f[0][0] = 1 / m[0][0];
        f[1][1] = 1 / m[1][1];
        f[2][2] = 1 / m[2][2];
        f[0][1] = -m[0][1] * f[1][1] / m[0][0];
        f[1][2] = -m[1][2] * f[2][2] / m[1][1];
        f[0][2] = -(m[0][1] * f[1][2] + m[0][2] * f[2][2]) / m[0][0];
    }

    // The operator moving Cartesian points: rotation, then translation in Å.
    std::pair<Matrix, std::array<double, 3>> placed(const Operator& op) const {
        Matrix rows{};
        std::array<double, 3> shift{};
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) rows[i][j] = double(op[3 * i + j]);
            for (std::size_t j = 0; j < 3; ++j) shift[i] += toCartesian[i][j] * double(op[9 + j]) / 12;
        }
        return {product(product(toCartesian, rows), toFractional), shift};
    }
};

// "symop 3 + lattice (1,0,-1)", numbered in the space-group table's order.
std::pair<std::size_t, std::string> provenance(const Structure& s, const Operator& op) {
    const std::vector<Symop> table = Symop::operators(*s.spaceGroupName);
    for (std::size_t k = 0; k < table.size(); ++k) {
        std::array<long long, 3> cells{};
        bool same = true;
        for (std::size_t i = 0; i < 3 && same; ++i) {
            for (std::size_t j = 0; j < 3; ++j) same = same && std::llround(table[k].rows[i][j]) == op[3 * i + j];
            const long long rest = op[9 + i] - table[k].translation[i].twelfths();
            same = same && rest % 12 == 0;
            cells[i] = rest / 12;
        }
        if (!same) continue;
        std::string out = "symop " + std::to_string(k + 1);
        if (cells != std::array<long long, 3>{0, 0, 0})
            out += " + lattice (" + std::to_string(cells[0]) + "," + std::to_string(cells[1]) + "," +
                   std::to_string(cells[2]) + ")";
        return {k, out};
    }
    ADD_FAILURE() << "no operator of " << *s.spaceGroupName << " matches a stored copy";
    return {table.size(), "?"};
}

// The atoms in contact with the copies of one kind: those surely within reach,
// those within reach give or take the slack, and the copies that reach one.
struct Side {
    std::set<std::int64_t> sure, maybe;
    std::vector<std::string> mates;
};

struct Plain {
    Side crystal, biological;
};

Plain plainContacts(const Structure& s, const std::set<Operator>& copies, const std::set<Operator>& assembly) {
    const Frame frame(*s.cell);
    std::vector<std::int64_t> taking;
    for (std::int64_t i = 0; i < s.atomCount(); ++i)
        if (s.atoms.elementZ[std::size_t(i)] != 1 && s.residue(i).compID != "HOH") taking.push_back(i);

    // Copies in the order the engine lists its mates: table operator, then shift.
    std::vector<std::pair<std::pair<std::size_t, std::string>, Operator>> ordered;
    for (const Operator& op : copies) ordered.push_back({provenance(s, op), op});
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return std::tuple(a.first.first, a.second[9], a.second[10], a.second[11]) <
               std::tuple(b.first.first, b.second[9], b.second[10], b.second[11]);
    });

    // A placed atom outside the deposited box widened by the longest reach touches nothing.
    const double longest = 2 * Element::widestRadius() + tolerance + slack;
    std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (std::int64_t k : taking)
        for (std::size_t a = 0; a < 3; ++a) {
            const double v = (a == 0 ? s.atoms.x : a == 1 ? s.atoms.y : s.atoms.z)[std::size_t(k)];
            lo[a] = std::min(lo[a], v - longest);
            hi[a] = std::max(hi[a], v + longest);
        }

    Plain out;
    for (const auto& [name, op] : ordered) {
        Side& side = assembly.count(op) ? out.biological : out.crystal;
        const auto [rotation, shift] = frame.placed(op);
        bool touched = false;
        for (std::int64_t j : taking) {
            const std::array<double, 3> q{s.atoms.x[std::size_t(j)], s.atoms.y[std::size_t(j)],
                                          s.atoms.z[std::size_t(j)]};
            std::array<double, 3> p = shift;
            for (std::size_t a = 0; a < 3; ++a)
                for (std::size_t b = 0; b < 3; ++b) p[a] += rotation[a][b] * q[b];
            if (p[0] < lo[0] || p[0] > hi[0] || p[1] < lo[1] || p[1] > hi[1] || p[2] < lo[2] || p[2] > hi[2]) continue;
            const double rj = Element::radius(s.atoms.elementZ[std::size_t(j)]);
            for (std::int64_t k : taking) {
                const double dx = p[0] - s.atoms.x[std::size_t(k)], dy = p[1] - s.atoms.y[std::size_t(k)],
                             dz = p[2] - s.atoms.z[std::size_t(k)];
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                const double reach = rj + Element::radius(s.atoms.elementZ[std::size_t(k)]) + tolerance;
                if (d <= reach + slack) side.maybe.insert(k);
                if (d <= reach - slack) {
                    side.sure.insert(k);
                    touched = true;
                }
            }
        }
        if (touched) side.mates.push_back(name.second);
    }
    return out;
}

std::set<std::int64_t> wholeResidues(const Structure& s, const std::set<std::int64_t>& atoms) {
    std::set<std::int64_t> out;
    for (std::int64_t a : atoms) {
        const IndexRange range = s.residues[std::size_t(s.atoms.residueIndex[std::size_t(a)])].atoms;
        for (std::int64_t i = range.lower; i < range.upper; ++i) out.insert(i);
    }
    return out;
}

// What a line should select: the sides' atoms, or their whole residues.
Side expected(const Structure& s, std::initializer_list<const Side*> sides, bool residues) {
    Side out;
    for (const Side* side : sides) {
        out.sure.insert(side->sure.begin(), side->sure.end());
        out.maybe.insert(side->maybe.begin(), side->maybe.end());
    }
    if (residues) {
        out.sure = wholeResidues(s, out.sure);
        out.maybe = wholeResidues(s, out.maybe);
    }
    return out;
}

// Fails, naming the residues, unless sure ⊆ answer ⊆ maybe.
void expectBetween(const Structure& s, const Selection& answer, const Side& side) {
    const std::vector<std::int64_t> got = answer.atomIndices();
    std::vector<std::int64_t> missing, extra;
    std::set_difference(side.sure.begin(), side.sure.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), side.maybe.begin(), side.maybe.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "missing " << SelectionEngine::residueRanges(Selection(s.atomCount(), missing), s);
    EXPECT_TRUE(extra.empty()) << "extra " << SelectionEngine::residueRanges(Selection(s.atomCount(), extra), s);
}

// Keeps only the assembly named, so that it becomes the default.
std::function<void(Structure&)> onlyAssembly(const std::string& id) {
    return [id](Structure& s) { std::erase_if(s.assemblies, [&](const Assembly& a) { return a.id != id; }); };
}

void noAssembly(Structure& s) { s.assemblies.clear(); }

void assemblyOfAMissingOperator(Structure& s) {
    for (Assembly& a : s.assemblies)
        for (AssemblyGen& gen : a.gens) gen.operExpression = "1,99";
}

// 5I55's fibril: two columns of five copies along b, and their screw partners.
std::vector<std::string> fibril() {
    std::vector<std::string> out;
    for (const std::string a : {"", "+1"})
        for (const std::string b : {"", "+1", "+2", "+3", "+4"}) out.push_back("x" + a + ",y" + b + ",z");
    for (const std::string a : {"+1", "+2"})
        for (const std::string b : {"+1/2", "+3/2", "+5/2", "+7/2", "+9/2"})
            out.push_back("-x" + a + ",y" + b + ",-z+1");
    return out;
}

struct Crystal {
    std::string name; // the fixture and its stored images
    std::string note;
    std::vector<std::string> assembly;    // the default assembly's operators as the file names them
    bool interface;                       // whether a copy of the assembly touches the deposited one
    std::function<void(Structure&)> edit; // applied after reading
};

// The refusal of a crystal word on a file without the lattice part named.
std::string lacking(const std::string& term, const std::string& what) {
    return "'" + term + "' needs the crystal — a unit cell and a space group — and this file states no " + what +
           ". QUIB will not answer it from the coordinates alone: without the lattice there are no neighbouring "
           "copies to be in contact with, and an empty answer would read as 'no residue touches a neighbour', "
           "which is a claim about a crystal this file does not describe.";
}

} // namespace

// A copy is biological by its operator and shift alone, wherever the space
// group's table numbers it; the deposited copy itself never counts; and a
// structure whose assembly is absent or cannot be built has crystal contacts
// only.
TEST(CrystalContacts, SidesAndMatesAsAPlainSearchFindsThem) {
    const std::vector<Crystal> crystals = {
        {"1pfe", "the duplex's two halves, a two-fold of P 63 2 2", {"x,y,z", "-x,-x+y,-z"}, true, {}},
        {"5i55", "a fibril of lattice and screw copies, monoclinic", fibril(), true, {}},
        {"3pqr", "assembly 1 is the deposited copy, in H 3 2", {"x,y,z"}, false, {}},
        {"3pqr", "assembly 2 as the default", {"x,y,z", "x-y,-y,-z+1"}, true, onlyAssembly("2")},
        {"1ubq", "a monomer in P 21 21 21", {"x,y,z"}, false, {}},
        {"1pfe", "no assembly", {"x,y,z"}, false, noAssembly},
        {"1pfe", "an assembly naming an operator the file lacks", {"x,y,z"}, false, assemblyOfAMissingOperator},
    };
    for (const Crystal& c : crystals) {
        SCOPED_TRACE(c.name + ": " + c.note);
        Structure s = StructureFile::read(fixtures / "mmcif" / (c.name + ".cif"));
        if (c.edit) c.edit(s);
        std::set<Operator> assembly;
        for (const std::string& triplet : c.assembly) assembly.insert(readTriplet(triplet));
        const Plain plain = plainContacts(s, gemmiCopies(c.name), assembly);
        ASSERT_FALSE(plain.crystal.sure.empty());
        ASSERT_EQ(plain.biological.sure.empty(), !c.interface);

        const SelectionEngine engine(s);
        const SelectionEngine::NeighbourContacts contacts = engine.neighbourContacts();
        {
            SCOPED_TRACE("crystal");
            expectBetween(s, contacts.crystal, plain.crystal);
            EXPECT_EQ(contacts.crystalMates, plain.crystal.mates);
        }
        {
            SCOPED_TRACE("biological");
            expectBetween(s, contacts.biological, plain.biological);
            EXPECT_EQ(contacts.biologicalMates, plain.biological.mates);
        }

        const Side* crystal = &plain.crystal;
        const Side* biological = &plain.biological;
        const std::vector<std::pair<std::string, Side>> lines = {
            {"select residues at a crystal contact", expected(s, {crystal}, true)},
            {"select residues a crystal contact", expected(s, {crystal}, true)},
            {"select atoms at a crystal contact", expected(s, {crystal}, false)},
            {"select residues at a biological interface", expected(s, {biological}, true)},
            {"select atoms a biological interface", expected(s, {biological}, false)},
            {"select residues touching the symmetry mates", expected(s, {crystal, biological}, true)},
            {"select residues touching crystal contacts", expected(s, {crystal, biological}, true)},
        };
        for (const auto& [line, answer] : lines) {
            SCOPED_TRACE(line);
            expectBetween(s, engine.resolve(*Canon::parse(line).object), answer);
        }
    }
}

// The words need the lattice before anything is searched: no cell comes
// first, then no space group; a group the table lacks is named.
TEST(CrystalContacts, RefusedWithoutTheCrystal) {
    const Structure deposited = StructureFile::read(fixtures / "mmcif/1pfe.cif");
    Structure noCell = deposited, noGroup = deposited, neither = deposited, unknownGroup = deposited;
    noCell.cell.reset();
    noGroup.spaceGroupName.reset();
    neither.cell.reset();
    neither.spaceGroupName.reset();
    unknownGroup.spaceGroupName = "P 63 2 2 (x)";
    const std::string unknown = "QUIB carries no operators for space group `P 63 2 2 (x)`";
    struct Case {
        const Structure* structure;
        std::string line, sentence;
    };
    const std::vector<Case> cases = {
        {&noCell, "select residues at a biological interface", lacking("at a biological interface", "unit cell")},
        {&neither, "select atoms a crystal contact", lacking("a crystal contact", "unit cell")},
        {&noGroup, "select residues at a crystal contact", lacking("at a crystal contact", "space group")},
        {&noGroup, "select residues touching the symmetry mates", lacking("the symmetry mates", "space group")},
        {&unknownGroup, "select residues at a biological interface", unknown},
        {&unknownGroup, "select residues touching crystal contacts", unknown},
    };
    for (const Case& c : cases) {
        try {
            const Selection answer = SelectionEngine(*c.structure).resolve(*Canon::parse(c.line).object);
            ADD_FAILURE() << c.line << " answered " << SelectionEngine::residueRanges(answer, *c.structure);
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.sentence) << c.line;
        }
    }
}

// Entries that are no crystal carry a 1 Å cube in P 1: it must count as no
// cell, or every atom sits at a contact with copies 1 Å away. The file's
// values are kept; a cell that is merely small is still a lattice.
TEST(CrystalContacts, PlaceholderCellIsNoCrystal) {
    const Structure deposited = StructureFile::read(fixtures / "mmcif/1ubq.cif");
    struct Case {
        std::string name;
        UnitCell cell;
        std::string group;
        bool isCrystal;
    };
    const std::vector<Case> cases = {
        {"the placeholder", {1, 1, 1, 90, 90, 90}, "P 1", false},
        {"the placeholder, rounded", {1.0004, 0.9996, 1.0, 90.0004, 89.9996, 90.0}, "P 1", false},
        {"the placeholder beside a real group", {1, 1, 1, 90, 90, 90}, "P 21 21 21", false},
        {"a small real cell", {10, 10, 10, 90, 90, 90}, "P 1", true},
        {"a cell just past the cube", {1.01, 1, 1, 90, 90, 90}, "P 1", true},
        {"the deposited cell", *deposited.cell, "P 21 21 21", true},
    };
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"select residues at a crystal contact", "at a crystal contact"},
        {"select residues touching the symmetry mates", "the symmetry mates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Structure s = deposited;
        s.cell = c.cell;
        s.spaceGroupName = c.group;
        EXPECT_EQ(s.cell->isPlaceholder(), !c.isCrystal);
        const std::vector<AssemblyInstance> mates = SymmetryExpander::mates(s, 5, 1);
        EXPECT_EQ(mates.size() > 1, c.isCrystal) << mates.size() << " instances";
        if (!c.isCrystal) {
            EXPECT_TRUE(mates.empty());
            EXPECT_FALSE(SymmetryExpander::frozenRecord(s, 5));
        }
        for (const auto& [line, term] : lines) {
            try {
                const Selection answer = SelectionEngine(s).resolve(*Canon::parse(line).object);
                EXPECT_TRUE(c.isCrystal) << line << " answered " << SelectionEngine::residueRanges(answer, s);
                EXPECT_GT(answer.count(), 0) << line;
            } catch (const Error& e) {
                EXPECT_FALSE(c.isCrystal) << line << ": " << e.what();
                EXPECT_EQ(std::string(e.what()), lacking(term, "unit cell")) << line;
            }
        }
    }
}
