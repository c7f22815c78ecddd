#include "src/screens/GameUI.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/scene/SceneData.h"
#include "tests/support/Probe.h"

using Zorvane::GameKit::GameUI;
using Zorvane::GameKit::Joy;

namespace {

// Reads the joystick the way the mower does, on its own first frame.
class JoyReader : public Engine::Component {
public:
    bool read = false;
    GameUI* ui = nullptr;
    Joy* joy = nullptr;
    void OnFrame() override {
        if (read) return;
        read = true;
        ui = GameUI::Instance();
        joy = ui ? ui->Joy() : nullptr;
    }
};

class GameUITest : public TestSupport::WorldTest {
protected:
    // A level's screens with their joystick; the reader is made first so that nothing
    // depends on the screens' components being called before it.
    GameUI* MakeLevel(JoyReader** reader = nullptr) {
        Engine::Object* mower = world.CreateObject("Mower");
        JoyReader* r = mower->AddComponent<JoyReader>();
        if (reader) *reader = r;
        Engine::Object* stick = world.CreateObject("Joystick");
        Joy* joy = stick->AddComponent<Joy>();
        Engine::Object* screens = world.CreateObject("Screens");
        GameUI* ui = screens->AddComponent<GameUI>();
        ui->joy.Reset(joy);
        return ui;
    }
};

TEST_F(GameUITest, InstanceAndJoyAreThereFromTheFirstFrameOn) {
    JoyReader* reader = nullptr;
    GameUI* ui = MakeLevel(&reader);
    EXPECT_EQ(GameUI::Instance(), nullptr) << "not before the screens have started";
    Frames(1);
    EXPECT_EQ(GameUI::Instance(), ui);
    EXPECT_EQ(reader->ui, ui);
    ASSERT_NE(reader->joy, nullptr);
    EXPECT_EQ(reader->joy, ui->joy.Get());
    EXPECT_EQ(GameUI::Instance()->Joy(), ui->joy.Get());
}

TEST_F(GameUITest, EachLevelsScreensReplaceThePreviousOnesAndNoneOutliveTheirScene) {
    GameUI* first = MakeLevel();
    Frames(1);
    ASSERT_EQ(GameUI::Instance(), first);

    world.UnloadScene();
    Frames(1);
    EXPECT_EQ(GameUI::Instance(), nullptr) << "a destroyed screens component is never handed out";

    GameUI* second = MakeLevel();
    Frames(1);
    EXPECT_EQ(GameUI::Instance(), second);
    EXPECT_EQ(GameUI::Instance()->Joy(), second->joy.Get());
}

TEST_F(GameUITest, SceneDataWiresTheJoystick) {
    Engine::Json doc;
    std::string error;
    ASSERT_TRUE(Engine::SceneData::Parse(R"({"objects": [
        {"id": "stick", "components": [{"type": "Joy"}]},
        {"id": "screens", "components": [{"type": "GameUI", "joy": "@stick/Joy"}]}]})",
                                         "level.json", doc, error))
        << error;
    Engine::BuildResult built = Engine::SceneData::Build(doc, "level.json");
    ASSERT_TRUE(built.ok) << built.error;
    for (Engine::Object* o : built.roots) world.Activate(o);
    Frames(1);
    ASSERT_NE(GameUI::Instance(), nullptr);
    ASSERT_NE(GameUI::Instance()->Joy(), nullptr);
    EXPECT_EQ(GameUI::Instance()->Joy()->GetObject().Id(), "stick");
}

}  // namespace
