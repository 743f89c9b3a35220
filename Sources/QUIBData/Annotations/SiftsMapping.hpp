#pragma once

// Numbering frames, numbers within them, and the SIFTS mapping of one archive entry's chains onto UniProt sequences.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBCore/Error.hpp"

namespace quib {

// The frame a residue number is meant in: the deposited author numbering, the
// label (entity sequence) numbering, one UniProt sequence, or a named scheme.
class NumberingFrame {
public:
    enum class Kind : std::uint8_t { author, label, uniprot, scheme };

    NumberingFrame() = default; // author
    static NumberingFrame author() { return {}; }
    static NumberingFrame label() { return NumberingFrame(Kind::label, ""); }
    static NumberingFrame uniprot(std::string accession) { return NumberingFrame(Kind::uniprot, std::move(accession)); }
    static NumberingFrame scheme(std::string name) { return NumberingFrame(Kind::scheme, std::move(name)); }

    Kind kind() const noexcept { return kind_; }
    // The accession or the scheme's name; empty for author and label.
    const std::string& payload() const noexcept { return payload_; }

    // "author", "label", "UniProt P00533", or the scheme's name.
    std::string describing() const;

    // {"author":{}}, {"uniprot":{"_0":"P00533"}}. Reading counts only the four
    // case names, of which exactly one must be present; throws JSONError.
    std::string encoded() const;
    static NumberingFrame decoded(std::string_view json);

    friend bool operator==(const NumberingFrame&, const NumberingFrame&) = default;

private:
    NumberingFrame(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}
    Kind kind_ = Kind::author;
    std::string payload_;
};

// One residue number in one frame.
struct FramedNumber {
    NumberingFrame frame;
    std::int64_t number = 0;
    std::optional<std::string> insertionCode;

    // "145A [author]", "212 [UniProt P00533]".
    std::string describing() const;
    // {"frame":…,"number":…,"insertionCode":…}, the code left out when absent. Throws JSONError.
    std::string encoded() const;
    static FramedNumber decoded(std::string_view json);

    friend bool operator==(const FramedNumber&, const FramedNumber&) = default;
};

// One stretch of one chain matching one stretch of a UniProt sequence, residue
// for residue; every range includes both ends. A segment read from a reply has
// label and UniProt ranges whose lengths and offsets fit in 64 bits.
struct SiftsSegment {
    std::string authorChainID;
    std::string labelChainID;
    std::int64_t entityID = 0;
    std::string uniprot;
    std::string uniprotName;
    std::optional<std::int64_t> authorStart;
    std::optional<std::int64_t> authorEnd;
    std::int64_t labelStart = 0;
    std::int64_t labelEnd = 0;
    std::int64_t uniprotStart = 0;
    std::int64_t uniprotEnd = 0;
    double identity = 1;
    double coverage = 1;

    // labelEnd - labelStart + 1; 0 when that does not fit in 64 bits.
    std::int64_t length() const;
    friend bool operator==(const SiftsSegment&, const SiftsSegment&) = default;
};

// The failures of reading or resolving a SIFTS mapping, each naming the entry.
class ResolverError : public Error {
public:
    enum class Kind : std::uint8_t { malformedSifts, noMapping, notResolvedOffline };

    static ResolverError malformedSifts(std::string id) {
        return ResolverError(Kind::malformedSifts, "the SIFTS response for " + id + " could not be read", id);
    }
    static ResolverError noMapping(std::string id) {
        return ResolverError(Kind::noMapping, id + " has no UniProt mapping in SIFTS", id);
    }
    static ResolverError notResolvedOffline(std::string id) {
        return ResolverError(Kind::notResolvedOffline, id + " is not in the local cache, and QUIB is offline", id);
    }

    Kind kind() const noexcept { return kind_; }
    const std::string& id() const noexcept { return id_; }
    friend bool operator==(const ResolverError& a, const ResolverError& b) {
        return a.kind_ == b.kind_ && a.id_ == b.id_;
    }

private:
    ResolverError(Kind kind, std::string text, std::string id)
        : Error(std::move(text)), kind_(kind), id_(std::move(id)) {}
    Kind kind_;
    std::string id_;
};

// The SIFTS mapping of one archive entry: segments sorted by author chain,
// then label start, then accession, the sort stable.
struct SiftsMapping {
    std::string pdbID;
    std::vector<SiftsSegment> segments;
    std::string sourceVersion;
    std::string accessed; // "yyyy-MM-dd"

    // Reads the service's reply for one entry: the member named pdbID in lower
    // case, else in upper case, else the first member. A mapping missing a
    // required number, or whose numbers would overflow, is skipped. Throws
    // JSONError (not JSON, or beyond the replies' limits), ReplyError (an
    // error report, or an object naming no entry) or ResolverError
    // (malformedSifts for a top level that is no object, noMapping when an
    // entry is named but no segment was built).
    static SiftsMapping parse(std::string_view body, const std::string& pdbID, const std::string& sourceVersion,
                              const std::string& accessed);

    // The first segment of the chain covering the label number gives the
    // accession and the UniProt position; none in a gap or outside.
    std::optional<std::pair<std::string, std::int64_t>> uniprotNumber(std::int64_t labelSeq,
                                                                      std::string_view authorChain) const;
    // The first segment of the accession (and of the chain, when one is given)
    // covering the UniProt position.
    std::optional<std::int64_t> labelSeq(std::int64_t uniprotNumber, std::string_view accession,
                                         std::optional<std::string_view> authorChain = std::nullopt) const;
    // The chain's accessions, each once, in segment order.
    std::vector<std::string> accessions(std::string_view authorChain) const;

    // The stored form: {"pdbID", "segments", "sourceVersion", "accessed"}, the
    // segments' members named as their fields. Throws JSONError.
    std::string encoded() const;
    static SiftsMapping decoded(std::string_view json);

    friend bool operator==(const SiftsMapping&, const SiftsMapping&) = default;
};

} // namespace quib

template <>
struct std::hash<quib::NumberingFrame> {
    std::size_t operator()(const quib::NumberingFrame& frame) const noexcept {
        return std::hash<std::string>()(frame.payload()) * 31 + std::size_t(frame.kind());
    }
};

template <>
struct std::hash<quib::FramedNumber> {
    std::size_t operator()(const quib::FramedNumber& n) const noexcept {
        std::size_t h = std::hash<quib::NumberingFrame>()(n.frame);
        h = h * 31 + std::hash<std::int64_t>()(n.number);
        return h * 31 + (n.insertionCode ? std::hash<std::string>()(*n.insertionCode) : 0x9e37);
    }
};
