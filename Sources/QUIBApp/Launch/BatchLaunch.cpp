#include "QUIBApp/Launch/BatchLaunch.hpp"

#include <iostream>
#include <memory>
#include <thread>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Base/ProcessExit.hpp"
#include "QUIBApp/Batch/BatchRun.hpp"
#include "QUIBApp/Launch/LaunchSequence.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBApp/Session/WindowLayout.hpp"
#include "QUIBData/Remote/CurlTransport.hpp"

namespace quib {

bool BatchLaunch::applies(const std::vector<std::string>& arguments, bool display) {
    if (display) return false;
    bool script = false;
    // Each option with its value; a lone option or a stray word is the window's to answer.
    for (std::size_t k = 1; k < arguments.size(); k += 2) {
        const std::string& option = arguments[k];
        if (option != "--script" && option != "--out") return false;
        if (k + 1 >= arguments.size()) return false;
        script |= option == "--script";
    }
    return script;
}

void BatchLaunch::run(const std::vector<std::string>& arguments) {
    MainActor::adopt(std::this_thread::get_id());
    // Wall-clock stamps are real; the queue runs only what a step waits
    // for (posted work and work with no delay), as the window's does
    // while a batch run holds its loop.
    MainActor::use(std::make_shared<SystemClock>(), std::make_shared<QueuedScheduler>(std::make_shared<ManualClock>()));
    (void)FileRequests::shared();
    // A script's session: the run needs no part of the window.
    ScriptSession session;
    session.fetches.installTransport([] { return std::make_unique<CurlTransport>(fetchTimeout, fetchMaximumBytes); });

    LaunchContext context;
    context.arguments = arguments;
    context.out = &std::cout;
    context.err = &std::cerr;
    context.end = [](int status) { exitProcess(status); };
    context.batch = BatchRun::unattendedRuns();
    context.scheduler = std::make_shared<LaunchScheduler>(nullptr, MainActor::sharedClock());
    WindowRequests::readLaunchRecipe(session.requests, context.arguments);
    LaunchSequence::onSessionAppear(session, context);
    exitProcess(0);
}

} // namespace quib
