// Visibility, sphere sizes, waters, the per-atom geometry, styles that cannot
// be drawn and the final per-atom writes.

#include <algorithm>
#include <map>
#include <optional>

#include "QUIBData/Analysis/ModelHonesty.hpp"
#include "QUIBData/Analysis/SurfaceCoverage.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBRender/Scene/SceneBuild.hpp"

namespace quib::scenebuild {

std::optional<Style> styleOf(std::string_view word) { return Style::fromRawValue(word); }

namespace {

// The sphere fractions are fixed text, not read from sphereRadiusScale, so a changed scale needs
// its sentence changed too. The default branch describes any remaining style by the radius of
// sticks.
std::string atomStyleDescription(Style style) {
    switch (style) {
    case Style::spheres: return "full van der Waals radii";
    case Style::dots: return "0.06 of van der Waals";
    case Style::ballAndStick: return "0.28 of van der Waals, with bonds";
    case Style::lines: return "bonds only, no spheres";
    default: return "bonds at " + floatText(*Style(Style::sticks).bondRadius()) + " Å radius";
    }
}

} // namespace

// Replays the show and hide lines in script order, so the last line to touch an atom decides. The
// build's restrictTo and excluding options come after the script and can only hide.
void visibility(Build& b) {
    const auto& lines = b.parsedScript();
    // Show lines with a style, by style word, until a hide of that style takes them back.
    std::map<std::string, std::vector<std::size_t>, std::less<>> styled;
    // Atoms of the subjects that still have a style: what taking a style back leaves drawn.
    std::optional<std::vector<bool>> stillStyled;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Statement& statement = lines[k].statement;
        if ((statement.verb != Verb::show && statement.verb != Verb::hide) || !statement.object) continue;
        const std::string text = statement.object->text();
        if (statement.verb == Verb::show) {
            if (const auto selection = b.resolveSubject(text))
                forEachAtom(*selection, b.n, [&](std::int64_t i) { b.visible[std::size_t(i)] = true; });
            // The line index is kept rather than the atoms, so that a later hide of the style can
            // look its subject up again.
            if (const auto word = statement.firstOperand(Modifier::Kind::asStyle)) styled[*word].push_back(k);
            continue;
        }
        if (const auto word = SceneState::namesAStyle(text)) {
            // "hide the cartoon": the atoms that style drew go with it, unless another style still draws them.
            const auto found = styled.find(*word);
            // A style that is not currently recorded as shown has nothing to take back, and the
            // text is not tried as an ordinary subject.
            if (found == styled.end()) continue;
            // Built at the first hide that needs it and then reused, which holds because the
            // scene's styles do not change during a build. If chain A was shown as cartoon and
            // residue 40 in it still has a style, hiding the cartoon clears chain A except residue
            // 40.
            if (!stillStyled) {
                stillStyled.emplace(std::size_t(b.n), false);
                for (const auto& [subject, style] : b.scene.styles)
                    if (const auto selection = b.resolveSubject(subject))
                        forEachAtom(*selection, b.n, [&](std::int64_t i) { (*stillStyled)[std::size_t(i)] = true; });
            }
            for (std::size_t j : found->second)
                if (const auto selection = b.resolveSubject(lines[j].statement.object->text()))
                    forEachAtom(*selection, b.n, [&](std::int64_t i) {
                        if (!(*stillStyled)[std::size_t(i)]) b.visible[std::size_t(i)] = false;
                    });
            // A second hide of the same style then does nothing, unless another show line has
            // named the style in between.
            styled.erase(found);
            continue;
        }
        // Only the first hide of a subject is reported, but its atoms are cleared each time, since
        // a show line in between may have brought them back.
        const bool first = b.hiddenSubjects.insert(text).second;
        if (const auto selection = b.resolveSubject(text)) {
            // Counts the atoms the subject selects, including those that were hidden already.
            std::int64_t count = 0;
            forEachAtom(*selection, b.n, [&](std::int64_t i) {
                b.visible[std::size_t(i)] = false;
                ++count;
            });
            if (first) b.report(tag("hide") + text + " → " + std::to_string(count) + " atoms");
        } else if (first) {
            b.report(tag("hide") + text + " HID NOTHING: " + b.failureText(text));
        }
    }
    if (b.options.restrictTo)
        for (std::int64_t i = 0; i < b.n; ++i)
            if (!b.options.restrictTo->contains(i)) b.visible[std::size_t(i)] = false;
    // The excluded indices come from the caller, so those outside this structure are skipped.
    if (b.options.excluding)
        for (std::int64_t i : b.options.excluding->atomIndices())
            if (i >= 0 && i < b.n) b.visible[std::size_t(i)] = false;
    // Must stay after the options above, so that framing leaves out the atoms they removed.
    b.shownByScript = b.visible;
}

// Works out two sizes: one scale for atoms without an atomic style of their own, and a style per
// atom that geometry uses in its place. The shared scale is the smallest factor among the atomic
// styles, starting from 1: factors of 0.5 and 0.25 give 0.25.
void radiusScale(Build& b) {
    float scale = 1.0f;
    // Without any style, allLines starts false and the scale stays 1.
    bool anyLines = false, allLines = !b.scene.styles.empty();
    for (const auto& [subject, word] : b.scene.styles) {
        const auto style = styleOf(word);
        if (style && *style == Style::lines)
            anyLines = true;
        else
            allLines = false;
        if (!style || style->group() != StyleGroup::atomic) continue;
        if (const auto factor = style->sphereRadiusScale()) scale = std::min(scale, *factor);
    }
    // Spheres vanish only when each styled subject is drawn as lines; one other style, or a word
    // that names none, keeps the scale found above.
    if (anyLines && allLines) scale = 0;
    b.sphereScale = scale;
    b.atomStyle.assign(std::size_t(b.n), std::nullopt);
    // Script order matters here, because a later subject overwrites the style of the atoms it
    // shares with an earlier one. The loop above takes a minimum and needs no order.
    for (const auto& [subject, word] : b.scene.inOrder(b.scene.styles)) {
        const auto style = styleOf(word);
        if (!style || style->group() != StyleGroup::atomic) continue;
        if (const auto selection = b.resolveSubject(subject))
            forEachAtom(*selection, b.n, [&](std::int64_t i) { b.atomStyle[std::size_t(i)] = *style; });
    }
    for (const auto& [subject, word] : b.scene.inOrder(b.scene.styles)) {
        const auto style = styleOf(word);
        if (!style || style->group() != StyleGroup::atomic) continue;
        // The subject starts in column eleven: "lines" gets five spaces, and a word of nine
        // letters or more gets one.
        const std::size_t pad = word.size() < 9 ? 10 - word.size() : 1;
        b.report(word + std::string(pad, ' ') + subject + " — " + atomStyleDescription(*style));
    }
}

// Collects the waters that geometry must not shrink: those inside a styled subject, unless that
// subject is named by residue. The set stays unset when no water qualifies.
void fullSizeWaters(Build& b) {
    std::vector<char> water;
    for (const auto& [subject, word] : b.scene.styles) {
        if (!SceneRenderer::styleExemptsWater(subject)) continue;
        const auto selection = b.resolveSubject(subject);
        if (!selection) continue;
        if (water.empty()) {
            // Whether each residue is a water, decided once per residue.
            water.assign(b.structure.residues.size(), 0);
            for (std::size_t r = 0; r < water.size(); ++r) {
                const IndexRange atoms = b.structure.residues[std::int64_t(r)].atoms;
                // The first atom decides for its whole residue. An empty residue, or one that
                // starts beyond the atom count, counts as no water.
                water[r] = !atoms.isEmpty() && atoms.lower < b.n && SurfaceCoverage::isWater(atoms.lower, b.structure);
            }
        }
        auto add = [&](std::int64_t i) {
            const std::int32_t r = b.structure.atoms.residueIndex[i];
            if (r < 0 || r >= std::int32_t(water.size()) || !water[std::size_t(r)]) return;
            if (!b.fullSizeWater) b.fullSizeWater.emplace(b.n);
            b.fullSizeWater->insert(i);
        };
        const auto style = styleOf(word);
        // Under a surface style only the atoms that SurfaceCoverage keeps from the subject are
        // considered, rather than the whole selection.
        if (style && style->group() == StyleGroup::surface) {
            std::vector<std::int64_t> atoms;
            forEachAtom(*selection, b.n, [&](std::int64_t i) { atoms.push_back(i); });
            for (std::int64_t i : SurfaceCoverage::atoms(atoms, b.structure).atoms) add(i);
        } else {
            forEachAtom(*selection, b.n, add);
        }
    }
}

// Relies on sphereScale, atomStyle and fullSizeWater from the steps before it. An empty structure
// and a failed GPU allocation both reach the caller as the same noGeometry error.
void geometry(Build& b) {
    b.attributes = RenderAttributes::make(b.structure, std::nullopt, b.sphereScale,
                                          RenderAttributes::pymolNonbondedRadius, b.fullSizeWater);
    if (b.attributes.atomCount() == 0) throw SceneRenderError::noGeometry();
    try {
        b.state.geometry = std::make_shared<GPUGeometry>(b.device, b.n);
    } catch (const Error&) {
        throw SceneRenderError::noGeometry();
    }
    // An atom drawn as spheres or dots takes its own style's size; a water
    // kept small stays small. Stick styles take theirs in the bonds step.
    const std::vector<char> waterRow = ComponentCodes::waterRows(b.structure);
    // Membership of fullSizeWater is tested first, so a water a styled subject asked for takes its
    // style's size like any other atom.
    const auto smallWater = [&](std::size_t i) {
        if (b.fullSizeWater && b.fullSizeWater->contains(std::int64_t(i))) return false;
        const std::int32_t row = b.structure.atoms.residueIndex[i];
        return row >= 0 && std::size_t(row) < waterRow.size() && waterRow[std::size_t(row)];
    };
    auto positions = b.state.geometry->positions();
    const std::size_t count = std::min(positions.size(), b.attributes.positionRadius.size());
    for (std::size_t i = 0; i < count; ++i) {
        const PositionRadius& p = b.attributes.positionRadius[i];
        float radius = p.radius;
        // The style's factor replaces the shared scale rather than multiplying it: a factor of
        // 0.28 on an element radius of 1.7 gives 0.476. A style without a factor keeps the radius
        // from the attributes. Only the GPU positions change, so framing still sees the attribute
        // radius.
        if (i < b.atomStyle.size() && b.atomStyle[i] && !smallWater(i))
            if (const auto factor = b.atomStyle[i]->sphereRadiusScale())
                radius = *factor * Element::radius(b.structure.atoms.elementZ[i]);
        positions[i] = {p.x, p.y, p.z, radius};
    }
    b.state.geometry->markWritten();
}

// A word that names no style is passed over in silence. The word is recorded once per subject, so
// the undrawable list can hold repeats.
void undrawableStyles(Build& b) {
    for (const auto& [subject, word] : b.scene.styles) {
        const auto style = styleOf(word);
        if (!style || style->isRenderable()) continue;
        b.state.undrawable.push_back(word);
        b.report(tag("style") + word + " on " + subject + " NOT DRAWN in v1");
    }
}

// Runs after the steps that settle the visible flags and colour slots, since it copies both to the
// GPU as they stand. The drawn count therefore follows visible and can differ from the atoms
// framing uses.
void perAtomWrites(Build& b) {
    GPUGeometry& geometry = *b.state.geometry;
    geometry.writeVisible(b.visible);
    b.state.drawnAtoms = std::count(b.visible.begin(), b.visible.end(), true);
    const std::vector<FlaggedResidue> flagged = ModelHonesty::analyse(b.structure);
    // When no residue is flagged, no honesty textures are written at all.
    if (!flagged.empty()) {
        const std::int64_t residueCount = std::int64_t(b.structure.residues.size());
        std::vector<HonestyTexture> byResidue(std::size_t(residueCount), HonestyTexture::none);
        // A residue with several flags takes the texture of the first one in its set, as an atom
        // carries a single texture.
        for (const FlaggedResidue& residue : flagged)
            if (residue.residueIndex >= 0 && residue.residueIndex < residueCount && !residue.flags.empty())
                byResidue[std::size_t(residue.residueIndex)] = ModelHonesty::texture(*residue.flags.begin());
        // Spread from residues to atoms, because the geometry takes one texture per atom; atoms
        // without a valid residue stay at none.
        std::vector<HonestyTexture> byAtom(std::size_t(b.n), HonestyTexture::none);
        for (std::int64_t i = 0; i < b.n; ++i) {
            const std::int32_t r = b.structure.atoms.residueIndex[i];
            if (r >= 0 && r < residueCount) byAtom[std::size_t(i)] = byResidue[std::size_t(r)];
        }
        geometry.write(std::span<const HonestyTexture>(byAtom));
        const ModelHonesty::Summary summary = ModelHonesty::summarise(flagged);
        std::vector<std::pair<HonestyFlag, std::int64_t>> counts(summary.counts.begin(), summary.counts.end());
        // The most frequent flag is reported first, and equal counts keep the order the summary
        // gave them: 3, 12, 3 is reported as 12, then the two threes as they came.
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto& x, const auto& y) { return x.second > y.second; });
        for (const auto& [flag, count] : counts)
            b.report(tag("model") + std::to_string(count) + " residue(s) " + std::string(flag.label()) + " → " +
                     std::string(ModelHonesty::texture(flag).rawValue()));
    }
    geometry.write(std::span<const std::uint8_t>(b.slots));
    geometry.writeSelectedIndices(b.selectedAtoms);
}

} // namespace quib::scenebuild
