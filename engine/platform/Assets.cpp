#include "engine/platform/Assets.h"

#include "engine/core/Log.h"
#include "engine/platform/Files.h"

namespace Engine {

namespace {
std::string& RootPath() {
    static std::string root = VERDALITH_ASSET_DIR;
    return root;
}
}  // namespace

std::string Assets::Root() {
    return RootPath();
}

// Resolve adds its own slash, so "data//" is kept as "data"; a lone "/" stays.
void Assets::SetRoot(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    RootPath() = std::move(root);
}

std::string Assets::Resolve(const std::string& path) {
    // Two dots are refused anywhere, even inside a name such as "a..b". After that the first
    // existing candidate wins, so an exact name beats "name.json".
    if (path.empty() || path.find("..") != std::string::npos) return {};
    std::string base = RootPath() + "/" + path;
    for (const char* ext : {"", ".json", ".csv", ".txt"}) {
        std::string candidate = base + ext;
        if (Files::Exists(candidate)) return candidate;
    }
    return {};
}

std::optional<std::string> Assets::LoadText(const std::string& path, std::string* error) {
    std::string file = Resolve(path);
    if (file.empty()) return std::nullopt;
    std::string why;
    auto text = Files::ReadText(file, Files::DataCap, &why);
    if (!text) {
        if (error)
            *error = why;
        else
            Log::Error(why);
    }
    return text;
}

}  // namespace Engine
