// Animal: a farm animal that wanders on the level's navigation surface and shies away from
// the player's mower. The navigation agent does the walking; the animal only picks where to,
// and tells its animator how fast it goes ("Speed") and where in the walk cycle it is ("Offset").
#pragma once

#include "engine/animation/Animator.h"
#include "engine/navigation/Navigation.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Sequence.h"
#include "src/shared/GameTypes.h"

namespace Verdalith {

class Animal : public Engine::Component {
public:
    static constexpr float FleeCheckInterval = 0.5f;
    static constexpr float FleeDistance = 4.0f;  // the mower closer than this scares the animal
    static constexpr float FleeStep = 5.0f;

    Engine::Ref<Engine::NavAgent> agent;
    Engine::Ref<Engine::Animator> animator;
    float animatorSpeed = 1;
    Vec2 walkDelay{0, 0};
    float maxWalkDistance = 3;

    // One wander step; only ever called through Schedule("Move", ...).
    void Move();

    void BeforeFirstFrame() override;
    void OnFrame() override;

    // Animals alive in play now (the run report's count).
    static int AliveCount();

private:
    Engine::Sequence Life();
    void ScheduleMove();
};

}  // namespace Verdalith
