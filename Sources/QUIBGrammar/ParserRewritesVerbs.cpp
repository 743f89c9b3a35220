#include "QUIBGrammar/Parser.hpp"

// Rewrite steps that decide the verb and the style of a statement.
// Not written yet: each passes the tokens through unchanged.

namespace quib {

void Parser::dropSetBeforeColour() {}
void Parser::normaliseShorthandVerb() {}
void Parser::rewriteMakeIntoItsMeaning() {}
void Parser::rewriteStyleFirst() {}
void Parser::rewriteHowMany() {}
void Parser::rewriteOnOffSwitches() {}
void Parser::rewriteHideStyle() {}
void Parser::rewriteStopSpinning() {}
void Parser::rewriteAddHydrogens() {}
void Parser::rewriteAddDensity() {}
void Parser::rewriteSelectionAlgebra() {}

Statement Parser::refuseAScopedHideStyle(Statement statement) const { return statement; }

} // namespace quib
