// The first level teaches itself and leaves the player alone afterwards: the drag hint until the
// first drag, the guide arrow to the next thing worth doing, gone after the first purchase, only
// on the first level and never in the pointer's way; and the language button between levels.
#include "tests/play/PlaySupport.h"

#include <fstream>
#include <iterator>
#include <string>

#include "engine/platform/Assets.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIText.h"
#include "src/farm/Buildings.h"
#include "src/farm/Triggers.h"
#include "src/flow/Tutorial.h"
#include "src/mowing/Lawnmower.h"
#include "src/screens/GameUI.h"
#include "src/screens/LanguageMenu.h"
#include "tests/save/SaveStreams.h"

namespace {

using Zorvane::GameKit::GameController;
using Zorvane::GameKit::GameStates;
using Zorvane::GameKit::Tutorial;
using Steps = Tutorial::Steps;

class FirstMinute : public PlaySupport::PlayTest {
protected:
    void StartLevel1(const std::string& script = "") {
        Start({Engine::Assets::Root() + "/scenes/Level1.json"}, script);
    }
    Tutorial* TheTutorial() {
        for (Engine::Object* o : world.Objects())
            if (auto* t = o->GetComponent<Tutorial>()) return t;
        return nullptr;
    }
    template <typename T>
    T* Find() {
        for (Engine::Object* o : world.Objects())
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
};

TEST_F(FirstMinute, TheHintGivesWayToTheGuideWhichPointsAtTheNextThingAndLeavesAfterAPurchase) {
    StartLevel1(PlaySupport::Fixture("DriveNorth.json"));
    Frames(5);
    Tutorial* tutorial = TheTutorial();
    ASSERT_NE(tutorial, nullptr);
    EXPECT_EQ(tutorial->Step(), Steps::DragHint);
    ASSERT_TRUE(tutorial->hint.Get());
    EXPECT_TRUE(tutorial->hint->ShownInScene());
    // Nothing it draws takes the finger: the drag that steers starts right on the hint.
    for (Engine::Object* o : world.Objects())
        if (Engine::Canvas::RootOf(*o) == tutorial->GetObject().GetComponent<Engine::Canvas>()) {
            for (Engine::Graphic* g : o->GetComponents<Engine::Graphic>()) {
                EXPECT_FALSE(g->raycastTarget) << o->Name() << " would catch the pointer";
            }
        }

    // The script's drag (from 0.2 s on) ends the hint; the arrow points at standing grass.
    ASSERT_TRUE(RunUntil([&] { return tutorial->Step() == Steps::Guide; }, 2.0f));
    EXPECT_FALSE(tutorial->hint->ShownInScene());
    Frames(2);
    ASSERT_TRUE(tutorial->GuideGoal());
    EXPECT_TRUE(tutorial->guide->GetObject().ShownInScene());
    float toField = 1e9f;
    for (Verdalith::GrassPlane* f : world.FindComponents<Verdalith::GrassPlane>())
        toField =
            std::min(toField, Engine::Vec3::Distance(*tutorial->GuideGoal(), f->GetTransform().Position()));
    EXPECT_LT(toField, 8.0f) << "the nearest field while the trailer has room";

    // A load that pays for the home whole: the arrow points at its deposit zone.
    auto* home = Find<Verdalith::Home>();
    ASSERT_NE(home, nullptr);
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    mower->SetPlayerResources(home->Price());
    Frames(1);
    ASSERT_TRUE(tutorial->GuideGoal());
    Engine::Vec3 zone = home->depositZone->GetTransform().Position();
    EXPECT_LT(Engine::Vec3::Distance(*tutorial->GuideGoal(), Engine::Vec3(zone.x, 0, zone.z)), 0.01f);

    // The first purchase: the arrow fades out and the tutorial is over.
    home->Buy();
    Frames(1);
    EXPECT_EQ(tutorial->Step(), Steps::Fading);
    // The home's camera visit holds game time for a moment first.
    ASSERT_TRUE(RunUntil([&] { return tutorial->Step() == Steps::Done; }, 8.0f));
    Frames(1);
    EXPECT_FALSE(tutorial->guide->GetObject().ShownInScene());
    EXPECT_FALSE(tutorial->hint->ShownInScene());
}

TEST_F(FirstMinute, LaterLevelsAndSceneDataCallsDriveItToo) {
    StartLevel1();
    GameController::SetLevelIndex(1);  // the first level replayed after a win: no teaching
    Frames(2);
    Tutorial* tutorial = TheTutorial();
    ASSERT_NE(tutorial, nullptr);
    EXPECT_EQ(tutorial->Step(), Steps::Done);
    EXPECT_FALSE(tutorial->hint->ShownInScene());

    // Steps as scene data would call them (a trigger zone, a state anchor).
    tutorial->ShowDragHint();
    Frames(1);
    EXPECT_TRUE(tutorial->hint->ShownInScene());
    tutorial->PointAtBuilding();
    EXPECT_EQ(tutorial->Step(), Steps::Guide);
    Frames(1);
    EXPECT_EQ(tutorial->GuideGoal(), std::nullopt) << "nothing to pay with: no building to point at";
    tutorial->PointAtField();
    Frames(1);
    EXPECT_TRUE(tutorial->GuideGoal());
    tutorial->Finish();
    EXPECT_EQ(tutorial->Step(), Steps::Fading);
    tutorial->Skip();
    EXPECT_EQ(tutorial->Step(), Steps::Done);
}

TEST_F(FirstMinute, TheLanguageButtonShowsBetweenLevelsAndSwitchesEveryText) {
    StartLevel1();
    Frames(2);
    auto* menu = Find<Zorvane::GameKit::LanguageMenu>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->button.Get());
    EXPECT_FALSE(menu->button->ShownInScene()) << "not while the level is played";

    GameController::GameOver(true);
    Frames(2);
    EXPECT_FALSE(menu->button->ShownInScene()) << "the end screen comes in first";
    Frames(90);
    EXPECT_TRUE(menu->button->ShownInScene());
    EXPECT_EQ(menu->buttonLabel->text, "English");
    auto press = [&](const std::string& name) {
        for (Engine::Object* o : world.Objects())
            if (o->Name() == name && o->ShownInScene())
                if (auto* b = o->GetComponent<Engine::Button>()) return b->Click(), true;
        return false;
    };
    ASSERT_TRUE(press("Button"));  // the language button, as the player taps it
    EXPECT_TRUE(menu->IsOpen());
    Frames(1);
    // Each language by its own name, in the table's order.
    ASSERT_EQ(menu->items.size(), Zorvane::GameKit::LanguageManager::LangNames.size());
    for (size_t i = 0; i < menu->items.size(); i++)
        EXPECT_EQ(menu->items[i]->text, Zorvane::GameKit::LanguageManager::LangNames[i]);

    ASSERT_TRUE(press("Item1"));  // Русский
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(Zorvane::GameKit::Settings::LangCode(), "ru");
    EXPECT_EQ(menu->buttonLabel->text, "Русский");
    std::ifstream in(Zorvane::GameKit::SaveLoad::SettingsPath(), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes, Zorvane::GameKit::Testing::SettingsStream(1, true, true, "ru").data)
        << "written through the settings";
    Engine::UIText* next = nullptr;
    for (Engine::Object* o : world.Objects())
        if (o->Name() == "nextLabel") next = o->GetComponent<Engine::UIText>();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->text, "ДАЛЕЕ") << "the shown texts follow at once";

    menu->Choose(99);  // not a language: nothing changes
    EXPECT_EQ(Zorvane::GameKit::Settings::LangCode(), "ru");
    GameController::StartGame();
    Frames(1);
    EXPECT_FALSE(menu->button->ShownInScene());
}

}  // namespace

// Left to scene data alone (no polling of the joystick), the first level's start-area trigger
// still ends the hint once the mower has driven out of it.
TEST_F(FirstMinute, DrivingOutOfTheStartAreaEndsTheHintThroughItsTrigger) {
    StartLevel1(PlaySupport::Fixture("DriveNorth.json"));
    Tutorial* tutorial = TheTutorial();
    ASSERT_NE(tutorial, nullptr);
    Frames(5);
    ASSERT_EQ(tutorial->Step(), Steps::DragHint);
    tutorial->autoAdvance = false;  // before the script's drag begins
    Engine::Object* start = world.FindObject("StartArea");
    ASSERT_NE(start, nullptr);
    auto* trigger = start->GetComponent<Zorvane::GameKit::Trigger>();
    ASSERT_NE(trigger, nullptr);
    ASSERT_TRUE(RunUntil([&] { return tutorial->Step() == Steps::Guide; }, 6.0f))
        << "the mower left the start area and the trigger moved the tutorial on";
    EXPECT_GT(Verdalith::Lawnmower::Player()->GetTransform().Position().Magnitude(), 2.0f);
}
