/*
 * Runs coroutines and scheduled calls on a Probe component and counts how far they get as frames
 * pass. StartSequence runs the body up to its first wait at once; after that the world resumes it
 * during frames, when the awaited time or condition is due. Frames(n) steps a sixtieth of a second
 * by default, so Frames(60) is one second of game time at scale 1.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "tests/support/Probe.h"

using namespace Engine;
using TestSupport::Probe;

namespace {

class Sequences : public TestSupport::WorldTest {
protected:
    Probe* probe = nullptr;
    void SetUp() override {
        WorldTest::SetUp();
        probe = CreateObject("owner")->AddComponent<Probe>();
    }
};

// Sits in a sequence's body and sets the flag when it is destroyed. The loop that follows it there
// does not end, so the flag shows that the coroutine's frame itself was freed.
struct Guard {
    bool* flag;
    ~Guard() { *flag = true; }
};

// Counts before it waits, so the count is one at the start plus one for each wait that has run
// out.
Sequence Counting(int* steps, float seconds) {
    for (;;) {
        (*steps)++;
        co_await WaitSeconds(seconds);
    }
}

TEST_F(Sequences, StartRunsToTheFirstWaitAtOnce) {
    int steps = 0;
    probe->StartSequence(Counting(&steps, 1.0f));
    EXPECT_EQ(steps, 1);
}

TEST_F(Sequences, GameTimeWaitsFollowTheTimeScale) {
    int steps = 0;
    probe->StartSequence(Counting(&steps, 1.0f));
    Frames(59);
    EXPECT_EQ(steps, 1);
    Frames(1);
    EXPECT_EQ(steps, 2) << "resumed on the frame where a second of game time has passed";
    Time::SetTimeScale(0);
    Frames(600);
    EXPECT_EQ(steps, 2) << "scaled waits stand still at time scale 0";
    Time::SetTimeScale(1);
    Frames(60);
    EXPECT_EQ(steps, 3);
}

TEST_F(Sequences, RealTimeWaitsIgnoreTheTimeScale) {
    int steps = 0;
    // The pointer is passed as a parameter because parameters are copied into the coroutine's
    // frame. A capture would live in the lambda object, which is gone at the end of this
    // statement, before the wait is over.
    probe->StartSequence([](int* s) -> Sequence {
        co_await WaitRealSeconds(0.5f);
        (*s)++;
    }(&steps));
    Time::SetTimeScale(0);
    Frames(29);
    EXPECT_EQ(steps, 0);
    Frames(1);
    EXPECT_EQ(steps, 1);
}

TEST_F(Sequences, ZeroWaitStillYieldsOneFrame) {
    int steps = 0;
    probe->StartSequence(Counting(&steps, 0.0f));
    EXPECT_EQ(steps, 1);
    Frames(1);
    EXPECT_EQ(steps, 2);
    Frames(3);
    EXPECT_EQ(steps, 5);
}

TEST_F(Sequences, WaitUntilAndChildSequences) {
    bool open = false;
    std::vector<std::string> log;
    auto child = [](std::vector<std::string>* l) -> Sequence {
        l->push_back("child starts");
        co_await NextFrame();
        l->push_back("child ends");
    };
    probe->StartSequence([](bool* o, std::vector<std::string>* l, decltype(child) c) -> Sequence {
        co_await WaitUntil([o] { return *o; });
        l->push_back("open");
        co_await c(l);
        l->push_back("after child");
    }(&open, &log, child));
    Frames(3);
    EXPECT_TRUE(log.empty());
    open = true;
    // Awaiting the child starts it in the same frame, without a frame in between.
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"open", "child starts"}));
    Frames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"open", "child starts", "child ends", "after child"}));
    EXPECT_EQ(world.RunningSequenceCount(), 0u);
}

TEST_F(Sequences, EndWhenTheOwnerIsHiddenOrDestroyedAndFreeTheirFrames) {
    bool freed1 = false, freed2 = false;
    int steps = 0;
    auto body = [](bool* freed, int* s) -> Sequence {
        Guard g{freed};
        for (;;) {
            (*s)++;
            co_await NextFrame();
        }
    };
    probe->StartSequence(body(&freed1, &steps));
    Object* other = CreateObject("other");
    other->AddComponent<Probe>()->StartSequence(body(&freed2, &steps));
    Frames(1);
    EXPECT_EQ(steps, 4);

    probe->GetObject().SetShown(false);
    // Destroy waits for the end of the frame, so this sequence still runs once and takes the count
    // from 4 to 5, while the hidden owner's does not.
    Destroy(other);
    Frames(1);
    EXPECT_TRUE(freed1);
    EXPECT_TRUE(freed2);
    probe->GetObject().SetShown(true);
    Frames(3);
    EXPECT_EQ(steps, 5)
        << "a hidden owner's sequences end for good (the other ran once more in its last frame)";
}

TEST_F(Sequences, StoppingByHandleAndStartingOnAHiddenObject) {
    int steps = 0;
    SequenceHandle h = probe->StartSequence(Counting(&steps, 0.0f));
    EXPECT_TRUE(h.Running());
    h.Stop();
    Frames(2);
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(h.Running());

    probe->GetObject().SetShown(false);
    // The body is not entered at all: a sequence started on a hidden object gives a handle that is
    // not running, and steps stays at 1.
    SequenceHandle none = probe->StartSequence(Counting(&steps, 0.0f));
    EXPECT_FALSE(none.Running());
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(Log::Contains("hidden or destroyed"));
}

TEST_F(Sequences, AnExceptionEndsTheSequenceWithALogLine) {
    probe->StartSequence([]() -> Sequence {
        co_await NextFrame();
        throw std::runtime_error("boom");
    }());
    Frames(2);
    EXPECT_TRUE(Log::Contains("boom"));
    EXPECT_EQ(world.RunningSequenceCount(), 0u);
}

TEST_F(Sequences, ScheduledCallsRunOnGameTimeAndCancelByName) {
    probe->Schedule("Poke", 0.5f);
    probe->ScheduleRepeating("Add", 0.0f, 1.0f);  // "Add" takes an argument: refused
    EXPECT_TRUE(Log::Contains("'Add'"));
    EXPECT_TRUE(probe->IsScheduled("Poke"));
    Frames(29);
    EXPECT_EQ(probe->pokes, 0);
    Frames(1);
    EXPECT_EQ(probe->pokes, 1);
    EXPECT_FALSE(probe->IsScheduled("Poke"));

    // The first call comes after 1 s and the next ones 0.25 s apart: 60 frames give one call, and
    // the 30 frames after the pause, half a second, give two more.
    probe->ScheduleRepeating("Poke", 1.0f, 0.25f);
    Frames(60);
    EXPECT_EQ(probe->pokes, 2);
    Time::SetTimeScale(0);
    Frames(120);
    EXPECT_EQ(probe->pokes, 2);
    Time::SetTimeScale(1);
    Frames(30);
    EXPECT_EQ(probe->pokes, 4);
    probe->CancelScheduled("Poke");
    Frames(60);
    EXPECT_EQ(probe->pokes, 4);
    probe->Schedule("Nope", 1.0f);
    EXPECT_TRUE(Log::Contains("'Nope' is not an operation without arguments"));
}

TEST_F(Sequences, ScheduledCallsDieWithTheirObject) {
    probe->ScheduleRepeating("Poke", 0.1f, 0.1f);
    // The first repeat falls due after about six frames, when the object is already gone.
    Destroy(&probe->GetObject());
    Frames(30);
    EXPECT_EQ(world.Objects().size(), 0u);
}

}  // namespace
