// Shared set-up of the particle tests: systems placed in code, particles put at exact spots, and a
// component that writes down every hit report it gets.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/time/Time.h"
#include "tests/support/Probe.h"

namespace ParticleTests {

struct Hit {
    std::string other;
    float stepTime = 0;  // game time of the physics step that reported it
    int count = 0;
    std::vector<Engine::ParticleCollisionEvent> events;
};

class HitLog : public Engine::Component {
public:
    std::vector<Hit> hits;
    std::function<void(Engine::Object&)> then;  // runs inside the handler, after the note

    void OnParticleHit(Engine::Object& other) override {
        Hit h;
        h.other = other.Name();
        h.stepTime = Engine::Time::TimeSinceStart();
        if (auto* ps = GetComponent<Engine::ParticleSystem>())
            h.count = ps->GetCollisionEvents(other, buffer);
        h.events = buffer;
        hits.push_back(h);
        if (then) then(other);
    }

private:
    std::vector<Engine::ParticleCollisionEvent> buffer;  // reused, as game code does
};

class ParticleTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Engine::Random::Seed(1234);
    }

    // A system on a new object, not playing, with standing particles that never die.
    Engine::ParticleSystem* MakeSystem(const std::string& name = "field", Engine::Vec3 position = {}) {
        Engine::Object* o = Engine::CreateObject(name);
        o->GetTransform().SetPosition(position);
        auto* ps = o->AddComponent<Engine::ParticleSystem>();
        ps->playOnAwake = false;
        ps->startLifetime = 0;
        ps->Stop();
        return ps;
    }

    // A collider object with a sphere shape the system tests against.
    Engine::Object* AddSphere(Engine::ParticleSystem& ps, const std::string& name, Engine::Vec3 at,
                              float radius) {
        Engine::Object* o = Engine::CreateObject(name);
        o->GetTransform().SetPosition(at);
        ps.collision.enabled = true;
        ps.collision.shapes.push_back(Engine::ParticleCollisionShape::Sphere(*o, radius));
        return o;
    }

    // One particle exactly at `local` (the system's own space).
    static void EmitAt(Engine::ParticleSystem& ps, Engine::Vec3 local) {
        auto saved = ps.shape;
        ps.shape.center = local;
        ps.shape.size = Engine::Vec3::Zero();
        ps.Emit(1);
        ps.shape = saved;
    }

    static std::vector<Engine::ParticleSystem::Particle> Particles(const Engine::ParticleSystem& ps) {
        std::vector<Engine::ParticleSystem::Particle> out;
        ps.GetParticles(out);
        return out;
    }

    // One frame of 0.02 s: exactly one physics step.
    void Step(int n = 1) { Frames(n, Engine::Time::PhysicsStep); }
};

}  // namespace ParticleTests
