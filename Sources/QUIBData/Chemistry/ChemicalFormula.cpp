/*
 * Reads a formula text into element counts and weighs them against a fixed table. parse walks the
 * text grapheme by grapheme with one shared position, adding up counts per symbol, and applies a
 * leading multiplier only at the end. It refuses counts that would overflow int, singly or in
 * total, and the counting methods rely on that. Symbols are stored as written, so the methods that
 * need to recognise an element upper-case them first.
 */
#include "QUIBData/Chemistry/ChemicalFormula.hpp"

#include <charconv>
#include <limits>
#include <vector>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

char32_t firstCodePoint(const std::string& grapheme) { return text::decodeAt(grapheme, 0).first; }

// This may pass characters other than ASCII digits; where the number matters as a count,
// positiveCount then refuses them.
bool isNumeric(const std::string& grapheme) { return text::hasNumericValue(firstCodePoint(grapheme)); }

bool isLetter(const std::string& grapheme) { return text::isLetter(firstCodePoint(grapheme)); }

// One byte means ASCII and is settled by range. A longer grapheme must also change when
// upper-cased, so letters without case are not lowercase and cannot extend a symbol.
bool isLowercase(const std::string& grapheme) {
    if (grapheme.size() == 1) return grapheme[0] >= 'a' && grapheme[0] <= 'z';
    return isLetter(grapheme) && text::lowercased(grapheme) == grapheme && text::uppercased(grapheme) != grapheme;
}

bool isSkipped(const std::string& grapheme) {
    return grapheme == " " || grapheme == "\t" || grapheme == "+" || grapheme == "-";
}

// A decimal integer of at least 1 written in ASCII digits; none otherwise,
// and for one too large to count with.
std::optional<int> positiveCount(std::string_view digits) {
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is not a digit, so the end must be reached as
    // well: "12" gives 12, while "0" and a number past int give none.
    if (error != std::errc() || end != digits.data() + digits.size() || value < 1) return std::nullopt;
    return value;
}

std::optional<int> checkedProduct(int a, int b) {
    // Dividing first avoids overflowing in the test itself; b must be at least 1. With a 32-bit
    // int and b = 2, 1073741823 passes and 1073741824 is refused.
    if (a > std::numeric_limits<int>::max() / b) return std::nullopt;
    return a * b;
}

} // namespace

std::optional<ChemicalFormula> ChemicalFormula::parse(std::string_view input) {
    const std::string_view trimmed = text::trimmedWhiteSpace(input);
    const std::vector<std::string> characters = text::graphemes(trimmed);
    std::map<std::string, int> counts;
    // A count before the first element multiplies the whole formula, so
    // "2 H2O" is four hydrogens and two oxygens.
    int multiplier = 1;
    bool multiplierRead = false;
    std::size_t k = 0;
    // Collects the numeric characters from k on and leaves k just after them; empty when there are
    // none.
    const auto numericRun = [&] {
        std::string run;
        while (k < characters.size() && isNumeric(characters[k])) run += characters[k++];
        return run;
    };
    while (k < characters.size()) {
        const std::string& c = characters[k];
        if (isSkipped(c)) {
            ++k;
        } else if (isNumeric(c)) {
            const std::string run = numericRun();
            // A number at the very end is skipped, so a text such as "12" leaves the loop with no
            // counts and is refused below.
            if (k == characters.size()) break;
            if (characters[k] == "+" || characters[k] == "-") {
                ++k; // a charge
            } else if (counts.empty() && !multiplierRead) {
                // In "2 H2O" the run "2" is followed by a space and sets the multiplier, turning H
                // 2 and O 1 into 4 and 2. A leading "2+" was taken as a charge above and
                // multiplies nothing.
                const auto value = positiveCount(run);
                if (!value) return std::nullopt;
                multiplier = *value;
                multiplierRead = true;
            }
        } else if (isLetter(c)) {
            std::string symbol = c;
            // Letter case decides where a symbol ends: "Co" is one symbol, "CO" is C and then O.
            for (++k; k < characters.size() && isLowercase(characters[k]); ++k) symbol += characters[k];
            // The count must touch its symbol: in "C 6" the C counts once and the 6 is a loose
            // number.
            const std::string digits = numericRun();
            const auto count = digits.empty() ? std::optional<int>(1) : positiveCount(digits);
            if (!count) return std::nullopt;
            // A new symbol starts at 0 and a repeated one adds up, so "CH3CH3" gives C 2 and H 6.
            // The test before the addition keeps the sum within int.
            int& total = counts[symbol];
            if (total > std::numeric_limits<int>::max() - *count) return std::nullopt;
            total += *count;
        } else {
            return std::nullopt;
        }
    }
    if (counts.empty()) return std::nullopt;
    // The atom count must stay countable too.
    long long total = 0;
    // Scaling waits until the counts are complete. The sum is held in a wider type, so many counts
    // that each fit int can still be refused together.
    for (auto& [symbol, count] : counts) {
        const auto scaled = checkedProduct(count, multiplier);
        if (!scaled) return std::nullopt;
        count = *scaled;
        total += count;
    }
    if (total > std::numeric_limits<int>::max()) return std::nullopt;
    return ChemicalFormula(std::move(counts), std::string(trimmed));
}

const std::map<std::string, double, std::less<>>& ChemicalFormula::weights() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::map<std::string, double, std::less<>> table = {
        {"H", 1.008},   {"D", 2.014},   {"HE", 4.0026}, {"LI", 6.94},   {"BE", 9.0122}, {"B", 10.81},   {"C", 12.011},
        {"N", 14.007},  {"O", 15.999},  {"F", 18.998},  {"NE", 20.18},  {"NA", 22.99},  {"MG", 24.305}, {"AL", 26.982},
        {"SI", 28.085}, {"P", 30.974},  {"S", 32.06},   {"CL", 35.45},  {"AR", 39.948}, {"K", 39.098},  {"CA", 40.078},
        {"SC", 44.956}, {"TI", 47.867}, {"V", 50.942},  {"CR", 51.996}, {"MN", 54.938}, {"FE", 55.845}, {"CO", 58.933},
        {"NI", 58.693}, {"CU", 63.546}, {"ZN", 65.38},  {"GA", 69.723}, {"GE", 72.63},  {"AS", 74.922}, {"SE", 78.971},
        {"BR", 79.904}, {"KR", 83.798}, {"RB", 85.468}, {"SR", 87.62},  {"Y", 88.906},  {"ZR", 91.224}, {"NB", 92.906},
        {"MO", 95.95},  {"TC", 98},     {"RU", 101.07}, {"RH", 102.91}, {"PD", 106.42}, {"AG", 107.87}, {"CD", 112.41},
        {"IN", 114.82}, {"SN", 118.71}, {"SB", 121.76}, {"TE", 127.6},  {"I", 126.9},   {"XE", 131.29}, {"CS", 132.91},
        {"BA", 137.33}, {"LA", 138.91}, {"CE", 140.12}, {"PR", 140.91}, {"ND", 144.24}, {"SM", 150.36}, {"EU", 151.96},
        {"GD", 157.25}, {"TB", 158.93}, {"DY", 162.5},  {"HO", 164.93}, {"ER", 167.26}, {"TM", 168.93}, {"YB", 173.05},
        {"LU", 174.97}, {"HF", 178.49}, {"TA", 180.95}, {"W", 183.84},  {"RE", 186.21}, {"OS", 190.23}, {"IR", 192.22},
        {"PT", 195.08}, {"AU", 196.97}, {"HG", 200.59}, {"TL", 204.38}, {"PB", 207.2},  {"BI", 208.98}, {"TH", 232.04},
        {"PA", 231.04}, {"U", 238.03},
    };
    return table;
}

int ChemicalFormula::atomCount() const {
    // An int is enough, because parse refuses a larger total.
    int total = 0;
    for (const auto& [symbol, count] : counts_) total += count;
    return total;
}

int ChemicalFormula::heavyAtomCount() const {
    int total = 0;
    for (const auto& [symbol, count] : counts_) {
        const std::string upper = text::uppercased(symbol);
        if (upper != "H" && upper != "D") total += count;
    }
    return total;
}

std::optional<double> ChemicalFormula::molecularWeight() const {
    double total = 0;
    for (const auto& [symbol, count] : counts_) {
        const auto found = weights().find(text::uppercased(symbol));
        if (found == weights().end()) return std::nullopt;
        // For "H2O" this adds 2 * 1.008 and 15.999, giving 18.015.
        total += count * found->second;
    }
    return total;
}

// Uses the same lookup as molecularWeight, so it names a symbol exactly when that gives no weight.
std::optional<std::string> ChemicalFormula::unweighable() const {
    for (const auto& [symbol, count] : counts_)
        if (!weights().contains(text::uppercased(symbol))) return symbol;
    return std::nullopt;
}

} // namespace quib
