/*
 * Keeps three tables keyed by name, for vector arrays, vectors and floats, in one process-wide
 * store that every method reaches through State. The tables are separate, so one name can hold a
 * value in each. Setters write first and then raise the shared version, even if the value is
 * unchanged; getters search without inserting, so reading an unset name leaves no trace.
 */
#include "engine/render/Shader.h"

#include <unordered_map>

namespace Engine {

namespace {

struct Globals {
    std::unordered_map<std::string, std::vector<Vec4>> vectorArrays;
    std::unordered_map<std::string, Vec4> vectors;
    std::unordered_map<std::string, float> floats;
    uint64_t version = 0;
};

Globals& State() {
    static Globals globals;
    return globals;
}

}  // namespace

void Shader::SetGlobalVectorArray(const std::string& name, std::span<const Vec4> values) {
    Globals& g = State();
    // assign keeps the storage, so publishing the same-sized array every frame allocates nothing.
    g.vectorArrays[name].assign(values.begin(), values.end());
    g.version++;
}

std::vector<Vec4> Shader::GetGlobalVectorArray(const std::string& name) {
    const Globals& g = State();
    auto it = g.vectorArrays.find(name);
    // An array set to zero length also reads as empty; HasGlobalVectorArray tells it from a name
    // never set.
    return it == g.vectorArrays.end() ? std::vector<Vec4>() : it->second;
}

bool Shader::HasGlobalVectorArray(const std::string& name) {
    return State().vectorArrays.count(name) > 0;
}

void Shader::SetGlobalVector(const std::string& name, Vec4 value) {
    State().vectors[name] = value;
    State().version++;
}

Vec4 Shader::GetGlobalVector(const std::string& name) {
    const Globals& g = State();
    auto it = g.vectors.find(name);
    return it == g.vectors.end() ? Vec4() : it->second;
}

void Shader::SetGlobalFloat(const std::string& name, float value) {
    State().floats[name] = value;
    State().version++;
}

float Shader::GetGlobalFloat(const std::string& name) {
    const Globals& g = State();
    auto it = g.floats.find(name);
    return it == g.floats.end() ? 0.0f : it->second;
}

uint64_t Shader::GlobalsVersion() {
    return State().version;
}

void Shader::ClearGlobals() {
    Globals& g = State();
    g.vectorArrays.clear();
    g.vectors.clear();
    g.floats.clear();
    // Raised, not reset to 0, so a reader that remembers an earlier version still notices the
    // clearing.
    g.version++;
}

}  // namespace Engine
