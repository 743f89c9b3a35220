/*
 * Flags the residues of a structure that a drawn figure could overstate, judging by occupancy,
 * alternate locations, missing side chains, additives and histidine runs at chain ends. analyse
 * collects the flags residue by residue, summarise counts them, and Summary::text prints each
 * count with the texture that marks it. Labels, explanations and textures are arrays indexed by
 * the flag's enum value, which ties their order to the enum in the header. Two flags need a
 * reference sequence, so analyse never sets them and a summary lists them as undetermined.
 */
#include "QUIBData/Analysis/ModelHonesty.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBCore/Text.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

namespace {

// Indexed by HonestyFlag::Value, so the entries must follow the enum's declaration order.
// caseCount fixes the length, but a missing entry would still compile and leave an empty label at
// the end.
constexpr std::array<std::string_view, HonestyFlag::caseCount> labels = {"not modelled",
                                                                         "zero occupancy",
                                                                         "alternate conformations",
                                                                         "side chain not modelled",
                                                                         "crystallisation additive",
                                                                         "expression tag",
                                                                         "engineered mutation",
                                                                         "fusion partner"};

constexpr std::array<std::string_view, HonestyFlag::caseCount> explanations = {
    "in the sequence but not in the coordinates — never observed",
    "modelled at zero occupancy — in the file, not in the density",
    "more than one conformation modelled; both are real",
    "backbone only — the side chain was not visible",
    "crystallisation chemistry, not a ligand of interest",
    "a purification or cloning remnant, not native sequence",
    "differs from the reference sequence — this is not wild type",
    "a fusion partner, not the target protein"};

// Indexed like labels. A missing entry here would become ghosted, the enumerator with value 0, and
// so would not show up as an obvious gap.
constexpr std::array<HonestyTexture::Value, HonestyFlag::caseCount> textures = {
    HonestyTexture::ghosted, HonestyTexture::ghosted, HonestyTexture::hatched,  HonestyTexture::ghosted,
    HonestyTexture::dotted,  HonestyTexture::dotted,  HonestyTexture::outlined, HonestyTexture::outlined};

// The shortest run of histidines counted as a tag.
constexpr std::size_t shortestTag = 4;

// Runs of 4 or more histidine rows in one chain that reach the chain's first
// or last residue row.
std::set<std::int64_t> terminalHistidineRuns(const Structure& structure) {
    const auto& residues = structure.residues;
    const std::int64_t count = std::int64_t(residues.size());
    // Long enough runs by chain index. Whether a run touches a chain end is decided afterwards,
    // once the first and last rows of its chain are known.
    std::map<std::int64_t, std::vector<std::vector<std::int64_t>>> kept;
    std::vector<std::int64_t> run;
    std::int64_t runChain = -1;
    // Ends the current run, keeping it only if it is long enough and has a valid chain index. With
    // no open run it changes nothing, so it can be called on every other residue.
    auto close = [&] {
        if (run.size() >= shortestTag && runChain >= 0) kept[runChain].push_back(run);
        run.clear();
        runChain = -1;
    };
    for (std::int64_t r = 0; r < count; ++r) {
        const Residue& residue = residues[r];
        if (residue.compID == "HIS") {
            // Three histidines ending one chain and three opening the next are two runs of 3, both
            // too short, and not one run of 6.
            if (!run.empty() && residue.chainIndex != runChain) close();
            if (run.empty()) runChain = residue.chainIndex;
            run.push_back(r);
        } else {
            close();
        }
    }
    // A run that reaches the last row has no later row to close it.
    close();
    std::set<std::int64_t> result;
    for (const auto& [chain, runs] : kept) {
        std::int64_t first = -1, last = -1;
        // Scans all rows, so a chain whose rows are not contiguous still gets its true ends.
        // Unobserved rows count as ends and as run members too.
        for (std::int64_t r = 0; r < count; ++r) {
            if (residues[r].chainIndex != chain) continue;
            if (first < 0) first = r;
            last = r;
        }
        // A run is added whole once it holds either end row. In a chain of rows 0 to 99, a run
        // from 94 to 99 is tagged and one from 90 to 95 is not.
        for (const auto& kept : runs)
            if (std::find(kept.begin(), kept.end(), first) != kept.end() ||
                std::find(kept.begin(), kept.end(), last) != kept.end())
                result.insert(kept.begin(), kept.end());
    }
    return result;
}

} // namespace

std::string_view HonestyFlag::label() const { return labels[HonestyFlag::Value(*this)]; }

// OXT is listed so that the extra oxygen of a chain's last residue does not pass for a side-chain
// atom in analyse.
const std::set<std::string, std::less<>>& ModelHonesty::backboneAtomNames() {
    static const std::set<std::string, std::less<>> names = {"N", "CA", "C", "O", "OXT"};
    return names;
}

// These are matched against residue component ids. The CA here is therefore unrelated to the atom
// name CA in backboneAtomNames.
const std::set<std::string, std::less<>>& ModelHonesty::additives() {
    static const std::set<std::string, std::less<>> names = {
        "GOL", "EDO", "PEG", "PG4", "PGE", "SO4", "PO4", "ACT", "ACY", "DMS", "MPD", "TRS",
        "EPE", "IMD", "CIT", "MES", "FMT", "NO3", "BU1", "BU2", "ACM", "MOH", "IPA", "TLA",
        "CL",  "BR",  "IOD", "NA",  "K",   "MG",  "CA",  "ZN",  "UNX", "UNL"};
    return names;
}

const std::set<HonestyFlag>& ModelHonesty::requiresExternalReference() {
    static const std::set<HonestyFlag> flags = {HonestyFlag::engineeredMutation, HonestyFlag::fusionPartner};
    return flags;
}

std::vector<FlaggedResidue> ModelHonesty::analyse(const Structure& structure) {
    const auto& residues = structure.residues;
    const auto& atoms = structure.atoms;
    const std::int64_t atomCount = structure.atomCount();
    const std::set<std::int64_t> tags = terminalHistidineRuns(structure);
    const auto& oneLetter = Aligner::oneLetterTable();
    const auto& additiveIDs = additives();
    // Whether each interned atom name is a backbone name, decided once per name.
    const auto& backbone = backboneAtomNames();
    // Indexed by name id, so the atom loop below tests a byte instead of looking up a string for
    // each atom.
    std::vector<char> backboneName(structure.atomNames.size(), 0);
    for (std::size_t k = 0; k < backboneName.size(); ++k)
        backboneName[k] = backbone.contains(structure.atomNames[std::int64_t(k)]) ? 1 : 0;
    auto isBackbone = [&](std::int64_t atom) {
        const std::int32_t id = atoms.nameID[atom];
        // A name outside the table is the empty name, a side-chain name.
        return id >= 0 && std::size_t(id) < backboneName.size() && backboneName[std::size_t(id)] != 0;
    };
    std::vector<FlaggedResidue> flagged;
    for (std::int64_t r = 0; r < std::int64_t(residues.size()); ++r) {
        const Residue& residue = residues[r];
        FlaggedResidue entry{r, {}};
        // An unobserved residue gets this flag alone; the atom checks and the tag check apply only
        // to observed ones.
        if (!residue.isObserved) {
            entry.flags.insert(HonestyFlag::unobserved);
        } else {
            bool allZero = true, alternate = false, sideChainSeen = false;
            // Clamping to the atom table keeps the column reads below in bounds whatever range the
            // residue carries.
            const std::int64_t lower = std::max<std::int64_t>(residue.atoms.lower, 0);
            const std::int64_t upper = std::min<std::int64_t>(residue.atoms.upper, atomCount);
            for (std::int64_t a = lower; a < upper; ++a) {
                const float occupancy = atoms.occupancy[a];
                // A NaN occupancy is not a zero one.
                if (!(occupancy <= 0.001f)) allZero = false;
                if (atoms.altLoc[a] != 0) alternate = true;
                if (!sideChainSeen && !isBackbone(a)) sideChainSeen = true;
            }
            // allZero starts out true, so without this test a residue with no atoms would be
            // reported as having zero occupancy.
            if (upper > lower) {
                if (allZero) entry.flags.insert(HonestyFlag::zeroOccupancy);
                if (alternate) entry.flags.insert(HonestyFlag::alternateConformation);
            }
            // The one-letter table is asked first, so a component found there is never treated as
            // an additive. GLY and ALA are exempt from the side-chain flag even when only backbone
            // atoms are present.
            if (oneLetter.contains(residue.compID)) {
                if (residue.compID != "GLY" && residue.compID != "ALA" && !sideChainSeen)
                    entry.flags.insert(HonestyFlag::sidechainNotModelled);
            } else if (additiveIDs.contains(residue.compID)) {
                entry.flags.insert(HonestyFlag::crystallisationAdditive);
            }
            if (tags.contains(r)) entry.flags.insert(HonestyFlag::expressionTag);
        }
        if (!entry.flags.empty()) flagged.push_back(std::move(entry));
    }
    return flagged;
}

// Counts flags, not residues: a residue that is both at zero occupancy and part of a tag adds one
// to each count. The undetermined set is filled whatever the input, even for an empty list.
ModelHonesty::Summary ModelHonesty::summarise(const std::vector<FlaggedResidue>& flagged) {
    Summary summary;
    for (const FlaggedResidue& residue : flagged)
        for (HonestyFlag flag : residue.flags) ++summary.counts[flag];
    summary.undetermined = requiresExternalReference();
    return summary;
}

std::string ModelHonesty::Summary::text() const {
    std::vector<std::string> lines;
    for (HonestyFlag flag : HonestyFlag::allCases()) {
        const auto found = counts.find(flag);
        if (found == counts.end() || found->second <= 0) continue;
        // Three residues at zero occupancy give the line "zeroOccupancy: 3 (ghosted)".
        lines.push_back(std::string(flag.rawValue()) + ": " + std::to_string(found->second) + " (" +
                        std::string(texture(flag).rawValue()) + ")");
    }
    if (!undetermined.empty()) {
        std::vector<std::string> names;
        for (HonestyFlag flag : undetermined) names.emplace_back(flag.rawValue());
        // Sorted by name, whereas the count lines above follow declaration order.
        std::sort(names.begin(), names.end());
        lines.push_back("not determinable from this file: " + text::join(names, ", "));
    }
    if (lines.empty()) return "nothing unusual in this model";
    return text::join(lines, "\n");
}

HonestyTexture ModelHonesty::texture(HonestyFlag flag) { return HonestyTexture(textures[HonestyFlag::Value(flag)]); }

std::string_view ModelHonesty::explain(HonestyFlag flag) { return explanations[HonestyFlag::Value(flag)]; }

bool ModelHonesty::isDeterminableFromFile(HonestyFlag flag) { return !requiresExternalReference().contains(flag); }

} // namespace quib
