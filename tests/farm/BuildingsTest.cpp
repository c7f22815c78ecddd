#include <gtest/gtest.h>

#include "engine/platform/Services.h"
#include "engine/time/Time.h"
#include "engine/ui/UIImage.h"
#include "src/farm/Buildings.h"
#include "src/mowing/Lawnmower.h"
#include "src/state/GameController.h"
#include "tests/support/Probe.h"

using namespace Verdalith;
using Zorvane::GameKit::GameController;

namespace {

class BuildingsTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        GameController::Reset();
        Lawnmower::ResetShared();
        // An upgrade of the trailer needs a mower in the scene to act on; the first test reads the
        // result from this one.
        mower = Engine::CreateObject("mower")->AddComponent<Lawnmower>();
    }
    void TearDown() override {
        GameController::Reset();
        Lawnmower::ResetShared();
        WorldTest::TearDown();
    }
    // Returns the building still dormant: the caller fills in its fields and then calls
    // world.Activate. The zone is a child of the building and is handed out for tests that watch
    // whether it is shown.
    template <typename T>
    T* Place(Engine::Object** zoneOut = nullptr) {
        Engine::Object* o = world.CreateDormant("building");
        Engine::Object* zone = world.CreateDormant("zone");
        zone->SetParent(o, false);
        auto* b = o->AddComponent<T>();
        b->depositZone = zone;
        if (zoneOut) *zoneOut = zone;
        return b;
    }
    Lawnmower* mower = nullptr;
};

TEST_F(BuildingsTest, CraftTableSellsItsUpgradesInTurnThenCloses) {
    Engine::Object* zone = nullptr;
    auto* table = Place<CraftTable>(&zone);
    Engine::Object* window = Engine::CreateObject("window");
    table->upgradeWindow = window;
    CraftTable::Upgrade first, second;
    first.price = {0, 3, 0};
    first.upgradeType = CraftTable::UpgradeTypes::Upgrade;
    second.price = {0, 0, 4};
    second.upgradeType = CraftTable::UpgradeTypes::Event;
    Engine::Object* bell = Engine::CreateObject("bell");
    auto* probe = bell->AddComponent<TestSupport::Probe>();
    second.upgradeEvent.Add(bell, "Probe", "Poke");
    // The list takes copies, so prices and events have to be complete before this line.
    table->upgrades = {first, second};
    table->price = {50, 50, 50};  // shown only until the first frame
    world.Activate(&table->GetObject());
    Frames(1);
    EXPECT_EQ(table->Price(), ResourceTriple(0, 3, 0));

    // Only the 3 of the second resource is taken, leaving (9, 2, 2). The 2 of the third resource
    // comes back too, although the next upgrade asks for it: one deposit pays into one offer.
    EXPECT_EQ(table->Deposit({9, 5, 2}), ResourceTriple(9, 2, 2));
    EXPECT_TRUE(mower->TrailerUpgraded());
    EXPECT_FALSE(table->Bought()) << "offers the next one";
    EXPECT_EQ(table->currentUpgrade, 1);
    EXPECT_EQ(table->Stored(), ResourceTriple(0, 0, 0));
    EXPECT_EQ(table->Price(), ResourceTriple(0, 0, 4));
    EXPECT_TRUE(zone->Shown());

    // The last upgrade takes 4 of the 6. With no offer left, the table stays bought and hides its
    // zone and window.
    EXPECT_EQ(table->Deposit({0, 0, 6}), ResourceTriple(0, 0, 2));
    EXPECT_EQ(probe->pokes, 1);
    EXPECT_TRUE(table->Bought());
    EXPECT_FALSE(zone->Shown());
    EXPECT_FALSE(window->Shown());
}

TEST_F(BuildingsTest, AFreeUpgradeIsTakenAtOnceAndThePanelShowsTheNextOffer) {
    auto* table = Place<CraftTable>();
    Engine::Object* panel = Engine::CreateObject("panel");
    auto* icon = panel->AddComponent<Engine::UIImage>();
    table->upgradeIcon = icon;
    table->upgradeWindow = panel;
    // gift and last keep the default price of zero, which makes them free.
    CraftTable::Upgrade gift, paid, last;
    gift.icon = "gift";
    gift.upgradeType = CraftTable::UpgradeTypes::Event;
    paid.price = {0, 2, 0};
    paid.icon = "paid";
    paid.upgradeType = CraftTable::UpgradeTypes::Event;
    last.icon = "last";
    last.upgradeType = CraftTable::UpgradeTypes::Event;
    table->upgrades = {gift, paid, last};
    world.Activate(&table->GetObject());
    Frames(1);
    // The gift at index 0 was taken without a deposit, so the offer has moved on to index 1.
    EXPECT_EQ(table->currentUpgrade, 1);
    EXPECT_EQ(icon->sprite, "paid");
    EXPECT_EQ(table->Price(), ResourceTriple(0, 2, 0));

    // The last one is free too: it is taken as soon as it is offered and the table closes.
    EXPECT_EQ(table->Deposit({0, 2, 0}), ResourceTriple(0, 0, 0));
    // Paying for index 1 also passes the free index 2, so the index ends at 3, the size of the
    // list.
    EXPECT_EQ(table->currentUpgrade, 3);
    EXPECT_TRUE(table->Bought());
    EXPECT_FALSE(panel->Shown());
}

// With no upgrades there is nothing to offer, so the table counts as bought without any deposit.
TEST_F(BuildingsTest, AnEmptyCraftTableClosesBeforeItsFirstFrame) {
    auto* table = Place<CraftTable>();
    world.Activate(&table->GetObject());
    Frames(1);
    EXPECT_TRUE(table->Bought());
    EXPECT_FALSE(table->depositZone->Shown());
}

TEST_F(BuildingsTest, BuyingTheHomeWinsDuringTheDeposit) {
    // Clears the buffer so that the count of two below covers this test's events alone.
    Engine::AnalyticsClient::Reset();
    auto* home = Place<Home>();
    home->price = {2, 0, 0};
    world.Activate(&home->GetObject());
    GameController::StartGame();
    EXPECT_EQ(home->Deposit({3, 1, 0}), ResourceTriple(1, 1, 0));
    // No frame runs between the deposit and this check, so the win has to happen inside Deposit.
    EXPECT_EQ(GameController::GameState(), GameStates::Won);
    EXPECT_EQ(GameController::LevelIndex(), 1);
    const auto& events = Engine::AnalyticsClient::Buffered();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].name, "level_finish");
}

TEST_F(BuildingsTest, ASprinklerSpinsOnlyOnceBoughtAndOnGameTime) {
    auto* s = Place<Sprinkler>();
    Engine::Object* head = world.CreateDormant("head");
    head->SetParent(&s->GetObject(), false);
    s->spryer = &head->GetTransform();
    world.Activate(&s->GetObject());
    Frames(10);
    EXPECT_EQ(head->GetTransform().LocalRotation(), Engine::Quat::Identity());
    s->Buy();
    // Half a turn in 15 frames is 12 degrees a frame, so the tolerance of 0.5 would notice a
    // single frame too many or too few.
    Frames(15);  // a quarter second: half a turn
    EXPECT_NEAR(Vec3::Angle(head->GetTransform().Forward(), Vec3::Forward()), 180, 0.5f);
    Engine::Time::SetTimeScale(0);
    Engine::Quat held = head->GetTransform().LocalRotation();
    // Ten frames would turn the head by 120 degrees if it ignored the time scale.
    Frames(10);
    EXPECT_EQ(head->GetTransform().LocalRotation(), held);
}

}  // namespace
