// Shipped assets by path. A path is relative to the asset folder and may leave out its
// extension ("languages" finds "languages.csv"), the way game code names its assets.
#pragma once

#include <optional>
#include <string>

namespace Engine {

class Assets {
public:
    static std::string Root();
    static void SetRoot(std::string root);
    // The full file path of an asset, trying the name as given, then with .json, .csv
    // and .txt; empty when none exists.
    static std::string Resolve(const std::string& path);
    // The text of a shipped data file, within Files::DataCap. A file that exists but cannot be
    // read gives the reason in `error`, or as a logged error when no `error` is asked for.
    static std::optional<std::string> LoadText(const std::string& path, std::string* error = nullptr);
};

}  // namespace Engine
