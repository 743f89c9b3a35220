#include "QUIBGrammar/Parser.hpp"

// Rewrite steps for residues, ranges and familiar spellings.
// Not written yet: each passes the tokens through unchanged.

namespace quib {

void Parser::rewriteThroughRange() {}
void Parser::dropAllBeforeTheArticle() {}
void Parser::rewriteResidueAndIonNames() {}
void Parser::dropRelativeClauseBeforeAFlag() {}
void Parser::rewriteResidueCodeAndNumber() {}
void Parser::rewriteBareResidueNumber() {}
void Parser::rewriteFamiliarSpellings() {}

} // namespace quib
