#pragma once

// A molecular formula text read into element counts, with its molecular weight.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quib {

// A formula such as "C6 H12 O6" or "C6H12O6" as element counts. Symbols keep
// the case they were written in; only weighing looks them up in upper case.
// Equal when the counts and the trimmed text are.
class ChemicalFormula {
public:
    // None when the text does not read or names no element. Spaces, tabs,
    // "+" and "-" are skipped; a number that follows no element is a charge
    // and skipped, except a count before the first element ("2 H2O"), which
    // multiplies every count of the text. Any other character refuses it.
    static std::optional<ChemicalFormula> parse(std::string_view text);

    // Upper-case symbol to atomic mass in daltons; 86 elements, deuterium among them.
    static const std::map<std::string, double, std::less<>>& weights();

    const std::map<std::string, int>& counts() const { return counts_; }
    const std::string& text() const { return text_; }

    int atomCount() const;
    // Every atom but hydrogen, deuterium included among the hydrogens.
    int heavyAtomCount() const;
    // None when some symbol has no weight: no partial sums.
    std::optional<double> molecularWeight() const;
    // A symbol, as written, that has no weight; the first in symbol order.
    std::optional<std::string> unweighable() const;

    friend bool operator==(const ChemicalFormula&, const ChemicalFormula&) = default;

private:
    ChemicalFormula(std::map<std::string, int> counts, std::string text)
        : counts_(std::move(counts)), text_(std::move(text)) {}

    std::map<std::string, int> counts_; // each count at least 1
    std::string text_;
};

} // namespace quib
