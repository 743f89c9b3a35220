/*
 * Turns PyMOL colour names into colour phrases through a table built on first use and shared for
 * the rest of the process. The rows are written by phrase, with the PyMOL names that share it, and
 * then inverted so that a lookup goes from name to phrase. The lookup is exact, so a caller must
 * lower the case of a name first, as `PymolReader::pymolColour` does.
 */
#include "QUIBMigrate/PymolColours.hpp"

#include <utility>
#include <vector>

namespace quib {

// Several names may give one phrase, so the original name cannot be recovered from the result:
// "grey80" and "gray70" both become "light grey". Both spellings of a grey need their own entry,
// since nothing here treats them as equal.
const StringMap& PymolColours::map() {
    static const StringMap table = [] {
        // Grouped by the phrase they give.
        const std::vector<std::pair<const char*, std::vector<const char*>>> groups = {
            {"pale grey", {"grey90", "gray90"}},
            {"light grey", {"grey80", "gray80", "grey70", "gray70"}},
            {"grey", {"grey50", "gray50", "grey", "gray"}},
            {"dark grey", {"grey30", "gray30", "grey20", "gray20"}},
            {"white", {"white"}},
            {"black", {"black"}},
            {"red", {"red", "tv_red"}},
            {"green", {"green", "tv_green", "limegreen"}},
            {"blue", {"blue", "tv_blue"}},
            {"yellow", {"yellow", "tv_yellow"}},
            {"orange", {"orange", "brightorange", "tv_orange"}},
            {"cyan", {"cyan"}},
            {"magenta", {"magenta"}},
            {"pink", {"pink"}},
            {"teal", {"teal"}},
            {"violet", {"violet", "purple"}},
            {"lime", {"lime", "chartreuse"}},
            {"light pink", {"salmon", "lightpink"}},
            {"deep pink", {"deepsalmon", "hotpink", "warmpink", "darksalmon"}},
            {"pale lime", {"smudge", "limon"}},
            {"pale cyan", {"palecyan"}},
            {"pale yellow", {"paleyellow"}},
            {"light blue", {"lightblue", "skyblue"}},
            {"light indigo", {"slate"}},
            {"dark red", {"firebrick", "ruby"}},
            {"pale orange", {"wheat", "sand"}},
            {"deep blue", {"marine"}},
            {"dark lime", {"olive", "deepolive"}},
            {"dark indigo", {"density"}},
            {"dark green", {"forest"}},
            {"deep teal", {"greencyan", "deepteal"}},
            {"pale teal", {"aquamarine"}},
            {"dark blue", {"deepblue"}},
            {"dark violet", {"deeppurple"}},
            {"deep violet", {"violetpurple"}},
            {"dark orange", {"chocolate", "brown"}},
            {"pale violet", {"dirtyviolet"}},
            {"pale green", {"palegreen"}},
            {"light orange", {"lightorange", "yelloworange"}},
            {"light teal", {"lightteal"}},
            {"light magenta", {"lightmagenta"}},
            {"pale blue", {"bluewhite"}},
            {"deep red", {"raspberry"}},
        };
        StringMap made;
        // `emplace` keeps the entry already present, so a name added to a second group would keep
        // the phrase of the first.
        for (const auto& [phrase, names] : groups)
            for (const char* name : names) made.emplace(name, phrase);
        return made;
    }();
    return table;
}

} // namespace quib
