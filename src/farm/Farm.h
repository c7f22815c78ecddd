// Farms turn grass into product boxes. Bought, a farm reopens as a grass store that the mower
// fills with bundles; it spends one bundle per box and puts the box on a free spot of its
// delivery zone, where the mower picks it up by driving over it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Sequence.h"
#include "src/farm/Buyable.h"

namespace Verdalith {

// The spots where a farm's boxes wait, the box each spot holds, and a "full" marker.
class DeliveryZone : public Engine::Component {
public:
    static constexpr int32_t MaxCapacity = 5;

    // In fill order; scene data gives exactly MaxCapacity spots without children of their own.
    std::vector<Engine::Ref<Engine::Transform>> cells;
    Engine::Ref<Engine::Transform> boxTemplate;
    Engine::Ref<Engine::Object> limit;
    // Slot i holds the box on cells[i]; a destroyed box leaves its slot empty.
    std::vector<Engine::Ref<Engine::Transform>> boxes =
        std::vector<Engine::Ref<Engine::Transform>>(MaxCapacity);

    // Boxes waiting that still exist.
    int32_t Capacity() const;
    // The first spot without children and its index; (-1, null) when there is none. Only spots
    // that have a slot in `boxes` count, so a box never lands where nothing keeps track of it.
    std::pair<int32_t, Engine::Transform*> FreeCell() const;
    // True when Delivery would place a box: room below MaxCapacity, a free spot and a template.
    bool HasRoom() const;
    // Places one box of the template on the first free spot; does nothing without room.
    void Delivery();

    void OnCreate() override;
    void OnFrame() override;
};

class Farm : public Buyable {
public:
    ResourceTypes resourceType = ResourceTypes::Eggs;
    int32_t capacity = 5;
    Engine::Ref<DeliveryZone> deliveryZone;
    float processTime = 2.0f;
    bool processing = false;

    // Refused during the settling wait after the purchase (see CollTrick).
    void Buy() override;
    void OnEnabled() override;
    void OnFrame() override;

    // Turns one stored bundle into one box after processTime seconds of game time.
    Engine::Sequence ProcessResource();
    // Reports the farm bought 0.1 s after the purchase, so the visit that paid for it does not
    // also pour its remaining load into the new grass store.
    Engine::Sequence CollTrick();

protected:
    void OnDeposited() override {}
    void OnBought() override;

private:
    // `capacity` held to 1..MaxCapacity: more would consume bundles for boxes the zone cannot
    // take, less would leave a store that never fills or produces.
    int32_t StoreCapacity() const;

    bool settling = false;
    Engine::SequenceHandle step;
    Engine::SequenceHandle settle;
};

}  // namespace Verdalith
