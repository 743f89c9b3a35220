// Ring systems of the depiction: polygons on the origin, hung off chains,
// fused across shared bonds, and the macrocycle wheel of porphyrin-like cores.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "QUIBData/Chemistry/LigandDepiction.hpp"

namespace quib {

namespace {

using Point = LigandDepiction::Point;
using Ring = LigandDepiction::Ring;

constexpr double pi = std::numbers::pi;

// Circumradius of a regular polygon of n unit sides.
double circumradius(std::size_t n) { return 0.5 / std::sin(pi / double(n)); }

double angleFrom(Point centre, Point to) { return std::atan2(to.y - centre.y, to.x - centre.x); }

// Inverse of angleFrom: the angle and distance of a point seen from centre lead back to that
// point, which is how the layouts below make a polygon start exactly on a placed atom.
Point onCircle(Point centre, double radius, double angle) {
    return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}

std::optional<std::size_t> position(const std::vector<int>& list, int atom) {
    const auto found = std::find(list.begin(), list.end(), atom);
    if (found == list.end()) return std::nullopt;
    return std::size_t(found - list.begin());
}

bool contains(const std::vector<int>& list, int atom) { return position(list, atom).has_value(); }

} // namespace

Point LigandDepiction::centroid(const Points& points) {
    // Avoids dividing by zero when nothing is placed yet.
    if (points.empty()) return {};
    Point sum;
    for (const auto& [atom, p] : points) {
        sum.x += p.x;
        sum.y += p.y;
    }
    return {sum.x / double(points.size()), sum.y / double(points.size())};
}

// Finds the two points one bond length from both a and b and takes the one farther from the
// origin, where the wheel is centred. For a = (-0.866, 1) and b = (0.866, 1) the half-height is
// 0.5, the candidates are (0, 1.5) and (0, 0.5), and the first is returned.
Point LigandDepiction::outwardIntersection(Point a, Point b) {
    const double x = distance(a, b);
    const Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    // At a distance of 2 or more the unit circles do not cross at two points, and near 0 the
    // direction is undefined; the midpoint serves for both.
    if (!(x > 1e-9 && x < 2)) return m;
    const double h = std::sqrt(1 - x * x / 4);
    const Point v{-(b.y - a.y) / x * h, (b.x - a.x) / x * h};
    const Point plus{m.x + v.x, m.y + v.y}, minus{m.x - v.x, m.y - v.y};
    return std::hypot(minus.x, minus.y) > std::hypot(plus.x, plus.y) ? minus : plus;
}

// Hangs a regular polygon on the placed atom at point a, its centre roughly opposite awayFrom.
// Fifteen tilts of that direction are tried, and the one whose vertices stay farthest from the
// points already placed wins.
void LigandDepiction::anchorRing(const Ring& ring, int at, Point a, Point awayFrom, Points& into) {
    const std::size_t n = ring.size();
    const auto j = position(ring, at);
    if (!j || n < 3) return;
    const double radius = circumradius(n);
    const double length = distance(a, awayFrom);
    // When the two points coincide there is no direction to continue, so the ring is hung straight
    // up.
    const Point w = length > 1e-6 ? Point{(a.x - awayFrom.x) / length, (a.y - awayFrom.y) / length} : Point{0, 1};

    Point best{};
    double bestScore = -std::numeric_limits<double>::infinity();
    bool chosen = false;
    for (int t = 0; t <= 14; ++t) {
        // Runs from -1.05 to 1.05 radians, about 60 degrees either way, with no tilt at t = 7.
        const double h = -1.05 + 0.15 * t;
        const Point turned{w.x * std::cos(h) - w.y * std::sin(h), w.x * std::sin(h) + w.y * std::cos(h)};
        const Point centre{a.x + radius * turned.x, a.y + radius * turned.y};
        const double alpha = angleFrom(centre, a);
        double clearance = std::numeric_limits<double>::infinity();
        // Vertex 0 is the anchor itself and is the same for every tilt, so only the others are
        // measured.
        for (std::size_t l = 1; l < n; ++l) {
            const Point vertex = onCircle(centre, radius, alpha + double(l) * 2 * pi / double(n));
            for (const auto& [atom, p] : into)
                if (atom != at) clearance = std::min(clearance, distance(vertex, p));
        }
        // A full tilt costs about 0.05 of a bond length in clearance, so the ring stays straight
        // unless turning gains more room than that.
        const double score = clearance - 0.05 * std::abs(h);
        if (!chosen || score > bestScore) {
            best = centre;
            bestScore = score;
            chosen = true;
        }
    }
    const double alpha = angleFrom(best, a);
    for (std::size_t l = 0; l < n; ++l) {
        const int atom = ring[(*j + l) % n];
        // Atoms with a position keep it, the anchor included.
        if (!into.contains(atom)) into[atom] = onCircle(best, radius, alpha + double(l) * 2 * pi / double(n));
    }
}

// Lays a ring over the placed bond a-b, with its centre on the side of the bond farther from the
// middle of everything placed so far. Nothing happens unless both ends are placed and a is in the
// ring.
void LigandDepiction::fuse(const Ring& ring, std::pair<int, int> on, Points& into) {
    const auto [a, b] = on;
    const auto foundA = into.find(a), foundB = into.find(b);
    const auto i = position(ring, a);
    if (foundA == into.end() || foundB == into.end() || !i) return;
    const Point pa = foundA->second, pb = foundB->second;
    const std::size_t n = ring.size();
    const double radius = circumradius(n);
    const double d = distance(pa, pb);
    // Distance from the bond's midpoint to the ring centre: for a hexagon on a unit bond, sqrt(1 -
    // 0.25) = 0.866. The clamp covers a placed bond longer than the circle's diameter, which would
    // otherwise put a negative number under the root.
    const double t = std::sqrt(std::max(0.0, radius * radius - d * d / 4));
    const Point m{(pa.x + pb.x) / 2, (pa.y + pb.y) / 2};
    const Point u = d > 0 ? Point{-(pb.y - pa.y) / d, (pb.x - pa.x) / d} : Point{0, 0};
    const Point plus{m.x + t * u.x, m.y + t * u.y}, minus{m.x - t * u.x, m.y - t * u.y};
    const Point middle = centroid(into);
    const Point centre = distance(minus, middle) > distance(plus, middle) ? minus : plus;

    // Walking the ring from a towards b, whichever way it is stored, makes k = 1 fall on b.
    const bool forwards = ring[(*i + 1) % n] == b;
    const double alpha = angleFrom(centre, pa), beta = angleFrom(centre, pb);
    // After wrapping to at most half a turn, the sign tells which way round the centre b lies from
    // a, and the polygon is stepped that way. Without the wrap, a bond straddling the jump of
    // atan2 at pi would turn the ring the wrong way.
    double delta = beta - alpha;
    while (delta > pi) delta -= 2 * pi;
    while (delta < -pi) delta += 2 * pi;
    const double step = (delta >= 0 ? 2 : -2) * pi / double(n);
    for (std::size_t k = 0; k < n; ++k) {
        const int atom = ring[forwards ? (*i + k) % n : (*i + n - k) % n];
        if (!into.contains(atom)) into[atom] = onCircle(centre, radius, alpha + double(k) * step);
    }
}

// Draws one large ring carrying at least three small ones as a wheel about the origin. Every
// refusal comes before the first write to into, so on false the caller can go on to the ordinary
// layout with its points unchanged.
bool LigandDepiction::placeMacrocyclic(const std::vector<int>& system, const std::vector<Ring>& rings,
                                       const Neighbours& neighbours, Points& into) {
    const auto ringAt = [&](int index) -> const Ring* {
        return index >= 0 && std::size_t(index) < rings.size() ? &rings[std::size_t(index)] : nullptr;
    };
    const Ring* macrocycle = nullptr;
    for (const int index : system) {
        const Ring* ring = ringAt(index);
        if (!ring || ring->size() <= MolecularRings::largestRing) continue;
        // The wheel has a single rim, so a second large ring rules it out.
        if (macrocycle) return false;
        macrocycle = ring;
    }
    if (!macrocycle) return false;
    const Ring& cycle = *macrocycle;
    const std::size_t m = cycle.size();

    // A small ring on the wheel: run holds the atoms it shares with the macrocycle, at is the
    // pivot's index in the macrocycle, and sign is the sense in which the ring is drawn.
    struct Entry {
        const Ring* ring;
        std::vector<int> run;
        int pivot;
        std::size_t at;
        double sign;
    };
    std::vector<Entry> entries;
    for (const int index : system) {
        const Ring* ring = ringAt(index);
        if (!ring || ring == macrocycle) continue;
        std::vector<int> run;
        for (const int atom : *ring)
            if (contains(cycle, atom)) run.push_back(atom);
        if (run.empty()) continue;
        if (run.size() < 2) return false;
        // The pivot leads into this ring only: none of its bonds outside the
        // ring comes back to the macrocycle (a porphyrin's pyrrole nitrogen).
        std::vector<int> pivots;
        // In a porphyrin's pyrrole, each carbon beside the nitrogen is bonded to a bridge atom on
        // the macrocycle and is ruled out, which leaves the nitrogen as the one pivot.
        for (const int atom : run) {
            const auto found = neighbours.find(atom);
            const bool leadsBack =
                found != neighbours.end() && std::any_of(found->second.begin(), found->second.end(), [&](int other) {
                    return !contains(*ring, other) && contains(cycle, other);
                });
            if (!leadsBack) pivots.push_back(atom);
        }
        if (pivots.size() != 1) return false;
        const int pivot = pivots.front();
        const std::size_t at = *position(cycle, pivot), jp = *position(*ring, pivot);
        // The pivot faces the centre and the wheel is laid out counterclockwise. A ring stored in
        // the macrocycle's direction is therefore drawn clockwise, so that the macrocycle atom
        // after the pivot points towards the next small ring.
        const double sign = (*ring)[(jp + 1) % ring->size()] == cycle[(at + 1) % m] ? -1.0 : 1.0;
        entries.push_back({ring, std::move(run), pivot, at, sign});
    }
    // The order of pivots along the macrocycle becomes the order round the wheel.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.at < y.at; });
    const std::size_t f = entries.size();
    if (f < 3) return false;
    // A macrocycle atom shared by two small rings would need two positions, so such a system is
    // refused.
    std::set<int> inRuns;
    for (const Entry& e : entries)
        for (const int atom : e.run)
            if (!inRuns.insert(atom).second) return false;

    // A macrocycle atom on no small ring, with its two neighbours along the macrocycle.
    struct Bridge {
        int atom, prev, next;
    };
    std::vector<Bridge> bridges;
    for (std::size_t i = 0; i < m; ++i) {
        const int atom = cycle[i];
        if (std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return contains(*e.ring, atom); }))
            continue;
        bridges.push_back({atom, cycle[(i + m - 1) % m], cycle[(i + 1) % m]});
    }
    if (bridges.empty()) return false;

    // The wheel at radius r: each small ring's pivot points at the centre.
    const auto layout = [&](double r) {
        Points out;
        for (std::size_t e = 0; e < f; ++e) {
            // The first ring sits at the top and the rest follow at equal angles, 90 degrees apart
            // for four.
            const double de = double(e) * 2 * pi / double(f) + pi / 2;
            const Point centre{r * std::cos(de), r * std::sin(de)};
            const Ring& ring = *entries[e].ring;
            const std::size_t n = ring.size(), jp = *position(ring, entries[e].pivot);
            for (std::size_t k = 0; k < n; ++k) {
                const double psi = de + pi + entries[e].sign * 2 * pi * (double(k) - double(jp)) / double(n);
                out[ring[k]] = onCircle(centre, circumradius(n), psi);
            }
        }
        return out;
    };
    // The widest gap any bridge has to span. Bridges with a neighbour not yet laid out are passed
    // over; if that holds for all of them the span is 0 at every radius, and the search below
    // stays at r0.
    const auto bridgeSpan = [&](const Points& positions) {
        double span = 0;
        for (const Bridge& bridge : bridges) {
            const auto prev = positions.find(bridge.prev), next = positions.find(bridge.next);
            if (prev != positions.end() && next != positions.end())
                span = std::max(span, distance(prev->second, next->second));
        }
        return span;
    };

    double largest = 0;
    for (const Entry& e : entries) largest = std::max(largest, circumradius(e.ring->size()));
    // Neighbouring ring centres lie 2 r sin(pi / f) apart, so this radius keeps the two largest
    // circumcircles from touching, with 2 percent to spare. Four five-rings give 0.851 / 0.707 *
    // 1.02, about 1.23.
    const double r0 = largest / std::sin(pi / double(f)) * 1.02;
    double radius = r0;
    if (r0 < 6) {
        // Bridges read best two bonds apart at 120 degrees.
        constexpr double wanted = 1.7320508075688772;
        // Radii are sampled every 0.01 from r0 up to 6, and a tie keeps the smaller wheel.
        double bestGap = std::numeric_limits<double>::infinity();
        for (int step = 0;; ++step) {
            const double r = r0 + 0.01 * step;
            if (r >= 6) break;
            const double gap = std::abs(bridgeSpan(layout(r)) - wanted);
            if (gap < bestGap) {
                bestGap = gap;
                radius = r;
            }
        }
    }
    // Replaces any earlier position of these atoms, unlike anchorRing and fuse. The bridges come
    // afterwards because they are computed from these points.
    for (const auto& [atom, p] : layout(radius)) into[atom] = p;
    for (const Bridge& bridge : bridges) {
        const auto prev = into.find(bridge.prev), next = into.find(bridge.next);
        if (prev != into.end() && next != into.end())
            into[bridge.atom] = outwardIntersection(prev->second, next->second);
    }
    return true;
}

// Places one ring system at most once: the insert into placed fails on a second call. The wheel is
// tried first; otherwise one ring is set down as a seed and the others are fused to it bond by
// bond.
void LigandDepiction::place(int system, std::optional<int> anchoredAt, std::optional<Point> from, Systems& layout) {
    if (system < 0 || std::size_t(system) >= layout.systems.size() || !layout.placed.insert(system).second) return;
    const std::vector<int>& members = layout.systems[std::size_t(system)];
    if (placeMacrocyclic(members, layout.rings, layout.neighbours, layout.points)) return;

    std::vector<const Ring*> order;
    for (const int index : members)
        if (index >= 0 && std::size_t(index) < layout.rings.size()) order.push_back(&layout.rings[std::size_t(index)]);
    std::stable_sort(order.begin(), order.end(), [](const Ring* x, const Ring* y) { return x->size() > y->size(); });
    if (order.empty()) return;

    auto first = order.begin();
    // The seed must hold the anchor atom to be hung from it, so the first ring containing it takes
    // precedence over the largest.
    if (anchoredAt) {
        const auto holding =
            std::find_if(order.begin(), order.end(), [&](const Ring* r) { return contains(*r, *anchoredAt); });
        if (holding != order.end()) first = holding;
    }
    const Ring& ring = **first;
    Points& points = layout.points;
    if (anchoredAt && from && points.contains(*anchoredAt)) {
        anchorRing(ring, *anchoredAt, points.at(*anchoredAt), *from, points);
    } else if (std::none_of(ring.begin(), ring.end(), [&](int atom) { return points.contains(atom); })) {
        // Without a usable anchor and with none of its atoms placed, the seed is centred on the
        // origin, its first atom at the top.
        const std::size_t n = ring.size();
        for (std::size_t k = 0; k < n; ++k)
            points[ring[k]] = onCircle({0, 0}, circumradius(n), double(k) * 2 * pi / double(n) + pi / 2);
    }

    std::vector<const Ring*> waiting(order.begin(), order.end());
    // The seed's offset in order is also its offset in the copy.
    waiting.erase(waiting.begin() + (first - order.begin()));
    // Rescanned from its start after every fusion, so a ring that touches
    // only a ring fused later still gets its turn.
    for (bool fused = true; fused;) {
        fused = false;
        for (std::size_t w = 0; w < waiting.size() && !fused; ++w) {
            const Ring& r = *waiting[w];
            for (std::size_t k = 0; k < r.size(); ++k) {
                const int a = r[k], b = r[(k + 1) % r.size()];
                // Both ends of a ring bond must be placed before fusing; a ring that shares only
                // one atom has nothing to fix its orientation and keeps waiting.
                if (points.contains(a) && points.contains(b)) {
                    fuse(r, {a, b}, points);
                    // Each fusion shortens the list, so the loop ends. The reference r is to the
                    // ring itself, not to the erased slot.
                    waiting.erase(waiting.begin() + std::ptrdiff_t(w));
                    fused = true;
                    break;
                }
            }
        }
    }
}

} // namespace quib
