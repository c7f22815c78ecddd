// Loading and unloading large scenes: the time must grow with the number of objects, not
// with its square. 200,000 flat objects should load and unload in well under a second; a
// wide tree at the nesting limit, whose entries have no ids, shows that names are not
// paths kept per entry.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"

namespace {

using Engine::Json;

// n flat entries with ids and positions.
std::string FlatScene(int64_t n) {
    std::string text = R"({"objects": [)";
    for (int64_t i = 0; i < n; i++) {
        if (i) text += ',';
        text += R"({"id": "o)" + std::to_string(i) + R"(", "position": [1, 2, 3]})";
    }
    return text + "]}";
}

// A chain down to the nesting limit, then n leaves at its bottom; no entry has an id.
std::string DeepWideScene(int64_t n) {
    const int chain = Engine::MaxJsonNesting / 2 - 2;  // two JSON levels per object level
    std::string text = R"({"objects": [)";
    for (int i = 0; i < chain; i++) text += R"({"children": [)";
    for (int64_t i = 0; i < n; i++) text += i ? ",{}" : "{}";
    for (int i = 0; i < chain; i++) text += "]}";
    return text + "]}";
}

void LoadAndUnload(benchmark::State& state, const std::string& text) {
    Engine::Log::SetPrinting(false);
    Engine::World& world = Engine::World::Get();
    world.Reset();
    Json doc;
    std::string error;
    if (!Engine::SceneData::Parse(text, "bench.json", doc, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        Engine::BuildResult r = Engine::SceneData::Build(doc, "bench.json");
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        for (Engine::Object* o : r.roots) world.Activate(o);
        world.UnloadScene();
        world.Frame(1.0f / 60);  // frees what was unloaded
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    world.Reset();
}

void BM_LoadAndUnloadFlatScene(benchmark::State& state) {
    LoadAndUnload(state, FlatScene(state.range(0)));
}
BENCHMARK(BM_LoadAndUnloadFlatScene)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_LoadAndUnloadDeepWideScene(benchmark::State& state) {
    LoadAndUnload(state, DeepWideScene(state.range(0)));
}
BENCHMARK(BM_LoadAndUnloadDeepWideScene)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ParseFlatScene(benchmark::State& state) {
    std::string text = FlatScene(state.range(0));
    for (auto _ : state) {
        Json doc;
        std::string error;
        benchmark::DoNotOptimize(Engine::SceneData::Parse(text, "bench.json", doc, error));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseFlatScene)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
