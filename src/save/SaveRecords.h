// The two records the save files hold. GameController and Settings own them (as
// GameController::ProgressData and Settings::SettingsData); they live here so that SaveLoad can read
// and write them without depending on either owner.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace Zorvane::GameKit {

// What SaveLoad needs of a saved record: the format version this build reads and writes, the version
// stored in an instance, defaults from the empty constructor, and Clone from another record.
template <typename T>
concept ISaveable = std::default_initializable<T> && std::copyable<T> && requires(T& t, const T& other) {
    { T::GlobalVersion } -> std::convertible_to<int32_t>;
    { t.Version } -> std::convertible_to<int32_t>;
    t.Clone(other);
};

struct ProgressData {
    static constexpr int32_t GlobalVersion = 1;

    int32_t Version = GlobalVersion;
    int32_t Level = 0;
    int32_t Coins = 0;

    ProgressData() = default;
    ProgressData(int32_t level, int32_t coins) : Level(level), Coins(coins) {}

    // Version is copied from any record; the values only from a record of this type.
    template <typename Other>
    void Clone(const Other& clone) {
        Version = clone.Version;
        if constexpr (std::is_same_v<Other, ProgressData>) {
            Level = clone.Level;
            Coins = clone.Coins;
        }
    }

    bool operator==(const ProgressData&) const = default;
};

struct SettingsData {
    static constexpr int32_t GlobalVersion = 1;

    int32_t Version = GlobalVersion;
    bool Sounds = true;
    bool Vibration = true;
    // No value is a legal state of the file (it is stored as a null object), so it is kept apart from "".
    std::optional<std::string> LangCode = "en";
    // The level hints already shown, by id, comma-separated. Written only once there is one, so
    // a file from before hints existed and a file of a player who has seen none read the same.
    std::string SeenHints;

    SettingsData() = default;
    SettingsData(bool sounds, bool vibration, std::optional<std::string> langCode, std::string seenHints = {})
        : Sounds(sounds),
          Vibration(vibration),
          LangCode(std::move(langCode)),
          SeenHints(std::move(seenHints)) {}

    template <typename Other>
    void Clone(const Other& clone) {
        Version = clone.Version;
        if constexpr (std::is_same_v<Other, SettingsData>) {
            Sounds = clone.Sounds;
            Vibration = clone.Vibration;
            LangCode = clone.LangCode;
            SeenHints = clone.SeenHints;
        }
    }

    bool operator==(const SettingsData&) const = default;
};

static_assert(ISaveable<ProgressData>);
static_assert(ISaveable<SettingsData>);

}  // namespace Zorvane::GameKit
