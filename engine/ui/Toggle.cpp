/*
 * Lets clicks and code flip a stored on/off value, updating the value and its graphic before the
 * listeners run, so that they see the new state.
 */
#include "engine/ui/Toggle.h"

#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"

namespace Engine {

static Registration<Toggle> toggleType("Toggle", [](auto& t) {
    t.Field("isOn", &Toggle::isOn);
    t.Field("interactable", &Toggle::interactable);
    t.Field("graphic", &Toggle::graphic);
    t.Field("onValueChanged", &Toggle::onValueChanged);
    t.Op("SetIsOn", &Toggle::SetIsOn);
});

void Toggle::SetIsOn(bool on) {
    // A listener that sets the same value again stops here instead of notifying without end.
    if (on == isOn) return;
    SetIsOnWithoutNotify(on);
    onValueChanged.Invoke();
    valueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn = on;
    ShowGraphic();
}

bool Toggle::IsInteractable() const {
    return interactable && Active() && OpacityGroup::EffectiveInteractable(GetObject());
}

void Toggle::OnPointerClick(PointerEvent&) {
    if (IsInteractable()) SetIsOn(!isOn);
}

void Toggle::ShowGraphic() {
    if (Object* g = graphic.Get()) g->SetShown(isOn);
}

}  // namespace Engine
