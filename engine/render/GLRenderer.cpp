// GLRenderer: the OpenGL 3.3 core forward renderer; this file is the frame's order.
//   DrawFrame: targets at the dynamic resolution, GPU timer, the scene (straight into the
//   window at full scale, unsmoothed), else the post pass or a blit up to the window's size,
//   the interface at full resolution, swap.
//   DrawScene: collect the draw lists, the shadow map, lighting, then terrain, opaque meshes,
//   standing particles; blended: trails, moving particles, transparent meshes far to near.
// The passes live in GLShadowPass, GLMeshPass, GLParticlePass, GLTerrainPass and
// GLInterfacePass; start-up, resources and tiering in GLSetup; reading pixels in GLCapture.
#include "engine/render/GLRendererInternal.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameTiming.h"

namespace Engine {

namespace GLPasses {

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

}  // namespace GLPasses

bool Renderer::SetCountFragments(bool on) {
    if (!Ready() || GLApi::kEs) return false;
    GL& g = *gl;
    if (on && !g.fragmentQueries[0]) glGenQueries(RenderStats::PassCount, g.fragmentQueries.data());
    g.countFragments = on;
    return true;
}

void Renderer::GL::BeginCount(RenderStats::Pass pass) {
#if !defined(VERDALITH_GLES)
    if (!countFragments) return;
    EndCount();
    glBeginQuery(GL_SAMPLES_PASSED, fragmentQueries[static_cast<size_t>(pass)]);
    fragmentQueryRan[static_cast<size_t>(pass)] = true;
    countingPass = pass;
#else
    (void)pass;
#endif
}

void Renderer::GL::EndCount() {
#if !defined(VERDALITH_GLES)
    if (countingPass < 0) return;
    glEndQuery(GL_SAMPLES_PASSED);
    countingPass = -1;
#endif
}

void Renderer::GL::ReadCounts(RenderStats& s) {
#if !defined(VERDALITH_GLES)
    EndCount();
    if (!countFragments) return;
    for (size_t i = 0; i < fragmentQueries.size(); i++) {
        GLuint64 samples = 0;
        if (fragmentQueryRan[i]) glGetQueryObjectui64v(fragmentQueries[i], GL_QUERY_RESULT, &samples);
        s.fragments[i] = static_cast<int64_t>(samples);
        fragmentQueryRan[i] = false;
    }
#else
    (void)s;
#endif
}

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
    // A capture, or a hidden window nobody sees, ends in the composite target; a window's frame
    // ends in its own framebuffer.
    const bool toWindow = !g.captureFactor && !g.ownsWindow;
    if (!toWindow && (g.composite.width != outW || g.composite.height != outH))
        MakeTarget(g.composite, outW, outH, GL_DEPTH24_STENCIL8);
    if (toWindow && g.composite.fbo) DeleteTarget(g.composite);  // a capture's, done with
    const GLuint finalFbo = toWindow ? 0 : g.composite.fbo;
    const bool smooth = FrameTiming::AntiAliasingEnabled();
    // At full scale, unsmoothed, the scene draws straight into where the frame ends: no copy.
    const bool direct = sceneW == outW && sceneH == outH && !smooth;
    if (!direct) {
        // A scaled scene draws into the bottom left of a target of the frame's size, made once
        // for that size: the governor moves the scale every few seconds, and a target made anew
        // at each step would churn the driver's memory (llvmpipe frees old buffers only once
        // their frames are done, so old and new would be alive at once).
        if (g.scene.width != outW || g.scene.height != outH)
            MakeTarget(g.scene, outW, outH, GL_DEPTH24_STENCIL8, true);
        g.framesWithoutScene = 0;
    } else if (g.scene.fbo && ++g.framesWithoutScene > 300) {
        DeleteTarget(g.scene);  // back at full scale for a while: its memory is better given back
    }
    g.sceneFbo = direct ? finalFbo : g.scene.fbo;
    g.sceneWidth = sceneW;
    g.sceneHeight = sceneH;
    stats.sceneWidth = sceneW;
    stats.sceneHeight = sceneH;
    stats.outputWidth = outW;
    stats.outputHeight = outH;

    int slot = static_cast<int>(g.frameIndex % g.queries.size());
    if (gpuTimingTrusted && !g.captureFactor) {
        if (g.queryPending[slot]) {
#if !defined(VERDALITH_GLES)
            GLuint64 ns = 0;
            glGetQueryObjectui64v(g.queries[slot], GL_QUERY_RESULT, &ns);
            gpuMs = static_cast<double>(ns) / 1e6;
#endif
            g.queryPending[slot] = false;
        }
#if !defined(VERDALITH_GLES)
        glBeginQuery(GL_TIME_ELAPSED, g.queries[slot]);
#endif
    }

    g.DrawScene(*this);

    glBindFramebuffer(GL_FRAMEBUFFER, finalFbo);
    glViewport(0, 0, outW, outH);
    if (!direct) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        if (smooth) {
            // Smoothed and scaled up to the frame's size in one pass over its pixels.
            stats.fullScreenPasses++;
            Program& p = g.postProgram;
            glUseProgram(p.id);
            const float tw = static_cast<float>(g.scene.width), th = static_cast<float>(g.scene.height);
            glUniform2f(p.Loc("uSourceScale"), static_cast<float>(sceneW) / tw,
                        static_cast<float>(sceneH) / th);
            glUniform2f(p.Loc("uTexel"), 1.0f / tw, 1.0f / th);
            glUniform2f(p.Loc("uLimit"), (static_cast<float>(sceneW) - 0.5f) / tw,
                        (static_cast<float>(sceneH) - 0.5f) / th);
            p.Int("uSmooth", 1);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, g.scene.color);
            glBindVertexArray(g.postVao);
            g.BeginCount(RenderStats::Post);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            g.EndCount();
            stats.drawCalls++;
            glBindVertexArray(0);
            glBindTexture(GL_TEXTURE_2D, 0);
        } else {
            // Up to the frame's size; the interface then draws at full resolution.
            stats.fullScreenCopies++;
            glBindFramebuffer(GL_READ_FRAMEBUFFER, g.scene.fbo);
            glBlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, outW, outH, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            glBindFramebuffer(GL_FRAMEBUFFER, finalFbo);
        }
        glDepthMask(GL_TRUE);
    }
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    if (interfaceDrawer && (g.captureFactor ? g.captureInterface : !FrameCapture::InterfaceHidden())) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        g.BeginCount(RenderStats::Interface);
        interfaceDrawer(outW / factor, outH / factor);
        g.EndCount();
        glDisable(GL_BLEND);
        glDisable(GL_STENCIL_TEST);
        glDepthMask(GL_TRUE);
        glBindFramebuffer(GL_FRAMEBUFFER, finalFbo);
    }

    g.ReadCounts(stats);
    if (g.captureFactor) return;  // CaptureFrame reads the target; the window keeps its frame

    if (gpuTimingTrusted) {
#if !defined(VERDALITH_GLES)
        glEndQuery(GL_TIME_ELAPSED);
#endif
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

void Renderer::GL::DrawScene(Renderer& r) {
    GL& g = *this;
    glBindFramebuffer(GL_FRAMEBUFFER, g.sceneFbo);
    glViewport(0, 0, g.sceneWidth, g.sceneHeight);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glClearColor(r.clearColor.r, r.clearColor.g, r.clearColor.b, 1);
    // Only the part drawn: the rest of a scaled target is never read.
    glScissor(0, 0, g.sceneWidth, g.sceneHeight);
    glEnable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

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
        BeginCount(RenderStats::Shadow);
        DrawShadowMap(r, view);
        EndCount();
        FlushPass();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, g.sceneFbo);
    glViewport(0, 0, g.sceneWidth, g.sceneHeight);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, g.shadowTexture);
    glActiveTexture(GL_TEXTURE0);
    for (Program* p :
         {&g.meshProgram, &g.meshFadeProgram, &g.particleProgram, &g.grassProgram, &g.terrainProgram})
        UploadLighting(*p, sun, r.sunColor, r.skyAmbient, r.groundAmbient, shadows, g.shadowSize,
                       r.tier == FrameTiming::Tier::Tier1 ? 1 : 4);

    // The view mirrors the left-handed world, so outward faces project clockwise.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    // Opaque work in the order that hides the most: the grass stands over the ground and most
    // props, so it goes first and the early depth test drops what lies under it; the terrain,
    // under everything, goes last.
    BeginCount(RenderStats::Particles);
    DrawParticles(r, view, false);
    BeginCount(RenderStats::Meshes);
    DrawMeshes(r, view, g.opaque);
    FlushPass();
    BeginCount(RenderStats::Terrain);
    DrawTerrain(r, view);
    BeginCount(RenderStats::Blended);

    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    DrawTrails(r, view);
    DrawParticles(r, view, true);
    std::sort(g.transparent.begin(), g.transparent.end(),
              [](const MeshDraw& a, const MeshDraw& b) { return a.depth > b.depth; });
    DrawMeshes(r, view, g.transparent);
    EndCount();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
}

}  // namespace Engine
