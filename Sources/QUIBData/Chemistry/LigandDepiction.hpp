#pragma once

// The flat 2-D drawing of a chemical component: ring polygons, grown chains, labels and bond lines.

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QUIBData/Chemistry/ChemComponent.hpp"
#include "QUIBData/Chemistry/MolecularRings.hpp"

namespace quib {

// Turns one component into a flat drawing of its heavy atoms for the ligand
// card. The layout works in units of one bond: ring systems go down first as
// regular polygons, the other atoms grow outwards one bond at a time, a force
// relaxation evens out the chains, and the result is normalised into the unit
// square (y down). Hydrogens appear only as counts in labels.
//
// Pure: nothing is cached and nothing throws; every problem is a refusal text
// in the result. Wherever a table keyed by atom index is summed or searched,
// it is visited in ascending index order, so a component always gives the
// same drawing.
struct LigandDepiction {
    LigandDepiction() = delete;

    using Ring = MolecularRings::Ring;

    struct Point {
        double x = 0, y = 0;
        friend bool operator==(const Point&, const Point&) = default;
        friend double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
    };
    // Layout positions of the placed atoms, by component atom index.
    using Points = std::map<int, Point>;
    // Each heavy atom's heavy neighbours, in component bond order.
    using Neighbours = std::map<int, std::vector<int>>;

    // One drawn atom, in normalised coordinates (0 to 1, y down).
    struct Placed {
        int atom = 0; // index in the component's atom list
        double x = 0, y = 0;
        std::string element; // capitalised: "Cl"
        std::uint8_t elementZ = 0;
        int charge = 0;
        int hydrogens = 0;
        std::optional<std::string> label; // none for a neutral carbon
        friend bool operator==(const Placed&, const Placed&) = default;
    };

    // One drawn bond, between two component atom indices.
    struct Line {
        int a = 0, b = 0;
        ChemComponent::BondOrder order = ChemComponent::BondOrder::single;
        bool isAromatic = false;
        friend bool operator==(const Line&, const Line&) = default;
    };

    // Normalised coordinates to a view box, without a flip.
    struct Placement {
        double scale = 1, offsetX = 0, offsetY = 0;
        Point point(double x, double y) const { return {x * scale + offsetX, y * scale + offsetY}; }
        // The inverse of point; (0, 0) for a scale of (nearly) zero.
        Point unit(double x, double y) const;
        friend bool operator==(const Placement&, const Placement&) = default;
    };

    struct Layout {
        std::vector<Placed> atoms; // heavy-atom order; empty when refused before finishing
        std::vector<Line> bonds;   // component bond order
        std::optional<std::string> refusal;

        bool isEmpty() const { return atoms.empty(); }
        // Width over height of the drawn atoms, kept between 1/6 and 6; 1 with no atoms.
        double contentAspect() const;
        // Fits the drawing into a box of width by height less the inset on
        // every side, centred, filling it along its tighter axis.
        Placement placement(double inWidth, double height, double inset) const;
        friend bool operator==(const Layout&, const Layout&) = default;
    };

    // Below this distance two atoms repel in the relaxation, and a new bond
    // direction ending this close to an atom is penalised.
    static constexpr double minimumSeparation = 0.72;
    static constexpr int relaxationPasses = 220;

    static Layout place(const ChemComponent& component);
    // The atom nearest (x, y) within the radius, in normalised coordinates;
    // on equal distances the later atom.
    static std::optional<Placed> hit(double x, double y, const Layout& layout, double within);

    // The steps of place, in calling order.
    static Neighbours adjacency(const ChemComponent& component, const std::set<int>& heavy);
    // Connected pieces, each found depth first from its lowest atom.
    static std::vector<std::vector<int>> components(const std::vector<int>& heavy, const Neighbours& neighbours);
    // Places the ring systems and grows the chains; atoms it cannot reach stay unplaced.
    static void layOut(const std::vector<int>& heavy, const Neighbours& neighbours, const std::vector<Ring>& rings,
                       Points& into);
    // Where a new bond from p, at atom `around`, ends: the one of twelve
    // directions best spaced from its placed bonds, clear of placed atoms and
    // never inside a ring whose atoms are all placed.
    static Point freeDirection(Point from, int around, const Neighbours& neighbours, const Points& points,
                               const std::vector<Ring>& rings);
    // Moves the chain atoms; ring atoms stay put.
    static void relax(const std::vector<int>& heavy, const Neighbours& neighbours, const std::vector<Ring>& rings,
                      Points& points);
    static Layout finish(const ChemComponent& component, const std::vector<int>& heavy, const Points& points);
    // Pairs of lines with four different ends whose segments properly cross.
    static int countCrossings(const std::vector<Placed>& atoms, const std::vector<Line>& lines);
    // "OH", "NH3+", "Fe2+", "O−" (a minus sign); none for a neutral carbon.
    static std::optional<std::string> label(const ChemComponent::Atom& atom, int hydrogens);

    // Ring-system placement. What placing the systems reads and writes during
    // one layout; each system is placed at most once.
    struct Systems {
        const std::vector<Ring>& rings;
        std::vector<std::vector<int>> systems; // MolecularRings::systems of rings
        const Neighbours& neighbours;
        Points& points;
        std::set<int> placed; // system indices
    };
    // Places system `system`: as a macrocycle wheel when it is one, else its
    // largest ring (hung off `from` through `anchoredAt`, or on the origin)
    // and the others fused outwards across their shared bonds. Rings with no
    // placed bond are left for the chain growth.
    static void place(int system, std::optional<int> anchoredAt, std::optional<Point> from, Systems& layout);
    // A single macrocycle carrying three or more small rings, each entered
    // through one pivot atom, becomes a wheel of polygons; false, with the
    // positions untouched, for any other system.
    static bool placeMacrocyclic(const std::vector<int>& system, const std::vector<Ring>& rings,
                                 const Neighbours& neighbours, Points& into);
    // Hangs the ring off a chain at its anchor atom, pointing away from
    // `awayFrom`, turned by up to 1.05 radians towards free space.
    static void anchorRing(const Ring& ring, int at, Point position, Point awayFrom, Points& into);
    // Builds the ring across the placed bond, on the side away from the
    // placed atoms' centroid; placed atoms keep their positions.
    static void fuse(const Ring& ring, std::pair<int, int> on, Points& into);
    // Mean of the placed positions; (0, 0) when nothing is placed.
    static Point centroid(const Points& points);
    // The point one bond from both a and b, on the side away from the origin;
    // their midpoint when they are 2 or more apart (or coincide).
    static Point outwardIntersection(Point a, Point b);
};

} // namespace quib
