// BoardLook: what a building's board looks like, apart from what it says. Before the purchase it
// is a price sign (priceLook shown); once a farm is bought the same numbers — the room left in
// its grass store — read "feed me grass" (feedLook shown), never as a second price. The change
// is kept: a farm that reports not bought for its settling moment keeps the feed look.
#pragma once

#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"
#include "src/farm/Buyable.h"

namespace Verdalith {

class BoardLook : public Engine::Component {
public:
    Engine::Ref<Buyable> buyable;
    std::vector<Engine::Ref<Engine::Object>> priceLook;
    std::vector<Engine::Ref<Engine::Object>> feedLook;

    bool Feeding() const { return feeding; }
    // Switches to the feed look for good (also callable from scene data).
    void ShowFeedLook();

    void BeforeFirstFrame() override;
    void OnFrame() override;

private:
    void Apply();
    bool feeding = false;
};

}  // namespace Verdalith
