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

#include "engine/physics/Rigidbody.h"
#include "engine/platform/Assets.h"
#include "engine/render/Camera.h"
#include "engine/render/GLRenderer.h"
#include "engine/scene/SceneManager.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "src/farm/Animal.h"
#include "src/farm/BoardLook.h"
#include "src/farm/Buildings.h"
#include "src/farm/Buyable.h"
#include "src/farm/Farm.h"
#include "src/feedback/Effects.h"
#include "src/flow/Tutorial.h"
#include "src/mowing/GrassPlane.h"
#include "src/screens/EndCelebration.h"
#include "src/screens/ResourcesDisplay.h"
#include "src/shared/Utils.h"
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
    int planted = 0;
    for (Verdalith::GrassPlane* f : world.FindComponents<Verdalith::GrassPlane>()) planted += f->grassCount;
    EXPECT_GT(planted, 5000);
    EXPECT_GE(bladesBefore, planted) << "every blade of the level's fields is drawn";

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
        // Never over the HUD: a board hanging in its band steps down out of the way or fades.
        for (const Engine::KeepClear::Area& a : Engine::KeepClear::Areas()) {
            EXPECT_EQ(Changed(with, without, w, h, a.rect), 0)
                << b->Name() << ": its board keeps off the HUD";
        }
        if (at.y < h - 200) {
            EXPECT_GT(Changed(with, without, w, h, near), 400)
                << b->Name() << ": its board shows where it hangs";
        }
        EXPECT_EQ(Changed(with, without, w, h, far), 0) << b->Name() << ": and nowhere else";
        boardsSeen++;
    }
    EXPECT_GT(boardsSeen, 0) << "a price board is in view at the start";

    Zorvane::Autopilot::Install();
    // Mown for a while, still carrying the grass.
    ASSERT_TRUE(RunUntil([] { return Verdalith::Lawnmower::Player()->CutAmount() >= 3000; }, 20));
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

// A purchase throws its confetti where the building stands: the picture changes there while the
// effect flies, and the frame draws more particles than before.
TEST_F(RenderLevel, APurchaseShowsItsConfettiOverTheBuilding) {
    Engine::Screen::SetSize(540, 960);
    if (!renderer.InitOffscreen(540, 960)) GTEST_SKIP() << "no GL context here: " << SDL_GetError();
    renderer.Install();
    renderer.UseCanvasInterface();
    Start({Engine::Assets::Root() + "/scenes/Level2.json"});  // the level that brings the sprinkler
    Frames(70);
    auto* sprinkler = world.FindComponent<Verdalith::Sprinkler>();
    ASSERT_NE(sprinkler, nullptr);
    std::vector<uint8_t> before = Redraw();
    int particlesBefore = renderer.LastFrameStats().particleInstances;

    sprinkler->Buy();
    Frames(12);
    std::vector<uint8_t> after = Redraw();
    EXPECT_TRUE(renderer.CapturePNG(Output("level2-purchase.png")));
    EXPECT_GT(Zorvane::GameKit::EffectSpawner::SpawnedCount(), 0);
    EXPECT_GT(renderer.LastFrameStats().particleInstances, particlesBefore + 30) << "the confetti is drawn";

    int w = Engine::Screen::Width(), h = Engine::Screen::Height();
    Engine::Camera* cam = Engine::Camera::Main();
    ASSERT_NE(cam, nullptr);
    Engine::Vec3 at = cam->WorldToScreenPoint(sprinkler->GetTransform().Position() + Engine::Vec3(0, 2.5f, 0),
                                              {float(w), float(h)});
    Engine::ScreenArea near{{at.x - 90, at.y - 90}, {at.x + 90, at.y + 90}};
    EXPECT_GT(Changed(before, after, w, h, near), 60) << "confetti pixels over the sprinkler";
}

// Every hand-made level of the build list opens with its mower in the lower middle of the
// portrait screen, where the view ahead is widest, and grass in sight ahead of it. Each
// opening is written as level<n>-opening.png.
TEST_F(RenderLevel, EveryHandMadeLevelOpensWithTheWayAheadInView) {
    Engine::Screen::SetSize(540, 960);
    if (!renderer.InitOffscreen(540, 960)) GTEST_SKIP() << "no GL context here: " << SDL_GetError();
    renderer.Install();
    renderer.UseCanvasInterface();
    std::string error;
    ASSERT_TRUE(Engine::SceneManager::LoadBuildList(error)) << error;
    std::vector<std::string> levels;
    for (int i = 1; i + 1 < Engine::SceneManager::SceneCount(); i++)
        levels.push_back(Engine::SceneManager::ScenePath(i));
    ASSERT_GE(levels.size(), 8u);
    for (size_t n = 0; n < levels.size(); n++) {
        SCOPED_TRACE(levels[n]);
        if (n > 0) {
            PlayTest::TearDown();
            PlayTest::SetUp();
            Engine::Screen::SetSize(540, 960);
            renderer.Install();  // a fresh world has no draw hook
        }
        Start({levels[n]});
        Frames(70);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        ASSERT_TRUE(renderer.ReadPixels(rgba, w, h));
        EXPECT_TRUE(renderer.CapturePNG(Output(("level" + std::to_string(n + 1) + "-opening.png").c_str())));
        Engine::Camera* cam = Engine::Camera::Main();
        ASSERT_NE(cam, nullptr);
        Engine::Vec3 mower = cam->WorldToScreenPoint(
            Verdalith::Lawnmower::Player()->GetTransform().Position(), {float(w), float(h)});
        EXPECT_GT(mower.x, w * 0.4f);
        EXPECT_LT(mower.x, w * 0.6f);
        EXPECT_LT(mower.y, h * 0.45f) << "the mower sits below the middle, so more of the way ahead shows";
        EXPECT_GT(mower.y, h * 0.15f) << "and clear of the bottom edge";
        // The nearest field is on screen and drawn as grass.
        Verdalith::GrassPlane* nearest = nullptr;
        for (Verdalith::GrassPlane* f : world.FindComponents<Verdalith::GrassPlane>())
            if (!nearest ||
                f->GetTransform().Position().Magnitude() < nearest->GetTransform().Position().Magnitude())
                nearest = f;
        ASSERT_NE(nearest, nullptr);
        // A price sign may stand over part of it, so the field's middle and four points about it
        // are looked at, and the greenest counts.
        double green = 0;
        const Engine::Vec3 middle = nearest->GetTransform().Position();
        for (Engine::Vec3 off : {Engine::Vec3{0, 0, 0}, Engine::Vec3{1.5f, 0, 0}, Engine::Vec3{-1.5f, 0, 0},
                                 Engine::Vec3{0, 0, 1.5f}, Engine::Vec3{0, 0, -1.5f}}) {
            Engine::Vec3 at = cam->WorldToScreenPoint(middle + off, {float(w), float(h)});
            green = std::max(green, static_cast<double>(GreenShare(rgba, w, h, at, 12)));
        }
        EXPECT_GT(green, 0.6) << "grass colour dominates the nearest field";
    }
}

// The first level as a newcomer meets it, in the pictures the project shows (docs/): the
// opening with its hint and the win, with the autopilot playing in between. Frames run undrawn
// in between, so the whole level stays quick.
TEST_F(RenderLevel, PicturesOfTheFirstLevelFromHintToWin) {
    Engine::Screen::SetSize(540, 960);
    if (!renderer.InitOffscreen(540, 960)) GTEST_SKIP() << "no GL context here: " << SDL_GetError();
    renderer.UseCanvasInterface();
    Start({Engine::Assets::Root() + "/scenes/Level1.json"});
    Frames(70);
    auto* tutorial = world.FindComponent<Zorvane::GameKit::Tutorial>();
    ASSERT_NE(tutorial, nullptr) << "the first level teaches its first minute";
    EXPECT_EQ(tutorial->Step(), Zorvane::GameKit::Tutorial::Steps::DragHint);
    renderer.DrawFrame();
    EXPECT_TRUE(renderer.CapturePNG(Output("shot-opening.png")));

    Zorvane::Autopilot::Install();
    bool guided = false;
    bool won = RunUntil(
        [&] {
            guided = guided || tutorial->Step() == Zorvane::GameKit::Tutorial::Steps::Guide;
            return Zorvane::GameKit::GameController::GameState() == Zorvane::GameKit::GameStates::Won;
        },
        300);
    ASSERT_TRUE(won) << "the autopilot wins the first level";
    EXPECT_TRUE(guided) << "the guide arrow took over from the drag hint";

    // The win is celebrated a moment later: the end screen comes in, naming the level.
    auto* celebration = world.FindComponent<Zorvane::GameKit::EndCelebration>();
    ASSERT_NE(celebration, nullptr);
    Frames(12);
    ASSERT_NE(celebration->screen.Get(), nullptr);
    EXPECT_LT(celebration->screen->Alpha(), 0.05f) << "not at once";
    EXPECT_FALSE(celebration->screen->interactable) << "and its unseen buttons take no tap";
    Frames(90);
    EXPECT_FLOAT_EQ(celebration->screen->Alpha(), 1.0f);
    EXPECT_TRUE(celebration->screen->interactable);
    auto* label = celebration->levelLabel.Get();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->postfix, " 1");
    EXPECT_TRUE(celebration->stats->Shown()) << "the level's time and grass counted up";
    // The autopilot presses Next a little later; the picture is taken before.
    renderer.DrawFrame();
    EXPECT_TRUE(renderer.CapturePNG(Output("shot-win.png")));
}

// A price sign beside the HUD's load pills, and a bought farm feeding on grass with its boxes
// waiting, each set up on the level that first brings the craft table, where the camera shows it.
TEST_F(RenderLevel, PicturesOfASignBesideTheHudAndAFedFarm) {
    Engine::Screen::SetSize(540, 960);
    if (!renderer.InitOffscreen(540, 960)) GTEST_SKIP() << "no GL context here: " << SDL_GetError();
    renderer.UseCanvasInterface();
    Zorvane::GameKit::GameController::SetLevelIndex(5);  // its title reads "LEVEL 6"
    Start({Engine::Assets::Root() + "/scenes/Level6.json"});
    Frames(30);
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    ASSERT_NE(mower, nullptr);
    auto* table = world.FindComponent<Verdalith::CraftTable>();
    Verdalith::Farm* farm = nullptr;
    for (Verdalith::Farm* f : world.FindComponents<Verdalith::Farm>())
        if (f->resourceType == Verdalith::ResourceTypes::Eggs) farm = f;
    ASSERT_TRUE(table && farm);
    auto park = [&](Engine::Vec3 at) {
        // The mower asks for its own next position every step; while it is switched off the
        // body goes where it is sent.
        mower->SetEnabled(false);
        mower->rigid->MovePosition(at);
        Frames(3);
        mower->SetEnabled(true);
        Frames(150);  // the camera catches up
    };

    mower->SetPlayerResources({3, 1, 0});
    // A little before the table, the hint out of the way.
    Engine::Vec3 t = table->GetTransform().Position();
    if (auto* tutorial = world.FindComponent<Zorvane::GameKit::Tutorial>()) tutorial->Skip();
    park({t.x - 1.5f, 0, t.z - 3.5f});
    Verdalith::ResourcesDisplay* sign = table->resourcesDisplay.Get();
    ASSERT_TRUE(sign && sign->GetObject().ShownInScene());
    renderer.DrawFrame();
    EXPECT_TRUE(renderer.CapturePNG(Output("shot-board-and-hud.png")));

    // The mower just behind the table, where its sign would hang over it: the sign steps aside.
    {
        Engine::Camera* eye = Zorvane::GameKit::Utils::MainCamera();
        ASSERT_NE(eye, nullptr);
        const Engine::Vec3 anchor = sign->GetObject().GetTransform().Position();
        const Engine::Vec3 seen = eye->WorldToScreenPoint(anchor);
        Engine::Vec3 best = t;
        float nearest = 1e9f;
        for (float dz = 0; dz <= 10; dz += 0.25f) {
            Engine::Vec3 ground{t.x, 0, t.z + dz};
            Engine::Vec3 at = eye->WorldToScreenPoint(ground);
            float d = std::abs(at.y - seen.y);
            if (d < nearest) nearest = d, best = ground;
        }
        park(best);
        ASSERT_TRUE(sign->GetObject().ShownInScene());
        renderer.DrawFrame();
        EXPECT_TRUE(renderer.CapturePNG(Output("shot-sign-by-mower.png")));
    }

    // Bought and fed: it asks for grass, no longer for a price, and its boxes stand in view.
    farm->Deposit(farm->Price());
    Frames(10);
    ASSERT_TRUE(farm->Bought());
    farm->Deposit({3, 0, 0});
    auto* look = farm->resourcesDisplay->GetObject().GetComponent<Verdalith::BoardLook>();
    ASSERT_NE(look, nullptr);
    Engine::Vec3 delivery = farm->deliveryZone->GetTransform().Position();
    mower->SetPlayerResources({0, 0, 0});
    park({delivery.x, 0, delivery.z - 7});
    ASSERT_TRUE(RunUntil([&] { return farm->deliveryZone->Capacity() >= 2; }, 6.0f));
    EXPECT_TRUE(look->Feeding());
    renderer.DrawFrame();
    EXPECT_TRUE(renderer.CapturePNG(Output("shot-bought-farm.png")));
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
