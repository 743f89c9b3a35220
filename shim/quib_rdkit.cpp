// The one place RDKit is used. Everything it returns is copied into a plain
// record of C heap blocks, so callers never see an RDKit type or exception.
#include "shim/quib_rdkit.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <GraphMol/Depictor/RDDepictor.h>
#include <GraphMol/Descriptors/MolDescriptors.h>
#include <GraphMol/DistGeomHelpers/Embedder.h>
#include <GraphMol/ForceFieldHelpers/MMFF/MMFF.h>
#include <GraphMol/GraphMol.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>
#include <RDGeneral/RDLog.h>
#include <RDGeneral/versions.h>

namespace {

constexpr const char* noSmiles = "there is no SMILES string here to read";
constexpr const char* unreadable = "that is not a SMILES string RDKit can read";
constexpr const char* notEmbedded = "the molecule parsed, but no three-dimensional arrangement of it could be found";
constexpr const char* refusedSilently = "RDKit refused that SMILES and did not say why";
constexpr const char* saidNothing = "RDKit refused it and said nothing";
constexpr const char* outOfMemory = "there was not enough memory to build it";
constexpr int minimisationIterations = 400;

// RDKit writes parse and sanitisation complaints to stderr; the record's
// error text says what went wrong instead.
void silenceLogs() {
    static std::once_flag once;
    std::call_once(once, [] { boost::logging::disable_logs("rdApp.*"); });
}

// Zero-filled; null for no entries. Throws bad_alloc, which the caller turns
// into a failure record.
template <class T>
T* allocate(std::size_t count) {
    if (count == 0) return nullptr;
    void* block = std::calloc(count, sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
}

char* copyText(const std::string& text) {
    char* block = allocate<char>(text.size() + 1);
    std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

// A record being filled: released unless handed over.
struct Record {
    QuibMol* mol = static_cast<QuibMol*>(std::calloc(1, sizeof(QuibMol)));
    Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record() { quib_mol_free(mol); }
    QuibMol* release() { return std::exchange(mol, nullptr); }
};

// A fresh record holding nothing but the error text; null when even that
// cannot be allocated.
QuibMol* failed(const char* text) {
    Record record;
    if (!record.mol) return nullptr;
    try {
        record.mol->error = copyText(text && *text ? text : saidNothing);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return record.release();
}

std::uint8_t orderOf(const RDKit::Bond& bond) {
    if (bond.getIsAromatic() || bond.getBondType() == RDKit::Bond::AROMATIC) return 4;
    switch (bond.getBondType()) {
    case RDKit::Bond::SINGLE: return 1;
    case RDKit::Bond::DOUBLE: return 2;
    case RDKit::Bond::TRIPLE: return 3;
    default: return 0;
    }
}

void fillGraph(QuibMol& out, const RDKit::ROMol& mol) {
    const std::size_t atoms = mol.getNumAtoms();
    out.atomCount = std::int32_t(atoms);
    out.atomicNumber = allocate<std::uint8_t>(atoms);
    out.formalCharge = allocate<std::int32_t>(atoms);
    out.aromatic = allocate<std::uint8_t>(atoms);
    out.hydrogenCount = allocate<std::int32_t>(atoms);
    out.x2d = allocate<float>(atoms);
    out.y2d = allocate<float>(atoms);
    for (const RDKit::Atom* atom : mol.atoms()) {
        const auto i = atom->getIdx();
        out.atomicNumber[i] = std::uint8_t(atom->getAtomicNum());
        out.formalCharge[i] = atom->getFormalCharge();
        out.aromatic[i] = atom->getIsAromatic() ? 1 : 0;
        out.hydrogenCount[i] = std::int32_t(atom->getTotalNumHs(true));
    }
    const std::size_t bonds = mol.getNumBonds();
    out.bondCount = std::int32_t(bonds);
    out.bondBegin = allocate<std::int32_t>(bonds);
    out.bondEnd = allocate<std::int32_t>(bonds);
    out.bondOrder = allocate<std::uint8_t>(bonds);
    out.bondAromatic = allocate<std::uint8_t>(bonds);
    for (const RDKit::Bond* bond : mol.bonds()) {
        const auto k = bond->getIdx();
        out.bondBegin[k] = std::int32_t(bond->getBeginAtomIdx());
        out.bondEnd[k] = std::int32_t(bond->getEndAtomIdx());
        out.bondOrder[k] = orderOf(*bond);
        out.bondAromatic[k] = bond->getIsAromatic() ? 1 : 0;
    }
}

// The depiction scaled so that its mean bond length is 1; a molecule
// without bonds has no length to scale by and keeps its raw coordinates.
void fillFlat(QuibMol& out, RDKit::ROMol& mol) {
    RDDepict::compute2DCoords(mol);
    const RDKit::Conformer& flat = mol.getConformer();
    double sum = 0;
    for (const RDKit::Bond* bond : mol.bonds())
        sum += (flat.getAtomPos(bond->getBeginAtomIdx()) - flat.getAtomPos(bond->getEndAtomIdx())).length();
    const double scale = mol.getNumBonds() == 0 || sum <= 1e-9 ? 1.0 : sum / double(mol.getNumBonds());
    for (std::size_t i = 0; i < std::size_t(out.atomCount); ++i) {
        const RDGeom::Point3D& p = flat.getAtomPos(i);
        out.x2d[i] = float(p.x / scale);
        out.y2d[i] = float(p.y / scale);
    }
}

// One conformer with hydrogens; false when none could be found.
bool fillEmbedded(QuibMol& out, const RDKit::ROMol& mol, std::int32_t seed) {
    // Added hydrogens follow the parsed atoms, so atom i keeps index i.
    RDKit::RWMol withH(mol);
    RDKit::MolOps::addHs(withH);
    RDKit::DGeomHelpers::EmbedParameters parameters(RDKit::DGeomHelpers::ETKDGv3);
    parameters.randomSeed = int(seed & 0x7FFFFFFF);
    const std::vector<int> ids = RDKit::DGeomHelpers::EmbedMultipleConfs(withH, 1, parameters);
    if (ids.empty() || ids.front() < 0) return false;
    try {
        RDKit::MMFF::MMFFOptimizeMolecule(withH, minimisationIterations, "MMFF94", 10.0, -1, true);
    } catch (...) {
        // Missing force-field parameters and the like: the embedded
        // coordinates stand unminimised.
    }
    const std::size_t atoms = std::size_t(out.atomCount);
    out.x3d = allocate<float>(atoms);
    out.y3d = allocate<float>(atoms);
    out.z3d = allocate<float>(atoms);
    std::size_t hydrogens = 0;
    for (const RDKit::Atom* atom : withH.atoms())
        if (atom->getAtomicNum() == 1) ++hydrogens;
    out.hydrogenCount3d = std::int32_t(hydrogens);
    out.hx = allocate<float>(hydrogens);
    out.hy = allocate<float>(hydrogens);
    out.hz = allocate<float>(hydrogens);
    out.hParent = allocate<std::int32_t>(hydrogens);
    const RDKit::Conformer& shape = withH.getConformer(ids.front());
    std::size_t h = 0;
    for (const RDKit::Atom* atom : withH.atoms()) {
        const auto i = atom->getIdx();
        const RDGeom::Point3D& p = shape.getAtomPos(i);
        if (atom->getAtomicNum() == 1) {
            out.hx[h] = float(p.x);
            out.hy[h] = float(p.y);
            out.hz[h] = float(p.z);
            std::int32_t parent = -1;
            for (const RDKit::Atom* neighbour : withH.atomNeighbors(atom)) parent = std::int32_t(neighbour->getIdx());
            out.hParent[h] = parent;
            ++h;
        } else if (i < atoms) {
            out.x3d[i] = float(p.x);
            out.y3d[i] = float(p.y);
            out.z3d[i] = float(p.z);
        }
    }
    return true;
}

QuibMol* build(const char* smiles, std::int32_t embed3D, std::int32_t seed) {
    std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol(std::string(smiles)));
    if (!mol) return failed(unreadable);
    Record record;
    if (!record.mol) return nullptr;
    QuibMol& out = *record.mol;
    fillGraph(out, *mol);
    fillFlat(out, *mol);
    out.canonicalSmiles = copyText(RDKit::MolToSmiles(*mol));
    out.formula = copyText(RDKit::Descriptors::calcMolFormula(*mol, false, true));
    out.exactMass = RDKit::Descriptors::calcExactMW(*mol, false);
    // A failed embedding leaves the 2-D record whole beside the error.
    if (embed3D != 0 && !fillEmbedded(out, *mol, seed)) out.error = copyText(notEmbedded);
    return record.release();
}

} // namespace

extern "C" QuibMol* quib_mol_from_smiles(const char* smiles, std::int32_t embed3D, std::int32_t seed) {
    if (!smiles || !*smiles) return failed(noSmiles);
    silenceLogs();
    try {
        return build(smiles, embed3D, seed);
    } catch (const std::bad_alloc&) {
        return failed(outOfMemory);
    } catch (const std::exception& e) {
        return failed(e.what());
    } catch (...) {
        return failed(refusedSilently);
    }
}

extern "C" void quib_mol_free(QuibMol* mol) {
    if (!mol) return;
    for (void* block : {static_cast<void*>(mol->atomicNumber), static_cast<void*>(mol->formalCharge),
                        static_cast<void*>(mol->aromatic), static_cast<void*>(mol->hydrogenCount),
                        static_cast<void*>(mol->x2d), static_cast<void*>(mol->y2d), static_cast<void*>(mol->x3d),
                        static_cast<void*>(mol->y3d), static_cast<void*>(mol->z3d), static_cast<void*>(mol->bondBegin),
                        static_cast<void*>(mol->bondEnd), static_cast<void*>(mol->bondOrder),
                        static_cast<void*>(mol->bondAromatic), static_cast<void*>(mol->hx), static_cast<void*>(mol->hy),
                        static_cast<void*>(mol->hz), static_cast<void*>(mol->hParent),
                        static_cast<void*>(mol->canonicalSmiles), static_cast<void*>(mol->formula),
                        static_cast<void*>(mol->error)})
        std::free(block);
    std::free(mol);
}

extern "C" const char* quib_rdkit_version(void) { return RDKit::rdkitVersion ? RDKit::rdkitVersion : ""; }
