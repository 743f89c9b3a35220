#pragma once

// A UniProt entry and its sequence features, and the reader of the entry reply.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// A UniProt reply that is no entry: not an object, or without a primary accession.
class UniProtError : public Error {
public:
    enum class Kind : std::uint8_t { malformed };

    static UniProtError malformed() { return UniProtError(Kind::malformed); }

    Kind kind() const noexcept { return kind_; }
    friend bool operator==(const UniProtError& a, const UniProtError& b) { return a.kind_ == b.kind_; }

private:
    explicit UniProtError(Kind kind) : Error("the UniProt entry could not be read"), kind_(kind) {}
    Kind kind_;
};

// One sequence feature of a UniProt entry; both ends are covered.
struct UniProtFeature {
    std::string type; // as the reply spells it: "Binding site"
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::string description;
    std::optional<std::string> ligand;

    std::string id() const;
    // "Binding site · heme", "Disulfide bond 22–95", "Domain · Ubiquitin-like".
    std::string label() const;
    friend bool operator==(const UniProtFeature&, const UniProtFeature&) = default;
};

struct UniProtEntry {
    std::string accession;
    std::string name;
    std::optional<std::string> proteinName;
    std::optional<std::int64_t> length;
    std::vector<UniProtFeature> features;
    std::optional<std::string> function;
    std::optional<std::string> organism;
    std::optional<std::string> gene;
    std::vector<std::string> keywords;
    friend bool operator==(const UniProtEntry&, const UniProtEntry&) = default;
};

struct UniProtFeatures {
    UniProtFeatures() = delete;
    // Reads a UniProt REST entry in JSON. Throws JSONError when the body is not
    // JSON or beyond the replies' limits, ReplyError for the service's error
    // report, and UniProtError when it is no entry otherwise; every other missing or
    // mistyped value is absent or empty, and a feature whose ends are not both
    // exact integers is left out.
    static UniProtEntry parse(std::string_view body);
    // The function text without its evidence: parenthesised groups citing
    // "PubMed:" or "ECO:", reading "By similarity" or "Probable", and an
    // unclosed group with all after it; spacing before "." and "," tidied.
    static std::string stripEvidence(std::string_view text);
    // How many features have a type not in shownTypes.
    static std::size_t withheld(const std::vector<UniProtFeature>& features);
    // The feature types the margin shows as chips (exact spelling).
    static const std::set<std::string, std::less<>>& shownTypes();
    // Types whose two ends name two linked residues rather than a range.
    static const std::set<std::string, std::less<>>& pairedTypes();
    // The residue rows of a feature in one author chain, through the first
    // SIFTS segment of the accession and chain that holds each position; in
    // position order, each row once, positions that reach no residue skipped.
    // A paired type covers its two ends only; a range ending before its start
    // covers the start.
    static std::vector<std::int64_t> residues(const UniProtFeature& of, std::string_view accession,
                                              const SiftsMapping& mapping, const Structure& in,
                                              std::string_view authorChain);
    // An author chain's first row for each label number, made once for many
    // features of one reply, so each feature costs only the rows it reaches.
    struct ChainRows {
        std::string authorChain;
        std::map<std::int64_t, std::int64_t> rowOfLabel;
        static ChainRows of(const Structure& in, std::string_view authorChain);
    };
    static std::vector<std::int64_t> residues(const UniProtFeature& of, std::string_view accession,
                                              const SiftsMapping& mapping, const ChainRows& rows);
};

} // namespace quib

template <>
struct std::hash<quib::UniProtError> {
    std::size_t operator()(const quib::UniProtError& error) const noexcept { return std::size_t(error.kind()); }
};
