/*
 * Builds the GLSL that draws atoms and bonds as flat quads whose fragments ray-cast the curved
 * surface. Both sources begin with the shared prelude and then hold a vertex and a fragment part,
 * chosen by QUIB_VERTEX_STAGE and QUIB_FRAGMENT_STAGE, so one string serves both stages. The
 * vertex part bounds the shape with a quad slightly nearer the eye; the fragment part finds the
 * nearest hit in view space and writes colour, ID and depth. Bond IDs carry the top bit, which the
 * marking kernel strips before it looks up the selection.
 */
#include "QUIBRender/GL/ImpostorShaders.hpp"

#include "QUIBRender/Scene/CameraUniforms.hpp"
#include "QUIBRender/Scene/MaterialTable.hpp"

namespace quib {

// The string is assembled on the first call and kept until the program ends, so a caller may hold
// the reference. Both source() functions call this while building their own text. The stage macro
// has to be defined ahead of the prelude: without QUIB_VERTEX_STAGE, VARYING turns into an input.
const std::string& ShaderPrelude::text() {
    // The camera block has to come first because visibleLimit reads camera. byteOf expects the
    // caller to pick the word: byte 6 lies in word 6 >> 2 = 1 and is shifted down by (6 & 3) * 8 =
    // 16. posterised rounds each channel to quarters, so 0.6 becomes floor(2.9) / 4 = 0.5.
    // visibleLimit returns half extents, which grow with |zq| in perspective and stay constant in
    // orthographic; the extra 5 percent keeps the edge of a clipped quad outside the view.
    static const std::string text = std::string(CameraUniforms::glslBlock) + std::string(MaterialTable::glslBlock) + R"(
#ifdef QUIB_VERTEX_STAGE
#define VARYING out
#else
#define VARYING in
#endif

// Byte i of a buffer read as little-endian uint words.
uint byteOf(uint word, uint i) { return (word >> ((i & 3u) * 8u)) & 0xFFu; }

const vec3 keyDirection = vec3(0.267261242, 0.445435403, 0.890870806); // normalize(0.3, 0.5, 1.0)

vec3 posterised(vec3 lit, float posterise) {
    return posterise > 0.5 ? floor(4.0 * lit + 0.5) / 4.0 : lit;
}

// Quad bounds shared by spheres and bonds: 1.05 × the visible extent on the quad's plane.
vec2 visibleLimit(bool orthographic, float zq) {
    vec2 limit = orthographic ? vec2(1.0 / camera.projection[0][0], 1.0 / camera.projection[1][1])
                              : vec2(abs(zq) / camera.projection[0][0], abs(zq) / camera.projection[1][1]);
    return 1.05 * limit;
}
)";
    return text;
}

// The vertex stage counts atoms first, then copies: with 100 atoms and atomBase 0, vertex 1504 is
// corner 1 (1504 % 6 = 4) of instance 250, which is atom 50 of copy 2, placed by rows 6 to 8. Copy
// 0 uses the stored position and does not read its rows. A cleared visibility bit sets the radius
// to 0, which shrinks the quad to a point and makes the fragment stage discard, so hidden atoms
// keep their vertices and the numbering stays fixed.
const std::string& ImpostorShaders::source() {
    // In perspective a sphere looks wider than its radius: d = 5 and r = 3 give 3 * 5 / sqrt(25 -
    // 9) = 3.75. The floor on d keeps that root real when the eye touches or enters the sphere.
    // Scaling by s carries centre and silhouette onto the quad's plane, and hi never drops below
    // lo, so an off-screen sphere collapses instead of inverting. Honesty codes take two bits per
    // atom: atom 37 reads bits 10 and 11 of word 2. Depth is written as clip.z / clip.w without
    // remapping, so the projection must yield 0 to 1.
    static const std::string source = ShaderPrelude::text() + R"(
layout(std430, binding = 0) readonly buffer PositionRadius { vec4 positionRadius[]; };
layout(std430, binding = 1) readonly buffer ColourIndex { uint colourWords[]; };
layout(std430, binding = 2) readonly buffer Visibility { uint visibilityWords[]; };
layout(std430, binding = 4) readonly buffer InstanceRows { vec4 instanceRows[]; };
layout(std430, binding = 5) readonly buffer Honesty { uint honestyWords[]; };
layout(binding = 0) uniform sampler1D palette;

VARYING vec3 vCentre;
flat VARYING float vRadius;
VARYING vec3 vQuad;
flat VARYING uint vAtom;

#ifdef QUIB_VERTEX_STAGE
// The first atom-and-copy of this draw (draws are split to keep counts in range).
layout(location = 4) uniform uint atomBase;
void impostor_vertex() {
    // Six vertices per atom and copy, the strip's two triangles (0, 1, 2) and
    // (2, 1, 3) spelt out: one plain draw, which software rasterisers run far
    // faster than an instance per atom.
    const uint vid = uint(gl_VertexID);
    const uint k = vid % 6u;
    const uint cornerIndex = k < 3u ? k : (k == 3u ? 2u : (k == 4u ? 1u : 3u));
    const vec2 corner = vec2((cornerIndex & 1u) != 0u ? 1.0 : -1.0, (cornerIndex & 2u) != 0u ? 1.0 : -1.0);
    const uint atomCount = uint(camera.instancing.x);
    const uint instance = atomBase + vid / 6u;
    const uint atom = atomCount > 0u ? instance % atomCount : instance;
    const uint copy = atomCount > 0u ? instance / atomCount : 0u;
    const vec4 p = positionRadius[atom];
    vec3 world = p.xyz;
    if (copy > 0u) {
        const vec4 h = vec4(p.xyz, 1.0);
        world = vec3(dot(instanceRows[3u * copy], h), dot(instanceRows[3u * copy + 1u], h), dot(instanceRows[3u * copy + 2u], h));
    }
    const vec3 centre = (camera.view * vec4(world, 1.0)).xyz;
    float r = p.w;
    if (((visibilityWords[atom >> 5u] >> (atom & 31u)) & 1u) == 0u) r = 0.0;
    const bool orthographic = camera.depthParams.z > 0.5;
    const float d = max(length(centre), 1.001 * r + 1e-4);
    const float silhouette = orthographic ? r : r * d / sqrt(max(d * d - r * r, 1e-6));
    // The quad sits just in front of the sphere so every hit lies behind it (depth_greater holds).
    const float eps = abs(centre.z) * 1e-5 + 1e-5;
    const float zq = centre.z + r + eps;
    const float s = orthographic ? 1.0 : abs(zq) / max(abs(centre.z), 1e-6);
    const vec2 cq = centre.xy * s;
    const float h = silhouette * s;
    const vec2 limit = visibleLimit(orthographic, zq);
    const vec2 lo = max(cq - h, -limit);
    const vec2 hi = max(min(cq + h, limit), lo);
    const vec3 q = vec3(mix(lo, hi, (corner + 1.0) * 0.5), zq);
    gl_Position = camera.projection * vec4(q, 1.0);
    vCentre = centre;
    vRadius = r;
    vQuad = q;
    vAtom = atom;
}
#endif

#ifdef QUIB_FRAGMENT_STAGE
layout(depth_greater) out float gl_FragDepth;
layout(location = 0) out vec4 outColour;
layout(location = 1) out uint outID;
// Added to every atom ID, so the structures of one pass never share IDs.
layout(location = 2) uniform uint idBase;

void impostor_fragment() {
    if (vRadius <= 0.0) discard;
    const bool orthographic = camera.depthParams.z > 0.5;
    const vec3 origin = orthographic ? vec3(vQuad.xy, 0.0) : vec3(0.0);
    const vec3 dir = orthographic ? vec3(0.0, 0.0, -1.0) : normalize(vQuad);
    const vec3 oc = origin - vCentre;
    const float b = dot(oc, dir);
    // r² less the squared distance of the centre from the ray: b² − |oc|² + r²
    // cancels catastrophically far from the eye.
    const vec3 across = oc - b * dir;
    const float disc = vRadius * vRadius - dot(across, across);
    if (disc < 0.0) discard;
    const float t = -b - sqrt(disc);
    const vec3 hit = origin + t * dir;
    const vec3 normal = normalize(hit - vCentre);
    const vec4 clip = camera.projection * vec4(hit, 1.0);
    gl_FragDepth = clip.z / clip.w;

    const uint slot = byteOf(colourWords[vAtom >> 2u], vAtom);
    const vec3 base = texelFetch(palette, int(slot), 0).rgb;
    const vec3 material = materialTerms(vAtom);
    vec3 lit = base * (camera.lighting.w + camera.lighting.x * max(dot(normal, keyDirection), 0.0));
    if (material.y > 0.0) {
        const vec3 halfway = normalize(keyDirection - dir);
        lit += vec3(pow(max(dot(normal, halfway), 0.0), max(material.x, 2.0)) * material.y);
    }
    lit = posterised(lit, material.z);
    // Model honesty as screen-space patterns, never as a change of the data's colour.
    const uint code = (byteOf(honestyWords[vAtom >> 4u], vAtom >> 2u) >> (2u * (vAtom & 3u))) & 3u;
    const vec2 xy = gl_FragCoord.xy;
    if (code == 1u) {
        lit = mix(lit, vec3(0.86), 0.62);
    } else if (code == 2u) {
        if (fract((xy.x + xy.y) * 0.17) < 0.42) lit = mix(lit, vec3(0.97), 0.55);
    } else if (code == 3u) {
        const vec2 v = fract(xy * 0.22) - 0.5;
        if (dot(v, v) < 0.1) lit = mix(lit, vec3(0.97), 0.7);
    }
    outColour = vec4(lit, 1.0);
    outID = vAtom + 1u + idBase;
}
#endif
)";
    return source;
}

// Each bond has two entries in endpoints: the first w is the radius, and a second w above 0.5 asks
// for a rounded cap at b. With bondCount 12, instance 30 is bond 6 of copy 2. The quad's box spans
// both projected ends, each scaled by its own depth, and is widened by the radius. Entries of
// atomIndex get no + 1 here, unlike the sphere IDs, so they must already include it for both
// shaders to name the same atom.
const std::string& CylinderShaders::source() {
    // A cap hit counts only beyond b, a side hit only between the ends, and the nearer one wins.
    // The side solves A t² + B t + C = 0 on the parts of ray and origin perpendicular to the axis:
    // head-on from 10 away with r = 0.2, A = 1, B = -20 and C = 99.96 give t = (20 - 0.4) / 2 =
    // 9.8. Looking along the axis A nears 0, and the 1e-9 test avoids dividing by it. For a cap
    // hit, along is len, which centres the normal on b and picks b's colour.
    static const std::string source = ShaderPrelude::text() + R"(
layout(std430, binding = 0) readonly buffer Endpoints { vec4 endpoints[]; };
layout(std430, binding = 1) readonly buffer ColourIndex { uint colourWords[]; };
layout(std430, binding = 2) readonly buffer AtomIndex { uint atomIndex[]; };
layout(std430, binding = 4) readonly buffer InstanceRows { vec4 instanceRows[]; };
layout(location = 3) uniform uint bondCount;
layout(binding = 0) uniform sampler1D palette;

VARYING vec3 vA;
VARYING vec3 vB;
flat VARYING float vRadius;
flat VARYING float vCap;
VARYING vec3 vQuad;
flat VARYING uint vBond;

#ifdef QUIB_VERTEX_STAGE
void cylinder_vertex() {
    const vec2 corner = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
    // Instances run over bonds first, then copies, as the spheres do.
    const uint instance = uint(gl_InstanceID);
    const uint bond = bondCount > 0u ? instance % bondCount : instance;
    const uint copy = bondCount > 0u ? instance / bondCount : 0u;
    const vec4 A = endpoints[2u * bond];
    const vec4 B = endpoints[2u * bond + 1u];
    vec3 worldA = A.xyz, worldB = B.xyz;
    if (copy > 0u) {
        const vec4 r0 = instanceRows[3u * copy], r1 = instanceRows[3u * copy + 1u], r2 = instanceRows[3u * copy + 2u];
        worldA = vec3(dot(r0, vec4(A.xyz, 1.0)), dot(r1, vec4(A.xyz, 1.0)), dot(r2, vec4(A.xyz, 1.0)));
        worldB = vec3(dot(r0, vec4(B.xyz, 1.0)), dot(r1, vec4(B.xyz, 1.0)), dot(r2, vec4(B.xyz, 1.0)));
    }
    const vec3 a = (camera.view * vec4(worldA, 1.0)).xyz;
    const vec3 b = (camera.view * vec4(worldB, 1.0)).xyz;
    const float r = A.w;
    const bool orthographic = camera.depthParams.z > 0.5;
    const float eps = max(abs(a.z), abs(b.z)) * 1e-5 + 1e-5;
    const float zq = max(a.z, b.z) + r + eps;
    const float s = orthographic ? 1.0 : abs(zq) / max(max(abs(a.z), abs(b.z)), 1e-6);
    const vec2 pa = orthographic ? a.xy : a.xy * (abs(zq) / max(abs(a.z), 1e-6));
    const vec2 pb = orthographic ? b.xy : b.xy * (abs(zq) / max(abs(b.z), 1e-6));
    const vec2 limit = visibleLimit(orthographic, zq);
    vec2 lo = min(pa, pb) - r * s, hi = max(pa, pb) + r * s;
    if (B.w > 0.5) {
        // The cap's silhouette, as a sphere's, on the quad's plane.
        const float d = max(length(b), 1.001 * r + 1e-4);
        const float silhouette = orthographic ? r : r * d / sqrt(max(d * d - r * r, 1e-6));
        const float h = silhouette * (orthographic ? 1.0 : abs(zq) / max(abs(b.z), 1e-6));
        lo = min(lo, pb - h);
        hi = max(hi, pb + h);
    }
    lo = clamp(lo, -limit, limit);
    hi = max(clamp(hi, -limit, limit), lo);
    const vec3 q = vec3(mix(lo, hi, (corner + 1.0) * 0.5), zq);
    gl_Position = camera.projection * vec4(q, 1.0);
    vA = a;
    vB = b;
    vRadius = r;
    vCap = B.w;
    vQuad = q;
    vBond = bond;
}
#endif

#ifdef QUIB_FRAGMENT_STAGE
layout(depth_greater) out float gl_FragDepth;
layout(location = 0) out vec4 outColour;
layout(location = 1) out uint outID;
// Added to every atom ID, so the structures of one pass never share IDs.
layout(location = 2) uniform uint idBase;

void cylinder_fragment() {
    if (vRadius <= 0.0) discard;
    const bool orthographic = camera.depthParams.z > 0.5;
    const vec3 origin = orthographic ? vec3(vQuad.xy, 0.0) : vec3(0.0);
    const vec3 dir = orthographic ? vec3(0.0, 0.0, -1.0) : normalize(vQuad);
    vec3 axis = vB - vA;
    const float len = length(axis);
    if (len < 1e-5) discard;
    axis /= len;
    // An atom's sphere covers its end; a capped end b is no atom, so the
    // half-sphere past b closes it. The nearer of the side and the cap.
    float t = 0.0;
    bool onCap = false, onSide = false;
    if (vCap > 0.5) {
        const vec3 ob = origin - vB;
        const float bb = dot(ob, dir);
        const vec3 across = ob - bb * dir;
        const float capDisc = vRadius * vRadius - dot(across, across);
        if (capDisc >= 0.0) {
            const float tc = -bb - sqrt(capDisc);
            if (dot(origin + tc * dir - vB, axis) >= 0.0) {
                t = tc;
                onCap = true;
            }
        }
    }
    const vec3 m = origin - vA;
    const vec3 dPerp = dir - axis * dot(dir, axis);
    const vec3 mPerp = m - axis * dot(m, axis);
    const float A = dot(dPerp, dPerp);
    if (A >= 1e-9) { // else looking along the axis
        const float B = 2.0 * dot(dPerp, mPerp);
        const float C = dot(mPerp, mPerp) - vRadius * vRadius;
        const float disc = B * B - 4.0 * A * C;
        if (disc >= 0.0) {
            const float ts = (-B - sqrt(disc)) / (2.0 * A);
            const float sideAlong = dot(origin + ts * dir - vA, axis);
            if (sideAlong >= 0.0 && sideAlong <= len && (!onCap || ts < t)) {
                t = ts;
                onCap = false;
                onSide = true;
            }
        }
    }
    if (!onCap && !onSide) discard;
    const vec3 hit = origin + t * dir;
    const float along = onCap ? len : dot(hit - vA, axis);
    const vec3 normal = normalize(hit - (vA + axis * along));
    const vec4 clip = camera.projection * vec4(hit, 1.0);
    gl_FragDepth = clip.z / clip.w;

    const uint end = 2u * vBond + (along < len * 0.5 ? 0u : 1u);
    const uint slot = byteOf(colourWords[end >> 2u], end);
    const vec3 base = texelFetch(palette, int(slot), 0).rgb;
    // Each half in the material of the atom it picks.
    const vec3 material = materialTerms(end);
    vec3 lit = base * (camera.lighting.w + camera.lighting.x * max(dot(normal, keyDirection), 0.0));
    if (material.y > 0.0) {
        const vec3 halfway = normalize(keyDirection + vec3(0.0, 0.0, 1.0));
        lit += vec3(pow(max(dot(normal, halfway), 0.0), max(material.x, 2.0)) * material.y);
    }
    outColour = vec4(posterised(lit, material.z), 1.0);
    outID = (atomIndex[end] + idBase) | 0x80000000u;
}
#endif
)";
    return source;
}

} // namespace quib
