/*
 * Superposes a mobile structure onto a reference by sequence and carries the resulting transform
 * to drawn coordinates. Polymer chains are reduced to one-letter strings, every mobile chain is
 * aligned with every reference chain, and the sufficiently alike pairings are taken greedily, best
 * first. Atoms with the same name in the aligned residues then give two parallel point lists for
 * the rigid fit. The result keeps both the accepted and the refused pairings, from which the
 * report is worded, while a run that cannot be fitted ends in an error naming the cause. Placing a
 * structure applies the transform on the fly and leaves the stored coordinates alone.
 */
#include "QUIBData/Analysis/Alignment.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Geometry/Superpose.hpp"
#include "QUIBData/Model/ResidueChemistry.hpp"

namespace quib {

namespace {

// A chain's observed residues that have a one-letter code, as letters and rows.
struct Sequence {
    // Entry k here belongs to the residue in entry k of `rows`; the two must grow together,
    // because alignment indices are turned back into residue rows through them.
    std::string letters;
    std::vector<std::int32_t> rows;
};

// One mobile chain against one reference chain. The plain identity ranks candidates and describes
// accepted pairs, while the gapped one decides relatedness and describes refused pairs.
struct Candidate {
    std::size_t mobile = 0, reference = 0; // indices into the polymer chain lists
    std::vector<ResiduePair> pairs;
    float identity = 0;       // equal letters over aligned pairs
    float gappedIdentity = 0; // equal letters over the aligned stretch, gaps inside it counted
    bool related = false;
};

// An entity record settles the question by itself: a chain recorded as something else is refused
// even if it holds standard residues. Only without a record does a single standard component make
// the chain a polymer.
bool isPolymerChain(const Structure& s, const Chain& chain) {
    if (const auto it = s.entities.find(chain.entityID); it != s.entities.end())
        return it->second.type == EntityType::polymer;
    for (std::int64_t r = chain.residues.lower; r < chain.residues.upper; ++r)
        if (ComponentRef::isStandard(s.residues[std::size_t(r)].compID)) return true;
    return false;
}

std::vector<std::size_t> polymerChains(const Structure& s) {
    std::vector<std::size_t> out;
    for (std::size_t c = 0; c < s.chains.size(); ++c)
        if (isPolymerChain(s, s.chains[c])) out.push_back(c);
    return out;
}

// Residues that are unobserved or have no letter are skipped, so neighbouring letters may come
// from rows that are not adjacent.
Sequence sequenceOf(const Structure& s, const Chain& chain) {
    Sequence out;
    for (std::int64_t r = chain.residues.lower; r < chain.residues.upper; ++r) {
        const Residue& residue = s.residues[std::size_t(r)];
        if (!residue.isObserved) continue;
        if (const auto letter = Aligner::oneLetter(residue.compID)) {
            out.letters += *letter;
            out.rows.push_back(std::int32_t(r));
        }
    }
    return out;
}

Candidate correspondence(const Sequence& m, const Sequence& r) {
    Candidate out;
    const auto aligned = ChainAligner::needlemanWunsch(m.letters, r.letters);
    // Leaves identity at zero and unrelated; past this point there is at least one pair, so the
    // divisions and `front()`/`back()` below are valid.
    if (aligned.empty()) return out;
    std::int64_t equal = 0;
    out.pairs.reserve(aligned.size());
    for (const auto& [i, j] : aligned) {
        out.pairs.push_back({m.rows[std::size_t(i)], r.rows[std::size_t(j)]});
        if (m.letters[std::size_t(i)] == r.letters[std::size_t(j)]) ++equal;
    }
    const auto count = std::int64_t(aligned.size());
    // Residues stepped over between the first and last pair, on both sides; overhangs at the ends
    // do not count. Pairs (0,0), (1,1), (3,2) span 4 and 3 residues, so gaps = 1 + 0; with all
    // three equal, identity is 1.0 and gappedIdentity 3/4 = 0.75.
    const std::int64_t gaps = (aligned.back().first - aligned.front().first + 1 - count) +
                              (aligned.back().second - aligned.front().second + 1 - count);
    out.identity = float(equal) / float(count);
    out.gappedIdentity = float(equal) / float(count + gaps);
    // Testing the gapped value keeps a few equal letters scattered over a long stretch from
    // passing as kinship, and the length condition does the same for short chance matches.
    out.related = out.gappedIdentity >= ChainAligner::minimumIdentity && count >= ChainAligner::minimumAlignedResidues;
    return out;
}

bool admits(AtomSelector by, const std::string& name) {
    switch (by) {
    case AtomSelector::caAtoms: return name == "CA";
    case AtomSelector::backboneAtoms: return ResidueChemistry::backboneAtoms().contains(name);
    case AtomSelector::allAtoms: return true;
    }
    return false;
}

// Atoms without an alternate location code, or with code A, take part in the fit; other
// conformations would add a second position for the same atom.
bool firstConformation(const Structure& s, std::int64_t atom) {
    const std::uint8_t code = s.atoms.altLoc[std::size_t(atom)];
    return code == 0 || code == 'A';
}

// Whole percent, rounded down so that a value below the threshold never reads as the threshold.
std::string percent(float fraction) {
    // The small addition absorbs float error before rounding down: 0.29f times 100 is about
    // 28.9999992 and still has to read as 29, while 0.2996 stays 29.
    return numbers::integer(std::int64_t(std::floor(double(fraction) * 100 + 1e-4)));
}

std::string arrow(const ChainPair& p) { return p.mobile + "→" + p.reference; }

// The percentage is whatever identity the pair was built with: gapped for refused pairs, so it can
// be compared with the threshold in the pairing rule.
std::string likeness(const ChainPair& p) {
    return percent(p.identity) + "% identical over " + numbers::integer(p.alignedResidues) +
           (p.alignedResidues == 1 ? " residue" : " residues");
}

// Worded from the same constants that `correspondence` tests, so the message follows a change of
// threshold.
std::string pairingRule() {
    return "chains pair only when at least " + percent(ChainAligner::minimumIdentity) + "% identical over at least " +
           numbers::integer(ChainAligner::minimumAlignedResidues) + " residues";
}

} // namespace

// Global alignment: an equal pair scores 2, an unequal one -1, each gap position -2. Returns index
// pairs in ascending order; unequal letters may be paired, and gaps yield no entry. For "ACD"
// against "AD" the result is (0,0), (2,1), scoring 2 - 2 + 2 = 2. Time and the direction table
// both grow with the product of the lengths.
std::vector<std::pair<std::int32_t, std::int32_t>> ChainAligner::needlemanWunsch(std::string_view m,
                                                                                 std::string_view r) {
    enum : std::uint8_t { diagonal, up, left };
    const std::size_t rows = m.size(), columns = r.size();
    if (rows == 0 || columns == 0) return {};
    const std::size_t width = columns + 1;
    std::vector<std::uint8_t> direction((rows + 1) * width, diagonal);
    // Only the row above is needed for the scores; the directions are kept whole for the traceback.
    std::vector<std::int32_t> above(width), current(width);
    // The top border: skipping j leading letters costs 2 each, so gaps at the ends are penalised
    // like those inside.
    for (std::size_t j = 0; j <= columns; ++j) {
        above[j] = -2 * std::int32_t(j);
        direction[j] = left;
    }
    for (std::size_t i = 1; i <= rows; ++i) {
        current[0] = -2 * std::int32_t(i);
        direction[i * width] = up;
        for (std::size_t j = 1; j <= columns; ++j) {
            const std::int32_t d = above[j - 1] + (m[i - 1] == r[j - 1] ? 2 : -1);
            const std::int32_t u = above[j] - 2;
            const std::int32_t l = current[j - 1] - 2;
            std::uint8_t& step = direction[i * width + j];
            // Ties are settled in a fixed way, diagonal before up before left, so equal input
            // gives the same pairs each time.
            if (l > d && l > u) {
                current[j] = l;
                step = left;
            } else if (u > d) {
                current[j] = u;
                step = up;
            } else {
                current[j] = d;
                step = diagonal;
            }
        }
        // The finished row becomes the one above; the old one is overwritten from column 0 in the
        // next round, so it needs no clearing.
        std::swap(above, current);
    }

    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    std::size_t i = rows, j = columns;
    // Walks back from the far corner and stops at either border; letters still left on one side
    // are an end gap and pair with nothing.
    while (i > 0 && j > 0) {
        switch (direction[i * width + j]) {
        case diagonal:
            out.emplace_back(std::int32_t(i - 1), std::int32_t(j - 1));
            --i;
            --j;
            break;
        case up: --i; break;
        default: --j; break;
        }
    }
    // The walk collected pairs last to first. Callers rely on ascending order: `correspondence`
    // measures the aligned stretch from the first and last pair.
    std::reverse(out.begin(), out.end());
    return out;
}

// Throws when either structure has no polymer chain, when no chains align at all, when none are
// related enough, or when too few atoms match for a fit. A missing name falls back to the
// structure's id.
Alignment ChainAligner::align(const Structure& mobile, const std::optional<std::string>& mobileName,
                              const Structure& reference, const std::optional<std::string>& referenceName,
                              AtomSelector by, const std::string& frozen) {
    const std::string mName = mobileName.value_or(mobile.id);
    const std::string rName = referenceName.value_or(reference.id);
    const std::vector<std::size_t> mChains = polymerChains(mobile);
    if (mChains.empty()) throw AlignError::noPolymerChains(mName);
    const std::vector<std::size_t> rChains = polymerChains(reference);
    if (rChains.empty()) throw AlignError::noPolymerChains(rName);

    // Built once up front, since each reference sequence is compared with every mobile chain.
    std::vector<Sequence> rSequences;
    rSequences.reserve(rChains.size());
    for (const std::size_t c : rChains) rSequences.push_back(sequenceOf(reference, reference.chains[c]));
    std::vector<Candidate> candidates;
    for (std::size_t a = 0; a < mChains.size(); ++a) {
        const Sequence m = sequenceOf(mobile, mobile.chains[mChains[a]]);
        for (std::size_t b = 0; b < rChains.size(); ++b) {
            Candidate c = correspondence(m, rSequences[b]);
            // Dropping pairings without a single aligned residue lets an empty candidate list mean
            // "no correspondence" further down.
            if (c.pairs.empty()) continue;
            c.mobile = a;
            c.reference = b;
            candidates.push_back(std::move(c));
        }
    }
    // Two steps of indexing: the candidate holds a position in the polymer chain list, which in
    // turn holds the position among all chains.
    const auto mID = [&](const Candidate& c) -> const std::string& {
        return mobile.chains[mChains[c.mobile]].authAsymID;
    };
    const auto rID = [&](const Candidate& c) -> const std::string& {
        return reference.chains[rChains[c.reference]].authAsymID;
    };
    const auto pairOf = [&](const Candidate& c, float identity) {
        return ChainPair{mID(c), rID(c), identity, std::int64_t(c.pairs.size())};
    };

    // Equal keys keep the order they were made in: mobile chain, then reference chain.
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& x, const Candidate& y) {
        // The order decides who pairs first in the greedy pass below; the chain names make it
        // predictable among equals.
        if (x.identity != y.identity) return x.identity > y.identity;
        if (mID(x) != mID(y)) return mID(x) < mID(y);
        return rID(x) < rID(y);
    });
    // Among refused pairings the closest is the one most alike over its stretch, then the longest.
    const auto closer = [&](const Candidate& x, const Candidate& y) {
        if (x.gappedIdentity != y.gappedIdentity) return x.gappedIdentity > y.gappedIdentity;
        return x.pairs.size() > y.pairs.size();
    };

    Alignment out;
    out.mobileID = mName;
    out.referenceID = rName;
    out.selector = by;
    out.frozen = frozen;
    std::vector<char> mTaken(mChains.size()), rTaken(rChains.size()), mRelated(mChains.size());
    // Each chain is used at most once. With two identical chains A and B on both sides, the order
    // is A→A, A→B, B→A, B→B: the first is taken, the middle two find a chain already used, and the
    // last is taken.
    for (const Candidate& c : candidates) {
        if (!c.related) continue;
        // Marked before the check for taken chains, so a mobile chain that merely lost its partner
        // to another one is not reported as refused for lack of likeness.
        mRelated[c.mobile] = 1;
        if (mTaken[c.mobile] || rTaken[c.reference]) continue;
        mTaken[c.mobile] = rTaken[c.reference] = 1;
        out.chainPairs.push_back(pairOf(c, c.identity));
        out.residuePairs.insert(out.residuePairs.end(), c.pairs.begin(), c.pairs.end());
    }

    // A mobile chain whose every pairing was refused is named with its closest match.
    std::vector<const Candidate*> closest(mChains.size(), nullptr);
    // The pointers refer into `candidates`, which must not be resized or reordered from here on.
    for (const Candidate& c : candidates)
        if (!mRelated[c.mobile] && (!closest[c.mobile] || closer(c, *closest[c.mobile]))) closest[c.mobile] = &c;
    for (const Candidate* c : closest) {
        if (!c) continue;
        const ChainPair refused = pairOf(*c, c->gappedIdentity);
        // Chains are shown by name, so two refusals that compare equal are listed once.
        if (std::find(out.notPaired.begin(), out.notPaired.end(), refused) == out.notPaired.end())
            out.notPaired.push_back(refused);
    }

    // The first related candidate always finds both chains free, so no pairs here means that none
    // of the candidates was related.
    if (out.chainPairs.empty()) {
        if (candidates.empty()) throw AlignError::noCorrespondence(mName, rName);
        // `closer` puts the better candidate first, hence the minimum is the closest match.
        const Candidate& best = *std::min_element(candidates.begin(), candidates.end(), closer);
        throw AlignError::notRelated(mName, rName, pairOf(best, best.gappedIdentity));
    }

    // Point k of one list corresponds to point k of the other, so they are only ever extended
    // together.
    std::vector<Superpose::Point> mPoints, rPoints;
    std::vector<std::pair<std::string_view, std::int64_t>> byName;
    for (const ResiduePair& pair : out.residuePairs) {
        const Residue& m = mobile.residues[std::size_t(pair.mobile)];
        const Residue& r = reference.residues[std::size_t(pair.reference)];
        // A later atom of the same name replaces an earlier one.
        byName.clear();
        for (std::int64_t a = r.atoms.lower; a < r.atoms.upper; ++a) {
            const std::string_view name = reference.atomName(a);
            const auto it = std::find_if(byName.begin(), byName.end(), [&](const auto& e) { return e.first == name; });
            if (it != byName.end())
                it->second = a;
            else
                byName.emplace_back(name, a);
        }
        for (std::int64_t a = m.atoms.lower; a < m.atoms.upper; ++a) {
            const std::string& name = mobile.atomName(a);
            // The atom selection is tested on the mobile side alone; the partner is looked up by
            // the same name and so meets it too.
            if (!admits(by, name) || !firstConformation(mobile, a)) continue;
            const auto it = std::find_if(byName.begin(), byName.end(), [&](const auto& e) { return e.first == name; });
            if (it == byName.end() || !firstConformation(reference, it->second)) continue;
            const auto i = std::size_t(a), k = std::size_t(it->second);
            mPoints.push_back({mobile.atoms.x[i], mobile.atoms.y[i], mobile.atoms.z[i]});
            rPoints.push_back({reference.atoms.x[k], reference.atoms.y[k], reference.atoms.z[k]});
        }
    }
    // Three point pairs are the least that define a rotation, so the fit is not attempted with
    // fewer.
    const std::optional<Superposition> fit =
        mPoints.size() > 2 ? Superpose::horn(mPoints, rPoints) : std::optional<Superposition>();
    if (!fit) throw AlignError::tooFewPairs(std::int64_t(mPoints.size()));
    out.transform = fit->transform;
    out.atomPairCount = fit->pairCount;
    out.rmsd = fit->rmsd;
    return out;
}

// The chain and refusal lines appear only when there is something to list, for example `A→B`;
// refusals also state the pairing rule that explains them.
std::string Alignment::report() const {
    std::vector<std::string> lines{"   -> RMSD " + numbers::fixed(rmsd, 2) + " Å over " +
                                   numbers::integer(atomPairCount) + " atoms"};
    if (!chainPairs.empty()) {
        std::vector<std::string> pairs;
        for (const ChainPair& p : chainPairs) pairs.push_back(arrow(p));
        lines.push_back("   -> chains " + text::join(pairs, ", "));
    }
    if (!notPaired.empty()) {
        std::vector<std::string> refused;
        for (const ChainPair& p : notPaired) refused.push_back(arrow(p) + ", " + likeness(p));
        lines.push_back("   -> not paired: " + text::join(refused, "; ") + " (" + pairingRule() + ")");
    }
    lines.push_back("   -> transform recorded                      [frozen " + frozen + "]");
    return text::join(lines, "\n");
}

// Takes and returns rows in the residue lists, not residue numbers. Residues in gaps, unpaired
// chains or without a letter have no equivalent. The search is linear over all pairs.
std::optional<std::int32_t> Alignment::equivalentOfMobileResidue(std::int32_t residue) const {
    for (const ResiduePair& p : residuePairs)
        if (p.mobile == residue) return p.reference;
    return std::nullopt;
}

// The same lookup in the opposite direction, from a reference row to a mobile one.
std::optional<std::int32_t> Alignment::equivalentOfReferenceResidue(std::int32_t residue) const {
    for (const ResiduePair& p : residuePairs)
        if (p.reference == residue) return p.mobile;
    return std::nullopt;
}

// Stored coordinates when there is no alignment, otherwise moved into the reference's frame. The
// index is not checked, so it must be a valid atom row.
std::array<float, 3> PlacedStructure::position(std::int64_t ofAtom) const {
    const auto i = std::size_t(ofAtom);
    const float x = structure.atoms.x[i], y = structure.atoms.y[i], z = structure.atoms.z[i];
    return alignment ? alignment->transform.apply(x, y, z) : std::array<float, 3>{x, y, z};
}

// Attributes are made in the structure's own frame and then moved in place; radii are unaffected
// by a rigid motion. An identity transform skips the pass over the atoms.
RenderAttributes PlacedStructure::renderAttributes(const std::optional<Selection>& visible, float radiusScale) const {
    RenderAttributes out = RenderAttributes::make(structure, visible, radiusScale);
    if (alignment && !alignment->transform.isIdentity())
        for (PositionRadius& p : out.positionRadius) {
            const auto moved = alignment->transform.apply(p.x, p.y, p.z);
            p.x = moved[0];
            p.y = moved[1];
            p.z = moved[2];
        }
    return out;
}

// The base is initialised before the members, so the message is composed while the strings still
// hold their text; only afterwards are they moved.
AlignError::AlignError(Kind kind, std::string mobile, std::string reference, std::int64_t found, ChainPair closest)
    : Error(message(kind, mobile, reference, found, closest)), kind_(kind), mobile_(std::move(mobile)),
      reference_(std::move(reference)), found_(found), closest_(std::move(closest)) {}

// Each kind reads only the arguments it needs, and the factories below leave the others empty or
// zero.
std::string AlignError::message(Kind kind, const std::string& m, const std::string& r, std::int64_t found,
                                const ChainPair& closest) {
    switch (kind) {
    case Kind::noPolymerChains: return m + " has no polymer chain to align";
    case Kind::noCorrespondence:
        return "no chain of " + m + " corresponds to a chain of " + r + ": nothing to superpose";
    case Kind::tooFewPairs:
        return "only " + numbers::integer(found) +
               " atom pair(s) in correspondence; three are needed to define a rotation";
    case Kind::notRelated:
        return "no chain of " + m + " is similar enough to a chain of " + r + " to pair: the closest pair, " +
               arrow(closest) + ", is " + likeness(closest) + ", and " + pairingRule() +
               ", so there is nothing to superpose";
    }
    return {};
}

AlignError AlignError::noPolymerChains(std::string structure) {
    return {Kind::noPolymerChains, std::move(structure), {}, 0, {}};
}
AlignError AlignError::noCorrespondence(std::string mobile, std::string reference) {
    return {Kind::noCorrespondence, std::move(mobile), std::move(reference), 0, {}};
}
// `found` is the number of matched atom pairs, the only detail this kind carries.
AlignError AlignError::tooFewPairs(std::int64_t found) { return {Kind::tooFewPairs, {}, {}, found, {}}; }
// `closest` should carry the gapped identity, as `align` passes it, because the message sets it
// beside the threshold.
AlignError AlignError::notRelated(std::string mobile, std::string reference, ChainPair closest) {
    return {Kind::notRelated, std::move(mobile), std::move(reference), 0, std::move(closest)};
}

} // namespace quib
