// SplatMapContraster: a level-authoring tool on a terrain. Contrast makes the border between
// the first two texture layers hard, CopySplatmap takes the paint of another terrain data,
// and BackUp undoes the last of these two. Nothing in the running game calls them.
//
//   - The edited region is the whole alpha map, width by height, so a map that is not square
//     is edited whole rather than cut to a square of its width.
//   - An operation that cannot be done (no terrain or data, fewer than two layers, a source
//     or a backup shaped unlike the terrain's map) logs why and leaves both the terrain and
//     the backup as they were, so BackUp still undoes the last edit that did happen.
#pragma once

#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/terrain/Terrain.h"
#include "engine/terrain/TerrainData.h"

namespace Verdalith {

class SplatMapContraster : public Engine::Component {
public:
    Engine::Ref<Engine::Terrain> terrain;
    std::shared_ptr<Engine::TerrainData> splatSource;
    // [row, column, layer], the weights before the last edit; empty before any.
    Engine::FloatArray3D backup;

    void Contrast();
    void CopySplatmap();
    void BackUp();

private:
    // The terrain when it has data to edit; logs for `operation` and gives none otherwise.
    Engine::Terrain* EditableTerrain(const char* operation) const;
};

}  // namespace Verdalith
