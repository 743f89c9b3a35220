/*
 * Picks out the small molecules bound in a structure and orders them by how likely each is to be
 * the ligand. rank walks the atom table once, judging each residue row at its first atom and
 * sending atoms to a polymer list or to their candidate row. The polymer atoms then fill a
 * neighbour grid, which contacts searches around a candidate's atoms. Size and contacts make the
 * score, two code sets lower it, and a sort followed by a fold leaves one entry per component
 * code.
 */
#include "QUIBData/Analysis/LigandChoice.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/StatementName.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"

namespace quib {

namespace {

// Puts an s after every count but 1, so 0 gives "0 protein contacts"; the noun must have a regular
// plural.
std::string plural(std::int64_t n, const std::string& noun) {
    return numbers::integer(n) + " " + noun + (n == 1 ? "" : "s");
}

// The entity record of a row, or none when the structure has no record for it.
const StructureEntity* entityOf(const Residue& r, const Structure& s) {
    // The pointer leads into the structure's own map, so it must not outlive that entry.
    const auto found = s.entities.find(r.entityID);
    return found == s.entities.end() ? nullptr : &found->second;
}

} // namespace

// Built once at the first call and shared afterwards. Lookups are case-sensitive, which is why
// rank upper-cases a code before asking.
const std::set<std::string, std::less<>>& LigandChoice::commonAdditives() {
    static const std::set<std::string, std::less<>> codes{
        "GOL", "EDO", "PEG", "PG4", "PGE", "1PE", "2PE", "P6G", "7PE", "MPD", "TRS", "BTB", "MES", "EPE", "DOD",
        "SO4", "PO4", "ACT", "ACY", "CIT", "FLC", "TAR", "MLA", "MLI", "FMT", "OXL", "SCN", "AZI", "NO3", "CO3",
        "BR",  "IOD", "CL",  "NA",  "K",   "LI",  "CS",  "RB",  "SR",  "BA",  "DMS", "IMD", "BME", "DTT", "EOH",
        "IPA", "ACN", "URE", "GAI", "SIN", "SRT", "NH4", "UNX", "UNL", "CLR", "CHS", "Y01", "OLC", "OLA", "OLB",
        "PLM", "MYR", "STE", "LDA", "LMT", "DDQ", "BOG", "BNG", "C8E", "P15", "PX4", "12P", "HEX", "D10", "D12",
        "HTG", "NG6", "CPS", "PC1", "PCW", "PEE", "PGW", "SOG", "UND", "MC3", "POV", "PEF", "PSC", "LMN", "LMU"};
    return codes;
}

// Shares no code with commonAdditives, so a component takes one penalty at most; a code put in
// both sets would be treated as an additive.
const std::set<std::string, std::less<>>& LigandChoice::possiblyStructural() {
    static const std::set<std::string, std::less<>> codes{"ZN", "MG", "MN", "CA", "FE", "FE2", "CU", "CU1",
                                                          "NI", "CO", "CD", "HG", "MO", "W",   "V",  "SE"};
    return codes;
}

// rank keeps one candidate per code, so ids within one ranking differ; two rows alike in code,
// chain and number would share an id.
std::string LigandChoice::Candidate::id() const { return code + "|" + chain + "|" + numbers::integer(number); }

std::string LigandChoice::Candidate::label() const {
    std::string out = code + " " + numbers::integer(number);
    if (!chain.empty()) out += " " + chain;
    return out;
}

std::optional<std::string> LigandChoice::Candidate::phrase() const {
    // A label number must not slip into a statement, where it would be read as an author number
    // and could pick another residue. An empty chain id is let through and merely drops the chain
    // clause.
    if (!authorNumbered || (!chain.empty() && !isStatementName(chain))) return std::nullopt;
    std::string out = "residue " + numbers::integer(number);
    if (!chain.empty()) out += " of chain " + chain;
    return out;
}

std::optional<std::string> LigandChoice::Candidate::statement() const {
    const std::optional<std::string> named = phrase();
    if (!named) return std::nullopt;
    return "select " + *named;
}

std::int64_t LigandChoice::contacts(const std::vector<std::int64_t>& atoms, const NeighbourGrid& polymer,
                                    const Structure& structure) {
    const AtomTable& t = structure.atoms;
    const std::int64_t n = structure.atomCount();
    const auto residueOf = std::int64_t(t.residueIndex.size());
    // Squared once, 4.5 × 4.5 = 20.25, so the test in the loop needs no square root.
    const float reach = contactDistance * contactDistance;
    // Holds residue rows, not atoms, so a residue reached through five atom pairs still counts
    // once.
    std::unordered_set<std::int64_t> touched;
    for (const std::int64_t i : atoms) {
        if (i < 0 || i >= n) continue;
        const float x = t.x[std::size_t(i)], y = t.y[std::size_t(i)], z = t.z[std::size_t(i)];
        polymer.forEachNeighbour(x, y, z, contactDistance, [&](std::int32_t j) {
            if (j < 0 || j >= n || j >= residueOf) return;
            const float dx = t.x[std::size_t(j)] - x, dy = t.y[std::size_t(j)] - y, dz = t.z[std::size_t(j)] - z;
            // The distance is tested here again, so the count does not depend on how tightly the
            // grid limits what it visits. An atom at exactly the contact distance counts.
            if (dx * dx + dy * dy + dz * dz <= reach) touched.insert(t.residueIndex[std::size_t(j)]);
        });
    }
    return std::int64_t(touched.size());
}

std::vector<LigandChoice::Candidate> LigandChoice::rank(const Structure& s) {
    const AtomTable& t = s.atoms;
    // The shorter of the two lengths, since the residue column is read for every atom visited.
    const std::int64_t n = std::min<std::int64_t>(s.atomCount(), std::int64_t(t.residueIndex.size()));
    const std::int64_t rows = s.residueCount();
    const bool hasEntities = !s.entities.empty();

    // Per residue row: -1 not yet judged, 0 not a candidate, 1 candidate; polymer atoms aside.
    std::vector<signed char> verdict(std::size_t(std::max<std::int64_t>(rows, 0)), -1);
    // Kept apart from the verdict because a verdict of 0 covers both polymer and water, and only
    // polymer atoms may enter the grid.
    std::vector<char> polymerRow(verdict.size(), 0);
    std::map<std::int64_t, std::vector<std::int64_t>> members; // ascending rows
    std::vector<std::int64_t> polymerAtoms;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t row = t.residueIndex[std::size_t(i)];
        if (row < 0 || row >= rows) continue;
        signed char& v = verdict[std::size_t(row)];
        // The verdict is reached at a row's first atom and reused for the rest. A water row gets 0
        // and is not polymer, so its atoms land in neither list.
        if (v < 0) {
            const Residue& r = s.residues[std::size_t(row)];
            const StructureEntity* entity = hasEntities ? entityOf(r, s) : nullptr;
            const std::string code = text::uppercased(r.compID);
            polymerRow[std::size_t(row)] = s.inPolymer(row);
            // A residue with no entity record to say otherwise is never a
            // candidate when its component is a standard polymer residue.
            v = !polymerRow[std::size_t(row)] && !ComponentCodes::isWater(code) &&
                (entity || !ComponentRef::isStandard(code));
        }
        if (polymerRow[std::size_t(row)]) polymerAtoms.push_back(i);
        if (v) members[row].push_back(i);
    }
    // Leaves before the grid is built, as there is nothing to score.
    if (members.empty()) return {};

    // Only polymer atoms are gridded, so water and other candidates near a ligand add nothing to
    // its contacts.
    const NeighbourGrid grid(t.x.values(), t.y.values(), t.z.values(), polymerAtoms, contactDistance);
    const auto& additives = commonAdditives();
    const auto& ions = possiblyStructural();
    std::vector<Candidate> ranked;
    ranked.reserve(members.size());
    for (auto& [row, atoms] : members) {
        const Residue& r = s.residues[std::size_t(row)];
        Candidate c;
        c.code = text::uppercased(r.compID);
        // Looked up by the code as the residue spells it, not by the upper-cased copy.
        if (const auto found = s.components.find(r.compID); found != s.components.end()) c.name = found->second.name;
        if (r.chainIndex >= 0 && r.chainIndex < std::int64_t(s.chains.size()))
            c.chain = s.chains[std::size_t(r.chainIndex)].authAsymID;
        c.authorNumbered = r.authSeqID.has_value();
        c.number = r.authSeqID.value_or(r.labelSeqID.value_or(0));
        // An atomic number of 2 or more leaves out hydrogen and atoms whose element is recorded as
        // 0.
        for (const std::int64_t i : atoms)
            if (i < std::int64_t(t.elementZ.size()) && t.elementZ[std::size_t(i)] >= 2) ++c.heavyAtoms;
        // Must come before the move on the next line, which empties the atom list.
        c.contacts = contacts(atoms, grid, s);
        c.atoms = std::move(atoms);
        // A molecule of 31 heavy atoms touching 12 residues scores 62 + 24 = 86. An additive with
        // 6 and 5 gets 12 + 10 - 40 = -18, and an ion with 4 contacts 2 + 8 - 6 = 4. Negative
        // scores stay in the list.
        c.score = 2.0 * double(c.heavyAtoms) + 2.0 * double(c.contacts);
        const bool ion = ions.contains(c.code);
        std::vector<std::string> reasons;
        if (additives.contains(c.code)) {
            c.score -= 40;
            reasons.push_back("a common crystallisation additive");
        } else if (ion) {
            c.score -= 6;
            // The threshold of 3 changes the wording alone; the penalty is the same on both sides
            // of it.
            reasons.push_back(c.contacts >= 3 ? "an ion with " + numbers::integer(c.contacts) +
                                                    " protein contacts, so probably structural"
                                              : "an ion with " + plural(c.contacts, "protein contact"));
        }
        reasons.push_back(c.heavyAtoms == 1 ? "a single atom" : numbers::integer(c.heavyAtoms) + " heavy atoms");
        // An ion has already stated its contacts in the phrase above, so they are not given twice.
        if (c.contacts >= 1 && !ion) reasons.push_back(plural(c.contacts, "protein contact"));
        c.reason = text::join(reasons, ", ");
        ranked.push_back(std::move(c));
    }

    // Candidates equal in score, code and number keep ascending row order, because members was
    // walked in that order and the sort is stable.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.code != b.code) return a.code < b.code;
        return a.number < b.number;
    });

    // Folding relies on the sort: the first entry met for a code is its best. With three copies
    // the count starts at 3, the first entry records it and sets it to 0, and the other two are
    // skipped.
    std::map<std::string, std::int64_t, std::less<>> copies;
    for (const Candidate& c : ranked) ++copies[c.code];
    std::vector<Candidate> folded;
    for (Candidate& c : ranked) {
        std::int64_t& m = copies[c.code];
        if (m == 0) continue; // a later copy of a code already kept
        if (m > 1) {
            c.copies = m;
            c.reason = numbers::integer(m) + " copies bound, best placed at " + c.label() + ", " + c.reason;
        }
        m = 0;
        folded.push_back(std::move(c));
    }
    return folded;
}

} // namespace quib
