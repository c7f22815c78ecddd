/*
 * Exercises a process-wide list of transforms that a manager, created on first use, turns into a
 * fixed-size shader array. The tests register transforms through the manager, step a frame, and
 * read the array back from the shader globals. A used slot holds a world position with 1 in w, and
 * an unused one is all zero. Slots follow registration order and close up when an entry goes away.
 * The list is static, so it outlasts both the manager and the test, and the fixture clears it on
 * both sides of each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Shader.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"
#include "src/mowing/GrassManager.h"
#include "tests/support/Probe.h"

namespace Verdalith {
namespace {

using Engine::Vec3;
using Engine::Vec4;

class GrassManagerTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Clean();
    }
    // Clean runs after the world is torn down, so whatever the dying objects still write into the
    // statics is wiped as well.
    void TearDown() override {
        WorldTest::TearDown();
        Clean();
    }
    // The registry and the quit flag are process-wide; no test may leak them into the next.
    static void Clean() {
        // Left at true, this would make Instance() return null in a later test as soon as no
        // manager is alive.
        GrassManager::quitting = false;
        GrassManager::GrassAffectors.clear();
        Engine::Shader::ClearGlobals();
    }

    // The returned pointer refers to the object's own transform, so it must not be used once that
    // object is destroyed.
    Engine::Transform* Affector(const char* name, Vec3 position) {
        Engine::Object* o = Engine::CreateObject(name);
        o->GetTransform().SetPosition(position);
        return &o->GetTransform();
    }
    // Returns a copy taken at the moment of the call. Later frames don't change it, so tests fetch
    // it again after each step.
    std::vector<Vec4> Published() const { return Engine::Shader::GetGlobalVectorArray("_GrassAffectors"); }
    // Counts components in the world instead of asking the manager, so a second manager made by
    // mistake would show up.
    int CountManagers() const { return static_cast<int>(world.FindComponents<GrassManager>().size()); }

    // Slots from `from` on must be all zero, the in-use mark included.
    static void ExpectEmptyFrom(const std::vector<Vec4>& slots, size_t from) {
        // When `from` is at or past the end, the loop checks nothing. Tests that depend on the
        // array's length assert it separately.
        for (size_t i = from; i < slots.size(); i++) EXPECT_EQ(slots[i], Vec4(0, 0, 0, 0)) << "slot " << i;
    }
};

// The order matters: both queries have to run before the first Instance() call, since that call
// creates the manager they must not create.
TEST_F(GrassManagerTest, FirstUseMakesOneKeptManagerAndAskingForOneNeverMakesIt) {
    EXPECT_FALSE(GrassManager::Exists());
    EXPECT_EQ(GrassManager::InstanceIfAny(), nullptr);
    EXPECT_EQ(CountManagers(), 0) << "asking whether it exists must not build it";

    GrassManager* manager = GrassManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GrassManager::Instance(), manager);
    EXPECT_EQ(GrassManager::InstanceIfAny(), manager);
    EXPECT_TRUE(GrassManager::Exists());
    EXPECT_EQ(CountManagers(), 1);
    EXPECT_EQ(manager->GetObject().Name(), "GrassManager");
    EXPECT_TRUE(manager->GetObject().KeptAcrossLoads());
}

TEST_F(GrassManagerTest, MowerAndTrailerFillTheFirstTwoSlotsInRegistrationOrder) {
    // The trailer's point is a child: its slot must carry the world position, not the local one.
    Engine::Object* trailer = Engine::CreateObject("trailer");
    trailer->GetTransform().SetPosition({10, 0, 20});
    Engine::Object* deform = Engine::CreateObject("deformPos");
    deform->SetParent(trailer, false);
    // The trailer isn't rotated, so the world position is the plain sum: (10, 0, 20) + (0, 1, -2)
    // = (10, 1, 18).
    deform->GetTransform().SetLocalPosition({0, 1, -2});
    Engine::Transform* mower = Affector("mower", {3, 0.5f, -4});

    GrassManager::Instance()->Add(mower);
    GrassManager::Instance()->Add(&deform->GetTransform());
    Frames(1);

    std::vector<Vec4> slots = Published();
    // Fatal on purpose, because the next checks index into the array.
    ASSERT_EQ(slots.size(), static_cast<size_t>(GrassManager::MaxTransforms));
    EXPECT_EQ(slots[0], Vec4(3, 0.5f, -4, 1));
    EXPECT_EQ(slots[1], Vec4(10, 1, 18, 1));
    ExpectEmptyFrom(slots, 2);
    // The static copy must match what was sent to the shader, slot by slot.
    for (size_t i = 0; i < slots.size(); i++) EXPECT_EQ(GrassManager::Positions[i], slots[i]) << "slot " << i;
}

TEST_F(GrassManagerTest, SlotsFollowTheirTransformsEveryFrame) {
    Engine::Transform* mower = Affector("mower", {0, 0, 0});
    GrassManager::Instance()->Add(mower);
    for (int frame = 1; frame <= 3; frame++) {
        // The position changes without a new Add, so the manager has to read the transform again
        // in each frame. In frame 2 the slot reads (2, 0, 4, 1).
        mower->SetPosition({static_cast<float>(frame), 0, 2.0f * static_cast<float>(frame)});
        Frames(1);
        EXPECT_EQ(Published()[0], Vec4(static_cast<float>(frame), 0, 2.0f * static_cast<float>(frame), 1))
            << "frame " << frame;
    }
}

TEST_F(GrassManagerTest, RemovingTheFirstAffectorMovesTheSecondIntoSlotZero) {
    Engine::Transform* a = Affector("a", {1, 0, 1});
    Engine::Transform* b = Affector("b", {2, 0, 2});
    GrassManager* manager = GrassManager::Instance();
    manager->Add(a);
    manager->Add(b);
    Frames(1);
    // With a gone, b becomes the first entry and is written to slot 0. Slot 1 then has to be
    // zeroed, or it would keep b's old (2, 0, 2, 1) and b would count twice.
    manager->Remove(a);
    Frames(1);

    std::vector<Vec4> slots = Published();
    EXPECT_EQ(slots[0], Vec4(2, 0, 2, 1));
    ExpectEmptyFrom(slots, 1);
}

TEST_F(GrassManagerTest, RemoveTakesOutOnlyTheFirstOccurrenceAndIgnoresStrangers) {
    Engine::Transform* mower = Affector("mower", {1, 0, 0});
    Engine::Transform* other = Affector("other", {2, 0, 0});
    Engine::Transform* stranger = Affector("stranger", {9, 9, 9});
    GrassManager* manager = GrassManager::Instance();
    manager->Add(mower);
    manager->Add(other);
    manager->Add(mower);  // an enable without a matching disable

    manager->Remove(stranger);
    manager->Remove(nullptr);
    // Read from the list itself, before any frame runs, so the two Remove calls alone are judged.
    ASSERT_EQ(GrassManager::GrassAffectors.size(), 3u) << "an unregistered transform must change nothing";

    // The list is mower, other, mower. Taking out the first match leaves other, mower, which is
    // why the other transform now leads.
    manager->Remove(mower);
    Frames(1);
    std::vector<Vec4> slots = Published();
    EXPECT_EQ(slots[0], Vec4(2, 0, 0, 1));
    EXPECT_EQ(slots[1], Vec4(1, 0, 0, 1)) << "the second registration of the mower stays";
    ExpectEmptyFrom(slots, 2);
}

TEST_F(GrassManagerTest, AnEleventhRegistrationIsDroppedNotQueued) {
    GrassManager* manager = GrassManager::Instance();
    std::vector<Engine::Transform*> affectors;
    // The `<=` makes one transform more than there are slots.
    for (int i = 0; i <= GrassManager::MaxTransforms; i++)
        affectors.push_back(Affector("a", {static_cast<float>(i), 0, 0}));
    for (Engine::Transform* t : affectors) manager->Add(t);
    Frames(1);

    std::vector<Vec4> slots = Published();
    ASSERT_EQ(slots.size(), static_cast<size_t>(GrassManager::MaxTransforms));
    for (int i = 0; i < GrassManager::MaxTransforms; i++)
        EXPECT_EQ(slots[static_cast<size_t>(i)], Vec4(static_cast<float>(i), 0, 0, 1)) << "slot " << i;

    // A freed slot does not bring the dropped one back: it was never registered.
    manager->Remove(affectors[0]);
    Frames(1);
    slots = Published();
    // Ten entries minus the first leave nine, so slot 8 holds the transform at x = 9. Had the
    // extra one been queued, slot 9 would now read (10, 0, 0, 1) instead of zero.
    EXPECT_EQ(slots[8], Vec4(9, 0, 0, 1));
    ExpectEmptyFrom(slots, 9);
}

TEST_F(GrassManagerTest, ADestroyedAffectorGivesUpItsSlot) {
    GrassManager* manager = GrassManager::Instance();
    std::vector<Engine::Transform*> affectors;
    for (int i = 0; i < GrassManager::MaxTransforms; i++) {
        affectors.push_back(Affector("a", {static_cast<float>(i), 0, 0}));
        manager->Add(affectors.back());
    }
    Frames(1);
    // Gone without a Remove: its slot must neither read freed memory nor stay taken.
    Engine::DestroyNow(&affectors[0]->GetObject());
    Frames(1);
    std::vector<Vec4> slots = Published();
    EXPECT_EQ(slots[0], Vec4(1, 0, 0, 1));
    ExpectEmptyFrom(slots, GrassManager::MaxTransforms - 1);

    // The list was full before the destruction. This Add succeeds only if the dead entry no longer
    // counts towards the limit.
    manager->Add(Affector("late", {42, 0, 0}));
    Frames(1);
    EXPECT_EQ(Published()[GrassManager::MaxTransforms - 1], Vec4(42, 0, 0, 1));
}

TEST_F(GrassManagerTest, SurvivesASceneUnloadWithItsKeptAffectors) {
    GrassManager* manager = GrassManager::Instance();
    Engine::Transform* kept = Affector("kept", {5, 0, 5});
    kept->GetObject().KeepAcrossLoads();
    manager->Add(kept);
    manager->Add(Affector("level", {7, 0, 7}));
    Frames(1);

    // The level's affector isn't kept, so the unload destroys it without a Remove. The kept one
    // stays first in the list and keeps slot 0.
    world.UnloadScene();
    Frames(1);

    EXPECT_TRUE(GrassManager::Exists());
    EXPECT_EQ(GrassManager::Instance(), manager);
    EXPECT_EQ(CountManagers(), 1);
    std::vector<Vec4> slots = Published();
    EXPECT_EQ(slots[0], Vec4(5, 0, 5, 1));
    ExpectEmptyFrom(slots, 1);
}

TEST_F(GrassManagerTest, TheRegistryOutlivesTheManagersObject) {
    Engine::Transform* mower = Affector("mower", {1, 2, 3});
    GrassManager* first = GrassManager::Instance();
    first->Add(mower);
    Engine::DestroyNow(&first->GetObject());
    EXPECT_FALSE(GrassManager::Exists());

    // No transform is registered again here: the new manager publishes what the static list still
    // holds. It isn't compared with `first`, since a new object may reuse the old address.
    GrassManager* second = GrassManager::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CountManagers(), 1);
    Frames(1);
    EXPECT_EQ(Published()[0], Vec4(1, 2, 3, 1));
}

TEST_F(GrassManagerTest, AfterTheAppQuitsNoNewManagerIsMade) {
    GrassManager* manager = GrassManager::Instance();
    Frames(1);
    world.SendAppQuit();
    EXPECT_TRUE(GrassManager::quitting);
    EXPECT_EQ(GrassManager::Instance(), manager) << "a live manager is still handed out";

    Engine::DestroyNow(&manager->GetObject());
    // The flag only blocks creation, so null is returned once the live manager is gone. The lookup
    // by name then shows that no object was left behind by the attempt.
    EXPECT_EQ(GrassManager::Instance(), nullptr);
    EXPECT_EQ(world.FindObject("GrassManager"), nullptr);
}

}  // namespace
}  // namespace Verdalith
