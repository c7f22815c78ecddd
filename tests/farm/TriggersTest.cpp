// The trigger relays and the pick-up on real physics notices: tag filtering, the anchor switching
// a matching partner's volume off, a Trigger's `once`, and the pick-up's game-state gate.
#include "src/farm/Triggers.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/SceneData.h"
#include "src/feedback/Effects.h"
#include "src/shared/Utils.h"
#include "src/state/GameController.h"
#include "tests/physics/PhysicsTestSupport.h"

namespace {

using namespace PhysicsTests;
using Zorvane::GameKit::ColliderAnchor;
using Zorvane::GameKit::GameController;
using Zorvane::GameKit::PickUp;
using Zorvane::GameKit::Trigger;
using Zorvane::GameKit::Utils;

class Triggers : public PhysicsFixture {
protected:
    // The game state is static and would otherwise carry over into the next test.
    void TearDown() override {
        GameController::Reset();
        PhysicsFixture::TearDown();
    }
    // A probe whose pokes count the firings of one event.
    TestSupport::Probe* Counter(const char* name) {
        return Engine::CreateObject(name)->AddComponent<TestSupport::Probe>();
    }
    // The target is bound by component and method name as text, so renaming either one breaks the
    // counters without a compile error.
    static void Wire(Engine::SceneEvent& e, TestSupport::Probe* p) {
        e.Add(&p->GetObject(), "Probe", "Poke");
    }
    static Object* Tagged(Object* o, const char* tag) {
        o->SetTag(tag);
        return o;
    }
};

// One equal entry in the list is enough and case counts. An empty list matches nothing, not even
// an object tagged "Untagged".
TEST_F(Triggers, CompareTagsMatchesExactTextsOnly) {
    struct Case {
        std::vector<std::string> tags;
        const char* tag;
        bool match;
    } cases[] = {
        {{}, "Untagged", false},       {{"Player"}, "Player", true},    {{"Meat", "Player"}, "Player", true},
        {{"player"}, "Player", false}, {{"Player"}, "Untagged", false}, {{"Untagged"}, "Untagged", true},
    };
    for (const Case& c : cases) {
        Object* o = Tagged(Engine::CreateObject("o"), c.tag);
        EXPECT_EQ(Utils::CompareTags(o->GetTransform(), c.tags), c.match) << c.tag;
    }
}

TEST_F(Triggers, AnAnchorFiresForMatchingPartnersOnceAndSwitchesTheirVolumeOff) {
    Object* zone = Zone("zone", {0, 0, 0}, {4, 1, 4});
    auto* anchor = zone->AddComponent<ColliderAnchor>();  // default tags: "Untagged"
    TestSupport::Probe* begin = Counter("begin");
    TestSupport::Probe* stay = Counter("stay");
    Wire(anchor->onOverlapBeginEvent, begin);
    Wire(anchor->onOverlapStayEvent, stay);
    std::vector<std::string> heard;
    // Subscribes from code through a member function, a path that skips the tag filter. It records
    // names, so it can show which partners were heard and not just how many.
    struct Listener {
        std::vector<std::string>* heard;
        void Hear(Collider& c) { heard->push_back(c.GetObject().Name()); }
    } listener{&heard};
    anchor->onOverlapBegin.Add(&listener, &Listener::Hear);

    // Both balls stand inside the zone, which reaches two units to each side. They differ in tag,
    // so any difference in the outcome comes from the filter.
    Object* plain = Ball("plain", {1, 0, 0});
    Object* player = Tagged(Ball("player", {-1, 0, 0}), "Player");
    // The begin takes one step. The other four would each report a stay if the matching ball's
    // volume were still on.
    Steps(5);

    EXPECT_EQ(begin->pokes, 1) << "only the untagged partner fires";
    EXPECT_EQ(stay->pokes, 0) << "its volume is off before a second step could report it";
    EXPECT_FALSE(plain->GetComponent<Engine::SphereCollider>()->Enabled());
    EXPECT_TRUE(player->GetComponent<Engine::SphereCollider>()->Enabled())
        << "a partner of another tag keeps its volume";
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "plain"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "player"), 1) << "code subscribers hear every partner";
}

TEST_F(Triggers, AnAnchorRelaysContactsWithoutSwitchingAnythingOff) {
    Object* wall = Wall("fence", {0, 0, 2}, {4, 1, 0.3f});
    auto* anchor = wall->AddComponent<ColliderAnchor>();
    anchor->tags = {"Player"};
    TestSupport::Probe* bumps = Counter("bumps");
    Wire(anchor->onContactBeginEvent, bumps);
    Object* mower = Tagged(Ball("mower", {0, 0, 0}), "Player");
    // The mower is sent towards the fence at z = 2 for 40 steps, so an event repeated on every
    // step of contact would count far above one.
    mower->AddComponent<Driver>()->velocity = {0, 0, 4};
    Steps(40);
    EXPECT_EQ(bumps->pokes, 1) << "one touch, one begin";
    EXPECT_TRUE(mower->GetComponent<Engine::SphereCollider>()->Enabled());
}

TEST_F(Triggers, ATriggerFiresPerMatchingTagAndOnceEndsAllThree) {
    struct Case {
        bool once;
        // Without once, two matching balls give 2 enters and 2 x 4 = 8 stays. With once, the first
        // enter marks the trigger done, which silences the second ball's enter and every stay.
        int enter, stay;
    } cases[] = {{false, 2, 8}, {true, 1, 0}};
    for (const Case& c : cases) {
        world.Reset();
        Object* zone = Zone("zone", {0, 0, 0}, {4, 1, 4});
        auto* trigger = zone->AddComponent<Trigger>();
        trigger->once = c.once;
        trigger->tags = {"Player", "Meat"};
        TestSupport::Probe* enter = Counter("enter");
        TestSupport::Probe* stay = Counter("stay");
        TestSupport::Probe* exit = Counter("exit");
        Wire(trigger->onEnter, enter);
        Wire(trigger->onStay, stay);
        Wire(trigger->onExit, exit);
        Tagged(Ball("player", {1, 0, 0}), "Player");
        Tagged(Ball("meat", {-1, 0, 0}), "Meat");
        // Its tag is not in the list. If it were counted, the numbers would be 3 and 12.
        Ball("other", {0, 0, 1});
        Steps(5);  // a begin on the first step, then four steps of stay for each of the two
        EXPECT_EQ(enter->pokes, c.enter) << "once " << c.once;
        EXPECT_EQ(stay->pokes, c.stay) << "once " << c.once;
        // No ball leaves the zone, so no exit is due in either case.
        EXPECT_EQ(exit->pokes, 0);
        // done is set only when once is on; a repeating trigger stays open however often it has
        // fired.
        EXPECT_EQ(trigger->done, c.once);
    }
}

TEST_F(Triggers, APickUpIsCollectedOnlyWhileTheGameIsPlayed) {
    struct Case {
        Zorvane::GameKit::GameStates state;
        bool collected;
    } cases[] = {{Zorvane::GameKit::GameStates::Pre, false},
                 {Zorvane::GameKit::GameStates::Won, false},
                 {Zorvane::GameKit::GameStates::Lost, false},
                 {Zorvane::GameKit::GameStates::Game, true}};
    // Each state gets a fresh world, because in the last case the patch is destroyed.
    for (const Case& c : cases) {
        world.Reset();
        GameController::SetGameState(c.state);
        Object* flowers = Zone("flowers", {0, 0, 0}, {2, 1, 2});
        auto* pick = flowers->AddComponent<PickUp>();
        TestSupport::Probe* picked = Counter("picked");
        Wire(pick->onPickUp, picked);
        Engine::Ref<Object> alive(flowers);
        // The untagged ball goes in alone first, so a pick-up in these two steps could only come
        // from it. This matters most in the Game state, where a tagged partner does collect.
        Ball("untagged", {0.5f, 0, 0});
        Steps(2);
        EXPECT_EQ(picked->pokes, 0) << "an untagged partner never collects";
        Tagged(Ball("mower", {-0.5f, 0, 0}), "Player");
        Steps(3);
        EXPECT_EQ(picked->pokes, c.collected ? 1 : 0) << static_cast<int>(c.state);
        // Collecting destroys the object. In the other states it must survive with the player
        // standing in it.
        EXPECT_EQ(alive.Alive(), !c.collected) << static_cast<int>(c.state);
    }
}

// The shipped fence and flower patch: the mower knocking into a fence sounds its bump, and driving
// over the flowers throws petals and takes the patch away.
TEST_F(Triggers, TheShippedFenceKnocksAndTheFlowersScatter) {
    // Audio, the database and the effect spawner keep static state outside the world. They are
    // cleared before the database is loaded so that nothing from an earlier test plays or spawns
    // here.
    Engine::Audio::Reset();
    Zorvane::GameKit::DataBase::Reset();
    Zorvane::GameKit::EffectSpawner::Reset();
    Zorvane::GameKit::DataBase::Init();
    // Flowers are collected only in this state, so without it the patch would still be there at
    // the end.
    GameController::SetGameState(Zorvane::GameKit::GameStates::Game);
    Engine::Json scene = Engine::Json::parse(R"({"objects": [
        {"template": "Fence", "id": "fence", "position": [0, 0, 3]},
        {"template": "Flowers", "id": "flowers", "position": [0, 0, 1.2]}]})");
    Engine::BuildResult built = Engine::SceneData::Build(scene, "fence-and-flowers");
    ASSERT_TRUE(built.ok) << built.error;
    for (Object* o : built.roots) world.Activate(o);
    // Roots come in the order of the document: the fence is 0, the flowers are 1.
    Engine::Ref<Object> flowers(built.roots[1]);
    auto* voice = built.roots[0]->GetComponent<Engine::AudioSource>();
    ASSERT_NE(voice, nullptr);

    // The mower starts at z = -1 and drives along z, so it crosses the flowers at 1.2 before it
    // reaches the fence at 3.
    Object* mower = Tagged(Ball("mower", {0, 0, -1}), "Player");
    mower->AddComponent<Driver>()->velocity = {0, 0, 4};
    bool knocked = false;
    // Playback is polled after each step and the loop ends on the first hit, since a short sound
    // could be over again by the sixtieth step.
    for (int i = 0; i < 60 && !knocked; i++) {
        Steps(1);
        knocked = voice->IsPlaying();
    }
    EXPECT_TRUE(knocked) << "the bump sounds when the mower hits the fence";
    EXPECT_FALSE(flowers.Alive()) << "the patch was driven over on the way";
    EXPECT_NE(world.FindObject("Petals"), nullptr);
    EXPECT_EQ(Engine::Log::ErrorCount(), 0);
    // The fixture's TearDown resets only the game state itself, so what this test loaded is
    // cleared here.
    Zorvane::GameKit::DataBase::Reset();
    Engine::Audio::Reset();
}

}  // namespace
