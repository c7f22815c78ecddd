#include "src/farm/Animal.h"

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"
#include "src/mowing/Lawnmower.h"
#include "src/shared/Utils.h"

namespace Verdalith {

using Zorvane::GameKit::Utils;
using Zorvane::GameKit::Vec2Int;

namespace {
Engine::Registration<Animal> animalType("Animal", [](auto& t) {
    t.Field("agent", &Animal::agent);
    t.Field("animator", &Animal::animator);
    t.Field("animatorSpeed", &Animal::animatorSpeed);
    t.Field("walkDelay", &Animal::walkDelay);
    t.Field("maxWalkDistance", &Animal::maxWalkDistance);
    t.Op("Move", &Animal::Move);
});
}  // namespace

void Animal::BeforeFirstFrame() {
    StartSequence(Life());
}

void Animal::OnFrame() {
    Engine::Animator* a = animator.Get();
    if (!a) return;
    Engine::NavAgent* nav = agent.Get();
    float top = nav ? nav->Speed() : 0;
    // A top speed of 0 never moves: read it as standing rather than dividing by zero.
    a->SetFloat("Speed", nav && top > 0 ? nav->Velocity().Magnitude() / top : 0.0f);
}

void Animal::ScheduleMove() {
    Schedule("Move", Utils::RandomRange(walkDelay));
}

Engine::Sequence Animal::Life() {
    if (Engine::Animator* a = animator.Get()) {
        a->SetFloat("Offset", Utils::RandomRange(Vec2(0, 1)));
        a->SetSpeed(animatorSpeed);
    }
    ScheduleMove();
    while (true) {
        co_await Engine::WaitSeconds(FleeCheckInterval);
        Lawnmower* mower = Lawnmower::Player();
        if (!mower) continue;
        Vec3 here = GetTransform().Position();
        Vec3 away = here - mower->GetTransform().Position();
        if (away.Magnitude() >= FleeDistance) continue;
        // The pending step must go first: left in place, it could replace the escape destination,
        // and the ScheduleMove below would start a second chain beside it. While the mower stays
        // near, each check restarts the delay.
        CancelScheduled("Move");
        if (Engine::NavAgent* nav = agent.Get()) nav->SetDestination(here + away.Normalized() * FleeStep);
        ScheduleMove();
    }
}

void Animal::Move() {
    int degrees = Utils::RandomRange(Vec2Int{0, 360});
    Vec3 direction = Engine::Quat::AngleAxis(static_cast<float>(degrees), Vec3::Up()) * Vec3::Forward();
    // With the default maxWalkDistance of 3 a step is 1.5 to 3 long, so the animal never gets a
    // tiny one.
    float distance = Utils::RandomRange(Vec2(0.5f * maxWalkDistance, maxWalkDistance));
    if (Engine::NavAgent* nav = agent.Get())
        nav->SetDestination(GetTransform().Position() + direction * distance);
    ScheduleMove();
}

int Animal::AliveCount() {
    return static_cast<int>(Engine::World::Get().FindComponents<Animal>().size());
}

}  // namespace Verdalith
