#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/DCDReader.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"
#include "QUIBData/Files/TrajectoryAttachment.hpp"

using namespace quib;
using quib::testing::StructureBuilder;
using Failure = TrajectoryAttachment::Failure;
using Trajectory = DCDReader::Trajectory;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

std::vector<std::int64_t> lowers(const auto& rows, auto range) {
    std::vector<std::int64_t> out;
    for (const auto& row : rows) out.push_back((row.*range).lower);
    return out;
}

std::vector<std::int64_t> uppers(const auto& rows, auto range) {
    std::vector<std::int64_t> out;
    for (const auto& row : rows) out.push_back((row.*range).upper);
    return out;
}

template <typename T>
std::vector<T> values(const Column<T>& column) {
    return column.values();
}

Failure refusal(const Trajectory& trajectory, const Structure& structure) {
    try {
        TrajectoryAttachment::apply(trajectory, structure);
    } catch (const Failure& f) {
        return f;
    }
    ADD_FAILURE() << "attached";
    return Failure::noFrames();
}

} // namespace

TEST(TrajectoryAttachment, EachFrameBecomesAModelOfEveryAtom) {
    const Structure input = StructureBuilder()
                                .chain("A")
                                .residue("ALA", 1)
                                .atom("N", "N", 0, 0, 0)
                                .atom("CA", "C", 1, 0, 0, {.bFactor = 7.f})
                                .residue("HOH", 2)
                                .hetatm("O", "O", 9, 9, 9, {.altLoc = 'B', .occupancy = 0.5f})
                                .build();
    // The second frame holds one position more than the structure has atoms.
    const Trajectory trajectory{
        3, {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{-1, -2, -3}, {-4, -5, -6}, {-7, -8, -9}, {99, 99, 99}}}};
    const Structure s = TrajectoryAttachment::apply(trajectory, input);

    EXPECT_EQ(values(s.atoms.x), (std::vector<float>{1, 4, 7, -1, -4, -7}));
    EXPECT_EQ(values(s.atoms.y), (std::vector<float>{2, 5, 8, -2, -5, -8}));
    EXPECT_EQ(values(s.atoms.z), (std::vector<float>{3, 6, 9, -3, -6, -9}));
    EXPECT_EQ(values(s.atoms.modelNumber), (std::vector<std::int32_t>{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(values(s.atoms.residueIndex), (std::vector<std::int32_t>{0, 0, 1, 2, 2, 3}));
    EXPECT_EQ(values(s.atoms.serial), (std::vector<std::int32_t>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(values(s.atoms.nameID), (std::vector<std::int32_t>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(values(s.atoms.elementZ), (std::vector<std::uint8_t>{7, 6, 8, 7, 6, 8}));
    EXPECT_EQ(values(s.atoms.altLoc), (std::vector<std::uint8_t>{0, 0, 'B', 0, 0, 'B'}));
    EXPECT_EQ(values(s.atoms.isHetatm), (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(values(s.atoms.occupancy), (std::vector<float>{1, 1, 0.5f, 1, 1, 0.5f}));
    EXPECT_EQ(values(s.atoms.bFactor), (std::vector<float>{20, 7, 20, 20, 7, 20}));

    EXPECT_EQ(lowers(s.residues, &Residue::atoms), (std::vector<std::int64_t>{0, 2, 3, 5}));
    EXPECT_EQ(uppers(s.residues, &Residue::atoms), (std::vector<std::int64_t>{2, 3, 5, 6}));
    std::vector<std::int64_t> chainIndexes;
    for (const Residue& r : s.residues) chainIndexes.push_back(r.chainIndex);
    EXPECT_EQ(chainIndexes, (std::vector<std::int64_t>{0, 0, 1, 1}));
    EXPECT_EQ(s.residues[2].compID, "ALA");
    EXPECT_EQ(s.residues[3].label(s.chains[1].authAsymID), "HOH2/A");
    EXPECT_EQ(lowers(s.chains, &Chain::residues), (std::vector<std::int64_t>{0, 2}));
    EXPECT_EQ(uppers(s.chains, &Chain::residues), (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(s.modelNumbers, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(s.atomNames, input.atomNames);
    EXPECT_EQ(s.atomName(4), "CA");
}

TEST(TrajectoryAttachment, FramesThatCannotBeAttachedAreRefused) {
    const Structure three = StructureBuilder()
                                .residue("GLY", 1)
                                .atom("N", "N", 0, 0, 0)
                                .atom("CA", "C", 1, 0, 0)
                                .atom("C", "C", 2, 0, 0)
                                .build();

    // 2^16 residue rows (one with the atom, the rest only in the sequence):
    // 2^15 + 1 frames would number residues past 2^31.
    Structure manyResidues = StructureBuilder().residue("GLY", 1).atom("CA", "C", 0, 0, 0).build();
    std::vector<Residue>& rows = manyResidues.residues.mutate();
    for (std::int64_t k = 1; k < 65536; ++k)
        rows.push_back(Residue{"GLY", k + 1, k + 1, std::nullopt, 0, "1", false, {1, 1}});
    manyResidues.chains.mutate()[0].residues.upper = 65536;
    const Trajectory tooMany{1, std::vector<std::vector<Vec3>>(32769, std::vector<Vec3>(1))};

    struct Case {
        std::string name;
        Trajectory trajectory;
        const Structure* structure;
        Failure failure;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"no frames", {3, {}}, &three, Failure::noFrames(), "the trajectory has no frames in it"},
        {"a short second frame",
         {3, {std::vector<Vec3>(3), std::vector<Vec3>(2)}},
         &three,
         Failure::frameTooShort(2, 2, 3),
         "frame 2 of the trajectory has 2 positions and the structure has 3 atoms, so it cannot be attached"},
        {"residue indexes past 32 bits", tooMany, &manyResidues, Failure::tooManyFrames(32769),
         "the trajectory has 32769 frames, more models than QUIB can number in one structure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Failure f = refusal(c.trajectory, *c.structure);
        EXPECT_EQ(f, c.failure);
        EXPECT_EQ(f.description(), c.description);
        EXPECT_EQ(std::hash<Failure>()(f), std::hash<Failure>()(c.failure));
    }
}

TEST(TrajectoryAttachment, KeepsTheEntrysCrystalHeaderAndSites) {
    Structure input = MMCIFReader::read(fixtures / "mmcif/1cbs.cif");
    ASSERT_TRUE(input.cell && input.spaceGroupName && input.header);
    ASSERT_FALSE(input.depositedSites.empty());
    input.sites = std::map<std::int64_t, std::string>{{10, "site"}};
    input.sitesSource = "finder";
    input.motifs = std::map<std::int64_t, std::string>{{10, "motif"}};
    input.motifSource = "finder";

    Trajectory trajectory{std::int32_t(input.atomCount()), {{}, {}}};
    for (std::int64_t i = 0; i < input.atomCount(); ++i) {
        trajectory.frames[0].push_back(input.atoms.position(std::size_t(i)));
        trajectory.frames[1].push_back(input.atoms.position(std::size_t(i)) + Vec3{1, 0, 0});
    }
    const Structure s = TrajectoryAttachment::apply(trajectory, input);

    EXPECT_EQ(s.id, input.id);
    EXPECT_EQ(s.title, input.title);
    EXPECT_EQ(s.method, input.method);
    EXPECT_EQ(s.cell, input.cell);
    EXPECT_EQ(s.spaceGroupName, input.spaceGroupName);
    EXPECT_EQ(s.header, input.header);
    EXPECT_EQ(s.sites, input.sites);
    EXPECT_EQ(s.sitesSource, input.sitesSource);
    EXPECT_EQ(s.entities, input.entities);
    EXPECT_EQ(s.components, input.components);
    EXPECT_EQ(s.assemblies, input.assemblies);
    EXPECT_EQ(s.operations, input.operations);
    // Labels the finders made for this structure's models are not carried onto the copies.
    EXPECT_FALSE(s.motifs || s.motifSource);

    // A deposited site still names the same residues, now those of model 1.
    ASSERT_EQ(s.depositedSites, input.depositedSites);
    for (const DepositedSite& site : s.depositedSites)
        for (std::int64_t row : site.residues) {
            const Residue& before = input.residues[std::size_t(row)];
            const Residue& after = s.residues[std::size_t(row)];
            EXPECT_EQ(after.label(s.chains[std::size_t(after.chainIndex)].authAsymID),
                      before.label(input.chains[std::size_t(before.chainIndex)].authAsymID));
            EXPECT_EQ(s.atoms.modelNumber[std::size_t(after.atoms.lower)], 1);
        }
    EXPECT_EQ(s.atoms.x[std::size_t(input.atomCount())], input.atoms.x[0] + 1);
}

TEST(TrajectoryAttachment, RealTrajectoriesOverTheirTopologies) {
    // The DCD holds the 38 NMR models of the entry, so laid over model 1 it
    // must give back the file's own models, atom for atom.
    const std::string text = files::readWhole(fixtures / "pdb/1l2y.pdb");
    const Structure ensemble = PDBReader::read(text, "1L2Y");
    const Structure model1 = PDBReader::read(text.substr(0, text.find("ENDMDL")), "1L2Y");
    const std::string l2y = files::readWhole(fixtures / "traj/1l2y.dcd");

    EXPECT_EQ(refusal(Trajectory{}, model1), Failure::noFrames());
    try {
        DCDReader::read(l2y, ensemble.atomCount());
        ADD_FAILURE() << "the whole ensemble took a 304-atom trajectory";
    } catch (const DCDReader::Failure& f) {
        EXPECT_EQ(f, DCDReader::Failure::atomCountMismatch(304, 11552));
    }

    const Structure s = TrajectoryAttachment::apply(DCDReader::read(l2y, model1.atomCount()), model1);
    ASSERT_EQ(s.atomCount(), ensemble.atomCount());
    EXPECT_EQ(s.modelNumbers, ensemble.modelNumbers);
    for (std::size_t i = 0; i < std::size_t(s.atomCount()); ++i) {
        ASSERT_NEAR(s.atoms.x[i], ensemble.atoms.x[i], 1e-5) << i;
        ASSERT_NEAR(s.atoms.y[i], ensemble.atoms.y[i], 1e-5) << i;
        ASSERT_NEAR(s.atoms.z[i], ensemble.atoms.z[i], 1e-5) << i;
    }
    EXPECT_EQ(s.atoms.modelNumber, ensemble.atoms.modelNumber);
    EXPECT_EQ(s.atoms.residueIndex, ensemble.atoms.residueIndex);
    EXPECT_EQ(s.atoms.nameID, ensemble.atoms.nameID);
    EXPECT_EQ(s.atoms.elementZ, ensemble.atoms.elementZ);
    EXPECT_EQ(s.residues, ensemble.residues);
    EXPECT_EQ(s.chains, ensemble.chains);

    // The tri-alanine run's topology was written from its first frame, to three decimals.
    const Structure ala3 = PDBReader::read(fixtures / "pdb/ala3.pdb");
    const Structure run = TrajectoryAttachment::apply(
        DCDReader::read(files::readWhole(fixtures / "traj/ala3.dcd"), ala3.atomCount()), ala3);
    EXPECT_EQ(run.modelNumbers.size(), 256u);
    ASSERT_EQ(run.atomCount(), 256 * 42);
    for (std::size_t i = 0; i < 42; ++i) {
        EXPECT_NEAR(run.atoms.x[i], ala3.atoms.x[i], 5e-4) << i;
        EXPECT_NEAR(run.atoms.y[i], ala3.atoms.y[i], 5e-4) << i;
        EXPECT_NEAR(run.atoms.z[i], ala3.atoms.z[i], 5e-4) << i;
    }
    EXPECT_EQ(run.atomName(255 * 42 + 41), ala3.atomName(41));
    EXPECT_EQ(run.residues[std::size_t(run.residueCount() - 1)].label(run.chains.values().back().authAsymID),
              ala3.residues.values().back().label(ala3.chains.values().back().authAsymID));
}
