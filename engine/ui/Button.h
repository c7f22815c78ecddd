// Button: a control that acts when clicked (a down and an up on it with no drag between).
//   - onClick: actions bound in scene data, run first; clicked: listeners added in code.
//   - Not interactable (its own flag, or a group above it): clicks do nothing and it never
//     shows as pressed, but it still catches the pointer.
//   - Pressed() holds while a pointer that went down on the button is still down, for the
//     pressed look.
#pragma once

#include <vector>

#include "engine/core/Event.h"
#include "engine/scene/SceneEvent.h"
#include "engine/ui/UIInput.h"

namespace Engine {

class Button : public Component,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler {
public:
    bool interactable = true;
    SceneEvent onClick;
    Event<> clicked;

    // Acts as if clicked, when interactable and active.
    void Click();
    bool IsInteractable() const;
    bool Pressed() const;

    void OnPointerDown(PointerEvent& e) override;
    void OnPointerUp(PointerEvent& e) override;
    void OnPointerClick(PointerEvent& e) override;
    void OnDisabled() override { pressedBy.clear(); }

private:
    std::vector<int> pressedBy;  // pointer ids
};

}  // namespace Engine
