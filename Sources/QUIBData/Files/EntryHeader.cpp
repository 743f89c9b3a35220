/*
 * Collects an entry's header facts from separate mmCIF categories, each looked up on its own, so
 * one that is missing leaves just its own fields empty. Single values come from row 0 of their
 * category, with white space collapsed where they are prose. Revision dates, author names and the
 * citation need a choice among rows, which the helpers here make. The citation reader uses the
 * same name ordering as the depositor list, narrowed to the authors of the chosen citation.
 */
#include <algorithm>
#include <string_view>
#include <utility>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Files/EntryHeader.hpp"
#include "QUIBData/Files/MMCIFEntities.hpp"

namespace quib {

namespace {

// Every run of white space becomes one space, and none is left at either end.
std::string tidy(std::string_view text) {
    // A space is written only once another visible character follows, which drops trailing white
    // space, and it is not noted while the output is empty, which drops leading white space. So "
    // A \n B " becomes "A B".
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (char c : text) {
        if (text::isASCIIWhitespace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

std::optional<std::string_view> textAt(const CIFDataBlock& block, std::string_view category, std::string_view item,
                                       std::int64_t row = 0) {
    const CIFCategory* c = block[category];
    if (!c) return std::nullopt;
    return c->string(item, row);
}

std::optional<std::string> plain(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return std::string(*text);
}

// Text made only of white space comes back as a present but empty string; absence is reported only
// when the item itself gives no value.
std::optional<std::string> collapsed(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return tidy(*text);
}

std::optional<float> floatAt(const CIFDataBlock& block, std::string_view category, std::string_view item) {
    const CIFCategory* c = block[category];
    if (!c) return std::nullopt;
    return c->floatValue(item, 0);
}

// Dates are compared as text, which matches calendar order as long as they are written year first
// with padded fields: "2019-12-01" sorts before "2020-01-15". Rows without a date are passed over.
std::optional<std::string> latestRevision(const CIFDataBlock& block) {
    const CIFCategory* history = block["pdbx_audit_revision_history"];
    if (!history || history->rowCount < 1) return std::nullopt;
    std::optional<std::string_view> latest;
    for (std::int64_t row = 0, rows = mmcif::rowsOf(*history); row < rows; ++row) {
        auto date = history->string("revision_date", row);
        if (date && (!latest || *date > *latest)) latest = date;
    }
    return plain(latest);
}

// Names of the listed rows (all rows when none are listed), trimmed, in the
// order of their order item; a row with no usable order sorts by its position.
std::vector<std::string> ordered(const CIFCategory* category, std::string_view nameItem, std::string_view orderItem,
                                 const std::vector<std::int64_t>* rows = nullptr) {
    // A null category is accepted, so callers can pass a lookup result unchecked. A null row list
    // means all rows, whereas a list that is present but empty gives no names.
    if (!category || category->rowCount < 1) return {};
    const std::int64_t count = rows ? std::int64_t(rows->size()) : mmcif::rowsOf(*category);
    std::vector<std::pair<std::int64_t, std::string>> keyed;
    for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t row = rows ? (*rows)[std::size_t(k)] : k;
        auto name = category->string(nameItem, row);
        if (!name) continue;
        std::string_view kept = text::trimmedASCIIWhitespace(*name);
        if (kept.empty()) continue;
        // The fallback key is the position among the rows considered, not the row number in the
        // category. With orders 2, none and 1 at positions 0, 1 and 2 the keys are 2, 1 and 1.
        keyed.emplace_back(category->intValue(orderItem, row).value_or(k), std::string(kept));
    }
    // Stability settles equal keys by file order: keys 2, 1 and 1 put the second name first, then
    // the third, then the first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    names.reserve(keyed.size());
    for (auto& [key, name] : keyed) names.push_back(std::move(name));
    return names;
}

// The citation whose id is "primary" in any letter case is used, and the first row stands in when
// there is none.
std::optional<PDBHeader::Citation> citation(const CIFDataBlock& block) {
    const CIFCategory* citations = block["citation"];
    if (!citations || citations->rowCount < 1) return std::nullopt;
    std::int64_t primary = 0;
    for (std::int64_t row = 0, rows = mmcif::rowsOf(*citations); row < rows; ++row) {
        auto id = citations->string("id", row);
        if (id && text::equalsIgnoringASCIICase(*id, "primary")) {
            primary = row;
            break;
        }
    }

    std::vector<std::string> authors;
    if (const CIFCategory* citationAuthors = block["citation_author"]) {
        auto id = citations->string("id", primary);
        // Without a citation id, or without a column linking authors to citations, the authors
        // cannot be told apart, so the whole author table is taken.
        if (id && citationAuthors->column("citation_id")) {
            // Only the primary citation's authors; row positions count within those kept.
            std::vector<std::int64_t> kept;
            for (std::int64_t row = 0, rows = mmcif::rowsOf(*citationAuthors); row < rows; ++row) {
                auto owner = citationAuthors->string("citation_id", row);
                if (owner && *owner == *id) kept.push_back(row);
            }
            authors = ordered(citationAuthors, "name", "ordinal", &kept);
        } else {
            authors = ordered(citationAuthors, "name", "ordinal");
        }
    }

    auto title = collapsed(citations->string("title", primary));
    auto journal = collapsed(citations->string("journal_abbrev", primary));
    // Title, journal or authors are needed to make a citation; a row with just a year or an
    // identifier yields none. A title that collapsed to empty text still counts as present.
    if (!title && !journal && authors.empty()) return std::nullopt;
    // The values are positional and have to follow the order in which the fields of Citation are
    // declared.
    return PDBHeader::Citation{std::move(title),
                               std::move(journal),
                               plain(citations->string("journal_volume", primary)),
                               plain(citations->string("page_first", primary)),
                               plain(citations->string("page_last", primary)),
                               citations->intValue("year", primary),
                               plain(citations->string("pdbx_database_id_PubMed", primary)),
                               plain(citations->string("pdbx_database_id_DOI", primary)),
                               std::move(authors)};
}

} // namespace

PDBHeader EntryHeader::read(const CIFDataBlock& block) {
    PDBHeader h;
    h.entryID = plain(textAt(block, "entry", "id"));
    h.title = collapsed(textAt(block, "struct", "title"));
    h.classification = collapsed(textAt(block, "struct_keywords", "pdbx_keywords"));
    h.keywords = collapsed(textAt(block, "struct_keywords", "text"));
    h.method = collapsed(textAt(block, "exptl", "method"));
    h.resolution = floatAt(block, "refine", "ls_d_res_high");
    h.rWork = floatAt(block, "refine", "ls_R_factor_R_work");
    // The observed R factor stands in only when no working R factor could be read; a working value
    // that was read is not replaced.
    if (!h.rWork) h.rWork = floatAt(block, "refine", "ls_R_factor_obs");
    h.rFree = floatAt(block, "refine", "ls_R_factor_R_free");
    h.depositionDate = collapsed(textAt(block, "pdbx_database_status", "recvd_initial_deposition_date"));
    h.revisionDate = latestRevision(block);
    h.depositors = ordered(block["audit_author"], "name", "pdbx_ordinal");
    h.citation = quib::citation(block);
    return h;
}

} // namespace quib
