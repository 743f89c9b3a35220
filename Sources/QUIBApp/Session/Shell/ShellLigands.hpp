#pragma once

// The ligands part of a session: the ligand the margin shows, and the dictionary entries asked for, found or missed.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "QUIBData/Chemistry/ChemComponent.hpp"

namespace quib {

// What a session holds of its ligands' dictionary entries, by component
// code, and which ligand the margin's chooser shows. The margin and the
// interaction profile read it; the entries change only as the ligand lookup
// asks and lands, the choice only through the chooser.
class ShellLigands {
public:
    using Entries = std::map<std::string, ChemComponent, std::less<>>;
    using Failures = std::map<std::string, std::string, std::less<>>;

    // The chooser's ligand, as an index into the margin's candidates.
    std::int64_t index() const noexcept { return index_; }
    const Entries& entries() const noexcept { return entries_; }
    // Why an entry did not come, by code.
    const Failures& failures() const noexcept { return failures_; }
    std::optional<std::string> failure(std::string_view code) const {
        const auto found = failures_.find(code);
        return found == failures_.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // The codes whose lookup is under way.
    const std::set<std::string, std::less<>>& asking() const noexcept { return asking_; }
    // Found, missed or being asked for: a code is asked for once.
    bool known(std::string_view code) const {
        return entries_.contains(code) || failures_.contains(code) || asking_.contains(code);
    }

    void choose(std::int64_t index) noexcept { index_ = index; }
    void ask(const std::string& code) { asking_.insert(code); }
    void answered(std::string_view code) {
        if (const auto found = asking_.find(code); found != asking_.end()) asking_.erase(found);
    }
    void take(const std::string& code, ChemComponent component) {
        entries_.insert_or_assign(code, std::move(component));
    }
    void fail(const std::string& code, std::string why) { failures_[code] = std::move(why); }
    // The same, only while no entry has come: a late watchdog leaves an answer standing.
    void failIfUnanswered(const std::string& code, std::string why) {
        if (!entries_.contains(code)) fail(code, std::move(why));
    }
    // A failure withdrawn when it is this one: an answer came after the watchdog spoke.
    void withdrawFailure(std::string_view code, std::string_view why) {
        if (const auto found = failures_.find(code); found != failures_.end() && found->second == why)
            failures_.erase(found);
    }
    // A new structure: the first ligand shown, and what was missed asked again; entries found stand.
    void adopted() {
        index_ = 0;
        failures_.clear();
    }
    void reset() { *this = ShellLigands{}; }

private:
    std::int64_t index_ = 0;
    Entries entries_;
    Failures failures_;
    std::set<std::string, std::less<>> asking_;
};

} // namespace quib
