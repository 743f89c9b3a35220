#pragma once

// Test fixtures for a window of its own, and a script session that runs script files as `quib --script` does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Base/RecoveryCopy.hpp"
#include "QUIBApp/Batch/BatchRun.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBCore/Files.hpp"

namespace quib::testing {

// A session of its own (a window's, or a script's) with its own bus and
// frame counter, and a fresh application-support folder, so no test sees
// another's recovery copy.
template <class Session>
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A test may set up afresh: the old window goes before the bus it observes.
        view.reset();
        std::random_device seed;
        folder = std::filesystem::temp_directory_path() / ("quib-shell-" + std::to_string(seed()));
        std::filesystem::create_directories(folder);
        made.push_back(folder);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        // The lookups an adoption starts read and fill a cache of the test's own.
        ::setenv("XDG_CACHE_HOME", (folder / "caches").c_str(), 1);
        LaunchArguments::set({});
        clock = std::make_shared<ManualClock>();
        scheduler = std::make_shared<QueuedScheduler>(clock);
        MainActor::use(clock, scheduler);
        bus = FileRequests::make({}, nullptr);
        counter = std::make_unique<FrameCounter>(clock);
        view = std::make_unique<Session>(*bus, *counter);
    }
    void TearDown() override {
        ScriptSession::awaitLookupWorkers(30);
        // A test that set up afresh may still read the earlier folders: all go at the end.
        RecoveryCopy::finishWrites();
        std::error_code ignored;
        for (const auto& each : made) std::filesystem::remove_all(each, ignored);
        LaunchArguments::set({});
    }

    std::unique_ptr<Session> freshWindow() { return std::make_unique<Session>(*bus, *counter); }
    std::filesystem::path copyIn(const std::filesystem::path& base) const { return base / "QUIB" / "recovered.quib"; }
    // The copy once every text handed to the writer thread is on disk.
    std::string readCopy(const std::filesystem::path& base) const {
        RecoveryCopy::finishWrites();
        return files::readWhole(copyIn(base));
    }
    bool copyExists(const std::filesystem::path& base) const {
        RecoveryCopy::finishWrites();
        return std::filesystem::exists(copyIn(base));
    }
    void writeCopy(const std::string& text) const {
        std::filesystem::create_directories(folder / "QUIB");
        files::writeAtomically(copyIn(folder), text);
    }

    std::vector<std::string> scriptLines() const {
        std::vector<std::string> lines;
        for (const auto& card : view->script.cards()) lines.push_back(card.line());
        return lines;
    }
    std::vector<std::string> cardTexts() const {
        std::vector<std::string> texts;
        for (const auto& card : view->cards)
            texts.push_back(
                card.title + ": " +
                (card.body.kind() == CommandLayer::Card::Body::Kind::effects ? "effects" : card.body.text()));
        return texts;
    }
    void runEcho(std::vector<std::string> lines, std::string utterance = "typed") {
        view->utterance.type(utterance);
        view->utterance.compiled(CommandLayer::Echo{utterance, std::move(lines), std::nullopt, std::nullopt});
        view->run();
    }

    std::filesystem::path folder;
    std::vector<std::filesystem::path> made;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<QueuedScheduler> scheduler;
    std::shared_ptr<FileRequests> bus;
    std::unique_ptr<FrameCounter> counter;
    std::unique_ptr<Session> view;
};

using ShellTest = SessionTest<ShellView>;

// A session that runs script files as `quib --script` does, its output kept.
template <class Session>
class ScriptFileTest : public SessionTest<Session> {
protected:
    std::filesystem::path script(const std::string& text) {
        const auto path = this->folder / "s.quib";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    int run(const std::filesystem::path& path, std::vector<std::string> arguments = {}) {
        out.str({});
        err.str({});
        return BatchRun::runScriptFile(*this->view, path, arguments, out, err);
    }
    std::ostringstream out, err;
};

// A script's session with no window, as a batch run has.
using BatchTest = ScriptFileTest<ScriptSession>;
// A window's session, for what the window does with what a script made.
using WindowBatchTest = ScriptFileTest<ShellView>;

} // namespace quib::testing
