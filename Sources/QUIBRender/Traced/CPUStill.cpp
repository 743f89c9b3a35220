#include "QUIBRender/Traced/CPUStill.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "QUIBRender/Scene/SampleJitter.hpp"
#include "QUIBRender/Scene/BondGeometry.hpp"
#include "QUIBRender/Geometry/BoundaryChoice.hpp"
#include "QUIBRender/Scene/CameraUniforms.hpp"
#include "QUIBRender/Scene/GPUGeometry.hpp"
#include "QUIBRender/Scene/InstanceTransforms.hpp"
#include "QUIBRender/Scene/Marking.hpp"
#include "QUIBRender/Traced/EmbreeScene.hpp"
#include "QUIBStyle/Look/TierAAppearance.hpp"

namespace quib {

namespace {

// The shaders' light directions, in view space.
constexpr Vec3 keyDirection = CameraUniforms::keyDirection;
constexpr Vec3 fillDirection = CameraUniforms::fillDirection;
constexpr Vec3 rimDirection = CameraUniforms::rimDirection;

Vec3 splat(float v) { return {v, v, v}; }
float fract(float v) { return v - std::floor(v); }

std::uint8_t unorm(float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

Vec3 rotate(const Transform& t, Vec3 v) {
    const auto& r = t.rotation;
    return {r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
            r[6] * v.x + r[7] * v.y + r[8] * v.z};
}
Vec3 place(const Transform& t, Vec3 v) {
    return rotate(t, v) + Vec3{t.translation[0], t.translation[1], t.translation[2]};
}
Vec3 toView(const Mat4& view, Vec3 p) { return (view * Vec4{p.x, p.y, p.z, 1}).xyz(); }

// The sphere shader's hit on (centre, radius): the entry root only.
std::optional<float> sphereHit(Vec4 s, Vec3 o, Vec3 d) {
    const Vec3 oc = o - s.xyz();
    const float b = dot(oc, d);
    // The same well-conditioned form as the shader's.
    const Vec3 across = oc - d * b;
    const float disc = s.w * s.w - dot(across, across);
    if (disc < 0) return std::nullopt;
    return -b - std::sqrt(disc);
}

struct CylinderHit {
    float t, along, length;
    Vec3 axis;
};

// The bond shader's hit between two ends (the radius in the first's w, the
// cap flag in the second's): the near root of the open cylinder, dropped when
// it falls past either end (the atoms' spheres cover the ends), and for a
// capped b the entry of the half-sphere past b when that is nearer (b is no
// atom, so no sphere covers it). A cap's hit stands `along` at b.
std::optional<CylinderHit> cylinderHit(Vec4 endA, Vec4 endB, Vec3 o, Vec3 d) {
    Vec3 axis = endB.xyz() - endA.xyz();
    const float len = norm(axis);
    if (len < 1e-5f) return std::nullopt;
    axis = axis / len;
    std::optional<CylinderHit> cap;
    if (endB.w > 0.5f) {
        const auto t = sphereHit({endB.x, endB.y, endB.z, endA.w}, o, d);
        if (t && dot(o + d * *t - endB.xyz(), axis) >= 0) cap = CylinderHit{*t, len, len, axis};
    }
    const Vec3 m = o - endA.xyz();
    const Vec3 dPerp = d - axis * dot(d, axis);
    const Vec3 mPerp = m - axis * dot(m, axis);
    const float A = dot(dPerp, dPerp);
    if (A < 1e-9f) return cap;
    const float B = 2 * dot(dPerp, mPerp);
    const float C = dot(mPerp, mPerp) - endA.w * endA.w;
    const float disc = B * B - 4 * A * C;
    if (disc < 0) return cap;
    const float t = (-B - std::sqrt(disc)) / (2 * A);
    const float along = dot(o + d * t - endA.xyz(), axis);
    if (along < 0 || along > len || (cap && cap->t < t)) return cap;
    return CylinderHit{t, along, len, axis};
}

std::optional<float> within(std::optional<float> t, float tnear, float tfar) {
    if (!t || !(*t > tnear) || !(*t < tfar)) return std::nullopt;
    return t;
}

// The shaders' primitives for Embree: one root each, taken only inside the
// ray's range, in boxes padded a little so a grazing root is not lost.
struct ShaderSphere {
    static constexpr EmbreeScene::Padding padding{1.0001f, 1e-5f};
    static std::optional<float> hit(Vec4 s, Vec3 o, Vec3 d, float tnear, float tfar) {
        return within(sphereHit(s, o, d), tnear, tfar);
    }
};
struct ShaderBond {
    static constexpr EmbreeScene::Padding padding{1.0001f, 1e-5f};
    static std::optional<float> hit(Vec4 a, Vec4 b, Vec3 o, Vec3 d, float tnear, float tfar) {
        const auto c = cylinderHit(a, b, o, d);
        return within(c ? std::optional<float>(c->t) : std::nullopt, tnear, tfar);
    }
};

} // namespace

struct CPUStill::Scene {
    Camera camera;
    Mat4 view;
    // Spheres as (centre, radius) and bonds as two ends (the radius in the
    // first's w, the cap flag in the second's), in view space, with the atom
    // or bond behind each.
    std::vector<Vec4> spheres;
    std::vector<std::uint32_t> sphereAtoms;
    std::vector<Vec4> bondEnds;
    std::vector<std::uint32_t> bondIndices;
    // Cartoon of one copy in view space, one block of vertices per copy;
    // positions padded to float4 for Embree. With several copies the one
    // block is in model space, in a scene of its own that each copy
    // instances, so memory does not grow with the copies (a 60-mer capsid's
    // surface), and its view-space corners are placed when a ray hits them.
    std::vector<Vec4> ribbonPositions;
    std::vector<Vec3> ribbonNormals;
    std::vector<std::uint32_t> ribbonIndices;
    std::vector<Transform> copies;
    std::optional<EmbreeScene> ribbonScene;
    // The copy behind each instance, by the instance's geometry ID.
    std::vector<std::uint32_t> copyOfInstance;
    std::span<const MeshVertex> meshVertices;
    std::span<const std::uint32_t> meshIndices;
    // The mesh triangle behind each primitive of one copy.
    std::vector<std::uint32_t> sourceTriangles;
    std::array<Vec3, 256> palette{};
    // View-space bounds of everything drawn; empty when lo > hi.
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    std::vector<std::uint8_t> atomSlots, honesty, selection;
    std::vector<std::uint8_t> bondSlots;
    std::vector<std::uint32_t> bondAtoms;
    unsigned sphereID = RTC_INVALID_GEOMETRY_ID, bondID = RTC_INVALID_GEOMETRY_ID, ribbonID = RTC_INVALID_GEOMETRY_ID;
    // After the cartoon's own scene, so it is released first.
    std::optional<EmbreeScene> embree;

    explicit Scene(const Camera& camera) : camera(camera), view(camera.viewMatrix()) {}
    bool instanced() const { return ribbonScene.has_value(); }
    // A cartoon corner of one copy, in view space, as the flattened blocks hold it.
    Vec3 viewPlace(const Transform& copy, const MeshVertex& v) const {
        return toView(view, place(copy, {v.x, v.y, v.z}));
    }
    Vec3 viewNormal(const Transform& copy, const MeshVertex& v) const {
        const Vec3 n = rotate(copy, {v.nx, v.ny, v.nz});
        return normalize((view * Vec4{n.x, n.y, n.z, 0}).xyz());
    }
};

namespace {

using StillScene = CPUStill::Scene;

std::vector<std::uint8_t> storeBytes(const PageAlignedStorage& store, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(store.pointer());
    return std::vector<std::uint8_t>(p, p + count);
}

// The sphere shader's honesty patterns, on window pixel centres.
Vec3 honestyPattern(Vec3 lit, int code, float fx, float fy) {
    if (code == 1) return mix(lit, splat(0.86f), 0.62f);
    if (code == 2) return fract((fx + fy) * 0.17f) < 0.42f ? mix(lit, splat(0.97f), 0.55f) : lit;
    if (code == 3) {
        const float vx = fract(fx * 0.22f) - 0.5f, vy = fract(fy * 0.22f) - 0.5f;
        return vx * vx + vy * vy < 0.1f ? mix(lit, splat(0.97f), 0.7f) : lit;
    }
    return lit;
}

Vec3 posterised(Vec3 lit, bool on) {
    if (!on) return lit;
    return {std::floor(4 * lit.x + 0.5f) / 4, std::floor(4 * lit.y + 0.5f) / 4, std::floor(4 * lit.z + 0.5f) / 4};
}

// Barycentric weights (b1, b2) of a point on a triangle's plane.
std::pair<float, float> barycentric(Vec3 p, Vec3 c0, Vec3 e1, Vec3 e2, Vec3 across, float area) {
    const Vec3 r = p - c0;
    return {dot(cross(r, e2), across) / area, dot(cross(e1, r), across) / area};
}

} // namespace

CPUStill::CPUStill(const Inputs& in, const Camera& camera) : scene_(std::make_unique<StillScene>(camera)) {
    if (in.geometry == nullptr) throw std::invalid_argument("a CPU still needs a geometry");
    StillScene& s = *scene_;
    const GPUGeometry& geometry = *in.geometry;
    const std::int64_t atoms = geometry.atomCount();
    static const std::vector<Transform> identityOnly{Transform::identity};
    const std::vector<Transform>& copies = in.instances != nullptr ? in.instances->transforms() : identityOnly;

    for (std::size_t k = 0; k < 256; ++k) {
        const std::size_t b = 4 * k;
        if (b + 2 < in.palette.size())
            s.palette[k] = {in.palette[b] / 255.0f, in.palette[b + 1] / 255.0f, in.palette[b + 2] / 255.0f};
    }
    s.atomSlots = storeBytes(geometry.colourStore(), std::size_t(atoms));
    s.honesty = storeBytes(geometry.honestyStore(), std::size_t((atoms + 3) / 4));
    s.selection = storeBytes(geometry.selectionStore(), std::size_t((atoms + 7) / 8));
    const auto visibility = storeBytes(geometry.visibilityStore(), std::size_t((atoms + 7) / 8));
    const auto* positions = static_cast<const float*>(geometry.positionStore().pointer());

    // Spheres and bonds: copy 0 as stored, later copies through their transform.
    for (std::size_t copy = 0; copy < copies.size(); ++copy)
        for (std::int64_t i = 0; i < atoms; ++i) {
            const float* p = positions + 4 * i;
            const bool visible = (visibility[std::size_t(i >> 3)] >> (i & 7)) & 1;
            if (!visible || !(p[3] > 0)) continue;
            Vec3 world{p[0], p[1], p[2]};
            if (copy > 0) world = place(copies[copy], world);
            const Vec3 centre = toView(s.view, world);
            s.spheres.push_back({centre.x, centre.y, centre.z, p[3]});
            s.sphereAtoms.push_back(std::uint32_t(i));
        }
    if (in.bonds != nullptr && in.bonds->bondCount() > 0) {
        const std::int64_t n = in.bonds->bondCount();
        s.bondSlots = storeBytes(in.bonds->colourStore(), std::size_t(2 * n));
        const auto* atomWords = static_cast<const std::uint32_t*>(in.bonds->atomStore().pointer());
        s.bondAtoms.assign(atomWords, atomWords + 2 * n);
        const auto* ends = static_cast<const float*>(in.bonds->endpointStore().pointer());
        for (std::size_t copy = 0; copy < copies.size(); ++copy)
            for (std::int64_t i = 0; i < n; ++i) {
                const float* e = ends + 8 * i;
                if (!(e[3] > 0)) continue;
                Vec3 a{e[0], e[1], e[2]}, b{e[4], e[5], e[6]};
                if (copy > 0) {
                    a = place(copies[copy], a);
                    b = place(copies[copy], b);
                }
                const Vec3 viewA = toView(s.view, a), viewB = toView(s.view, b);
                s.bondEnds.push_back({viewA.x, viewA.y, viewA.z, e[3]});
                s.bondEnds.push_back({viewB.x, viewB.y, viewB.z, e[7]});
                s.bondIndices.push_back(std::uint32_t(i));
            }
    }

    // The cartoon: every copy through its transform (the identity for copy 0).
    s.meshVertices = in.ribbonVertices;
    s.meshIndices = in.ribbonIndices;
    const std::size_t vertexCount = in.ribbonVertices.size();
    std::vector<std::uint32_t> triangles;
    for (std::size_t t = 0; t + 2 < in.ribbonIndices.size(); t += 3) {
        const std::uint32_t i0 = in.ribbonIndices[t], i1 = in.ribbonIndices[t + 1], i2 = in.ribbonIndices[t + 2];
        // A corner past the vertices draws nothing, as in the raster.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        triangles.push_back(std::uint32_t(t / 3));
    }
    const bool instanced = !triangles.empty() && copies.size() > 1;
    if (instanced) {
        s.copies = copies;
        s.ribbonPositions.reserve(vertexCount + 1);
        for (const MeshVertex& v : in.ribbonVertices) s.ribbonPositions.push_back({v.x, v.y, v.z, 0});
        s.ribbonIndices.reserve(3 * triangles.size());
        for (std::uint32_t tri : triangles)
            for (int k = 0; k < 3; ++k) s.ribbonIndices.push_back(in.ribbonIndices[3 * tri + std::size_t(k)]);
        s.sourceTriangles = std::move(triangles);
    } else if (!triangles.empty()) {
        s.ribbonPositions.reserve(vertexCount * copies.size() + 1);
        s.ribbonNormals.reserve(vertexCount * copies.size());
        for (const Transform& t : copies)
            for (const MeshVertex& v : in.ribbonVertices) {
                const Vec3 p = s.viewPlace(t, v);
                s.ribbonPositions.push_back({p.x, p.y, p.z, 0});
                s.ribbonNormals.push_back(s.viewNormal(t, v));
            }
        // Triangle k of copy c is primitive c × triangles + k; the source
        // triangle is kept beside it for the boundary colours and the pick.
        s.ribbonIndices.reserve(4 * triangles.size() * copies.size());
        for (std::size_t c = 0; c < copies.size(); ++c)
            for (std::uint32_t tri : triangles)
                for (int k = 0; k < 3; ++k)
                    s.ribbonIndices.push_back(in.ribbonIndices[3 * tri + std::size_t(k)] +
                                              std::uint32_t(c * vertexCount));
        s.sourceTriangles = std::move(triangles);
    }

    const auto grow = [&](Vec3 p, float r) {
        s.lo = {std::min(s.lo.x, p.x - r), std::min(s.lo.y, p.y - r), std::min(s.lo.z, p.z - r)};
        s.hi = {std::max(s.hi.x, p.x + r), std::max(s.hi.y, p.y + r), std::max(s.hi.z, p.z + r)};
    };
    for (const Vec4& sphere : s.spheres) grow(sphere.xyz(), sphere.w);
    for (std::size_t k = 0; k < s.bondEnds.size(); k += 2) {
        grow(s.bondEnds[k].xyz(), s.bondEnds[k].w);
        grow(s.bondEnds[k + 1].xyz(), s.bondEnds[k].w);
    }
    if (instanced) {
        for (const Transform& t : s.copies)
            for (const MeshVertex& v : in.ribbonVertices) grow(s.viewPlace(t, v), 0);
    } else {
        for (const Vec4& p : s.ribbonPositions) grow(p.xyz(), 0);
    }
    try {
        // Primary rays only, but many a pixel: a low-quality build leaves
        // the bonds' boxes so loose that a sticks figure takes twice as long.
        const EmbreeScene::Build quick{RTC_BUILD_QUALITY_MEDIUM};
        EmbreeScene& scene = s.embree.emplace(quick);
        if (!s.spheres.empty()) s.sphereID = scene.addSpheres<ShaderSphere>(s.spheres);
        if (!s.bondEnds.empty()) s.bondID = scene.addCylinders<ShaderBond>(s.bondEnds);
        if (!s.ribbonIndices.empty()) {
            EmbreeScene& target = instanced ? s.ribbonScene.emplace(quick) : scene;
            s.ribbonID =
                target.addTriangles(s.ribbonPositions.data(), sizeof(Vec4), s.ribbonPositions.size(), s.ribbonIndices);
            if (instanced) {
                s.ribbonScene->commit();
                for (std::size_t c = 0; c < s.copies.size(); ++c) {
                    // Model space to view space for this copy: its columns are the
                    // placed axes less the placed origin.
                    const Vec3 origin = toView(s.view, place(s.copies[c], {0, 0, 0}));
                    const Vec3 x = toView(s.view, place(s.copies[c], {1, 0, 0})) - origin;
                    const Vec3 y = toView(s.view, place(s.copies[c], {0, 1, 0})) - origin;
                    const Vec3 z = toView(s.view, place(s.copies[c], {0, 0, 1})) - origin;
                    const unsigned id = scene.addInstance(
                        *s.ribbonScene, {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z, origin.x, origin.y, origin.z});
                    if (s.copyOfInstance.size() <= id) s.copyOfInstance.resize(std::size_t(id) + 1, 0);
                    s.copyOfInstance[id] = std::uint32_t(c);
                }
            }
        }
        scene.commit();
    } catch (const EmbreeError&) {
        throw std::runtime_error("the CPU still cannot make its ray-tracing scene");
    }
}

CPUStill::~CPUStill() = default;

namespace {

struct Shading {
    Vec4 light; // (key, fill, rim, ambient)
    float exponent, strength;
    bool posterise, soft;
};

} // namespace

namespace {

struct Pixel {
    std::array<std::uint8_t, 4> bgra;
    std::uint32_t id = 0;
    float depth = 1;
};

// One sample's projection and shading; `at` is thread-safe.
struct Pass {
    const StillScene& s;
    Vec2 jitter;
    Shading shade;
    Mat4 projection, unproject;
    bool orthographic;
    int width, height;
    std::array<std::uint8_t, 4> background;
    std::uint32_t vertexCount, perCopy;

    Pass(const StillScene& scene, int width, int height, Vec2 jitter, const CPUStill::Look& look)
        : s(scene), jitter(jitter), orthographic(scene.camera.isOrthographic), width(width),
          height(height), background{unorm(look.clear[2]), unorm(look.clear[1]), unorm(look.clear[0]),
                                     unorm(look.clear[3])},
          vertexCount(std::uint32_t(scene.meshVertices.size())), perCopy(std::uint32_t(scene.sourceTriangles.size())) {
        const TierAAppearance appearance(look.material);
        shade = {CameraUniforms::lightingFactors(look.lighting), appearance.specularExponent(),
                 appearance.specularStrength(), appearance.posterise(), look.boundaryAA};
        const float aspect = float(width) / float(height > 1 ? height : 1);
        projection = scene.camera.projectionMatrix(aspect, jitter);
        unproject = inverted(projection);
        window(scene);
    }

    // Pixels outside the window of the scene's projected bounds (a pixel's
    // margin for rounding) miss everything and take no ray.
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    void window(const StillScene& scene) {
        if (scene.lo.x > scene.hi.x) return;
        x1 = width;
        y1 = height;
        if (!orthographic && scene.hi.z > -1e-3f) return; // reaches the eye: every pixel
        float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
        for (int k = 0; k < 8; ++k) {
            const Vec4 c{k & 1 ? scene.hi.x : scene.lo.x, k & 2 ? scene.hi.y : scene.lo.y,
                         k & 4 ? scene.hi.z : scene.lo.z, 1};
            const Vec4 clip = projection * c;
            const float nx = clip.x / clip.w, ny = clip.y / clip.w;
            minX = std::min(minX, nx);
            maxX = std::max(maxX, nx);
            minY = std::min(minY, ny);
            maxY = std::max(maxY, ny);
        }
        const auto column = [&](float nx) { return (nx + 1) * 0.5f * float(width); };
        const auto row = [&](float ny) { return (1 - ny) * 0.5f * float(height); };
        x0 = std::clamp(int(std::floor(column(minX))) - 1, 0, width);
        x1 = std::clamp(int(std::ceil(column(maxX))) + 1, x0, width);
        y0 = std::clamp(int(std::floor(row(maxY))) - 1, 0, height);
        y1 = std::clamp(int(std::ceil(row(minY))) + 1, y0, height);
    }

    // The ray through a window pixel centre (x, row), rows top first.
    std::pair<Vec3, Vec3> rayAt(float px, float py) const {
        const Vec4 near = unproject * Vec4{2 * px / float(width) - 1, 1 - 2 * py / float(height), 0, 1};
        const Vec3 q = near.xyz() / near.w;
        return orthographic ? std::pair<Vec3, Vec3>{Vec3{q.x, q.y, 0}, Vec3{0, 0, -1}}
                            : std::pair<Vec3, Vec3>{Vec3{0, 0, 0}, normalize(q)};
    }

    Pixel at(int x, int row, RTCIntersectContext& context) const {
        Pixel out{background};
        if (x < x0 || x >= x1 || row < y0 || row >= y1) return out;
        const float fx = float(x) + 0.5f, fy = float(row) + 0.5f;
        const auto [o, d] = rayAt(fx, fy);
        RTCRayHit rh{};
        rh.ray.org_x = o.x;
        rh.ray.org_y = o.y;
        rh.ray.org_z = o.z;
        rh.ray.dir_x = d.x;
        rh.ray.dir_y = d.y;
        rh.ray.dir_z = d.z;
        rh.ray.tnear = 0;
        rh.ray.tfar = std::numeric_limits<float>::infinity();
        rh.ray.mask = 0xFFFFFFFFu;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(s.embree->handle(), &context, &rh);
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return out;
        const Vec3 hit = o + d * rh.ray.tfar;
        const Vec4 clip = projection * Vec4{hit.x, hit.y, hit.z, 1};
        const float depth = clip.z / clip.w;
        if (!(depth >= 0 && depth <= 1)) return out;

        Vec3 lit;
        std::uint32_t id = 0;
        const bool copied = rh.hit.instID[0] != RTC_INVALID_GEOMETRY_ID;
        if (!copied && rh.hit.geomID == s.sphereID) {
            const Vec4 sphere = s.spheres[rh.hit.primID];
            const std::uint32_t atom = s.sphereAtoms[rh.hit.primID];
            const Vec3 n = normalize(hit - sphere.xyz());
            const Vec3 base = s.palette[s.atomSlots[atom]];
            lit = base * (shade.light.w + shade.light.x * std::max(dot(n, keyDirection), 0.0f));
            if (shade.strength > 0) {
                const Vec3 halfway = normalize(keyDirection - d);
                lit = lit +
                      splat(std::pow(std::max(dot(n, halfway), 0.0f), std::max(shade.exponent, 2.0f)) * shade.strength);
            }
            lit = posterised(lit, shade.posterise);
            const int code = (s.honesty[atom >> 2] >> (2 * (atom & 3))) & 3;
            lit = honestyPattern(lit, code, fx, fy);
            id = atom + 1;
        } else if (!copied && rh.hit.geomID == s.bondID) {
            const std::size_t first = 2 * std::size_t(rh.hit.primID);
            const Vec4 a = s.bondEnds[first], b = s.bondEnds[first + 1];
            const auto c = cylinderHit(a, b, o, d);
            if (!c) return out;
            const Vec3 n = normalize(hit - (a.xyz() + c->axis * c->along));
            const std::uint32_t end = 2 * s.bondIndices[rh.hit.primID] + (c->along < c->length * 0.5f ? 0 : 1);
            const Vec3 base = s.palette[s.bondSlots[end]];
            lit = base * (shade.light.w + shade.light.x * std::max(dot(n, keyDirection), 0.0f));
            if (shade.strength > 0) {
                const Vec3 halfway = normalize(keyDirection + Vec3{0, 0, 1});
                lit = lit +
                      splat(std::pow(std::max(dot(n, halfway), 0.0f), std::max(shade.exponent, 2.0f)) * shade.strength);
            }
            lit = posterised(lit, shade.posterise);
            id = s.bondAtoms[end] | Frame::bondFlag;
        } else {
            const std::uint32_t copy = copied ? s.copyOfInstance[rh.hit.instID[0]] : rh.hit.primID / perCopy;
            const std::uint32_t tri = s.sourceTriangles[copied ? rh.hit.primID : rh.hit.primID % perCopy];
            std::array<std::uint32_t, 3> corner{}, slots{};
            std::array<Vec3, 3> candidates, normals, places;
            for (std::size_t k = 0; k < 3; ++k) {
                corner[k] = s.meshIndices[3 * tri + k];
                const MeshVertex& v = s.meshVertices[corner[k]];
                slots[k] = std::min<std::uint32_t>(std::uint32_t(v.slot), 255);
                candidates[k] = s.palette[slots[k]];
                if (copied) {
                    normals[k] = s.viewNormal(s.copies[copy], v);
                    places[k] = s.viewPlace(s.copies[copy], v);
                } else {
                    normals[k] = s.ribbonNormals[corner[k] + copy * vertexCount];
                    places[k] = s.ribbonPositions[corner[k] + copy * vertexCount].xyz();
                }
            }
            const float u = rh.hit.u, v = rh.hit.v, w0 = 1 - u - v;
            const Vec3 n = normals[0] * w0 + normals[1] * u + normals[2] * v;
            const Vec3 interpolated = candidates[0] * w0 + candidates[1] * u + candidates[2] * v;
            const auto selectedAt = [&](std::size_t k) { return std::fmod(s.meshVertices[corner[k]].pick, 2.0f); };
            const float selected = selectedAt(0) * w0 + selectedAt(1) * u + selectedAt(2) * v;
            // Flat values come from the last corner, GL's provoking vertex.
            const float pickID = std::floor(s.meshVertices[corner[2]].pick / 2);

            Vec3 colour = candidates[0];
            if (!shade.soft) {
                float best = std::numeric_limits<float>::max();
                for (std::size_t k = 0; k < 3; ++k) {
                    const Vec3 gap = candidates[k] - interpolated;
                    if (dot(gap, gap) < best) {
                        best = dot(gap, gap);
                        colour = candidates[k];
                    }
                }
            } else {
                const Vec3 e1 = places[1] - places[0], e2 = places[2] - places[0];
                const Vec3 across = cross(e1, e2);
                const float area = dot(across, across);
                if (area > 1e-20f) {
                    const auto [b1, b2] = barycentric(hit, places[0], e1, e2, across, area);
                    // The weights one pixel right and one down, on the triangle's plane.
                    const auto onPlane = [&](float px, float py) {
                        const auto [ro, rd] = rayAt(px, py);
                        const float t = dot(places[0] - ro, across) / dot(rd, across);
                        return barycentric(ro + rd * t, places[0], e1, e2, across, area);
                    };
                    const auto [rx1, rx2] = onPlane(fx + 1, fy);
                    const auto [ry1, ry2] = onPlane(fx, fy + 1);
                    const float ax = rx1 - b1, bx = rx2 - b2, ay = ry1 - b1, by = ry2 - b2;
                    const BoundaryChoice choice =
                        boundaryChoice(slots, {1 - b1 - b2, b1, b2}, {-ax - bx, ax, bx}, {-ay - by, ay, by}, true);
                    colour = mix(candidates[choice.second], candidates[choice.first], choice.share);
                }
            }
            const Vec4 f = shade.light;
            lit = colour * CameraUniforms::exposed(f.w + f.x * std::fabs(dot(n, keyDirection)) +
                                                       f.y * std::fabs(dot(n, fillDirection)) +
                                                       f.z * std::fabs(dot(n, rimDirection)),
                                                   f);
            if (shade.strength > 0) {
                const Vec3 halfway = normalize(keyDirection + Vec3{0, 0, 1});
                lit =
                    lit + splat(shade.strength * std::pow(std::fabs(dot(n, halfway)), std::max(shade.exponent, 2.0f)));
            }
            lit = posterised(lit, shade.posterise);
            if (selected > 0.5f) {
                const float facing = std::fabs(n.z);
                const float edge = (1 - facing) * (1 - facing);
                const float glow = std::pow(1 - facing, 1.5f);
                const float luma = dot(lit, Vec3{0.2126f, 0.7152f, 0.0722f});
                const Vec3 toward = luma > 0.5f ? splat(0) : splat(1);
                lit = mix(lit, toward, 0.10f);
                lit = mix(lit, toward, 0.25f * edge);
                lit = lit + Vec3{0.25f, 0.85f, 1.0f} * (glow * 1.35f);
            }
            id = pickID > 0.5f ? std::uint32_t(pickID) : 0;
        }
        out.bgra = {unorm(lit.z), unorm(lit.y), unorm(lit.x), 255};
        out.id = id;
        out.depth = depth;
        return out;
    }
};

// A frame of the size with its pictures made (and `first`, where given, of
// four bytes a pixel), side by side: a figure's pictures are tens of
// megabytes of fresh pages, which one thread takes a while to fault in.
Frame madeFrame(int width, int height, std::vector<std::uint8_t>* first = nullptr) {
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    Frame frame;
    frame.width = width;
    frame.height = height;
    tbb::parallel_invoke([&] { frame.colour.resize(4 * pixels); }, [&] { frame.ids.assign(pixels, 0); },
                         [&] { frame.depth.assign(pixels, 1.0f); },
                         [&] {
                             if (first) first->resize(4 * pixels);
                         });
    return frame;
}

} // namespace

Frame CPUStill::sample(int width, int height, Vec2 jitter, const Look& look) const {
    const StillScene& s = *scene_;
    const Pass pass(s, width, height, jitter, look);
    Frame frame = madeFrame(width, height);
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        for (int row = rows.begin(); row < rows.end(); ++row)
            for (int x = 0; x < width; ++x) {
                const std::size_t at = std::size_t(row) * std::size_t(width) + std::size_t(x);
                const Pixel p = pass.at(x, row, context);
                std::copy(p.bgra.begin(), p.bgra.end(), frame.colour.begin() + std::ptrdiff_t(4 * at));
                frame.ids[at] = p.id;
                frame.depth[at] = p.depth;
            }
    });
    if (hasSelection())
        Marking::apply(frame.colour, frame.ids, width, height, Marking::edgeScale,
                       [&](int atom) { return Marking::selectedIn(s.selection, atom); });
    return frame;
}

bool CPUStill::hasSelection() const {
    return std::any_of(scene_->selection.begin(), scene_->selection.end(), [](std::uint8_t b) { return b != 0; });
}

namespace {

// Sample i's jitter in clip-space units: the raster's offsets, in pixels.
Vec2 clipJitter(int i, int width, int height) {
    const Vec2 j = sampleJitter(i);
    return {2 * j.x / float(width), 2 * j.y / float(height)};
}

} // namespace

Vec2 CPUStill::firstJitter(int width, int height, int samples) {
    return samples < 2 ? Vec2{0, 0} : clipJitter(0, width, height);
}

Frame CPUStill::render(int width, int height, int samples, const Look& look) const {
    if (samples < 2) return sample(width, height, {0, 0}, look);
    std::vector<Pass> passes;
    passes.reserve(std::size_t(samples));
    for (int i = 0; i < samples; ++i) passes.emplace_back(*scene_, width, height, clipJitter(i, width, height), look);
    const auto mean = [&](std::uint32_t sum) {
        return std::uint8_t(std::clamp(std::round(float(sum) / float(samples)), 0.0f, 255.0f));
    };
    if (hasSelection()) {
        // The outline is painted into each sample before the mean, as the raster's samples are.
        Frame first;
        std::vector<std::uint32_t> sum;
        for (int i = 0; i < samples; ++i) {
            Frame next = sample(width, height, passes[std::size_t(i)].jitter, look);
            if (i == 0) sum.assign(next.colour.size(), 0);
            for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += next.colour[k];
            if (i == 0) first = std::move(next);
        }
        for (std::size_t k = 0; k < sum.size(); ++k) first.colour[k] = mean(sum[k]);
        return first;
    }
    // Without an outline the first sample is traced everywhere, and the
    // others only where it changes across a pixel's neighbours: at edges,
    // and at steps of colour within a surface. Elsewhere the shading is
    // smooth, so the mean of the samples is the first one to within the
    // threshold, and a figure takes about a sixth of the rays.
    std::vector<std::uint8_t> first;
    Frame frame = madeFrame(width, height, &first);
    const auto rowsOf = [height](auto&& body) {
        tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
            for (int row = rows.begin(); row < rows.end(); ++row) body(row, context);
        });
    };
    rowsOf([&](int row, RTCIntersectContext& context) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(row) * std::size_t(width) + std::size_t(x);
            const Pixel p = passes[0].at(x, row, context);
            for (std::size_t c = 0; c < 4; ++c) first[4 * at + c] = p.bgra[c];
            frame.ids[at] = p.id;
            frame.depth[at] = p.depth;
        }
    });
    const auto smooth = [&](int x, int y) {
        const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = std::clamp(x + dx, 0, width - 1), ny = std::clamp(y + dy, 0, height - 1);
                const std::size_t near = std::size_t(ny) * std::size_t(width) + std::size_t(nx);
                if (frame.ids[near] != frame.ids[at]) return false;
                for (std::size_t c = 0; c < 4; ++c)
                    if (std::abs(int(first[4 * near + c]) - int(first[4 * at + c])) > smoothStep) return false;
            }
        return true;
    };
    rowsOf([&](int row, RTCIntersectContext& context) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(row) * std::size_t(width) + std::size_t(x);
            if (!look.everyPixelSampled && smooth(x, row)) {
                for (std::size_t c = 0; c < 4; ++c) frame.colour[4 * at + c] = first[4 * at + c];
                continue;
            }
            std::array<std::uint32_t, 4> sum{};
            for (std::size_t c = 0; c < 4; ++c) sum[c] = first[4 * at + c];
            for (std::size_t i = 1; i < passes.size(); ++i) {
                const Pixel p = passes[i].at(x, row, context);
                for (std::size_t c = 0; c < 4; ++c) sum[c] += p.bgra[c];
            }
            for (std::size_t c = 0; c < 4; ++c) frame.colour[4 * at + c] = mean(sum[c]);
        }
    });
    return frame;
}

} // namespace quib
