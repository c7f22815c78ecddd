// The run report's view of the living world: how many effects were spawned and which music
// track plays at exit (-1 for none), so a headless run shows that both ran.
#include "engine/platform/Report.h"
#include "src/feedback/Effects.h"
#include "src/feedback/MusicManager.h"

namespace Zorvane::GameKit {

namespace {
Engine::ReportProvider feedbackReport([](nlohmann::json& j) {
    j["effectsSpawned"] = EffectSpawner::SpawnedCount();
    MusicManager* music = MusicManager::Instance();
    Engine::AudioSource* voice = music ? music->source.Get() : nullptr;
    bool sounding = voice && (voice->IsPlaying() || voice->IsPaused()) && music->prevInd >= 0;
    j["musicTrack"] = sounding ? music->ind : -1;
});
}  // namespace

}  // namespace Zorvane::GameKit
