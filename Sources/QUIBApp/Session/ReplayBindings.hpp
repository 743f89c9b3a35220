#pragma once

// The frozen bindings of a script being replayed, by the canonical line that carried each.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "QUIBGrammar/FreezeBinding.hpp"
#include "QUIBGrammar/ScriptLocale.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Script/MeasurementFreezing.hpp"

namespace quib {

// A replayed line finds its binding by its canonical text; the statement that
// carried it is kept beside, so what it is about is read without the grammar.
class ReplayBindings {
public:
    void insert_or_assign(const Statement& statement, FreezeBinding binding) {
        entries_.insert_or_assign(statement.render(ScriptLocale::enGB), Entry{statement, std::move(binding)});
    }
    // The binding the line carried, or none.
    const FreezeBinding* find(std::string_view line) const {
        const auto found = entries_.find(line);
        return found == entries_.end() ? nullptr : &found->second.binding;
    }
    bool contains(std::string_view line) const { return entries_.find(line) != entries_.end(); }
    // Drops every binding whose statement is about this lower-cased subject.
    void eraseSubject(std::string_view subject) {
        std::erase_if(entries_,
                      [&](const auto& entry) { return FrozenRecords::subject(entry.second.statement) == subject; });
    }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    void clear() noexcept { entries_.clear(); }

private:
    struct Entry {
        Statement statement;
        FreezeBinding binding;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

} // namespace quib
