// SaveLoad: the progress and settings files — reading both at start-up, writing either whole
// and atomically, and throwing away a file of another version.
// Sections: member look-ups · wire forms of the records (and loading one) · paths and records ·
// start-up · save · encode and decode.
#include "src/save/SaveLoad.h"

#include "engine/scene/Startup.h"

#include <exception>
#include <optional>
#include <utility>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "src/save/Nrbf.h"

namespace Zorvane::GameKit {

namespace {

using Engine::Files;
using Engine::Log;

struct HeldRecords {
    GameKit::ProgressData progress;
    GameKit::SettingsData settings;
};

HeldRecords& Held() {
    static HeldRecords held;
    return held;
}

std::string Quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// ---- member look-ups --------------------------------------------------------------------

// Member look-ups by name with the kind checked, so that a file written with the members in another
// order reads the same and a member of the wrong type is refused rather than misread.
const Nrbf::Member* Find(const Nrbf::ClassRecord& r, std::string_view name, std::string& error) {
    const Nrbf::Member* m = r.Find(name);
    if (!m) error = "member " + Quoted(name) + " is missing";
    return m;
}

bool GetInt32(const Nrbf::ClassRecord& r, std::string_view name, int32_t& out, std::string& error) {
    const Nrbf::Member* m = Find(r, name, error);
    if (!m) return false;
    if (m->value.Kind() != Nrbf::ValueKind::Int32) {
        error = "member " + Quoted(name) + " is not an Int32";
        return false;
    }
    out = m->value.AsInt32();
    return true;
}

bool GetBoolean(const Nrbf::ClassRecord& r, std::string_view name, bool& out, std::string& error) {
    const Nrbf::Member* m = Find(r, name, error);
    if (!m) return false;
    if (m->value.Kind() != Nrbf::ValueKind::Boolean) {
        error = "member " + Quoted(name) + " is not a Boolean";
        return false;
    }
    out = m->value.AsBoolean();
    return true;
}

bool GetText(const Nrbf::ClassRecord& r, std::string_view name, std::optional<std::string>& out,
             std::string& error) {
    const Nrbf::Member* m = Find(r, name, error);
    if (!m) return false;
    if (!m->value.IsString()) {
        error = "member " + Quoted(name) + " is not a String";
        return false;
    }
    out = m->value.Kind() == Nrbf::ValueKind::NullString ? std::nullopt
                                                         : std::optional<std::string>(m->value.AsString());
    return true;
}

// ---- wire forms of the records ----------------------------------------------------------

// The wire form of each record: its class name, its members in writing order, and how to fill it from
// a decoded stream (Version is handled by Decode, since it decides whether the rest is read at all).
template <typename T>
struct Codec;

template <>
struct Codec<GameKit::ProgressData> {
    static constexpr std::string_view ClassName = SaveLoad::ProgressClassName;
    static constexpr std::string_view MemberList = "Version, Level, Coins";
    static constexpr std::size_t MemberCount = 3;
    static constexpr std::size_t OptionalCount = 0;

    static std::vector<Nrbf::Member> Members(const GameKit::ProgressData& d) {
        return {{"Version", Nrbf::Value::Int32(d.Version)},
                {"Level", Nrbf::Value::Int32(d.Level)},
                {"Coins", Nrbf::Value::Int32(d.Coins)}};
    }

    static bool Fill(const Nrbf::ClassRecord& r, GameKit::ProgressData& d, std::string& error) {
        return GetInt32(r, "Level", d.Level, error) && GetInt32(r, "Coins", d.Coins, error);
    }
};

template <>
struct Codec<GameKit::SettingsData> {
    static constexpr std::string_view ClassName = SaveLoad::SettingsClassName;
    static constexpr std::string_view MemberList = "Version, Sounds, Vibration, LangCode[, SeenHints]";
    static constexpr std::size_t MemberCount = 4;
    // SeenHints came later: files without it are the same version and stay readable.
    static constexpr std::size_t OptionalCount = 1;

    static std::vector<Nrbf::Member> Members(const GameKit::SettingsData& d) {
        std::vector<Nrbf::Member> m{
            {"Version", Nrbf::Value::Int32(d.Version)},
            {"Sounds", Nrbf::Value::Boolean(d.Sounds)},
            {"Vibration", Nrbf::Value::Boolean(d.Vibration)},
            {"LangCode", d.LangCode ? Nrbf::Value::String(*d.LangCode) : Nrbf::Value::NullString()}};
        if (!d.SeenHints.empty()) m.push_back({"SeenHints", Nrbf::Value::String(d.SeenHints)});
        return m;
    }

    static bool Fill(const Nrbf::ClassRecord& r, GameKit::SettingsData& d, std::string& error) {
        if (!(GetBoolean(r, "Sounds", d.Sounds, error) && GetBoolean(r, "Vibration", d.Vibration, error) &&
              GetText(r, "LangCode", d.LangCode, error)))
            return false;
        if (r.members.size() == MemberCount) return true;
        std::optional<std::string> seen;
        if (!GetText(r, "SeenHints", seen, error)) return false;
        d.SeenHints = seen.value_or(std::string());
        return true;
    }
};

template <typename T>
std::vector<uint8_t> EncodeRecord(const T& data) {
    return Nrbf::Write(
        {std::string(Codec<T>::ClassName), std::string(SaveLoad::LibraryName), Codec<T>::Members(data)});
}

enum class LoadOutcome {
    Loaded,
    Missing,
    Discarded,    // gone from its place (deleted or moved aside): the defaults may be written there
    KeptInPlace,  // unreadable and could not be moved aside: writing over it would destroy it
};

template <ISaveable T>
LoadOutcome LoadFile(T& t, const std::string& path) {
    if (!Files::Exists(path)) return LoadOutcome::Missing;

    SaveLoad::Decoded<T> decoded;
    std::string readError;
    if (auto bytes = Files::ReadAll(path, Files::SaveCap, &readError))
        decoded = SaveLoad::Decode<T>(*bytes);
    else
        decoded.error = readError;

    switch (decoded.status) {
        case SaveLoad::DecodeStatus::Ok:
            t.Clone(decoded.record);
            return LoadOutcome::Loaded;
        case SaveLoad::DecodeStatus::OtherVersion:
            Log::Info("Save file '" + path + "' holds format version " +
                      std::to_string(decoded.record.Version) + ", this build reads version " +
                      std::to_string(T::GlobalVersion) + "; it is replaced by the defaults");
            Files::Delete(path);
            return LoadOutcome::Discarded;
        case SaveLoad::DecodeStatus::Bad:
            break;
    }

    const std::string aside = path + ".bad";
    std::string moveError;
    if (Files::Move(path, aside, &moveError)) {
        Log::Error("Save file '" + path + "' cannot be read (" + decoded.error + "); moved aside to '" +
                   aside + "' and replaced by the defaults");
        return LoadOutcome::Discarded;
    }
    Log::Error("Save file '" + path + "' cannot be read (" + decoded.error + ") nor moved aside (" +
               moveError + "); it is left in place and the defaults are used");
    return LoadOutcome::KeptInPlace;
}

template <ISaveable T>
void LoadOrWriteDefaults(T& held, const std::string& path) {
    try {
        const LoadOutcome outcome = LoadFile(held, path);
        if (outcome == LoadOutcome::Missing || outcome == LoadOutcome::Discarded) SaveLoad::Save(held, path);
    } catch (const std::exception& e) {
        // Start-up goes on with whatever the held record has; the other file must still be read.
        Log::Error("Save file '" + path + "' cannot be loaded: " + e.what());
    }
}

}  // namespace

namespace {
Engine::StartupEntry saveLoadEntry(Engine::StartupMoment::BeforeFirstScene, "SaveLoad.Init",
                                   [] { SaveLoad::Init(); });
}  // namespace

// ---- paths and records ------------------------------------------------------------------

namespace {
std::string (*&FreshInstallLanguage())() {
    static std::string (*source)() = nullptr;
    return source;
}
}  // namespace

void SaveLoad::SetFreshInstallLanguage(std::string (*source)()) {
    FreshInstallLanguage() = source;
}

std::string SaveLoad::DirPath() {
    return Engine::DataFolder::Path() + "/save";
}
std::string SaveLoad::ProgressPath() {
    return DirPath() + "/progress.dat";
}
std::string SaveLoad::SettingsPath() {
    return DirPath() + "/settings.dat";
}

const GameKit::ProgressData& SaveLoad::ProgressData() {
    return Held().progress;
}
const GameKit::SettingsData& SaveLoad::SettingsData() {
    return Held().settings;
}

// ---- start-up ---------------------------------------------------------------------------

void SaveLoad::Init() {
    const std::string dir = DirPath();
    if (!Files::DirExists(dir)) {
        std::string error;
        if (!Files::CreateDir(dir, &error))
            Log::Error("Save folder '" + dir + "' cannot be created (" + error +
                       "); progress and settings are not kept");
    }
    LoadOrWriteDefaults(Held().progress, ProgressPath());
    // A fresh install speaks the system's language when the game has it; a file that exists,
    // even one about to be replaced, means the player has been here and keeps the default.
    if (!Files::Exists(SettingsPath()))
        if (auto source = FreshInstallLanguage()) Held().settings.LangCode = source();
    LoadOrWriteDefaults(Held().settings, SettingsPath());
}

// ---- save -------------------------------------------------------------------------------

template <ISaveable T>
bool SaveLoad::Load(T& t, const std::string& path) {
    return LoadFile(t, path) == LoadOutcome::Loaded;
}

template <ISaveable T>
bool SaveLoad::Save(const T& t, const std::string& path) {
    T copy;
    copy.Clone(t);
    // A file of another version is thrown away at the next start-up, so none is ever written.
    copy.Version = T::GlobalVersion;

    std::vector<uint8_t> bytes;
    try {
        bytes = Encode(copy);
    } catch (const std::exception& e) {
        Log::Error("Save file '" + path + "' was not written (" + e.what() + "); the previous file is kept");
        return false;
    }
    std::string error;
    // The folder may have gone since start-up (a cleaner, the player); the save still lands.
    const std::string folder = path.substr(0, path.find_last_of('/'));
    if (!Files::DirExists(folder)) Files::CreateDir(folder);
    if (!Files::WriteAll(path, bytes, &error)) {
        Log::Error("Save file '" + path + "' was not written (" + error + "); the previous file is kept");
        return false;
    }
    return true;
}

bool SaveLoad::SaveProgress(const GameKit::ProgressData& data) {
    return Save(data, ProgressPath());
}
bool SaveLoad::SaveSettings(const GameKit::SettingsData& data) {
    return Save(data, SettingsPath());
}

// ---- encode and decode ------------------------------------------------------------------

std::vector<uint8_t> SaveLoad::Encode(const GameKit::ProgressData& data) {
    return EncodeRecord(data);
}
std::vector<uint8_t> SaveLoad::Encode(const GameKit::SettingsData& data) {
    return EncodeRecord(data);
}

template <ISaveable T>
SaveLoad::Decoded<T> SaveLoad::Decode(std::span<const uint8_t> bytes) {
    Decoded<T> out;
    Nrbf::ReadResult read = Nrbf::Read(bytes);
    if (!read.ok) {
        out.error = std::move(read.error);
        return out;
    }
    const Nrbf::ClassRecord& r = read.record;
    if (r.className != Codec<T>::ClassName) {
        out.error = "root object is of class " + Quoted(r.className) + ", not " + Quoted(Codec<T>::ClassName);
        return out;
    }
    int32_t version = 0;
    if (!GetInt32(r, "Version", version, out.error)) return out;
    // Another version may have other members; it is recognised by Version alone and not read further.
    if (version != T::GlobalVersion) {
        out.status = DecodeStatus::OtherVersion;
        out.record.Version = version;
        return out;
    }
    const std::size_t count = r.members.size();
    if (count < Codec<T>::MemberCount || count > Codec<T>::MemberCount + Codec<T>::OptionalCount) {
        std::string expected = std::to_string(Codec<T>::MemberCount);
        if (Codec<T>::OptionalCount > 0)
            expected += " to " + std::to_string(Codec<T>::MemberCount + Codec<T>::OptionalCount);
        out.error = "class " + Quoted(r.className) + " has " + std::to_string(count) + " members, expected " +
                    expected + " (" + std::string(Codec<T>::MemberList) + ")";
        return out;
    }
    if (!Codec<T>::Fill(r, out.record, out.error)) {
        out.record = T{};
        return out;
    }
    out.status = DecodeStatus::Ok;
    return out;
}

void SaveLoad::Reset() {
    Held() = HeldRecords{};
}

template bool SaveLoad::Load<GameKit::ProgressData>(GameKit::ProgressData&, const std::string&);
template bool SaveLoad::Load<GameKit::SettingsData>(GameKit::SettingsData&, const std::string&);
template bool SaveLoad::Save<GameKit::ProgressData>(const GameKit::ProgressData&, const std::string&);
template bool SaveLoad::Save<GameKit::SettingsData>(const GameKit::SettingsData&, const std::string&);
template SaveLoad::Decoded<GameKit::ProgressData> SaveLoad::Decode<GameKit::ProgressData>(
    std::span<const uint8_t>);
template SaveLoad::Decoded<GameKit::SettingsData> SaveLoad::Decode<GameKit::SettingsData>(
    std::span<const uint8_t>);

}  // namespace Zorvane::GameKit
