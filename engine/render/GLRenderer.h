// Renderer: the OpenGL 3.3 core forward renderer of the scene, and NullRenderer, its headless
// twin that draws nothing. One frame: shadow map → 3D scene, straight into the window at full
// scale, else into a target scaled for dynamic resolution → scaled up to the window's size (by
// the edge-smoothing pass when anti-aliasing is on) → the interface drawn sharp on top → presented.
//
//   - Init(window) makes the GL context on a window opened for OpenGL (engine/desktop/Window);
//     InitOffscreen(w, h) opens a hidden window of its own (SDL's "offscreen" video driver
//     unless SDL_VIDEODRIVER names another) for tests and benchmarks. Both return false with a
//     logged reason when there is no GL 3.3 context to be had; the renderer then draws nothing
//     and never touches GL.
//   - The scene: the main camera's view; MeshRenderers (their "_Color" times the mesh's vertex
//     colours, see MeshLibrary.h); one instanced draw per ParticleSystem shown by an enabled
//     ParticleRenderer (those flagged as grass bend away from the "_GrassAffectors" and sway);
//     TrailRenderer ribbons; the active Terrain's painted layers. The terrain's paint is read
//     again when it is given another data object or the size changes, or after InvalidateTerrain().
//   - Terrain layer colours come from the global vector array "_TerrainLayerColors" when set.
//   - Shadows, anti-aliasing and the resolution scale are the FrameTiming knobs (read every frame);
//     SetShadows and SetResolutionScale here set those knobs. Each frame's CPU time (the draw's
//     work, before the buffer swap) and, where the driver's timer queries can be trusted, GPU
//     time go to FrameTiming::Record. Init sets FrameTiming's graphics tier.
//   - The interface: SetInterfaceDrawer for any drawer, or UseCanvasInterface to draw the
//     canvases in play (GLInterface.h: shapes, sprites, glyphs, stencil masks).
//   - DrawFrame may be the world's draw hook: Install() chains it after any hook already set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/FrameTiming.h"

struct SDL_Window;

namespace Engine {

struct UIDrawList;
struct Image;
class GlyphAtlas;

// What the last DrawFrame submitted.
struct RenderStats {
    // The frame's passes, in the order they draw, for the fragment counts below.
    enum Pass { Shadow, Terrain, Meshes, Particles, Blended, Interface, Post, PassCount };
    static constexpr const char* PassNames[PassCount] = {"shadow",  "terrain",   "meshes", "particles",
                                                         "blended", "interface", "post"};
    // Samples that passed the depth and stencil tests in each pass, while CountFragments is on
    // and the context can count them (desktop GL; GLES and WebGL2 only answer "any or none"):
    // -1 otherwise. Divided by the window's pixels, the sum says how often each pixel was shaded.
    int64_t fragments[PassCount] = {-1, -1, -1, -1, -1, -1, -1};
    int fullScreenPasses = 0;  // passes that shade every pixel of the window (a post filter)
    int fullScreenCopies =
        0;  // whole-target copies: the scaled scene up to the window, targets to the window

    int drawCalls = 0;          // every draw call of the frame, all passes
    int meshDraws = 0;          // mesh renderers drawn in the main pass
    int meshCulled = 0;         // mesh renderers left out, wholly outside the view
    int shadowDraws = 0;        // draws into the shadow map
    int particleDraws = 0;      // instanced particle draws, one per system
    int particleInstances = 0;  // particles those draws showed (distant blades left out included)
    int bladesLeftOut = 0;      // distant grass blades not drawn, their neighbours widened instead
    int trailDraws = 0;
    int terrainDraws = 0;
    int interfaceDraws = 0;
    int sceneWidth = 0, sceneHeight = 0;    // the scaled 3D target
    int outputWidth = 0, outputHeight = 0;  // the window's drawable size
    bool shadows = false;
    bool camera = false;  // a main camera was found
};

class Renderer {
public:
    Renderer();
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    virtual bool Init(SDL_Window* window);
    virtual bool InitOffscreen(int width, int height);
    // The output size for an offscreen renderer; a window's renderer follows the drawable size
    // by itself, so this only matters before the next frame reads it.
    virtual void Resize(int width, int height);
    virtual void DrawFrame();
    // Writes the last drawn frame, interface included, as a PNG (atomically). False, logged,
    // when nothing was drawn yet or the file cannot be written.
    virtual bool CapturePNG(const std::string& path);
    // Reads the last drawn frame as RGBA rows, top row first. False when there is none.
    virtual bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);
    // Draws the current state again into an offscreen target of `factor` x the output size (the
    // scene at full resolution; the interface, unless left out, laid out at the output size and
    // scaled up) and reads it, bottom row first. Nothing reaches the window. Install() makes
    // this the FrameCapture of the run.
    virtual bool CaptureFrame(int factor, bool withInterface, Image& out);
    // Waits until the GPU has finished everything submitted (benchmarks).
    virtual void WaitIdle();
    virtual void Shutdown();
    virtual bool Ready() const;

    // Sets World::Get().drawHook to draw after the hook it had, and FrameCapture to this
    // renderer; harmless after destruction.
    void Install();
    // Called on the window's framebuffer after the frame reached it, before the buffers swap:
    // developer windows draw here, so captures never show them.
    void SetBeforePresent(std::function<void()> hook) { beforePresent = std::move(hook); }

    void SetShadows(bool on) { FrameTiming::SetShadows(on); }
    bool Shadows() const { return FrameTiming::ShadowsEnabled(); }
    void SetResolutionScale(float scale) { FrameTiming::SetResolutionScale(scale, scale); }
    Vec2 ResolutionScale() const { return FrameTiming::ResolutionScale(); }

    // Called after the 3D pass on the full-resolution target, blending on, depth off, stencil
    // cleared to 0, with the target's size in pixels.
    void SetInterfaceDrawer(std::function<void(int width, int height)> drawer) {
        interfaceDrawer = std::move(drawer);
    }
    // Draws an interface list (see GLInterface.h) onto the full-resolution target; for use
    // inside the interface drawer, whose width and height it takes.
    void DrawInterface(const UIDrawList& list, GlyphAtlas& atlas, int width, int height);
    // Sets the interface drawer to draw every canvas in play each frame (the shared draw-list
    // builder and its atlas), with the Screen kept at the size the interface is drawn at.
    // `edgeFlash`, when given, is asked each frame for the level of the screen-edge flash that
    // stands in for vibration (AddEdgeFlash), drawn over the interface.
    void UseCanvasInterface(std::function<float()> edgeFlash = {});

    // The way the sunlight travels (towards the ground); normalised on use.
    void SetSunDirection(Vec3 direction) { sunDirection = direction; }
    Vec3 SunDirection() const { return sunDirection; }
    void SetSunColor(Color c) { sunColor = c; }
    void SetAmbient(Color sky, Color ground) {
        skyAmbient = sky;
        groundAmbient = ground;
    }
    void SetClearColor(Color c) { clearColor = c; }
    // How grass bends: metres around an affector, how far it leans, and the wind.
    struct GrassLook {
        float bendRadius = 1.4f;
        float bendStrength = 0.9f;
        float windStrength = 0.12f;
        float windSpeed = 1.7f;
        Vec2 windDirection{0.8f, 0.6f};
    };
    void SetGrassLook(const GrassLook& look) { grass = look; }
    const GrassLook& GetGrassLook() const { return grass; }
    void InvalidateTerrain() { terrainDirty = true; }

    const RenderStats& LastFrameStats() const { return stats; }
    // Milliseconds of the last frame; GPU time is 0 where it is not measured.
    double CpuFrameMs() const { return cpuMs; }
    double GpuFrameMs() const { return gpuMs; }
    bool MeasuresGpuTime() const { return gpuTimingTrusted; }
    // Counts each pass's fragments into LastFrameStats (benchmarks): every counted frame waits
    // for its own results, so leave it off while timing. False where the context cannot count.
    bool SetCountFragments(bool on);
    // The GL_RENDERER string; empty before Init.
    const std::string& DeviceName() const { return deviceName; }
    FrameTiming::Tier Tier() const { return tier; }

    // Software rasterisers (llvmpipe, softpipe, swrast, SwiftShader...), whose timer queries
    // only measure submission and whose fill rate puts them in the lowest tier.
    static bool IsSoftwareRenderer(const std::string& rendererName);
    static FrameTiming::Tier ClassifyTier(const std::string& rendererName, int glMajor, int glMinor,
                                          int maxTextureSize);

protected:
    std::function<void(int, int)> interfaceDrawer;
    std::function<void()> beforePresent;
    Vec3 sunDirection{-0.35f, -1.0f, 0.45f};
    Color sunColor{0.9f, 0.86f, 0.78f, 1};
    Color skyAmbient{0.44f, 0.48f, 0.56f, 1};
    Color groundAmbient{0.3f, 0.28f, 0.25f, 1};
    Color clearColor{0.55f, 0.78f, 0.95f, 1};
    GrassLook grass;
    bool terrainDirty = true;
    RenderStats stats;
    double cpuMs = 0, gpuMs = 0;
    bool gpuTimingTrusted = false;
    std::string deviceName;
    FrameTiming::Tier tier = FrameTiming::Tier::Tier1;

private:
    struct GL;
    std::unique_ptr<GL> gl;
    std::shared_ptr<Renderer*> self;  // what an installed draw hook holds on to
};

// Headless: accepts every call, draws nothing, measures nothing.
class NullRenderer final : public Renderer {
public:
    bool Init(SDL_Window*) override { return true; }
    bool InitOffscreen(int, int) override { return true; }
    void Resize(int, int) override {}
    void DrawFrame() override {}
    bool CapturePNG(const std::string&) override { return false; }
    bool CaptureFrame(int, bool, Image&) override { return false; }
    bool ReadPixels(std::vector<uint8_t>&, int& width, int& height) override {
        width = height = 0;
        return false;
    }
    void WaitIdle() override {}
    void Shutdown() override {}
    bool Ready() const override { return true; }
};

}  // namespace Engine
