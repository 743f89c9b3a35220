#pragma once

// The cards part of a session: the cards a run leaves, and what the margin and the overlay line show of them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Annotations/DerivedAnnotation.hpp"
#include "QUIBStyle/Panels/OverlayLine.hpp"
#include "QUIBStyle/Script/CommandLayer.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"

namespace quib {

// What a session's runs said: the cards in the order they came, the
// renderer's notices and the cards' notes under the script lines, the cards
// filed in the chat log, and what the overlay line answers. The window, the
// batch run, the export and the tests read it; it changes only through the
// calls below: a step saying something, an act beginning or filed, the user
// dismissing a problem, a session reset.
class ShellCards {
public:
    using Card = CommandLayer::Card;
    // What a `count` line found, kept for the overlay line until its run ends.
    struct Tally {
        std::string value;
        std::string criteria;
        friend bool operator==(const Tally&, const Tally&) = default;
    };
    struct LiveProblem {
        std::string head, text;
        friend bool operator==(const LiveProblem&, const LiveProblem&) = default;
    };
    // Where the margin shows what a card said. A card of an act that added a
    // script line is a note under that line, which it keeps while the scene's
    // script holds the same text at that index; any other card is a chat log
    // entry, after the exchanges that came before it.
    struct LineSaid {
        std::string line;
        std::vector<std::string> notes;
        friend bool operator==(const LineSaid&, const LineSaid&) = default;
    };
    struct ChatSaid {
        std::size_t afterExchanges = 0;
        std::string asked, answer, source;
        friend bool operator==(const ChatSaid&, const ChatSaid&) = default;
    };
    // A line's state while what it asked for is still being fetched, and once it has come.
    static constexpr std::string_view saidMark = "said \u00b7 ";
    static constexpr std::string_view appliedMark = "applied \u00b7 ";
    // What a card says in the margin; none for a plain report of effects,
    // which the line itself already tells.
    static std::optional<std::string> saidBy(const Card& card);

    // The scene whose script lines the cards are filed under; it must outlive the cards.
    explicit ShellCards(const JournalledScene& scene) : scene_(scene) {}
    ShellCards(const ShellCards&) = delete;
    ShellCards& operator=(const ShellCards&) = delete;

    // The cards, oldest first.
    const std::vector<Card>& all() const noexcept { return cards_; }
    std::size_t size() const noexcept { return cards_.size(); }
    bool empty() const noexcept { return cards_.empty(); }
    const Card& front() const { return cards_.front(); }
    const Card& back() const { return cards_.back(); }
    const Card& operator[](std::size_t k) const { return cards_[k]; }
    std::vector<Card>::const_iterator begin() const noexcept { return cards_.begin(); }
    std::vector<Card>::const_iterator end() const noexcept { return cards_.end(); }

    // The renderer's notices by the script line they came after (0 before any line).
    const std::map<std::int64_t, std::vector<std::string>>& rendererNotices() const noexcept { return notices_; }
    // The cards' notes by the index of the line they were filed under.
    const std::map<std::int64_t, LineSaid>& saidAboutLines() const noexcept { return aboutLines_; }
    // The cards filed in the chat log, in the order they were filed.
    const std::vector<ChatSaid>& saidInChat() const noexcept { return inChat_; }
    // How many of the cards are filed, those after not yet; cards dropped since may leave it past the end.
    std::size_t filed() const noexcept { return filed_; }
    // The card the current act began at.
    std::int64_t actBegan() const noexcept { return actBegan_; }
    // What the overlay line answers, if anything.
    const std::optional<OverlayLine::Answered>& liveAnswer() const noexcept { return answer_; }
    // The newest problem of the current act, unless the user dismissed it.
    std::optional<LiveProblem> liveProblem() const;
    const std::optional<Tally>& lastTally() const noexcept { return tally_; }

    // A card as a step made it.
    void add(Card card) { cards_.push_back(std::move(card)); }
    // A note card, which the overlay line answers with.
    void note(const std::string& text);
    // A problem card; none when the newest card is already this problem.
    void problem(const std::string& text, const std::string& head);
    // The overlay line's answer, in place of the one before.
    void answer(OverlayLine::Answered answer) { answer_ = std::move(answer); }
    // A tally kept until the run that counted ends; answerWithTally then shows it.
    void keepTally(Tally tally) { tally_ = std::move(tally); }
    // The kept tally, if any, becomes the overlay line's answer and is kept no longer.
    void answerWithTally();

    // The renderer's notices, each once, after the scene's last script line.
    void recordNotices(const std::vector<std::string>& lines);
    // The one renderer notice counting the annotations by kind; nothing for none.
    void announce(const std::vector<DerivedAnnotation>& annotations);

    // An act begins: its problems show, nothing is answered yet, and it counts from the cards held now.
    void beginAct();
    // The act's problem shows again, though the user dismissed one before.
    void showProblems() noexcept { dismissed_ = false; }
    // The user closed the overlay line's problem.
    void dismissProblem() noexcept { dismissed_ = true; }

    // The cards held, the act and the answer at one moment: returnTo puts
    // them back, dropping every card said since, for a replay that must
    // leave no say of its own.
    struct Mark {
        std::size_t said = 0;
        std::int64_t began = 0;
        std::optional<OverlayLine::Answered> answer;
    };
    Mark mark() const { return Mark{cards_.size(), actBegan_, answer_}; }
    void returnTo(const Mark& mark);
    // Takes out the cards from index `from` on, and gives them.
    std::vector<Card> takeFrom(std::size_t from);
    // Drops, from the cards after index `from`, the first that says again
    // each of `heard` (same kind, same text): a replay's repeats of what was heard before.
    void dropRepeats(std::size_t from, const std::vector<Card>& heard);

    // Files the cards not filed yet: under the scene's last line when the
    // script has grown past `scriptBefore` lines, else in the chat log as
    // answers to `asked`, after `exchanges` chat exchanges.
    void fileCards(std::size_t scriptBefore, const std::string& asked, std::size_t exchanges);
    // Files them under the line at `index` when it still reads `line`; false, and nothing filed, otherwise.
    bool fileCardsUnder(std::int64_t index, const std::string& line);
    // The line at `index`, which reads `line`, asked for something that is
    // being fetched: it says so (with saidMark) until settleAsked.
    void sayAsked(std::int64_t index, const std::string& line, const std::string& what);
    // What the line at `index` asked for came, or did not: the saidMark goes.
    // With a mark, the cards not filed are filed under the line, and the
    // newest card's note there is marked with it (an empty mark leaves it plain).
    void settleAsked(std::int64_t index, const std::string& line, const std::optional<std::string>& mark);

    // No cards, nothing said and no act begun: a session reset.
    void reset();

private:
    // The notes under the line at `index`, which now reads `line`, made afresh when it read otherwise.
    std::vector<std::string>& notesUnder(std::int64_t index, const std::string& line);

    const JournalledScene& scene_;
    std::vector<Card> cards_;
    std::map<std::int64_t, std::vector<std::string>> notices_;
    std::map<std::int64_t, LineSaid> aboutLines_;
    std::vector<ChatSaid> inChat_;
    std::size_t filed_ = 0;
    bool dismissed_ = false;
    std::optional<OverlayLine::Answered> answer_;
    std::optional<Tally> tally_;
    std::int64_t actBegan_ = 0;
};

} // namespace quib
