#pragma once

// The typed identifier of a public archive entry or a UniProt protein.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Remote/Connectors.hpp"

namespace quib {

// A typed identifier of a public archive entry or a UniProt protein, made
// only by classify; the text is always the normalised one.
class Accession {
public:
    enum class Kind : std::uint8_t { pdb, extendedPDB, uniProt };

    // Why a text names no accession; descriptions start in lower case, with no
    // full stop, for callers to place after their own words.
    class Problem : public Error {
    public:
        enum class Kind : std::uint8_t { wrongLength, empty, looksLikeAPath, pdbMustNotStartWithZero, unrecognised };
        Problem(Kind kind, std::int64_t length = 0);
        Kind kind() const noexcept { return kind_; }
        std::int64_t length() const noexcept { return length_; }
        friend bool operator==(const Problem& a, const Problem& b) {
            return a.kind_ == b.kind_ && a.length_ == b.length_;
        }

    private:
        Kind kind_;
        std::int64_t length_;
    };

    // Where the coordinates of an accession are fetched: a connector of the
    // catalogue and one of its endpoints. The manifest's id, name and host and
    // the endpoint's path are repeated beside them for the callers that read
    // only those.
    struct Connector {
        std::string id;   // "rcsb" or "afdb"
        std::string name; // the manifest's name, as shown to the user
        std::string host;
        std::string endpointID;
        std::string pathTemplate; // "{accession}" stands for the normalised text
        ConnectorManifest manifest;
        friend bool operator==(const Connector&, const Connector&) = default;
    };

    static std::variant<Accession, Problem> classify(std::string_view text);
    // Tests O, P and Q in upper case only.
    static bool isUniProt(std::string_view text);

    Kind kind() const noexcept { return kind_; }
    const std::string& normalised() const noexcept { return text_; }
    Connector connector() const;
    // https URL of the coordinates, on the connector's host as set.
    std::string url() const;

    friend bool operator==(const Accession&, const Accession&) = default;

private:
    Accession(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

} // namespace quib
