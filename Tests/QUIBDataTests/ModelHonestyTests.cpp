/*
 * Builds tiny structures in memory and checks which honesty flags ModelHonesty gives each residue,
 * which texture a flag maps to, and how a summary counts and words the flags. Two helpers build
 * the input, one a lone residue and one a chain or two of named residues. Two more run the
 * analysis and boil its list down to a set of flags or a list of rows that can be compared
 * exactly. The tests share no state, so each can run alone or in any order.
 */
#include <gtest/gtest.h>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/ModelHonesty.hpp"

namespace quib {
namespace {

using testing::AtomExtras;
using testing::StructureBuilder;
using Flags = std::set<HonestyFlag>;

// One residue with the given atom names, each with the given extras.
Structure single(const std::string& comp, const std::vector<std::string>& names, std::vector<AtomExtras> extras = {}) {
    StructureBuilder b;
    b.chain("A").residue(comp, 1);
    // Atom k sits at x = k and takes the first letter of its name as its element, so "OG" is an
    // oxygen. When extras is shorter than names, the remaining atoms get default extras.
    for (std::size_t k = 0; k < names.size(); ++k)
        b.atom(names[k], names[k].substr(0, 1), float(k), 0, 0, k < extras.size() ? extras[k] : AtomExtras{});
    return b.build();
}

// The analysis is searched by residue row, counted from 0. A row it does not list gives an empty
// set, which is how the cases below say "nothing to report".
Flags flagsOf(const Structure& s, std::int64_t residue = 0) {
    for (const FlaggedResidue& f : ModelHonesty::analyse(s))
        if (f.residueIndex == residue) return f.flags;
    return {};
}

TEST(ModelHonestyTests, ResidueFlagsFromTheFile) {
    const std::vector<std::string> backbone = {"N", "CA", "C", "O"};
    AtomExtras half, zero, low, alternate;
    half.occupancy = 0.5f;
    zero.occupancy = 0;
    // Not exactly zero, yet expected to be flagged as zero occupancy, so the check must not
    // compare with 0 alone.
    low.occupancy = 0.001f;
    alternate.altLoc = 'A';
    struct Case {
        const char* what;
        Structure structure;
        Flags flags;
    };
    // Glycine and alanine stay unflagged with a bare backbone, while MSE is treated like a
    // standard amino acid. Zero occupancy must hold for all atoms of the residue: one at 0.5 among
    // two zeros clears the flag.
    const std::vector<Case> cases = {
        {"lysine, backbone only", single("LYS", backbone), {HonestyFlag::sidechainNotModelled}},
        {"glycine, backbone only", single("GLY", backbone), {}},
        {"alanine, backbone only", single("ALA", backbone), {}},
        {"selenomethionine, backbone only", single("MSE", backbone), {HonestyFlag::sidechainNotModelled}},
        {"one atom half occupied", single("SER", {"N", "CA", "OG"}, {half, zero, zero}), {}},
        {"every atom at 0.001", single("SER", {"N", "CA", "OG"}, {low, low, low}), {HonestyFlag::zeroOccupancy}},
        {"zero and alternate",
         single("SER", {"N", "CA", "OG"},
                {zero, zero,
                 [&] {
                     // Works on a copy, so the other two atoms keep zero without an alternate
                     // location. One atom with a letter is enough to flag the residue.
                     auto e = zero;
                     e.altLoc = 'B';
                     return e;
                 }()}),
         {HonestyFlag::zeroOccupancy, HonestyFlag::alternateConformation}},
        {"water", single("HOH", {"O"}), {}},
        {"sulphate", single("SO4", {"S", "O1"}), {HonestyFlag::crystallisationAdditive}},
        {"zinc", single("ZN", {"ZN"}), {HonestyFlag::crystallisationAdditive}},
    };
    for (const Case& c : cases) EXPECT_EQ(flagsOf(c.structure), c.flags) << c.what;
    // The first flag in declaration order decides the texture.
    EXPECT_EQ(ModelHonesty::texture(HonestyFlag::zeroOccupancy), HonestyTexture::ghosted);
    EXPECT_EQ(ModelHonesty::texture(HonestyFlag::alternateConformation), HonestyTexture::hatched);
}

// A chain of residue names; "-" marks a residue with no atoms (never observed).
Structure chainOf(const std::vector<std::string>& names, const std::string& second = "") {
    StructureBuilder b;
    auto add = [&](const std::string& chainID, const std::vector<std::string>& list) {
        b.chain(chainID);
        for (std::size_t k = 0; k < list.size(); ++k) {
            // "-HIS" becomes a residue named HIS with no atoms; the dash is only a marker and
            // never reaches the structure.
            const bool unobserved = list[k].starts_with("-");
            b.residue(unobserved ? list[k].substr(1) : list[k], std::int64_t(k + 1));
            if (!unobserved) b.atom("CA", "C", float(k), 0, 0).atom("CB", "C", float(k), 1, 0);
        }
    };
    add("A", names);
    // Chain B is three copies of the one name, numbered from 1 again, while residue rows run on
    // from chain A.
    if (!second.empty()) add("B", {second, second, second});
    return b.build();
}

// Returns rows in the order the analysis lists them, so the comparisons below also pin ascending
// order.
std::vector<std::int64_t> tagged(const Structure& s) {
    std::vector<std::int64_t> out;
    for (const FlaggedResidue& f : ModelHonesty::analyse(s))
        if (f.flags.contains(HonestyFlag::expressionTag)) out.push_back(f.residueIndex);
    return out;
}

TEST(ModelHonestyTests, HistidineTagsReachAChainEnd) {
    // Three histidines at the end are too few and four are enough: rows 1 to 4 are tagged and MET
    // at row 0 is not. With LYS after them, the same four no longer touch the chain end.
    EXPECT_TRUE(tagged(chainOf({"MET", "LYS", "HIS", "HIS", "HIS"})).empty());
    EXPECT_EQ(tagged(chainOf({"MET", "HIS", "HIS", "HIS", "HIS"})), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(tagged(chainOf({"MET", "HIS", "HIS", "HIS", "HIS", "LYS"})).empty());
    // Three at the end of A and three at the start of B are two short runs.
    EXPECT_TRUE(tagged(chainOf({"MET", "HIS", "HIS", "HIS"}, "HIS")).empty());
    // An unobserved histidine counts towards the run but is flagged only unobserved.
    const Structure s = chainOf({"-HIS", "HIS", "HIS", "HIS", "HIS", "HIS", "MET"});
    // Rows 0 to 5 are one run touching the start of the chain. Row 0 has no atoms and gets no tag
    // flag, which leaves 1 to 5.
    EXPECT_EQ(flagsOf(s, 0), Flags{HonestyFlag::unobserved});
    EXPECT_EQ(tagged(s), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}

TEST(ModelHonestyTests, SummaryCountsAndText) {
    // With no flagged residues the text still names the two flags a file cannot settle.
    const ModelHonesty::Summary none = ModelHonesty::summarise({});
    EXPECT_TRUE(none.counts.empty());
    EXPECT_EQ(none.text(), "not determinable from this file: engineeredMutation, fusionPartner");
    // A residue counts once under each flag it carries: residue 0 adds to both, residue 3 to
    // zeroOccupancy only, giving 2 and 1.
    const ModelHonesty::Summary some = ModelHonesty::summarise(
        {{0, {HonestyFlag::zeroOccupancy, HonestyFlag::alternateConformation}}, {3, {HonestyFlag::zeroOccupancy}}});
    EXPECT_EQ(some.counts.at(HonestyFlag::zeroOccupancy), 2);
    EXPECT_EQ(some.counts.at(HonestyFlag::alternateConformation), 1);
    EXPECT_EQ(some.text(), "zeroOccupancy: 2 (ghosted)\nalternateConformation: 1 (hatched)\n"
                           "not determinable from this file: engineeredMutation, fusionPartner");
    // The raw value is the identifier spelling; spaced wording belongs to label() and does not
    // parse back.
    EXPECT_EQ(HonestyFlag::fromRawValue("fusion partner"), std::nullopt);
    EXPECT_EQ(HonestyFlag::fromRawValue("fusionPartner"), HonestyFlag::fusionPartner);
    EXPECT_FALSE(ModelHonesty::isDeterminableFromFile(HonestyFlag::engineeredMutation));
    EXPECT_EQ(HonestyFlag(HonestyFlag::sidechainNotModelled).label(), "side chain not modelled");
}

} // namespace
} // namespace quib
