// Any bytes are read as a PNG's text chunks, an SVG's metadata and a PDF's
// information dictionary without fault, and what each gives is written back
// through the same container and read again unchanged; a figure's
// provenance read from any of them writes out and reads back equal.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Text.hpp"
#include "QUIBRender/Export/PNGTextChunks.hpp"
#include "QUIBRender/Export/VectorExport.hpp"
#include "QUIBStyle/Look/FigureProvenance.hpp"
#include "QUIBStyle/Look/ProvenanceEncoding.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

namespace {

using Dictionary = std::map<std::string, std::string>;

std::vector<quib::FigureProvenance::Entry> entriesOf(const Dictionary& d) {
    std::vector<quib::FigureProvenance::Entry> out;
    for (const auto& [key, value] : d) out.push_back({key, value});
    return out;
}

void checkProvenance(const Dictionary& d) {
    const auto provenance = quib::FigureProvenance::read(d);
    if (!provenance) return;
    Dictionary written;
    for (const auto& entry : provenance->entries()) written[entry.key] = entry.value;
    check(quib::FigureProvenance::read(written) == provenance);
    (void)provenance->scriptIsRunnable();
    (void)provenance->frozenBindingCount();
}

void png(std::string_view bytes) {
    Dictionary stored;
    try {
        stored = quib::PNGTextChunks::parsed(bytes, "fuzz.png");
    } catch (const quib::PNGTextChunks::Failure& f) {
        check(f.kind() == quib::PNGTextChunks::Failure::Kind::notAPNG);
        return;
    }
    std::vector<quib::PNGTextChunks::Entry> entries;
    for (const auto& [key, value] : stored) {
        check(!key.empty() && quib::text::isUTF8(key) && quib::text::isUTF8(value));
        if (key.size() <= 79) entries.push_back({key, value});
        const quib::FigureProvenance::Entry entry{key, value};
        try {
            check(quib::ProvenanceEncoding::readPNGTextChunk(quib::ProvenanceEncoding::pngTextChunk(entry)) == entry);
        } catch (const quib::ProvenanceError& e) {
            check(!e.description().empty());
        }
    }
    // Entries appended before the end read back over what was there.
    try {
        Dictionary expected = stored;
        for (const auto& entry : entries) expected[entry.key] = entry.value;
        check(quib::PNGTextChunks::parsed(quib::PNGTextChunks::appended(entries, bytes, "fuzz.png"), "fuzz.png") ==
              expected);
    } catch (const quib::PNGTextChunks::Failure& f) {
        check(f.kind() == quib::PNGTextChunks::Failure::Kind::noEND ||
              f.kind() == quib::PNGTextChunks::Failure::Kind::chunkTooLong);
    }
    checkProvenance(stored);
    (void)quib::ProvenanceEncoding::readPNGTextChunk(bytes);
}

void svg(std::string_view text) {
    // The file reader refuses text that is not UTF-8 before parsing it.
    if (quib::text::isUTF8(text)) checkProvenance(quib::VectorExport::svgProvenance(text));
    const Dictionary metadata = quib::ProvenanceEncoding::readSVGMetadata(text);
    checkProvenance(metadata);
    if (!quib::text::isUTF8(text)) return;
    std::string written;
    try {
        written = quib::ProvenanceEncoding::svgMetadata(entriesOf(metadata));
    } catch (const quib::ProvenanceError& e) {
        check(!e.description().empty());
        return;
    }
    check(quib::ProvenanceEncoding::readSVGMetadata(written) == metadata);
    check(quib::VectorExport::svgProvenance("<svg xmlns=\"http://www.w3.org/2000/svg\">\n" + written + "</svg>\n") ==
          metadata);
}

void pdf(std::string_view text) {
    const Dictionary information = quib::ProvenanceEncoding::readPDFInformation(text);
    checkProvenance(information);
    // Names are read a byte to a character, so only ASCII keys come back as written.
    Dictionary ascii;
    for (const auto& [key, value] : information)
        if (quib::text::isAscii(key)) ascii.emplace(key, value);
    check(quib::ProvenanceEncoding::readPDFInformation(quib::ProvenanceEncoding::pdfInformation(entriesOf(ascii))) ==
          ascii);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    png(bytes);
    svg(bytes);
    pdf(bytes);
    return 0;
}
