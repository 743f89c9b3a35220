#include "QUIBApp/Core/CanvasWorkspace.hpp"

#include "QUIBGrammar/Parser.hpp"

namespace quib {

Camera CanvasWorkspace::defaultExportCamera() { return Camera({0, 0, 0}, 50, Quat::identity(), 30, 0.1f, 10000, false); }

Camera CanvasWorkspace::still(const Camera& live, const std::vector<Vec4>& spheres, float aspect, float padding) {
    return live.asStill(spheres, aspect, padding);
}

Material CanvasWorkspace::figureMaterial(const SceneState& scene) {
    const auto ordered = scene.inOrder(scene.materials);
    if (ordered.empty()) return Material::matte;
    return Material::fromRawValue(ordered.back().second).value_or(Material::matte);
}

std::set<std::string> CanvasWorkspace::decorationWords(const std::vector<std::string>& script) {
    std::set<std::string> words;
    for (const std::string& line : script) {
        const auto statement = Canon::tryParse(line);
        if (!statement) continue;
        for (const Modifier& modifier : statement->modifiers)
            if (modifier.kind == Modifier::Kind::withDecoration && !modifier.operands.empty())
                words.insert(modifier.operands.front());
    }
    return words;
}

bool CanvasWorkspace::asked(std::string_view word, const std::set<std::string>& words) {
    for (const std::string& phrase : words)
        if (phrase == word || (phrase.size() > word.size() && phrase.ends_with(word) &&
                               phrase[phrase.size() - word.size() - 1] == ' '))
            return true;
    return false;
}

} // namespace quib
