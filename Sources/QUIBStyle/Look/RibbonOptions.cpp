/*
 * Folds decorations, in order, over a starting pair of cartoon options; words become decorations
 * first and take the same path, so one switch decides the outcome for all three functions.
 */
#include "QUIBStyle/Look/RibbonOptions.hpp"

namespace quib {

RibbonOptions RibbonOptions::fromDecorations(const std::vector<Decoration>& decorations) {
    return fromDecorations(decorations, RibbonOptions());
}

RibbonOptions RibbonOptions::fromDecorations(const std::vector<Decoration>& decorations, RibbonOptions start) {
    RibbonOptions options = start;
    // Later entries overwrite earlier ones: baseBlocks, withoutArrows, withoutBases from the
    // default start ends with arrows false and bases hidden.
    for (const Decoration& d : decorations) {
        switch (d.kind()) {
        case Decoration::Kind::withoutArrows: options.arrows = false; break;
        case Decoration::Kind::filledBases: options.bases = BaseStyle::filled; break;
        case Decoration::Kind::baseBlocks: options.bases = BaseStyle::blocks; break;
        case Decoration::Kind::baseLadder: options.bases = BaseStyle::ladder; break;
        case Decoration::Kind::withoutBases: options.bases = BaseStyle::hidden; break;
        default: break;
        }
    }
    return options;
}

RibbonOptions RibbonOptions::fromDecorationWords(const std::set<std::string, std::less<>>& words) {
    std::vector<Decoration> decorations;
    // A word that names no decoration adds nothing.
    for (const std::string& word : words)
        if (auto d = Decoration::fromDecorationWord(word)) decorations.push_back(*std::move(d));
    return fromDecorations(decorations);
}

} // namespace quib
