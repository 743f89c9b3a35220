#pragma once

// The contact, clash, interaction-profile and buried-area measures between two selections.

#include <cstdint>
#include <optional>
#include <string>

#include "QUIBData/Analysis/Measurements.hpp"

namespace quib::Measure {

// Atom pairs of different residues, one in A and one in B, within the sum of
// their van der Waals radii plus the tolerance (inclusive). Each pair once,
// lower index first, by distance.
MeasureResult contacts(const Structure& structure, const Selection& a, const Selection& b, float tolerance,
                       const std::string& frozen);

// Atom pairs closer than the sum of their radii less the overlap (strictly),
// leaving out neighbours in sequence (fewer than two apart in one chain), pairs
// the hydrogen-bond test accepts either way round, and any pair across a
// disulphide bridge.
MeasureResult clashes(const Structure& structure, const Selection& a, const Selection& b, float overlap,
                      const std::string& frozen);

// One kind of the interaction profile between subject and environment, or every
// kind the profile counted when the kind is `interactions`. None when the profile
// has no count for the kind.
std::optional<MeasureResult> interaction(const Structure& structure, MeasureKind kind, const Selection& subject,
                                         const Selection& environment, const std::string& frozen);

// The accessible area A and B lose against each other, both sides together:
// each alone plus the other alone less the two together.
MeasureResult buriedArea(const Structure& structure, const Selection& a, const Selection& b, std::int64_t points,
                         const std::string& frozen);

} // namespace quib::Measure
