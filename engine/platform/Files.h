// File operations and the app's persistent data folder. Whole-file writes go to a
// temporary file that is renamed over the target, so a failed write never leaves a
// half-written file behind and the previous content survives. Whole-file reads are capped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Files {
public:
    static bool Exists(const std::string& path);
    static bool DirExists(const std::string& path);
    // Anything at the path: a file, a folder, a pipe...
    static bool Present(const std::string& path);
    // Creates the folder and any missing parents; true when it exists afterwards.
    static bool CreateDir(const std::string& path, std::string* error = nullptr);
    // Every read names a cap on the size it accepts, each far above the largest file of its
    // kind the game ships, so that a hostile or broken file is refused before it is parsed
    // (parsing JSON takes some twenty times the file's size). The shipped scenes, templates
    // and other data files are under 100 KiB, the longest music track under 1 MiB.
    static constexpr size_t DataCap = size_t{4} << 20;      // scenes, templates, effects, tables
    static constexpr size_t TerrainCap = size_t{64} << 20;  // maps as text; Save refuses more
    static constexpr size_t ScriptCap = size_t{32} << 20;   // input scripts and recordings
    static constexpr size_t SoundCap = size_t{64} << 20;    // minutes of CD-quality sound
    static constexpr size_t ImageCap = size_t{16} << 20;
    static constexpr size_t SaveCap = size_t{4} << 20;
    // The cap of reads that name none: files the game did not ship and that are not data.
    static constexpr size_t MaxReadBytes = size_t{256} << 20;
    // Reads of anything but a regular file (a folder, a pipe, a device) and of files beyond
    // `cap` are refused with the reason, never thrown. No more than `cap` bytes are read, even
    // from a file that grows while it is read.
    static std::optional<std::vector<uint8_t>> ReadAll(const std::string& path, size_t cap,
                                                       std::string* error = nullptr);
    static std::optional<std::string> ReadText(const std::string& path, size_t cap,
                                               std::string* error = nullptr);
    static std::optional<std::vector<uint8_t>> ReadAll(const std::string& path,
                                                       std::string* error = nullptr) {
        return ReadAll(path, MaxReadBytes, error);
    }
    static std::optional<std::string> ReadText(const std::string& path, std::string* error = nullptr) {
        return ReadText(path, MaxReadBytes, error);
    }
    // "4 MiB", "512 KiB", "100 bytes": how a cap is named in a refusal.
    static std::string SizeText(size_t bytes);

    // Whole-file writes replace only a regular file (or nothing): a folder, a pipe, a device
    // node or a symbolic link at the path is refused with the reason, never replaced. The
    // flags that name an output file check this up front, so a run is not played for nothing.
    static bool Replaceable(const std::string& path, std::string* error = nullptr);
    // Atomic: the bytes go to a temporary file of a fresh name in the same folder, created so
    // that it cannot be anything that was already there, flushed to storage, then renamed
    // over `path`. Temporary files left by a write that was killed are removed by a later
    // write to the same path once no write holds them and they are a minute old.
    static bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string* error = nullptr);
    static bool WriteText(const std::string& path, std::string_view text, std::string* error = nullptr);
    // Appends (creating the file when missing); used for event logs, never for saves.
    static bool AppendText(const std::string& path, std::string_view text, std::string* error = nullptr);
    static bool Delete(const std::string& path);
    // Renames, replacing `to` when it exists.
    static bool Move(const std::string& from, const std::string& to, std::string* error = nullptr);
};

// The persistent data folder: $XDG_DATA_HOME/verdalith, else ~/.local/share/verdalith,
// unless the app sets another (--data-dir). It is created on first use, not before, so
// that a run refused at start-up writes nothing.
class DataFolder {
public:
    static std::string Path();
    static void SetPath(std::string path);
    static void Reset();
    static std::string DefaultPath();
};

}  // namespace Engine
