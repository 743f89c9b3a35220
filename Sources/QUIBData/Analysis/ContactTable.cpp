/*
 * Turns an interaction profile into table rows, deciding for each contact which side is the
 * ligand, then writing a label for both sides and a select statement for the residues. The work is
 * driven by rows: isLigand settles the order of the sides, label writes them and phrases names the
 * residues. Atoms reach their residue through ligandtext::rowOf, and those without a row are
 * skipped. No state is kept between calls.
 */
#include "QUIBData/Analysis/ContactTable.hpp"

#include <algorithm>
#include <utility>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/LigandText.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"

namespace quib {

// One polymer or water atom is enough to refuse the whole list. Atoms without a residue row are
// passed over, so a list of nothing else still returns true; rows drops such a contact because its
// label is empty.
bool ContactTable::isLigand(const std::vector<std::int64_t>& atoms, const Structure& s) {
    if (atoms.empty()) return false;
    for (const std::int64_t a : atoms) {
        const std::optional<std::int64_t> row = ligandtext::rowOf(a, s);
        if (!row) continue;
        if (s.inPolymer(*row) || ComponentCodes::isWater(text::uppercased(s.residues[std::size_t(*row)].compID)))
            return false;
    }
    return true;
}

std::string ContactTable::label(const std::vector<std::int64_t>& atoms, const Structure& s) {
    std::vector<std::pair<std::string, std::vector<std::string>>> labels; // in order of first appearance
    for (const std::int64_t a : atoms) {
        const std::optional<std::int64_t> row = ligandtext::rowOf(a, s);
        if (!row) continue;
        const Residue& r = s.residues[std::size_t(*row)];
        std::string text = r.compID;
        if (r.authSeqID) text += " " + numbers::integer(*r.authSeqID);
        if (const std::string chain = ligandtext::chainOf(r, s); !chain.empty()) text += " " + chain;
        // Atoms are grouped by residue text. C1 and C2 of LIG 401 in chain A collect two names
        // under one entry, which reads "LIG 401 A"; O2 alone reads "LIG 401 A O2".
        auto at = std::find_if(labels.begin(), labels.end(), [&](const auto& l) { return l.first == text; });
        if (at == labels.end()) at = labels.insert(labels.end(), {std::move(text), {}});
        if (std::string name = ligandtext::nameOf(a, s); !name.empty()) at->second.push_back(std::move(name));
    }
    std::vector<std::string> parts;
    for (auto& [text, names] : labels) parts.push_back(names.size() == 1 ? text + " " + names.front() : text);
    return text::join(parts, " + ");
}

std::vector<std::string> ContactTable::phrases(const Interactions::Contact& contact, const Structure& s) {
    std::vector<std::string> out;
    const auto add = [&](const std::vector<std::int64_t>& atoms) {
        for (const std::int64_t a : atoms) {
            const std::optional<std::int64_t> row = ligandtext::rowOf(a, s);
            if (!row) continue;
            std::optional<std::string> phrase = ligandtext::residuePhrase(s.residues[std::size_t(*row)], s);
            // A residue that contributes several atoms, or stands on both sides, is named once, at
            // its first appearance.
            if (phrase && std::find(out.begin(), out.end(), *phrase) == out.end()) out.push_back(std::move(*phrase));
        }
    };
    add(contact.subjectAtoms);
    add(contact.environmentAtoms);
    return out;
}

std::string ContactTable::statement(const Interactions::Contact& contact, const Structure& s) {
    const std::vector<std::string> named = phrases(contact, s);
    return named.empty() ? "" : "select " + text::join(named, " and ");
}

std::vector<ContactTable::Row> ContactTable::rows(const std::vector<Interactions::Kind>& kinds, const Structure& s) {
    std::vector<Row> out;
    for (const Interactions::Kind& kind : kinds)
        for (const Interactions::Contact& c : kind.contacts) {
            // The sides change places only when the environment alone is a ligand. With two
            // ligands, or none, the contact's own order stands.
            const bool swap = isLigand(c.environmentAtoms, s) && !isLigand(c.subjectAtoms, s);
            const std::vector<std::int64_t>& ligand = swap ? c.environmentAtoms : c.subjectAtoms;
            const std::vector<std::int64_t>& other = swap ? c.subjectAtoms : c.environmentAtoms;
            std::string subject = label(ligand, s), environment = label(other, s);
            if (subject.empty() || environment.empty()) continue;
            std::vector<std::int64_t> atoms;
            // Uses the swapped order, and drops indices outside the structure so that each stored
            // one can index its atom table.
            for (const auto* side : {&ligand, &other})
                for (const std::int64_t a : *side)
                    if (a >= 0 && a < s.atomCount()) atoms.push_back(a);
            std::vector<std::string> named = phrases(c, s);
            std::string select = named.empty() ? "" : "select " + text::join(named, " and ");
            out.push_back(Row{c.id(), kind.name, std::move(subject), std::move(environment), c.distance, c.detail,
                              std::move(atoms), std::move(select), std::move(named)});
        }
    return out;
}

} // namespace quib
