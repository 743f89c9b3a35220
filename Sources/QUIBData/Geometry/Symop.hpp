#pragma once

// One crystallographic symmetry operator in fractional coordinates, and its parser's errors.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"

namespace quib {

class SymopError : public Error {
public:
    enum class Kind : std::uint8_t { wrongPartCount, unreadableTerm, unknownSpaceGroup };

    static SymopError wrongPartCount(std::string operatorText, std::int64_t count);
    static SymopError unreadableTerm(std::string operatorText, std::string term);
    static SymopError unknownSpaceGroup(std::string name);

    Kind kind;
    std::string text;       // the operator text, or the space-group name, exactly as passed
    std::int64_t count = 0; // wrongPartCount: the comma-separated pieces found
    std::string term;       // unreadableTerm: the term, sign included, white space removed

    friend bool operator==(const SymopError& a, const SymopError& b) {
        return a.kind == b.kind && a.text == b.text && a.count == b.count && a.term == b.term;
    }

private:
    SymopError(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
};

// One crystallographic symmetry operator in fractional coordinates: three
// matrix rows and a translation in fractions of the cell edges. Translations
// are reckoned in twelfths; the parser stores n/12 with n in 0 to 11.
struct Symop {
    // A fraction kept as written: 1/2 and 6/12 are different values.
    class Rational {
    public:
        Rational() = default;
        // Throws std::invalid_argument for a zero denominator, and for the lowest
        // 64-bit value, whose magnitude has no 64-bit form.
        Rational(std::int64_t num, std::int64_t den);

        std::int64_t num() const { return num_; }
        std::int64_t den() const { return den_; }
        double value() const { return double(num_) / double(den_); }
        // The numerator modulo the denominator, 0 ≤ num < den with den > 0; not reduced.
        Rational wrapped() const;
        // The wrapped value in lowest terms; 0 is 0/1.
        Rational reduced() const;
        // The value in twelfths, modulo 12 (0 to 11); a denominator that does
        // not divide 12 is outside the model and rounds to the nearest twelfth.
        std::int64_t twelfths() const;

        friend bool operator==(const Rational&, const Rational&) = default;

    private:
        std::int64_t num_ = 0;
        std::int64_t den_ = 1;
    };

    // Row i holds the coefficients of x, y and z in the i-th output coordinate.
    std::array<std::array<double, 3>, 3> rows{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    std::array<Rational, 3> translation{};

    Symop() = default;
    Symop(const std::array<std::array<double, 3>, 3>& rows, const std::array<Rational, 3>& translation)
        : rows(rows), translation(translation) {}

    // "x,y,z", "-y,x-y,z+1/3", "1/2+x,y,z": three comma-separated parts, each a
    // sum of ±x, ±y, ±z, whole numbers and fractions over a divisor of 12.
    // Throws SymopError (wrongPartCount, unreadableTerm).
    static Symop parse(std::string_view text);
    // The operators of a space group named by its symbol, in table order.
    // Throws SymopError::unknownSpaceGroup.
    static std::vector<Symop> operators(std::string_view ofSpaceGroup);

    // "-y,x-y,z+1/3": letters in x, y, z order, then the translation modulo 1
    // in lowest terms; an empty part is "0".
    std::string triplet() const;
    // The identity modulo whole cells.
    bool isIdentity() const;
    // The image of a fractional point, not wrapped into the cell.
    std::array<double, 3> apply(const std::array<double, 3>& fractional) const;
    // The operator that applies `other` first, then this one; translations are
    // summed in twelfths modulo 12. Coefficients are taken as whole numbers.
    Symop composed(const Symop& other) const;

    friend bool operator==(const Symop&, const Symop&) = default;
};

} // namespace quib
