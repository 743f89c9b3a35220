/*
 * Turns structure data, timings, scores and script lines into finished strings, sizes and fill
 * levels that the margin can show as they are. The functions are static and keep no state beyond
 * one constant colour table, so nothing has to be called first. Some results do feed others: a
 * frame budget goes into the GPU reading, a contact group into its heading, and the ligand steps
 * clamp their index through MarginValues::heldIndex. Absent input usually gets its own wording or
 * drops its row, so callers need no special case for it.
 */
#include "QUIBApp/Session/MarginText.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "QUIBApp/Session/MarginValues.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Panels/MarginState.hpp"

namespace quib {

namespace {

// printf formatting with a full stop for the decimal point, whatever the locale.
std::string marginFormat(double value, int decimals) { return numbers::fixed(value, decimals); }

// Puts the separator between parts only, so no parts give an empty string and one part comes back
// unchanged. Empty parts are not skipped and would still get their separator.
std::string joinedMarginText(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += separator;
        out += parts[k];
    }
    return out;
}

} // namespace

// MARK: flow wrapping

FlowWrap::Size FlowWrap::measure(const std::vector<Size>& items, std::optional<double> width, double spacing) {
    // Must wrap exactly as place does, or the height reserved here would not match the rows drawn
    // there. With width 100, spacing 10 and three items 40 wide, the second ends at 90 and stays;
    // the third would end at 140 and starts row two.
    const double W = width.value_or(0);
    double x = 0, y = 0, rowHeight = 0;
    for (const Size& item : items) {
        // The x > 0 test keeps the first item of a row from wrapping, so an item wider than the
        // row does not leave an empty row above it.
        if (x > 0 && x + item.width > W) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, item.height);
        x += item.width + spacing;
    }
    // y holds only the finished rows, so the height of the last, still open row is added here. The
    // width returned is the proposed one, not the widest row, and is 0 when none was proposed.
    return {W, y + rowHeight};
}

// Runs the same wrap as measure, shifted to the origin of the given frame. Frames come back one
// per item and in item order, so callers can pair them by index. Items in a row share its top
// edge, and the height of the given frame is not consulted: rows may run past it.
std::vector<FlowWrap::Frame> FlowWrap::place(const Frame& in, const std::vector<Size>& items, double spacing) {
    std::vector<Frame> out;
    out.reserve(items.size());
    const double right = in.x + in.width;
    double x = in.x, y = in.y, rowHeight = 0;
    for (const Size& item : items) {
        if (x > in.x && x + item.width > right) {
            x = in.x;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        out.push_back({x, y, item.width, item.height});
        rowHeight = std::max(rowHeight, item.height);
        x += item.width + spacing;
    }
    return out;
}

// MARK: meters

const std::array<MarginMeters::Rgb, 4>& MarginMeters::heatmap() {
    static const std::array<Rgb, 4> colours{
        {{0.16, 0.49, 0.75}, {0.30, 0.73, 0.62}, {0.95, 0.73, 0.22}, {0.86, 0.31, 0.20}}};
    return colours;
}

std::optional<MarginMeters::Model> MarginMeters::model(std::int64_t calls, double activity, double lastDuration,
                                                       bool available) {
    // A model that is unavailable now but has been called, or is active, still gets a meter.
    if (!available && calls == 0 && activity == 0) return std::nullopt;
    Model m;
    // Activity wins over the last timing, so a running call reads "asking" rather than an old
    // duration. The duration arrives in seconds: 0.0424 becomes 42.4 and reads "42 ms".
    if (activity > 0.99)
        m.reading = "asking";
    else if (calls > 0)
        m.reading = numbers::fixed(std::round(lastDuration * 1000), 0) + " ms";
    else
        m.reading = available ? "ready" : "unavailable";
    m.level = std::clamp(activity, 0.0, 1.0);
    m.unlitInBorder = !available;
    // Unlike the reading, this value ignores the call count: a model that was used and is now
    // unavailable shows its last milliseconds but is announced as "unavailable".
    m.accessibilityValue = activity > 0.99 ? "asking" : available ? "ready" : "unavailable";
    return m;
}

// A rate below 2 counts as 1 frame a second, which also keeps a reported 0 from dividing by zero.
// 120 gives about 8.3 ms, 0 gives 1000 ms.
double MarginMeters::budget(std::optional<double> framesPerSecond) {
    if (!framesPerSecond) return 1000.0 / 60;
    return 1000.0 / (*framesPerSecond < 2 ? 1 : *framesPerSecond);
}

// A raster median that is missing or not above zero counts as not measured. Only raster time fills
// the meter; the traced median appears in words alone, so a settling view without raster times
// keeps level 0.
MarginMeters::Gpu MarginMeters::gpuText(std::optional<double> rasterMedian, double budget, double tracedMedian) {
    const bool raster = rasterMedian && *rasterMedian > 0;
    if (!raster && tracedMedian > 0) return {"settling, " + marginFormat(tracedMedian, 1) + " ms a sample", 0};
    if (!raster) return {"not timed yet", 0};
    const double r = *rasterMedian;
    // 5 ms against a budget of 16.7 ms gives a level of 0.3, which lights four of the twelve
    // cells. Frames over budget stop at a full meter, while the text still gives the real time.
    const double level = std::min(r / budget, 1.0);
    std::string reading = marginFormat(r, 1) + " of " + marginFormat(budget, 1) + " ms";
    if (tracedMedian > 0) reading += " \u00b7 settling " + marginFormat(tracedMedian, 0) + " a sample";
    return {reading, level};
}

// MARK: header

std::string HeaderSheet::citationLine(const PDBHeader::Citation& c) {
    // Each field is optional and is left out together with its separator, so a citation with only
    // a title and year reads as those two joined by one dot.
    std::vector<std::string> parts;
    if (c.title) parts.push_back(*c.title);
    if (c.journal) parts.push_back(*c.journal);
    if (c.year) parts.push_back("(" + numbers::integer(*c.year) + ")");
    if (c.doi) parts.push_back("doi:" + *c.doi);
    return joinedMarginText(parts, " \u00b7 ");
}

std::vector<HeaderSheet::Row> HeaderSheet::rows(const PDBHeader& h) {
    std::vector<Row> out;
    // Drops a value that is empty as well as one that is absent. The title and keywords rows below
    // test only for presence.
    auto pair = [&](std::string label, const std::optional<std::string>& value) {
        if (value && !value->empty()) out.push_back({false, std::move(label), *value});
    };
    if (h.title) out.push_back({true, "title", *h.title});
    pair("entry", h.entryID);
    pair("method", h.method);
    if (h.resolution) out.push_back({false, "resolution", marginFormat(double(*h.resolution), 2) + " A"});
    if (h.rWork) out.push_back({false, "R-work", marginFormat(double(*h.rWork), 3)});
    // A missing R-free is spelled out only beside an R-work. An entry with neither figure gets
    // neither row.
    if (h.rFree)
        out.push_back({false, "R-free", marginFormat(double(*h.rFree), 3)});
    else if (h.rWork)
        out.push_back({false, "R-free", "not reported"});
    pair("deposited", h.depositionDate);
    pair("revised", h.revisionDate);
    pair("classification", h.classification);
    if (h.keywords) out.push_back({true, "keywords", *h.keywords});
    if (!h.depositors.empty()) out.push_back({true, "authors", joinedMarginText(h.depositors, ", ")});
    if (h.citation) out.push_back({true, "citation", citationLine(*h.citation)});
    return out;
}

// MARK: contacts

std::vector<ContactGroups::Group> ContactGroups::grouped(const std::vector<ContactTable::Row>& rows) {
    // Keeps the order of the input twice over: groups by first appearance, rows as they came
    // within each. Kinds A, B, A give A with two rows, then B with one.
    std::vector<Group> out;
    for (const ContactTable::Row& row : rows) {
        auto at = std::find_if(out.begin(), out.end(), [&](const Group& g) { return g.first == row.kind; });
        // insert may reallocate the vector, so the iterator it returns replaces the old one before
        // the row is added.
        if (at == out.end()) at = out.insert(out.end(), Group{row.kind, {}});
        at->second.push_back(row);
    }
    return out;
}

std::string ContactGroups::head(const Group& group) {
    return group.first + "  " + numbers::integer(std::int64_t(group.second.size()));
}

std::string ContactGroups::distance(float angstrom) { return marginFormat(double(angstrom), 2) + " A"; }

// MARK: ligand chooser

std::int64_t LigandChooser::clamp(std::int64_t index, std::int64_t count) {
    // A negative count becomes 0 before the cast, since as an unsigned size it would turn into a
    // huge one. Index 7 of 3 gives 2, and index -4 gives 0.
    return std::int64_t(MarginValues::heldIndex(index, std::size_t(std::max<std::int64_t>(0, count))).value_or(0));
}

std::string LigandChooser::counter(std::int64_t index, std::int64_t count) {
    return numbers::integer(clamp(index, count) + 1) + " of " + numbers::integer(count);
}

// Steps back with wrap-around. Adding count keeps the left side of % from going negative, as C++
// would then give a negative remainder: index 0 of 3 becomes (0 - 1 + 3) % 3 = 2.
std::int64_t LigandChooser::previous(std::int64_t index, std::int64_t count) {
    if (count <= 0) return 0;
    return (clamp(index, count) - 1 + count) % count;
}

std::int64_t LigandChooser::next(std::int64_t index, std::int64_t count) {
    // An empty list has to leave here, because % by zero is undefined. After that, index 2 of 3
    // wraps to 0, and a stale index 9 is first clamped to 2 and wraps the same way.
    if (count <= 0) return 0;
    return (clamp(index, count) + 1) % count;
}

// No failure is read as still loading, so a caller should ask for this note only while there is no
// depiction to show.
std::string LigandChooser::depictionNote(std::string_view code, const std::optional<std::string>& failure) {
    if (failure) return "no depiction for " + std::string(code) + ": " + *failure;
    return "reading the dictionary entry for " + std::string(code) + "\u2026";
}

std::string LigandChooser::missingAtomRefusal(std::string_view atom, std::int64_t number, std::string_view chain) {
    return std::string(atom) + " is not in residue " + numbers::integer(number) + " of chain " + std::string(chain);
}

std::string LigandChooser::missingAtomNotice(std::string_view atom, std::string_view code) {
    return std::string(atom) + " is in the " + std::string(code) +
           " dictionary and not in this file, so there is nothing to select";
}

// MARK: matrix card

MatrixFaces::Face MatrixFaces::face(bool hasPAE, const std::optional<ValidationReport>& validation) {
    // A PAE matrix takes precedence even when a validation report is present. A report without
    // RSRZ values is kept apart from no report at all, so that the card can explain the gap.
    if (hasPAE) return Face::matrix;
    if (!validation) return Face::none;
    return validation->rsrzTrace().empty() ? Face::noRSRZ : Face::rsrz;
}

std::vector<MatrixFaces::WorstRow> MatrixFaces::worst(const ValidationReport& report) {
    std::vector<ValidationReport::Residue> trace = report.rsrzTrace();
    // Highest RSRZ first, and the stable sort leaves equal scores in trace order, so the five rows
    // kept do not change between calls. The sort works on a local vector and leaves the report as
    // it was.
    std::stable_sort(trace.begin(), trace.end(),
                     [](const auto& a, const auto& b) { return a.rsrz.value_or(0) > b.rsrz.value_or(0); });
    if (trace.size() > 5) trace.resize(5);
    std::vector<WorstRow> out;
    for (const auto& r : trace) {
        std::string phrase = "residue " + numbers::integer(r.number);
        if (!r.chain.empty()) phrase += " of chain " + r.chain;
        out.push_back({r.chain + "|" + numbers::integer(r.number), r.name, r.number, r.chain, r.rsrz.value_or(0),
                       std::move(phrase)});
    }
    return out;
}

std::string MatrixFaces::rsrzCaption(const ValidationReport& report) {
    const auto n = std::int64_t(report.rsrzTrace().size());
    // The residues without a score are found by subtraction: 120 in the report and 112 in the
    // trace leave 8 that are not plotted.
    const auto m = std::int64_t(report.residues.size()) - n;
    return numbers::integer(n) + " residues with an RSRZ \u00b7 " + numbers::integer(report.outlierCount()) +
           " above 2, the wwPDB's own threshold \u00b7 " + numbers::integer(m) +
           " modelled residues have none and are not plotted";
}

// Picks one of three explanations: method unknown, a diffraction method that would be expected to
// have scores, or a method that yields no such density. The match is made on an uppercased copy,
// so "X-ray diffraction" is recognised, while the text quotes the method as it was given.
std::string MatrixFaces::noRSRZ(std::int64_t residues, const std::optional<std::string>& method) {
    const std::string r = numbers::integer(residues);
    if (!method || method->empty())
        return r + " modelled residues, and the wwPDB report carries an RSRZ for none of them. That is the report's "
                   "own content, not a failure to read it.";
    if (text::contains(text::uppercased(*method), "DIFFRACTION"))
        return r + " modelled residues, and no RSRZ for any of them, although this is a " + *method +
               " structure. That is the report's own content.";
    return r + " modelled residues, and no RSRZ for any of them: this is a " + *method +
           " structure, and a real-space R-factor Z-score measures fit to a density from diffraction. The wwPDB "
           "report carries none for a method that produces no such density.";
}

std::string MatrixFaces::paeCaption(std::int64_t count) {
    return numbers::integer(count) + " residues \u00b7 aligned on the vertical, scored on the horizontal";
}

double MatrixFaces::span(float maximum) { return std::max(double(maximum), 0.001); }

// Five evenly spaced labels from 0 to the span, in whole numbers, with the unit on the last alone:
// a span of 32 gives 0, 8, 16, 24 and 32 Å. Very small spans round to 0 throughout.
std::array<std::string, 5> MatrixFaces::ticks(double span) {
    std::array<std::string, 5> out;
    for (int k = 0; k < 5; ++k) out[std::size_t(k)] = marginFormat(span * k / 4, 0);
    out[4] += " \u00c5";
    return out;
}

// MARK: script column and tabs

FeatureTab MarginScript::requestedTab(const std::vector<std::string>& arguments, std::ostream* err) {
    const auto at = std::find(arguments.begin(), arguments.end(), "--tab");
    // A trailing "--tab" with no name after it falls back to chat without a warning; only an
    // unknown name is reported.
    if (at == arguments.end() || at + 1 == arguments.end()) return FeatureTab::chat;
    if (auto tab = FeatureTab::fromRawValue(*(at + 1))) return *tab;
    if (err) {
        std::vector<std::string> names;
        for (const FeatureTab tab : FeatureTab::allCases()) names.emplace_back(tab.rawValue());
        *err << "tab       no panel is called " << text::escapedControls(*(at + 1)) << " \u2014 the names are "
             << joinedMarginText(names, ", ") << ". " << defaultTabWarning << "\n";
    }
    return FeatureTab::chat;
}

bool MarginScript::expandRequested(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--expand") != arguments.end();
}

std::vector<std::pair<std::int64_t, std::string>> MarginScript::visibleLines(const std::vector<std::string>& script,
                                                                             const std::optional<std::string>& filter) {
    // Each index is the line's place in the whole script, not in the filtered list. If the filter
    // keeps the second and fourth lines, the indices are 1 and 3, so an action on a visible line
    // still reaches the right one.
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (std::size_t k = 0; k < script.size(); ++k)
        if (!filter || MarginState::line(script[k], *filter)) out.emplace_back(std::int64_t(k), script[k]);
    return out;
}

std::string MarginScript::notesLabel(std::size_t count, bool expanded) {
    if (expanded) return "hide";
    return numbers::integer(std::int64_t(count)) + (count == 1 ? " note" : " notes");
}

std::string MarginScript::notesTooltip(bool expanded) {
    return expanded ? "Hide what the renderer said about this line" : "What the renderer said about this line";
}

MarginScript::Rewrite MarginScript::ramaRewrite(const std::string& statement) {
    // 7 is the length of "select ". "select residue 42" opens "residue 42" and runs nothing,
    // whereas "select chain A" and statements without that prefix come back whole, to be run.
    const std::string r = statement.starts_with("select ") ? statement.substr(7) : std::string();
    if (r.starts_with("residue ")) return {{r}, std::nullopt};
    return {{}, statement};
}

MarginScript::RamaFit MarginScript::ramaFit(double width, double height, double captionHeight) {
    RamaFit fit;
    // A width of 300, a height of 400 and a caption of 20 give min(376, 300) = 300 for the side
    // and 400 - 300 + 26 - 40 - 12 = 74 to spare. At a height of 60 the side is held at 80 and the
    // spare at 0.
    fit.side = std::max(std::min(height - captionHeight - 4, width), 80.0);
    fit.spare = std::max(height - fit.side + 26 - 2 * captionHeight - 12, 0.0);
    return fit;
}

// The first residue of a nucleic acid entity settles the wording, even if protein is present too.
// Residues whose entity is unknown or has no polymer kind are passed over.
std::string MarginScript::noRamachandran(const Structure& structure) {
    bool nucleic = false;
    for (const Residue& residue : structure.residues) {
        const auto entity = structure.entities.find(residue.entityID);
        if (entity == structure.entities.end() || !entity->second.polymerKind) continue;
        if (entity->second.polymerKind->isNucleicAcid()) {
            nucleic = true;
            break;
        }
    }
    return nucleic ? "no phi or psi to plot: a Ramachandran plot is about the protein backbone, and this structure is "
                     "a nucleic acid."
                   : "no residue here has the N, CA and C atoms a phi/psi pair is measured from.";
}

std::optional<std::string> MarginScript::refusal(std::string_view text) {
    // White space at the ends is the typist's and is trimmed as ever; a tab is a space.
    for (const char c : text::trimmedWhiteSpace(text)) {
        // char may be signed, and the bytes of accented letters and other UTF-8 text would then
        // compare as negative, fall below 0x20 and be refused.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7f)
            return c == '\n' || c == '\r'
                       ? "A statement is one line, and this text holds a line break: nothing was run. Send its "
                         "lines one at a time."
                       : "This text holds a control character a statement cannot carry: nothing was run.";
    }
    return std::nullopt;
}

std::string MarginScript::annotationsSummary(const std::vector<MarginPanels::Chip>& chips) {
    if (chips.empty()) return "no structure";
    const auto live = std::count_if(chips.begin(), chips.end(), [](const auto& c) { return c.isLive(); });
    return numbers::integer(std::int64_t(live)) + " of " + numbers::integer(std::int64_t(chips.size()));
}

std::string MarginScript::interactionsSummary(const std::vector<Interactions::Kind>& kinds) {
    return kinds.empty() ? "no ligand" : std::string(ContactGroups::scope);
}

// What a click would do comes first: residues, then a statement. Only a chip with neither
// describes the state of its source.
std::string MarginScript::chipTooltip(const MarginPanels::Chip& chip) {
    if (!chip.residues.empty()) return "show and select " + joinedMarginText(chip.residues, ", ");
    if (chip.statement) return *chip.statement;
    switch (chip.state.kind) {
    case MarginPanels::SourceState::Kind::pending: return "\u2026";
    case MarginPanels::SourceState::Kind::ready: return chip.label;
    case MarginPanels::SourceState::Kind::offline: return "offline";
    case MarginPanels::SourceState::Kind::absent: return chip.state.reason;
    }
    // Reached only if the kind holds none of the listed values. Leaving out a default lets
    // compilers warn when a new kind is not handled above.
    return chip.label;
}

} // namespace quib
