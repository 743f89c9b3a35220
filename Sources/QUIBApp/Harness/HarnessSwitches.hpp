#pragma once

// The harness switches the canvas reads when it first appears, and the runs it schedules for them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"

namespace quib {

// The launch switches of the interaction harness, read when the canvas
// first appears, each on its own: which run each starts and how long after
// the appearance. A switch whose number does not read counts as absent.
struct HarnessSwitches {
    HarnessSwitches() = delete;

    enum class Run { interaction, drag, move, reset, ligand, zoom, stress };
    struct Scheduled {
        Run run;
        double delay = 0;
        // The drag and zoom runs' length; the stress run's atoms.
        std::optional<double> seconds;
        std::optional<std::int64_t> atoms;
        friend bool operator==(const Scheduled&, const Scheduled&) = default;
    };
    static std::vector<Scheduled> plan(const std::vector<std::string>& arguments);

    // What each run does, supplied by the canvas.
    struct Runs {
        std::function<void()> interaction;
        std::function<void(std::optional<double> seconds)> dragOrMove;
        std::function<void()> reset;
        std::function<void()> ligand;
        std::function<void(double seconds)> zoom;
        std::function<void(std::int64_t atoms)> stress;
    };
    // Runs the stress run at once and queues the others after their delays
    // on the scheduler; the handles cancel what has not run yet.
    static std::vector<std::shared_ptr<ScheduledWork>> schedule(const std::vector<Scheduled>& plan,
                                                                Scheduler& scheduler, const Runs& runs);
    // True when the plan holds a stress run, which replaces the appearance sequence.
    static bool stresses(const std::vector<Scheduled>& plan);
};

} // namespace quib
