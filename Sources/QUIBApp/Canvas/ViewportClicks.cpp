/*
 * Turns clicks, lasso drags and the context menu into statement text. A click becomes an atom by
 * way of the id buffer or a camera ray, then a residue, which is either selected or used as one
 * end of a measurement. Phrases built from the file's ids are parsed, resolved and compared with
 * the atoms meant before a click or lasso sends them, and a mismatch goes to onRefused instead.
 * Two things outlive a call: the first residue of a pending measurement and the points of the
 * lasso being drawn.
 */
#include "QUIBApp/Canvas/ViewportClicks.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/RenderAttributes.hpp"
#include "QUIBData/Analysis/ResiduePhrase.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/Scene/ViewportLabels.hpp"
#include "QUIBStyle/Panels/ResidueOpening.hpp"
#include "QUIBStyle/Script/MeasureDispatch.hpp"
#include "QUIBStyle/Script/MenuCatalogue.hpp"

namespace quib {

namespace {

// Tells the session's watcher why the click made no statement.
void answered(const std::string& whyNot) {
    if (auto* observer = SessionObserver::current()) observer->clickAnswered(whyNot);
}

std::string pickWord(const std::optional<std::int64_t>& atom) {
    return atom ? numbers::integer(*atom) : std::string("nothing");
}

// The chain id a phrase holds cannot be written: the sentence saying so.
std::string unwritableChain(std::int64_t residue, const Structure& structure) {
    const Residue& row = structure.residues[std::size_t(residue)];
    // A residue without a valid chain row is reported with an empty chain id, so the sentence can
    // still be built.
    const std::string chain = row.chainIndex >= 0 && row.chainIndex < std::int64_t(structure.chains.size())
                                  ? structure.chains[std::size_t(row.chainIndex)].authAsymID
                                  : std::string();
    return "Residue " + ViewportLabels::label(residue, structure) + " cannot be selected by pointing: its chain id \"" +
           chain + "\" is not one plain word, so no statement can name it.";
}

// The phrase of a numbered residue in a real chain row says just that residue.
bool namesResidue(const std::string& phrase, std::int64_t residue, const Structure& structure) {
    // The author number and the chain row are read without a test here, so call this only after
    // ResiduePhrase::of has given a phrase for the residue.
    const Residue& row = structure.residues[std::size_t(residue)];
    return SelectionPhrase::selectsExactly(phrase, structure, structure.chains[std::size_t(row.chainIndex)].authAsymID,
                                           {*row.authSeqID});
}

// The ray through the centre of a pixel as the frame projects it: parallel
// rays from the view plane for an orthographic camera, and the panels'
// viewport shift taken back out, so the ray meets what the pixel shows.
Camera::Ray pixelRay(const Camera& camera, int x, int y, int width, int height) {
    const float w = float(std::max(width, 1)), h = float(std::max(height, 1));
    const float aspect = w / h;
    // The field of view is the full vertical angle in degrees, so dividing by 360 gives half of it
    // in radians: 60 degrees gives tan 30°, about 0.577.
    const float t = std::tan(camera.fieldOfView * std::numbers::pi_v<float> / 360.0f);
    // Half a pixel is added to aim at the centre, then the position is mapped to -1..1. In an
    // image 4 wide, pixel 0 gives 0.5 * 2 / 4 - 1 = -0.75 before the shift. The y line is flipped
    // because pixel rows count downwards.
    const float nx = (float(x) + 0.5f) * 2 / w - 1 - camera.viewportShift.x;
    const float ny = 1 - (float(y) + 0.5f) * 2 / h - camera.viewportShift.y;
    if (camera.isOrthographic) {
        // Half the height of the orthographic view, equal to what the perspective view spans at
        // the camera's distance. The pixel moves the ray's origin here, while its direction stays
        // the same.
        const float half = camera.distance * t;
        return {camera.eye() + camera.right() * (nx * aspect * half) + camera.up() * (ny * half), camera.forward()};
    }
    // The offsets are taken on a plane one unit ahead of the eye, so the vector is longer than 1
    // away from the centre and is normalised before it is returned.
    const Vec3 d = camera.forward() + camera.right() * (nx * t * aspect) + camera.up() * (ny * t);
    return {camera.eye(), d / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)};
}

} // namespace

// ---- EnginePicks ----

LayerHost::Size EnginePicks::drawableSize() const { return engine_.host().drawableSize(); }

std::optional<std::int64_t> EnginePicks::idAt(int x, int y, int tolerance) {
    const std::optional<int> atom = engine_.renderer().pickLive(x, y, tolerance);
    if (!atom) return std::nullopt;
    return *atom;
}

std::set<std::int64_t> EnginePicks::idsInside(const std::vector<Vec2>& polygon) {
    const std::set<int> atoms = engine_.renderer().pickLive(polygon);
    return {atoms.begin(), atoms.end()};
}

std::optional<std::int64_t> EnginePicks::rayAt(int x, int y, int width, int height, const Structure& structure) {
    const std::shared_ptr<GPUGeometry>& geometry = engine_.geometry();
    Selection among(structure.atomCount());
    if (geometry) {
        // The geometry and the structure may differ in atom count, so only indices valid in both
        // are looked at.
        const std::int64_t n = std::min(geometry->atomCount(), structure.atomCount());
        for (std::int64_t i = 0; i < n; ++i)
            if (geometry->isVisible(i)) among.insert(i);
    }
    // Atoms under a surface can be hit even when their own visibility bit is off, since the
    // surface is what the user sees and clicks.
    if (engine_.scene())
        for (const std::int64_t atom : engine_.scene()->surfacedAtoms) among.insert(atom);
    // With nothing drawn there is nothing to hit, and no ray is cast.
    if (among.count() == 0) return std::nullopt;
    const Camera::Ray ray = pixelRay(engine_.camera(), x, y, width, height);
    return RayPick::atom(structure, {ray.origin.x, ray.origin.y, ray.origin.z},
                         {ray.direction.x, ray.direction.y, ray.direction.z}, among, 0);
}

// ---- SelectionPhrase ----

std::optional<std::string> SelectionPhrase::residues(const std::set<std::int64_t>& numbers, std::string_view chain) {
    if (numbers.empty()) return std::nullopt;
    const std::string ofChain = " of chain " + std::string(chain);
    // The set is already ascending and free of duplicates, which the search for runs below relies
    // on.
    const std::vector<std::int64_t> sorted(numbers.begin(), numbers.end());
    // Runs of three or more consecutive numbers, as first and last places in `sorted`.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    // Each pass extends one run as far as it goes and resumes after it. For 3, 4, 5, 7 the first
    // run covers places 0 to 2 and the next is place 3 alone.
    for (std::size_t start = 0; start < sorted.size();) {
        std::size_t end = start;
        while (end + 1 < sorted.size() && sorted[end + 1] == sorted[end] + 1) ++end;
        // A difference of 2 between places means three numbers. A pair such as 4, 5 stays in a
        // list as "residues 4 and 5".
        if (end - start >= 2) ranges.emplace_back(start, end);
        start = end + 1;
    }
    const auto listed = [&](const std::vector<std::int64_t>& list) {
        std::vector<std::string> words;
        for (const std::int64_t n : list) words.push_back(numbers::integer(n));
        return (list.size() == 1 ? "residue " : "residues ") + text::join(words, " and ") + ofChain;
    };
    // Each kept range its own phrase; the other numbers grouped between
    // them in order or, `together`, in one list after them.
    const auto phrased = [&](const std::vector<std::pair<std::size_t, std::size_t>>& kept, bool together) {
        // Walks `sorted` once, with k as the next place not yet written. For 3, 4, 5, 7, 9, 10, 11
        // and both ranges kept, it gives "residues 3 to 5", "residue 7" and "residues 9 to 11",
        // each with its chain.
        std::vector<std::string> phrases;
        std::vector<std::int64_t> others;
        std::size_t k = 0;
        for (const auto& [first, last] : kept) {
            for (; k < first; ++k) others.push_back(sorted[k]);
            // The exchange empties the list as it is written, so the next group starts afresh.
            // With `together` the numbers stay and pile up for the single list at the end.
            if (!together && !others.empty()) phrases.push_back(listed(std::exchange(others, {})));
            phrases.push_back("residues " + numbers::integer(sorted[first]) + " to " + numbers::integer(sorted[last]) +
                              ofChain);
            k = last + 1;
        }
        for (; k < sorted.size(); ++k) others.push_back(sorted[k]);
        if (!others.empty()) phrases.push_back(listed(others));
        return phrases;
    };
    std::vector<std::string> phrases = phrased(ranges, false);
    // The statement language chains only so many phrases with filters; past
    // that the longest ranges keep their phrases (the earlier of equals) and
    // every other number goes into one list, which has no such bound.
    const std::size_t limit = std::size_t(Parser::conjunctLimit);
    if (phrases.size() > limit) {
        std::vector<std::pair<std::size_t, std::size_t>> longest = ranges;
        // The stable sort is what lets the earlier of two equally long ranges win the last free
        // place.
        std::stable_sort(longest.begin(), longest.end(),
                         [](const auto& a, const auto& b) { return a.second - a.first > b.second - b.first; });
        // One place is held back for the list of all other numbers. Were the limit 3, two ranges
        // and one list would remain.
        longest.resize(std::min(longest.size(), limit - 1));
        // Back into number order, because phrased only moves forward through `sorted` and would go
        // wrong on a range that lies behind k.
        std::sort(longest.begin(), longest.end());
        phrases = phrased(longest, true);
    }
    return text::join(phrases, " and ");
}

namespace {

std::optional<Selection> resolvedSelection(const std::string& phrase, const Structure& structure) {
    // The phrase is judged as the whole statement that would be sent, so ids that change how it
    // parses show up here.
    const std::optional<Statement> statement = Canon::tryParse("select " + phrase);
    if (!statement || !statement->object) return std::nullopt;
    try {
        return SelectionEngine(structure).resolve(*statement->object);
    } catch (const Error&) {
        // A phrase the engine cannot resolve counts as no selection, so the error does not escape
        // into the handling of a click.
        return std::nullopt;
    }
}

} // namespace

bool SelectionPhrase::selectsExactly(const std::string& phrase, const Structure& structure, std::string_view chain,
                                     const std::set<std::int64_t>& numbers) {
    // Compares atoms, not text: the set the phrase really selects against the set collected from
    // the residue rows. One atom too many or too few fails it.
    const std::optional<Selection> selected = resolvedSelection(phrase, structure);
    if (!selected) return false;
    Selection meant(structure.atomCount());
    for (const Residue& residue : structure.residues) {
        if (!residue.authSeqID || !numbers.contains(*residue.authSeqID)) continue;
        // Chains are matched by author id, not by row, so residues in several chain rows sharing
        // that id all count as meant.
        if (residue.chainIndex < 0 || residue.chainIndex >= std::int64_t(structure.chains.size()) ||
            structure.chains[std::size_t(residue.chainIndex)].authAsymID != chain)
            continue;
        // The atom range is half open: upper is the first atom after the residue.
        for (std::int64_t atom = residue.atoms.lower; atom < residue.atoms.upper; ++atom) meant.insert(atom);
    }
    // An empty set never passes, or a phrase that selects nothing would match numbers the chain
    // does not have.
    return meant.count() > 0 && selected->atomIndices() == meant.atomIndices();
}

bool SelectionPhrase::resolves(const std::string& phrase, const Structure& structure) {
    return resolvedSelection(phrase, structure).has_value();
}

// ---- ViewportClicks ----

void ViewportClicks::send(const std::string& statement) const {
    if (callbacks_.onStatement) callbacks_.onStatement(statement);
}

void ViewportClicks::refuse(const std::string& why) {
    // The watcher hears the reason even when no onRefused callback is set.
    answered(why);
    if (callbacks_.onRefused) callbacks_.onRefused(why);
}

void ViewportClicks::handleViewportClick(int x, int y, bool adding, const Inputs& inputs) {
    // A provisional answer, given before any check, so that a path without a report of its own
    // still leaves one. Later branches report their own reason, and clickSelect ends with an empty
    // one once it has sent its statements.
    answered("ran, reached no statement");
    if (!inputs.picks) {
        answered("no engine");
        return;
    }
    const LayerHost::Size size = inputs.picks->drawableSize();
    if (size.width < 1 || size.height < 1) {
        answered("drawable is " + numbers::integer(size.width) + "x" + numbers::integer(size.height));
        return;
    }
    const Structure* structure = inputs.structure;
    std::optional<std::int64_t> ray;
    // The ray is cast even when the id buffer has an answer, so that the report below can give
    // both results.
    if (structure) ray = inputs.picks->rayAt(x, y, size.width, size.height, *structure);
    const std::optional<std::int64_t> id = inputs.picks->idAt(x, y, pickTolerance);
    // The id buffer comes first because it holds what was drawn and allows a few pixels of
    // tolerance; the ray steps in when it gives nothing.
    const std::optional<std::int64_t> atom = id ? id : ray;

    if (!atom || !structure || *atom < 0 || *atom >= structure->atomCount()) {
        answered("no atom at (" + numbers::integer(x) + ", " + numbers::integer(y) + "): id buffer gave " +
                 pickWord(id) + ", the ray gave " + pickWord(ray));
        // A click on empty space also drops a half-made measurement, and the callback is told so
        // that its prompt can go.
        measureFrom_.reset();
        if (callbacks_.onMeasurePending) callbacks_.onMeasurePending(std::nullopt);
        if (structure)
            send("select nothing");
        else
            answered("no structure");
        return;
    }

    const std::int64_t residue = structure->atoms.residueIndex[std::size_t(*atom)];
    // The residue index is used to address rows further on, so a value outside the table ends here
    // as a click on nothing.
    if (residue < 0 || residue >= structure->residueCount()) {
        answered("atom " + numbers::integer(*atom) + " has residue index " + numbers::integer(residue) +
                 ", outside 0..<" + numbers::integer(structure->residueCount()));
        send("select nothing");
        return;
    }
    if (tool == Shell::Tool::measure)
        measure(residue, *structure);
    else
        clickSelect(residue, adding, inputs);
}

void ViewportClicks::measure(std::int64_t residue, const Structure& structure) {
    // The first click only stores its residue and announces its label. No statement is made until
    // a second residue is clicked.
    if (!measureFrom_) {
        measureFrom_ = residue;
        if (callbacks_.onMeasurePending) callbacks_.onMeasurePending(ViewportLabels::label(residue, structure));
        return;
    }
    // Copied before the reset. Clearing the pending state ahead of the checks means that a pair
    // which cannot be named leaves no old start behind, and the next click begins a new
    // measurement.
    const std::int64_t first = *measureFrom_;
    measureFrom_.reset();
    if (callbacks_.onMeasurePending) callbacks_.onMeasurePending(std::nullopt);
    const std::optional<std::string> from = ResiduePhrase::of(first, structure);
    const std::optional<std::string> to = ResiduePhrase::of(residue, structure);
    if (!from || !to) return;
    // Both ends must read back as their own residue. The first that does not is named in the
    // refusal, and nothing is sent.
    for (const auto& [phrase, row] : {std::pair{*from, first}, std::pair{*to, residue}})
        if (!namesResidue(phrase, row, structure)) return refuse(unwritableChain(row, structure));
    send("measure distance between " + *from + " and " + *to);
}

void ViewportClicks::clickSelect(std::optional<std::int64_t> residue, bool adding, const Inputs& inputs) {
    if (!inputs.structure) {
        answered("no structure");
        return;
    }
    if (!residue) {
        send("select nothing");
        return;
    }
    const std::optional<std::string> phrase = ResiduePhrase::of(*residue, *inputs.structure);
    if (!phrase) {
        answered("residue index " + numbers::integer(*residue) + " has no author numbering to name it with");
        return;
    }
    if (!namesResidue(*phrase, *residue, *inputs.structure))
        return refuse(unwritableChain(*residue, *inputs.structure));
    // The open residues are read from the scene's statements on each click and not remembered
    // here, so edits to the script by other means are taken into account.
    const ResidueOpening::Open open = ResidueOpening::afterClick(
        *phrase, inputs.statements ? openedResidues(*inputs.statements) : ResidueOpening::Open{}, adding);
    if (callbacks_.onOpenResidues) callbacks_.onOpenResidues(open);
    // The selection goes out before the look, and the look only when the open residues give one.
    send(ResidueOpening::selectStatement(open));
    if (const std::optional<std::string> look = ResidueOpening::lookStatement(open)) send(*look);
    // No reason means that the click did make a statement; this replaces the provisional answer
    // given at the start.
    if (auto* observer = SessionObserver::current()) observer->clickAnswered(std::nullopt);
}

std::vector<std::string> ViewportClicks::openedResidues(const std::vector<Statement>& statements) {
    std::vector<std::string> open;
    for (const Statement& statement : statements) {
        if (statement.verb != Verb::show || !statement.object) continue;
        const bool sticks =
            std::any_of(statement.modifiers.begin(), statement.modifiers.end(), [](const Modifier& m) {
                // Compares the canonical text, so the style is recognised however the script
                // spelled it.
                return m.kind == Modifier::Kind::asStyle && m.canonical == "as sticks";
            });
        std::string text = statement.object->text();
        // The space after "residue" matters: "residue 5 of chain A" is kept, while "residues 3 to
        // 5 of chain A" is not a single opened residue and is passed over.
        if (sticks && text.starts_with("residue ")) open.push_back(std::move(text));
    }
    return open;
}

void ViewportClicks::lassoDragged(double x, double y) {
    if (tool != Shell::Tool::lasso) return;
    lasso_.push_back(Vec2{float(x), float(y)});
    // A single point draws no line yet, so the watcher is told from the second point on.
    if (lasso_.size() < 2) return;
    if (auto* observer = SessionObserver::current()) observer->lassoDrawn(std::int64_t(lasso_.size()));
}

void ViewportClicks::finishLasso(const Inputs& inputs, double viewWidth, double viewHeight) {
    std::vector<Vec2> points;
    // Swapped out before any check, so the stored lasso is empty on every way out and the next
    // drag starts clean.
    points.swap(lasso_);
    // Fewer than three points enclose no area.
    if (!inputs.picks || !inputs.structure || points.size() < 3) return;
    const LayerHost::Size size = inputs.picks->drawableSize();
    if (size.width < 1 || size.height < 1 || viewWidth <= 1 || viewHeight <= 1) return;
    // Drawable pixels per point of the view. A drawable 1600 wide over a view of 800 gives 2, so
    // the point (100, 50) becomes pixel (200, 100).
    const float scale = float(double(size.width) / viewWidth);
    for (Vec2& p : points) p = Vec2{p.x * scale, p.y * scale};

    const Structure& structure = *inputs.structure;
    std::unordered_set<std::int64_t> met;
    std::optional<std::string> chain;
    std::set<std::int64_t> numbers;
    std::optional<std::int64_t> firstKept;
    // The set yields atoms in ascending index, so the chain chosen is that of the lowest atom
    // whose residue has a number and a valid chain, not the chain with the most atoms inside.
    for (const std::int64_t atom : inputs.picks->idsInside(points)) {
        if (atom < 0 || atom >= structure.atomCount()) continue;
        const std::int64_t row = structure.atoms.residueIndex[std::size_t(atom)];
        // Many atoms share a residue. The insert stands last so that only valid rows are recorded,
        // and each is handled once.
        if (row < 0 || row >= structure.residueCount() || !met.insert(row).second) continue;
        const Residue& residue = structure.residues[std::size_t(row)];
        if (!residue.authSeqID) continue;
        if (residue.chainIndex < 0 || residue.chainIndex >= std::int64_t(structure.chains.size())) continue;
        const std::string& id = structure.chains[std::size_t(residue.chainIndex)].authAsymID;
        if (!chain) {
            chain = id;
            firstKept = row;
        } else if (id != *chain) {
            // A phrase names one chain, so residues of other chains inside the lasso are left out.
            continue;
        }
        numbers.insert(*residue.authSeqID);
    }
    // A lasso that caught nothing nameable sends no statement and leaves the current selection as
    // it is.
    if (!chain) return;
    const std::optional<std::string> phrase = SelectionPhrase::residues(numbers, *chain);
    if (!phrase) return;
    // firstKept was set together with the chain, so it has a value whenever this point is reached.
    if (!SelectionPhrase::selectsExactly(*phrase, structure, *chain, numbers))
        return refuse(unwritableChain(*firstKept, structure));
    send("select " + *phrase);
}

// ---- ViewportMenu ----

ViewportMenu ViewportMenu::make(const std::optional<std::string>& selected, const Structure* structure) {
    ViewportMenu menu;
    // The subject is woven into the titles and statements below. With "chain A" selected and a
    // style "sticks", the entry's statement is "show chain A as sticks".
    menu.subject = selected ? *selected : structure ? LoadDefaults::polymerSubject(*structure) : "the protein";
    const std::string& s = menu.subject;
    menu.heading = selected ? "Selected: " + *selected : "No selection \u2014 acting on " + s;
    menu.showTitle = "Show " + s + " As";
    // The title is worded for the menu, but the statement keeps the catalogue's own word, which is
    // what the statement language has to read. The ramps below work the same way.
    for (const std::string& style : MenuCatalogue::styles())
        menu.show.push_back({MenuCatalogue::menuTitle(style), "show " + s + " as " + style});
    menu.colourTitle = "Colour " + s;
    for (const std::string& ramp : MenuCatalogue::ramps())
        menu.colour.push_back({MenuCatalogue::menuTitle(ramp), "colour " + s + " " + ramp});
    menu.hide = {"Hide " + s, "hide " + s};
    menu.lookAt = {"Look at " + s, "look at " + s};
    menu.selectNothing = {"Select Nothing", "select nothing"};
    return menu;
}

} // namespace quib
