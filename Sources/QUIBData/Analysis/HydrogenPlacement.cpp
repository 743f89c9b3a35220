#include "QUIBData/Analysis/HydrogenPlacement.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "QUIBData/Analysis/BondInference.hpp"

namespace quib {

namespace {

constexpr std::uint8_t hydrogen = 1, carbon = 6, nitrogen = 7, oxygen = 8, sulphur = 16;

// Above this widest angle a two-neighbour carbon is trigonal (one H), below
// it tetrahedral (two).
constexpr float trigonalAngle = 115.0f;
// Bond lengths that tell a trigonal two-neighbour carbon from a tetrahedral
// one where the angle alone misleads: a double or aromatic bond is shorter
// than the first, single bonds average at least the second.
constexpr float doubleBond = 1.38f, singleBonds = 1.45f;
// Below this length of the summed bond directions a three-neighbour carbon is flat.
constexpr float planarPyramidality = 0.35f;
// Cosine and sine of half the tetrahedral angle: the two hydrogens of a CH2.
constexpr float halfTetrahedralCos = 0.57735896f, halfTetrahedralSin = 0.81649047f;
// Cosine and sine of the tetrahedral angle's supplement: a rotor hydrogen
// makes 109.47° with the bond to the neighbour.
constexpr float rotorAxial = -0.33331344f, rotorRadial = 0.94281608f;

Vec3 normalise(Vec3 a) {
    const float length = norm(a);
    return length > 1e-6f ? a / length : Vec3{0, 0, 1};
}

Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }

struct Placer {
    const Structure& structure;
    HydrogenPlacement::Result& result;

    Vec3 position(std::int64_t atom) const { return structure.atoms.position(std::size_t(atom)); }

    void add(std::int64_t parent, Vec3 p, float length, Vec3 direction, HydrogenPlacement::Basis basis) {
        const Vec3 h = p + length * direction;
        result.hydrogens.push_back({parent, h.x, h.y, h.z, basis});
    }

    // m hydrogens staggered around the bond to the one neighbour, the first
    // in the half-plane of a fixed perpendicular.
    void rotor(std::int64_t parent, Vec3 p, Vec3 w, int m, float length) {
        const Vec3 a = HydrogenPlacement::perpendicular(w);
        const Vec3 b = cross(w, a);
        for (int l = 0; l < m; ++l) {
            const float theta = float(l) * 2.0f * std::numbers::pi_v<float> / float(m);
            const Vec3 r = normalise(a * std::cos(theta) + b * std::sin(theta));
            add(parent, p, length, normalise(rotorAxial * w + rotorRadial * r),
                HydrogenPlacement::Basis::defaultTorsion);
        }
    }

    void atom(std::int64_t i, std::span<const std::int32_t> neighbours) {
        const std::uint8_t z = structure.atoms.elementZ[std::size_t(i)];
        if (z != carbon && z != nitrogen && z != oxygen && z != sulphur) return;
        // A table from elsewhere may name atoms this structure does not hold.
        for (const std::int32_t n : neighbours)
            if (n < 0 || n >= structure.atomCount() || structure.atoms.elementZ[std::size_t(n)] == hydrogen) return;

        const int k = int(neighbours.size());
        if (k == 0 || k > 3) return;
        const Vec3 p = position(i);
        std::array<Vec3, 3> u;
        for (int j = 0; j < k; ++j) u[std::size_t(j)] = normalise(position(neighbours[std::size_t(j)]) - p);
        const float length = HydrogenPlacement::bondLength(z);

        std::optional<float> widest, pyramidality, distance, shortest, mean;
        if (k == 2) {
            widest = HydrogenPlacement::widestAngleDegrees(std::span(u.data(), 2));
            float sum = 0;
            for (int j = 0; j < 2; ++j) {
                const std::int32_t other = neighbours[std::size_t(j)];
                const float length = norm(position(other) - p);
                sum += length;
                const std::uint8_t e = structure.atoms.elementZ[std::size_t(other)];
                if ((e == carbon || e == nitrogen || e == oxygen) && (!shortest || length < *shortest))
                    shortest = length;
            }
            mean = sum / 2;
        }
        if (k == 3) pyramidality = norm(u[0] + u[1] + u[2]);
        if (k == 1) distance = norm(position(neighbours[0]) - p);
        const int count = HydrogenPlacement::expectedHydrogens(z, k, widest, pyramidality, distance, shortest, mean);
        if (count == 0) return;

        using Basis = HydrogenPlacement::Basis;
        if (k == 1) {
            rotor(i, p, u[0], count, length);
        } else if (k == 3) {
            add(i, p, length, normalise(-(u[0] + u[1] + u[2])), Basis::determined);
        } else if (count == 1) {
            add(i, p, length, normalise(-(u[0] + u[1])), Basis::determined);
        } else {
            // The pair lies in the plane through the outward bisector that is
            // perpendicular to the plane of the two bonds.
            const Vec3 bisector = normalise(-(u[0] + u[1]));
            const Vec3 normal = normalise(cross(u[0], u[1]));
            add(i, p, length, normalise(halfTetrahedralCos * bisector + halfTetrahedralSin * normal),
                Basis::determined);
            add(i, p, length, normalise(halfTetrahedralCos * bisector - halfTetrahedralSin * normal),
                Basis::determined);
        }
    }
};

} // namespace

std::int64_t HydrogenPlacement::Result::determined() const {
    return std::count_if(hydrogens.begin(), hydrogens.end(),
                         [](const Placed& h) { return h.basis == Basis::determined; });
}

std::int64_t HydrogenPlacement::Result::rotatable() const {
    return std::count_if(hydrogens.begin(), hydrogens.end(),
                         [](const Placed& h) { return h.basis == Basis::defaultTorsion; });
}

HydrogenPlacement::Result HydrogenPlacement::place(const Structure& structure, const std::optional<BondTable>& bonds) {
    Result result;
    const std::int64_t n = structure.atomCount();
    if (n == 0) return result;
    const BondTable table = bonds ? *bonds : BondInference::infer(structure);
    // About one hydrogen per heavy atom in a protein.
    result.hydrogens.reserve(std::size_t(n));
    Placer placer{structure, result};
    for (std::int64_t i = 0; i < n; ++i) placer.atom(i, table.neighbours(i));
    return result;
}

float HydrogenPlacement::bondLength(std::uint8_t z) {
    switch (z) {
    case carbon: return 1.09f;
    case nitrogen: return 1.01f;
    case oxygen: return 0.96f;
    case sulphur: return 1.34f;
    default: return 1.0f;
    }
}

int HydrogenPlacement::expectedHydrogens(std::uint8_t z, int heavyNeighbours, std::optional<float> widestAngle,
                                         std::optional<float> pyramidality, std::optional<float> neighbourDistance,
                                         std::optional<float> shortestBond, std::optional<float> meanBond) {
    const int k = heavyNeighbours;
    switch (z) {
    case carbon:
        if (k == 1) return 3;
        if (k == 2) {
            if (shortestBond && *shortestBond < doubleBond) return 1;
            const bool wide = widestAngle && *widestAngle > trigonalAngle;
            return wide && !(meanBond && *meanBond >= singleBonds) ? 1 : 2;
        }
        if (k == 3) return pyramidality && *pyramidality < planarPyramidality ? 0 : 1;
        return 0;
    case nitrogen: return k == 1 ? 2 : k == 2 ? 1 : 0;
    case oxygen: return k == 1 && !(neighbourDistance && *neighbourDistance < carbonylCutoff) ? 1 : 0;
    case sulphur: return k == 1 ? 1 : 0;
    default: return 0;
    }
}

std::optional<float> HydrogenPlacement::widestAngleDegrees(std::span<const Vec3> directions) {
    if (directions.size() < 2) return std::nullopt;
    float widest = 0;
    for (std::size_t i = 0; i < directions.size(); ++i)
        for (std::size_t j = i + 1; j < directions.size(); ++j) {
            const float cosine = std::clamp(dot(directions[i], directions[j]), -1.0f, 1.0f);
            widest = std::max(widest, std::acos(cosine) * 180.0f / std::numbers::pi_v<float>);
        }
    return widest;
}

Vec3 HydrogenPlacement::perpendicular(Vec3 v) {
    const Vec3 reference = std::abs(v.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    const Vec3 c = cross(reference, v);
    const float length = norm(c);
    return length > 1e-6f ? c / length : Vec3{0, 0, 1};
}

} // namespace quib
