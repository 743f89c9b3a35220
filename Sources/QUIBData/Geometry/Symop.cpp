/*
 * Reads symmetry operators from text such as "-y,x-y,z+1/3", writes them back, applies them to
 * points and composes them. Parsing splits the text at its commas and turns each part into a
 * matrix row and a translation in twelfths. Looking up a space group feeds its table entries
 * through that same parser. Text that cannot be read ends in a SymopError. Translations are
 * compared, written and composed modulo whole cells, whereas applying an operator uses its stored
 * fraction unwrapped.
 */
#include "QUIBData/Geometry/Symop.hpp"

#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Geometry/SpaceGroupTable.hpp"

namespace quib {

SymopError SymopError::wrongPartCount(std::string operatorText, std::int64_t count) {
    SymopError e(Kind::wrongPartCount, "`" + operatorText + "` has " + numbers::integer(count) +
                                           " comma-separated part(s); an operator has three");
    // The message above copies the text, so it has to be built before the text is moved into the
    // error.
    e.text = std::move(operatorText);
    e.count = count;
    return e;
}

SymopError SymopError::unreadableTerm(std::string operatorText, std::string term) {
    SymopError e(Kind::unreadableTerm, "could not read `" + term + "` in the operator `" + operatorText + "`");
    e.text = std::move(operatorText);
    e.term = std::move(term);
    return e;
}

SymopError SymopError::unknownSpaceGroup(std::string name) {
    SymopError e(Kind::unknownSpaceGroup, "QUIB carries no operators for space group `" + name + "`");
    e.text = std::move(name);
    return e;
}

// MARK: Rational

Symop::Rational::Rational(std::int64_t num, std::int64_t den) : num_(num), den_(den) {
    if (den == 0) throw std::invalid_argument("a rational needs a non-zero denominator");
    if (den == std::numeric_limits<std::int64_t>::min())
        throw std::invalid_argument("a rational's denominator must have a 64-bit magnitude");
}

// A negative fraction moves up by whole cells: -1/3 leaves remainder -1, and adding 3 gives 2/3.
Symop::Rational Symop::Rational::wrapped() const {
    // In 128 bits, so negating the lowest numerator cannot overflow.
    __int128 n = num_, d = den_;
    // The sign moves to the numerator, so the remainder below is taken against a positive
    // denominator. The constructor refuses the lowest 64-bit denominator, which is why the negated
    // one still fits the cast back.
    if (d < 0) n = -n, d = -d;
    __int128 r = n % d;
    if (r < 0) r += d;
    return Rational(std::int64_t(r), std::int64_t(d));
}

// Wrapping comes first, so the result also lies in 0 to 1: 20/12 wraps to 8/12, the common divisor
// is 4, and 2/3 comes back.
Symop::Rational Symop::Rational::reduced() const {
    const Rational w = wrapped();
    if (w.num_ == 0) return Rational(0, 1);
    const std::int64_t g = std::gcd(w.num_, w.den_);
    return Rational(w.num_ / g, w.den_ / g);
}

// Example: 1/8 is 1.5 twelfths, computed as (24 + 8) / 16 = 2.
std::int64_t Symop::Rational::twelfths() const {
    const Rational w = wrapped();
    const __int128 scaled = __int128(w.num_) * 12;
    const __int128 t = (2 * scaled + w.den_) / (2 * __int128(w.den_)); // nearest, halves up
    // Rounding can reach a full cell, which must become 0: 99/100 gives 2476 / 200 = 12, then 0.
    return std::int64_t(t % 12);
}

// MARK: Reading and writing

namespace {

bool isDecimal(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A decimal integer modulo 12: any length reads, and nothing overflows.
std::int64_t modTwelve(std::string_view digits) {
    // Reducing after each digit keeps r below 12, so the next step never exceeds 119.
    std::int64_t r = 0;
    for (char c : digits) r = (r * 10 + (c - '0')) % 12;
    return r;
}

// One piece of an operator: its row and its translation in twelfths (0 to 11).
void readPiece(std::string_view text, std::string_view raw, std::array<double, 3>& row, std::int64_t& twelfths) {
    const std::string piece = text::withoutWhiteSpace(raw);
    row = {0, 0, 0};
    std::int64_t sum = 0; // modulo 12 throughout
    std::size_t start = 0;
    while (start < piece.size()) {
        // The scan starts one past the term's first character, so a leading sign stays with its
        // own term: "-y+1/2" splits into "-y" and "+1/2".
        std::size_t end = start + 1;
        while (end < piece.size() && piece[end] != '+' && piece[end] != '-') ++end;
        const std::string_view term = std::string_view(piece).substr(start, end - start);
        start = end;
        const bool negative = term[0] == '-';
        const std::string_view body = term[0] == '+' || term[0] == '-' ? term.substr(1) : term;
        if (body.empty()) continue; // a lone sign, as in "x+" or "--x"
        if (body == "x" || body == "y" || body == "z") {
            // The letters x, y and z are consecutive, so the difference is the column index 0 to
            // 2.
            row[std::size_t(body[0] - 'x')] = negative ? -1 : 1;
            continue;
        }
        // Stays 0 for a plain integer, which therefore passes the digit check and leaves the sum
        // unchanged.
        std::int64_t part = 0;
        if (body.find('/') != std::string_view::npos) {
            const std::vector<std::string_view> pieces = text::splitWords(body, "/");
            if (pieces.size() != 2 || !isDecimal(pieces[0]) || !isDecimal(pieces[1]))
                throw SymopError::unreadableTerm(std::string(text), std::string(term));
            // A denominator dividing 12 has at most two significant digits.
            const std::string_view d = pieces[1].substr(std::min(pieces[1].find_first_not_of('0'), pieces[1].size()));
            // Leading zeros are already gone, so more than two digits means a value of at least
            // 100, which cannot divide 12. Such a denominator becomes 0 and is refused below
            // without being parsed.
            const std::int64_t den = d.size() <= 2 ? numbers::parseInt64(d).value_or(0) : 0;
            // Zero is tested first because the remainder by zero is undefined.
            if (den == 0 || 12 % den != 0) throw SymopError::unreadableTerm(std::string(text), std::string(term));
            // Only the numerator modulo 12 matters, since 12 / den is whole: 7/2 gives 7 * 6 = 42,
            // then 6 twelfths.
            part = modTwelve(pieces[0]) * (12 / den) % 12;
        } else if (!isDecimal(body)) {
            throw SymopError::unreadableTerm(std::string(text), std::string(term));
        } // a whole number of cells adds a multiple of 12
        // Subtraction is done by adding the complement, which keeps the sum in 0 to 11: "-1/3" has
        // part 4 and adds 8.
        sum = (sum + (negative ? 12 - part : part)) % 12;
    }
    twelfths = sum;
}

} // namespace

// Empty pieces are kept, so "x,y," counts as three parts, the last with a zero row and no
// translation, while an empty string counts as one part and is refused.
Symop Symop::parse(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (pieces.size() != 3) throw SymopError::wrongPartCount(std::string(text), std::int64_t(pieces.size()));
    Symop out;
    for (std::size_t i = 0; i < 3; ++i) {
        std::int64_t twelfths = 0;
        readPiece(text, pieces[i], out.rows[i], twelfths);
        out.translation[i] = Rational(twelfths, 12);
    }
    return out;
}

// Each table entry passes through parse(), so an entry it cannot read would throw from here as
// well.
std::vector<Symop> Symop::operators(std::string_view ofSpaceGroup) {
    const auto triplets = SpaceGroupTable::triplets(ofSpaceGroup);
    if (!triplets) throw SymopError::unknownSpaceGroup(std::string(ofSpaceGroup));
    std::vector<Symop> out;
    out.reserve(triplets->size());
    for (std::string_view t : *triplets) out.push_back(parse(t));
    return out;
}

std::string Symop::triplet() const {
    std::string out;
    for (std::size_t i = 0; i < 3; ++i) {
        std::string part;
        for (std::size_t j = 0; j < 3; ++j) {
            const double c = rows[i][j];
            // A minus is written wherever it applies, but a plus only between terms, so a part
            // never opens with "+x".
            if (c < 0)
                part += '-';
            else if (c > 0 && !part.empty())
                part += '+';
            if (c != 0 && !std::isnan(c)) part += char('x' + j);
        }
        // The reduced value is never negative, so a plus always fits: a shift of -1/3 is written
        // "+2/3".
        if (const Rational t = translation[i].reduced(); t.num() != 0)
            part += "+" + numbers::integer(t.num()) + "/" + numbers::integer(t.den());
        if (i > 0) out += ',';
        out += part.empty() ? "0" : part;
    }
    return out;
}

bool Symop::isIdentity() const {
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j)
            if (rows[i][j] != (i == j ? 1.0 : 0.0)) return false;
        // Wrapping makes a shift of 12/12 or -1/1 count as none.
        if (translation[i].wrapped().num() != 0) return false;
    }
    return true;
}

std::array<double, 3> Symop::apply(const std::array<double, 3>& p) const {
    std::array<double, 3> out{};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = rows[i][0] * p[0] + rows[i][1] * p[1] + rows[i][2] * p[2] + translation[i].value();
    return out;
}

// With this operator as (R, t) and the other as (S, s), the result is (RS, Rs + t). Composing
// "-y,x-y,z+1/3" with itself gives 4 + 1 * 4 = 8 twelfths in z, so 2/3.
Symop Symop::composed(const Symop& other) const {
    // A coefficient modulo 12, so that no product of huge entries can overflow.
    const auto wholeModTwelve = [](double c) -> std::int64_t {
        // Converting a NaN or an infinity to an integer is undefined, so these count as 0.
        if (!std::isfinite(c)) return 0;
        // The remainder is taken while still a double, so the cast always sees a value between -11
        // and 11.
        const std::int64_t r = std::int64_t(std::fmod(std::nearbyint(c), 12.0));
        // A coefficient of -1 becomes 11, and 11 times 4 twelfths is 44, which is 8 modulo 12, the
        // same as -4.
        return r < 0 ? r + 12 : r;
    };
    Symop out;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < 3; ++k)
            out.rows[i][k] =
                rows[i][0] * other.rows[0][k] + rows[i][1] * other.rows[1][k] + rows[i][2] * other.rows[2][k];
        std::int64_t t = translation[i].twelfths();
        for (std::size_t j = 0; j < 3; ++j)
            if (rows[i][j] != 0) t = (t + wholeModTwelve(rows[i][j]) * other.translation[j].twelfths()) % 12;
        out.translation[i] = Rational(t, 12);
    }
    return out;
}

} // namespace quib
