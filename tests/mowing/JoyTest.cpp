#include "src/mowing/Joy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/time/Time.h"
#include "tests/support/Near.h"
#include "tests/ui/UITestSupport.h"

using Engine::Vec2;
using Engine::Vec3;
using TestSupport::Near;
using Zorvane::GameKit::Joy;

namespace {

constexpr float Dt = 1.0f / 60.0f;
constexpr float Tolerance = 1e-3f;

// Registered with the stick's events by address, so it has to live as long as the stick can raise
// them.
struct DragCounter {
    int starts = 0;
    int ends = 0;
    void Start() { starts++; }
    void End() { ends++; }
};

// A stick as a level lays it out: a touch area on a canvas, the base and the knob over it
// (both centred on `Origin`), and an opacity group that fades the whole stick.
class JoyTest : public UITestSupport::UITest {
protected:
    static constexpr Vec2 Origin{270, 200};

    void SetUp() override {
        UITest::SetUp();
        canvas = MakeCanvas();
        area = Box("area", canvas, Origin, {400, 400});
        base = Box("base", area, Origin, {160, 160});
        knob = Box("knob", area, Origin, {80, 80});
        group = area->AddComponent<Engine::OpacityGroup>();
        // Starts invisible so that a fade-in can be measured from zero.
        group->alpha = 0;
        joy = area->AddComponent<Joy>();
        // The references have to be in place before the first frame, when the stick takes its
        // origin from the knob and reports a missing one.
        joy->movable.Reset(&knob->GetTransform());
        joy->background.Reset(&base->GetTransform());
        joy->canvasGroup.Reset(group);
        joy->onDragStart.Add(&counter, &DragCounter::Start);
        joy->onDragEnd.Add(&counter, &DragCounter::End);
    }

    Vec2 KnobAt() const { return knob->GetComponent<Engine::UIRect>()->ScreenPosition(); }
    Vec2 BaseAt() const { return base->GetComponent<Engine::UIRect>()->ScreenPosition(); }
    // A finger that goes down on the stick and pulls it `pull` pixels away.
    static void Pull(Vec2 from, Vec2 pull) {
        // One move is enough to start a drag only if `pull` is longer than the drag threshold. A
        // shorter one stays a press.
        Down(from);
        Move(from + pull);
    }

    Engine::Object* canvas = nullptr;
    Engine::Object* area = nullptr;
    Engine::Object* base = nullptr;
    Engine::Object* knob = nullptr;
    Engine::OpacityGroup* group = nullptr;
    Joy* joy = nullptr;
    DragCounter counter;
};

// One row of the table. The default radius is 64 pixels, and each axis of the value is the offset
// divided by 64, squared, with its sign kept. A pull of 32 to the right gives 0.5 squared, or
// 0.25.
struct PullCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    Vec2 pull;
    Vec2 knobOffset;  // where the knob ends up, from the origin
    Vec2 value;
};
// Lets a failure name the row instead of dumping its bytes. The test library finds it by argument
// type, so it has to stay in the same namespace as PullCase.
void PrintTo(const PullCase& c, std::ostream* os) {
    *os << c.name;
}

class JoyValueTable : public JoyTest, public ::testing::WithParamInterface<PullCase> {};

TEST_P(JoyValueTable, KnobStaysInTheRadiusAndTheValueIsTheSignedSquareOfTheDeflection) {
    const PullCase& c = GetParam();
    Frames(1);
    Pull(Origin, c.pull);
    EXPECT_TRUE(Near(KnobAt(), Origin + c.knobOffset, Tolerance));
    EXPECT_TRUE(Near(joy->Value(), Vec2{}, Tolerance)) << "the value is taken in the frame, not in the event";
    Frames(1);
    EXPECT_TRUE(joy->Dragging());
    EXPECT_TRUE(joy->Pressing());
    EXPECT_TRUE(Near(joy->Value(), c.value, Tolerance));
    EXPECT_LE(joy->Value().Magnitude(), 1.0f + 1e-5f);
    EXPECT_TRUE(Near(BaseAt(), Origin, Tolerance)) << "the base stays at the origin";
}

// The diagonal pull is about 141.4 long and is cut back to 64, which leaves 45.25 on each axis.
// That is 0.7071 of the radius, squared to 0.5. The last row ends outside the 400-wide area and
// still counts, because a drag goes on after the finger leaves the place where it began.
INSTANTIATE_TEST_SUITE_P(
    Table, JoyValueTable,
    ::testing::Values(PullCase{"HalfRight", {32, 0}, {32, 0}, {0.25f, 0}},
                      PullCase{"BeyondTheRadius", {100, 0}, {64, 0}, {1, 0}},
                      PullCase{"HalfLeftHalfUp", {-32, 32}, {-32, 32}, {-0.25f, 0.25f}},
                      PullCase{"ThreeQuartersDown", {0, -48}, {0, -48}, {0, -0.5625f}},
                      PullCase{"FarDiagonal", {100, 100}, {45.254834f, 45.254834f}, {0.5f, 0.5f}},
                      PullCase{"FarOutsideTheArea", {-300, 0}, {-64, 0}, {-1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JoyTest, DragEndReturnsTheKnobAndZeroesTheValueWhileTheSmoothedValueEasesBack) {
    Frames(1);
    Pull(Origin, {32, 0});
    Frames(1);
    EXPECT_EQ(counter.starts, 1);
    float smoothed = joy->ValueSmoothed().x;
    EXPECT_NEAR(smoothed, 0.25f * Dt * joy->smoothing, 1e-5f);

    Up(Origin + Vec2{32, 0});
    EXPECT_EQ(counter.ends, 1);
    EXPECT_FALSE(joy->Pressing());
    EXPECT_FALSE(joy->Dragging());
    EXPECT_TRUE(Near(joy->Value(), Vec2{}, Tolerance));
    EXPECT_TRUE(Near(KnobAt(), Origin, Tolerance));
    EXPECT_NEAR(joy->ValueSmoothed().x, smoothed, 1e-6f) << "not reset by the drag's end";

    Frames(1);
    EXPECT_LT(joy->ValueSmoothed().x, smoothed);
    EXPECT_GT(joy->ValueSmoothed().x, 0.0f);
    Frames(120);
    EXPECT_NEAR(joy->ValueSmoothed().x, 0.0f, 1e-4f);
}

TEST_F(JoyTest, PressingWithoutDraggingLeavesTheValueAlone) {
    Frames(1);
    joy->value = {0.3f, -0.2f};
    Down(Origin + Vec2{5, 0});
    EXPECT_TRUE(joy->Pressing());
    Move(Origin + Vec2{8, 0});  // within the drag threshold: still a press
    Frames(3);
    EXPECT_TRUE(joy->Pressing());
    EXPECT_FALSE(joy->Dragging());
    EXPECT_TRUE(Near(joy->Value(), (Vec2{0.3f, -0.2f}), Tolerance));
    EXPECT_TRUE(Near(KnobAt(), Origin, Tolerance));
    Up(Origin + Vec2{8, 0});
    EXPECT_FALSE(joy->Pressing());
    EXPECT_EQ(counter.starts, 0);
    EXPECT_EQ(counter.ends, 0);
}

TEST_F(JoyTest, UnconstrainedDragsTakeTheirOriginWhereTheyBegin) {
    joy->constrained = false;
    Frames(1);
    // The drag begins where the finger crosses the drag threshold.
    Down({200, 150});
    Move({215, 150});
    EXPECT_TRUE(Near(KnobAt(), (Vec2{215, 150}), Tolerance));
    Move({247, 150});
    Frames(1);
    EXPECT_TRUE(Near(joy->Value(), (Vec2{0.25f, 0}), Tolerance));
    EXPECT_TRUE(Near(KnobAt(), (Vec2{247, 150}), Tolerance));
    EXPECT_TRUE(Near(BaseAt(), (Vec2{215, 150}), Tolerance)) << "the base follows the origin";
    Up({247, 150});
    EXPECT_TRUE(Near(KnobAt(), (Vec2{215, 150}), Tolerance))
        << "back to this drag's origin, not the first place";

    Down({300, 300});
    Move({300, 320});
    Move({300, 336});
    Frames(1);
    EXPECT_TRUE(Near(joy->Value(), (Vec2{0, 0.0625f}), Tolerance));
    EXPECT_TRUE(Near(KnobAt(), (Vec2{300, 336}), Tolerance));
}

TEST_F(JoyTest, NonContinuousValueIsTheKnobsMovementSinceTheLastFrame) {
    joy->continuous = false;
    Frames(1);
    Pull(Origin, {100, 0});
    EXPECT_TRUE(Near(KnobAt(), Origin + Vec2{100, 0}, Tolerance)) << "no radius without the continuous mode";
    Frames(1);
    EXPECT_TRUE(Near(joy->Value(), (Vec2{100, 0}), Tolerance));
    Frames(1);
    EXPECT_TRUE(Near(joy->Value(), Vec2{}, Tolerance)) << "a finger held still moves nothing";
    Move(Origin + Vec2{110, 10});
    Frames(1);
    EXPECT_TRUE(Near(joy->Value(), (Vec2{10, 10}), Tolerance));
    Up(Origin + Vec2{110, 10});

    // The knob snapped back to the origin; the next drag counts from there.
    Pull(Origin, {30, 0});
    Frames(1);
    EXPECT_TRUE(Near(joy->Value(), (Vec2{30, 0}), Tolerance));
}

TEST_F(JoyTest, FadesInWhileDraggingAndOutAfterwards) {
    Frames(1);
    EXPECT_FLOAT_EQ(group->Alpha(), 0.0f) << "idle stays invisible";
    Pull(Origin, {32, 0});
    Frames(1);
    // The share of the remaining distance covered in one frame. Fading in from 0 gives exactly
    // `step`, and fading out multiplies the opacity by 1 - step.
    float step = Dt * joy->alphaFadeSpeed;
    EXPECT_NEAR(group->Alpha(), step, 1e-5f);
    Frames(60);
    EXPECT_NEAR(group->Alpha(), 1.0f, 1e-3f);
    Up(Origin + Vec2{32, 0});
    float before = group->Alpha();
    Frames(1);
    EXPECT_NEAR(group->Alpha(), before * (1 - step), 1e-5f);
}

TEST_F(JoyTest, SmoothingAndFadeStandStillWhenGameTimeStops) {
    Frames(1);
    Pull(Origin, {64, 0});
    Frames(2);
    Vec2 smoothed = joy->ValueSmoothed();
    float alpha = group->Alpha();
    Engine::Time::SetTimeScale(0);
    Frames(10);
    EXPECT_TRUE(Near(joy->Value(), (Vec2{1, 0}), Tolerance)) << "the raw value still follows the finger";
    EXPECT_TRUE(Near(joy->ValueSmoothed(), smoothed, Tolerance));
    EXPECT_FLOAT_EQ(group->Alpha(), alpha);
}

TEST_F(JoyTest, ResetInputAndDisablingReturnToRest) {
    Frames(1);
    Pull(Origin, {40, 20});
    Frames(3);
    ASSERT_GT(joy->ValueSmoothed().Magnitude(), 0.0f);
    joy->ResetInput();
    EXPECT_TRUE(Near(joy->Value(), Vec2{}, Tolerance));
    EXPECT_TRUE(Near(joy->ValueSmoothed(), Vec2{}, Tolerance));
    EXPECT_FALSE(joy->Dragging());
    EXPECT_FALSE(joy->Pressing());
    EXPECT_TRUE(Near(KnobAt(), Origin, Tolerance));

    // The finger is still down: the next move drags again, and disabling resets once more.
    Move(Origin + Vec2{-32, 0});
    Frames(1);
    EXPECT_TRUE(Near(joy->Value(), (Vec2{-0.25f, 0}), Tolerance));
    joy->SetEnabled(false);
    EXPECT_TRUE(Near(joy->Value(), Vec2{}, Tolerance));
    EXPECT_TRUE(Near(joy->ValueSmoothed(), Vec2{}, Tolerance));
    EXPECT_FALSE(joy->Pressing());
    EXPECT_TRUE(Near(KnobAt(), Origin, Tolerance));
}

TEST_F(JoyTest, HiddenBeforeItsFirstFrameKeepsItsHome) {
    area->SetShown(false);  // a screen hidden at start: the stick is disabled before it knew its origin
    Frames(1);
    area->SetShown(true);
    Frames(1);
    EXPECT_TRUE(Near(KnobAt(), Origin, Tolerance));
    Pull(Origin, {32, 0});
    Frames(1);
    EXPECT_TRUE(Near(joy->Value(), (Vec2{0.25f, 0}), Tolerance));
    EXPECT_TRUE(Near(KnobAt(), Origin + Vec2{32, 0}, Tolerance));
}

TEST_F(JoyTest, ARadiusThatIsNotPositiveIsReportedAndKeepsTheStickCentred) {
    joy->maxDist = 0;
    Frames(1);
    EXPECT_TRUE(Engine::Log::Contains("maxDist must be greater than 0"));
    Pull(Origin, {32, 0});
    Frames(1);
    EXPECT_TRUE(std::isfinite(joy->Value().x) && std::isfinite(joy->ValueSmoothed().x));
    EXPECT_TRUE(Near(joy->Value(), Vec2{}, Tolerance));
    EXPECT_TRUE(Near(KnobAt(), Origin, Tolerance));
}

TEST_F(JoyTest, WithoutAKnobTheValueStillFollowsTheFinger) {
    joy->movable.Reset();
    Frames(1);
    EXPECT_TRUE(Engine::Log::Contains("has no knob"));
    // The origin is then the screen's corner, where the missing knob would be.
    Down(Origin);
    Move({32, 0});
    Frames(1);
    EXPECT_TRUE(Near(joy->Value(), (Vec2{0.25f, 0}), Tolerance));
}

TEST_F(JoyTest, APointerScriptDrivesItLikeAFinger) {
    Frames(1);
    std::string error;
    auto script = Engine::PointerScript::Parse(R"([
        {"t": 0.0, "type": "down", "x": 270, "y": 200},
        {"t": 0.05, "type": "moveTo", "x": 270, "y": 300, "duration": 0.2},
        {"t": 0.5, "type": "up", "x": 270, "y": 300}])",
                                               "steer.json", error);
    ASSERT_TRUE(script.has_value()) << error;
    Engine::PointerScript::Play(*script);
    Frames(20);
    EXPECT_TRUE(joy->Pressing());
    EXPECT_TRUE(joy->Dragging());
    EXPECT_TRUE(Near(joy->Value(), (Vec2{0, 1}), Tolerance));
    EXPECT_TRUE(Near(KnobAt(), Origin + Vec2{0, 64}, Tolerance));
    Frames(20);
    EXPECT_TRUE(Engine::PointerScript::Finished());
    EXPECT_FALSE(joy->Pressing());
    EXPECT_TRUE(Near(joy->Value(), Vec2{}, Tolerance));
    EXPECT_EQ(counter.starts, 1);
    EXPECT_EQ(counter.ends, 1);
}

// Builds no stick of its own, so the search for a Joy can only find the one from the scene data.
class JoySceneTest : public UITestSupport::UITest {};

TEST_F(JoySceneTest, SceneDataSetsItsFieldsAndReferences) {
    Engine::Json doc;
    std::string error;
    ASSERT_TRUE(Engine::SceneData::Parse(R"({"objects": [{"id": "canvas",
        "components": [{"type": "Canvas"}, {"type": "UIRect"}],
        "children": [{"id": "area",
            "components": [
                {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [270, 200],
                 "sizeDelta": [400, 400]},
                {"type": "Image"}, {"type": "OpacityGroup", "alpha": 0},
                {"type": "Joy", "maxDist": 80, "smoothing": 5, "constrained": true, "continuous": true,
                 "movable": "@knob", "background": "@base", "canvasGroup": "@area/OpacityGroup",
                 "alphaFadeSpeed": 4}],
            "children": [
                {"id": "base", "components": [{"type": "UIRect", "sizeDelta": [160, 160]}, {"type": "Image"}]},
                {"id": "knob", "components": [{"type": "UIRect", "sizeDelta": [80, 80]}, {"type": "Image"}]}]}]}]})",
                                         "joy.json", doc, error))
        << error;
    Engine::BuildResult built = Engine::SceneData::Build(doc, "joy.json");
    ASSERT_TRUE(built.ok) << built.error;
    for (Engine::Object* o : built.roots) world.Activate(o);
    Frames(1);

    Joy* joy = world.FindComponent<Joy>();
    ASSERT_NE(joy, nullptr);
    EXPECT_FLOAT_EQ(joy->maxDist, 80);
    EXPECT_FLOAT_EQ(joy->smoothing, 5);
    EXPECT_FLOAT_EQ(joy->alphaFadeSpeed, 4);
    ASSERT_TRUE(joy->movable.Alive());
    EXPECT_EQ(joy->movable->GetObject().Id(), "knob");
    EXPECT_EQ(joy->background->GetObject().Id(), "base");
    ASSERT_TRUE(joy->canvasGroup.Alive());
    EXPECT_TRUE(Near((Vec2{joy->startPos.x, joy->startPos.y}), (Vec2{270, 200}), Tolerance));

    Down({270, 200});
    Move({310, 200});
    Frames(1);
    EXPECT_TRUE(Near(joy->Value(), (Vec2{0.25f, 0}), Tolerance));
    EXPECT_GT(joy->canvasGroup->Alpha(), 0.0f);
}

}  // namespace
