/*
 * Wraps one Embree scene per object, all built on a single process-wide device. Each add method
 * creates a geometry, points it at the caller's memory and hands it to `attach`, which returns the
 * id it has in this scene. Geometry data is shared, not copied, so the caller's arrays must
 * outlive the scene's use of them. Rays may be traced only after `commit`, and again only after
 * another `commit` once something was added.
 */
#include "QUIBRender/Traced/EmbreeScene.hpp"

namespace quib {

namespace {

void check() {
    // Reading the error also clears it, so one failure is reported once. Embree keeps the first
    // unread error, so this also catches one left by an earlier setter.
    if (rtcGetDeviceError(EmbreeScene::device()) != RTC_ERROR_NONE) throw EmbreeError();
}

} // namespace

RTCDevice EmbreeScene::device() {
    // Initialised once, even with concurrent first callers; a null result is kept too, so every
    // later constructor throws.
    static RTCDevice device = rtcNewDevice(nullptr);
    return device;
}

EmbreeScene::EmbreeScene(Build build) {
    if (!device()) throw EmbreeError();
    handle_ = rtcNewScene(device());
    if (!handle_) throw EmbreeError();
    rtcSetSceneBuildQuality(handle_, build.quality);
    rtcSetSceneFlags(handle_, build.flags);
}

EmbreeScene::~EmbreeScene() { rtcReleaseScene(handle_); }

unsigned EmbreeScene::attach(RTCGeometry geometry) {
    rtcCommitGeometry(geometry);
    const unsigned id = rtcAttachGeometry(handle_, geometry);
    // The scene now holds its own reference. Dropping ours before `check` avoids a leak when that
    // throws.
    rtcReleaseGeometry(geometry);
    check();
    return id;
}

unsigned EmbreeScene::addUser(std::size_t count, const void* data, RTCBoundsFunction bounds,
                              RTCIntersectFunctionN intersect, RTCOccludedFunctionN occluded) {
    RTCGeometry geometry = rtcNewGeometry(device(), RTC_GEOMETRY_TYPE_USER);
    if (!geometry) throw EmbreeError();
    rtcSetGeometryUserPrimitiveCount(geometry, unsigned(count));
    // The callbacks only read through it.
    rtcSetGeometryUserData(geometry, const_cast<void*>(data));
    // The null is the bounds callback's own argument; `data` reaches it as the geometry's user
    // pointer.
    rtcSetGeometryBoundsFunction(geometry, bounds, nullptr);
    rtcSetGeometryIntersectFunction(geometry, intersect);
    rtcSetGeometryOccludedFunction(geometry, occluded);
    return attach(geometry);
}

unsigned EmbreeScene::addTriangles(const void* vertices, std::size_t stride, std::size_t vertexCount,
                                   std::span<const std::uint32_t> indices) {
    RTCGeometry geometry = rtcNewGeometry(device(), RTC_GEOMETRY_TYPE_TRIANGLE);
    if (!geometry) throw EmbreeError();
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, const_cast<void*>(vertices), 0,
                               stride, vertexCount);
    // Three indices make a triangle: 36 give 12, and a remainder of one or two is ignored.
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                               const_cast<std::uint32_t*>(indices.data()), 0, 3 * sizeof(std::uint32_t),
                               indices.size() / 3);
    return attach(geometry);
}

unsigned EmbreeScene::addPointSpheres(std::span<const Vec4> centreRadius) {
    RTCGeometry geometry = rtcNewGeometry(device(), RTC_GEOMETRY_TYPE_SPHERE_POINT);
    if (!geometry) throw EmbreeError();
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4,
                               const_cast<Vec4*>(centreRadius.data()), 0, sizeof(Vec4), centreRadius.size());
    return attach(geometry);
}

unsigned EmbreeScene::addInstance(const EmbreeScene& scene, const std::array<float, 12>& columns) {
    RTCGeometry geometry = rtcNewGeometry(device(), RTC_GEOMETRY_TYPE_INSTANCE);
    if (!geometry) throw EmbreeError();
    rtcSetGeometryInstancedScene(geometry, scene.handle_);
    // Four columns of three floats: the linear part in 0 to 8, the translation in 9 to 11.
    rtcSetGeometryTransform(geometry, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, columns.data());
    return attach(geometry);
}

void EmbreeScene::commit() {
    // An instanced scene must be committed before the scene that holds it.
    rtcCommitScene(handle_);
    check();
}

} // namespace quib
