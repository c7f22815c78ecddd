#include "src/farm/Farm.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"

namespace Verdalith {

namespace {
Engine::Registration<Farm> farmType("Farm", [](auto& t) {
    t.template Inherit<Buyable>();
    t.Field("resourceType", &Farm::resourceType);
    t.Field("capacity", &Farm::capacity);
    t.Field("deliveryZone", &Farm::deliveryZone);
    t.Field("processTime", &Farm::processTime);
    t.Field("processing", &Farm::processing);
});
Engine::Registration<DeliveryZone> deliveryZoneType("DeliveryZone", [](auto& t) {
    t.Field("cells", &DeliveryZone::cells);
    t.Field("boxTemplate", &DeliveryZone::boxTemplate);
    t.Field("limit", &DeliveryZone::limit);
    t.Field("boxes", &DeliveryZone::boxes);
    t.Op("Delivery", &DeliveryZone::Delivery);
});
}  // namespace

// ---- DeliveryZone ------------------------------------------------------------------

void DeliveryZone::OnCreate() {
    // Scene data may list the slots; the zone always keeps exactly one per spot it can fill.
    boxes.resize(MaxCapacity);
}

int32_t DeliveryZone::Capacity() const {
    return static_cast<int32_t>(
        std::count_if(boxes.begin(), boxes.end(), [](const auto& b) { return b.Alive(); }));
}

std::pair<int32_t, Engine::Transform*> DeliveryZone::FreeCell() const {
    const size_t spots = std::min(cells.size(), static_cast<size_t>(MaxCapacity));
    for (size_t i = 0; i < spots; i++)
        if (Engine::Transform* cell = cells[i].Get(); cell && cell->ChildCount() == 0)
            return {static_cast<int32_t>(i), cell};
    return {-1, nullptr};
}

bool DeliveryZone::HasRoom() const {
    return Capacity() < MaxCapacity && FreeCell().second && boxTemplate.Alive();
}

void DeliveryZone::Delivery() {
    if (Capacity() >= MaxCapacity) return;
    auto [index, cell] = FreeCell();
    Engine::Transform* prototype = boxTemplate.Get();
    if (!cell || !prototype) return;
    Engine::Object* box = Engine::Clone(&prototype->GetObject(), cell->Position(), Engine::Quat::Identity(),
                                        &cell->GetObject());
    if (!box) return;
    if (boxes.size() < static_cast<size_t>(MaxCapacity)) boxes.resize(MaxCapacity);
    boxes[static_cast<size_t>(index)] = &box->GetTransform();
    if (Capacity() >= MaxCapacity)
        if (Engine::Object* marker = limit.Get()) marker->SetShown(true);
}

void DeliveryZone::OnFrame() {
    Engine::Object* marker = limit.Get();
    if (marker && marker->Shown() && Capacity() < MaxCapacity) marker->SetShown(false);
}

// ---- Farm --------------------------------------------------------------------------

int32_t Farm::StoreCapacity() const {
    return std::clamp(capacity, 1, DeliveryZone::MaxCapacity);
}

void Farm::Buy() {
    // A deposit that fills the new store before the farm has settled would otherwise run the
    // purchase again and empty the store it just filled.
    if (settling) return;
    Buyable::Buy();
}

void Farm::OnBought() {
    if (capacity != StoreCapacity())
        Engine::Log::Error("Farm '" + GetObject().Name() + "': capacity " + std::to_string(capacity) +
                           " is outside 1.." + std::to_string(DeliveryZone::MaxCapacity) + ", taken as " +
                           std::to_string(StoreCapacity()));
    price = ResourceTriple(StoreCapacity(), 0, 0);
    SetStored(ResourceTriple{});
    if (Engine::Object* zone = depositZone.Get()) zone->SetShown(true);
    if (DeliveryZone* zone = deliveryZone.Get()) zone->GetObject().SetShown(true);
    bought = false;
    settling = true;
    settle = StartSequence(CollTrick());
}

Engine::Sequence Farm::CollTrick() {
    co_await Engine::WaitSeconds(0.1f);
    settling = false;
    bought = true;
}

void Farm::OnEnabled() {
    // Hiding the object ends its sequences. A step cut short has taken nothing yet, so it is
    // simply dropped; a cut settling wait starts over. Otherwise the farm would stay busy or
    // unsettled for good.
    if (processing && !step.Running()) processing = false;
    if (settling && !settle.Running()) settle = StartSequence(CollTrick());
}

void Farm::OnFrame() {
    if (!bought || processing) return;
    DeliveryZone* zone = deliveryZone.Get();
    if (!zone || zone->Capacity() >= StoreCapacity() || !zone->HasRoom()) return;
    if (stored.x < 1) return;
    step = StartSequence(ProcessResource());
}

Engine::Sequence Farm::ProcessResource() {
    processing = true;
    co_await Engine::WaitSeconds(processTime);
    // The bundle is spent only for a box that can be placed, so faulty spots never eat grass.
    DeliveryZone* zone = deliveryZone.Get();
    if (zone && zone->HasRoom() && stored.x >= 1) {
        SetStored(stored - ResourceTriple(1, 0, 0));
        zone->Delivery();
    }
    processing = false;
}

}  // namespace Verdalith
