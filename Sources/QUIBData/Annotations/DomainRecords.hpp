#pragma once

// The records of the domain services (Pfam domains, KLIFS structures, GPCRdb residues) and their reply readers.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "QUIBData/Model/Annotations.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// A domain service's reply of the wrong shape: "the KLIFS reply could not be
// read". The source is "Pfam", "KLIFS" or "GPCRdb".
class DomainError : public Error {
public:
    enum class Kind : std::uint8_t { malformed };

    static DomainError malformed(std::string source) {
        std::string text = "the " + source + " reply could not be read";
        return DomainError(Kind::malformed, std::move(text), std::move(source));
    }

    Kind kind() const noexcept { return kind_; }
    const std::string& source() const noexcept { return source_; }
    friend bool operator==(const DomainError& a, const DomainError& b) {
        return a.kind_ == b.kind_ && a.source_ == b.source_;
    }

private:
    DomainError(Kind kind, std::string text, std::string source)
        : Error(std::move(text)), kind_(kind), source_(std::move(source)) {}
    Kind kind_;
    std::string source_;
};

// The readers below take a reply body and throw JSONError (not JSON at all, or
// beyond the replies' limits), ReplyError (the service's error report, or a
// Pfam object with none of an InterPro list's members) or DomainError (a top
// level of the wrong kind). Inside a well-formed top level a
// record lacking a required value is skipped; other missing or mistyped values
// take their defaults.

// A closed range of UniProt positions.
struct PositionRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    friend bool operator==(const PositionRange&, const PositionRange&) = default;
};

// A Pfam entry with located fragments on one protein.
struct PfamDomain {
    std::string accession;
    std::string name;
    std::string type = "domain";
    std::optional<std::string> integrated; // the InterPro entry
    std::vector<PositionRange> fragments;  // UniProt positions, in reply order

    const std::string& id() const noexcept { return accession; }
    const std::string& label() const noexcept { return name; }
    friend bool operator==(const PfamDomain&, const PfamDomain&) = default;
};

struct KlifsStructure {
    std::int64_t structureID = 0;
    std::string kinase = "kinase";
    std::string chain = "A";
    std::optional<std::string> dfg;
    std::optional<std::string> alphaCHelix;
    std::optional<std::string> ligand;

    // "EGFR · DFG-in · αC-out".
    std::string summary() const;
    friend bool operator==(const KlifsStructure&, const KlifsStructure&) = default;
};

struct GPCRdbResidue {
    std::int64_t sequenceNumber = 0;
    std::string segment;
    std::optional<std::string> genericNumber;
    friend bool operator==(const GPCRdbResidue&, const GPCRdbResidue&) = default;
};

struct Pfam {
    Pfam() = delete;
    // The InterPro reply listing the Pfam entries of one UniProt accession: an
    // object whose "results" each give one domain, when the result has an
    // accession and at least one fragment with start <= end.
    static std::vector<PfamDomain> parse(std::string_view body);
};

struct Klifs {
    Klifs() = delete;
    // A list of objects, one structure record each; "na" and empty texts are none.
    static std::vector<KlifsStructure> parseStructures(std::string_view body);
    // A list of objects, one pocket position each; a position without a
    // decimal X-ray residue number keeps its place with no residue.
    static std::vector<KlifsPosition> parsePocket(std::string_view body);
};

struct GPCRdb {
    GPCRdb() = delete;
    // A list of objects, one receptor residue each.
    static std::vector<GPCRdbResidue> parse(std::string_view body);
    // The name GPCRdb requests use, the UniProt entry name in lower case; none
    // unless the name is 1 to 32 ASCII letters, digits and "_", since it
    // becomes part of a request path.
    static std::optional<std::string> proteinName(std::string_view uniprotEntryName);
    struct Segment {
        std::string name;
        std::vector<std::int64_t> positions;
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    // Segments in order of first appearance, each with its positions in input order.
    static std::vector<Segment> segments(const std::vector<GPCRdbResidue>& residues);
};

struct DomainAnnotations {
    DomainAnnotations() = delete;
    // Residue index to Pfam domain name: each residue with a label number is
    // taken to UniProt through the first segment of its author chain covering
    // that number, and gets the first domain with a fragment holding the
    // position.
    static std::map<std::int64_t, std::string> assign(const std::vector<PfamDomain>& domains,
                                                      const Structure& structure, const SiftsMapping& mapping);
};

} // namespace quib
