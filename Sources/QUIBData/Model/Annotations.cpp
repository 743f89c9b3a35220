/*
 * Takes the annotation's date stamp from the shared date helper.
 */
#include "QUIBData/Model/Annotations.hpp"

#include "QUIBCore/Dates.hpp"

namespace quib {

std::string AssertedAnnotation::stampToday() { return dates::today(); }

} // namespace quib
