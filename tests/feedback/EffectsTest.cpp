// The effect registry and spawner on a fixture folder of effect templates: what gets registered,
// the cap of 40 with its important bypass, lifetimes, and onDestroy at unload but not at quit.
#include "src/feedback/Effects.h"

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"
#include "tests/support/Probe.h"

namespace {

using Zorvane::GameKit::DataBase;
using Zorvane::GameKit::Effect;
using Zorvane::GameKit::EffectSpawner;

// Points the asset root at the fixture folder and loads the templates afresh for each test, then
// puts the previous root back.
class Effects : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The root is shared by the whole process, so it is remembered here and restored in
        // TearDown; otherwise later tests would load from the fixture folder.
        root = Engine::Assets::Root();
        Engine::Assets::SetRoot(std::string(VERDALITH_FIXTURE_DIR) + "/effects");
        DataBase::Reset();
        EffectSpawner::Reset();
        // Comes last because it loads from the root set above into a registry that has just been
        // emptied.
        DataBase::Init();
    }
    void TearDown() override {
        DataBase::Reset();
        EffectSpawner::Reset();
        Engine::Assets::SetRoot(root);
        WorldTest::TearDown();
    }
    static Effect* Spawn(const std::string& id, Engine::Vec3 at = {}) {
        return EffectSpawner::Spawn(id, at, Engine::Quat::Identity());
    }
    // Destroyed objects can stay in the world's list until the frame ends, so they are skipped.
    // Loaded templates are not counted either: a test below expects 0 for Ordinary while its
    // template is registered.
    static int Alive(const std::string& name) {
        int n = 0;
        for (Engine::Object* o : Engine::World::Get().Objects())
            if (o->Name() == name && !o->Destroyed()) n++;
        return n;
    }
    std::string root;
};

TEST_F(Effects, TheRegistryHoldsCountedTemplatesInPathOrderAndNamesTheBrokenFiles) {
    std::vector<std::string> names;
    for (const auto& e : DataBase::Effects()) names.push_back(e->GetObject().Name());
    // These are object names, not file names. Both templates called Dup stay in the list, although
    // a lookup by name reaches only the first.
    EXPECT_EQ(names, (std::vector<std::string>{"Chain", "Important", "Ordinary", "Timed", "Dup", "Dup"}));
    EXPECT_TRUE(Engine::Log::Contains("Broken.json:2:")) << "a file that is not JSON is named with its line";
    EXPECT_TRUE(
        Engine::Log::Contains("BadField.json: object 'fx', component Effect: unknown field 'lifetime'"));
    EXPECT_EQ(Engine::Log::ErrorCount(), 2)
        << "a file with no Effect is no effect template, and says nothing";

    EXPECT_EQ(DataBase::GetEffect("Dup")->destroyTime, 5)
        << "of two equal names the first in load order wins";
    EXPECT_EQ(DataBase::GetEffect("ordinary"), nullptr) << "ids are case-sensitive";

    // Start the count anew, so the three errors below are one for Hidden and two for Nope.
    Engine::Log::Clear();
    EXPECT_EQ(Spawn("Hidden"), nullptr) << "count false: never registered";
    EXPECT_EQ(Spawn("Nope"), nullptr);
    EXPECT_EQ(Spawn("Nope"), nullptr);
    EXPECT_EQ(Spawn(""), nullptr);
    EXPECT_EQ(Engine::Log::CountContaining("'Hidden' effect is not found"), 1);
    EXPECT_EQ(Engine::Log::CountContaining("'Nope' effect is not found"), 2) << "once per spawn";
    EXPECT_EQ(Engine::Log::ErrorCount(), 3) << "an empty id is silent";
    EXPECT_EQ(EffectSpawner::SpawnedCount(), 0);
}

TEST_F(Effects, FortyOrdinaryEffectsFillTheCapAndImportantOnesBypassIt) {
    std::vector<Effect*> live;
    for (int i = 0; i < 40; i++) live.push_back(Spawn("Ordinary"));
    EXPECT_EQ(std::count(live.begin(), live.end(), nullptr), 0);
    EXPECT_EQ(EffectSpawner::EffectsCounts(), 40);
    Engine::Log::Clear();
    EXPECT_EQ(Spawn("Ordinary"), nullptr);
    EXPECT_EQ(Engine::Log::ErrorCount(), 0) << "a dropped effect is dropped silently";
    ASSERT_NE(Spawn("Important"), nullptr);
    EXPECT_EQ(EffectSpawner::EffectsCounts(), 40) << "important effects are not counted";

    // live[0] is invalid from here on, which is why the following steps use live[1].
    Engine::DestroyNow(&live[0]->GetObject());
    EXPECT_EQ(EffectSpawner::EffectsCounts(), 39);
    EXPECT_NE(Spawn("Ordinary"), nullptr) << "a freed slot takes the next one";

    // The count goes from 40 to 39, back to 40 with the new spawn, and to 41 on enabling, because
    // only Spawn checks the cap. At 41 a spawn must still be refused, so the check has to cover
    // counts above 40 and not just 40 itself.
    live[1]->SetEnabled(false);
    EXPECT_EQ(EffectSpawner::EffectsCounts(), 39) << "disabling frees a slot";
    EXPECT_NE(Spawn("Ordinary"), nullptr);
    live[1]->SetEnabled(true);
    EXPECT_EQ(EffectSpawner::EffectsCounts(), 41) << "enabling takes one again, even past the cap";
    EXPECT_EQ(Spawn("Ordinary"), nullptr);

    // One placed directly in the scene counts as well, while it is enabled.
    world.Reset();
    // The spawner is not reset here, so the count can reach 0 only if the effects take themselves
    // off it as the world destroys them.
    EXPECT_EQ(EffectSpawner::EffectsCounts(), 0) << "every counted effect is uncounted when it goes";
    Engine::CreateObject("placed")->AddComponent<Effect>();
    EXPECT_EQ(EffectSpawner::EffectsCounts(), 1);
}

TEST_F(Effects, ATimedEffectGoesAfterItsLifetimeAndChainsItsFollowUpThere) {
    Effect* timed = Spawn("Timed", {3, 0, 4});
    ASSERT_NE(timed, nullptr);
    // The effect will be destroyed during the frames below, so its life is followed through a Ref
    // and not the raw pointer.
    Engine::Ref<Effect> ref(timed);
    Frames(114);  // 1.9 s
    EXPECT_TRUE(ref.Alive());
    EXPECT_EQ(Alive("Ordinary"), 0);
    // Brings the total to 123 frames, or 2.05 s, so the lifetime must end between 1.9 s and that
    // point.
    Frames(9);
    EXPECT_FALSE(ref.Alive());
    ASSERT_EQ(Alive("Ordinary"), 1) << "onDestroy spawned the follow-up";
    for (Engine::Object* o : world.Objects())
        if (o->Name() == "Ordinary") {
            EXPECT_EQ(o->GetTransform().Position(), Engine::Vec3(3, 0, 4));
        }
}

TEST_F(Effects, OnDestroyRunsWhenASceneUnloadsButNotWhenTheAppQuits) {
    ASSERT_NE(Spawn("Chain"), nullptr);
    world.UnloadScene();
    Frames(1);
    EXPECT_EQ(Alive("Important"), 1) << "the follow-up is spawned during the unload";

    world.Reset();  // takes the templates too
    // The registry must let go of the templates that went with the world and load new ones, or the
    // spawns below would have nothing to copy.
    DataBase::Reset();
    DataBase::Init();
    ASSERT_NE(Spawn("Chain"), nullptr);
    // A second Chain beside the visible one. Being hidden it misses the notice, yet it must hold
    // back its follow-up too, so the fact of quitting has to reach it in some other way.
    Engine::Object* hidden = &Spawn("Chain")->GetObject();
    hidden->SetShown(false);  // hears no quit notice itself
    // Must precede the reset, which destroys both chains: their onDestroy can be held back only if
    // quitting is already known by then.
    world.SendAppQuit();
    world.Reset();
    Frames(1);
    EXPECT_EQ(Alive("Important"), 0) << "quitting runs no onDestroy actions";
}

}  // namespace
