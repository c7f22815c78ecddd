// Draws the shipped first level on the offscreen video driver and checks the pictures for
// real content: grass where the fields are, the mower where it stands, fewer blades after
// mowing. Both frames are written as PNGs next to the test binary.
#include "tests/play/PlaySupport.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/Assets.h"
#include "engine/render/Camera.h"
#include "engine/render/GLRenderer.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "src/farm/Animal.h"
#include "src/farm/Buyable.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/ResourcesDisplay.h"
#include "src/tools/Autopilot.h"

namespace {

class RenderLevel : public PlaySupport::PlayTest {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        PlayTest::SetUp();
    }
    void TearDown() override {
        renderer.Shutdown();
        Engine::Screen::ResetSize();
        PlayTest::TearDown();
    }
    // The share of pixels in a square around a screen point whose colour is mostly green.
    double GreenShare(const std::vector<uint8_t>& rgba, int w, int h, Engine::Vec3 screen, int half) {
        int cx = static_cast<int>(screen.x), cy = h - 1 - static_cast<int>(screen.y);  // rows top first
        int green = 0, total = 0;
        for (int y = cy - half; y <= cy + half; y++)
            for (int x = cx - half; x <= cx + half; x++) {
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                total++;
                if (p[1] > p[0] + 15 && p[1] > p[2] + 15) green++;
            }
        return total ? static_cast<double>(green) / total : 0;
    }
    // Pixels of a screen rectangle (y up) that differ clearly between two frames.
    static int Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h,
                       Engine::ScreenArea area) {
        int n = 0;
        for (int y = std::max(0, int(area.min.y)); y < std::min(h, int(area.max.y)); y++)
            for (int x = std::max(0, int(area.min.x)); x < std::min(w, int(area.max.x)); x++) {
                size_t i = (static_cast<size_t>(h - 1 - y) * w + x) * 4;
                int d = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
                if (d > 60) n++;
            }
        return n;
    }
    std::vector<uint8_t> Redraw() {
        renderer.DrawFrame();
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer.ReadPixels(rgba, w, h));
        return rgba;
    }
    std::string Output(const char* name) {
        return (std::filesystem::path(VERDALITH_APP_PATH).parent_path().parent_path() / name).string();
    }
    Engine::Renderer renderer;
};

TEST_F(RenderLevel, TheFirstLevelDrawsItsFieldsAndMowerAndMowingThinsTheGrass) {
    Engine::Screen::SetSize(540, 960);
    if (!renderer.InitOffscreen(540, 960)) GTEST_SKIP() << "no GL context here: " << SDL_GetError();
    renderer.Install();
    renderer.UseCanvasInterface();
    Start({Engine::Assets::Root() + "/scenes/Level1.json"});
    Frames(70);  // the fields fill at their first distance check

    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(renderer.ReadPixels(rgba, w, h));
    EXPECT_TRUE(renderer.CapturePNG(Output("level1-opening.png")));
    Engine::Camera* cam = Engine::Camera::Main();
    ASSERT_NE(cam, nullptr);
    auto* field = world.FindComponent<Verdalith::GrassPlane>();
    ASSERT_NE(field, nullptr);
    Engine::Vec3 fieldOnScreen =
        cam->WorldToScreenPoint(field->GetTransform().Position(), {float(w), float(h)});
    EXPECT_GT(GreenShare(rgba, w, h, fieldOnScreen, 20), 0.6) << "grass colour dominates the field";
    int bladesBefore = renderer.LastFrameStats().particleInstances;
    EXPECT_GT(bladesBefore, 10000);

    // The mower's body is not grass- or ground-coloured where it stands.
    Engine::Vec3 mowerOnScreen = cam->WorldToScreenPoint(
        Verdalith::Lawnmower::Player()->GetTransform().Position() + Engine::Vec3(0, 0.6f, 0),
        {float(w), float(h)});
    EXPECT_LT(GreenShare(rgba, w, h, mowerOnScreen, 4), 0.9) << "the mower shows at its projected position";

    // Price boards hang over the buildings on screen: hiding one changes the picture around
    // the projection of its object, and only there.
    int boardsSeen = 0;
    for (Verdalith::Buyable* b : world.FindComponents<Verdalith::Buyable>()) {
        Verdalith::ResourcesDisplay* board = b->resourcesDisplay.Get();
        if (!board || !board->GetObject().ShownInScene()) continue;
        Engine::Vec3 at = cam->WorldToScreenPoint(board->GetTransform().Position(), {float(w), float(h)});
        if (at.z <= 0 || at.x < 60 || at.x > w - 60 || at.y < 60 || at.y > h - 60) continue;
        std::vector<uint8_t> with = Redraw();
        board->GetObject().SetShown(false);
        std::vector<uint8_t> without = Redraw();
        board->GetObject().SetShown(true);
        Engine::ScreenArea near{{at.x - 40, at.y - 40}, {at.x + 40, at.y + 40}};
        Engine::ScreenArea far{{at.x - 40, at.y - 300}, {at.x + 40, at.y - 220}};
        EXPECT_GT(Changed(with, without, w, h, near), 400) << b->Name() << ": its board shows where it hangs";
        EXPECT_EQ(Changed(with, without, w, h, far), 0) << b->Name() << ": and nowhere else";
        boardsSeen++;
    }
    EXPECT_GT(boardsSeen, 0) << "a price board is in view at the start";

    Zorvane::Autopilot::Install();
    Frames(8 * 60);
    EXPECT_TRUE(renderer.CapturePNG(Output("level1-mowed.png")));
    EXPECT_LT(renderer.LastFrameStats().particleInstances, bladesBefore)
        << "fewer standing blades after mowing";

    // The load display writes what the mower carries: its number is drawn in glyph pixels.
    Engine::Object* value = nullptr;
    for (Engine::UIText* t : world.FindComponents<Engine::UIText>())
        if (Engine::Object* row = t->GetObject().Parent(); row && row->Name() == "Grass" && row->Parent() &&
                                                           row->Parent()->Name() == "LoadDisplay" &&
                                                           t->GetObject().ShownInScene())
            value = &t->GetObject();
    ASSERT_NE(value, nullptr) << "the load display shows a grass amount after mowing";
    auto* text = value->GetComponent<Engine::UIText>();
    EXPECT_NE(text->text, "0");
    std::vector<uint8_t> withText = Redraw();
    std::string shown = text->text;
    text->text.clear();
    std::vector<uint8_t> withoutText = Redraw();
    text->text = shown;
    EXPECT_GT(Changed(withText, withoutText, w, h, value->GetComponent<Engine::UIRect>()->ScreenRect()), 30)
        << "the digits \"" << shown << "\" are drawn where the load display is";
}

// An animal walked into view beside the mower shows on screen where it stands: hiding it
// changes the picture around its projection.
TEST_F(RenderLevel, TheFirstLevelDrawsItsAnimalsWhereTheyStand) {
    Engine::Screen::SetSize(540, 960);
    if (!renderer.InitOffscreen(540, 960)) GTEST_SKIP() << "no GL context here: " << SDL_GetError();
    renderer.Install();
    renderer.UseCanvasInterface();
    Start({Engine::Assets::Root() + "/scenes/Level1.json"});
    Frames(10);
    std::vector<Verdalith::Animal*> animals = world.FindComponents<Verdalith::Animal>();
    ASSERT_GE(animals.size(), 2u);
    // One chicken and one pig, placed on open ground in front of the mower.
    Verdalith::Animal* chicken = nullptr;
    Verdalith::Animal* pig = nullptr;
    for (Verdalith::Animal* a : animals) {
        if (a->GetObject().Name() == "Chicken" && !chicken) chicken = a;
        if (a->GetObject().Name() == "Pig" && !pig) pig = a;
    }
    ASSERT_TRUE(chicken && pig);
    chicken->GetTransform().SetPosition({-2.5f, 0, 3});
    pig->GetTransform().SetPosition({2.5f, 0, 3.5f});
    Frames(30);
    EXPECT_TRUE(renderer.CapturePNG(Output("level1-animals.png")));
    Engine::Camera* cam = Engine::Camera::Main();
    ASSERT_NE(cam, nullptr);
    int w = 0, h = 0;
    std::vector<uint8_t> probe;
    ASSERT_TRUE(renderer.ReadPixels(probe, w, h));
    for (Verdalith::Animal* a : {chicken, pig}) {
        Engine::Vec3 at = cam->WorldToScreenPoint(a->GetTransform().Position() + Engine::Vec3(0, 0.4f, 0),
                                                  {float(w), float(h)});
        ASSERT_GT(at.z, 0) << a->GetObject().Name() << " is in front of the camera";
        std::vector<uint8_t> with = Redraw();
        a->GetObject().SetShown(false);
        std::vector<uint8_t> without = Redraw();
        a->GetObject().SetShown(true);
        Engine::ScreenArea near{{at.x - 25, at.y - 25}, {at.x + 25, at.y + 25}};
        Engine::ScreenArea far{{at.x - 25, at.y + 150}, {at.x + 25, at.y + 200}};
        EXPECT_GT(Changed(with, without, w, h, near), 150)
            << a->GetObject().Name() << " shows where it stands";
        EXPECT_EQ(Changed(with, without, w, h, far), 0) << a->GetObject().Name() << " and nowhere else";
    }
}

}  // namespace
