#pragma once

// The editable script of a session: statement cards switched off, edited, reordered and undone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBGrammar/FreezeBinding.hpp"
#include "QUIBGrammar/ScriptLocale.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// The editable script of a session: statement cards the user switches off,
// edits, deletes, reorders and undoes. A plain value; it never touches the
// scene, which is rebuilt from the enabled cards on replay.
//
// Invariants: card identifiers are unique and never reused, even after a
// delete; a delete or move never makes a pronoun ("it", "that", …) refer to
// a different line; undo never removes a `load`. A throwing operation leaves
// the workspace as it was.
class ScriptWorkspace {
public:
    struct Card {
        std::int64_t id = 0;
        Statement statement;
        bool enabled = true;

        Card(std::int64_t id, Statement statement, bool enabled)
            : id(id), statement(std::move(statement)), enabled(enabled) {}

        const std::vector<FreezeBinding>& bindings() const { return statement.bindings; }
        // British spelling whatever the workspace's locale: for messages and frozen entries.
        std::string line() const { return statement.render(ScriptLocale::enGB); }

        friend bool operator==(const Card&, const Card&) = default;
    };

    struct Dependency {
        enum class Kind : std::uint8_t { dependsOnPrevious, selfContained };
        Kind kind = Kind::selfContained;
        std::string pronoun; // the word that refers back, for dependsOnPrevious

        static Dependency dependsOnPrevious(std::string pronoun) {
            return {Kind::dependsOnPrevious, std::move(pronoun)};
        }
        static Dependency selfContained() { return {}; }
        bool dependsOnPrevious() const { return kind == Kind::dependsOnPrevious; }

        friend bool operator==(const Dependency&, const Dependency&) = default;
    };

    // The payload holds the texts to show; description() is the remedy, or
    // names the missing card.
    class ReorderError : public Error {
    public:
        enum class Kind : std::uint8_t { wouldChangeMeaning, noSuchCard };

        static ReorderError wouldChangeMeaning(std::string line, std::string pronoun, std::string remedy);
        static ReorderError noSuchCard(std::int64_t id);

        Kind kind() const noexcept { return kind_; }
        const std::string& line() const noexcept { return line_; }
        const std::string& pronoun() const noexcept { return pronoun_; }
        const std::string& remedy() const noexcept { return remedy_; }
        std::int64_t id() const noexcept { return id_; }

        friend bool operator==(const ReorderError& a, const ReorderError& b) {
            return a.kind_ == b.kind_ && a.line_ == b.line_ && a.pronoun_ == b.pronoun_ && a.remedy_ == b.remedy_ &&
                   a.id_ == b.id_;
        }

    private:
        ReorderError(Kind kind, std::string message, std::string line, std::string pronoun, std::string remedy,
                     std::int64_t id)
            : Error(std::move(message)), kind_(kind), line_(std::move(line)), pronoun_(std::move(pronoun)),
              remedy_(std::move(remedy)), id_(id) {}
        Kind kind_;
        std::string line_, pronoun_, remedy_;
        std::int64_t id_ = -1;
    };

    struct Header {
        int lines = 0;
        int disabled = 0;
        int frozen = 0;
        bool reorderable = true;
        friend bool operator==(const Header&, const Header&) = default;
    };

    struct FrozenEntry {
        std::string line;
        FreezeBinding binding;
        friend bool operator==(const FrozenEntry&, const FrozenEntry&) = default;
    };

    explicit ScriptWorkspace(ScriptLocale locale = ScriptLocale::enGB, std::optional<std::string> authoredWith = {})
        : locale(locale), authoredWith(std::move(authoredWith)) {}

    const std::vector<Card>& cards() const noexcept { return cards_; }
    ScriptLocale locale;
    std::optional<std::string> authoredWith;

    // A new enabled card at the end; its identifier.
    std::int64_t append(Statement statement);
    // For `turn`, `pan` and `zoom`: replaces the latest card of the same verb
    // among the trailing camera cards (switching it on), or appends. None,
    // and no change, for any other statement.
    std::optional<std::int64_t> replaceTrailingCamera(Statement statement);
    // Throws GrammarError when the text does not parse, noSuchCard without the card.
    void edit(std::int64_t id, std::string_view text);
    // Empties the bindings of every card frozen for the subject, in any letter case.
    std::vector<std::int64_t> release(std::string_view subject);
    void freeze(std::int64_t id, std::vector<FreezeBinding> bindings);
    void setEnabled(std::int64_t id, bool enabled);
    // Refused when the card after it refers back to it.
    void remove(std::int64_t id);
    // Removes the last enabled card unless it is a `load` or its delete is refused.
    std::optional<Statement> undoLast();
    bool canUndo() const;
    // The target index is clamped to the list.
    void move(std::int64_t id, std::ptrdiff_t index);

    static Dependency dependency(const Statement& statement);
    std::optional<Dependency> dependency(std::int64_t cardID) const;
    bool isFullyReorderable() const;
    Header header() const;
    std::vector<FrozenEntry> everythingFrozen() const;
    // The stamp line, then each card in the workspace's locale, a disabled one
    // as a "# off: " comment, each binding under its card.
    std::string text() const;
    std::vector<Statement> activeStatements() const;

    friend bool operator==(const ScriptWorkspace&, const ScriptWorkspace&) = default;

private:
    std::size_t position(std::int64_t id) const; // throws noSuchCard
    static bool isCamera(const Statement& statement);

    std::vector<Card> cards_;
    std::int64_t nextID_ = 0;
};

} // namespace quib
