#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/JavaBridge.h"
#include "engine/render/Camera.h"
#include "src/farm/Buyable.h"
#include "src/feedback/Haptic.h"
#include "src/mowing/GrassManager.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Joy.h"
#include "src/mowing/Lawnmower.h"
#include "src/state/GameController.h"
#include "tests/support/Probe.h"

using namespace Verdalith;
using Zorvane::GameKit::GameController;

namespace {

// Empty hooks keep the building to the base class's own storing and buying.
class Barn : public Buyable {
protected:
    void OnDeposited() override {}
    void OnBought() override {}
};
Engine::Registration<Barn> barnType("TestBarn", [](auto& t) { t.template Inherit<Buyable>(); });

class LawnmowerTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        GameController::Reset();
        Lawnmower::ResetShared();
        GrassPlane::ResetShared();
        Zorvane::GameKit::Haptic::Reset();
        Engine::SimulatedDevice::Configure(Engine::SimulatedDevice::Profile{});
        Engine::Object* cam = Engine::CreateObject("camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Engine::Camera>();

        Engine::Object* ui = world.CreateDormant("ui");
        joy = ui->AddComponent<Zorvane::GameKit::Joy>();
        world.Activate(ui);

        Engine::Object* m = world.CreateDormant("mower");
        m->SetTag("Player");
        auto* body = m->AddComponent<Engine::Rigidbody>();
        Engine::Object* cutterObj = world.CreateDormant("cutter");
        cutterObj->SetParent(m, false);
        mower = m->AddComponent<Lawnmower>();
        mower->rigid = body;
        mower->cutter = cutterObj;
        mower->joy = joy;
        world.Activate(m);
        GameController::StartGame();
        Frames(1);
    }
    void TearDown() override {
        GameController::Reset();
        Lawnmower::ResetShared();
        GrassPlane::ResetShared();
        WorldTest::TearDown();
    }
    // A building whose deposit zone is a trigger child tagged "Buyable".
    Barn* Building(ResourceTriple price, Engine::Collider** zoneOut) {
        Engine::Object* b = Engine::CreateObject("barn");
        Engine::Object* zone = Engine::CreateObject("zone");
        zone->SetTag("Buyable");
        zone->SetParent(b);
        auto* c = zone->AddComponent<Engine::BoxCollider>();
        c->isTrigger = true;
        auto* barn = b->AddComponent<Barn>();
        barn->price = price;
        barn->depositZone = zone;
        *zoneOut = c;
        return barn;
    }
    Engine::Collider* Box(const char* tag) {
        Engine::Object* o = Engine::CreateObject(tag);
        o->SetTag(tag);
        auto* c = o->AddComponent<Engine::BoxCollider>();
        c->isTrigger = true;
        return c;
    }
    Zorvane::GameKit::Joy* joy = nullptr;
    Lawnmower* mower = nullptr;
};

TEST_F(LawnmowerTest, CutAmountKeepsBundlesAndRaisesBothNotices) {
    std::vector<std::pair<ResourceTriple, ResourceTriple>> loads;
    std::vector<std::pair<int, int>> cuts;
    // Points to the vectors of this test. The events are static, so both handlers are removed
    // before the vectors go out of scope.
    struct Sink {
        decltype(loads)* l;
        decltype(cuts)* c;
        void Load(ResourceTriple r, ResourceTriple d) { l->emplace_back(r, d); }
        void Cut(int v, int d) { c->emplace_back(v, d); }
    } sink{&loads, &cuts};
    Lawnmower::onResourcesChanged.Add(&sink, &Sink::Load);
    Lawnmower::onCutAmountChanged.Add(&sink, &Sink::Cut);
    mower->SetCutAmount(999);
    // 999 blades make no bundle and 1001 make one, so the bundle changes by 1 while the blade
    // count changes by 2.
    mower->SetCutAmount(1001);
    EXPECT_EQ(mower->PlayerResources(), ResourceTriple(1, 0, 0));
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].second, ResourceTriple(0, 0, 0)) << "every cut notifies, mostly with no change";
    EXPECT_EQ(loads[1].second, ResourceTriple(1, 0, 0));
    EXPECT_EQ(cuts, (std::vector<std::pair<int, int>>{{999, 999}, {1001, 2}}));
    Lawnmower::onResourcesChanged.Remove(&sink, &Sink::Load);
    Lawnmower::onCutAmountChanged.Remove(&sink, &Sink::Cut);
}

TEST_F(LawnmowerTest, DepositKeepsThePartBundleAndLatchesUntilAnOverlapEnds) {
    Engine::Collider* zone = nullptr;
    Barn* barn = Building({20, 0, 0}, &zone);
    // Eight full bundles and 999 loose blades. The building takes the eight and the loose ones
    // stay on the mower.
    mower->SetCutAmount(8999);
    mower->OnOverlapBegin(*zone);
    EXPECT_EQ(barn->Stored(), ResourceTriple(8, 0, 0));
    EXPECT_EQ(mower->CutAmount(), 999);
    EXPECT_EQ(mower->PlayerResources(), ResourceTriple(0, 0, 0));
    EXPECT_TRUE(mower->Colliding()) << "the price still needs more";

    // 999 + 5000 = 5999 blades, or five bundles. Once the latch is released they bring the store
    // from 8 to 13.
    mower->SetCutAmount(mower->CutAmount() + 5000);
    mower->OnOverlapBegin(*zone);
    EXPECT_EQ(barn->Stored(), ResourceTriple(8, 0, 0)) << "latched: a second zone does nothing";
    mower->OnOverlapEnd(*zone);
    mower->OnOverlapBegin(*zone);
    EXPECT_EQ(barn->Stored(), ResourceTriple(13, 0, 0));

    // A zone whose parent is no building is ignored and does not latch.
    mower->OnOverlapEnd(*zone);
    // This box has the right tag but no parent, so there is no building to deposit into.
    Engine::Collider* stray = Box("Buyable");
    mower->OnOverlapBegin(*stray);
    EXPECT_FALSE(mower->Colliding());
}

TEST_F(LawnmowerTest, BuyingTheBuildingReleasesTheLatchAtOnce) {
    Engine::Collider* zone = nullptr;
    Barn* barn = Building({3, 0, 0}, &zone);
    // The price is 3 of the 8 bundles. Only those are taken, which leaves 5000 blades, and no
    // overlap has to end before the latch opens.
    mower->SetCutAmount(8000);
    mower->OnOverlapBegin(*zone);
    EXPECT_TRUE(barn->Bought());
    EXPECT_FALSE(mower->Colliding());
    EXPECT_EQ(mower->CutAmount(), 5000);
}

TEST_F(LawnmowerTest, BoxesArePickedUpToTheLimitWhichTheUpgradeRaises) {
    auto pick = [&](const char* tag) {
        Engine::Collider* c = Box(tag);
        // A weak reference, which goes dead when the box is destroyed. Destruction waits for the
        // end of the frame, so one has to run before the answer is read.
        Engine::Ref<Engine::Object> obj = &c->GetObject();
        mower->OnOverlapBegin(*c);
        Frames(1);
        return !obj.Alive();
    };
    for (int i = 0; i < 4; i++) EXPECT_TRUE(pick("Eggs"));
    EXPECT_FALSE(pick("Eggs")) << "the fifth egg stays";
    // Accepted although the eggs are full, so each kind has its own limit.
    EXPECT_TRUE(pick("Meat"));
    EXPECT_EQ(mower->PlayerResources(), ResourceTriple(0, 4, 1));
    size_t pulses = Engine::SimulatedDevice::Vibrations().size();
    // Four eggs and one piece of meat. The refused egg gives no pulse.
    EXPECT_EQ(pulses, 5u);
    EXPECT_EQ(Engine::SimulatedDevice::Vibrations().back().ms, 15);

    int notices = 0;
    struct Count {
        int* n;
        void On(ResourceTriple, ResourceTriple d) {
            (*n)++;
            // The upgrade raises the limits but not the load, so listeners get a notice with a
            // zero difference.
            EXPECT_EQ(d, ResourceTriple{});
        }
    } count{&notices};
    Lawnmower::onResourcesChanged.Add(&count, &Count::On);
    mower->Upgrade();
    Lawnmower::onResourcesChanged.Remove(&count, &Count::On);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(mower->MaxGrassCount(), 12000);
    EXPECT_TRUE(pick("Eggs"));
    EXPECT_TRUE(pick("Eggs"));
    EXPECT_FALSE(pick("Eggs"));
    EXPECT_TRUE(pick("Meat"));
    EXPECT_EQ(mower->PlayerResources(), ResourceTriple(0, 6, 2));
    EXPECT_FALSE(pick("Untagged"));
}

TEST_F(LawnmowerTest, ABoxInBothVolumesInOneStepCountsOnce) {
    // A farm can drop a box under a parked mower: both of its volumes report the same box
    // before the end-of-frame destruction takes it away.
    Engine::Collider* egg = Box("Eggs");
    Engine::Collider* meat = Box("Meat");
    // The alternating order matters. Remembering just the last box would count each one twice, so
    // the mower has to recall every box taken in this step.
    for (Engine::Collider* c : {egg, meat, egg, meat}) mower->OnOverlapBegin(*c);
    EXPECT_EQ(mower->PlayerResources(), ResourceTriple(0, 1, 1));
    EXPECT_EQ(Engine::SimulatedDevice::Vibrations().size(), 2u);
    Frames(1);
    Engine::Collider* next = Box("Eggs");
    mower->OnOverlapBegin(*next);
    EXPECT_EQ(mower->PlayerResources(), ResourceTriple(0, 2, 1)) << "a new box still counts";
}

TEST_F(LawnmowerTest, AMowerEnabledWhileTheAppQuitsMakesNoGrassManager) {
    GrassManager::quitting = true;
    // The fixture's mower may already have made a manager. It is removed so that one found later
    // could only come from the new mower, and the flag is up first so that it can't be rebuilt.
    if (GrassManager* g = GrassManager::InstanceIfAny()) Engine::DestroyNow(&g->GetObject());
    Engine::Object* m = world.CreateDormant("late mower");
    m->AddComponent<Lawnmower>();
    world.Activate(m);
    EXPECT_FALSE(GrassManager::Exists());
    // This fixture's set-up and tear-down don't touch the flag, so it is lowered here for the
    // tests that follow.
    GrassManager::quitting = false;
}

TEST_F(LawnmowerTest, SpeedEasesTowardsItsTargetWhichCuttingAndTheUpgradeChange) {
    joy->value = {0, 1};
    // Set by hand without a finger. The stick leaves its value alone when nothing drags it, so
    // this input holds through the frames.
    joy->pressing = true;
    struct Case {
        bool upgraded, cutting;
        // Cutting lowers the target to 85 percent: 6 * 0.85 = 5.1, and 8 * 0.85 = 6.8 after the
        // upgrade. Each row starts from the speed the previous one reached.
        float target;
    } cases[] = {{false, false, 6}, {false, true, 5.1f}, {true, false, 8}, {true, true, 6.8f}};
    for (const auto& c : cases) {
        mower->SetSpeedUpgraded(c.upgraded);
        GrassPlane::SetCutting(c.cutting);
        Frames(900);  // Lerp at rate 1 per second: 15 s is within a millionth
        EXPECT_NEAR(mower->Speed(), c.target, 1e-3) << c.upgraded << c.cutting;
    }
    // Released: the target is 0 and the speed decays at the rate `acceleration`.
    GrassPlane::SetCutting(false);
    joy->pressing = false;
    float before = mower->Speed();
    Frames(1);
    // One frame takes off a sixtieth: from 6.8 the speed drops to about 6.69. It doesn't stop at
    // once.
    EXPECT_NEAR(mower->Speed(), before * (1 - 1.0f / 60), 1e-3);
}

TEST_F(LawnmowerTest, DrivesAlongTheCameraFrameAndFacesItsWay) {
    joy->value = {1, 0};  // right
    joy->pressing = true;
    // Four seconds at a speed easing towards 6. The camera isn't turned, so right on the stick is
    // +x in the world, and z stays near 0.
    Frames(240);
    Vec3 p = mower->GetTransform().Position();
    EXPECT_GT(p.x, 5.0f);
    EXPECT_NEAR(p.z, 0, 0.5f);
    EXPECT_NEAR(p.y, 0, 1e-5);
    EXPECT_NEAR(Vec3::Angle(mower->GetTransform().Forward(), Vec3::Right()), 0, 1.0f);
    // Outside Game the direction freezes, the speed still eases.
    GameController::GameOver(true);
    joy->value = {-1, 0};
    Frames(30);
    // The stick now points left. A direction still close to +x shows that it was not read after
    // the game ended.
    EXPECT_GT(mower->MoveDir().x, 0.9f);
}

TEST_F(LawnmowerTest, TheCutterClosesAtTheGrassLimit) {
    Engine::Object* cutter = mower->cutter.Get();
    mower->SetCutAmount(7999);
    Frames(1);
    EXPECT_TRUE(cutter->Shown());
    // The limit itself already closes the cutter, while 7999 leaves it open. The cutter changes in
    // the frame, not in the setter, so each change is followed by one.
    mower->SetCutAmount(8000);
    Frames(1);
    EXPECT_FALSE(cutter->Shown());
    // The limit rises to 12000, so the same 8000 blades are below it again and the cutter reopens.
    mower->Upgrade();
    Frames(1);
    EXPECT_TRUE(cutter->Shown());
}

}  // namespace
