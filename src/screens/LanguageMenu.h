// LanguageMenu: the player's choice of language. A small button on the pre-game and end screens
// names the current language in its own words; it opens a list of every offered language, each
// by its own name (LanguageManager::LangNames), and a choice is written through
// Settings::LangCode and shown at once (the table is reloaded, every text looks itself up again).
//   - The button shows only while no level is being played, so it never sits in the way of
//     the drag that steers the mower.
#pragma once

#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIText.h"

namespace Zorvane::GameKit {

class LanguageMenu : public Engine::Component {
public:
    Engine::Ref<Engine::Object> button;
    Engine::Ref<Engine::UIText> buttonLabel;
    Engine::Ref<Engine::Object> list;
    // One label per offered language, in LangCodes order; a button per label calls Choose(i).
    std::vector<Engine::Ref<Engine::UIText>> items;
    // Drawn behind the current language's item.
    std::vector<Engine::Ref<Engine::Object>> marks;
    // The end screen's group: after a level the button waits until the screen has come in.
    Engine::Ref<Engine::OpacityGroup> endGroup;

    void Open();
    void Close();
    void Toggle();
    // Index into LangCodes; others are ignored.
    void Choose(int32_t index);
    bool IsOpen() const;

    void BeforeFirstFrame() override;
    void OnFrame() override;

private:
    void Refresh();
};

}  // namespace Zorvane::GameKit
