#include "src/screens/ResourcesDisplay.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/scene/SceneData.h"
#include "tests/support/Probe.h"

using Verdalith::ResourcesDisplay;
using Verdalith::ResourceTriple;
using Zorvane::GameKit::Tween;

namespace {

// What the panel shows: which rows, whether the panel itself, and the three numbers.
struct Shown {
    bool window, grass, eggs, meat;
    std::string grassText, eggsText, meatText;

    bool operator==(const Shown&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Shown& s) {
        return os << "window " << s.window << ", rows " << s.grass << s.eggs << s.meat << ", texts '"
                  << s.grassText << "' '" << s.eggsText << "' '" << s.meatText << "'";
    }
};

// A panel as a level lays it out: the window with a bump tween, a row per resource, each
// row with its number label.
class ResourcesDisplayTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Engine::Object* hud = world.CreateObject("LoadDisplay");
        display = hud->AddComponent<ResourcesDisplay>();
        window = world.CreateObject("Window");
        window->SetParent(hud);
        tween = window->AddComponent<Tween>();
        Tween::Animation bump;
        bump.name = "bump";
        bump.targetScale = 1.25f;
        bump.maxTime = 0.25f;
        tween->animations.push_back(bump);
        display->tween.Reset(tween);
        display->mainWindow.Reset(window);
        display->grassHolder.Reset(Row("Grass", grassText));
        display->eggsHolder.Reset(Row("Eggs", eggsText));
        display->meatHolder.Reset(Row("Meat", meatText));
        display->grassValue.Reset(grassText);
        display->eggsValue.Reset(eggsText);
        display->meatValue.Reset(meatText);
        Frames(1);
    }

    Engine::Object* Row(const std::string& name, Engine::UIText*& label) {
        Engine::Object* row = world.CreateObject(name);
        row->SetParent(window);
        Engine::Object* value = world.CreateObject(name + "Value");
        value->SetParent(row);
        label = value->AddComponent<Engine::UIText>();
        label->SetText("?");
        return row;
    }

    Shown Now() const {
        return {display->mainWindow->Shown(),
                display->grassHolder->Shown(),
                display->eggsHolder->Shown(),
                display->meatHolder->Shown(),
                grassText->Text(),
                eggsText->Text(),
                meatText->Text()};
    }

    ResourcesDisplay* display = nullptr;
    Engine::Object* window = nullptr;
    Tween* tween = nullptr;
    Engine::UIText* grassText = nullptr;
    Engine::UIText* eggsText = nullptr;
    Engine::UIText* meatText = nullptr;
};

struct AmountCase {
    const char* name;
    bool hide;
    ResourceTriple resources;
    Shown expected;
};
void PrintTo(const AmountCase& c, std::ostream* os) {
    *os << c.name;
}

class ResourcesDisplayAmounts : public ResourcesDisplayTest,
                                public ::testing::WithParamInterface<AmountCase> {};

TEST_P(ResourcesDisplayAmounts, RowsShowWhatIsThereAndHideOnlyGovernsThePanel) {
    const AmountCase& c = GetParam();
    display->hide = c.hide;
    display->Set(c.resources, {});
    EXPECT_EQ(Now(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResourcesDisplayAmounts,
    ::testing::Values(
        AmountCase{"AfterPickingUpAnEgg", true, {2, 1, 0}, {true, true, true, false, "2", "1", "0"}},
        AmountCase{"NothingCarried", true, {0, 0, 0}, {false, false, false, false, "0", "0", "0"}},
        AmountCase{"NothingCarriedPanelKept", false, {0, 0, 0}, {true, false, false, false, "0", "0", "0"}},
        AmountCase{"OnlyMeat", true, {0, 0, 3}, {true, false, false, true, "0", "0", "3"}},
        AmountCase{
            "RowsHideAtZeroEvenWithoutHide", false, {7, 0, 0}, {true, true, false, false, "7", "0", "0"}},
        AmountCase{
            "NegativeIsWrittenWithItsSign", true, {-4, 0, 0}, {false, false, false, false, "-4", "0", "0"}},
        // Three large amounts: a 32-bit sum would wrap negative and hide a full panel.
        AmountCase{"LargeAmountsDoNotWrap",
                   true,
                   {2000000000, 2000000000, 0},
                   {true, true, true, false, "2000000000", "2000000000", "0"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProgressCase {
    const char* name;
    bool hide;
    ResourceTriple current, target;
    Shown expected;
};
void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}

class ResourcesDisplayProgress : public ResourcesDisplayTest,
                                 public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ResourcesDisplayProgress, HideShowsWhatIsMissingOtherwiseWhatIsAsked) {
    const ProgressCase& c = GetParam();
    display->hide = c.hide;
    display->Set(c.current, c.target, {});
    EXPECT_EQ(Now(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResourcesDisplayProgress,
    ::testing::Values(
        ProgressCase{
            "PartlyPaid", true, {3, 0, 0}, {5, 2, 0}, {true, true, true, false, "3/5", "0/2", "0/0"}},
        ProgressCase{
            "Complete", true, {5, 2, 0}, {5, 2, 0}, {false, false, false, false, "5/5", "2/2", "0/0"}},
        ProgressCase{
            "OnlyEggsMissing", true, {5, 1, 0}, {5, 2, 0}, {true, false, true, false, "5/5", "1/2", "0/0"}},
        ProgressCase{"CompleteWithoutHide",
                     false,
                     {5, 2, 0},
                     {5, 2, 0},
                     {true, true, true, false, "5/5", "2/2", "0/0"}},
        ProgressCase{"PartlyPaidWithoutHide",
                     false,
                     {3, 0, 0},
                     {5, 2, 0},
                     {true, true, true, false, "3/5", "0/2", "0/0"}},
        ProgressCase{"NothingAskedWithoutHide",
                     false,
                     {0, 0, 0},
                     {0, 0, 0},
                     {true, false, false, false, "0/0", "0/0", "0/0"}},
        ProgressCase{"OverpaidCountsAsComplete",
                     true,
                     {6, 2, 1},
                     {5, 2, 1},
                     {false, false, false, false, "6/5", "2/2", "1/1"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BumpCase {
    const char* name;
    ResourceTriple diff;
    bool bumps;
};
void PrintTo(const BumpCase& c, std::ostream* os) {
    *os << c.name;
}

class ResourcesDisplayBump : public ResourcesDisplayTest, public ::testing::WithParamInterface<BumpCase> {};

TEST_P(ResourcesDisplayBump, PopsOnlyWhenSomethingChanged) {
    const BumpCase& c = GetParam();
    for (bool progress : {false, true}) {
        SCOPED_TRACE(progress ? "current/target" : "plain amounts");
        tween->Stop();
        if (progress)
            display->Set({1, 0, 0}, {3, 0, 0}, c.diff);
        else
            display->Set({2, 1, 0}, c.diff);
        EXPECT_EQ(tween->isPlaying(), c.bumps);
        EXPECT_EQ(grassText->Text(), progress ? "1/3" : "2") << "the numbers change either way";
        Frames(2);
        EXPECT_EQ(window->GetTransform().LocalScale().x > 1.0f, c.bumps);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ResourcesDisplayBump,
                         ::testing::Values(BumpCase{"NoChange", {0, 0, 0}, false},
                                           BumpCase{"OneEgg", {0, 1, 0}, true},
                                           BumpCase{"MeatOnly", {0, 0, 1}, true},
                                           BumpCase{"GrassDelivered", {-8, 0, 0}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResourcesDisplayTest, AnotherChangeRestartsThePopFromTheRestingPose) {
    display->Set({1, 0, 0}, {1, 0, 0});
    Frames(3);
    float mid = window->GetTransform().LocalScale().x;
    ASSERT_GT(mid, 1.0f);
    display->Set({2, 0, 0}, {1, 0, 0});
    EXPECT_FLOAT_EQ(window->GetTransform().LocalScale().x, 1.0f);
    EXPECT_TRUE(tween->isPlaying());
}

TEST_F(ResourcesDisplayTest, ADisplayWithMissingPartsStillShowsWhatItHas) {
    display->tween.Reset();
    display->eggsHolder.Reset();
    display->meatValue.Reset();
    display->Set({0, 4, 2}, {0, 4, 2});
    EXPECT_TRUE(window->Shown());
    EXPECT_FALSE(display->grassHolder->Shown());
    EXPECT_TRUE(display->meatHolder->Shown());
    EXPECT_EQ(eggsText->Text(), "4");
    EXPECT_EQ(meatText->Text(), "?");
    display->Set({0, 1, 0}, {0, 3, 0}, {0, 1, 0});
    EXPECT_EQ(eggsText->Text(), "1/3");
}

class ResourcesDisplaySceneTest : public TestSupport::WorldTest {};

TEST_F(ResourcesDisplaySceneTest, SceneDataSetsItsFieldsAndReferences) {
    Engine::Json doc;
    std::string error;
    ASSERT_TRUE(Engine::SceneData::Parse(R"({"objects": [{"id": "panel",
        "components": [{"type": "Tween", "animations": [{"targetScale": 1.2, "maxTime": 0.2}]},
            {"type": "ResourcesDisplay", "tween": "@panel/Tween", "mainWindow": "@panel", "hide": false,
             "grassHolder": "@grass", "eggsHolder": "@eggs", "meatHolder": "@meat",
             "grassValue": "@grassText/Text", "eggsValue": "@eggsText/Text", "meatValue": "@meatText/Text"}],
        "children": [
            {"id": "grass", "children": [{"id": "grassText", "components": [{"type": "Text"}]}]},
            {"id": "eggs", "children": [{"id": "eggsText", "components": [{"type": "Text"}]}]},
            {"id": "meat", "children": [{"id": "meatText", "components": [{"type": "Text"}]}]}]}]})",
                                         "display.json", doc, error))
        << error;
    Engine::BuildResult built = Engine::SceneData::Build(doc, "display.json");
    ASSERT_TRUE(built.ok) << built.error;
    for (Engine::Object* o : built.roots) world.Activate(o);
    Frames(1);

    auto* display = world.FindComponent<ResourcesDisplay>();
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->hide);
    ASSERT_TRUE(display->tween.Alive() && display->meatValue.Alive());
    display->Set({5, 2, 0}, {5, 2, 0}, {1, 0, 0});
    EXPECT_TRUE(display->tween->isPlaying());
    EXPECT_TRUE(display->mainWindow->Shown());
    EXPECT_FALSE(display->meatHolder->Shown());
    EXPECT_EQ(display->grassValue->Text(), "5/5");
    EXPECT_EQ(display->meatValue->Text(), "0/0");
}

}  // namespace
