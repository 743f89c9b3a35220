#include "QUIBStyle/Colour/ColourScheme.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/RMSF.hpp"
#include "QUIBData/Analysis/SurfaceCoverage.hpp"
#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBGrammar/Vocabulary.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/PaletteSlots.hpp"

namespace quib {

namespace {

using Slots = std::vector<std::uint8_t>;
using Range = ColourScheme::Range;

float distance(const Colour& a, const Colour& b) {
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

std::uint8_t baseSlot(int hueNumber) { return PaletteSlots::hue(hueNumber % 12, Palette::Step::base); }

Colour baseColour(std::string_view hue) { return Palette::colour(hue, Palette::Step::base).value_or(Palette::white()); }

// The colour the figure draws a slot in; slot 0 and slots past the named
// colours read as the default grey.
Colour slotColour(std::uint8_t slot) {
    const auto& all = Palette::all();
    if (slot == 0 || slot > all.size()) return OKLab::resolve(0.8f, 0, 0);
    return all[slot - 1].second;
}

std::string normalised(std::string_view word) {
    std::string key = text::lowercased(text::trimmedSpacesAndTabs(word));
    if (key == "bfactor") key = "b-factor";
    return key;
}

// The residue row of an atom, or none when its index is out of range.
std::optional<std::int64_t> residueOf(const Structure& s, std::int64_t atom) {
    const std::int64_t r = s.atoms.residueIndex[atom];
    if (r < 0 || r >= s.residueCount()) return std::nullopt;
    return r;
}

// The author chain name of a residue, "?" when its chain is out of range.
std::string chainLabel(const Structure& s, std::int64_t r) {
    const std::int64_t c = s.residues[r].chainIndex;
    return c >= 0 && c < std::int64_t(s.chains.size()) ? s.chains[c].authAsymID : "?";
}

// A per-residue rule applied to every atom; atoms without a residue keep 0.
// The rule runs once per residue, when its first atom is met, so rules that
// number what they meet (chains) still count in atom order.
template <class Rule>
Slots perResidue(const Structure& s, Rule rule) {
    Slots out(std::size_t(s.atomCount()), 0);
    std::vector<std::int16_t> known(std::size_t(s.residueCount()), -1);
    for (std::int64_t a = 0; a < s.atomCount(); ++a) {
        const auto r = residueOf(s, a);
        if (!r) continue;
        if (known[*r] < 0) known[*r] = rule(*r);
        out[a] = std::uint8_t(known[*r]);
    }
    return out;
}

const Column<float>* columnFor(const std::string& key, const Structure& s) {
    if (key == "b-factor" || key == "plddt") return &s.atoms.bFactor;
    if (key == "occupancy") return &s.atoms.occupancy;
    return nullptr;
}

std::optional<Slots> ramp(const std::vector<float>& values, std::int64_t count, bool diverging,
                          std::optional<Range> range) {
    if (count <= 0 || std::int64_t(values.size()) < count) return std::nullopt;
    float lo, hi;
    if (range) {
        lo = range->min;
        hi = range->max;
    } else {
        lo = std::numeric_limits<float>::infinity();
        hi = -lo;
        for (std::int64_t k = 0; k < count; ++k) {
            if (std::isnan(values[k])) continue;
            lo = std::min(lo, values[k]);
            hi = std::max(hi, values[k]);
        }
    }
    if (!(lo < hi)) return std::nullopt;
    const float m = std::max(std::abs(lo), std::abs(hi));
    if (diverging && !(m > 0)) return std::nullopt;
    Slots out(static_cast<std::size_t>(count), 0);
    for (std::int64_t k = 0; k < count; ++k) {
        const float v = values[k];
        const float t = diverging ? (v / m + 1) / 2 : (v - lo) / (hi - lo);
        out[k] = ColourScheme::sequentialIndex(t);
    }
    return out;
}

std::vector<float> columnValues(const Column<float>& column) { return {column.begin(), column.end()}; }

std::optional<Slots> banded(const std::vector<float>& values, std::int64_t count, const Ramp& r) {
    if (count <= 0 || std::int64_t(values.size()) < count || r.bands.empty()) return std::nullopt;
    const float lo = r.domain ? r.domain->min : 0, hi = r.domain ? r.domain->max : 1;
    std::vector<std::uint8_t> bandSlot;
    for (const RampBand& band : r.bands) {
        const float mid = (std::max(lo, band.lower) + std::min(hi, band.upper)) / 2;
        const float t = hi - lo > 0 ? (mid - lo) / (hi - lo) : 0;
        bandSlot.push_back(PaletteSlots::scaleSlot(t).value_or(0));
    }
    Slots out(static_cast<std::size_t>(count), 0);
    for (std::int64_t k = 0; k < count; ++k) {
        std::size_t b = r.bands.size() - 1;
        for (std::size_t j = 0; j < r.bands.size(); ++j)
            if (r.bands[j].lower <= values[k] && values[k] < r.bands[j].upper) {
                b = j;
                break;
            }
        out[k] = bandSlot[b];
    }
    return out;
}

std::vector<float> residueCharges(const Structure& s) {
    std::vector<float> out(std::size_t(s.atomCount()), 0);
    for (std::int64_t a = 0; a < s.atomCount(); ++a)
        if (const auto r = residueOf(s, a)) out[a] = ColourScheme::residueCharge(s.residues[*r].compID);
    return out;
}

std::optional<std::vector<float>> rmsfValues(const Structure& s) {
    const auto result = RMSF::perResidue(s);
    if (!result) return std::nullopt;
    std::vector<float> out(std::size_t(s.atomCount()), 0);
    for (std::int64_t a = 0; a < s.atomCount(); ++a) {
        const auto r = residueOf(s, a);
        if (r && std::size_t(*r) < result->perResidue.size()) out[a] = result->perResidue[*r].value_or(0);
    }
    return out;
}

Slots byChain(const Structure& s) {
    std::map<std::string, std::uint8_t, std::less<>> ordinals;
    std::uint8_t next = 0;
    return perResidue(s, [&](std::int64_t r) {
        auto [it, inserted] = ordinals.try_emplace(chainLabel(s, r), next);
        if (inserted) ++next;
        return ColourScheme::chainHue(it->second);
    });
}

std::uint8_t elementSlot(int z) {
    const auto& table = ColourScheme::cpk();
    const auto it = table.find(z);
    if (it == table.end()) return baseSlot(10);
    return it->second == 0 ? 0 : baseSlot(it->second - 1);
}

Slots byElement(const Structure& s) {
    Slots out(std::size_t(s.atomCount()));
    for (std::int64_t a = 0; a < s.atomCount(); ++a) out[a] = elementSlot(s.atoms.elementZ[a]);
    return out;
}

Slots byRainbow(const Structure& s) {
    // The ramp runs over a chain's polymer residues, so waters and ligands
    // filed under the same chain (as PDB files do) do not shorten it; they
    // take the position the polymer has reached. A chain with fewer than two
    // polymer residues runs over all its residues.
    std::map<std::int64_t, std::int64_t> counts, polymers;
    std::vector<std::int64_t> position(std::size_t(s.residueCount())), polymerPosition(position.size());
    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const std::int64_t chain = s.residues[r].chainIndex;
        position[r] = counts[chain]++;
        polymerPosition[r] = polymers[chain];
        if (SurfaceCoverage::isPolymerResidue(s.residues[r], s)) ++polymers[chain];
    }
    return perResidue(s, [&](std::int64_t r) -> std::uint8_t {
        const std::int64_t chain = s.residues[r].chainIndex;
        const bool polymer = polymers[chain] >= 2;
        const std::int64_t n = polymer ? polymers[chain] : counts[chain];
        if (n < 2) return 0;
        const float t = float(polymer ? polymerPosition[r] : position[r]) / float(n - 1);
        return PaletteSlots::rainbowSlot(std::clamp(t, 0.0f, 1.0f)).value_or(0);
    });
}

Slots byHydrophobicity(const Structure& s) {
    const std::uint8_t greasy = ColourScheme::nearestPaletteIndex(baseColour("orange"));
    const std::uint8_t polar = ColourScheme::nearestPaletteIndex(baseColour("blue"));
    const std::uint8_t neutral = ColourScheme::nearestPaletteIndex(OKLab::resolve(0.8f, 0, 0));
    const auto& table = ColourScheme::kyteDoolittle();
    return perResidue(s, [&](std::int64_t r) -> std::uint8_t {
        const auto it = table.find(s.residues[r].compID);
        if (it == table.end()) return 0;
        return it->second > 1.5f ? greasy : it->second < -1.5f ? polar : neutral;
    });
}

std::optional<Slots> byChemistry(const Structure& s) {
    bool any = false;
    std::map<ResidueColouring::Chemistry, std::uint8_t> slots;
    Slots out = perResidue(s, [&](std::int64_t r) {
        const auto chemistry = ResidueColouring::chemistry(s.residues[r].compID);
        any = any || chemistry != ResidueColouring::Chemistry::other;
        auto it = slots.find(chemistry);
        if (it == slots.end())
            it = slots.emplace(chemistry, ColourScheme::nearestPaletteIndex(ResidueColouring::colour(chemistry))).first;
        return it->second;
    });
    if (!any) return std::nullopt;
    return out;
}

std::optional<Slots> byMotif(const Structure& s) {
    if (!s.motifs) return std::nullopt;
    const auto order = ColourScheme::motifOrder(s);
    std::map<std::string, std::uint8_t, std::less<>> slot;
    for (std::size_t i = 0; i < order.size(); ++i) slot[order[i]] = ColourScheme::motifSlot(int(i));
    return perResidue(s, [&](std::int64_t r) -> std::uint8_t {
        const auto it = s.motifs->find(r);
        return it == s.motifs->end() ? 0 : slot[it->second];
    });
}

std::optional<Slots> byDomain(const Structure& s) {
    if (!s.domains) return std::nullopt;
    const auto slots = ColourScheme::domainSlots(s);
    return perResidue(s, [&](std::int64_t r) -> std::uint8_t {
        const auto d = s.domains->find(r);
        if (d == s.domains->end()) return 0;
        const auto own = slots.find(d->second);
        if (own == slots.end()) return 0;
        std::string sub;
        if (s.subdomains)
            if (const auto it = s.subdomains->find(r); it != s.subdomains->end()) sub = it->second;
        if (const auto it = own->second.find(sub); it != own->second.end()) return it->second;
        if (const auto it = own->second.find(""); it != own->second.end()) return it->second;
        return 0;
    });
}

Slots bySecondaryStructure(const Structure& s) {
    const SecondaryStructure assigned = DSSP::assign(s);
    const std::uint8_t helix = ColourScheme::nearestPaletteIndex(baseColour(ColourScheme::helixHue));
    const std::uint8_t strand = ColourScheme::nearestPaletteIndex(baseColour(ColourScheme::strandHue));
    const std::uint8_t loop = ColourScheme::nearestPaletteIndex(baseColour(ColourScheme::loopHue));
    return perResidue(s, [&](std::int64_t r) {
        switch (SecondaryStructureKind::Value(assigned.kind(r))) {
        case SecondaryStructureKind::alphaHelix:
        case SecondaryStructureKind::helix310:
        case SecondaryStructureKind::piHelix: return helix;
        case SecondaryStructureKind::betaStrand:
        case SecondaryStructureKind::isolatedBridge: return strand;
        default: return loop;
        }
    });
}

std::vector<std::string> orderOf(const std::optional<std::map<std::int64_t, std::string>>& annotation) {
    std::vector<std::string> out;
    if (!annotation) return out;
    std::set<std::string, std::less<>> seen;
    for (const auto& [residue, name] : *annotation)
        if (seen.insert(name).second) out.push_back(name);
    return out;
}

std::map<std::string, Colour> coloursInOrder(const std::vector<std::string>& order) {
    std::map<std::string, Colour> out;
    for (std::size_t i = 0; i < order.size(); ++i) out.emplace(order[i], Palette::all()[24 + i % 12].second);
    return out;
}

} // namespace

const std::vector<std::string>& ColourScheme::supported() {
    static const std::vector<std::string> words{"chain",   "element",        "b-factor",
                                                "occupancy", "rmsf",         "charge",
                                                "plddt",   "hydrophobicity", "secondary structure",
                                                "rainbow", "chemistry",      "motif",
                                                "domain"};
    return words;
}

const std::map<int, int>& ColourScheme::cpk() {
    // Hue numbers: orange 1, yellow 2, lime 3, green 4, blue 7, violet 9, red 0.
    static const std::map<int, int> table{{1, 0},  {6, 0},  {7, 8},  {8, 1},  {9, 4},
                                          {15, 2}, {16, 3}, {17, 5}, {35, 2}, {53, 10}};
    return table;
}

const std::map<std::string, float, std::less<>>& ColourScheme::kyteDoolittle() {
    static const std::map<std::string, float, std::less<>> table{
        {"ILE", 4.5f},  {"VAL", 4.2f},  {"LEU", 3.8f},  {"PHE", 2.8f},  {"CYS", 2.5f},
        {"MET", 1.9f},  {"ALA", 1.8f},  {"GLY", -0.4f}, {"THR", -0.7f}, {"SER", -0.8f},
        {"TRP", -0.9f}, {"TYR", -1.3f}, {"PRO", -1.6f}, {"HIS", -3.2f}, {"GLU", -3.5f},
        {"GLN", -3.5f}, {"ASP", -3.5f}, {"ASN", -3.5f}, {"LYS", -3.9f}, {"ARG", -4.5f}};
    return table;
}

float ColourScheme::residueCharge(std::string_view residueName) {
    if (residueName == "ASP" || residueName == "GLU") return -1;
    if (residueName == "LYS" || residueName == "ARG") return 1;
    if (residueName == "HIS") return 0.5f;
    return 0;
}

std::optional<Ramp> ColourScheme::scaleRamp(std::string_view word, const Structure& structure,
                                            std::optional<Range> range) {
    const std::string key = normalised(word);
    if (key == "charge") return Ramps::charge(1);
    if (key != "b-factor" && key != "occupancy" && key != "rmsf" && key != "plddt") return std::nullopt;
    auto ramp = Ramps::defaultFor(key);
    if (!ramp) return std::nullopt;
    if (const auto domain = effectiveRange(key, structure, range)) return ramp->withDomain(domain->min, domain->max);
    return ramp;
}

std::optional<std::vector<std::uint8_t>> ColourScheme::indices(std::string_view word, const Structure& s,
                                                               std::optional<Range> range) {
    const std::string key = normalised(word);
    const std::int64_t n = s.atomCount();
    if (n == 0 && canDraw(key)) return Slots{};
    if (key == "chain") return byChain(s);
    if (key == "element") return byElement(s);
    if (key == "b-factor" || key == "occupancy") {
        return ramp(columnValues(*columnFor(key, s)), n, false, range);
    }
    if (key == "rmsf") {
        const auto values = rmsfValues(s);
        if (!values) return std::nullopt;
        // The slots follow the scale ramp's domain, the one the legend states.
        return ramp(*values, n, false, scaleRamp(key, s, range)->domain);
    }
    if (key == "charge") {
        const auto charges = residueCharges(s);
        if (std::all_of(charges.begin(), charges.end(), [](float v) { return v == 0; })) return std::nullopt;
        return ramp(charges, n, true, scaleRamp(key, s)->domain);
    }
    if (key == "plddt") {
        return banded(columnValues(s.atoms.bFactor), n, *scaleRamp(key, s, range));
    }
    if (key == "rainbow") return byRainbow(s);
    if (key == "hydrophobicity") return byHydrophobicity(s);
    if (key == "chemistry") return byChemistry(s);
    if (key == "motif") return byMotif(s);
    if (key == "domain") return byDomain(s);
    if (key == "secondary structure") return bySecondaryStructure(s);
    return std::nullopt;
}

std::optional<Range> ColourScheme::effectiveRange(std::string_view word, const Structure& s,
                                                  std::optional<Range> range) {
    if (range) return range;
    const Column<float>* column = columnFor(normalised(word), s);
    if (!column || s.atomCount() == 0 || std::int64_t(column->size()) < s.atomCount()) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(column->begin(), column->begin() + s.atomCount());
    if (!(*hi > *lo)) return std::nullopt;
    return Range{*lo, *hi};
}

std::optional<float> ColourScheme::constantColumn(std::string_view word, const Structure& s) {
    const Column<float>* column = columnFor(normalised(word), s);
    if (!column || s.atomCount() == 0 || std::int64_t(column->size()) < s.atomCount()) return std::nullopt;
    const float first = (*column)[0];
    for (std::int64_t a = 1; a < s.atomCount(); ++a)
        if ((*column)[a] != first) return std::nullopt;
    return first;
}

bool ColourScheme::canDraw(std::string_view word) {
    const auto& words = supported();
    return std::find(words.begin(), words.end(), normalised(word)) != words.end();
}

std::vector<std::string> ColourScheme::motifOrder(const Structure& s) { return orderOf(s.motifs); }

std::vector<std::string> ColourScheme::domainOrder(const Structure& s) { return orderOf(s.domains); }

std::map<std::string, std::map<std::string, std::uint8_t>> ColourScheme::domainSlots(const Structure& s) {
    const auto order = domainOrder(s);
    const std::vector<std::string> subOrder = s.subdomainOrder.value_or(std::vector<std::string>{});
    const int span = subOrder.size() > 1 ? int(subOrder.size()) : 1;
    std::map<std::string, std::map<std::string, std::uint8_t>> out;
    for (std::size_t b = 0; b < order.size(); ++b) {
        auto& slots = out[order[b]];
        const int first = int(b) * span;
        slots[""] = baseSlot(first % 12);
        for (std::size_t j = 0; j < subOrder.size(); ++j) slots[subOrder[j]] = baseSlot((first + int(j)) % 12);
    }
    return out;
}

std::uint8_t ColourScheme::motifSlot(int motif) { return baseSlot(motif % 12); }

std::uint8_t ColourScheme::chainHue(std::uint8_t ordinal) { return baseSlot((5 * int(ordinal)) % 12); }

std::map<std::string, Colour> ColourScheme::motifColours(const Structure& s) { return coloursInOrder(motifOrder(s)); }

std::map<std::string, Colour> ColourScheme::domainColours(const Structure& s) {
    return coloursInOrder(domainOrder(s));
}

std::map<std::string, Colour> ColourScheme::subdomainColours(const Structure& s) {
    std::map<std::string, Colour> out;
    if (!s.subdomains || !s.subdomainOrder || !s.domains) return out;
    const auto slots = domainSlots(s);
    for (const std::string& name : *s.subdomainOrder) {
        const auto first = std::find_if(s.subdomains->begin(), s.subdomains->end(),
                                        [&](const auto& entry) { return entry.second == name; });
        if (first == s.subdomains->end()) continue;
        const auto domain = s.domains->find(first->first);
        if (domain == s.domains->end()) continue;
        const auto own = slots.find(domain->second);
        if (own == slots.end()) continue;
        const auto slot = own->second.find(name);
        if (slot == own->second.end() || slot->second == 0) continue;
        out.emplace(name, Palette::all()[slot->second - 1].second);
    }
    return out;
}

std::optional<Colour> ColourScheme::elementColour(int atomicNumber) {
    if (atomicNumber < 0 || atomicNumber > 255 || !cpk().contains(atomicNumber)) return std::nullopt;
    const std::uint8_t slot = elementSlot(atomicNumber);
    if (slot == 0) return std::nullopt;
    return Palette::all()[slot - 1].second;
}

std::uint8_t ColourScheme::nearestPaletteIndex(const Colour& colour) {
    int best = 1;
    float bestDistance = std::numeric_limits<float>::infinity();
    const auto& all = Palette::all();
    for (std::size_t k = 0; k < all.size(); ++k) {
        const float d = distance(colour, all[k].second);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(k) + 1;
        }
    }
    for (std::size_t k = 0; k < PaletteSlots::greys.size(); ++k) {
        const float d = distance(colour, Palette::grey(PaletteSlots::greys[k]));
        if (d < bestDistance) {
            bestDistance = d;
            best = PaletteSlots::greyBase + int(k);
        }
    }
    return std::uint8_t(std::min(best, 255));
}

std::uint8_t ColourScheme::sequentialIndex(float value) {
    const float t = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return PaletteSlots::scaleSlot(t).value_or(0);
}

// MARK: Legends

Legend ColourScheme::chemistryLegend() {
    using C = ResidueColouring::Chemistry;
    Legend legend{.title = "chemistry", .entries = {}, .note = std::nullopt, .isSelfEvident = false};
    const std::pair<std::string, C> rows[] = {{"positive", C::positive},       {"negative", C::negative},
                                              {"aromatic", C::aromatic},       {"hydrophobic", C::hydrophobic},
                                              {"polar", C::polar},             {"other", C::other}};
    for (const auto& [label, chemistry] : rows) legend.entries.push_back({label, ResidueColouring::colour(chemistry)});
    return legend;
}

Legend ColourScheme::secondaryStructureLegend() {
    return Legend{.title = "secondary structure",
                  .entries = {{"helix", baseColour(helixHue)},
                              {"strand", baseColour(strandHue)},
                              {"loop", baseColour(loopHue)}},
                  .note = std::nullopt,
                  .isSelfEvident = false};
}

Legend ColourScheme::hydrophobicityLegend() {
    return Legend{.title = "hydrophobicity (Kyte\u2013Doolittle)",
                  .entries = {{"greasy, > +1.5", baseColour("orange")},
                              {"neutral", OKLab::resolve(0.8f, 0, 0)},
                              {"polar, < \u22121.5", baseColour("blue")}},
                  .note = std::nullopt,
                  .isSelfEvident = false};
}

Legend ColourScheme::rainbowLegend() {
    const Ramp& rainbow = Ramps::rainbow();
    if (rainbow.stops.empty()) return Legend{.title = "rainbow", .entries = {}, .note = std::nullopt, .isSelfEvident = false};
    return Legend{.title = "position in chain",
                  .entries = {{"N-terminus", rainbow.stops.front().colour}, {"C-terminus", rainbow.stops.back().colour}},
                  .note = "restarts at each chain",
                  .isSelfEvident = true};
}

Legend ColourScheme::chainLegend(const Structure& s) {
    return chainLegend(s, std::vector<bool>(std::size_t(s.atomCount()), true));
}

Legend ColourScheme::chainLegend(const Structure& s, const std::vector<bool>& painted) {
    Legend legend{.title = "chain", .entries = {}, .note = std::nullopt, .isSelfEvident = false};
    // Hues follow every chain in file order, so a chain keeps its colour when others are left out.
    std::map<std::string, std::uint8_t, std::less<>> hue;
    std::set<std::string, std::less<>> listed;
    std::set<std::uint8_t> distinct;
    std::uint8_t next = 0;
    for (std::int64_t a = 0; a < s.atomCount(); ++a) {
        const auto r = residueOf(s, a);
        if (!r) continue;
        const std::string label = chainLabel(s, *r);
        auto found = hue.find(label);
        if (found == hue.end()) found = hue.emplace(label, chainHue(next++)).first;
        if (std::size_t(a) >= painted.size() || !painted[std::size_t(a)] || !listed.insert(label).second) continue;
        distinct.insert(found->second);
        legend.entries.push_back({label, slotColour(found->second)});
    }
    const std::size_t n = legend.entries.size();
    if (n == 1)
        legend.note = "one chain";
    else if (n > distinct.size())
        legend.note = numbers::integer(std::int64_t(n)) + " chains, " + numbers::integer(std::int64_t(distinct.size())) +
                      " colours \u2014 the palette wraps at 12, so some share a hue";
    return legend;
}

std::optional<Legend> ColourScheme::motifLegend(const Structure& s) {
    const auto order = motifOrder(s);
    if (order.empty()) return std::nullopt;
    Legend legend{.title = s.motifSource ? *s.motifSource + " motifs" : "motifs",
                  .entries = {},
                  .note = "residues outside these keep the default colour",
                  .isSelfEvident = false};
    for (std::size_t i = 0; i < order.size(); ++i) legend.entries.push_back({order[i], Palette::all()[24 + i % 12].second});
    return legend;
}

std::optional<Legend> ColourScheme::domainLegend(const Structure& s) {
    const auto order = domainOrder(s);
    if (order.empty()) return std::nullopt;
    const std::string baseTitle = s.domainSource ? *s.domainSource + " domains" : "domains";
    Legend legend{.title = baseTitle,
                  .entries = {},
                  .note = "residues between domains keep the default colour",
                  .isSelfEvident = false};
    if (s.subdomainOrder && !s.subdomainOrder->empty()) {
        const auto slots = domainSlots(s);
        for (const std::string& domain : order) {
            const auto own = slots.find(domain);
            if (own == slots.end()) continue;
            for (const std::string& name : *s.subdomainOrder) {
                const auto slot = own->second.find(name);
                if (slot == own->second.end()) continue;
                legend.entries.push_back(
                    {order.size() > 1 ? domain + " \u00B7 " + name : name, slotColour(slot->second)});
            }
        }
        if (!legend.entries.empty()) {
            legend.title = order.size() == 1 ? order.front() : baseTitle;
            if (s.subdomainSource) legend.title += ", by " + *s.subdomainSource;
            return legend;
        }
    }
    for (std::size_t i = 0; i < order.size(); ++i) legend.entries.push_back({order[i], Palette::all()[24 + i % 12].second});
    return legend;
}

std::optional<Legend> ColourScheme::withNamedMotifs(std::optional<Legend> legend, const std::vector<Legend::Entry>& named) {
    if (named.empty()) return legend;
    if (!legend)
        return Legend{.title = "coloured by name",
                      .entries = named,
                      .note = "the rest of the figure keeps its colours",
                      .isSelfEvident = false};
    const std::vector<Legend::Entry> own = legend->entries;
    std::vector<std::string> pieces;
    if (legend->note && !legend->note->empty()) pieces.push_back(*legend->note);
    if (named.size() == 1)
        pieces.push_back(named.front().label + " is a motif, not a " + legend->title);
    else
        pieces.push_back("the last " + numbers::integer(std::int64_t(named.size())) + " are motifs, not " + legend->title);
    std::vector<std::pair<const Legend::Entry*, const Legend::Entry*>> clashes;
    for (const Legend::Entry& motif : named) {
        const auto it = std::find_if(own.begin(), own.end(), [&](const Legend::Entry& e) { return e.colour == motif.colour; });
        if (it != own.end()) clashes.push_back({&motif, &*it});
    }
    if (clashes.size() == 1) {
        const auto [motif, entry] = clashes.front();
        pieces.push_back(named.size() == 1 ? "and the same colour as " + entry->label
                                           : motif->label + " and " + entry->label + " are the same colour");
    } else if (clashes.size() > 1) {
        pieces.push_back(numbers::integer(std::int64_t(clashes.size())) + " pairs here are the same colour");
    }
    legend->entries.insert(legend->entries.end(), named.begin(), named.end());
    legend->isSelfEvident = false;
    legend->note = text::join(pieces, " \u2014 ");
    return legend;
}

std::optional<Legend> ColourScheme::legend(std::string_view word, const Structure& s, std::optional<Range> range) {
    const std::string key = normalised(word);
    if (key == "chain") return chainLegend(s);
    if (key == "secondary structure") return secondaryStructureLegend();
    if (key == "motif") return motifLegend(s);
    if (key == "domain") return domainLegend(s);
    if (key == "chemistry") return chemistryLegend();
    if (key == "hydrophobicity") return hydrophobicityLegend();
    if (key == "rainbow") return rainbowLegend();
    if (const auto ramp = scaleRamp(key, s, range)) return ramp->legend(5);
    return std::nullopt;
}

// MARK: Missing inputs

const std::vector<std::string>& MissingInput::known() {
    static const std::vector<std::string> names = ColourProperty::names();
    return names;
}

std::string MissingInput::reason(std::string_view word) {
    const std::string key = text::lowercased(word);
    if (key == "pae")
        return "PAE is pairwise: every value is about a PAIR of residues, so colouring one residue needs a reference "
               "to measure it against, and the grammar has no way to name one yet. The matrix itself is read \u2014 "
               "the margin panel's matrix tab draws it";
    if (key == "domain")
        return "domains come from Pfam through InterPro, keyed by the UniProt accession SIFTS maps this chain to, and "
               "no domain annotation is loaded for this structure. That is not the same as this structure having "
               "none: QUIB has not asked. Open it in the app, where the annotation fetch runs on load";
    if (key == "conservation")
        return "needs a multiple sequence alignment; a single structure cannot say what is conserved across a family";
    if (key == "rmsf")
        return "needs at least two models to fluctuate between, and this file has one. An NMR ensemble or a "
               "multi-model file works \u2014 `fixtures/cif/1d3z.cif` has ten. A trajectory read as models counts; v1 "
               "has no .xtc reader";
    if (key == "electrostatics")
        return "needs a Poisson\u2013Boltzmann solve, which v1 does not do; this is missing COMPUTATION, not a missing "
               "file. `colour by charge` is formal charge per residue and works now";
    if (key == "local resolution")
        return "needs a local-resolution map from cryo-EM processing, a separate volume from the one being displayed";
    if (key == "motif")
        return "needs a motif assignment, which comes from KLIFS for a kinase and GPCRdb for a GPCR. Neither "
               "recognises this entry, or the lookup has not answered yet";
    if (key == "chemistry")
        return "needs a polymer with amino acids in it: the classes are side-chain chemistry, and a nucleic acid or a "
               "lone ligand has none";
    return "is not a colouring QUIB knows. Try: " + text::join(known(), ", ");
}

namespace {

std::optional<std::string> constantReason(std::string_view word, const Structure* structure) {
    if (!structure) return std::nullopt;
    const auto value = ColourScheme::constantColumn(word, *structure);
    if (!value) return std::nullopt;
    return "every atom in this entry has " + std::string(word) + " " + numbers::fixed(*value, 2) +
           ", so there is no range to ramp \u2014 the figure would be one colour";
}

} // namespace

std::string MissingInput::reason(std::string_view word, const Structure* structure) {
    if (auto text = constantReason(word, structure)) return *text;
    return reason(word);
}

MissingInput::Note MissingInput::note(std::string_view word, const Structure* structure) {
    if (auto text = constantReason(word, structure)) return {"NOT DRAWN", *text};
    return {"NOT DRAWN in v1", reason(word)};
}

} // namespace quib
