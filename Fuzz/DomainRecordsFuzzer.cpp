// Any reply body is read by each domain service's reader, Pfam, KLIFS and
// GPCRdb, as records or refused with JSONError, ReplyError or that service's DomainError;
// the records kept hold what each reader promises of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "QUIBData/Annotations/DomainRecords.hpp"
#include "QUIBData/Annotations/JSONError.hpp"
#include "QUIBData/Annotations/ReplyError.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

namespace {

// Runs one reader, which may only refuse in words naming its service.
template <typename Read>
void refusedOrRead(const char* source, Read read) {
    try {
        read();
    } catch (const quib::JSONError& e) {
        check((e.kind() == quib::JSONError::Kind::notJSON || e.kind() == quib::JSONError::Kind::beyondLimits) &&
              !e.description().empty());
    } catch (const quib::ReplyError& e) {
        check(e.source() == source && !e.detail().empty() && !e.description().empty());
    } catch (const quib::DomainError& e) {
        check(e.source() == source && !e.description().empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    refusedOrRead("Pfam", [&] {
        for (const quib::PfamDomain& domain : quib::Pfam::parse(body)) {
            check(!domain.fragments.empty());
            for (const quib::PositionRange& f : domain.fragments) check(f.lower <= f.upper);
        }
    });
    refusedOrRead("KLIFS", [&] {
        for (const quib::KlifsStructure& s : quib::Klifs::parseStructures(body)) {
            check(!s.kinase.empty() && !s.chain.empty() && s.kinase != "na" && s.chain != "na");
            for (const auto* text : {&s.dfg, &s.alphaCHelix, &s.ligand}) check(!*text || (!(*text)->empty() && **text != "na"));
            check(s.summary().starts_with(s.kinase));
        }
    });
    refusedOrRead("KLIFS", [&] {
        // The region is the label's pieces but the last, empty pieces dropped
        // (".gl.4" is in region "gl"), so its letters begin the label's.
        const auto letters = [](std::string text) {
            std::erase(text, '.');
            return text;
        };
        for (const quib::KlifsPosition& p : quib::Klifs::parsePocket(body))
            check(letters(p.label).starts_with(letters(p.region())));
    });
    refusedOrRead("GPCRdb", [&] {
        const auto residues = quib::GPCRdb::parse(body);
        std::size_t positions = 0;
        for (const quib::GPCRdb::Segment& s : quib::GPCRdb::segments(residues)) {
            check(!s.positions.empty());
            positions += s.positions.size();
        }
        check(positions == residues.size());
    });
    if (const auto name = quib::GPCRdb::proteinName(body)) check(name->size() == size && size <= 32);
    return 0;
}
