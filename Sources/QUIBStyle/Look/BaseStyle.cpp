/*
 * Keeps the wording and dimensions of each base style in one table, which every accessor reads
 * through the same row lookup.
 */
#include "QUIBStyle/Look/BaseStyle.hpp"

namespace quib {

namespace {

struct BaseStyleRow {
    std::string_view describing;
    bool fillsRings;
    float rungRadius, halfThickness;
};

// Rows are found by enum value, so they must stay in the order of BaseStyleCases: ladder is 2 and
// reads "as rungs".
constexpr auto baseStyleRows = perCase<BaseStyle, BaseStyleRow>({
    {"as filled rings", true, 0.1875f, 0.0625f},
    {"as blocks", true, 0.25f, 0.25f},
    {"as rungs", false, 0.25f, 0.0f},
    {"hidden", false, 0.0f, 0.0f},
});

const BaseStyleRow& row(BaseStyle b) { return baseStyleRows[std::size_t(BaseStyleCases::Value(b))]; }

} // namespace

std::string_view BaseStyle::describing() const { return row(*this).describing; }
bool BaseStyle::fillsRings() const { return row(*this).fillsRings; }
float BaseStyle::rungRadius() const { return row(*this).rungRadius; }
float BaseStyle::halfThickness() const { return row(*this).halfThickness; }

} // namespace quib
