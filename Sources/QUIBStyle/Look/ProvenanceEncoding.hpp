#pragma once

// The provenance entries as each container spells them, and read back.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBStyle/Look/FigureProvenance.hpp"

namespace quib {

// A provenance value holding a character its container cannot carry at all.
class ProvenanceError : public Error {
public:
    enum class Kind : std::uint8_t { unwritableCharacter, unusableKey };

    static ProvenanceError unwritableCharacter(FigureContainer container, std::string key, char32_t character);
    // Empty, too long, or spaced as the container forbids.
    static ProvenanceError unusableKey(FigureContainer container, std::string key);

    Kind kind() const noexcept { return kind_; }
    FigureContainer container() const noexcept { return container_; }
    const std::string& key() const noexcept { return key_; }
    char32_t character() const noexcept { return character_; }

private:
    ProvenanceError(Kind kind, FigureContainer container, std::string key, char32_t character, std::string description)
        : Error(std::move(description)), kind_(kind), container_(container), key_(std::move(key)),
          character_(character) {}
    Kind kind_;
    FigureContainer container_;
    std::string key_;
    char32_t character_;
};

// The provenance entries as each container spells them, and read back. A
// writer calls these so that any script text — quotes, brackets, markup
// characters, any language — comes back byte for byte.
struct ProvenanceEncoding {
    ProvenanceEncoding() = delete;
    using Entries = std::vector<FigureProvenance::Entry>;
    using Dictionary = std::map<std::string, std::string>;

    // SVG: the figure's metadata element with one entry element per entry.
    // Throws ProvenanceError for a control character XML 1.0 cannot hold.
    static std::string svgMetadata(const Entries& entries);
    // The entries of the first metadata element svgMetadata wrote; malformed
    // entries are passed over.
    static Dictionary readSVGMetadata(std::string_view svg);
    // Markup characters as entities; tab, line feed and carriage return as
    // character references, so no XML reader normalises them away.
    static std::string xmlEscaped(std::string_view text);

    // PDF: the document-information dictionary, one name and text string per entry.
    static std::string pdfInformation(const Entries& entries);
    static Dictionary readPDFInformation(std::string_view dictionary);
    // ASCII text as a literal string with its delimiters escaped; any other
    // text as UTF-16BE with a byte-order mark, in hexadecimal.
    static std::string pdfString(std::string_view utf8);
    static std::string pdfName(std::string_view name);

    // PNG: one whole international-text chunk (length, type, data, CRC),
    // uncompressed, with the keyword as key and the UTF-8 value as text.
    // Throws ProvenanceError for a NUL in the value or a key that is no keyword.
    static std::string pngTextChunk(const FigureProvenance::Entry& entry);
    // None unless the bytes are one whole, intact, uncompressed text chunk.
    static std::optional<FigureProvenance::Entry> readPNGTextChunk(std::string_view chunk);
};

} // namespace quib
