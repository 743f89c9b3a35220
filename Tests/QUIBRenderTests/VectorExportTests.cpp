#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>

#include "FigureFiles.hpp"
#include "GLTestSupport.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBRender/Scene/CameraUniforms.hpp"
#include "QUIBRender/Export/VectorExport.hpp"
#include "QUIBRender/Figure/VectorFigure.hpp"
#include "Scene/SceneBuilderSupport.hpp"

namespace quib {
namespace {

using testing::ScratchFolder;

Camera orthographic() { return Camera({0, 0, 0}, 50, Quat::identity(), 30, 1, 200, true); }
Camera perspective() { return Camera({0, 0, 0}, 50, Quat::identity(), 30, 1, 200, false); }

// A square facing the viewer (+z) at height z, as two counter-clockwise triangles.
void square(SurfaceMesh& mesh, float x, float y, float half, float z) {
    const auto base = std::uint32_t(mesh.positions.size());
    mesh.positions.push_back({x - half, y - half, z});
    mesh.positions.push_back({x + half, y - half, z});
    mesh.positions.push_back({x + half, y + half, z});
    mesh.positions.push_back({x - half, y + half, z});
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// The same square as an interleaved mesh in one palette slot, normals +z.
void square(InterleavedMesh& mesh, float x, float y, float half, float z, float slot) {
    const auto base = std::uint32_t(mesh.vertices.size());
    static constexpr float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& corner : corners)
        mesh.vertices.push_back({x + corner[0] * half, y + corner[1] * half, z, slot, 0, 0, 1, 0});
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A straight coil along x through the origin, one residue per sample.
RibbonGeometry straightCoil(int samples, float y = 0, float z = 0) {
    std::vector<RibbonSample> list;
    for (int i = 0; i < samples; ++i) {
        RibbonSample s;
        s.position = {float(i) - float(samples - 1) / 2, y, z};
        s.tangent = {1, 0, 0};
        s.normal = {0, 1, 0};
        s.binormal = cross(s.tangent, s.normal);
        s.residueIndex = i;
        list.push_back(s);
    }
    return RibbonGeometry(std::move(list), {SampleRange{0, std::size_t(samples)}});
}

TEST(VectorFacets, AnOrthographicCameraDrawsTheNearFacetLast) {
    const Camera camera = orthographic();
    const Mat4 view = camera.viewMatrix(), viewProjection = camera.projectionMatrix(1, {0, 0}) * view;
    // Built near first, so a sort that keeps the build order would draw the far square over it.
    SurfaceMesh mesh;
    square(mesh, 0, 0, 5, 10);
    square(mesh, 1, 1, 5, -10);
    const auto facets = VectorExport::facets(mesh, viewProjection, view, {1, 0, 0});
    ASSERT_EQ(facets.size(), 4u);
    EXPECT_NEAR(facets.front().depth, 60, 1e-4);
    EXPECT_NEAR(facets.back().depth, 40, 1e-4);
    for (std::size_t k = 1; k < facets.size(); ++k) EXPECT_GE(facets[k - 1].depth, facets[k].depth);
    // The near square's corners land where the far one's do not: (-5, -5) in Å.
    const double h = 50 * std::tan(15 * std::numbers::pi / 180);
    EXPECT_NEAR(facets.back().a.x, -5 / h, 1e-5);

    // Perspective sorts the same way, by distance from the eye.
    const Camera seen = perspective();
    const auto drawn =
        VectorExport::facets(mesh, seen.projectionMatrix(1, {0, 0}) * seen.viewMatrix(), seen.viewMatrix(), {1, 0, 0});
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_NEAR(drawn.back().depth, 40, 1e-4);
}

TEST(VectorFacets, EqualDepthsKeepTheirBuildOrderAndFacetsAwayFromTheViewerAreDropped) {
    const Camera camera = orthographic();
    const Mat4 view = camera.viewMatrix(), viewProjection = camera.projectionMatrix(1, {0, 0}) * view;
    SurfaceMesh mesh;
    square(mesh, -6, 0, 2, 0);
    square(mesh, 6, 0, 2, 0);
    // Clockwise on the page: faces away.
    const auto base = std::uint32_t(mesh.positions.size());
    mesh.positions.insert(mesh.positions.end(), {{0, 0, 5}, {0, 1, 5}, {1, 0, 5}});
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
    const auto facets = VectorExport::facets(mesh, viewProjection, view, {0, 1, 0});
    ASSERT_EQ(facets.size(), 4u);
    EXPECT_LT(facets[0].a.x, 0);
    EXPECT_LT(facets[1].a.x, 0);
    EXPECT_GT(facets[2].a.x, 0);
    // Facing the viewer: the raster cartoon's ambient, key, fill and rim on a +z normal, exposed as it is.
    const Vec4 rig = CameraUniforms::lightingFactors(Lighting::threePoint);
    EXPECT_NEAR(facets[0].shade,
                CameraUniforms::exposed(float(0.25 + 1.0 * 0.890870806 + 0.45 * 0.784464541 + 0.3 * 0.943650180), rig),
                1e-6);
}

TEST(VectorFacets, ShadesStayWithinTheRasterLightsRangeAndTheLightIsNormalised) {
    const auto& l = VectorExport::light();
    EXPECT_NEAR(l[0], 0.25916052767440806, 1e-15);
    EXPECT_NEAR(l[1], 0.4319342127906801, 1e-15);
    EXPECT_NEAR(l[2], 0.8638684255813602, 1e-15);
    const Camera camera = perspective();
    const auto facets =
        VectorExport::facets(straightCoil(12), camera.projectionMatrix(1.3f, {0, 0}) * camera.viewMatrix(),
                             camera.viewMatrix(), Style::cartoon, RibbonOptions(), [](std::int32_t) {
                                 return VectorExport::RGB{0.5, 0.5, 0.5};
                             });
    ASSERT_FALSE(facets.empty());
    // The exposed ambient alone at least; below 1, as the exposure never reaches it.
    const Vec4 rig = CameraUniforms::lightingFactors(Lighting::threePoint);
    for (const auto& f : facets) {
        EXPECT_GE(f.shade, CameraUniforms::exposed(0.25f, rig) - 1e-6);
        EXPECT_LT(f.shade, 1.0);
    }
    // Edge-on to the viewer a facet is lit by the key's and fill's side
    // components and the rim's, never as brightly as facing them.
    EXPECT_NEAR(VectorExport::shade({1, 0, 0}),
                CameraUniforms::exposed(float(0.25 + 0.267261242 + 0.45 * 0.588348405), rig), 1e-6);
    EXPECT_LT(VectorExport::shade({1, 0, 0}), VectorExport::shade({0, 0, 1}));
    // Two-sided: a normal and its opposite shade alike.
    EXPECT_DOUBLE_EQ(VectorExport::shade({0.6, 0, 0.8}), VectorExport::shade({-0.6, 0, -0.8}));
}

TEST(VectorFacets, ATubeShowsItsNearSideOnlyAndTheLaterSampleColoursEachBand) {
    const Camera camera = perspective();
    const Mat4 view = camera.viewMatrix(), viewProjection = camera.projectionMatrix(1, {0, 0}) * view;
    const auto facets = VectorExport::facets(straightCoil(6), viewProjection, view, Style::cartoon, RibbonOptions(),
                                             [](std::int32_t residue) {
                                                 return VectorExport::RGB{double(residue) / 10, 0, 0};
                                             });
    ASSERT_FALSE(facets.empty());
    // Five bands of at most 32 facets; the far half of each faces away.
    EXPECT_LE(facets.size(), 5u * 32);
    EXPECT_GE(facets.size(), 5u * 8);
    for (const auto& f : facets) {
        // The axis is 50 Å from the eye; the facets drawn are on its near side.
        EXPECT_LT(f.depth, 50.0 + 1e-3);
        // No band is coloured by the first sample.
        EXPECT_GE(f.colour[0], 0.1 - 1e-12);
    }
    // One segment of one sample, and two segments that are never bridged.
    RibbonGeometry single = straightCoil(1);
    EXPECT_TRUE(VectorExport::facets(single, viewProjection, view, Style::cartoon, RibbonOptions(), [](std::int32_t) {
                    return VectorExport::RGB{};
                }).empty());
    RibbonGeometry split = straightCoil(6);
    split.segments = {SampleRange{0, 3}, SampleRange{3, 6}};
    const auto apart = VectorExport::facets(split, viewProjection, view, Style::cartoon, RibbonOptions(),
                                            [](std::int32_t) { return VectorExport::RGB{}; });
    EXPECT_LT(apart.size(), facets.size());
}

TEST(VectorFacets, AnInterleavedMeshIsCulledByItsNormalsAndTakesItsSlotsColour) {
    const Camera camera = orthographic();
    const Mat4 view = camera.viewMatrix(), viewProjection = camera.projectionMatrix(1, {0, 0}) * view;
    InterleavedMesh mesh;
    square(mesh, 0, 0, 3, 0, 7);
    // A square whose normals point away from the viewer.
    square(mesh, 8, 0, 3, 0, 7);
    for (std::size_t k = 4; k < 8; ++k) mesh.vertices[k].nz = -1;
    const auto one = VectorExport::facets(mesh, viewProjection, view, VectorExport::RGB{0, 0, 1});
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].colour, (VectorExport::RGB{0, 0, 1}));
    const auto slotted = VectorExport::facets(mesh, viewProjection, view, [](std::uint8_t slot) {
        return VectorExport::RGB{double(slot) / 10, 0, 0};
    });
    ASSERT_EQ(slotted.size(), 2u);
    EXPECT_NEAR(slotted[0].colour[0], 0.7, 1e-12);

    // Seven indices: the last, incomplete triangle is ignored; an index past
    // the vertices drops only its own triangle.
    mesh.indices.push_back(0);
    EXPECT_LE(VectorExport::facets(mesh, viewProjection, view, VectorExport::RGB{}).size(), 2u);
    mesh.indices.resize(12);
    mesh.indices[3] = 99;
    EXPECT_EQ(VectorExport::facets(mesh, viewProjection, view, VectorExport::RGB{}).size(), 1u);
    EXPECT_TRUE(VectorExport::facets(InterleavedMesh{}, viewProjection, view, VectorExport::RGB{}).empty());
}

TEST(VectorFigureFacets, SurfaceAndCartoonAreSortedTogetherSoTheNearerIsDrawnLast) {
    const Camera camera = orthographic();
    for (const float cartoonZ : {8.0f, -8.0f}) {
        SCOPED_TRACE(cartoonZ);
        SceneGPUState state;
        auto mesh = std::make_shared<InterleavedMesh>();
        square(*mesh, 0, 0, 6, 0, 5);
        state.surfaceMesh = mesh;
        state.surfacePaletteIndex = 5;
        state.ribbonGeometry = std::make_shared<RibbonGeometry>(straightCoil(8, 0, cartoonZ));
        state.ribbonResidueColours.assign(8, 0);
        std::int64_t cartoon = 0, surface = 0;
        const auto facets = VectorFigure::facets(state, camera, 1, &cartoon, &surface);
        EXPECT_EQ(surface, 2);
        EXPECT_GT(cartoon, 0);
        ASSERT_EQ(std::int64_t(facets.size()), cartoon + surface);
        const Colour slot5 = PaletteTexture::indices(std::nullopt)[5];
        const auto isSurface = [&](const VectorExport::Facet& f) {
            return f.colour[0] == double(slot5.r) && f.colour[1] == double(slot5.g) && f.colour[2] == double(slot5.b);
        };
        if (cartoonZ > 0) {
            EXPECT_TRUE(isSurface(facets.front()));
            EXPECT_FALSE(isSurface(facets.back()));
        } else {
            // The cartoon behind the surface: the surface is drawn over it.
            EXPECT_FALSE(isSurface(facets.front()));
            EXPECT_TRUE(isSurface(facets.back()));
        }
    }
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

VectorExport::Facet facet(VectorExport::Point a, VectorExport::Point b, VectorExport::Point c, double shade,
                          VectorExport::RGB colour) {
    VectorExport::Facet f;
    f.a = a;
    f.b = b;
    f.c = c;
    f.shade = shade;
    f.colour = colour;
    return f;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

FigureProvenance provenance(std::string script) {
    return FigureProvenance(std::move(script), ScriptStamp(ScriptStamp::currentVersion, ScriptLocale::enGB), "QUIB",
                            dates::Clock::time_point(std::chrono::seconds(1700000000)));
}

TEST(VectorSVG, FollowsTheTemplateLineByLine) {
    const std::vector<VectorExport::Facet> facets = {
        facet({-1, -1}, {1, -1}, {0, 1}, 1, {1, 0.5, 0}),
        facet({0, 0}, {0.5, 0}, {0, 0.5}, 2, {0.8, 0.1, 0}),
    };
    VectorExport::Page page;
    page.facets = &facets;
    page.widthMillimetres = 20;
    page.heightMillimetres = 10;
    page.ground = Colour{1, 1, 1};
    const auto text = VectorExport::svg(page);
    ASSERT_TRUE(text.ends_with("</svg>\n"));
    const auto l = lines(text);
    ASSERT_EQ(l.size(), 6u) << text;
    EXPECT_EQ(l[0], R"(<?xml version="1.0" encoding="UTF-8"?>)");
    EXPECT_EQ(l[1], R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                    R"(width="20mm" height="10mm" viewBox="0 0 56.6929 28.3465">)");
    EXPECT_EQ(l[2], R"(<rect x="0" y="0" width="56.6929" height="28.3465" fill="#ffffff"/>)");
    // (-1, -1) is the bottom-left corner: SVG point (0, H).
    EXPECT_EQ(l[3], R"(<polygon points="0,28.3465 56.6929,28.3465 28.3465,0" fill="#ff8000" stroke="#ff8000" )"
                    R"(stroke-width="0.15"/>)");
    // Shade times colour past 1 is full.
    EXPECT_NE(l[4].find(R"(fill="#ff3300")"), std::string::npos) << l[4];
    EXPECT_EQ(l[5], "</svg>");

    // 210 by 148.5 mm.
    page.widthMillimetres = 210;
    page.heightMillimetres = 148.5;
    page.facets = nullptr;
    const auto a5 = lines(VectorExport::svg(page));
    EXPECT_NE(a5[1].find(R"(width="210mm" height="148.5mm" viewBox="0 0 595.2756 420.9449")"), std::string::npos);
    for (const auto& line : a5) EXPECT_EQ(line.find("<polygon"), std::string::npos);
}

TEST(VectorSVG, TheRasterIsAnEmbeddedPNGOnlyWhenItIsWhole) {
    VectorExport::Page page;
    page.widthMillimetres = 20;
    page.heightMillimetres = 10;
    std::vector<std::uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    page.raster = &red;
    page.rasterWidth = 2;
    page.rasterHeight = 2;
    const auto text = VectorExport::svg(page);
    const auto at =
        text.find(R"(<image x="0" y="0" width="56.6929" height="28.3465" xlink:href="data:image/png;base64,)");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(R"(" preserveAspectRatio="none"/>)", at), std::string::npos);
    // The base64 is of the PNG of those pixels.
    const auto png = VectorExport::pngData(red, 2, 2);
    ASSERT_TRUE(png);
    EXPECT_NE(text.find(VectorExport::base64(*png)), std::string::npos);
    EXPECT_EQ(VectorExport::base64("M"), "TQ==");
    EXPECT_EQ(VectorExport::base64("Ma"), "TWE=");
    EXPECT_EQ(VectorExport::base64("Man"), "TWFu");

    page.rasterWidth = 3; // too few bytes
    EXPECT_EQ(VectorExport::svg(page).find("<image"), std::string::npos);
    page.rasterWidth = 0;
    EXPECT_EQ(VectorExport::svg(page).find("<image"), std::string::npos);
    page.raster = nullptr;
    EXPECT_EQ(VectorExport::svg(page).find("<image"), std::string::npos);
}

TEST(VectorSVG, TheProvenanceRoundTripsEscapedAndInOrder) {
    ScratchFolder folder;
    const FigureProvenance made = provenance("load 1ubq\ncolour \"A & B\" <red>\nshow the protein as cartoon");
    VectorExport::Page page;
    page.widthMillimetres = 89;
    page.heightMillimetres = 66.75;
    page.provenance = &made;
    const std::string path = folder.file("f.svg");
    VectorExport::writeSVG(page, path);
    const std::string text = files::readWhole(path);
    const auto l = lines(text);
    ASSERT_GE(l.size(), 10u);
    EXPECT_EQ(l[2], "<metadata>");
    EXPECT_EQ(l[3], R"(<quib:provenance xmlns:quib="https://quib.app/ns/provenance/1">)");
    EXPECT_EQ(l[4], R"(<quib:entry key="quib:script">load 1ubq)");
    EXPECT_EQ(l[5], "colour &quot;A &amp; B&quot; &lt;red&gt;");
    EXPECT_NE(text.find("</quib:provenance>\n</metadata>\n<rect"), std::string::npos);

    const auto read = VectorExport::readSVGProvenance(path);
    const auto entries = made.entries();
    ASSERT_EQ(read.size(), entries.size());
    for (const auto& entry : entries) EXPECT_EQ(read.at(entry.key), entry.value) << entry.key;
    // The order of the file is the order of entries().
    std::size_t last = 0;
    for (const auto& entry : entries) {
        const auto at = text.find("key=\"" + entry.key + "\"");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, last);
        last = at;
    }

    // Without provenance there is no metadata at all.
    page.provenance = nullptr;
    EXPECT_EQ(VectorExport::svg(page).find("<metadata>"), std::string::npos);
}

TEST(VectorSVG, ReadingKeepsEntriesBeforeASyntaxErrorAndExpandsNoEntity) {
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg"><metadata><quib:provenance xmlns:quib="https://quib.app/ns/provenance/1">
)";
    const auto broken = VectorExport::svgProvenance(head + R"(<quib:entry key="a">one &amp; two</quib:entry>
<quib:entry key="b">first</quib:entry>
<quib:entry key="b">second</quib:entry>
<quib:entry>no key</quib:entry>
<quib:entry key="empty"/>
<quib:entry key="cut">never closed <<< </quib:provenance>)");
    EXPECT_EQ(broken, (std::map<std::string, std::string>{{"a", "one & two"}, {"b", "second"}, {"empty", ""}}));

    // An internal subset is skipped unread: its entities never expand, however nested.
    const std::string laughs = R"(<?xml version="1.0"?>
<!DOCTYPE svg [
<!ENTITY lol "lol">
<!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
<!ENTITY ext SYSTEM "file:///etc/passwd">
]>
<svg><metadata><p><quib:entry key="x">&lol3;</quib:entry><quib:entry key="y">&ext;</quib:entry>)"
                               R"(<quib:entry key="z">&#65;&#x42;</quib:entry></p></metadata></svg>)";
    const auto read = VectorExport::svgProvenance(laughs);
    ASSERT_EQ(read.count("z"), 1u);
    EXPECT_EQ(read.at("z"), "AB");
    for (const char* key : {"x", "y"}) {
        if (!read.count(key)) continue;
        EXPECT_EQ(read.at(key).find("lollol"), std::string::npos) << key;
        EXPECT_EQ(read.at(key).find("root:"), std::string::npos) << key;
        EXPECT_LT(read.at(key).size(), 16u) << key;
    }

    // A file that is not UTF-8, or not there, is an error.
    ScratchFolder folder;
    const std::string latin1 = folder.file("latin1.svg");
    std::ofstream(latin1, std::ios::binary) << head << "<quib:entry key=\"a\">caf\xe9</quib:entry>";
    EXPECT_THROW(VectorExport::readSVGProvenance(latin1), FileError);
    EXPECT_THROW(VectorExport::readSVGProvenance(folder.file("missing.svg")), FileError);
}

TEST(VectorSVG, ReadingADeeplyNestedDocumentCostsNoStack) {
    // A million levels, around the entries, inside one and after them, with the
    // document whole and cut short: each level once took a frame of the stack.
    constexpr int depth = 1'000'000;
    std::string deep = "<svg><metadata>";
    for (int k = 0; k < depth; ++k) deep += "<g>";
    deep += R"(<quib:entry key="a">one)";
    for (int k = 0; k < depth; ++k) deep += "<i>";
    deep += "two";
    for (int k = 0; k < depth; ++k) deep += "</i>";
    deep += R"(three</quib:entry><quib:entry key="b">four</quib:entry>)";
    for (int k = 0; k < depth; ++k) deep += "</g>";
    const std::string whole = deep + "</metadata></svg>";
    const std::map<std::string, std::string> entries{{"a", "onetwothree"}, {"b", "four"}};
    EXPECT_EQ(VectorExport::svgProvenance(whole), entries);
    EXPECT_EQ(VectorExport::svgProvenance(deep), entries);
    EXPECT_EQ(VectorExport::svgProvenance(deep.substr(0, deep.find("four"))),
              (std::map<std::string, std::string>{{"a", "onetwothree"}}));
}

TEST(VectorSVG, TheInkGoesOnTopLegendMeasurementsAndScaleBar) {
    Legend legend;
    legend.title = "Chain";
    legend.entries = {{"A", Colour{1, 0, 0}}, {"B", Colour{0, 0, 1}}};
    std::vector<MeasurementLines::Placed> measurements = {{0.2, 0.2, 0.6, 0.6, "3.42 Å", 0}};
    VectorExport::Page page;
    page.widthMillimetres = 89;
    page.heightMillimetres = 66.75;
    page.legend = &legend;
    page.measurements = &measurements;
    page.pointsPerAngstrom = 4;
    const auto text = VectorExport::svg(page);
    const auto title = text.find(">Chain</text>");
    const auto dash = text.find("stroke-dasharray=\"2.5 2.5\"");
    const auto bar = text.find(">20 Å</text>");
    ASSERT_NE(title, std::string::npos) << text;
    ASSERT_NE(dash, std::string::npos) << text;
    ASSERT_NE(bar, std::string::npos) << text;
    EXPECT_LT(title, dash);
    EXPECT_LT(dash, bar);
    EXPECT_NE(text.find("font-weight=\"bold\""), std::string::npos);

    // No entries: nothing, not even the title.
    legend.entries.clear();
    page.measurements = nullptr;
    page.pointsPerAngstrom = 0;
    EXPECT_EQ(VectorExport::svg(page).find("<text"), std::string::npos);
}

std::string command(const std::string& line) {
    std::string out;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The value of a pdfinfo field: what follows its label and the blanks after it, to the end.
std::string field(const std::string& info, const std::string& label) {
    const auto at = info.find("\n" + label + ":");
    if (at == std::string::npos) return "";
    auto from = at + label.size() + 2;
    while (from < info.size() && info[from] == ' ') ++from;
    return info.substr(from);
}

bool hasTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// A PDF's page as pdftoppm draws it at `dpi`, without anti-aliasing.
struct DrawnPage {
    std::string ppm;
    int width = 0, height = 0;
    std::size_t start = 0;
    std::array<int, 3> pixel(int x, int y) const {
        const std::size_t k = start + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return {std::uint8_t(ppm[k]), std::uint8_t(ppm[k + 1]), std::uint8_t(ppm[k + 2])};
    }
};
DrawnPage drawnPage(const std::string& path, int dpi) {
    DrawnPage page;
    page.ppm = command("pdftoppm -r " + std::to_string(dpi) + " -aa no -aaVector no '" + path + "'");
    int depth = 0, read = 0;
    EXPECT_EQ(std::sscanf(page.ppm.c_str(), "P6 %d %d %d%n", &page.width, &page.height, &depth, &read), 3)
        << page.ppm.substr(0, 20);
    page.start = std::size_t(read) + 1;
    EXPECT_EQ(page.ppm.size(), page.start + std::size_t(page.width) * std::size_t(page.height) * 3);
    if (page.ppm.size() != page.start + std::size_t(page.width) * std::size_t(page.height) * 3) page.width = 0;
    return page;
}

TEST(VectorPDF, CarriesTheScriptTheDescriptionAndTheApplication) {
    if (!hasTool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    ScratchFolder folder;
    const FigureProvenance made = provenance("load 1ubq\nshow the protein as cartoon");
    const std::vector<VectorExport::Facet> facets = {facet({-1, -1}, {1, -1}, {0, 1}, 1, {1, 0, 0})};
    VectorExport::Page page;
    page.facets = &facets;
    page.widthMillimetres = 20;
    page.heightMillimetres = 10;
    page.provenance = &made;
    const std::string path = folder.file("f.pdf");
    VectorExport::writePDF(page, path);
    const std::string bytes = files::readWhole(path);
    EXPECT_TRUE(bytes.starts_with("%PDF-"));
    const std::string info = command("pdfinfo '" + path + "' 2>&1");
    const std::string listed = "\n" + info;
    EXPECT_TRUE(field(listed, "Creator").starts_with("QUIB\n")) << info;
    EXPECT_TRUE(field(listed, "Keywords").starts_with("load 1ubq\nshow the protein as cartoon\n")) << info;
    std::string description;
    for (const auto& entry : made.entries())
        if (entry.key == "Description") description = entry.value;
    ASSERT_FALSE(description.empty());
    EXPECT_TRUE(field(listed, "Subject").starts_with(description + "\n")) << info;
    EXPECT_TRUE(field(listed, "Page size").starts_with("56.6929 x 28.3465 pts")) << info;
    EXPECT_TRUE(field(listed, "Pages").starts_with("1\n")) << info;
    // Cairo names itself the producer.
    EXPECT_TRUE(field(listed, "Producer").starts_with("cairo")) << info;

    // In memory, the same document; without provenance, no Keywords.
    page.provenance = nullptr;
    const std::string bare = VectorExport::pdf(page);
    EXPECT_TRUE(bare.starts_with("%PDF-"));
    const std::string barePath = folder.file("bare.pdf");
    std::ofstream(barePath, std::ios::binary) << bare;
    EXPECT_EQ(command("pdfinfo '" + barePath + "' 2>&1").find("Keywords:"), std::string::npos);
    EXPECT_EQ(command("pdfinfo '" + barePath + "' 2>&1").find("Creator:         QUIB"), std::string::npos);
}

TEST(VectorPage, SegmentsAreStrokedAndSeeThroughFacetsBlendInSVGAndPDF) {
    // A black line across the middle over a half-opaque red square on white.
    VectorExport::Facet square = facet({-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, 1, {1, 0, 0});
    square.alpha = 0.5;
    VectorExport::Facet line;
    line.a = {-1, 0};
    line.b = {1, 0};
    line.segment = true;
    const std::vector<VectorExport::Facet> facets = {square, line};
    VectorExport::Page page;
    page.facets = &facets;
    page.widthMillimetres = 20;
    page.heightMillimetres = 10;
    page.ground = Colour{1, 1, 1};
    const auto l = lines(VectorExport::svg(page));
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[3], R"(<polygon points="14.1732,21.2598 42.5197,21.2598 42.5197,7.0866" fill="#ff0000" )"
                    R"(fill-opacity="0.5"/>)");
    EXPECT_EQ(l[4], R"(<line x1="0" y1="14.1732" x2="56.6929" y2="14.1732" stroke="#000000" stroke-width="0.25"/>)");

    if (!hasTool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    ScratchFolder folder;
    const std::string path = folder.file("f.pdf");
    VectorExport::writePDF(page, path);
    // 72 dpi per point times 4: the page is 227 by 113 pixels.
    const DrawnPage drawn = drawnPage(path, 288);
    ASSERT_GT(drawn.width, 0);
    const int width = drawn.width, height = drawn.height;
    const auto pixel = [&](int x, int y) { return drawn.pixel(x, y); };
    // The line, dark at the left edge, over the ground.
    int dark = 0;
    for (int y = height / 2 - 2; y <= height / 2 + 2; ++y) dark += pixel(5, y)[0] < 100;
    EXPECT_GE(dark, 1);
    // Inside the square and off the line: red blended half with the white.
    const auto blended = pixel(width * 5 / 8, height * 5 / 8);
    EXPECT_EQ(blended[0], 255);
    EXPECT_NEAR(blended[1], 128, 3);
    EXPECT_NEAR(blended[2], 128, 3);
    EXPECT_EQ(pixel(width / 8, height / 8), (std::array<int, 3>{255, 255, 255}));
}

// A PDF holds only boxes of its raster's drawn pixels, one clear pixel
// about them, in place on the page: boxes that would meet are one; a raster
// clear all over is no image.
TEST(VectorPDF, TheRasterKeepsOnlyTheBoxesOfItsDrawnPixelsInPlace) {
    if (!hasTool("pdftoppm") || !hasTool("pdfimages")) GTEST_SKIP() << "poppler-utils is not installed";
    VectorExport::Page page;
    page.widthMillimetres = 40;
    page.heightMillimetres = 20;
    page.ground = Colour{1, 1, 1};
    // 40 × 20 pixels, a millimetre each: red at columns 32–34 of rows 14–16
    // and at columns 37–38 of the same rows (whose boxes would touch), and at
    // columns 1–3 of rows 1–3, far from both.
    std::vector<std::uint8_t> raster(40 * 20 * 4, 0);
    const auto red = [&](int x, int y) {
        std::uint8_t* p = &raster[std::size_t(y * 40 + x) * 4];
        p[0] = 255, p[3] = 255;
    };
    for (int y = 14; y <= 16; ++y) {
        for (int x = 32; x <= 34; ++x) red(x, y);
        red(37, y), red(38, y);
    }
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) red(x, y);
    page.raster = &raster;
    page.rasterWidth = 40;
    page.rasterHeight = 20;
    ScratchFolder folder;
    const std::string path = folder.file("f.pdf");
    VectorExport::writePDF(page, path);
    // Two images and their masks: columns 31–39 of rows 13–17, and 0–4 of 0–4.
    const std::string listed = command("pdfimages -list '" + path + "'");
    for (const char* size :
         {"image       9     5", "smask       9     5", "image       5     5", "smask       5     5"})
        EXPECT_NE(listed.find(size), std::string::npos) << size << "\n" << listed;
    std::size_t masks = 0;
    for (std::size_t at = listed.find(" smask "); at != std::string::npos; at = listed.find(" smask ", at + 1)) ++masks;
    EXPECT_EQ(masks, 2u) << listed;
    // 254 dpi: ten pixels a millimetre.
    const DrawnPage drawn = drawnPage(path, 254);
    ASSERT_GT(drawn.width, 0);
    const auto pixel = [&](int x, int y) { return drawn.pixel(x, y); };
    // The viewer smooths the image between its pixels' centres: red in the
    // middle of each block, white from two pixels away. Poppler takes the
    // centres half a pixel up and left of where they lie, so the block two
    // pixels wide is read a quarter of a pixel left of its middle.
    const std::array<int, 3> white{255, 255, 255};
    for (const auto& [x, y] : {std::pair{335, 155}, {377, 155}, {25, 25}}) {
        const auto middle = pixel(x, y);
        EXPECT_GE(middle[0], 250) << x << ", " << y;
        EXPECT_LE(std::max(middle[1], middle[2]), 5) << x << ", " << y;
    }
    for (const auto& [x, y] : {std::pair{305, 150}, {335, 115}, {335, 195}, {75, 25}, {25, 75}, {150, 100}})
        EXPECT_EQ(pixel(x, y), white) << x << ", " << y;

    std::fill(raster.begin(), raster.end(), std::uint8_t(0));
    VectorExport::writePDF(page, path);
    EXPECT_EQ(command("pdfimages -list '" + path + "'").find("image "), std::string::npos);
}

// Every entry of the cross-reference section at `table` (and of those it
// follows, by /Prev) starts its object's header: "<number> 0 obj".
int unplacedObjects(const std::string& bytes, std::size_t table, int sections = 0) {
    if (bytes.compare(table, 4, "xref") != 0) return 1000;
    std::istringstream in(bytes.substr(table + 4));
    int bad = 0;
    for (std::string word; in >> word && word != "trailer";) {
        const long first = std::stol(word);
        long count = 0;
        in >> count;
        for (long k = 0; k < count; ++k) {
            std::string offset, generation, kind;
            in >> offset >> generation >> kind;
            if (kind == "n" && bytes.compare(std::stoul(offset), std::to_string(first + k).size() + 6,
                                             std::to_string(first + k) + " 0 obj") != 0)
                ++bad;
        }
    }
    const auto trailer = bytes.find("trailer", table), prev = bytes.find("/Prev ", trailer),
               end = bytes.find(">>", trailer);
    if (prev != std::string::npos && prev < end && sections < 4)
        bad += unplacedObjects(bytes, std::stoul(bytes.substr(prev + 6)), sections + 1);
    return bad;
}

// The rasters, the facets and the ink in their order: the raster under the
// facets, the atoms in front over them, the measurement and label over all;
// the file read by its tables alone, every object where they say.
TEST(VectorPDF, TheInkGoesOverTheAtomsInFrontOverTheFacetsOverTheRasterAndTheTablesHold) {
    if (!hasTool("pdftoppm") || !hasTool("pdftotext") || !hasTool("pdfinfo"))
        GTEST_SKIP() << "poppler-utils is not installed";
    VectorExport::Page page;
    page.widthMillimetres = 40;
    page.heightMillimetres = 20;
    page.ground = Colour{1, 1, 1};
    // 40 × 20 pixels, a millimetre each: blue under the facet's left half
    // at columns 4–6 of rows 9–11, green beyond it at 34–36, and yellow in
    // front at 12–14.
    std::vector<std::uint8_t> under(40 * 20 * 4, 0), over(40 * 20 * 4, 0);
    const auto paint = [](std::vector<std::uint8_t>& raster, int x0, std::array<std::uint8_t, 3> c) {
        for (int y = 9; y <= 11; ++y)
            for (int x = x0; x <= x0 + 2; ++x) {
                std::uint8_t* p = &raster[std::size_t(y * 40 + x) * 4];
                p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
            }
    };
    paint(under, 4, {0, 0, 255});
    paint(under, 34, {0, 255, 0});
    paint(over, 12, {255, 255, 0});
    page.raster = &under;
    page.rasterOver = &over;
    page.rasterWidth = 40;
    page.rasterHeight = 20;
    // Red over the left half, a see-through black triangle low on the right,
    // a black segment high on the right.
    VectorExport::Facet shadow = facet({0.4, -0.9}, {0.7, -0.9}, {0.7, -0.6}, 1, {0, 0, 0});
    shadow.alpha = 0.5;
    VectorExport::Facet line;
    line.a = {0.2, 0.8}, line.b = {0.9, 0.8}, line.segment = true;
    const std::vector<VectorExport::Facet> facets = {facet({-1, -1}, {0, -1}, {0, 1}, 1, {1, 0, 0}),
                                                     facet({-1, -1}, {0, 1}, {-1, 1}, 1, {1, 0, 0}), shadow, line};
    page.facets = &facets;
    // A measurement down the top of the page at a quarter of its width, over the red.
    const std::vector<MeasurementLines::Placed> measurements = {{0.25, 0.05, 0.25, 0.3, "", 0}};
    page.measurements = &measurements;
    const std::vector<LabelRenderer::Placed> labels = {{"LYS48/A", {20, 40}, 5}};
    page.labels = &labels;

    ScratchFolder folder;
    const std::string path = folder.file("f.pdf");
    VectorExport::writePDF(page, path);
    const std::string bytes = files::readWhole(path);
    const auto start = bytes.rfind("startxref");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(unplacedObjects(bytes, std::stoul(bytes.substr(start + 9))), 0);
    // Poppler reports a table it had to rebuild.
    EXPECT_EQ(command("pdfinfo '" + path + "' 2>&1 >/dev/null"), "");
    EXPECT_NE(command("pdftotext '" + path + "' -").find("LYS48/A"), std::string::npos);

    // 254 dpi: ten pixels a millimetre.
    const DrawnPage drawn = drawnPage(path, 254);
    ASSERT_GT(drawn.width, 0);
    const auto pixel = [&](int x, int y) { return drawn.pixel(x, y); };
    using RGB = std::array<int, 3>;
    EXPECT_EQ(pixel(55, 105), (RGB{255, 0, 0})) << "the facet hides the raster under it";
    EXPECT_EQ(pixel(355, 105), (RGB{0, 255, 0})) << "the raster beside the facet";
    EXPECT_EQ(pixel(135, 105), (RGB{255, 255, 0})) << "the atoms in front of the facet";
    EXPECT_EQ(pixel(250, 180), (RGB{255, 255, 255}));
    const RGB seen = pixel(330, 180);
    EXPECT_NEAR(seen[0], 128, 3) << "half of the see-through facet";
    EXPECT_EQ(seen[0], seen[2]);
    int unlike = 0;
    for (int y = 10; y <= 60; ++y) unlike += pixel(100, y) != RGB{255, 0, 0};
    EXPECT_GE(unlike, 10) << "the measurement's dashes over the red";
    int dark = 0;
    for (int y = 5; y <= 15; ++y) dark += pixel(300, y)[0] < 100;
    EXPECT_GE(dark, 1) << "the segment";
}

TEST(VectorPDF, AFolderThatIsNotThereCannotTakeAPDF) {
    ScratchFolder folder;
    VectorExport::Page page;
    page.widthMillimetres = 20;
    page.heightMillimetres = 10;
    const std::string path = folder.file("no such folder/f.pdf");
    try {
        VectorExport::writePDF(page, path);
        ADD_FAILURE() << "a PDF was written into a missing folder";
    } catch (const VectorExport::Failure& failure) {
        EXPECT_EQ(failure.kind(), VectorExport::Failure::Kind::contextFailed);
        EXPECT_EQ(failure.description(), "cannot open a PDF context at " + path);
    }
    EXPECT_EQ(VectorExport::Failure::notVector("png").description(),
              "`png` is a raster container and the vector writer was asked for it; nothing was written");
}

// A page 89 mm wide on a white ground, from a raster of that size and samples.
VectorFigure::Arguments columnPage(int width, int height, int samples) {
    VectorFigure::Arguments arguments;
    arguments.pixelWidth = width;
    arguments.pixelHeight = height;
    arguments.widthMillimetres = 89;
    arguments.ground = Colour{1, 1, 1};
    arguments.samples = samples;
    return arguments;
}

// The perspective camera framed on a built figure at 4:3.
Camera framedOn(const SceneGPUState& state) {
    Camera camera = perspective();
    std::vector<Vec4> spheres;
    for (const auto& p : state.framingPoints) spheres.push_back({p[0], p[1], p[2], p[3]});
    camera.frame(spheres, 4.0f / 3, 0.06f, 0, Camera::Fit::thisOrientation);
    return camera;
}

TEST(VectorFigureCompose, TheCartoonIsVectorTheAtomsARasterAndPNGIsRefused) {
    const Structure& structure = test::entry("1ubq");
    ImpostorRenderer renderer(test::device());
    const auto built = test::buildOn(test::sceneOf({"show the protein as cartoon"}), structure, {}, renderer.device());
    const Camera camera = framedOn(built.state);

    const VectorFigure::Arguments arguments = columnPage(320, 240, 1);
    const auto composed = VectorFigure::compose(built.state, camera, renderer, arguments, FigureContainer::svg);
    EXPECT_GT(composed.layers.cartoonFacets, 1000);
    EXPECT_EQ(composed.layers.surfaceFacets, 0);
    const std::int64_t visible = built.state.geometry->visibleCount();
    if (visible > 0) {
        EXPECT_EQ(composed.layers.rasterAtoms, visible);
        EXPECT_NE(composed.bytes.find("<image"), std::string::npos);
    } else {
        EXPECT_TRUE(composed.layers.isPureVector());
        EXPECT_EQ(composed.bytes.find("<image"), std::string::npos);
    }
    std::size_t polygons = 0;
    for (std::size_t at = composed.bytes.find("<polygon"); at != std::string::npos;
         at = composed.bytes.find("<polygon", at + 1))
        ++polygons;
    EXPECT_EQ(std::int64_t(polygons), composed.layers.cartoonFacets);
    // 320 × 240 at 89 mm: 66.75 mm high.
    EXPECT_NE(composed.bytes.find(R"(width="89mm" height="66.75mm")"), std::string::npos);

    EXPECT_THROW(VectorFigure::compose(built.state, camera, renderer, arguments, FigureContainer::png),
                 VectorExport::Failure);
    const auto pdf = VectorFigure::compose(built.state, camera, renderer, arguments, FigureContainer::pdf);
    EXPECT_TRUE(pdf.bytes.starts_with("%PDF-"));
    EXPECT_EQ(pdf.layers, composed.layers);
}

// The atoms' raster drawn on the CPU is the page a software GL device draws,
// atoms over the cartoon included.
TEST(VectorFigureCompose, TheCPURasterGivesTheSamePageAsTheDevice) {
    const Structure& structure = test::entry("1ubq");
    ImpostorRenderer renderer(test::device());
    const auto built =
        test::buildOn(test::sceneOf({"show the protein as cartoon", "show the residues 20 to 30 as ball and stick"}),
                      structure, {}, renderer.device());
    const Camera camera = framedOn(built.state);
    const VectorFigure::Arguments arguments = columnPage(160, 120, 4);
    ASSERT_GT(built.state.geometry->visibleCount(), 0);
    const auto device = VectorFigure::compose(built.state, camera, renderer, arguments, FigureContainer::svg);
    const auto cpu = VectorFigure::compose(built.state, camera, VectorFigure::Raster::onCPU(built.state, camera),
                                           arguments, FigureContainer::svg);
    EXPECT_EQ(cpu.layers, device.layers);
    // Every facet, label and legend line alike; the images may differ only
    // where the atoms in front are told by the still's unjittered sample
    // rather than the raster's, along their edges.
    const auto lines = [](const std::string& page) {
        std::vector<std::string> kept;
        std::istringstream in(page);
        for (std::string line; std::getline(in, line);)
            kept.push_back(line.find("<image") == std::string::npos ? line : "image");
        return kept;
    };
    EXPECT_EQ(lines(cpu.bytes), lines(device.bytes));
}

TEST(VectorFigureCompose, PageHeightAndScaleFollowTheCamera) {
    Camera camera = perspective();
    // 85 mm wide at 1600 × 1200 is 63.75 mm high; its scale at the target.
    const double h = 85.0 * 1200 / 1600;
    EXPECT_DOUBLE_EQ(h, 63.75);
    const double expected = h * 72 / 25.4 / (2 * 50 * std::tan(30 * std::numbers::pi / 360));
    EXPECT_NEAR(VectorFigure::pointsPerAngstrom(camera, h), expected, 1e-9);
    camera.fieldOfView = 0;
    EXPECT_EQ(VectorFigure::pointsPerAngstrom(camera, h), 0);
}

TEST(VectorSVG, TheAtomsInFrontAreASecondImageOverTheFacetsAndLabelsFollowTheMeasurements) {
    const std::vector<std::uint8_t> under(2 * 2 * 4, 255), over = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<VectorExport::Facet> facets = {facet({-1, -1}, {1, -1}, {0, 1}, 1, {0, 1, 0})};
    std::vector<MeasurementLines::Placed> measurements = {{0.2, 0.2, 0.6, 0.6, "3.42 Å", 0}};
    const std::vector<LabelRenderer::Placed> labels = {{"LYS48/A", {40, 30}, 5}};
    VectorExport::Page page;
    page.widthMillimetres = 89;
    page.heightMillimetres = 66.75;
    page.raster = &under;
    page.rasterOver = &over;
    page.rasterWidth = page.rasterHeight = 2;
    page.facets = &facets;
    page.measurements = &measurements;
    page.labels = &labels;
    page.pointsPerAngstrom = 4;
    page.ground = Colour{1, 1, 1};
    const std::string text = VectorExport::svg(page);
    const auto first = text.find("<image"), polygon = text.find("<polygon"), second = text.find("<image", first + 1);
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, polygon);
    EXPECT_LT(polygon, second);
    const auto dash = text.find("stroke-dasharray"), label = text.find(">LYS48/A</text>"),
               bar = text.find(">20 Å</text>");
    ASSERT_NE(label, std::string::npos) << text;
    EXPECT_LT(dash, label);
    EXPECT_LT(label, bar);
    // Dark bold type with a white halo, centred on its anchor, baseline 0.6 sizes above.
    const FigureFont font = FigureFont::helveticaBold(7);
    const double H = 66.75 * VectorExport::pointsPerMillimetre;
    const std::string element = text.substr(text.rfind("<text", label), label - text.rfind("<text", label));
    EXPECT_EQ(element, "<text x=\"" + SVGCanvas::number(40 - font.measure("LYS48/A") / 2) + "\" y=\"" +
                           SVGCanvas::number(H - (30 + 0.6 * 7)) +
                           "\" font-family=\"Helvetica\" font-size=\"7\" font-weight=\"bold\" fill=\"#141414\" "
                           "stroke=\"#ffffff\" stroke-width=\"0.42\" xml:space=\"preserve\"");

    // An overlay without enough bytes is left out, as the raster under it would be.
    const std::vector<std::uint8_t> few(4, 0);
    page.rasterOver = &few;
    EXPECT_EQ(count(VectorExport::svg(page), "<image"), 1u);
}

TEST(VectorFigureCompose, AnAtomPixelGoesOverTheFacetsWhenNothingIsNearerWithItsFringe) {
    // Row 0: an atom nearer than the cartoon, an empty pixel beside it, an
    // atom behind the cartoon, an empty pixel beside only that one, two empty.
    // Row 1: an atom with no cartoon, four empty, an atom at the cartoon's own
    // depth (the cartoon pixel is that atom's).
    Frame atoms, all;
    atoms.width = all.width = 6;
    atoms.height = all.height = 2;
    atoms.depth = {0.3f, 1, 0.6f, 1, 1, 1, 0.5f, 1, 1, 1, 1, 0.4f};
    all.depth = {0.3f, 1, 0.2f, 0.2f, 1, 1, 0.5f, 1, 1, 1, 1, 0.4f};
    EXPECT_EQ(VectorFigure::atomsInFront(atoms, all), (std::vector<std::uint8_t>{1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1}));

    // Frames that do not agree give no overlay.
    Frame small = all;
    small.width = 2;
    EXPECT_TRUE(VectorFigure::atomsInFront(atoms, small).empty());
    Frame shallow = all;
    shallow.depth.resize(3);
    EXPECT_TRUE(VectorFigure::atomsInFront(atoms, shallow).empty());
}

TEST(VectorFigureCompose, AtomsInFrontOfTheCartoonAreRasterisedAgainOverIt) {
    const Structure& structure = test::entry("1ubq");
    ImpostorRenderer renderer(test::device());
    const auto built = test::buildOn(test::sceneOf({"show the protein as cartoon", "show the water as spheres"}),
                                     structure, {}, renderer.device());
    ASSERT_GT(built.state.geometry->visibleCount(), 0);
    const Camera camera = framedOn(built.state);
    const VectorFigure::Arguments arguments = columnPage(160, 120, 1);
    const std::string text =
        VectorFigure::compose(built.state, camera, renderer, arguments, FigureContainer::svg).bytes;
    // Under the facets and over them.
    EXPECT_EQ(count(text, "<image"), 2u);
    EXPECT_LT(text.find("<polygon"), text.rfind("<image"));

    // No cartoon: nothing to lie in front of, one image.
    const auto atomsOnly =
        test::buildOn(test::sceneOf({"show the protein as spheres"}), structure, {}, renderer.device());
    EXPECT_EQ(count(VectorFigure::compose(atomsOnly.state, camera, renderer, arguments, FigureContainer::svg).bytes,
                    "<image"),
              1u);
}

} // namespace
} // namespace quib
