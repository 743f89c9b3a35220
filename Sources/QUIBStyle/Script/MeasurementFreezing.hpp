#pragma once

// Measurements frozen into the script with their criteria and date, and reading those records back.

#include <string>
#include <unordered_set>
#include <vector>

#include "QUIBData/Analysis/Measurements.hpp"
#include "QUIBGrammar/FreezeBinding.hpp"
#include "QUIBGrammar/ScriptLocale.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// A measurement written into the script with its criteria and date, so a
// replay shows the same numbers rather than measuring again.
namespace MeasurementFreezing {

// No subject and no raw text: the record and the result's date stamp.
FreezeBinding binding(const MeasureResult& result);
// The statement with that binding after any it already carries.
Statement freeze(const Statement& statement, const MeasureResult& result);
// The frozen statement's script lines: the statement, then "  " and each binding.
std::vector<std::string> scriptLines(const Statement& statement, const MeasureResult& result, ScriptLocale locale);
// True for every verb but `measure`; a `measure` carries its criteria only in a binding.
bool carriesCriteria(const Statement& statement);

} // namespace MeasurementFreezing

// Statements read back from a script whose records are shown as written.
namespace FrozenRecords {

// The lower-cased key of a freeze: an `annotate … as NAME` by its name,
// anything else by its object text, empty without an object.
std::string subject(const Statement& statement);
// The lower-cased objects of the `re-resolve` statements among them.
std::unordered_set<std::string> reResolved(const std::vector<Statement>& statements);
// A `measure` or `annotate` with bindings whose subject nobody re-resolved.
bool isFrozen(const Statement& statement, const std::unordered_set<std::string>& reResolved);
// "line — binding; binding (frozen; `re-resolve` to update)"
std::string note(const Statement& statement);

} // namespace FrozenRecords

} // namespace quib
