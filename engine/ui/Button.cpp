#include "engine/ui/Button.h"

#include <algorithm>

#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"

namespace Engine {

static Registration<Button> buttonType("Button", [](auto& t) {
    t.Field("interactable", &Button::interactable);
    t.Field("onClick", &Button::onClick);
    t.Op("Click", &Button::Click);
});

bool Button::IsInteractable() const {
    return interactable && Active() && OpacityGroup::EffectiveInteractable(GetObject());
}

void Button::Click() {
    if (!IsInteractable()) return;
    onClick.Invoke();
    clicked.Invoke();
}

bool Button::Pressed() const {
    // Asked of the input rather than counted here, so a pointer forgotten by a reset of the
    // input never leaves the button stuck down.
    return std::any_of(pressedBy.begin(), pressedBy.end(), [](int id) { return UIInput::IsPointerDown(id); });
}

void Button::OnPointerDown(PointerEvent& e) {
    if (!IsInteractable()) return;
    if (std::find(pressedBy.begin(), pressedBy.end(), e.pointerId) == pressedBy.end())
        pressedBy.push_back(e.pointerId);
}

void Button::OnPointerUp(PointerEvent& e) {
    pressedBy.erase(std::remove(pressedBy.begin(), pressedBy.end(), e.pointerId), pressedBy.end());
}

void Button::OnPointerClick(PointerEvent&) {
    Click();
}

}  // namespace Engine
