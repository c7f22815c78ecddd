// Renderer caches that must notice a swapped look: terrain data made anew where the last data
// lived, and a shared particle material tinted after its first use.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/particles/ParticleRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/scene/Object.h"
#include "engine/terrain/Terrain.h"
#include "engine/terrain/TerrainData.h"
#include "tests/support/Probe.h"

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

int Distance(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

std::string Show(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// One block of memory, handed out again as soon as it is free (anything else goes to the
// heap), so the next terrain data made with it takes the very address of the last.
struct Slot {
    alignas(std::max_align_t) unsigned char bytes[1024];
    bool busy = false;
};

template <typename T>
struct SlotAllocator {
    using value_type = T;
    Slot* slot;
    explicit SlotAllocator(Slot* s) : slot(s) {}
    template <typename U>
    SlotAllocator(const SlotAllocator<U>& o) : slot(o.slot) {}
    T* allocate(size_t n) {
        if (!slot->busy && n * sizeof(T) <= sizeof(slot->bytes)) {
            slot->busy = true;
            return reinterpret_cast<T*>(slot->bytes);
        }
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) {
        if (reinterpret_cast<unsigned char*>(p) == slot->bytes)
            slot->busy = false;
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const SlotAllocator<U>& o) const {
        return slot == o.slot;
    }
};

class VariantSwapDraw : public TestSupport::WorldTest {
protected:
    static constexpr int Side = 64;
    void SetUp() override {
        WorldTest::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Engine::Shader::ClearGlobals();
        if (!renderer.InitOffscreen(Side, Side)) GTEST_SKIP() << "no GL context here: " << SDL_GetError();
        Engine::Object* cam = Engine::CreateObject("Camera");
        cam->SetTag("MainCamera");
        cam->GetTransform().SetPosition({0, 10, 0});
        cam->GetTransform().SetEulerAngles({90, 0, 0});
        auto* c = cam->AddComponent<Engine::Camera>();
        c->orthographic = true;
        c->orthographicSize = 5;
    }
    void TearDown() override {
        renderer.Shutdown();
        Engine::Shader::ClearGlobals();
        Engine::Materials::Clear();  // a tinted shipped material is read again from its file
        WorldTest::TearDown();
    }
    // A 20 m square painted all in one layer of four, made in the slot or on the heap.
    std::shared_ptr<Engine::TerrainData> Painted(int layer, bool inSlot) {
        auto d = inSlot ? std::allocate_shared<Engine::TerrainData>(SlotAllocator<Engine::TerrainData>(&slot),
                                                                    4, 4, 4)
                        : std::make_shared<Engine::TerrainData>(4, 4, 4);
        d->SetSize({20, 1, 20});
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                for (int l = 0; l < 4; l++) d->SetAlpha(x, y, l, l == layer ? 1.0f : 0.0f);
        return d;
    }
    // The middle of the picture, where the camera looks straight down.
    Rgb Centre() {
        renderer.DrawFrame();
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer.ReadPixels(rgba, w, h));
        if (rgba.empty()) return {};
        const uint8_t* p =
            &rgba[(static_cast<size_t>(h / 2) * static_cast<size_t>(w) + static_cast<size_t>(w / 2)) * 4];
        return {p[0], p[1], p[2]};
    }
    Slot slot;
    Engine::Renderer renderer;
};

// A variant's data may be made where the last variant's data lived (the old one gone with its
// scene or its asset cache): the picture must still be the new paint, not the old upload.
TEST_F(VariantSwapDraw, DataMadeInTheMemoryOfTheDataDrawnBeforeIsDrawnAfresh) {
    Engine::Object* o = Engine::CreateObject("Terrain");
    o->GetTransform().SetPosition({-10, 0, -10});
    auto* terrain = o->AddComponent<Engine::Terrain>();
    terrain->SetData(Painted(3, false));
    Rgb sand = Centre();

    terrain->SetData(Painted(0, true));
    const void* oldAddress = terrain->Data();
    Rgb green = Centre();
    ASSERT_GE(Distance(green, sand), 60) << Show(green) << " vs " << Show(sand);

    terrain->SetData(nullptr);  // the only owner: the data drawn is gone
    auto next = Painted(3, true);
    bool sameAddress = next.get() == oldAddress;
    terrain->SetData(next);
    Rgb shown = Centre();
    EXPECT_LE(Distance(shown, sand), 6) << Show(shown) << " drawn for " << Show(sand)
                                        << (sameAddress ? ", the new data at the old one's address" : "");
}

// A particle look names its material by asset path; tinting that shared material (as a
// variant's dressing does to the materials it hands out) shows on the next frame.
TEST_F(VariantSwapDraw, ATintedSharedParticleMaterialShowsItsNewColour) {
    Engine::Object* o = Engine::CreateObject("Clippings");
    auto* ps = o->AddComponent<Engine::ParticleSystem>();
    ps->playOnAwake = false;
    ps->startLifetime = 0;
    ps->SetMaxParticles(1);
    ps->SetStartSize(Engine::Vec3{8, 0.5f, 8});
    ps->SetStartColor(Engine::Color::White());
    ps->Emit(1);
    auto* pr = o->AddComponent<Engine::ParticleRenderer>();
    pr->mesh = "Cube";
    pr->material = "Materials/FrostHeap";
    std::shared_ptr<Engine::Material> shared = Engine::Materials::Load(pr->material);
    ASSERT_NE(shared, nullptr);
    Rgb before = Centre();

    shared->SetColor("_Color", {1, 0, 0, 1});
    Rgb after = Centre();
    EXPECT_GT(after.r, after.g + 60) << Show(before) << " then " << Show(after);
    EXPECT_GE(Distance(before, after), 60) << Show(before) << " then " << Show(after);
}

}  // namespace
