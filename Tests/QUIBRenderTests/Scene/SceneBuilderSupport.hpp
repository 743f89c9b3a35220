#pragma once

// What the scene builder tests share: fixture structures, scene states from scripts and builds.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/Scene/CPUDevice.hpp"
#include "QUIBRender/Scene/SceneRenderer.hpp"

namespace quib::test {

inline const std::filesystem::path fixtures(QUIB_TEST_FIXTURES);

// A structure read once per process and shared by every test that names it.
inline const Structure& entry(const std::string& name) {
    static std::map<std::string, Structure> read;
    auto found = read.find(name);
    if (found == read.end())
        found = read.emplace(name, StructureFile::read(fixtures / "mmcif" / (name + ".cif"))).first;
    return found->second;
}

// The scene state a script leaves, statement by statement.
inline SceneState sceneOf(std::initializer_list<std::string_view> lines) {
    SceneState scene;
    for (std::string_view line : lines) scene.apply(Canon::parse(line));
    return scene;
}

struct Built {
    SceneGPUState state;
    std::vector<std::string> lines;

    bool has(std::string_view line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    std::vector<std::string> tagged(std::string_view tag) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.starts_with(tag)) out.push_back(l);
        return out;
    }
    // The position of a line, or -1.
    int indexOf(std::string_view line) const {
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (lines[k] == line) return int(k);
        return -1;
    }
};

inline Built buildOn(const SceneState& scene, const Structure& structure, SceneRenderer::Options options = {},
                     std::shared_ptr<GPUDevice> device = nullptr) {
    Built out;
    if (!device) device = CPUDevice::make();
    out.state = SceneRenderer::build(scene, structure, device, options,
                                     [&](const std::string& line) { out.lines.push_back(line); });
    return out;
}

} // namespace quib::test
