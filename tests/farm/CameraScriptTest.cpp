#include "src/farm/CameraScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/platform/Assets.h"
#include "engine/render/Camera.h"
#include "engine/time/Time.h"
#include "engine/ui/Screen.h"
#include "src/farm/CameraAttention.h"
#include "src/mowing/Lawnmower.h"
#include "tests/support/Near.h"
#include "tests/support/Probe.h"

using Engine::Time;
using TestSupport::Near;
using Verdalith::CameraLook;
using Verdalith::CameraScript;
using Verdalith::Lawnmower;
using Verdalith::Vec3;

namespace {

// One physics step per frame, so a frame of following is one share of the way.
constexpr float Dt = 0.02f;

class CameraScriptTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Clean();
        zoomClip = Engine::AudioClips::Add(CameraScript::ZoomOutPath,
                                           Engine::AudioClip::Generate("zoomOut", 0.3f, 8000, [](float t) {
                                               return std::sin(t * 3000.0f);
                                           }));
    }
    void TearDown() override {
        Clean();
        WorldTest::TearDown();
        Time::SetTimeScale(1);
    }
    static void Clean() {
        CameraScript::ResetShared();
        Lawnmower::ResetShared();
        Engine::AudioClips::Clear();
        Engine::Audio::Reset();
        Engine::Screen::ResetSize();
    }

    // A bare mower: no body or joystick, so it stays wherever the test puts it.
    Engine::Object* Mower(Vec3 at) {
        Engine::Object* o = world.CreateObject("mower");
        o->SetTag("Player");
        o->GetTransform().SetPosition(at);
        o->AddComponent<Lawnmower>();
        return o;
    }
    CameraScript* MakeCamera(Vec3 at, Vec3 euler = {50, 30, 0}, Vec3 offset = {0, 10, -8}) {
        Engine::Object* o = world.CreateObject("camera");
        o->SetTag("MainCamera");
        o->GetTransform().SetPosition(at);
        o->GetTransform().SetEulerAngles(euler);
        o->AddComponent<Engine::Camera>();
        auto* cam = o->AddComponent<CameraScript>();
        cam->offset = offset;
        ear = world.CreateObject("listener");
        ear->GetTransform().SetPosition({7, 0, 7});
        cam->listener = &ear->GetTransform();
        return cam;
    }
    Engine::Transform* Target(const char* name, Vec3 at) {
        Engine::Object* o = world.CreateObject(name);
        o->GetTransform().SetPosition(at);
        return &o->GetTransform();
    }
    static Vec3 At(const CameraScript* cam) { return cam->GetTransform().Position(); }
    void Step(float dt = Dt) { world.Frame(dt); }
    // Runs frames until the game is paused by a visit; false if it never is.
    bool StepUntilPaused(float dt = Dt, int limit = 200) {
        for (int i = 0; i < limit && !CameraScript::attention; i++) Step(dt);
        return CameraScript::attention;
    }
    int SoundsPlayed() const {
        int n = 0;
        for (Engine::Object* o : world.Objects())
            if (o->Name() == "zoomOut_source") n++;
        return n;
    }

    Engine::Object* ear = nullptr;
    std::shared_ptr<const Engine::AudioClip> zoomClip;
};

TEST_F(CameraScriptTest, StartsOnTheMowerThenGlidesAfterItEachPhysicsStep) {
    Engine::Object* mower = Mower({5, 0, 5});
    CameraScript* cam = MakeCamera({0, 0, 0});
    Step();
    EXPECT_TRUE(Near(At(cam), {5, 10, -3}, 1e-3f));
    EXPECT_TRUE(Near(cam->TargetPos(), {5, 10, -3}, 1e-3f));

    mower->GetTransform().SetPosition({10, 0, 5});
    Step();  // a fifth of the way: 0.02 s x damp 10
    EXPECT_TRUE(Near(At(cam), {6, 10, -3}, 1e-3f));
    Step();
    EXPECT_TRUE(Near(At(cam), {6.8f, 10, -3}, 1e-3f));
    world.Frame(2 * Dt);  // two steps in one frame
    EXPECT_TRUE(Near(At(cam), {7.952f, 10, -3}, 1e-3f));

    // The follow is a physics-step motion: with the game paused the camera holds.
    Time::SetTimeScale(0);
    Step();
    EXPECT_TRUE(Near(At(cam), {7.952f, 10, -3}, 1e-3f));
}

TEST_F(CameraScriptTest, TheListenerRidesOnTheMowerWithTheCamerasFirstHeading) {
    Engine::Object* mower = Mower({5, 0, 5});
    CameraScript* cam = MakeCamera({0, 0, 0}, {50, 30, 0});
    Step();
    Engine::Transform& listener = ear->GetTransform();
    EXPECT_TRUE(Near(listener.Position(), {5, 0, 5}, 1e-3f));
    // The camera's heading on the ground, whatever its pitch.
    EXPECT_TRUE(
        Near(listener.Forward(), {std::sin(30 * Engine::Deg2Rad), 0, std::cos(30 * Engine::Deg2Rad)}, 1e-3f));

    cam->GetTransform().SetEulerAngles({50, 120, 0});
    mower->GetTransform().SetPosition({-4, 0, 9});
    Step();
    EXPECT_TRUE(Near(listener.Position(), {-4, 0, 9}, 1e-3f));
    EXPECT_TRUE(
        Near(listener.Forward(), {std::sin(30 * Engine::Deg2Rad), 0, std::cos(30 * Engine::Deg2Rad)}, 1e-3f))
        << "the heading is taken once, before the first frame";
}

TEST_F(CameraScriptTest, WithoutAMowerNeitherTheCameraNorTheListenerMoves) {
    CameraScript* cam = MakeCamera({1, 2, 3});
    Frames(10, Dt);
    EXPECT_TRUE(Near(At(cam), {1, 2, 3}, 1e-3f));
    EXPECT_TRUE(Near(cam->TargetPos(), {1, 2, 3}, 1e-3f));
    EXPECT_TRUE(Near(ear->GetTransform().Position(), {7, 0, 7}, 1e-3f));

    // A mower that goes away leaves both where they were.
    Engine::Object* mower = Mower({20, 0, 0});
    Frames(3, Dt);
    Vec3 camera = At(cam);
    Engine::DestroyNow(mower);
    Frames(10, Dt);
    EXPECT_TRUE(Near(At(cam), camera, 1e-3f));
    EXPECT_TRUE(Near(ear->GetTransform().Position(), {20, 0, 0}, 1e-3f));
}

// Two requests in one frame: the second is taken, and its delay begins, only on a frame after the
// first visit has fully ended; each waits its delay with the game running and then pauses it.
TEST_F(CameraScriptTest, QueuedVisitsRunOneAfterAnotherInRequestOrder) {
    Mower({0, 0, 0});
    MakeCamera({0, 0, 0});
    Engine::Transform* a = Target("a", {20, 0, 0});
    Engine::Transform* b = Target("b", {-20, 0, 0});
    Step();
    CameraScript::Attention(a, 0.5f, 0.5f, 2.0f);
    CameraScript::Attention(b, 0.5f, 0.5f, 2.0f);

    struct Marks {
        int taken = -1, paused = -1, ended = -1;
    } marks[2];
    bool queueHeldB = true;
    for (int f = 1; f <= 400; f++) {
        bool wasRunning = CameraScript::attentionSequence, wasPaused = CameraScript::attention;
        Step();
        Marks& m = marks[CameraScript::currentAttention.Target() == a ? 0 : 1];
        if (!wasRunning && CameraScript::attentionSequence) m.taken = f;
        if (!wasPaused && CameraScript::attention) m.paused = f;
        if (wasRunning && !CameraScript::attentionSequence) m.ended = f;
        if (CameraScript::attentionSequence) {
            EXPECT_EQ(Time::TimeScale(), CameraScript::attention ? 0.0f : 1.0f) << "frame " << f;
        }
        if (marks[0].taken > 0 && marks[0].ended < 0)
            queueHeldB = queueHeldB && CameraScript::attentionRequests.size() == 1 &&
                         CameraScript::attentionRequests.front().Target() == b;
    }
    EXPECT_EQ(marks[0].taken, 1);
    ASSERT_GT(marks[0].ended, 0);
    EXPECT_TRUE(queueHeldB);
    EXPECT_GT(marks[1].taken, marks[0].ended);
    for (const Marks& m : marks) {
        EXPECT_NEAR(m.paused - m.taken, 25, 1) << "0.5 s of delay";
        EXPECT_NEAR(m.ended - m.paused, 100, 1) << "2 s of visit";
    }
    EXPECT_TRUE(CameraScript::attentionRequests.empty());
    EXPECT_EQ(Time::TimeScale(), 1.0f);
}

TEST_F(CameraScriptTest, TheDelayRunsTheGameAndTheVisitPausesItWhileTheCameraMoves) {
    Engine::Object* mower = Mower({0, 0, 0});
    CameraScript* cam = MakeCamera({0, 0, 0});
    Engine::Transform* barn = Target("barn", {30, 0, 0});
    Step();
    CameraScript::Attention(barn, 0.5f, 0.5f, 2.0f);

    // The delay: the game runs, the camera keeps following the mower, nothing is heard yet.
    double gameTime = Time::FrameTime();
    for (int i = 0; i < 20; i++) {
        mower->GetTransform().SetPosition({-0.1f * static_cast<float>(i + 1), 0, 0});
        Step();
    }
    EXPECT_TRUE(CameraScript::attentionSequence);
    EXPECT_FALSE(CameraScript::attention);
    EXPECT_GT(Time::FrameTime(), gameTime);
    EXPECT_LT(At(cam).x, -1.0f);
    EXPECT_EQ(SoundsPlayed(), 0);

    ASSERT_TRUE(StepUntilPaused());
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    ASSERT_EQ(SoundsPlayed(), 1);
    auto* voice = world.FindObject("zoomOut_source")->GetComponent<Engine::AudioSource>();
    EXPECT_FLOAT_EQ(voice->Volume(), 0.08f);
    EXPECT_EQ(voice->Clip(), zoomClip);

    // The visit: game time stands still, the camera glides to the barn, the listener still rides on
    // the mower (moved here by hand, as nothing in the paused game moves it).
    gameTime = Time::FrameTime();
    float x = At(cam).x;
    for (int i = 0; i < 50; i++) {
        mower->GetTransform().SetPosition({0, 0, 0.2f * static_cast<float>(i)});
        Step();
        EXPECT_GT(At(cam).x, x);
        x = At(cam).x;
        EXPECT_TRUE(Near(ear->GetTransform().Position(), mower->GetTransform().Position(), 1e-3f));
    }
    EXPECT_EQ(Time::FrameTime(), gameTime);
    EXPECT_TRUE(Near(At(cam), {30, 10, -8}, 0.25f));

    // Over: the game runs again and the follow takes the camera back to the mower.
    for (int i = 0; i < 60 && CameraScript::attentionSequence; i++) Step();
    EXPECT_FALSE(CameraScript::attentionSequence);
    EXPECT_EQ(Time::TimeScale(), 1.0f);
    Frames(80, Dt);
    EXPECT_TRUE(Near(At(cam), mower->GetTransform().Position() + Vec3{0, 10, -8}, 0.01f));
    EXPECT_EQ(SoundsPlayed(), 0) << "the one-shot voice removes itself, on game time";
}

// Each frame of a visit covers clamp01(unscaled frame time x damp x dampMultiplier) of the rest of
// the way; game time is 0 during the visit, so a glide on it would not move at all.
TEST_F(CameraScriptTest, EachVisitFrameCoversItsUnscaledShareOfTheWay) {
    struct Case {
        const char* what;
        float damp, multiplier, dt, share;
    } cases[] = {
        {"damp 10, multiplier 0.5, 60 fps", 10, 0.5f, 1.0f / 60, 1.0f / 12},
        {"damp 4, multiplier 0.5, 30 fps", 4, 0.5f, 1.0f / 30, 1.0f / 15},
        {"a factor above 1 lands on the point", 10, 1000, 1.0f / 60, 1},
        {"multiplier 0 holds the camera", 10, 0, 1.0f / 60, 0},
        {"a not-a-number multiplier holds it too", 10, NAN, 1.0f / 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mower({0, 0, 0});
        CameraScript* cam = MakeCamera({0, 0, 0});
        cam->damp = c.damp;
        Step(c.dt);
        CameraScript::Attention(Target("spot", {24, 0, 12}), c.multiplier, 0, 1);
        ASSERT_TRUE(StepUntilPaused(c.dt));
        Vec3 from = At(cam), to{24, 10, 4};
        Step(c.dt);
        EXPECT_TRUE(Near(At(cam), from + (to - from) * c.share, 1e-3f));
        EXPECT_EQ(Time::TimeScale(), 0.0f);
        world.Reset();
        Clean();
        Time::SetTimeScale(1);
    }
}

// A scene replaced in the middle of a visit takes its camera, and the visit's sequence, with it.
TEST_F(CameraScriptTest, AVisitCutShortByItsSceneLeavesTheGameRunningAndTheQueueFree) {
    Mower({0, 0, 0});
    MakeCamera({0, 0, 0});
    CameraScript::Attention(Target("barn", {10, 0, 0}), 0.5f, 0.1f, 5);
    ASSERT_TRUE(StepUntilPaused());
    world.UnloadScene();
    Step();
    EXPECT_EQ(Time::TimeScale(), 1.0f);
    EXPECT_FALSE(CameraScript::attention);
    EXPECT_FALSE(CameraScript::attentionSequence);
    EXPECT_EQ(CameraScript::Instance(), nullptr);

    // Cut short during its delay: the queue moves on and the time scale is left alone.
    CameraScript::Attention(Target("barn2", {10, 0, 0}), 0.5f, 3, 5);
    Frames(5, Dt);
    EXPECT_FALSE(CameraScript::attentionSequence) << "no camera, so the request waits";
    ASSERT_EQ(CameraScript::attentionRequests.size(), 1u);
    MakeCamera({0, 0, 0});
    Step();
    ASSERT_TRUE(CameraScript::attentionSequence);
    Time::SetTimeScale(0.5f);
    world.UnloadScene();
    Step();
    EXPECT_FALSE(CameraScript::attentionSequence);
    EXPECT_EQ(Time::TimeScale(), 0.5f);
    Time::SetTimeScale(1);

    // The next scene's camera runs its visits to the end.
    CameraScript* next = MakeCamera({0, 0, 0});
    EXPECT_EQ(CameraScript::Instance(), next);
    CameraScript::Attention(Target("farm", {-10, 0, 0}), 0.5f, 0.1f, 0.5f);
    ASSERT_TRUE(StepUntilPaused());
    Frames(40, Dt);
    EXPECT_FALSE(CameraScript::attentionSequence);
    EXPECT_EQ(Time::TimeScale(), 1.0f);
}

TEST_F(CameraScriptTest, RequestsWhoseTargetIsGoneAreDroppedWithoutAPause) {
    Mower({0, 0, 0});
    MakeCamera({0, 0, 0});
    Engine::Transform* gone = Target("gone", {5, 0, 0});
    Engine::Transform* kept = Target("kept", {-5, 0, 0});
    CameraScript::Attention(gone, 0.5f, 0, 2);
    CameraScript::Attention(nullptr, 0.5f, 0, 2);
    CameraScript::Attention(kept, 0.5f, 0, 2);
    Engine::DestroyNow(&gone->GetObject());
    Step();
    EXPECT_EQ(CameraScript::currentAttention.Target(), kept);
    EXPECT_TRUE(CameraScript::attentionRequests.empty());

    // A target that goes during its visit leaves the camera still; the visit ends on time.
    ASSERT_TRUE(StepUntilPaused());
    Step();
    Engine::DestroyNow(&kept->GetObject());
    Vec3 at = At(CameraScript::Instance());
    Frames(20, Dt);
    EXPECT_TRUE(Near(At(CameraScript::Instance()), at, 1e-3f));
    Frames(100, Dt);
    EXPECT_FALSE(CameraScript::attentionSequence);
    EXPECT_EQ(Time::TimeScale(), 1.0f);
}

// A delay or time that is not a finite number of seconds would never elapse: the game would stay
// paused, or the queue blocked, for good.
TEST_F(CameraScriptTest, VisitTimesThatNeverElapseAreTakenAsZero) {
    Mower({0, 0, 0});
    MakeCamera({0, 0, 0});
    CameraScript::Attention(Target("a", {5, 0, 0}), 0.5f, NAN, INFINITY);
    CameraScript::Attention(Target("b", {5, 0, 0}), 0.5f, INFINITY, NAN);
    CameraScript::Attention(Target("c", {5, 0, 0}), 0.5f, -1, -2);
    Frames(20, Dt);
    EXPECT_TRUE(CameraScript::attentionRequests.empty());
    EXPECT_FALSE(CameraScript::attentionSequence);
    EXPECT_EQ(Time::TimeScale(), 1.0f);
}

TEST_F(CameraScriptTest, TheZoomOutClipIsKeptOnceLoadedAndRetriedWhileMissing) {
    std::string root = Engine::Assets::Root();
    std::filesystem::path empty = std::filesystem::temp_directory_path() / "camera-script-no-assets";
    std::filesystem::create_directories(empty);
    Engine::Assets::SetRoot(empty.string());
    Engine::AudioClips::Clear();

    EXPECT_EQ(CameraScript::ZoomOut(), nullptr);
    // A visit without its sound still runs.
    Mower({0, 0, 0});
    MakeCamera({0, 0, 0});
    CameraScript::Attention(Target("a", {5, 0, 0}), 0.5f, 0, 0.2f);
    ASSERT_TRUE(StepUntilPaused());
    EXPECT_EQ(SoundsPlayed(), 0);

    auto clip = Engine::AudioClips::Add(
        CameraScript::ZoomOutPath,
        Engine::AudioClip::Generate("zoomOut", 0.2f, 8000, [](float) { return 0.2f; }));
    EXPECT_EQ(CameraScript::ZoomOut(), clip);
    Engine::AudioClips::Clear();
    EXPECT_EQ(CameraScript::ZoomOut(), clip) << "kept by the camera, not by the clip cache";
    Engine::Assets::SetRoot(root);
    std::filesystem::remove_all(empty);
}

// ---- CameraLook ------------------------------------------------------------------------------

class CameraLookTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Engine::Screen::SetSize(1080, 1920);
    }
    void TearDown() override {
        Engine::Screen::ResetSize();
        WorldTest::TearDown();
    }
    Engine::Camera* MakeCamera(Vec3 at, Vec3 euler) {
        Engine::Object* o = world.CreateObject("camera");
        o->SetTag("MainCamera");
        o->GetTransform().SetPosition(at);
        o->GetTransform().SetEulerAngles(euler);
        return o->AddComponent<Engine::Camera>();
    }
    // A label under a parent; the label's rest position is its local position now.
    CameraLook* Label(Vec3 parentAt, Vec3 parentEuler, Vec3 local) {
        Engine::Object* parent = world.CreateObject("sign");
        parent->GetTransform().SetPosition(parentAt);
        parent->GetTransform().SetEulerAngles(parentEuler);
        Engine::Object* o = world.CreateObject("label");
        o->SetParent(parent, false);
        o->GetTransform().SetLocalPosition(local);
        return o->AddComponent<CameraLook>();
    }
    static Vec3 WorldPos(const CameraLook* l) { return l->GetTransform().Position(); }
};

TEST_F(CameraLookTest, WithoutOffsetOrClampItOnlyTurnsToTheCamerasFacing) {
    Engine::Camera* cam = MakeCamera({0, 10, -10}, {45, 20, 0});
    CameraLook* label = Label({3, 0, 2}, {0, 90, 0}, {1, 2, 0});
    EXPECT_TRUE(Near(label->localPos, {1, 2, 0}, 1e-3f));
    Vec3 rest = WorldPos(label);
    Frames(2);
    EXPECT_TRUE(Near(label->GetTransform().Forward(), cam->GetTransform().Forward(), 1e-3f));
    EXPECT_TRUE(Near(WorldPos(label), rest, 1e-3f));

    cam->GetTransform().SetEulerAngles({30, -60, 0});
    cam->GetTransform().SetPosition({-20, 5, 40});
    Frames(1);
    EXPECT_TRUE(Near(label->GetTransform().Forward(), cam->GetTransform().Forward(), 1e-3f));
    EXPECT_TRUE(Near(label->GetTransform().LocalPosition(), {1, 2, 0}, 1e-3f));
}

TEST_F(CameraLookTest, ZOffsetPushesItAlongItsFacingFromTheRestPosition) {
    Engine::Camera* cam = MakeCamera({0, 10, -10}, {45, 20, 0});
    CameraLook* label = Label({3, 0, 2}, {0, 90, 0}, {1, 2, 0});
    label->zOffset = -1.5f;  // towards the camera
    Vec3 rest = WorldPos(label);
    for (int i = 0; i < 3; i++) {
        Frames(1);
        EXPECT_TRUE(Near(WorldPos(label), rest + cam->GetTransform().Forward() * -1.5f, 1e-3f))
            << "frame " << i;
    }
    EXPECT_TRUE(Near(label->localPos, {1, 2, 0}, 1e-3f)) << "the rest position is not moved by the push";
}

// A camera looking straight along +z from z = -10: at depth 10 the screen's x maps linearly onto
// world x, so the expected positions follow from the lens alone.
TEST_F(CameraLookTest, StayOnScreenHoldsItTheMarginInsideTheEdgesAtItsOwnHeight) {
    const float W = 1080, H = 1920, depth = 10;
    const float halfWidth = depth * std::tan(30 * Engine::Deg2Rad) * W / H;
    auto worldX = [&](float screenX) { return (screenX / W * 2 - 1) * halfWidth; };
    struct Case {
        const char* what;
        float screenX, expectedScreenX;
    } cases[] = {
        {"past the left edge", 5, 32},
        {"past the right edge", 1075, 1048},
        {"inside", 300, 300},
        {"on the margin", 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeCamera({0, 0, -10}, {0, 0, 0});
        CameraLook* label = Label({0, 0, 0}, {0, 0, 0}, {worldX(c.screenX), 1.5f, 0});
        label->stayOnScreen = true;
        Frames(2);
        EXPECT_TRUE(Near(WorldPos(label), {worldX(c.expectedScreenX), 1.5f, 0}, 1e-3f));
        world.Reset();
    }

    // Above the top edge: the clamped point is lower, but only x and z are taken, and the camera
    // is level, so the label does not move.
    MakeCamera({0, 0, -10}, {0, 0, 0});
    CameraLook* high = Label({0, 0, 0}, {0, 0, 0}, {0, 20, 0});
    high->stayOnScreen = true;
    high->margin = 64;
    Frames(1);
    EXPECT_TRUE(Near(WorldPos(high), {0, 20, 0}, 1e-3f));
}

TEST_F(CameraLookTest, StayOnScreenStartsFromTheRestPositionEveryFrame) {
    Engine::Camera* cam = MakeCamera({0, 10, -10}, {45, 0, 0});
    CameraLook* label = Label({0, 0, 0}, {0, 0, 0}, {-40, 2, 5});
    label->stayOnScreen = true;
    Frames(1);
    Vec3 held = WorldPos(label);
    EXPECT_GT(held.x, -40);
    EXPECT_FLOAT_EQ(held.y, 2);
    EXPECT_GT(cam->WorldToScreenPoint(held).x, 0.0f) << "back on the screen";
    Frames(5);
    EXPECT_TRUE(Near(WorldPos(label), held, 1e-3f)) << "no drift: each frame clamps the rest position again";

    // Once the camera has moved to show the rest position, the label is back on it.
    cam->GetTransform().SetPosition({-40, 10, -10});
    Frames(1);
    EXPECT_TRUE(Near(WorldPos(label), {-40, 2, 5}, 1e-3f));
}

TEST_F(CameraLookTest, BehindTheCameraOrOnANarrowScreenItStaysSound) {
    MakeCamera({0, 0, 0}, {0, 0, 0});
    CameraLook* behind = Label({0, 0, 0}, {0, 0, 0}, {-30, 0, -10});
    behind->stayOnScreen = true;
    Frames(1);
    EXPECT_TRUE(Near(WorldPos(behind), {-30, 0, -10}, 1e-3f)) << "nothing on screen to hold";

    // Narrower than both margins: the middle is all that is left.
    Engine::Screen::SetSize(40, 1920);
    CameraLook* narrow = Label({0, 0, 0}, {0, 0, 0}, {3, 0, 10});
    narrow->stayOnScreen = true;
    Frames(1);
    EXPECT_TRUE(Near(WorldPos(narrow), {0, 0, 10}, 1e-3f));
}

}  // namespace
