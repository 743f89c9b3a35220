/*
 * Each SceneState operation here throws NotBuiltYet with a phrase naming the operation, before it
 * reads an argument or changes the scene. The parameters are unnamed because no body uses them.
 * Where the return type is optional, a caller gets the exception and not an empty value, so it
 * can't mistake the outcome for "nothing found".
 */
#include "QUIBCore/NotBuiltYet.hpp"
#include "QUIBStyle/SceneState.hpp"

namespace quib {

SceneEffect SceneState::apply(const Statement&, ScriptLocale, std::optional<std::int64_t>) {
    throw NotBuiltYet::notBuilt("Applying a statement to the scene");
}
SceneState::MaterialAndColour SceneState::splitMaterial(const std::vector<std::string>&) {
    throw NotBuiltYet::notBuilt("Splitting a material from a colour");
}
std::optional<std::string> SceneState::namesAStyle(std::string_view) {
    throw NotBuiltYet::notBuilt("Reading a style from a subject");
}
std::optional<double> SceneState::symmetryRadius(const Statement&) {
    throw NotBuiltYet::notBuilt("Reading a symmetry-mate radius");
}
std::optional<std::string> SceneState::declaredGround(const Statement&) {
    throw NotBuiltYet::notBuilt("Reading a declared background");
}
SceneEffect SceneState::replaceTrailingCamera(const Statement&) {
    throw NotBuiltYet::notBuilt("Replacing a trailing camera line");
}
void SceneState::dropTrailingTurn() { throw NotBuiltYet::notBuilt("Dropping a trailing turn line"); }

} // namespace quib
