// Settings: the player's three preferences — sounds, vibration and the language code — and the
// level hints already shown, so each is taught once per install.
// Loaded lazily from the record the save files read at start-up, saved whole on every
// change, and applied to the audio output: through the master mixer's "volume" when the
// mixer asset exists, else through the master listener volume.
#pragma once

#include <optional>
#include <string>

#include "src/save/SaveRecords.h"

namespace Zorvane::GameKit {

class Settings {
public:
    using SettingsData = GameKit::SettingsData;
    Settings() = delete;

    static constexpr float GameVolume = 0.8f;
    static constexpr float MixerVolume = -3.0f;

    static bool Sounds();
    static void SetSounds(bool value);
    static bool Vibration();
    static void SetVibration(bool value);
    // The language code; empty when the record holds none.
    static std::string LangCode();
    static void SetLangCode(std::string value);
    // Hint ids are short snake_case names; one is remembered once and never forgotten.
    static bool HintSeen(const std::string& id);
    static void SetHintSeen(const std::string& id);

    static void Load();
    static void Save();
    static void AdjustVolume();

    static bool Loaded() { return loaded; }
    // Back to launch values, for tests.
    static void Reset();

private:
    static inline bool loaded = false;
    static inline bool sounds = true;
    static inline bool vibration = true;
    static inline std::optional<std::string> langCode;
    static inline std::string seenHints;
};

}  // namespace Zorvane::GameKit
