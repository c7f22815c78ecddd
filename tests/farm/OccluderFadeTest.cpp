#include "src/farm/OccluderFade.h"

#include <gtest/gtest.h>

#include <iterator>

#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "src/farm/CameraScript.h"
#include "src/mowing/Lawnmower.h"
#include "src/shared/GameMeshes.h"
#include "tests/support/Probe.h"

using Verdalith::CameraScript;
using Verdalith::Lawnmower;
using Verdalith::OccluderFade;
using Verdalith::Vec3;

namespace {

// The levels' camera over a bare mower at the origin: a tree stands on the sight line, one
// beside it, the ground under both, and the mower has a body of its own.
class OccluderFadeTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        CameraScript::ResetShared();
        Lawnmower::ResetShared();
        Verdalith::GameMeshes::Register();
        Engine::Object* cam = world.CreateObject("camera");
        cam->SetTag("MainCamera");
        cam->GetTransform().SetPosition({0, 16, -8.5f});
        cam->GetTransform().SetEulerAngles({52, 0, 0});
        cam->AddComponent<Engine::Camera>();
        fade = cam->AddComponent<OccluderFade>();

        mower = world.CreateObject("mower");
        mower->SetTag("Player");
        mower->AddComponent<Lawnmower>();
        Engine::Object* hull = world.CreateObject("hull");
        hull->GetTransform().SetParent(&mower->GetTransform());
        hull->GetTransform().SetLocalPosition({0, 0.45f, 0});
        body = Renderer(hull, "mower_body");

        between = Renderer(Placed("tree", {0, 0, -1.2f}, 1.2f), "tree");
        beside = Renderer(Placed("tree", {4, 0, -1.2f}, 1.2f), "tree");
        ground = Renderer(Placed("ground", {0, -0.01f, 10}, 1), "ground");
        ground->GetTransform().SetLocalScale({3, 1, 3});
        Frames(1);
    }
    void TearDown() override {
        CameraScript::ResetShared();
        Lawnmower::ResetShared();
        WorldTest::TearDown();
    }
    Engine::Object* Placed(const char* name, Vec3 at, float scale) {
        Engine::Object* o = world.CreateObject(name);
        o->GetTransform().SetPosition(at);
        o->GetTransform().SetLocalScale({scale, scale, scale});
        return o;
    }
    Engine::MeshRenderer* Renderer(Engine::Object* o, const char* mesh) {
        auto* r = o->AddComponent<Engine::MeshRenderer>();
        r->mesh = mesh;
        return r;
    }

    OccluderFade* fade = nullptr;
    Engine::Object* mower = nullptr;
    Engine::MeshRenderer *body = nullptr, *between = nullptr, *beside = nullptr, *ground = nullptr;
};

// The tree between camera and mower dissolves over a few frames, not at once, and stops at the
// faded look; the one beside, the ground and the mower's own body stay whole. Once the mower has
// driven clear, the tree eases back to whole.
TEST_F(OccluderFadeTest, WhatStandsBetweenCameraAndMowerFadesAndComesBack) {
    Frames(1);
    EXPECT_LT(between->fade, 1.0f);
    EXPECT_GT(between->fade, fade->fadedTo) << "eased, not switched";
    Frames(30);
    EXPECT_FLOAT_EQ(between->fade, fade->fadedTo);
    for (Engine::MeshRenderer* r : {beside, ground, body}) EXPECT_FLOAT_EQ(r->fade, 1.0f) << r->Mesh();

    mower->GetTransform().SetPosition({-6, 0, 0});
    Frames(2);
    EXPECT_GT(between->fade, fade->fadedTo);
    EXPECT_LT(between->fade, 1.0f) << "eased back, not switched";
    Frames(30);
    EXPECT_FLOAT_EQ(between->fade, 1.0f);
    EXPECT_FLOAT_EQ(beside->fade, 1.0f);
}

// A camera visit shows a building whole, whatever stands before the mower; and a fade switched
// off leaves nothing dissolved behind it.
TEST_F(OccluderFadeTest, NothingFadesDuringAVisitAndSwitchingOffRestores) {
    CameraScript::attention = true;
    Frames(30);
    EXPECT_FLOAT_EQ(between->fade, 1.0f);
    CameraScript::attention = false;

    Frames(30);
    ASSERT_FLOAT_EQ(between->fade, fade->fadedTo);
    fade->SetEnabled(false);
    EXPECT_FLOAT_EQ(between->fade, 1.0f);
}

// The bounds test on its own: a sight line through a tree's crown, above it, and past its side.
TEST_F(OccluderFadeTest, TheSightLineMeetsTheMeshBoundsPlacedInTheWorld) {
    struct Case {
        Vec3 from, to;
        bool blocks;
    } cases[] = {
        {{0, 16, -8.5f}, {0, 0.8f, 0}, true},     // through the crown
        {{0, 16, -8.5f}, {0, 0.8f, -20}, false},  // far behind the tree, seen from above it
        {{-3, 1, -1.2f}, {3, 1, -1.2f}, true},    // level through the trunk
        {{-3, 1, 3}, {3, 1, 3}, false},           // level, beside it
        {{0, 10, -1.2f}, {0, 5, -1.2f}, false},   // straight down, stopping above it
    };
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(OccluderFade::Blocks(*between, cases[i].from, cases[i].to, 0.1f), cases[i].blocks)
            << "case " << i;
}

}  // namespace
