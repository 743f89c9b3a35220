#pragma once

// Synthetic molecular data for load tests: random-walk chains in a sphere or in a spherical shell.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "QUIBRender/Geometry/SIMDMaths.hpp"

namespace quib {

namespace RenderBenchmark {

using Atom = std::pair<Vec3, float>;

// Globular random-walk chains (at most 300 atoms, 3.8 Å steps) in a sphere
// of the given radius, or one holding the atoms at 20 Å³ each; radius 1.7.
// The same count always gives the same atoms.
std::vector<Atom> syntheticAssembly(std::int64_t atoms, std::optional<float> radius = std::nullopt);
// The same chains in a spherical shell between radius − thickness and radius.
std::vector<Atom> syntheticShell(std::int64_t atoms, float radius, float thickness);

} // namespace RenderBenchmark

} // namespace quib
