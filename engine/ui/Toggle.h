// Toggle: an on/off switch flipped by a click.
//   - SetIsOn raises the value-changed notice when the value changes: first the actions
//     bound in scene data (onValueChanged), then code listeners (valueChanged, given the new
//     value). SetIsOnWithoutNotify changes it silently, for code restoring a saved setting.
//   - graphic: shown exactly while the toggle is on (the check mark).
//   - Not interactable (its own flag, or a group above it): clicks do not flip it; code
//     still can.
#pragma once

#include "engine/core/Event.h"
#include "engine/scene/SceneEvent.h"
#include "engine/ui/UIInput.h"

namespace Engine {

class Toggle : public Component, public IPointerClickHandler {
public:
    bool isOn = false;
    bool interactable = true;
    Ref<Object> graphic;
    SceneEvent onValueChanged;
    Event<bool> valueChanged;

    bool IsOn() const { return isOn; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    bool IsInteractable() const;

    void OnEnabled() override { ShowGraphic(); }
    void OnPointerClick(PointerEvent& e) override;

private:
    void ShowGraphic();
};

}  // namespace Engine
