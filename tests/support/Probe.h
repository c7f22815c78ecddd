// A component that records which hooks ran, in what order, for lifecycle tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"

namespace TestSupport {

std::vector<std::string>& ProbeLog();
// The data folder every test uses unless it sets its own.
std::string TestDataFolder();

class Probe : public Engine::Component {
public:
    std::string label = "p";
    int value = 0;
    Engine::Ref<Engine::Object> other;
    Engine::Ref<Probe> partner;
    Engine::Ref<Engine::Transform> place;
    int pokes = 0;

    void OnCreate() override { Note("create"); }
    void OnEnabled() override { Note("enabled"); }
    void OnDisabled() override { Note("disabled"); }
    void BeforeFirstFrame() override { Note("first"); }
    void OnFrame() override { Note("frame"); }
    void OnPhysicsStep() override { Note("physics"); }
    void AfterFrame() override { Note("after"); }
    void OnDestroyed() override { Note("destroyed"); }
    void Poke() {
        pokes++;
        Note("poke");
    }
    void Add(int n) { value += n; }

private:
    void Note(const char* hook) { ProbeLog().push_back(label + ":" + hook); }
};

// Resets the world, the log and the probe record around each test.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; i++) Engine::World::Get().Frame(dt);
    }
    Engine::World& world = Engine::World::Get();
};

}  // namespace TestSupport
