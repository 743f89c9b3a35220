/*
 * Checks the builder that hangs side-chain atoms on a backbone, one at a time, by bond length,
 * angle and torsion. Lengths and angles are measured by local helpers and torsions by
 * Ramachandran::dihedral. Serine is held against written-out numbers, the whole table against its
 * own rows, and ubiquitin against its deposited atoms. The remaining tests pin refusals, χ
 * numbers, residue codes and the results for coincident points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QUIBData/Analysis/Ramachandran.hpp"
#include "QUIBData/Analysis/SideChainGeometry.hpp"
#include "QUIBData/Analysis/Torsion.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Model/ResidueChemistry.hpp"

using namespace quib;

namespace {

using P = AminoAcidGeometry::Position;
using Backbone = std::map<std::string, P, std::less<>>;

// Coordinates near 27 sit on float steps of about 2e-6, so rounding stays well below the tightest
// tolerance used on a length, 1e-4.
float distance(const P& a, const P& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The angle at b in degrees. The dot product of the vectors to a and c over their lengths is the
// cosine, so arms (1,0,0) and (0,1,0) give 0 and then 90. A point lying on b gives 0/0, a NaN,
// which fails EXPECT_NEAR.
float angle(const P& a, const P& b, const P& c) {
    const P u{a[0] - b[0], a[1] - b[1], a[2] - b[2]}, v{c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const double cosine =
        (double(u[0]) * v[0] + double(u[1]) * v[1] + double(u[2]) * v[2]) / (double(distance(a, b)) * distance(c, b));
    return float(std::acos(cosine) * 180 / std::numbers::pi);
}

// Torsions wrap at ±180, so a plain difference misleads: 179.99 and -179.99 differ by 359.98,
// which remainder brings to -0.02 and fabs to 0.02.
float angularGap(float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)); }

// A backbone from ubiquitin's MET1.
const Backbone backbone{
    {"N", {27.340f, 24.430f, 2.614f}}, {"CA", {26.266f, 25.413f, 2.842f}}, {"C", {26.913f, 26.639f, 3.531f}}};

} // namespace

TEST(SideChainGeometry, SerineIsBuiltAtTheTableGeometry) {
    // With no χ given, the torsion of OG falls back to the table's own value, 64.8 below.
    const auto ser = AminoAcidGeometry::sidechain("SER", backbone, {});
    ASSERT_TRUE(ser);
    ASSERT_EQ(ser->size(), 2u);
    EXPECT_EQ((*ser)[0].first, "CB");
    EXPECT_EQ((*ser)[1].first, "OG");
    const P& cb = (*ser)[0].second;
    const P& og = (*ser)[1].second;
    const P &n = backbone.at("N"), &ca = backbone.at("CA"), &c = backbone.at("C");
    // The expected numbers are written out and not read from the table, so a changed serine row
    // fails here even though the row-by-row test would still agree with itself.
    EXPECT_NEAR(distance(ca, cb), 1.528f, 1e-4);
    EXPECT_NEAR(angle(n, ca, cb), 110.3f, 1e-2);
    EXPECT_NEAR(Ramachandran::dihedral(c, n, ca, cb), -122.1f, 1e-2);
    EXPECT_NEAR(distance(cb, og), 1.417f, 1e-4);
    EXPECT_NEAR(angle(ca, cb, og), 110.6f, 1e-2);
    EXPECT_NEAR(Ramachandran::dihedral(n, ca, cb, og), 64.8f, 1e-2);
    EXPECT_NEAR(AminoAcidGeometry::torsion(n, ca, cb, og), 64.8f, 1e-2);

    // Lower case is accepted, χ1 replaces the table's torsion, and the χ2 that serine doesn't have
    // is ignored instead of refused.
    const auto turned = AminoAcidGeometry::sidechain("ser", backbone, {{1, 180.f}, {2, 0.f}});
    ASSERT_TRUE(turned);
    // CB hangs on C, N and CA alone, so turning χ1 must leave it exactly where it was.
    EXPECT_EQ((*turned)[0].second, cb);
    // A torsion set to 180 may be measured as just above -180, hence the gap and not a direct
    // comparison.
    EXPECT_NEAR(angularGap(Ramachandran::dihedral(n, ca, cb, (*turned)[1].second), 180), 0, 1e-2);
}

// Every row is placed where its own bond, angle and torsion say, and the
// whole table builds from N, CA and C alone.
TEST(SideChainGeometry, EveryRowIsPlacedAtItsInternalCoordinates) {
    const std::map<std::string, std::size_t> heavyAtoms = {
        {"ALA", 1}, {"ARG", 7}, {"ASN", 4},  {"ASP", 4}, {"CYS", 2}, {"GLN", 5}, {"GLU", 5},
        {"GLY", 0}, {"HIS", 6}, {"ILE", 4},  {"LEU", 4}, {"LYS", 5}, {"MET", 4}, {"PHE", 7},
        {"SER", 2}, {"THR", 3}, {"TRP", 10}, {"TYR", 8}, {"VAL", 3},
    };
    // Equal sizes here and the contains check for each residue below together prove that both
    // sides hold the same residues.
    ASSERT_EQ(AminoAcidGeometry::build().size(), heavyAtoms.size());
    for (const auto& [residue, rows] : AminoAcidGeometry::build()) {
        SCOPED_TRACE(residue);
        ASSERT_TRUE(heavyAtoms.contains(residue));
        EXPECT_EQ(rows.size(), heavyAtoms.at(residue));
        const auto built = AminoAcidGeometry::sidechain(residue, backbone, {});
        ASSERT_TRUE(built);
        ASSERT_EQ(built->size(), rows.size());
        // Starts as the backbone and gains each atom once it is checked, because later rows refer
        // to earlier side-chain atoms. A row that names an atom placed after it makes at() throw,
        // so the row order in the table matters.
        auto known = std::map<std::string, P>(backbone.begin(), backbone.end());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const auto& row = rows[k];
            SCOPED_TRACE(row.name);
            EXPECT_EQ((*built)[k].first, row.name);
            const P& p = (*built)[k].second;
            EXPECT_NEAR(distance(known.at(row.c), p), row.bond, 1e-3);
            EXPECT_NEAR(angle(known.at(row.b), known.at(row.c), p), row.angle, 2e-2);
            EXPECT_NEAR(
                angularGap(Ramachandran::dihedral(known.at(row.a), known.at(row.b), known.at(row.c), p), row.torsion),
                0, 2e-2);
            known[row.name] = p;
        }
    }
    // Proline has no rows and is listed apart, so code that walks the table never meets it.
    EXPECT_FALSE(AminoAcidGeometry::build().contains("PRO"));
    EXPECT_TRUE(AminoAcidGeometry::notBuildable().contains("PRO"));
}

// Ubiquitin's side chains rebuilt from their own backbone and measured χ
// angles land near the deposited atoms, with the names the file uses. A
// wrong fixed torsion or bond in the table shows as one atom type far off
// in every residue of its kind; spread in real bond angles stays well below.
TEST(SideChainGeometry, RebuildsUbiquitinSideChains) {
    const Structure s = MMCIFReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif/1ubq.cif");
    std::map<std::string, std::pair<double, int>> squaredByAtomType; // "LEU CD2" → (sum, count)
    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const Residue& row = s.residues[std::size_t(r)];
        // Residues without rows, proline among them, are left out of the comparison.
        if (!AminoAcidGeometry::build().contains(row.compID)) continue;
        Backbone positions;
        std::set<std::string> sideNames;
        for (std::int64_t a = row.atoms.lower; a < row.atoms.upper; ++a) {
            const std::string& name = s.atomName(a);
            positions[name] = {s.atoms.x[std::size_t(a)], s.atoms.y[std::size_t(a)], s.atoms.z[std::size_t(a)]};
            if (!ResidueChemistry::backboneAtoms().contains(name)) sideNames.insert(name);
        }
        std::map<int, float> chis;
        // The χ angles come from the deposited atoms, so the rebuilt side chain takes the same
        // rotamer. What distance remains is due to the table's fixed bonds, angles and torsions.
        for (const int k : AminoAcidGeometry::chis(row.compID))
            chis[k] = Torsion::measure(s, r, *Torsion::Kind::fromRawValue("chi" + std::to_string(k))).degrees;
        const auto built = AminoAcidGeometry::sidechain(row.compID, positions, chis);
        ASSERT_TRUE(built) << row.compID;
        std::set<std::string> builtNames;
        for (const auto& [name, p] : *built) {
            builtNames.insert(name);
            const float d = distance(p, positions.at(name));
            // A first visit creates the entry as zero and zero; the references then add to it in
            // place.
            auto& [sum, count] = squaredByAtomType[row.compID + " " + name];
            sum += double(d) * d;
            ++count;
        }
        // Comparing whole sets catches an atom that was not built as well as one the file doesn't
        // have.
        EXPECT_EQ(builtNames, sideNames) << row.label("A");
    }
    // Keeps the limit below from passing merely because few atoms were compared.
    EXPECT_GE(squaredByAtomType.size(), 60u);
    // The limit is on the root mean square per atom type: two atoms 0.6 and 0.8 off give (0.36 +
    // 0.64) / 2 = 0.5, and a root of 0.71.
    for (const auto& [atom, totals] : squaredByAtomType)
        EXPECT_LT(std::sqrt(totals.first / totals.second), 1.0) << atom;
}

TEST(SideChainGeometry, RefusesWhatItCannotBuild) {
    Backbone noC = backbone;
    noC.erase("C");
    // A count of 0 means built with no atoms, whereas nullopt means refused. The atoms are held by
    // reference, so both backbones must outlive the array.
    struct Case {
        const char* residue;
        const Backbone& atoms;
        std::optional<std::size_t> count;
    };
    // Glycine has nothing to place, yet it is refused when C is absent: the backbone is required
    // whatever the residue.
    const Case cases[] = {
        {"GLY", backbone, 0},
        {"gly", backbone, 0},
        {"GLY", noC, std::nullopt},
        {"SER", noC, std::nullopt},
        {"PRO", backbone, std::nullopt},
        {"MSE", backbone, std::nullopt},
        {"", backbone, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.residue);
        const auto built = AminoAcidGeometry::sidechain(c.residue, c.atoms, {});
        ASSERT_EQ(built.has_value(), c.count.has_value());
        if (built) {
            EXPECT_EQ(built->size(), *c.count);
        }
    }
}

TEST(SideChainGeometry, ChiNumbers) {
    // Residues that sidechain refuses, PRO and MSE, get an empty list here just as ALA and GLY do,
    // so an empty list doesn't say whether a residue can be built.
    const std::map<std::string, std::vector<int>> cases = {
        {"arg", {1, 2, 3, 4}}, {"LYS", {1, 2, 3, 4}}, {"MET", {1, 2, 3}}, {"ILE", {1, 2}},
        {"TRP", {1, 2}},       {"SER", {1}},          {"VAL", {1}},       {"ALA", {}},
        {"GLY", {}},           {"PRO", {}},           {"MSE", {}},
    };
    for (const auto& [residue, chis] : cases) EXPECT_EQ(AminoAcidGeometry::chis(residue), chis) << residue;
}

TEST(SideChainGeometry, CodesFromNamesInAnyCase) {
    // Outer blanks and case are dropped, but a blank inside a word is kept, so "ser ine" matches
    // nothing. Proline has a code although it cannot be built.
    const std::map<std::string, std::optional<std::string>> cases = {
        {"ser", "SER"},          {" Ser\t", "SER"},   {"serine", "SER"},  {"Aspartic acid", "ASP"},
        {"  GLUTAMATE ", "GLU"}, {"proline", "PRO"},  {"Pro", "PRO"},     {"gly", "GLY"},
        {"MSE", std::nullopt},   {"X", std::nullopt}, {"", std::nullopt}, {"ser ine", std::nullopt},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(AminoAcidGeometry::code(text), code) << "'" << text << "'";
}

TEST(SideChainGeometry, TorsionAgreesWithTheDihedralAndGuardsDegenerateInput) {
    const std::vector<std::array<P, 4>> cases = {
        {{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}}},
        {{{1.2f, -0.3f, 0.4f}, {0, 0, 0}, {0.2f, 0.1f, 1.5f}, {-1, -0.5f, 2}}},
        {{{27.34f, 24.43f, 2.614f}, {26.266f, 25.413f, 2.842f}, {26.913f, 26.639f, 3.531f}, {26.9f, 27.9f, 3.4f}}},
    };
    for (const auto& p : cases)
        EXPECT_NEAR(AminoAcidGeometry::torsion(p[0], p[1], p[2], p[3]), Ramachandran::dihedral(p[0], p[1], p[2], p[3]),
                    1e-3);
    // Coincident points define no torsion; the result must be exactly 0, not a NaN.
    EXPECT_EQ(AminoAcidGeometry::torsion({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}), 0.0f);

    // Coincident references still give a finite position: the unnormalised
    // frame collapses onto c.
    const P placed = AminoAcidGeometry::place({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 1.5f, 110, 60);
    EXPECT_EQ(placed, (P{1, 1, 1}));
}
