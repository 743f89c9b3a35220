#pragma once

// The measurements part of a session: what the `measure` lines measured, and the atom the measuring tool picked first.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QUIBData/Analysis/Measurements.hpp"

namespace quib {

// What a session measured. The canvas, the sheet, the export, the batch run
// and the margin read it; the measurements change only as `measure` lines
// run (every rebuild measures again), the pick only as the measuring tool
// is used or put down.
class ShellMeasurements {
public:
    // The measurements of the lines run, in their order.
    const std::vector<MeasureResult>& all() const noexcept { return results_; }
    // The label of the atom the measuring tool picked first, waiting for its
    // partner; none when it waits for none.
    const std::optional<std::string>& pending() const noexcept { return pending_; }

    // A `measure` line measured this.
    void record(MeasureResult result) { results_.push_back(std::move(result)); }
    // The measurements go, for a rebuild that runs their lines again; the pick stays.
    void clear() { results_.clear(); }
    // The tool's first pick; none once the pair is made or the pick dropped.
    void pick(std::optional<std::string> label) { pending_ = std::move(label); }
    void dropPick() { pending_.reset(); }
    void reset() { *this = ShellMeasurements{}; }

private:
    std::vector<MeasureResult> results_;
    std::optional<std::string> pending_;
};

} // namespace quib
