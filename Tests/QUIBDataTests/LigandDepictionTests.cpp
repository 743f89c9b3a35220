#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltComponents.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Chemistry/LigandDepiction.hpp"
#include "QUIBData/Model/Element.hpp"
#include "RDKitReference.hpp"

using namespace quib;
using quib::testing::ComponentBuilder;
using Depiction = LigandDepiction;
using Point = Depiction::Point;
using Ring = MolecularRings::Ring;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

double circumradius(std::size_t n) { return 0.5 / std::sin(std::numbers::pi / double(n)); }

Point mean(const std::vector<Point>& points) {
    Point sum;
    for (const Point p : points) sum = {sum.x + p.x, sum.y + p.y};
    return {sum.x / double(points.size()), sum.y / double(points.size())};
}

std::vector<Point> at(const Depiction::Points& points, const std::vector<int>& atoms) {
    std::vector<Point> out;
    for (const int atom : atoms) out.push_back(points.at(atom));
    return out;
}

// The atoms of the finished layout by component index, with the lengths of
// its drawn bonds (normalised, so one layout unit is the scale of finish).
struct Drawn {
    std::map<int, Point> where;
    std::vector<double> lengths; // per drawn bond
    double median = 0;
};

Drawn drawn(const Depiction::Layout& layout) {
    Drawn out;
    for (const auto& atom : layout.atoms) out.where[atom.atom] = {atom.x, atom.y};
    for (const auto& line : layout.bonds) out.lengths.push_back(distance(out.where.at(line.a), out.where.at(line.b)));
    std::vector<double> sorted = out.lengths;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty()) out.median = sorted[sorted.size() / 2];
    return out;
}

// Every atom of the ring on one circle, consecutive atoms one side apart.
void expectRegularPolygon(const std::map<int, Point>& where, const std::vector<int>& ring, const std::string& name) {
    std::vector<Point> corners;
    for (const int atom : ring) corners.push_back(where.at(atom));
    const double side = distance(corners[0], corners[1]);
    const Point centre = mean(corners);
    for (std::size_t k = 0; k < ring.size(); ++k) {
        EXPECT_NEAR(distance(corners[k], centre), circumradius(ring.size()) * side, 1e-6 * side) << name;
        EXPECT_NEAR(distance(corners[k], corners[(k + 1) % ring.size()]), side, 1e-6 * side) << name;
    }
}

ComponentBuilder benzene() {
    ComponentBuilder b("BNZ");
    b.chain("C", "C", 6, true);
    for (int k = 1; k <= 6; ++k) b.hydrogens("C" + std::to_string(k), 1);
    return b;
}

ComponentBuilder ethanol() {
    ComponentBuilder b("EOH");
    b.atom("C1", "C").atom("C2", "C").atom("O", "O").bond("C1", "C2").bond("C2", "O");
    b.hydrogens("C1", 3).hydrogens("C2", 2).hydrogens("O", 1);
    return b;
}

// Naphthalene: C1-C6 one ring, D1-D4 the far side of the other, fused on C1-C6.
ComponentBuilder naphthalene() {
    ComponentBuilder b("NAP");
    b.chain("C", "C", 6, true).chain("D", "C", 4, false).bond("C1", "D1").bond("D4", "C6");
    return b;
}

// A component's neighbour table and rings and, when grown, the positions
// the layout gives them before the relaxation.
struct Unrelaxed {
    Depiction::Neighbours neighbours;
    std::vector<Ring> rings;
    Depiction::Points points;
};

Unrelaxed unrelaxed(const ChemComponent& c, bool grown) {
    const std::vector<int> heavy = c.heavyAtoms();
    Unrelaxed out{Depiction::adjacency(c, std::set<int>(heavy.begin(), heavy.end())), MolecularRings::smallest(c), {}};
    if (grown) Depiction::layOut(heavy, out.neighbours, out.rings, out.points);
    return out;
}

ChemComponent dictionary(const std::string& code) {
    return *ChemComponent::read(files::readWhole(fixtures / "ccd" / (code + ".cif")));
}

std::map<std::string, int> rdkitCrossings() {
    std::map<std::string, int> out;
    std::ifstream in(fixtures / "ccd/rdkit_depiction.txt");
    std::string word, code;
    while (in >> word) {
        if (word == "component") in >> code;
        if (word == "crossings") in >> out[code];
    }
    return out;
}

// A macrocycle carrying one small ring per unit, for the wheel's refusals.
// Each unit puts three atoms on the macrocycle (a, p, b, with p the pivot and
// the five-ring p a x y b) and a bridge atom after them; a unit of kind
// "spiro" shares only p (ring p x y z), a unit of kind "fused" shares the
// bond a-b with a four-ring a b y x, so neither of its shared atoms is a pivot.
struct Wheel {
    std::vector<Ring> rings; // the macrocycle first
    Depiction::Neighbours neighbours;
    std::vector<int> system;
};

Wheel wheel(const std::vector<std::string>& units) {
    Wheel w;
    int next = 0;
    Ring macrocycle;
    std::vector<Ring> small;
    std::vector<std::pair<int, int>> bonds;
    for (const std::string& kind : units) {
        const int a = next++, p = next++, b = next++, x = next++, y = next++, z = next++, bridge = next++;
        if (kind == "spiro") {
            macrocycle.insert(macrocycle.end(), {a, p, b, bridge});
            small.push_back({p, x, y, z});
            bonds.insert(bonds.end(), {{p, x}, {x, y}, {y, z}, {z, p}});
        } else if (kind == "fused") {
            macrocycle.insert(macrocycle.end(), {a, b, bridge});
            small.push_back({a, b, y, x});
            bonds.insert(bonds.end(), {{b, y}, {y, x}, {x, a}});
        } else {
            macrocycle.insert(macrocycle.end(), {a, p, b, bridge});
            small.push_back({p, a, x, y, b});
            bonds.insert(bonds.end(), {{a, x}, {x, y}, {y, b}});
        }
    }
    for (std::size_t k = 0; k < macrocycle.size(); ++k)
        bonds.emplace_back(macrocycle[k], macrocycle[(k + 1) % macrocycle.size()]);
    for (const auto& [i, j] : bonds) {
        w.neighbours[i].push_back(j);
        w.neighbours[j].push_back(i);
    }
    w.rings.push_back(macrocycle);
    w.rings.insert(w.rings.end(), small.begin(), small.end());
    for (std::size_t k = 0; k < w.rings.size(); ++k) w.system.push_back(int(k));
    return w;
}

} // namespace

TEST(LigandDepiction, RefusalsAndSmallDrawings) {
    ChemComponent hydrogensOnly = ComponentBuilder().atom("H1", "H").atom("H2", "H").bond("H1", "H2").build();
    ComponentBuilder acetate("ACT");
    acetate.atom("C1", "C").atom("C2", "C").atom("O1", "O").atom("O2", "O", -1).atom("NA", "Na", 1);
    acetate.bond("C1", "C2").bond("C2", "O1", ChemComponent::BondOrder::double_).bond("C2", "O2");
    ComponentBuilder twoEthanes = ComponentBuilder().chain("C", "C", 2, false).chain("D", "C", 2, false);
    ComponentBuilder water = ComponentBuilder("HOH").atom("O", "O").hydrogens("O", 2);

    const std::string twoMolecules = "this entry is more than one molecule, which this draws one of";
    struct Case {
        std::string name;
        ChemComponent component;
        std::optional<std::string> refusal;
        std::vector<std::optional<std::string>> labels; // of the drawn atoms
    };
    const std::vector<Case> cases{
        {"only hydrogens", hydrogensOnly, "this component has no heavy atoms", {}},
        {"no atoms", ChemComponent{}, "this component has no heavy atoms", {}},
        {"ligand and counter-ion", acetate.build(), twoMolecules, {}},
        {"two pieces", twoEthanes.build(), twoMolecules, {}},
        {"lone metal ion", ComponentBuilder().atom("ZN", "ZN", 2).build(), std::nullopt, {"Zn2+"}},
        {"water with its hydrogens", water.build(), std::nullopt, {"OH2"}},
        {"ethanol", ethanol().build(), std::nullopt, {std::nullopt, std::nullopt, "OH"}},
    };
    for (const Case& c : cases) {
        const Depiction::Layout layout = Depiction::place(c.component);
        EXPECT_EQ(layout.refusal, c.refusal) << c.name;
        std::vector<std::optional<std::string>> labels;
        for (const auto& atom : layout.atoms) labels.push_back(atom.label);
        EXPECT_EQ(labels, c.labels) << c.name;
        if (c.refusal) {
            EXPECT_TRUE(layout.bonds.empty()) << c.name;
        }
    }

    // Crossing bonds keep the drawing and say how many pairs cross: a square
    // C1 C2 C3 C4 with both diagonals and two sides, the diagonals crossing.
    ComponentBuilder square = ComponentBuilder().chain("C", "C", 4, false);
    const ChemComponent crossed = square.bond("C1", "C3").bond("C2", "C4").build();
    const Depiction::Points corners{{0, {0, 0}}, {1, {1, 0}}, {2, {1, 1}}, {3, {0, 1}}};
    const auto tangled = Depiction::finish(crossed, crossed.heavyAtoms(), corners);
    EXPECT_EQ(tangled.refusal, "QUIB cannot lay this molecule out cleanly: 1 of its bonds cross. That is usually a "
                               "macrocycle larger than 9 atoms, or a metal bonded to several ring nitrogens at once, "
                               "as in a porphyrin.");
    EXPECT_EQ(tangled.atoms.size(), 4u);
    EXPECT_EQ(tangled.bonds.size(), 5u);

    const auto ion = Depiction::place(ComponentBuilder().atom("ZN", "ZN", 2).build());
    EXPECT_EQ(ion.atoms.at(0).x, 0.5);
    EXPECT_EQ(ion.atoms.at(0).y, 0.5);
    EXPECT_EQ(ion.atoms.at(0).element, "Zn");
}

TEST(LigandDepiction, LabelsCarryHydrogensAndCharges) {
    struct Case {
        std::string element;
        int charge, hydrogens;
        std::optional<std::string> label;
    };
    const std::vector<Case> cases{
        {"C", 0, 3, std::nullopt}, {"C", 1, 0, "C+"},  {"N", 1, 3, "NH3+"},  {"O", -1, 0, "O\u2212"},
        {"O", -2, 0, "O2\u2212"},  {"CL", 0, 0, "Cl"}, {"FE", 2, 0, "Fe2+"}, {"O", 0, 1, "OH"},
    };
    for (const Case& c : cases) {
        const ChemComponent::Atom atom{"X", Element::number(c.element), c.element, c.charge, false, std::nullopt};
        EXPECT_EQ(Depiction::label(atom, c.hydrogens), c.label) << c.element << c.charge;
    }
}

TEST(LigandDepiction, BenzeneIsAHexagonAndEthanolBendsBy120Degrees) {
    const auto ring = Depiction::place(benzene().build());
    ASSERT_FALSE(ring.refusal);
    ASSERT_EQ(ring.atoms.size(), 6u);
    EXPECT_EQ(ring.bonds.size(), 6u);
    const Drawn d = drawn(ring);
    expectRegularPolygon(d.where, {0, 1, 2, 3, 4, 5}, "benzene");
    EXPECT_NEAR(distance(d.where.at(0), d.where.at(1)), 1.0 / (2 + 1), 1e-9); // two bonds across, half a bond each side

    const auto chain = Depiction::place(ethanol().build());
    const Drawn e = drawn(chain);
    const Point c1 = e.where.at(0), c2 = e.where.at(1), o = e.where.at(2);
    const double cosine =
        ((c1.x - c2.x) * (o.x - c2.x) + (c1.y - c2.y) * (o.y - c2.y)) / (distance(c1, c2) * distance(o, c2));
    EXPECT_NEAR(std::acos(cosine) * 180 / std::numbers::pi, 120, 1e-6);
    EXPECT_NEAR(distance(c1, c2), distance(o, c2), 1e-9);
}

TEST(LigandDepiction, FusedRingsOpenAwayFromWhatIsDrawn) {
    // Naphthalene: the first hexagon on the origin, the second across C1-C6
    // on the far side, one apothem pair (sqrt 3) from the first centre.
    const auto [neighbours, rings, points] = unrelaxed(naphthalene().build(), true);
    ASSERT_EQ(points.size(), 10u);
    EXPECT_NEAR(distance(mean(at(points, rings[0])), {0, 0}), 0, 1e-9);
    EXPECT_NEAR(distance(mean(at(points, rings[1])), {0, 0}), std::sqrt(3.0), 1e-9);
    expectRegularPolygon(points, rings[1], "second ring");
    for (const auto& [i, p] : points)
        for (const auto& [j, q] : points)
            if (i < j) {
                EXPECT_GT(distance(p, q), 0.99) << i << " " << j;
            }

    // Three rings in a row whose third touches only the second: listed before
    // the second, it waits until the second is fused and the list is rescanned.
    Depiction::Points row;
    const std::vector<Ring> three{{0, 1, 2, 3, 4, 5}, {10, 11, 12, 13, 7, 8}, {4, 5, 6, 7, 8, 9}};
    Depiction::Neighbours none;
    Depiction::Systems systems{three, {{0, 1, 2}}, none, row, {}};
    Depiction::place(0, std::nullopt, std::nullopt, systems);
    EXPECT_EQ(row.size(), 14u);
    EXPECT_NEAR(distance(mean(at(row, three[1])), {0, 0}), 2 * std::sqrt(3.0), 1e-9);
    Depiction::place(0, std::nullopt, std::nullopt, systems); // placed once: nothing moves
    EXPECT_EQ(row.size(), 14u);
}

TEST(LigandDepiction, AChainRingOpensStraightAwayAndASpiroRingKeepsItsSharedAtom) {
    // Nothing near but the chain atom: rotation 0, the ring's centre straight on.
    const Ring phenyl{0, 1, 2, 3, 4, 5};
    Depiction::Points points{{10, {0, 0}}, {0, {1, 0}}};
    Depiction::anchorRing(phenyl, 0, {1, 0}, {0, 0}, points);
    EXPECT_NEAR(distance(mean(at(points, phenyl)), {2, 0}), 0, 1e-9);
    expectRegularPolygon(points, phenyl, "phenyl");

    // Spiro[4.5]decane: the five-ring first, the six-ring hung from D1, the
    // first of its atoms the growth reaches; C1 stays where the five-ring put it.
    ComponentBuilder b = ComponentBuilder("SPI").chain("C", "C", 5, true).chain("D", "C", 5, false);
    const ChemComponent spiro = b.bond("C1", "D1").bond("D5", "C1").build();
    const auto [neighbours, rings, laid] = unrelaxed(spiro, true);
    ASSERT_EQ(laid.size(), 10u);
    expectRegularPolygon(laid, rings[0], "five-ring");
    const Point c1 = laid.at(0), d1 = laid.at(5);
    EXPECT_NEAR(distance(c1, d1), 1, 1e-9);
    // D1 to D5 are five corners of a unit hexagon whose centre lies beyond D1.
    for (int k = 5; k < 9; ++k) EXPECT_NEAR(distance(laid.at(k), laid.at(k + 1)), 1, 1e-9) << k;
    EXPECT_NEAR(distance(laid.at(5), laid.at(8)), 2, 1e-9);
    EXPECT_NEAR(distance(laid.at(6), laid.at(9)), 2, 1e-9);
    const Point centre = mean({laid.at(5), laid.at(8)});
    EXPECT_GT(distance(centre, c1), distance(d1, c1));
}

TEST(LigandDepiction, APorphyrinCoreIsAWheelOfPentagons) {
    const ChemComponent haem = dictionary("HEM");
    const auto [neighbours, rings, none] = unrelaxed(haem, false);
    const auto systems = MolecularRings::systems(rings);
    ASSERT_EQ(systems.size(), 1u);
    Depiction::Points points;
    ASSERT_TRUE(Depiction::placeMacrocyclic(systems[0], rings, neighbours, points));
    const auto index = haem.index();
    for (const std::string ring : {"A", "B", "C", "D"}) {
        const Ring* pentagon = nullptr;
        for (const Ring& r : rings)
            if (r.size() == 5 && std::count(r.begin(), r.end(), index.at("N" + ring))) pentagon = &r;
        ASSERT_TRUE(pentagon) << ring;
        expectRegularPolygon(points, *pentagon, ring);
        // The nitrogen is the corner nearest the centre.
        for (const int atom : *pentagon)
            EXPECT_LE(distance(points.at(index.at("N" + ring)), {0, 0}), distance(points.at(atom), {0, 0}));
    }
    const std::vector<std::vector<std::string>> bridges{
        {"CHA", "C4D", "C1A"}, {"CHB", "C4A", "C1B"}, {"CHC", "C4B", "C1C"}, {"CHD", "C4C", "C1D"}};
    for (const auto& bridge : bridges) {
        const Point at = points.at(index.at(bridge[0]));
        for (const std::string& side : {bridge[1], bridge[2]}) {
            EXPECT_NEAR(distance(at, points.at(index.at(side))), 1, 1e-9) << bridge[0];
            EXPECT_GT(distance(at, {0, 0}), distance(points.at(index.at(side)), {0, 0})) << bridge[0];
        }
    }

    // What is not a wheel leaves the positions as they were.
    struct Case {
        std::string name;
        std::vector<std::string> units;
        bool wheel;
    };
    const std::vector<Case> cases{
        {"four rings", {"ring", "ring", "ring", "ring"}, true},
        {"three rings", {"ring", "ring", "ring"}, true},
        {"two rings", {"ring", "ring"}, false},
        {"a spiro-attached ring", {"ring", "ring", "spiro", "ring"}, false},
        {"a ring on two atoms with no pivot", {"ring", "fused", "ring", "ring"}, false},
    };
    for (const Case& c : cases) {
        const Wheel w = wheel(c.units);
        Depiction::Points before{{999, {3, 4}}};
        Depiction::Points after = before;
        EXPECT_EQ(Depiction::placeMacrocyclic(w.system, w.rings, w.neighbours, after), c.wheel) << c.name;
        // A wheel writes every atom of the macrocycle and of its small rings.
        EXPECT_EQ(after.size(), c.wheel ? 1 + w.rings[0].size() + 2 * c.units.size() : 1) << c.name;
        EXPECT_EQ(after.at(999), before.at(999)) << c.name;
    }

    struct Meeting {
        Point a, b, expected;
    };
    const std::vector<Meeting> meetings{
        {{-0.5, 1}, {0.5, 1}, {0, 1 + std::sqrt(0.75)}}, // the far side from the origin
        {{-1, 0}, {1, 0}, {0, 0}},                       // two apart: the midpoint
        {{2, 2}, {2, 2}, {2, 2}},                        // the same point
    };
    for (const Meeting& m : meetings) {
        const Point p = Depiction::outwardIntersection(m.a, m.b);
        EXPECT_NEAR(distance(p, m.expected), 0, 1e-12) << m.a.x << "," << m.a.y;
    }
}

TEST(LigandDepiction, DictionaryComponentsDrawCleanlyAsRDKitDoes) {
    // RDKit's rings are drawn as regular polygons, and where RDKit's own
    // depiction has no crossing bonds neither has ours; every bond is within
    // 10 % of the median and no two atoms are closer than half a bond.
    const auto rings = quib::testing::readRDKitReference((fixtures / "ccd/rdkit.txt").string());
    const auto crossings = rdkitCrossings();
    ASSERT_EQ(crossings.size(), 8u);
    for (const auto& [code, rdkitCrossingCount] : crossings) {
        const ChemComponent component = dictionary(code);
        const Depiction::Layout layout = Depiction::place(component);
        ASSERT_EQ(layout.atoms.size(), component.heavyAtoms().size()) << code;
        const Drawn d = drawn(layout);
        const auto index = component.index();

        std::set<std::set<int>> drawnRings;
        for (const Ring& r : MolecularRings::smallest(component)) drawnRings.insert(std::set<int>(r.begin(), r.end()));
        std::set<std::set<int>> rdkitRings;
        for (const auto& names : rings.at(code).rings) {
            std::set<int> atoms;
            for (const auto& name : names) atoms.insert(index.at(name));
            rdkitRings.insert(atoms);
        }
        EXPECT_EQ(drawnRings, rdkitRings) << code;
        for (const Ring& r : MolecularRings::smallest(component))
            if (r.size() <= MolecularRings::largestRing) expectRegularPolygon(d.where, r, code);

        if (rdkitCrossingCount == 0) {
            EXPECT_EQ(Depiction::countCrossings(layout.atoms, layout.bonds), 0) << code;
            EXPECT_FALSE(layout.refusal) << code;
        }
        // Haem's iron reaches its four nitrogens across the core: those bonds
        // are what RDKit crosses too, and they are left out of the lengths.
        for (std::size_t k = 0; k < layout.bonds.size(); ++k) {
            const auto& line = layout.bonds[k];
            if (Element::isCoordinatingMetal(component.atoms[std::size_t(line.a)].elementZ) ||
                Element::isCoordinatingMetal(component.atoms[std::size_t(line.b)].elementZ))
                continue;
            EXPECT_NEAR(d.lengths[k], d.median, 0.1 * d.median)
                << code << " " << component.atoms[std::size_t(line.a)].id << "-"
                << component.atoms[std::size_t(line.b)].id;
        }
        for (const auto& [i, p] : d.where)
            for (const auto& [j, q] : d.where)
                if (i < j) {
                    EXPECT_GE(distance(p, q), 0.5 * d.median) << code << " " << component.atoms[std::size_t(i)].id
                                                              << " " << component.atoms[std::size_t(j)].id;
                }
    }
}

// True when p lies inside the polygon by more than a sliver: an atom on an
// edge or a corner is not inside.
bool inside(Point p, const std::vector<Point>& polygon) {
    bool in = false;
    for (std::size_t k = 0, l = polygon.size() - 1; k < polygon.size(); l = k++) {
        const Point a = polygon[k], b = polygon[l];
        const double edge = distance(a, b);
        const double off = std::abs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / edge;
        const double along = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / (edge * edge);
        if (off < 1e-6 * edge && along > -1e-6 && along < 1 + 1e-6) return false;
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

TEST(LigandDepiction, NoAtomIsDrawnInsideARing) {
    // Retinoic acid's ring carries a gem-dimethyl and a methyl; the others
    // hang chains, phosphates and a ring off their rings.
    for (const std::string code : {"REA", "STI", "NAG", "ATP", "ADP", "AP5"}) {
        const ChemComponent component = dictionary(code);
        const Drawn d = drawn(Depiction::place(component));
        for (const Ring& ring : MolecularRings::smallest(component)) {
            const std::vector<Point> polygon = at(d.where, ring);
            for (const auto& [atom, p] : d.where)
                if (std::find(ring.begin(), ring.end(), atom) == ring.end()) {
                    EXPECT_FALSE(inside(p, polygon))
                        << code << ": " << component.atoms[std::size_t(atom)].id << " inside the ring of "
                        << component.atoms[std::size_t(ring.front())].id;
                }
        }
    }
}

TEST(LigandDepiction, FittingAspectAndHits) {
    const auto ethane = Depiction::place(ComponentBuilder().chain("C", "C", 2, false).build());
    const auto ion = Depiction::place(ComponentBuilder().atom("ZN", "ZN", 2).build());
    const auto empty = Depiction::place(ChemComponent{});
    EXPECT_EQ(ethane.contentAspect(), 6);
    EXPECT_EQ(ion.contentAspect(), 1.0 / 6);
    EXPECT_EQ(empty.contentAspect(), 1);
    EXPECT_TRUE(empty.isEmpty());

    // One atom is centred in the box; the inverse of a zero scale is the origin.
    const auto box = ion.placement(100, 60, 10);
    EXPECT_EQ(box.point(ion.atoms[0].x, ion.atoms[0].y), (Point{50, 30}));
    EXPECT_EQ((Depiction::Placement{0, 5, 5}.unit(7, 7)), (Point{0, 0}));
    const auto wide = ethane.placement(100, 60, 10);
    const Point left = wide.point(ethane.atoms[0].x, ethane.atoms[0].y);
    const Point right = wide.point(ethane.atoms[1].x, ethane.atoms[1].y);
    EXPECT_NEAR(left.x, 10, 1e-9);
    EXPECT_NEAR(right.x, 90, 1e-9);
    EXPECT_NEAR(wide.unit(right.x, right.y).x, ethane.atoms[1].x, 1e-12);

    // Hits: the nearest within the radius; on a tie the later atom.
    Depiction::Layout two;
    two.atoms = {{0, 0.25, 0.5, "C", 6, 0, 0, {}}, {1, 0.75, 0.5, "O", 8, 0, 0, "O"}};
    EXPECT_FALSE(Depiction::hit(0.5, 0.5, two, 0.2));
    EXPECT_EQ(Depiction::hit(0.5, 0.5, two, 0.25)->atom, 1);
    EXPECT_EQ(Depiction::hit(0.3, 0.5, two, 0.25)->atom, 0);
}
