#include "QUIBGrammar/Parser.hpp"

// Rewrite steps for the camera, pictures, loading and measurements.
// Not written yet: each passes the tokens through unchanged.

namespace quib {

void Parser::rewriteTurnAxis() {}
void Parser::rewriteSaveAnImage() {}
void Parser::rewriteFormatTail() {}
void Parser::dropTheSourceAfterAnAccession() {}
void Parser::rewriteChiNumber() {}
void Parser::rewriteCameraLeniency() {}
void Parser::rewriteShowAMeasurement() {}

} // namespace quib
