#include "engine/terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/scene/SceneData.h"

namespace Engine {

FloatArray3D::FloatArray3D(int r, int c, int l, float fill) {
    // Checked before any member is set, so a bad side leaves no partial shape and no negative
    // number reaches the size_t casts, where it would become huge.
    if (r <= 0 || c <= 0 || l <= 0) return;
    rows = r;
    columns = c;
    layers = l;
    values.assign(static_cast<size_t>(r) * static_cast<size_t>(c) * static_cast<size_t>(l), fill);
}

namespace {

// Needs hi to be at least 1, because std::clamp is undefined when the bounds cross. A value of 0
// becomes 1 and is logged; a value in range passes silently.
int ClampSize(int v, int hi, const char* what) {
    int c = std::clamp(v, 1, hi);
    if (c != v)
        Log::Error(std::string("TerrainData: ") + what + " " + std::to_string(v) + " is outside 1.." +
                   std::to_string(hi) + "; using " + std::to_string(c));
    return c;
}

std::string Describe(int x, int y, int w, int h) {
    return "region (" + std::to_string(x) + ", " + std::to_string(y) + ") size " + std::to_string(w) + " x " +
           std::to_string(h);
}

}  // namespace

TerrainData::TerrainData(int alphamapWidth, int alphamapHeight, int alphamapLayers)
    : width(ClampSize(alphamapWidth, MaxAlphamapSize, "alphamap width")),
      height(ClampSize(alphamapHeight, MaxAlphamapSize, "alphamap height")),
      layers(ClampSize(alphamapLayers, MaxLayers, "alphamap layer count")) {
    const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Each side can be within its limit while the product is not; then only the layer count gives
    // way. The division rounds down, so the new product fits: with a limit of 1000, 20 x 20 texels
    // would keep 2 layers, 800 weights.
    if (texels * static_cast<size_t>(layers) > MaxAlphaValues)
        layers = ClampSize(layers, static_cast<int>(MaxAlphaValues / texels), "alphamap layer count");
    alphas.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(layers),
                  0.0f);
    // The weights of one texel lie side by side, so with 3 layers this sets indexes 0, 3, 6 and so
    // on: a new map has layer 0 at full weight everywhere.
    for (size_t i = 0; i < alphas.size(); i += static_cast<size_t>(layers)) alphas[i] = 1.0f;
}

float TerrainData::Alpha(int x, int y, int layer) const {
    if (x < 0 || x >= width || y < 0 || y >= height || layer < 0 || layer >= layers) return 0.0f;
    return alphas[AlphaIndex(x, y, layer)];
}

// The weight is stored as given, with no clamping and no rebalancing of the texel's other layers.
// Positions outside the map are ignored without a log entry, unlike in the region calls.
void TerrainData::SetAlpha(int x, int y, int layer, float weight) {
    if (x < 0 || x >= width || y < 0 || y >= height || layer < 0 || layer >= layers) return;
    alphas[AlphaIndex(x, y, layer)] = weight;
}

FloatArray3D TerrainData::GetAlphamaps(int x, int y, int w, int h) const {
    if (w <= 0 || h <= 0 || w > MaxAlphamapSize || h > MaxAlphamapSize) {
        Log::Error("TerrainData '" + name + "': cannot read " + Describe(x, y, w, h) + " (sides must be 1.." +
                   std::to_string(MaxAlphamapSize) + ")");
        return {};
    }
    // Rows come first, so the height is passed before the width. Texels outside the map keep the
    // zero fill.
    FloatArray3D out(h, w, layers);
    // 64-bit edges: x + w may not fit an int.
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    // On a map 10 wide, x = 8 and w = 4 give the range 8 to 10: two columns are copied and two
    // stay 0. A region wholly outside gives an end at or below its start, so the loops do not run.
    int64_t x1 = std::min<int64_t>(int64_t{x} + w, width), y1 = std::min<int64_t>(int64_t{y} + h, height);
    bool whole = x0 == x && y0 == y && x1 == int64_t{x} + w && y1 == int64_t{y} + h;
    if (!whole)
        Log::Error("TerrainData '" + name + "': " + Describe(x, y, w, h) + " leaves the " +
                   std::to_string(width) + " x " + std::to_string(height) +
                   " alpha map; the part outside reads as 0");
    for (int64_t ty = y0; ty < y1; ty++)
        for (int64_t tx = x0; tx < x1; tx++) {
            const float* src = &alphas[AlphaIndex(static_cast<int>(tx), static_cast<int>(ty), 0)];
            // Counted from the requested corner, not the clipped one: with x = -2, map column 0
            // lands in result column 2.
            int row = static_cast<int>(ty - y), column = static_cast<int>(tx - x);
            for (int l = 0; l < layers; l++) out(row, column, l) = src[l];
        }
    return out;
}

// False has two meanings: a layer mismatch writes nothing, while a region that overhangs the map
// still has its inside part written. An empty array counts as success, whatever its layer count.
bool TerrainData::SetAlphamaps(int x, int y, const FloatArray3D& weights) {
    if (weights.Empty()) return true;
    if (weights.Layers() != layers) {
        Log::Error("TerrainData '" + name + "': refused a write of " + std::to_string(weights.Layers()) +
                   " layers into a map of " + std::to_string(layers));
        return false;
    }
    int w = weights.Columns(), h = weights.Rows();
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>(int64_t{x} + w, width), y1 = std::min<int64_t>(int64_t{y} + h, height);
    bool whole = x0 == x && y0 == y && x1 == int64_t{x} + w && y1 == int64_t{y} + h;
    if (!whole)
        Log::Error("TerrainData '" + name + "': " + Describe(x, y, w, h) + " leaves the " +
                   std::to_string(width) + " x " + std::to_string(height) +
                   " alpha map; only the part inside was written");
    for (int64_t ty = y0; ty < y1; ty++)
        for (int64_t tx = x0; tx < x1; tx++) {
            float* dst = &alphas[AlphaIndex(static_cast<int>(tx), static_cast<int>(ty), 0)];
            int row = static_cast<int>(ty - y), column = static_cast<int>(tx - x);
            for (int l = 0; l < layers; l++) dst[l] = weights(row, column, l);
        }
    return whole;
}

// Any call discards the stored heights, even one with the current resolution. Zero or less removes
// the height map; otherwise the new one starts flat at 0.
void TerrainData::SetHeightmapResolution(int resolution) {
    if (resolution <= 0) {
        heightmapResolution = 0;
        heights.clear();
        return;
    }
    heightmapResolution = ClampSize(resolution, MaxHeightmapResolution, "height map resolution");
    heights.assign(static_cast<size_t>(heightmapResolution) * static_cast<size_t>(heightmapResolution), 0.0f);
}

float TerrainData::Height(int x, int y) const {
    if (x < 0 || y < 0 || x >= heightmapResolution || y >= heightmapResolution) return 0.0f;
    // Rows of constant y follow each other: at resolution 5, (2, 3) is index 17. The stored value
    // is unscaled; SampleHeight applies size.y.
    return heights[static_cast<size_t>(y) * static_cast<size_t>(heightmapResolution) +
                   static_cast<size_t>(x)];
}

void TerrainData::SetHeight(int x, int y, float value) {
    if (x < 0 || y < 0 || x >= heightmapResolution || y >= heightmapResolution) return;
    heights[static_cast<size_t>(y) * static_cast<size_t>(heightmapResolution) + static_cast<size_t>(x)] =
        value;
}

// Blends the four samples around the point, first along x on two neighbouring rows, then along z
// between the results.
float TerrainData::SampleHeight(float localX, float localZ) const {
    if (heightmapResolution == 0) return 0.0f;
    // With one sample or a side of no length there is no spacing to divide by, so the first sample
    // stands for the whole surface.
    if (heightmapResolution == 1 || size.x <= 0 || size.z <= 0) return Height(0, 0) * size.y;
    float last = static_cast<float>(heightmapResolution - 1);
    // At resolution 5 and size.x 100, localX = 30 gives fx = 1.2: samples 1 and 2, blended by 0.2.
    // Non-finite positions read at 0, since converting a NaN to int is undefined.
    float fx = std::isfinite(localX) ? Clamp(localX / size.x * last, 0.0f, last) : 0.0f;
    float fz = std::isfinite(localZ) ? Clamp(localZ / size.z * last, 0.0f, last) : 0.0f;
    int x0 = static_cast<int>(fx), z0 = static_cast<int>(fz);
    // At the far edge x0 is already the last sample, so the neighbour is held to the same one
    // instead of running past the row.
    int x1 = std::min(x0 + 1, heightmapResolution - 1), z1 = std::min(z0 + 1, heightmapResolution - 1);
    float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
    float a = LerpUnclamped(Height(x0, z0), Height(x1, z0), tx);
    float b = LerpUnclamped(Height(x0, z1), Height(x1, z1), tx);
    return LerpUnclamped(a, b, tz) * size.y;
}

// ---- JSON form ----------------------------------------------------------------------

namespace {

// A missing optional key is a success that leaves out untouched, so the caller's starting value
// acts as the default.
bool ReadInt(const Json& doc, const char* key, int lo, int hi, bool required, int& out, std::string& error) {
    auto it = doc.find(key);
    if (it == doc.end()) {
        if (required) error = std::string("missing \"") + key + "\"";
        return !required;
    }
    // The range is tested on 64 bits, before the narrowing to int could change the number. A value
    // written as 5.0 is refused, as it is not stored as an integer.
    if (!it->is_number_integer() || it->get<int64_t>() < lo || it->get<int64_t>() > hi) {
        error = std::string("\"") + key + "\" must be a whole number in " + std::to_string(lo) + ".." +
                std::to_string(hi) + ", got " + DescribeJson(*it);
        return false;
    }
    out = static_cast<int>(it->get<int64_t>());
    return true;
}

// The key must be present. A bad item stops the read with earlier items already stored in out, so
// the caller must drop the target on failure.
bool ReadFloatList(const Json& doc, const char* key, size_t count, std::vector<float>& out,
                   std::string& error) {
    const Json& list = doc.at(key);
    if (!list.is_array() || list.size() != count) {
        error = std::string("\"") + key + "\" must be a list of " + std::to_string(count) + " numbers, got " +
                (list.is_array() ? std::to_string(list.size()) + " items" : DescribeJson(list));
        return false;
    }
    out.resize(count);
    for (size_t i = 0; i < count; i++) {
        const Json& v = list[i];
        // Finite as a float, not only as a double: the saved form must read back.
        if (!detail::ReadFinite(v, out[i]).empty()) {
            error = std::string("\"") + key + "\" item " + std::to_string(i) +
                    " must be a finite number, got " + DescribeJson(v);
            return false;
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<TerrainData> TerrainData::FromJson(const Json& doc, const std::string& source,
                                                   std::string& error) {
    auto fail = [&](const std::string& what) {
        error = source + ": " + what;
        return nullptr;
    };
    if (!doc.is_object()) return fail("expected an object of terrain data fields, got " + DescribeJson(doc));
    static const char* const known[] = {"name",   "alphamapWidth",       "alphamapHeight", "alphamapLayers",
                                        "alphas", "heightmapResolution", "heights",        "size"};
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return it.key() == k; }) ==
            std::end(known))
            return fail("unknown field '" + DescribeJsonKey(it.key()) + "'");

    std::string err;
    int w = 0, h = 0, l = 0, res = 0;
    if (!ReadInt(doc, "alphamapWidth", 1, MaxAlphamapSize, true, w, err) ||
        !ReadInt(doc, "alphamapHeight", 1, MaxAlphamapSize, true, h, err) ||
        !ReadInt(doc, "alphamapLayers", 1, MaxLayers, true, l, err) ||
        !ReadInt(doc, "heightmapResolution", 0, MaxHeightmapResolution, false, res, err))
        return fail(err);
    if (static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(l) > MaxAlphaValues)
        return fail("an alpha map of " + std::to_string(w) + " x " + std::to_string(h) + " x " +
                    std::to_string(l) + " weights is more than a level can use (at most " +
                    std::to_string(MaxAlphaValues) + ")");

    auto data = std::make_shared<TerrainData>(w, h, l);
    if (auto it = doc.find("name"); it != doc.end()) {
        if (!it->is_string()) return fail("\"name\" must be a text, got " + DescribeJson(*it));
        data->name = it->get<std::string>();
    }
    if (doc.contains("alphas") && !ReadFloatList(doc, "alphas", data->alphas.size(), data->alphas, err))
        return fail(err);
    if (auto it = doc.find("size"); it != doc.end()) {
        std::string e = ValueTraits<Vec3>::Read(data->size, *it, LoadContext{});
        if (!e.empty()) return fail("\"size\": " + e);
    }
    data->SetHeightmapResolution(res);
    if (doc.contains("heights")) {
        if (res == 0) return fail("\"heights\" needs a \"heightmapResolution\"");
        if (!ReadFloatList(doc, "heights", data->heights.size(), data->heights, err)) return fail(err);
    }
    return data;
}

Json TerrainData::ToJson() const {
    Json doc = {{"name", name},
                {"alphamapWidth", width},
                {"alphamapHeight", height},
                {"alphamapLayers", layers},
                {"alphas", alphas},
                {"size", Json::array({size.x, size.y, size.z})}};
    // Both fields are left out when there is no height map, because FromJson refuses a heights
    // list without a resolution.
    if (heightmapResolution > 0) {
        doc["heightmapResolution"] = heightmapResolution;
        doc["heights"] = heights;
    }
    return doc;
}

bool TerrainData::Save(const std::string& file, std::string* error) const {
    const std::string text = DumpJsonSafely(ToJson(), -1);
    // A file the game would refuse to read is not written: the previous one stays usable.
    if (text.size() > Files::TerrainCap) {
        if (error)
            *error = "'" + file + "' was not written: the map's text would take " +
                     std::to_string(text.size() >> 20) + " MiB, more than the " +
                     Files::SizeText(Files::TerrainCap) + " a terrain file may hold";
        return false;
    }
    return Files::WriteText(file, text, error);
}

// ---- shipped assets -----------------------------------------------------------------

namespace {

// The cache holds a share of each entry, so loaded data outlives its last terrain until Clear.
std::unordered_map<std::string, std::shared_ptr<TerrainData>>& Cache() {
    static std::unordered_map<std::string, std::shared_ptr<TerrainData>> cache;
    return cache;
}

}  // namespace

std::shared_ptr<TerrainData> TerrainDatas::Load(const std::string& path, std::string& error) {
    auto& cache = Cache();
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::string file = Assets::Resolve(path);
    if (file.empty()) {
        error = "no terrain data asset '" + path + "' under " + Assets::Root();
        return nullptr;
    }
    Json doc;
    if (!SceneData::ParseFile(file, doc, error, Files::TerrainCap)) return nullptr;
    auto data = TerrainData::FromJson(doc, file, error);
    if (!data) return nullptr;
    if (data->name.empty()) {
        auto slash = path.find_last_of('/');
        data->name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    data->assetPath = path;
    cache[path] = data;
    return data;
}

std::shared_ptr<TerrainData> TerrainDatas::Load(const std::string& path) {
    std::string error;
    auto data = Load(path, error);
    if (!data) Log::Error(error);
    return data;
}

// Current holders keep their objects; a later load of the same path builds a new one that does not
// share their edits.
void TerrainDatas::Clear() {
    Cache().clear();
}

std::string ValueTraits<std::shared_ptr<TerrainData>>::Read(std::shared_ptr<TerrainData>& out, const Json& v,
                                                            const LoadContext&) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    std::string error;
    std::shared_ptr<TerrainData> data;
    if (v.is_string())
        data = TerrainDatas::Load(v.get<std::string>(), error);
    else if (v.is_object())
        data = TerrainData::FromJson(v, "inline terrain data", error);
    else
        return "expected a terrain data asset path, an object or null, got " + DescribeJson(v);
    // On failure out keeps its former data; only a null value or a successful read replaces it.
    if (!data) return error;
    out = std::move(data);
    return {};
}

Json ValueTraits<std::shared_ptr<TerrainData>>::Write(const std::shared_ptr<TerrainData>& d) {
    if (!d) return nullptr;
    // Only the path is written here, so edits made in memory are not part of the result. Data
    // without a path is written in full.
    if (!d->AssetPath().empty()) return d->AssetPath();
    return d->ToJson();
}

}  // namespace Engine
