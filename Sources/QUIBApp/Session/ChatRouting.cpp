// The chat: routing a line, answering questions from facts, and the model's
// two errands (naming a fact, suggesting a statement).

#include <algorithm>
#include <memory>
#include <thread>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/ChatRouting.hpp"
#include "QUIBApp/Session/FactRouter.hpp"
#include "QUIBApp/Session/ModelMeter.hpp"
#include "QUIBApp/Session/OnDeviceTranslator.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

namespace {

// Both ends cut of every White_Space character, line ends included.
std::string trimmedWhiteSpace(std::string_view text) {
    // Works on code points, so a white space character of several bytes is tested and cut whole.
    const std::u32string points = text::decode(text);
    // last is one past the end. Text that is all white space stops with first equal to last, which
    // gives an empty string.
    std::size_t first = 0, last = points.size();
    while (first < last && text::isWhiteSpace(points[first])) ++first;
    while (last > first && text::isWhiteSpace(points[last - 1])) --last;
    return text::encode(std::u32string_view(points).substr(first, last - first));
}

// The first run of letters, lower-cased; empty when there is no letter.
std::string firstWord(std::string_view text) {
    // Leading characters that are not letters are skipped, so "12 Turn left" gives "turn".
    const std::u32string points = text::decode(text::lowercased(text));
    std::size_t first = 0;
    while (first < points.size() && !text::isLetter(points[first])) ++first;
    std::size_t last = first;
    while (last < points.size() && text::isLetter(points[last])) ++last;
    return text::encode(std::u32string_view(points).substr(first, last - first));
}

} // namespace

// MARK: routing

std::set<std::string, std::less<>> ChatRouting::verbWords() {
    std::set<std::string, std::less<>> words;
    for (Verb verb : Verb::allCases()) {
        const std::u32string points = text::decode(text::lowercased(verb.rawValue()));
        // Cut at the first non-letter because route compares these words with firstWord, which
        // stops there too: a raw value "ab-cd" would be entered as "ab". Raw values that share a
        // first word become one entry of the set.
        std::size_t end = 0;
        while (end < points.size() && text::isLetter(points[end])) ++end;
        words.insert(text::encode(std::u32string_view(points).substr(0, end)));
    }
    return words;
}

ChatRouting ChatRouting::route(std::string_view text, const std::set<std::string, std::less<>>& verbs) {
    std::string line = trimmedWhiteSpace(text);
    if (line.empty()) return nothing();
    // Tested before the verbs, so a line such as "turn?" is a question even when "turn" is among
    // them.
    if (line.back() == '?') return question(std::move(line));
    if (verbs.contains(firstWord(line))) return command(std::move(line));
    return question(std::move(line));
}

// Reduces the reply to a bare word and returns a string taken from keys or equal to one, so the
// caller can look the result up directly.
std::optional<std::string> FactRouting::accept(std::string_view reply, const std::vector<std::string>& keys) {
    const std::string trimmed = trimmedWhiteSpace(reply);
    const std::string word(text::trimmedOf(trimmed, "\"'`.,"));
    if (word.empty()) return std::nullopt;
    // Comes before the key search, so a key spelled "none" in any case could not be returned.
    if (text::equalsIgnoringASCIICase(word, "NONE")) return std::nullopt;
    // An exact match is tried over all the keys first. With keys "Ab" and "ab", the reply "ab"
    // gives "ab", where the loop below alone would stop at "Ab".
    if (std::find(keys.begin(), keys.end(), word) != keys.end()) return word;
    for (const std::string& key : keys)
        if (text::equalsIgnoringASCIICase(key, word)) return key;
    return std::nullopt;
}

// MARK: asking

void ShellView::ask(const std::string& text) {
    // Statements leave for submit before the structure is looked at, so they run with nothing
    // loaded; only questions need a structure.
    const ChatRouting routed = ChatRouting::route(text, ChatRouting::verbWords());
    if (routed.kind == ChatRouting::Kind::nothing) return;
    if (routed.kind == ChatRouting::Kind::command) {
        submit(routed.text);
        return;
    }
    const std::string line = routed.text;
    if (!shown.structure()) {
        chat.open(line, "nothing is loaded, so there is nothing to answer about.");
        return;
    }
    // Names the sources that are still pending and have delivered nothing yet, so that the facts
    // are built knowing what may still come.
    std::vector<std::string> arriving;
    if (annotations.uniprotState().kind == MarginPanels::SourceState::Kind::pending) {
        if (!annotations.uniprotEntry()) arriving.push_back("UniProt");
        if (annotations.pfamDomains().empty()) arriving.push_back("Pfam");
    }
    StructureFacts facts =
        StructureFacts::build(*shown.structure(), shown.structure()->header, annotations.uniprotEntry(),
                              annotations.pfamDomains(), annotations.klifsEntry(), arriving);
    // The facts are asked first, and the model only when they have no answer, so a question they
    // can match never waits for it.
    if (auto answered = facts.answer(line)) {
        chat.open(line, answered->fact.value, answered->fact.source.label());
        return;
    }
    if (!chat.modelAvailable()) {
        chat.open(line, facts.missing(line));
        return;
    }
    std::vector<FactEntry> entries;
    for (const StructureFacts::Fact& f : facts.facts()) {
        // The hint holds the first four terms at most: six terms give four, two give two. The min
        // keeps the end iterator inside f.terms.
        const std::vector<std::string> firstTerms(
            f.terms.begin(), f.terms.begin() + std::ptrdiff_t(std::min<std::size_t>(4, f.terms.size())));
        entries.push_back(FactEntry{f.key, text::join(firstTerms, ", ")});
    }
    // Opened before the model is asked, because the callback needs the id to replace this
    // placeholder with the answer.
    const std::int64_t id = chat.open(line, "looking\u2026");
    // The reply is looked up in the fact base of this question, whatever has
    // been loaded or has arrived by the time it comes back.
    std::weak_ptr<bool> alive = alive_;
    // facts moves into the callback, so nothing after this call may use it. The entries handed
    // over hold only keys and hints, and the value shown comes from facts, never from the model's
    // own words.
    FactRouter::key(line, entries, chat.model, ModelMeter::shared().shared_from_this(), MainActor::sharedScheduler(),
                    [this, alive, line, id, facts = std::move(facts)](std::optional<std::string> key) {
                        // The view may be gone when the reply comes. This test must stay ahead of
                        // everything that goes through this.
                        if (alive.expired()) return;
                        // An exchange the log no longer holds (it was cleared meanwhile) takes no answer.
                        const std::optional<StructureFacts::Fact> chosen = key ? facts.fact(*key) : std::nullopt;
                        // A null key and a key without a fact both end in the missing text, so the
                        // placeholder does not stay.
                        if (chosen)
                            chat.answer(id, chosen->value,
                                        chosen->source.label() + " \u00b7 chosen by the on-device model");
                        else
                            chat.answer(id, facts.missing(line), std::nullopt);
                    });
}

// MARK: suggestions

void ShellView::askTheModel(const std::string& text) {
    if (!chat.modelAvailable()) return;
    // Kept to compare with the bar when the answer arrives: if the text has changed meanwhile, the
    // suggestion belongs to something else and is dropped.
    const std::string typed = utterance.text();
    // The check runs off the main actor, so it works on a copy taken now
    // (whose columns are immutable) with a parser and an engine of its own.
    SuggestionValidator validate = [captured = shown.structure()](const std::string& candidate) {
        return ShellChat::validatedSuggestion(candidate, captured);
    };
    std::weak_ptr<bool> alive = alive_;
    // Reads the bar and writes cards through this, so it has to run on the main actor; both paths
    // below hand it to that scheduler. The alive test comes before utterance is read.
    auto offer = [this, alive, typed](const std::optional<std::string>& answer) {
        if (!answer || alive.expired() || utterance.text() != typed) return;
        // The prefix is matched in any case and its four characters are cut off: "Ask: which
        // chain?" leaves the note "which chain?". Any other answer is offered as a statement.
        if (text::lowercased(*answer).starts_with("ask:")) {
            cards.note(std::string(text::trimmedSpacesAndTabs(std::string_view(*answer).substr(4))));
            return;
        }
        cards.note("Did you mean `" + *answer + "`?");
    };
    // A translator set on the chat takes the place of the on-device one and runs on the main
    // actor. It is tested again inside the task because it may have been cleared by then.
    if (chat.translator) {
        MainActor::scheduler().after(0, [this, alive, text, validate = std::move(validate), offer] {
            if (alive.expired() || !chat.translator) return;
            offer(chat.translator(text, OnDeviceTranslator::vocabulary(), validate));
        });
        return;
    }
    std::shared_ptr<Scheduler> mainActor = MainActor::sharedScheduler();
    // The worker thread reports to the meter, so the meter is bound to the main actor's scheduler
    // first.
    const OnDeviceTranslator::Meter meter =
        OnDeviceTranslator::onMainActor(ModelMeter::shared().shared_from_this(), mainActor);
    // The thread is detached and may outlive the view, so it owns copies of what it uses. It only
    // carries offer, which holds a bare this, and leaves the call to the posted task.
    std::thread([text, validate = std::move(validate), offer = std::move(offer), model = chat.model, meter,
                 mainActor]() mutable {
        std::optional<std::string> answer =
            OnDeviceTranslator::suggestion(text, OnDeviceTranslator::vocabulary(), validate, *model, meter);
        mainActor->post([offer = std::move(offer), answer = std::move(answer)] { offer(answer); });
    }).detach();
}

} // namespace quib
