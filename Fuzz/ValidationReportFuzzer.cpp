// Any bytes read as a validation report of at least one residue or fail with
// the reader's own error; a report's queries agree with its residues, and no
// nesting depth or entity in the document costs stack or memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QUIBData/Annotations/ValidationReport.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const quib::ValidationReport report = quib::ValidationReport::read(bytes);
        check(!report.residues.empty());
        std::int64_t outliers = 0;
        std::size_t traced = 0;
        for (const quib::ValidationReport::Residue& r : report.residues) {
            if (r.rsrz) ++traced;
            if (r.rsrz && *r.rsrz > quib::ValidationReport::rsrzOutlier) ++outliers;
            const std::string& code = r.insertionCode;
            check(code.empty() || (code.front() != ' ' && code.front() != '\t' && code.back() != ' ' && code.back() != '\t'));
            const auto found = report.residue(r.chain, r.number);
            check(found && found->chain == r.chain && found->number == r.number);
        }
        check(report.outlierCount() == outliers && report.rsrzTrace().size() == traced);
    } catch (const quib::ValidationReport::Failure& f) {
        check(!f.description().empty());
    }
    return 0;
}
