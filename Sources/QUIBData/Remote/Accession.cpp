/*
 * Turns typed text into a normalised accession or a reason for refusing it, and maps an accepted
 * one to the address of its coordinates. classify trims, turns away paths, strips a predicted
 * model's affixes and settles the case before it tests any shape. connector then picks a manifest
 * and endpoint by kind, and url fills that endpoint with the stored text.
 */
#include "QUIBData/Remote/Accession.hpp"

#include <vector>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

std::string describe(Accession::Problem::Kind kind, std::int64_t length) {
    using K = Accession::Problem::Kind;
    switch (kind) {
    case K::wrongLength: return std::to_string(length) + " characters: a PDB id has 4, a UniProt accession has 6 or 10";
    case K::empty: return "nothing to look up";
    case K::looksLikeAPath: return "that is a file path, not an accession";
    case K::pdbMustNotStartWithZero: return "a PDB id never starts with 0";
    case K::unrecognised:
        return "not a PDB id (1UBQ), a UniProt accession (P69905) or an extended PDB id (pdb_00001ubq)";
    }
    return "";
}

// Character classes read the first code point of each user-perceived character.
char32_t first(const std::string& character) { return text::decodeAt(character, 0).first; }
bool letter(const std::string& c) { return text::isLetter(first(c)); }
bool number(const std::string& c) { return text::hasNumericValue(first(c)); }
bool letterOrNumber(const std::string& c) { return letter(c) || number(c); }
bool oneOfOPQ(const std::string& c) { return c == "O" || c == "P" || c == "Q"; }

// Needs at + 4 characters to be present, since nothing here checks the length; isUniProt tests the
// size first.
bool block(const std::vector<std::string>& c, std::size_t at) {
    return letter(c[at]) && letterOrNumber(c[at + 1]) && letterOrNumber(c[at + 2]) && number(c[at + 3]);
}

} // namespace

Accession::Problem::Problem(Kind kind, std::int64_t length)
    : Error(describe(kind, length)), kind_(kind), length_(length) {}

bool Accession::isUniProt(std::string_view text) {
    const std::vector<std::string> c = text::graphemes(text);
    if (c.size() == 6) {
        if (oneOfOPQ(c[0]) && number(c[1]) && letterOrNumber(c[2]) && letterOrNumber(c[3]) && letterOrNumber(c[4]) &&
            number(c[5]))
            return true;
        // A first letter of O, P or Q has only the form above, so it must not fall through to this
        // one.
        return letter(c[0]) && !oneOfOPQ(c[0]) && number(c[1]) && block(c, 2);
    }
    // The ten-character form repeats the block: A0A024R161 splits into A, 0, A024 and R161.
    if (c.size() == 10) return letter(c[0]) && !oneOfOPQ(c[0]) && number(c[1]) && block(c, 2) && block(c, 6);
    return false;
}

std::variant<Accession, Accession::Problem> Accession::classify(std::string_view text) {
    using P = Problem::Kind;
    std::u32string points = text::decode(text);
    while (!points.empty() && text::isWhiteSpace(points.back())) points.pop_back();
    std::size_t start = 0;
    while (start < points.size() && text::isWhiteSpace(points[start])) ++start;
    std::string trimmed = text::encode(std::u32string_view(points).substr(start));
    if (trimmed.empty()) return Problem(P::empty);
    // Tested before the affixes are stripped, so "1ubq.cif" and "AF-P69905-F1-model_v6.cif" are
    // both reported as paths.
    if (trimmed.find_first_of("/.") != std::string::npos) return Problem(P::looksLikeAPath);
    // A predicted model's name: the accession follows "AF-", further parts after it.
    if (text::uppercased(trimmed).starts_with("AF-")) {
        trimmed.erase(0, 3);
        // "AF-P69905-F1" is cut to "P69905", which then goes through the ordinary tests.
        if (auto dash = trimmed.find('-'); dash != std::string::npos) trimmed.erase(dash);
    }
    const std::string upper = text::uppercased(trimmed);
    const std::string lower = text::lowercased(upper);
    if (lower.starts_with("pdb_")) {
        const std::vector<std::string> rest = text::graphemes(std::string_view(lower).substr(4));
        bool ok = rest.size() == 8;
        for (const std::string& c : rest) ok = ok && letterOrNumber(c);
        // The extended id is normalised to lower case, while the other two kinds are kept in upper
        // case.
        if (ok) return Accession(Kind::extendedPDB, lower);
        return Problem(P::unrecognised);
    }
    const std::vector<std::string> c = text::graphemes(upper);
    if (c.size() == 4) {
        // Comes before the digit test, which a zero would pass, so that it gets its own message.
        if (c[0] == "0") return Problem(P::pdbMustNotStartWithZero);
        if (!number(c[0])) return Problem(P::unrecognised);
        for (const std::string& each : c)
            if (!letterOrNumber(each)) return Problem(P::unrecognised);
        return Accession(Kind::pdb, upper);
    }
    if (isUniProt(upper)) return Accession(Kind::uniProt, upper);
    // The length is one the wrongLength message lists as valid, so the shape is blamed instead.
    if (c.size() == 6 || c.size() == 10) return Problem(P::unrecognised);
    return Problem(P::wrongLength, static_cast<std::int64_t>(c.size()));
}

Accession::Connector Accession::connector() const {
    const ConnectorManifest& manifest = kind_ == Kind::uniProt ? Connectors::alphafold() : Connectors::rcsb();
    const std::string endpoint = kind_ == Kind::uniProt ? "prediction" : "mmcif";
    // The endpoint is dereferenced at once, so both names chosen above must stay ids in their
    // manifests.
    return {manifest.id, manifest.name, manifest.host, endpoint, manifest.endpoint(endpoint)->path, manifest};
}

std::string Accession::url() const {
    const Connector c = connector();
    // An address the manifest declines to build comes back as an empty string.
    return c.manifest.url(*c.manifest.endpoint(c.endpointID), text_).value_or("");
}

} // namespace quib
