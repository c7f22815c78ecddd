// Tutorial: the first minute of the first level teaches itself. A hand sweeps side to side
// over "drag to steer" until the player's first drag; then an arrow beside the mower points at
// the next thing worth doing (the nearest standing grass while the trailer has room, the
// building the load can pay into when it can), and fades out once the first building is bought.
//   - It only draws: no pause, no input of its own (nothing it shows catches the pointer), so
//     the autopilot and headless runs play as without it.
//   - It runs by itself (autoAdvance) on the first level, and each step is also an operation,
//     so scene data (a trigger zone, a state anchor) can drive it instead.
#pragma once

#include <optional>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIRect.h"

namespace Zorvane::GameKit {

class Tutorial : public Engine::Component {
public:
    enum class Steps { Off = 0, DragHint = 1, Guide = 2, Fading = 3, Done = 4 };
    enum class Targets { Auto = 0, Field = 1, Building = 2 };

    // The drag hint (hand and text) and the hand that sweeps in it.
    Engine::Ref<Engine::Object> hint;
    Engine::Ref<Engine::UIRect> hand;
    // The guide arrow (pointing up at zero turn) and the group that fades it.
    Engine::Ref<Engine::UIRect> guide;
    Engine::Ref<Engine::OpacityGroup> guideGroup;
    float handTravel = 90.0f;    // pixels to each side
    float handPeriod = 1.6f;     // seconds of one sweep there and back
    float guideRadius = 120.0f;  // pixels from the mower's screen position
    float fadeTime = 0.8f;
    // Run the steps by itself; off, only scene-data calls move it on.
    bool autoAdvance = true;
    // Only on the first level (level index 0), as a newcomer meets it.
    bool firstLevelOnly = true;

    Steps Step() const { return step; }
    Targets Target() const { return target; }
    // Where the arrow points this frame, when it points anywhere.
    std::optional<Engine::Vec3> GuideGoal() const { return goal; }

    // Steps, callable from scene data.
    void ShowDragHint();
    void DragDone();
    void PointAuto();
    void PointAtField();
    void PointAtBuilding();
    void Finish();
    void Skip();

    void BeforeFirstFrame() override;
    void OnFrame() override;

private:
    void Apply();
    std::optional<Engine::Vec3> ChooseGoal() const;
    static int BoughtCount();

    Steps step = Steps::Off;
    Targets target = Targets::Auto;
    float stepTime = 0;
    int boughtAtStart = 0;
    std::optional<Engine::Vec3> goal;
};

}  // namespace Zorvane::GameKit
