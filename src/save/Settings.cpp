#include "src/save/Settings.h"

#include "engine/audio/Audio.h"
#include "engine/platform/Report.h"
#include "engine/scene/Sequence.h"
#include "engine/scene/Startup.h"
#include "src/save/SaveLoad.h"
#include "src/shared/Utils.h"

namespace Zorvane::GameKit {

namespace {
Engine::StartupEntry adjustEntry(Engine::StartupMoment::AfterFirstSceneLoaded, "Settings.AdjustVolume",
                                 [] { Settings::AdjustVolume(); });

Engine::ReportProvider report([](nlohmann::json& j) {
    j["settings"] = {{"sounds", Settings::Sounds()},
                     {"vibration", Settings::Vibration()},
                     {"langCode", Settings::LangCode()}};
});

// Applies the sound preference two frame ends later, with the value current then.
Engine::Sequence MixerVolumeSequence() {
    co_await Engine::WaitFrameEnd();
    co_await Engine::NextFrame();
    co_await Engine::WaitFrameEnd();
    if (auto mixer = Utils::Mixer())
        mixer->SetFloat("volume", Settings::Sounds() ? Settings::MixerVolume : -80.0f);
}
}  // namespace

bool Settings::Sounds() {
    Load();
    return sounds;
}

bool Settings::Vibration() {
    Load();
    return vibration;
}

std::string Settings::LangCode() {
    Load();
    return langCode.value_or(std::string());
}

// A write loads first: otherwise a write before any read would save the other two
// preferences as launch defaults (wiping the saved language) and the next read would
// bring back the old value of the one just written.
void Settings::SetSounds(bool value) {
    Load();
    sounds = value;
    Save();
}

void Settings::SetVibration(bool value) {
    Load();
    vibration = value;
    Save();
}

void Settings::SetLangCode(std::string value) {
    Load();
    langCode = std::move(value);
    Save();
}

bool Settings::HintSeen(const std::string& id) {
    Load();
    if (id.empty()) return false;
    for (size_t at = 0; at <= seenHints.size();) {
        size_t end = seenHints.find(',', at);
        if (end == std::string::npos) end = seenHints.size();
        if (seenHints.compare(at, end - at, id) == 0) return true;
        at = end + 1;
    }
    return false;
}

void Settings::SetHintSeen(const std::string& id) {
    // A comma would split the id into two others when the list is read back.
    if (id.empty() || id.find(',') != std::string::npos || HintSeen(id)) return;
    seenHints += (seenHints.empty() ? "" : ",") + id;
    Save();
}

void Settings::Load() {
    if (loaded) return;
    const GameKit::SettingsData& d = SaveLoad::SettingsData();
    sounds = d.Sounds;
    vibration = d.Vibration;
    langCode = d.LangCode;
    seenHints = d.SeenHints;
    loaded = true;
    AdjustVolume();
}

void Settings::Save() {
    SaveLoad::SaveSettings(GameKit::SettingsData(sounds, vibration, langCode, seenHints));
    AdjustVolume();
}

void Settings::AdjustVolume() {
    if (!Utils::Mixer()) {
        Engine::Audio::SetListenerVolume(Sounds() ? GameVolume : 0.0f);
        return;
    }
    SequenceHost::Instance()->StartSequence(MixerVolumeSequence());
}

void Settings::Reset() {
    loaded = false;
    sounds = true;
    vibration = true;
    langCode.reset();
    seenHints.clear();
}

}  // namespace Zorvane::GameKit
