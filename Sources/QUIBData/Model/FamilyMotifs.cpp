/*
 * Finds named motifs in a chain's sequence and lists the motif names that are refused, with the
 * reason. Observed::of() turns the chain's residue rows into a string of letters and a parallel
 * list of rows; gDomain() and fvDomains() search the letters for anchor patterns at set distances
 * from each other, then translate the matched positions back to rows through that list. Letters
 * and list must therefore have the same length, and both finders return nothing when they differ.
 * Positions count from 0 and ranges include both ends.
 */
#include "QUIBData/Model/FamilyMotifs.hpp"

#include <algorithm>
#include <bitset>
#include <regex>
#include <tuple>

#include "QUIBData/Model/ComputedFamilies.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"

namespace quib {

namespace {

using ClosedRange = FamilyMotifs::ClosedRange;
using Region = FamilyMotifs::Region;

// A pattern whose every element matches exactly one letter (literals,
// bracketed classes, "." and counted repetitions of one of them): the
// letters each position of a match accepts. Every pattern of the finders is
// of this kind, so a match is a fixed-width window and the leftmost match is
// the first window that fits.
class FixedPattern {
public:
    // None for anything outside that syntax.
    static std::optional<FixedPattern> compile(std::string_view pattern) {
        // Each element of the pattern appends one set of accepted letters. "[AG].{4}GK[ST]" gives
        // one set for the bracket, four for the repeated dot and one each for G, K and the last
        // bracket, so its matches are 8 letters wide.
        FixedPattern out;
        std::size_t i = 0;
        while (i < pattern.size()) {
            const char c = pattern[i];
            if (c == '[') {
                std::bitset<256> set;
                std::size_t j = i + 1;
                const bool negated = j < pattern.size() && pattern[j] == '^';
                if (negated) ++j;
                while (j < pattern.size() && pattern[j] != ']') {
                    const auto from = std::uint8_t(pattern[j]);
                    // A dash makes a range only with a letter on both sides; in "[A-]" it is a
                    // plain member of the class. A range that runs backwards is refused.
                    if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
                        const auto to = std::uint8_t(pattern[j + 2]);
                        if (to < from) return std::nullopt;
                        for (unsigned k = from; k <= to; ++k) set.set(k);
                        j += 3;
                    } else {
                        // Escapes and nested brackets are refused rather than read as plain
                        // letters, which leaves such a pattern to the std::regex path in
                        // matches().
                        if (from == '\\' || from == '[') return std::nullopt;
                        set.set(from);
                        ++j;
                    }
                }
                // The class was never closed.
                if (j >= pattern.size()) return std::nullopt;
                // Flipped only once the class is complete, so that "[^P]" accepts each of the 256
                // values but P.
                if (negated) set.flip();
                out.accepts_.push_back(set);
                i = j + 1;
            } else if (c == '.') {
                // Line ends are left out, as the dot of std::regex leaves them out too, so both
                // paths of matches() treat it alike.
                std::bitset<256> set;
                set.set();
                set.reset('\n');
                set.reset('\r');
                out.accepts_.push_back(set);
                ++i;
            } else if (c == '{') {
                // Reading stops as soon as the count passes 1000, so a long run of digits cannot
                // overflow it; the test below then refuses the pattern.
                std::size_t j = i + 1, count = 0;
                while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && count <= 1000)
                    count = count * 10 + std::size_t(pattern[j++] - '0');
                if (out.accepts_.empty() || j == i + 1 || j >= pattern.size() || pattern[j] != '}' || count > 1000)
                    return std::nullopt;
                // The element before the brace is already in the list once, so it is taken out and
                // put back count times. A count of 0 removes it altogether.
                const std::bitset<256> repeated = out.accepts_.back();
                out.accepts_.pop_back();
                out.accepts_.insert(out.accepts_.end(), count, repeated);
                i = j + 1;
            } else if (std::string_view("()*+?|^$\\]}").find(c) != std::string_view::npos) {
                return std::nullopt;
            } else {
                std::bitset<256> set;
                set.set(std::uint8_t(c));
                out.accepts_.push_back(set);
                ++i;
            }
        }
        return out;
    }

    // The leftmost match starting at or after `from`; never an empty one.
    std::optional<ClosedRange> first(std::string_view letters, std::int64_t from) const {
        const auto width = std::int64_t(accepts_.size()), n = std::int64_t(letters.size());
        // An empty match would end one before its start, and matches(), which resumes at the end
        // plus one, would never move on.
        if (width == 0) return std::nullopt;
        for (std::int64_t start = std::max<std::int64_t>(from, 0); start + width <= n; ++start) {
            std::int64_t k = 0;
            while (k < width && accepts_[std::size_t(k)].test(std::uint8_t(letters[std::size_t(start + k)]))) ++k;
            // All positions fitted. The upper end is the last matched letter itself: a width of 4
            // from 10 gives 10 to 13.
            if (k == width) return ClosedRange{start, start + width - 1};
        }
        return std::nullopt;
    }

private:
    // One set per position of a match, so the number of sets is the match width.
    std::vector<std::bitset<256>> accepts_;
};

// The first match from `from`, accepted only when it ends before `limit`.
std::optional<ClosedRange> firstBefore(const FixedPattern& p, std::string_view letters, std::int64_t from,
                                       std::int64_t limit) {
    const auto n = std::int64_t(letters.size());
    from = std::max<std::int64_t>(from, 0);
    if (from >= n) return std::nullopt;
    const auto found = p.first(letters, from);
    // Testing only the leftmost match is enough: all matches of a pattern have the same width, so
    // a later one would end even further on. The limit itself is excluded, so a match may end at
    // limit - 1 at most.
    if (!found || found->upper >= std::min(n, limit)) return std::nullopt;
    return found;
}

// Turns positions in the letters into residue rows. Positions past either end are clamped to the
// nearest entry, which needs an index with at least one entry.
ClosedRange residuesOf(std::span<const std::int64_t> index, ClosedRange positions) {
    const auto n = std::int64_t(index.size());
    const auto at = [&](std::int64_t p) { return index[std::size_t(std::clamp<std::int64_t>(p, 0, n - 1))]; };
    return {at(positions.lower), at(positions.upper)};
}

constexpr std::string_view sentence1 =
    "helix 12 and the AF-2 surface are not bracketed by any conserved residue: H12's extent is a "
    "secondary-structure boundary, and AF-2 is the set of receptor residues lining the coactivator "
    "groove rather than a stretch of sequence. QUIB names the NR box, which an LxxLL anchor does "
    "bracket exactly, and refuses these two rather than drawing a boundary it has not measured.";
constexpr std::string_view sentence2 =
    "the pore helix runs up to the selectivity filter, but where it starts is a secondary-structure "
    "boundary rather than a sequence anchor, and QUIB assigns motifs at load without running DSSP. "
    "`select the selectivity filter` is exact; a ten-residue window counted back from it would be a "
    "guess.";
constexpr std::string_view sentence3 =
    "S1 to S6 and the voltage sensor are features of the channel fold, not of its sequence: there is "
    "no conserved residue that marks where one transmembrane helix ends and the next begins. QUIB "
    "names the selectivity filter, which four copies of one signature do mark, and refuses the rest "
    "rather than drawing a boundary it cannot find.";
constexpr std::string_view sentence4 =
    "CDR2 has no conserved residue at its far end \u2014 IMGT's framework 3 begins at position 66 "
    "with nothing to find \u2014 so its length cannot be read off the sequence. QUIB will not guess "
    "it: measured on two antibodies, a window calibrated on one was wrong on the other by two "
    "residues on the heavy chain and by seven on the light. CDR1 and CDR3 are bracketed by anchors "
    "and are exact.";
constexpr std::string_view sentence5 =
    "QUIB can measure the cross-brace zinc module here and cannot measure WHICH fold it is. A RING "
    "and a PHD finger give the same answer to everything this reads \u2014 two zincs, eight cysteine "
    "and histidine ligands, interleaved across the two sites \u2014 and differ in the spacing "
    "register, which needs a domain boundary QUIB does not have without InterPro or Pfam. Ask for the "
    "cross-brace zinc module, which is measured: the ions are in the coordinates.";

} // namespace

FamilyMotifs::Observed FamilyMotifs::Observed::of(const Structure& structure, const Chain& chain) {
    Observed out;
    // The chain's upper row is exclusive, and both ends are cut to the rows the structure really
    // has.
    const std::int64_t last = std::min(chain.residues.upper, structure.residueCount());
    for (std::int64_t r = std::max<std::int64_t>(chain.residues.lower, 0); r < last; ++r)
        if (const auto letter = Aligner::oneLetter(structure.residues[std::size_t(r)].compID)) {
            // Both lists grow together, so letters[k] comes from row index[k]. Residues without a
            // letter are passed over: if row 11 of rows 10 to 12 has none, the index is 10, 12 and
            // position 1 means row 12. A region between two positions can therefore span rows that
            // have no letter.
            out.letters.push_back(*letter);
            out.index.push_back(r);
        }
    return out;
}

FamilyMotifs::ClosedRange FamilyMotifs::Observed::residues(ClosedRange positions) const {
    return residuesOf(index, positions);
}

std::vector<FamilyMotifs::ClosedRange> FamilyMotifs::matches(std::string_view pattern, std::string_view letters) {
    std::vector<ClosedRange> out;
    if (letters.empty()) return out;
    if (const auto p = FixedPattern::compile(pattern)) {
        // The search resumes after the last letter of the previous match, so matches never
        // overlap: "A.A" in "ABABA" gives 0 to 2 and not 2 to 4.
        for (auto m = p->first(letters, 0); m; m = p->first(letters, m->upper + 1)) out.push_back(*m);
        return out;
    }
    // Anything richer than fixed-width windows; never reached by the finders' own patterns.
    try {
        const std::regex re{std::string(pattern)};
        for (auto it = std::cregex_iterator(letters.data(), letters.data() + letters.size(), re);
             it != std::cregex_iterator(); ++it)
            if (it->length() > 0)
                out.push_back({std::int64_t(it->position()), std::int64_t(it->position() + it->length() - 1)});
    } catch (const std::regex_error&) {
        // A malformed pattern, or one that fails while matching, gives no matches at all, not the
        // ones collected so far.
        out.clear();
    }
    return out;
}

std::vector<FamilyMotifs::Region> FamilyMotifs::gDomain(std::string_view letters, std::span<const std::int64_t> index) {
    // The results are dereferenced unchecked, so these patterns must stay within the syntax that
    // FixedPattern::compile() accepts.
    static const FixedPattern g1 = *FixedPattern::compile("[AG].{4}GK[ST]");
    static const FixedPattern switch2 = *FixedPattern::compile("D..G");
    static const FixedPattern g4 = *FixedPattern::compile("NK.D");
    static const FixedPattern g5 = *FixedPattern::compile("[ST]AK");
    if (index.size() != letters.size()) return {};
    // Each box is sought at a set distance after the end of the one before. With G1 at 10 to 17,
    // switch II is sought from 47 and must end before 97; if it is at 50 to 53, G4 is sought from
    // 93 and must end before 143. Only the leftmost G1 match is tried, and without switch II or G4
    // nothing is reported.
    const auto box1 = g1.first(letters, 0);
    if (!box1) return {};
    const auto box2 = firstBefore(switch2, letters, box1->upper + 30, box1->upper + 80);
    if (!box2) return {};
    const auto box4 = firstBefore(g4, letters, box2->upper + 40, box2->upper + 90);
    if (!box4) return {};
    const std::string family(ComputedFamilies::gDomain);
    std::vector<Region> out{{"G1 box", residuesOf(index, *box1), family},
                            {"switch II", residuesOf(index, *box2), family},
                            {"G4 box", residuesOf(index, *box4), family}};
    // G5 is optional: the three regions already found stand without it.
    if (const auto box5 = firstBefore(g5, letters, box4->upper + 15, box4->upper + 45))
        out.push_back({"G5 box", residuesOf(index, *box5), family});
    return out;
}

std::vector<FamilyMotifs::Region> FamilyMotifs::fvDomains(std::string_view letters,
                                                          std::span<const std::int64_t> index) {
    if (index.size() != letters.size()) return {};
    const auto n = std::int64_t(letters.size());
    const auto at = [&](std::int64_t p) { return letters[std::size_t(p)]; };
    const std::string family(ComputedFamilies::fv);
    std::vector<Region> out;
    // Each framework 4 (W or F at IMGT 118) anchors one variable domain.
    for (const ClosedRange fr4 : matches("[WF]G.G", letters)) {
        const std::int64_t f = fr4.lower;
        // The second cysteine, IMGT 104: the last C from 25 to 4 letters before it.
        const std::int64_t from = std::max<std::int64_t>(0, f - 25);
        // The window is empty when the anchor lies within the first four letters.
        if (from >= f - 3) continue;
        std::int64_t k = -1;
        // Searching backwards finds the cysteine nearest the anchor. Stopping at f - 4 leaves at
        // least three letters for CDR3.
        for (std::int64_t p = f - 4; p >= from; --p)
            if (at(p) == 'C') {
                k = p;
                break;
            }
        // Covers both no cysteine found, where k is still -1, and one too near the start to have a
        // first cysteine at least 61 letters before it.
        if (k < 60) continue;
        // The first cysteine (IMGT 23) and the tryptophan 9 to 22 letters after
        // it (IMGT 41): the last cysteine of the window that has one wins.
        std::int64_t cys1 = -1, trp = -1;
        // Looks 61 to 95 letters before the second cysteine: for k = 96 that is positions 1 to 35.
        for (std::int64_t i = std::max<std::int64_t>(0, k - 95); i <= k - 61; ++i) {
            if (at(i) != 'C') continue;
            for (std::int64_t w = i + 9; w <= std::min(i + 22, n - 1); ++w)
                if (at(w) == 'W') {
                    cys1 = i;
                    trp = w;
                    break;
                }
        }
        if (cys1 < 0) continue;
        const std::string chain = at(f) == 'W' ? "H" : "L";
        // The loops lie between the anchors, CDR1 with a margin of three letters after its
        // cysteine and two before the tryptophan. With cysteines at 22 and 96, the tryptophan at
        // 36 and the anchor at 110, CDR1 is 26 to 33 and CDR3 is 97 to 109.
        const ClosedRange cdr1{cys1 + 4, trp - 3}, cdr3{k + 1, f - 1};
        if (cdr1.upper < cdr1.lower || cdr3.upper < cdr3.lower) continue;
        out.push_back({"CDR-" + chain + "1", residuesOf(index, cdr1), family});
        out.push_back({"CDR-" + chain + "3", residuesOf(index, cdr3), family});
    }
    return out;
}

const std::map<std::string, std::vector<FamilyMotifs::Unplaceable>>& FamilyMotifs::unplaceable() {
    // Keyed by the motif-name normal form (lower case, trailing " helix" and
    // separators dropped) that the selection engine looks names up in.
    static const std::map<std::string, std::vector<Unplaceable>> table = [] {
        const std::vector<std::tuple<std::vector<std::string_view>, std::string_view, std::string_view>> groups = {
            {{"h12", "af2"}, ComputedFamilies::nuclearReceptor, sentence1},
            {{"pore"}, ComputedFamilies::pore, sentence2},
            {{"voltagesensor", "s1", "s2", "s3", "s4", "s5", "s6"}, ComputedFamilies::pore, sentence3},
            {{"cdrh2", "cdrl2"}, ComputedFamilies::fv, sentence4},
            {{"ring", "ringdomain", "ringfinger", "phd", "phdfinger", "ubox", "trebleclef"},
             ComputedFamilies::zincBrace,
             sentence5},
        };
        std::map<std::string, std::vector<Unplaceable>> out;
        // Each key gets its own copy of the family and reason, so "ring" and "phd" both lead to
        // the zinc sentence. Appending keeps every reason if a key is ever listed in more than one
        // group.
        for (const auto& [keys, family, because] : groups)
            for (std::string_view key : keys)
                out[std::string(key)].push_back({std::string(family), std::string(because)});
        return out;
    }();
    return table;
}

} // namespace quib
