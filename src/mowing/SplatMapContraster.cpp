/*
 * Edits the layer weights of a terrain in whole-map steps and keeps one earlier state for undo.
 * Each operation first gets an editable terrain, then makes its checks, and only then writes to
 * the terrain. The two edits store the old weights in `backup` just before they write, so a
 * refused run costs neither paint nor undo. BackUp pastes that stored state back after comparing
 * its shape with the terrain's present map.
 */
#include "src/mowing/SplatMapContraster.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"

namespace Verdalith {

static Engine::Registration<SplatMapContraster> splatMapContrasterType("SplatMapContraster", [](auto& t) {
    t.Field("terrain", &SplatMapContraster::terrain);
    t.Field("splatSource", &SplatMapContraster::splatSource);
    t.Op("Contrast", &SplatMapContraster::Contrast);
    t.Op("CopySplatmap", &SplatMapContraster::CopySplatmap);
    t.Op("BackUp", &SplatMapContraster::BackUp);
});

namespace {

// Width comes first here, so BackUp passes Columns before Rows, the reverse of the array's [row,
// column, layer] order.
std::string Shape(int width, int height, int layers) {
    return std::to_string(width) + " x " + std::to_string(height) + " x " + std::to_string(layers);
}

}  // namespace

// A null result is all the callers need to test: each of them stops on it before it touches the
// terrain or the backup.
Engine::Terrain* SplatMapContraster::EditableTerrain(const char* operation) const {
    Engine::Terrain* t = terrain.Get();
    if (!t) return nullptr;
    if (!t->Data()) {
        Engine::Log::Error("SplatMapContraster on '" + Name() + "': " + operation +
                           " needs a terrain with data; nothing changed");
        return nullptr;
    }
    return t;
}

void SplatMapContraster::Contrast() {
    Engine::Terrain* t = EditableTerrain("Contrast");
    if (!t) return;
    // Checked before the backup is taken, so a refused run keeps the undo of the last real edit.
    if (t->AlphamapLayers() < 2) {
        Engine::Log::Error("SplatMapContraster on '" + Name() +
                           "': Contrast needs at least two texture layers, the terrain has " +
                           std::to_string(t->AlphamapLayers()) + "; nothing changed");
        return;
    }
    int w = t->AlphamapWidth(), h = t->AlphamapHeight();
    Engine::FloatArray3D weights = t->GetAlphamaps(0, 0, w, h);
    // An empty read must end the run here, before it replaces a usable backup.
    if (weights.Empty()) return;
    // Has to come before the loop, which overwrites `weights` in place.
    backup = weights;
    for (int row = 0; row < weights.Rows(); row++)
        for (int column = 0; column < weights.Columns(); column++) {
            // A tie goes to layer 1.
            bool first = weights(row, column, 0) > weights(row, column, 1);
            // Weights of 0.6 and 0.3 become 1 and 0, while 0.5 and 0.5 become 0 and 1. The
            // comparison is stored in `first` because this line already overwrites one of the two
            // values compared.
            weights(row, column, 0) = first ? 1.0f : 0.0f;
            weights(row, column, 1) = first ? 0.0f : 1.0f;
        }
    t->SetAlphamaps(0, 0, weights);
}

void SplatMapContraster::CopySplatmap() {
    if (!splatSource) return;
    Engine::Terrain* t = EditableTerrain("CopySplatmap");
    if (!t) return;
    int w = t->AlphamapWidth(), h = t->AlphamapHeight(), layers = t->AlphamapLayers();
    const Engine::TerrainData& source = *splatSource;
    // A larger source gives its region of the terrain's size; a smaller one would read as zeros
    // past its edge and wipe the paint there.
    if (source.AlphamapWidth() < w || source.AlphamapHeight() < h || source.AlphamapLayers() != layers) {
        Engine::Log::Error("SplatMapContraster on '" + Name() + "': CopySplatmap source '" + source.name +
                           "' is " +
                           Shape(source.AlphamapWidth(), source.AlphamapHeight(), source.AlphamapLayers()) +
                           " but the terrain's map is " + Shape(w, h, layers) + "; nothing changed");
        return;
    }
    // The region starts at the source's corner 0, 0 and is not scaled: a 512 x 512 source on a 256
    // x 256 map gives one quarter of its paint.
    Engine::FloatArray3D weights = source.GetAlphamaps(0, 0, w, h);
    Engine::FloatArray3D before = t->GetAlphamaps(0, 0, w, h);
    // Both reads are tested before anything changes, so a failure of either leaves the terrain and
    // the backup alone.
    if (weights.Empty() || before.Empty()) return;
    backup = std::move(before);
    t->SetAlphamaps(0, 0, weights);
}

void SplatMapContraster::BackUp() {
    // Before the first edit there is nothing to undo. This is tested ahead of the terrain, so that
    // case ends without a log entry.
    if (backup.Empty()) return;
    Engine::Terrain* t = EditableTerrain("BackUp");
    if (!t) return;
    // The terrain's data may have been swapped since; pasting a backup of another shape would
    // leave part of the map half restored.
    if (backup.Columns() != t->AlphamapWidth() || backup.Rows() != t->AlphamapHeight() ||
        backup.Layers() != t->AlphamapLayers()) {
        Engine::Log::Error(
            "SplatMapContraster on '" + Name() + "': the backup is " +
            Shape(backup.Columns(), backup.Rows(), backup.Layers()) + " but the terrain's map is " +
            Shape(t->AlphamapWidth(), t->AlphamapHeight(), t->AlphamapLayers()) + "; nothing changed");
        return;
    }
    // The backup stays in place, so running this again pastes the same weights. The state being
    // replaced is not stored, so an undo can't itself be undone.
    t->SetAlphamaps(0, 0, backup);
}

}  // namespace Verdalith
