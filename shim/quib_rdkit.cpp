// The one place RDKit is used. Everything it returns is copied into a plain
// record of C heap blocks, so callers never see an RDKit type or exception.
#include "shim/quib_rdkit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <exception>
#include <memory>
#include <mutex>
#include <sstream>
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
// RDKit's embedder has no time-out, and a thread running it cannot be
// stopped, so the embedding runs in a child process ended at this budget.
constexpr double embeddingSeconds = 10;
std::string outOfTime(double seconds) {
    std::ostringstream text;
    text << "the molecule parsed, but no three-dimensional arrangement within " << seconds
         << " seconds could be found: it is too large or too strained to embed";
    return text.str();
}
// Past these sizes the flat depiction and the embedding take more than a few
// seconds, and the embedder's memory grows faster than the molecule: such a
// string is refused before any of that work starts.
constexpr std::size_t maximumLength = 2000;
constexpr unsigned maximumHeavyAtoms = 120;
std::string tooLong(std::size_t length) {
    return "the string is " + std::to_string(length) + " characters long, and QUIB builds molecules from strings of at most " +
           std::to_string(maximumLength);
}
std::string tooManyAtoms(unsigned heavy) {
    return "it has " + std::to_string(heavy) + " heavy atoms, and QUIB builds molecules of at most " +
           std::to_string(maximumHeavyAtoms) + " heavy atoms";
}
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

// Whether every atom keeps a valence RDKit allows. MMFF94 typing perceives
// aromaticity afresh on the molecule it types; where that leaves an atom over
// its valence (a triple or quadruple bond in an aromatic ring), building the
// force field throws midway and leaks the part already built.
bool valencesHold(const RDKit::ROMol& mol) {
    RDKit::RWMol probe(mol);
    try {
        for (RDKit::Atom* atom : probe.atoms()) atom->calcExplicitValence(true);
    } catch (...) {
        return false;
    }
    return true;
}

// MMFF94 on the default conformer, fragments apart, as MMFFOptimizeMolecule
// does, but through a force field held by its owner. Whether it converges is
// not asked; missing parameters, a force field that cannot be built or a
// throw leave the embedded coordinates.
void minimise(RDKit::RWMol& mol) {
    try {
        RDKit::MMFF::MMFFMolProperties properties(mol, "MMFF94");
        if (!properties.isValid() || !valencesHold(mol)) return;
        const std::unique_ptr<ForceFields::ForceField> field(
            RDKit::MMFF::constructForceField(mol, &properties, 10.0, -1, true));
        if (!field) return;
        RDKit::ForceFieldsHelper::OptimizeMolecule(*field, minimisationIterations);
    } catch (...) {}
}

// Where an embedding starts: ETKDG's own start, from the eigenvectors of the
// distance bounds, or random coordinates. The eigenvector start finds no
// arrangement of a long flexible chain (a linear alkane of 70 carbons) that
// a random start embeds in seconds, so the random start is the one retry.
enum class Start { eigenvectors, random };

// One conformer with hydrogens from that start; false when none could be found.
bool fillEmbedded(QuibMol& out, const RDKit::ROMol& mol, std::int32_t seed, Start start) {
    // Added hydrogens follow the parsed atoms, so atom i keeps index i.
    RDKit::RWMol withH(mol);
    RDKit::MolOps::addHs(withH);
    RDKit::DGeomHelpers::EmbedParameters parameters(RDKit::DGeomHelpers::ETKDGv3);
    parameters.randomSeed = int(seed & 0x7FFFFFFF);
    parameters.useRandomCoords = start == Start::random;
    const std::vector<int> ids = RDKit::DGeomHelpers::EmbedMultipleConfs(withH, 1, parameters);
    if (ids.empty() || ids.front() < 0) return false;
    minimise(withH);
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

// What a child sends back: found (1 or 0) and the hydrogen count, then the
// parsed atoms' x, y and z, the hydrogens' x, y, z and parents.
std::string embeddedMessage(const QuibMol& mol, bool found) {
    const std::int32_t head[2] = {found ? 1 : 0, found ? mol.hydrogenCount3d : 0};
    std::string message(reinterpret_cast<const char*>(head), sizeof head);
    if (!found) return message;
    const auto append = [&message](const void* data, std::size_t bytes) {
        if (bytes) message.append(static_cast<const char*>(data), bytes);
    };
    const std::size_t atoms = std::size_t(mol.atomCount) * sizeof(float);
    const std::size_t hydrogens = std::size_t(mol.hydrogenCount3d) * sizeof(float);
    append(mol.x3d, atoms);
    append(mol.y3d, atoms);
    append(mol.z3d, atoms);
    append(mol.hx, hydrogens);
    append(mol.hy, hydrogens);
    append(mol.hz, hydrogens);
    append(mol.hParent, std::size_t(mol.hydrogenCount3d) * sizeof(std::int32_t));
    return message;
}

// The child's answer into the record; false when it found no conformer or
// the message is not whole.
bool takeEmbedded(QuibMol& out, const std::string& message) {
    std::int32_t head[2] = {0, 0};
    if (message.size() < sizeof head) return false;
    std::memcpy(head, message.data(), sizeof head);
    const std::size_t atoms = std::size_t(out.atomCount);
    if (head[0] != 1 || head[1] < 0) return false;
    const std::size_t hydrogens = std::size_t(head[1]);
    if (message.size() != sizeof head + 4 * (3 * atoms + 4 * hydrogens)) return false;
    std::size_t at = sizeof head;
    const auto take = [&](auto*& array, std::size_t count) {
        using T = std::remove_reference_t<decltype(*array)>;
        array = allocate<T>(count);
        if (count) std::memcpy(array, message.data() + at, count * sizeof(T));
        at += count * sizeof(T);
    };
    take(out.x3d, atoms);
    take(out.y3d, atoms);
    take(out.z3d, atoms);
    out.hydrogenCount3d = head[1];
    take(out.hx, hydrogens);
    take(out.hy, hydrogens);
    take(out.hz, hydrogens);
    take(out.hParent, hydrogens);
    return true;
}

enum class Embedding { found, notFound, outOfTime };

// One embedding run by fillEmbedded in a child process, its answer read
// from a pipe; a child still running when this ends is killed.
class EmbeddingChild {
public:
    EmbeddingChild() = default;
    EmbeddingChild(const EmbeddingChild&) = delete;
    EmbeddingChild& operator=(const EmbeddingChild&) = delete;
    ~EmbeddingChild() { stop(); }

    // False when no child could be started.
    bool start(std::int32_t atomCount, const RDKit::ROMol& mol, std::int32_t seed, Start from) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return false;
        }
        if (child == 0) {
            // Only this thread lives on here: no exit handlers, no stdio flushed.
            ::close(ends[0]);
            std::string message;
            QuibMol local{};
            local.atomCount = atomCount;
            try {
                message = embeddedMessage(local, fillEmbedded(local, mol, seed, from));
            } catch (...) {
                message = embeddedMessage(local, false);
            }
            for (std::size_t sent = 0; sent < message.size();) {
                const ssize_t n = ::write(ends[1], message.data() + sent, message.size() - sent);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) ::_exit(1);
                sent += std::size_t(n);
            }
            ::_exit(0);
        }
        ::close(ends[1]);
        pid_ = child;
        fd_ = ends[0];
        return true;
    }
    bool started() const { return pid_ > 0; }
    bool running() const { return fd_ >= 0; }
    // The child's whole answer once it has closed its end.
    const std::string* answer() const { return started() && !running() ? &message_ : nullptr; }
    int fd() const { return fd_; }
    // Takes what the pipe holds; at its end the child is reaped.
    void read() {
        char buffer[65536];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n > 0) {
            message_.append(buffer, std::size_t(n));
            return;
        }
        ::close(fd_);
        fd_ = -1;
        reap();
    }

private:
    void stop() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
            ::kill(pid_, SIGKILL);
        }
        reap();
    }
    void reap() {
        if (pid_ <= 0 || reaped_) return;
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
        reaped_ = true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    bool reaped_ = false;
    std::string message_;
};

// An embedding that takes longer than this from ETKDG's own start has its
// retry from random coordinates started beside it, so that a chain whose
// first attempt fails slowly still gets its retry inside the budget. The
// retry's answer is taken only when the first attempt ends with none, so
// which conformer comes back never depends on which process was faster.
constexpr double retryHeadStart = 1;

// The embedding from ETKDG's own start, then from a random one, each in a
// child process, both ended at the budget. Where no child can be started
// the embedding runs here, unbounded, as the last resort.
Embedding embedWithinBudget(QuibMol& out, const RDKit::ROMol& mol, std::int32_t seed, double seconds) {
    const auto here = [&](Start from) { return fillEmbedded(out, mol, seed, from); };
    using Clock = std::chrono::steady_clock;
    const auto after = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    const auto begun = Clock::now();
    const auto deadline = begun + after(seconds);
    const auto retryAt = begun + after(std::min(seconds, retryHeadStart));
    EmbeddingChild first, retry;
    if (!first.start(out.atomCount, mol, seed, Start::eigenvectors))
        return here(Start::eigenvectors) || here(Start::random) ? Embedding::found : Embedding::notFound;
    bool retryAsked = false;
    for (;;) {
        if (const std::string* answer = first.answer()) {
            if (takeEmbedded(out, *answer)) return Embedding::found;
            if (!retry.started() && !retry.start(out.atomCount, mol, seed, Start::random))
                return here(Start::random) ? Embedding::found : Embedding::notFound;
            if (const std::string* second = retry.answer())
                return takeEmbedded(out, *second) ? Embedding::found : Embedding::notFound;
        } else if (!retryAsked && Clock::now() >= retryAt) {
            // One that cannot be started now is started when the first attempt ends.
            retryAsked = true;
            retry.start(out.atomCount, mol, seed, Start::random);
        }
        const auto now = Clock::now();
        if (now >= deadline) return Embedding::outOfTime;
        auto wake = deadline;
        if (!retryAsked && first.running()) wake = std::min(wake, retryAt);
        pollfd waiting[2];
        EmbeddingChild* owners[2];
        nfds_t count = 0;
        for (EmbeddingChild* child : {&first, &retry})
            if (child->running()) {
                waiting[count] = pollfd{child->fd(), POLLIN, 0};
                owners[count++] = child;
            }
        // Rounded up, so a wait never returns just before the moment it waits for.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        const int ready = ::poll(waiting, count, int(std::max<std::int64_t>(left, 0)));
        if (ready < 0 && errno != EINTR) return Embedding::notFound;
        for (nfds_t k = 0; ready > 0 && k < count; ++k)
            if (waiting[k].revents != 0) owners[k]->read();
    }
}

QuibMol* build(const char* smiles, std::int32_t embed3D, std::int32_t seed, double seconds) {
    const std::size_t length = std::strlen(smiles);
    if (length > maximumLength) return failed(tooLong(length).c_str());
    std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol(std::string(smiles)));
    if (!mol) return failed(unreadable);
    if (const unsigned heavy = mol->getNumHeavyAtoms(); heavy > maximumHeavyAtoms)
        return failed(tooManyAtoms(heavy).c_str());
    Record record;
    if (!record.mol) return nullptr;
    QuibMol& out = *record.mol;
    fillGraph(out, *mol);
    fillFlat(out, *mol);
    out.canonicalSmiles = copyText(RDKit::MolToSmiles(*mol));
    out.formula = copyText(RDKit::Descriptors::calcMolFormula(*mol, false, true));
    out.exactMass = RDKit::Descriptors::calcExactMW(*mol, false);
    // A failed embedding leaves the 2-D record whole beside the error.
    if (embed3D != 0) {
        switch (embedWithinBudget(out, *mol, seed, seconds)) {
        case Embedding::found: break;
        case Embedding::notFound: out.error = copyText(notEmbedded); break;
        case Embedding::outOfTime: out.error = copyText(outOfTime(seconds)); break;
        }
    }
    return record.release();
}

} // namespace

extern "C" QuibMol* quib_mol_from_smiles(const char* smiles, std::int32_t embed3D, std::int32_t seed) {
    return quib_mol_from_smiles_within(smiles, embed3D, seed, embeddingSeconds);
}

extern "C" QuibMol* quib_mol_from_smiles_within(const char* smiles, std::int32_t embed3D, std::int32_t seed,
                                                double seconds) {
    if (!smiles || !*smiles) return failed(noSmiles);
    silenceLogs();
    try {
        return build(smiles, embed3D, seed, seconds);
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
                        static_cast<void*>(mol->aromatic),     static_cast<void*>(mol->hydrogenCount),
                        static_cast<void*>(mol->x2d),          static_cast<void*>(mol->y2d),
                        static_cast<void*>(mol->x3d),          static_cast<void*>(mol->y3d),
                        static_cast<void*>(mol->z3d),          static_cast<void*>(mol->bondBegin),
                        static_cast<void*>(mol->bondEnd),      static_cast<void*>(mol->bondOrder),
                        static_cast<void*>(mol->bondAromatic), static_cast<void*>(mol->hx),
                        static_cast<void*>(mol->hy),           static_cast<void*>(mol->hz),
                        static_cast<void*>(mol->hParent),      static_cast<void*>(mol->canonicalSmiles),
                        static_cast<void*>(mol->formula),      static_cast<void*>(mol->error)})
        std::free(block);
    std::free(mol);
}

extern "C" const char* quib_rdkit_version(void) { return RDKit::rdkitVersion ? RDKit::rdkitVersion : ""; }
