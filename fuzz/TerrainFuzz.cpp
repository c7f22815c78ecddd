// Terrain files: what the reader accepts, the writer writes, and the reader reads the written
// text back to the same data (maps, heights, size and name); a refused file names its source.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/scene/SceneData.h"
#include "engine/terrain/TerrainData.h"
#include "fuzz/FuzzSupport.h"

using Engine::Json;
using FuzzSupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Quiet();
    std::string text = FuzzSupport::Text(data, size);
    Json doc;
    std::string error;
    if (!Engine::SceneData::Parse(text, "ground.json", doc, error)) return 0;
    auto read = Engine::TerrainData::FromJson(doc, "ground.json", error);
    if (!read) {
        Check(error.rfind("ground.json: ", 0) == 0, "a refused terrain does not name its file: " + error);
        return 0;
    }
    const Json written = read->ToJson();
    const std::string saved = written.dump();
    Json reparsed;
    Check(Engine::SceneData::Parse(saved, "saved.json", reparsed, error),
          "the written terrain is not JSON: " + error);
    auto back = Engine::TerrainData::FromJson(reparsed, "saved.json", error);
    Check(back != nullptr, "the reader refuses what the writer wrote: " + error);
    Check(back->ToJson() == written, "terrain data changes when written and read again");
    Check(back->AlphamapWidth() == read->AlphamapWidth() &&
              back->AlphamapHeight() == read->AlphamapHeight() &&
              back->AlphamapLayers() == read->AlphamapLayers() &&
              back->HeightmapResolution() == read->HeightmapResolution(),
          "terrain sizes change when written and read again");
    return 0;
}
