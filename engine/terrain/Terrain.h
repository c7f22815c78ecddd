// Terrain: the component that places a TerrainData in the scene, its corner at the
// object's position. The data is shared by pointer: SetData swaps the whole look (a level
// variant), and region edits go to the shared data, as a designer's tool expects.
//
//   "components": [{"type": "Terrain", "data": "Terrains/Meadow"}]
//
// Reads and writes without data are refused with a logged error.
#pragma once

#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/terrain/TerrainData.h"

namespace Engine {

class Terrain : public Component {
public:
    std::shared_ptr<TerrainData> data;

    ~Terrain() override;

    TerrainData* Data() const { return data.get(); }
    const std::shared_ptr<TerrainData>& SharedData() const { return data; }
    void SetData(std::shared_ptr<TerrainData> d) { data = std::move(d); }

    // 0 without data.
    int AlphamapWidth() const { return data ? data->AlphamapWidth() : 0; }
    int AlphamapHeight() const { return data ? data->AlphamapHeight() : 0; }
    int AlphamapLayers() const { return data ? data->AlphamapLayers() : 0; }
    FloatArray3D GetAlphamaps(int x, int y, int w, int h) const;
    bool SetAlphamaps(int x, int y, const FloatArray3D& weights);

    // World height of the terrain surface under a world point; the object's height when
    // there is no height map.
    float SampleHeight(Vec3 worldPosition) const;

    void OnEnabled() override;
    void OnDisabled() override;

    // Enabled terrains on shown objects, in the order they came into play.
    static const std::vector<Terrain*>& ActiveTerrains();
    // The first of them; null when there is none.
    static Terrain* Active();

private:
    void Leave();
};

}  // namespace Engine
