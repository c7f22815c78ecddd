// Internal to the OpenGL renderer: the GL state behind Renderer and the helpers its pass files
// share (GLRenderer.cpp keeps the frame's order; GLSetup, GLShadowPass, GLMeshPass,
// GLParticlePass, GLTerrainPass, GLInterfacePass and GLCapture hold the rest). Nothing outside
// engine/render includes it.
#pragma once

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include "engine/render/GLApi.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/GLInterface.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/MeshBatching.h"
#include "engine/render/MeshLibrary.h"
#include "engine/terrain/TerrainData.h"
#include "engine/ui/UIDrawList.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace Engine {

class Camera;

namespace GLPasses {

// Creates the vertex array and its two buffers on first use, then fills them; the array
// stays bound for the caller's attribute layout.
inline void UploadIndexed(GLuint& vao, GLuint& vbo, GLuint& ibo, const std::vector<float>& vertices,
                          const std::vector<uint32_t>& indices) {
    if (!vao) {
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
    }
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
}

// ---- shared by the passes ---------------------------------------------------------------

inline constexpr int VertexFloats = 10;        // position, normal, colour
inline constexpr int InstanceFloats = 12;      // position + slot, size + age, colour: three RGBA texels
inline constexpr int MeshInstanceFloats = 28;  // model rows, normal columns (+ fade), tint: kMeshVertex
inline constexpr int InstanceRing = 3;         // frames in flight before an instance buffer is written again
inline constexpr int InstanceTexels = InstanceFloats / 4;
inline constexpr int TexelRow = 1024;  // texels in a row of a data texture
inline constexpr int TrailFloats = 7;  // position, colour
inline constexpr int AffectorSlots = 10;
inline constexpr int MaxTerrainLayers = 8;

using Clock = std::chrono::steady_clock;

// Mesa keeps a few allocations from its EGL, context and first-frame set-up for the life of
// the process (a ten-line program that opens one context shows them too); they are the
// driver's, so a sanitizer build's leak checker does not count what is allocated while one of
// these lives.
struct DriverAllocations {
#if defined(__SANITIZE_ADDRESS__)
    DriverAllocations() {
        __lsan_disable();
    }
    ~DriverAllocations() {
        __lsan_enable();
    }
#else
    DriverAllocations() {}
#endif
    DriverAllocations(const DriverAllocations&) = delete;
    DriverAllocations& operator=(const DriverAllocations&) = delete;
};

// The shared libraries loaded into the process, by path.
// Writes `texels` RGBA float texels into a data texture TexelRow wide, row after row, growing
// it when `rows` (what it has, 0 for a new texture) cannot hold them. A quarter to spare: effects
// come and go around the fields' steady count, and a doubling would keep up to twice the fields'
// data in every texture of the ring.
inline void UploadTexels(GLuint texture, const float* data, size_t texels, int& rows) {
    const int needed = static_cast<int>((texels + TexelRow - 1) / TexelRow);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (needed > rows || rows == 0) {
        rows = std::max(needed + needed / 4, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, TexelRow, rows, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    const auto full = static_cast<GLsizei>(texels / TexelRow);
    const auto rest = static_cast<GLsizei>(texels % TexelRow);
    if (full > 0) glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, TexelRow, full, GL_RGBA, GL_FLOAT, data);
    if (rest > 0)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, full, rest, 1, GL_RGBA, GL_FLOAT,
                        data + static_cast<size_t>(full) * TexelRow * 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

inline std::set<std::string> LoadedLibraries() {
    std::set<std::string> names;
#if !defined(__EMSCRIPTEN__)  // a wasm module loads no shared libraries
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            return 0;
        },
        &names);
#endif
    return names;
}

// The libraries a GL context brought in (the EGL or GLX loader, the driver, its code generator)
// stay loaded for the life of the process. Unloading a driver that keeps thread-local state
// leaves stale entries in every thread's table of such blocks, which tools that walk them at
// exit (the leak checker) trip over, and loading it again for the next window costs a second
// driver start-up for nothing.
inline void KeepLibrariesLoadedSince(const std::set<std::string>& before) {
    static std::set<std::string> kept;
    for (const std::string& name : LoadedLibraries())
        if (!before.count(name) && kept.insert(name).second)
            dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

inline Mat4 Translation(Vec3 t) {
    Mat4 m;
    m.At(0, 3) = t.x;
    m.At(1, 3) = t.y;
    m.At(2, 3) = t.z;
    return m;
}

// The inverse transpose of the upper 3x3, column-major, for normals under non-uniform scale.
inline std::array<float, 9> NormalMatrix(const Mat4& m) {
    float a = m.At(0, 0), b = m.At(0, 1), c = m.At(0, 2);
    float d = m.At(1, 0), e = m.At(1, 1), f = m.At(1, 2);
    float g = m.At(2, 0), h = m.At(2, 1), i = m.At(2, 2);
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    if (std::fabs(det) < 1e-12f) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float inv = 1.0f / det;
    // The cofactor matrix over the determinant is the inverse transpose. A, B, C are the
    // cofactors of the first row; stored column by column, they lead the three columns.
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    return {A * inv, D * inv, G * inv, B * inv, E * inv, H * inv, C * inv, F * inv, I * inv};
}

inline bool IsTransparent(Color c) {
    return c.a < 0.999f;
}

struct Program {
    GLuint id = 0;
    std::unordered_map<const char*, GLint> locations;
    GLint Loc(const char* name) {
        auto it = locations.find(name);
        if (it != locations.end()) return it->second;
        GLint l = glGetUniformLocation(id, name);
        locations.emplace(name, l);
        return l;
    }
    void Mat4(const char* name, const Engine::Mat4& m) { glUniformMatrix4fv(Loc(name), 1, GL_FALSE, m.m); }
    void Vec4(const char* name, Color c) { glUniform4f(Loc(name), c.r, c.g, c.b, c.a); }
    void Vec3(const char* name, Engine::Vec3 v) { glUniform3f(Loc(name), v.x, v.y, v.z); }
    void Int(const char* name, int v) { glUniform1i(Loc(name), v); }
    void Float(const char* name, float v) { glUniform1f(Loc(name), v); }
};

struct GpuMesh {
    const MeshData* data = nullptr;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLuint instancedVao = 0;  // the same vertices, with the instance attributes of kMeshVertex
    GLsizei count = 0;
    float height = 1;  // top of the mesh, the blade height for grass
    // Particle batches: the mesh's vertices once, in a buffer texture the shader reads by
    // vertex number, and its indices repeated `copies` times, made on first use and grown.
    GLuint batchVao = 0, batchIbo = 0, vertexTexture = 0;
    int copies = 0;
};

// A framebuffer: colour (a renderbuffer, or a texture a later pass samples) and depth (with
// stencil where the interface draws).
struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    bool colorIsTexture = false;
};

struct MeshDraw {
    const GpuMesh* mesh;
    Mat4 model;
    Color color;
    float depth;  // view distance, for sorting
    bool castShadows;
    float fade;             // the renderer's: below 1 drawn dissolved
    MeshBatching::Box box;  // in the world
};

// The instance buffer of one mesh list, refilled each frame, and the batches drawn from it.
struct MeshInstances {
    GLuint buffer = 0;
    std::vector<float> data;
    std::vector<MeshBatching::Item> items;
    std::vector<uint32_t> order;
    std::vector<MeshBatching::Batch> batches;
};

struct ParticleDraw {
    GpuMesh* mesh;
    Mat4 model;
    Color color;
    size_t firstInstance;
    int instances;
    bool grass;
};

struct View {
    Mat4 view, projection, viewProjection;
    Vec3 eye, forward;
    Mat4 lightViewProjection;
};

struct TrailDraw {
    GLint first;
    GLsizei count;
};

bool BuildProgram(Program& p, const char* name, const char* defines, const char* vertex, const char* fragment,
                  bool lit, std::string& error);
void DeleteTarget(Target& t);
bool MakeTarget(Target& t, int width, int height, GLenum depthFormat, bool colorTexture = false);
GpuMesh Upload(const MeshData& data);
void EnsureCopies(GpuMesh& m, int copies);
View CameraView(const Camera& camera, float aspect);
Mat4 SunView(const Camera& camera, const View& v, Vec3 sun, float aspect, int mapSize);
void UploadLighting(Program& p, Vec3 sun, Color sunColor, Color sky, Color ground, bool shadows, int mapSize,
                    int taps);

}  // namespace GLPasses

using namespace GLPasses;

// ---- GL state ---------------------------------------------------------------------------

struct Renderer::GL {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool ownsWindow = false;
    bool ownsVideo = false;
    int outputWidth = 0, outputHeight = 0;

    Program meshProgram, particleProgram, grassProgram, terrainProgram, trailProgram, postProgram;
    Program meshFadeProgram, meshDepthProgram;
    GLuint postVao = 0;  // the post pass's triangle comes from the vertex number alone
    std::unordered_map<const MeshData*, GpuMesh> uploads;
    std::unordered_map<std::string, GpuMesh*> meshByName;

    std::array<GLuint, InstanceRing> instanceTextures{};
    std::array<int, InstanceRing> instanceRows{};  // rows of TexelRow texels allocated
    int instanceSlot = 0;
    int maxTextureRows = 2048;
    size_t maxInstances = 0;  // what a data texture can address
    bool warnedInstances = false;
    std::vector<float> instanceData;

    GLuint trailVao = 0, trailBuffer = 0;
    size_t trailCapacity = 0;
    std::vector<float> trailData;

    GLuint shadowFbo = 0, shadowTexture = 0;
    int shadowSize = 2048;

    // The frame ends in the window's framebuffer; `composite` stands in for it in a capture and
    // for a hidden offscreen window, whose framebuffer nobody sees. `scene` is made only when the
    // scene cannot draw straight into where the frame ends: scaled, or smoothed by the post pass.
    Target scene, composite;
    GLuint sceneFbo = 0;                  // where this frame's 3D pass draws
    int sceneWidth = 0, sceneHeight = 0;  // the part of it the pass draws, from the bottom left
    int framesWithoutScene = 0;           // the scene target goes once it has been idle a while

    std::array<GLuint, 3> queries{};
    // Fragment counting (desktop GL only): one query a pass, read back at the frame's end.
    bool countFragments = false;
    std::array<GLuint, RenderStats::PassCount> fragmentQueries{};
    std::array<bool, RenderStats::PassCount> fragmentQueryRan{};
    int countingPass = -1;
    void BeginCount(RenderStats::Pass pass);
    void EndCount();
    void ReadCounts(RenderStats& stats);
    std::array<bool, 3> queryPending{};
    uint64_t frameIndex = 0;
    // A software rasteriser only starts on what it was handed at a flush, and its setup runs on
    // this thread: flushing between heavy passes lets its worker threads fill the pixels of one
    // pass while this thread sets up the next (a 20k-blade frame drops from ~17 to ~11 ms).
    bool flushBetweenPasses = false;
    int instanceSlots = InstanceRing;  // how much of the ring is used
    static constexpr int HeavyParticleDraw = 1000;
    void FlushPass() const {
        if (flushBetweenPasses) glFlush();
    }

    GLuint terrainVao = 0, terrainVbo = 0, terrainIbo = 0;
    GLsizei terrainCount = 0;
    std::array<GLuint, 2> alphaTextures{};
    // The data the textures hold, weakly: a data object that died and a new one made at its
    // address (the next scene's inline data, a reloaded asset) must not pass for it.
    std::weak_ptr<const TerrainData> terrainData;
    int terrainW = 0, terrainH = 0, terrainLayers = 0, terrainRes = 0;
    Vec3 terrainSize;

    bool frameDrawn = false;
    // While CaptureFrame draws: the size multiplier (0 otherwise) and whether the interface shows.
    int captureFactor = 0;
    bool captureInterface = true;
    bool warnedNoCamera = false;
    bool warnedLayers = false;
    // Looked up once per name; the colour is read each frame, so tinting the shared material shows.
    std::unordered_map<std::string, std::shared_ptr<Material>> particleMaterials;
    std::set<std::string> badParticleMaterials;

    std::unique_ptr<GLInterface> ui;
    bool uiFailed = false;
    UIDrawList uiList;

    // Shown in the view; every renderer casting a shadow, seen or not.
    std::vector<MeshDraw> opaque, transparent, casters;
    std::vector<MeshDraw> shadowCasters;  // this frame's casters inside the light's box
    int meshesCulled = 0;
    std::array<MeshInstances, 3> meshInstances;  // opaque, transparent, casters
    std::vector<ParticleDraw> particles;
    std::vector<TrailDraw> trails;
    // This frame's particle draws in view, near first: (view depth, index into `particles`).
    std::vector<std::pair<float, size_t>> particleOrder;
    std::vector<float> bladeDepths, bladeScratch;
    std::vector<int> bladesKept;  // per particle draw: the grass blades drawn of it, -1: all

    GpuMesh* MeshFor(const std::string& name);
    void DrawScene(Renderer& r);
    void Collect(const View& view);
    void DrawShadowMap(Renderer& r, const View& view);
    void DrawMeshes(Renderer& r, const View& view, const std::vector<MeshDraw>& list);
    // The casters inside the light's box into the shadow map, whose target and state are set.
    void DrawMeshCasters(Renderer& r, const View& view);
    bool BuildMeshPrograms(std::string& error);
    void ReleaseMeshes();
    void DrawParticles(Renderer& r, const View& view, bool transparentPass);
    void SortBladesNearFirst(const View& view);
    void DrawTrails(Renderer& r, const View& view);
    void DrawTerrain(Renderer& r, const View& view);
    void UploadTerrain(const std::shared_ptr<TerrainData>& data, int res);
};

}  // namespace Engine
