// TerrainData: the paint and shape of a terrain. The paint is an alpha map: for every texel,
// one weight per texture layer. The shape is an optional square height map of values in
// 0..1, scaled by the terrain's size. Terrains share their data by pointer, so swapping a
// level's variant is one SetData call, and edits show on every terrain using the data.
//
//   - Regions are [row][column][layer]: row = y (0..height-1), column = x (0..width-1).
//     Reads and writes never touch memory outside the map: a region that leaves the map is
//     logged, the part outside reads as 0 and is not written.
//   - JSON asset (assets/<path>.json):
//       {"alphamapWidth": 64, "alphamapHeight": 64, "alphamapLayers": 2,
//        "alphas": [w*h*layers numbers, row by row, layers innermost],   (optional: all layer 0)
//        "size": [x, y, z], "heightmapResolution": 33, "heights": [res*res numbers]}  (optional)
//   - In scene data a field of type std::shared_ptr<TerrainData> takes an asset path (loaded
//     once and shared), an inline object of the form above, or null.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Registry.h"

namespace Engine {

// A dense three-dimensional block of floats, indexed (row, column, layer).
class FloatArray3D {
public:
    FloatArray3D() = default;
    FloatArray3D(int rows, int columns, int layers, float fill = 0.0f);

    int Rows() const { return rows; }
    int Columns() const { return columns; }
    int Layers() const { return layers; }
    bool Empty() const { return values.empty(); }
    bool Contains(int row, int column, int layer) const {
        return row >= 0 && row < rows && column >= 0 && column < columns && layer >= 0 && layer < layers;
    }
    // Unchecked, for loops over Rows() x Columns() x Layers().
    float& operator()(int row, int column, int layer) { return values[Index(row, column, layer)]; }
    float operator()(int row, int column, int layer) const { return values[Index(row, column, layer)]; }
    // Checked: 0 outside (reads), ignored outside (writes).
    float At(int row, int column, int layer) const {
        return Contains(row, column, layer) ? values[Index(row, column, layer)] : 0.0f;
    }
    void Set(int row, int column, int layer, float v) {
        if (Contains(row, column, layer)) values[Index(row, column, layer)] = v;
    }
    const std::vector<float>& Values() const { return values; }

    bool operator==(const FloatArray3D&) const = default;

private:
    size_t Index(int row, int column, int layer) const {
        return (static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)) *
                   static_cast<size_t>(layers) +
               static_cast<size_t>(layer);
    }
    int rows = 0, columns = 0, layers = 0;
    std::vector<float> values;
};

class TerrainData {
public:
    // What a phone level can use: the shipped levels paint 24 x 32 texels of 8 layers. A map
    // is at most 1024 texels a side, 16 layers and 4 Mi weights (16 MiB) in all; a height
    // map at most 1025 samples a side (4 MiB). Data asking for more is refused before any
    // memory is taken for it.
    static constexpr int MaxAlphamapSize = 1024;
    static constexpr int MaxLayers = 16;
    static constexpr size_t MaxAlphaValues = size_t{1} << 22;
    static constexpr int MaxHeightmapResolution = 1025;

    // A 1 x 1 map of one layer.
    TerrainData() : TerrainData(1, 1, 1) {}
    // Every texel starts as all layer 0. Sizes are clamped into 1..MaxAlphamapSize and
    // 1..MaxLayers, and the layers to what MaxAlphaValues leaves (logged when they had to be).
    TerrainData(int alphamapWidth, int alphamapHeight, int alphamapLayers);

    std::string name;

    int AlphamapWidth() const { return width; }
    int AlphamapHeight() const { return height; }
    int AlphamapLayers() const { return layers; }
    // 0 outside the map.
    float Alpha(int x, int y, int layer) const;
    // Ignored outside the map.
    void SetAlpha(int x, int y, int layer, float weight);

    // The h x w region whose first texel is (x, y), all layers. Empty (and logged) for a
    // region of no area or one too large to hold.
    FloatArray3D GetAlphamaps(int x, int y, int w, int h) const;
    // Writes `weights` with its first texel at (x, y). Refused whole when its layer count
    // differs from the map's. True when every texel of it was inside the map and written.
    bool SetAlphamaps(int x, int y, const FloatArray3D& weights);

    // World size: x across, y the height of a height value of 1, z along.
    Vec3 Size() const { return size; }
    void SetSize(Vec3 s) { size = s; }
    // 0 when there is no height map.
    int HeightmapResolution() const { return heightmapResolution; }
    // Makes a flat square height map of `resolution` samples a side (0 removes it).
    void SetHeightmapResolution(int resolution);
    // Normalised 0..1; 0 outside the map.
    float Height(int x, int y) const;
    void SetHeight(int x, int y, float value);
    // Bilinear height in world units at a point given relative to the terrain's corner
    // (x across, z along); 0 without a height map, edge values outside.
    float SampleHeight(float localX, float localZ) const;

    // Reads the JSON form; null with `error` naming `source` and the field on bad data.
    static std::shared_ptr<TerrainData> FromJson(const Json& doc, const std::string& source,
                                                 std::string& error);
    Json ToJson() const;
    // Writes the JSON form atomically (an authoring tool saving an edited map). A map whose text
    // is beyond Files::TerrainCap, which the game would not read back, is refused.
    bool Save(const std::string& file, std::string* error = nullptr) const;
    // The asset path this data was loaded from; empty when made in code.
    const std::string& AssetPath() const { return assetPath; }

private:
    friend class TerrainDatas;
    size_t AlphaIndex(int x, int y, int layer) const {
        return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                   static_cast<size_t>(layers) +
               static_cast<size_t>(layer);
    }

    int width = 1, height = 1, layers = 1;
    std::vector<float> alphas;
    Vec3 size{100, 30, 100};
    int heightmapResolution = 0;
    std::vector<float> heights;
    std::string assetPath;
};

// Shipped terrain data by asset path, loaded once and shared.
class TerrainDatas {
public:
    // Null (and the error set) when the asset is missing or broken. Failures are not kept.
    static std::shared_ptr<TerrainData> Load(const std::string& path, std::string& error);
    static std::shared_ptr<TerrainData> Load(const std::string& path);
    static void Clear();
};

template <>
struct ValueTraits<std::shared_ptr<TerrainData>> {
    static std::string Read(std::shared_ptr<TerrainData>& out, const Json& v, const LoadContext&);
    static Json Write(const std::shared_ptr<TerrainData>& d);
    // Copies share the data, as terrains placed from one asset do.
    static void Copy(const std::shared_ptr<TerrainData>& a, std::shared_ptr<TerrainData>& b,
                     const RemapContext&) {
        b = a;
    }
};

}  // namespace Engine
