// Any text given to the exported functions over RDKit comes back as one
// record, consistent with itself, that quib_mol_free releases whole; the
// chemistry layer builds a component from it or refuses it in words.
// Nothing crashes, hangs or leaks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "QUIBData/Chemistry/SMILES.hpp"
#include "shim/quib_rdkit.h"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

namespace {

// Short texts only are embedded: a cage of dozens of atoms can take ETKDG
// seconds, which is slow, not stuck.
constexpr std::size_t longestEmbedded = 40;

template <class T>
void checkArray(const T* array, std::int32_t count) {
    check((array != nullptr) == (count > 0));
}

void checkRecord(const QuibMol& m, bool embedded) {
    check(m.atomCount >= 0 && m.bondCount >= 0 && m.hydrogenCount3d >= 0);
    for (const void* array : {static_cast<const void*>(m.atomicNumber), static_cast<const void*>(m.formalCharge),
                              static_cast<const void*>(m.aromatic), static_cast<const void*>(m.hydrogenCount),
                              static_cast<const void*>(m.x2d), static_cast<const void*>(m.y2d)})
        checkArray(array, m.atomCount);
    for (const void* array : {static_cast<const void*>(m.bondBegin), static_cast<const void*>(m.bondEnd),
                              static_cast<const void*>(m.bondOrder), static_cast<const void*>(m.bondAromatic)})
        checkArray(array, m.bondCount);
    for (const void* array : {static_cast<const void*>(m.hx), static_cast<const void*>(m.hy),
                              static_cast<const void*>(m.hz), static_cast<const void*>(m.hParent)})
        checkArray(array, m.hydrogenCount3d);
    if (m.atomCount == 0) check(m.error != nullptr);
    if (m.error) check(m.error[0] != '\0');
    if (m.atomCount > 0) check(m.canonicalSmiles && m.formula);
    for (std::int32_t i = 0; i < m.atomCount; ++i) {
        check(m.aromatic[i] <= 1 && m.hydrogenCount[i] >= 0);
        check(std::isfinite(m.x2d[i]) && std::isfinite(m.y2d[i]));
    }
    for (std::int32_t k = 0; k < m.bondCount; ++k) {
        check(m.bondBegin[k] >= 0 && m.bondBegin[k] < m.atomCount);
        check(m.bondEnd[k] >= 0 && m.bondEnd[k] < m.atomCount);
        check(m.bondOrder[k] <= 4 && m.bondAromatic[k] <= 1);
    }
    const bool placed = m.x3d != nullptr;
    check(placed == (m.y3d != nullptr) && placed == (m.z3d != nullptr));
    if (!embedded) check(!placed && m.hydrogenCount3d == 0);
    if (placed) {
        check(m.atomCount > 0);
        for (std::int32_t i = 0; i < m.atomCount; ++i)
            check(std::isfinite(m.x3d[i]) && std::isfinite(m.y3d[i]) && std::isfinite(m.z3d[i]));
    } else {
        check(m.hydrogenCount3d == 0);
    }
    // A parent indexes the molecule with hydrogens added; a hydrogen the text
    // names may be bonded to an added one, past the parsed atoms.
    for (std::int32_t h = 0; h < m.hydrogenCount3d; ++h) {
        check(m.hParent[h] >= -1 && std::int64_t(m.hParent[h]) < std::int64_t(m.atomCount) + m.hydrogenCount3d);
        check(std::isfinite(m.hx[h]) && std::isfinite(m.hy[h]) && std::isfinite(m.hz[h]));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool embed = size <= longestEmbedded && size > 0 && (data[0] & 1) != 0;
    QuibMol* m = quib_mol_from_smiles(text.c_str(), embed ? 1 : 0, std::int32_t(size));
    check(m != nullptr);
    checkRecord(*m, embed);
    quib_mol_free(m);

    try {
        const quib::ChemComponent c = quib::SMILES::component(text, false);
        check(!c.atoms.empty() && c.id.size() == 11 && c.id.rfind("SMI", 0) == 0);
        for (const auto& bond : c.bonds)
            check(bond.a >= 0 && bond.b >= 0 && std::size_t(bond.a) < c.atoms.size() &&
                  std::size_t(bond.b) < c.atoms.size());
    } catch (const quib::SMILES::Refusal& r) {
        check(!r.reason.empty());
    }
    return 0;
}
