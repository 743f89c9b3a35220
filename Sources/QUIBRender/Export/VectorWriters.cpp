// The SVG and PDF figure writers and the reading side of the
// SVG provenance.

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <vector>
#include <pugixml.hpp>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBRender/Export/LegendRenderer.hpp"
#include "QUIBRender/Export/PDFUnderlay.hpp"
#include "QUIBRender/Export/RasterExport.hpp"
#include "QUIBRender/Export/Threads.hpp"
#include "QUIBRender/Export/VectorExport.hpp"

namespace quib {

namespace {

constexpr double typePoints = 7;
constexpr double facetStroke = 0.15;
// Mesh lines without a raster size to match.
constexpr double segmentStroke = 0.25;

struct PageSize {
    double width = 0, height = 0;
};

PageSize pageSize(const VectorExport::Page& page) {
    return {page.widthMillimetres * VectorExport::pointsPerMillimetre,
            page.heightMillimetres * VectorExport::pointsPerMillimetre};
}

// A channel for the SVG colour rule: 1 or more, and not a number, is full.
double channel(double v) { return v < 1 ? v : 1.0; }

std::string svgColour(const VectorExport::Facet& f) {
    return SVGCanvas::colour(channel(f.shade * f.colour[0]), channel(f.shade * f.colour[1]),
                             channel(f.shade * f.colour[2]));
}

// Mesh lines are as wide as the raster's one-pixel lines on the same page.
double segmentWidth(const VectorExport::Page& page, PageSize size) {
    return page.rasterWidth >= 1 && size.width > 0 ? size.width / page.rasterWidth : segmentStroke;
}

bool rasterUsable(const std::vector<std::uint8_t>* raster, const VectorExport::Page& page) {
    return raster && page.rasterWidth >= 1 && page.rasterHeight >= 1 &&
           raster->size() / 4 / std::size_t(page.rasterWidth) >= std::size_t(page.rasterHeight);
}

// The 2-D ink over the page, in its fixed order: legend, measurements,
// residue labels, scale bar.
void drawInk(const VectorExport::Page& page, FigureCanvas& canvas, PageSize size) {
    if (page.legend) VectorExport::drawLegend(*page.legend, canvas, size.width, size.height, page.ground);
    if (page.measurements)
        MeasurementRenderer::draw(*page.measurements, canvas, size.width, size.height, 1, typePoints, page.ground);
    if (page.labels) LabelRenderer::draw(*page.labels, canvas, typePoints, FigureInk::isDark(page.ground));
    if (page.pointsPerAngstrom > 0)
        ScaleBarRenderer::draw(canvas, size.width, size.height, 1, page.pointsPerAngstrom, typePoints, page.ground);
}

// A box of raster pixels, its corners included.
struct PixelBox {
    int x0, y0, x1, y1;
};

// The box about both.
PixelBox unite(const PixelBox& a, const PixelBox& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Side of the squares in which drawn pixels are first looked for.
constexpr int boxTile = 16;
// More boxes than this go into the file as the one box about them all.
constexpr std::size_t mostBoxes = 256;

// Boxes of the raster that hold all its pixels that are not clear, each with
// one clear pixel about them (for a viewer that smooths the image), and that
// neither overlap nor touch, so no pixel is laid on twice and no seam shows
// between two images. A few spheres over the vectors then go into the file
// as small images, not as one over most of the page. None for a raster
// clear all over.
std::vector<PixelBox> drawnBoxes(const std::uint8_t* rgba, int w, int h) {
    const int tw = (w + boxTile - 1) / boxTile, th = (h + boxTile - 1) / boxTile;
    // Each square's box of drawn pixels (x1 < 0 where it has none).
    std::vector<PixelBox> tiles(std::size_t(tw) * std::size_t(th), PixelBox{w, h, -1, -1});
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = rgba + std::size_t(y) * std::size_t(w) * 4;
        PixelBox* squares = &tiles[std::size_t(y / boxTile) * std::size_t(tw)];
        for (int x = 0; x < w; ++x) {
            if (row[std::size_t(x) * 4 + 3] == 0) continue;
            PixelBox& b = squares[x / boxTile];
            b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = y;
        }
    }
    // Squares with drawn pixels that meet, side or corner, make one box.
    std::vector<PixelBox> boxes;
    std::vector<char> seen(tiles.size(), 0);
    std::vector<int> stack;
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        if (seen[t] || tiles[t].x1 < 0) continue;
        PixelBox box = tiles[t];
        seen[t] = 1;
        stack.assign(1, int(t));
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            box = unite(box, tiles[std::size_t(at)]);
            const int tx = at % tw, ty = at / tw;
            for (int ny = std::max(ty - 1, 0); ny <= std::min(ty + 1, th - 1); ++ny)
                for (int nx = std::max(tx - 1, 0); nx <= std::min(tx + 1, tw - 1); ++nx) {
                    const std::size_t n = std::size_t(ny) * std::size_t(tw) + std::size_t(nx);
                    if (!seen[n] && tiles[n].x1 >= 0) seen[n] = 1, stack.push_back(int(n));
                }
        }
        boxes.push_back({std::max(box.x0 - 1, 0), std::max(box.y0 - 1, 0), std::min(box.x1 + 1, w - 1),
                         std::min(box.y1 + 1, h - 1)});
    }
    // Boxes that overlap or touch become the box about both, until none do.
    const auto meet = [](const PixelBox& a, const PixelBox& b) {
        return a.x0 <= b.x1 + 1 && b.x0 <= a.x1 + 1 && a.y0 <= b.y1 + 1 && b.y0 <= a.y1 + 1;
    };
    for (bool merged = true; merged && boxes.size() > 1;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size();) {
                if (!meet(boxes[i], boxes[j])) {
                    ++j;
                    continue;
                }
                boxes[i] = unite(boxes[i], boxes[j]);
                boxes[j] = boxes.back();
                boxes.pop_back();
                merged = true;
            }
    }
    if (boxes.size() > mostBoxes) {
        PixelBox all = boxes.front();
        for (const PixelBox& b : boxes) all = unite(all, b);
        boxes.assign(1, all);
    }
    return boxes;
}

// The RGBA raster stretched over the whole page, as images of the boxes of
// its drawn pixels in place: PDF viewers and cairo's encoder then pass over
// no open page. A raster clear all over draws nothing.
void drawImage(cairo_t* cr, const std::vector<std::uint8_t>& raster, const VectorExport::Page& page, PageSize size) {
    const int w = page.rasterWidth, h = page.rasterHeight;
    const std::uint8_t* rgba = raster.data();
    for (const PixelBox& box : drawnBoxes(rgba, w, h)) {
        const int cw = box.x1 - box.x0 + 1, ch = box.y1 - box.y0 + 1;
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw, ch);
        if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(image);
            unsigned char* data = cairo_image_surface_get_data(image);
            const int stride = cairo_image_surface_get_stride(image);
            for (int y = 0; y < ch; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(stride) * std::size_t(y));
                for (int x = 0; x < cw; ++x) {
                    const std::uint8_t* p =
                        rgba + (std::size_t(box.y0 + y) * std::size_t(w) + std::size_t(box.x0 + x)) * 4;
                    row[x] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 |
                             std::uint32_t(p[2]);
                }
            }
            cairo_surface_mark_dirty(image);
            cairo_save(cr);
            cairo_scale(cr, size.width / w, size.height / h);
            cairo_set_source_surface(cr, image, box.x0, box.y0);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_rectangle(cr, box.x0, box.y0, cw, ch);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        cairo_surface_destroy(image);
    }
}

// The ground, the raster, the facets and the raster over them, through cairo.
void drawUnderInk(cairo_t* cr, const VectorExport::Page& page, PageSize size) {
    cairo_set_source_rgba(cr, page.ground.r, page.ground.g, page.ground.b, 1);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_fill(cr);

    if (rasterUsable(page.raster, page)) drawImage(cr, *page.raster, page, size);

    if (page.facets) {
        const double segment = segmentWidth(page, size);
        for (const VectorExport::Facet& f : *page.facets) {
            const auto at = [&](const VectorExport::Point& p) {
                cairo_line_to(cr, (0.5 * p.x + 0.5) * size.width, size.height - (0.5 * p.y + 0.5) * size.height);
            };
            cairo_new_path(cr);
            at(f.a);
            at(f.b);
            if (f.segment) {
                cairo_set_source_rgba(cr, f.colour[0], f.colour[1], f.colour[2], 1);
                cairo_set_line_width(cr, segment);
                cairo_stroke(cr);
                continue;
            }
            at(f.c);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, f.shade * f.colour[0], f.shade * f.colour[1], f.shade * f.colour[2], f.alpha);
            // A see-through facet is not stroked: the stroke would lay its
            // edges on twice and draw the triangulation.
            if (f.alpha < 1) {
                cairo_fill(cr);
                continue;
            }
            cairo_set_line_width(cr, facetStroke);
            cairo_fill_preserve(cr);
            cairo_stroke(cr);
        }
    }
    if (rasterUsable(page.rasterOver, page)) drawImage(cr, *page.rasterOver, page, size);
}

// Where a page's points may lie: cairo's own coordinates stop there too.
double onPage(double v) { return std::clamp(v, -8388607.0, 8388607.0); }

// One raster box as a PDF image: colour no longer multiplied by coverage,
// and the coverage as its soft mask, as cairo writes an image surface.
PDFUnderlay::Image pdfImage(const std::uint8_t* rgba, int w, const PixelBox& box) {
    const int cw = box.x1 - box.x0 + 1, ch = box.y1 - box.y0 + 1;
    std::string colour(std::size_t(cw) * std::size_t(ch) * 3, '\0'), mask(std::size_t(cw) * std::size_t(ch), '\0');
    std::vector<std::uint8_t> straight(std::size_t(cw) * 4);
    std::size_t k = 0;
    for (int y = box.y0; y <= box.y1; ++y) {
        RasterExport::straightRow(rgba + (std::size_t(y) * std::size_t(w) + std::size_t(box.x0)) * 4, straight.data(),
                                  cw, RasterExport::ByteOrder::rgba);
        for (int x = 0; x < cw; ++x, ++k) {
            for (std::size_t c = 0; c < 3; ++c) colour[3 * k + c] = char(straight[4 * std::size_t(x) + c]);
            mask[k] = char(straight[4 * std::size_t(x) + 3]);
        }
    }
    return {cw, ch, PDFUnderlay::deflated(colour), PDFUnderlay::deflated(mask)};
}

// Content text: numbers as the SVG writes them, each followed by a blank.
struct PDFContent {
    std::string text;
    PDFContent& operator<<(double v) {
        text += SVGCanvas::number(v);
        text += ' ';
        return *this;
    }
    PDFContent& operator<<(const char* op) {
        text += op;
        return *this;
    }
    // A corner on the page, to a thousandth of a point as cairo writes one.
    void point(const VectorExport::Point& p, PageSize size) {
        text += SVGCanvas::number(onPage((0.5 * p.x + 0.5) * size.width), 3);
        text += ' ';
        text += SVGCanvas::number(onPage((0.5 * p.y + 0.5) * size.height), 3);
        text += ' ';
    }
    // A colour's three channels as written: each clamped as cairo clamps it.
    static std::string rgb(double r, double g, double b) {
        std::string out;
        for (const double v : {r, g, b}) out += SVGCanvas::number(channel(std::max(v, 0.0))) + ' ';
        return out;
    }
};

// A facet's opacity as the cairo page takes it: below 1 only when its alpha
// is (not a number is opaque), and never below 0.
double seeThrough(const VectorExport::Facet& f) { return f.alpha < 1 ? std::max(f.alpha, 0.0) : 1.0; }

// Facets in a row, drawn as the cairo page draws them (a see-through facet
// filled, every other one filled and stroked, a segment stroked), in a
// content stream of their own that starts from the page's first state.
std::string facetContent(std::span<const VectorExport::Facet> facets, PageSize size, double segment,
                         const std::map<double, std::size_t>& opacities) {
    PDFContent c;
    c << "q " << facetStroke << "w\n";
    double width = facetStroke, alpha = 1;
    // The colours in use, so a run of one colour (a mesh's lines) sets it once.
    std::string fill, stroke;
    const auto opacity = [&](double a) {
        if (a == alpha) return;
        c << "/QA";
        c.text += numbers::integer(std::int64_t(opacities.at(a)));
        c << " gs\n";
        alpha = a;
    };
    const auto lineWidth = [&](double w) {
        if (w == width) return;
        c << w << "w\n";
        width = w;
    };
    const auto colour = [&](std::string& now, std::string next, const char* op) {
        if (next == now) return;
        c.text += next;
        c << op;
        now = std::move(next);
    };
    for (const VectorExport::Facet& f : facets) {
        if (f.segment) {
            opacity(1);
            lineWidth(segment);
            colour(stroke, PDFContent::rgb(f.colour[0], f.colour[1], f.colour[2]), "RG ");
            c.point(f.a, size);
            c << "m ";
            c.point(f.b, size);
            c << "l S\n";
            continue;
        }
        const double a = seeThrough(f);
        opacity(a);
        const std::string shaded = PDFContent::rgb(f.shade * f.colour[0], f.shade * f.colour[1], f.shade * f.colour[2]);
        if (a == 1) {
            lineWidth(facetStroke);
            colour(stroke, shaded, "RG ");
        }
        colour(fill, shaded, "rg ");
        c.point(f.a, size);
        c << "m ";
        c.point(f.b, size);
        c << "l ";
        c.point(f.c, size);
        c << (a == 1 ? "l h B\n" : "l h f\n");
    }
    c << "Q\n";
    return PDFUnderlay::deflated(c.text);
}

// Facets a content stream of the facets holds: enough that a thread's start
// costs little beside its writing and deflating.
constexpr std::size_t facetsPerStream = 2048;

// What the cairo page draws under its ink, as content of our own: the
// ground, the raster's boxes, the facets in runs of streams, the boxes of
// the raster over them. Cairo takes some twenty microseconds a facet, all on
// one thread; this writes and deflates the runs and images side by side.
PDFUnderlay underInk(const VectorExport::Page& page, PageSize size) {
    struct Placed {
        const std::uint8_t* rgba;
        PixelBox box;
    };
    std::vector<Placed> under, over;
    const int w = page.rasterWidth, h = page.rasterHeight;
    if (rasterUsable(page.raster, page))
        for (const PixelBox& b : drawnBoxes(page.raster->data(), w, h)) under.push_back({page.raster->data(), b});
    if (rasterUsable(page.rasterOver, page))
        for (const PixelBox& b : drawnBoxes(page.rasterOver->data(), w, h))
            over.push_back({page.rasterOver->data(), b});
    const std::span<const VectorExport::Facet> facets =
        page.facets ? std::span<const VectorExport::Facet>(*page.facets) : std::span<const VectorExport::Facet>();

    PDFUnderlay out;
    std::map<double, std::size_t> opacities;
    for (const VectorExport::Facet& f : facets)
        if (!f.segment && seeThrough(f) < 1) opacities.emplace(seeThrough(f), 0);
    if (!opacities.empty()) opacities.emplace(1.0, 0);
    for (auto& [alpha, index] : opacities) {
        index = out.opacities.size();
        out.opacities.push_back(alpha);
    }

    // Images' draws: each box's pixels laid over its place on the page.
    const double sx = w > 0 ? size.width / w : 0, sy = h > 0 ? size.height / h : 0;
    const auto draws = [&](std::span<const Placed> boxes, std::size_t first) {
        PDFContent c;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const PixelBox& b = boxes[i].box;
            const int cw = b.x1 - b.x0 + 1, ch = b.y1 - b.y0 + 1;
            c << "q " << cw * sx << 0.0 << 0.0 << ch * sy << b.x0 * sx << size.height - (b.y1 + 1) * sy << "cm /QI";
            c.text += numbers::integer(std::int64_t(first + i));
            c << " Do Q\n";
        }
        return c.text;
    };
    PDFContent ground;
    ground << "q ";
    ground.text += PDFContent::rgb(page.ground.r, page.ground.g, page.ground.b);
    ground << "rg 0 0 " << size.width << size.height << "re f\n";
    ground.text += draws(under, 0);
    ground << "Q\n";

    const std::size_t runs = (facets.size() + facetsPerStream - 1) / facetsPerStream;
    std::vector<Placed> images = under;
    images.insert(images.end(), over.begin(), over.end());
    out.images.resize(images.size());
    std::vector<std::string> streams(runs);
    const double segment = segmentWidth(page, size);
    // Jobs in turn: every image, then every run.
    std::atomic<std::size_t> taken{0};
    const std::size_t jobs = images.size() + runs;
    const bool held =
        exportThreads::each(int(std::min<std::size_t>(jobs, std::size_t(exportThreads::available()))), [&](int) {
            for (std::size_t j; (j = taken++) < jobs;) {
                if (j < images.size()) {
                    out.images[j] = pdfImage(images[j].rgba, w, images[j].box);
                } else {
                    const std::size_t r = j - images.size(), first = r * facetsPerStream;
                    streams[r] = facetContent(facets.subspan(first, std::min(facetsPerStream, facets.size() - first)),
                                              size, segment, opacities);
                }
            }
        });
    if (!held) throw std::bad_alloc();
    out.contents.push_back(PDFUnderlay::deflated(ground.text));
    for (std::string& s : streams) out.contents.push_back(std::move(s));
    if (!over.empty()) out.contents.push_back(PDFUnderlay::deflated("q\n" + draws(over, under.size()) + "Q\n"));
    return out;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Draws the page onto a fresh PDF surface, then finishes and releases it:
// all of it, or only the ink (what goes over the rasters and facets).
// Throws contextFailed(name) when the surface is not usable.
void drawPDF(cairo_surface_t* surface, const VectorExport::Page& page, const std::string& name, bool whole) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw VectorExport::Failure::contextFailed(name);
    }
    const PageSize size = pageSize(page);
    if (page.provenance) {
        std::string subject;
        for (const auto& entry : page.provenance->entries())
            if (entry.key == "Description") subject = entry.value;
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT, subject.c_str());
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_KEYWORDS, page.provenance->script.c_str());
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, page.provenance->application.c_str());
    }
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        throw VectorExport::Failure::contextFailed(name);
    }

    if (whole) drawUnderInk(cr, page, size);
    CairoCanvas canvas(cr, size.height);
    drawInk(page, canvas, size);

    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t finished = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (finished != CAIRO_STATUS_SUCCESS) throw VectorExport::Failure::contextFailed(name);
}

bool isUTF8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        char32_t value;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            value = value << 6 | (d & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (value < least[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The trees are walked in document order without recursion, so a document
// nested a million deep costs no stack. After `node` and all it holds: its
// next sibling, or the next one of the nearest ancestor below `root` that has one.
pugi::xml_node nextPast(pugi::xml_node node, const pugi::xml_node& root) {
    while (node && node != root && !node.next_sibling()) node = node.parent();
    return node && node != root ? node.next_sibling() : pugi::xml_node();
}

// After `node`: its first child, else as nextPast.
pugi::xml_node nextWithin(const pugi::xml_node& node, const pugi::xml_node& root) {
    if (const pugi::xml_node child = node.first_child()) return child;
    return nextPast(node, root);
}

// The text of every text and CDATA node under `root`, in document order.
void collectText(const pugi::xml_node& root, std::string& out) {
    for (pugi::xml_node node = root.first_child(); node; node = nextWithin(node, root))
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
}

// Whether an element that began at `start` (its name) was closed before the
// parser stopped at `stop`: its own end tag, or a self-closing start tag.
bool closedBefore(std::string_view text, std::size_t start, std::size_t stop, std::string_view name) {
    stop = std::min(stop, text.size());
    if (start >= stop) return false;
    // The end of the start tag, outside quoted values.
    char quote = 0;
    std::size_t k = start;
    for (; k < stop; ++k) {
        const char c = text[k];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (k >= stop) return false;
    if (k > start && text[k - 1] == '/') return true;
    const std::string closing = "</" + std::string(name);
    for (std::size_t at = text.find(closing, k); at != std::string_view::npos && at < stop;
         at = text.find(closing, at + 1)) {
        std::size_t e = at + closing.size();
        while (e < stop && (text[e] == ' ' || text[e] == '\t' || text[e] == '\n' || text[e] == '\r')) ++e;
        if (e < stop && text[e] == '>') return true;
    }
    return false;
}

// Every entry element under `root`, in document order; nothing inside an
// entry is looked at for further entries.
void collectEntries(const pugi::xml_node& root, std::string_view text, bool complete, std::size_t stop,
                    std::map<std::string, std::string>& entries) {
    pugi::xml_node node = root.first_child();
    while (node) {
        const std::string_view name = node.name();
        if (node.type() != pugi::node_element || !endsWith(name, "entry")) {
            node = nextWithin(node, root);
            continue;
        }
        const pugi::xml_attribute key = node.attribute("key");
        const std::ptrdiff_t start = node.offset_debug();
        if (key && (complete || (start >= 0 && closedBefore(text, std::size_t(start), stop, name)))) {
            std::string value;
            collectText(node, value);
            entries[key.value()] = std::move(value);
        }
        node = nextPast(node, root);
    }
}

} // namespace

VectorExport::Failure VectorExport::Failure::contextFailed(const std::string& path) {
    return Failure(Kind::contextFailed, "cannot open a PDF context at " + path);
}

VectorExport::Failure VectorExport::Failure::notVector(const std::string& word) {
    return Failure(Kind::notVector,
                   "`" + word + "` is a raster container and the vector writer was asked for it; nothing was written");
}

std::string VectorExport::base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                                std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 | std::uint8_t(bytes[i + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 | std::uint32_t(std::uint8_t(bytes[i + 1]))
                                                                                  << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> VectorExport::pngData(const std::vector<std::uint8_t>& rgba, int width, int height) {
    if (width < 1 || height < 1 || rgba.size() / 4 / std::size_t(width) < std::size_t(height)) return std::nullopt;
    try {
        return RasterExport::encodePNG(rgba.data(), width, height, 0, RasterExport::ByteOrder::rgba);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void VectorExport::drawLegend(const Legend& legend, FigureCanvas& canvas, double width, double height,
                              const Colour& ground) {
    // Whole points, 7-point type at scale 1: the raster chip's layout at 72 dpi.
    const auto layout =
        LegendRenderer::layout(legend, int(width), int(height), LegendRenderer::Placement::bottomLeft, typePoints, 72);
    if (!layout) return;
    LegendRenderer::draw(legend, canvas, *layout, FigureInk::isDark(ground));
}

std::string VectorExport::svg(const Page& page) {
    const PageSize size = pageSize(page);
    const std::string W = SVGCanvas::number(size.width), H = SVGCanvas::number(size.height);
    std::vector<std::string> lines;
    lines.emplace_back(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    lines.push_back(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width=")" +
                    SVGCanvas::number(page.widthMillimetres) + R"(mm" height=")" +
                    SVGCanvas::number(page.heightMillimetres) + R"(mm" viewBox="0 0 )" + W + " " + H + R"(">)");
    if (page.provenance) {
        lines.emplace_back("<metadata>");
        lines.push_back(R"(<quib:provenance xmlns:quib=")" + std::string(provenanceNamespace) + R"(">)");
        for (const auto& entry : page.provenance->entries())
            lines.push_back(R"(<quib:entry key=")" + text::xmlEscaped(entry.key) + R"(">)" +
                            text::xmlEscaped(entry.value) + "</quib:entry>");
        lines.emplace_back("</quib:provenance>");
        lines.emplace_back("</metadata>");
    }
    lines.push_back(R"(<rect x="0" y="0" width=")" + W + R"(" height=")" + H + R"(" fill=")" +
                    SVGCanvas::colour(page.ground.r, page.ground.g, page.ground.b) + R"("/>)");
    const auto image = [&](const std::vector<std::uint8_t>* raster) {
        if (rasterUsable(raster, page))
            if (const auto png = pngData(*raster, page.rasterWidth, page.rasterHeight))
                lines.push_back(R"(<image x="0" y="0" width=")" + W + R"(" height=")" + H +
                                R"(" xlink:href="data:image/png;base64,)" + base64(*png) +
                                R"(" preserveAspectRatio="none"/>)");
    };
    image(page.raster);
    if (page.facets) {
        const auto corner = [&size](const Point& p) {
            return SVGCanvas::number((0.5 * p.x + 0.5) * size.width) + "," +
                   SVGCanvas::number(size.height - (0.5 * p.y + 0.5) * size.height);
        };
        const auto at = [&size](const Point& p, const char* x, const char* y) {
            return std::string(x) + "=\"" + SVGCanvas::number((0.5 * p.x + 0.5) * size.width) + "\" " + y + "=\"" +
                   SVGCanvas::number(size.height - (0.5 * p.y + 0.5) * size.height) + "\"";
        };
        const std::string segment = SVGCanvas::number(segmentWidth(page, size));
        for (const Facet& f : *page.facets) {
            if (f.segment) {
                const std::string colour =
                    SVGCanvas::colour(channel(f.colour[0]), channel(f.colour[1]), channel(f.colour[2]));
                lines.push_back("<line " + at(f.a, "x1", "y1") + " " + at(f.b, "x2", "y2") + R"( stroke=")" + colour +
                                R"(" stroke-width=")" + segment + R"("/>)");
                continue;
            }
            const std::string colour = svgColour(f);
            const std::string points = R"(<polygon points=")" + corner(f.a) + " " + corner(f.b) + " " + corner(f.c);
            // A see-through facet is not stroked: the stroke would lay its
            // edges on twice and draw the triangulation.
            if (const double a = seeThrough(f); a < 1)
                lines.push_back(points + R"(" fill=")" + colour + R"(" fill-opacity=")" + SVGCanvas::number(a) +
                                R"("/>)");
            else
                lines.push_back(points + R"(" fill=")" + colour + R"(" stroke=")" + colour +
                                R"(" stroke-width="0.15"/>)");
        }
    }
    image(page.rasterOver);
    SVGCanvas canvas(size.height);
    drawInk(page, canvas, size);
    if (!canvas.elements.empty()) lines.push_back(text::join(canvas.elements, "\n"));
    lines.emplace_back("</svg>");
    std::string out;
    std::size_t total = 0;
    for (const auto& line : lines) total += line.size() + 1;
    out.reserve(total);
    for (const auto& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

std::string VectorExport::pdf(const Page& page, const std::string& name) {
    const PageSize size = pageSize(page);
    // Cairo writes the ink, whose text takes its fonts; the rest goes under
    // it as an update of the file. A file whose shape that update cannot
    // read is written by cairo whole.
    std::string inked;
    drawPDF(cairo_pdf_surface_create_for_stream(appendBytes, &inked, size.width, size.height), page, name, false);
    if (std::optional<std::string> whole = underInk(page, size).under(inked)) return std::move(*whole);
    std::string out;
    drawPDF(cairo_pdf_surface_create_for_stream(appendBytes, &out, size.width, size.height), page, name, true);
    return out;
}

void VectorExport::writeSVG(const Page& page, const std::string& path) { files::writeAtomically(path, svg(page)); }

void VectorExport::writePDF(const Page& page, const std::string& path) {
    const std::string bytes = pdf(page, path);
    try {
        files::writeAtomically(path, bytes);
    } catch (const FileError&) {
        throw Failure::contextFailed(path);
    }
}

std::map<std::string, std::string> VectorExport::svgProvenance(std::string_view text) {
    std::map<std::string, std::string> entries;
    pugi::xml_document document;
    // The five escapes and character references only; a DOCTYPE is skipped
    // unread, so no entity it declares is ever expanded.
    const unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute |
                             pugi::parse_ws_pcdata_single;
    const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    const bool complete = bool(result);
    collectEntries(document, text, complete,
                   complete ? text.size() : std::size_t(std::max<std::ptrdiff_t>(result.offset, 0)), entries);
    return entries;
}

std::map<std::string, std::string> VectorExport::readSVGProvenance(const std::string& path) {
    const std::string text = files::readWhole(path);
    if (!isUTF8(text)) throw FileError(path, "Could not read " + path + ": it is not UTF-8 text.", "not UTF-8 text");
    return svgProvenance(text);
}

} // namespace quib
