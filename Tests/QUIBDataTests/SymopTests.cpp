/*
 * Checks that symmetry operators written as triplets survive parsing, printing, applying and
 * composing. Most tests run a table of cases through Symop::parse and compare the printed triplet,
 * the translation or the error that comes back. Others build an operator straight from a matrix
 * and fractions, because that route keeps translations of more than one cell, which parse would
 * fold away. Parsed translations are held in twelfths and fractions compare as written, so
 * expected values are spelled n/12 and not in lowest terms.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "QUIBData/Geometry/SpaceGroupTable.hpp"
#include "QUIBData/Geometry/Symop.hpp"

using namespace quib;

namespace {

using Rational = Symop::Rational;

// Hands the caught error back as a value so a test can look at its fields one by one. When parse
// succeeds, the failure is recorded without stopping, and the placeholder lets the caller go on to
// its remaining cases. An exception of another type passes through.
SymopError parseError(const std::string& text) {
    try {
        Symop::parse(text);
    } catch (const SymopError& e) {
        return e;
    }
    ADD_FAILURE() << "no error for " << text;
    return SymopError::unknownSpaceGroup("(none)");
}

} // namespace

TEST(Symop, ReadsEveryFormAndPrintsItCanonically) {
    struct Case {
        std::string text, printed;
    };
    // Translations are summed in twelfths and wrapped into one cell: 1/6+1/4 is 2/12+3/12, printed
    // 5/12, and -1/3 is -4/12, which wraps to 8/12 and prints as 2/3. The long number of 23 nines
    // leaves 3 on division by 12, hence 3/12 or 1/4; over 4 it also leaves 3, and -3/4 wraps to
    // 1/4.
    const std::vector<Case> cases = {
        {"x,y,z", "x,y,z"},
        {"-y,x-y,z+1/3", "-y,x-y,z+1/3"},
        {"-y, x-y, z+1/3", "-y,x-y,z+1/3"},
        {" -x+y ,\t-x ,\nz+2/3\u00A0", "-x+y,-x,z+2/3"},
        {"1/2+x,y,z+1", "x+1/2,y,z"},
        {"x-1/2,y,z", "x+1/2,y,z"},
        {"1/3+y-x,z,x", "-x+y+1/3,z,x"},
        {"x,,z", "x,0,z"},
        {"x,y,z+2/4", "x,y,z+1/2"},
        {"x,y,z-1/3", "x,y,z+2/3"},
        {"x,y,z+1/6+1/4", "x,y,z+5/12"},
        {"+x,+y,+z", "x,y,z"},
        {"x+,--y,z", "x,-y,z"},      // lone signs are ignored
        {"x+x,x-x,z", "x,-x,z"},     // a repeated letter keeps its last sign
        {"x,y,z+1//2", "x,y,z+1/2"}, // empty pieces around the slash are dropped
        {"x,y,z+1/0012", "x,y,z+1/12"},
        {"x,y,z+7", "x,y,z"},
        {"x+99999999999999999999999,y,z", "x,y,z"},        // whole cells, however many
        {"x+99999999999999999999999/12,y,z", "x+1/4,y,z"}, // read modulo 12, no overflow
        {"x-99999999999999999999999/4,y,z", "x+1/4,y,z"},
    };
    for (const Case& c : cases) {
        const Symop op = Symop::parse(c.text);
        EXPECT_EQ(op.triplet(), c.printed) << c.text;
        EXPECT_EQ(Symop::parse(op.triplet()), op) << c.text; // the printed form reads back to the same value
        for (const Rational& t : op.translation) {
            // The denominator stays 12 even for a zero translation, so equal operators also
            // compare equal field by field.
            EXPECT_EQ(t.den(), 12) << c.text;
            EXPECT_TRUE(t.num() >= 0 && t.num() < 12) << c.text;
        }
    }
    const Symop op = Symop::parse("x+1/2,y-1/3,z+5");
    EXPECT_EQ(op.translation, (std::array<Rational, 3>{Rational(6, 12), Rational(8, 12), Rational(0, 12)}));
    EXPECT_EQ(op.rows[0], (std::array<double, 3>{1, 0, 0}));
    // A letter sets its coefficient instead of adding to it; a sum would give 2 here and 0 on the
    // next line.
    EXPECT_EQ(Symop::parse("x+x,y,z").rows[0][0], 1);
    EXPECT_EQ(Symop::parse("x-x,y,z").rows[0][0], -1);
}

TEST(Symop, EveryTableTripletReadsBackAsWritten) {
    // Holds the built-in table to the canonical spelling. An entry written 1/2+x, or with a space
    // after a comma, would still parse but print differently and stop the test, with its key in
    // the message.
    for (const auto& [key, triplets] : SpaceGroupTable::operators())
        for (std::string_view t : triplets) ASSERT_EQ(Symop::parse(t).triplet(), t) << key;
}

TEST(Symop, RefusesWithTheOffendingTextWordForWord) {
    struct Case {
        std::string text;
        SymopError::Kind kind;
        std::int64_t count;
        std::string term, description;
    };
    const auto parts = SymopError::Kind::wrongPartCount;
    const auto term = SymopError::Kind::unreadableTerm;
    // Only one of count and term is filled, depending on the kind. The term is quoted with its
    // sign but without blanks, while the full text is quoted untouched. Denominators have to
    // divide twelve, so 1/5 and 1/8 are refused although 1/4 and 1/12 are read.
    const std::vector<Case> cases = {
        {"x,y", parts, 2, "", "`x,y` has 2 comma-separated part(s); an operator has three"},
        {"x,y,z,", parts, 4, "", "`x,y,z,` has 4 comma-separated part(s); an operator has three"},
        {"", parts, 1, "", "`` has 1 comma-separated part(s); an operator has three"},
        {"x,2y,z", term, 0, "2y", "could not read `2y` in the operator `x,2y,z`"},
        {" x , 2 y ,z", term, 0, "2y", "could not read `2y` in the operator ` x , 2 y ,z`"},
        {"x,y,z+1/5", term, 0, "+1/5", "could not read `+1/5` in the operator `x,y,z+1/5`"},
        {"x,y,z-1/8", term, 0, "-1/8", "could not read `-1/8` in the operator `x,y,z-1/8`"},
        {"X,Y,Z", term, 0, "X", "could not read `X` in the operator `X,Y,Z`"},
        {"x,y,0.5", term, 0, "0.5", "could not read `0.5` in the operator `x,y,0.5`"},
        {"a,y,z", term, 0, "a", "could not read `a` in the operator `a,y,z`"},
        {"x,y,z+1/0", term, 0, "+1/0", "could not read `+1/0` in the operator `x,y,z+1/0`"},
        {"x,y,z+/2", term, 0, "+/2", "could not read `+/2` in the operator `x,y,z+/2`"},
        {"x,y,z+1/2/3", term, 0, "+1/2/3", "could not read `+1/2/3` in the operator `x,y,z+1/2/3`"},
        {"x,y,z+1/120000000000000000000000", term, 0, "+1/120000000000000000000000",
         "could not read `+1/120000000000000000000000` in the operator `x,y,z+1/120000000000000000000000`"},
    };
    for (const Case& c : cases) {
        const SymopError e = parseError(c.text);
        EXPECT_EQ(e.kind, c.kind) << c.text;
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.count, c.count) << c.text;
        EXPECT_EQ(e.term, c.term) << c.text;
        EXPECT_EQ(e.description(), c.description);
        EXPECT_STREQ(e.what(), c.description.c_str());
    }
    EXPECT_EQ(SymopError::unknownSpaceGroup("Q 1").description(), "QUIB carries no operators for space group `Q 1`");
}

TEST(Symop, RationalsWrapAndReduceWithoutOverflow) {
    // wrapped keeps the denominator and brings the numerator into 0 to den-1, reduced also goes to
    // lowest terms, and value does neither. For 14/12 that gives 2/12, 1/6 and 1.1666.
    struct Case {
        Rational r;
        Rational wrapped, reduced;
        double value;
    };
    // This number has no positive counterpart in 64 bits, so plainly negating it would overflow.
    // It probes the sign change and the remainder.
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    const std::vector<Case> cases = {
        {Rational(7, 12), Rational(7, 12), Rational(7, 12), 7.0 / 12},
        {Rational(6, 12), Rational(6, 12), Rational(1, 2), 0.5},
        {Rational(-1, 3), Rational(2, 3), Rational(2, 3), -1.0 / 3},
        {Rational(1, -3), Rational(2, 3), Rational(2, 3), -1.0 / 3}, // the denominator is made positive
        {Rational(14, 12), Rational(2, 12), Rational(1, 6), 14.0 / 12},
        {Rational(12, 12), Rational(0, 12), Rational(0, 1), 1},
        {Rational(0, 5), Rational(0, 5), Rational(0, 1), 0},
        {Rational(lowest, 7), Rational(6, 7), Rational(6, 7), double(lowest) / 7}, // -2^63 ≡ 6 (mod 7)
        {Rational(lowest, -1), Rational(0, 1), Rational(0, 1), -double(lowest)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.r.wrapped(), c.wrapped) << c.r.num() << "/" << c.r.den();
        EXPECT_EQ(c.r.reduced(), c.reduced) << c.r.num() << "/" << c.r.den();
        EXPECT_DOUBLE_EQ(c.r.value(), c.value);
    }
    EXPECT_NE(Rational(1, 2), Rational(6, 12)); // kept as written
    EXPECT_THROW(Rational(1, 0), std::invalid_argument);
    // Such a denominator cannot be made positive, so it is refused just as zero is.
    EXPECT_THROW(Rational(1, lowest), std::invalid_argument);
}

TEST(Symop, IdentityIsModuloWholeCells) {
    EXPECT_TRUE(Symop::parse("x,y,z").isIdentity());
    EXPECT_TRUE(Symop::parse("x+1,y-1,z").isIdentity());
    EXPECT_FALSE(Symop::parse("x,y,z+1/2").isIdentity());
    EXPECT_FALSE(Symop::parse("-x,y,z").isIdentity());
    const std::array<std::array<double, 3>, 3> unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // 3/3, -4/2 and 0/7 are all whole cells, so the test for identity has to wrap fractions that
    // were stored as given.
    EXPECT_TRUE(Symop(unit, {Rational(3, 3), Rational(-4, 2), Rational(0, 7)}).isIdentity());
    EXPECT_FALSE(Symop(unit, {Rational(3, 4), Rational(0, 1), Rational(0, 1)}).isIdentity());
    EXPECT_TRUE(Symop().isIdentity());
}

TEST(Symop, AppliesWithoutWrappingIntoTheCell) {
    const auto p = Symop::parse("-y,x-y,z+1/3").apply({0.1, 0.2, 0.3});
    EXPECT_DOUBLE_EQ(p[0], -0.2);
    EXPECT_DOUBLE_EQ(p[1], 0.1 - 0.2);
    EXPECT_DOUBLE_EQ(p[2], 0.3 + 4.0 / 12);
    // Unlike a parsed operator, this one keeps 5/4 and -3/2, so 0.5 moves to 1.75 and to -1,
    // outside the cell.
    const Symop far({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {Rational(5, 4), Rational(0, 1), Rational(-3, 2)});
    const auto q = far.apply({0.5, 0.5, 0.5});
    EXPECT_DOUBLE_EQ(q[0], 1.75);
    EXPECT_DOUBLE_EQ(q[2], -1);
}

TEST(Symop, ComposesTheArgumentFirstInTwelfths) {
    const Symop threeFold = Symop::parse("-y,x-y,z+1/3");
    // Putting the triplet into itself gives -(x-y) = -x+y, then -y-(x-y) = -x, and 1/3+1/3 in z. A
    // third turn brings z to 12/12, a whole cell, and so the identity.
    EXPECT_EQ(threeFold.composed(threeFold).triplet(), "-x+y,-x,z+2/3");
    EXPECT_EQ(threeFold.composed(threeFold).composed(threeFold).isIdentity(), true);
    const Symop identity = Symop::parse("x,y,z");
    EXPECT_EQ(threeFold.composed(identity), threeFold);
    EXPECT_EQ(identity.composed(threeFold), threeFold);

    const Symop shift = Symop::parse("x+1/2,y,z"), swap = Symop::parse("y,x,z");
    // The argument acts first: swapping and then shifting moves the new first coordinate, y. In
    // the other order the shift is carried along with x into second place.
    EXPECT_EQ(shift.composed(swap).triplet(), "y+1/2,x,z");
    EXPECT_EQ(swap.composed(shift).triplet(), "y,x+1/2,z");
    // Translations by init come to twelfths however they were written.
    const Symop written({{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {Rational(1, 4), Rational(-1, 6), Rational(3, 2)});
    // The first matrix row negates x, so its shifts cancel: -1/4+1/4 = 0. In y, -1/6-1/6 = -1/3
    // wraps to 2/3, and in z 3/2+3/2 = 3 is whole.
    EXPECT_EQ(written.composed(written).triplet(), "x,y+2/3,z");

    // Composition agrees with applying one operator after the other, modulo whole cells.
    const auto ops = Symop::operators("P 61 2 2");
    const std::array<double, 3> p{0.13, 0.29, 0.71};
    for (const Symop& a : ops)
        for (const Symop& b : ops) {
            const auto once = a.composed(b).apply(p), twice = a.apply(b.apply(p));
            for (std::size_t i = 0; i < 3; ++i) {
                // A composed operator has its translation wrapped, whereas two applications in a
                // row do not, so the results may differ by a whole number. Only the distance to
                // the nearest integer has to vanish.
                const double d = once[i] - twice[i];
                EXPECT_NEAR(d, std::round(d), 1e-12) << a.triplet() << " after " << b.triplet();
            }
        }
}
