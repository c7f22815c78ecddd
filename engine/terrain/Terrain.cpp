/*
 * Keeps one list of enabled terrains for the whole program, edited by the enable and disable
 * callbacks and the destructor and read by the static lookups. Weight and height queries check for
 * data first, then go to the shared TerrainData.
 */
#include "engine/terrain/Terrain.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"

namespace Engine {

static Registration<Terrain> terrainType("Terrain", [](auto& t) { t.Field("data", &Terrain::data); });

namespace {
// Never freed: terrains held by the world may be destroyed after other statics at exit.
std::vector<Terrain*>& InPlay() {
    static auto* terrains = new std::vector<Terrain*>();
    return *terrains;
}
}  // namespace

// A terrain destroyed without leaving play the ordinary way must still never stay listed.
Terrain::~Terrain() {
    Leave();
}

void Terrain::OnEnabled() {
    auto& list = InPlay();
    // The search keeps a terrain that is enabled again while still listed from appearing twice.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Terrain::OnDisabled() {
    Leave();
}

void Terrain::Leave() {
    auto& list = InPlay();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Returns the live list, not a copy, so enabling or disabling a terrain during a walk over it can
// invalidate the walk.
const std::vector<Terrain*>& Terrain::ActiveTerrains() {
    return InPlay();
}

Terrain* Terrain::Active() {
    return InPlay().empty() ? nullptr : InPlay().front();
}

FloatArray3D Terrain::GetAlphamaps(int x, int y, int w, int h) const {
    if (!data) {
        Log::Error("Terrain on '" + Name() + "': no terrain data to read");
        return {};
    }
    return data->GetAlphamaps(x, y, w, h);
}

bool Terrain::SetAlphamaps(int x, int y, const FloatArray3D& weights) {
    if (!data) {
        Log::Error("Terrain on '" + Name() + "': no terrain data to write");
        return false;
    }
    return data->SetAlphamaps(x, y, weights);
}

float Terrain::SampleHeight(Vec3 worldPosition) const {
    Vec3 corner = GetTransform().Position();
    if (!data) return corner.y;
    // Only the position is subtracted, so rotation and scale play no part. A corner at y = 2 and a
    // sampled 3 give 5.
    return corner.y + data->SampleHeight(worldPosition.x - corner.x, worldPosition.z - corner.z);
}

}  // namespace Engine
