#include "src/farm/Buildings.h"

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
#include "engine/ui/UIImage.h"
#include "src/mowing/Lawnmower.h"
#include "src/state/GameController.h"

namespace Verdalith {

namespace {
Engine::Registration<CraftTable> craftTableType("CraftTable", [](auto& t) {
    t.template Inherit<Buyable>();
    t.Field("upgrades", &CraftTable::upgrades);
    t.Field("upgradeWindow", &CraftTable::upgradeWindow);
    t.Field("upgradeIcon", &CraftTable::upgradeIcon);
    t.Field("currentUpgrade", &CraftTable::currentUpgrade);
    t.Op("ProcessUpgrade", &CraftTable::ProcessUpgrade);
});
Engine::Registration<Home> homeType("Home", [](auto& t) { t.template Inherit<Buyable>(); });
Engine::Registration<Sprinkler> sprinklerType("Sprinkler", [](auto& t) {
    t.template Inherit<Buyable>();
    t.Field("spryer", &Sprinkler::spryer);
});
}  // namespace

void CraftTable::Upgrade::Fields(Engine::RecordFields<Upgrade>& f) {
    f.Field("price", &Upgrade::price);
    f.Field("upgradeType", &Upgrade::upgradeType);
    f.Field("upgradeEvent", &Upgrade::upgradeEvent);
    f.Field("icon", &Upgrade::icon);
}

void CraftTable::ProcessUpgrade() {
    // Buy hides the zone at each purchase, so every new offer has to bring it back.
    if (Engine::Object* zone = depositZone.Get()) zone->SetShown(true);
    if (currentUpgrade >= 0 && currentUpgrade < static_cast<int32_t>(upgrades.size())) {
        const int32_t offered = currentUpgrade;
        price = upgrades[static_cast<size_t>(offered)].Price();
        // Emptying the store runs the purchase check: a free upgrade is bought right here, and
        // the purchase offers (and shows) the next one and may change the list, so nothing from
        // the list is held across this call.
        SetStored(ResourceTriple{});
        // With a free upgrade at 0 and a paid one at 1, the nested call has already set the icon
        // for 1 when control returns here with offered still 0; going on would put the old icon
        // back.
        if (currentUpgrade != offered || offered >= static_cast<int32_t>(upgrades.size())) return;
        if (Engine::UIImage* icon = upgradeIcon.Get())
            icon->sprite = upgrades[static_cast<size_t>(offered)].Icon();
        return;
    }
    if (Engine::Object* w = upgradeWindow.Get()) w->SetShown(false);
    if (Engine::Object* zone = depositZone.Get()) zone->SetShown(false);
    if (ResourcesDisplay* board = resourcesDisplay.Get()) board->GetObject().SetShown(false);
    // From here on Buy returns at once, so nothing more can be sold.
    bought = true;
}

void CraftTable::OnBought() {
    // Buy has just set this flag and refuses to run while it is set, so it must be cleared before
    // the next upgrade is offered.
    bought = false;
    if (currentUpgrade >= 0 && currentUpgrade < static_cast<int32_t>(upgrades.size())) {
        // Copied: the event's actions may change the list.
        Upgrade u = upgrades[static_cast<size_t>(currentUpgrade)];
        if (u.UpgradeType() == UpgradeTypes::Event)
            u.UpgradeEvent().Invoke();
        else if (Lawnmower* mower = Lawnmower::Player())
            mower->Upgrade();
    }
    currentUpgrade++;
    ProcessUpgrade();
}

void Home::OnBought() {
    Zorvane::GameKit::GameController::GameOver(true);
}

void Sprinkler::OnFrame() {
    if (!bought) return;
    // Scaling by frame time keeps the spin independent of the frame rate: at 60 frames a second
    // each frame turns the head by 12.
    if (Engine::Transform* head = spryer.Get()) head->Rotate(Vec3::Up(), 720.0f * Engine::Time::DeltaTime());
}

}  // namespace Verdalith
