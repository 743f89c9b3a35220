/*
 * Joins the site member rows of an mmCIF block to the structure's residues through a text key of
 * chain, number and insertion code. The key index over the residues is built first; each
 * struct_site_gen row then either adds a residue index to its site or raises that site's missing
 * count. The struct_site rows only describe sites and never create one. The result is drawn from
 * the sites that gained a residue, so one whose members are all missing drops out there.
 */
#include "QUIBData/Files/DepositedSites.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Files/MMCIFEntities.hpp"

namespace quib {

namespace {

// Author chain, author number and insertion code: how the site rows name residues.
std::string residueKey(std::string_view chain, std::int64_t number, std::string_view insertion) {
    // The bars keep the fields apart: chain "A1" with number 2 gives "A1|2|", while chain "A" with
    // number 12 gives "A|12|". The 24 spare bytes cover both bars and the longest 64-bit number,
    // 20 characters with its sign.
    std::string key;
    key.reserve(chain.size() + insertion.size() + 24);
    key += chain;
    key += '|';
    key += numbers::integer(number);
    key += '|';
    key += insertion;
    return key;
}

// CIF writes "?" for an unknown value and "." for one that does not apply; both count as absent,
// as does empty text.
std::optional<std::string> meaningful(std::optional<std::string_view> text) {
    if (!text || text->empty() || *text == "?" || *text == ".") return std::nullopt;
    return std::string(*text);
}

} // namespace

std::vector<DepositedSite> DepositedSites::read(const CIFDataBlock& block, std::span<const Residue> residues,
                                                std::span<const Chain> chains) {
    const CIFCategory* gen = block["struct_site_gen"];
    if (!gen || gen->rowCount < 1) return {};

    std::unordered_map<std::string, std::int64_t> index;
    index.reserve(residues.size());
    for (std::size_t r = 0; r < residues.size(); ++r) {
        const Residue& residue = residues[r];
        // Rows come from the file, so a chain index is trusted only inside the list.
        if (!residue.authSeqID || residue.chainIndex < 0 || std::size_t(residue.chainIndex) >= chains.size()) continue;
        // The first residue with a key keeps it, so later residues that share chain, number and
        // insertion code are not reached through the index.
        index.try_emplace(residueKey(chains[std::size_t(residue.chainIndex)].authAsymID, *residue.authSeqID,
                                     residue.insCode.value_or("")),
                          std::int64_t(r));
    }

    std::map<std::string, std::vector<std::int64_t>> members;
    std::unordered_map<std::string, std::int64_t> missing;
    for (std::int64_t row = 0, rows = mmcif::rowsOf(*gen); row < rows; ++row) {
        auto site = gen->string("site_id", row);
        if (!site) continue;
        auto symmetry = gen->string("symmetry", row);
        // Chain and number fall back to the label items separately, yet the lookup still compares
        // them with author names, so a label value matches only where some residue has it as its
        // author value.
        auto chain = gen->string("auth_asym_id", row);
        if (!chain) chain = gen->string("label_asym_id", row);
        auto number = gen->intValue("auth_seq_id", row);
        if (!number) number = gen->intValue("label_seq_id", row);
        std::string_view insertion = gen->string("pdbx_auth_ins_code", row).value_or("");
        // A residue without an insertion code is indexed under an empty one, so the CIF
        // placeholders have to become empty here too or the keys would differ.
        if (insertion == "?" || insertion == ".") insertion = {};

        // A member on a symmetry copy is not in this model.
        const bool elsewhere = symmetry && *symmetry != "1_555" && *symmetry != "?" && *symmetry != ".";
        if (chain && number && !elsewhere) {
            if (auto it = index.find(residueKey(*chain, *number, insertion)); it != index.end()) {
                // Indices stay in row order, and a residue named by two rows of one site is listed
                // twice.
                members[std::string(*site)].push_back(it->second);
                continue;
            }
        }
        // Reached by a row that lacks a chain or number, lies on a symmetry copy, or names a
        // residue not in the index.
        ++missing[std::string(*site)];
    }

    struct Description {
        std::optional<std::string> details, evidence;
        std::optional<std::int64_t> declaredCount;
    };
    std::unordered_map<std::string, Description> descriptions;
    if (const CIFCategory* sites = block["struct_site"]; sites && sites->rowCount >= 1) {
        for (std::int64_t row = 0, rows = mmcif::rowsOf(*sites); row < rows; ++row) {
            auto id = sites->string("id", row);
            if (!id) continue;
            // When an identifier is repeated, the last struct_site row wins.
            descriptions.insert_or_assign(std::string(*id),
                                          Description{meaningful(sites->string("details", row)),
                                                      meaningful(sites->string("pdbx_evidence_code", row)),
                                                      sites->intValue("pdbx_num_residues", row)});
        }
    }

    // std::map orders the identifiers by code point, so "AC10" comes before "AC2".
    std::vector<DepositedSite> out;
    out.reserve(members.size());
    for (auto& [id, placed] : members) {
        DepositedSite site;
        site.id = id;
        if (auto it = descriptions.find(id); it != descriptions.end()) {
            site.details = it->second.details;
            site.evidence = it->second.evidence;
            site.declaredCount = it->second.declaredCount;
        }
        site.residues = std::move(placed);
        if (auto it = missing.find(id); it != missing.end()) site.missing = it->second;
        out.push_back(std::move(site));
    }
    return out;
}

} // namespace quib
