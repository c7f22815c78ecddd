#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/MeshBuilder.h"
#include "engine/render/MeshLibrary.h"
#include "tests/support/MeshChecks.h"

using namespace Engine;

namespace {

std::string UniqueName(const std::string& stem) {
    return stem + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
}

TEST(MeshLibraryTest, BuiltInShapesAreWellFormed) {
    for (const char* name : {"Cube", "Sphere", "Cylinder", "Plane", "Quad"}) {
        SCOPED_TRACE(name);
        const MeshData* mesh = MeshLibrary::Find(name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->name, name);
        TestSupport::ExpectWellFormed(*mesh);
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

// Callers say which way a face looks; the corners' order must not matter.
TEST(MeshLibraryTest, BuilderFacesLookWhereToldWhateverTheCornerOrder) {
    const std::vector<Vec3> square{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    const std::vector<Vec3> reversed(square.rbegin(), square.rend());
    for (Vec3 outward : {Vec3::Up(), -Vec3::Up()})
        for (const auto* corners : {&square, &reversed}) {
            MeshBuilder b("face");
            b.Face(*corners, outward, MeshBuilder::Tinted(1, 1, 1));
            MeshData mesh = b.Finish();
            ASSERT_EQ(mesh.TriangleCount(), 2);
            TestSupport::ExpectWellFormed(mesh);
            for (const MeshVertex& v : mesh.vertices) EXPECT_GT(Vec3::Dot(v.normal, outward), 0.99f);
        }
    MeshBuilder flat("flat");
    flat.Face({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, Vec3::Up(), MeshBuilder::Tinted(1, 1, 1));
    EXPECT_TRUE(flat.Finish().vertices.empty()) << "corners on one line make no face";
}

// A mesh handed out is drawn from for the rest of the run: adding never moves or replaces it.
TEST(MeshLibraryTest, AddedMeshesAreFoundByNameAndNeverReplaced) {
    Log::Clear();
    Log::SetPrinting(false);
    const std::string name = UniqueName("added_mesh_");
    MeshBuilder first(name);
    first.Box({0, 0.5f, 0}, {1, 1, 1}, MeshBuilder::Fixed(0.2f, 0.4f, 0.6f));
    ASSERT_TRUE(MeshLibrary::Add(first.Finish()));
    const MeshData* found = MeshLibrary::Find(name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(&MeshLibrary::Get(name), found);
    EXPECT_NEAR(found->boundsMin.y, 0.0f, 1e-6f);
    EXPECT_NEAR(found->boundsMax.y, 1.0f, 1e-6f);
    auto names = MeshLibrary::Names();
    EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    // Many more meshes later, the first is where it was.
    for (int i = 0; i < 50; i++) {
        MeshBuilder more(name + "_" + std::to_string(i));
        more.Cone({0, 0, 0}, 0.5f, 1, 6, MeshBuilder::Tinted(1, 1, 1));
        ASSERT_TRUE(MeshLibrary::Add(more.Finish()));
    }
    EXPECT_EQ(MeshLibrary::Find(name), found);

    struct Case {
        std::string name;
        const char* why;
    } refused[] = {{name, "is there already"}, {"Cube", "is there already"}, {"", "cannot be added"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const MeshData* before = MeshLibrary::Find(c.name);
        MeshBuilder other(c.name);
        other.Sphere({0, 3, 0}, {2, 2, 2}, 3, 4, MeshBuilder::Tinted(1, 1, 1));
        EXPECT_FALSE(MeshLibrary::Add(other.Finish()));
        EXPECT_EQ(MeshLibrary::Find(c.name), before);
        EXPECT_EQ(Log::CountContaining(c.why), 1) << "one line saying why";
        Log::Clear();
    }
    EXPECT_NEAR(found->boundsMax.y, 1.0f, 1e-6f) << "the first mesh keeps its shape";
    Log::SetPrinting(true);
}

TEST(MeshLibraryTest, UnknownNamesGiveTheMagentaPlaceholderLoggedOnce) {
    Log::Clear();
    Log::SetPrinting(false);
    const std::string name = UniqueName("mesh_nobody_made_");
    EXPECT_EQ(MeshLibrary::Find(name), nullptr);
    const MeshData& first = MeshLibrary::Get(name);
    const MeshData& again = MeshLibrary::Get(name);
    EXPECT_EQ(&first, &MeshLibrary::Placeholder());
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(Log::CountContaining(name), 1);
    ASSERT_FALSE(first.vertices.empty());
    const Color c = first.vertices[0].color;
    EXPECT_EQ(Color(c.r, c.g, c.b, 1), Color(1, 0, 1, 1));
    EXPECT_EQ(c.a, 0.0f) << "a material must not hide that the mesh is missing";
    Log::SetPrinting(true);
}

}  // namespace
