#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/FactRouter.hpp"
#include "QUIBApp/Session/ModelMeter.hpp"

namespace quib::testing {
namespace {

// Replies with a fixed text (or throws), and notes what it was sent and on which thread.
class ScriptedModel final : public LanguageModel {
public:
    explicit ScriptedModel(std::optional<std::string> reply, bool available = true, bool fails = false)
        : reply_(std::move(reply)), available_(available), fails_(fails) {}
    bool isAvailable() const override { return available_; }
    std::string name() const override { return "scripted"; }
    std::optional<std::string> complete(const std::string&) const override { return std::nullopt; }
    std::optional<std::string> respond(const std::string& instructions, const std::string& prompt) const override {
        const std::lock_guard lock(mutex_);
        sent_.push_back({instructions, prompt, std::this_thread::get_id()});
        if (fails_) throw std::runtime_error("the model is busy");
        return reply_;
    }
    struct Sent {
        std::string instructions, prompt;
        std::thread::id thread;
    };
    std::vector<Sent> sent() const {
        const std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::optional<std::string> reply_;
    bool available_, fails_;
    mutable std::mutex mutex_;
    mutable std::vector<Sent> sent_;
};

class Router : public ::testing::Test {
protected:
    void SetUp() override { meter = ModelMeter::make(clock, scheduler); }

    // The key the router hands back once its reply has been posted to this thread.
    std::optional<std::string> ask(const std::string& question, std::shared_ptr<const LanguageModel> model,
                                   const std::vector<FactEntry>& keys = {{"chains", ""}, {"resolution", ""}}) {
        bool replied = false;
        std::optional<std::string> key;
        FactRouter::key(question, keys, std::move(model), meter, scheduler, [&](std::optional<std::string> k) {
            replied = true;
            key = std::move(k);
        });
        EXPECT_FALSE(replied) << "the reply must come later, on the main actor";
        for (int i = 0; i < 200 && !replied; ++i) {
            scheduler->waitForPosted(0.05);
            scheduler->advance(0);
        }
        EXPECT_TRUE(replied);
        return key;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<QueuedScheduler> scheduler = std::make_shared<QueuedScheduler>(clock);
    std::shared_ptr<ModelMeter> meter;
};

TEST_F(Router, InstructionsListEveryEntryWithItsHint) {
    EXPECT_EQ(FactRouter::instructions({{"resolution", "resolution, how good, angstrom"}, {"atoms", ""}}),
              "You match a question to one entry in a list. You never answer the question itself.\n\n"
              "Each line below is an entry name, then what it is about:\n"
              "resolution \u2014 resolution, how good, angstrom\n"
              "atoms\n\n"
              "Reply with EXACTLY ONE entry from that list, copied character for character, and nothing else. No "
              "punctuation, no explanation, no sentence.\n\n"
              "If one entry is about the same subject as the question, reply with that entry even if the question "
              "uses different words. Only if NO entry is about the question's subject, reply with the single word "
              "NONE.\n\n"
              "Never invent an entry that is not in the list. Never state a fact about a protein. Never give a "
              "number. Your entire reply is one entry name or NONE.");
}

TEST_F(Router, CleansTheReplyAndAcceptsOnlyAKeyOfTheList) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {" `Resolution`.\n", "resolution"},
        {"\"chains\"", "chains"},
        {"none", std::nullopt},
        {"NONE.", std::nullopt},
        {"None", std::nullopt},
        {"chains, resolution", std::nullopt},
        {"the resolution", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [reply, key] : cases) {
        auto model = std::make_shared<ScriptedModel>(reply);
        EXPECT_EQ(ask("how sharp is the map?", model), key) << reply;
        ASSERT_EQ(model->sent().size(), 1u);
        EXPECT_EQ(model->sent()[0].prompt, "how sharp is the map?");
        EXPECT_EQ(model->sent()[0].instructions, FactRouter::instructions({{"chains", ""}, {"resolution", ""}}));
        EXPECT_NE(model->sent()[0].thread, std::this_thread::get_id()) << "the model runs off the main thread";
    }
    EXPECT_EQ(meter->calls(), std::int64_t(cases.size()));
    EXPECT_FALSE(meter->callStarted());
}

TEST_F(Router, AskingNothingLeavesTheMeterAlone) {
    auto answering = std::make_shared<ScriptedModel>("chains");
    EXPECT_EQ(ask("how many?", std::make_shared<ScriptedModel>("chains", false)), std::nullopt);
    EXPECT_EQ(ask("", answering), std::nullopt);
    EXPECT_EQ(ask("how many?", answering, {}), std::nullopt);
    EXPECT_TRUE(answering->sent().empty());
    EXPECT_EQ(ask("how many?", LanguageModel::onDevice()), std::nullopt);
    EXPECT_EQ(meter->calls(), 0);
    EXPECT_FALSE(meter->lastFinished());
}

TEST_F(Router, AFailedCallCountsAndFadesLikeAnyOther) {
    EXPECT_EQ(ask("how many?", std::make_shared<ScriptedModel>("chains", true, true)), std::nullopt);
    EXPECT_EQ(meter->calls(), 1);
    EXPECT_TRUE(meter->lastFinished());
    EXPECT_EQ(meter->activity(), 1);
    scheduler->advance(2);
    EXPECT_EQ(meter->activity(), 0);
}

TEST_F(Router, TheDebugVariableWritesTheCleanedReplyEvenWhenEmpty) {
    ::setenv("QUIB_LLM_DEBUG", "", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ask("how many?", std::make_shared<ScriptedModel>("  'chains'  ")), "chains");
    const std::string written = ::testing::internal::GetCapturedStderr();
    ::unsetenv("QUIB_LLM_DEBUG");
    EXPECT_EQ(written, "fact router raw: chains\n");
}

} // namespace
} // namespace quib::testing
