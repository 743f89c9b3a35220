/*
 * Turns mmCIF categories into the entities, chemical components and assemblies of a structure, and
 * weaves residues without coordinates into its residue list. The three readers are independent of
 * one another and take what they need from the block, skipping rows without an identifier. The
 * merge works on residues and chains already built: it gathers the unobserved rows of the scheme
 * by chain, then rebuilds both lists together so that the chain ranges keep matching the residue
 * rows. Its renumbering lets a caller carry old residue indices over to the new list.
 */
#include "QUIBData/Files/MMCIFEntities.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

#include "QUIBCore/Text.hpp"

namespace quib::mmcif {

namespace {

// Covers line feed, vertical tab, form feed and carriage return, then the Unicode next line, line
// separator and paragraph separator.
bool isLineEnd(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// One-letter sequences are written over several lines of a text field; none of
// the white space belongs to the sequence.
std::string withoutWhiteSpace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Pure ASCII can be filtered byte by byte. Other text is decoded first, because the Unicode
    // spaces and line ends take several bytes and have to be recognised as whole characters.
    if (text::isAscii(text)) {
        for (char c : text)
            if (c != ' ' && c != '\t' && !(c >= 0x0A && c <= 0x0D)) out += c;
        return out;
    }
    for (char32_t c : text::decode(text))
        if (!isLineEnd(c) && !text::isHorizontalSpace(c)) out += text::encode(c);
    return out;
}

std::optional<std::string> owned(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return std::string(*text);
}

} // namespace

// Polymer facts are gathered first and joined to the entity rows by id. The entity category
// decides what exists: a polymer row whose id has no entity row is dropped, and without that
// category the result is empty.
std::map<std::string, StructureEntity> readEntities(const CIFDataBlock& block) {
    std::map<std::string, std::string> sequences;
    std::map<std::string, PolymerKind> kinds;
    if (const CIFCategory* poly = block["entity_poly"]; poly && poly->rowCount >= 1) {
        for (std::int64_t row = 0, rows = rowsOf(*poly); row < rows; ++row) {
            auto id = poly->string("entity_id", row);
            if (!id) continue;
            // The canonical sequence is preferred; the other one is used only when it is absent.
            auto sequence = poly->string("pdbx_seq_one_letter_code_can", row);
            if (!sequence) sequence = poly->string("pdbx_seq_one_letter_code", row);
            if (sequence) sequences[std::string(*id)] = withoutWhiteSpace(*sequence);
            // The kind is recorded even when the row gives no type, so an entity has no kind only
            // if no polymer row names it.
            kinds.insert_or_assign(std::string(*id), PolymerKind::fromCIF(poly->string("type", row)));
        }
    }

    std::map<std::string, StructureEntity> entities;
    const CIFCategory* entity = block["entity"];
    if (!entity || entity->rowCount < 1) return entities;
    for (std::int64_t row = 0, rows = rowsOf(*entity); row < rows; ++row) {
        auto id = entity->string("id", row);
        if (!id) continue;
        std::string key(*id);
        std::optional<std::string> sequence;
        if (auto it = sequences.find(key); it != sequences.end()) sequence = it->second;
        std::optional<PolymerKind> kind;
        if (auto it = kinds.find(key); it != kinds.end()) kind = it->second;
        // A repeated id replaces the earlier entity as a whole.
        entities.insert_or_assign(key, StructureEntity{key, EntityType::fromCIF(entity->string("type", row)),
                                                       owned(entity->string("pdbx_description", row)),
                                                       std::move(sequence), kind});
    }
    return entities;
}

// Only the id is required; the other items may be absent. The last row with a given id wins.
std::map<std::string, ComponentRef> readComponents(const CIFDataBlock& block) {
    std::map<std::string, ComponentRef> components;
    const CIFCategory* chemComp = block["chem_comp"];
    if (!chemComp) return components;
    for (std::int64_t row = 0, rows = rowsOf(*chemComp); row < rows; ++row) {
        auto id = chemComp->string("id", row);
        if (!id) continue;
        std::string key(*id);
        components.insert_or_assign(
            key, ComponentRef{key, owned(chemComp->string("type", row)), owned(chemComp->string("name", row)),
                              owned(chemComp->string("formula", row)), chemComp->doubleValue("formula_weight", row)});
    }
    return components;
}

Assemblies readAssemblies(const CIFDataBlock& block) {
    static const std::string matrixItems[3][3] = {{"matrix[1][1]", "matrix[1][2]", "matrix[1][3]"},
                                                  {"matrix[2][1]", "matrix[2][2]", "matrix[2][3]"},
                                                  {"matrix[3][1]", "matrix[3][2]", "matrix[3][3]"}};
    static const std::string vectorItems[3] = {"vector[1]", "vector[2]", "vector[3]"};

    Assemblies out;
    if (const CIFCategory* opers = block["pdbx_struct_oper_list"]) {
        for (std::int64_t row = 0, rows = rowsOf(*opers); row < rows; ++row) {
            auto id = opers->string("id", row);
            if (!id) continue;
            // Three rows of four, the rotation in the first three columns and the translation in
            // the last. So matrix[2][3] goes to index 6 and vector[2] to index 7.
            std::array<float, 12> m{};
            bool valid = true;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    auto element = opers->floatValue(matrixItems[r][c], row);
                    if (!element) {
                        valid = false;
                        break;
                    }
                    m[std::size_t(4 * r + c)] = *element;
                }
                // A missing translation component counts as zero and, unlike a missing rotation
                // element, does not invalidate the operator.
                m[std::size_t(4 * r + 3)] = opers->floatValue(vectorItems[r], row).value_or(0.f);
            }
            // A rotation that cannot be read is not guessed at: the operator leaves
            // its chains where they are.
            if (!valid) m = SymmetryOperation::identity().matrix;
            std::string key(*id);
            out.operations.insert_or_assign(key, SymmetryOperation{key, owned(opers->string("type", row)), m});
        }
    }

    std::map<std::string, std::vector<AssemblyGen>> gens;
    if (const CIFCategory* gen = block["pdbx_struct_assembly_gen"]) {
        for (std::int64_t row = 0, rows = rowsOf(*gen); row < rows; ++row) {
            auto assemblyID = gen->string("assembly_id", row);
            if (!assemblyID) continue;
            std::vector<std::string> asymIDs;
            std::string_view list = gen->string("asym_id_list", row).value_or("");
            // The bound includes the list's end so that the piece after the last comma is visited;
            // a search that finds no comma is cut to the end, and the next start then passes it.
            // "A, B" gives "A" and "B", and "A,,B" gives the same two.
            for (std::size_t start = 0; start <= list.size();) {
                std::size_t comma = std::min(list.find(',', start), list.size());
                std::string_view piece = list.substr(start, comma - start);
                if (!piece.empty()) asymIDs.emplace_back(text::trimmedSpacesAndTabs(piece));
                start = comma + 1;
            }
            // A row without an expression applies operator "1". The expression is stored as text
            // and not expanded here.
            std::string expression(gen->string("oper_expression", row).value_or("1"));
            // An assembly may have several generator rows, each with its own chains and operators;
            // they accumulate in file order.
            gens[std::string(*assemblyID)].push_back(AssemblyGen{std::move(asymIDs), std::move(expression)});
        }
    }

    // When this category is present it decides which assemblies exist and in what order:
    // generators with an unlisted id are ignored, and a listed assembly without generators is kept
    // with an empty list. Otherwise the generators alone define the assemblies, without details or
    // count.
    if (const CIFCategory* assemblies = block["pdbx_struct_assembly"]) {
        for (std::int64_t row = 0, rows = rowsOf(*assemblies); row < rows; ++row) {
            auto id = assemblies->string("id", row);
            if (!id) continue;
            std::string key(*id);
            std::vector<AssemblyGen> its;
            if (auto it = gens.find(key); it != gens.end()) its = it->second;
            out.assemblies.push_back(Assembly{key, owned(assemblies->string("details", row)),
                                              assemblies->intValue("oligomeric_count", row), std::move(its)});
        }
    } else {
        // The map orders ids as text, so "10" comes before "2".
        for (auto& [id, list] : gens)
            out.assemblies.push_back(Assembly{id, std::nullopt, std::nullopt, std::move(list)});
    }
    return out;
}

// The chain ranges index the observed list on entry and the merged list on return. They need to
// cover every observed residue exactly once, since a residue outside them is not carried over and
// its renumbering entry stays 0. When there is nothing to insert, the residues come back as they
// were, the chains are untouched and the absent renumbering says that old indices still hold.
Merged merge(std::vector<Residue> observed, std::vector<Chain>& chains, const CIFCategory* scheme) {
    if (!scheme || scheme->rowCount < 1) return {std::move(observed), std::nullopt};

    struct Unobserved {
        std::int64_t seq;
        std::string comp;
        std::optional<std::int64_t> authSeq;
        std::optional<std::string> inst;
    };
    std::unordered_map<std::string, std::vector<Unobserved>> byChain;
    bool collected = false;
    for (std::int64_t row = 0, rows = rowsOf(*scheme); row < rows; ++row) {
        auto asym = scheme->string("asym_id", row);
        auto seq = scheme->intValue("seq_id", row);
        // A row that gives pdb_mon_id is an observed residue and is already in the list; only rows
        // without it are gathered for insertion.
        if (!asym || !seq || scheme->string("pdb_mon_id", row)) continue;
        auto authSeq = scheme->intValue("auth_seq_num", row);
        if (!authSeq) authSeq = scheme->intValue("pdb_seq_num", row);
        byChain[std::string(*asym)].push_back(Unobserved{*seq,
                                                         std::string(scheme->string("mon_id", row).value_or("UNK")),
                                                         authSeq, owned(scheme->string("pdb_ins_code", row))});
        collected = true;
    }
    if (!collected) return {std::move(observed), std::nullopt};
    // The merge below walks each list once from the front, so it has to ascend by sequence number.
    // Stability keeps rows that share a number in file order.
    for (auto& [asym, list] : byChain)
        std::stable_sort(list.begin(), list.end(),
                         [](const Unobserved& a, const Unobserved& b) { return a.seq < b.seq; });

    static const std::vector<Unobserved> none;
    std::vector<Residue> residues;
    residues.reserve(observed.size());
    std::vector<std::int32_t> renumbering(observed.size(), 0);
    std::vector<Chain> rebuilt;
    rebuilt.reserve(chains.size());
    for (std::size_t p = 0; p < chains.size(); ++p) {
        const Chain& chain = chains[p];
        auto found = byChain.find(chain.labelAsymID);
        const std::vector<Unobserved>& entries = found == byChain.end() ? none : found->second;
        const auto insert = [&](const Unobserved& u) {
            residues.push_back(Residue{u.comp, u.authSeq, u.seq, u.inst, std::int64_t(p), chain.entityID, false, {}});
        };
        const std::int64_t start = std::int64_t(residues.size());
        std::size_t i = 0;
        // The range is clipped to the observed list at both ends, so a chain range that reaches
        // outside it cannot index past it.
        const std::int64_t end = std::min(chain.residues.upper, std::int64_t(observed.size()));
        for (std::int64_t r = std::max<std::int64_t>(chain.residues.lower, 0); r < end; ++r) {
            Residue& residue = observed[std::size_t(r)];
            // Observed 3, 4, 7 with unobserved 1, 2, 5, 6, 8 gives 1 to 8 in order: 1 and 2 go in
            // before 3, 5 and 6 before 7, and 8 after the loop. On equal numbers the observed
            // residue comes first. A residue without a label number first draws in all remaining
            // entries, so it follows the chain's whole sequence.
            while (i < entries.size() && (!residue.labelSeqID || entries[i].seq < *residue.labelSeqID))
                insert(entries[i++]);
            residue.chainIndex = std::int64_t(p);
            // The size before the push is the index this residue is about to take: with two
            // entries inserted ahead of it, the first observed residue of the first chain moves
            // from 0 to 2.
            renumbering[std::size_t(r)] = std::int32_t(residues.size());
            residues.push_back(std::move(residue));
        }
        while (i < entries.size()) insert(entries[i++]);
        // The new range includes the inserted residues, so a chain can grow even if its observed
        // range was empty. Scheme rows for a chain not in the list are never inserted.
        rebuilt.push_back(
            Chain{chain.authAsymID, chain.labelAsymID, chain.entityID, {start, std::int64_t(residues.size())}});
    }
    // Replaced only after the loop, which still reads the old chains and their ranges by
    // reference.
    chains = std::move(rebuilt);
    return {std::move(residues), std::move(renumbering)};
}

} // namespace quib::mmcif
