// SaveLoad: the player's progress and settings between runs, in two small files under the app's data
// folder, each one [MS-NRBF] stream (see Nrbf.h) holding one record.
//
//   - Init() runs once before the first scene: it reads both files into the held records, or writes
//     the defaults where a file is missing, of another format version, or unreadable.
//   - ProgressData() / SettingsData() are what was read at start-up; later saves do not change them.
//   - SaveProgress() / SaveSettings() rewrite a file at once, whole and atomically.
//
// Nothing here throws or stops the game: a file that cannot be decoded is moved aside to "<file>.bad"
// (replacing an older one) so that the player's data is never destroyed unseen, and a failed write
// leaves the previous file in place. Both are logged as errors.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/save/SaveRecords.h"

namespace Zorvane::GameKit {

class SaveLoad {
public:
    SaveLoad() = delete;

    // The names on the wire. Readers of the format find the record type by them, so they never change.
    static constexpr std::string_view LibraryName =
        "Verdalith, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
    static constexpr std::string_view ProgressClassName = "Zorvane.GameKit.GameController+ProgressData";
    static constexpr std::string_view SettingsClassName = "Zorvane.GameKit.Settings+SettingsData";

    // Built on every use, so that a data folder set after start-up (tests, --data-dir) is honoured.
    static std::string DirPath();       // data folder + "/save"
    static std::string ProgressPath();  // DirPath() + "/progress.dat"
    static std::string SettingsPath();  // DirPath() + "/settings.dat"

    // The records held since start-up (defaults until Init has read the files).
    static const GameKit::ProgressData& ProgressData();
    static const GameKit::SettingsData& SettingsData();

    // Start-up entry: creates the folder, then loads each file or writes the held defaults in its place.
    static void Init();
    // Where a fresh install takes its language from (the language table hands in the system's
    // language as the game's code loads); without one it keeps the record's default.
    static void SetFreshInstallLanguage(std::string (*source)());

    // Load, Save and Decode exist for ProgressData and SettingsData (instantiated in SaveLoad.cpp).
    //
    // Fills `t` from the file at `path` and returns true; otherwise leaves `t` alone and returns false:
    // no file; a file of another format version (deleted); a file that cannot be decoded (moved aside
    // to path + ".bad").
    template <ISaveable T>
    static bool Load(T& t, const std::string& path);

    // Writes a copy of `t`, always stamped with T::GlobalVersion, over the file at `path`. False (and an
    // error in the log, the previous file intact) when the record cannot be encoded or written.
    template <ISaveable T>
    static bool Save(const T& t, const std::string& path);
    static bool SaveProgress(const GameKit::ProgressData& data);
    static bool SaveSettings(const GameKit::SettingsData& data);

    // The file content of a record, as written. Throws std::invalid_argument when a text is not UTF-8.
    static std::vector<uint8_t> Encode(const GameKit::ProgressData& data);
    static std::vector<uint8_t> Encode(const GameKit::SettingsData& data);

    enum class DecodeStatus {
        Ok,            // `record` holds the file's values
        OtherVersion,  // a well-formed record of another format version; `record.Version` holds it
        Bad,           // not a stream of this record type; `error` says why and where
    };
    template <ISaveable T>
    struct Decoded {
        DecodeStatus status = DecodeStatus::Bad;
        T record;
        std::string error;
    };
    // Decodes by record structure and member names (any member order), never reading past `bytes`.
    // The library name is not checked: the class name and members identify the record, and a new
    // assembly version of the game must not make old saves unreadable.
    template <ISaveable T>
    static Decoded<T> Decode(std::span<const uint8_t> bytes);

    // Back to the state before first use (default held records). For tests and in-process restarts.
    static void Reset();
};

}  // namespace Zorvane::GameKit
