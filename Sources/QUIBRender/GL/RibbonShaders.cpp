/*
 * Assembles the GLSL for solid and transparent ribbon and mesh draws as one text, in which stage
 * and entry macros select the parts to compile. The vertex stage pulls position, normal, palette
 * index and pick value from storage buffers and applies instance rows where present. The solid
 * ribbon fragment then fetches its triangle's corners again to choose a colour, lights it and
 * writes a pick ID beside it. Transparent fragments use the interpolated colour and write weighted
 * sums instead.
 */
#include "QUIBRender/GL/RibbonShaders.hpp"

#include "QUIBRender/GL/ImpostorShaders.hpp"

namespace quib {

// Corners that share a palette slot pool their weights, so a colour held by two corners competes
// as one region. The strongest group gives `first`, and the strongest corner of a different slot
// gives `second`. When all three slots match, `second` stays equal to `first` and the share stays
// 1, so callers can mix the two without a special case.
const std::string& RibbonShaders::boundaryChoice() {
    // With slots (4, 4, 7) and weights (0.3, 0.3, 0.4), the pooled weights are (0.6, 0.6, 0.4), so
    // corner 0 wins although corner 2 has the largest single weight. The lead over corner 2 is
    // 0.2. If that lead changes by 0.5 per pixel, the point lies 0.4 pixels inside the boundary
    // and the share is 0.5 + 0.4 = 0.9.
    static const std::string text = R"(
struct BoundaryChoice {
    uint first;
    uint second;
    float share;
    vec2 inward;
};

// Which of a triangle's corner colours a point takes, and near a boundary
// how much of the second: the boundary runs where two colours' weights are
// equal and is one pixel soft.
BoundaryChoice boundaryChoice(uvec3 slot, vec3 w, vec3 dx, vec3 dy, bool soft) {
    vec3 masks[3];
    masks[0] = vec3(1.0, slot.y == slot.x ? 1.0 : 0.0, slot.z == slot.x ? 1.0 : 0.0);
    masks[1] = vec3(masks[0].y, 1.0, slot.z == slot.y ? 1.0 : 0.0);
    masks[2] = vec3(masks[0].z, masks[1].z, 1.0);
    const vec3 g = vec3(dot(masks[0], w), dot(masks[1], w), dot(masks[2], w));
    BoundaryChoice choice;
    choice.first = (g.x >= g.y && g.x >= g.z) ? 0u : (g.y >= g.z ? 1u : 2u);
    choice.second = choice.first;
    choice.share = 1.0;
    choice.inward = vec2(0.0);
    float best = -1e30;
    for (uint k = 0u; k < 3u; ++k) {
        if (masks[choice.first][k] < 0.5 && g[k] > best) {
            best = g[k];
            choice.second = k;
        }
    }
    if (!soft || choice.second == choice.first) return choice;
    const vec3 d = masks[choice.first] - masks[choice.second];
    choice.inward = vec2(dot(d, dx), dot(d, dy));
    const float reach = length(choice.inward);
    choice.share = clamp(0.5 + dot(d, w) / max(reach, 1e-12), 0.5, 1.0);
    return choice;
}
)";
    // The share is 0.5 on the boundary and reaches 1 half a pixel inside. Both sides therefore
    // meet at an equal blend, and swapping `first` and `second` there causes no jump. The floor of
    // 1e-12 avoids dividing by zero where the weights do not change across the pixel.
    return text;
}

// The fourth component of the normal packs the pick ID and the selection: 15 means selected, ID 7,
// which takes the material of index 6 and is written as 7 plus `idBase`; ID 0 stands for no atom.
// `vObject` keeps the position from before the instance rows, because `cornerColour` compares it
// with corners read straight from the vertex buffer. Passing the transformed position would give
// wrong corner weights in instanced draws.
const std::string& RibbonShaders::source() {
    // The order matters: `cornerColour` calls `boundaryChoice`, and GLSL needs a function declared
    // before its use. In `exposed`, a rig peaking at 1.75 is scaled by 0.8, so its brightest face
    // gets 1.4 and eases to about 0.99; a peak between 1 and 1.4 is eased but not scaled up.
    // `cornerColour` has two modes: with `camera.material.w` below 0.5 it takes the corner colour
    // nearest the interpolated one, otherwise it derives corner weights from `vObject` and blends
    // at the boundary. A triangle of almost no area takes its first corner's colour.
    static const std::string source = ShaderPrelude::text() + boundaryChoice() + R"(
layout(std430, binding = 0) readonly buffer Vertices { vec4 vertexData[]; };
layout(std430, binding = 4) readonly buffer InstanceRows { vec4 instanceRows[]; };
layout(std430, binding = 5) readonly buffer TriangleIndices { uint triangleIndices[]; };
layout(std430, binding = 6) readonly buffer FragmentVertices { vec4 fragmentVertexData[]; };
layout(binding = 0) uniform sampler1D palette;
layout(location = 0) uniform float opacity;

VARYING vec3 vNormalView;
VARYING vec4 vColour;
VARYING float vSelected;
flat VARYING float vPickID;
VARYING vec3 vObject;
// 1 at vertices read from within the buffer, 0 past its end; a fragment of a
// primitive with such a corner sees less than 1 and is dropped.
VARYING float vValid;

const vec3 fillDirection = vec3(-0.588348405, -0.196116135, 0.784464541); // normalize(-0.6, -0.2, 0.8)
const vec3 rimDirection = vec3(0.0, 0.330277563, -0.943650180);           // normalize(0, 0.35, -1)

// The rig's terms add up to 1.8 on a face toward the viewer, so a colour
// channel at full strength would clip to one flat value over most of a
// surface. For a rig that can light a face past 1, the light is scaled so
// that its best-lit face gets 1.4, and eased above 0.8 toward 1 (slope 1 at
// 0.8, never reaching 1), so every face keeps its shading. Its brightest sum
// is the ambient term plus the longest of the weighted light directions added
// with either sign, each term being |n·l|.
float exposed(float light) {
    const vec4 f = camera.lighting;
    float longest = 0.0;
    for (int k = 0; k < 4; ++k) {
        const float fill = (k & 1) == 0 ? f.y : -f.y, rim = (k & 2) == 0 ? f.z : -f.z;
        longest = max(longest, length(f.x * keyDirection + fill * fillDirection + rim * rimDirection));
    }
    const float peak = f.w + longest;
    if (!(peak > 1.0)) return light;
    const float x = light * min(1.4 / peak, 1.0);
    return x <= 0.8 ? x : 0.8 + 0.2 * (1.0 - exp(-(x - 0.8) / 0.2));
}

vec3 rigLit(vec3 colour, vec3 n) {
    const vec4 f = camera.lighting;
    return colour * exposed(f.w + f.x * abs(dot(n, keyDirection)) + f.y * abs(dot(n, fillDirection)) +
                            f.z * abs(dot(n, rimDirection)));
}

#ifdef QUIB_VERTEX_STAGE
struct Placed {
    vec3 position;
    vec3 normal;
    vec4 positionColour;
    vec4 normalPick;
    bool valid;
};

// Reads within the buffers' lengths: a vertex or instance past the end
// collapses rather than reading beyond the buffer.
Placed place() {
    Placed p;
    const uint v = uint(gl_VertexID);
    p.valid = 2u * v + 1u < uint(vertexData.length());
    p.positionColour = p.valid ? vertexData[2u * v] : vec4(0.0);
    p.normalPick = p.valid ? vertexData[2u * v + 1u] : vec4(0.0);
    p.position = p.positionColour.xyz;
    p.normal = p.normalPick.xyz;
    const uint row = 3u * uint(gl_InstanceID);
    if (row + 2u < uint(instanceRows.length())) {
        const vec4 r0 = instanceRows[row], r1 = instanceRows[row + 1u], r2 = instanceRows[row + 2u];
        const vec4 h = vec4(p.position, 1.0);
        p.position = vec3(dot(r0, h), dot(r1, h), dot(r2, h));
        p.normal = vec3(dot(r0.xyz, p.normal), dot(r1.xyz, p.normal), dot(r2.xyz, p.normal));
    }
    return p;
}

void ribbon_vertex() {
    const Placed p = place();
    gl_Position = p.valid ? camera.viewProjection * vec4(p.position, 1.0) : vec4(0.0, 0.0, 0.0, -1.0);
    vNormalView = normalize((camera.view * vec4(p.normal, 0.0)).xyz);
    vObject = p.positionColour.xyz;
    vColour = texelFetch(palette, int(uint(p.positionColour.w)), 0);
    vSelected = mod(p.normalPick.w, 2.0);
    vPickID = floor(p.normalPick.w / 2.0);
    vValid = p.valid ? 1.0 : 0.0;
}

void mesh_vertex() {
    const Placed p = place();
    gl_Position = p.valid ? camera.viewProjection * vec4(p.position, 1.0) : vec4(0.0, 0.0, 0.0, -1.0);
    vColour = texelFetch(palette, int(uint(p.positionColour.w)), 0);
    vValid = p.valid ? 1.0 : 0.0;
}
#endif

#ifdef QUIB_FRAGMENT_STAGE
#if defined(QUIB_ENTRY_ribbon_oit_fragment) || defined(QUIB_ENTRY_mesh_oit_fragment)
layout(location = 0) out vec4 outAccum;
layout(location = 1) out float outReveal;
#else
layout(location = 0) out vec4 outColour;
layout(location = 1) out uint outID;
// Added to cartoon pick IDs, so a peer's cartoon never names a main-structure atom.
layout(location = 2) uniform uint idBase;
#endif

// One of the triangle's own corner colours, or a one-pixel blend of two at a boundary.
vec3 cornerColour() {
    const uint first = 3u * uint(gl_PrimitiveID);
    if (first + 2u >= uint(triangleIndices.length())) return vColour.rgb;
    uvec3 slots;
    vec3 corners[3];
    vec3 candidates[3];
    for (uint k = 0u; k < 3u; ++k) {
        const uint v = triangleIndices[first + k];
        const vec4 pc = 2u * v < uint(fragmentVertexData.length()) ? fragmentVertexData[2u * v] : vec4(0.0);
        slots[k] = uint(pc.w);
        corners[k] = pc.xyz;
        candidates[k] = texelFetch(palette, int(slots[k]), 0).rgb;
    }
    if (camera.material.w < 0.5) {
        uint nearest = 0u;
        float best = 1e30;
        for (uint k = 0u; k < 3u; ++k) {
            const vec3 d = candidates[k] - vColour.rgb;
            const float distance = dot(d, d);
            if (distance < best) {
                best = distance;
                nearest = k;
            }
        }
        return candidates[nearest];
    }
    const vec3 e1 = corners[1] - corners[0], e2 = corners[2] - corners[0];
    const vec3 across = cross(e1, e2);
    const float area = dot(across, across);
    if (!(area > 1e-20)) return candidates[0];
    const vec3 r = vObject - corners[0];
    const float b1 = dot(cross(r, e2), across) / area, b2 = dot(cross(e1, r), across) / area;
    const vec3 rx = dFdx(vObject), ry = dFdy(vObject);
    const float ax = dot(cross(rx, e2), across) / area, bx = dot(cross(e1, rx), across) / area;
    const float ay = dot(cross(ry, e2), across) / area, by = dot(cross(e1, ry), across) / area;
    const BoundaryChoice choice = boundaryChoice(slots, vec3(1.0 - b1 - b2, b1, b2), vec3(-ax - bx, ax, bx),
                                                 vec3(-ay - by, ay, by), true);
    return mix(candidates[choice.second], candidates[choice.first], choice.share);
}

#ifdef QUIB_ENTRY_ribbon_fragment
void ribbon_fragment() {
    if (vValid < 0.999) discard;
    const vec3 n = vNormalView;
    // A triangle that picks an atom is in that atom's material; the rest (a
    // surface, a rung of no atom) in the draw's.
    const vec3 material = vPickID > 0.5 ? materialTerms(uint(vPickID) - 1u) : camera.material.xyz;
    vec3 lit = rigLit(cornerColour(), n);
    if (material.y > 0.0) {
        const vec3 halfway = normalize(keyDirection + vec3(0.0, 0.0, 1.0));
        lit += vec3(material.y * pow(abs(dot(n, halfway)), max(material.x, 2.0)));
    }
    lit = posterised(lit, material.z);
    if (vSelected > 0.5) {
        const float facing = abs(n.z);
        const float edge = (1.0 - facing) * (1.0 - facing);
        const float glow = pow(1.0 - facing, 1.5);
        const float luma = dot(lit, vec3(0.2126, 0.7152, 0.0722));
        const vec3 toward = luma > 0.5 ? vec3(0.0) : vec3(1.0);
        lit = mix(lit, toward, 0.10);
        lit = mix(lit, toward, 0.25 * edge);
        lit += vec3(0.25, 0.85, 1.0) * glow * 1.35;
    }
    outColour = vec4(lit, 1.0);
    outID = vPickID > 0.5 ? uint(vPickID) + idBase : 0u;
}
#endif

#ifdef QUIB_ENTRY_mesh_fragment
void mesh_fragment() {
    if (vValid < 0.999) discard;
    outColour = vec4(vColour.rgb, 1.0);
    outID = 0u;
}
#endif

float layerWeight(float a) {
    const float z = max(abs(1.0 / gl_FragCoord.w), 1e-5);
    const float dz = clamp(1.0 - z / 500.0, 0.0, 1.0);
    return max(a, 1e-4) * max(0.01, 3000.0 * dz * dz * dz);
}

#ifdef QUIB_ENTRY_ribbon_oit_fragment
void ribbon_oit_fragment() {
    if (vValid < 0.999) discard;
    const float a = clamp(opacity, 0.0, 1.0);
    const vec3 lit = rigLit(vColour.rgb, vNormalView);
    const float w = layerWeight(a);
    outAccum = vec4(lit * a * w, a * w);
    outReveal = 1.0 - a;
}
#endif

#ifdef QUIB_ENTRY_mesh_oit_fragment
void mesh_oit_fragment() {
    if (vValid < 0.999) discard;
    const float a = clamp(opacity, 0.0, 1.0);
    const float w = layerWeight(a);
    outAccum = vec4(vColour.rgb * a * w, a * w);
    outReveal = 1.0 - a;
}
#endif
#endif
)";
    // The transparent outputs multiply colour and alpha by the same weight, so dividing the summed
    // colour by the summed alpha gives a weighted mean. The weight falls with the cube of the
    // distance: at depth 250 and opacity 0.5 it is 0.5 × 3000 × 0.125 = 187.5. From depth 500 on,
    // the 0.01 floor keeps far layers from vanishing from the sum.
    return source;
}

} // namespace quib
