/*
 * Checks the geometry behind mesh names: sound triangles and normals, shapes that sit where the
 * game expects them, and colours that leave room for a material's tint. Meshes come from the
 * library by name, and two tests also read object templates to compare a mesh with the axle height
 * or collider it is used with. Find gives null for an unknown name, while Get falls back to a
 * placeholder, which the later tests pin down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/render/MeshLibrary.h"
#include "engine/scene/Registry.h"

using namespace Engine;

namespace {

// Every mesh name the game's templates use or will use.
const char* const GameMeshes[] = {"mower_body",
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
                                  "spot"};

// A missing template comes back as null JSON instead of failing here, so callers assert on is_null
// before searching it.
Json Template(const std::string& name) {
    auto text = Assets::LoadText("templates/" + name);
    return text ? Json::parse(*text) : Json();
}

// The first object of a template tree (depth first) with the given id.
const Json* FindById(const Json& node, const std::string& id) {
    if (node.is_object()) {
        // The result points into the tree that was passed in, so that tree must outlive it; the
        // tests keep theirs in a local variable.
        if (node.value("id", "") == id) return &node;
        // Only these two keys are followed, so an id inside a component or another field is not
        // found. "object" is searched before "children", which decides the winner if an id occurs
        // twice.
        for (const char* key : {"object", "children"})
            if (node.contains(key))
                if (const Json* hit = FindById(node[key], id)) return hit;
    } else if (node.is_array()) {
        for (const Json& child : node)
            if (const Json* hit = FindById(child, id)) return hit;
    }
    return nullptr;
}

TEST(MeshLibraryTest, EveryGameMeshIsWellFormed) {
    for (const char* name : GameMeshes) {
        SCOPED_TRACE(name);
        const MeshData* mesh = MeshLibrary::Find(name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->name, name);
        ASSERT_GT(mesh->TriangleCount(), 0);
        // The loop below reads three indices at a time; a leftover one or two would send it past
        // the end of the list. Being an ASSERT, it stops the test before that happens.
        ASSERT_EQ(mesh->indices.size() % 3, 0u);
        for (size_t t = 0; t < mesh->indices.size(); t += 3) {
            uint32_t i0 = mesh->indices[t], i1 = mesh->indices[t + 1], i2 = mesh->indices[t + 2];
            // Has to come before the vertices are fetched, since an index out of range would read
            // outside the array.
            ASSERT_LT(std::max({i0, i1, i2}), mesh->vertices.size());
            const MeshVertex &a = mesh->vertices[i0], &b = mesh->vertices[i1], &c = mesh->vertices[i2];
            Vec3 cross = Vec3::Cross(b.position - a.position, c.position - a.position);
            // The cross product is twice the triangle's area, so three corners in a line give
            // zero. Such a triangle has no direction to compare with its normal, and the next
            // check would mean nothing.
            ASSERT_GT(cross.Magnitude(), 1e-7f) << "degenerate triangle " << t / 3;
            // Culling and lighting both rely on the winding agreeing with the stored normal.
            EXPECT_GT(Vec3::Dot(cross.Normalized(), a.normal), 0.99f) << "triangle " << t / 3;
            // The dot product above is the cosine of the angle only if this normal has length one;
            // its limit of 0.99 then allows about 8 degrees.
            EXPECT_NEAR(a.normal.Magnitude(), 1.0f, 1e-4f);
        }
        for (const MeshVertex& v : mesh->vertices) {
            EXPECT_GE(v.position.x, mesh->boundsMin.x - 1e-5f);
            EXPECT_LE(v.position.y, mesh->boundsMax.y + 1e-5f);
            // Alpha is a switch here, not opacity: 1 lets the material's colour tint the vertex, 0
            // keeps the vertex's own colour. Values between are refused.
            EXPECT_TRUE(v.color.a == 0.0f || v.color.a == 1.0f) << "tint weight " << v.color.a;
        }
    }
}

TEST(MeshLibraryTest, ClosedShapesFaceOutwards) {
    for (const char* name : {"Cube", "Sphere", "Cylinder"}) {
        SCOPED_TRACE(name);
        const MeshData* mesh = MeshLibrary::Find(name);
        ASSERT_NE(mesh, nullptr);
        for (size_t t = 0; t < mesh->indices.size(); t += 3) {
            const MeshVertex& a = mesh->vertices[mesh->indices[t]];
            // With the origin inside the shape, a triangle's centre also serves as a direction
            // pointing outwards. On a cube's top face at height 0.5, the normal (0, 1, 0) gives a
            // dot product of 0.5; flipped, it would give -0.5.
            Vec3 centroid = (a.position + mesh->vertices[mesh->indices[t + 1]].position +
                             mesh->vertices[mesh->indices[t + 2]].position) /
                            3.0f;
            EXPECT_GT(Vec3::Dot(centroid, a.normal), 0.0f) << "triangle " << t / 3 << " faces inwards";
        }
    }
}

TEST(MeshLibraryTest, PropsStandOnTheGround) {
    for (const char* name : {"home", "farm_eggs", "farm_meat", "craft_table", "sprinkler_base", "egg_box",
                             "meat_box", "fence", "tree", "deposit_pad", "spot", "ground", "grass_blade"}) {
        SCOPED_TRACE(name);
        const MeshData& mesh = MeshLibrary::Get(name);
        // With the lowest point at height zero, an object placed at ground level needs no offset
        // of its own.
        EXPECT_NEAR(mesh.boundsMin.y, 0.0f, 1e-4f) << "neither floating nor sunk into the ground";
    }
}

TEST(MeshLibraryTest, MowerWheelsTouchTheGroundFromTheirTemplateAxles) {
    Json mower = Template("Mower");
    ASSERT_FALSE(mower.is_null()) << "templates/Mower.json";
    for (const char* id : {"wheelFL", "wheelFR", "wheelRL", "wheelRR"}) {
        SCOPED_TRACE(id);
        const Json* wheel = FindById(mower, id);
        ASSERT_NE(wheel, nullptr);
        // This is the wheel's own y from the template, without any parent's offset, so it equals
        // the height above ground only while its parents add none.
        float axle = (*wheel)["position"][1].get<float>();
        // The mesh is read from the first component, so the wheel's mesh component has to stay
        // first in the template.
        std::string meshName = (*wheel)["components"][0]["mesh"].get<std::string>();
        const MeshData* mesh = MeshLibrary::Find(meshName);
        ASSERT_NE(mesh, nullptr) << meshName;
        // For example, an axle at 0.3 with a mesh reaching down to -0.3 gives 0; a wheel of radius
        // 0.25 would hang 0.05 in the air and fail.
        EXPECT_NEAR(axle + mesh->boundsMin.y, 0.0f, 0.01f) << "the tyre's lowest point sits on the ground";
        EXPECT_NEAR(mesh->boundsMax.y, -mesh->boundsMin.y, 1e-3f) << "centred on the axle";
    }
}

TEST(MeshLibraryTest, HomeFitsItsCollider) {
    Json home = Template("Home");
    ASSERT_FALSE(home.is_null()) << "templates/Home.json";
    const Json* root = FindById(home, "home");
    ASSERT_NE(root, nullptr);
    Json size;
    for (const Json& c : (*root)["components"])
        if (c["type"] == "BoxCollider") size = c["size"];
    // Size is still null if the loop met no BoxCollider, so this also catches a template without
    // one.
    ASSERT_TRUE(size.is_array());
    const MeshData& mesh = MeshLibrary::Get("home");
    // Halving assumes a collider centred on the object in x and z: a width of 6 reaches from -3 to
    // 3, and the mesh may then reach 3.1.
    float halfX = size[0].get<float>() / 2, halfZ = size[2].get<float>() / 2;
    // The roof may overhang a little; the walls must not poke out of what the mower bumps into.
    EXPECT_LE(mesh.boundsMax.x, halfX + 0.1f);
    EXPECT_GE(mesh.boundsMin.x, -halfX - 0.1f);
    EXPECT_LE(mesh.boundsMax.z, halfZ + 0.2f);
    EXPECT_GE(mesh.boundsMin.z, -halfZ - 0.2f);
    // Height is compared with the full size, not half, because the mesh is measured up from the
    // ground.
    EXPECT_LE(mesh.boundsMax.y, size[1].get<float>() + 0.5f);
}

// A material colour multiplies the tinted vertices; any colour of their own would skew it.
TEST(MeshLibraryTest, MeshesColouredByTheirMaterialAreWhiteWhereTinted) {
    for (const char* name : {"mower_body", "home", "egg_box", "meat_box", "deposit_pad", "trailer_heap"}) {
        SCOPED_TRACE(name);
        const MeshData& mesh = MeshLibrary::Get(name);
        // Without this count, a mesh with no tinted vertices would skip every colour check and
        // pass.
        int tinted = 0;
        for (const MeshVertex& v : mesh.vertices) {
            if (v.color.a < 1) continue;
            tinted++;
            EXPECT_GT(std::min({v.color.r, v.color.g, v.color.b}), 0.99f);
        }
        EXPECT_GT(tinted, 0) << "the material colour would show nowhere";
    }
}

TEST(MeshLibraryTest, UnknownNamesGiveTheMagentaPlaceholderLoggedOnce) {
    Log::Clear();
    Log::SetPrinting(false);
    // When GoogleTest repeats shuffled runs it picks a new seed each round, so the name is new to
    // the process and its one log line is still to come.
    const std::string name =
        "mesh_nobody_made_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    EXPECT_EQ(MeshLibrary::Find(name), nullptr);
    const MeshData& first = MeshLibrary::Get(name);
    const MeshData& again = MeshLibrary::Get(name);
    EXPECT_EQ(&first, &MeshLibrary::Placeholder());
    EXPECT_EQ(&again, &first);
    // One line in total after a Find and two Gets of the same name.
    EXPECT_EQ(Log::CountContaining(name), 1);
    ASSERT_FALSE(first.vertices.empty());
    const Color c = first.vertices[0].color;
    // Alpha is replaced by 1 so that only red, green and blue are compared; the real alpha is
    // checked on its own next.
    EXPECT_EQ(Color(c.r, c.g, c.b, 1), Color(1, 0, 1, 1));
    EXPECT_EQ(c.a, 0.0f) << "a material must not hide that the mesh is missing";
    Log::SetPrinting(true);
}

TEST(MeshLibraryTest, GrassBladeTapersToATip) {
    const MeshData& blade = MeshLibrary::Get("grass_blade");
    // The starting values fail the checks by themselves: if no vertex lies at the root or the tip,
    // the widths stay 0 and 1e9 instead of 1 and 0.
    float rootWidth = 0, tipWidth = 1e9f;
    for (const MeshVertex& v : blade.vertices) {
        // Doubling the distance from the middle line gives the full width of a symmetric blade: x
        // of 0.5 or -0.5 makes 1.
        if (v.position.y < 1e-4f) rootWidth = std::max(rootWidth, std::fabs(v.position.x) * 2);
        if (v.position.y > blade.boundsMax.y - 1e-4f)
            tipWidth = std::min(tipWidth, std::fabs(v.position.x) * 2);
    }
    EXPECT_NEAR(rootWidth, 1.0f, 1e-4f) << "a unit wide, so the particle's size is the blade's width";
    EXPECT_NEAR(tipWidth, 0.0f, 1e-4f);
}

}  // namespace
