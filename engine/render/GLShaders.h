// GLShaders: the GLSL sources of the forward renderer (the subset GLSL 3.30 and GLSL ES 3.00 share), kept
// apart from the GL calls. Sections: shared lighting · lit meshes · instanced particles and grass · terrain ·
// depth only (shadow map) · trails · the post pass.
//
//   - Every program is assembled as: GLApi's header (version and precision lines), defines,
//     kTexels, kLighting (for lit ones), body.
//   - Vertex layout of meshes: 0 position, 1 normal, 2 colour (alpha = material tint weight);
//     3-9 the instance's (see kMeshVertex).
//   - The world is left-handed; the view matrix mirrors it, so the projected front faces are
//     the clockwise ones (the renderer sets glFrontFace to match).
#pragma once

namespace Engine::GLShaders {

// Per-vertex and per-particle data lives in 2D RGBA float textures of 1024 texels a row, row
// after row (WebGL2 and GLES have no buffer textures); texel i sits at (i mod 1024, i div 1024).
// Shifts and masks, not a division: a software rasteriser runs vertex shaders eight lanes at a
// time, and has no vector integer division, so each one costs eight scalar ones.
inline constexpr const char* kTexels = R"(
vec4 Texel(sampler2D data, int i) {
    return texelFetch(data, ivec2(i & 1023, i >> 10), 0);
}
)";

inline constexpr const char* kLighting = R"(
uniform vec3 uSunDir;        // the way the sunlight travels, normalised
uniform vec3 uSunColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform sampler2DShadow uShadowMap;
uniform int uShadows;
uniform float uShadowTexel;
uniform int uShadowTaps;     // 1 (the filtered lookup alone) or 4 (softer edges)

float ShadowAt(vec4 lightPos, float bias) {
    if (uShadows == 0) return 1.0;
    vec3 p = lightPos.xyz / lightPos.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    if (uShadowTaps < 4) return texture(uShadowMap, vec3(p.xy, p.z - bias));
    float lit = 0.0;
    for (int i = 0; i < 4; i++) {
        vec2 o = vec2(float(i % 2) - 0.5, float(i / 2) - 0.5) * 1.5 * uShadowTexel;
        lit += texture(uShadowMap, vec3(p.xy + o, p.z - bias));
    }
    return lit * 0.25;
}

vec3 Shade(vec3 albedo, vec3 n, float shadow) {
    float direct = max(dot(n, -uSunDir), 0.0) * shadow;
    vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    return albedo * (ambient + uSunColor * direct);
}
)";

// Meshes are drawn instanced: every renderer of a batch is one instance, its model matrix (three
// rows), normal matrix (three columns, the first carrying the fade in w) and tint read from an
// instance buffer.
inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iNormal0;
layout(location = 7) in vec4 iNormal1;
layout(location = 8) in vec4 iNormal2;
layout(location = 9) in vec4 iColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vNormal;
out vec4 vAlbedo;
out vec4 vLightPos;
#ifdef FADE
flat out float vFade;
#endif
void main() {
    vec4 local = vec4(aPos, 1.0);
    vec4 world = vec4(dot(iModel0, local), dot(iModel1, local), dot(iModel2, local), 1.0);
    gl_Position = uViewProj * world;
    vNormal = mat3(iNormal0.xyz, iNormal1.xyz, iNormal2.xyz) * aNormal;
    vAlbedo = vec4(mix(aColor.rgb, aColor.rgb * iColor.rgb, aColor.a), iColor.a);
    vLightPos = uLightViewProj * world;
#ifdef FADE
    vFade = iNormal0.w;
#endif
}
)";

// With FADE defined, a renderer being faded out is drawn as a screen door: each pixel of a 4x4
// ordered pattern shows while the fade is above its threshold, so what stands behind shows
// through the gaps without blending or sorting. Kept to a program of its own: a shader that may
// discard keeps many rasterisers from testing depth before shading, which every other mesh
// would pay for.
inline constexpr const char* kMeshFragment = R"(
in vec3 vNormal;
in vec4 vAlbedo;
in vec4 vLightPos;
#ifdef FADE
flat in float vFade;
const float kBayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0,
                                   3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
#endif
out vec4 fragColor;
void main() {
#ifdef FADE
    ivec2 cell = ivec2(gl_FragCoord.xy) & 3;
    if (vFade * 16.0 <= kBayer[cell.y * 4 + cell.x] + 0.5) discard;
#endif
    vec3 n = normalize(vNormal);
    float bias = 0.0015 + 0.003 * (1.0 - abs(dot(n, uSunDir)));
    fragColor = vec4(Shade(vAlbedo.rgb, n, ShadowAt(vLightPos, bias)), vAlbedo.a);
}
)";

// Mesh instances into the shadow map; a faded renderer casts its whole shadow.
inline constexpr const char* kMeshDepthVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
uniform mat4 uLightViewProj;
void main() {
    vec4 local = vec4(aPos, 1.0);
    gl_Position = uLightViewProj * vec4(dot(iModel0, local), dot(iModel1, local), dot(iModel2, local), 1.0);
}
)";

// Particles' (meshes have their own above).
inline constexpr const char* kLitFragment = R"(
in vec3 vNormal;
in vec4 vAlbedo;
in vec4 vLightPos;
uniform int uFlipBackFaces;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    if (uFlipBackFaces != 0 && !gl_FrontFacing) n = -n;
    float bias = 0.0015 + 0.003 * (1.0 - abs(dot(n, uSunDir)));
    fragColor = vec4(Shade(vAlbedo.rgb, n, ShadowAt(vLightPos, bias)), vAlbedo.a);
}
)";

// Particles drawn instanced: the mesh's indices are repeated, each copy's shifted by the mesh's
// vertex count, and each vertex reads its mesh vertex and its particle from data textures, so
// a whole system is a single draw that a software rasteriser takes as one large batch rather
// than thousands of tiny ones. With GRASS
// defined, blades stand up with a random turn, bend away
// from the grass affectors and sway in the wind, more towards the tip; otherwise each particle
// gets a random tumble that turns with its age.
inline constexpr const char* kParticleVertex = R"(
uniform sampler2D uMeshVertices;       // three texels a vertex: position, normal, colour
uniform int uVertexCount;              // the mesh's vertices; a copy's indices start at copy times it
uniform sampler2D uInstances;         // three texels a particle: position + slot, size + age, colour
uniform int uFirstInstance;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec4 uColor;
#ifdef GRASS
uniform vec4 uAffectors[10];
uniform vec4 uGrass;       // bend radius, bend strength, wind strength, wind speed
uniform vec2 uWindDir;
uniform float uTime;
uniform float uBladeHeight;
uniform vec3 uEye;
uniform vec3 uForward;
uniform vec2 uThin;        // view depth where distant blades thin out, the least share kept
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
out vec3 vAmbient;
out vec3 vDirect;
#else
out vec3 vNormal;
#endif
out vec4 vAlbedo;
out vec4 vLightPos;

float Hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

mat3 RotY(float a) { float c = cos(a), s = sin(a); return mat3(c, 0.0, -s, 0.0, 1.0, 0.0, s, 0.0, c); }
mat3 RotX(float a) { float c = cos(a), s = sin(a); return mat3(1.0, 0.0, 0.0, 0.0, c, s, 0.0, -s, c); }

void main() {
    // gl_VertexID / uVertexCount without an integer division (see Texel); exact while the
    // vertex numbers stay below a few million.
    int copy = int((float(gl_VertexID) + 0.5) / float(uVertexCount));
    int vertex = (gl_VertexID - copy * uVertexCount) * 3;
    vec3 aPos = Texel(uMeshVertices, vertex).xyz;
    vec3 aNormal = Texel(uMeshVertices, vertex + 1).xyz;
    vec4 aColor = Texel(uMeshVertices, vertex + 2);
    int instance = (uFirstInstance + copy) * 3;
    vec4 iPosSlot = Texel(uInstances, instance);
    vec4 iSizeAge = Texel(uInstances, instance + 1);
    vec4 iColor = Texel(uInstances, instance + 2);
    vec3 root = (uModel * vec4(iPosSlot.xyz, 1.0)).xyz;
    vec3 local = aPos * iSizeAge.xyz;
    vec3 normal;
#ifdef GRASS
    // Past the thinning depth fewer blades are drawn (the renderer leaves the rest out), each
    // wider by as much.
    float depth = dot(root - uEye, uForward);
    if (depth > uThin.x) local.xz /= max(uThin.x / depth, uThin.y);
    mat3 turn = RotY(Hash(root.xz) * 6.2831853);
    float t = clamp(aPos.y / uBladeHeight, 0.0, 1.0);
    vec2 bend = vec2(0.0);
    for (int i = 0; i < 10; i++) {
        vec4 a = uAffectors[i];
        if (a.w <= 0.0) continue;
        vec2 d = root.xz - a.xz;
        float dist = length(d);
        float k = 1.0 - clamp(dist / uGrass.x, 0.0, 1.0);
        bend += (dist > 1e-4 ? d / dist : vec2(1.0, 0.0)) * k * uGrass.y;
    }
    float phase = uTime * uGrass.w + dot(root.xz, vec2(0.35, 0.27));
    bend += uWindDir * (0.45 + 0.4 * sin(phase) + 0.15 * sin(phase * 2.3 + 1.7)) * uGrass.z;
    float amount = length(bend);
    if (amount > 0.95) bend *= 0.95 / amount;
    float w = t * t;
    vec3 p = turn * local;
    p.y *= sqrt(max(1.0 - dot(bend, bend) * w, 0.05));
    p.xz += bend * (uBladeHeight * iSizeAge.y) * w;
    // Mostly up: a thin blade lit by its face normal flickers as it turns.
    normal = normalize(vec3(0.0, 0.75, 0.0) + 0.25 * (turn * aNormal));
#else
    float h1 = Hash(vec2(iPosSlot.w, 0.37)), h2 = Hash(vec2(iPosSlot.w, 1.91));
    mat3 turn = RotY(h1 * 6.2831853 + iSizeAge.w * (h2 - 0.5) * 12.0) * RotX(h2 * 3.14159 + iSizeAge.w * 4.0);
    vec3 p = turn * local;
    normal = turn * aNormal;
#endif
    vec4 world = vec4(root + p, 1.0);
    gl_Position = uViewProj * world;
#ifdef GRASS
    // Lit per vertex: a blade is a few pixels wide, and a field is most of the screen's fill.
    vAmbient = mix(uGroundAmbient, uSkyAmbient, normal.y * 0.5 + 0.5);
    vDirect = uSunColor * max(dot(normal, -uSunDir), 0.0);
#else
    vNormal = normal;
#endif
    vec3 tint = uColor.rgb * iColor.rgb;
    vAlbedo = vec4(mix(aColor.rgb, aColor.rgb * tint, aColor.a), uColor.a * iColor.a);
    vLightPos = uLightViewProj * world;
}
)";

// Grass: the light was worked out per vertex; only the shadow is looked up here, in one tap.
inline constexpr const char* kGrassFragment = R"(
in vec3 vAmbient;
in vec3 vDirect;
in vec4 vAlbedo;
in vec4 vLightPos;
out vec4 fragColor;
void main() {
    float shadow = 1.0;
    if (uShadows != 0) {
        vec3 p = vLightPos.xyz / vLightPos.w * 0.5 + 0.5;
        if (p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0 && p.z <= 1.0)
            shadow = texture(uShadowMap, vec3(p.xy, p.z - 0.003));
    }
    fragColor = vec4(vAlbedo.rgb * (vAmbient + vDirect * shadow), vAlbedo.a);
}
)";

inline constexpr const char* kTerrainVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec2 uTerrainSize;
out vec3 vNormal;
out vec2 vUV;
out vec4 vLightPos;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    gl_Position = uViewProj * world;
    vNormal = aNormal;
    vUV = aPos.xz / uTerrainSize;
    vLightPos = uLightViewProj * world;
}
)";

inline constexpr const char* kTerrainFragment = R"(
in vec3 vNormal;
in vec2 vUV;
in vec4 vLightPos;
uniform sampler2D uAlpha0;   // weights of layers 0-3
uniform sampler2D uAlpha1;   // weights of layers 4-7
uniform vec3 uLayerColors[8];
uniform int uLayerCount;
out vec4 fragColor;
void main() {
    vec4 a = texture(uAlpha0, vUV), b = texture(uAlpha1, vUV);
    float w[8] = float[8](a.r, a.g, a.b, a.a, b.r, b.g, b.b, b.a);
    vec3 c = vec3(0.0);
    float total = 0.0;
    for (int i = 0; i < 8; i++) {
        if (i >= uLayerCount) break;
        c += uLayerColors[i] * w[i];
        total += w[i];
    }
    // An unpainted texel shows the first layer rather than black.
    c = total > 1e-3 ? c / total : uLayerColors[0];
    vec3 n = normalize(vNormal);
    fragColor = vec4(Shade(c, n, ShadowAt(vLightPos, 0.002)), 1.0);
}
)";

inline constexpr const char* kDepthFragment = R"(
void main() {}
)";

inline constexpr const char* kTrailVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    gl_Position = uViewProj * vec4(aPos, 1.0);
    vColor = aColor;
}
)";

inline constexpr const char* kTrailFragment = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// The finished scene over the whole target in one triangle, with its edges smoothed: where the
// contrast around a pixel is high, it is blended along the edge's direction (found from the four
// diagonal neighbours' brightness), never across it. The source may be smaller than the target
// (dynamic resolution): the same pass scales it up.
inline constexpr const char* kPostVertex = R"(
uniform vec2 uSourceScale;   // the part of the source texture the scene filled
out vec2 vUV;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = p * uSourceScale;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kPostFragment = R"(
uniform sampler2D uScene;
uniform vec2 uTexel;         // one source texel, in texture coordinates
uniform vec2 uLimit;         // the last texel centre the scene drew
uniform int uSmooth;
in vec2 vUV;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 At(vec2 uv) { return texture(uScene, min(uv, uLimit)).rgb; }
void main() {
    vec3 m = At(vUV);
    if (uSmooth == 0) { fragColor = vec4(m, 1.0); return; }
    float nw = Luma(At(vUV + vec2(-0.5, -0.5) * uTexel));
    float ne = Luma(At(vUV + vec2(0.5, -0.5) * uTexel));
    float sw = Luma(At(vUV + vec2(-0.5, 0.5) * uTexel));
    float se = Luma(At(vUV + vec2(0.5, 0.5) * uTexel));
    float lm = Luma(m);
    float lo = min(lm, min(min(nw, ne), min(sw, se)));
    float hi = max(lm, max(max(nw, ne), max(sw, se)));
    // Flat areas (most of the screen) stop here, after five lookups.
    if (hi - lo < max(0.05, hi * 0.15)) { fragColor = vec4(m, 1.0); return; }
    vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float reduce = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-4.0), vec2(4.0)) * uTexel;
    vec3 a = 0.5 * (At(vUV - dir * (1.0 / 6.0)) + At(vUV + dir * (1.0 / 6.0)));
    vec3 b = a * 0.5 + 0.25 * (At(vUV - dir * 0.5) + At(vUV + dir * 0.5));
    float lb = Luma(b);
    fragColor = vec4((lb < lo || lb > hi) ? a : b, 1.0);
}
)";

}  // namespace Engine::GLShaders
