// Localisation: the table of interface texts by text id and language code, loaded from
// the shipped asset "languages" at start-up, and StringRead, which writes a looked-up
// text (with prefix, postfix and case change) into another element's "text".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/scene/Component.h"
#include "engine/scene/Registry.h"

namespace Zorvane::GameKit {

class LanguageManager {
public:
    using OnReload = Engine::Event<>;
    LanguageManager() = delete;

    static inline bool overrideLanguage = false;
    static inline std::string overrideLanguageKey = "en";
    static inline OnReload onReload;
    static const std::vector<std::string> LangCodes;
    static const std::vector<std::string> LangNames;

    static void Init();
    static void Load();
    static void Reload();
    static std::string GetString(const std::string& id);
    static bool IsLoaded() { return strings.has_value(); }

    // The offered language a POSIX locale name ("pt_BR.UTF-8", "zh_TW", "de") stands for, or "en"
    // for one the game does not offer ("C", "POSIX", empty, unknown).
    static std::string LanguageOfLocale(std::string_view locale);
    // The language of the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
    static std::string SystemLanguage();
    // Index of a code in LangCodes, or -1.
    static int IndexOf(const std::string& code);

    // The text of the asset, or none when it was missing; settable for tests.
    static inline std::optional<std::string> languageFile;
    static void Reset();

private:
    static inline std::optional<std::map<std::string, std::map<std::string, std::string>>> strings;
};

class StringRead : public Engine::Component {
public:
    enum class CaseTypes { None = 0, Lower = 1, Upper = 2 };

    Engine::Ref<Engine::Component> target;
    std::string id;
    CaseTypes caseType = CaseTypes::None;
    std::string prefix;
    std::string postfix;

    void Change(std::string newId);
    void Change(std::string newId, std::string newPostfix);
    void Change(std::string newId, std::string newPrefix, std::string newPostfix);
    void Reload();

    void BeforeFirstFrame() override;
    void OnEnabled() override;
    void OnDisabled() override;

    // Case change of UTF-8 text for the scripts the game ships (Latin, Greek, Cyrillic);
    // other characters pass unchanged.
    static std::string ToUpper(const std::string& text);
    static std::string ToLower(const std::string& text);

private:
    const Engine::FieldInfo* textProperty = nullptr;
};

}  // namespace Zorvane::GameKit

namespace Engine {
template <>
struct EnumNames<Zorvane::GameKit::StringRead::CaseTypes> {
    static const std::vector<std::pair<Zorvane::GameKit::StringRead::CaseTypes, std::string>>& Get() {
        using C = Zorvane::GameKit::StringRead::CaseTypes;
        static const std::vector<std::pair<C, std::string>> names{
            {C::None, "None"}, {C::Lower, "Lower"}, {C::Upper, "Upper"}};
        return names;
    }
};
}  // namespace Engine
