#include "src/language/LanguageManager.h"

#include <cctype>
#include <cstdlib>
#include <set>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/scene/Startup.h"
#include "engine/ui/Fonts.h"
#include "src/language/CSVReader.h"
#include "src/save/Settings.h"

namespace Zorvane::GameKit {

const std::vector<std::string> LanguageManager::LangCodes{
    "en", "ru", "de", "es", "fr", "hi", "it", "ja", "ko", "pl", "pt", "th", "tr", "zh_Hans", "zh_Hant", "ar"};
const std::vector<std::string> LanguageManager::LangNames{
    "English", "Русский", "Deutsch",   "Español", "français", "हिन्दी", "Italiano", "日本語",
    "한국어",  "polski",  "Português", "ไทย",     "Türkçe",   "汉语",  "漢語",     "العربية"};

namespace {
Engine::StartupEntry initEntry(Engine::StartupMoment::AfterFirstSceneLoaded, "LanguageManager.Init",
                               [] { LanguageManager::Init(); });

Engine::Registration<StringRead> stringReadType("StringRead", [](auto& t) {
    t.Field("target", &StringRead::target);
    t.Field("id", &StringRead::id);
    t.Field("caseType", &StringRead::caseType);
    t.Field("prefix", &StringRead::prefix);
    t.Field("postfix", &StringRead::postfix);
    t.Op("Reload", &StringRead::Reload);
    t.Op("Change", static_cast<void (StringRead::*)(std::string)>(&StringRead::Change));
});
}  // namespace

void LanguageManager::Init() {
    if (overrideLanguage) Settings::SetLangCode(overrideLanguageKey);
    strings.emplace();
    languageFile = Engine::Assets::LoadText("languages");
    Load();
    // Text is shaped in the player's language (it picks the CJK face, for one).
    Engine::Fonts::SetLanguage(Settings::LangCode());
}

void LanguageManager::Load() {
    if (!languageFile) return;
    if (!strings) strings.emplace();
    strings->clear();
    auto rows = CSVReader::ReadRows(*languageFile);
    if (rows.empty()) return;
    std::vector<std::string> codes(rows[0].begin() + (rows[0].empty() ? 0 : 1), rows[0].end());
    // A repeated code makes its second column unusable: rows that stop short of it still load.
    size_t repeatedField = std::string::npos;
    std::set<std::string> seen;
    for (size_t k = 0; k < codes.size(); k++)
        if (!seen.insert(codes[k]).second) {
            repeatedField = k + 1;
            break;
        }
    for (size_t r = 1; r < rows.size(); r++) {
        const auto& row = rows[r];
        if (row.empty()) continue;
        if (repeatedField != std::string::npos && row.size() > repeatedField) {
            Engine::Log::Error("languages: row " + std::to_string(r) + " ('" + row[0] +
                               "') has a text for '" + codes[repeatedField - 1] +
                               "', which occurs twice in the header; the rows from here on are not loaded");
            return;
        }
        if (row.size() > codes.size() + 1) {
            Engine::Log::Error(
                "languages: row " + std::to_string(r) + " ('" + row[0] +
                "') has more texts than the header has languages; the rows from here on are not loaded");
            return;
        }
        if (strings->count(row[0])) {
            Engine::Log::Error("languages: row " + std::to_string(r) + ": the id '" + row[0] +
                               "' occurs twice; the rows from here on are not loaded");
            return;
        }
        auto& texts = (*strings)[row[0]];
        for (size_t k = 1; k < row.size(); k++) texts[codes[k - 1]] = row[k];
    }
}

void LanguageManager::Reload() {
    Load();
    Engine::Fonts::SetLanguage(Settings::LangCode());
    onReload.Invoke();
}

std::string LanguageManager::GetString(const std::string& id) {
    const char* missing = "The given key was not present in the dictionary.";
    if (!strings) {
        Engine::Log::Info(id + " - the localisation table is not loaded yet.");
        return id;
    }
    auto row = strings->find(id);
    if (row == strings->end()) {
        Engine::Log::Info(id + " - " + missing);
        return id;
    }
    auto text = row->second.find(Settings::LangCode());
    if (text == row->second.end()) {
        Engine::Log::Info(id + " - " + missing);
        return id;
    }
    return text->second;
}

std::string LanguageManager::LanguageOfLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    const size_t sep = name.find_first_of("_-");
    std::string language(name.substr(0, sep));
    std::string territory(sep == std::string_view::npos ? std::string_view{} : name.substr(sep + 1));
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (language == "zh")
        return territory == "TW" || territory == "HK" || territory == "MO" || territory == "HANT" ? "zh_Hant"
                                                                                                  : "zh_Hans";
    if (language.size() >= 2 && language != "zh" && IndexOf(language) >= 0) return language;
    return "en";
}

std::string LanguageManager::SystemLanguage() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return LanguageOfLocale(v);
    return "en";
}

int LanguageManager::IndexOf(const std::string& code) {
    for (size_t i = 0; i < LangCodes.size(); i++)
        if (LangCodes[i] == code) return static_cast<int>(i);
    return -1;
}

void LanguageManager::Reset() {
    overrideLanguage = false;
    overrideLanguageKey = "en";
    onReload.Clear();
    strings.reset();
    languageFile.reset();
}

// ---- StringRead ------------------------------------------------------------------

void StringRead::Change(std::string newId) {
    id = std::move(newId);
    Reload();
}

void StringRead::Change(std::string newId, std::string newPostfix) {
    id = std::move(newId);
    postfix = std::move(newPostfix);
    Reload();
}

void StringRead::Change(std::string newId, std::string newPrefix, std::string newPostfix) {
    id = std::move(newId);
    prefix = std::move(newPrefix);
    postfix = std::move(newPostfix);
    Reload();
}

void StringRead::BeforeFirstFrame() {
    Engine::Component* t = target.Get();
    textProperty = t && t->Type() ? t->Type()->FindField("text") : nullptr;
    if (t && !textProperty)
        Engine::Log::Error("StringRead on '" + Name() + "': the target has no \"text\" property");
    Reload();
}

void StringRead::OnEnabled() {
    LanguageManager::onReload.Add(this, &StringRead::Reload);
    Reload();
}

void StringRead::OnDisabled() {
    LanguageManager::onReload.Remove(this, &StringRead::Reload);
}

void StringRead::Reload() {
    Engine::Component* t = target.Get();
    if (!textProperty || !t) return;
    std::string text = prefix + LanguageManager::GetString(id) + postfix;
    if (caseType == CaseTypes::Upper)
        text = ToUpper(text);
    else if (caseType == CaseTypes::Lower)
        text = ToLower(text);
    std::string err = textProperty->codec->Read(textProperty->toOwner(t), Engine::Json(text), {});
    if (!err.empty()) Engine::Log::Error("StringRead on '" + Name() + "': " + err);
}

namespace {

// Decodes one UTF-8 character at i; returns the code point and advances i. Malformed
// bytes come back as themselves, one at a time, so they pass through unchanged.
char32_t Decode(const std::string& s, size_t& i, size_t& len) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    auto cont = [&](size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    if (c < 0x80) {
        len = 1;
        return c;
    }
    if ((c & 0xE0) == 0xC0 && cont(1)) {
        len = 2;
        return ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
    }
    if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        len = 3;
        return ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    }
    if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        len = 4;
        return ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
    }
    len = 1;
    return 0xFFFFFFFF;
}

void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t Upper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;  // Latin-1
    if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper) return (c % 2 == 0) ? c - 1 : c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;  // Greek
    if (c >= 0x430 && c <= 0x44F) return c - 32;                // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

char32_t Lower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x17F) {
        bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper) return (c % 2 == 1) ? c + 1 : c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

template <typename F>
std::string MapCase(const std::string& text, F f) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        char32_t cp = Decode(text, i, len);
        if (cp == 0xFFFFFFFF)
            out += text[i];
        else
            Encode(f(cp), out);
        i += len;
    }
    return out;
}

}  // namespace

std::string StringRead::ToUpper(const std::string& text) {
    return MapCase(text, Upper);
}
std::string StringRead::ToLower(const std::string& text) {
    return MapCase(text, Lower);
}

}  // namespace Zorvane::GameKit
