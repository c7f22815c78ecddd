#include "tests/play/PlaySupport.h"

#include "engine/platform/Assets.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIDrawList.h"
#include "engine/ui/UIRect.h"
#include "src/farm/Buildings.h"
#include "src/mowing/Lawnmower.h"
#include "src/screens/GameUI.h"
#include "src/screens/ResourcesDisplay.h"

using namespace Verdalith;

namespace {

class MowAndPay : public PlaySupport::PlayTest {};

// A finger holds the joystick forward: the mower drives through two fields, cuts until its
// cutter closes at the grass limit, then drives into the home's deposit zone and pays it.
TEST_F(MowAndPay, DragsSteerTheMowerThroughTheGrassIntoTheBuilding) {
    Start({PlaySupport::Fixture("MowAndPay.json")}, PlaySupport::Fixture("DriveNorth.json"));
    Lawnmower* mower = Lawnmower::Player();
    ASSERT_NE(mower, nullptr);
    Home* home = world.FindComponent<Home>();
    ASSERT_NE(home, nullptr);
    Engine::Object* cutter = mower->cutter.Get();
    ASSERT_NE(cutter, nullptr);

    EXPECT_TRUE(RunUntil([&] { return mower->CutAmount() > 0; }, 4)) << "the mower reaches the grass";
    EXPECT_TRUE(GrassPlane::Cutting());
    EXPECT_LT(mower->Speed(), 6.0f);
    EXPECT_TRUE(cutter->Shown());

    EXPECT_TRUE(RunUntil([&] { return mower->GrassLimit(); }, 6)) << "cut " << mower->CutAmount();
    Frames(1);
    EXPECT_FALSE(cutter->Shown()) << "the cutter closes at the trailer limit";
    int32_t atLimit = mower->CutAmount();
    EXPECT_GE(atLimit, Lawnmower::DefaultGrassCount);
    EXPECT_LT(atLimit, Lawnmower::DefaultGrassCount + 200) << "a closed cutter cuts no more";

    EXPECT_TRUE(RunUntil([&] { return home->Bought(); }, 6)) << "at z " << mower->GetTransform().Position().z;
    EXPECT_EQ(home->Stored(), ResourceTriple(8, 0, 0));
    EXPECT_EQ(mower->CutAmount(), atLimit - 8000) << "the part bundle stays on the mower";
    EXPECT_EQ(Zorvane::GameKit::GameController::GameState(), GameStates::Won);
    // The mower stays in front of the home's solid body.
    Frames(120);
    EXPECT_LT(mower->GetTransform().Position().z, 26 - 2.0f);
}

// The HUD's load display stays up while the trailer holds any grass: the rest a part-payment
// leaves behind (a deposit takes whole bundles; the rest stays in the trailer, in sight) and the
// first blades of a field count too, shown as no whole bundle yet.
TEST_F(MowAndPay, TheLoadDisplayShowsWhileTheTrailerHoldsAnyGrass) {
    Start({Engine::Assets::Root() + "/scenes/Level1.json"});
    Frames(2);
    Lawnmower* mower = Lawnmower::Player();
    ASSERT_NE(mower, nullptr);
    auto* ui = Zorvane::GameKit::GameUI::Instance();
    ASSERT_NE(ui, nullptr);
    ResourcesDisplay* load = ui->playerResources.Get();
    ASSERT_NE(load, nullptr);
    ASSERT_NE(load->grassHolder.Get(), nullptr);
    struct Case {
        int32_t cut;
        bool shown;
        const char* grass;
    } cases[] = {
        {2500, true, "2"},
        {500, true, "0"},  // what a part-payment of two bundles leaves
        {0, false, nullptr},
        {1, true, "0"},  // the first blade cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        mower->SetCutAmount(c.cut);
        Frames(1);
        EXPECT_EQ(load->GetObject().ShownInScene(), c.shown);
        if (!c.grass) continue;
        EXPECT_TRUE(load->grassHolder->ShownInScene());
        EXPECT_EQ(load->grassValue->Text(), c.grass);
    }
}

// Level 6 with a full trailer, its banner up, while the interface changes shape and the load
// keeps changing (each change bumps the display): the load display stays shown, inside the
// screen and in the interface's draw list through every size. The bump once put the display
// back where the first layout had it, off a smaller screen.
TEST_F(MowAndPay, AFullTrailersLoadStaysShownAndListedThroughInterfaceResizes) {
    Start({Engine::Assets::Root() + "/scenes/Level6.json"});
    Frames(2);
    Lawnmower* mower = Lawnmower::Player();
    ASSERT_NE(mower, nullptr);
    auto* ui = Zorvane::GameKit::GameUI::Instance();
    ASSERT_NE(ui, nullptr);
    ResourcesDisplay* load = ui->playerResources.Get();
    ASSERT_NE(load, nullptr);
    mower->SetCutAmount(Lawnmower::DefaultGrassCount * 2);
    Frames(2);
    ASSERT_TRUE(mower->GrassLimit());
    struct Size {
        int width, height;
    } sizes[] = {{960, 540}, {765, 430}, {540, 960}, {1280, 1024}, {360, 640}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        Engine::Screen::SetSize(size.width, size.height);
        Frames(2);
        // Grass still coming in after the resize bumps the display (its tween), as mowing does.
        mower->SetCutAmount(mower->CutAmount() + Lawnmower::GrassPerCut);
        Frames(30);
        ASSERT_TRUE(mower->GrassLimit());
        EXPECT_TRUE(load->GetObject().ShownInScene());
        EXPECT_TRUE(load->grassHolder->ShownInScene());
        EXPECT_EQ(load->grassValue->Text(), std::to_string(mower->PlayerResources().x));
        EXPECT_GT(Engine::OpacityGroup::EffectiveAlpha(load->GetObject()), 0.5f);
        if (auto* rect = load->GetObject().GetComponent<Engine::UIRect>()) {
            const Engine::ScreenArea r = rect->ScreenRect();
            EXPECT_GE(r.min.x, 0.0f);
            EXPECT_GE(r.min.y, 0.0f);
            EXPECT_LE(r.max.x, static_cast<float>(size.width));
            EXPECT_LE(r.max.y, static_cast<float>(size.height));
            EXPECT_GT(r.max.x - r.min.x, 1.0f);
            // And drawn: the interface's quads cover the middle of the grass row.
            const Engine::ScreenArea row = load->grassHolder->GetComponent<Engine::UIRect>()->ScreenRect();
            const Engine::Vec2 middle = (row.min + row.max) * 0.5f;
            int covering = 0;
            for (const Engine::UIQuad& q : Engine::UIDrawListBuilder::Shared().Build().quads) {
                const Engine::ScreenArea b = q.Bounds();
                if (q.color.a > 0.1f && b.min.x <= middle.x && middle.x <= b.max.x && b.min.y <= middle.y &&
                    middle.y <= b.max.y)
                    covering++;
            }
            EXPECT_GT(covering, 0) << "nothing drawn at the load display's middle";
        }
    }
    Engine::Screen::ResetSize();
}

}  // namespace
