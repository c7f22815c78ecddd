// GLRenderer: the OpenGL 3.3 core forward renderer.
// Sections: helpers · GL state · start-up and shutdown · resources (programs, meshes,
// targets) · the frame · passes (shadow, terrain, meshes, particles, trails) · capture ·
// tiering.
#include "engine/render/GLRenderer.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/particles/ParticleRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/platform/Files.h"
#include "engine/render/Camera.h"
#include "engine/render/GLInterface.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLShaders.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/MeshLibrary.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/TrailRenderer.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"
#include "engine/terrain/Terrain.h"
#include "engine/time/Time.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIDrawList.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace Engine {

namespace {

// Creates the vertex array and its two buffers on first use, then fills them; the array
// stays bound for the caller's attribute layout.
void UploadIndexed(GLuint& vao, GLuint& vbo, GLuint& ibo, const std::vector<float>& vertices,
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

}  // namespace

namespace {

// ---- helpers ----------------------------------------------------------------------------

constexpr int VertexFloats = 10;    // position, normal, colour
constexpr int InstanceFloats = 12;  // position + slot, size + age, colour: three RGBA texels
constexpr int InstanceRing = 3;     // frames in flight before an instance buffer is written again
constexpr int TrailFloats = 7;      // position, colour
constexpr int AffectorSlots = 10;
constexpr int MaxTerrainLayers = 8;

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
std::set<std::string> LoadedLibraries() {
    std::set<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// The libraries a GL context brought in (the EGL or GLX loader, the driver, its code generator)
// stay loaded for the life of the process. Unloading a driver that keeps thread-local state
// leaves stale entries in every thread's table of such blocks, which tools that walk them at
// exit (the leak checker) trip over, and loading it again for the next window costs a second
// driver start-up for nothing.
void KeepLibrariesLoadedSince(const std::set<std::string>& before) {
    static std::set<std::string> kept;
    for (const std::string& name : LoadedLibraries())
        if (!before.count(name) && kept.insert(name).second)
            dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

Mat4 Translation(Vec3 t) {
    Mat4 m;
    m.At(0, 3) = t.x;
    m.At(1, 3) = t.y;
    m.At(2, 3) = t.z;
    return m;
}

// The inverse transpose of the upper 3x3, column-major, for normals under non-uniform scale.
std::array<float, 9> NormalMatrix(const Mat4& m) {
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

bool IsTransparent(Color c) {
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
    GLsizei count = 0;
    float height = 1;  // top of the mesh, the blade height for grass
    // The mesh repeated `copies` times for particle batches, made on first use and grown.
    GLuint batchVao = 0, batchVbo = 0, batchIbo = 0;
    int copies = 0;
};

// A framebuffer of renderbuffers: colour and depth (with stencil where the interface draws).
struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
};

struct MeshDraw {
    const GpuMesh* mesh;
    Mat4 model;
    Color color;
    float depth;  // view distance, for sorting the transparent ones
    bool castShadows;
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

}  // namespace

// ---- GL state ---------------------------------------------------------------------------

struct Renderer::GL {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool ownsWindow = false;
    bool ownsVideo = false;
    int outputWidth = 0, outputHeight = 0;

    Program meshProgram, particleProgram, grassProgram, terrainProgram, depthProgram, trailProgram;
    std::unordered_map<const MeshData*, GpuMesh> uploads;
    std::unordered_map<std::string, GpuMesh*> meshByName;

    std::array<GLuint, InstanceRing> instanceBuffers{}, instanceTextures{};
    std::array<size_t, InstanceRing> instanceCapacity{};  // bytes
    int instanceSlot = 0;
    size_t maxInstances = 0;  // what the buffer texture can address
    bool warnedInstances = false;
    std::vector<float> instanceData;

    GLuint trailVao = 0, trailBuffer = 0;
    size_t trailCapacity = 0;
    std::vector<float> trailData;

    GLuint shadowFbo = 0, shadowTexture = 0;
    int shadowSize = 2048;

    Target scene, composite;
    Target* sceneTarget = &composite;  // where this frame's 3D pass draws

    std::array<GLuint, 3> queries{};
    std::array<bool, 3> queryPending{};
    uint64_t frameIndex = 0;
    // A software rasteriser only starts on what it was handed at a flush, and its setup runs on
    // this thread: flushing between heavy passes lets its worker threads fill the pixels of one
    // pass while this thread sets up the next (a 20k-blade frame drops from ~17 to ~11 ms).
    bool flushBetweenPasses = false;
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

    std::vector<MeshDraw> opaque, transparent;
    std::vector<ParticleDraw> particles;
    std::vector<TrailDraw> trails;

    GpuMesh* MeshFor(const std::string& name);
    void DrawScene(Renderer& r);
    void Collect(const View& view);
    void DrawShadowMap(Renderer& r, const View& view);
    void DrawMeshes(Renderer& r, const View& view, const std::vector<MeshDraw>& list);
    void DrawParticles(Renderer& r, const View& view, bool transparentPass);
    void DrawTrails(Renderer& r, const View& view);
    void DrawTerrain(Renderer& r, const View& view);
    void UploadTerrain(const std::shared_ptr<TerrainData>& data, int res);
};

// ---- start-up and shutdown --------------------------------------------------------------

namespace {

bool BuildProgram(Program& p, const char* name, const char* defines, const char* vertex, const char* fragment,
                  bool lit, std::string& error) {
    std::string vs = std::string(GLShaders::kVersion) + defines + vertex;
    std::string fs =
        std::string(GLShaders::kVersion) + defines + (lit ? GLShaders::kLighting : "") + fragment;
    p.id = GLProgram::Link(vs, fs, name, error);
    if (!p.id) return false;
    glUseProgram(p.id);
    if (lit) p.Int("uShadowMap", 1);
    return true;
}

void DeleteTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteRenderbuffers(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    t = {};
}

bool MakeTarget(Target& t, int width, int height, GLenum depthFormat) {
    DeleteTarget(t);
    t.width = width;
    t.height = height;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glGenRenderbuffers(1, &t.color);
    glBindRenderbuffer(GL_RENDERBUFFER, t.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
    GLenum attachment =
        depthFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, t.depth);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete)
        Log::Error("Render: a " + std::to_string(width) + " x " + std::to_string(height) +
                   " render target is incomplete");
    return complete;
}

}  // namespace

Renderer::Renderer() : self(std::make_shared<Renderer*>(this)) {}

Renderer::~Renderer() {
    Renderer::Shutdown();
    self.reset();
}

bool Renderer::Ready() const {
    return gl && gl->context;
}

void Renderer::Install() {
    std::weak_ptr<Renderer*> weak = self;
    auto previous = World::Get().drawHook;
    World::Get().drawHook = [previous, weak] {
        if (previous) previous();
        if (auto s = weak.lock()) (*s)->DrawFrame();
    };
    FrameCapture::Set([weak](int factor, bool withInterface, Image& out) {
        auto s = weak.lock();
        return s && (*s)->CaptureFrame(factor, withInterface, out);
    });
}

bool Renderer::InitOffscreen(int width, int height) {
    Shutdown();
    if (width < 1 || height < 1) {
        Log::Error("Render: cannot draw offscreen at " + std::to_string(width) + " x " +
                   std::to_string(height));
        return false;
    }
    const std::set<std::string> librariesBefore = LoadedLibraries();
    bool startVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    if (startVideo) {
        // A hint of normal priority: an SDL_VIDEODRIVER in the environment still wins, which is
        // how a run under Xvfb picks x11. It is put back so that later windows choose freely.
        const char* before = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        std::string previous = before ? before : "";
        if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        int rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, before ? previous.c_str() : nullptr);
        if (rc != 0) {
            Log::Error(std::string("Render: cannot start SDL video for offscreen drawing: ") +
                       SDL_GetError());
            return false;
        }
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = nullptr;
    {
        DriverAllocations driver;
        window = SDL_CreateWindow("Verdalith offscreen", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    }
    if (!window) {
        Log::Error(std::string("Render: cannot open an offscreen window: ") + SDL_GetError());
        if (startVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (!Init(window)) {
        SDL_DestroyWindow(window);
        if (startVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    KeepLibrariesLoadedSince(librariesBefore);
    gl->ownsWindow = true;
    gl->ownsVideo = startVideo;
    gl->outputWidth = width;
    gl->outputHeight = height;
    return true;
}

bool Renderer::Init(SDL_Window* window) {
    Shutdown();
    if (!window) {
        Log::Error("Render: no window to draw in");
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // Nothing may call GL before this succeeds: the GL loader aborts the process when a call
    // finds no current context.
    SDL_GLContext context = nullptr;
    {
        const std::set<std::string> librariesBefore = LoadedLibraries();
        DriverAllocations driver;
        context = SDL_GL_CreateContext(window);
        KeepLibrariesLoadedSince(librariesBefore);
    }
    if (!context) {
        Log::Error(std::string("Render: cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
        return false;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0 || epoxy_gl_version() < 33) {
        Log::Error(std::string("Render: the OpenGL context is not 3.3 core or cannot be made current: ") +
                   SDL_GetError());
        SDL_GL_DeleteContext(context);
        return false;
    }
    gl = std::make_unique<GL>();
    gl->window = window;
    gl->context = context;
    SDL_GL_GetDrawableSize(window, &gl->outputWidth, &gl->outputHeight);

    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    deviceName = name ? name : "";
    GLint major = 0, minor = 0, maxTexture = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    tier = ClassifyTier(deviceName, major, minor, maxTexture);
    FrameTiming::SetGraphicsTier(tier);
    gpuTimingTrusted = !IsSoftwareRenderer(deviceName);
    gl->flushBetweenPasses = IsSoftwareRenderer(deviceName);
    gl->shadowSize = tier == FrameTiming::Tier::Tier1 ? 1024 : 2048;

    std::string error;
    bool built = BuildProgram(gl->meshProgram, "mesh", "", GLShaders::kMeshVertex, GLShaders::kLitFragment,
                              true, error) &&
                 BuildProgram(gl->particleProgram, "particle", "", GLShaders::kParticleVertex,
                              GLShaders::kLitFragment, true, error) &&
                 BuildProgram(gl->grassProgram, "grass", "#define GRASS 1\n", GLShaders::kParticleVertex,
                              GLShaders::kGrassFragment, true, error) &&
                 BuildProgram(gl->terrainProgram, "terrain", "", GLShaders::kTerrainVertex,
                              GLShaders::kTerrainFragment, true, error) &&
                 BuildProgram(gl->depthProgram, "depth", "", GLShaders::kDepthVertex,
                              GLShaders::kDepthFragment, false, error) &&
                 BuildProgram(gl->trailProgram, "trail", "", GLShaders::kTrailVertex,
                              GLShaders::kTrailFragment, false, error);
    if (!built) {
        Log::Error("Render: " + error);
        Shutdown();
        return false;
    }
    glUseProgram(gl->terrainProgram.id);
    gl->terrainProgram.Int("uAlpha0", 2);
    gl->terrainProgram.Int("uAlpha1", 3);

    glGenBuffers(InstanceRing, gl->instanceBuffers.data());
    glGenTextures(InstanceRing, gl->instanceTextures.data());
    GLint texels = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
    gl->maxInstances = static_cast<size_t>(std::max(texels, 65536)) / 3;
    for (Program* p : {&gl->particleProgram, &gl->grassProgram}) {
        glUseProgram(p->id);
        p->Int("uInstances", 4);
    }
    glGenVertexArrays(1, &gl->trailVao);
    glGenBuffers(1, &gl->trailBuffer);
    glBindVertexArray(gl->trailVao);
    glBindBuffer(GL_ARRAY_BUFFER, gl->trailBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, TrailFloats * sizeof(float), nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, TrailFloats * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);

    glGenTextures(1, &gl->shadowTexture);
    glBindTexture(GL_TEXTURE_2D, gl->shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, gl->shadowSize, gl->shadowSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &gl->shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, gl->shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, gl->shadowTexture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("Render: the shadow map target is incomplete");
        Shutdown();
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glGenTextures(2, gl->alphaTextures.data());
    if (gpuTimingTrusted) glGenQueries(3, gl->queries.data());
    terrainDirty = true;

    Log::Info("Render: " + deviceName + ", OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
              ", tier " + std::to_string(static_cast<int>(tier)) +
              (gpuTimingTrusted ? ", GPU timing on" : ", GPU timing off (software renderer)"));
    return true;
}

void Renderer::Shutdown() {
    if (!gl) return;
    if (gl->context) {
        SDL_GL_MakeCurrent(gl->window, gl->context);
        for (auto& [data, m] : gl->uploads) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
            if (m.batchVao) glDeleteVertexArrays(1, &m.batchVao);
            if (m.batchVbo) glDeleteBuffers(1, &m.batchVbo);
            if (m.batchIbo) glDeleteBuffers(1, &m.batchIbo);
        }
        for (Program* p : {&gl->meshProgram, &gl->particleProgram, &gl->grassProgram, &gl->terrainProgram,
                           &gl->depthProgram, &gl->trailProgram})
            if (p->id) glDeleteProgram(p->id);
        if (gl->instanceBuffers[0]) glDeleteBuffers(InstanceRing, gl->instanceBuffers.data());
        if (gl->instanceTextures[0]) glDeleteTextures(InstanceRing, gl->instanceTextures.data());
        if (gl->trailVao) glDeleteVertexArrays(1, &gl->trailVao);
        if (gl->trailBuffer) glDeleteBuffers(1, &gl->trailBuffer);
        if (gl->shadowFbo) glDeleteFramebuffers(1, &gl->shadowFbo);
        if (gl->shadowTexture) glDeleteTextures(1, &gl->shadowTexture);
        if (gl->terrainVao) glDeleteVertexArrays(1, &gl->terrainVao);
        if (gl->terrainVbo) glDeleteBuffers(1, &gl->terrainVbo);
        if (gl->terrainIbo) glDeleteBuffers(1, &gl->terrainIbo);
        if (gl->alphaTextures[0]) glDeleteTextures(2, gl->alphaTextures.data());
        if (gl->queries[0]) glDeleteQueries(3, gl->queries.data());
        DeleteTarget(gl->scene);
        DeleteTarget(gl->composite);
        if (gl->ui) gl->ui->Release();
        SDL_GL_MakeCurrent(gl->window, nullptr);
        SDL_GL_DeleteContext(gl->context);
    }
    if (gl->ownsWindow && gl->window) SDL_DestroyWindow(gl->window);
    if (gl->ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    gl.reset();
    stats = {};
    cpuMs = gpuMs = 0;
}

void Renderer::Resize(int width, int height) {
    if (!gl) return;
    if (width < 1 || height < 1) return;  // a minimised window keeps its last picture
    gl->outputWidth = width;
    gl->outputHeight = height;
}

void Renderer::WaitIdle() {
    if (Ready()) glFinish();
}

// ---- resources ----------------------------------------------------------------------------

namespace {

GpuMesh Upload(const MeshData& data) {
    GpuMesh m;
    std::vector<float> v;
    v.reserve(data.vertices.size() * VertexFloats);
    for (const MeshVertex& x : data.vertices)
        v.insert(v.end(), {x.position.x, x.position.y, x.position.z, x.normal.x, x.normal.y, x.normal.z,
                           x.color.r, x.color.g, x.color.b, x.color.a});
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = VertexFloats * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);
    m.data = &data;
    m.count = static_cast<GLsizei>(data.indices.size());
    m.height = data.boundsMax.y > 1e-4f ? data.boundsMax.y : 1.0f;
    return m;
}

// Grows the mesh's particle batch to hold at least `copies` particles, by doubling, so that a
// field that fills up over a level rebuilds it a handful of times at most.
void EnsureCopies(GpuMesh& m, int copies) {
    if (copies <= m.copies) return;
    int n = std::max(m.copies, 256);
    while (n < copies) n *= 2;
    const MeshData& data = *m.data;
    const size_t vertices = data.vertices.size();
    std::vector<float> v;
    v.reserve(static_cast<size_t>(n) * vertices * (VertexFloats + 1));
    std::vector<uint32_t> idx;
    idx.reserve(static_cast<size_t>(n) * data.indices.size());
    for (int c = 0; c < n; c++) {
        for (const MeshVertex& x : data.vertices)
            v.insert(v.end(), {x.position.x, x.position.y, x.position.z, x.normal.x, x.normal.y, x.normal.z,
                               x.color.r, x.color.g, x.color.b, x.color.a, static_cast<float>(c)});
        const auto base = static_cast<uint32_t>(static_cast<size_t>(c) * vertices);
        for (uint32_t i : data.indices) idx.push_back(base + i);
    }
    UploadIndexed(m.batchVao, m.batchVbo, m.batchIbo, v, idx);
    const GLsizei stride = (VertexFloats + 1) * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(10 * sizeof(float)));
    glBindVertexArray(0);
    m.copies = n;
}

}  // namespace

// ---- the frame ------------------------------------------------------------------------------

namespace {

View CameraView(const Camera& camera, float aspect) {
    View v;
    const Transform& t = camera.GetTransform();
    v.eye = t.Position();
    v.forward = t.Forward();
    // The camera's own matrices, so that what is drawn and WorldToScreenPoint agree.
    v.view = camera.ViewMatrix();
    v.projection = camera.ProjectionMatrix(aspect);
    v.viewProjection = v.projection * v.view;
    return v;
}

// An orthographic sun view around where the camera looks, snapped to whole shadow-map texels
// so that the shadows' edges stay still while the camera glides.
Mat4 SunView(const Camera& camera, const View& v, Vec3 sun, float aspect, int mapSize) {
    Vec3 focus;
    float distance;
    if (v.forward.y < -0.05f) {
        distance = std::min(-v.eye.y / v.forward.y, camera.farClip);
        focus = v.eye + v.forward * distance;
    } else {
        distance = 20;
        focus = v.eye + v.forward * distance;
    }
    float radius;
    if (camera.orthographic)
        radius = camera.orthographicSize * std::max(aspect, 1.0f) * 1.5f;
    else
        radius = distance * std::tan(camera.fieldOfView * Deg2Rad * 0.5f) * std::max(aspect, 1.0f) * 1.6f;
    radius = Clamp(radius, 6.0f, 90.0f);
    Vec3 up = std::fabs(sun.y) > 0.99f ? Vec3::Forward() : Vec3::Up();
    Vec3 f = sun;
    Vec3 r = Vec3::Cross(up, f).Normalized();
    Vec3 u = Vec3::Cross(f, r);
    float texel = 2 * radius / static_cast<float>(mapSize);
    float fr = std::round(Vec3::Dot(focus, r) / texel) * texel;
    float fu = std::round(Vec3::Dot(focus, u) / texel) * texel;
    float ff = Vec3::Dot(focus, f);
    focus = r * fr + u * fu + f * ff;
    Vec3 eye = focus - sun * (radius * 3);
    Mat4 lightView = Mat4::LookAt(eye, focus, up);
    Mat4 lightProjection = Mat4::Orthographic(-radius, radius, -radius, radius, 0.1f, radius * 6);
    return lightProjection * lightView;
}

void UploadLighting(Program& p, Vec3 sun, Color sunColor, Color sky, Color ground, bool shadows, int mapSize,
                    int taps) {
    glUseProgram(p.id);
    p.Vec3("uSunDir", sun);
    p.Vec3("uSunColor", {sunColor.r, sunColor.g, sunColor.b});
    p.Vec3("uSkyAmbient", {sky.r, sky.g, sky.b});
    p.Vec3("uGroundAmbient", {ground.r, ground.g, ground.b});
    p.Int("uShadows", shadows ? 1 : 0);
    p.Float("uShadowTexel", 1.0f / static_cast<float>(mapSize));
    p.Int("uShadowTaps", taps);
}

}  // namespace

void Renderer::DrawFrame() {
    if (!Ready()) return;
    Clock::time_point start = Clock::now();
    GL& g = *gl;
    // The driver sets up its rasteriser and the window's buffers during the first frame.
    std::optional<DriverAllocations> driverSetUp;
    if (g.frameIndex == 0) driverSetUp.emplace();
    if (SDL_GL_GetCurrentContext() != g.context) SDL_GL_MakeCurrent(g.window, g.context);
    stats = {};

    // The window's renderer follows its drawable; an offscreen one keeps what Resize asked.
    if (!g.ownsWindow) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(g.window, &w, &h);
        Resize(w, h);
    }
    const int factor = std::max(g.captureFactor, 1);
    const int outW = std::max(g.outputWidth, 1) * factor, outH = std::max(g.outputHeight, 1) * factor;
    Vec2 scale = g.captureFactor ? Vec2{1, 1} : FrameTiming::ResolutionScale();
    const int sceneW = std::max(1, static_cast<int>(std::lround(static_cast<float>(outW) * scale.x)));
    const int sceneH = std::max(1, static_cast<int>(std::lround(static_cast<float>(outH) * scale.y)));
    if (g.composite.width != outW || g.composite.height != outH)
        MakeTarget(g.composite, outW, outH, GL_DEPTH24_STENCIL8);
    // At full scale the scene draws straight into the window-sized target: no copy to pay for.
    const bool direct = sceneW == outW && sceneH == outH;
    if (direct)
        DeleteTarget(g.scene);
    else if (g.scene.width != sceneW || g.scene.height != sceneH)
        MakeTarget(g.scene, sceneW, sceneH, GL_DEPTH_COMPONENT24);
    g.sceneTarget = direct ? &g.composite : &g.scene;
    stats.sceneWidth = sceneW;
    stats.sceneHeight = sceneH;
    stats.outputWidth = outW;
    stats.outputHeight = outH;

    int slot = static_cast<int>(g.frameIndex % g.queries.size());
    if (gpuTimingTrusted && !g.captureFactor) {
        if (g.queryPending[slot]) {
            GLuint64 ns = 0;
            glGetQueryObjectui64v(g.queries[slot], GL_QUERY_RESULT, &ns);
            gpuMs = static_cast<double>(ns) / 1e6;
            g.queryPending[slot] = false;
        }
        glBeginQuery(GL_TIME_ELAPSED, g.queries[slot]);
    }

    g.DrawScene(*this);

    // Up to the window's size; the interface then draws at full resolution.
    if (!direct) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.scene.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.composite.fbo);
        glBlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, outW, outH, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, g.composite.fbo);
    glViewport(0, 0, outW, outH);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    if (interfaceDrawer && (g.captureFactor ? g.captureInterface : !FrameCapture::InterfaceHidden())) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        interfaceDrawer(outW / factor, outH / factor);
        glDisable(GL_BLEND);
        glDisable(GL_STENCIL_TEST);
        glDepthMask(GL_TRUE);
        glBindFramebuffer(GL_FRAMEBUFFER, g.composite.fbo);
    }

    if (g.captureFactor) return;  // CaptureFrame reads the target; the window keeps its frame

    int winW = 0, winH = 0;
    SDL_GL_GetDrawableSize(g.window, &winW, &winH);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.composite.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, outW, outH, 0, 0, std::max(winW, 1), std::max(winH, 1), GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    if (gpuTimingTrusted) {
        glEndQuery(GL_TIME_ELAPSED);
        g.queryPending[slot] = true;
    } else {
        gpuMs = 0;
    }
    g.frameIndex++;
    g.frameDrawn = true;
    cpuMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (beforePresent) beforePresent();
    SDL_GL_SwapWindow(g.window);
    FrameTiming::Record(cpuMs, gpuMs);
}

// ---- passes -------------------------------------------------------------------------------

GpuMesh* Renderer::GL::MeshFor(const std::string& name) {
    GL& g = *this;
    auto it = g.meshByName.find(name);
    if (it != g.meshByName.end()) return it->second;
    const MeshData& data = MeshLibrary::Get(name);
    auto up = g.uploads.find(&data);
    if (up == g.uploads.end()) up = g.uploads.emplace(&data, Upload(data)).first;
    g.meshByName.emplace(name, &up->second);
    return &up->second;
}

void Renderer::GL::DrawScene(Renderer& r) {
    GL& g = *this;
    glBindFramebuffer(GL_FRAMEBUFFER, g.sceneTarget->fbo);
    glViewport(0, 0, g.sceneTarget->width, g.sceneTarget->height);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glClearColor(r.clearColor.r, r.clearColor.g, r.clearColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    Camera* camera = Camera::Main();
    if (!camera) {
        if (!g.warnedNoCamera) Log::Info("Render: no camera tagged MainCamera; only the interface is drawn");
        g.warnedNoCamera = true;
        return;
    }
    g.warnedNoCamera = false;
    r.stats.camera = true;
    const float aspect = static_cast<float>(g.outputWidth) / static_cast<float>(std::max(g.outputHeight, 1));
    View view = CameraView(*camera, aspect);
    Vec3 sun = r.sunDirection.Normalized();
    if (sun.SqrMagnitude() < 0.5f) sun = Vec3{0, -1, 0};
    const bool shadows = FrameTiming::ShadowsEnabled();
    r.stats.shadows = shadows;
    view.lightViewProjection = SunView(*camera, view, sun, aspect, g.shadowSize);

    Collect(view);

    if (shadows) {
        DrawShadowMap(r, view);
        FlushPass();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, g.sceneTarget->fbo);
    glViewport(0, 0, g.sceneTarget->width, g.sceneTarget->height);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, g.shadowTexture);
    glActiveTexture(GL_TEXTURE0);
    for (Program* p : {&g.meshProgram, &g.particleProgram, &g.grassProgram, &g.terrainProgram})
        UploadLighting(*p, sun, r.sunColor, r.skyAmbient, r.groundAmbient, shadows, g.shadowSize,
                       r.tier == FrameTiming::Tier::Tier1 ? 1 : 4);

    // The view mirrors the left-handed world, so outward faces project clockwise.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    DrawTerrain(r, view);
    DrawMeshes(r, view, g.opaque);
    FlushPass();
    DrawParticles(r, view, false);

    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    DrawTrails(r, view);
    DrawParticles(r, view, true);
    std::sort(g.transparent.begin(), g.transparent.end(),
              [](const MeshDraw& a, const MeshDraw& b) { return a.depth > b.depth; });
    DrawMeshes(r, view, g.transparent);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
}

void Renderer::GL::Collect(const View& view) {
    GL& g = *this;
    g.opaque.clear();
    g.transparent.clear();
    g.particles.clear();
    g.trails.clear();
    g.instanceData.clear();
    g.trailData.clear();
    World& world = World::Get();

    for (MeshRenderer* r : world.FindComponents<MeshRenderer>()) {
        if (!r->Active()) continue;
        const std::string& name = r->Mesh();
        if (name.empty()) continue;
        const auto* mesh = MeshFor(name);
        const std::shared_ptr<Material>& m = r->SharedMaterial();
        Color color = m && m->HasColor("_Color") ? m->GetColor("_Color") : Color::White();
        const Transform& t = r->GetTransform();
        float depth = Vec3::Dot(t.Position() - view.eye, view.forward);
        MeshDraw d{mesh, t.LocalToWorld(), color, depth, r->castShadows};
        (IsTransparent(color) ? g.transparent : g.opaque).push_back(d);
    }

    for (ParticleRenderer* pr : world.FindComponents<ParticleRenderer>()) {
        if (!pr->Active()) continue;
        ParticleSystem* system = pr->System();
        if (!system || !system->Active() || system->ParticleCount() == 0) continue;
        Color color = pr->MaterialColor();
        if (!pr->material.empty()) {
            auto known = g.particleMaterials.find(pr->material);
            if (known == g.particleMaterials.end() && !g.badParticleMaterials.count(pr->material)) {
                std::string error;
                if (auto mat = Materials::Load(pr->material, error)) {
                    known = g.particleMaterials.emplace(pr->material, std::move(mat)).first;
                } else {
                    Log::Error("Render: particle material " + pr->material + ": " + error);
                    g.badParticleMaterials.insert(pr->material);
                }
            }
            if (known != g.particleMaterials.end()) {
                const Material& mat = *known->second;
                Color c = mat.HasColor("_Color") ? mat.GetColor("_Color") : Color::White();
                color = {color.r * c.r, color.g * c.g, color.b * c.b, color.a * c.a};
            }
        }
        const ParticleSystem::ParticleData& d = system->Data();
        size_t first = g.instanceData.size() / InstanceFloats;
        size_t slots = std::min<size_t>(static_cast<size_t>(system->SlotCount()), d.alive.size());
        int n = 0;
        for (size_t i = 0; i < slots; i++) {
            if (!d.alive[i]) continue;
            if (first + static_cast<size_t>(n) >= g.maxInstances) {
                if (!g.warnedInstances)
                    Log::Error("Render: more particles than this GL can address (" +
                               std::to_string(g.maxInstances) + "); the rest are not drawn");
                g.warnedInstances = true;
                break;
            }
            Vec3 s = d.size[i];
            Color c = d.color[i];
            g.instanceData.insert(g.instanceData.end(), {d.px[i], d.py[i], d.pz[i], static_cast<float>(i),
                                                         s.x, s.y, s.z, d.age[i], c.r, c.g, c.b, c.a});
            n++;
        }
        if (n == 0) continue;
        Mat4 model = system->simulationSpace == ParticleSystem::SimulationSpace::Local
                         ? system->GetTransform().LocalToWorld()
                         : Mat4::Identity();
        g.particles.push_back({MeshFor(pr->mesh), model, color, first, n, pr->mesh == "grass_blade"});
    }

    const double now = Time::FrameTime();
    for (TrailRenderer* tr : world.FindComponents<TrailRenderer>()) {
        if (!tr->Active()) continue;
        std::vector<std::pair<Vec3, double>> points;
        for (int i = 0; i < tr->PositionCount(); i++)
            points.emplace_back(tr->GetPosition(i), tr->PointTime(i));
        // The ribbon reaches the object itself, not just the newest point it laid.
        Vec3 head = tr->GetTransform().Position();
        if (tr->Emitting() && (points.empty() || Vec3::Distance(points.back().first, head) > 1e-3f))
            points.emplace_back(head, now);
        if (points.size() < 2) continue;
        Color tint = tr->material && tr->material->HasColor("_Color") ? tr->material->GetColor("_Color")
                                                                      : Color::White();
        GLint first = static_cast<GLint>(g.trailData.size() / TrailFloats);
        for (size_t i = 0; i < points.size(); i++) {
            Vec3 p = points[i].first;
            Vec3 tangent = points[std::min(i + 1, points.size() - 1)].first - points[i > 0 ? i - 1 : 0].first;
            Vec3 toEye = (view.eye - p).Normalized();
            Vec3 side = Vec3::Cross(tangent, toEye).Normalized();
            if (side.SqrMagnitude() < 0.5f) side = Vec3::Cross(tangent, Vec3::Up()).Normalized();
            // 0 at the newest point, 1 at a point about to expire.
            float age =
                tr->time > 0 ? Clamp01(static_cast<float>((now - points[i].second) / tr->time)) : 0.0f;
            float width = LerpUnclamped(tr->startWidth, tr->endWidth, age);
            Color c = Color::Lerp(tr->startColor, tr->endColor, age);
            c = {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a};
            for (float s : {-0.5f, 0.5f}) {
                Vec3 v = p + side * (width * s);
                g.trailData.insert(g.trailData.end(), {v.x, v.y, v.z, c.r, c.g, c.b, c.a});
            }
        }
        g.trails.push_back({first, static_cast<GLsizei>(points.size() * 2)});
    }
}

void Renderer::GL::DrawShadowMap(Renderer& r, const View& view) {
    GL& g = *this;
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
    glViewport(0, 0, g.shadowSize, g.shadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    Program& p = g.depthProgram;
    glUseProgram(p.id);
    p.Mat4("uLightViewProj", view.lightViewProjection);
    for (const std::vector<MeshDraw>* list : {&g.opaque, &g.transparent})
        for (const MeshDraw& d : *list) {
            if (!d.castShadows) continue;
            p.Mat4("uModel", d.model);
            glBindVertexArray(d.mesh->vao);
            glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
            r.stats.shadowDraws++;
            r.stats.drawCalls++;
        }
    glBindVertexArray(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void Renderer::GL::DrawMeshes(Renderer& r, const View& view, const std::vector<MeshDraw>& list) {
    GL& g = *this;
    if (list.empty()) return;
    Program& p = g.meshProgram;
    glUseProgram(p.id);
    p.Mat4("uViewProj", view.viewProjection);
    p.Mat4("uLightViewProj", view.lightViewProjection);
    p.Int("uFlipBackFaces", 0);
    for (const MeshDraw& d : list) {
        p.Mat4("uModel", d.model);
        std::array<float, 9> n = NormalMatrix(d.model);
        glUniformMatrix3fv(p.Loc("uNormalMatrix"), 1, GL_FALSE, n.data());
        p.Vec4("uColor", d.color);
        glBindVertexArray(d.mesh->vao);
        glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
        r.stats.meshDraws++;
        r.stats.drawCalls++;
    }
    glBindVertexArray(0);
}

void Renderer::GL::DrawParticles(Renderer& r, const View& view, bool transparentPass) {
    GL& g = *this;
    if (g.particles.empty()) return;
    if (!transparentPass) {
        // One upload for every system of the frame, each draw reading its own run. A ring of
        // buffers, so a write never waits for a frame the driver is still drawing.
        g.instanceSlot = (g.instanceSlot + 1) % InstanceRing;
        const size_t bytes = g.instanceData.size() * sizeof(float);
        size_t& capacity = g.instanceCapacity[static_cast<size_t>(g.instanceSlot)];
        glBindBuffer(GL_TEXTURE_BUFFER, g.instanceBuffers[static_cast<size_t>(g.instanceSlot)]);
        if (bytes > capacity) {
            capacity = std::max(bytes, capacity * 2);
            glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
            glBindTexture(GL_TEXTURE_BUFFER, g.instanceTextures[static_cast<size_t>(g.instanceSlot)]);
            glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F,
                        g.instanceBuffers[static_cast<size_t>(g.instanceSlot)]);
            glBindTexture(GL_TEXTURE_BUFFER, 0);
        }
        glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(bytes), g.instanceData.data());
        glBindBuffer(GL_TEXTURE_BUFFER, 0);
    }
    std::vector<Vec4> affectors = Shader::GetGlobalVectorArray("_GrassAffectors");
    affectors.resize(AffectorSlots);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_BUFFER, g.instanceTextures[static_cast<size_t>(g.instanceSlot)]);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_CULL_FACE);
    for (const ParticleDraw& d : g.particles) {
        if (IsTransparent(d.color) != transparentPass) continue;
        Program& p = d.grass ? g.grassProgram : g.particleProgram;
        glUseProgram(p.id);
        p.Mat4("uViewProj", view.viewProjection);
        p.Mat4("uLightViewProj", view.lightViewProjection);
        p.Mat4("uModel", d.model);
        p.Vec4("uColor", d.color);
        p.Int("uFlipBackFaces", d.grass ? 0 : 1);
        p.Int("uFirstInstance", static_cast<int>(d.firstInstance));
        if (d.grass) {
            glUniform4fv(p.Loc("uAffectors"), AffectorSlots, &affectors[0].x);
            glUniform4f(p.Loc("uGrass"), r.grass.bendRadius, r.grass.bendStrength, r.grass.windStrength,
                        r.grass.windSpeed);
            Vec2 wind = r.grass.windDirection.Normalized();
            glUniform2f(p.Loc("uWindDir"), wind.x, wind.y);
            p.Float("uTime", Time::TimeSinceStart());
            p.Float("uBladeHeight", d.mesh->height);
        }
        EnsureCopies(*d.mesh, d.instances);
        glBindVertexArray(d.mesh->batchVao);
        glDrawElements(GL_TRIANGLES, d.mesh->count * d.instances, GL_UNSIGNED_INT, nullptr);
        r.stats.particleDraws++;
        r.stats.particleInstances += d.instances;
        r.stats.drawCalls++;
        if (!transparentPass) g.FlushPass();
    }
    glBindVertexArray(0);
    glEnable(GL_CULL_FACE);
}

void Renderer::GL::DrawTrails(Renderer& r, const View& view) {
    GL& g = *this;
    if (g.trails.empty()) return;
    size_t bytes = g.trailData.size() * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, g.trailBuffer);
    if (bytes > g.trailCapacity) g.trailCapacity = std::max(bytes, g.trailCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.trailCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), g.trailData.data());
    Program& p = g.trailProgram;
    glUseProgram(p.id);
    p.Mat4("uViewProj", view.viewProjection);
    glDisable(GL_CULL_FACE);
    // Trails lie on the ground they were laid over; pull them forward so they never flicker.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -2.0f);
    glBindVertexArray(g.trailVao);
    for (const TrailDraw& t : g.trails) {
        glDrawArrays(GL_TRIANGLE_STRIP, t.first, t.count);
        r.stats.trailDraws++;
        r.stats.drawCalls++;
    }
    glBindVertexArray(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
}

void Renderer::GL::DrawTerrain(Renderer& r, const View& view) {
    GL& g = *this;
    Terrain* terrain = Terrain::Active();
    if (!terrain || !terrain->Data()) return;
    const std::shared_ptr<TerrainData>& shared = terrain->SharedData();
    const TerrainData* data = shared.get();
    const int res = data->HeightmapResolution() >= 2 ? std::min(data->HeightmapResolution(), 257) : 2;
    // An expired handle locks to null, which no drawn data equals.
    bool changed = r.terrainDirty || g.terrainData.lock().get() != data ||
                   data->AlphamapWidth() != g.terrainW || data->AlphamapHeight() != g.terrainH ||
                   data->AlphamapLayers() != g.terrainLayers || res != g.terrainRes ||
                   !(data->Size() == g.terrainSize);
    if (changed) UploadTerrain(shared, res);
    r.terrainDirty = false;

    Program& p = g.terrainProgram;
    glUseProgram(p.id);
    p.Mat4("uViewProj", view.viewProjection);
    p.Mat4("uLightViewProj", view.lightViewProjection);
    p.Mat4("uModel", Translation(terrain->GetTransform().Position()));
    Vec3 size = data->Size();
    glUniform2f(p.Loc("uTerrainSize"), std::max(size.x, 1e-3f), std::max(size.z, 1e-3f));
    std::vector<Vec4> colors = Shader::GetGlobalVectorArray("_TerrainLayerColors");
    static const Vec4 palette[MaxTerrainLayers] = {
        {0.36f, 0.62f, 0.24f, 1}, {0.6f, 0.76f, 0.34f, 1}, {0.55f, 0.42f, 0.27f, 1}, {0.86f, 0.79f, 0.56f, 1},
        {0.45f, 0.5f, 0.55f, 1},  {0.3f, 0.5f, 0.2f, 1},   {0.7f, 0.55f, 0.35f, 1},  {0.9f, 0.9f, 0.88f, 1}};
    float rgb[MaxTerrainLayers * 3];
    for (int i = 0; i < MaxTerrainLayers; i++) {
        Vec4 c = i < static_cast<int>(colors.size()) ? colors[i] : palette[i];
        rgb[i * 3] = c.x;
        rgb[i * 3 + 1] = c.y;
        rgb[i * 3 + 2] = c.z;
    }
    glUniform3fv(p.Loc("uLayerColors"), MaxTerrainLayers, rgb);
    p.Int("uLayerCount", std::min(data->AlphamapLayers(), MaxTerrainLayers));
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, g.alphaTextures[0]);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, g.alphaTextures[1]);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(g.terrainVao);
    glDrawElements(GL_TRIANGLES, g.terrainCount, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    r.stats.terrainDraws++;
    r.stats.drawCalls++;
}

void Renderer::GL::UploadTerrain(const std::shared_ptr<TerrainData>& shared, int res) {
    GL& g = *this;
    const TerrainData* data = shared.get();
    g.terrainData = shared;
    g.terrainW = data->AlphamapWidth();
    g.terrainH = data->AlphamapHeight();
    g.terrainLayers = data->AlphamapLayers();
    g.terrainRes = res;
    g.terrainSize = data->Size();
    if (g.terrainLayers > MaxTerrainLayers && !g.warnedLayers) {
        Log::Error("Render: the terrain has " + std::to_string(g.terrainLayers) + " layers; only the first " +
                   std::to_string(MaxTerrainLayers) + " are drawn");
        g.warnedLayers = true;
    }

    const Vec3 size = data->Size();
    auto height = [&](int i, int j) {
        return data->SampleHeight(size.x * static_cast<float>(i) / static_cast<float>(res - 1),
                                  size.z * static_cast<float>(j) / static_cast<float>(res - 1));
    };
    std::vector<float> v;
    v.reserve(static_cast<size_t>(res * res * VertexFloats));
    const float dx = size.x / static_cast<float>(res - 1), dz = size.z / static_cast<float>(res - 1);
    for (int j = 0; j < res; j++)
        for (int i = 0; i < res; i++) {
            float hx = height(std::min(i + 1, res - 1), j) - height(std::max(i - 1, 0), j);
            float hz = height(i, std::min(j + 1, res - 1)) - height(i, std::max(j - 1, 0));
            Vec3 n = Vec3{-hx / (2 * dx), 1, -hz / (2 * dz)}.Normalized();
            v.insert(v.end(), {dx * static_cast<float>(i), height(i, j), dz * static_cast<float>(j), n.x, n.y,
                               n.z, 1, 1, 1, 1});
        }
    std::vector<uint32_t> idx;
    for (int j = 0; j + 1 < res; j++)
        for (int i = 0; i + 1 < res; i++) {
            auto a = static_cast<uint32_t>(j * res + i), b = a + 1, c = a + static_cast<uint32_t>(res),
                 d = c + 1;
            // Wound like the library's meshes: the cross of the first two edges points up.
            idx.insert(idx.end(), {a, c, d, a, d, b});
        }
    UploadIndexed(g.terrainVao, g.terrainVbo, g.terrainIbo, v, idx);
    const GLsizei stride = VertexFloats * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    g.terrainCount = static_cast<GLsizei>(idx.size());

    const int w = g.terrainW, h = g.terrainH, layers = g.terrainLayers;
    std::vector<uint8_t> texels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int t = 0; t < 2; t++) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 4; c++) {
                    int layer = t * 4 + c;
                    float a = layer < layers ? data->Alpha(x, y, layer) : 0.0f;
                    texels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 +
                           static_cast<size_t>(c)] = static_cast<uint8_t>(std::lround(Clamp01(a) * 255.0f));
                }
        glBindTexture(GL_TEXTURE_2D, g.alphaTextures[t]);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- interface ----------------------------------------------------------------------------

void Renderer::DrawInterface(const UIDrawList& list, GlyphAtlas& atlas, int width, int height) {
    if (!Ready()) return;
    GL& g = *gl;
    if (!g.ui && !g.uiFailed) {
        g.ui = std::make_unique<GLInterface>();
        std::string error;
        if (!g.ui->Init(error)) {
            Log::Error("Render: no interface: " + error);
            g.ui->Release();
            g.ui.reset();
            g.uiFailed = true;
        }
    }
    if (!g.ui) return;
    int draws = g.ui->Draw(list, atlas, width, height);
    stats.interfaceDraws += draws;
    stats.drawCalls += draws;
}

void Renderer::UseCanvasInterface(std::function<float()> edgeFlash) {
    SetInterfaceDrawer([this, edgeFlash = std::move(edgeFlash)](int width, int height) {
        if (!gl) return;
        // Layout reads the Screen; an offscreen target has no window to keep it in step.
        if (Screen::Width() != width || Screen::Height() != height) Screen::SetSize(width, height);
        UIDrawListBuilder& builder = UIDrawListBuilder::Shared();
        builder.Build(gl->uiList);
        if (edgeFlash)
            AddEdgeFlash(gl->uiList, edgeFlash(), {static_cast<float>(width), static_cast<float>(height)});
        DrawInterface(gl->uiList, builder.Atlas(), width, height);
    });
}

// ---- capture ------------------------------------------------------------------------------

bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    width = height = 0;
    if (!Ready() || !gl->frameDrawn || !gl->composite.fbo) return false;
    GL& g = *gl;
    if (SDL_GL_GetCurrentContext() != g.context) SDL_GL_MakeCurrent(g.window, g.context);
    width = g.composite.width;
    height = g.composite.height;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.composite.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL's rows start at the bottom; images start at the top.
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; y++)
        std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - y) * row), row,
                    rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row));
    return true;
}

bool Renderer::CaptureFrame(int factor, bool withInterface, Image& out) {
    if (!Ready() || factor < 1) return false;
    GL& g = *gl;
    const int w = std::max(g.outputWidth, 1) * factor, h = std::max(g.outputHeight, 1) * factor;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (w > maxSize || h > maxSize) {
        Log::Error("Render: a " + std::to_string(w) + " x " + std::to_string(h) +
                   " capture is larger than this device's " + std::to_string(maxSize) + " pixels");
        return false;
    }
    const RenderStats kept = stats;
    g.captureFactor = factor;
    g.captureInterface = withInterface;
    DrawFrame();
    g.captureFactor = 0;
    stats = kept;
    out = Image(g.composite.width, g.composite.height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.composite.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The picture has no use for the target's alpha (blending leaves it partial).
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return true;
}

bool Renderer::CapturePNG(const std::string& path) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!ReadPixels(rgba, w, h)) {
        Log::Error("Render: no frame drawn yet to capture to " + path);
        return false;
    }
    std::vector<uint8_t> png;
    auto sink = [](void* context, void* bytes, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        const auto* b = static_cast<const uint8_t*>(bytes);
        out->insert(out->end(), b, b + size);
    };
    if (!stbi_write_png_to_func(sink, &png, w, h, 4, rgba.data(), w * 4)) {
        Log::Error("Render: cannot encode the frame as PNG for " + path);
        return false;
    }
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::string error;
    if (!parent.empty() && !Files::DirExists(parent.string()) && !Files::CreateDir(parent.string(), &error)) {
        Log::Error("Render: cannot create the folder for " + path + ": " + error);
        return false;
    }
    if (!Files::WriteAll(path, png, &error)) {
        Log::Error("Render: cannot write " + path + ": " + error);
        return false;
    }
    return true;
}

// ---- tiering ------------------------------------------------------------------------------

bool Renderer::IsSoftwareRenderer(const std::string& rendererName) {
    std::string lower = rendererName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"llvmpipe", "softpipe", "swrast", "software", "swiftshader", "lavapipe"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

FrameTiming::Tier Renderer::ClassifyTier(const std::string& rendererName, int glMajor, int glMinor,
                                         int maxTextureSize) {
    if (IsSoftwareRenderer(rendererName)) return FrameTiming::Tier::Tier1;
    int version = glMajor * 10 + glMinor;
    if (version >= 43 && maxTextureSize >= 16384) return FrameTiming::Tier::Tier3;
    return FrameTiming::Tier::Tier2;
}

}  // namespace Engine
