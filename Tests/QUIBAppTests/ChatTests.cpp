#include "ShellFixture.hpp"

#include "QUIBApp/Core/ChatRouting.hpp"
#include "QUIBCore/Text.hpp"

namespace quib::testing {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = QUIB_TEST_FIXTURES;

class ScriptedModel final : public LanguageModel {
public:
    bool isAvailable() const override { return true; }
    std::string name() const override { return "scripted"; }
    std::optional<std::string> complete(const std::string&) const override { return std::nullopt; }
};

class Chat : public ShellTest {
protected:
    void loadUbiquitin() {
        ASSERT_TRUE(view->loadStructure(fixtures / "mmcif" / "1ubq.cif", std::nullopt, std::nullopt));
        view->cards.clear();
    }
    void withModel() { view->model = std::make_shared<ScriptedModel>(); }
    std::vector<std::string> answers() const {
        std::vector<std::string> texts;
        for (const ChatExchange& e : view->chatLog)
            texts.push_back(std::to_string(e.id) + " " + e.answer + (e.source ? " [" + *e.source + "]" : ""));
        return texts;
    }
    std::vector<std::string> notes() const {
        std::vector<std::string> texts;
        for (const auto& card : view->cards) texts.push_back(card.body.text());
        return texts;
    }
    static StructureFacts twoFacts(const std::vector<std::string>& pending) {
        return StructureFacts{{{"chains", "1 chain: A", "this structure's coordinates", {"chains", "chain count"}},
                               {"organism",
                                "Homo sapiens",
                                "the deposited header",
                                {"organism", "species", "source organism", "comes from", "taxonomy"}}},
                              {},
                              pending};
    }
};

TEST(ChatRoutingRule, RoutesByTheQuestionMarkAndTheFirstRunOfLetters) {
    const auto verbs = ChatRouting::verbWords();
    EXPECT_EQ(verbs.size(), 26u);
    EXPECT_TRUE(verbs.contains("lookat") && verbs.contains("reresolve") && verbs.contains("export"));
    using R = ChatRouting;
    const std::vector<std::pair<std::string, R>> cases = {
        {"", R::nothing()},
        {"  \t\n ", R::nothing()},
        {"  Show the ligand \n", R::command("Show the ligand")},
        {"show the ligand?", R::question("show the ligand?")},
        {"(show the ligand)", R::command("(show the ligand)")},
        {"2 show the ligand", R::command("2 show the ligand")},
        {"look at the ligand", R::question("look at the ligand")},
        {"re-resolve the pocket", R::question("re-resolve the pocket")},
        {"1ubq", R::question("1ubq")},
        {"42", R::question("42")},
    };
    for (const auto& [line, routed] : cases) EXPECT_EQ(ChatRouting::route(line, verbs), routed) << line;
}

TEST(ChatRoutingRule, AcceptsOnlyAWholeKeyAfterTrimming) {
    const std::vector<std::string> keys = {"chains", "atoms"};
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"  `chains`.  ", "chains"}, {"Chains", "chains"},      {"None.", std::nullopt},
        {"NONE", std::nullopt},      {"", std::nullopt},        {"chains and atoms", std::nullopt},
        {"chains .", std::nullopt},  {"\"atoms\",\n", "atoms"},
    };
    for (const auto& [reply, key] : cases) EXPECT_EQ(FactRouting::accept(reply, keys), key) << reply;
}

TEST_F(Chat, CommandsGoToTheStatementRoadAndNothingIsIgnored) {
    view->ask("   ");
    view->ask("Show the protein");
    EXPECT_EQ(view->chatCounter, 0);
    EXPECT_TRUE(view->chatLog.empty());
    EXPECT_EQ(scriptLines(), (std::vector<std::string>{"show the protein"}));
}

TEST_F(Chat, QuestionsAreAnsweredFromFactsOrSayWhatIsMissing) {
    view->ask("what is this?");
    EXPECT_EQ(answers(), (std::vector<std::string>{"1 nothing is loaded, so there is nothing to answer about."}));

    view = freshWindow();
    loadUbiquitin();
    view->uniprotState.kind = MarginSourceState::Kind::pending;
    view->ask("which organism is it?");
    ASSERT_EQ(view->chatLog.size(), 1u);
    const std::string& missing = view->chatLog[0].answer;
    EXPECT_EQ(missing, "nothing loaded answers that. This panel reports only what a named source states and will not "
                       "compose an answer; 0 facts are loaded. Still arriving: UniProt, Pfam — ask again in a moment.");
    EXPECT_FALSE(view->chatLog[0].source);

    // Only the sources not yet here are still arriving, and only while UniProt is pending.
    view->uniprotEntry.emplace().accession = "P0CG48";
    view->ask("which organism is it?");
    EXPECT_TRUE(view->chatLog.back().answer.ends_with(" Still arriving: Pfam — ask again in a moment."));
    view->uniprotEntry.reset();
    view->uniprotState.kind = MarginSourceState::Kind::failed;
    view->ask("which organism is it?");
    EXPECT_TRUE(view->chatLog.back().answer.ends_with("0 facts are loaded."));
    view->chatLog.resize(1);

    view->buildFacts = [](const Structure&, const std::vector<std::string>& pending) { return twoFacts(pending); };
    view->uniprotState.kind = MarginSourceState::Kind::loaded;
    view->ask("Which organism is it?");
    view->ask("how heavy is it?");
    EXPECT_EQ(answers()[1], "4 Homo sapiens [the deposited header]");
    EXPECT_EQ(answers()[2], "5 nothing loaded answers that. This panel reports only what a named source states and "
                            "will not compose an answer; 2 facts are loaded, from the deposited header and this "
                            "structure's coordinates.");
}

TEST_F(Chat, TheModelsChoiceReplacesItsPlaceholderInPlace) {
    loadUbiquitin();
    withModel();
    view->uniprotState.kind = MarginSourceState::Kind::loaded;
    view->buildFacts = [](const Structure&, const std::vector<std::string>& pending) { return twoFacts(pending); };
    std::vector<std::vector<FactEntry>> offered;
    view->factRouter = [&](const std::string& question, const std::vector<FactEntry>& entries) {
        offered.push_back(entries);
        return question == "where is it from?" ? std::optional<std::string>("organism") : std::nullopt;
    };
    view->ask("where is it from?");
    view->ask("how old is it?");
    EXPECT_EQ(answers(), (std::vector<std::string>{"1 looking…", "2 looking…"}));
    scheduler->advance(0);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], (std::vector<FactEntry>{{"chains", "chains, chain count"},
                                                  {"organism", "organism, species, source organism, comes from"}}));
    ASSERT_EQ(view->chatLog.size(), 2u);
    EXPECT_EQ(answers()[0], "1 Homo sapiens [the deposited header · chosen by the on-device model]");
    EXPECT_EQ(view->chatLog[1].answer.rfind("nothing loaded answers that.", 0), 0u);
    EXPECT_FALSE(view->chatLog[1].source);
}

// A reply started before a reset must not land on the new session's exchange.
TEST_F(Chat, AReplyHeldAcrossAResetChangesNothing) {
    loadUbiquitin();
    withModel();
    view->uniprotState.kind = MarginSourceState::Kind::loaded;
    view->buildFacts = [](const Structure&, const std::vector<std::string>& pending) { return twoFacts(pending); };
    view->factRouter = [](const std::string& question, const std::vector<FactEntry>&) {
        return question == "old question?" ? std::optional<std::string>("organism") : std::nullopt;
    };
    view->ask("old question?");
    view->resetSession();
    loadUbiquitin();
    view->uniprotState.kind = MarginSourceState::Kind::loaded;
    view->ask("new question?");
    scheduler->advance(0);
    ASSERT_EQ(view->chatLog.size(), 1u);
    EXPECT_EQ(view->chatLog[0].id, 2);
    EXPECT_EQ(view->chatLog[0].asked, "new question?");
    EXPECT_EQ(view->chatLog[0].answer.rfind("nothing loaded answers that.", 0), 0u);
}

using Suggestions = Chat;

TEST_F(Suggestions, WithoutAModelNothingIsAsked) {
    int asked = 0;
    view->translator = [&](const std::string&, const TranslatorVocabulary&, const SuggestionValidator&) {
        ++asked;
        return std::optional<std::string>("show the protein");
    };
    view->submit("please make it pretty");
    scheduler->advance(0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(scheduler->waiting(), 0u);
}

TEST_F(Suggestions, AnOfferIsShownOnlyWhileTheBarTextIsUnchanged) {
    withModel();
    std::string reply;
    view->translator = [&](const std::string&, const TranslatorVocabulary& vocabulary,
                           const SuggestionValidator& validate) -> std::optional<std::string> {
        EXPECT_FALSE(vocabulary.verbs.empty());
        if (text::lowercased(reply).starts_with("ask:")) return reply;
        return validate(reply);
    };
    struct Case {
        std::string reply;
        bool edited;
        std::vector<std::string> notes;
    };
    const std::vector<Case> cases = {
        {"color the protein red", false, {"Did you mean `colour the protein in red`?"}},
        {"color the protein red", true, {}},
        {"ASK:  which chain? ", false, {"which chain?"}},
        {"show the protein with sparkles", false, {}},
        {"make it nice", false, {}},
        {"show the ligand", false, {"Did you mean `show the ligand`?"}},
    };
    for (const Case& c : cases) {
        view->cards.clear();
        reply = c.reply;
        view->utterance = "make the protein red";
        view->askTheModel("make the protein red");
        if (c.edited) view->utterance = "make the protein";
        scheduler->advance(0);
        EXPECT_EQ(notes(), c.notes) << c.reply;
    }
}

TEST_F(Suggestions, ASubjectThatSelectsNothingIsNeverOffered) {
    EXPECT_EQ(ShellView::validatedSuggestion("show the ligand", std::nullopt), "show the ligand");
    loadUbiquitin();
    EXPECT_EQ(ShellView::validatedSuggestion("show the ligand", view->structure), std::nullopt);
    EXPECT_EQ(ShellView::validatedSuggestion("show the protein", view->structure), "show the protein");
}

} // namespace
} // namespace quib::testing
