#pragma once

// A reply served as success that is no answer: the service's own error report, or a body that holds nothing its format defines.

#include <cstdint>
#include <string>

#include "QUIBCore/Error.hpp"

namespace quib {

// Services answer some failures (throttling, an outage, a bad request) with a
// success status and a small JSON body. Such a body must not read as an empty
// answer ("no domains", "no mapping"): the reader throws this, so the fetcher
// never stores the body and the service is asked again next time. Descriptions
// are lower-case clauses for callers to place after their own words.
class ReplyError : public Error {
public:
    enum class Kind : std::uint8_t { errorReport, noAnswer };

    // message: the service's words, as errorReport in ReplyJSON gives them.
    static ReplyError errorReport(std::string source, std::string message) {
        std::string text = "the " + source + " service answered with an error: " + message;
        return ReplyError(Kind::errorReport, std::move(text), std::move(source), std::move(message));
    }
    // lacking: what the body lacks, as a clause ("it names no entry").
    static ReplyError noAnswer(std::string source, std::string lacking) {
        std::string text = "the " + source + " reply is not an answer: " + lacking;
        return ReplyError(Kind::noAnswer, std::move(text), std::move(source), std::move(lacking));
    }

    Kind kind() const noexcept { return kind_; }
    // "Pfam", "SIFTS", "UniProt", "KLIFS", "GPCRdb".
    const std::string& source() const noexcept { return source_; }
    // The service's message, or what the body lacks.
    const std::string& detail() const noexcept { return detail_; }
    friend bool operator==(const ReplyError& a, const ReplyError& b) {
        return a.kind_ == b.kind_ && a.source_ == b.source_ && a.detail_ == b.detail_;
    }

private:
    ReplyError(Kind kind, std::string text, std::string source, std::string detail)
        : Error(std::move(text)), kind_(kind), source_(std::move(source)), detail_(std::move(detail)) {}
    Kind kind_;
    std::string source_;
    std::string detail_;
};

} // namespace quib
