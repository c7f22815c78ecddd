// PhysicsWorld's layer collision matrix: which layers pass through each other, set from code or
// read from an asset of layer-name pairs; a broken asset is refused with its file and place and
// leaves every layer colliding with every layer.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Assets.h"
#include "engine/scene/Registry.h"
#include "engine/scene/World.h"

namespace Engine {

bool PhysicsWorld::Ignored(int a, int b) const {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return false;
    return (ignoreBits[a] >> b) & 1u;
}

void PhysicsWorld::SetIgnore(int a, int b, bool ignore) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) {
        Log::Error("Physics::IgnoreLayerCollision: layers are 0 to 31, got " + std::to_string(a) + " and " +
                   std::to_string(b) + "; use World::NameToLayer for a layer's number");
        return;
    }
    if (ignore) {
        ignoreBits[a] |= 1u << b;
        ignoreBits[b] |= 1u << a;
    } else {
        ignoreBits[a] &= ~(1u << b);
        ignoreBits[b] &= ~(1u << a);
    }
    RefilterAll();
}

void PhysicsWorld::ResetMatrix() {
    std::fill(std::begin(ignoreBits), std::end(ignoreBits), 0u);
    RefilterAll();
}

void PhysicsWorld::RefilterAll() {
    if (world.IsLocked()) return;
    for (Collider* c : colliders)
        if (c->fixture) c->fixture->Refilter();
}

bool PhysicsWorld::LoadMatrix(const std::string& asset) {
    matrixLoaded = true;
    std::string file = Assets::Resolve(asset);
    if (file.empty()) {
        ResetMatrix();
        return true;
    }
    auto refuse = [&](const std::string& why) {
        Log::Error(file + ": " + why + "; every layer collides with every layer");
        ResetMatrix();
        return false;
    };
    std::string readError;
    std::optional<std::string> text = Assets::LoadText(asset, &readError);
    if (!text) {
        Log::Error((readError.empty() ? file + ": cannot be read" : readError) +
                   "; every layer collides with every layer");
        ResetMatrix();
        return false;
    }
    Json j;
    if (std::string parseError; !ParseJsonText(*text, file, j, parseError)) {
        Log::Error(parseError + "; every layer collides with every layer");
        ResetMatrix();
        return false;
    }
    if (!j.is_object()) return refuse("expected an object {\"ignore\": [[\"LayerA\", \"LayerB\"], ...]}");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "ignore")
            return refuse("unknown key \"" + DescribeJsonKey(it.key()) + "\" (only \"ignore\" is read)");
    auto list = j.find("ignore");
    if (list == j.end()) return refuse("missing the \"ignore\" list");
    if (!list->is_array()) return refuse("\"ignore\" must be a list, got " + DescribeJson(*list));
    uint32_t bits[32] = {};
    for (size_t i = 0; i < list->size(); i++) {
        const Json& pair = (*list)[i];
        std::string place = "ignore[" + std::to_string(i) + "]: ";
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            return refuse(place + "expected two layer names, got " + DescribeJson(pair));
        int a = World::NameToLayer(pair[0].get<std::string>());
        int b = World::NameToLayer(pair[1].get<std::string>());
        if (a < 0 || b < 0) return refuse(place + "no room for another layer (32 at most)");
        bits[a] |= 1u << b;
        bits[b] |= 1u << a;
    }
    std::copy(std::begin(bits), std::end(bits), std::begin(ignoreBits));
    RefilterAll();
    return true;
}

}  // namespace Engine
