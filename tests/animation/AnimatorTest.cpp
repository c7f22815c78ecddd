/*
 * Runs animators frame by frame in a test world and checks the poses, parameters, triggers and log
 * lines that result. Most scenes are JSON text that the fixture parses, builds and activates; one
 * is assembled in code. Tests set parameters or triggers first and then advance frames, because
 * the pose changes when a frame runs, not when the value is set. The frame on which a clip starts
 * shows time 0, so a clip is one step behind the number of frames run since its trigger.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/time/Time.h"
#include "tests/support/Probe.h"

using namespace Engine;

namespace {

// Stands in for an interface opacity group: a component with a float property another layer registers.
class Fader : public Component {
public:
    float alpha = 1;
    void SetAlpha(float a) { alpha = a; }
    float Alpha() const { return alpha; }
};
static Registration<Fader> faderType("AnimTestFader", [](auto& t) { t.Field("alpha", &Fader::alpha); });
// The comma expression runs the registration during static initialization and leaves true in the
// constant. The type name and property name given here are joined with a dot in the tracks:
// "AnimTestFader.alpha".
[[maybe_unused]] static const bool faderAlpha =
    (AnimatedProperties::Register("AnimTestFader", "alpha", &Fader::SetAlpha, &Fader::Alpha), true);

// Exact in binary, so clip times land on the keys without rounding.
constexpr float Step = 0.25f;

class AnimatorTest : public TestSupport::WorldTest {
protected:
    // Takes the JSON array of objects and wraps it in a scene document. A parse failure comes back
    // as a BuildResult with the parser's message, so callers read both parse and build errors from
    // the same field.
    BuildResult Build(const std::string& objects) {
        Json doc;
        std::string error;
        if (!SceneData::Parse(R"({"objects": )" + objects + "}", "anim.json", doc, error)) {
            BuildResult r;
            r.error = error;
            return r;
        }
        return SceneData::Build(doc, "anim.json");
    }
    // Activates all the built roots but returns the first, so a test with several roots looks the
    // others up by name. A failed build is recorded as a test failure and gives null.
    Object* Load(const std::string& objects) {
        BuildResult r = Build(objects);
        EXPECT_TRUE(r.ok) << r.error;
        if (!r.ok) return nullptr;
        for (Object* o : r.roots) world.Activate(o);
        return r.roots.front();
    }
    // A root with an animator and one child "body"; `animator` is the component's JSON fields.
    Object* LoadRig(const std::string& animator, const std::string& body = R"("position": [0, 3, 0])") {
        // The animator text follows a comma and the body text is followed by a closing brace, so
        // both must be non-empty lists of JSON fields without a trailing comma.
        return Load(R"([{"id": "rig", "name": "Rig", "components": [{"type": "Animator", )" + animator +
                    R"(}], "children": [{"id": "body", "name": "Body", )" + body + "}]}]");
    }
    // Passes null through, so the ASSERT_NE after a failed load stops the test before the rig is
    // used.
    static Animator* AnimatorOf(Object* o) { return o ? o->GetComponent<Animator>() : nullptr; }
    static Transform& Body(Object* rig) { return rig->FindChild("Body")->GetTransform(); }
};

TEST_F(AnimatorTest, FloatBindingsDriveTheChildFromItsRestPose) {
    Object* rig = LoadRig(R"("bindings": [
            {"parameter": "Steer", "target": "@body", "property": "localEulerAngles.z", "scale": -8},
            {"parameter": "Steer", "target": "@body", "property": "localPosition.y", "scale": 0.5,
             "offset": 1, "relative": false}])",
                          R"("position": [2, 3, 0], "rotation": [0, 0, 10])");
    Animator* a = AnimatorOf(rig);
    ASSERT_NE(a, nullptr);
    struct Case {
        // Relative z is the rest angle plus scale times the parameter: 10 - 8 * 0.5 = 6, and 10 -
        // 8 * -1 = 18. The y binding is not relative, so the rest height 3 drops out: 1 + 0.5 *
        // 0.5 = 1.25.
        float steer, z, y;
    };
    // Back to a value seen before gives the same pose: the binding never adds to its own output.
    const Case cases[] = {{0, 10, 1}, {0.5f, 6, 1.25f}, {-1, 18, 0.5f}, {0.5f, 6, 1.25f}, {0, 10, 1}};
    for (const Case& c : cases) {
        a->SetFloat("Steer", c.steer);
        // Several frames per value, so a binding that piled up on its own output would drift away
        // from the expected pose.
        Frames(3, Step);
        EXPECT_NEAR(Body(rig).LocalEulerAngles().z, c.z, 1e-4f) << "steer " << c.steer;
        EXPECT_NEAR(Body(rig).LocalPosition().y, c.y, 1e-5f) << "steer " << c.steer;
        EXPECT_EQ(Body(rig).LocalPosition().x, 2.0f) << "other channels stay";
    }
    EXPECT_EQ(a->GetFloat("Steer"), 0.0f);
    // A parameter that was never set reads as 0.
    EXPECT_EQ(a->GetFloat("Unset"), 0.0f);
}

// Joins the frame after the animator, so its OnFrame runs after the animator's would.
class LiftSetter : public Component {
public:
    Ref<Animator> target;
    float next = 0;
    // Counts up before each call, so the value differs on every frame and a pose that lagged by
    // one frame would show the previous number.
    void OnFrame() override { target->SetFloat("Lift", ++next); }
};

TEST_F(AnimatorTest, ParameterSetInOnFrameShowsTheSameFrame) {
    Object* rig =
        LoadRig(R"("bindings": [{"parameter": "Lift", "target": "@body", "property": "localPosition.y"}])",
                R"("position": [0, 0, 0])");
    Animator* a = AnimatorOf(rig);
    ASSERT_NE(a, nullptr);
    // Added after the rig is loaded, which puts the setter behind the animator in the frame order.
    // The expected heights 1, 2, 3 therefore hold only if bindings are applied after the OnFrame
    // calls.
    rig->AddComponent<LiftSetter>()->target = a;
    for (float expected : {1.0f, 2.0f, 3.0f}) {
        Frames(1);
        EXPECT_EQ(Body(rig).LocalPosition().y, expected);
    }
}

TEST_F(AnimatorTest, NonFiniteParameterValuesAreRefused) {
    Object* rig = LoadRig(R"("bindings": [{"parameter": "Steer", "property": "localPosition.x"}])");
    Animator* a = AnimatorOf(rig);
    ASSERT_NE(a, nullptr);
    a->SetFloat("Steer", 2);
    // Both bad values arrive after a good one: the parameter must keep 2, and each refusal must
    // log its own line.
    a->SetFloat("Steer", std::nanf(""));
    a->SetFloat("Steer", INFINITY);
    Frames(1);
    EXPECT_EQ(a->GetFloat("Steer"), 2.0f);
    // No target: the animator's own object.
    EXPECT_EQ(rig->GetTransform().LocalPosition().x, 2.0f);
    EXPECT_EQ(Log::CountContaining("not a finite number"), 2);
}

// A clip of localScale 1 -> 2 over one second, started by the trigger "Pop".
const char* const GrowClip = R"("clips": [{"name": "Grow", "trigger": "Pop", "tracks": [
    {"target": "@body", "property": "localScale", "curve": [{"t": 0, "v": 1, "out": 1}, {"t": 1, "v": 2, "in": 1}]}]}])";

class AnimatorSpeed : public AnimatorTest, public ::testing::WithParamInterface<float> {};

TEST_P(AnimatorSpeed, TriggeredClipRunsItsLengthAtThePlaybackSpeed) {
    const float speed = GetParam();
    Object* rig = LoadRig(std::string(R"("speed": )") + std::to_string(speed) + ", " + GrowClip);
    Animator* a = AnimatorOf(rig);
    ASSERT_NE(a, nullptr);
    // Without the trigger the clip stays idle and leaves the child's scale alone.
    Frames(2, Step);
    EXPECT_FALSE(a->IsPlaying("Grow"));
    EXPECT_EQ(Body(rig).LocalScale(), Vec3::One());

    a->SetTrigger("Pop");
    Frames(1, Step);
    ASSERT_TRUE(a->IsPlaying("Grow"));
    EXPECT_FALSE(a->IsTriggerSet("Pop")) << "the starting clip consumes its trigger";
    EXPECT_EQ(Body(rig).LocalScale(), Vec3::One()) << "the first frame shows time 0";

    // Counting begins after the frame that showed time 0, so each counted frame adds Step * speed
    // to the clip time. The limit of 100 ends the loop if the clip never finishes.
    int frames = 0;
    while (a->IsPlaying("Grow") && frames < 100) {
        Frames(1, Step);
        frames++;
        // At speed 2 the second frame reaches 1 + min(2 * 0.25 * 2, 1) = 2. The min covers the
        // end, where the clip holds its last value.
        float expected = 1 + std::min(frames * Step * speed, 1.0f);
        EXPECT_NEAR(Body(rig).LocalScale().y, expected, 1e-5f) << "frame " << frames;
    }
    // One second of clip takes 4 frames at speed 1, 2 at speed 2 and 8 at speed 0.5.
    EXPECT_EQ(frames, static_cast<int>(1.0f / (Step * speed))) << "speed " << speed;
    Frames(3, Step);
    EXPECT_EQ(Body(rig).LocalScale(), Vec3(2, 2, 2)) << "an ended clip holds its last pose";
}

// These speeds are powers of two, so their products with Step are exact and the frame count has no
// rounding to absorb.
INSTANTIATE_TEST_SUITE_P(Speeds, AnimatorSpeed, ::testing::Values(1.0f, 2.0f, 0.5f));

TEST_F(AnimatorTest, TriggerWaitsForItsClipAndRestartsIt) {
    Object* rig = LoadRig(GrowClip);
    Animator* a = AnimatorOf(rig);
    ASSERT_NE(a, nullptr);
    Frames(1, Step);

    // Set while the animator is off: kept, and consumed once it runs again.
    a->SetEnabled(false);
    a->SetTrigger("Pop");
    Frames(2, Step);
    EXPECT_FALSE(a->IsPlaying("Grow"));
    EXPECT_TRUE(a->IsTriggerSet("Pop"));
    a->SetEnabled(true);
    // The first of these frames consumes the waiting trigger and shows time 0; the next two add
    // 0.25 each, giving 0.5.
    Frames(3, Step);
    EXPECT_TRUE(a->IsPlaying("Grow"));
    EXPECT_FLOAT_EQ(a->ClipTime("Grow"), 0.5f);

    // Again mid-run: back to the start.
    a->SetTrigger("Pop");
    Frames(1, Step);
    EXPECT_FLOAT_EQ(a->ClipTime("Grow"), 0.0f);
    EXPECT_EQ(Body(rig).LocalScale(), Vec3::One());

    // Reset before the animator sees it: nothing starts.
    Frames(8, Step);
    ASSERT_FALSE(a->IsPlaying("Grow"));
    a->SetTrigger("Pop");
    a->ResetTrigger("Pop");
    Frames(1, Step);
    EXPECT_FALSE(a->IsPlaying("Grow"));

    // A trigger that no clip listens to stays set and starts nothing.
    a->SetTrigger("Nobody");
    Frames(2, Step);
    EXPECT_TRUE(a->IsTriggerSet("Nobody"));
    // Without a name, IsPlaying asks about the animator's clips as a whole.
    EXPECT_FALSE(a->IsPlaying());
}

TEST_F(AnimatorTest, ClipDrivesARegisteredComponentProperty) {
    Object* rig = Load(R"([
        {"id": "fade", "name": "Fade", "components": [{"type": "AnimTestFader", "alpha": 0}]},
        {"id": "bare", "name": "Bare"},
        {"id": "ui", "name": "UI", "components": [{"type": "Animator", "clips": [
            {"name": "FadeOut", "trigger": "In", "tracks": [
                {"target": "@fade", "property": "AnimTestFader.alpha", "curve": "linear"},
                {"target": "@bare", "property": "AnimTestFader.alpha", "curve": "linear"}]}]}]}])");
    ASSERT_NE(rig, nullptr);
    // Load returned the first root, "Fade", while the animator sits on the third.
    Object* ui = world.FindObject("UI");
    Fader* fader = world.FindObject("Fade")->GetComponent<Fader>();
    Animator* a = AnimatorOf(ui);
    ASSERT_NE(a, nullptr);
    // Scene events reach the trigger by operation name.
    ASSERT_TRUE(Registry::Of<Animator>()->Call(*a, "SetTrigger", "In"));
    // Shows the curve's start, 0. Two more frames reach 0.5 s and alpha 0.5, and four more pass
    // the end, where it stays at 1.
    Frames(1, Step);
    EXPECT_EQ(fader->alpha, 0.0f);
    Frames(2, Step);
    EXPECT_NEAR(fader->alpha, 0.5f, 1e-5f);
    Frames(4, Step);
    EXPECT_EQ(fader->alpha, 1.0f);
    // The object without the component is reported once, not every frame.
    EXPECT_EQ(Log::CountContaining("cannot drive 'AnimTestFader.alpha' on 'Bare'"), 1);
}

TEST_F(AnimatorTest, UnknownPropertiesRefuseTheScene) {
    // A misspelled property is caught while the scene is built, before anything is activated, and
    // the message names both the property and the list it stands in.
    BuildResult r = Build(R"([{"id": "a", "components": [{"type": "Animator", "bindings": [
        {"parameter": "Steer", "property": "localRotation.w"}]}]}])");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("unknown animated property \"localRotation.w\""), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("bindings"), std::string::npos) << r.error;

    // The same holds for a track whose component type is not registered.
    r = Build(R"([{"id": "a", "components": [{"type": "Animator", "clips": [{"name": "x", "tracks": [
        {"property": "NoSuchType.alpha", "curve": "linear"}]}]}]}])");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("NoSuchType.alpha"), std::string::npos) << r.error;
}

TEST_F(AnimatorTest, LoopingClipWrapsAndFollowsItsSpeedParameter) {
    Object* rig = LoadRig(R"("clips": [{"name": "Walk", "loop": true, "playOnStart": true,
        "speedParameter": "Speed", "offsetParameter": "Offset", "tracks": [
        {"target": "@body", "property": "localPosition.y", "curve": [{"t": 0, "v": 0, "out": 1},
                                                                    {"t": 1, "v": 1, "in": 1}]}]}])");
    Animator* a = AnimatorOf(rig);
    ASSERT_NE(a, nullptr);
    // The clip starts by itself through playOnStart, but its speed comes from a parameter that
    // still reads 0, so it plays without advancing.
    Frames(3, Step);
    EXPECT_TRUE(a->IsPlaying("Walk"));
    EXPECT_EQ(a->ClipTime("Walk"), 0.0f) << "speed parameter unset: 0, standing still";

    a->SetFloat("Speed", 2);
    Frames(3, Step);  // 1.5 s of clip: wrapped to 0.5
    EXPECT_FLOAT_EQ(a->ClipTime("Walk"), 0.5f);
    EXPECT_NEAR(Body(rig).LocalPosition().y, 0.5f, 1e-5f);

    a->SetFloat("Speed", 1);
    a->SetFloat("Offset", 0.75f);
    Frames(1, Step);  // time 0.75, shifted by three quarters of the length: 1.5 -> 0.5
    // The offset shifts where the curve is sampled, not the clip's own time, so ClipTime reports
    // 0.75 while the height is that of 0.5.
    EXPECT_FLOAT_EQ(a->ClipTime("Walk"), 0.75f);
    EXPECT_NEAR(Body(rig).LocalPosition().y, 0.5f, 1e-5f);
    // A hundred seconds of play: the time must keep wrapping below the length of 1.
    Frames(400, Step);
    EXPECT_TRUE(a->IsPlaying("Walk"));
    EXPECT_LT(a->ClipTime("Walk"), 1.0f);
}

TEST_F(AnimatorTest, UnscaledAnimatorRunsWhileTheGameIsPaused) {
    Object* scaled = LoadRig(GrowClip);
    Object* unscaled = LoadRig(std::string(R"("unscaledTime": true, )") + GrowClip);
    ASSERT_TRUE(scaled && unscaled);
    Frames(1, Step);
    // Set after both rigs have run a frame, so from here the two differ only in which clock they
    // follow.
    Time::SetTimeScale(0);
    AnimatorOf(scaled)->SetTrigger("Pop");
    AnimatorOf(unscaled)->SetTrigger("Pop");
    Frames(3, Step);
    // Both clips were triggered, yet the scaled one gets no time and stays at 0. The other shows 0
    // on its first frame and reaches 0.5 on its third.
    EXPECT_EQ(AnimatorOf(scaled)->ClipTime("Grow"), 0.0f);
    EXPECT_FLOAT_EQ(AnimatorOf(unscaled)->ClipTime("Grow"), 0.5f);
}

TEST_F(AnimatorTest, NegativeSpeedHoldsTheClip) {
    Object* rig = LoadRig(std::string(R"("speed": -3, )") + GrowClip);
    Animator* a = AnimatorOf(rig);
    ASSERT_NE(a, nullptr);
    // Play starts a clip by name without its trigger. The speed of -3 then counts as 0: the clip
    // neither runs backwards nor ends.
    a->Play("Grow");
    Frames(4, Step);
    EXPECT_TRUE(a->IsPlaying("Grow"));
    EXPECT_EQ(a->ClipTime("Grow"), 0.0f);
    // An unknown name is logged and starts nothing.
    a->Play("Shrink");
    EXPECT_TRUE(Log::Contains("no clip named 'Shrink'"));
}

TEST_F(AnimatorTest, DestroyedTargetIsSkipped) {
    Object* rig = LoadRig(std::string(R"("bindings": [{"parameter": "Steer", "target": "@body",
        "property": "localPosition.x"}], )") +
                          GrowClip);
    Animator* a = AnimatorOf(rig);
    ASSERT_NE(a, nullptr);
    Vec3 before = rig->GetTransform().LocalPosition();
    // Both the binding and the clip track pointed at this child, so each path has to cope with a
    // target that is gone. That differs from a target left out, which means the animator's own
    // object.
    DestroyNow(rig->FindChild("Body"));
    a->SetFloat("Steer", 3);
    a->SetTrigger("Pop");
    Frames(6, Step);
    // Not redirected to the animator's own object, and nothing reported as broken.
    EXPECT_EQ(rig->GetTransform().LocalPosition(), before);
    EXPECT_EQ(rig->GetTransform().LocalScale(), Vec3::One());
    EXPECT_EQ(Log::ErrorCount(), 0);
}

TEST_F(AnimatorTest, CloneDrivesItsOwnCopyOfTheTarget) {
    Object* rig =
        LoadRig(R"("bindings": [{"parameter": "Steer", "target": "@body", "property": "localPosition.x"}])",
                R"("position": [0, 0, 0])");
    ASSERT_NE(rig, nullptr);
    Object* copy = Clone(rig);
    AnimatorOf(copy)->SetFloat("Steer", 5);
    Frames(1);
    // The clone's target reference has to point at the clone's child. Had it kept the source's,
    // the 5 would appear on the original body instead.
    EXPECT_EQ(Body(copy).LocalPosition().x, 5.0f);
    EXPECT_EQ(Body(rig).LocalPosition().x, 0.0f);
}

TEST_F(AnimatorTest, CodeBuiltAnimatorWithBindingsAndClips) {
    Object* root = CreateObject("Root");
    Object* child = CreateObject("Child");
    child->SetParent(root);
    auto* a = root->AddComponent<Animator>();
    AnimatorBinding b;
    b.parameter = "Tilt";
    b.target = child;
    b.property = "localEulerAngles.x";
    b.scale = 10;
    a->bindings.push_back(b);
    AnimationClip clip;
    clip.name = "Bob";
    clip.length = 2;
    // The arguments are start time, start value, end time and end value, so z goes from 0 to 4
    // during the first second of a two-second clip.
    clip.tracks.push_back({child, "localPosition.z", Curve::Linear(0, 0, 1, 4)});
    a->clips.push_back(clip);

    a->SetFloat("Tilt", 2);
    a->Play("Bob");
    Frames(1, Step);
    EXPECT_NEAR(child->GetTransform().LocalEulerAngles().x, 20.0f, 1e-4f);
    // The clip's length (2 s) outlasts its last key (1 s): it holds 4, still playing.
    Frames(6, Step);
    EXPECT_EQ(child->GetTransform().LocalPosition().z, 4.0f);
    EXPECT_TRUE(a->IsPlaying("Bob"));
    Frames(2, Step);
    EXPECT_FALSE(a->IsPlaying("Bob"));

    AnimatedProperty bad("localPosition.w");
    EXPECT_FALSE(bad.Known());
    // Added while the animator is running, so the bad property escapes the check made on scene
    // data and is reported when it is first applied. Three frames must still give one line.
    a->bindings.push_back({"Tilt", child, bad});
    Frames(3);
    EXPECT_EQ(Log::CountContaining("cannot drive 'localPosition.w'"), 1);
}

}  // namespace
