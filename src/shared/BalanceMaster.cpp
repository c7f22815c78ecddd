#include "src/shared/BalanceMaster.h"

#include "engine/platform/Assets.h"
#include "engine/scene/Startup.h"

namespace Zorvane::GameKit {

// Before any scene, so that the first frame of the first level already sees the tuned values.
static Engine::StartupEntry balanceEntry(Engine::StartupMoment::CodeLoaded, "balance",
                                         [] { BalanceMaster::Init(); });

BalanceStore<BalanceData>& BalanceMaster::Store() {
    static BalanceStore<BalanceData> store;
    return store;
}

void BalanceMaster::Init() {
    std::string error;
    auto text = Engine::Assets::LoadText(std::string(AssetPath), &error);
    if (!text && !error.empty()) {
        Store().Clear();
        Engine::Log::Error("Balance file: " + error);
        return;
    }
    InitFromText(text);
}

void BalanceMaster::InitFromText(const std::optional<std::string>& text) {
    Store().Clear();
    if (!text) {
        Engine::Log::Error("Balance file is not found!");
        return;
    }
    Store().Parse(AssetPath, *text);
}

}  // namespace Zorvane::GameKit
