// A component definition in CIF text is read whole, absent without atoms,
// or refused with the CIF reader's worded error; every bond it keeps names
// two of its atoms. Nothing crashes, hangs or leaks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QUIBData/Chemistry/ChemComponent.hpp"
#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Model/Element.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto c = quib::ChemComponent::read(text);
        if (!c) return 0;
        const std::size_t atoms = c->atoms.size();
        for (const auto& atom : c->atoms) check(atom.elementZ == quib::Element::number(atom.element));
        for (const auto& bond : c->bonds)
            check(bond.a >= 0 && bond.b >= 0 && std::size_t(bond.a) < atoms && std::size_t(bond.b) < atoms);
        check(c->neighbours().size() == atoms && c->hydrogenCounts().size() == atoms);
        check(c->heavyAtoms().size() <= atoms && c->index().size() <= atoms);
    } catch (const quib::CIFError& e) {
        check(!e.description().empty());
    }
    return 0;
}
