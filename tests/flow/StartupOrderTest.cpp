#include <gtest/gtest.h>

#include <algorithm>

#include "engine/scene/Startup.h"

namespace {

bool Has(Engine::StartupMoment m, const std::string& name) {
    auto names = Engine::Startup::Names(m);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The game's flow depends on these moments: the progress record must be read before
// GameController takes the level from it, and the balance data before any scene.
TEST(StartupOrder, KitServicesRunAtTheirMoments) {
    using M = Engine::StartupMoment;
    struct Case {
        M moment;
        std::string name;
    } cases[] = {
        {M::CodeLoaded, "balance"},
        {M::BeforeFirstScene, "SaveLoad.Init"},
        {M::AfterFirstSceneLoaded, "GameController.Init"},
        {M::AfterFirstSceneLoaded, "LanguageManager.Init"},
        {M::AfterFirstSceneLoaded, "Settings.AdjustVolume"},
    };
    for (const auto& c : cases) EXPECT_TRUE(Has(c.moment, c.name)) << c.name;
    EXPECT_FALSE(Has(M::CodeLoaded, "SaveLoad.Init"));
    EXPECT_FALSE(Has(M::BeforeFirstScene, "GameController.Init"));
}

}  // namespace
