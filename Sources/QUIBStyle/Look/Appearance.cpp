/*
 * Answers questions about a look by scanning its decorations in stated order, so a second
 * transparency has no effect on the fraction.
 */
#include "QUIBStyle/Look/Appearance.hpp"

namespace quib {

float Appearance::transparency() const {
    for (const Decoration& d : decorations)
        if (d.kind() == Decoration::Kind::transparency) return d.measure();
    return 0;
}

std::vector<Decoration> Appearance::inapplicableDecorations() const {
    std::vector<Decoration> out;
    for (const Decoration& d : decorations)
        if (!d.applies(style)) out.push_back(d);
    return out;
}

} // namespace quib
