// Any reply body becomes a SIFTS mapping or fails with JSONError, ReplyError or
// ResolverError; a mapping's segments stay in order, move between frames at
// every end without overflow, and come back whole from their stored form.
// The stored forms of frames and numbers read back as they were written.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "QUIBData/Annotations/JSONError.hpp"
#include "QUIBData/Annotations/ReplyError.hpp"
#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

namespace {

// A read reply's segments are sorted and their lengths fit.
void checkRead(const quib::SiftsMapping& m) {
    for (std::size_t k = 0; k < m.segments.size(); ++k) {
        const quib::SiftsSegment& s = m.segments[k];
        if (k > 0) {
            const quib::SiftsSegment& p = m.segments[k - 1];
            check(std::tie(p.authorChainID, p.labelStart, p.uniprot) <=
                  std::tie(s.authorChainID, s.labelStart, s.uniprot));
        }
        check(s.labelEnd < s.labelStart || s.length() == s.labelEnd - s.labelStart + 1);
    }
}

// A stored mapping is taken as written, so only the lookups' own bounds hold.
void checkNumbers(const quib::SiftsMapping& m) {
    for (const quib::SiftsSegment& s : m.segments) {
        (void)s.length();
        for (const std::int64_t label : {s.labelStart, s.labelEnd}) {
            // The chain's first segment covering the label answers, maybe another.
            if (const auto unp = m.uniprotNumber(label, s.authorChainID)) (void)m.labelSeq(unp->second, unp->first);
        }
        for (const std::int64_t unp : {s.uniprotStart, s.uniprotEnd, std::numeric_limits<std::int64_t>::max(),
                                       std::numeric_limits<std::int64_t>::min()}) {
            (void)m.labelSeq(unp, s.uniprot, std::string_view(s.authorChainID));
            (void)m.labelSeq(unp, s.uniprot);
        }
        check(!m.accessions(s.authorChainID).empty());
    }
}

// A stored form read strictly, none when it is refused in words.
template <typename Read>
auto stored(Read read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const quib::JSONError& e) {
        check(!e.description().empty());
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    std::optional<quib::SiftsMapping> read;
    try {
        read = quib::SiftsMapping::parse(body, "7XSV", "fuzz", "2000-01-01");
    } catch (const quib::JSONError& e) {
        check((e.kind() == quib::JSONError::Kind::notJSON || e.kind() == quib::JSONError::Kind::beyondLimits) &&
              !e.description().empty());
    } catch (const quib::ReplyError& e) {
        check(e.source() == "SIFTS" && !e.detail().empty() && !e.description().empty());
    } catch (const quib::ResolverError& e) {
        check(e.id() == "7XSV" && !e.description().empty());
    }
    if (read) {
        check(!read->segments.empty());
        checkRead(*read);
        checkNumbers(*read);
        // A reply's texts are UTF-8, so the stored form takes them all and gives them back.
        check(quib::SiftsMapping::decoded(read->encoded()) == *read);
    }
    // The stored forms, read strictly; what reads writes back as it was.
    if (const auto m = stored([&] { return quib::SiftsMapping::decoded(body); })) {
        checkNumbers(*m);
        check(quib::SiftsMapping::decoded(m->encoded()) == *m);
    }
    if (const auto f = stored([&] { return quib::NumberingFrame::decoded(body); })) {
        check(quib::NumberingFrame::decoded(f->encoded()) == *f);
        (void)f->describing();
    }
    if (const auto n = stored([&] { return quib::FramedNumber::decoded(body); })) {
        check(quib::FramedNumber::decoded(n->encoded()) == *n);
        (void)n->describing();
    }
    return 0;
}
