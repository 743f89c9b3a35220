/*
 * Tests the path from a figure request to statements a user can approve, with a scripted model in
 * place of a real one. A context of known names and vocabulary yields the preamble, plan() adds
 * the trimmed request and asks the model, and parse() turns reply text into steps or a single
 * problem. approve() then makes one echo per step. Most reply tests call parse() directly with the
 * reply, the request, the model's name and the names already known.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Vocabulary.hpp"
#include "QUIBStyle/Script/Planner.hpp"

using namespace quib;

namespace {

using Plan = Planner::Plan;
using Problem = Planner::Plan::Problem;

// A model that gives one fixed reply and keeps the prompts it was given.
class ScriptedModel final : public LanguageModel {
public:
    // An empty reply stands for a model that gives no answer.
    explicit ScriptedModel(std::optional<std::string> reply) : reply_(std::move(reply)) {}
    bool isAvailable() const override { return true; }
    std::string name() const override { return "scripted"; }
    std::optional<std::string> complete(const std::string& prompt) const override {
        prompts.push_back(prompt);
        return reply_;
    }
    // Mutable because complete() is const and the tests hold the model through a pointer to const.
    mutable std::vector<std::string> prompts;

private:
    std::optional<std::string> reply_;
};

// The model is passed as a shared pointer, so a test can keep its own and read the recorded
// prompts after planning.
Planner plannerOver(const std::shared_ptr<const ScriptedModel>& model, std::vector<std::string> known = {}) {
    std::optional<Planner> planner = Planner::over(model, Planner::Context::current(std::move(known)));
    EXPECT_TRUE(planner);
    return *planner;
}

// Finds the first line that starts with head and returns it without its newline, or an empty
// string if there is none. The search needs a newline before head, so it cannot find the very
// first line of the preamble.
std::string lineOf(const std::string& preamble, const std::string& head) {
    const std::size_t at = preamble.find("\n" + head);
    if (at == std::string::npos) return {};
    // In "a\nbc\n" with head "b", the newline is at 1 and the next at 4, so 4 - 1 - 1 = 2
    // characters are taken. On a last line without a newline the count becomes huge, and substr
    // stops at the end of the text.
    return preamble.substr(at + 1, preamble.find('\n', at + 1) - at - 1);
}

TEST(Planner, OnlyAnAvailableModelPlans) {
    EXPECT_FALSE(LanguageModel::onDevice()->isAvailable());
    EXPECT_FALSE(LanguageModel::onDevice()->complete("anything"));
    // An unavailable model yields no planner at all, so the failure shows before any request is
    // made.
    EXPECT_FALSE(Planner::over(LanguageModel::onDevice(), Planner::Context::current({})));
    const auto model = std::make_shared<const ScriptedModel>("show the protein");
    EXPECT_EQ(plannerOver(model).model, "scripted");
}

TEST(Planner, PromptHoldsTheVocabularyNamesToolsAndRequest) {
    const Planner::Context none = Planner::Context::current({});
    // With no names the line says so in words instead of ending after the colon.
    EXPECT_EQ(lineOf(none.preamble(), "Named already: "), "Named already: (nothing)");
    const Planner::Context two = Planner::Context::current({"the pocket", "site A"});
    const std::string preamble = two.preamble();
    EXPECT_EQ(lineOf(preamble, "Named already: "), "Named already: the pocket, site A");
    EXPECT_EQ(lineOf(preamble, "  sasa"), "  sasa: solvent accessibility → per-residue Å²");
    EXPECT_EQ(lineOf(preamble, "Verbs: "), "Verbs: " + text::join(GrammarVocabulary::verbs(), ", "));
    EXPECT_EQ(lineOf(preamble, "`measure` accepts ONLY: "),
              "`measure` accepts ONLY: " + text::join(GrammarVocabulary::measurables(), ", "));
    // These longer matches cover what lineOf cannot: the opening line, and the line breaks and
    // blank lines where one section meets the next.
    EXPECT_TRUE(preamble.starts_with("You plan multi-step protein figures as QUIB canonical English.\n"
                                     "Emit ONLY canonical statements, one per line, no prose.\n\nVerbs: "));
    EXPECT_NE(preamble.find("Tools that can resolve facts for you:\n  sifts: PDB ↔ UniProt numbering → a residue "
                            "mapping\n  dssp: "),
              std::string::npos);
    EXPECT_NE(preamble.find("atom pairs with distances\n\nA statement is VERB + ENTITY + modifiers."),
              std::string::npos);
    EXPECT_TRUE(preamble.ends_with("load the wrong protein."));
    EXPECT_EQ(two.tools.size(), 4u);
    EXPECT_EQ(two.colours, GrammarVocabulary::hues());

    const auto model = std::make_shared<const ScriptedModel>("show the protein");
    plannerOver(model, {"site A"}).plan("  a ligand figure \t");
    ASSERT_EQ(model->prompts.size(), 1u);
    // The request loses its outer blanks and tab, and the prompt ends in exactly one newline.
    EXPECT_EQ(model->prompts[0], Planner::Context::current({"site A"}).preamble() + "\n\nRequest: a ligand figure\n");
}

TEST(Planner, AnEmptyRequestNeverReachesTheModel) {
    const auto model = std::make_shared<const ScriptedModel>("show the protein");
    const Plan plan = plannerOver(model).plan(" \t ");
    // Blanks alone count as empty. The problem then holds advice for the user, while the plan
    // keeps the request as typed.
    EXPECT_EQ(plan.problem, Problem::notUnderstood("say what the figure should show"));
    EXPECT_EQ(plan.request, " \t ");
    EXPECT_EQ(plan.authoredWith, "scripted");
    EXPECT_TRUE(model->prompts.empty());
}

TEST(Planner, NoReplyIsNotUnderstood) {
    const Plan plan = plannerOver(std::make_shared<const ScriptedModel>(std::nullopt)).plan(" a figure ");
    // The problem quotes the trimmed request, but plan.request keeps the blanks around it.
    EXPECT_EQ(plan.problem, Problem::notUnderstood("a figure"));
    EXPECT_EQ(plan.request, " a figure ");
}

TEST(Planner, RepliesAndTheirProblems) {
    struct Case {
        const char* reply;
        std::optional<Problem> problem;
    };
    // One problem costs the whole plan: the ask case loses two good statements before it. The
    // markers are case-sensitive, so "Ask:" is read as a statement and does not parse. A reply
    // with only blanks or only thoughts is quoted back untouched. The name zorp fails when used
    // from nowhere, but passes once an earlier line of the same reply has defined it.
    const Case cases[] = {
        {"show the protein as cartoon\nshow the ligand\nask: which chain is the receptor?",
         Problem::needsFact("which chain is the receptor?")},
        {"refuse:   not a figure request", Problem::refused("not a figure request")},
        {"show the protein\nfrobnicate the widget", Problem::invalidStep("frobnicate the widget", "does not parse")},
        {"show zorp as sticks",
         Problem::invalidStep("show zorp as sticks", "refers to \"zorp\", which nothing has defined")},
        {"\n  \n\n", Problem::notUnderstood("\n  \n\n")},
        {"# only a thought\n", Problem::notUnderstood("# only a thought\n")},
        {"select sidechains within 4.5 Å of ATP\ncall that zorp\nshow zorp as sticks", std::nullopt},
        {"Ask: not a question\n", Problem::invalidStep("Ask: not a question", "does not parse")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const Plan plan = Planner::parse(c.reply, "req", "m", {});
        EXPECT_EQ(plan.problem, c.problem);
        EXPECT_EQ(plan.authoredWith, "m");
        EXPECT_EQ(plan.request, "req");
        if (c.problem) {
            EXPECT_TRUE(plan.steps.empty());
            EXPECT_TRUE(plan.normalised.empty());
            EXPECT_FALSE(plan.isReviewable());
            EXPECT_TRUE(plan.approve().empty());
        } else {
            EXPECT_TRUE(plan.isReviewable());
        }
    }
    // A name passed in as known needs no defining line in the reply.
    EXPECT_TRUE(Planner::parse("show zorp", "req", "m", {"zorp"}).isReviewable());
}

TEST(Planner, StepsCarryTheirRationalesAndCanonicalForms) {
    // A line starting with # becomes the rationale of the statement after it. The second statement
    // has none and gets the default text, and the last # line has no statement to join, so it is
    // dropped.
    const Plan plan = Planner::parse(
        "# cartoon first\nshow the protein as cartoon\n  color the ligand red  \n# dropped", "req", "m", {});
    ASSERT_EQ(plan.steps.size(), 2u);
    EXPECT_EQ(plan.steps[0].rationale, "cartoon first");
    EXPECT_EQ(plan.steps[1].rationale, "no rationale given");
    const std::string canonical = Canon::parse("color the ligand red").render(ScriptLocale::enGB);
    // Only statements whose canonical form differs are listed. The first step is already
    // canonical, so it is missing here, while script() returns the canonical form of both.
    EXPECT_EQ(plan.normalised, (std::vector<Planner::Normalisation>{{"color the ligand red", canonical}}));
    EXPECT_EQ(plan.script(), (std::vector<std::string>{"show the protein as cartoon", canonical}));

    // A bare # still counts as a rationale, an empty one, and so does not get the default text.
    const Plan emptyRationale = Planner::parse("#\nshow the protein", "req", "m", {});
    EXPECT_EQ(emptyRationale.steps.at(0).rationale, "");
}

TEST(Planner, ApprovalMakesOneEchoPerStep) {
    const Plan plan = Planner::parse("show the protein\nshow the ligand\nlook at the ligand", "make a figure", "m", {});
    const std::vector<CommandLayer::Echo> echoes = plan.approve();
    ASSERT_EQ(echoes.size(), 3u);
    for (std::size_t k = 0; k < echoes.size(); ++k) {
        // Each echo repeats the whole request but holds just its own step's line, in step order,
        // along with the model's name.
        EXPECT_EQ(echoes[k], (CommandLayer::Echo{"make a figure", {plan.steps[k].line()}, std::nullopt, "m"}));
        EXPECT_TRUE(echoes[k].isRunnable());
    }
}

TEST(Planner, WhatTheModelWritesIsOfferedNeverRunUnasked) {
    // A load passes the name check, yet it is still only offered.
    const Plan plan = Planner::parse("load 1ubq\nshow the protein", "req", "m", {});
    ASSERT_TRUE(plan.isReviewable());
    for (const CommandLayer::Echo& echo : plan.approve()) {
        EXPECT_EQ(echo.authoredWith, "m");
        // Runnable and run at once are separate questions: a plan's echoes are runnable but have
        // to wait for the user.
        EXPECT_FALSE(CommandLayer::runsAtOnce(echo)) << echo.lines.at(0);
    }
    // A load before a problem goes with the rest of the plan.
    EXPECT_TRUE(Planner::parse("load 1ubq\nask: which chain?", "req", "m", {}).approve().empty());
    // The translator's load is offered the same way; the user's own runs at once.
    const auto translator = [](const std::string&) -> std::optional<std::string> { return "load 1ubq"; };
    // This text is not a statement the grammar knows, so the echo's line comes from the translator
    // and the echo is tied to the model "m".
    const CommandLayer::Echo offered = CommandLayer::compile("frobnicate ubiquitin", {}, translator, "m");
    EXPECT_EQ(offered.lines, std::vector<std::string>{"load 1ubq"});
    EXPECT_TRUE(offered.isRunnable());
    EXPECT_FALSE(CommandLayer::runsAtOnce(offered));
    // The line is the same "load 1ubq" as above, so it is where the line came from, not what it
    // says, that decides whether it runs at once.
    EXPECT_TRUE(CommandLayer::runsAtOnce(CommandLayer::compile("load 1ubq", {})));
}

} // namespace
