// Every scene and template the game ships builds without errors, so a typo in data
// never reaches a player.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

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
        // The walk covers the templates folder itself and not its subfolders, and files of other
        // kinds are passed over without counting.
        if (entry.path().extension() != ".json") continue;
        std::string error;
        // A template is asked for by its file name without the extension. A failed check doesn't
        // end the loop, so one run reports every broken template.
        Engine::Object* proto = Engine::SceneData::Template(entry.path().stem().string(), error);
        EXPECT_NE(proto, nullptr) << error;
        count++;
    }
    // An empty folder would pass the loop without checking anything, so at least six templates
    // must have been found.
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
        // The roots are destroyed at once, so the objects of one scene are gone before the next
        // one is built in the same world.
        for (Engine::Object* o : r.roots) world.DestroyNow(o);
    }
}

// The build list opens with the loader, plays the hand-made levels in order and ends with the
// endless level; every hand-made level carries the objects the game and its tests rely on.
TEST_F(ShippedAssets, TheBuildListRunsFromTheLoaderThroughTheLevelsToTheEndlessLevel) {
    std::string error;
    ASSERT_TRUE(Engine::SceneManager::LoadBuildList(error)) << error;
    const int count = Engine::SceneManager::SceneCount();
    ASSERT_GE(count, 10) << "the loader, eight hand-made levels or more, the endless level";
    EXPECT_EQ(fs::path(Engine::SceneManager::ScenePath(0)).stem(), "Loader");
    EXPECT_EQ(fs::path(Engine::SceneManager::ScenePath(count - 1)).stem(), "Endless");
    // The position in the list gives the expected name: with ten scenes, i runs from 1 to 8 and
    // expects Level1 to Level8 between the loader and the endless level.
    for (int i = 1; i < count - 1; i++) {
        std::string path = Engine::SceneManager::ScenePath(i);
        SCOPED_TRACE(path);
        EXPECT_EQ(fs::path(path).stem(), "Level" + std::to_string(i));
        Engine::Json doc;
        ASSERT_TRUE(Engine::SceneData::ParseFile(path, doc, error)) << error;
        // The set drops duplicates, so the check below proves that an id is present, not that it
        // is unique. Objects without an id all add the same empty entry.
        std::set<std::string> ids;
        int fields = 0;
        for (const Engine::Json& o : doc["objects"]) {
            ids.insert(o.value("id", ""));
            if (o.value("template", "") == "GrassField") fields++;
        }
        for (const char* id :
             {"level", "camera", "listener", "sun", "ground", "hud", "mower", "home", "field1"})
            EXPECT_TRUE(ids.count(id)) << "no object '" << id << "'";
        EXPECT_GE(fields, 1);
    }
}

}  // namespace
