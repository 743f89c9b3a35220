#include "QUIBGrammar/Parser.hpp"

// Rewrite steps for the ways of asking for colour.
// Not written yet: each passes the tokens through unchanged.

namespace quib {

void Parser::dropColouredParticiple() {}
void Parser::rewriteJoinedModifiers() {}
void Parser::rewriteColourClause() {}
void Parser::rewriteBareColourBy() {}

} // namespace quib
