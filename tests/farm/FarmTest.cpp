#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/JavaBridge.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/SceneData.h"
#include "engine/time/Time.h"
#include "src/farm/Farm.h"
#include "src/feedback/Haptic.h"
#include "src/mowing/Lawnmower.h"
#include "src/state/GameController.h"
#include "tests/support/Probe.h"

using namespace Verdalith;
using Zorvane::GameKit::GameController;

namespace {

// Far from the farm's deposit zone and from every spot.
const Vec3 Away{40, 0, 40};

// A farm at the origin with its deposit zone (a "Buyable" overlap volume) as a child, and its
// delivery zone as an object of its own, hidden until the purchase, with spots in a row at z = 10.
class FarmTest : public TestSupport::WorldTest {
protected:
    // These are static states that live outside the world, so they are put back here and a test
    // starts the same whatever ran before it.
    void SetUp() override {
        WorldTest::SetUp();
        GameController::Reset();
        Lawnmower::ResetShared();
        Zorvane::GameKit::Haptic::Reset();
        Engine::SimulatedDevice::Configure(Engine::SimulatedDevice::Profile{});
        Engine::Physics::ResetCollisionMatrix();
    }
    void TearDown() override {
        GameController::Reset();
        Lawnmower::ResetShared();
        WorldTest::TearDown();
        Engine::Physics::ResetCollisionMatrix();
    }

    // Everything is created dormant and only activated at the end, so the zone starts with its
    // cells, marker and template already in place. The fixture's cell list and the zone's own hold
    // the same spots in the same order, one as objects and one as transforms.
    DeliveryZone* MakeZone(int spots, const std::string& boxTemplate, bool shown) {
        Engine::Object* z = world.CreateDormant("deliveryZone");
        z->GetTransform().SetPosition({0, 0, 10});
        z->SetShown(shown);
        zone = z->AddComponent<DeliveryZone>();
        for (int i = 0; i < spots; i++) {
            Engine::Object* cell = world.CreateDormant("cell" + std::to_string(i));
            cell->SetParent(z, false);
            // Spots stand two units apart along x, so with the zone at z = 10 spot 3 is at (6, 0,
            // 10).
            cell->GetTransform().SetLocalPosition({2.0f * static_cast<float>(i), 0, 0});
            zone->cells.push_back(&cell->GetTransform());
            cells.push_back(cell);
        }
        marker = world.CreateDormant("full");
        marker->SetParent(z, false);
        marker->SetShown(false);
        zone->limit = marker;
        std::string error;
        Engine::Object* proto = Engine::SceneData::Template(boxTemplate, error);
        // A fatal assertion cannot be used in a function that returns a value, so a missing
        // template is recorded as a failure and the zone goes on without one.
        EXPECT_NE(proto, nullptr) << error;
        if (proto) zone->boxTemplate = &proto->GetTransform();
        world.Activate(z);
        return zone;
    }

    // The zone must exist before the farm, which takes a pointer to it, and both references are
    // set before the farm is activated. The default price is a single grass bundle, so most tests
    // can buy with one small deposit.
    Farm* MakeFarm(int spots = 5, ResourceTriple price = {1, 0, 0}, int capacity = 5) {
        MakeZone(spots, "EggBox", false);
        Engine::Object* o = world.CreateDormant("farm");
        depositZone = world.CreateDormant("depositZone");
        depositZone->SetParent(o, false);
        depositZone->SetTag("Buyable");
        auto* volume = depositZone->AddComponent<Engine::BoxCollider>();
        volume->isTrigger = true;
        volume->size = {3, 1, 3};
        farm = o->AddComponent<Farm>();
        farm->price = price;
        farm->capacity = capacity;
        farm->depositZone = depositZone;
        farm->deliveryZone = zone;
        world.Activate(o);
        return farm;
    }

    // The player's mower as far as picking up and paying go: a kinematic body with a solid round
    // footprint. It has no body reference, so it stays where the test puts its transform.
    Lawnmower* MakeMower(Vec3 at) {
        Engine::Object* m = world.CreateDormant("mower");
        m->SetTag("Player");
        m->GetTransform().SetPosition(at);
        m->AddComponent<Engine::Rigidbody>()->isKinematic = true;
        m->AddComponent<Engine::SphereCollider>()->radius = 0.5f;
        mower = m->AddComponent<Lawnmower>();
        world.Activate(m);
        return mower;
    }
    // This only writes the transform. The overlap begins or ends during the frames that follow, so
    // callers run some before they check anything.
    void MoveMower(Vec3 to) { mower->GetTransform().SetPosition(to); }

    // Pays the whole price and waits out the settling.
    void BuyAndSettle() {
        farm->Deposit(farm->Price());
        // Seven frames cover the settling wait; after two, the farm is still not bought, which
        // other tests rely on.
        Frames(7);
        // A fatal failure here leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(farm->Bought());
    }

    // Time is counted at 60 frames a second, so 2.2 s is 132 frames. Rounding keeps a product that
    // lands just under a whole number from losing a frame.
    void Seconds(float s) { Frames(static_cast<int>(std::lround(s * 60.0f))); }
    // The condition is tested before each frame, so one that already holds costs no frames, and
    // once more at the end to catch the last frame. It can run twice on the same state, so it
    // should only read.
    bool FramesUntil(const std::function<bool()>& done, int most) {
        for (int i = 0; i < most && !done(); i++) Frames(1);
        return done();
    }
    // Any child counts, not just a box, and only the first one is returned. The index is not
    // checked and must be below the number of cells.
    Engine::Object* BoxOn(size_t spot) const {
        const auto& kids = cells[spot]->Children();
        return kids.empty() ? nullptr : kids.front();
    }
    // A running total, so a caller takes a value beforehand and looks for an increase.
    size_t Pulses() const { return Engine::SimulatedDevice::Vibrations().size(); }

    Farm* farm = nullptr;
    DeliveryZone* zone = nullptr;
    Lawnmower* mower = nullptr;
    Engine::Object* depositZone = nullptr;
    Engine::Object* marker = nullptr;
    // MakeZone appends here. Without a clear before a second build, BoxOn(0) would still look at
    // the first zone's cell.
    std::vector<Engine::Object*> cells;
};

TEST_F(FarmTest, BoxTemplatesCarryTheTagAndTheOverlapVolumeTheMowerLooksFor) {
    struct Case {
        const char* name;
        const char* tag;
        const char* mesh;
    } cases[] = {{"EggBox", "Eggs", "egg_box"}, {"MeatBox", "Meat", "meat_box"}};
    // The prototypes themselves are examined, without placing a copy. Pointers are asserted
    // fatally because the lines after them dereference them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        Engine::Object* proto = Engine::SceneData::Template(c.name, error);
        ASSERT_NE(proto, nullptr) << error;
        EXPECT_EQ(proto->Tag(), c.tag);
        auto* volume = proto->GetComponent<Engine::Collider>();
        ASSERT_NE(volume, nullptr) << "the root itself must hold the volume: the mower destroys its object";
        EXPECT_TRUE(volume->isTrigger);
        auto* renderer = proto->GetComponent<Engine::MeshRenderer>();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->Mesh(), c.mesh);
        ASSERT_NE(renderer->SharedMaterial(), nullptr);
        EXPECT_TRUE(renderer->SharedMaterial()->HasColor("_Color"));
    }
}

TEST_F(FarmTest, AMowerParkedOnASpotPicksUpEveryBoxPlacedThere) {
    struct Case {
        const char* box;
        // The triple runs grass, eggs, meat, so an egg box adds to the second number and a meat
        // box to the third.
        ResourceTriple perBox;
    } cases[] = {{"EggBox", {0, 1, 0}}, {"MeatBox", {0, 0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        world.Reset();
        cells.clear();
        MakeZone(5, c.box, true);
        MakeMower(cells[0]->GetTransform().Position());
        Frames(2);
        // The mower never moves between the two rounds, so the second box shows that a pick-up
        // does not depend on driving onto the spot again. For eggs the load goes {0, 1, 0}, then
        // {0, 2, 0}.
        for (int n = 1; n <= 2; n++) {
            zone->Delivery();
            ASSERT_NE(BoxOn(0), nullptr);
            // Capacity() counts the boxes present, not the room left: 1 after a delivery and 0
            // after the pick-up.
            EXPECT_EQ(zone->Capacity(), 1);
            EXPECT_TRUE(FramesUntil([&] { return BoxOn(0) == nullptr; }, 10)) << "not picked up";
            EXPECT_EQ(mower->PlayerResources(),
                      ResourceTriple(c.perBox.x * n, c.perBox.y * n, c.perBox.z * n));
            EXPECT_EQ(zone->Capacity(), 0);
            EXPECT_EQ(zone->FreeCell().first, 0);
        }
    }
}

TEST_F(FarmTest, DeliveryFillsTheSpotsInOrderWhereTheyStandButUnturned) {
    MakeZone(7, "EggBox", true);  // two spots too many: they have no slot and stay empty
    for (size_t i = 0; i < cells.size(); i++)
        cells[i]->GetTransform().SetLocalEulerAngles({0, 30.0f * static_cast<float>(i), 0});
    // Seven calls meet five slots, so the last two must change nothing.
    for (int n = 0; n < 7; n++) zone->Delivery();
    EXPECT_EQ(zone->Capacity(), DeliveryZone::MaxCapacity);
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        Engine::Object* box = BoxOn(i);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Tag(), "Eggs");
        // Slot and spot share an index, which is how a box can be traced back to its cell.
        EXPECT_EQ(zone->boxes[i].Get(), &box->GetTransform());
        Vec3 at = box->GetTransform().Position(), cell = cells[i]->GetTransform().Position();
        EXPECT_LT((at - cell).SqrMagnitude(), 1e-8f);
        // Spot i was turned by 30 degrees times i, so a box that inherited the rotation would face
        // 90 degrees off on spot 3. The box has to face the world's forward instead.
        EXPECT_LT(Vec3::Angle(box->GetTransform().Forward(), Vec3::Forward()), 0.01f);
    }
    EXPECT_EQ(BoxOn(5), nullptr);
    EXPECT_EQ(BoxOn(6), nullptr);
    EXPECT_TRUE(marker->Shown());
    EXPECT_EQ(zone->FreeCell().first, -1);
    EXPECT_FALSE(zone->HasRoom());

    // Spot 3 is emptied before spot 1, so the lowest free index (1) differs from the one freed
    // first (3). The count and the free index must be right at once, before any frame runs.
    Engine::DestroyNow(BoxOn(3));
    Engine::DestroyNow(BoxOn(1));
    EXPECT_EQ(zone->Capacity(), 3);
    EXPECT_EQ(zone->FreeCell().first, 1);
    EXPECT_TRUE(marker->Shown()) << "hidden by the zone's frame, not by the pick-up";
    Frames(1);
    EXPECT_FALSE(marker->Shown());
    zone->Delivery();
    EXPECT_NE(BoxOn(1), nullptr);
    EXPECT_EQ(BoxOn(3), nullptr);
}

TEST_F(FarmTest, ThePurchaseLeavesTheRestOfTheLoadAndOpensAnEmptyGrassStore) {
    MakeFarm(5, {8, 2, 0});
    MakeMower(Away);
    mower->SetPlayerResources({0, 5, 0});
    // A bundle is 1000 of cut grass, so 20400 makes 20 bundles and 400 over. Paying 8 bundles and
    // 2 eggs leaves 12400, read as 12 bundles, and 3 of the 5 eggs.
    mower->SetCutAmount(20400);
    Engine::Object* deliveryObject = &zone->GetObject();
    EXPECT_FALSE(deliveryObject->Shown());

    MoveMower({0, 0, 0});
    // On purchase Price() changes from the cost of the farm to the size of its store. It does not
    // shrink as the store fills, so it serves as the sign that the payment went through.
    ASSERT_TRUE(FramesUntil([&] { return farm->Price() == ResourceTriple(5, 0, 0); }, 10)) << "never paid";
    EXPECT_EQ(mower->PlayerResources(), ResourceTriple(12, 3, 0));
    EXPECT_EQ(mower->CutAmount(), 12400) << "the part bundle stays in the trailer";
    EXPECT_EQ(farm->Stored(), ResourceTriple(0, 0, 0));
    EXPECT_FALSE(farm->Bought());
    EXPECT_TRUE(depositZone->Shown());
    EXPECT_TRUE(deliveryObject->Shown());

    Frames(3);  // the deposit zone came back into play under the mower
    EXPECT_EQ(mower->PlayerResources(), ResourceTriple(12, 3, 0)) << "the same visit filled the new store";
    Frames(4);
    EXPECT_TRUE(farm->Bought());
    EXPECT_EQ(mower->PlayerResources(), ResourceTriple(12, 3, 0));

    // The mower has to leave and come back, because filling the store takes a new visit. That
    // visit moves 5 bundles: 12 become 7, and 12400 becomes 7400 with the odd 400 untouched.
    MoveMower(Away);
    Frames(4);
    MoveMower({0, 0, 0});
    ASSERT_TRUE(FramesUntil([&] { return farm->Stored() == ResourceTriple(5, 0, 0); }, 10));
    EXPECT_EQ(mower->PlayerResources(), ResourceTriple(7, 3, 0));
    EXPECT_EQ(mower->CutAmount(), 7400);

    // Well within the first production step: the store is still full.
    size_t pulses = Pulses();
    MoveMower(Away);
    Frames(4);
    MoveMower({0, 0, 0});
    // A visit to a full store changes no amounts, so the pulse is the sign that the visit was
    // noticed at all.
    ASSERT_TRUE(FramesUntil([&] { return Pulses() > pulses; }, 10)) << "a full store still pulses";
    EXPECT_EQ(farm->Stored(), ResourceTriple(5, 0, 0));
    EXPECT_EQ(mower->PlayerResources(), ResourceTriple(7, 3, 0));
}

TEST_F(FarmTest, EachBoxTakesProcessTimeAndOneBundleWhileGrassLasts) {
    MakeFarm();
    BuyAndSettle();
    // Deposit returns what it did not take. Three bundles fit into a store of five, so nothing
    // comes back.
    EXPECT_EQ(farm->Deposit({3, 0, 0}), ResourceTriple(0, 0, 0));
    // The bundle leaves the store together with the finished box, not when the step starts: at 1.9
    // s the store still holds 3, at 2.1 s it holds 2 and one box stands. The later checks leave a
    // little more slack for frames lost between steps.
    struct Point {
        float at;
        int boxes;
        int store;
    } points[] = {{1.9f, 0, 3},  {2.1f, 1, 2},  {3.95f, 1, 2}, {4.2f, 2, 1},
                  {5.95f, 2, 1}, {6.25f, 3, 0}, {12.0f, 3, 0}};
    int done = 0;
    for (const auto& p : points) {
        SCOPED_TRACE(p.at);
        // Frames are worked out from the absolute time and the difference is run, so rounding does
        // not add up: 1.9 s is frame 114 and 2.1 s is frame 126, which runs 12 more.
        int target = static_cast<int>(std::lround(p.at * 60.0f));
        Frames(target - done);
        done = target;
        EXPECT_EQ(zone->Capacity(), p.boxes);
        EXPECT_EQ(farm->Stored(), ResourceTriple(p.store, 0, 0));
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(BoxOn(static_cast<size_t>(i)) != nullptr, i < p.boxes) << "spot " << i;
    }
    EXPECT_FALSE(farm->processing);
}

TEST_F(FarmTest, AFullZonePausesProductionAndAPickUpResumesItOnTheFirstFreeSpot) {
    MakeFarm();
    MakeMower(Away);
    BuyAndSettle();
    farm->Deposit({5, 0, 0});
    // Four steps of about two seconds fit well within 600 frames, which is ten seconds.
    ASSERT_TRUE(FramesUntil([&] { return zone->Capacity() == 4; }, 600));
    EXPECT_FALSE(marker->Shown());
    ASSERT_TRUE(FramesUntil([&] { return zone->Capacity() == 5; }, 200));
    EXPECT_TRUE(marker->Shown()) << "shown as the fifth box is placed";

    // The five boxes used up the first load, so this refills the store. Six seconds would be
    // enough for about three more steps, yet no bundle may be spent while the zone is full.
    farm->Deposit({5, 0, 0});
    Seconds(6);
    EXPECT_EQ(zone->Capacity(), 5);
    EXPECT_EQ(farm->Stored(), ResourceTriple(5, 0, 0));
    EXPECT_FALSE(farm->processing);
    EXPECT_TRUE(marker->Shown());

    // Spot 3 is freed first and spot 1 second, so refilling by position can be told from refilling
    // by order of pick-up.
    MoveMower(cells[3]->GetTransform().Position());
    ASSERT_TRUE(FramesUntil([&] { return BoxOn(3) == nullptr; }, 10));
    Frames(1);
    EXPECT_FALSE(marker->Shown()) << "hidden on the first frame with room";
    EXPECT_TRUE(farm->processing) << "resumed on the first frame with room";
    MoveMower(cells[1]->GetTransform().Position());
    ASSERT_TRUE(FramesUntil([&] { return BoxOn(1) == nullptr; }, 10));
    // A mower left on spot 1 would collect the next box as soon as it was placed there.
    MoveMower(Away);
    EXPECT_EQ(mower->PlayerResources(), ResourceTriple(0, 2, 0));

    ASSERT_TRUE(FramesUntil([&] { return zone->Capacity() == 4; }, 150));
    EXPECT_NE(BoxOn(1), nullptr) << "the first free spot in order, not the first one freed";
    EXPECT_EQ(BoxOn(3), nullptr);
    EXPECT_EQ(farm->Stored(), ResourceTriple(4, 0, 0));
    ASSERT_TRUE(FramesUntil([&] { return zone->Capacity() == 5; }, 150));
    EXPECT_NE(BoxOn(3), nullptr);
    EXPECT_TRUE(marker->Shown());
    // Two of the five bundles went into the two refilled spots. With the zone full again, the
    // other three must stay.
    Seconds(4);
    EXPECT_EQ(farm->Stored(), ResourceTriple(3, 0, 0));
}

TEST_F(FarmTest, NeitherTheSettlingWaitNorAStepAdvancesWhileTimeStandsStill) {
    MakeFarm();
    farm->Deposit(farm->Price());
    // Frames still run at scale zero, but no game time passes, so sixty of them must not complete
    // a wait that normally ends within seven.
    Engine::Time::SetTimeScale(0);
    Frames(60);
    EXPECT_FALSE(farm->Bought());
    Engine::Time::SetTimeScale(1);
    Frames(7);
    ASSERT_TRUE(farm->Bought());

    farm->Deposit({1, 0, 0});
    Frames(30);
    ASSERT_TRUE(farm->processing);
    Engine::Time::SetTimeScale(0);
    Frames(600);
    EXPECT_EQ(zone->Capacity(), 0);
    EXPECT_EQ(farm->Stored(), ResourceTriple(1, 0, 0));
    Engine::Time::SetTimeScale(1);
    // Half a second of the step passed before the stop. Adding 1.3 s gives 1.8 s, short of the
    // two-second step, and another 0.4 s gives 2.2 s, past it. A step that restarted would not be
    // done by then.
    Seconds(1.3f);
    EXPECT_EQ(zone->Capacity(), 0);
    Seconds(0.4f);
    EXPECT_EQ(zone->Capacity(), 1) << "the step goes on from where it stood";
    EXPECT_EQ(farm->Stored(), ResourceTriple(0, 0, 0));
}

TEST_F(FarmTest, GrassPaidBeforeTheFarmSettlesStaysInTheStore) {
    MakeFarm();
    Engine::Object* bell = Engine::CreateObject("bell");
    auto* probe = bell->AddComponent<TestSupport::Probe>();
    farm->onBought.Add(bell, "Probe", "Poke");
    farm->Deposit(farm->Price());
    Frames(2);
    // The deposit below is only of interest while the farm is paid for but not yet settled.
    ASSERT_FALSE(farm->Bought());
    EXPECT_EQ(farm->Deposit({7, 0, 0}), ResourceTriple(2, 0, 0));
    EXPECT_EQ(farm->Stored(), ResourceTriple(5, 0, 0)) << "a second purchase would empty the store";
    EXPECT_EQ(farm->Price(), ResourceTriple(5, 0, 0));
    // The event belongs to the purchase, so the second deposit must not fire it again.
    EXPECT_EQ(probe->pokes, 1);
    EXPECT_TRUE(depositZone->Shown());
    Frames(6);
    EXPECT_TRUE(farm->Bought());
    Seconds(2.2f);
    EXPECT_EQ(zone->Capacity(), 1);
    EXPECT_EQ(farm->Stored(), ResourceTriple(4, 0, 0));
}

TEST_F(FarmTest, HidingTheFarmCutsItsSequencesButDoesNotStallIt) {
    for (bool duringStep : {false, true}) {
        // Both waits are covered: the settling after payment, and a production step cut off about
        // halfway. The zone is a separate object and stays shown while the farm is hidden.
        SCOPED_TRACE(duringStep ? "during a step" : "while settling");
        world.Reset();
        cells.clear();
        MakeFarm();
        farm->Deposit(farm->Price());
        if (duringStep) {
            Frames(7);
            farm->Deposit({1, 0, 0});
            Frames(60);
            ASSERT_TRUE(farm->processing);
        } else {
            Frames(2);
        }
        farm->GetObject().SetShown(false);
        Seconds(3);
        farm->GetObject().SetShown(true);
        // The cut settling wait has to run again from its start, so the full seven frames are
        // allowed.
        Frames(7);
        EXPECT_TRUE(farm->Bought());
        // In the other case the interrupted step has not spent its bundle, so it is still in the
        // store and a second one would leave grass over at the end.
        if (!duringStep) farm->Deposit({1, 0, 0});
        Seconds(2.2f);
        EXPECT_EQ(zone->Capacity(), 1);
        EXPECT_EQ(farm->Stored(), ResourceTriple(0, 0, 0));
    }
}

TEST_F(FarmTest, FaultySpotsOrCapacityNeverCostGrass) {
    struct Case {
        const char* what;
        // blocked is the index of a spot that gets a foreign child, or -1 for none.
        int spots, capacity, blocked, deposit;
        // The store size is the capacity held within 1 to 5, so 8 gives 5 and 0 gives 1. What is
        // left is the stored grass less one bundle per box: with three spots, 5 - 3 = 2.
        int storeSize, boxes, left;
    } cases[] = {
        {"as designed", 5, 5, -1, 5, 5, 5, 0},
        {"three spots", 3, 5, -1, 5, 5, 3, 2},
        {"a spot taken by something else", 5, 5, 1, 5, 5, 4, 1},
        {"capacity above the zone's", 5, 8, -1, 8, 5, 5, 0},
        {"capacity 0", 5, 0, -1, 3, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world.Reset();
        cells.clear();
        MakeFarm(c.spots, {1, 0, 0}, c.capacity);
        if (c.blocked >= 0) {
            Engine::Object* stone = Engine::CreateObject("stone");
            // A child that is not a box still makes the spot taken, so boxes go to spots 0, 2, 3
            // and 4 and one bundle stays in the store.
            stone->SetParent(cells[static_cast<size_t>(c.blocked)]);
        }
        BuyAndSettle();
        EXPECT_EQ(farm->Price(), ResourceTriple(c.storeSize, 0, 0));
        farm->Deposit({c.deposit, 0, 0});
        // Five steps take a little over ten seconds, so by now production has stopped for lack of
        // grass or of room.
        Seconds(15);
        EXPECT_EQ(zone->Capacity(), c.boxes);
        EXPECT_EQ(farm->Stored(), ResourceTriple(c.left, 0, 0));
        if (c.blocked >= 0) {
            EXPECT_EQ(cells[static_cast<size_t>(c.blocked)]->Children().size(), 1u);
        }
    }
    EXPECT_TRUE(Engine::Log::Contains("capacity 8 is outside"));
}

TEST_F(FarmTest, SceneDataSetsTheFarmAndItsZone) {
    // The farm names its zone by an id that only appears later in the list, so references must
    // resolve whatever the order of the objects.
    const std::string text = R"({"objects": [
      {"id": "farm", "name": "Farm", "components": [{"type": "Farm", "price": [3, 1, 0], "capacity": 4,
         "processTime": 1.5, "resourceType": "Meat", "deliveryZone": "@zone", "depositZone": "@pay",
         "processing": false}],
       "children": [{"id": "pay", "tag": "Buyable",
                     "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 1, 3]}]}]},
      {"id": "zone", "shown": false, "position": [0, 0, 10],
       "components": [{"type": "DeliveryZone", "cells": ["@c0", "@c1", "@c2", "@c3", "@c4"],
                       "boxTemplate": "template:MeatBox", "limit": "@full"}],
       "children": [{"id": "c0", "position": [0, 0, 0]}, {"id": "c1", "position": [2, 0, 0]},
                    {"id": "c2", "position": [4, 0, 0]}, {"id": "c3", "position": [6, 0, 0]},
                    {"id": "c4", "position": [8, 0, 0]}, {"id": "full", "shown": false}]}
    ]})";
    Engine::Json doc;
    std::string error;
    ASSERT_TRUE(Engine::SceneData::Parse(text, "farm.json", doc, error)) << error;
    Engine::BuildResult built = Engine::SceneData::Build(doc, "farm.json");
    ASSERT_TRUE(built.ok) << built.error;
    for (Engine::Object* o : built.roots) world.Activate(o);
    farm = built.roots[0]->GetComponent<Farm>();
    ASSERT_NE(farm, nullptr);
    EXPECT_EQ(farm->Price(), ResourceTriple(3, 1, 0));
    EXPECT_EQ(farm->capacity, 4);
    EXPECT_FLOAT_EQ(farm->processTime, 1.5f);
    EXPECT_EQ(farm->resourceType, ResourceTypes::Meat);
    zone = farm->deliveryZone.Get();
    ASSERT_NE(zone, nullptr);
    ASSERT_EQ(zone->cells.size(), 5u);
    // The cell's local (4, 0, 0) is added to the zone's (0, 0, 10).
    EXPECT_EQ(zone->cells[2]->Position(), Vec3(4, 0, 10));
    ASSERT_NE(zone->boxTemplate.Get(), nullptr);
    EXPECT_EQ(zone->boxTemplate->GetObject().Tag(), "Meat");
    ASSERT_NE(zone->limit.Get(), nullptr);

    farm->Deposit({3, 1, 0});
    EXPECT_TRUE(zone->GetObject().Shown());
    Frames(7);
    // Nine offered to a store of four leaves five.
    EXPECT_EQ(farm->Deposit({9, 0, 0}), ResourceTriple(5, 0, 0)) << "the store holds the farm's capacity";
    // The step here is 1.5 s, so 1.7 s allows exactly one box; a second would need three seconds.
    Seconds(1.7f);
    ASSERT_EQ(zone->Capacity(), 1);
    Engine::Transform* box = zone->boxes[0].Get();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetObject().Tag(), "Meat");
    EXPECT_EQ(box->Parent(), zone->cells[0].Get());
    // The template is a prototype, and what stands on the spot must be a live copy of it.
    EXPECT_FALSE(box->GetObject().IsPrototype());
}

}  // namespace
