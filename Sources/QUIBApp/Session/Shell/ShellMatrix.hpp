#pragma once

// The matrix part of a session: the aligned-error matrix or validation report the matrix lookup brought, or why none came.

#include <optional>
#include <string>
#include <utility>

#include "QUIBData/Annotations/PredictedAlignedError.hpp"
#include "QUIBData/Annotations/ValidationReport.hpp"

namespace quib {

// What the matrix lookup said of the adopted structure: a predicted model's
// aligned-error matrix, a deposited entry's validation report, or why there
// is neither. The margin and the tests read it; it changes only as the
// lookup stops short or lands, and goes with each adoption.
class ShellMatrix {
public:
    const std::optional<PredictedAlignedError>& pae() const noexcept { return pae_; }
    const std::optional<ValidationReport>& validation() const noexcept { return validation_; }
    const std::optional<std::string>& failure() const noexcept { return failure_; }

    // The lookup stopped short, or its answer was no matrix.
    void fail(std::string why) { failure_ = std::move(why); }
    // The same, only while nothing has come: a late watchdog leaves an answer standing.
    void failIfUnanswered(std::string why) {
        if (!pae_ && !validation_) fail(std::move(why));
    }
    // What came; the failure a watchdog noted before it goes.
    void land(std::optional<PredictedAlignedError> pae, std::optional<ValidationReport> report) {
        pae_ = std::move(pae);
        validation_ = std::move(report);
        failure_.reset();
    }
    void reset() { *this = ShellMatrix{}; }

private:
    std::optional<PredictedAlignedError> pae_;
    std::optional<ValidationReport> validation_;
    std::optional<std::string> failure_;
};

} // namespace quib
