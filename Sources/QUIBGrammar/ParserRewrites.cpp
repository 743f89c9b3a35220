#include "QUIBGrammar/Parser.hpp"

// The rewrite steps that turn familiar and lenient phrasings into the
// grammar's own forms. Each keeps its place in the fixed order; those not yet
// written pass the tokens through unchanged.

namespace quib {

void Parser::dropSetBeforeColour() {}
void Parser::normaliseShorthandVerb() {}
void Parser::rewriteMakeIntoItsMeaning() {}
void Parser::dropColouredParticiple() {}
void Parser::rewriteStyleFirst() {}
void Parser::rewriteJoinedModifiers() {}
void Parser::rewriteColourClause() {}
void Parser::rewriteThroughRange() {}
void Parser::dropAllBeforeTheArticle() {}
void Parser::rewriteResidueAndIonNames() {}
void Parser::dropRelativeClauseBeforeAFlag() {}
void Parser::rewriteTurnAxis() {}
void Parser::rewriteBareColourBy() {}
void Parser::rewriteResidueCodeAndNumber() {}
void Parser::rewriteBareResidueNumber() {}
void Parser::rewriteSaveAnImage() {}
void Parser::rewriteFormatTail() {}
void Parser::dropTheSourceAfterAnAccession() {}
void Parser::rewriteHowMany() {}
void Parser::rewriteOnOffSwitches() {}
void Parser::rewriteHideStyle() {}
void Parser::rewriteStopSpinning() {}
void Parser::rewriteAddHydrogens() {}
void Parser::rewriteAddDensity() {}
void Parser::rewriteChiNumber() {}
void Parser::rewriteSelectionAlgebra() {}
void Parser::rewriteCameraLeniency() {}
void Parser::rewriteFamiliarSpellings() {}
void Parser::rewriteShowAMeasurement() {}

Statement Parser::refuseAScopedHideStyle(Statement statement) const { return statement; }

} // namespace quib
