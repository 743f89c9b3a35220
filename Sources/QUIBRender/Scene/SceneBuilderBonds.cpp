// Stick bonds for the lines, sticks and ball-and-stick subjects, and the
// overlap of atom styles with the polymer style.

#include <algorithm>
#include <set>
#include <unordered_set>

#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Analysis/HydrogenPlacement.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBRender/Scene/SceneBuild.hpp"

namespace quib::scenebuild {

namespace {

// Stick atoms are drawn at the cylinder radius, so the spheres join the bonds;
// ball-and-stick atoms keep their style's share of the van der Waals radius,
// so its balls stand out from its thinner bonds.
constexpr float stickAtomRadius = 0.18f;

void overlaps(Build& b) {
    std::vector<bool> polymer(std::size_t(b.n), false);
    bool any = false;
    const auto ordered = b.scene.inOrder(b.scene.styles);
    for (const auto& [subject, word] : ordered) {
        const auto style = Style::fromRawValue(word);
        if (!style || style->group() != StyleGroup::polymer) continue;
        if (const auto selection = b.resolveSubject(subject))
            forEachAtom(*selection, b.n, [&](std::int64_t i) {
                polymer[std::size_t(i)] = true;
                any = true;
            });
    }
    if (!any) return;
    for (const auto& [subject, word] : ordered) {
        const auto style = Style::fromRawValue(word);
        if (!style || style->group() != StyleGroup::atomic) continue;
        const auto selection = b.resolveSubject(subject);
        if (!selection) continue;
        std::int64_t count = 0;
        forEachAtom(*selection, b.n, [&](std::int64_t i) { count += polymer[std::size_t(i)] ? 1 : 0; });
        if (count > 0)
            b.report(tag("overlap") + word + " on " + subject + " covers " + std::to_string(count) +
                     " atoms a polymer style already draws — the two are coincident, and a tie between them is the "
                     "one thing a replay may rasterise differently");
    }
}

// Whether the script computes riding hydrogens: a `compute` whose kind names
// them, as the compute dispatch reads it.
bool computesHydrogens(const SceneState& scene) {
    for (const Statement& statement : scene.statements)
        if (statement.verb == Verb::compute && statement.object &&
            text::lowercased(statement.object->text()).find("hydrogen") != std::string::npos)
            return true;
    return false;
}

bool namesHydrogens(const std::set<std::string, std::less<>>& decorations) {
    return std::any_of(decorations.begin(), decorations.end(),
                       [](const std::string& d) { return d.find("hydrogens") != std::string::npos; });
}

bool withHydrogens(const SceneState& scene, std::string_view subject) {
    const auto found = scene.decorations.find(subject);
    return found != scene.decorations.end() && namesHydrogens(found->second);
}

// A subject shown "with hydrogens" that the figure draws none on: without
// `compute hydrogens` there are only the file's own, and riding ones sit on
// sticks; spheres and surfaces hold the structure's atoms alone.
void unshownHydrogens(Build& b, bool ridingAsked) {
    for (const auto& [subject, decorations] : b.scene.decorations) {
        if (!namesHydrogens(decorations)) continue;
        const auto styled = b.scene.styles.find(subject);
        const auto style = styled == b.scene.styles.end() ? std::optional<Style>() : styleOf(styled->second);
        if (!ridingAsked) {
            const auto selection = b.resolveSubject(subject);
            if (!selection) continue;
            bool own = false;
            forEachAtom(*selection, b.n,
                        [&](std::int64_t i) { own = own || b.structure.atoms.elementZ[std::size_t(i)] == 1; });
            if (!own)
                b.state.notes.push_back("No hydrogens drawn on " + subject +
                                        ": the file has none there; `compute hydrogens` places riding ones");
        } else if (style && !style->drawsBonds()) {
            b.state.notes.push_back("Riding hydrogens not drawn on " + subject + ": as " + styled->second +
                                    " it shows the file's own atoms only; sticks, lines and ball-and-stick carry them");
        }
    }
}

} // namespace

void bonds(Build& b) {
    // Whether the script computes riding hydrogens, read once for the notes and the sticks.
    const bool ridingAsked = computesHydrogens(b.scene);
    unshownHydrogens(b, ridingAsked);
    std::vector<std::pair<std::string, std::string>> sticks;
    for (const auto& [subject, word] : b.scene.styles)
        if (const auto style = styleOf(word); style && style->drawsBonds()) sticks.emplace_back(subject, word);
    // An atom a later line draws in another atomic style is no stick atom.
    const auto drawnAsStick = [&b](std::int64_t i) {
        const std::size_t k = std::size_t(i);
        return k >= b.atomStyle.size() || !b.atomStyle[k] || b.atomStyle[k]->drawsBonds();
    };
    if (!sticks.empty()) {
        // Map order is ascending subject text: the order of the lines.
        std::unordered_set<std::int32_t> bonded;
        // The stick atoms that carry their riding hydrogens, once the script
        // has computed them.
        std::vector<bool> riders;
        std::vector<std::string> ridingSubjects;
        for (const auto& [subject, word] : sticks) {
            const auto selection = b.resolveSubject(subject);
            if (!selection) {
                b.report(tag("sticks") + subject + ": " + b.failureText(subject));
                continue;
            }
            std::int64_t count = 0;
            const bool riding = ridingAsked && withHydrogens(b.scene, subject);
            if (riding) {
                riders.resize(std::size_t(b.n), false);
                ridingSubjects.push_back(subject);
            }
            forEachAtom(*selection, b.n, [&](std::int64_t i) {
                if (!b.visible[std::size_t(i)] || !drawnAsStick(i)) return;
                bonded.insert(std::int32_t(i));
                if (riding) riders[std::size_t(i)] = true;
                ++count;
            });
            b.report(tag("sticks") + subject + " → " + std::to_string(count) + " atoms");
        }
        if (!bonded.empty()) {
            const BondTable all = BondInference::infer(b.structure);
            const BondTable kept = all.restricted(bonded);
            if (!ridingSubjects.empty()) {
                for (const HydrogenPlacement::Placed& h : HydrogenPlacement::place(b.structure, all).hydrogens)
                    if (riders[std::size_t(h.parent)]) b.state.ridingHydrogens.push_back(h);
                b.report(tag("hydrogens") + text::join(ridingSubjects, ", ") + " → " +
                         std::to_string(b.state.ridingHydrogens.size()) +
                         " riding hydrogens, drawn beside the structure, not added to it");
            }
            const std::int64_t riding = std::int64_t(b.state.ridingHydrogens.size());
            if (kept.count() + riding > 0) {
                float radius = 0.18f;
                for (const auto& [subject, word] : b.scene.styles)
                    if (const auto style = Style::fromRawValue(word))
                        if (const auto r = style->bondRadius()) radius = std::min(radius, *r);
                try {
                    auto geometry = std::make_shared<BondGeometry>(b.device, kept.count() + riding);
                    geometry->write(b.structure, kept, radius, std::span<const std::uint8_t>(b.slots),
                                    Transform::identity);
                    // A hydrogen half takes the subject's own colour, as the
                    // element scheme leaves hydrogens.
                    const auto& own = b.ownSlots.size() == b.slots.size() ? b.ownSlots : b.slots;
                    geometry->writeRiding(kept.count(), b.structure, b.state.ridingHydrogens, radius, b.slots, own,
                                          Transform::identity);
                    b.state.bonds = std::move(geometry);
                    b.report(tag("sticks") + std::to_string(kept.count()) + " bonds");
                } catch (const Error&) {
                    b.state.bonds.reset();
                    b.state.ridingHydrogens.clear();
                }
            }
        }
        auto positions = b.state.geometry->positions();
        for (const auto& [subject, word] : sticks) {
            const std::optional<Style> named = styleOf(word);
            if (const auto selection = b.resolveSubject(subject))
                forEachAtom(*selection, b.n, [&](std::int64_t i) {
                    if (!drawnAsStick(i)) return;
                    const std::size_t k = std::size_t(i);
                    const std::optional<Style> own = k < b.atomStyle.size() && b.atomStyle[k] ? b.atomStyle[k] : named;
                    const std::optional<float> scale = own ? own->sphereRadiusScale() : std::nullopt;
                    positions[k][3] =
                        scale ? *scale * Element::radius(b.structure.atoms.elementZ[i]) : stickAtomRadius;
                });
        }
        b.state.geometry->markWritten();
    }
    overlaps(b);
}

} // namespace quib::scenebuild
