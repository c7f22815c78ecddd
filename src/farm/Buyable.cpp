#include "src/farm/Buyable.h"

#include <algorithm>

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "src/farm/CameraAttention.h"
#include "src/feedback/Haptic.h"
#include "src/screens/ResourcesDisplay.h"

namespace Verdalith {

namespace {
Engine::Registration<Buyable> buyableType("Buyable", [](auto& t) {
    t.Field("price", &Buyable::price);
    t.Field("resourcesDisplay", &Buyable::resourcesDisplay);
    t.Field("displayRemaining", &Buyable::displayRemaining);
    t.Field("depositZone", &Buyable::depositZone);
    t.Field("onBought", &Buyable::onBought);
    t.Field("Bought", &Buyable::bought);
    t.Op("Buy", &Buyable::Buy);
    t.Op("CameraAttention", &Buyable::CameraAttentionHere);
});

int32_t Clamp(int32_t sum, int32_t price) {
    // A negative price counts as 0, which also keeps the upper bound from falling below the lower
    // one, as std::clamp requires.
    return std::clamp(sum, 0, std::max(price, 0));
}
// A sum that would overflow 32 bits saturates, so a huge deposit cannot wrap negative.
int32_t SafeSum(int32_t a, int32_t b) {
    int64_t s = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}
}  // namespace

void Buyable::OnCreate() {
    ShowPrice();
}

void Buyable::ShowPrice() {
    if (auto* d = resourcesDisplay.Get()) d->Set(price, ResourceTriple{});
}

void Buyable::SetPrice(ResourceTriple newPrice) {
    price = newPrice;
    ShowPrice();
}

void Buyable::SetStored(ResourceTriple value) {
    ResourceTriple diff = value - stored;
    stored = value;
    if (auto* d = resourcesDisplay.Get()) {
        if (displayRemaining)
            d->Set(stored, price, diff);
        else
            d->Set(price - stored, diff);
    }
    // The board is updated before this check because a purchase may set a new price and empty the
    // store. A price of zero is met by an empty store, so even storing nothing buys.
    if (stored.x >= price.x && stored.y >= price.y && stored.z >= price.z) Buy();
}

bool Buyable::CanPayWith(ResourceTriple load) const {
    const ResourceTriple m = Missing();
    return (m.x > 0 && load.x > 0) || (m.y > 0 && load.y > 0) || (m.z > 0 && load.z > 0);
}

ResourceTriple Buyable::Deposit(ResourceTriple deposit) {
    if (deposit == ResourceTriple{}) return deposit;
    ResourceTriple before = stored;
    ResourceTriple next{Clamp(SafeSum(before.x, deposit.x), price.x),
                        Clamp(SafeSum(before.y, deposit.y), price.y),
                        Clamp(SafeSum(before.z, deposit.z), price.z)};
    // The change is minus what was taken, so adding it to the deposit leaves the rest for the
    // caller: with 7 of 10 stored, a deposit of 5 gives a change of -3 and returns 2. It comes
    // from local copies, so a purchase that empties the store does not alter it.
    ResourceTriple change = before - next;
    SetStored(next);
    deposit += change;
    Zorvane::GameKit::Haptic::Vibrate(25, 25, ImpactStyle::Medium);
    OnDeposited();
    return deposit;
}

void Buyable::Buy() {
    if (bought) return;
    // Set before the event runs, so an action that calls Buy again returns at once.
    bought = true;
    if (Engine::Object* zone = depositZone.Get()) zone->SetShown(false);
    onBought.Invoke();
    OnBought();
}

void Buyable::CameraAttention(Engine::Transform* target) {
    CameraScript::Attention(target, 0.5f, 0.5f, 2.0f);
}

}  // namespace Verdalith
