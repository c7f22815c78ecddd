/*
 * Checks how a buyable takes deposits, when it counts as bought and what it signals, using a small
 * subclass that records its hooks. Deposit fills the stored amounts up to the price, hands back
 * the rest and, once the price is met, buys and hides the deposit zone. Haptic pulses are counted
 * on the simulated device and camera visits are read from the static request queue, so SetUp
 * clears both before building the shed.
 */
#include <gtest/gtest.h>

#include "engine/platform/JavaBridge.h"
#include "src/farm/Buyable.h"
#include "src/farm/CameraAttention.h"
#include "src/feedback/Haptic.h"
#include "tests/support/Probe.h"

using namespace Verdalith;

namespace {

// A building kind that records its hooks.
class Shed : public Buyable {
public:
    int deposited = 0, boughtCalls = 0;
    // Borrowed from the test that wants the sequence of hooks; null means only the counters run.
    std::vector<std::string>* order = nullptr;

protected:
    void OnDeposited() override {
        deposited++;
        if (order) order->push_back("deposited");
    }
    void OnBought() override {
        boughtCalls++;
        if (order) order->push_back("bought");
    }
};
// Registers the class under its own type name, with Buyable as its base, so that AddComponent can
// create it like a shipped building.
Engine::Registration<Shed> shedType("TestShed", [](auto& t) { t.template Inherit<Buyable>(); });

class BuyableTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Zorvane::GameKit::Haptic::Reset();
        Engine::SimulatedDevice::Configure(Engine::SimulatedDevice::Profile{});
        // The queue is static and would otherwise still hold visits requested by an earlier test.
        CameraScript::attentionRequests.clear();
        Engine::Object* o = Engine::CreateObject("shed");
        zone = Engine::CreateObject("zone");
        zone->SetParent(o);
        shed = o->AddComponent<Shed>();
        shed->depositZone = zone;
    }
    size_t Pulses() { return Engine::SimulatedDevice::Vibrations().size(); }
    Shed* shed = nullptr;
    Engine::Object* zone = nullptr;
};

TEST_F(BuyableTest, DepositsAreClampedToThePriceAndTheRestReturned) {
    struct Case {
        ResourceTriple price, stored, deposit, storedAfter, returned;
        bool bought;
    } cases[] = {
        {{30, 0, 0}, {25, 0, 0}, {10, 2, 0}, {30, 0, 0}, {5, 2, 0}, true},
        {{0, 4, 2}, {0, 1, 0}, {7, 5, 1}, {0, 4, 1}, {7, 2, 0}, false},
        {{0, 0, 0}, {0, 0, 0}, {3, 0, 0}, {0, 0, 0}, {3, 0, 0}, true},
        {{5, 5, 5}, {2, 2, 2}, {-4, 0, 0}, {0, 2, 2}, {-2, 0, 0}, false},
    };
    // The first row has 25 of 30 stored, so 5 of the 10 are taken and (5, 2, 0) comes back. In the
    // last row -4 meets a store of 2: it stops at 0 and -2 comes back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price.ToString() + " " + c.stored.ToString() + " " + c.deposit.ToString());
        shed->bought = false;
        shed->price = c.price;
        shed->SetStored(c.stored);
        // Cleared again so that Deposit starts from an unbought shed, whatever SetStored made of a
        // price already met, as in the row of zeros.
        shed->bought = false;
        // The same shed serves all rows, and a purchase in the row before has hidden the zone.
        zone->SetShown(true);
        EXPECT_EQ(shed->Deposit(c.deposit), c.returned);
        EXPECT_EQ(shed->Stored(), c.storedAfter);
        EXPECT_EQ(shed->Bought(), c.bought);
        EXPECT_EQ(zone->Shown(), !c.bought);
    }
}

// An all-zero offer returns before the hook and the pulse. What counts is the offer, not the
// amount absorbed: a bought shed absorbs nothing from a real offer and still signals.
TEST_F(BuyableTest, AnEmptyDepositDoesNothing) {
    shed->price = {3, 0, 0};
    EXPECT_EQ(shed->Deposit({}), ResourceTriple{});
    EXPECT_EQ(shed->deposited, 0);
    EXPECT_EQ(Pulses(), 0u);
}

TEST_F(BuyableTest, TheCompletingDepositBuysBeforeThePulseAndTheHook) {
    std::vector<std::string> order;
    shed->order = &order;
    shed->price = {2, 0, 0};
    Engine::Object* bell = Engine::CreateObject("bell");
    auto* probe = bell->AddComponent<TestSupport::Probe>();
    shed->onBought.Add(bell, "Probe", "Poke");
    EXPECT_EQ(shed->Deposit({5, 0, 0}), ResourceTriple(3, 0, 0));
    // The purchase happens inside the deposit, so code in OnDeposited already sees the shed as
    // bought.
    EXPECT_EQ(order, (std::vector<std::string>{"bought", "deposited"}));
    EXPECT_EQ(probe->pokes, 1);
    EXPECT_EQ(Pulses(), 1u);
    EXPECT_EQ(Engine::SimulatedDevice::Vibrations().back().ms, 25);

    // Full and bought: nothing absorbed, but the pulse and the hook still come; no second purchase.
    EXPECT_EQ(shed->Deposit({1, 1, 0}), ResourceTriple(1, 1, 0));
    EXPECT_EQ(shed->deposited, 2);
    EXPECT_EQ(shed->boughtCalls, 1);
    EXPECT_EQ(Pulses(), 2u);
}

TEST_F(BuyableTest, SetPriceTouchesNeitherStoredNorBoughtAndVisitsQueue) {
    shed->price = {4, 0, 0};
    shed->Deposit({1, 0, 0});
    // One unit is already stored against the old price of 4; it has to survive the change to 9.
    shed->SetPrice({9, 9, 9});
    EXPECT_EQ(shed->Stored(), ResourceTriple(1, 0, 0));
    EXPECT_FALSE(shed->Bought());
    // There is no camera in this world to take the request, so it can be read from the queue with
    // its fixed damping, delay and time.
    shed->CameraAttention(&shed->GetTransform());
    ASSERT_EQ(CameraScript::attentionRequests.size(), 1u);
    EXPECT_FLOAT_EQ(CameraScript::attentionRequests.front().DampMultiplier(), 0.5f);
    EXPECT_FLOAT_EQ(CameraScript::attentionRequests.front().Delay(), 0.5f);
    EXPECT_FLOAT_EQ(CameraScript::attentionRequests.front().Time(), 2.0f);
}

}  // namespace
