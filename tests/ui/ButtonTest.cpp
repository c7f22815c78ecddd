/*
 * Drives a button built from JSON scene data with simulated pointer input and checks which actions
 * run, in what order, and when the button counts as pressed. Actions bound in the scene reach
 * ClickCounter through its registered names, while CodeListener is attached in code; both append
 * to the one log behind Calls(), so a single list comparison proves the order. BuildScene has to
 * run before a test can look up its objects.
 */
#include <gtest/gtest.h>

#include "engine/scene/SceneData.h"
#include "engine/ui/Button.h"
#include "tests/ui/UITestSupport.h"

using namespace Engine;
using UITestSupport::UITest;
using Lines = std::vector<std::string>;

namespace {

Lines& Calls() {
    static Lines calls;
    return calls;
}

// A scene-data target for the button's actions.
class ClickCounter : public Component {
public:
    int count = 0;
    void Count() {
        count++;
        Calls().push_back("data:count");
    }
    void Note(std::string what) { Calls().push_back("data:" + what); }
};
// The type name and the two op names are what the scene text's "type", "target" and "call" entries
// refer to, so renaming one here means renaming it in BuildScene too.
static Registration<ClickCounter> clickCounterType("UiTestClickCounter", [](auto& t) {
    t.Op("Count", &ClickCounter::Count);
    t.Op("Note", &ClickCounter::Note);
});

struct CodeListener {
    void OnClicked() { Calls().push_back("code:clicked"); }
};

class ButtonTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The log is a static that outlives a test, so entries from an earlier one would otherwise
        // be counted here.
        Calls().clear();
    }
    // A canvas with a button at (270, 480), 200 x 80, whose onClick counts and hides a panel.
    Object* BuildScene() {
        const char* text = R"({"objects": [
            {"id": "canvas", "components": [{"type": "Canvas"}, {"type": "UIRect"}], "children": [
                {"id": "panel", "components": [{"type": "UIRect"}]},
                {"id": "play", "components": [
                    {"type": "UIRect", "sizeDelta": [200, 80]},
                    {"type": "Image", "shape": "rounded"},
                    {"type": "Button", "onClick": [
                        {"target": "@counter/UiTestClickCounter", "call": "Count"},
                        {"target": "@counter/UiTestClickCounter", "call": "Note", "arg": "second"},
                        {"target": "@panel", "call": "SetShown", "arg": false}]}]}]},
            {"id": "counter", "components": [{"type": "UiTestClickCounter"}]}
        ]})";
        Json doc;
        std::string error;
        EXPECT_TRUE(SceneData::Parse(text, "button.json", doc, error)) << error;
        BuildResult r = SceneData::Build(doc, "button.json");
        EXPECT_TRUE(r.ok) << r.error;
        for (Object* o : r.roots) world.Activate(o);
        Frames(1);
        return world.FindObject("play");
    }
    static void Tap(Vec2 p) {
        Down(p);
        Up(p);
    }
};

TEST_F(ButtonTest, ClickRunsTheActionsBoundInDataThenCodeListeners) {
    Object* play = BuildScene();
    ASSERT_NE(play, nullptr);
    auto* button = play->GetComponent<Button>();
    CodeListener listener;
    button->clicked.Add(&listener, &CodeListener::OnClicked);
    Object* panel = world.FindObject("panel");
    ASSERT_NE(panel, nullptr);

    Tap({270, 480});
    EXPECT_EQ(Calls(), (Lines{"data:count", "data:second", "code:clicked"}));
    EXPECT_FALSE(panel->Shown());
    EXPECT_EQ(world.FindObject("counter")->GetComponent<ClickCounter>()->count, 1);

    Tap({10, 10});    // beside the button
    // The button spans x 170 to 370 and y 440 to 520, so this point is one pixel inside both
    // edges; a plain rectangle test would take it as a hit.
    Tap({369, 519});  // in the rectangle's corner, cut off by the rounding
    EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(ButtonTest, NotInteractableButtonsIgnoreClicksAndNeverShowPressed) {
    Object* play = BuildScene();
    auto* button = play->GetComponent<Button>();
    button->interactable = false;
    Down({270, 480});
    EXPECT_FALSE(button->Pressed());
    Up({270, 480});
    // A direct Click() bypasses the pointer, so this shows that the button itself checks the flag
    // as well.
    button->Click();
    EXPECT_TRUE(Calls().empty());

    // The same through an opacity group above it.
    button->interactable = true;
    // The canvas is the button's parent, so the button's own flag stays true and only the group
    // blocks it.
    world.FindObject("canvas")->AddComponent<OpacityGroup>()->interactable = false;
    Tap({270, 480});
    button->Click();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ButtonTest, PressedWhileThePointerThatWentDownOnItIsDown) {
    Object* play = BuildScene();
    auto* button = play->GetComponent<Button>();
    EXPECT_FALSE(button->Pressed());
    Down({270, 480});
    EXPECT_TRUE(button->Pressed());
    Move({500, 900});  // sliding off keeps the press; releasing there clicks nothing
    EXPECT_TRUE(button->Pressed());
    Up({500, 900});
    EXPECT_FALSE(button->Pressed());
    EXPECT_TRUE(Calls().empty());

    Down({270, 480});
    // Pressed() must follow the input's current state: a flag cleared only by an up event would
    // stay set here.
    UIInput::Reset();  // the input forgets the pointer without an up
    EXPECT_FALSE(button->Pressed());
}

}  // namespace
