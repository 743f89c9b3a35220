#pragma once

// A window's scene with a count of the changes made through it, and how spins turn the view.

#include <cstdint>
#include <optional>

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

// A window's scene with a count of the changes made through it. The count
// follows the script's length as long as every statement writes one line and
// records one effect; invariantHolds tells when that stopped being so.
class JournalledScene {
public:
    JournalledScene() = default;

    const SceneState& scene() const noexcept { return scene_; }
    std::int64_t mutations() const noexcept { return mutations_; }
    // SceneState::statementCount without reading every line: every statement
    // line here was written by apply, beside its statement.
    std::int64_t statementCount() const noexcept { return std::int64_t(scene_.statements.size()); }

    SceneEffect apply(const Statement& statement, ScriptLocale locale = ScriptLocale::enGB,
                      std::optional<std::int64_t> atomsAffected = std::nullopt);
    SceneEffect replaceTrailingCamera(const Statement& statement);
    SceneEffect replaceTrailingTurn(const Statement& statement) { return replaceTrailingCamera(statement); }
    void dropTrailingTurn();
    // Takes another scene's place (a rebuild, a reset). The figure revision
    // goes on from this one's, rising once when the other draws another figure.
    void replace(JournalledScene other);

    // A diagnostic only: nothing depends on it.
    bool invariantHolds() const;

    friend bool operator==(const JournalledScene& a, const JournalledScene& b) = default;

private:
    SceneState scene_;
    std::int64_t mutations_ = 0;
};

// How spin statements turn the view.
struct Spin {
    Spin() = delete;
    static constexpr double degreesPerSecond = 24.0;

    // None for another verb and for "spin nothing"; about y unless x or z is named.
    static std::optional<Vec3> axis(const Statement& statement);
    static std::string name(const Vec3& axis);
    static float radians(double secondsOfFrame);
};

} // namespace quib
