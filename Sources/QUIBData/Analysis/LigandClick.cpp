/*
 * Works out what a click on a ligand atom selects and which contacts each ligand atom shows in its
 * halo. Both paths find residue rows by author number and optional chain, then read the rows'
 * atoms through a clamped range. target follows one atom through the contacts and joins the
 * phrases of its partners into a statement. halos collects the atoms of all matching rows, splits
 * each contact into a ligand and a partner side, and groups the details by row and atom name. The
 * contacts come from the caller, and their distances are used as given.
 */
#include "QUIBData/Analysis/LigandClick.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/LigandText.hpp"
#include "QUIBData/Analysis/StatementName.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"

namespace quib {

namespace {

// An empty chain matches any row with the number, even one whose chain index is out of range; a
// named chain needs a valid index.
bool matches(const Residue& r, std::int64_t residue, std::string_view chain, const Structure& s) {
    if (!r.authSeqID || *r.authSeqID != residue) return false;
    if (chain.empty()) return true;
    return r.chainIndex >= 0 && r.chainIndex < std::int64_t(s.chains.size()) &&
           s.chains[std::size_t(r.chainIndex)].authAsymID == chain;
}

// The atoms of a row that lie inside the atom table.
std::pair<std::int64_t, std::int64_t> atomsOf(const Residue& r, const Structure& s) {
    // A half-open range: atoms 10 to 14 in a table of 12 become 10 and 11. A row wholly outside
    // gives upper at or below lower, and the callers' loops then do not run.
    return {std::max<std::int64_t>(r.atoms.lower, 0), std::min(r.atoms.upper, s.atomCount())};
}

// A linear search, so the list needs no particular order.
bool holds(const std::vector<std::int64_t>& atoms, std::int64_t atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// Judges a label by its first word, so "HOH 301 A" is tested as "HOH". A text without a space is
// tested whole.
bool isWaterWord(const std::string& residueText) {
    const std::string word = text::uppercased(residueText.substr(0, residueText.find(' ')));
    return ComponentCodes::isWater(word);
}

} // namespace

std::optional<std::string> LigandClick::phrase(std::string_view atomName, std::int64_t residue,
                                               std::string_view chain) {
    // The name and chain go into the statement unquoted, so both must pass the check first.
    if (!isStatementName(atomName) || (!chain.empty() && !isStatementName(chain))) return std::nullopt;
    std::string out = "atoms named " + std::string(atomName) + " of residue " + numbers::integer(residue);
    if (!chain.empty()) out += " of chain " + std::string(chain);
    return out;
}

std::optional<std::int64_t> LigandClick::atomIndex(std::string_view name, std::int64_t residue, std::string_view chain,
                                                   const Structure& s) {
    // A matching row without the atom does not end the search. With an empty chain, a number used
    // in several chains can therefore be answered by a later one.
    for (const Residue& r : s.residues) {
        if (!matches(r, residue, chain, s)) continue;
        const auto [lower, upper] = atomsOf(r, s);
        for (std::int64_t i = lower; i < upper; ++i)
            if (ligandtext::nameOf(i, s) == name) return i;
    }
    return std::nullopt;
}

std::optional<LigandClick::Target> LigandClick::target(std::string_view atomName, std::int64_t residue,
                                                       std::string_view chain, const Structure& s,
                                                       const std::vector<Interactions::Contact>& contacts) {
    const std::optional<std::int64_t> j = atomIndex(atomName, residue, chain, s);
    if (!j) return std::nullopt;
    std::optional<std::string> own = phrase(atomName, residue, chain);
    if (!own) return std::nullopt;
    Target target{std::string(atomName), {std::move(*own)}, "", 0};
    for (const Interactions::Contact& contact : contacts) {
        // An atom listed on both sides is treated as a subject, so the contact counts once and its
        // partners are the environment atoms.
        const bool subject = holds(contact.subjectAtoms, *j);
        if (!subject && !holds(contact.environmentAtoms, *j)) continue;
        // Counted before the partners are looked at, so a contact whose partners cannot be phrased
        // still adds to the number.
        target.interactions += 1;
        for (const std::int64_t p : subject ? contact.environmentAtoms : contact.subjectAtoms) {
            const std::optional<std::int64_t> row = ligandtext::rowOf(p, s);
            if (!row) continue;
            std::optional<std::string> partner = ligandtext::residuePhrase(s.residues[std::size_t(*row)], s);
            // Two contacts with residue 25 of chain A raise interactions to 2 but add one phrase.
            if (partner && std::find(target.phrases.begin(), target.phrases.end(), *partner) == target.phrases.end())
                target.phrases.push_back(std::move(*partner));
        }
    }
    // The atom's own phrase is already in the list, so the statement has something to select even
    // without contacts.
    target.statement = "select " + text::join(target.phrases, " and ");
    return target;
}

std::string LigandContacts::Detail::line() const {
    std::string out = kind + " to " + residue;
    if (!partnerAtom.empty()) out += " " + partnerAtom;
    out += " \u00B7 " + numbers::fixed(distance, 2) + " \u00C5";
    // An empty note is treated like a missing one, to avoid a dangling separator.
    if (note && !note->empty()) out += " \u00B7 " + *note;
    return out;
}

std::string LigandContacts::Halo::id() const { return atomName + "|" + numbers::integer(row); }

// Reads the front entry without searching, so contacts must be sorted nearest first, as halos
// leaves them.
float LigandContacts::Halo::nearest() const {
    return contacts.empty() ? std::numeric_limits<float>::infinity() : contacts.front().distance;
}

// A heading such as "ASP 25 A — 2 interactions", then one line per contact in stored order.
std::string LigandContacts::Halo::tooltip() const {
    std::string out = label + " \u2014 " +
                      (contacts.size() == 1 ? "1 interaction" : numbers::integer(contacts.size()) + " interactions");
    for (const Detail& detail : contacts) out += "\n" + detail.line();
    return out;
}

// Gives none for an atom without a valid row or author number; halos then writes "the environment"
// instead.
std::optional<std::string> LigandContacts::label(std::int64_t atom, const Structure& s) {
    const std::optional<std::int64_t> row = ligandtext::rowOf(atom, s);
    if (!row) return std::nullopt;
    const Residue& r = s.residues[std::size_t(*row)];
    if (!r.authSeqID) return std::nullopt;
    std::string out = r.compID + " " + numbers::integer(*r.authSeqID);
    const std::string chain = ligandtext::chainOf(r, s);
    if (s.chains.size() > 1 && !chain.empty()) out += " " + chain;
    return out;
}

std::vector<LigandContacts::Halo> LigandContacts::halos(std::int64_t residue, std::string_view chain,
                                                        const std::vector<Interactions::Contact>& contacts,
                                                        const Structure& s) {
    // Serves both as the test for a ligand atom and as the source of the row in each halo's key.
    // If two rows claimed the same atom, the first would keep it.
    std::unordered_map<std::int64_t, std::int64_t> ligandRow; // ligand atom to its row
    for (std::int64_t row = 0; row < s.residueCount(); ++row) {
        const Residue& r = s.residues[std::size_t(row)];
        if (!matches(r, residue, chain, s)) continue;
        const auto [lower, upper] = atomsOf(r, s);
        for (std::int64_t i = lower; i < upper; ++i) ligandRow.emplace(i, row);
    }
    if (ligandRow.empty()) return {};

    const auto isLigand = [&](std::int64_t atom) { return ligandRow.contains(atom); };
    std::map<std::pair<std::int64_t, std::string>, std::vector<Detail>> byAtom;
    for (const Interactions::Contact& contact : contacts) {
        std::vector<std::int64_t> ligand, partner;
        // Appends to both lists, taking ligand atoms from the near side and other atoms from the
        // far side.
        const auto split = [&](const std::vector<std::int64_t>& near, const std::vector<std::int64_t>& far) {
            for (const std::int64_t a : near)
                if (isLigand(a)) ligand.push_back(a);
            for (const std::int64_t a : far)
                if (!isLigand(a)) partner.push_back(a);
        };
        split(contact.subjectAtoms, contact.environmentAtoms);
        // The ligand may be on either side of a contact. The first try may have filled partner
        // with environment atoms, so it is cleared before the sides are swapped.
        if (ligand.empty()) {
            partner.clear();
            split(contact.environmentAtoms, contact.subjectAtoms);
        }
        if (ligand.empty()) continue;
        std::string partnerResidue = "the environment", partnerAtom;
        // The first partner atom names the whole group. With no partner atom outside the ligand,
        // the general wording stays.
        if (!partner.empty()) {
            partnerResidue = label(partner.front(), s).value_or("the environment");
            partnerAtom = ligandtext::nameOf(partner.front(), s);
        }
        // Every named ligand atom of the contact gets its own copy of the detail, so a contact
        // made by a six-atom ring shows on six halos.
        for (const std::int64_t a : ligand) {
            std::string name = ligandtext::nameOf(a, s);
            if (name.empty()) continue;
            byAtom[{ligandRow.at(a), std::move(name)}].push_back(
                Detail{contact.kind, partnerResidue, partnerAtom, contact.distance, contact.detail});
        }
    }

    std::vector<Halo> out;
    out.reserve(byAtom.size());
    for (auto& [key, details] : byAtom) {
        // Sorted before anything reads the front entry: the label below and nearest both count on
        // this order.
        std::stable_sort(details.begin(), details.end(),
                         [](const Detail& a, const Detail& b) { return a.distance < b.distance; });
        // With water at 2.70 Å and ASP 25 at 2.90 Å the label is ASP 25, while nearest still gives
        // 2.70. If all partners are water, the nearest one supplies the label.
        const auto dry =
            std::find_if(details.begin(), details.end(), [](const Detail& d) { return !isWaterWord(d.residue); });
        std::string haloLabel = dry != details.end() ? dry->residue : details.front().residue;
        out.push_back(Halo{key.second, key.first, std::move(haloLabel), std::move(details)});
    }
    std::stable_sort(out.begin(), out.end(), [](const Halo& a, const Halo& b) {
        if (a.nearest() != b.nearest()) return a.nearest() < b.nearest();
        if (a.atomName != b.atomName) return a.atomName < b.atomName;
        return a.row < b.row;
    });
    return out;
}

} // namespace quib
