/*
 * Finds the non-covalent contacts between a subject and an environment in one structure, and
 * reports them as kinds that carry criteria, a count, the environment's or both sides' residues
 * and the contacts themselves. The full path is the profile: it trims both selections to the
 * structure, builds the shared geometry, neighbour grid and local bonds once, then runs the
 * atom-pair steps, the water bridges and the two ring steps in a fixed order. Pair steps list
 * subject atoms by element or charge, walk a grid of environment atoms and either keep each hit or
 * only the closest per residue pair. Charges come from residue tables first, then from supplied
 * formal charges, then from bond patterns, so the bonds must exist before salt bridges are sought.
 * Ring steps need the same bonds to find planar rings, and compare centroids and normals.
 */
#include "QUIBData/Analysis/Interactions.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Analysis/HydrogenBonds.hpp"
#include "QUIBData/Analysis/ResiduePhrase.hpp"
#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"

namespace quib {

namespace {

using Contact = Interactions::Contact;
using Kind = Interactions::Kind;

constexpr std::string_view hydrogenBondsName = "hydrogen bonds", hydrophobicName = "hydrophobic",
                           saltBridgesName = "salt bridges", metalName = "metal coordination",
                           halogenName = "halogen bonds", waterBridgesName = "water bridges",
                           stackingName = "\u03C0-stacking", cationName = "\u03C0-cation";

// Handed to the environmentNear lookup, which is limited to 4.0 Å, so this must not grow past
// that.
constexpr float hydrogenBondReach = 3.5f; // Å: the hydrogen-bond search's own bound
// Å from the subject that the pair searches reach: a bridging water's partner
// lies within two hydrogen bonds of it.
constexpr float pairReach = 8.0f;
// Å from a subject atom within which an environment ring can still matter: the
// stacking bound between centroids plus a ring's radius on either side.
constexpr float ringReach = 9.5f;
// Å within which residues are bonded for a profile: the ring reach, and room
// for the bonds of the atoms at its edge and of the groups they belong to.
constexpr float bondReach = ringReach + 4.0f;

// The shortest digits that read back as the same float, with at least one decimal.
std::string decimal(float value) {
    std::array<char, 32> buffer{};
    // Without a format or precision argument to_chars writes the shortest form that reads back
    // exactly, which for a float fits well within 32 characters, so the error code is not looked
    // at.
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    std::string out(buffer.data(), end);
    // A whole number comes out bare, so 4.0f gives "4" and becomes "4.0", while 5.5f gives "5.5"
    // and stays. Exponent forms are left alone, since a suffix after the exponent would no longer
    // read as a number.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

// The code is uppercased first, so a residue written in lower case is still recognised.
bool isWater(const Residue& residue) { return ComponentCodes::isWater(text::uppercased(residue.compID)); }

// The selection's atoms that the structure really holds. The binary search for the first index at
// or past the atom count relies on ascending indices; everything from there on is cut, so later
// unchecked lookups stay inside the columns.
std::vector<std::int64_t> inRange(const Selection& atoms, const Structure& s) {
    std::vector<std::int64_t> out = atoms.atomIndices();
    out.erase(std::lower_bound(out.begin(), out.end(), s.atomCount()), out.end());
    return out;
}

// The grid is given the full coordinate columns but only the listed atoms, so the indices it hands
// back are the structure's own and need no translation.
NeighbourGrid gridOver(const Structure& s, const std::vector<std::int64_t>& atoms, float cell) {
    return NeighbourGrid(s.atoms.x.values(), s.atoms.y.values(), s.atoms.z.values(), atoms, cell);
}

// Neither lookup checks its index: callers pass atoms that have gone through inRange or a grid
// built from such atoms.
std::uint8_t elementOf(const Structure& s, std::int64_t atom) { return s.atoms.elementZ[std::size_t(atom)]; }
std::int32_t residueOf(const Structure& s, std::int64_t atom) { return s.atoms.residueIndex[std::size_t(atom)]; }
bool isMetal(std::uint8_t z) { return Interactions::metals().count(z) != 0; }

// Each environment atom within the cutoff of each subject atom, subject atoms
// ascending and neighbours in the grid's order; an atom is never its own partner.
template <typename Visit>
void eachPair(const Structure& s, const std::vector<std::int64_t>& subject, const NeighbourGrid& grid, float cutoff,
              Visit&& visit) {
    // When the two sides overlap, a pair lying in both is visited twice, once from each end,
    // because only an atom paired with itself is skipped.
    for (const std::int64_t i : subject) {
        const Vec3 at = s.atoms.position(std::size_t(i));
        grid.forEachNeighbour(at.x, at.y, at.z, cutoff, [&](std::int32_t j) {
            if (j == i) return;
            // The grid passes on just an index, so the distance is measured here, both for the
            // inclusive cutoff and for the visitor to store.
            const float d = norm(s.atoms.position(std::size_t(j)) - at);
            if (d <= cutoff) visit(i, std::int64_t(j), d);
        });
    }
}

// At most one contact per residue pair: the first met, replaced in place by a strictly closer one.
class ClosestPerResiduePair {
public:
    explicit ClosestPerResiduePair(const Structure& s) : s_(s) {}
    void offer(Contact contact) {
        // Subject residue row in the high 32 bits, environment row in the low 32. Rows 2 and 5
        // give 2 · 2^32 + 5 = 8589934597, and 5 and 2 give another key, so the order of the sides
        // matters. Going through the unsigned 32-bit type keeps a sign from spreading into the
        // other half. Both atom lists must be non-empty.
        const std::uint64_t key = std::uint64_t(std::uint32_t(residueOf(s_, contact.subjectAtoms.front()))) << 32 |
                                  std::uint32_t(residueOf(s_, contact.environmentAtoms.front()));
        // The current size is the index a new contact is about to take. For a known pair
        // try_emplace leaves the stored index as it was, and an equal distance keeps the earlier
        // contact.
        const auto [at, fresh] = where_.try_emplace(key, kept_.size());
        if (fresh)
            kept_.push_back(std::move(contact));
        else if (contact.distance < kept_[at->second].distance)
            kept_[at->second] = std::move(contact);
    }
    // Moves the list out while the index map keeps its entries, so this must be the last call on
    // the object.
    std::vector<Contact> take() { return std::move(kept_); }

private:
    const Structure& s_;
    std::vector<Contact> kept_;
    // Residue-pair key to the contact's index in the kept list. Contacts are replaced in place and
    // never removed, so the indices hold.
    std::unordered_map<std::uint64_t, std::size_t> where_;
};

Contact pairContact(std::string_view kind, std::int64_t i, std::int64_t j, float d,
                    std::optional<std::string> detail = std::nullopt) {
    return {std::string(kind), {i}, {j}, d, std::move(detail)};
}

// A kind of the atom-pair steps: its residues are those of the environment atoms.
Kind pairKind(const Structure& s, std::string_view name, std::string criteria, std::vector<Contact> contacts) {
    std::vector<std::int64_t> second;
    for (const Contact& c : contacts) second.insert(second.end(), c.environmentAtoms.begin(), c.environmentAtoms.end());
    // The members of a braced list are evaluated left to right, so the size is read before the
    // last member moves the contacts away.
    return {std::string(name), std::int64_t(contacts.size()),     std::move(criteria),
            std::nullopt,      ResiduePhrase::ofAtoms(second, s), std::move(contacts)};
}

// MARK: charge from bonds

std::vector<std::int64_t> heavyNeighbours(const Structure& s, const BondTable& bonds, std::int64_t atom) {
    // Bonded atoms other than hydrogen. Hydrogens are dropped so that the group patterns below
    // count the same whether or not the model contains them; indices outside the structure are
    // dropped as well.
    std::vector<std::int64_t> out;
    for (const std::int32_t n : bonds.neighbours(atom))
        if (n >= 0 && n < s.atomCount() && elementOf(s, n) != 1) out.push_back(n);
    return out;
}

// One heavy partner exactly. A hydrogen on the atom does not change the answer, so a hydroxyl
// oxygen counts as terminal too.
bool terminal(const Structure& s, const BondTable& bonds, std::int64_t atom) {
    return heavyNeighbours(s, bonds, atom).size() == 1;
}

std::size_t terminalOxygens(const Structure& s, const BondTable& bonds, std::int64_t centre) {
    std::size_t n = 0;
    for (const std::int64_t o : heavyNeighbours(s, bonds, centre))
        if (elementOf(s, o) == 8 && terminal(s, bonds, o)) ++n;
    return n;
}

// A terminal oxygen of CO2, of a phosphate (two or more terminal oxygens on
// the P) or of a sulfate or sulfonate (three or more on the S).
bool anionicOxygen(const Structure& s, const BondTable& bonds, std::int64_t o) {
    // An oxygen with two heavy partners, as in an ester or ether link, is ruled out here before
    // the centre is examined.
    const std::vector<std::int64_t> partners = heavyNeighbours(s, bonds, o);
    if (partners.size() != 1) return false;
    const std::int64_t centre = partners.front();
    switch (elementOf(s, centre)) {
    // A carboxylate carbon has three heavy partners, two of them terminal oxygens, so both oxygens
    // are anionic. An amide or ester carbon has one terminal oxygen and gives none.
    case 6: return heavyNeighbours(s, bonds, centre).size() <= 3 && terminalOxygens(s, bonds, centre) == 2;
    case 15: return terminalOxygens(s, bonds, centre) >= 2;
    // A sulfone has two terminal oxygens and stays neutral; a sulfonate has three and counts.
    case 16: return terminalOxygens(s, bonds, centre) >= 3;
    default: return false;
    }
}

float distanceBetween(const Structure& s, std::int64_t a, std::int64_t b) {
    return norm(s.atoms.position(std::size_t(a)) - s.atoms.position(std::size_t(b)));
}

// Inferred bonds carry no order, so a single bond is told by its length: a
// carbon with every bond longer than any double or aromatic bond to that
// element is saturated.
bool singleLength(const Structure& s, std::int64_t c, std::int64_t partner) {
    // Smallest length in Å that still counts as single, by the partner's element. A carbon–carbon
    // bond of 1.39 Å, as in benzene, falls below 1.45 and fails, while one of 1.53 Å passes.
    // Partners of other elements are taken as singly bonded.
    float shortest = 0;
    switch (elementOf(s, partner)) {
    case 6: shortest = 1.45f; break;
    case 7: shortest = 1.42f; break;
    case 8: shortest = 1.38f; break;
    case 16: shortest = 1.74f; break;
    default: return true;
    }
    return distanceBetween(s, c, partner) >= shortest;
}

bool saturatedCarbon(const Structure& s, const BondTable& bonds, std::int64_t c) {
    if (elementOf(s, c) != 6) return false;
    const std::vector<std::int64_t> partners = heavyNeighbours(s, bonds, c);
    // One short bond is enough to fail: an amide carbon has its C=O at about 1.23 Å, below the
    // 1.38 Å for oxygen. A carbon without heavy partners would pass, as all_of is true on an empty
    // list.
    return std::all_of(partners.begin(), partners.end(), [&](std::int64_t p) { return singleLength(s, c, p); });
}

// An amine nitrogen (every heavy partner a saturated carbon, or four carbons),
// or a nitrogen of an amidine or guanidine group.
bool cationicNitrogen(const Structure& s, const BondTable& bonds, std::int64_t n) {
    // Works from the pattern of heavy partners alone. The tests run from cheap to costly, and the
    // amidine and guanidine search is reached only by a nitrogen that has some unsaturated carbon
    // beside it.
    const std::vector<std::int64_t> partners = heavyNeighbours(s, bonds, n);
    if (partners.empty()) return false;
    const bool allCarbon =
        std::all_of(partners.begin(), partners.end(), [&](std::int64_t p) { return elementOf(s, p) == 6; });
    // A partner that is not carbon, such as the sulphur of a sulfonamide or another nitrogen,
    // settles it as neutral.
    if (!allCarbon) return false;
    if (partners.size() == 4) return true;
    // An aniline nitrogen fails here because its ring carbon has aromatic bonds near 1.39 Å, and
    // an amide nitrogen fails because of the carbonyl beside it.
    if (std::all_of(partners.begin(), partners.end(), [&](std::int64_t c) { return saturatedCarbon(s, bonds, c); }))
        return true;
    // The group is judged from the carbon in its middle, so each nitrogen around that carbon gets
    // the same answer, including a substituted guanidine nitrogen that is not terminal itself,
    // provided its other partners are carbons.
    for (const std::int64_t c : partners) {
        const std::vector<std::int64_t> around = heavyNeighbours(s, bonds, c);
        std::size_t nitrogens = 0, terminalNitrogens = 0, carbons = 0;
        for (const std::int64_t x : around) {
            if (elementOf(s, x) == 7) {
                ++nitrogens;
                if (terminal(s, bonds, x)) ++terminalNitrogens;
            } else if (elementOf(s, x) == 6) {
                ++carbons;
            }
        }
        const bool guanidine = around.size() == 3 && nitrogens == 3 && terminalNitrogens >= 2;
        // Both nitrogens must be terminal and whatever else the carbon holds must be carbon. Urea
        // shows why the sum is compared: two terminal nitrogens and an oxygen give 0 + 2 against
        // three partners, so it is not taken for an amidine.
        const bool amidine =
            around.size() <= 3 && nitrogens == 2 && terminalNitrogens == 2 && carbons + nitrogens == around.size();
        if (guanidine || amidine) return true;
    }
    return false;
}

// Per-atom charges, each worked out once.
class Charges {
public:
    // Keeps references only, so the structure, the bonds and the formal charges must outlive the
    // object.
    Charges(const Structure& s, const BondTable& bonds, const Interactions::FormalCharges& formal)
        : s_(s), bonds_(bonds), formal_(formal) {}
    int operator()(std::int64_t atom) {
        // A placeholder zero is inserted first, then overwritten when the atom is new. The
        // iterator stays good because working out a charge does not touch the memo. Neutral atoms
        // are remembered too.
        const auto [at, fresh] = memo_.try_emplace(atom, 0);
        if (fresh) at->second = Interactions::charge(s_, bonds_, atom, formal_);
        return at->second;
    }

private:
    const Structure& s_;
    const BondTable& bonds_;
    const Interactions::FormalCharges& formal_;
    std::unordered_map<std::int64_t, int> memo_;
};

// Looks the component up as written, then uppercased, and moves on to the second spelling also
// when the first is present but lacks the atom. No value means nothing was defined, which differs
// from a defined zero.
std::optional<int> definedCharge(const Interactions::FormalCharges& formal, const Residue& residue,
                                 const std::string& atomName) {
    for (const std::string& id : {residue.compID, text::uppercased(residue.compID)}) {
        const auto component = formal.find(id);
        if (component == formal.end()) continue;
        const auto atom = component->second.find(atomName);
        if (atom != component->second.end()) return atom->second;
    }
    return std::nullopt;
}

// Whether a point lies within a reach of any subject atom.
class NearTheSubject {
public:
    // The grid's cell equals the reach, so the object answers for that one distance only.
    NearTheSubject(const Structure& s, const std::vector<std::int64_t>& subject, float reach)
        : reach_(reach), grid_(gridOver(s, subject, reach)) {
        // With no subject atoms there is no box to set up; the flag stays false and every point is
        // reported as not near.
        if (subject.empty()) return;
        lo_ = hi_ = s.atoms.position(std::size_t(subject.front()));
        for (const std::int64_t i : subject) {
            const Vec3 p = s.atoms.position(std::size_t(i));
            for (std::size_t k = 0; k < 3; ++k) {
                lo_[k] = std::min(lo_[k], p[k]);
                hi_[k] = std::max(hi_[k], p[k]);
            }
        }
        any_ = true;
    }
    // A bounding box widened by the reach rejects most distant points before the grid is asked.
    // With a reach of 8 Å and subject atoms from x = 10 to 20, a point at x = 29 lies past 28 and
    // is turned away without a lookup.
    bool operator()(Vec3 p) const {
        if (!any_) return false;
        // Written as a negated range test so that a coordinate that is not a number is rejected as
        // well.
        for (std::size_t k = 0; k < 3; ++k)
            if (!(p[k] >= lo_[k] - reach_ && p[k] <= hi_[k] + reach_)) return false;
        bool found = false;
        grid_.forEachNeighbour(p.x, p.y, p.z, reach_, [&](std::int32_t) { found = true; });
        return found;
    }

private:
    float reach_;
    NeighbourGrid grid_;
    Vec3 lo_, hi_;
    bool any_ = false;
};

// MARK: shared work of one profile

// The environment atoms a profile's pair searches can meet, ascending. Their
// grids hold these alone, so a query meets its neighbours in the order of the
// smaller grid's cells.
std::vector<std::int64_t> searchedEnvironment(const Structure& s, const std::vector<std::int64_t>& subject,
                                              const std::vector<std::int64_t>& environment) {
    // Each pair cutoff used with this list must stay within pairReach, or contacts would be lost
    // without notice. Filtering keeps the input order, so an ascending environment stays
    // ascending.
    const NearTheSubject within(s, subject, pairReach);
    std::vector<std::int64_t> out;
    for (const std::int64_t j : environment)
        if (within(s.atoms.position(std::size_t(j)))) out.push_back(j);
    return out;
}

// What several steps of one profile need, computed once. The backbone geometry covers the whole
// structure, because the water search looks at waters that belong to neither selection.
struct Shared {
    std::string stamp = Aligner::today();
    Measure::BackboneGeometry geometry;
    // Declaration order matters: members are initialised in this order, and the searched list is
    // made from the environment atoms, then the grid below from the searched list.
    std::vector<std::int64_t> environmentAtoms, searched;
    NeighbourGrid within4; // for the 4.0 Å steps and the hydrogen-bond neighbourhoods

    Shared(const Structure& s, const std::vector<std::int64_t>& subject, const Selection& environment)
        : geometry(s), environmentAtoms(inRange(environment, s)),
          searched(searchedEnvironment(s, subject, environmentAtoms)),
          within4(gridOver(s, searched, Interactions::hydrophobicMax)) {}

    // Environment atoms within `reach` (at most 4.0 Å) of any of the atoms.
    Selection environmentNear(const Structure& s, const std::vector<std::int64_t>& atoms, float reach) const {
        // A selection merges repeats, so an environment atom close to several of the given atoms
        // is entered once. An atom on both sides finds itself and is kept; the hydrogen-bond
        // search deals with such overlaps.
        Selection near(s.atomCount());
        for (const std::int64_t i : atoms) {
            const Vec3 at = s.atoms.position(std::size_t(i));
            within4.forEachNeighbour(at.x, at.y, at.z, reach, [&](std::int32_t j) { near.insert(j); });
        }
        return near;
    }
};

// Narrows the environment with the shared grid, runs the general hydrogen-bond search on what is
// left and turns its pairs into contacts. The criteria text is the search's own, so it always
// matches the rule applied.
Kind hydrogenBondKind(const Structure& s, const Selection& subject, const Selection& environment,
                      const Shared& shared) {
    // Only environment atoms within reach of the subject can pair with it, and
    // the search's pairs do not depend on what else it is given.
    const Selection near = shared.environmentNear(s, inRange(subject, s), hydrogenBondReach);
    const MeasureResult m = Measure::hydrogenBonds(s, subject, near, shared.stamp, shared.geometry);
    std::vector<Contact> contacts;
    std::vector<std::int64_t> environmentSide;
    // A pair accepted without a hydrogen position is marked in its detail, so a reader can tell it
    // from one judged with the hydrogen.
    for (const MeasuredPair& p : m.pairs) {
        contacts.push_back(
            pairContact(hydrogenBondsName, p.a, p.b, p.value,
                        p.usedHydrogen ? std::nullopt : std::optional<std::string>("heavy-atom fallback")));
        // The donor may be on either side; the residues are always the environment's.
        environmentSide.push_back(environment.contains(p.b) ? p.b : p.a);
    }
    return {std::string(hydrogenBondsName),
            std::int64_t(contacts.size()),
            m.criteria,
            std::nullopt,
            ResiduePhrase::ofAtoms(environmentSide, s),
            std::move(contacts)};
}

// Judged by element and distance alone, so a carbon bound to polar atoms counts like any other. If
// carbons of the same two residues meet at 3.9, 3.6 and 3.8 Å, one contact at 3.6 Å remains, in
// the place of the first.
Kind hydrophobicKind(const Structure& s, const std::vector<std::int64_t>& subject, const Shared& shared) {
    std::vector<std::int64_t> carbons;
    for (const std::int64_t i : subject)
        if (elementOf(s, i) == 6) carbons.push_back(i);
    ClosestPerResiduePair closest(s);
    eachPair(s, carbons, shared.within4, Interactions::hydrophobicMax, [&](std::int64_t i, std::int64_t j, float d) {
        if (elementOf(s, j) == 6) closest.offer(pairContact(hydrophobicName, i, j, d));
    });
    return pairKind(s, hydrophobicName,
                    "C\u00B7\u00B7\u00B7C \u2264 " + decimal(Interactions::hydrophobicMax) +
                        " \u00C5, closest per residue pair",
                    closest.take());
}

// Opposite charges within the salt-bridge cutoff, the closest per residue pair. The environment
// may be the trimmed list or the full one, as long as it holds all atoms within that cutoff of the
// subject.
std::vector<Contact> saltBridges(const Structure& s, const std::vector<std::int64_t>& subject,
                                 const std::vector<std::int64_t>& environment, const BondTable& bonds,
                                 const Interactions::FormalCharges& formal) {
    // One memo serves both sides, since an environment atom is met again from each charged subject
    // atom around it and its bond patterns are costly to work out.
    Charges charge(s, bonds, formal);
    std::vector<std::int64_t> charged;
    for (const std::int64_t i : subject)
        if (charge(i) != 0) charged.push_back(i);
    ClosestPerResiduePair closest(s);
    // Leaves before the grid is built when the subject carries no charge.
    if (charged.empty()) return {};
    const NeighbourGrid grid = gridOver(s, environment, Interactions::saltBridgeMax);
    eachPair(s, charged, grid, Interactions::saltBridgeMax, [&](std::int64_t i, std::int64_t j, float d) {
        // Charges are −1, 0 or 1 and the subject's is not 0 here, so equality with its negative
        // means truly opposite; a neutral atom can never match. The label describes the subject's
        // side.
        const int ci = charge(i);
        if (charge(j) == -ci)
            closest.offer(pairContact(saltBridgesName, i, j, d, ci < 0 ? "ligand anion" : "ligand cation"));
    });
    return closest.take();
}

// Either side may hold the metal. Contacts are not thinned per residue pair, so each coordinating
// atom of a residue is listed on its own.
Kind metalKind(const Structure& s, const std::vector<std::int64_t>& subject,
               const std::vector<std::int64_t>& environment) {
    // Nitrogen, oxygen and sulphur by atomic number.
    const auto coordinating = [](std::uint8_t z) { return z == 7 || z == 8 || z == 16; };
    std::vector<std::int64_t> candidates;
    for (const std::int64_t i : subject)
        if (isMetal(elementOf(s, i)) || coordinating(elementOf(s, i))) candidates.push_back(i);
    std::vector<Contact> contacts;
    if (!candidates.empty()) {
        const NeighbourGrid grid = gridOver(s, environment, Interactions::metalMax);
        eachPair(s, candidates, grid, Interactions::metalMax, [&](std::int64_t i, std::int64_t j, float d) {
            const std::uint8_t zj = elementOf(s, j);
            if (!isMetal(zj) && !coordinating(zj)) return;
            // Exactly one of the two must be a metal, which drops both metal–metal pairs and pairs
            // of two N, O or S atoms.
            if (isMetal(elementOf(s, i)) != isMetal(zj)) contacts.push_back(pairContact(metalName, i, j, d));
        });
    }
    return pairKind(s, metalName, "metal\u00B7\u00B7\u00B7N/O/S \u2264 " + decimal(Interactions::metalMax) + " \u00C5",
                    std::move(contacts));
}

// Only the subject's halogens are donors; one in the environment is not looked for. The test is
// distance alone, without an angle, and runs on the shared 4.0 Å grid.
Kind halogenKind(const Structure& s, const std::vector<std::int64_t>& subject, const Shared& shared) {
    std::vector<std::int64_t> donors;
    for (const std::int64_t i : subject)
        if (Interactions::halogens().count(elementOf(s, i))) donors.push_back(i);
    std::vector<Contact> contacts;
    eachPair(s, donors, shared.within4, Interactions::halogenMax, [&](std::int64_t i, std::int64_t j, float d) {
        if (elementOf(s, j) == 7 || elementOf(s, j) == 8) contacts.push_back(pairContact(halogenName, i, j, d));
    });
    return pairKind(s, halogenName,
                    "Cl/Br/I\u00B7\u00B7\u00B7N/O \u2264 " + decimal(Interactions::halogenMax) + " \u00C5",
                    std::move(contacts));
}

// Two hydrogen-bond searches joined on the water residue: all waters against the subject, then the
// waters that hit against the environment. A water present in both results is a bridge and is
// counted once, however many bonds it makes.
Kind bridgesThroughWater(const Structure& s, const Selection& subject, const Shared& shared) {
    const std::int64_t n = s.atomCount();
    // Residue names are tested once per residue, so asking whether an atom is water becomes an
    // array lookup in the pair loops below.
    const std::vector<char> waterRow = [&] {
        std::vector<char> rows(s.residues.size(), 0);
        for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = isWater(s.residues[r]);
        return rows;
    }();
    const auto water = [&](std::int64_t atom) { return waterRow[std::size_t(residueOf(s, atom))] != 0; };
    // Gathered from the whole structure, so a bridging water need not belong to the subject or the
    // environment.
    Selection waters(n);
    for (std::int64_t r = 0; r < s.residueCount(); ++r)
        if (waterRow[std::size_t(r)]) {
            // The residue's range is clipped to the atoms that exist before any of them is used as
            // an index.
            const IndexRange atoms = s.residues[std::size_t(r)].atoms;
            for (std::int64_t a = std::max<std::int64_t>(atoms.lower, 0); a < std::min(atoms.upper, n); ++a)
                waters.insert(a);
        }
    const std::string name(waterBridgesName);
    if (waters.isEmpty()) return {name, 0, "no water in this model", std::nullopt, {}, {}};

    // Per water residue, its closest non-water partner on one side: a chain of
    // waters is no bridge, so water–water bonds never count.
    struct Partner {
        std::int64_t atom = -1;
        float distance = 0;
    };
    // An ordered map keyed by residue row, so the bridges later come out in residue order and the
    // atoms of one water share an entry.
    const auto closestPartners = [&](const MeasureResult& m) {
        std::map<std::int32_t, Partner> best;
        for (const MeasuredPair& p : m.pairs) {
            // Equal answers mean two waters or no water at all; neither can be one half of a
            // bridge.
            if (water(p.a) == water(p.b)) continue;
            // The water may come first or second in the pair, depending on which side donates, so
            // both ends are sorted out here.
            const std::int64_t w = water(p.a) ? p.a : p.b, other = w == p.a ? p.b : p.a;
            const auto [at, fresh] = best.try_emplace(residueOf(s, w), Partner{other, p.value});
            if (!fresh && p.value < at->second.distance) at->second = {other, p.value};
        }
        return best;
    };
    const auto toSubject = closestPartners(Measure::hydrogenBonds(s, waters, subject, shared.stamp, shared.geometry));

    // The same atoms are kept twice: as a selection for the bond search and as a list for the
    // neighbourhood lookup.
    std::vector<std::int64_t> candidateAtoms;
    Selection candidates(n);
    for (const auto& entry : toSubject) {
        const IndexRange atoms = s.residues[std::size_t(entry.first)].atoms;
        for (std::int64_t a = std::max<std::int64_t>(atoms.lower, 0); a < std::min(atoms.upper, n); ++a)
            if (waters.contains(a)) {
                candidates.insert(a);
                candidateAtoms.push_back(a);
            }
    }
    // The trimmed environment is wide enough: a water within 3.5 Å of the subject and a partner
    // within 3.5 Å of that water put the partner at most 7 Å away, or slightly more if different
    // atoms of the water are involved, against the 8 Å kept.
    const Selection near = shared.environmentNear(s, candidateAtoms, hydrogenBondReach);
    const auto toEnvironment =
        closestPartners(Measure::hydrogenBonds(s, candidates, near, shared.stamp, shared.geometry));

    Kind kind{name, 0, "a water hydrogen-bonded to both sides", std::nullopt, {}, {}};
    std::vector<std::int64_t> bridging;
    // Walks the waters bonded to the subject and keeps those with a partner on the other side too.
    for (const auto& [w, first] : toSubject) {
        const auto second = toEnvironment.find(w);
        if (second == toEnvironment.end()) continue;
        bridging.push_back(w);
        const std::optional<std::string> phrase = ResiduePhrase::of(w, s);
        // The distance reported is the longer of the two bonds, the weaker link: 2.8 and 3.1 Å
        // give 3.1. The water itself appears only in the detail, not among the atoms.
        kind.contacts.push_back({name,
                                 {first.atom},
                                 {second->second.atom},
                                 std::max(first.distance, second->second.distance),
                                 phrase ? "via " + *phrase : std::string("via a water")});
    }
    kind.count = std::int64_t(bridging.size());
    kind.residues = ResiduePhrase::ofResidues(bridging, s);
    return kind;
}

// Environment atoms near enough to the subject for one of their rings to count.
Selection ringNeighbourhood(const Structure& s, const std::vector<std::int64_t>& subject,
                            const std::vector<std::int64_t>& environment) {
    Selection near(s.atomCount());
    const NearTheSubject within(s, subject, ringReach);
    for (const std::int64_t j : environment)
        if (within(s.atoms.position(std::size_t(j)))) near.insert(j);
    return near;
}

// The bonds of the residues that come within a reach of the subject, inferred on
// those residues alone and given back in the structure's own atom indices. The
// inference looks no farther than a bond and the triangles it closes, so every
// bond more than a few ångström inside the reach is one the whole structure has.
BondTable bondsAround(const Structure& s, const std::vector<std::int64_t>& subject, float reach) {
    // Copies the nearby residues into a small local structure, infers bonds there and maps them
    // back, which spares the inference over the whole model.
    const NearTheSubject within(s, subject, reach);
    const AtomTable& t = s.atoms;
    const std::int64_t n = s.atomCount();
    AtomColumns columns;
    std::vector<Residue> residues;
    std::vector<std::int64_t> global;
    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const Residue& residue = s.residues[std::size_t(r)];
        const std::int64_t lower = std::max<std::int64_t>(residue.atoms.lower, 0),
                           upper = std::min(residue.atoms.upper, n);
        bool near = false;
        // One atom within reach brings in the whole residue, so no residue is cut in the middle of
        // its bonds; the loop stops at the first hit.
        for (std::int64_t a = lower; a < upper && !near; ++a) near = within(t.position(std::size_t(a)));
        if (!near) continue;
        Residue copy = residue;
        // Ranges are renumbered to the local atoms. If the first two residues kept have 8 and 11
        // atoms, they get 0 to 8 and 8 to 19, upper end excluded, wherever they stood before.
        copy.atoms = {std::int64_t(global.size()), std::int64_t(global.size()) + (upper - lower)};
        for (std::int64_t a = lower; a < upper; ++a) {
            columns.append(t, std::size_t(a));
            // The residue is appended only after its atoms, so the present size is the row it will
            // get. The copied value still names the structure's row and would point at the wrong
            // local residue.
            columns.residueIndex.back() = std::int32_t(residues.size());
            // Position in this list is the local atom index, the value is the structure's; the
            // bonds are translated back through it.
            global.push_back(a);
        }
        residues.push_back(std::move(copy));
    }
    Structure local;
    local.atoms = columns.takeTable();
    local.atomNames = s.atomNames;
    local.residues = std::move(residues);
    std::vector<Bond> bonds;
    const BondTable inferred = BondInference::infer(local);
    for (const Bond& b : inferred.bonds())
        bonds.emplace_back(global[std::size_t(b.a)], global[std::size_t(b.b)], b.interResidue);
    // Sized for the full structure, so neighbours can be asked for with any of its atoms; those
    // outside the copied residues simply have none.
    return BondTable(std::move(bonds), n);
}

// The in-plane part of v for a ring with unit normal n.
float offset(Vec3 v, Vec3 n) { return norm(v - dot(v, n) * n); }

// The count starts out empty, not zero. It stays empty when a ring step has nothing to compare and
// leaves a note, while zero means the comparison ran and found nothing.
Kind ringKind(std::string_view name, std::string criteria) {
    return {std::string(name), std::nullopt, std::move(criteria), std::nullopt, {}, {}};
}

} // namespace

// MARK: - Tables

std::string Interactions::Contact::id() const {
    // Joins the kind and both atom lists into one key, so a hydrophobic contact between atoms 12
    // and 40 reads "hydrophobic|12|40" and a ring lists its atoms with commas. The text depends on
    // the order of the atoms.
    const auto joined = [](const std::vector<std::int64_t>& atoms) {
        std::string out;
        for (std::size_t k = 0; k < atoms.size(); ++k) out += (k ? "," : "") + std::to_string(atoms[k]);
        return out;
    };
    return kind + "|" + joined(subjectAtoms) + "|" + joined(environmentAtoms);
}

// Side-chain atoms taken as positive, by component code and atom name. Both histidine ring
// nitrogens are listed, so histidine counts as charged whatever its protonation.
const Interactions::Groups& Interactions::positive() {
    static const Groups groups{{"ARG", {"NE", "NH1", "NH2"}}, {"LYS", {"NZ"}}, {"HIS", {"ND1", "NE2"}}};
    return groups;
}

const Interactions::Groups& Interactions::negative() {
    static const Groups groups{{"ASP", {"OD1", "OD2"}}, {"GLU", {"OE1", "OE2"}}};
    return groups;
}

const std::unordered_set<std::uint8_t>& Interactions::metals() { return Element::coordinatingMetals(); }

const std::set<std::uint8_t>& Interactions::halogens() {
    // Chlorine, bromine and iodine; fluorine is left out, as it hardly forms halogen bonds.
    static const std::set<std::uint8_t> set{17, 35, 53};
    return set;
}

// MARK: - Charges

int Interactions::charge(const Structure& s, const BondTable& bonds, std::int64_t atom, const FormalCharges& formal) {
    // An index outside the structure is neutral, which guards the unchecked lookups that follow.
    if (atom < 0 || atom >= s.atomCount()) return 0;
    const Residue& residue = s.residue(atom);
    const std::string& name = s.atomName(atom);
    const std::string code = text::uppercased(residue.compID);
    const auto holds = [&](const Groups& groups) {
        const auto it = groups.find(code);
        return it != groups.end() && it->second.count(name) != 0;
    };
    // The residue tables come first and apply inside a polymer or out of it, so a free aspartate's
    // side chain is charged without its bonds being consulted.
    if (holds(positive())) return 1;
    if (holds(negative())) return -1;
    // What remains of a polymer is neutral here, backbone and chain ends included; only other
    // components go on to the formal charges and bond patterns.
    if (s.inPolymer(s.atoms.residueIndex[std::size_t(atom)]) || ComponentCodes::isWater(code)) return 0;
    const std::uint8_t z = elementOf(s, atom);
    if (z != 7 && z != 8) return 0;
    // Only the sign is used, so a defined +2 becomes 1. A defined zero does not settle the matter:
    // component definitions often describe the neutral form of an acid or amine, so the bond
    // patterns still get their say.
    if (const auto defined = definedCharge(formal, residue, name); defined && *defined != 0)
        return *defined > 0 ? 1 : -1;
    if (z == 8) return anionicOxygen(s, bonds, atom) ? -1 : 0;
    return cationicNitrogen(s, bonds, atom) ? 1 : 0;
}

std::vector<Interactions::Contact> Interactions::charged(const Structure& structure, const Selection& subject,
                                                         const Selection& environment, const FormalCharges& charges) {
    // The salt-bridge step by itself, for callers that want no full profile. It searches the whole
    // environment directly and skips the shared geometry and grid, which this step does not need.
    const std::vector<std::int64_t> subjectAtoms = inRange(subject, structure);
    const BondTable bonds = bondsAround(structure, subjectAtoms, bondReach);
    return saltBridges(structure, subjectAtoms, inRange(environment, structure), bonds, charges);
}

// MARK: - Water bridges

Interactions::Kind Interactions::waterBridges(const Structure& structure, const Selection& subject,
                                              const Selection& environment) {
    return bridgesThroughWater(structure, subject, Shared(structure, inRange(subject, structure), environment));
}

// MARK: - Rings

std::vector<std::int64_t> Interactions::cations(const Structure& s, const Selection& atoms) {
    // Metals of any residue, lysine NZ and arginine CZ. Arginine is represented by its central
    // carbon, giving one point per group where the charge tables list three nitrogens. Histidine
    // and charged ligand nitrogens are not included.
    std::vector<std::int64_t> out;
    for (const std::int64_t i : inRange(atoms, s)) {
        if (isMetal(elementOf(s, i))) {
            out.push_back(i);
            continue;
        }
        const std::string& residue = s.residue(i).compID;
        const std::string& name = s.atomName(i);
        if ((residue == "LYS" && name == "NZ") || (residue == "ARG" && name == "CZ")) out.push_back(i);
    }
    return out;
}

Interactions::Kind Interactions::piStacking(const Structure& structure, const std::vector<PlanarRing>& subjectRings,
                                            const std::vector<PlanarRing>& environmentRings) {
    // Compares every subject ring with every environment ring by centroid distance, sideways
    // offset and the angle between planes.
    Kind kind = ringKind(stackingName, "planar 5- or 6-rings, centroids \u2264 " + decimal(stackingMax) +
                                           " \u00C5, offset \u2264 " + decimal(stackingOffsetMax) +
                                           " \u00C5, planes \u2264 30\u00B0 (parallel) or \u2265 50\u00B0 (T-shaped)");
    if (subjectRings.empty()) {
        kind.note = "no planar ring in the subject";
        return kind;
    }
    if (environmentRings.empty()) {
        kind.note = "no planar ring in the environment";
        return kind;
    }
    // Angles are measured against π rounded down to a float.
    const float pi = std::nextafter(std::numbers::pi_v<float>, 0.0f);
    std::vector<std::int64_t> residues;
    for (const PlanarRing& a : subjectRings)
        for (const PlanarRing& b : environmentRings) {
            // Rings with a common atom are fused, or are the same ring when the selections
            // overlap, and would otherwise pass as stacked on themselves.
            const bool shared = std::any_of(a.atoms.begin(), a.atoms.end(), [&](std::int64_t x) {
                return std::find(b.atoms.begin(), b.atoms.end(), x) != b.atoms.end();
            });
            if (shared) continue;
            const Vec3 v = b.centroid - a.centroid;
            const float d = norm(v);
            // This bound and the next are negated comparisons, so a distance that is not a number
            // drops the pair.
            if (!(d <= stackingMax)) continue;
            // The smaller offset decides, because in a T-shape only one ring lies under the
            // other's centroid. With centroids 5 Å apart along the first normal and the second
            // normal at right angles, the offsets are 0 and 5, and the pair passes on 0.
            if (!(std::min(offset(v, a.normal), offset(v, b.normal)) <= stackingOffsetMax)) continue;
            // A normal may point to either side of its ring, so the sign is dropped and planes at
            // 170° count as 10°. The clamp keeps rounding just above 1 from making acos return no
            // number.
            const float cosine = std::clamp(std::fabs(dot(a.normal, b.normal)), -1.0f, 1.0f);
            const float angle = std::acos(cosine) * 180.0f / pi;
            // Both bounds belong to the accepted ranges: exactly 30° is parallel and exactly 50°
            // is T-shaped.
            if (angle > 30.0f && angle < 50.0f) continue;
            kind.contacts.push_back(
                {kind.name, a.atoms, b.atoms, d, angle <= 30.0f ? "parallel, centroids" : "T-shaped, centroids"});
            // Residues of both rings are reported, unlike the atom-pair steps, which name the
            // environment's only.
            for (const std::int64_t x : a.atoms) residues.push_back(residueOf(structure, x));
            for (const std::int64_t x : b.atoms) residues.push_back(residueOf(structure, x));
        }
    kind.count = std::int64_t(kind.contacts.size());
    kind.residues = ResiduePhrase::ofResidues(residues, structure);
    return kind;
}

Interactions::Kind Interactions::piCation(const Structure& structure, const std::vector<PlanarRing>& subjectRings,
                                          const std::vector<PlanarRing>& environmentRings, const Selection& subject,
                                          const Selection& environment) {
    Kind kind = ringKind(cationName, "cation to ring centroid \u2264 " + decimal(cationMax) +
                                         " \u00C5, offset \u2264 " + decimal(cationOffsetMax) + " \u00C5");
    // The notes appear only when rings, or cations, are lacking on both sides. A ring and a cation
    // both on the subject go through the search and end with a count of zero.
    if (subjectRings.empty() && environmentRings.empty()) {
        kind.note = "no planar ring here";
        return kind;
    }
    const std::vector<std::int64_t> subjectCations = cations(structure, subject),
                                    environmentCations = cations(structure, environment);
    if (subjectCations.empty() && environmentCations.empty()) {
        kind.note = "no lysine, arginine or metal cation here";
        return kind;
    }
    std::vector<std::int64_t> residues;
    // One search for both directions; the flag only decides which side of the contact the ring
    // goes on, so subject atoms stay first.
    const auto pass = [&](const std::vector<PlanarRing>& rings, const std::vector<std::int64_t>& ions,
                          bool ringOnSubject) {
        for (const PlanarRing& r : rings)
            for (const std::int64_t q : ions) {
                // An atom that belongs to the ring cannot be its partner.
                if (std::find(r.atoms.begin(), r.atoms.end(), q) != r.atoms.end()) continue;
                const Vec3 v = structure.atoms.position(std::size_t(q)) - r.centroid;
                const float d = norm(v);
                // The offset is the distance from the ring's axis: a cation 5 Å from the centroid
                // and 4 Å above the plane lies 3 Å off it.
                if (!(d <= cationMax) || !(offset(v, r.normal) <= cationOffsetMax)) continue;
                if (ringOnSubject)
                    kind.contacts.push_back({kind.name, r.atoms, {q}, d, "ring on the subject, centroid to cation"});
                else
                    kind.contacts.push_back({kind.name, {q}, r.atoms, d, "cation on the subject, centroid to cation"});
                for (const std::int64_t x : r.atoms) residues.push_back(residueOf(structure, x));
                residues.push_back(residueOf(structure, q));
            }
    };
    pass(subjectRings, environmentCations, true);
    pass(environmentRings, subjectCations, false);
    kind.count = std::int64_t(kind.contacts.size());
    kind.residues = ResiduePhrase::ofResidues(residues, structure);
    return kind;
}

// MARK: - Profile

std::vector<Interactions::Kind> Interactions::profile(const Structure& structure, const Selection& subject,
                                                      const Selection& environment, const FormalCharges& charges) {
    const std::vector<std::int64_t> subjectAtoms = inRange(subject, structure);
    // An empty subject yields an empty list, not eight kinds with nothing in them.
    if (subjectAtoms.empty()) return {};
    // Built once and shared: the backbone geometry of the hydrogen-bond
    // searches, the environment's neighbourhood and its grid, and the bonds.
    const Shared shared(structure, subjectAtoms, environment);
    // Only bonds near the subject count: those of its rings and charged groups,
    // of the environment's rings within reach, and of the groups beside them.
    const BondTable bonds = bondsAround(structure, subjectAtoms, bondReach);
    const std::vector<std::int64_t>& environmentAtoms = shared.environmentAtoms;

    std::vector<Kind> kinds;
    // Eight kinds are always returned for a non-empty subject, in this order, even when some have
    // no contacts.
    kinds.reserve(8);
    kinds.push_back(hydrogenBondKind(structure, subject, environment, shared));
    kinds.push_back(hydrophobicKind(structure, subjectAtoms, shared));
    kinds.push_back(
        pairKind(structure, saltBridgesName,
                 "charged N/O \u2264 " + decimal(saltBridgeMax) + " \u00C5, side chains only, closest per residue pair",
                 saltBridges(structure, subjectAtoms, shared.searched, bonds, charges)));
    // The trimmed environment is enough for the metal and salt-bridge steps, which build grids of
    // their own for their cutoffs.
    kinds.push_back(metalKind(structure, subjectAtoms, shared.searched));
    kinds.push_back(halogenKind(structure, subjectAtoms, shared));
    kinds.push_back(bridgesThroughWater(structure, subject, shared));

    const std::vector<PlanarRing> subjectRings = Rings::planar(structure, bonds, subject);
    // Rings far from the subject meet no bound, so only the neighbourhood is
    // searched; the whole environment only to learn whether it has a ring at all.
    const Selection ringSide = ringNeighbourhood(structure, subjectAtoms, environmentAtoms);
    std::vector<PlanarRing> environmentRings = Rings::planar(structure, bonds, ringSide);
    // The full inference is costly and runs only when no ring is near. Any ring it finds lies too
    // far away to give a contact; it merely turns the note about a missing ring into a count of
    // zero.
    if (environmentRings.empty())
        environmentRings = Rings::planar(structure, BondInference::infer(structure), environment);
    kinds.push_back(piStacking(structure, subjectRings, environmentRings));
    // The cations that can reach a subject ring are near it; the rest matter
    // only when there are none near, to say that there are none at all.
    const Selection& cationSide = cations(structure, ringSide).empty() ? environment : ringSide;
    // Subject cations are still tested against the environment's rings, so the narrowed selection
    // affects only the search from the subject's rings outward.
    kinds.push_back(piCation(structure, subjectRings, environmentRings, subject, cationSide));
    return kinds;
}

} // namespace quib
