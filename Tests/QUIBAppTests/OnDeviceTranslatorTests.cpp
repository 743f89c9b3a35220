/*
 * Tests how a free request becomes one statement of the controlled language, with a canned model
 * in place of a real one. The text tests pin the instructions and the cleaning of replies; the
 * suggestion tests then follow a reply through cleaning to a question or to the validator. The
 * window tests take the same path from the view's chat model to a card, and from the translate
 * self check to its printed output and exit status. The canned model records its prompts and
 * calling threads, which lets a test check what was asked, how often and from which thread.
 */
#include "ShellFixture.hpp"

#include <mutex>
#include <sstream>
#include <thread>

#include "QUIBApp/Launch/LaunchSequence.hpp"
#include "QUIBApp/Launch/SelfChecks.hpp"
#include "QUIBApp/Session/OnDeviceTranslator.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib::testing {
namespace {

namespace fs = std::filesystem;

// Replies with one fixed text, or throws; keeps what it was sent.
class CannedModel final : public LanguageModel {
public:
    // By default the model is available and does not throw. An empty optional as the reply stands
    // for a model that was asked and gave no answer.
    CannedModel(std::optional<std::string> reply, bool available = true, bool throws = false)
        : reply_(std::move(reply)), available_(available), throws_(throws) {}
    bool isAvailable() const override { return available_; }
    std::string name() const override { return "canned"; }
    // Gives no answer, so the canned reply can only reach a test through respond().
    std::optional<std::string> complete(const std::string&) const override { return std::nullopt; }
    std::optional<std::string> respond(const std::string& instructions, const std::string& prompt) const override {
        {
            // The call is recorded before the throw or the return, so a failing session still
            // shows up in sent(). The inner braces release the lock as soon as both records are
            // made.
            const std::lock_guard lock(mutex_);
            sent_.emplace_back(instructions, prompt);
            threads_.push_back(std::this_thread::get_id());
        }
        if (throws_) throw std::runtime_error("the session failed");
        return reply_;
    }
    // Returns a copy made under the lock, so a test can read it while a worker may still be adding
    // to the original.
    std::vector<std::pair<std::string, std::string>> sent() const {
        const std::lock_guard lock(mutex_);
        return sent_;
    }
    std::vector<std::thread::id> threads() const {
        const std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::optional<std::string> reply_;
    bool available_, throws_;
    // The recording members are mutable because respond() is const, and the const readers need to
    // lock the mutex too.
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<std::string, std::string>> sent_;
    mutable std::vector<std::thread::id> threads_;
};

// The lists stand in the order verbs, entities, styles, decorations, flags. Their words differ
// from one another, so a list put in the wrong place shows up in the instructions.
const TranslatorVocabulary twoVerbs{{"show", "hide"}, {"the protein"}, {"cartoon"}, {"shadows"}, {"acidic"}};

TEST(OnDeviceTranslatorText, TheInstructionsHoldEveryFixedPieceAroundTheListsAndEndWithTheLastExample) {
    // With empty lists the fixed text closes up around the gaps, as in `The only verbs are: .`, so
    // the wording can be checked apart from these lists. Hues, neutrals and property names still
    // appear, since they come from the grammar and not from the arguments.
    const std::string empty = OnDeviceTranslator::instructions({}, {}, {}, {}, {});
    EXPECT_TRUE(empty.starts_with("You translate a request about a molecular figure into exactly ONE statement of a "
                                  "controlled language. Reply with the statement alone: no explanation, no quotes, "
                                  "no full stop.\n\nThe only verbs are: .\n\nNouns are phrases such as: .\n\nAfter "
                                  "`as`, the styles are: .\n\nColour goes after `in`, as in `in deep blue`. The hues "
                                  "are: " +
                                  text::join(GrammarVocabulary::hues(), ", ") + "; each alone, or after one of "))
        << empty.substr(0, 600);
    // The pieces span the joints between a list and the fixed text around it, so a lost full stop
    // or paragraph break fails as well as a changed word.
    for (const std::string& piece : std::vector<std::string>{
             ". Also " + text::join(GrammarVocabulary::neutrals(), ", ") + ".\n\nA property ramp goes after `by`",
             "The properties are: " + text::join(ColourProperty::names(), ", ") + ".\n\nTo measure",
             "A finish goes after `with`: .\n\nA noun can be narrowed. `of chain A`, `within 4 \u00c5 of the ligand`",
             std::string(
                 "Adjectives before a noun: . They describe residues, as in `select hydrophobic residues`.\n\nA "
                 "residue name in English is a noun"),
             std::string("`CA atoms` \u2014 or in Greek"),
             std::string(
                 "If the request asks for two things, translate only the first.\n\nWhat a request can say, and "
                 "the statement it becomes:\n  make the protein a cartoon \u2192 show the protein as cartoon\n")})
        EXPECT_NE(empty.find(piece), std::string::npos) << piece;
    // Nothing may follow the last example, not even a line break.
    EXPECT_TRUE(empty.ends_with("\n  write out a picture 1200 by 900 \u2192 export at 1200x900"));

    const std::string filled = OnDeviceTranslator::instructions(twoVerbs.verbs, twoVerbs.entities, twoVerbs.styles,
                                                                twoVerbs.decorations, twoVerbs.flags);
    for (
        const std::string& piece : std::vector<std::string>{
            "The only verbs are: show, hide.\n\nNouns are phrases such as: the protein.\n\nAfter `as`, the styles are: "
            "cartoon.\n\n",
            "A finish goes after `with`: shadows.\n\n", "Adjectives before a noun: acidic. They"})
        EXPECT_NE(filled.find(piece), std::string::npos) << piece;
    // Pins the number of example pairs, so adding or removing one means changing this figure too.
    EXPECT_EQ(OnDeviceTranslator::pairs.size(), 30u);
}

TEST(OnDeviceTranslatorText, CleaningTrimsWhiteSpaceThenQuotesAndFullStopsOnceEach) {
    // The no-break space counts as white space. The second trim takes quotes and full stops in
    // whatever mix they come: in the first case the stop goes, then the backtick before it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"`show the ligand`.", "show the ligand"},
        {"\nshow atoms as surface ", "show atoms as surface"},
        {".", ""},
        {" \u00a0\"'.", ""},
        // What the second trim uncovers stays, and the inside is untouched.
        {"\" show the ligand \"", " show the ligand "},
        {"colour chain 'A' in red.\n", "colour chain 'A' in red"},
    };
    for (const auto& [reply, expected] : cases) EXPECT_EQ(OnDeviceTranslator::cleaned(reply), expected) << reply;
}

// Records the outcome of one call and its side effects. An empty validated list shows that the
// validator was passed over, and began and ended count the two meter callbacks.
struct Asked {
    std::optional<std::string> result;
    std::vector<std::string> validated;
    int began = 0, ended = 0;
};

Asked ask(const CannedModel& model, const std::string& text = "make the protein a cartoon") {
    Asked asked;
    const SuggestionValidator validate = [&asked](const std::string& candidate) -> std::optional<std::string> {
        asked.validated.push_back(candidate);
        // The added prefix tells the validator's own text from the model's reply, so a result
        // without it cannot have come through here.
        if (candidate.starts_with("show")) return "checked: " + candidate;
        return std::nullopt;
    };
    // The validator and both callbacks write into the local record by reference, so they may run
    // only until this function returns.
    asked.result = OnDeviceTranslator::suggestion(text, twoVerbs, validate, model,
                                                  {[&] { ++asked.began; }, [&] { ++asked.ended; }});
    return asked;
}

TEST(OnDeviceTranslatorSuggestion, AReplyIsCleanedThenReturnedAsAQuestionOrThroughTheValidator) {
    struct Case {
        std::optional<std::string> reply;
        std::optional<std::string> result;
        std::vector<std::string> validated;
    };
    // A question is known by its `ask:` start in either case and skips the validator. In the
    // fourth case the outer quotes go, but the two spaces after the colon and the one at the end
    // stay. A lone full stop cleans to nothing and is dropped before the validator sees it.
    const std::vector<Case> cases = {
        {"`show the protein as cartoon`.", "checked: show the protein as cartoon", {"show the protein as cartoon"}},
        {"\nshow atoms as surface ", "checked: show atoms as surface", {"show atoms as surface"}},
        {"ASK: which chain?", "ASK: which chain?", {}},
        {"\"aSk:  Which one? \"", "aSk:  Which one? ", {}},
        {"hide everything", std::nullopt, {"hide everything"}}, // the validator refuses it
        {".", std::nullopt, {}},
        {std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // Each case gets its own model, so exactly one recorded session is expected in every
        // round.
        const CannedModel model(c.reply);
        const Asked asked = ask(model, " make it \n blue ");
        EXPECT_EQ(asked.result, c.result) << c.reply.value_or("(none)");
        EXPECT_EQ(asked.validated, c.validated) << c.reply.value_or("(none)");
        // The meter begins and ends once even when there is no reply or the validator refuses it.
        EXPECT_EQ(std::pair(asked.began, asked.ended), std::pair(1, 1));
        // One session per call, with the instructions, and the request exactly as it came.
        ASSERT_EQ(model.sent().size(), 1u);
        EXPECT_EQ(model.sent()[0].first,
                  OnDeviceTranslator::instructions(twoVerbs.verbs, twoVerbs.entities, twoVerbs.styles,
                                                   twoVerbs.decorations, twoVerbs.flags));
        EXPECT_EQ(model.sent()[0].second, " make it \n blue ");
    }
}

TEST(OnDeviceTranslatorSuggestion, AnUnavailableModelAnswersAtOnceAndAThrowingOneStillEndsTheMeter) {
    // The canned reply would pass the validator, so the missing result comes from availability
    // alone. The model is not asked and the meter does not start.
    const CannedModel unavailable("show the protein", false);
    const Asked none = ask(unavailable);
    EXPECT_EQ(none.result, std::nullopt);
    EXPECT_TRUE(unavailable.sent().empty());
    EXPECT_EQ(std::pair(none.began, none.ended), std::pair(0, 0));

    // Here respond() throws after recording the call. The exception must not reach the caller: it
    // becomes an empty result, and the end callback still runs.
    const CannedModel throwing("show the protein", true, true);
    const Asked thrown = ask(throwing);
    EXPECT_EQ(thrown.result, std::nullopt);
    EXPECT_TRUE(thrown.validated.empty());
    EXPECT_EQ(std::pair(thrown.began, thrown.ended), std::pair(1, 1));

    // The shipped model says why it cannot answer.
    EXPECT_FALSE(LanguageModel::onDevice()->isAvailable());
    EXPECT_EQ(LanguageModel::onDevice()->unavailableReason(), "no on-device language model is installed");
}

TEST(OnDeviceTranslatorSuggestion, TheDebugTraceShowsEveryCleanedReplyEvenAnEmptyOne) {
    ::setenv("QUIB_LLM_DEBUG", "", 1);
    ::testing::internal::CaptureStderr();
    // The full stop cleans to an empty reply, which still gets a trace line of its own.
    ask(CannedModel("."));
    ask(CannedModel("`show the protein`"));
    const std::string traced = ::testing::internal::GetCapturedStderr();
    ::unsetenv("QUIB_LLM_DEBUG");
    // The second line has lost its backticks, which shows that the trace is written after
    // cleaning.
    EXPECT_EQ(traced, "llm raw: \nllm raw: show the protein\n");
    ::testing::internal::CaptureStderr();
    // The same process now stays silent, so the variable has to be looked up anew and not
    // remembered from the calls above.
    ask(CannedModel("show the protein"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

class TranslatorInTheWindow : public ShellTest {
protected:
    // Lists the card texts in order, so comparing the whole list also catches a surplus card.
    std::vector<std::string> notes() const {
        std::vector<std::string> texts;
        for (const auto& card : view->cards) texts.push_back(card.body.text());
        return texts;
    }
};

TEST_F(TranslatorInTheWindow, TheModelIsAskedOnAWorkerAndItsCheckedReplyOffered) {
    ASSERT_TRUE(view->loadStructure(fs::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif", std::nullopt, std::nullopt));
    // The first reply is offered in its checked form, with `color` turned into `colour` and `in`
    // added. The question loses its `ask:` and the outer spaces on the card, although suggestion()
    // itself hands them back.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"`color the protein red`.", "Did you mean `colour the protein in red`?"},
        {"ask:  which chain? ", "which chain?"},
    };
    for (const auto& [reply, note] : cases) {
        // Clears the card of the previous case; otherwise the wait below would end at once on the
        // old note.
        view->cards.reset();
        const auto model = std::make_shared<CannedModel>(reply);
        view->chat.model = model;
        view->utterance.type("make the protein red");
        view->askTheModel("make the protein red");
        // The answer comes from another thread through the scheduler, so the test waits for posted
        // work and then lets it run. The limit of 400 rounds turns a missing reply into a failed
        // comparison instead of an endless wait.
        for (int i = 0; i < 400 && view->cards.empty(); ++i) {
            scheduler->waitForPosted(0.05);
            scheduler->advance(0);
        }
        EXPECT_EQ(notes(), std::vector<std::string>{note}) << reply;
        // Stops here if the model was not asked exactly once, since the next check reads the first
        // recorded thread.
        ASSERT_EQ(model->threads().size(), 1u);
        EXPECT_NE(model->threads()[0], std::this_thread::get_id());
    }
}

TEST_F(TranslatorInTheWindow, TranslatePrintsTheRequestAndTheCheckedReply) {
    struct Case {
        std::optional<std::string> reply;
        bool available;
        int status;
        std::string out;
    };
    // A checked statement and a question both end with status 0, while an unusable reply and an
    // unavailable model end with 2. Unlike the card, the printed question keeps its `ask:`.
    const std::vector<Case> cases = {
        {"color the protein red", true, 0,
         "translate make the protein a cartoon\n       -> colour the protein in red\n"},
        {"xyzzy plugh", true, 2, "translate make the protein a cartoon\n       -> (nothing usable)\n"},
        {"ask: which part?", true, 0, "translate make the protein a cartoon\n       -> ask: which part?\n"},
        {std::nullopt, false, 2, "translate unavailable \u2014 the system model is off or still downloading\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        LaunchContext context;
        context.arguments = {"quib", "--translate", "make the protein a cartoon"};
        context.out = &out;
        context.err = &err;
        // Starts empty, so a run that never calls end fails the comparison instead of passing as
        // status 0.
        std::optional<int> status;
        // Stores the status in place of ending the process, which lets the loop go on to the next
        // case.
        context.end = [&status](int s) { status = s; };
        context.scheduler = std::make_shared<LaunchScheduler>();
        // Reports every variable as absent, so what is asked through the context does not depend
        // on the machine running the test.
        context.environmentHas = [](const char*) { return false; };
        context.batch = BatchRun::unattendedRuns();
        context.model = std::make_shared<CannedModel>(c.reply, c.available);
        SelfChecks::translate(*view, context, "make the protein a cartoon");
        EXPECT_EQ(status, c.status) << c.reply.value_or("(none)");
        EXPECT_EQ(out.str(), c.out);
    }
}

} // namespace
} // namespace quib::testing
