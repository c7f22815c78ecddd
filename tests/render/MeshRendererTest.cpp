/*
 * Checks when renderers share a material and when one gets a copy of its own. SharedMaterial hands
 * back what the renderer draws with, while GetMaterial first swaps a shared material for a private
 * copy, so tinting through it leaves other users alone. Further tests cover where the mesh name
 * comes from, and whether the sharing holds for objects built from scene data and for their
 * clones.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/SceneData.h"
#include "tests/support/Probe.h"

using namespace Engine;

namespace {

class MeshRendererTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        shared = std::make_shared<Material>("Pile");
        shared->SetColor("_Color", Color(0, 1, 0, 1));
        // The loop variable is a reference to the pointer, so assigning it fills the array. Both
        // renderers end up with the same material object.
        for (MeshRenderer*& r : renderers) {
            r = CreateObject("Pile")->AddComponent<MeshRenderer>();
            r->SetSharedMaterial(shared);
        }
    }
    std::shared_ptr<Material> shared;
    MeshRenderer* renderers[2] = {};
};

TEST_F(MeshRendererTest, FirstGetMaterialMakesAPrivateCopy) {
    MeshRenderer* tinted = renderers[0];
    MeshRenderer* other = renderers[1];
    const std::shared_ptr<Material>& own = tinted->GetMaterial();
    ASSERT_NE(own, nullptr);
    // Addresses are compared here, so this demands a separate object even though the contents
    // start out alike.
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->name, "Pile (Instance)");
    EXPECT_EQ(own->GetColor("_Color"), Color(0, 1, 0, 1)) << "starts as a copy of the shared one";
    own->SetColor("_Color", Color(1, 0, 0, 1));

    EXPECT_EQ(shared->GetColor("_Color"), Color(0, 1, 0, 1));
    EXPECT_EQ(other->SharedMaterial(), shared);
    EXPECT_EQ(tinted->SharedMaterial(), own) << "the copy is now what the renderer draws with";
    EXPECT_EQ(tinted->GetMaterial(), own) << "later calls return the same copy";
    EXPECT_TRUE(tinted->HasOwnMaterial());
    EXPECT_FALSE(other->HasOwnMaterial());
}

TEST_F(MeshRendererTest, AssigningAMaterialDropsTheCopy) {
    MeshRenderer* r = renderers[0];
    // Holding the first copy keeps its memory in use, so the second copy cannot land at the same
    // address and make the later comparison meaningless.
    auto firstCopy = r->GetMaterial();
    auto upgraded = std::make_shared<Material>("Upgraded");
    r->SetMaterial(upgraded);
    EXPECT_EQ(r->SharedMaterial(), upgraded);
    EXPECT_FALSE(r->HasOwnMaterial());
    auto secondCopy = r->GetMaterial();
    EXPECT_NE(secondCopy, upgraded);
    EXPECT_NE(secondCopy, firstCopy);
    EXPECT_EQ(secondCopy->name, "Upgraded (Instance)");

    // Writing the field directly counts as an assignment too.
    r->material = shared;
    EXPECT_NE(r->GetMaterial(), shared);
    // The "(Instance)" suffix must go on the copy only; the shared material keeps its name.
    EXPECT_EQ(shared->name, "Pile");

    MeshRenderer* bare = CreateObject("Bare")->AddComponent<MeshRenderer>();
    // With no material assigned there is nothing to copy, so the result is null, not a fresh
    // default material.
    EXPECT_EQ(bare->GetMaterial(), nullptr);
}

TEST_F(MeshRendererTest, MeshSwapsGoThroughTheFilterWhenThereIsOne) {
    MeshRenderer* plain = renderers[0];
    plain->SetMesh("Cube");
    EXPECT_EQ(plain->Mesh(), "Cube");

    Object* trailer = CreateObject("Trailer");
    auto* filter = trailer->AddComponent<MeshFilter>();
    filter->SetMesh("Meshes/Trailer");
    auto* r = trailer->AddComponent<MeshRenderer>();
    // Once the object has a MeshFilter, the renderer's own field no longer counts, whichever was
    // set last.
    r->mesh = "Ignored";
    EXPECT_EQ(r->Mesh(), "Meshes/Trailer");
    filter->SetMesh("Meshes/TrailerBig");
    EXPECT_EQ(r->Mesh(), "Meshes/TrailerBig");
    // Setting through the renderer writes to the filter, so both report the same mesh afterwards.
    r->SetMesh("Meshes/TrailerHuge");
    EXPECT_EQ(filter->Mesh(), "Meshes/TrailerHuge");
}

TEST_F(MeshRendererTest, SceneDataAndClonesShareUntilTinted) {
    Json doc;
    std::string error;
    ASSERT_TRUE(SceneData::Parse(R"({"objects": [{"id": "pile", "name": "Pile", "components": [
        {"type": "MeshFilter", "mesh": "Cube"},
        {"type": "MeshRenderer", "castShadows": false,
         "material": {"name": "Heap", "colors": {"_Color": [0, 0.5, 0, 1]}}}]}]})",
                                 "pile.json", doc, error))
        << error;
    BuildResult built = SceneData::Build(doc, "pile.json");
    ASSERT_TRUE(built.ok) << built.error;
    world.Activate(built.roots[0]);
    auto* original = built.roots[0]->GetComponent<MeshRenderer>();
    EXPECT_EQ(original->Mesh(), "Cube");
    EXPECT_FALSE(original->castShadows);
    ASSERT_NE(original->SharedMaterial(), nullptr);
    EXPECT_EQ(original->SharedMaterial()->GetColor("_Color"), Color(0, 0.5f, 0, 1));

    auto* clone = Clone(built.roots[0])->GetComponent<MeshRenderer>();
    // Cloning copies the reference, not the material: the clone draws with the very object the
    // original uses until it asks for its own.
    EXPECT_EQ(clone->SharedMaterial(), original->SharedMaterial());
    clone->GetMaterial()->SetColor("_Color", Color(1, 1, 0, 1));
    EXPECT_EQ(original->SharedMaterial()->GetColor("_Color"), Color(0, 0.5f, 0, 1));

    // A number is neither an asset path nor an inline material object, so the build must report
    // failure through its result, with a message naming what was expected.
    BuildResult bad = SceneData::Build(
        Json::parse(R"({"objects": [{"id": "x", "components": [{"type": "MeshRenderer", "material": 5}]}]})"),
        "bad.json");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("expected a material asset path"), std::string::npos) << bad.error;
}

}  // namespace
