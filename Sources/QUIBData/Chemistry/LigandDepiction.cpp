/*
 * Drives one component from bond list to normalised drawing. The public place checks that the
 * heavy atoms form one connected piece, then passes a single Points map, in bond lengths, through
 * layOut, relax and finish. layOut fills it, calling the ring-system overload of place for rings
 * and freeDirection for the other atoms; relax shifts the atoms outside rings; finish scales,
 * flips y, adds labels and counts crossings. Later steps rely on earlier ones: relax needs
 * positions to improve, and crossings can only be counted once atoms and lines are final. Layout's
 * own methods and hit then work on the finished coordinates.
 */
#include "QUIBData/Chemistry/LigandDepiction.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>

namespace quib {

namespace {

using Point = LigandDepiction::Point;
using Points = LigandDepiction::Points;

const std::string moreThanOneMolecule = "this entry is more than one molecule, which this draws one of";

bool isAtomIndex(int atom, std::size_t count) { return atom >= 0 && std::size_t(atom) < count; }

// Lowers everything after the first character, so "CL" becomes "Cl". The unsigned char casts
// matter because toupper and tolower are undefined for negative char values.
std::string capitalised(const std::string& symbol) {
    std::string out = symbol;
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = char(k == 0 ? std::toupper((unsigned char)out[k]) : std::tolower((unsigned char)out[k]));
    return out;
}

// A refusal made here carries no atoms or bonds, unlike the crossing refusal in finish, which
// keeps the drawing beside its text.
LigandDepiction::Layout refused(std::string why) { return {{}, {}, std::move(why)}; }

struct Bounds {
    double minX = 0, minY = 0, w = 0, h = 0;
};

// Takes accessors so that both the Points map and the list of drawn atoms can be measured by the
// same loop.
template <typename Items, typename X, typename Y>
Bounds bounds(const Items& items, X x, Y y) {
    // Without this an empty list would return infinite corners and a width of minus infinity.
    if (items.empty()) return {};
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (const auto& item : items) {
        minX = std::min(minX, x(item));
        maxX = std::max(maxX, x(item));
        minY = std::min(minY, y(item));
        maxY = std::max(maxY, y(item));
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Even-odd test; a point on an edge may fall either way.
bool insidePolygon(Point p, const std::vector<Point>& polygon) {
    bool in = false;
    // l trails k by one and starts at the last corner, so the closing edge is tested too. For an
    // empty polygon the subtraction wraps, but the loop body never runs.
    for (std::size_t k = 0, l = polygon.size() - 1; k < polygon.size(); l = k++) {
        const Point a = polygon[k], b = polygon[l];
        // The first condition must come first: it holds only when the edge's ends differ in y,
        // which keeps the division from being by zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// The polygons of the rings whose atoms are all placed.
std::vector<std::vector<Point>> placedPolygons(const std::vector<LigandDepiction::Ring>& rings, const Points& points) {
    std::vector<std::vector<Point>> out;
    for (const LigandDepiction::Ring& ring : rings) {
        std::vector<Point> polygon;
        for (const int atom : ring) {
            const auto found = points.find(atom);
            // Stopping early leaves the polygon shorter than its ring, and the size check below
            // then drops it.
            if (found == points.end()) break;
            polygon.push_back(found->second);
        }
        if (polygon.size() == ring.size() && polygon.size() >= 3) out.push_back(std::move(polygon));
    }
    return out;
}

Bounds bounds(const std::vector<LigandDepiction::Placed>& atoms) {
    return bounds(
        atoms, [](const auto& a) { return a.x; }, [](const auto& a) { return a.y; });
}

} // namespace

LigandDepiction::Point LigandDepiction::Placement::unit(double x, double y) const {
    // Written as a negation so that a NaN or negative scale also ends here instead of reaching the
    // division.
    if (!(scale > 1e-12)) return {};
    return {(x - offsetX) / scale, (y - offsetY) / scale};
}

double LigandDepiction::Layout::contentAspect() const {
    if (atoms.empty()) return 1;
    const Bounds b = bounds(atoms);
    // A vertical line of atoms has no width and gets the narrowest ratio; a single atom, with
    // neither extent, also stops here.
    if (!(b.w > 1e-9)) return 1.0 / 6;
    if (!(b.h > 1e-9)) return 6;
    return std::clamp(b.w / b.h, 1.0 / 6, 6.0);
}

// For a drawing 0.8 wide and 0.4 high in a 200 by 100 box with inset 10, the free area is 180 by
// 80, the candidate scales are 225 and 200, and 200 wins. The drawing then spans 160 by 80,
// leaving 10 spare on each side in x on top of the inset.
LigandDepiction::Placement LigandDepiction::Layout::placement(double inWidth, double height, double inset) const {
    // The floor of 1 keeps the scale positive when the insets use up the box: width 10 with inset
    // 8 would otherwise give -6.
    const double aw = std::max(1.0, inWidth - 2 * inset), ah = std::max(1.0, height - 2 * inset);
    const Bounds b = bounds(atoms);
    constexpr double unlimited = std::numeric_limits<double>::infinity();
    const double sx = b.w > 1e-9 ? aw / b.w : unlimited, sy = b.h > 1e-9 ? ah / b.h : unlimited;
    // An axis without extent sets no limit. When neither has one, as for a single atom, a finite
    // scale must be chosen, since an infinite one would turn the offsets into NaN.
    const double scale = std::isinf(sx) && std::isinf(sy) ? std::min(aw, ah) : std::min(sx, sy);
    return {scale, inset + (aw - b.w * scale) / 2 - b.minX * scale, inset + (ah - b.h * scale) / 2 - b.minY * scale};
}

std::optional<LigandDepiction::Placed> LigandDepiction::hit(double x, double y, const Layout& layout, double within) {
    std::optional<Placed> found;
    double radius = within;
    for (const Placed& atom : layout.atoms) {
        const double d = std::hypot(atom.x - x, atom.y - y);
        // The radius shrinks to each match, so later atoms must be at least as close; an atom
        // exactly at the limit still counts.
        if (d <= radius) {
            found = atom;
            radius = d;
        }
    }
    return found;
}

// Builds the text in the order symbol, hydrogens, charge. A charge of 2 on iron without hydrogens
// gives "Fe2+", while a magnitude of 1 shows the sign alone. A charged carbon does get a label.
std::optional<std::string> LigandDepiction::label(const ChemComponent::Atom& atom, int hydrogens) {
    if (atom.elementZ == 6 && atom.charge == 0) return std::nullopt;
    std::string out = capitalised(atom.element);
    if (hydrogens == 1) out += "H";
    if (hydrogens > 1) out += "H" + std::to_string(hydrogens);
    const int magnitude = std::abs(atom.charge);
    if (magnitude > 1) out += std::to_string(magnitude);
    if (atom.charge > 0) out += "+";
    if (atom.charge < 0) out += "\u2212";
    return out;
}

LigandDepiction::Neighbours LigandDepiction::adjacency(const ChemComponent& component, const std::set<int>& heavy) {
    Neighbours out;
    // Gives every heavy atom an entry even when it has no heavy neighbour; place looks for such
    // empty entries to detect separate atoms.
    for (const int atom : heavy) out[atom];
    for (const ChemComponent::Bond& bond : component.bonds) {
        // Drops bonds to hydrogens, which are not in the heavy set.
        if (!heavy.contains(bond.a) || !heavy.contains(bond.b)) continue;
        out[bond.a].push_back(bond.b);
        out[bond.b].push_back(bond.a);
    }
    return out;
}

std::vector<std::vector<int>> LigandDepiction::components(const std::vector<int>& heavy, const Neighbours& neighbours) {
    std::vector<std::vector<int>> pieces;
    std::set<int> visited;
    for (const int start : heavy) {
        if (!visited.insert(start).second) continue;
        std::vector<int> piece, stack{start};
        while (!stack.empty()) {
            const int atom = stack.back();
            stack.pop_back();
            piece.push_back(atom);
            const auto found = neighbours.find(atom);
            if (found == neighbours.end()) continue;
            for (const int next : found->second)
                if (visited.insert(next).second) stack.push_back(next);
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Tries twelve end points, 30 degrees apart and one unit from the start, and keeps the best score.
// With a single placed bond pointing at 180 degrees, the ends at 60 and 300 degrees lie 120
// degrees from it and cost almost nothing, while one at 0 degrees costs 60.
LigandDepiction::Point LigandDepiction::freeDirection(Point from, int around, const Neighbours& neighbours,
                                                      const Points& points, const std::vector<Ring>& rings) {
    std::vector<int> bonded;
    if (const auto found = neighbours.find(around); found != neighbours.end()) bonded = found->second;
    const double ideal = bonded.size() > 3 ? 90 : 120;
    // The penalties are floating-point sums, so a fixed order keeps the result independent of the
    // order of the bonds.
    std::sort(bonded.begin(), bonded.end());
    std::vector<Point> vectors;
    for (const int atom : bonded) {
        const auto placed = points.find(atom);
        if (placed == points.end()) continue;
        const Point v{placed->second.x - from.x, placed->second.y - from.y};
        // A neighbour lying on the start point has no direction, and its zero length would be a
        // divisor below.
        if (std::hypot(v.x, v.y) > 1e-9) vectors.push_back(v);
    }

    // A substituent of a ring atom with four heavy neighbours is as far from
    // 90 degrees inside the ring as outside it, and the ring's centre is a
    // bond from every corner: only the polygon itself keeps it out.
    const std::vector<std::vector<Point>> polygons = placedPolygons(rings, points);

    Point best = from;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < 12; ++i) {
        const double angle = double(i) * std::numbers::pi / 6;
        const Point u{std::cos(angle), std::sin(angle)};
        const Point q{from.x + u.x, from.y + u.y};
        double penalty = 0;
        for (const Point v : vectors) {
            // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
            const double cosine = std::clamp((u.x * v.x + u.y * v.y) / std::hypot(v.x, v.y), -1.0, 1.0);
            penalty += std::abs(std::acos(cosine) * 180 / std::numbers::pi - ideal);
        }
        double d = std::numeric_limits<double>::infinity();
        // The start atom is itself among the points when layOut calls this, so the distance is
        // then about 1 at most.
        for (const auto& [atom, p] : points) d = std::min(d, distance(q, p));
        const bool inRing = std::any_of(polygons.begin(), polygons.end(),
                                        [&](const std::vector<Point>& polygon) { return insidePolygon(q, polygon); });
        // The terms differ in weight on purpose of ranking: spacing adds at most 4, each placed
        // bond costs up to 120 by its angle, an overlap costs 1000 per unit below the minimum
        // separation, and landing in a ring costs a flat 1000. An end 0.62 from another atom loses
        // 100, while one right on top of an atom loses 720, still less than the ring penalty.
        const double score = 2 * std::min(d, 2.0) - 1000 * std::max(0.0, minimumSeparation - d) - penalty -
                             (inRing ? 1000 : 0);
        // The strict comparison keeps the earlier direction on equal scores.
        if (i == 0 || score > bestScore) {
            best = q;
            bestScore = score;
        }
    }
    return best;
}

void LigandDepiction::layOut(const std::vector<int>& heavy, const Neighbours& neighbours,
                             const std::vector<Ring>& rings, Points& into) {
    // Holds references to the rings, neighbours and positions, so ring placement writes into the
    // same map that the chain growth below reads.
    Systems systems{rings, MolecularRings::systems(rings), neighbours, into, {}};
    std::map<int, int> owner;
    for (std::size_t s = 0; s < systems.systems.size(); ++s)
        for (const int atom : MolecularRings::atoms(systems.systems[s], rings)) owner[atom] = int(s);
    // Gives the ring system of an atom only while that system still has to be placed; chain atoms
    // and finished systems give none.
    const auto unplacedSystem = [&](int atom) -> std::optional<int> {
        const auto found = owner.find(atom);
        if (found == owner.end() || systems.placed.contains(found->second)) return std::nullopt;
        return found->second;
    };
    const auto bondedTo = [&](int atom) -> const std::vector<int>& {
        // The lambda returns a reference, so the empty fallback has to outlive the call.
        static const std::vector<int> none;
        const auto found = neighbours.find(atom);
        return found == neighbours.end() ? none : found->second;
    };

    // Something must be placed before growth can start: the first ring system if there is one,
    // otherwise the first heavy atom at the origin.
    if (!systems.systems.empty())
        place(0, std::nullopt, std::nullopt, systems);
    else if (!heavy.empty())
        into[heavy.front()] = {0, 0};

    std::deque<int> queue;
    for (const auto& [atom, p] : into) queue.push_back(atom);
    // A ring left unplaced inside a placed system can be queued more than
    // once; the bound keeps such a walk finite.
    const std::size_t limit = 12 * heavy.size();
    for (std::size_t taken = 0; !queue.empty() && taken < limit;) {
        const int a = queue.front();
        queue.pop_front();
        ++taken;
        // All atoms of a system are queued after it is placed, including any that got no position;
        // those cannot serve as a starting point.
        if (!into.contains(a)) continue;
        for (const int j : bondedTo(a)) {
            if (into.contains(j)) continue;
            const Point from = into.at(a);
            into[j] = freeDirection(from, a, neighbours, into, rings);
            // Atom j already has its position one bond from a, so the ring system is hung on it,
            // pointing away from a. Queuing the system's atoms lets their own substituents grow
            // next.
            if (const auto system = unplacedSystem(j)) {
                place(*system, j, from, systems);
                for (const int atom : MolecularRings::atoms(systems.systems[std::size_t(*system)], rings))
                    queue.push_back(atom);
            } else {
                queue.push_back(j);
            }
        }
    }

    // Picks up atoms the queue left behind, in one pass. An atom needs a neighbour that is placed
    // by the time its turn comes; otherwise it stays out and place refuses the component.
    for (const int atom : heavy) {
        if (into.contains(atom)) continue;
        const std::vector<int>& bonded = bondedTo(atom);
        const auto anchor = std::find_if(bonded.begin(), bonded.end(), [&](int n) { return into.contains(n); });
        if (anchor == bonded.end()) continue;
        const Point from = into.at(*anchor);
        into[atom] = freeDirection(from, *anchor, neighbours, into, rings);
        if (const auto system = unplacedSystem(atom)) place(*system, atom, from, systems);
    }
}

// Each pass adds up two kinds of push per atom. Two unbonded atoms 0.52 apart each move 0.1 away
// and end at 0.72; two bonded atoms 1.4 apart each move 0.14 closer and end at 1.12, nearing
// length 1 over the passes. That assumes both may move: a ring atom still pushes and pulls others
// but keeps its place.
void LigandDepiction::relax(const std::vector<int>& heavy, const Neighbours& neighbours, const std::vector<Ring>& rings,
                            Points& points) {
    // Index the placed heavy atoms once; each pass then works on plain arrays.
    std::vector<int> atoms;
    std::map<int, std::size_t> slot;
    for (const int atom : heavy)
        if (points.contains(atom)) {
            slot[atom] = atoms.size();
            atoms.push_back(atom);
        }
    std::set<int> inRings;
    for (const Ring& ring : rings) inRings.insert(ring.begin(), ring.end());
    std::vector<Point> at;
    std::vector<char> moves;
    std::vector<std::vector<std::size_t>> bonded(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        at.push_back(points.at(atoms[i]));
        moves.push_back(!inRings.contains(atoms[i]));
        if (const auto found = neighbours.find(atoms[i]); found != neighbours.end())
            for (const int n : found->second)
                if (const auto s = slot.find(n); s != slot.end()) bonded[i].push_back(s->second);
    }

    std::vector<Point> shift(atoms.size());
    for (int pass = 0; pass < relaxationPasses; ++pass) {
        for (std::size_t b = 0; b < atoms.size(); ++b) {
            Point sum;
            for (std::size_t m = 0; m < atoms.size(); ++m) {
                if (m == b) continue;
                const Point g{at[b].x - at[m].x, at[b].y - at[m].y};
                const double e = std::hypot(g.x, g.y);
                // Atoms at the same spot give no direction to push in, so they are left out rather
                // than divided by zero.
                if (e > 1e-6 && e < minimumSeparation) {
                    sum.x += g.x / e * (minimumSeparation - e) * 0.5;
                    sum.y += g.y / e * (minimumSeparation - e) * 0.5;
                }
            }
            for (const std::size_t n : bonded[b]) {
                const Point h{at[n].x - at[b].x, at[n].y - at[b].y};
                const double f = std::hypot(h.x, h.y);
                if (f > 1e-6) {
                    sum.x += h.x / f * (f - 1) * 0.35;
                    sum.y += h.y / f * (f - 1) * 0.35;
                }
            }
            // Shifts are stored and applied only after the inner loop has covered all atoms, so
            // each is computed from the same positions and the order of atoms gives none an
            // advantage.
            shift[b] = sum;
        }
        for (std::size_t b = 0; b < atoms.size(); ++b)
            if (moves[b]) {
                at[b].x += shift[b].x;
                at[b].y += shift[b].y;
            }
    }
    for (std::size_t i = 0; i < atoms.size(); ++i) points[atoms[i]] = at[i];
}

int LigandDepiction::countCrossings(const std::vector<Placed>& atoms, const std::vector<Line>& lines) {
    std::map<int, Point> where;
    for (const Placed& atom : atoms) where[atom.atom] = {atom.x, atom.y};
    struct Segment {
        int a, b;
        Point p, q;
    };
    std::vector<Segment> kept;
    for (const Line& line : lines) {
        const auto a = where.find(line.a), b = where.find(line.b);
        if (a != where.end() && b != where.end()) kept.push_back({line.a, line.b, a->second, b->second});
    }
    // The sign tells on which side of the line from a to b the point e lies; zero means on it.
    const auto orient = [](Point a, Point b, Point e) { return (b.x - a.x) * (e.y - a.y) - (b.y - a.y) * (e.x - a.x); };
    int count = 0;
    for (std::size_t i = 0; i < kept.size(); ++i)
        for (std::size_t j = i + 1; j < kept.size(); ++j) {
            const Segment &s = kept[i], &t = kept[j];
            // Bonds that share an atom meet at that atom, which is no crossing; a line from an
            // atom to itself has no length to cross.
            if (s.a == t.a || s.a == t.b || s.b == t.a || s.b == t.b || s.a == s.b || t.a == t.b) continue;
            const double d1 = orient(t.p, t.q, s.p), d2 = orient(t.p, t.q, s.q);
            const double d3 = orient(s.p, s.q, t.p), d4 = orient(s.p, s.q, t.q);
            // An end lying on the other line, or nearly so, counts as touching and not as
            // crossing.
            if (std::min({std::abs(d1), std::abs(d2), std::abs(d3), std::abs(d4)}) < 1e-9) continue;
            // Each segment must have its ends on opposite sides of the other. For (0,0)-(2,2) and
            // (0,2)-(2,0) the values are -4 and 4, then 4 and -4, so the pair counts.
            if ((d3 > 0) != (d4 > 0) && (d1 > 0) != (d2 > 0)) ++count;
        }
    return count;
}

LigandDepiction::Layout LigandDepiction::finish(const ChemComponent& component, const std::vector<int>& heavy,
                                                const Points& points) {
    const Bounds b = bounds(
        points, [](const auto& e) { return e.second.x; }, [](const auto& e) { return e.second.y; });
    // The added 1 leaves half a bond of margin at both ends of the longer axis and avoids dividing
    // by zero for a single atom. A layout 4 by 2 gives 0.2, so x runs from 0.1 to 0.9 and y from
    // 0.3 to 0.7.
    const double s = 1 / (std::max(b.w, b.h) + 1);
    const double ox = (1 - b.w * s) / 2 - b.minX * s, oy = (1 - b.h * s) / 2 - b.minY * s;
    const std::vector<int> hydrogens = component.hydrogenCounts();

    Layout out;
    std::set<int> drawn;
    for (const int atom : heavy) {
        const auto found = points.find(atom);
        if (found == points.end() || !isAtomIndex(atom, component.atoms.size())) continue;
        const ChemComponent::Atom& a = component.atoms[std::size_t(atom)];
        const int h = hydrogens[std::size_t(atom)];
        out.atoms.push_back({atom, ox + s * found->second.x, 1 - (oy + s * found->second.y), capitalised(a.element),
                             a.elementZ, a.charge, h, label(a, h)});
        drawn.insert(atom);
    }
    // Only bonds with both ends drawn become lines, which leaves out those to hydrogens.
    for (const ChemComponent::Bond& bond : component.bonds)
        if (drawn.contains(bond.a) && drawn.contains(bond.b))
            out.bonds.push_back({bond.a, bond.b, bond.order, bond.isAromatic});
    // The refusal is set beside the atoms and bonds, so a layout can hold both a drawing and a
    // reason not to show it as clean.
    if (const int crossings = countCrossings(out.atoms, out.bonds); crossings > 0)
        out.refusal = "QUIB cannot lay this molecule out cleanly: " + std::to_string(crossings) +
                      " of its bonds cross. That is usually a macrocycle larger than 9 atoms, or a metal bonded to "
                      "several ring nitrogens at once, as in a porphyrin.";
    return out;
}

LigandDepiction::Layout LigandDepiction::place(const ChemComponent& component) {
    const std::vector<int> heavy = component.heavyAtoms();
    if (heavy.empty()) return refused("this component has no heavy atoms");
    Points points;
    if (heavy.size() == 1 && component.bonds.empty()) {
        points[heavy.front()] = {0, 0};
        return finish(component, heavy, points);
    }
    const Neighbours neighbours = adjacency(component, std::set<int>(heavy.begin(), heavy.end()));
    // The size check spares a lone heavy atom bonded only to hydrogens, such as methane's carbon,
    // whose entry is rightly empty.
    if (heavy.size() > 1 &&
        std::any_of(neighbours.begin(), neighbours.end(), [](const auto& entry) { return entry.second.empty(); }))
        return refused(moreThanOneMolecule);
    // Catches pieces of two or more atoms each, which have no empty entries.
    if (components(heavy, neighbours).size() > 1) return refused(moreThanOneMolecule);

    const std::vector<Ring> rings = MolecularRings::smallest(component);
    layOut(heavy, neighbours, rings, points);
    // Must come before relax and finish, which skip unplaced atoms silently and would yield an
    // incomplete drawing.
    if (points.size() < heavy.size())
        return refused(std::to_string(heavy.size() - points.size()) + " atom(s) could not be placed");
    relax(heavy, neighbours, rings, points);
    return finish(component, heavy, points);
}

} // namespace quib
