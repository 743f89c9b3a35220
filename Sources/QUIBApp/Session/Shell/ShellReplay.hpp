#pragma once

// What lines run again carry: the script being replayed with the resolutions it froze, the subjects released, and the lines undone.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "QUIBApp/Session/ReplayBindings.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// What the road replays from. A script opened or run unattended is played:
// its statements, and the resolutions they froze, stand while its lines run
// and go when it stops. A `re-resolve` line releases a subject from every
// frozen record; the lines undo takes off are kept for redo until a new line
// is typed.
class ShellReplay {
public:
    // Every statement of the script being replayed, as read; empty when none is.
    const std::vector<Statement>& statements() const noexcept { return statements_; }
    // The resolutions those statements froze, by canonical line.
    const ReplayBindings& bindings() const noexcept { return bindings_; }
    // The lower-cased subjects released: their frozen records no longer hold.
    const std::set<std::string, std::less<>>& released() const noexcept { return released_; }
    // The lines undone, the newest last.
    const std::vector<Statement>& undone() const noexcept { return undone_; }

    // A script opened or run unattended begins its replay.
    void play(std::vector<Statement> statements, ReplayBindings bindings) {
        statements_ = std::move(statements);
        bindings_ = std::move(bindings);
    }
    // The replay done: its statements and bindings go; the subjects released stay.
    void stop() {
        statements_.clear();
        bindings_.clear();
    }
    // A script opened: the subjects its `re-resolve` lines release, in place of those before.
    void releaseOnly(const std::unordered_set<std::string>& subjects) {
        released_.clear();
        released_.insert(subjects.begin(), subjects.end());
    }
    // A `re-resolve` line run: the subject is released, and the replay's bindings about it go.
    void release(const std::string& subject) {
        released_.insert(subject);
        bindings_.eraseSubject(subject);
    }
    // Undo took the line off the script.
    void undid(Statement statement) { undone_.push_back(std::move(statement)); }
    // The newest line undone, taken back for redo; none when nothing is undone.
    std::optional<Statement> redo() {
        if (undone_.empty()) return std::nullopt;
        Statement statement = std::move(undone_.back());
        undone_.pop_back();
        return statement;
    }
    // A new line typed: what was undone is undone for good.
    void forgetUndone() { undone_.clear(); }
    void reset() { *this = ShellReplay{}; }

private:
    std::vector<Statement> statements_;
    ReplayBindings bindings_;
    std::set<std::string, std::less<>> released_;
    std::vector<Statement> undone_;
};

} // namespace quib
