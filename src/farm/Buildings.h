// Three building kinds that differ only in what their purchase does: the craft table sells
// upgrades one after another, the home wins the level, the sprinkler spins its head and
// makes the grass grow back sooner.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/SceneEvent.h"
#include "src/farm/Buyable.h"

namespace Engine {
class UIImage;
}

namespace Verdalith {

class CraftTable : public Buyable {
public:
    enum class UpgradeTypes { Upgrade = 0, Event = 1 };

    class Upgrade {
    public:
        ResourceTriple Price() const { return price; }
        UpgradeTypes UpgradeType() const { return upgradeType; }
        const SceneEvent& UpgradeEvent() const { return upgradeEvent; }
        const std::string& Icon() const { return icon; }
        static void Fields(Engine::RecordFields<Upgrade>& f);

        ResourceTriple price;
        UpgradeTypes upgradeType = UpgradeTypes::Upgrade;
        SceneEvent upgradeEvent;
        std::string icon;  // sprite name
    };

    std::vector<Upgrade> upgrades;
    Engine::Ref<Engine::Object> upgradeWindow;
    Engine::Ref<Engine::UIImage> upgradeIcon;
    int32_t currentUpgrade = 0;

    void BeforeFirstFrame() override { ProcessUpgrade(); }
    void ProcessUpgrade();

protected:
    void OnDeposited() override {}
    void OnBought() override;
};

class Home : public Buyable {
protected:
    void OnDeposited() override {}
    void OnBought() override;
};

class Sprinkler : public Buyable {
public:
    Engine::Ref<Engine::Transform> spryer;
    void OnFrame() override;

protected:
    void OnDeposited() override {}
    void OnBought() override {}
};

}  // namespace Verdalith

namespace Engine {
template <>
struct EnumNames<Verdalith::CraftTable::UpgradeTypes> {
    static const std::vector<std::pair<Verdalith::CraftTable::UpgradeTypes, std::string>>& Get() {
        using U = Verdalith::CraftTable::UpgradeTypes;
        static const std::vector<std::pair<U, std::string>> names{{U::Upgrade, "Upgrade"},
                                                                  {U::Event, "Event"}};
        return names;
    }
};
}  // namespace Engine
