// Atom colour slots, the figure's scale and legend, and the legend check.

#include <algorithm>
#include <set>

#include "QUIBData/Analysis/MotifNames.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBRender/Scene/SceneBuild.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/Schemes/ColourSchemeProvider.hpp"

namespace quib {

namespace scenebuild {

namespace {

// Paints a palette slot per atom from the script's colour lines and settles which legend and scale
// the figure carries. Within colours, schemes paint first, then explicit colours, then carbon and
// element colours, each writing over the last. Three slot arrays come out of this: slots for the
// atoms, ribbonSlots without the element colouring, and ownSlots as the atoms stood before the
// last two passes. legendCheck relies on the atoms recorded along the way and so runs after
// colours, and namedMotifs comes last because it copies the outcome into b.state.
constexpr std::uint8_t carbon = 6;

// A scheme's own span note comes first, and an empty one means no note at all; next comes a range
// the script fixed, and otherwise the scale is reported as set automatically.
std::string domainNote(const Build& b, const std::string& subject, const ColourSchemeProvider& scheme) {
    if (const auto note = scheme.spanNote()) return note->empty() ? "" : " " + std::string(*note);
    if (const auto range = b.scene.colourRanges.find(subject); range != b.scene.colourRanges.end())
        return " over " + floatText(range->second.lower) + "…" + floatText(range->second.upper) + " [frozen]";
    return " auto-scaled";
}

// Subjects are painted in line order, so where two overlap the later scheme's slots stay.
void colourSchemes(Build& b) {
    for (const auto& [subject, scheme] : b.scene.inOrder(b.scene.colourSchemes)) {
        const auto selection = b.resolveSubject(subject);
        // A subject with no atoms here paints none, so its scheme's key and
        // scale would speak for colours the figure does not show.
        if (!selection || selection->count() == 0) {
            b.report(tag("colour") + "by " + scheme + " NOT APPLIED to " + subject + ": " + b.failureText(subject));
            continue;
        }
        std::optional<ColourScheme::Range> range;
        if (const auto r = b.scene.colourRanges.find(subject); r != b.scene.colourRanges.end())
            range = ColourScheme::Range{r->second.lower, r->second.upper};
        const auto indices = ColourScheme::indices(scheme, b.structure, range);
        if (!indices) {
            const MissingInput::Note note = MissingInput::note(scheme, &b.structure);
            b.report(tag("colour") + "by " + scheme + " " + note.prefix + " — " + note.reason);
            continue;
        }
        // A word indices draws names a drawable scheme.
        const ColourSchemeProvider& provider = *ColourScheme::drawable(scheme);
        const bool byElementToo = provider.leavesHeteroatomsToElement();
        const bool paintsElements = provider.name() == "element";
        // The scheme may give fewer entries than there are atoms. Those past its end count as
        // inside the subject but are not painted.
        const std::int64_t length = std::min<std::int64_t>(std::int64_t(indices->size()), b.n);
        std::int64_t painted = 0;
        std::vector<bool> inside(std::size_t(b.n), false);
        std::int64_t insideCount = 0;
        forEachAtom(*selection, b.n, [&](std::int64_t i) {
            inside[std::size_t(i)] = true;
            ++insideCount;
            if (i >= length) return;
            b.slots[std::size_t(i)] = (*indices)[std::size_t(i)];
            // Colouring by element stops at the atoms: the ribbon keeps the colour an earlier line
            // gave it.
            if (!paintsElements) b.ribbonSlots[std::size_t(i)] = (*indices)[std::size_t(i)];
            ++painted;
            // Marks the atom as settled, so elementColours passes over it. A scheme that leaves
            // its heteroatoms to element colours does not set the mark.
            if (!byElementToo) b.schemePainted[std::size_t(i)] = true;
        });
        const std::string note = domainNote(b, subject, provider);
        std::optional<Ramp> ramp = ColourScheme::scaleRamp(scheme, b.structure, range);
        if (!ramp) {
            ramp = provider.ramp();
            if (ramp)
                if (const auto effective = ColourScheme::effectiveRange(scheme, b.structure, range))
                    ramp = ramp->withDomain(effective->min, effective->max);
        }
        // A categorical ramp leaves the scale alone, so the figure keeps the last continuous one.
        if (ramp && ramp->kind != RampKind::categorical) b.scale = ramp;
        // The key speaks for the atoms this subject painted.
        const std::optional<Legend> own = provider.paintedLegend(b.structure, range, inside);
        auto speakFor = [&] {
            b.legendAtoms = inside;
            b.legendAtomCount = insideCount;
        };
        // A scheme with its own legend replaces the current one, and the scheme, range and atoms
        // are kept with it so that legendCheck can rebuild it for fewer atoms.
        if (own) {
            b.legend = own;
            b.legendScheme = &provider;
            b.legendRange = range;
            speakFor();
        } else if (b.legend) {
            // A scheme without a legend removes the old one only when it covers all the atoms that
            // legend speaks for. If the legend speaks for atoms 0 to 99, painting 0 to 149 drops
            // it, while painting 0 to 49 leaves 50 to 99 outside and keeps it.
            bool outside = false;
            for (std::size_t i = 0; i < inside.size() && !outside; ++i) outside = b.legendAtoms[i] && !inside[i];
            if (b.legendAtomCount == 0 || !outside) {
                b.legend.reset();
                b.legendScheme = nullptr;
                speakFor();
            }
        } else {
            speakFor();
        }
        std::set<std::uint8_t> distinct(indices->begin(), indices->begin() + length);
        b.report(tag("colour") + "by " + scheme + " → " + std::to_string(distinct.size()) + " distinct over " +
                 std::to_string(painted) + " atoms" + note);
    }
}

// Turns the parser's Error into nullopt, so a word that is no colour costs one reported line and
// not the whole build.
std::optional<Colour> parsedColour(std::string_view word) {
    try {
        return ColourParser::parse(word);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Runs after the schemes, so a plain colour wins over a scheme on the same atom wherever the two
// lines stand in the script. The atoms it paints are remembered for elementColours and for the
// legend.
void explicitColours(Build& b) {
    std::vector<bool>& painted = b.explicitlyPainted;
    painted.assign(std::size_t(b.n), false);
    for (const auto& [subject, word] : b.scene.inOrder(b.scene.colours)) {
        const auto selection = b.resolveSubject(subject);
        if (!selection) {
            b.report(tag("colour") + subject + ": " + b.failureText(subject));
            continue;
        }
        const auto colour = parsedColour(word);
        if (!colour) {
            b.report(tag("colour") + subject + ": '" + word + "' is not a colour I know");
            continue;
        }
        const std::uint8_t slot = SceneRenderer::paletteIndex(*colour, word);
        std::int64_t count = 0;
        forEachAtom(*selection, b.n, [&](std::int64_t i) {
            b.slots[std::size_t(i)] = slot;
            b.ribbonSlots[std::size_t(i)] = slot;
            painted[std::size_t(i)] = true;
            ++count;
        });
        if (count == 0) {
            b.report(tag("colour") + subject + " " + word + " → no atoms here");
            continue;
        }
        b.report(tag("colour") + subject + " " + word + " → palette index " + std::to_string(slot) + ", " +
                 std::to_string(count) + " atoms");
        // Reached only when atoms were painted, so a motif absent from the figure gets no entry in
        // the legend.
        if (const auto motif = MotifNames::motifNamed(b.structure, subject)) b.namedMotifs.push_back({*motif, *colour});
    }
}

// Gives a subject's carbons one colour and its other atoms their element slots, over any scheme or
// explicit colour. Only slots is written, so the ribbon does not follow.
void carbonColours(Build& b, const std::optional<std::vector<std::uint8_t>>& element) {
    for (const auto& [subject, word] : b.scene.inOrder(b.scene.carbonColour)) {
        const auto selection = b.resolveSubject(subject);
        if (!selection) {
            b.report(tag("carbons") + subject + ": " + b.failureText(subject));
            continue;
        }
        const auto colour = parsedColour(word);
        if (!colour) {
            b.report(tag("carbons") + "'" + word + "' is not a colour I know");
            continue;
        }
        const std::uint8_t slot = SceneRenderer::paletteIndex(*colour, word);
        std::int64_t count = 0;
        forEachAtom(*selection, b.n, [&](std::int64_t i) {
            if (b.structure.atoms.elementZ[i] == carbon) {
                b.slots[std::size_t(i)] = slot;
                ++count;
            } else if (element && i < std::int64_t(element->size())) {
                b.slots[std::size_t(i)] = (*element)[std::size_t(i)];
            }
        });
        b.report(tag("carbons") + subject + " " + word + " → " + std::to_string(count) + " carbons, the rest CPK");
    }
}

// Whether each atom's own atomic style, that of the last-named subject
// holding it, draws bonds; atoms no atomic style names count as drawing them.
std::vector<bool> ownStyleDrawsBonds(Build& b) {
    // Atoms start as drawing bonds, and each atomic style overwrites its subject's atoms in line
    // order, so the last one holding an atom decides.
    std::vector<bool> draws(std::size_t(b.n), true);
    for (const auto& [subject, word] : b.scene.inOrder(b.scene.styles)) {
        const auto style = styleOf(word);
        if (!style || style->group() != StyleGroup::atomic) continue;
        if (const auto selection = b.resolveSubject(subject))
            forEachAtom(*selection, b.n, [&](std::int64_t i) { draws[std::size_t(i)] = style->drawsBonds(); });
    }
    return draws;
}

// Recolours the non-carbon atoms of bond-drawing subjects by element. An oxygen coloured by the
// script takes its element slot when drawn as sticks, but keeps the script's colour if a later
// line shows it as spheres.
void elementColours(Build& b, const std::optional<std::vector<std::uint8_t>>& element,
                    const std::vector<bool>& explicitlyPainted) {
    // A stick style's element colours are for the atoms it draws: an atom
    // a later line shows as spheres keeps the colour the script gave it.
    std::optional<std::vector<bool>> drawsBonds;
    for (const auto& [subject, word] : b.scene.inOrder(b.scene.styles)) {
        if (const auto style = styleOf(word); !style || !style->drawsBonds()) continue;
        // carbonColours has already given this subject's other atoms their element slots.
        if (b.scene.carbonColour.contains(subject)) continue;
        const auto selection = b.resolveSubject(subject);
        if (!selection || !element) continue;
        std::int64_t count = 0;
        forEachAtom(*selection, std::min<std::int64_t>(b.n, std::int64_t(element->size())), [&](std::int64_t i) {
            if (b.structure.atoms.elementZ[i] == carbon || b.schemePainted[std::size_t(i)]) return;
            if (explicitlyPainted[std::size_t(i)]) {
                // Worked out at most once, and only when an explicitly coloured atom turns up,
                // because it resolves the subject of each atomic style again.
                if (!drawsBonds) drawsBonds = ownStyleDrawsBonds(b);
                if (!(*drawsBonds)[std::size_t(i)]) return;
            }
            b.slots[std::size_t(i)] = (*element)[std::size_t(i)];
            ++count;
        });
        b.report(tag("element") + subject + " as " + word + " → " + std::to_string(count) +
                 " non-carbon atom(s) by element, carbons unchanged");
    }
}

} // namespace

void colours(Build& b) {
    // Starting from the same slots, atoms no line colours look alike in the ribbon and in the atom
    // styles.
    b.ribbonSlots = b.slots;
    colourSchemes(b);
    explicitColours(b);
    // The element table covers the whole structure, so it is made only when a carbon colour or a
    // bond-drawing style will read it.
    bool needsElements = !b.scene.carbonColour.empty();
    for (const auto& [subject, word] : b.scene.styles)
        if (const auto style = styleOf(word); style && style->drawsBonds()) needsElements = true;
    std::optional<std::vector<std::uint8_t>> element;
    if (needsElements) element = ColourScheme::indices("element", b.structure);
    // Taken before the two element passes, so it holds the colour the script gave each atom; the
    // bonds step uses it for riding hydrogens.
    b.ownSlots = b.slots;
    carbonColours(b, element);
    elementColours(b, element, b.explicitlyPainted);
}

namespace {

// Drops the legend when the latest line that covers every atom it speaks
// for repaints them in one colour; a line that colours them by a property
// keeps it.
void oneLineRepaint(Build& b) {
    // Read from the last line back, the first line that covers the legend's atoms and names a
    // colouring decides. A covering line with neither kind of colouring is passed over. A legend
    // must exist on entry, as its title is read.
    const auto& lines = b.parsedScript();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const Statement& statement = line->statement;
        if ((statement.verb != Verb::show && statement.verb != Verb::colour) || !statement.object) continue;
        const auto selection = b.resolveObject(*statement.object);
        if (!selection) continue;
        bool covers = true;
        for (std::int64_t i = 0; i < b.n && covers; ++i)
            if (b.legendAtoms[std::size_t(i)] && !selection->contains(i)) covers = false;
        if (!covers) continue;
        auto has = [&](Modifier::Kind kind) {
            return std::any_of(statement.modifiers.begin(), statement.modifiers.end(),
                               [&](const Modifier& m) { return m.kind == kind; });
        };
        // Tested before the plain colour, so a line that carries both keeps the legend.
        if (has(Modifier::Kind::byProperty)) return;
        if (has(Modifier::Kind::inColour)) {
            b.report(tag("legend") + "dropped: `" + line->text + "` repaints every atom the " + b.legend->title +
                     " legend speaks for");
            b.legend.reset();
            return;
        }
    }
}

// The key for the atoms that still show the scheme's colours once the
// `in <colour>` lines have painted theirs: none when they painted them all.
void keyForWhatStillShows(Build& b) {
    // Starts from the atoms the legend speaks for and strikes out those painted explicitly: of 100
    // atoms with 30 repainted, the legend is made again for the other 70. With none repainted it
    // stays as it is.
    std::vector<bool> still = b.legendAtoms;
    std::int64_t left = 0;
    bool repainted = false;
    for (std::int64_t i = 0; i < b.n; ++i) {
        if (!still[std::size_t(i)]) continue;
        if (b.explicitlyPainted[std::size_t(i)]) {
            still[std::size_t(i)] = false;
            repainted = true;
        } else {
            ++left;
        }
    }
    if (!repainted) return;
    if (left == 0) {
        b.report(tag("legend") + "dropped: the colour lines repaint every atom the " + b.legend->title +
                 " legend speaks for");
        b.legend.reset();
        return;
    }
    if (!b.legendScheme) return;
    // If the scheme offers no legend for the atoms that are left, the present one stays.
    if (auto own = b.legendScheme->paintedLegend(b.structure, b.legendRange, still)) b.legend = std::move(own);
}

} // namespace

void legendCheck(Build& b) {
    // A count of zero means no scheme has recorded its atoms, so legendAtoms may be empty and must
    // not be indexed below.
    if (b.legendAtomCount == 0) return;
    bool anyDrawn = false;
    for (std::int64_t i = 0; i < b.n && !anyDrawn; ++i)
        anyDrawn = b.legendAtoms[std::size_t(i)] && b.shownByScript[std::size_t(i)];
    // When the script shows none of the legend's atoms there is nothing for it to explain, so it
    // goes before the repaint tests.
    if (!anyDrawn) {
        b.legend.reset();
        return;
    }
    if (!b.legend) return;
    oneLineRepaint(b);
    // Lines that each repaint part of it, whatever their order, since every
    // `in <colour>` line paints after the schemes.
    if (b.legend) keyForWhatStillShows(b);
}

// Hands the finished legend and scale to b.state, so it has to follow legendCheck. The scale is
// copied even when the legend was dropped.
void namedMotifs(Build& b) {
    b.state.legend = b.namedMotifs.empty() ? b.legend : ColourScheme::withNamedMotifs(b.legend, b.namedMotifs);
    b.state.scale = b.scale;
}

} // namespace scenebuild

// Tries the exact palette name, then the grey slots, then the nearest palette colour. A name's
// slot is its position plus one, so the third name gets slot 3 and slot 0 stays free for the
// default; the cap at 255 keeps the number within a byte.
std::uint8_t SceneRenderer::paletteIndex(const Colour& colour, std::string_view word) {
    const auto& all = Palette::all();
    for (std::size_t k = 0; k < all.size(); ++k)
        if (all[k].first == word) return std::uint8_t(std::min<std::size_t>(k + 1, 255));
    // A chroma this low is treated as grey and looked up by rounded lightness, 0.504 becoming 50.
    // If no grey slot answers, the nearest palette colour is used.
    if (colour.C < 0.02f)
        if (const auto grey = PaletteTexture::greySlot(std::round(colour.L * 100))) return *grey;
    return ColourScheme::nearestPaletteIndex(colour);
}

} // namespace quib
