#include "src/feedback/Tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/time/Time.h"
#include "engine/ui/UIImage.h"
#include "tests/support/Near.h"
#include "tests/support/Probe.h"

using Engine::Color;
using Engine::Vec3;
using TestSupport::Near;
using Zorvane::GameKit::Tween;

namespace {

// A binary fraction, so that sums of frame times land exactly on the run's end.
constexpr float Dt = 1.0f / 16.0f;

// The animation most tests run. Its target is an offset: from a start at (2, 0, 0) it ends at (2,
// 1, 0). With the default half second, n frames after Play give y = n/8. Fields not set here keep
// the defaults of Tween::Animation, so a test that depends on another channel sets that channel's
// target itself.
Tween::Animation Rise(float maxTime = 0.5f) {
    Tween::Animation a;
    a.name = "rise";
    a.targetPos = {0, 1, 0};
    a.maxTime = maxTime;
    return a;
}

// World with a single tween on a single object. SetUp runs no frame, which leaves each test free
// to change the pose, the animation or the switches before the start pose is taken.
class TweenTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        object = world.CreateObject("Panel");
        // The start is away from the origin on purpose: an offset target ends at x = 2 and an
        // absolute one would end at x = 0, so the two readings cannot be confused.
        object->GetTransform().SetLocalPosition({2, 0, 0});
        tween = object->AddComponent<Tween>();
        tween->animations.push_back(Rise());
    }
    // Each step is one whole frame of Dt, so at time scale 1 a run advances by exactly 0.0625 s
    // per step.
    void Step(int n = 1) { Frames(n, Dt); }
    Vec3 Pos() const { return object->GetTransform().LocalPosition(); }
    Vec3 Scale() const { return object->GetTransform().LocalScale(); }

    Engine::Object* object = nullptr;
    Tween* tween = nullptr;
};

TEST_F(TweenTest, MovesFromTheStartPoseOverItsDurationAndStopsTheFrameAfter) {
    Step();  // takes the start pose
    tween->Play(0);
    EXPECT_TRUE(tween->isPlaying());
    Step(4);
    EXPECT_TRUE(Near(Pos(), {2, 0.5f, 0}, 1e-4f));
    Step(4);
    EXPECT_TRUE(Near(Pos(), {2, 1, 0}, 1e-4f));
    EXPECT_TRUE(tween->isPlaying()) << "the last step writes the end values";
    Step();
    EXPECT_FALSE(tween->isPlaying());
    EXPECT_TRUE(Near(Pos(), {2, 1, 0}, 1e-4f)) << "it rests at the end";
    Step(3);
    EXPECT_TRUE(Near(Pos(), {2, 1, 0}, 1e-4f));

    tween->Play(0);
    EXPECT_TRUE(Near(Pos(), {2, 0, 0}, 1e-4f)) << "a new run starts from the start pose, not from the end";
    Step(4);
    EXPECT_TRUE(Near(Pos(), {2, 0.5f, 0}, 1e-4f));
}

TEST_F(TweenTest, PlayingWhilePlayingRestartsFromTheStartPose) {
    Step();
    tween->Play(0);
    Step(6);
    tween->Play("rise");
    EXPECT_TRUE(Near(Pos(), {2, 0, 0}, 1e-4f));
    Step(2);
    EXPECT_TRUE(Near(Pos(), {2, 0.25f, 0}, 1e-4f));
}

TEST_F(TweenTest, ScaleGoesToTheAbsoluteTargetFromWhereverItStarts) {
    object->GetTransform().SetLocalScale({2, 2, 2});
    tween->animations[0].targetScale = 1.2f;
    Step();
    tween->Play(0);
    Step(4);
    EXPECT_TRUE(Near(Scale(), {1.6f, 1.6f, 1.6f}, 1e-4f));
    Step(4);
    EXPECT_TRUE(Near(Scale(), {1.2f, 1.2f, 1.2f}, 1e-4f));
}

TEST_F(TweenTest, RotationInterpolatesTheAnglesPlainlyWithoutWrapping) {
    object->GetTransform().SetLocalEulerAngles({0, 350, 0});
    tween->animations[0].targetRot = {0, 20, 0};  // 350 -> 370, never the short way to 10
    Step();
    tween->Play(0);
    Step(4);
    EXPECT_TRUE(Near(object->GetTransform().LocalEulerAngles(), {0, 360, 0}, 1e-3f));
}

// One curve that leaves the range 0..1 somewhere, with the name used for the test and for failure
// output.
struct OvershootCase {
    const char* name;
    Engine::Curve curve;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name; without it a
// failing case would be shown as raw bytes.
void PrintTo(const OvershootCase& c, std::ostream* os) {
    *os << c.name;
}

// The base fixture is already a test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second test base.
class TweenOvershoot : public TweenTest, public ::testing::WithParamInterface<OvershootCase> {};

// The curve paces the run but the object never leaves the segment between start and end:
// while the curve is above 1 it holds the end, while below 0 the start.
TEST_P(TweenOvershoot, ProgressIsClampedIntoTheSegment) {
    tween->animations[0].curve = GetParam().curve;
    tween->animations[0].maxTime = 1.0f;
    Step();
    tween->Play(0);
    int above = 0, below = 0;
    while (tween->isPlaying()) {
        Step();
        if (!tween->isPlaying()) break;
        float y = Pos().y;
        ASSERT_GE(y, 0.0f);
        ASSERT_LE(y, 1.0f);
        EXPECT_NEAR(y, std::fmin(std::fmax(tween->td, 0.0f), 1.0f), 1e-5f);
        if (tween->td > 1.0f) {
            above++;
            EXPECT_FLOAT_EQ(y, 1.0f);
        }
        if (tween->td < 0.0f) {
            below++;
            EXPECT_FLOAT_EQ(y, 0.0f);
        }
        ASSERT_LT(tween->t, 2.0f) << "the run must end";
    }
    EXPECT_GT(above + below, 0) << "the curve must leave 0..1 for this case to mean anything";
    EXPECT_TRUE(Near(Pos(), {2, 1, 0}, 1e-4f));
}

// The lambda turns the case name into the test's name, which may hold only letters, digits and
// underscores, hence `1_3` for 1.3.
INSTANTIATE_TEST_SUITE_P(
    Curves, TweenOvershoot,
    ::testing::Values(OvershootCase{"PeaksAt1_3", Engine::Curve({{0, 0, 0, 3}, {0.5f, 1.3f}, {1, 1}})},
                      OvershootCase{"DipsBelowZeroFirst",
                                    Engine::Curve({{0, 0}, {0.3f, -0.4f}, {1, 1, 2, 0}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TweenTest, LoopRestartsFromTheStartAfterAFrameWithoutWritingUntilStopped) {
    tween->loop = true;
    Step();
    tween->Play(0);
    Step(8);
    EXPECT_TRUE(Near(Pos(), {2, 1, 0}, 1e-4f));
    Step();
    EXPECT_TRUE(tween->isPlaying());
    EXPECT_FLOAT_EQ(tween->t, 0.0f);
    EXPECT_TRUE(Near(Pos(), {2, 1, 0}, 1e-4f)) << "the turn-around frame writes nothing";
    Step();
    EXPECT_TRUE(Near(Pos(), {2, 0.125f, 0}, 1e-4f)) << "then runs forwards from the start again";
    Step(9 * 5);
    EXPECT_TRUE(tween->isPlaying());
    EXPECT_TRUE(Near(Pos(), {2, 0.125f, 0}, 1e-4f)) << "every lap is nine frames";
    tween->Stop();
    EXPECT_FALSE(tween->isPlaying());
    EXPECT_TRUE(Near(Pos(), {2, 0, 0}, 1e-4f));
    Step(3);
    EXPECT_TRUE(Near(Pos(), {2, 0, 0}, 1e-4f));
}

// A duration that cannot divide the elapsed time sensibly, with the loop switch that decides
// whether the run ends or idles.
struct ZeroTimeCase {
    const char* name;
    bool loop;
    float maxTime;
};
void PrintTo(const ZeroTimeCase& c, std::ostream* os) {
    *os << c.name;
}

class TweenZeroTime : public TweenTest, public ::testing::WithParamInterface<ZeroTimeCase> {};

TEST_P(TweenZeroTime, EndsOrIdlesWithoutMoving) {
    tween->loop = GetParam().loop;
    tween->animations[0].maxTime = GetParam().maxTime;
    Step();
    tween->Play(0);
    Step();
    EXPECT_EQ(tween->isPlaying(), GetParam().loop);
    Step(10);
    EXPECT_EQ(tween->isPlaying(), GetParam().loop);
    EXPECT_TRUE(Near(Pos(), {2, 0, 0}, 1e-4f));
    EXPECT_TRUE(std::isfinite(tween->td));
}

// NaN has its own row because every ordered comparison with it is false: an end check of the form
// `t >= maxTime` would never fire, and the run would not stop.
INSTANTIATE_TEST_SUITE_P(Table, TweenZeroTime,
                         ::testing::Values(ZeroTimeCase{"Once", false, 0.0f},
                                           ZeroTimeCase{"Looping", true, 0.0f},
                                           ZeroTimeCase{"NegativeOnce", false, -1.0f},
                                           ZeroTimeCase{"NotANumber", false, std::nanf("")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TweenTest, RunsOnGameTimeAndStandsStillAtTimeScaleZero) {
    Step();
    tween->Play(0);
    Step(2);
    EXPECT_TRUE(Near(Pos(), {2, 0.25f, 0}, 1e-4f));
    Engine::Time::SetTimeScale(0);
    Step(20);
    EXPECT_TRUE(tween->isPlaying());
    EXPECT_TRUE(Near(Pos(), {2, 0.25f, 0}, 1e-4f));
    Engine::Time::SetTimeScale(0.5f);
    Step(2);
    EXPECT_TRUE(Near(Pos(), {2, 0.375f, 0}, 1e-4f));
    Engine::Time::SetTimeScale(1);
    Step(2);
    EXPECT_TRUE(Near(Pos(), {2, 0.625f, 0}, 1e-4f));
}

TEST_F(TweenTest, SwitchedOffChannelsStayButToEndStillAppliesTheirTargets) {
    tween->animations[0].animatePos = false;
    Step();
    tween->Play(0);
    Step(4);
    EXPECT_TRUE(Near(Pos(), {2, 0, 0}, 1e-4f));
    tween->ToEnd();
    EXPECT_TRUE(Near(Pos(), {2, 1, 0}, 1e-4f));
    EXPECT_TRUE(tween->isPlaying()) << "ToEnd neither stops nor starts";
    EXPECT_FLOAT_EQ(tween->t, 0.25f);
}

TEST_F(TweenTest, TheRunningAnimationIsTheOneInTheList) {
    Step();
    tween->Play("rise");
    Step(2);
    Vec3 held = Pos();
    tween->GetAnimation("rise")->animatePos = false;
    Step(2);
    EXPECT_TRUE(Near(Pos(), held, 1e-4f)) << "a channel switched off mid-run stops moving";
    tween->GetAnimation("rise")->animatePos = true;
    Step();
    EXPECT_TRUE(Near(Pos(), {2, 0.625f, 0}, 1e-4f)) << "switched back on, it follows the run's pace again";
    tween->animations.clear();
    Step(3);
    EXPECT_TRUE(Near(Pos(), {2, 0.625f, 0}, 1e-4f)) << "a run whose animation left the list writes nothing";
}

TEST_F(TweenTest, ToEndDuringARunIsOverwrittenByTheNextFrame) {
    Step();
    tween->Play(0);
    Step(2);
    tween->ToEnd();
    EXPECT_TRUE(Near(Pos(), {2, 1, 0}, 1e-4f));
    Step();
    EXPECT_TRUE(Near(Pos(), {2, 0.375f, 0}, 1e-4f));
}

TEST_F(TweenTest, ToEndBeforeAnyPlayAppliesAllZeroTargets) {
    auto* image = object->AddComponent<Engine::UIImage>();
    tween->graphic.Reset(image);
    Step();
    tween->ToEnd();
    EXPECT_TRUE(Near(Pos(), {0, 0, 0}, 1e-4f));
    EXPECT_TRUE(Near(Scale(), {0, 0, 0}, 1e-4f));
    EXPECT_EQ(image->color, Color(0, 0, 0, 0)) << "transparent black";
}

TEST_F(TweenTest, StopResetsEveryChannelWhateverTheSwitchesSaid) {
    auto* image = object->AddComponent<Engine::UIImage>();
    image->color = Color(1, 0, 0, 1);
    tween->graphic.Reset(image);
    object->GetTransform().SetLocalEulerAngles({0, 30, 0});
    object->GetTransform().SetLocalScale({2, 2, 2});
    Tween::Animation& a = tween->animations[0];
    a.animateRot = a.animateScale = a.animateColor = false;
    Step();
    tween->Play(0);
    Step(3);
    // Others touched the channels the animation leaves alone.
    object->GetTransform().SetLocalEulerAngles({0, 90, 0});
    object->GetTransform().SetLocalScale({5, 5, 5});
    image->color = Color(0, 1, 0, 1);
    tween->Stop();
    EXPECT_FALSE(tween->isPlaying());
    EXPECT_FLOAT_EQ(tween->t, 0.0f);
    EXPECT_TRUE(Near(Pos(), {2, 0, 0}, 1e-4f));
    EXPECT_TRUE(Near(object->GetTransform().LocalEulerAngles(), {0, 30, 0}, 1e-3f));
    EXPECT_TRUE(Near(Scale(), {2, 2, 2}, 1e-4f));
    EXPECT_EQ(image->color, Color(1, 0, 0, 1));
}

TEST_F(TweenTest, ColourGoesToTheGraphicBeforeTheText) {
    auto* image = object->AddComponent<Engine::UIImage>();
    image->color = Color::White();
    auto* text = object->AddComponent<Engine::TextMesh>();
    text->color = Color(0, 0, 1, 1);
    tween->graphic.Reset(image);
    tween->textMesh.Reset(text);
    tween->animations[0].targetColor = Color(1, 0, 0, 0);
    Step();
    tween->Play(0);
    Step(4);
    EXPECT_EQ(image->color, Color(1, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(text->color, Color(0, 0, 1, 1)) << "the text is left alone";
}

// The start colour comes from the text when no graphic is set. A second text on another object
// makes sure that the tint follows the `textMesh` reference and not a search through the scene.
TEST_F(TweenTest, WithoutAGraphicTheTextIsTinted) {
    auto* text = object->AddComponent<Engine::TextMesh>();
    text->color = Color(0, 0, 1, 1);
    auto* other = world.CreateObject("OtherText")->AddComponent<Engine::TextMesh>();
    other->color = Color(0, 0, 1, 1);
    tween->textMesh.Reset(text);
    tween->animations[0].targetColor = Color(1, 0, 1, 1);
    Step();
    EXPECT_EQ(tween->startColor, Color(0, 0, 1, 1));
    tween->Play(0);
    Step(4);
    EXPECT_EQ(text->color, Color(0.5f, 0, 1, 1));
    EXPECT_EQ(other->color, Color(0, 0, 1, 1)) << "another text keeps its colour";
}

TEST_F(TweenTest, AColourAnimationWithNothingToColourIsQuiet) {
    tween->animations[0].targetColor = Color(1, 0, 0, 1);
    Step();
    tween->Play(0);
    Step(9);
    EXPECT_FALSE(tween->isPlaying());
    EXPECT_EQ(Engine::Log::ErrorCount(), 0);
}

TEST_F(TweenTest, AnimationsAreFoundByTheirExactName) {
    Tween::Animation pop = Rise();
    pop.name = "pop";
    pop.targetPos = {0, 0, 3};
    tween->animations.push_back(pop);
    tween->animations.push_back(pop);  // a second "pop": the first one counts
    tween->animations.back().targetPos = {0, 0, -3};
    Step();
    EXPECT_EQ(tween->AnimationByName("pop"), 1);
    EXPECT_EQ(tween->AnimationByName("Pop"), -1);
    EXPECT_EQ(tween->GetAnimation("pop"), &tween->animations[1]);
    EXPECT_EQ(tween->GetAnimation("missing"), nullptr);

    tween->Play("Pop");
    EXPECT_FALSE(tween->isPlaying());
    tween->Play("pop");
    Step(8);
    EXPECT_TRUE(Near(Pos(), {2, 0, 3}, 1e-4f));
    EXPECT_TRUE(Near(tween->targetPos, {2, 0, 3}, 1e-4f));
}

TEST_F(TweenTest, AnIndexOutsideTheListIsReportedAndChangesNothing) {
    Step();
    tween->Play(0);
    Step(2);
    tween->Play(5);
    tween->Play(-1);
    EXPECT_EQ(Engine::Log::CountContaining("no animation"), 2);
    EXPECT_TRUE(tween->isPlaying()) << "the running animation goes on";
    Step(2);
    EXPECT_TRUE(Near(Pos(), {2, 0.5f, 0}, 1e-4f));
}

TEST_F(TweenTest, SetScaleMakesANewStartScale) {
    Step();
    tween->SetScale({3, 3, 3});
    EXPECT_TRUE(Near(Scale(), {3, 3, 3}, 1e-4f));
    tween->animations[0].targetScale = 1;
    tween->Play(0);
    Step(4);
    EXPECT_TRUE(Near(Scale(), {2, 2, 2}, 1e-4f));
    tween->Stop();
    EXPECT_TRUE(Near(Scale(), {3, 3, 3}, 1e-4f));
}

TEST_F(TweenTest, PlayingBeforeInitStartsFromAZeroPose) {
    tween->Play(0);  // before its first frame: no pose taken yet
    EXPECT_TRUE(Near(Pos(), {0, 0, 0}, 1e-4f));
    EXPECT_TRUE(Near(Scale(), {0, 0, 0}, 1e-4f));
}

class TweenStartTest : public TestSupport::WorldTest {};

TEST_F(TweenStartTest, InitOnAwakeTakesThePoseAtCreationOtherwiseAtTheFirstFrame) {
    for (bool onAwake : {true, false}) {
        SCOPED_TRACE(onAwake ? "initOnAwake" : "before the first frame");
        Engine::Object* o = world.CreateDormant("Panel");
        o->GetTransform().SetLocalPosition({1, 0, 0});
        auto* tw = o->AddComponent<Tween>();
        tw->initOnAwake = onAwake;
        tw->playOnAwake = true;
        tw->animations.push_back(Rise());
        world.Activate(o);
        EXPECT_EQ(tw->isPlaying(), onAwake) << "plays as soon as the pose is taken";
        o->GetTransform().SetLocalPosition({5, 0, 0});  // moved after creation, before the first frame
        Frames(1, Dt);
        EXPECT_TRUE(tw->isPlaying());
        EXPECT_TRUE(Near(tw->startPos, onAwake ? Vec3{1, 0, 0} : Vec3{5, 0, 0}, 1e-4f));
    }
}

TEST_F(TweenStartTest, SceneDataFillsTheAnimationsAndOperationsPlayThem) {
    Engine::Json doc;
    std::string error;
    ASSERT_TRUE(Engine::SceneData::Parse(R"({"objects": [{"id": "panel", "position": [0, 4, 0],
        "components": [{"type": "Image", "color": [1, 1, 1, 1]},
            {"type": "Tween", "graphic": "@panel/Image", "loop": false, "animations": [
                {"name": "bump", "animatePos": false, "targetScale": 1.5, "maxTime": 0.25,
                 "animateColor": true, "targetColor": [0, 0, 0, 1], "curve": "easeInOut"},
                {"name": "drop", "targetPos": [0, -4, 0], "targetRot": [0, 0, 90], "maxTime": 2,
                 "curve": "linear"}]}]}]})",
                                         "tween.json", doc, error))
        << error;
    Engine::BuildResult built = Engine::SceneData::Build(doc, "tween.json");
    ASSERT_TRUE(built.ok) << built.error;
    for (Engine::Object* o : built.roots) world.Activate(o);
    Frames(1, Dt);

    auto* tw = world.FindComponent<Tween>();
    ASSERT_NE(tw, nullptr);
    ASSERT_EQ(tw->animations.size(), 2u);
    const Tween::Animation& bump = tw->animations[0];
    EXPECT_EQ(bump.Name(), "bump");
    EXPECT_FALSE(bump.AnimatePos());
    EXPECT_TRUE(bump.AnimateColot());
    EXPECT_FLOAT_EQ(bump.TargetScale(), 1.5f);
    EXPECT_FLOAT_EQ(bump.MaxTime(), 0.25f);
    EXPECT_EQ(bump.Curve(), Engine::Curve::EaseInOut());
    EXPECT_TRUE(tw->graphic.Alive());

    const Engine::TypeInfo* type = Engine::Registry::Find("Tween");
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->Call(*tw, "PlayByName", "drop"));
    Frames(16, Dt);
    auto& tr = tw->GetTransform();
    EXPECT_TRUE(Near(tr.LocalPosition(), {0, 2, 0}, 1e-4f));
    EXPECT_TRUE(Near(tr.LocalEulerAngles(), {0, 0, 45}, 1e-3f));
    EXPECT_TRUE(type->Call(*tw, "Play", Engine::Json(0)));
    Frames(4, Dt);
    EXPECT_TRUE(Near(tr.LocalScale(), {1.5f, 1.5f, 1.5f}, 1e-4f));
    EXPECT_EQ(tw->graphic->color, Color(0, 0, 0, 1));
    EXPECT_TRUE(type->Call(*tw, "Stop"));
    EXPECT_TRUE(Near(tr.LocalPosition(), {0, 4, 0}, 1e-4f));
    EXPECT_TRUE(Near(tr.LocalScale(), {1, 1, 1}, 1e-4f));
}

}  // namespace
