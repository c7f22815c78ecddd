#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "tests/support/Probe.h"

using namespace Engine;
using TestSupport::Probe;
using TestSupport::ProbeLog;

namespace {

class Lifecycle : public TestSupport::WorldTest {
protected:
    // The object stays dormant until its parent, component and label are set. Activation runs
    // OnCreate and OnEnabled, so activating earlier would record them under the default label "p".
    Probe* Make(const std::string& label, Object* parent = nullptr) {
        Object* o = world.CreateDormant(label);
        if (parent) o->SetParent(parent, false);
        auto* p = o->AddComponent<Probe>();
        p->label = label;
        world.Activate(o);
        return p;
    }
    // The record without physics steps, which depend on the frame lengths.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        for (auto& s : ProbeLog())
            if (s.find(":physics") == std::string::npos) out.push_back(s);
        ProbeLog().clear();
        return out;
    }
    std::vector<std::string> TakeAll() {
        auto out = ProbeLog();
        ProbeLog().clear();
        return out;
    }
};

using Log = std::vector<std::string>;

TEST_F(Lifecycle, OneFrameRunsTheHooksInTheFrameOrder) {
    Probe* a = Make("a");
    EXPECT_EQ(Take(), (Log{"a:create", "a:enabled"}));

    world.drawHook = [] { ProbeLog().push_back("draw"); };
    // The lambda is called on the spot and dies with this statement while its sequence lives on,
    // so it must not capture anything the sequence uses later.
    a->StartSequence([]() -> Sequence {
        co_await NextFrame();
        ProbeLog().push_back("seq");
        co_await WaitFrameEnd();
        ProbeLog().push_back("frame-end");
    }());
    // A delay of zero doesn't call Poke here: it runs within the next frame, after OnFrame and the
    // resumed sequence.
    a->Schedule("Poke", 0.0f);
    world.Frame(0.02f);  // exactly one physics step
    world.drawHook = nullptr;
    EXPECT_EQ(TakeAll(),
              (Log{"a:first", "a:physics", "a:frame", "seq", "a:poke", "a:after", "draw", "frame-end"}));
}

TEST_F(Lifecycle, PhysicsStepsFollowGameTimeInWholeSteps) {
    Make("a");
    // Drops the older records, runs one frame and counts its physics steps. Leftover time carries
    // over between calls, so the order of the checks below matters.
    auto steps = [&](float dt) {
        TakeAll();
        world.Frame(dt);
        auto log = TakeAll();
        return std::count(log.begin(), log.end(), "a:physics");
    };
    world.Frame(0.0f);
    // Steps are 0.02 s of game time. The first 0.01 s gives none, and the second completes one.
    EXPECT_EQ(steps(0.01f), 0);
    EXPECT_EQ(steps(0.01f), 1);
    EXPECT_EQ(steps(0.05f), 2);  // 0.07 elapsed: the third step is still 0.01 away
    EXPECT_EQ(steps(0.01f), 1);
    Time::SetTimeScale(0);
    EXPECT_EQ(steps(0.1f), 0);
    Time::SetTimeScale(2);
    // At double speed a 0.02 s frame is 0.04 s of game time, hence two steps.
    EXPECT_EQ(steps(0.02f), 2);
    // A stall advances the game by at most a third of a second.
    Time::SetTimeScale(1);
    // A third of a second holds 16 whole steps of 0.02 s (0.32 s), and the rest is too short for a
    // 17th.
    EXPECT_EQ(steps(10.0f), 16);
}

TEST_F(Lifecycle, DestroyRunsAtFrameEndDisabledFirstChildrenIncluded) {
    Probe* parent = Make("parent");
    Probe* child = Make("child", &parent->GetObject());
    Ref<Probe> parentRef = parent, childRef = child;
    Ref<Object> objRef = &parent->GetObject();
    Frames(1);
    Take();

    Destroy(&parent->GetObject());
    EXPECT_TRUE(parentRef.Alive()) << "Destroy waits for the end of the frame";
    Frames(1);
    Log log = Take();
    // The ordinary hooks of this frame come first, so only the last four records belong to the
    // destruction. The whole tree is disabled before any of it is destroyed.
    Log tail(log.end() - 4, log.end());
    EXPECT_EQ(tail, (Log{"parent:disabled", "child:disabled", "parent:destroyed", "child:destroyed"}));
    EXPECT_FALSE(parentRef.Alive());
    EXPECT_FALSE(childRef.Alive());
    EXPECT_FALSE(objRef.Alive());
    EXPECT_EQ(objRef.Get(), nullptr);
    // A reference to a dead object reads as null but still tells that it once pointed at
    // something.
    EXPECT_TRUE(objRef.WasSet());
    EXPECT_EQ(world.Objects().size(), 0u);
}

TEST_F(Lifecycle, DelayedAndImmediateDestruction) {
    Ref<Probe> later = Make("later");
    Ref<Probe> now = Make("now");
    Destroy(&later->GetObject(), 0.5f);
    DestroyNow(&now->GetObject());
    EXPECT_FALSE(now.Alive());
    EXPECT_EQ(Take(), (Log{"later:create", "later:enabled", "now:create", "now:enabled", "now:disabled",
                           "now:destroyed"}));
    // Half a second is 30 frames of 1/60 s, so the object outlives 29 and is gone after the 30th.
    Frames(29);
    EXPECT_TRUE(later.Alive());
    Frames(1);
    EXPECT_FALSE(later.Alive());
}

class Destroyer : public Engine::Component {
public:
    Ref<Object> victim;
    bool self = false;
    // Destroying its own object comes last, so no member is read after the component has been
    // destroyed.
    void OnFrame() override {
        if (victim) DestroyNow(victim.Get());
        if (self) DestroyNow(&GetObject());
    }
};

TEST_F(Lifecycle, DestroyNowDuringTheFrameWalkIsSafe) {
    Object* killer = CreateObject("killer");
    auto* d = killer->AddComponent<Destroyer>();
    Probe* victim = Make("victim");  // joins the walk after the killer
    d->victim = &victim->GetObject();
    d->self = true;
    Frames(1);
    Log log = Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "victim:frame"), 0)
        << "a destroyed object gets no later calls";
    EXPECT_EQ(world.Objects().size(), 0u);
    // Further frames show that the walk keeps no stale entry for either destroyed object.
    Frames(2);
}

TEST_F(Lifecycle, HiddenParentStopsCallsAndShowingResumesThem) {
    Probe* parent = Make("parent");
    Object* childObj = world.CreateDormant("child");
    // Hiding comes before activation, so the child is activated while hidden and its OnCreate is
    // put off until it is first shown.
    childObj->SetShown(false);
    childObj->SetParent(&parent->GetObject(), false);
    auto* child = childObj->AddComponent<Probe>();
    child->label = "child";
    world.Activate(childObj);
    EXPECT_EQ(Take(), (Log{"parent:create", "parent:enabled"})) << "a hidden object is not created yet";

    childObj->SetShown(true);
    Frames(1);
    // Each phase visits both objects before the next begins: both "first" records precede both
    // "frame" records.
    EXPECT_EQ(Take(), (Log{"child:create", "child:enabled", "parent:first", "child:first", "parent:frame",
                           "child:frame", "parent:after", "child:after"}));

    parent->GetObject().SetShown(false);
    // Shown is the object's own flag, while ShownInScene also depends on its parents. The child
    // keeps its flag, so showing the parent is enough to bring it back.
    EXPECT_FALSE(childObj->ShownInScene());
    EXPECT_TRUE(childObj->Shown());
    Frames(2);
    EXPECT_EQ(Take(), (Log{"parent:disabled", "child:disabled"}));
    EXPECT_EQ(world.FindComponent<Probe>(), nullptr);

    parent->GetObject().SetShown(true);
    Frames(1);
    EXPECT_EQ(Take(), (Log{"parent:enabled", "child:enabled", "parent:frame", "child:frame", "parent:after",
                           "child:after"}))
        << "BeforeFirstFrame and OnCreate run once only";
}

// A disabled component on a shown object still gets OnCreate. OnEnabled and BeforeFirstFrame wait
// until it is enabled, however many frames pass before that.
TEST_F(Lifecycle, DisabledComponentWaitsForItsFirstFrame) {
    Object* o = world.CreateDormant("o");
    auto* p = o->AddComponent<Probe>();
    p->label = "p";
    p->SetEnabled(false);
    world.Activate(o);
    Frames(2);
    EXPECT_EQ(Take(), (Log{"p:create"}));
    p->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(Take(), (Log{"p:enabled", "p:first", "p:frame", "p:after"}));
}

class Spawner : public Engine::Component {
public:
    int spawned = 0;
    void OnFrame() override {
        // The counter rises every frame, but only the first one spawns, so the second frame shows
        // the new probe alone.
        if (spawned++ == 0) {
            Object* o = World::Get().CreateDormant("late");
            o->AddComponent<Probe>()->label = "late";
            World::Get().Activate(o);
        }
    }
};

TEST_F(Lifecycle, ComponentsMadeDuringAFrameJoinTheNext) {
    CreateObject("spawner")->AddComponent<Spawner>();
    Frames(1);
    EXPECT_EQ(Take(), (Log{"late:create", "late:enabled"}));
    Frames(1);
    EXPECT_EQ(Take(), (Log{"late:first", "late:frame", "late:after"}));
}

TEST_F(Lifecycle, KeptObjectsSurviveASceneUnload) {
    Probe* kept = Make("kept");
    Probe* child = Make("child", &kept->GetObject());
    child->GetObject().KeepAcrossLoads();  // keeps the whole tree from its root
    Ref<Probe> level = Make("level");
    world.UnloadScene();
    EXPECT_TRUE(Ref<Probe>(kept).Alive());
    EXPECT_FALSE(level.Alive());
    EXPECT_TRUE(kept->GetObject().KeptAcrossLoads());
}

TEST_F(Lifecycle, SetParentKeepsTheWorldPose) {
    Object* parent = CreateObject("parent");
    parent->GetTransform().SetLocalPosition({10, 0, 0});
    parent->GetTransform().SetLocalEulerAngles({0, 90, 0});
    parent->GetTransform().SetLocalScale({2, 2, 2});
    Object* child = CreateObject("child");
    child->GetTransform().SetPosition({10, 0, 5});
    child->SetParent(parent);
    EXPECT_EQ(child->GetTransform().Position(), Vec3(10, 0, 5));
    // The child lies 5 along world z from the parent. Turned back by 90 degrees about y that is -5
    // on the parent's x axis, and the parent's scale of 2 halves it to -2.5.
    EXPECT_EQ(child->GetTransform().LocalPosition(), Vec3(-2.5f, 0, 0));
    EXPECT_EQ(child->GetTransform().LossyScale(), Vec3(1, 1, 1));
    // A loop of parents is refused.
    parent->SetParent(child);
    EXPECT_EQ(parent->Parent(), nullptr);
    EXPECT_TRUE(Engine::Log::Contains("cannot become a child of its own child"));
}

}  // namespace

namespace {

class Detacher : public Engine::Component {
public:
    void OnCreate() override { GetObject().SetParent(nullptr); }
};

// Leaving the parent changes its child list during activation. A plain index walk would go from
// slot 0 to slot 1 and miss "second", which has just moved into slot 0.
TEST_F(Lifecycle, AChildLeavingItsParentInOnCreateSkipsNoSibling) {
    Object* root = world.CreateDormant("root");
    Object* first = world.CreateDormant("first");
    first->SetParent(root, false);
    first->AddComponent<Detacher>();
    Object* second = world.CreateDormant("second");
    second->SetParent(root, false);
    second->AddComponent<Probe>()->label = "second";
    world.Activate(root);
    EXPECT_EQ(first->Parent(), nullptr);
    EXPECT_EQ(Take(), (Log{"second:create", "second:enabled"}));
}

}  // namespace

// ---- the per-frame lists ---------------------------------------------------------------

namespace {

void Note(const std::string& label, const char* hook) {
    ProbeLog().push_back(label + ":" + hook);
}

class FrameOnly : public Engine::Component {
public:
    std::string label = "f";
    void OnFrame() override { Note(label, "frame"); }
};
class AfterOnly : public Engine::Component {
public:
    std::string label = "a";

private:
    void AfterFrame() override { Note(label, "after"); }  // an override out of reach still counts
};
class FrameAndAfter : public FrameOnly {  // OnFrame comes from its base
public:
    void AfterFrame() override { Note(label, "after"); }
};
class FrameAgain : public FrameOnly {  // overrides its base's override
public:
    void OnFrame() override { Note(label, "frame-again"); }
};
class NoFrameHooks : public Engine::Component {
public:
    std::string label = "n";
    void OnEnabled() override { Note(label, "enabled"); }
    void BeforeFirstFrame() override { Note(label, "first"); }
};
class PauseAndQuit : public Engine::Component {
public:
    std::string label = "q";
    void OnAppPause(bool paused) override { Note(label, paused ? "pause" : "resume"); }
    void OnAppQuit() override { Note(label, "quit"); }
};
class Killer : public Engine::Component {
public:
    std::vector<Ref<Object>> victims;
    void OnFrame() override {
        for (auto& v : victims)
            if (v) DestroyNow(v.Get());
        victims.clear();
    }
};

template <typename T>
T* Labelled(const std::string& label) {
    Object* o = World::Get().CreateDormant(label);
    T* c = o->AddComponent<T>();
    c->label = label;
    World::Get().Activate(o);
    return c;
}

TEST(FrameHookLists, ATypeJoinsTheListsOfTheHooksItOverrides) {
    using namespace Engine::detail;
    constexpr unsigned physics = 1u << PhysicsStepList, frame = 1u << FrameList, after = 1u << AfterFrameList,
                       pause = 1u << AppPauseList, quit = 1u << AppQuitList;
    struct Case {
        const char* type;
        unsigned found, expected;
    };
    const Case cases[] = {
        {"Component", FrameHooksOf<Component>(), 0},
        {"NoFrameHooks", FrameHooksOf<NoFrameHooks>(), 0},
        {"FrameOnly", FrameHooksOf<FrameOnly>(), frame},
        {"AfterOnly", FrameHooksOf<AfterOnly>(), after},
        {"FrameAndAfter", FrameHooksOf<FrameAndAfter>(), frame | after},
        {"PauseAndQuit", FrameHooksOf<PauseAndQuit>(), pause | quit},
        {"Probe", FrameHooksOf<Probe>(), physics | frame | after},
    };
    for (const Case& c : cases) EXPECT_EQ(c.found, c.expected) << c.type;
}

TEST_F(Lifecycle, EachHookRunsInTheOrderComponentsBecameEnabled) {
    FrameOnly* f = Labelled<FrameOnly>("f");
    Labelled<NoFrameHooks>("n");
    Labelled<FrameAndAfter>("b");
    AfterOnly* a = Labelled<AfterOnly>("a");
    Make("p");
    Frames(1);
    EXPECT_EQ(Take(), (Log{"n:enabled", "p:create", "p:enabled", "n:first", "p:first", "f:frame", "b:frame",
                           "p:frame", "b:after", "a:after", "p:after"}))
        << "a component without per-frame hooks still has its first frame";

    // Enabled again: to the end of every list the component is in.
    f->SetEnabled(false);
    f->SetEnabled(true);
    a->SetEnabled(false);
    a->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(Take(), (Log{"b:frame", "p:frame", "f:frame", "b:after", "p:after", "a:after"}));
    EXPECT_EQ(world.LiveComponentCount(), 5u);
}

TEST_F(Lifecycle, EachComponentGetsTheHookOfItsOwnTypeHoweverItWasMade) {
    Labelled<FrameAgain>("again");
    Labelled<FrameAndAfter>("base");
    Object* named = World::Get().CreateDormant("named");
    auto* byName = static_cast<Probe*>(named->AddComponentByTypeName("Probe"));
    ASSERT_NE(byName, nullptr);
    byName->label = "named";
    World::Get().Activate(named);
    Take();
    Frames(1);
    EXPECT_EQ(Take(), (Log{"named:first", "again:frame-again", "base:frame", "named:frame", "base:after",
                           "named:after"}));
}

TEST_F(Lifecycle, ListsKeepTheirOrderWhenHolesLeftByDestructionAreSwept) {
    auto* killer = CreateObject("killer")->AddComponent<Killer>();
    Probe* a = Make("a");
    Probe* b = Make("b");
    Probe* c = Make("c");
    Probe* d = Make("d");
    Make("e");
    killer->victims = {&b->GetObject(), &d->GetObject()};
    Take();
    Frames(1);
    EXPECT_EQ(Take(), (Log{"a:first", "b:first", "c:first", "d:first", "e:first", "b:disabled", "b:destroyed",
                           "d:disabled", "d:destroyed", "a:frame", "c:frame", "e:frame", "a:after", "c:after",
                           "e:after"}));

    // The swept lists still find each component where it now stands.
    c->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(Take(), (Log{"c:disabled", "a:frame", "e:frame", "a:after", "e:after"}));
    DestroyNow(&a->GetObject());
    c->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(Take(),
              (Log{"a:disabled", "a:destroyed", "c:enabled", "e:frame", "c:frame", "e:after", "c:after"}));
}

TEST_F(Lifecycle, AppPauseAndQuitReachTheActiveListenersInOrder) {
    Labelled<PauseAndQuit>("x");
    PauseAndQuit* hidden = Labelled<PauseAndQuit>("hidden");
    Labelled<NoFrameHooks>("n");
    PauseAndQuit* gone = Labelled<PauseAndQuit>("gone");
    Labelled<PauseAndQuit>("z");
    Frames(1);
    hidden->GetObject().SetShown(false);
    DestroyNow(&gone->GetObject());
    Take();
    world.SendAppPause(true);
    world.SendAppPause(false);
    world.SendAppQuit();
    EXPECT_EQ(Take(), (Log{"x:pause", "z:pause", "x:resume", "z:resume", "x:quit", "z:quit"}));
    Frames(2);  // the holes those two left are swept without a walk of these lists
    hidden->GetObject().SetShown(true);
    world.SendAppQuit();
    EXPECT_EQ(Take(), (Log{"x:quit", "z:quit", "hidden:quit"}));
}

}  // namespace

// ---- mistakes of the calling code ------------------------------------------------------

#if VERDALITH_ASSERTS_ON
namespace {

using CodeMistakeDeathTest = TestSupport::WorldTest;

TEST_F(CodeMistakeDeathTest, SceneEntryPointsStopAndSayHowToFixTheCall) {
    Object* parent = CreateObject("parent");
    CreateObject("child")->SetParent(parent);
    ASSERT_NE(parent->GetTransform().GetChild(0), nullptr);
    Ref<Object> dead = CreateObject("dead");
    DestroyNow(dead.Get());
    Probe loose;  // never added to an object
    struct Case {
        const char* mistake;
        std::function<void()> call;
        const char* fix;
    };
    const Case cases[] = {
        {"a child past the last", [&] { parent->GetTransform().GetChild(1); }, "index below ChildCount"},
        {"a negative child index", [&] { parent->GetTransform().GetChild(-1); }, "index below ChildCount"},
        {"-> on a dead Ref", [&] { (void)dead->Name(); }, "test ref\\.Get\\(\\) before using it"},
        {"* on a dead Ref", [&] { (void)(*dead).Name(); }, "test ref\\.Get\\(\\) before using it"},
        {"-> on an unset Ref", [] { (void)Ref<Object>()->Name(); }, "gone or was never set"},
        {"a component on no object", [&] { (void)loose.GetObject(); }, "Object::AddComponent"},
        {"activating nothing", [&] { world.Activate(nullptr); }, "CreateDormant"},
    };
    for (const Case& c : cases) EXPECT_DEATH(c.call(), c.fix) << c.mistake;
}

}  // namespace
#endif
