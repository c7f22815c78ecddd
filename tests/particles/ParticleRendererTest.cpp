// The particle renderer's switch: what it would draw follows its own enabled state and the
// object's, never the particles themselves.
#include <gtest/gtest.h>

#include "engine/particles/ParticleRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Registry.h"
#include "tests/particles/ParticleFixture.h"

namespace ParticleTests {
namespace {

// VisibleCount is read right after each switch with no frame run in between, so it has to follow
// from the current state and not from a number kept since the last frame.
TEST_F(ParticleTest, TheRendererShowsTheParticlesOnlyWhileSwitchedOnAndShown) {
    Engine::ParticleSystem* ps = MakeSystem();
    auto* renderer = ps->GetObject().AddComponent<Engine::ParticleRenderer>();
    ps->Emit(40);
    EXPECT_EQ(renderer->System(), ps);
    EXPECT_EQ(renderer->VisibleCount(), 40);

    renderer->SetEnabled(false);
    EXPECT_EQ(renderer->VisibleCount(), 0);
    EXPECT_EQ(ps->ParticleCount(), 40);  // switching the look off keeps the blades
    renderer->SetEnabled(true);
    EXPECT_EQ(renderer->VisibleCount(), 40);

    // The renderer itself is still enabled here; hiding its object must be enough to bring the
    // count to zero.
    ps->GetObject().SetShown(false);
    EXPECT_EQ(renderer->VisibleCount(), 0);
}

TEST_F(ParticleTest, TheRendererWithoutASystemDrawsNothing) {
    Engine::Object* o = Engine::CreateObject("lonely");
    auto* renderer = o->AddComponent<Engine::ParticleRenderer>();
    EXPECT_EQ(renderer->System(), nullptr);
    EXPECT_EQ(renderer->VisibleCount(), 0);
}

TEST_F(ParticleTest, TheRendererLookComesFromData) {
    Engine::Object* o = Engine::CreateObject("field");
    auto* renderer = o->AddComponent<Engine::ParticleRenderer>();
    const Engine::TypeInfo* type = Engine::Registry::Find("ParticleRenderer");
    ASSERT_NE(type, nullptr);
    // SetField returns an error text, so an empty string means the value was taken.
    EXPECT_TRUE(type->SetField(*renderer, "mesh", "Blade").empty());
    EXPECT_TRUE(type->SetField(*renderer, "color", Engine::Json::parse(R"("#33aa33")")).empty());
    // An unknown key has to come back as an error, or a typing mistake in the data would pass
    // unseen.
    EXPECT_FALSE(type->SetField(*renderer, "colour", Engine::Json::parse(R"("#33aa33")")).empty());
    EXPECT_EQ(renderer->mesh, "Blade");
    // 0x33 is 51 and 51 / 255 = 0.2; 0xaa is 170 and 170 / 255 = 0.6666667. The text gives no
    // alpha, which then reads as 1.
    EXPECT_EQ(renderer->MaterialColor(), (Engine::Color{0.2f, 0.6666667f, 0.2f, 1}));
}

}  // namespace
}  // namespace ParticleTests
