// File operations and the app's persistent data folder. Whole-file writes go to a
// temporary file that is renamed over the target, so a failed write never leaves a
// half-written file behind and the previous content survives.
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
    // Reads of anything but a regular file (a folder, a pipe, a device) and of files beyond
    // MaxReadBytes are refused with the reason, never thrown.
    static constexpr size_t MaxReadBytes = size_t{256} << 20;
    static std::optional<std::vector<uint8_t>> ReadAll(const std::string& path, std::string* error = nullptr);
    static std::optional<std::string> ReadText(const std::string& path, std::string* error = nullptr);
    // Atomic: temporary file in the same folder, flushed, then renamed over `path`.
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
