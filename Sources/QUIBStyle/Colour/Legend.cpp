/*
 * Flattens a legend into plain text, writing each line feed before an added line, not after.
 */
#include "QUIBStyle/Colour/Legend.hpp"

namespace quib {

std::string Legend::text() const {
    std::string out = title;
    for (const Entry& entry : entries) out += "\n  " + entry.colour.hex() + "  " + entry.label;
    if (note) out += "\n  (" + *note + ")";
    return out;
}

} // namespace quib
