/*
 * Carries out the launch options that test a shown window: a check acts on the view or reads its
 * state, prints lines with a fixed prefix and, in most cases, ends the process with a status.
 * Where the effect takes time, the second half is posted on the context's scheduler under the
 * number of its launch step and works from values copied beforehand. The run and export checks
 * poll for a structure first, because the launch opens one in a later step. Status 2 generally
 * means the check had nothing to work on, and 1 that it ran and failed. Under --storeshot some
 * checks leave the process running.
 */
#include "QUIBApp/Launch/SelfChecks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Session/ModelMeter.hpp"
#include "QUIBApp/Session/OnDeviceTranslator.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib {

namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

// Each line may echo a launch option's value or a name from a file: escaped.
void say(std::ostream& stream, const std::string& line) {
    // Flushed line by line, because context.end may stop the process right after the last one.
    stream << text::escapedControls(line) << "\n";
    stream.flush();
}

} // namespace

std::string SelfChecks::chromeState(const ShellView& view) {
    // Focus mode hides all three parts, so a panel switched on behind it still reads false: with
    // both panels on and focus mode on, the text is "script=false sequence=false
    // contextBar=false".
    return std::string("script=") + flag(view.panels.showScript() && !view.panels.focusMode()) +
           " sequence=" + flag(view.panels.showSequence() && !view.panels.focusMode()) +
           " contextBar=" + flag(!view.panels.focusMode());
}

void SelfChecks::chrome(ShellView& view, LaunchContext& context, const std::string& toggle) {
    // Taken before the request is made and copied into the later half, which has nothing else to
    // compare with.
    const std::string before = chromeState(view);
    say(*context.out, "chrome    before  " + before);
    if (toggle == "script")
        view.requests.toggleScript.bump();
    else if (toggle == "sequence")
        view.requests.toggleSequence.bump();
    else if (toggle == "focus")
        view.requests.toggleFocus.bump();
    else {
        // A name that is none of the three ends the check here, with no comparison posted.
        say(*context.out, "chrome    unknown toggle " + toggle);
        context.end(2);
        return;
    }
    // The second counts from the due time of the work running now: a toggle made at 2.5 is read at
    // 3.5, and one made at 0.2 for a store shot at 1.2.
    context.scheduler->after(1.0, 3, [&view, &context, before] {
        const std::string after = chromeState(view);
        say(*context.out, "chrome    after   " + after);
        // An unchanged state means the toggle had no effect, which is the failure.
        if (!context.storeShot()) context.end(after == before ? 1 : 0);
    });
}

void SelfChecks::runWhenReady(ShellView& view, LaunchContext& context, int attempt) {
    // After readyAttempts tries the lines are submitted even without a structure, so the report
    // still appears instead of the wait going on for good.
    if (!view.shown.structure() && attempt < readyAttempts) {
        context.scheduler->after(0.1, 6, [&view, &context, attempt] { runWhenReady(view, context, attempt + 1); });
        return;
    }
    for (const std::string& line : context.values("--run")) {
        // Success is judged by the scene's script growing, so the length is read on both sides of
        // the submit; a line that adds nothing is reported as NONE.
        const std::size_t before = view.scene.scene().script.size();
        view.submit(line);
        const std::size_t after = view.scene.scene().script.size();
        // Notices are keyed by the zero-based place of a script line: with three lines after the
        // submit, key 2 is looked up. An empty script uses key 0 rather than -1.
        const auto found = view.cards.rendererNotices().find(after == 0 ? 0 : std::int64_t(after) - 1);
        const std::size_t notes = found == view.cards.rendererNotices().end() ? 0 : found->second.size();
        say(*context.err, std::string("ran       ") + (after > before ? "ok  " : "NONE") + "  notes " +
                              std::to_string(notes) + "  " + line);
    }
    const bool debug = context.environment("QUIB_ARGV_DEBUG");
    // The check finishes without ending the process, so other options given with --run can still
    // do their part.
    if (!debug) return;
    const auto& script = view.scene.scene().script;
    for (std::size_t i = 0; i < script.size(); ++i)
        say(*context.out, "after     " + std::to_string(i + 1) + ". " + script[i]);
    // One measurement can hold several pairs, so the two totals are counted apart.
    std::size_t pairs = 0;
    for (const auto& measurement : view.measurements.all()) pairs += measurement.pairs.size();
    say(*context.out, "after     measurements: " + std::to_string(view.measurements.all().size()) +
                          ", pairs: " + std::to_string(pairs));
}

void SelfChecks::printScript(ShellView& view, LaunchContext& context) {
    const auto& script = view.scene.scene().script;
    for (std::size_t i = 0; i < script.size(); ++i)
        say(*context.out, "script    " + std::to_string(i + 1) + ". " + script[i]);
    say(*context.out, "\u2500\u2500 the file that would be saved \u2500\u2500");
    const std::string file = view.script.text();
    std::size_t from = 0;
    // Splits the text at newlines and leaves out empty lines. For "a\n\nb", of size 4, it prints
    // a, skips the empty piece at 2, then finds no further newline, takes the end as 4 and prints
    // b; from becomes 5 and the loop ends.
    while (from <= file.size()) {
        const std::size_t to = std::min(file.find('\n', from), file.size());
        if (to > from) say(*context.out, "file      " + file.substr(from, to - from));
        from = to + 1;
    }
    for (const auto& [key, notices] : view.cards.rendererNotices())
        for (const std::string& notice : notices)
            say(*context.out, "notice    [" + std::to_string(key) + "] " + notice);
    context.end(0);
}

void SelfChecks::translate(ShellView&, LaunchContext& context, const std::string& text) {
    if (!context.model || !context.model->isAvailable()) {
        // The precondition is missing: the line says so and the status agrees.
        say(*context.out, "translate unavailable \u2014 the system model is off or still downloading");
        context.end(2);
        return;
    }
    // A reply is offered when it parses, as the British rendering of its statement.
    const SuggestionValidator validate = [](const std::string& reply) -> std::optional<std::string> {
        // The parser refuses by throwing; here that only means the reply is not offered.
        try {
            return Canon::parse(reply).render(ScriptLocale::enGB);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    // Written by the worker and read after join, so it needs no lock. The join also keeps the
    // locals that the thread refers to alive for as long as it runs.
    std::optional<std::string> result;
    // The model is asked off this thread; the meter's calls wait on the main actor's queue.
    std::thread([&] {
        result = OnDeviceTranslator::suggestion(
            text, OnDeviceTranslator::vocabulary(), validate, *context.model,
            OnDeviceTranslator::onMainActor(ModelMeter::shared().shared_from_this(), MainActor::sharedScheduler()));
    }).join();
    say(*context.out, "translate " + text);
    say(*context.out, "       -> " + result.value_or("(nothing usable)"));
    // No usable reply gives 2, the same status as a missing model, and not 1.
    context.end(result ? 0 : 2);
}

void SelfChecks::find(ShellView& view, LaunchContext& context, const std::string& query) {
    view.setSearchQuery(query);
    // query is copied because the caller's string may be gone when this runs.
    context.scheduler->after(0.2, 5, [&view, &context, query] {
        const auto& result = view.sequence.searchResult();
        if (!result) {
            // A missing ribbon ends the process even for a store shot; the test for --storeshot
            // further down covers only a search that had a result.
            say(*context.out, "find      no ribbon");
            context.end(2);
            return;
        }
        std::string listed;
        // At most eight columns are listed, separated by commas; the summary before them is
        // printed whatever their number.
        for (std::size_t k = 0; k < result->columns.size() && k < 8; ++k)
            listed += (k ? ", " : "") + numbers::integer(result->columns[k]);
        say(*context.out, "find      \"" + query + "\" -> " + result->summary + ", columns [" + listed + "]");
        say(*context.out, "find      Return: " + result->statement.value_or("(nothing)"));
        if (!context.storeShot()) context.end(result->columns.empty() ? 1 : 0);
    });
}

void SelfChecks::sequenceWindow(ShellView& view, LaunchContext& context) {
    if (!view.sequence.ribbon()) {
        say(*context.out, "seq       no ribbon");
        context.end(2);
        return;
    }
    // The ribbon is tested first because this message reads its column count. A ribbon without a
    // window is a failure, while no ribbon at all means there was nothing to test.
    if (!view.sequence.window()) {
        say(*context.out,
            "seq       NO WINDOW (total " + numbers::integer(view.sequence.ribbon()->columnCount()) + ")");
        context.end(1);
        return;
    }
    const SequenceWindow& window = *view.sequence.window();
    const auto range = window.range();
    say(*context.out, "seq       total " + numbers::integer(window.total) + " window " + numbers::integer(range.lower) +
                          "\u2026" + numbers::integer(range.upper) + " span " + numbers::integer(range.count()) +
                          " whole " + flag(window.isWholeChain()));
    context.end(0);
}

// Gives the middle of the selected atoms as fractions of the drawable's width and height, or
// nothing when there is no structure, no selection, no engine, or the point falls outside the
// picture.
std::optional<std::pair<double, double>> SelfChecks::selectionAnchor(const ShellView& view) {
    const auto& selected = view.scene.scene().selected;
    if (!view.shown.structure() || !selected) return std::nullopt;
    const auto atoms = CanvasEngine::resolveKey(*selected, view.scene.scene(), *view.shown.structure());
    CanvasEngine* engine = CanvasEngine::existing();
    if (!atoms || !engine) return std::nullopt;
    // Summed as double and narrowed to float only after the division, so a large selection does
    // not lose precision along the way.
    double x = 0, y = 0, z = 0;
    std::int64_t count = 0;
    for (std::int64_t atom : atoms->atomIndices()) {
        // Indices outside the shown structure are skipped and not counted, so they neither read
        // past the coordinate arrays nor pull the mean.
        if (atom < 0 || atom >= view.shown.structure()->atomCount()) continue;
        x += view.shown.structure()->atoms.x[std::size_t(atom)];
        y += view.shown.structure()->atoms.y[std::size_t(atom)];
        z += view.shown.structure()->atoms.z[std::size_t(atom)];
        ++count;
    }
    if (count == 0) return std::nullopt;
    const LayerHost::Size size = engine->host().drawableSize();
    // Also keeps a zero height out of the aspect ratio below. With QUIB_SHOW_CHROME set, a
    // drawable without a size gives the middle, 0.5 and 0.5, instead of nothing.
    if (size.width < 1 || size.height < 1) {
        if (std::getenv("QUIB_SHOW_CHROME")) return std::pair(0.5, 0.5);
        return std::nullopt;
    }
    const Vec3 centroid{float(x / double(count)), float(y / double(count)), float(z / double(count))};
    const auto fraction = engine->camera().screenFraction(centroid, float(size.width) / float(size.height));
    // Both fractions must lie strictly between 0 and 1. Testing for inside and negating it also
    // refuses a value that is not a number, which would pass a test for outside.
    if (!fraction || !(fraction->x > 0 && fraction->x < 1 && fraction->y > 0 && fraction->y < 1)) return std::nullopt;
    return std::pair(double(fraction->x), double(fraction->y));
}

void SelfChecks::site(ShellView& view, LaunchContext& context) {
    if (!view.sequence.ribbon()) {
        say(*context.out, "site      no ribbon");
        context.end(2);
        return;
    }
    const auto& columns = view.sequence.ribbon()->columns;
    // The first marked column is the one tested, however many the ribbon has.
    const auto marked = std::find_if(columns.begin(), columns.end(), [](const RibbonColumn& c) { return c.site; });
    if (marked == columns.end()) {
        say(*context.out, "site      no marker on this structure");
        context.end(1);
        return;
    }
    const std::int64_t k = marked - columns.begin();
    const std::string label = marked->siteLabel.value_or("?");
    // The click goes through the view's own ribbon handler, so the lines below report what it
    // selected and wrote. The selection and the cards have to be read after it.
    view.handleRibbon(RibbonGesture::click(k, RibbonTrack::sequence));
    const auto& selected = view.scene.scene().selected;
    say(*context.out, "site      column " + numbers::integer(k) + " [" + label + "] -> " +
                          (selected ? *selected : std::string("nothing")));
    const auto& cards = view.script.cards();
    say(*context.out, "site      wrote: " + (cards.empty() ? std::string("(none)") : cards.back().line()));
    // A missing anchor is reported but does not change the status, which rests on the selection
    // alone.
    if (const auto anchor = selectionAnchor(view))
        say(*context.out,
            "site      popover at " + numbers::fixed(anchor->first, 2) + ", " + numbers::fixed(anchor->second, 2));
    else
        say(*context.out, "site      popover ABSENT (no anchor)");
    const std::set<std::int64_t> span = view.selectedSpan();
    std::string first;
    std::size_t n = 0;
    for (std::int64_t c : span) {
        // Stops after six columns; the line below still gives the full count. The set is ordered,
        // so these are the lowest six.
        if (n++ == 6) break;
        first += (first.empty() ? "" : ",") + numbers::integer(c);
    }
    say(*context.out, "site      highlights " + numbers::integer(std::int64_t(span.size())) + " column(s): " + first);
    if (context.storeShot()) return;
    // QUIB_STAY keeps the window open after the report, as --storeshot does just above.
    if (!context.environment("QUIB_STAY")) context.end(selected ? 0 : 1);
}

void SelfChecks::pick(ShellView&, LaunchContext& context) {
    // Only a canvas makes the engine; a check never does.
    CanvasEngine* engine = CanvasEngine::existing();
    if (!engine) {
        say(*context.out, "pick      no engine");
        context.end(2);
        return;
    }
    const LayerHost::Size size = engine->host().drawableSize();
    // Without a size there is no pixel to aim at, so this counts as a check that could not run.
    if (size.width <= 0 || size.height <= 0) {
        say(*context.out, "pick      no drawable");
        context.end(2);
        return;
    }
    // The starting aim is the middle, such as 800,450 in a drawable of 1600x900. It stands only
    // when no atom pixels are found.
    int x = size.width / 2, y = size.height / 2;
    std::string aim = "the drawable's middle \u2014 NO atom pixels were drawn, so this measures whether anything "
                      "rendered at all";
    // Aiming at the middle of the atom pixels matters for a figure that is off centre, where the
    // drawable's own middle could be empty background.
    if (const auto centroid = engine->renderer().liveAtomCentroid(); centroid && centroid->count >= 1) {
        x = int(std::lround(centroid->x));
        y = int(std::lround(centroid->y));
        aim = "the figure's middle, " + numbers::integer(centroid->count) + " atom pixels";
    }
    say(*context.out, "pick      drawable " + numbers::integer(size.width) + "x" + numbers::integer(size.height) +
                          ", aiming at " + aim);
    const std::string at = "pick      " + numbers::integer(x) + "," + numbers::integer(y);
    if (const auto atom = engine->renderer().pickLive(x, y, 24)) {
        say(*context.out, at + " -> atom " + numbers::integer(*atom));
        context.end(0);
    } else {
        say(*context.out, at + " -> nothing");
        context.end(1);
    }
}

void SelfChecks::exportWhenReady(ShellView& view, LaunchContext& context, const std::string& path, int attempt) {
    // Polls at the same pace as --run. When both are due at the same moment, step 6 goes before
    // step 7, so the submitted lines are in the scene before the export is asked for.
    if (!view.shown.structure() && attempt < readyAttempts) {
        context.scheduler->after(
            0.1, 7, [&view, &context, path, attempt] { exportWhenReady(view, context, path, attempt + 1); });
        return;
    }
    std::error_code error;
    // Made absolute now, so the check six seconds later looks at the same place even if the
    // working folder has changed.
    const std::filesystem::path destination = std::filesystem::absolute(path, error);
    // What stood there when the export was asked for: a file left from before is not this export's.
    // (File times come from a coarse clock, so the request is not compared with a clock reading.)
    std::optional<std::filesystem::file_time_type> before;
    {
        // A file that is not there yet sets the error and leaves before empty; any file found
        // later then counts as new.
        std::error_code missing;
        const auto stamp = std::filesystem::last_write_time(destination, missing);
        if (!missing) before = stamp;
    }
    // Marks where the new cards begin, so an older Export card is not taken as the reason for this
    // failure.
    const std::size_t cardsBefore = view.cards.size();
    view.requests.exportRequested = true;
    context.scheduler->after(6, 7, [&view, &context, destination, before, cardsBefore] {
        std::error_code failed;
        const bool exists = std::filesystem::is_regular_file(destination, failed);
        const auto size = exists ? std::filesystem::file_size(destination, failed) : 0;
        const auto written =
            exists ? std::filesystem::last_write_time(destination, failed) : std::filesystem::file_time_type();
        // The file must exist, have some content and carry a time other than the one noted before
        // the request. An old file left untouched fails on the last test.
        if (exists && !failed && size > 0 && (!before || written != *before)) {
            say(*context.out,
                "export    wrote " + destination.filename().string() + " \u00b7 " + std::to_string(size) + " bytes");
            context.end(0);
            return;
        }
        // The full path goes to the error stream here, while success prints just the file name.
        // The loop below starts at the first new card: with two cards before and four now it reads
        // places 2 and 3, and if cards have been removed since, min keeps the start within the
        // list.
        say(*context.err, "export    NOT WRITTEN " + destination.string());
        // Why, when the export said it: the card is in a window the harness may not show.
        for (std::size_t k = std::min(cardsBefore, view.cards.size()); k < view.cards.size(); ++k)
            if (view.cards[k].title == "Export") say(*context.err, "export    " + view.cards[k].body.text());
        context.end(1);
    });
}

} // namespace quib
