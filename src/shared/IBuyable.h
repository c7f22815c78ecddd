// IBuyable: what the mower and the grass fields see of a building the player pays for — its
// price, what has been paid, a deposit from the load, the purchase — so that they need not know
// the building kinds. It is a component, so scene data can point at one ("@sprinkler/Sprinkler").
#pragma once

#include "engine/scene/Component.h"
#include "src/shared/GameTypes.h"

namespace Verdalith {

class IBuyable : public Engine::Component {
public:
    virtual bool Bought() const = 0;
    virtual ResourceTriple Price() const = 0;
    virtual ResourceTriple Stored() const = 0;
    virtual ResourceTriple Deposit(ResourceTriple deposit) = 0;
    virtual void Buy() = 0;
};

}  // namespace Verdalith
