// The cards a session's runs leave: saying, filing them for the margin, and the overlay line's problem and answer.

#include "QUIBApp/Session/Shell/ShellCards.hpp"

#include <algorithm>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// One chip shared by all notes, built on the first call.
const CommandLayer::Chip& networkChip() {
    static const CommandLayer::Chip chip(CommandLayer::Chip::Source::computed, "network");
    return chip;
}

} // namespace

// MARK: saying

void ShellCards::note(const std::string& text) {
    cards_.emplace_back("Data", Card::Body::note(text), std::vector<CommandLayer::Chip>{networkChip()});
    answer_ = OverlayLine::Answered::said(text);
}

// Only the last card is checked, so a failure that returns after some other card is said again.
void ShellCards::problem(const std::string& text, const std::string& head) {
    // Only the text is compared: the same failure under another head is still a repeat.
    if (!cards_.empty() && cards_.back().body.kind() == Card::Body::Kind::error && cards_.back().body.text() == text)
        return;
    cards_.emplace_back(head, Card::Body::error(text), std::vector<CommandLayer::Chip>{});
}

void ShellCards::answerWithTally() {
    // The tally is used up here; a second call without a new one leaves the answer as it was.
    if (!tally_) return;
    answer_ = OverlayLine::Answered{tally_->value, tally_->criteria, true};
    tally_.reset();
}

// Looks for the newest question, refusal or error of the current act. With actBegan_ at 3 and five
// cards, cards 4 and 3 are examined and older ones are ignored.
std::optional<ShellCards::LiveProblem> ShellCards::liveProblem() const {
    if (dismissed_) return std::nullopt;
    const auto begin = static_cast<std::size_t>(std::max<std::int64_t>(actBegan_, 0));
    for (std::size_t k = cards_.size(); k > begin; --k) {
        const Card& card = cards_[k - 1];
        using Kind = Card::Body::Kind;
        const Kind kind = card.body.kind();
        if (kind == Kind::question || kind == Kind::refusal || kind == Kind::error)
            return LiveProblem{card.title, card.body.text()};
    }
    return std::nullopt;
}

void ShellCards::recordNotices(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    const auto& sceneScript = scene_.scene().script;
    // Notices belong to the last script line. An empty script uses key 0, the same key its first
    // line will have.
    const std::int64_t key = sceneScript.empty() ? 0 : static_cast<std::int64_t>(sceneScript.size()) - 1;
    std::vector<std::string>& notices = notices_[key];
    for (const std::string& line : lines)
        if (std::find(notices.begin(), notices.end(), line) == notices.end()) notices.push_back(line);
}

void ShellCards::announce(const std::vector<DerivedAnnotation>& annotations) {
    if (annotations.empty()) return;
    std::vector<std::string> phrases;
    // Walking the kinds by number gives the phrases a fixed order, whatever the order of the
    // annotations. It needs the kind values to run from 0 to caseCount - 1 without gaps.
    for (int k = 0; k < DerivedAnnotation::Kind::caseCount; ++k) {
        const DerivedAnnotation::Kind kind(static_cast<DerivedAnnotation::Kind::Value>(k));
        const auto count = std::count_if(annotations.begin(), annotations.end(),
                                         [&](const DerivedAnnotation& a) { return a.kind == kind; });
        if (count > 0) phrases.push_back(kind.counted(count));
    }
    recordNotices({"sites    " + text::join(phrases, " · ")});
}

// MARK: acts

void ShellCards::beginAct() {
    dismissed_ = false;
    answer_.reset();
    // Cards already said fall before this mark, which hides their problems from liveProblem
    // without deleting them.
    actBegan_ = static_cast<std::int64_t>(cards_.size());
}

void ShellCards::returnTo(const Mark& mark) {
    // The mark may be longer than the list if cards were cleared since it was taken; the min then
    // makes this erase nothing.
    cards_.erase(cards_.begin() + std::ptrdiff_t(std::min(mark.said, cards_.size())), cards_.end());
    actBegan_ = mark.began;
    answer_ = mark.answer;
}

// Moves the tail out of the session: the cards returned are no longer held here. A start past the
// end gives an empty list.
std::vector<ShellCards::Card> ShellCards::takeFrom(std::size_t from) {
    const auto first = cards_.begin() + std::ptrdiff_t(std::min(from, cards_.size()));
    std::vector<Card> taken(first, cards_.end());
    cards_.erase(first, cards_.end());
    return taken;
}

// Each heard card cancels at most one match, so a card said twice and heard once is still there
// once. Titles are not compared.
void ShellCards::dropRepeats(std::size_t from, const std::vector<Card>& heard) {
    for (const Card& said : heard) {
        const auto again = std::find_if(
            cards_.begin() + std::ptrdiff_t(std::min(from, cards_.size())), cards_.end(), [&](const Card& card) {
                return card.body.kind() == said.body.kind() && card.body.text() == said.body.text();
            });
        if (again != cards_.end()) cards_.erase(again);
    }
}

// MARK: filing

std::optional<std::string> ShellCards::saidBy(const Card& card) {
    using Kind = Card::Body::Kind;
    const Kind kind = card.body.kind();
    // These cards have no words worth filing; callers still count them as filed.
    if (kind == Kind::effects || card.body.text().empty() || card.body.text() == "Applied") return std::nullopt;
    if (kind == Kind::note) return card.body.text();
    return card.title + ": " + card.body.text();
}

std::vector<std::string>& ShellCards::notesUnder(std::int64_t index, const std::string& line) {
    LineSaid& said = aboutLines_[index];
    // An index can come to hold another line after an edit. Comparing the text drops notes written
    // about the old line instead of showing them under the new one.
    if (said.line != line) said = LineSaid{line, {}};
    return said.notes;
}

bool ShellCards::fileCardsUnder(std::int64_t index, const std::string& line) {
    const auto& lines = scene_.scene().script;
    // On false nothing has been filed and filed_ has not moved, so the caller can still file the
    // same cards elsewhere.
    if (index < 0 || std::size_t(index) >= lines.size() || lines[std::size_t(index)] != line) return false;
    std::vector<std::string>& notes = notesUnder(index, line);
    // filed_ moves past silent and repeated cards as well, so no card is looked at again by a
    // later filing.
    for (; filed_ < cards_.size(); ++filed_)
        if (auto said = saidBy(cards_[filed_]); said && std::find(notes.begin(), notes.end(), *said) == notes.end())
            notes.push_back(std::move(*said));
    return true;
}

// If the run added to the script, its cards go under the last line, even when several were added.
// Otherwise they go to the chat, with `exchanges` recording the place.
void ShellCards::fileCards(std::size_t scriptBefore, const std::string& asked, std::size_t exchanges) {
    // A reset empties the cards under a count filed before it.
    filed_ = std::min(filed_, cards_.size());
    const auto& lines = scene_.scene().script;
    if (lines.size() > scriptBefore && fileCardsUnder(std::int64_t(lines.size()) - 1, lines.back())) return;
    for (; filed_ < cards_.size(); ++filed_)
        if (auto said = saidBy(cards_[filed_])) {
            // A card no statement asked for answers under its own title.
            const std::string& title = cards_[filed_].title;
            inChat_.push_back(asked.empty() ? ChatSaid{exchanges, title, std::move(*said), {}}
                                            : ChatSaid{exchanges, asked, std::move(*said), title});
        }
}

void ShellCards::sayAsked(std::int64_t index, const std::string& line, const std::string& what) {
    // The mark in front is what settleAsked later finds this note by.
    notesUnder(index, line).push_back(std::string(saidMark) + what);
}

// Replaces the provisional notes of sayAsked with what actually landed. Without a mark it only
// clears them; with an empty one the cards are filed but left unmarked.
void ShellCards::settleAsked(std::int64_t index, const std::string& line, const std::optional<std::string>& mark) {
    const auto found = aboutLines_.find(index);
    if (found != aboutLines_.end() && found->second.line == line)
        std::erase_if(found->second.notes, [](const std::string& note) { return note.starts_with(saidMark); });
    if (!mark) return;
    const std::optional<std::string> landed = cards_.empty() ? std::nullopt : saidBy(cards_.back());
    if (!fileCardsUnder(index, line) || !landed || mark->empty()) return;
    std::vector<std::string>& notes = notesUnder(index, line);
    const auto plain = std::find(notes.begin(), notes.end(), *landed);
    if (plain == notes.end()) return;
    // With the mark "* ", a filed "Data: done" becomes "* Data: done". If the same answer lands
    // again, filing adds the plain form once more, and it is erased here because the marked one
    // already stands.
    if (std::find(notes.begin(), notes.end(), *mark + *landed) != notes.end())
        notes.erase(plain);
    else
        *plain = *mark + *plain;
}

void ShellCards::reset() {
    cards_.clear();
    notices_.clear();
    aboutLines_.clear();
    inChat_.clear();
    // filed_ and actBegan_ are positions in cards_, so they have to return to 0 along with it.
    filed_ = 0;
    dismissed_ = false;
    answer_.reset();
    tally_.reset();
    actBegan_ = 0;
}

} // namespace quib
