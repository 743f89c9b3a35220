/*
 * Turns launch arguments into a list of timed runs, then puts that list to work. plan returns
 * plain values, so a caller can ask stresses about them before schedule acts. schedule pairs each
 * entry with the function supplied for it; a stress entry or one with no function adds no handle,
 * so handle positions need not match plan positions.
 */
#include "QUIBApp/Harness/HarnessSwitches.hpp"

#include <algorithm>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Launch/FrameTest.hpp"

namespace quib {

std::vector<HarnessSwitches::Scheduled> HarnessSwitches::plan(const std::vector<std::string>& arguments) {
    std::vector<Scheduled> plan;
    if (LaunchArguments::contains(arguments, "--interactiontest")) plan.push_back({Run::interaction, 2.5, {}, {}});
    const std::optional<double> drag = InteractionTest::dragTestSeconds(arguments);
    // A readable drag length wins over --movetest. If the length does not read, --movetest still
    // gets its run, with seconds left empty.
    if (drag)
        plan.push_back({Run::drag, 2.5, drag, {}});
    else if (LaunchArguments::contains(arguments, "--movetest"))
        plan.push_back({Run::move, 2.5, {}, {}});
    if (LaunchArguments::contains(arguments, "--resettest")) plan.push_back({Run::reset, 2, {}, {}});
    if (LaunchArguments::contains(arguments, "--ligandtest")) plan.push_back({Run::ligand, 2, {}, {}});
    if (const std::optional<double> zoom = InteractionTest::zoomTestSeconds(arguments))
        plan.push_back({Run::zoom, 2.5, zoom, {}});
    if (const std::optional<std::int64_t> atoms = FrameTest::stressAtoms(arguments))
        plan.push_back({Run::stress, 0, {}, atoms});
    return plan;
}

bool HarnessSwitches::stresses(const std::vector<Scheduled>& plan) {
    return std::any_of(plan.begin(), plan.end(), [](const Scheduled& s) { return s.run == Run::stress; });
}

std::vector<std::shared_ptr<ScheduledWork>> HarnessSwitches::schedule(const std::vector<Scheduled>& plan,
                                                                      Scheduler& scheduler, const Runs& runs) {
    std::vector<std::shared_ptr<ScheduledWork>> handles;
    for (const Scheduled& entry : plan) {
        std::function<void()> work;
        switch (entry.run) {
        case Run::interaction: work = runs.interaction; break;
        case Run::drag:
        case Run::move:
            // The check comes before wrapping because a lambda always makes work non-empty, which
            // would get an unset function past the test below.
            if (runs.dragOrMove) work = [f = runs.dragOrMove, seconds = entry.seconds] { f(seconds); };
            break;
        case Run::reset: work = runs.reset; break;
        case Run::ligand: work = runs.ligand; break;
        case Run::zoom:
            if (runs.zoom) work = [f = runs.zoom, seconds = entry.seconds.value_or(0)] { f(seconds); };
            break;
        case Run::stress:
            // The atoms are read unchecked, so a stress entry must carry them, as plan's do.
            if (runs.stress) runs.stress(*entry.atoms);
            continue;
        }
        if (work) handles.push_back(scheduler.after(entry.delay, std::move(work)));
    }
    return handles;
}

} // namespace quib
