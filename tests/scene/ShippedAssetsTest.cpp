// Every scene and template the game ships builds without errors, so a typo in data
// never reaches a player.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/Assets.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/Probe.h"

namespace fs = std::filesystem;

namespace {

class ShippedAssets : public TestSupport::WorldTest {};

TEST_F(ShippedAssets, EveryTemplateBuilds) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(Engine::Assets::Root() + "/templates")) {
        if (entry.path().extension() != ".json") continue;
        std::string error;
        Engine::Object* proto = Engine::SceneData::Template(entry.path().stem().string(), error);
        EXPECT_NE(proto, nullptr) << error;
        count++;
    }
    EXPECT_GT(count, 5);
}

TEST_F(ShippedAssets, EverySceneOfTheBuildListBuilds) {
    std::string error;
    ASSERT_TRUE(Engine::SceneManager::LoadBuildList(error)) << error;
    ASSERT_GE(Engine::SceneManager::SceneCount(), 2);
    for (int i = 0; i < Engine::SceneManager::SceneCount(); i++) {
        Engine::Json doc;
        ASSERT_TRUE(Engine::SceneData::ParseFile(Engine::SceneManager::ScenePath(i), doc, error)) << error;
        Engine::BuildResult r = Engine::SceneData::Build(doc, Engine::SceneManager::ScenePath(i));
        EXPECT_TRUE(r.ok) << r.error;
        for (Engine::Object* o : r.roots) world.DestroyNow(o);
    }
}

}  // namespace
