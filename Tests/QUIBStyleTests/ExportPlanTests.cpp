/*
 * Checks the way from a journal preset to an export plan, and the reading of the same choices from
 * a script. A preset fixes the printed width and the resolutions; Exporter::plan turns an
 * ExportRequest into pixel width, dpi, warnings and a vector and raster split, or throws an
 * ExportError. TypeLegibility supplies the messages that a plan carries as warnings or an error as
 * refusals. ExportClause works from parsed statements instead and falls back on defaults for what
 * they leave out. The table presetRows is shared by several tests and has to keep the order of
 * JournalPreset::allCases.
 */
#include "QUIBStyle/Look/ExportClause.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Look/ExportPlan.hpp"
#include "QUIBStyle/Look/JournalPreset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quib {
namespace {

// The lines that read as statements, as a script's text enters.
std::vector<Statement> readable(const std::vector<std::string>& lines) {
    // A line that does not parse is dropped without a failure, so the result can be shorter than
    // the input, and the cases below can mix prose with statements.
    std::vector<Statement> statements;
    for (const std::string& line : lines)
        if (auto statement = Canon::tryParse(line)) statements.push_back(std::move(*statement));
    return statements;
}

// Expected figures for one preset, with the width in millimetres and the pixel counts at three
// resolutions.
struct PresetRow {
    JournalPreset::Value preset;
    std::string_view raw;
    double width;
    int minimumDPI, lineArtDPI;
    // The tests compare pixelsAt200 only where the preset's minimum is 200 dpi or less, which here
    // means the slide and the poster; in the other rows 200 dpi is refused.
    int pixelsAtMinimum, pixelsAtLineArt, pixelsAt200;
};

// Pixel widths worked out by hand from millimetres / 25.4 × dpi, rounded half up.
constexpr PresetRow presetRows[] = {
    {JournalPreset::natureSingle, "Nature single column", 89, 300, 600, 1051, 2102, 701},
    {JournalPreset::natureDouble, "Nature double column", 183, 300, 600, 2161, 4323, 1441},
    {JournalPreset::scienceSingle, "Science single column", 55, 300, 600, 650, 1299, 433},
    {JournalPreset::cellSingle, "Cell single column", 85, 300, 600, 1004, 2008, 669},
    {JournalPreset::cellDouble, "Cell double column", 174, 300, 600, 2055, 4110, 1370},
    {JournalPreset::pnasSingle, "PNAS single column", 87, 300, 600, 1028, 2055, 685},
    {JournalPreset::eLifeSingle, "eLife single column", 85, 300, 600, 1004, 2008, 669},
    {JournalPreset::acsSingle, "ACS single column", 83, 300, 600, 980, 1961, 654},
    {JournalPreset::iucrSingle, "IUCr single column", 85, 300, 600, 1004, 2008, 669},
    {JournalPreset::slide, "slide", 254, 150, 150, 1500, 1500, 2000},
    {JournalPreset::poster, "poster", 841, 150, 150, 4967, 4967, 6622},
    {JournalPreset::thesis, "thesis", 150, 300, 600, 1772, 3543, 1181},
};

TEST(JournalPreset, EveryPresetInOrderWithItsSizesAndPixelWidths) {
    const auto& all = JournalPreset::allCases();
    // The loop indexes presetRows by the position in allCases, so a preset added without a row
    // must stop the test here, before it reads past the array.
    ASSERT_EQ(all.size(), std::size(presetRows));
    for (std::size_t k = 0; k < all.size(); ++k) {
        const PresetRow& row = presetRows[k];
        SCOPED_TRACE(row.raw);
        const JournalPreset preset = all[k];
        EXPECT_EQ(preset, row.preset);
        EXPECT_EQ(preset.rawValue(), row.raw);
        EXPECT_EQ(JournalPreset::fromRawValue(row.raw), preset);
        EXPECT_EQ(preset.widthMillimetres(), row.width);
        EXPECT_EQ(preset.minimumDPI(), row.minimumDPI);
        EXPECT_EQ(preset.lineArtDPI(), row.lineArtDPI);
        // Without an argument pixelWidth uses the preset's minimum resolution, so this and the
        // next check expect the same number. For the Nature single column, 89 / 25.4 × 300 =
        // 1051.2 gives 1051; for Science, 55 / 25.4 × 300 = 649.6 gives 650.
        EXPECT_EQ(preset.pixelWidth(), row.pixelsAtMinimum);
        EXPECT_EQ(preset.pixelWidth(row.minimumDPI), row.pixelsAtMinimum);
        EXPECT_EQ(preset.pixelWidth(row.lineArtDPI), row.pixelsAtLineArt);
        // Only the slide fixes a shape; the other presets report no aspect ratio at all.
        if (row.preset == JournalPreset::slide)
            EXPECT_EQ(preset.aspectRatio(), 16.0 / 9.0);
        else
            EXPECT_EQ(preset.aspectRatio(), std::nullopt);
    }
    // Raw values match exactly, case included, so neither a lower-case "nature" nor a capitalised
    // "Slide" finds its preset.
    EXPECT_EQ(JournalPreset::fromRawValue("nature single column"), std::nullopt);
    EXPECT_EQ(JournalPreset::fromRawValue("Slide"), std::nullopt);
}

TEST(ExportPlanner, EveryPresetIsPlannedAtItsMinimumAndRefusesLess) {
    for (const PresetRow& row : presetRows) {
        SCOPED_TRACE(row.raw);
        const JournalPreset preset = row.preset;
        // The figure is composed at its printed width, which makes the scale 1, and no type sizes
        // or resolution are given. The plan then has to fall back on the preset's minimum dpi and
        // carry no warnings.
        ExportRequest request(preset, row.width);
        const ExportPlan plan = Exporter::plan(request);
        EXPECT_EQ(plan.dpi, row.minimumDPI);
        EXPECT_EQ(plan.pixelWidth, row.pixelsAtMinimum);
        EXPECT_TRUE(plan.warnings.empty());

        // The same request is planned again with an explicit resolution. 200 lies between the two
        // minimums in the table, 150 and 300, so both outcomes occur: the slide gives 254 / 25.4 ×
        // 200 = 2000 pixels, while a journal column throws.
        request.dpi = 200;
        if (row.minimumDPI <= 200) {
            const ExportPlan at200 = Exporter::plan(request);
            EXPECT_EQ(at200.dpi, 200);
            EXPECT_EQ(at200.pixelWidth, row.pixelsAt200);
        } else {
            try {
                Exporter::plan(request);
                // Reached only when plan returns normally; without it a missing exception would
                // pass unnoticed.
                ADD_FAILURE() << "200 dpi was accepted";
            } catch (const ExportError& error) {
                // The literal 300 holds for each row that gets here, because the only other
                // minimum in the table is 150 and took the branch above.
                EXPECT_EQ(error, ExportError::dpiBelowPreset(200, 300, std::string(row.raw)));
                EXPECT_EQ(error.description(), "200 dpi is below " + std::string(row.raw) + "'s minimum of 300 dpi.");
            }
        }
    }
}

TEST(ExportPlanner, TypeAtFivePointsAfterScalingIsLegibleAndJustBelowIsReported) {
    // Composed at twice the printed width, type prints at exactly half its size.
    for (const PresetRow& row : presetRows) {
        SCOPED_TRACE(row.raw);
        // The scale is width / (2 × width) = 0.5, so 10 pt prints at 5.0, 9.99 at 4.995 and 12 at
        // 6. The limit of 5 pt is inclusive, which leaves 9.99 as the only size to report.
        const ExportRequest request(row.preset, 2 * row.width, {10.0, 9.99, 12.0}, std::nullopt,
                                    IllegibleTypePolicy::warn);
        const ExportPlan plan = Exporter::plan(request);
        // Fatal, because the checks below read warnings[0].
        ASSERT_EQ(plan.warnings.size(), 1u);
        EXPECT_EQ(plan.warnings[0], TypeLegibility(9.99, row.preset, 2 * row.width).message());
        EXPECT_NE(plan.warnings[0].find(" becomes 5.0 pt in a " + std::string(row.raw) + " ("), std::string::npos)
            << "4.995 pt prints as 5.0 but is still below the minimum";
    }
}

TEST(TypeLegibility, ScaleFinalSizeAndMessage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Expected results for one type size: scale is printed width over composed width, and required
    // is the smallest composed size that still prints at 5 pt.
    struct Case {
        double points;
        JournalPreset preset;
        double composed;
        double scale, required;
        bool legible;
        std::string message;
    };
    // In the first row 89 / 183 = 0.486, so 6 pt prints at 2.9 pt and 5 / 0.486 = 10.3 pt would be
    // needed. A composed width of zero or less gives scale 1 instead of a division by zero or a
    // negative size. NaN counts as illegible. Messages round but the verdict does not: 4.99 prints
    // as "5.0 pt" and still fails, and 420.5 mm prints as 420.
    const Case cases[] = {
        {6, JournalPreset::natureSingle, 183, 89.0 / 183, 5 / (89.0 / 183), false,
         "6.0 pt composed at 183 mm becomes 2.9 pt in a Nature single column (89 mm). Minimum legible is 5 pt; "
         "compose at 10.3 pt or larger."},
        {5, JournalPreset::natureSingle, 0, 1, 5, true,
         "5.0 pt composed at 0 mm becomes 5.0 pt in a Nature single column (89 mm). Minimum legible is 5 pt; "
         "compose at 5.0 pt or larger."},
        {4.99, JournalPreset::slide, -10, 1, 5, false,
         "5.0 pt composed at -10 mm becomes 5.0 pt in a slide (254 mm). Minimum legible is 5 pt; "
         "compose at 5.0 pt or larger."},
        {8, JournalPreset::poster, 420.5, 2, 2.5, true,
         "8.0 pt composed at 420 mm becomes 16.0 pt in a poster (841 mm). Minimum legible is 5 pt; "
         "compose at 2.5 pt or larger."},
        {nan, JournalPreset::thesis, 150, 1, 5, false,
         "nan pt composed at 150 mm becomes nan pt in a thesis (150 mm). Minimum legible is 5 pt; "
         "compose at 5.0 pt or larger."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const TypeLegibility legibility(c.points, c.preset, c.composed);
        EXPECT_DOUBLE_EQ(legibility.scale(), c.scale);
        EXPECT_DOUBLE_EQ(legibility.requiredComposedPoints(), c.required);
        EXPECT_EQ(legibility.isLegible(), c.legible);
        EXPECT_EQ(legibility.message(), c.message);
    }
}

TEST(ExportPlanner, RefuseFailsWithEveryIllegibleSizeAndWarnCarriesThemAsWarnings) {
    // At scale 89 / 183 the sizes 6, 12, 6 and 4 print at about 2.9, 5.8, 2.9 and 1.9 pt, so all
    // but the 12 fall below 5 pt.
    ExportRequest request(JournalPreset::natureSingle, 183, {6, 12, 6, 4}, std::nullopt, IllegibleTypePolicy::refuse,
                          {ExportContent::label, ExportContent::surface});
    // One message for each failing entry, in request order. The repeated 6 is reported twice,
    // which is why the error text counts three labels and not two.
    const std::vector<std::string> messages = {TypeLegibility(6, JournalPreset::natureSingle, 183).message(),
                                               TypeLegibility(6, JournalPreset::natureSingle, 183).message(),
                                               TypeLegibility(4, JournalPreset::natureSingle, 183).message()};
    try {
        Exporter::plan(request);
        ADD_FAILURE() << "illegible type was exported";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.kind(), ExportError::Kind::illegibleType);
        EXPECT_EQ(error.messages(), messages);
        EXPECT_EQ(error.description(), "Refusing to export: 3 labels would be illegible at final size.\n  " +
                                           messages[0] + "\n  " + messages[1] + "\n  " + messages[2]);
    }

    // Only the policy changes on the same request, so the messages that filled the error have to
    // come back word for word as warnings.
    request.policy = IllegibleTypePolicy::warn;
    const ExportPlan plan = Exporter::plan(request);
    // The 1051 pixels come from the printed width of 89 mm, not from the 183 mm the figure was
    // composed at.
    EXPECT_EQ(plan, (ExportPlan{1051, 300, {ExportContent::label}, {ExportContent::surface}, messages}));
    EXPECT_TRUE(plan.isHybrid());

    // A resolution below the minimum is reported before any type is judged.
    request.policy = IllegibleTypePolicy::refuse;
    // One below the minimum of 300, with the illegible sizes still in the request, so both faults
    // are present and the description shows which is raised first.
    request.dpi = 299;
    try {
        Exporter::plan(request);
        ADD_FAILURE() << "299 dpi was accepted";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.description(), "299 dpi is below Nature single column's minimum of 300 dpi.");
    }
}

TEST(ExportError, IllegibleTypeTextCountsTheLabels) {
    // The noun follows the count, "1 label" against "0 labels". Each message goes on its own line
    // indented by two spaces, and an empty list leaves just the heading and its line break.
    EXPECT_EQ(ExportError::illegibleType({"one"}).description(),
              "Refusing to export: 1 label would be illegible at final size.\n  one");
    EXPECT_EQ(ExportError::illegibleType({}).description(),
              "Refusing to export: 0 labels would be illegible at final size.\n");
    // Equality covers the payload as well as the kind: errors that differ only in a message or a
    // preset name are unequal.
    EXPECT_NE(ExportError::illegibleType({"one"}), ExportError::illegibleType({"two"}));
    EXPECT_NE(ExportError::dpiBelowPreset(200, 300, "slide"), ExportError::dpiBelowPreset(200, 300, "poster"));
}

TEST(ExportPlanner, ContentsSplitByLayer) {
    using C = ExportContent;
    // The layers are compared as sets, so the order in which contents are requested has no effect.
    struct Case {
        std::set<ExportContent> contents, vector, raster;
        bool hybrid;
    };
    // Cartoon, ribbon, label and measurementLine go to the vector layer; surface, volume and
    // impostorSpheres go to the raster layer. A plan is hybrid only when both layers hold
    // something, so the empty request and the one-sided ones are not.
    const Case cases[] = {
        {{}, {}, {}, false},
        {{C::cartoon}, {C::cartoon}, {}, false},
        {{C::label, C::surface}, {C::label}, {C::surface}, true},
        {{C::cartoon, C::ribbon, C::label, C::measurementLine, C::surface, C::volume, C::impostorSpheres},
         {C::cartoon, C::ribbon, C::label, C::measurementLine},
         {C::surface, C::volume, C::impostorSpheres},
         true},
        {{C::volume, C::impostorSpheres}, {}, {C::volume, C::impostorSpheres}, false},
    };
    for (const Case& c : cases) {
        const ExportPlan plan = Exporter::plan(
            ExportRequest(JournalPreset::slide, 254, {}, std::nullopt, IllegibleTypePolicy::refuse, c.contents));
        EXPECT_EQ(plan.vectorContents, c.vector);
        EXPECT_EQ(plan.rasterContents, c.raster);
        EXPECT_EQ(plan.isHybrid(), c.hybrid);
        EXPECT_EQ(plan.dpi, 150);
    }
}

TEST(ExportClause, ReadsPresetSizeAndFormatFromTheLastExportThatSetsEach) {
    struct Case {
        std::vector<std::string> lines;
        ExportClause clause;
        bool sizeDiffers;
    };
    // With nothing to read, the clause is the Nature single column as "png". Each field keeps its
    // own last setting, so "export as svg" followed by "export as a slide" gives an svg slide. The
    // format is lower-cased but the size stays as typed, as in "1004X600". An asked size is judged
    // against the final preset: 1051 pixels differ once the thesis, 1772 pixels wide, replaces the
    // default. Other verbs are ignored, even in "show the protein as pdf".
    const Case cases[] = {
        {{}, {JournalPreset::natureSingle, "png"}, false},
        {{"export at 1200x900", "show the protein as cartoon", "export the figure as pdf"},
         {JournalPreset::natureSingle, "pdf", "1200x900"},
         true},
        {{"export as PNG"}, {JournalPreset::natureSingle, "png"}, false},
        {{"export as svg", "export as a slide"}, {JournalPreset::slide, "svg"}, false},
        {{"export as a slide at 1500x844"}, {JournalPreset::slide, "png", "1500x844"}, false},
        {{"export as an eLife single column at 1004X600", "export at 300 dpi"},
         {JournalPreset::eLifeSingle, "png", "1004X600"},
         false},
        {{"export at 1051x700", "export as a thesis"}, {JournalPreset::thesis, "png", "1051x700"}, true},
        {{"export the ligand as pdb"}, {JournalPreset::natureSingle, "pdb"}, false},
        {{"export as a nature single column"}, {JournalPreset::natureSingle, "png"}, false},
        {{"this is no statement", "show the protein as pdf", "colour the protein red"},
         {JournalPreset::natureSingle, "png"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "no lines" : c.lines.front());
        const ExportClause clause = ExportClause::read(readable(c.lines));
        EXPECT_EQ(clause, c.clause) << clause.preset.rawValue() << " " << clause.format << " "
                                    << clause.askedSize.value_or("-");
        // The width before the x is compared with the preset's pixel width at its minimum dpi:
        // 1500 matches the slide and 1004 the eLife column, while 1200 misses the default's 1051.
        // With no size asked, nothing differs.
        EXPECT_EQ(clause.sizeDiffersFromPreset(), c.sizeDiffers);
    }
    // Text that is not width x height counts as different, even a bare "1051" that equals the
    // preset's own width.
    EXPECT_TRUE(ExportClause(JournalPreset::natureSingle, "png", "300 dpi").sizeDiffersFromPreset());
    EXPECT_TRUE(ExportClause(JournalPreset::natureSingle, "png", "1051").sizeDiffersFromPreset());
}

TEST(ExportClause, ObjectOfTheLastExportWithOne) {
    // An export without an object does not clear an earlier one: "export as svg" after the ligand
    // line still leaves "the ligand". The object of a "show" is not taken, and of two exports with
    // objects the later wins.
    const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> cases = {
        {{}, std::nullopt},
        {{"export as png", "show the ligand"}, std::nullopt},
        {{"export the ligand as pdb", "export as svg"}, "the ligand"},
        {{"export the ligand as pdb", "not a line", "export the protein as cif"}, "the protein"},
    };
    for (const auto& [lines, object] : cases) EXPECT_EQ(ExportClause::objectOf(readable(lines)), object);
}

} // namespace
} // namespace quib
