#pragma once

// Guarded reads of atoms and residues shared by the ligand click, halo and contact-table texts.

#include <cstdint>
#include <optional>
#include <string>

#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Analysis/StatementName.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib::ligandtext {

// The residue row of an atom; none for an index outside the table or a row outside the residues.
inline std::optional<std::int64_t> rowOf(std::int64_t atom, const Structure& s) {
    if (atom < 0 || atom >= s.atomCount() || atom >= std::int64_t(s.atoms.residueIndex.size())) return std::nullopt;
    const std::int64_t row = s.atoms.residueIndex[std::size_t(atom)];
    if (row < 0 || row >= s.residueCount()) return std::nullopt;
    return row;
}

// The author chain id of a row; "" when its chain index lies outside the chains.
inline std::string chainOf(const Residue& r, const Structure& s) {
    if (r.chainIndex < 0 || r.chainIndex >= std::int64_t(s.chains.size())) return "";
    return s.chains[std::size_t(r.chainIndex)].authAsymID;
}

// The atom's name; "" when it has none.
inline std::string nameOf(std::int64_t atom, const Structure& s) {
    if (atom < 0 || atom >= std::int64_t(s.atoms.nameID.size())) return "";
    return s.atomName(atom);
}

// "residue 45 of chain A", "residue 45" for an empty chain id; none without an
// author number or for a chain id unfit for a statement.
inline std::optional<std::string> residuePhrase(const Residue& r, const Structure& s) {
    if (!r.authSeqID) return std::nullopt;
    const std::string chain = chainOf(r, s);
    if (!chain.empty() && !isStatementName(chain)) return std::nullopt;
    std::string out = "residue " + numbers::integer(*r.authSeqID);
    if (!chain.empty()) out += " of chain " + chain;
    return out;
}

} // namespace quib::ligandtext
