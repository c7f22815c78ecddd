#include "src/screens/TrailerDisplay.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/scene/SceneData.h"
#include "src/mowing/GrassManager.h"
#include "src/mowing/Lawnmower.h"
#include "tests/support/Probe.h"

using namespace Verdalith;

namespace {

// What the warning shows: the window and its three markers.
struct Warning {
    bool window, grass, eggs, meat;
    bool operator==(const Warning&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Warning& w) {
        return os << "window " << w.window << ", markers " << w.grass << w.eggs << w.meat;
    }
};

// The player's mower and the warning, whose sound is counted instead of played.
class TrailerDisplayTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Clean();
        TrailerDisplay::playLimitSound = [this] { sounds++; };
        Engine::Object* m = world.CreateObject("mower");
        m->SetTag("Player");
        mower = m->AddComponent<Lawnmower>();
    }
    void TearDown() override {
        WorldTest::TearDown();
        Clean();
    }
    static void Clean() {
        Lawnmower::ResetShared();
        GrassManager::GrassAffectors.clear();
        TrailerDisplay::playLimitSound = TrailerDisplay::PlayLimitSoundOnScreens;
    }

    // The window starts shown, as a designer may leave it: enabling must set it right.
    TrailerDisplay* MakeDisplay() {
        Engine::Object* hud = world.CreateDormant("TrailerWarning");
        auto* d = hud->AddComponent<TrailerDisplay>();
        Engine::Object* w = Part("Window", hud);
        d->window = w;
        d->grassLimit = Part("GrassFull", w);
        d->eggsLimit = Part("EggsFull", w);
        d->meatLimit = Part("MeatFull", w);
        world.Activate(hud);
        return d;
    }
    Engine::Object* Part(const std::string& name, Engine::Object* parent) {
        Engine::Object* o = world.CreateDormant(name);
        o->SetParent(parent, false);
        return o;
    }
    Warning Now() const {
        return {display->window->Shown(), display->grassLimit->Shown(), display->eggsLimit->Shown(),
                display->meatLimit->Shown()};
    }
    void Load(int cut, int eggs, int meat) {
        mower->SetCutAmount(cut);
        mower->SetPlayerResources({mower->PlayerResources().x, eggs, meat});
    }

    Lawnmower* mower = nullptr;
    TrailerDisplay* display = nullptr;
    int sounds = 0;
};

TEST_F(TrailerDisplayTest, EachMarkerShowsWhileItsLimitIsReachedAndTheWindowWhileAnyIs) {
    display = MakeDisplay();
    struct Case {
        bool upgrade;
        int cut, eggs, meat;
        Warning shown;
    } cases[] = {
        {false, 0, 0, 0, {false, false, false, false}},
        {false, 7999, 3, 3, {false, false, false, false}},
        {false, 8000, 0, 0, {true, true, false, false}},
        {false, 0, 4, 0, {true, false, true, false}},
        {false, 0, 0, 5, {true, false, false, true}},
        {false, 9000, 4, 4, {true, true, true, true}},
        // The upgrade raises the limits to 12000 units and 6 boxes.
        {true, 9000, 4, 4, {false, false, false, false}},
        {true, 12000, 5, 6, {true, true, false, true}},
        {true, 0, 6, 0, {true, false, true, false}},
    };
    for (const Case& c : cases) {
        if (c.upgrade && !mower->TrailerUpgraded()) mower->Upgrade();
        Load(c.cut, c.eggs, c.meat);
        EXPECT_EQ(Now(), c.shown) << "cut " << c.cut << ", eggs " << c.eggs << ", meat " << c.meat
                                  << (c.upgrade ? ", upgraded" : "");
        EXPECT_EQ(display->windowEnabled, c.shown.window);
    }
}

TEST_F(TrailerDisplayTest, TheLimitSoundPlaysOncePerOpeningOfTheWindow) {
    display = MakeDisplay();
    EXPECT_EQ(sounds, 0) << "nothing is full at the start";

    Load(8000, 0, 0);
    EXPECT_EQ(sounds, 1) << "grass full: the window opens";
    Load(8000, 4, 0);
    EXPECT_EQ(sounds, 1) << "eggs full too, but the window was open already";
    Load(8500, 4, 4);
    mower->SetPlayerResources(mower->PlayerResources());
    EXPECT_EQ(sounds, 1) << "further notices while open stay quiet";

    Load(0, 0, 0);  // a deposit that clears every limit
    EXPECT_EQ(Now(), (Warning{false, false, false, false}));
    EXPECT_EQ(sounds, 1);

    Load(0, 0, 4);
    EXPECT_EQ(sounds, 2) << "the next limit opens it anew";
    Load(0, 0, 3);
    Load(0, 0, 4);
    EXPECT_EQ(sounds, 3);
}

// The banner says the trailer filled, then gives the view back: it hides after its seconds while
// the trailer stays full (more load notices do not bring it back), and opens again only when the
// trailer fills anew.
TEST_F(TrailerDisplayTest, TheWindowHidesAfterItsSecondsWhileTheTrailerStaysFull) {
    display = MakeDisplay();
    display->showSeconds = 2.0f;
    const float dt = 1.0f / 60.0f;
    Load(8000, 0, 0);
    ASSERT_TRUE(Now().window);
    world.Frame(dt);
    for (int i = 0; i < 100; i++) world.Frame(dt);  // 1.7 s
    EXPECT_TRUE(Now().window) << "still within its seconds";
    for (int i = 0; i < 30; i++) world.Frame(dt);  // 2.2 s
    EXPECT_FALSE(Now().window) << "its seconds are over";
    EXPECT_TRUE(display->windowEnabled) << "the trailer is still full";
    EXPECT_TRUE(mower->GrassLimit());

    Load(8500, 4, 0);
    world.Frame(dt);
    EXPECT_FALSE(Now().window) << "a fuller trailer is no new news";
    EXPECT_EQ(sounds, 1);

    Load(3000, 0, 0);
    Load(8000, 0, 0);
    EXPECT_TRUE(Now().window) << "filled anew";
    EXPECT_EQ(sounds, 2);
    for (int i = 0; i < 130; i++) world.Frame(dt);
    EXPECT_FALSE(Now().window);

    display->showSeconds = 0;  // a designer's choice: up as long as the trailer is full
    Load(0, 0, 0);
    Load(8000, 0, 0);
    for (int i = 0; i < 300; i++) world.Frame(dt);
    EXPECT_TRUE(Now().window);
}

TEST_F(TrailerDisplayTest, EnablingJudgesTheLoadAtOnceAndADisabledDisplayIgnoresChanges) {
    Load(8000, 0, 0);
    display = MakeDisplay();
    EXPECT_EQ(Now(), (Warning{true, true, false, false})) << "a limit already reached shows at enabling";
    EXPECT_EQ(sounds, 1) << "and sounds at once";

    display->SetEnabled(false);
    Load(0, 0, 0);
    EXPECT_EQ(Now(), (Warning{true, true, false, false})) << "not listening while disabled";
    Load(0, 4, 0);
    EXPECT_EQ(sounds, 1);

    display->SetEnabled(true);
    EXPECT_EQ(Now(), (Warning{true, false, true, false}));
    EXPECT_EQ(sounds, 1) << "it was open when disabled and is open now: no new opening";
    EXPECT_EQ(Lawnmower::onResourcesChanged.Count(), 1u) << "subscribed once, not once per enabling";

    display->SetEnabled(false);
    Load(0, 0, 0);
    display->SetEnabled(true);
    EXPECT_EQ(Now(), (Warning{false, false, false, false}));
    EXPECT_EQ(sounds, 1);
}

TEST_F(TrailerDisplayTest, WithoutAPlayerNothingCountsAsFull) {
    Engine::DestroyNow(&mower->GetObject());
    ASSERT_EQ(Lawnmower::Player(), nullptr);
    display = MakeDisplay();
    EXPECT_EQ(Now(), (Warning{false, false, false, false}));
    EXPECT_EQ(sounds, 0);
    display->OnResourcesChanged({0, 9, 9}, {0, 9, 9});  // the arguments are not the limits
    EXPECT_EQ(Now(), (Warning{false, false, false, false}));
}

TEST_F(TrailerDisplayTest, TheArgumentsAreIgnoredForThePlayersOwnLimits) {
    display = MakeDisplay();
    mower->SetPlayerResources({0, 4, 0});
    display->OnResourcesChanged({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(Now(), (Warning{true, false, true, false}));
}

TEST_F(TrailerDisplayTest, AnEmptySoundHookOnlySilencesTheWindow) {
    TrailerDisplay::playLimitSound = nullptr;
    display = MakeDisplay();
    Load(8000, 0, 0);
    EXPECT_EQ(Now(), (Warning{true, true, false, false}));
    // The default asks the screens; with none in the scene it must do nothing either.
    TrailerDisplay::playLimitSound = TrailerDisplay::PlayLimitSoundOnScreens;
    Load(0, 0, 0);
    Load(0, 4, 0);
    EXPECT_EQ(Now(), (Warning{true, false, true, false}));
}

TEST_F(TrailerDisplayTest, SceneDataSetsTheWindowAndItsMarkers) {
    Engine::Json doc;
    std::string error;
    ASSERT_TRUE(Engine::SceneData::Parse(R"({"objects": [{"id": "hud",
        "components": [{"type": "TrailerDisplay", "window": "@window", "grassLimit": "@grass",
                        "eggsLimit": "@eggs", "meatLimit": "@meat", "windowEnabled": false}],
        "children": [{"id": "window", "children": [{"id": "grass"}, {"id": "eggs"}, {"id": "meat"}]}]}]})",
                                         "hud.json", doc, error))
        << error;
    Engine::BuildResult built = Engine::SceneData::Build(doc, "hud.json");
    ASSERT_TRUE(built.ok) << built.error;
    Load(0, 0, 4);
    for (Engine::Object* o : built.roots) world.Activate(o);
    display = world.FindComponent<TrailerDisplay>();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(Now(), (Warning{true, false, false, true}));
    EXPECT_EQ(sounds, 1);
}

}  // namespace
