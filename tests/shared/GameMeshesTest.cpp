#include "src/shared/GameMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/platform/Assets.h"
#include "engine/render/MeshLibrary.h"
#include "engine/scene/Registry.h"
#include "engine/scene/Startup.h"
#include "tests/support/MeshChecks.h"

using Engine::Json;
using Engine::MeshData;
using Engine::MeshLibrary;
using Engine::MeshVertex;

namespace {

// Every mesh name the game's templates use or will use.
const char* const TemplateMeshes[] = {"mower_body",
                                      "mower_seat",
                                      "steering_wheel",
                                      "wheel_small",
                                      "wheel_large",
                                      "blade",
                                      "clipping",
                                      "grass_blade",
                                      "home",
                                      "deposit_pad",
                                      "egg_box",
                                      "meat_box",
                                      "farm_eggs",
                                      "farm_meat",
                                      "craft_table",
                                      "sprinkler_base",
                                      "sprinkler_head",
                                      "trailer_body",
                                      "trailer_body_upgraded",
                                      "trailer_heap",
                                      "fence",
                                      "tree",
                                      "ground",
                                      "spot",
                                      "hay_bale",
                                      "bird",
                                      "chicken_body",
                                      "chicken_leg",
                                      "pig_body",
                                      "pig_leg"};

class GameMeshesTest : public ::testing::Test {
protected:
    void SetUp() override { Verdalith::GameMeshes::Register(); }
};

Json Template(const std::string& name) {
    auto text = Engine::Assets::LoadText("templates/" + name);
    return text ? Json::parse(*text) : Json();
}

// The first object of a template tree (depth first) with the given id.
const Json* FindById(const Json& node, const std::string& id) {
    if (node.is_object()) {
        if (node.value("id", "") == id) return &node;
        for (const char* key : {"object", "children"})
            if (node.contains(key))
                if (const Json* hit = FindById(node[key], id)) return hit;
    } else if (node.is_array()) {
        for (const Json& child : node)
            if (const Json* hit = FindById(child, id)) return hit;
    }
    return nullptr;
}

// The app registers the meshes when the code loads, before any scene names one.
TEST_F(GameMeshesTest, RegisteredWhenTheCodeLoadsAndOnlyOnce) {
    auto names = Engine::Startup::Names(Engine::StartupMoment::CodeLoaded);
    EXPECT_NE(std::find(names.begin(), names.end(), "GameMeshes"), names.end());
    const MeshData* before = MeshLibrary::Find("mower_body");
    Verdalith::GameMeshes::Register();
    EXPECT_EQ(MeshLibrary::Find("mower_body"), before) << "a second registration changes nothing";
    auto added = Verdalith::GameMeshes::Names();
    for (const char* name : TemplateMeshes)
        EXPECT_NE(std::find(added.begin(), added.end(), name), added.end()) << name;
}

TEST_F(GameMeshesTest, EveryGameMeshIsWellFormed) {
    for (const std::string& name : Verdalith::GameMeshes::Names()) {
        SCOPED_TRACE(name);
        const MeshData* mesh = MeshLibrary::Find(name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->name, name);
        TestSupport::ExpectWellFormed(*mesh);
    }
}

TEST_F(GameMeshesTest, PropsStandOnTheGround) {
    for (const char* name : {"home", "farm_eggs", "farm_meat", "craft_table", "sprinkler_base", "egg_box",
                             "meat_box", "fence", "tree", "deposit_pad", "spot", "ground", "grass_blade"}) {
        SCOPED_TRACE(name);
        const MeshData& mesh = MeshLibrary::Get(name);
        EXPECT_NEAR(mesh.boundsMin.y, 0.0f, 1e-4f) << "neither floating nor sunk into the ground";
    }
}

TEST_F(GameMeshesTest, MowerWheelsTouchTheGroundFromTheirTemplateAxles) {
    Json mower = Template("Mower");
    ASSERT_FALSE(mower.is_null()) << "templates/Mower.json";
    for (const char* id : {"wheelFL", "wheelFR", "wheelRL", "wheelRR"}) {
        SCOPED_TRACE(id);
        const Json* wheel = FindById(mower, id);
        ASSERT_NE(wheel, nullptr);
        float axle = (*wheel)["position"][1].get<float>();
        std::string meshName = (*wheel)["components"][0]["mesh"].get<std::string>();
        const MeshData* mesh = MeshLibrary::Find(meshName);
        ASSERT_NE(mesh, nullptr) << meshName;
        EXPECT_NEAR(axle + mesh->boundsMin.y, 0.0f, 0.01f) << "the tyre's lowest point sits on the ground";
        EXPECT_NEAR(mesh->boundsMax.y, -mesh->boundsMin.y, 1e-3f) << "centred on the axle";
    }
}

TEST_F(GameMeshesTest, HomeFitsItsCollider) {
    Json home = Template("Home");
    ASSERT_FALSE(home.is_null()) << "templates/Home.json";
    const Json* root = FindById(home, "home");
    ASSERT_NE(root, nullptr);
    Json size;
    for (const Json& c : (*root)["components"])
        if (c["type"] == "BoxCollider") size = c["size"];
    ASSERT_TRUE(size.is_array());
    const MeshData& mesh = MeshLibrary::Get("home");
    float halfX = size[0].get<float>() / 2, halfZ = size[2].get<float>() / 2;
    // The roof may overhang a little; the walls must not poke out of what the mower bumps into.
    EXPECT_LE(mesh.boundsMax.x, halfX + 0.1f);
    EXPECT_GE(mesh.boundsMin.x, -halfX - 0.1f);
    EXPECT_LE(mesh.boundsMax.z, halfZ + 0.2f);
    EXPECT_GE(mesh.boundsMin.z, -halfZ - 0.2f);
    EXPECT_LE(mesh.boundsMax.y, size[1].get<float>() + 0.5f);
}

// A material colour multiplies the tinted vertices; any colour of their own would skew it.
TEST_F(GameMeshesTest, MeshesColouredByTheirMaterialAreWhiteWhereTinted) {
    for (const char* name : {"mower_body", "home", "egg_box", "meat_box", "deposit_pad", "trailer_heap"}) {
        SCOPED_TRACE(name);
        const MeshData& mesh = MeshLibrary::Get(name);
        int tinted = 0;
        for (const MeshVertex& v : mesh.vertices) {
            if (v.color.a < 1) continue;
            tinted++;
            EXPECT_GT(std::min({v.color.r, v.color.g, v.color.b}), 0.99f);
        }
        EXPECT_GT(tinted, 0) << "the material colour would show nowhere";
    }
}

TEST_F(GameMeshesTest, GrassBladeTapersToATip) {
    const MeshData& blade = MeshLibrary::Get("grass_blade");
    float rootWidth = 0, tipWidth = 1e9f;
    for (const MeshVertex& v : blade.vertices) {
        if (v.position.y < 1e-4f) rootWidth = std::max(rootWidth, std::fabs(v.position.x) * 2);
        if (v.position.y > blade.boundsMax.y - 1e-4f)
            tipWidth = std::min(tipWidth, std::fabs(v.position.x) * 2);
    }
    EXPECT_NEAR(rootWidth, 1.0f, 1e-4f) << "a unit wide, so the particle's size is the blade's width";
    EXPECT_NEAR(tipWidth, 0.0f, 1e-4f);
}

}  // namespace
