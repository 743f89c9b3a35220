#pragma once

// The camera statements of a script replayed onto a camera.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBGrammar/Statement.hpp"
#include "QUIBRender/Scene/Camera.hpp"

namespace quib {

// Replays the camera statements of a script onto a camera: saved and used
// views, look along and look at, turn, pan and zoom. Everything else in the
// script is handled elsewhere and passed over here. Saved views live for one
// call, so a script uses only views that an earlier line of it saved.
struct ViewStatements {
    ViewStatements() = delete;

    // The spheres (x, y, z, radius) of the atoms a subject selects, or none
    // when it selects nothing.
    using Spheres = std::function<std::optional<std::vector<Vec4>>(const ObjectPhrase&)>;

    // Applies every camera statement in order, changing `camera` in place;
    // one report line per statement that took effect, or that named a view
    // never saved or a subject that selects nothing. Never throws.
    static std::vector<std::string> apply(const std::vector<Statement>& statements, Camera& camera, float aspect,
                                          float padding, Camera::Fit fit, const Spheres& spheres);

    // The view a `use` statement names ("the side on view" → "side on").
    static std::optional<std::string> viewName(const Statement& statement);
    // The name a `save` statement saves a view under; none for saving the session.
    static std::optional<std::string> savedName(const Statement& statement);
    static bool isCameraStatement(const Statement& statement);
};

} // namespace quib
