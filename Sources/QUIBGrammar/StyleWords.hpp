#pragma once

// The representation styles' words and the one synonym table for them.

#include <array>
#include <cstdint>
#include <string_view>

#include "QUIBCore/RawValues.hpp"

namespace quib {

// The styles, each with the word the statement language writes after "as" and
// the scene stores. QUIBStyle's `Style` is built over these cases; the words
// are kept here so that the parser and the selection engine, which sit below
// it, read the same list.
struct StyleCases {
    enum Value : std::uint8_t {
        lines,
        sticks,
        ballAndStick,
        spheres,
        dots,
        cartoon,
        ribbon,
        tube,
        worm,
        trace,
        surface,
        mesh,
        volume,
        slice,
    };
    static constexpr auto rawValues = std::to_array<std::string_view>({
        "lines",
        "sticks",
        "ball and stick",
        "spheres",
        "dots",
        "cartoon",
        "ribbon",
        "tube",
        "worm",
        "trace",
        "surface",
        "mesh",
        "volume",
        "slice",
    });
};

// Another program's style word or a variant spelling, and the style it means.
struct StyleSynonym {
    std::string_view word;
    StyleCases::Value style;
};

// Lower case, single inner spaces. The statement language reads every row but
// those whose word also names a selection there ("backbone", "map"): inside a
// statement the selection wins.
inline constexpr auto styleSynonymTable = std::to_array<StyleSynonym>({
    {"putty", StyleCases::worm},
    {"sausage", StyleCases::worm},
    {"b_factor_putty", StyleCases::worm},
    {"worms", StyleCases::worm},
    {"line", StyleCases::lines},
    {"nonbonded", StyleCases::lines},
    {"wire", StyleCases::lines},
    {"wires", StyleCases::lines},
    {"stick", StyleCases::sticks},
    {"licorice", StyleCases::sticks},
    {"liquorice", StyleCases::sticks},
    {"stick figure", StyleCases::sticks},
    {"sphere", StyleCases::spheres},
    {"cpk", StyleCases::spheres},
    {"vdw", StyleCases::spheres},
    {"nb_spheres", StyleCases::spheres},
    {"spacefill", StyleCases::spheres},
    {"space filling", StyleCases::spheres},
    {"space-fill", StyleCases::spheres},
    {"balls", StyleCases::spheres},
    {"dot", StyleCases::dots},
    {"ribbons", StyleCases::ribbon},
    {"cartoons", StyleCases::cartoon},
    {"secondary structure", StyleCases::cartoon},
    {"ss", StyleCases::cartoon},
    {"isomesh", StyleCases::mesh},
    {"meshes", StyleCases::mesh},
    {"wireframe", StyleCases::mesh},
    {"chickenwire", StyleCases::mesh},
    {"surf", StyleCases::surface},
    {"isosurface", StyleCases::surface},
    {"molecular surface", StyleCases::surface},
    {"sas", StyleCases::surface},
    {"solvent accessible surface", StyleCases::surface},
    {"surfaces", StyleCases::surface},
    {"ball & stick", StyleCases::ballAndStick},
    {"ball-and-stick", StyleCases::ballAndStick},
    {"ballandstick", StyleCases::ballAndStick},
    {"b&s", StyleCases::ballAndStick},
    {"tubes", StyleCases::tube},
    {"traces", StyleCases::trace},
    {"backbone", StyleCases::trace},
    {"backbone trace", StyleCases::trace},
    {"ca trace", StyleCases::trace},
    {"c alpha trace", StyleCases::trace},
    {"map", StyleCases::volume},
});

namespace stylewords {

// A repeated row would leave one meaning unread; a synonym that is a style
// word would never be reached.
consteval bool synonymsAreDistinctFromEachOtherAndTheWords() {
    for (std::size_t i = 0; i < styleSynonymTable.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            if (styleSynonymTable[i].word == styleSynonymTable[j].word) return false;
        for (std::string_view word : StyleCases::rawValues)
            if (styleSynonymTable[i].word == word) return false;
    }
    return true;
}
static_assert(synonymsAreDistinctFromEachOtherAndTheWords());

} // namespace stylewords

} // namespace quib
