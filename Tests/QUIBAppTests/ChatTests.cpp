/*
 * Drives the chat side of a shell window, from routing a typed line to the logged answer or the
 * offered suggestion. A line is either a command, which goes to the script, or a question, which
 * gets an exchange in the chat log. Questions are answered from loaded facts, and where a model is
 * present an unmatched one first logs a placeholder that a later reply replaces. Replies are
 * posted back through the scheduler, so tests with a model must pump it before they read the
 * result. The suggestion tests use the same fixture but read the window's cards instead of the
 * log.
 */
#include "ShellFixture.hpp"

#include "QUIBApp/Session/ChatRouting.hpp"
#include "QUIBCore/Text.hpp"

#include <algorithm>
#include <map>
#include <mutex>

namespace quib::testing {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = QUIB_TEST_FIXTURES;

// Available; names the entry its table gives for a question, NONE otherwise,
// and keeps the instructions it was sent.
class ScriptedModel final : public LanguageModel {
public:
    explicit ScriptedModel(std::map<std::string, std::string> replies = {}) : replies_(std::move(replies)) {}
    bool isAvailable() const override { return true; }
    std::string name() const override { return "scripted"; }
    std::optional<std::string> complete(const std::string&) const override { return std::nullopt; }
    // The prompt must equal a table key exactly. The method is const yet records what it was sent,
    // hence the mutable members, and the lock keeps that record sound if a reply is worked out on
    // another thread while a test reads it.
    std::optional<std::string> respond(const std::string& instructions, const std::string& prompt) const override {
        const std::lock_guard lock(mutex_);
        instructions_.push_back(instructions);
        const auto found = replies_.find(prompt);
        return found == replies_.end() ? "NONE" : found->second;
    }
    // Returns a copy made under the lock, so the caller can go through it while further requests
    // come in.
    std::vector<std::string> instructions() const {
        const std::lock_guard lock(mutex_);
        return instructions_;
    }

private:
    std::map<std::string, std::string> replies_;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> instructions_;
};

class Chat : public ShellTest {
protected:
    // Loading can leave cards behind, so they are cleared to let `notes` report just what the test
    // itself causes. A failed ASSERT here leaves this helper but not the calling test.
    void loadUbiquitin() {
        ASSERT_TRUE(view->loadStructure(fixtures / "mmcif" / "1ubq.cif", std::nullopt, std::nullopt));
        view->cards.reset();
    }
    // The window and the test share the model, so a test can read back the instructions after the
    // replies have come. Call it before asking, since the model has to be in place when the
    // question is put.
    std::shared_ptr<ScriptedModel> withModel(std::map<std::string, std::string> replies = {}) {
        auto model = std::make_shared<ScriptedModel>(std::move(replies));
        view->chat.model = model;
        return model;
    }
    // Runs the model's replies as they come back to the main actor, until no placeholder is left.
    void settle() {
        const auto looking = [&] {
            return std::any_of(view->chat.log().begin(), view->chat.log().end(),
                               [](const ChatExchange& e) { return e.answer == "looking\u2026"; });
        };
        // The number of rounds is capped, so a reply that never comes ends in a failed expectation
        // and not in a hang. Advancing by zero runs what has been posted without moving the clock
        // on to later timers.
        for (int i = 0; i < 400 && looking(); ++i) {
            scheduler->waitForPosted(0.05);
            scheduler->advance(0);
        }
    }
    // The UniProt entry of ubiquitin as the session would hold it once fetched.
    void ubiquitinEntry() {
        UniProtEntry entry;
        entry.accession = "P0CG48";
        entry.organism = "Homo sapiens";
        entry.function = "Exists either covalently attached to another protein, or free.";
        view->annotations.takeEntry(std::move(entry));
    }
    // Gives one line per exchange, as id, answer and, when there is one, the source in brackets,
    // such as "4 Homo sapiens [UniProt P0CG48]". Ids, answers and sources can so be compared in
    // one go.
    std::vector<std::string> answers() const {
        std::vector<std::string> texts;
        for (const ChatExchange& e : view->chat.log())
            texts.push_back(std::to_string(e.id) + " " + e.answer + (e.source ? " [" + *e.source + "]" : ""));
        return texts;
    }
    std::vector<std::string> notes() const {
        std::vector<std::string> texts;
        for (const auto& card : view->cards) texts.push_back(card.body.text());
        return texts;
    }
};

TEST(ChatRoutingRule, RoutesByTheQuestionMarkAndTheFirstRunOfLetters) {
    const auto verbs = ChatRouting::verbWords();
    EXPECT_EQ(verbs.size(), 26u);
    EXPECT_TRUE(verbs.contains("lookat") && verbs.contains("reresolve") && verbs.contains("export"));
    using R = ChatRouting;
    // A closing question mark wins even over a leading verb. Otherwise the first run of letters
    // must be a known verb: "2 show" skips the digit and finds "show", while "look at" yields
    // "look", "re-resolve" yields "re" and "1ubq" yields "ubq", none of which is in the set. "42"
    // has no letters at all and is a question. The routed text is trimmed but keeps its case.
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
    // Outer whitespace goes first, then outer punctuation, and what is left must equal a key
    // regardless of case. "chains ." fails because dropping the full stop leaves a trailing space
    // that is not trimmed again. A sentence that merely contains keys is refused, so the model
    // cannot answer in its own words.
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
    // Neither the blank line nor the command uses up an exchange id. The command shows up in the
    // script in its canonical lower-case form.
    EXPECT_EQ(view->chat.lastID(), 0);
    EXPECT_TRUE(view->chat.log().empty());
    EXPECT_EQ(scriptLines(), (std::vector<std::string>{"show the protein"}));
}

TEST_F(Chat, QuestionsAreAnsweredFromFactsOrSayWhatIsMissing) {
    view->ask("what is this?");
    EXPECT_EQ(answers(), (std::vector<std::string>{"1 nothing is loaded, so there is nothing to answer about."}));

    view = freshWindow();
    loadUbiquitin();
    // A pending state makes the answer name UniProt and Pfam as still on their way, which tells
    // the reader that asking again may help.
    view->annotations.stop(MarginPanels::SourceState::pending());
    view->ask("which organism is it?");
    ASSERT_EQ(view->chat.log().size(), 1u);
    const std::string& missing = view->chat.log()[0].answer;
    EXPECT_EQ(missing, "nothing loaded answers that. This panel reports only what a named source states and will not "
                       "compose an answer; 42 facts are loaded, from the deposited header and this structure's "
                       "coordinates. Still arriving: UniProt, Pfam \u2014 ask again in a moment.");
    EXPECT_FALSE(view->chat.log()[0].source);

    // Only the sources not yet here are still arriving, and only while UniProt is pending.
    UniProtEntry bare;
    // This entry has arrived but carries no organism and an empty function, so the question still
    // finds no fact, though UniProt itself no longer counts as arriving.
    bare.accession = "P0CG48";
    bare.function = "";
    view->annotations.takeEntry(std::move(bare));
    view->ask("which organism is it?");
    EXPECT_TRUE(view->chat.log().back().answer.ends_with(" Still arriving: Pfam \u2014 ask again in a moment."));
    view->annotations.takeEntry(std::nullopt);
    // Once the source is absent, waiting is pointless, so the text changes from "still arriving"
    // to what is not loaded at all. The count stays at 42 because the bare entry added nothing.
    view->annotations.stop(MarginPanels::SourceState::absent("(no UniProt mapping)"));
    view->ask("which organism is it?");
    EXPECT_TRUE(view->chat.log().back().answer.ends_with(
        "42 facts are loaded, from the deposited header and this structure's coordinates. Separately, not loaded at "
        "all: a UniProt entry, for the function, the organism and the gene."));

    // The full entry brings an organism and a function, which lifts the count from 42 to 44 and
    // lets the same question succeed.
    ubiquitinEntry();
    view->annotations.finish({});
    view->ask("Which organism is it?");
    view->ask("how stable is it?");
    view->ask("How many chains are there?");
    // This window has been asked three questions before and three now. The size is asserted first
    // because the lines below index into the log.
    ASSERT_EQ(view->chat.log().size(), 6u);
    EXPECT_EQ(answers()[3], "4 Homo sapiens [UniProt P0CG48]");
    EXPECT_EQ(answers()[4], "5 nothing loaded answers that. This panel reports only what a named source states and "
                            "will not compose an answer; 44 facts are loaded, from UniProt P0CG48 and the deposited "
                            "header and this structure's coordinates.");
    EXPECT_EQ(answers()[5], "6 1 (A) [this structure's coordinates]");
}

TEST_F(Chat, HaemoglobinIsAnsweredFromItsOwnFile) {
    ASSERT_TRUE(view->loadStructure(fixtures / "mmcif" / "4hhb.cif", std::nullopt, std::nullopt));
    // The source differs by fact: the resolution comes from the header, the other four from the
    // coordinates, and each answer has to name its own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"How many chains are there?", "4 (A, B, C, D) [this structure's coordinates]"},
        {"what is the space group?", "P 1 21 1 [this structure's coordinates]"},
        {"which ligands are bound?", "HEM, PO4 [this structure's coordinates]"},
        {"what is the resolution?", "1.74 \u00C5 [the deposited header]"},
        {"what is the unit cell?", "63.15 83.59 53.80 \u00C5, 90.0 99.3 90.0 deg [this structure's coordinates]"},
    };
    for (const auto& [question, answer] : cases) {
        view->ask(question);
        // The expected id is taken from the window, so cases can be added or reordered without
        // renumbering the answers.
        EXPECT_EQ(answers().back(), std::to_string(view->chat.lastID()) + " " + answer) << question;
    }
}

TEST_F(Chat, TheModelsChoiceReplacesItsPlaceholderInPlace) {
    loadUbiquitin();
    // The model replies with a fact key and not with an answer. The text shown is still looked up
    // in the loaded facts, here under "organism".
    auto model = withModel({{"where is it from?", "organism"}});
    view->annotations.finish({});
    ubiquitinEntry();
    view->ask("where is it from?");
    view->ask("how stable is it?");
    // Both placeholders are in the log before any reply has been applied, so ids follow the order
    // of asking and not the order in which replies land.
    EXPECT_EQ(answers(), (std::vector<std::string>{"1 looking\u2026", "2 looking\u2026"}));
    settle();
    const std::vector<std::string> offered = model->instructions();
    ASSERT_EQ(offered.size(), 2u);
    // Each entry is a key and its first four terms.
    EXPECT_NE(offered[0].find("\nchains \u2014 chains, how many chains, number of chains, subunits\n"),
              std::string::npos);
    EXPECT_NE(offered[0].find("\norganism \u2014 organism, species, what organism, where from\n"), std::string::npos);
    ASSERT_EQ(view->chat.log().size(), 2u);
    // The source says that the model chose the fact, which sets this apart from a direct match on
    // the question's words.
    EXPECT_EQ(answers()[0], "1 Homo sapiens [UniProt P0CG48 \u00b7 chosen by the on-device model]");
    // The second question is not in the table, so the model says NONE and the placeholder turns
    // into the usual refusal, without a source.
    EXPECT_EQ(view->chat.log()[1].answer.rfind("nothing loaded answers that.", 0), 0u);
    EXPECT_FALSE(view->chat.log()[1].source);
}

// A reply started before a reset must not land on the new session's exchange.
TEST_F(Chat, AReplyHeldAcrossAResetChangesNothing) {
    loadUbiquitin();
    withModel({{"old question?", "resolution"}});
    view->annotations.finish({});
    view->ask("old question?");
    ASSERT_TRUE(scheduler->waitForPosted(10)); // the reply is back, not yet applied
    // The order matters: the reply is waiting in the scheduler when the session is reset, and it
    // is run by `settle` only after a new exchange exists that it could wrongly overwrite.
    view->resetSession();
    loadUbiquitin();
    view->annotations.finish({});
    view->ask("new question?");
    settle();
    ASSERT_EQ(view->chat.log().size(), 1u);
    // Ids go on counting across the reset. The old question took 1, so the new exchange gets 2 and
    // cannot be mistaken for the one the old reply belongs to.
    EXPECT_EQ(view->chat.log()[0].id, 2);
    EXPECT_EQ(view->chat.log()[0].asked, "new question?");
    EXPECT_EQ(view->chat.log()[0].answer.rfind("nothing loaded answers that.", 0), 0u);
}

using Suggestions = Chat;

// The translator is set but no model is, and that alone must keep an unreadable line from being
// sent on. An empty scheduler shows that no request is queued for later either.
TEST_F(Suggestions, WithoutAModelNothingIsAsked) {
    int asked = 0;
    view->chat.translator = [&](const std::string&, const TranslatorVocabulary&, const SuggestionValidator&) {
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
    // The translator holds this by reference, so each case below can change the reply without
    // installing a new translator.
    std::string reply;
    view->chat.translator = [&](const std::string&, const TranslatorVocabulary& vocabulary,
                                const SuggestionValidator& validate) -> std::optional<std::string> {
        EXPECT_FALSE(vocabulary.verbs.empty());
        // An "ask:" reply is a question to the user and not a statement, so it skips the
        // validator, which would look for a command in it.
        if (text::lowercased(reply).starts_with("ask:")) return reply;
        return validate(reply);
    };
    struct Case {
        std::string reply;
        bool edited;
        std::vector<std::string> notes;
    };
    // A statement is offered in canonical spelling, so "color the protein red" comes back as
    // "colour the protein in red". Replies that do not validate give no card at all. The ligand is
    // offered here because no structure is loaded against which it could turn out empty.
    const std::vector<Case> cases = {
        {"color the protein red", false, {"Did you mean `colour the protein in red`?"}},
        {"color the protein red", true, {}},
        {"ASK:  which chain? ", false, {"which chain?"}},
        {"show the protein with sparkles", false, {}},
        {"make it nice", false, {}},
        {"show the ligand", false, {"Did you mean `show the ligand`?"}},
    };
    for (const Case& c : cases) {
        view->cards.reset();
        reply = c.reply;
        view->utterance.type("make the protein red");
        view->askTheModel("make the protein red");
        // The edit falls between the request and its delivery, so the offer no longer fits what is
        // in the bar and must be dropped.
        if (c.edited) view->utterance.type("make the protein");
        scheduler->advance(0);
        EXPECT_EQ(notes(), c.notes) << c.reply;
    }
}

TEST_F(Suggestions, ASubjectThatSelectsNothingIsNeverOffered) {
    // Without a structure only the wording can be judged, so the line passes. Against ubiquitin
    // the same line is refused, because this entry selects no ligand atoms.
    EXPECT_EQ(ShellChat::validatedSuggestion("show the ligand", std::nullopt), "show the ligand");
    loadUbiquitin();
    EXPECT_EQ(ShellChat::validatedSuggestion("show the ligand", view->shown.structure()), std::nullopt);
    EXPECT_EQ(ShellChat::validatedSuggestion("show the protein", view->shown.structure()), "show the protein");
}

} // namespace
} // namespace quib::testing
