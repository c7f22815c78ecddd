/*
 * Builds a small scene from JSON, activates it and drives its toggle by taps and by code, checking
 * the state, the check graphic and the change notices. A watcher bound in the data and a listener
 * added in code write to the same static list, which lets the tests compare the order of notices
 * as well as their number. The list outlives each test, so set-up empties it before the scene is
 * built.
 */
#include <gtest/gtest.h>

#include "engine/scene/SceneData.h"
#include "engine/ui/Toggle.h"
#include "tests/ui/UITestSupport.h"

using namespace Engine;
using UITestSupport::UITest;
using Lines = std::vector<std::string>;

namespace {

Lines& Notices() {
    static Lines notices;
    return notices;
}

// Reads the toggle when its data-bound notice arrives, as a settings screen does.
class ToggleWatcher : public Component {
public:
    Ref<Toggle> toggle;
    // Reads the state back from the toggle, as the call brings no value. The notice therefore has
    // to come after the state has changed.
    void Changed() { Notices().push_back(std::string("data:") + (toggle->IsOn() ? "on" : "off")); }
};
// The type, field and operation names given here must match the strings in the JSON, which is how
// the scene finds them.
static Registration<ToggleWatcher> toggleWatcherType("UiTestToggleWatcher", [](auto& t) {
    t.Field("toggle", &ToggleWatcher::toggle);
    t.Op("Changed", &ToggleWatcher::Changed);
});

struct CodeListener {
    void OnChanged(bool on) { Notices().push_back(std::string("code:") + (on ? "on" : "off")); }
};

class ToggleTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Notices().clear();
        const char* text = R"({"objects": [
            {"id": "canvas", "components": [{"type": "Canvas"}, {"type": "UIRect"}], "children": [
                {"id": "switch", "components": [
                    {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [100, 100],
                     "sizeDelta": [80, 40]},
                    {"type": "Image"},
                    {"type": "Toggle", "isOn": true, "graphic": "@check",
                     "onValueChanged": [{"target": "@watcher/UiTestToggleWatcher", "call": "Changed"}]}],
                 "children": [{"id": "check", "components": [{"type": "UIRect"}]}]}]},
            {"id": "watcher", "components": [{"type": "UiTestToggleWatcher", "toggle": "@switch/Toggle"}]}
        ]})";
        Json doc;
        std::string error;
        ASSERT_TRUE(SceneData::Parse(text, "toggle.json", doc, error)) << error;
        BuildResult r = SceneData::Build(doc, "toggle.json");
        ASSERT_TRUE(r.ok) << r.error;
        // Objects have to be activated before they are looked up by name below.
        for (Object* o : r.roots) world.Activate(o);
        toggle = world.FindObject("switch")->GetComponent<Toggle>();
        check = world.FindObject("check");
        toggle->valueChanged.Add(&listener, &CodeListener::OnChanged);
    }
    static void Tap() {
        // The point is the anchored position of the switch in the JSON; moving the switch means
        // changing both.
        Down({100, 100});
        Up({100, 100});
    }
    Toggle* toggle = nullptr;
    Object* check = nullptr;
    CodeListener listener;
};

TEST_F(ToggleTest, ChangesNotifyDataThenCode) {
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_TRUE(check->Shown());
    toggle->SetIsOn(false);
    EXPECT_EQ(Notices(), (Lines{"data:off", "code:off"}));
    EXPECT_FALSE(check->Shown());
    toggle->SetIsOn(false);  // no change, no notice
    EXPECT_EQ(Notices().size(), 2u);
}

TEST_F(ToggleTest, WithoutNotifyChangesSilentlyButTheGraphicFollows) {
    toggle->SetIsOnWithoutNotify(false);
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_FALSE(check->Shown());
    toggle->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(check->Shown());
    EXPECT_TRUE(Notices().empty());
}

TEST_F(ToggleTest, GraphicStartsAsTheDataSays) {
    // The check mark is shown in the data; the toggle starting off must hide it.
    Object* second = world.Clone(world.FindObject("canvas"), true);
    Object* copySwitch = second->FindChild("switch");
    auto* copy = copySwitch->GetComponent<Toggle>();
    // Written straight to the field while the clone is inactive, so no setter updates the graphic
    // and activation has to do it.
    copy->isOn = false;
    world.Activate(second);
    EXPECT_FALSE(copySwitch->FindChild("check")->Shown());
}

TEST_F(ToggleTest, ClickFlipsAndSoDoesCodeWhenNotInteractable) {
    Tap();
    EXPECT_FALSE(toggle->IsOn());
    Tap();
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_EQ(Notices(), (Lines{"data:off", "code:off", "data:on", "code:on"}));

    toggle->interactable = false;
    Tap();
    EXPECT_TRUE(toggle->IsOn());
    toggle->interactable = true;
    // The toggle's own flag is true again here, so it is the group on its ancestor that must block
    // the tap.
    world.FindObject("canvas")->AddComponent<OpacityGroup>()->interactable = false;
    Tap();
    EXPECT_TRUE(toggle->IsOn());
    toggle->SetIsOn(false);
    EXPECT_FALSE(toggle->IsOn());
    // Four notices came from the two taps and two from SetIsOn; the blocked taps added none.
    EXPECT_EQ(Notices().size(), 6u);
}

}  // namespace
