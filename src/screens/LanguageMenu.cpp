#include "src/screens/LanguageMenu.h"

#include "engine/scene/Registry.h"
#include "src/language/LanguageManager.h"
#include "src/save/Settings.h"
#include "src/screens/GameUI.h"
#include "src/state/GameController.h"

namespace Zorvane::GameKit {

namespace {
Engine::Registration<LanguageMenu> languageMenuType("LanguageMenu", [](auto& t) {
    t.Field("button", &LanguageMenu::button);
    t.Field("buttonLabel", &LanguageMenu::buttonLabel);
    t.Field("list", &LanguageMenu::list);
    t.Field("items", &LanguageMenu::items);
    t.Field("marks", &LanguageMenu::marks);
    t.Field("endGroup", &LanguageMenu::endGroup);
    t.Op("Open", &LanguageMenu::Open);
    t.Op("Close", &LanguageMenu::Close);
    t.Op("Toggle", &LanguageMenu::Toggle);
    t.Op("Choose", &LanguageMenu::Choose);
});

void Show(const Engine::Ref<Engine::Object>& o, bool on) {
    if (Engine::Object* p = o.Get(); p && p->Shown() != on) p->SetShown(on);
}

void ClickSound() {
    if (GameUI* ui = GameUI::Instance()) ui->Click();
}
}  // namespace

bool LanguageMenu::IsOpen() const {
    const Engine::Object* o = list.Get();
    return o && o->Shown();
}

void LanguageMenu::Open() {
    Refresh();
    Show(list, true);
}

void LanguageMenu::Close() {
    Show(list, false);
}

void LanguageMenu::Toggle() {
    ClickSound();
    if (IsOpen())
        Close();
    else
        Open();
}

void LanguageMenu::Choose(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(LanguageManager::LangCodes.size())) return;
    ClickSound();
    const std::string& code = LanguageManager::LangCodes[static_cast<size_t>(index)];
    if (Settings::LangCode() != code) {
        Settings::SetLangCode(code);
        LanguageManager::Reload();
    }
    Refresh();
    Close();
}

void LanguageMenu::BeforeFirstFrame() {
    Refresh();
    Close();
}

void LanguageMenu::OnFrame() {
    const GameStates state = GameController::GameState();
    const Engine::OpacityGroup* end = endGroup.Get();
    const bool between =
        state == GameStates::Pre || (state != GameStates::Game && (!end || end->Alpha() >= 0.99f));
    Show(button, between);
    if (!between) Close();
}

void LanguageMenu::Refresh() {
    const int current = LanguageManager::IndexOf(Settings::LangCode());
    const auto& names = LanguageManager::LangNames;
    for (size_t i = 0; i < items.size() && i < names.size(); i++)
        if (Engine::UIText* t = items[i].Get()) t->SetText(names[i]);
    for (size_t i = 0; i < marks.size(); i++) Show(marks[i], static_cast<int>(i) == current);
    if (Engine::UIText* label = buttonLabel.Get())
        label->SetText(current >= 0 ? names[static_cast<size_t>(current)] : Settings::LangCode());
}

}  // namespace Zorvane::GameKit
