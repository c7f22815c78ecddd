// Draws small scenes offscreen through the real GL renderer (Mesa's llvmpipe on CI) and looks
// at the pixels. Cameras are placed so that where things land on screen is known without
// going through the renderer's own projection.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <link.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/particles/ParticleRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameTiming.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/MeshBuilder.h"
#include "engine/render/MeshLibrary.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/TrailRenderer.h"
#include "engine/terrain/Terrain.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/GlyphAtlas.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIDrawList.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "tests/support/Probe.h"

using namespace Engine;

namespace {

// The 4:3 shape matters to the top-down helpers: an orthographic half height of 5 units gives a
// half width of 5 * 320 / 240 = 6.67 units.
constexpr int W = 320, H = 240;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// One frame as tightly packed RGBA, four bytes a pixel, top row first. At and Patch do no bounds
// check, so a caller must keep the whole patch inside the picture: with the default radius, x and
// y have to stay at least 2 pixels from each edge.
struct Image {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    Rgb At(int x, int y) const {
        // At width 320, pixel (2, 1) starts at byte (1 * 320 + 2) * 4 = 1288. The casts come
        // before the multiplication so that it is done in size_t; alpha, the fourth byte, is left
        // out of the result.
        size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    // Average over a (2r+1)² patch, so one stray edge pixel does not decide a check.
    Rgb Patch(int x, int y, int r = 2) const {
        int n = 0;
        Rgb s;
        for (int j = y - r; j <= y + r; j++)
            for (int i = x - r; i <= x + r; i++) {
                Rgb p = At(i, j);
                s.r += p.r;
                s.g += p.g;
                s.b += p.b;
                n++;
            }
        return {s.r / n, s.g / n, s.b / n};
    }
    template <typename Pred>
    int Count(Pred pred) const {
        int n = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) n += pred(At(x, y)) ? 1 : 0;
        return n;
    }
};

// The colour tests compare channels with each other because lighting changes how bright a surface
// is drawn. Here (200, 60, 50) passes, while white and magenta fail since blue is not under half
// of red. The floor of 90 keeps near-black pixels, whose ratios mean little, from passing.
bool Reddish(Rgb c) {
    return c.r > 90 && c.r > 2 * c.g && c.r > 2 * c.b;
}
bool Bluish(Rgb c) {
    return c.b > 90 && c.b > 2 * c.r && c.b > 2 * c.g;
}
// A fixed margin of 15 replaces the doubling used for red and blue, so a muted ground colour such
// as (90, 120, 70) still counts as green.
bool Greenish(Rgb c) {
    return c.g > c.r + 15 && c.g > c.b + 15;
}
// Red has to exceed 80 % of green, which separates yellow from grass colours: (200, 180, 40)
// passes, but (120, 160, 30) fails because 1200 is not above 1280.
bool Yellowish(Rgb c) {
    return c.r > 110 && c.g > 110 && c.r * 10 > c.g * 8 && c.b * 2 < c.g;
}
int Brightness(Rgb c) {
    return c.r + c.g + c.b;
}

// What a game draws its ground and grass with: a 20 m square of 2 m tiles in two close greens,
// and one tapered triangle 0.4 high and a unit wide, white at the tip and pale grey at the root.
constexpr const char* TestGround = "test_ground";
constexpr const char* TestBlade = "test_blade";

void AddTestMeshes() {
    if (MeshLibrary::Has(TestGround)) return;
    MeshBuilder ground(TestGround);
    const int cells = 10;
    const float cell = 2.0f, half = cells * cell / 2;
    for (int i = 0; i < cells; i++)
        for (int j = 0; j < cells; j++) {
            float x0 = -half + static_cast<float>(i) * cell, z0 = -half + static_cast<float>(j) * cell;
            Color c = (i + j) % 2 ? MeshBuilder::Tinted(0.45f, 0.66f, 0.32f)
                                  : MeshBuilder::Tinted(0.42f, 0.62f, 0.3f);
            ground.Face({{x0, 0, z0}, {x0 + cell, 0, z0}, {x0 + cell, 0, z0 + cell}, {x0, 0, z0 + cell}},
                        Vec3::Up(), c);
        }
    MeshLibrary::Add(ground.Finish());
    MeshBuilder blade(TestBlade);
    const Color root = MeshBuilder::Tinted(0.55f, 0.55f, 0.55f);
    blade.Face({{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0.4f, 0}}, {0, 0, -1},
               std::vector<Color>{root, root, MeshBuilder::Tinted(1, 1, 1)});
    MeshLibrary::Add(blade.Finish());
}

std::string OutputDir() {
    // The app sits in <build>/app, so its grandparent is the build folder.
    return (std::filesystem::path(VERDALITH_APP_PATH).parent_path().parent_path() / "captures").string();
}

class GLRendererTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        AddTestMeshes();
        FrameTiming::Reset();
        Shader::ClearGlobals();
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (!renderer.InitOffscreen(W, H)) {
            std::string why = Log::Entries().empty() ? "no reason logged" : Log::Entries().back().message;
            GTEST_SKIP() << "no GL context on this machine: " << why;
        }
        renderer.SetClearColor({0.55f, 0.78f, 0.95f, 1});
    }
    void TearDown() override {
        renderer.Shutdown();
        Screen::ResetSize();
        FrameTiming::Reset();
        Shader::ClearGlobals();
        WorldTest::TearDown();
    }

    // The tag makes this the camera that the renderer draws from. The size is half the visible
    // height in world units and matters to orthographic views, while the 60° field of view matters
    // to perspective ones.
    Object* MainCamera(Vec3 position, Vec3 euler, bool orthographic = false, float size = 5) {
        Object* o = CreateObject("Camera");
        o->SetTag("MainCamera");
        o->GetTransform().SetPosition(position);
        o->GetTransform().SetEulerAngles(euler);
        auto* cam = o->AddComponent<Camera>();
        cam->orthographic = orthographic;
        cam->orthographicSize = size;
        cam->fieldOfView = 60;
        return o;
    }
    // Straight down with +z at the top of the screen: world (x, z) lands at a known pixel.
    Object* TopDownCamera() { return MainCamera({0, 10, 0}, {90, 0, 0}, true, 5); }
    // Both axes come to 24 pixels per world unit: 160 / 6.67 across and 120 / 5 down. So
    // TopDownX(2) is 160 + 48 = 208 and TopDownY(2.5) is 120 - 60 = 60; z is subtracted because
    // image rows grow downwards.
    static int TopDownX(float x) { return static_cast<int>(W / 2 + x / (5.0f * W / H) * (W / 2)); }
    static int TopDownY(float z) { return static_cast<int>(H / 2 - z / 5.0f * (H / 2)); }

    MeshRenderer* Prop(const std::string& mesh, Vec3 position, Color color, Vec3 scale = Vec3::One()) {
        Object* o = CreateObject(mesh);
        o->GetTransform().SetPosition(position);
        o->GetTransform().SetLocalScale(scale);
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetMesh(mesh);
        auto m = std::make_shared<Material>("test");
        m->SetColor("_Color", color);
        r->SetSharedMaterial(m);
        return r;
    }
    void Ground() {
        Object* o = CreateObject("Ground");
        o->AddComponent<MeshRenderer>()->SetMesh(TestGround);
    }
    // Each drawn frame is also left under the build folder, to look at when a check fails.
    Image Draw() {
        renderer.DrawFrame();
        Image img;
        EXPECT_TRUE(renderer.ReadPixels(img.rgba, img.width, img.height));
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        renderer.CapturePNG(OutputDir() + "/" + info->test_suite_name() + "_" + info->name() + "_" +
                            std::to_string(drawn++) + ".png");
        return img;
    }
    int drawn = 0;

    Renderer renderer;
};

TEST_F(GLRendererTest, DrawsTheBoxWhereTheCameraLooksAndTheGroundAround) {
    // Looking down 45° at the box's centre from 6 m away.
    MainCamera({0, 6.5f, -6}, {45, 0, 0});
    Ground();
    Prop("Cube", {0, 0.5f, 0}, {1.0f, 0.15f, 0.1f, 1});
    renderer.SetSunDirection({-0.3f, -1, 0.4f});
    renderer.DrawFrame();
    EXPECT_TRUE(renderer.LastFrameStats().camera);
    EXPECT_EQ(renderer.LastFrameStats().meshDraws, 2);

    std::string path = OutputDir() + "/GLRendererTest_box.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(renderer.CapturePNG(path));
    auto bytes = Files::ReadAll(path);
    ASSERT_TRUE(bytes) << path;
    Engine::Image file;
    std::string why;
    ASSERT_TRUE(Engine::Image::DecodePNG(*bytes, file, nullptr, &why)) << why;
    const int w = file.width, h = file.height;
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    // The checks count rows from the top, as the file does.
    Image img;
    img.width = w;
    img.height = h;
    for (int y = h - 1; y >= 0; y--) {
        const uint8_t* row = file.Pixel(0, y);
        img.rgba.insert(img.rgba.end(), row, row + static_cast<size_t>(w) * 4);
    }

    Rgb centre = img.Patch(W / 2, H / 2);
    EXPECT_TRUE(Reddish(centre)) << centre.r << "," << centre.g << "," << centre.b;
    // Lit by the sun, not only by the ambient light: the faces wind the way the culling expects.
    EXPECT_GT(centre.r, 150);
    for (auto [x, y] : {std::pair{20, H - 12}, std::pair{W - 20, H - 12}, std::pair{W / 2, H - 10}}) {
        Rgb c = img.Patch(x, y);
        EXPECT_TRUE(Greenish(c)) << "ground at " << x << "," << y << ": " << c.r << "," << c.g << "," << c.b;
    }
    // The horizon is beyond the 20 m ground: sky at the top row, not ground, so rows are not upside down.
    Rgb sky = img.Patch(W / 2, 3);
    EXPECT_GT(sky.b, sky.g);
    EXPECT_GT(sky.b, sky.r);
}

// A cube turned a quarter about y is the same shape, so it must look the same: its normals have
// to turn with it.
TEST_F(GLRendererTest, TurnedMeshesAreLitByTheirTurnedNormals) {
    MainCamera({0, 2, -4}, {20, 0, 0});
    renderer.SetSunDirection({0.2f, -0.5f, 1});  // onto the front and top faces
    MeshRenderer* cube = Prop("Cube", {0, 0.5f, 0}, {0.9f, 0.9f, 0.9f, 1});
    Image straight = Draw();
    // The face that now looks at the camera used to look sideways. If its normal had stayed
    // behind, it would be lit by the sun's small x part of 0.2 instead of its z part of 1, and
    // would come out much darker than before.
    cube->GetTransform().SetEulerAngles({0, 90, 0});
    Image turned = Draw();
    for (auto [x, y] : {std::pair{W / 2, H / 2 + 10}, std::pair{W / 2 - 20, H / 2 + 20}}) {
        Rgb a = straight.Patch(x, y), b = turned.Patch(x, y);
        EXPECT_NEAR(Brightness(a), Brightness(b), 12) << "at " << x << "," << y;
        // Without this floor, two equally dark pictures would pass the comparison above. A sum of
        // 420 out of 765 is an average of 140 per channel.
        EXPECT_GT(Brightness(a), 3 * 140) << "the front face is in the sun";
    }
}

TEST_F(GLRendererTest, WorldRightAndForwardAreScreenRightAndUp) {
    TopDownCamera();
    Ground();
    // Three colours at three places expose a mirrored or swapped axis. Red belongs at pixel (208,
    // 120), blue at (112, 120) and yellow at (160, 60); the matching spot below the centre, (160,
    // 180), has to stay ground.
    Prop("Cube", {2, 0.5f, 0}, {1, 0.1f, 0.1f, 1});
    Prop("Cube", {-2, 0.5f, 0}, {0.1f, 0.1f, 1, 1});
    Prop("Cube", {0, 0.5f, 2.5f}, {1, 0.9f, 0.1f, 1});
    Image img = Draw();
    Rgb right = img.Patch(TopDownX(2), TopDownY(0));
    Rgb left = img.Patch(TopDownX(-2), TopDownY(0));
    Rgb ahead = img.Patch(TopDownX(0), TopDownY(2.5f));
    EXPECT_TRUE(Reddish(right)) << right.r << "," << right.g << "," << right.b;
    EXPECT_TRUE(Bluish(left)) << left.r << "," << left.g << "," << left.b;
    EXPECT_TRUE(Yellowish(ahead)) << ahead.r << "," << ahead.g << "," << ahead.b;
    EXPECT_TRUE(Greenish(img.Patch(TopDownX(0), TopDownY(-2.5f))));
}

TEST_F(GLRendererTest, AParticleSystemOfBladesIsOneInstancedDraw) {
    TopDownCamera();
    Ground();
    Object* field = CreateObject("Field");
    auto* ps = field->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->startLifetime = 0;
    ps->shape.size = {3, 0, 3};
    ps->SetMaxParticles(600);
    ps->SetStartSize(Vec3{0.3f, 1.5f, 0.3f});
    ps->SetStartColor(Color(1, 0.95f, 0.1f, 1));
    ps->Emit(600);
    ASSERT_EQ(ps->ParticleCount(), 600);
    auto* pr = field->AddComponent<ParticleRenderer>();
    pr->mesh = TestBlade;
    pr->grass = true;

    pr->SetEnabled(false);
    Image without = Draw();
    const RenderStats before = renderer.LastFrameStats();
    EXPECT_EQ(before.particleDraws, 0);

    pr->SetEnabled(true);
    Image with = Draw();
    const RenderStats after = renderer.LastFrameStats();
    EXPECT_EQ(after.particleDraws, 1);
    EXPECT_EQ(after.particleInstances, 600);
    EXPECT_EQ(after.drawCalls - before.drawCalls, 1) << "all 600 blades in a single call";
    EXPECT_EQ(without.Count(Yellowish), 0);
    EXPECT_GT(with.Count(Yellowish), 500) << "the blades show in their particle colour";

    // Cut blades leave holes in the pool; only the living ones are drawn.
    ps->SetMaxParticles(250);
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().particleInstances, 250);
    EXPECT_EQ(renderer.LastFrameStats().particleDraws, 1);
}

TEST_F(GLRendererTest, BladesBendOnlyForLiveAffectorSlots) {
    // From the side, low, so a blade leaning over changes what covers the sky.
    MainCamera({0, 0.5f, -4}, {5, 0, 0});
    Object* field = CreateObject("Field");
    auto* ps = field->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->startLifetime = 0;
    ps->shape.size = {2, 0, 2};
    ps->SetMaxParticles(400);
    ps->SetStartSize(Vec3{0.2f, 3.0f, 0.2f});
    ps->Emit(400);
    auto* blades = field->AddComponent<ParticleRenderer>();
    blades->mesh = TestBlade;
    blades->grass = true;
    renderer.SetGrassLook({1.4f, 0.9f, 0.0f, 0.0f, {1, 0}});  // no wind: only the affectors move blades

    Image still = Draw();
    std::vector<Vec4> slots(10, Vec4(0, 0, 0, 0));
    slots[3] = Vec4(0.1f, 0, 0.1f, 0);  // a free slot at the field's centre must bend nothing
    Shader::SetGlobalVectorArray("_GrassAffectors", slots);
    Image freeSlot = Draw();
    slots[3] = Vec4(0, 0, 0, 1);
    Shader::SetGlobalVectorArray("_GrassAffectors", slots);
    Image bent = Draw();

    auto differing = [](const Image& a, const Image& b) {
        int n = 0;
        for (size_t i = 0; i < a.rgba.size(); i += 4)
            n += std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) > 30 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(differing(still, freeSlot), 0);
    EXPECT_GT(differing(still, bent), 300);
}

TEST_F(GLRendererTest, ShadowsDarkenTheGroundBesideTheBoxOnlyWhenOn) {
    TopDownCamera();
    Ground();
    Prop("Cube", {0, 0.5f, 0}, {1, 1, 1, 1});
    // Sunlight travelling towards +x at 45°: the unit box shades x in (0.5, 1.5) beside it.
    renderer.SetSunDirection({1, -1, 0});

    // The same scene is drawn with shadows on and then off, so each spot is compared with itself
    // and the ground's own colour drops out of the result.
    renderer.SetShadows(true);
    Image on = Draw();
    EXPECT_GT(renderer.LastFrameStats().shadowDraws, 0);
    EXPECT_TRUE(renderer.LastFrameStats().shadows);
    renderer.SetShadows(false);
    Image off = Draw();
    EXPECT_EQ(renderer.LastFrameStats().shadowDraws, 0);

    // World x = 1 is the middle of the shaded strip and lands on column 184. The shadow has to
    // take away more than 15 %: with 300 unshaded, the shaded sum must be below 255.
    int shaded = Brightness(on.Patch(TopDownX(1.0f), TopDownY(0)));
    int unshaded = Brightness(off.Patch(TopDownX(1.0f), TopDownY(0)));
    EXPECT_LT(shaded, unshaded * 85 / 100) << "in the box's shadow";
    // The sun comes from -x, so this spot lies on the lit side of the box. It guards against a
    // shadow pass that darkens the whole ground, which the check above would accept.
    int farOn = Brightness(on.Patch(TopDownX(-3), TopDownY(0)));
    int farOff = Brightness(off.Patch(TopDownX(-3), TopDownY(0)));
    EXPECT_NEAR(farOn, farOff, 6) << "ground away from the box is lit either way";
    EXPECT_TRUE(Greenish(off.Patch(TopDownX(1.0f), TopDownY(0))));
}

// ---- instanced meshes, culling and fades ---------------------------------------------------

// Boxes that look alike but are meshes of their own, so each is a draw of its own.
std::string SeparateBox(int i) {
    const std::string name = "test_box_" + std::to_string(i);
    if (!MeshLibrary::Has(name)) {
        MeshBuilder b(name);
        b.Box({0, 0, 0}, {1, 1, 1}, MeshBuilder::Tinted(1, 1, 1));
        MeshLibrary::Add(b.Finish());
    }
    return name;
}

// Props of one mesh drawn as one instanced call must each keep their own place, turn, size and
// tint: the picture is the one drawn a call per prop.
TEST_F(GLRendererTest, PropsOfOneMeshDrawnTogetherLookAsWhenDrawnOneByOne) {
    MainCamera({0, 7, -7}, {45, 0, 0});
    renderer.SetSunDirection({-0.4f, -1, 0.3f});
    Ground();
    struct Placed {
        Vec3 at, euler, scale;
        Color color;
    };
    const Placed props[] = {
        {{-3, 0.5f, 0}, {0, 0, 0}, {1, 1, 1}, {1, 0.1f, 0.1f, 1}},
        {{-1, 0.75f, 1}, {0, 30, 0}, {0.8f, 1.5f, 0.8f}, {0.1f, 0.2f, 1, 1}},
        {{1, 0.4f, -1}, {0, 60, 10}, {1.6f, 0.8f, 0.6f}, {1, 0.9f, 0.1f, 1}},
        {{3, 1, 0.5f}, {20, 45, 0}, {1, 2, 1}, {0.9f, 0.9f, 0.9f, 1}},
        {{0, 0.25f, 2.5f}, {0, 0, 0}, {3, 0.5f, 0.5f}, {0.6f, 0.2f, 0.8f, 1}},
        {{-2, 0.3f, -2.5f}, {0, 80, 0}, {0.6f, 0.6f, 0.6f}, {0.2f, 0.8f, 0.8f, 1}},
    };
    auto place = [&](bool shared) {
        std::vector<Object*> made;
        for (size_t i = 0; i < std::size(props); i++) {
            const Placed& p = props[i];
            MeshRenderer* r =
                Prop(shared ? "Cube" : SeparateBox(static_cast<int>(i)), p.at, p.color, p.scale);
            r->GetTransform().SetEulerAngles(p.euler);
            made.push_back(&r->GetObject());
        }
        return made;
    };
    for (bool shadows : {true, false}) {
        SCOPED_TRACE(shadows ? "shadows on" : "shadows off");
        renderer.SetShadows(shadows);
        std::vector<Object*> one = place(false);
        Image apart = Draw();
        const RenderStats byOne = renderer.LastFrameStats();
        for (Object* o : one) DestroyNow(o);
        std::vector<Object*> all = place(true);
        Image together = Draw();
        const RenderStats shared = renderer.LastFrameStats();
        for (Object* o : all) DestroyNow(o);

        EXPECT_EQ(byOne.meshDraws, 7);
        EXPECT_EQ(shared.meshDraws, 7);
        EXPECT_EQ(byOne.drawCalls - shared.drawCalls, shadows ? 10 : 5)
            << "six props in one call instead of six, in the view and into the shadow map";
        EXPECT_EQ(shared.shadowDraws, shadows ? 2 : 0);
        int differing = 0;
        for (size_t i = 0; i < apart.rgba.size(); i++) differing += apart.rgba[i] != together.rgba[i] ? 1 : 0;
        EXPECT_EQ(differing, 0);
        EXPECT_GT(together.Count(Reddish), 100);
        EXPECT_GT(together.Count(Yellowish), 100);
    }
}

// What lies wholly outside the view is not drawn and changes nothing in the picture; if it
// stands inside the sun's box, its shadow still falls into the view.
TEST_F(GLRendererTest, WhatLiesOutsideTheViewIsLeftOutButStillCastsItsShadow) {
    TopDownCamera();  // sees x within ±6.7 and z within ±5
    Ground();
    Prop("Cube", {0, 0.5f, 0}, {1, 0.1f, 0.1f, 1});
    renderer.SetSunDirection({-1, -1, 0});  // travelling towards -x at 45°
    const Image alone = Draw();
    const RenderStats aloneStats = renderer.LastFrameStats();
    EXPECT_EQ(aloneStats.meshCulled, 0);

    struct Case {
        const char* what;
        Vec3 at, scale;
        bool shadowInView;
    };
    const Case cases[] = {
        {"far beyond the top of the screen", {0, 0.5f, 40}, {1, 1, 1}, false},
        {"above the camera", {0, 12, 0}, {1, 1, 1}, false},
        // 4 m tall just past the right edge: the sun lays its shadow from x = 7 back to x = 3.
        {"a tower just past the right edge", {7.5f, 2, 0}, {1, 4, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshRenderer* outside = Prop("Cube", c.at, {0.1f, 0.1f, 1, 1}, c.scale);
        const Image with = Draw();
        const RenderStats s = renderer.LastFrameStats();
        DestroyNow(&outside->GetObject());
        EXPECT_EQ(s.meshCulled, 1);
        EXPECT_EQ(s.meshDraws, aloneStats.meshDraws);
        EXPECT_EQ(with.Count(Bluish), 0);
        int differing = 0;
        for (size_t i = 0; i < with.rgba.size(); i++) differing += with.rgba[i] != alone.rgba[i] ? 1 : 0;
        if (c.shadowInView) {
            EXPECT_LT(Brightness(with.Patch(TopDownX(5), TopDownY(0))),
                      Brightness(alone.Patch(TopDownX(5), TopDownY(0))) * 85 / 100);
        } else {
            EXPECT_EQ(differing, 0);
        }
    }
}

// A fade below 1 dissolves a prop by a fixed pattern: about that share of its pixels still
// show, the ground shows through the rest, and its shadow stays whole. At 0 it is not drawn.
TEST_F(GLRendererTest, AFadedPropShowsItsFadeOfPixelsAndKeepsItsShadow) {
    TopDownCamera();
    Ground();
    renderer.SetSunDirection({1, -1, 0});  // the box shades x in (1.5, 2.5) beside it
    MeshRenderer* box = Prop("Cube", {0, 0.5f, 0}, {1, 0.1f, 0.1f, 1}, {3, 1, 3});
    // Inside the box's top, away from its edges.
    auto share = [](const Image& img, bool (*pred)(Rgb)) {
        int n = 0, all = 0;
        for (int y = TopDownY(1.2f); y <= TopDownY(-1.2f); y++)
            for (int x = TopDownX(-1.2f); x <= TopDownX(1.2f); x++, all++) n += pred(img.At(x, y)) ? 1 : 0;
        return static_cast<double>(n) / all;
    };
    const Image whole = Draw();
    const int shaded = Brightness(whole.Patch(TopDownX(2), TopDownY(0)));
    ASSERT_GT(share(whole, Reddish), 0.99);
    for (float fade : {0.75f, 0.5f, 0.25f, 0.0f}) {
        SCOPED_TRACE(fade);
        box->fade = fade;
        const Image img = Draw();
        EXPECT_NEAR(share(img, Reddish), fade, 0.04);
        EXPECT_NEAR(share(img, Greenish), 1 - fade, 0.04) << "the ground shows through";
        EXPECT_EQ(renderer.LastFrameStats().meshDraws, fade > 0 ? 2 : 1);
        EXPECT_NEAR(Brightness(img.Patch(TopDownX(2), TopDownY(0))), shaded, 6) << "the shadow stays whole";
    }
    box->fade = 1;
    const Image again = Draw();
    EXPECT_GT(share(again, Reddish), 0.99);
}

TEST_F(GLRendererTest, TerrainShowsEachLayersColourWhereItIsPainted) {
    TopDownCamera();
    auto data = std::make_shared<TerrainData>(8, 8, 3);
    data->SetSize({10, 1, 10});
    // Rows are z (far half: layer 2), columns are x (left: layer 0, right: layer 1).
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            // Gives each cell exactly one layer at full weight. Row 5 takes layer 2 at any column,
            // while in row 2 column 1 takes layer 0 and column 6 takes layer 1.
            int layer = y >= 4 ? 2 : (x < 4 ? 0 : 1);
            for (int l = 0; l < 3; l++) data->SetAlpha(x, y, l, l == layer ? 1.0f : 0.0f);
        }
    Object* o = CreateObject("Terrain");
    // The terrain extends from its corner, so -5 centres the 10 by 10 area under the camera. The
    // borders between layers then run near x = 0 and z = 0, and the probes at 2.5 sit well inside
    // their regions.
    o->GetTransform().SetPosition({-5, 0, -5});
    o->AddComponent<Terrain>()->SetData(data);
    // The position in this array is the layer index: red for layer 0, blue for layer 1 and yellow
    // for layer 2.
    Shader::SetGlobalVectorArray(
        "_TerrainLayerColors", std::vector<Vec4>{{1, 0.1f, 0.1f, 1}, {0.1f, 0.1f, 1, 1}, {1, 0.9f, 0.1f, 1}});
    Image img = Draw();
    EXPECT_EQ(renderer.LastFrameStats().terrainDraws, 1);
    Rgb nearLeft = img.Patch(TopDownX(-2.5f), TopDownY(-2.5f));
    Rgb nearRight = img.Patch(TopDownX(2.5f), TopDownY(-2.5f));
    Rgb far = img.Patch(TopDownX(0), TopDownY(2.5f));
    EXPECT_TRUE(Reddish(nearLeft)) << nearLeft.r << "," << nearLeft.g << "," << nearLeft.b;
    EXPECT_TRUE(Bluish(nearRight)) << nearRight.r << "," << nearRight.g << "," << nearRight.b;
    EXPECT_TRUE(Yellowish(far)) << far.r << "," << far.g << "," << far.b;

    // Repainting in place needs a word to the renderer; a new data object does not.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            for (int l = 0; l < 3; l++) data->SetAlpha(x, y, l, l == 1 ? 1.0f : 0.0f);
    renderer.InvalidateTerrain();
    // The near left was red in the first picture, so blue there shows that the repainted weights
    // reached the drawing.
    Image repainted = Draw();
    EXPECT_TRUE(Bluish(repainted.Patch(TopDownX(-2.5f), TopDownY(-2.5f))));
}

TEST_F(GLRendererTest, TrailsDrawAlongThePathTheObjectTook) {
    TopDownCamera();
    Ground();
    Object* mover = CreateObject("Mover");
    mover->GetTransform().SetPosition({-3, 0.1f, -2});
    auto* trail = mover->AddComponent<TrailRenderer>();
    trail->startColor = trail->endColor = Color(1, 0, 1, 1);
    trail->SetWidth(0.8f);
    for (int i = 0; i <= 12; i++) {
        // Thirteen steps of half a unit run from x = -3 to x = 3 and cross x = 0 at step 6, where
        // the picture is probed. A world frame runs after each move so that the trail can take up
        // the new position.
        mover->GetTransform().SetPosition({-3 + 0.5f * static_cast<float>(i), 0.1f, -2});
        Frames(1);
    }
    // A ribbon needs two points to have any length. Stopping here keeps a trail that recorded
    // nothing from looking like a drawing error.
    ASSERT_GE(trail->PositionCount(), 2);
    Image img = Draw();
    EXPECT_EQ(renderer.LastFrameStats().trailDraws, 1);
    auto magenta = [](Rgb c) { return c.r > 150 && c.b > 150 && c.g < 90; };
    EXPECT_TRUE(magenta(img.Patch(TopDownX(0), TopDownY(-2), 1)));
    EXPECT_FALSE(magenta(img.Patch(TopDownX(0), TopDownY(1), 1))) << "nothing where it never went";
}

TEST_F(GLRendererTest, UnknownMeshesShowAsMagentaBoxes) {
    TopDownCamera();
    Ground();
    Prop("no_such_mesh_here", {0, 0, 0}, {0.2f, 1, 0.2f, 1}, {4, 4, 4});
    Image img = Draw();
    Rgb c = img.Patch(TopDownX(0), TopDownY(0));
    EXPECT_TRUE(c.r > 150 && c.b > 150 && c.g < 80) << c.r << "," << c.g << "," << c.b;
    // A second frame meets the same unknown name again; the log must still hold one message, not
    // one per frame.
    Draw();
    EXPECT_EQ(Log::CountContaining("no_such_mesh_here"), 1);
}

TEST_F(GLRendererTest, ResolutionScaleShrinksOnlyTheSceneTarget) {
    MainCamera({0, 6.5f, -6}, {45, 0, 0});
    Ground();
    Prop("Cube", {0, 0.5f, 0}, {1.0f, 0.15f, 0.1f, 1});
    std::vector<std::pair<int, int>> interfaceSizes;
    // The drawer is called from within DrawFrame with the size it should draw at. It refers to a
    // local vector, so no frame may be drawn after this test body ends.
    renderer.SetInterfaceDrawer([&](int w, int h) { interfaceSizes.emplace_back(w, h); });

    renderer.SetResolutionScale(0.5f);
    Image img = Draw();
    const RenderStats& s = renderer.LastFrameStats();
    EXPECT_EQ(s.sceneWidth, W / 2);
    EXPECT_EQ(s.sceneHeight, H / 2);
    EXPECT_EQ(s.outputWidth, W);
    EXPECT_EQ(img.width, W) << "the scene is scaled up to the window";
    EXPECT_EQ(img.height, H);
    EXPECT_TRUE(Reddish(img.Patch(W / 2, H / 2)));
    ASSERT_EQ(interfaceSizes.size(), 1u);
    EXPECT_EQ(interfaceSizes[0], std::make_pair(W, H)) << "the interface draws at full resolution";

    // The governor moves the scale up and down; the target drawn into is reused, never stale.
    for (float scale : {0.75f, 0.6f, 1.0f, 0.5f}) {
        renderer.SetResolutionScale(scale);
        Image again = Draw();
        // The expected widths are 240, 192, 320 and 160 pixels. The order both grows and shrinks
        // the scene, so a target kept at an earlier size would be noticed.
        EXPECT_EQ(renderer.LastFrameStats().sceneWidth, static_cast<int>(std::lround(W * scale)));
        EXPECT_TRUE(Reddish(again.Patch(W / 2, H / 2))) << "at scale " << scale;
        // The probe at (40, 30) is away from the box, so a picture that is red all over does not
        // pass.
        EXPECT_FALSE(Reddish(again.Patch(W / 8, H / 8))) << "at scale " << scale;
    }
}

TEST_F(GLRendererTest, FeedsFrameTimingAndTrustsGpuTimersOnlyOnHardware) {
    MainCamera({0, 6.5f, -6}, {45, 0, 0});
    Ground();
    for (int i = 0; i < 4; i++) renderer.DrawFrame();
    EXPECT_GT(FrameTiming::CpuFrameMs(), 0.0);
    EXPECT_EQ(FrameTiming::CpuFrameMs(), renderer.CpuFrameMs());
    EXPECT_EQ(FrameTiming::GraphicsTier(), renderer.Tier());
    // A software renderer does its drawing on the CPU, so a GPU time would mean nothing. It has to
    // stay 0, which FrameTiming uses for unmeasured, and the tier has to be the lowest.
    if (Renderer::IsSoftwareRenderer(renderer.DeviceName())) {
        EXPECT_FALSE(renderer.MeasuresGpuTime());
        EXPECT_EQ(FrameTiming::GpuFrameMs(), 0.0) << renderer.DeviceName();
        EXPECT_EQ(renderer.Tier(), FrameTiming::Tier::Tier1);
    } else {
        // On hardware the test asks for the ability to measure and not for a time, since GL timer
        // results arrive some while after the commands they cover.
        EXPECT_TRUE(renderer.MeasuresGpuTime());
    }
}

TEST_F(GLRendererTest, WithoutAMainCameraOnlyTheInterfaceDraws) {
    Ground();
    int interfaceCalls = 0;
    renderer.SetInterfaceDrawer([&](int, int) { interfaceCalls++; });
    Image img = Draw();
    EXPECT_FALSE(renderer.LastFrameStats().camera);
    EXPECT_EQ(renderer.LastFrameStats().meshDraws, 0);
    EXPECT_EQ(interfaceCalls, 1);
    Rgb c = img.Patch(W / 2, H / 2);
    // The ground exists in this scene and is green, so blue above green in the middle shows that
    // it was left out.
    EXPECT_GT(c.b, c.g) << "the clear colour";
}

TEST_F(GLRendererTest, WhatIsDrawnLandsWhereTheCameraProjectsIt) {
    // An oblique camera and a box well off the centre: the renderer's picture and the camera's
    // WorldToScreenPoint, which game code uses to place panels over buildings, must agree.
    MainCamera({-3, 5, -7}, {30, 20, 0});
    Ground();
    const Vec3 spot{1.5f, 0.3f, 2.0f};
    Prop("Cube", spot, {1, 0.1f, 0.1f, 1}, {0.6f, 0.6f, 0.6f});
    Image img = Draw();
    Vec3 screen = Camera::Main()->WorldToScreenPoint(spot, {static_cast<float>(W), static_cast<float>(H)});
    ASSERT_GT(screen.z, 0);
    // The screen point has y growing upwards from the bottom, while image rows grow downwards: a y
    // of 100 becomes row 240 - 1 - 100 = 139.
    int x = static_cast<int>(screen.x), row = H - 1 - static_cast<int>(screen.y);
    // The margin of 3 keeps the patch of radius 1 inside the picture, since reading a pixel does
    // no bounds check.
    ASSERT_TRUE(x > 3 && x < W - 3 && row > 3 && row < H - 3) << x << "," << row;
    EXPECT_NE(std::abs(x - W / 2) + std::abs(row - H / 2), 0) << "off the centre, or the check proves little";
    Rgb c = img.Patch(x, row, 1);
    EXPECT_TRUE(Reddish(c)) << "at " << x << "," << row << ": " << c.r << "," << c.g << "," << c.b;
}

// ---- the interface pass --------------------------------------------------------------------

UIQuad ShapeQuad(Vec2 origin, Vec2 size, Color color, ImageShape shape = ImageShape::Rect, float radius = 0) {
    // The axes span the full edges from the bottom-left origin: a size of {120, 80} gives {120, 0}
    // and {0, 80}, an upright quad.
    UIQuad q;
    q.origin = origin;
    q.axisX = {size.x, 0};
    q.axisY = {0, size.y};
    q.size = size;
    q.color = color;
    q.shape = shape;
    q.cornerRadius = radius;
    return q;
}

// Interface points have their origin at the bottom-left; image rows start at the top.
int Row(int interfaceY) {
    // Interface y 0 is the last row, 239, and y 120 is row 119.
    return H - 1 - interfaceY;
}

TEST_F(GLRendererTest, InterfaceShapesKeepToTheirOutlines) {
    struct Case {
        ImageShape shape;
        float radius;
        bool cornerFilled;
    };
    // The corner probe (103, 83) lies 3 points inside both edges of a box from (100, 80) to (220,
    // 160). With radius 30 the corner arc is centred on (130, 110), 38 points away, so the probe
    // falls outside it. The circle stretches to the box as an ellipse, which is why the left-edge
    // probe must be red for it too.
    const Case cases[] = {
        {ImageShape::Rect, 0, true}, {ImageShape::Rounded, 30, false}, {ImageShape::Circle, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        UIDrawList list;
        list.quads.push_back(ShapeQuad({100, 80}, {120, 80}, {1, 0.1f, 0.1f, 1}, c.shape, c.radius));
        list.commands.push_back({UIDrawOp::Quads, 0, 1});
        GlyphAtlas atlas(64, 1);
        // The list and atlas are captured by reference and end with this turn of the loop; the
        // next turn installs a new drawer before it draws. The atlas is passed although this list
        // holds no glyphs.
        renderer.SetInterfaceDrawer([&](int w, int h) { renderer.DrawInterface(list, atlas, w, h); });
        Image img = Draw();
        EXPECT_EQ(renderer.LastFrameStats().interfaceDraws, 1);
        EXPECT_TRUE(Reddish(img.Patch(160, Row(120))));
        EXPECT_TRUE(Reddish(img.Patch(104, Row(120), 1))) << "just inside the left edge";
        EXPECT_EQ(Reddish(img.Patch(103, Row(83), 1)), c.cornerFilled) << "in the bounding box's corner";
        EXPECT_FALSE(Reddish(img.Patch(96, Row(120), 1))) << "outside the quad";
    }
}

// The stencil test is how an image shows only inside its mask, or (inverted) everywhere else.
TEST_F(GLRendererTest, InterfaceMasksGateQuadsByTheirStencilComparison) {
    struct Case {
        StencilCompare compare;
        bool insideShows, outsideShows;
    };
    const Case cases[] = {{StencilCompare::Equal, true, false},
                          {StencilCompare::NotEqual, false, true},
                          {StencilCompare::Always, true, true}};
    // A scaled scene's target shares the depth-stencil buffer the interface masks with.
    for (float scale : {1.0f, 0.5f})
        for (const Case& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.compare));
            SCOPED_TRACE(scale);
            renderer.SetResolutionScale(scale);
            UIDrawList list;
            UIMaskShape mask;
            // The mask covers the left half, x from 0 to 160, while the masked quad spans the full
            // width. The probes at x = 60 and x = 260 therefore differ only in being inside or
            // outside the mask.
            mask.origin = {0, 0};
            mask.axisX = {W / 2.0f, 0};
            mask.axisY = {0, static_cast<float>(H)};
            mask.size = {W / 2.0f, static_cast<float>(H)};
            mask.depth = 1;
            list.masks.push_back(mask);
            UIQuad masked = ShapeQuad({0, 0}, {static_cast<float>(W), 180}, {1, 0.1f, 0.1f, 1});
            // Matches the mask's depth of 1, the stencil value found inside it while it is pushed.
            // Equal then shows the left half, NotEqual the right half and Always both.
            masked.stencilRef = 1;
            masked.stencilCompare = c.compare;
            list.quads.push_back(masked);
            // After the pop the stencil is 0 again everywhere, so this band shows across the screen.
            UIQuad after = ShapeQuad({0, 200}, {static_cast<float>(W), 40}, {0.1f, 0.1f, 1, 1});
            after.stencilRef = 0;
            after.stencilCompare = StencilCompare::Equal;
            list.quads.push_back(after);
            // Each command names an operation, a first index and a count; push and pop index the
            // masks, Quads indexes the quads. The order is what is tested: if the pop did not undo
            // the push, the left half would keep its 1 and the blue band would be missing at x =
            // 60.
            list.commands = {{UIDrawOp::PushMask, 0, 1},
                             {UIDrawOp::Quads, 0, 1},
                             {UIDrawOp::PopMask, 0, 1},
                             {UIDrawOp::Quads, 1, 1}};
            GlyphAtlas atlas(64, 1);
            renderer.SetInterfaceDrawer([&](int w, int h) { renderer.DrawInterface(list, atlas, w, h); });
            Image img = Draw();
            EXPECT_EQ(Reddish(img.Patch(60, Row(90))), c.insideShows);
            EXPECT_EQ(Reddish(img.Patch(260, Row(90))), c.outsideShows);
            EXPECT_TRUE(Bluish(img.Patch(60, Row(220))));
            EXPECT_TRUE(Bluish(img.Patch(260, Row(220))));
        }
}

TEST_F(GLRendererTest, InterfaceGlyphsTakeTheirCoverageFromTheAtlas) {
    GlyphAtlas atlas(128, 1);
    AtlasGlyph g = atlas.Glyph(Fonts::BoxFace, 'A', 40);  // an outlined box, stroke 2 texels
    ASSERT_TRUE(g.HasInk());
    UIDrawList list;
    // Enlarging the glyph five times turns its stroke of 2 texels into 10 pixels, from x = 100 to
    // 110, so the patch around 104 lies wholly on the stroke.
    UIQuad q = ShapeQuad({100, 50}, {static_cast<float>(g.width) * 5, static_cast<float>(g.height) * 5},
                         {1, 0.9f, 0.1f, 1});
    q.kind = UIQuadKind::Glyph;
    q.texture = g.page;
    // The v coordinates are given in reverse, v1 with the minimum and v0 with the maximum, because
    // interface y grows upwards from the quad's bottom edge.
    q.uvMin = {g.u0, g.v1};
    q.uvMax = {g.u1, g.v0};
    list.quads.push_back(q);
    list.commands.push_back({UIDrawOp::Quads, 0, 1});
    // Read after the glyph has been placed, so the list carries the generation its texture
    // coordinates belong to.
    list.atlasGeneration = atlas.Generation();
    renderer.SetInterfaceDrawer([&](int w, int h) { renderer.DrawInterface(list, atlas, w, h); });
    Image img = Draw();
    const int midY = 50 + g.height * 5 / 2;
    EXPECT_TRUE(Yellowish(img.Patch(100 + 4, Row(midY), 1))) << "on the box's left stroke";
    EXPECT_FALSE(Yellowish(img.Patch(100 + g.width * 5 / 2, Row(midY), 1))) << "the box is hollow";
}

// A sprite file that is missing or is no image: its quad is drawn as its plain shape, and the
// log names the file once, with what is wrong with it.
TEST_F(GLRendererTest, ABrokenOrMissingSpriteIsNamedOnceAndDrawnAsItsShape) {
    const std::string savedRoot = Assets::Root();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "verdalith_bad_sprites";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Sprites");
    // This ASSERT comes before the asset root is changed, so a failed write leaves the shared root
    // as it was.
    ASSERT_TRUE(Files::WriteText((folder / "Sprites" / "broken.png").string(), "not a picture"));
    Assets::SetRoot(folder.string());

    UIDrawList list;
    list.sprites = {"Sprites/broken", "Sprites/absent"};
    for (int i = 0; i < 2; i++) {
        // The quads start at x = 40 and x = 200 and are 80 wide, so the probes at 80 and 240 hit
        // their middles. The texture number is an index into the list's sprites: 0 is the broken
        // file and 1 the absent one.
        UIQuad q = ShapeQuad({40.0f + 160.0f * static_cast<float>(i), 60}, {80, 60}, {1, 0.1f, 0.1f, 1});
        q.kind = UIQuadKind::Sprite;
        q.texture = i;
        list.quads.push_back(q);
    }
    list.commands.push_back({UIDrawOp::Quads, 0, 2});
    GlyphAtlas atlas(64, 1);
    renderer.SetInterfaceDrawer([&](int w, int h) { renderer.DrawInterface(list, atlas, w, h); });
    Image img = Draw();
    // Draws again with the same two bad sprites, so a renderer that logged on each frame would
    // give counts of 2.
    Draw();
    // The asset root is shared by the whole process. It is put back once both frames are drawn, as
    // the checks below need just the picture and the log.
    Assets::SetRoot(savedRoot);
    std::filesystem::remove_all(folder);

    EXPECT_TRUE(Reddish(img.Patch(80, Row(90))));
    EXPECT_TRUE(Reddish(img.Patch(240, Row(90))));
    int broken = 0, absent = 0;
    for (const auto& e : Log::Entries()) {
        // The opening bracket is part of the search, so the message has to go on with a reason
        // after the file name.
        if (e.message.find("broken.png cannot be decoded (") != std::string::npos) broken++;
        if (e.message.find("no sprite \"Sprites/absent\"") != std::string::npos) absent++;
    }
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(absent, 1);
}

TEST_F(GLRendererTest, TheCanvasInterfaceDrawsTheImagesInPlay) {
    Object* canvas = CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<UIRect>();
    Object* button = CreateObject("Button");
    auto* rect = button->AddComponent<UIRect>();
    // Both anchors sit at the bottom-left corner, so the position is counted from there and can be
    // probed directly at (80, 60).
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->anchoredPosition = {80, 60};
    rect->sizeDelta = {60, 40};
    auto* image = button->AddComponent<UIImage>();
    image->color = {1, 0.1f, 0.1f, 1};
    button->SetParent(canvas, false);
    renderer.UseCanvasInterface();
    Image img = Draw();
    EXPECT_EQ(Screen::Width(), W) << "laid out at the size it is drawn";
    EXPECT_TRUE(Reddish(img.Patch(80, Row(60))));
    EXPECT_FALSE(Reddish(img.Patch(200, Row(160))));
    EXPECT_GE(renderer.LastFrameStats().interfaceDraws, 1);
}

TEST_F(GLRendererTest, TheEdgeFlashBrightensTheRimAndFadesWithItsLevel) {
    float level = 0;
    // A dark background leaves room to brighten. The fixture's sky colour has blue at 0.95
    // already, where a glow would soon hit the limit of 255.
    renderer.SetClearColor({0.1f, 0.1f, 0.1f, 1});
    // The level is asked for through a callback that refers to the local variable, so changing the
    // variable alters the next frame without installing anything again.
    renderer.UseCanvasInterface([&level] { return level; });
    Image calm = Draw();
    level = 1;
    Image flash = Draw();
    level = 0.5f;
    Image half = Draw();
    auto sum = [](Rgb c) { return c.r + c.g + c.b; };
    // Every edge glows; the middle keeps the clear colour.
    for (auto [x, y] : {std::pair{W / 2, 1}, {W / 2, H - 2}, {1, H / 2}, {W - 2, H / 2}}) {
        // Single pixels are read because these points lie one pixel from the edge, where a patch
        // of radius 2 would reach outside the picture.
        EXPECT_GT(sum(flash.At(x, y)), sum(calm.At(x, y)) + 60) << x << "," << y;
        EXPECT_GT(sum(half.At(x, y)), sum(calm.At(x, y)) + 20) << x << "," << y;
        EXPECT_LT(sum(half.At(x, y)), sum(flash.At(x, y))) << x << "," << y;
    }
    EXPECT_EQ(sum(flash.At(W / 2, H / 2)), sum(calm.At(W / 2, H / 2)));
}

// ---- start-up failures and the hook ------------------------------------------------------

class RendererStartTest : public TestSupport::WorldTest {};

TEST_F(RendererStartTest, NoWindowIsRefusedWithAReason) {
    Renderer r;
    EXPECT_FALSE(r.Init(nullptr));
    EXPECT_FALSE(r.Ready());
    EXPECT_TRUE(Log::Contains("Render: no window"));
    // A renderer that failed to start has to accept draw and capture calls, do nothing and write
    // no file.
    r.DrawFrame();
    EXPECT_FALSE(r.CapturePNG(OutputDir() + "/never.png"));
    EXPECT_FALSE(std::filesystem::exists(OutputDir() + "/never.png"));
}

// The driver a context loaded is not unloaded with the context: the next window starts without
// a second driver start-up, and nothing is left of its thread-local blocks for tools that walk
// them at exit.
TEST_F(RendererStartTest, TheLibrariesOfAContextStayLoadedAfterItEnds) {
    // Collects the names of the shared libraries loaded at this moment. dl_iterate_phdr takes a
    // plain function pointer, so the inner lambda captures nothing and receives the set through
    // the void pointer. Returning 0 continues the walk, and entries without a name, such as the
    // main program, are passed over.
    auto loaded = [] {
        std::set<std::string> names;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* out) {
                if (info->dlpi_name && info->dlpi_name[0])
                    static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
                return 0;
            },
            &names);
        return names;
    };
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Renderer r;
    if (!r.InitOffscreen(32, 32)) GTEST_SKIP() << "no GL context on this machine";
    r.DrawFrame();
    const std::set<std::string> during = loaded();
    r.Shutdown();
    // If video were still running, the libraries would be in use anyway and the comparison below
    // would prove nothing, so the test stops here.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the renderer started video and stopped it again";
    const std::set<std::string> after = loaded();
    for (const std::string& name : during) EXPECT_TRUE(after.count(name)) << name << " was unloaded";
}

TEST_F(RendererStartTest, AnEmptyOffscreenSizeIsRefused) {
    Renderer r;
    EXPECT_FALSE(r.InitOffscreen(0, 240));
    EXPECT_TRUE(Log::Contains("Render: cannot draw offscreen"));
}

TEST_F(RendererStartTest, AWindowWithoutOpenGLGivesNoContextAndNoCrash) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    // The window is created without SDL_WINDOW_OPENGL, which is what makes the context fail
    // although the window itself is valid.
    SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    if (!plain) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        GTEST_SKIP() << "no window: " << SDL_GetError();
    }
    {
        // The inner scope ends the renderer before its window is destroyed. The window belongs to
        // the test, as does the video start that is matched by SDL_QuitSubSystem on each way out.
        Renderer r;
        EXPECT_FALSE(r.Init(plain));
        EXPECT_FALSE(r.Ready());
        EXPECT_TRUE(Log::Contains("Render: cannot create an OpenGL 3.3 core context"));
        r.DrawFrame();  // must not reach GL
    }
    SDL_DestroyWindow(plain);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(RendererStartTest, NoVideoDriverIsRefusedWithSDLsReason) {
    // SDL chooses its driver when video starts, so the variable set below would have no effect on
    // video that is already running.
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "SDL video is already running in this process";
    const char* before = std::getenv("SDL_VIDEODRIVER");
    // Copied at once, because setenv may overwrite or free the text that getenv pointed to. The
    // pointer itself is used later just to tell an unset variable from an empty one.
    std::string saved = before ? before : "";
    setenv("SDL_VIDEODRIVER", "no_such_video_driver", 1);
    Renderer r;
    // The result is kept and the environment restored before anything is checked, so that later
    // tests see the driver setting they started with.
    bool ok = r.InitOffscreen(64, 64);
    if (before)
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Log::Contains("Render: cannot start SDL video"));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "a failed start leaves nothing running";
}

TEST_F(RendererStartTest, AnInstalledHookOutlivesItsRendererSafely) {
    int earlier = 0;
    world.drawHook = [&] { earlier++; };
    {
        NullRenderer r;
        // Install keeps the hook already present and calls it too. The count of 2 is made of one
        // frame with the renderer alive and one after it has gone.
        r.Install();
        Frames(1);
    }
    Frames(1);  // the renderer is gone; the hook must skip it, not call into freed memory
    EXPECT_EQ(earlier, 2) << "the hook that was there first still runs";
    // The hook refers to a local variable, while the world lives on until the fixture is torn
    // down.
    world.drawHook = nullptr;
}

TEST_F(RendererStartTest, TheNullRendererDrawsAndMeasuresNothing) {
    FrameTiming::Reset();
    NullRenderer r;
    EXPECT_TRUE(r.InitOffscreen(320, 240));
    r.DrawFrame();
    EXPECT_EQ(r.CpuFrameMs(), 0.0);
    EXPECT_EQ(r.GpuFrameMs(), 0.0);
    EXPECT_EQ(FrameTiming::CpuFrameMs(), 0.0);
    std::vector<uint8_t> pixels;
    // Starting at -1 shows that a failed read still sets the width to 0 instead of leaving it
    // untouched.
    int w = -1, h = -1;
    EXPECT_FALSE(r.ReadPixels(pixels, w, h));
    EXPECT_EQ(w, 0);
}

TEST(RendererTierTest, SoftwareRenderersAreTheLowestTier) {
    struct Case {
        const char* name;
        int major, minor, maxTexture;
        bool software;
        FrameTiming::Tier tier;
    };
    // A software name decides the tier by itself: llvmpipe reports GL 4.5 and 16384 textures, yet
    // stays at Tier1. The words LLVM and Mesa are not enough to go by, since they also occur in
    // the names of hardware rows. Among those, 4.6 with 16384 gives Tier3, while 4.2 or 3.3 with
    // 8192 gives Tier2.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 4, 5, 16384, true, FrameTiming::Tier::Tier1},
        {"softpipe", 3, 3, 8192, true, FrameTiming::Tier::Tier1},
        {"Mesa Software Rasterizer", 3, 3, 8192, true, FrameTiming::Tier::Tier1},
        {"Google SwiftShader", 4, 5, 16384, true, FrameTiming::Tier::Tier1},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", 4, 6, 16384, false,
         FrameTiming::Tier::Tier3},
        {"Mesa Intel(R) HD Graphics 4000 (IVB GT2)", 4, 2, 8192, false, FrameTiming::Tier::Tier2},
        {"Mali-G52", 3, 3, 8192, false, FrameTiming::Tier::Tier2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Renderer::IsSoftwareRenderer(c.name), c.software);
        EXPECT_EQ(Renderer::ClassifyTier(c.name, c.major, c.minor, c.maxTexture), c.tier);
    }
}

}  // namespace

namespace {

using Engine::RenderStats;

class GLRendererFrameTest : public GLRendererTest {
protected:
    ParticleSystem* Field(Vec3 at, int blades) {
        Object* o = CreateObject("Field");
        o->GetTransform().SetPosition(at);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->playOnAwake = false;
        ps->startLifetime = 0;
        ps->shape.size = {3, 0, 3};
        ps->SetMaxParticles(blades);
        ps->SetStartSize(Vec3{0.3f, 1.5f, 0.3f});
        ps->Emit(blades);
        auto* pr = o->AddComponent<ParticleRenderer>();
        pr->mesh = TestBlade;
        pr->grass = true;
        return ps;
    }
};

// The frame ends where it is shown: at full scale and unsmoothed nothing is copied; a scaled
// scene is copied up once, or smoothed and scaled in the same single pass.
TEST_F(GLRendererFrameTest, CopiesAndFullScreenPassesOnlyWhereTheyAddSomething) {
    MainCamera({0, 6.5f, -6}, {45, 0, 0});
    Ground();
    Prop("Cube", {0, 0.5f, 0}, {1.0f, 0.15f, 0.1f, 1});
    struct Case {
        float scale;
        bool smooth;
        int copies, passes;
    } cases[] = {
        {1, false, 0, 0}, {0.5f, false, 1, 0}, {1, true, 0, 1}, {0.5f, true, 0, 1}, {1, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.smooth ? ", smoothed" : ""));
        renderer.SetResolutionScale(c.scale);
        FrameTiming::SetAntiAliasing(c.smooth);
        Image img = Draw();
        const RenderStats& s = renderer.LastFrameStats();
        EXPECT_EQ(s.fullScreenCopies, c.copies);
        EXPECT_EQ(s.fullScreenPasses, c.passes);
        EXPECT_EQ(img.width, W);
        EXPECT_TRUE(Reddish(img.Patch(W / 2, H / 2)));
        EXPECT_FALSE(Reddish(img.Patch(W / 8, H / 8)));
    }
}

// Smoothing blends across the box's outline and nowhere else.
TEST_F(GLRendererFrameTest, SmoothingChangesOnlyPixelsAtEdges) {
    MainCamera({0, 6.5f, -6}, {45, 20, 0});
    Ground();
    Prop("Cube", {0, 0.5f, 0}, {1.0f, 0.15f, 0.1f, 1});
    FrameTiming::SetAntiAliasing(false);
    Image sharp = Draw();
    FrameTiming::SetAntiAliasing(true);
    Image smooth = Draw();
    int changed = 0, changedAwayFromRed = 0;
    for (int y = 2; y < H - 2; y++)
        for (int x = 2; x < W - 2; x++) {
            Rgb a = sharp.At(x, y), b = smooth.At(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 24) continue;
            changed++;
            bool nearRed = false;
            for (int j = -2; j <= 2 && !nearRed; j++)
                for (int i = -2; i <= 2 && !nearRed; i++) nearRed = Reddish(sharp.At(x + i, y + j));
            changedAwayFromRed += nearRed ? 0 : 1;
        }
    EXPECT_GT(changed, 20) << "the box's outline is blended";
    EXPECT_LT(changed, W * H / 50) << "only the outline";
    EXPECT_LT(changedAwayFromRed, changed / 4) << "the flat ground stays as it was";
}

TEST_F(GLRendererFrameTest, CountsTheFragmentsOfEachPass) {
    if (!renderer.SetCountFragments(true)) GTEST_SKIP() << "this context cannot count samples";
    TopDownCamera();
    Ground();
    renderer.SetShadows(true);
    FrameTiming::SetAntiAliasing(false);
    const int64_t pixels = W * H;
    renderer.DrawFrame();
    RenderStats s = renderer.LastFrameStats();
    EXPECT_NEAR(static_cast<double>(s.fragments[RenderStats::Meshes]), static_cast<double>(pixels),
                static_cast<double>(pixels) * 0.01)
        << "the ground fills the view once";
    EXPECT_EQ(s.fragments[RenderStats::Shadow], 0) << "the ground faces the sun and shades nothing under it";
    EXPECT_EQ(s.fragments[RenderStats::Post], 0);

    Prop("Cube", {0, 0.5f, 0}, {1, 1, 1, 1});
    Field({3, 0, 0}, 600);
    FrameTiming::SetAntiAliasing(true);
    renderer.DrawFrame();
    s = renderer.LastFrameStats();
    EXPECT_GT(s.fragments[RenderStats::Shadow], 0) << "the box casts";
    EXPECT_GT(s.fragments[RenderStats::Particles], 0);
    EXPECT_EQ(s.fragments[RenderStats::Post], pixels) << "smoothing shades every pixel once";
    // Grass goes first: the ground under the blades is hidden before it is shaded.
    EXPECT_LT(s.fragments[RenderStats::Meshes] + s.fragments[RenderStats::Particles], pixels * 13 / 10);

    renderer.SetCountFragments(false);
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().fragments[RenderStats::Meshes], -1) << "not counted";
}

// What lies wholly outside the view costs nothing: a field off screen is not drawn, a caster
// outside the sun's box over the seen ground is not drawn into the shadow map.
TEST_F(GLRendererFrameTest, FieldsAndCastersOutOfViewAreSkipped) {
    TopDownCamera();
    Ground();
    renderer.SetShadows(true);
    Field({0, 0, 0}, 300);
    renderer.DrawFrame();
    const RenderStats one = renderer.LastFrameStats();
    EXPECT_EQ(one.particleDraws, 1);
    EXPECT_EQ(one.particleInstances, 300);

    Field({60, 0, 0}, 300);
    Prop("Cube", {0, 0.5f, 80}, {1, 1, 1, 1});
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().particleDraws, 1) << "the far field is skipped";
    EXPECT_EQ(renderer.LastFrameStats().shadowDraws, one.shadowDraws) << "the far box casts nowhere seen";

    Prop("Cube", {2, 0.5f, 0}, {1, 1, 1, 1});
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().shadowDraws, one.shadowDraws + 1);
    Prop("Cube", {-2, 0.5f, 1}, {1, 1, 1, 1});
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().shadowDraws, one.shadowDraws + 1)
        << "casters of one mesh share a draw";
}

// Distant grass is drawn thinner, its blades wider; near grass is drawn whole.
TEST_F(GLRendererFrameTest, DistantBladesAreThinnedNearOnesKept) {
    MainCamera({0, 2, -6}, {10, 0, 0});
    Field({0, 0, 0}, 2000);
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().bladesLeftOut, 0);
    EXPECT_EQ(renderer.LastFrameStats().particleInstances, 2000);

    World::Get().FindComponents<ParticleSystem>()[0]->GetTransform().SetPosition({0, 0, 40});
    renderer.DrawFrame();
    const int left = renderer.LastFrameStats().bladesLeftOut;
    EXPECT_GT(left, 2000 * 4 / 10) << "past 32 m only the least share, a half, is drawn";
    EXPECT_LT(left, 2000 * 6 / 10);
    renderer.DrawFrame();
    EXPECT_EQ(renderer.LastFrameStats().bladesLeftOut, left) << "a still camera keeps the same blades";
}

}  // namespace
