// GLRenderer's start-up and shutdown (window or offscreen context, programs, targets, the
// instance and trail buffers, timer queries), resizing, and the tier a GL driver is put in.
#include "engine/render/GLRendererInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include "engine/core/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLShaders.h"
#include "engine/scene/World.h"

#if defined(__EMSCRIPTEN__)
// A page's GL_RENDERER is a fixed "WebKit WebGL"; the device behind it (SwiftShader, a phone's
// GPU) is named only by the debug extension, where the browser offers it.
// clang-format off
EM_JS(int, WebGLDeviceName, (char* out, int size), {
    if (!GLctx) return 0;
    var info = GLctx.getExtension("WEBGL_debug_renderer_info");
    var name = info ? GLctx.getParameter(info.UNMASKED_RENDERER_WEBGL) : "";
    if (!name) return 0;
    stringToUTF8(String(name), out, size);
    return 1;
});
// clang-format on
#endif

namespace Engine {

namespace GLPasses {

static_assert(TexelRow == 1024, "the shaders' Texel() addresses rows of 1024 texels");

bool BuildProgram(Program& p, const char* name, const char* defines, const char* vertex, const char* fragment,
                  bool lit, std::string& error) {
    std::string vs = std::string(GLApi::kShaderHeader) + defines + GLShaders::kTexels + vertex;
    std::string fs =
        std::string(GLApi::kShaderHeader) + defines + (lit ? GLShaders::kLighting : "") + fragment;
    p.id = GLProgram::Link(vs, fs, name, error);
    if (!p.id) return false;
    glUseProgram(p.id);
    if (lit) p.Int("uShadowMap", 1);
    return true;
}

void DeleteTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color && t.colorIsTexture) glDeleteTextures(1, &t.color);
    if (t.color && !t.colorIsTexture) glDeleteRenderbuffers(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    t = {};
}

namespace {

void MakeColor(Target& t, int width, int height, bool texture) {
    t.width = width;
    t.height = height;
    t.colorIsTexture = texture;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (texture) {
        glGenTextures(1, &t.color);
        glBindTexture(GL_TEXTURE_2D, t.color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
        return;
    }
    glGenRenderbuffers(1, &t.color);
    glBindRenderbuffer(GL_RENDERBUFFER, t.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
}

// Tests whichever framebuffer is bound, not t.fbo; t only supplies the size for the message.
bool Complete(const Target& t) {
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete)
        Log::Error("Render: a " + std::to_string(t.width) + " x " + std::to_string(t.height) +
                   " render target is incomplete");
    return complete;
}

}  // namespace

bool MakeTarget(Target& t, int width, int height, GLenum depthFormat, bool colorTexture) {
    DeleteTarget(t);
    MakeColor(t, width, height, colorTexture);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
    GLenum attachment =
        depthFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, t.depth);
    return Complete(t);
}

}  // namespace GLPasses

// Holds the renderer's address in a shared box. The callbacks from Install keep weak references to
// that box, so they can tell whether the renderer still exists.
Renderer::Renderer() : self(std::make_shared<Renderer*>(this)) {}

Renderer::~Renderer() {
    // The qualified name fixes the call to this class's version, which is what a destructor would
    // run anyway.
    Renderer::Shutdown();
    self.reset();
}

bool Renderer::Ready() const {
    return gl && gl->context;
}

// Chains onto the draw hook already in place, which runs first. A second Install on the same
// renderer would wrap the first and call DrawFrame twice per hook call. The hooks stay registered
// after the renderer dies and then do nothing, or report a failed capture.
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

// Opens a hidden window, hands it to Init, and takes ownership only once that succeeded. Each
// failure undoes what was started so far, in reverse order.
bool Renderer::InitOffscreen(int width, int height) {
    Shutdown();
    if (width < 1 || height < 1) {
        Log::Error("Render: cannot draw offscreen at " + std::to_string(width) + " x " +
                   std::to_string(height));
        return false;
    }
    // Taken before SDL video starts, so it also catches libraries loaded by the video driver or
    // the window; Init's own snapshot covers context creation alone.
    const std::set<std::string> librariesBefore = LoadedLibraries();
    // Remembers whether video was already running, so that only a subsystem started here is
    // stopped again.
    bool startVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    if (startVideo) {
        // A hint of normal priority: an SDL_VIDEODRIVER in the environment still wins, which is
        // how a run under Xvfb picks x11. It is put back so that later windows choose freely.
        const char* before = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        // Copied because SDL may free the returned string when the hint changes. Afterwards the
        // old pointer is only tested for null, which tells an unset hint from an empty one.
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
    // SDL picks the window's pixel format from these attributes, so they must be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Nobody sees a hidden window: the frame ends in the renderer's own target (its composite),
    // so the window's buffer needs no depth or stencil of its own.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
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
    // A failed Init leaves ownsWindow false even when it went through Shutdown, so the window is
    // still this function's to destroy, exactly once.
    if (!Init(window)) {
        SDL_DestroyWindow(window);
        if (startVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    KeepLibrariesLoadedSince(librariesBefore);
    gl->ownsWindow = true;
    gl->ownsVideo = startVideo;
    // Replaces the drawable size Init read from the window with the size asked for, which may
    // differ on a scaled display.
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
#if defined(VERDALITH_GLES)
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    const char* wanted = "OpenGL ES 3.0";
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    const char* wanted = "OpenGL 3.3 core";
#endif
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
        Log::Error(std::string("Render: cannot create an ") + wanted + " context: " + SDL_GetError());
        return false;
    }
    // Asked only once the context is current: the GL loader aborts on a call without one.
    auto versionOk = [] {
#if defined(VERDALITH_GLES)
        return true;  // SDL refuses an ES context below the version asked for
#else
        return epoxy_gl_version() >= 33;
#endif
    };
    if (SDL_GL_MakeCurrent(window, context) != 0 || !versionOk()) {
        Log::Error(std::string("Render: the context is not ") + wanted +
                   " or cannot be made current: " + SDL_GetError());
        SDL_GL_DeleteContext(context);
        return false;
    }
    gl = std::make_unique<GL>();
    gl->window = window;
    gl->context = context;
    SDL_GL_GetDrawableSize(window, &gl->outputWidth, &gl->outputHeight);

    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    deviceName = name ? name : "";
#if defined(__EMSCRIPTEN__)
    char device[256] = {};
    if (WebGLDeviceName(device, sizeof device)) deviceName = device;
#endif
    GLint major = 0, minor = 0, maxTexture = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    tier = ClassifyTier(deviceName, major, minor, maxTexture);
    FrameTiming::SetGraphicsTier(tier);
    // WebGL2 has no timer queries (its extension is withheld from pages for privacy).
    gpuTimingTrusted = !GLApi::kEs && !IsSoftwareRenderer(deviceName);
    gl->flushBetweenPasses = IsSoftwareRenderer(deviceName);
    gl->instanceSlots = IsSoftwareRenderer(deviceName) ? 1 : InstanceRing;
    gl->shadowSize = tier == FrameTiming::Tier::Tier1 ? 1024 : 2048;

    std::string error;
    bool built = gl->BuildMeshPrograms(error) &&
                 BuildProgram(gl->particleProgram, "particle", "", GLShaders::kParticleVertex,
                              GLShaders::kLitFragment, true, error) &&
                 BuildProgram(gl->grassProgram, "grass", "#define GRASS 1\n", GLShaders::kParticleVertex,
                              GLShaders::kGrassFragment, true, error) &&
                 BuildProgram(gl->terrainProgram, "terrain", "", GLShaders::kTerrainVertex,
                              GLShaders::kTerrainFragment, true, error) &&
                 BuildProgram(gl->trailProgram, "trail", "", GLShaders::kTrailVertex,
                              GLShaders::kTrailFragment, false, error) &&
                 BuildProgram(gl->postProgram, "post", "", GLShaders::kPostVertex, GLShaders::kPostFragment,
                              false, error);
    if (!built) {
        Log::Error("Render: " + error);
        Shutdown();
        return false;
    }
    glUseProgram(gl->terrainProgram.id);
    gl->terrainProgram.Int("uAlpha0", 2);
    gl->terrainProgram.Int("uAlpha1", 3);

    glGenTextures(InstanceRing, gl->instanceTextures.data());
    gl->maxTextureRows = std::max(maxTexture, 2048);
    gl->maxInstances = static_cast<size_t>(gl->maxTextureRows) * TexelRow / InstanceTexels;
    for (Program* p : {&gl->particleProgram, &gl->grassProgram}) {
        glUseProgram(p->id);
        p->Int("uInstances", 4);
        p->Int("uMeshVertices", 5);
    }
    glUseProgram(gl->postProgram.id);
    gl->postProgram.Int("uScene", 0);
    glGenVertexArrays(1, &gl->postVao);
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
    // 16 bits: a step of 1/65536 of the sun's depth range is a hundredth of the smallest shadow
    // bias, and the map takes half the memory and bandwidth of a 24-bit one (stored in 32).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, gl->shadowSize, gl->shadowSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &gl->shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, gl->shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, gl->shadowTexture, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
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
              (gpuTimingTrusted ? ", GPU timing on"
               : GLApi::kEs     ? ", GPU timing off (no timer queries)"
                                : ", GPU timing off (software renderer)"));
    return true;
}

void Renderer::Shutdown() {
    if (!gl) return;
    if (gl->context) {
        SDL_GL_MakeCurrent(gl->window, gl->context);
        gl->ReleaseMeshes();
        for (auto& [data, m] : gl->uploads) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
            if (m.batchVao) glDeleteVertexArrays(1, &m.batchVao);
            if (m.batchIbo) glDeleteBuffers(1, &m.batchIbo);
            if (m.vertexTexture) glDeleteTextures(1, &m.vertexTexture);
        }
        for (Program* p : {&gl->meshProgram, &gl->particleProgram, &gl->grassProgram, &gl->terrainProgram,
                           &gl->trailProgram, &gl->postProgram})
            if (p->id) glDeleteProgram(p->id);
        if (gl->instanceTextures[0]) glDeleteTextures(InstanceRing, gl->instanceTextures.data());
        if (gl->trailVao) glDeleteVertexArrays(1, &gl->trailVao);
        if (gl->postVao) glDeleteVertexArrays(1, &gl->postVao);
        if (gl->trailBuffer) glDeleteBuffers(1, &gl->trailBuffer);
        if (gl->shadowFbo) glDeleteFramebuffers(1, &gl->shadowFbo);
        if (gl->shadowTexture) glDeleteTextures(1, &gl->shadowTexture);
        if (gl->terrainVao) glDeleteVertexArrays(1, &gl->terrainVao);
        if (gl->terrainVbo) glDeleteBuffers(1, &gl->terrainVbo);
        if (gl->terrainIbo) glDeleteBuffers(1, &gl->terrainIbo);
        if (gl->alphaTextures[0]) glDeleteTextures(2, gl->alphaTextures.data());
        if (gl->queries[0]) glDeleteQueries(3, gl->queries.data());
        if (gl->fragmentQueries[0]) glDeleteQueries(RenderStats::PassCount, gl->fragmentQueries.data());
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

// Only records the new size; no target is reallocated here.
void Renderer::Resize(int width, int height) {
    if (!gl) return;
    if (width < 1 || height < 1) return;  // a minimised window keeps its last picture
    gl->outputWidth = width;
    gl->outputHeight = height;
}

// Blocks until the driver has finished every command issued so far.
void Renderer::WaitIdle() {
    if (Ready()) glFinish();
}

// ---- tiering ------------------------------------------------------------------------------

bool Renderer::IsSoftwareRenderer(const std::string& rendererName) {
    std::string lower = rendererName;
    // The words below are lower case, so a name such as "LLVMpipe" has to be lowered to match. The
    // unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which is undefined.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"llvmpipe", "softpipe", "swrast", "software", "swiftshader", "lavapipe"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

FrameTiming::Tier Renderer::ClassifyTier(const std::string& rendererName, int glMajor, int glMinor,
                                         int maxTextureSize) {
    // Checked before the version, because a software rasteriser can report a high one: llvmpipe at
    // 4.5 is still Tier1.
    if (IsSoftwareRenderer(rendererName)) return FrameTiming::Tier::Tier1;
    int version = glMajor * 10 + glMinor;
    // Both conditions must hold. A 4.6 driver gives 46, but with a texture limit of 8192 it falls
    // to Tier2, as does any hardware driver at 3.3.
    if (version >= 43 && maxTextureSize >= 16384) return FrameTiming::Tier::Tier3;
    return FrameTiming::Tier::Tier2;
}

}  // namespace Engine
