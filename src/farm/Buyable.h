// Buildings the player pays for: a price in the three resources, what has been paid so
// far, deposits from the player's load, and the purchase once the whole price is in.
// The building kinds (farm, craft table, home, sprinkler) react through two hooks.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneEvent.h"
#include "src/screens/ResourcesDisplay.h"
#include "src/shared/GameTypes.h"
#include "src/shared/IBuyable.h"

namespace Verdalith {

class ResourcesDisplay;

class Buyable : public IBuyable {
public:
    ResourceTriple price;
    Engine::Ref<ResourcesDisplay> resourcesDisplay;
    bool displayRemaining = false;
    Engine::Ref<Engine::Object> depositZone;
    SceneEvent onBought;
    bool bought = false;

    bool Bought() const override { return bought; }
    void SetBought(bool value) { bought = value; }
    ResourceTriple Price() const override { return price; }
    ResourceTriple Stored() const override { return stored; }
    void SetStored(ResourceTriple value);
    // What the price still asks for.
    ResourceTriple Missing() const { return Price() - Stored(); }
    // Whether a deposit of `load` would pay anything in: the load carries some resource the
    // price still asks for. The autopilot and the tutorial's arrow choose buildings by it.
    bool CanPayWith(ResourceTriple load) const;
    ResourceTriple Deposit(ResourceTriple deposit) override;
    void Buy() override;
    void SetPrice(ResourceTriple newPrice);
    void CameraAttention(Engine::Transform* target);
    // For scene events: a visit of this building.
    void CameraAttentionHere() { CameraAttention(&GetTransform()); }

    void OnCreate() override;

protected:
    virtual void OnDeposited() = 0;
    virtual void OnBought() = 0;
    ResourceTriple stored;

private:
    void ShowPrice();
};

}  // namespace Verdalith
