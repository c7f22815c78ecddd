#include <gtest/gtest.h>

#include "engine/scene/Object.h"
#include "engine/scene/Sequence.h"
#include "engine/scene/World.h"
#include "src/shared/Utils.h"
#include "tests/support/Probe.h"

namespace Zorvane::GameKit {
namespace {

Engine::Sequence CountFrames(int* frames) {
    for (;;) {
        (*frames)++;
        co_await Engine::NextFrame();
    }
}

Engine::Sequence SetAfter(float seconds, bool* done) {
    co_await Engine::WaitSeconds(seconds);
    *done = true;
}

class SequenceHostTest : public TestSupport::WorldTest {
protected:
    int CountHosts() const { return static_cast<int>(world.FindComponents<SequenceHost>().size()); }
};

TEST_F(SequenceHostTest, FirstUseMakesOneKeptHostAndLaterCallsReturnIt) {
    EXPECT_EQ(CountHosts(), 0);
    SequenceHost* host = SequenceHost::Instance();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(SequenceHost::Instance(), host);
    EXPECT_EQ(CountHosts(), 1);
    EXPECT_TRUE(host->GetObject().KeptAcrossLoads());
    EXPECT_EQ(host->GetObject().Name(), "SequenceHost");
}

TEST_F(SequenceHostTest, SurvivesASceneUnloadWithItsSequencesStillRunning) {
    SequenceHost* host = SequenceHost::Instance();
    int frames = 0;
    bool done = false;
    host->StartSequence(CountFrames(&frames));
    host->StartSequence(SetAfter(0.5f, &done));

    // A level object's sequence, for contrast: it ends with the level.
    auto* level = Engine::CreateObject("level")->AddComponent<TestSupport::Probe>();
    int levelFrames = 0;
    level->StartSequence(CountFrames(&levelFrames));
    Engine::Ref<Engine::Object> levelObject = &level->GetObject();

    Frames(3);
    world.UnloadScene();
    Frames(1);
    ASSERT_FALSE(levelObject.Alive());
    int levelFramesAtUnload = levelFrames;
    int framesAtUnload = frames;

    Frames(40);  // past the half second
    EXPECT_EQ(SequenceHost::Instance(), host);
    EXPECT_EQ(CountHosts(), 1);
    EXPECT_EQ(frames, framesAtUnload + 40);
    EXPECT_TRUE(done);
    EXPECT_EQ(levelFrames, levelFramesAtUnload);
}

TEST_F(SequenceHostTest, AdoptsAHostPlacedInTheSceneAndKeepsItAcrossLoads) {
    Engine::Object* levelRoot = Engine::CreateObject("levelRoot");
    Engine::Ref<Engine::Object> level = levelRoot;
    Engine::Object* placed = Engine::CreateObject("placedHost");
    placed->SetParent(levelRoot);
    SequenceHost* placedHost = placed->AddComponent<SequenceHost>();

    EXPECT_EQ(SequenceHost::Instance(), placedHost);
    EXPECT_EQ(CountHosts(), 1);
    int frames = 0;
    placedHost->StartSequence(CountFrames(&frames));

    world.UnloadScene();
    Frames(2);
    // The level goes, the host it carried does not (and neither do the sequences handed to it).
    EXPECT_FALSE(level.Alive());
    EXPECT_EQ(SequenceHost::Instance(), placedHost);
    EXPECT_EQ(CountHosts(), 1);
    int before = frames;
    Frames(5);
    EXPECT_EQ(frames, before + 5);
}

TEST_F(SequenceHostTest, ADestroyedHostIsReplacedOnTheNextCall) {
    SequenceHost* first = SequenceHost::Instance();
    Engine::Ref<SequenceHost> firstRef = first;
    Engine::DestroyNow(&first->GetObject());
    Frames(1);
    ASSERT_FALSE(firstRef.Alive());

    SequenceHost* second = SequenceHost::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Engine::Ref<SequenceHost>(second).Alive());
    EXPECT_EQ(CountHosts(), 1);
    EXPECT_TRUE(second->GetObject().KeptAcrossLoads());
}

}  // namespace
}  // namespace Zorvane::GameKit
