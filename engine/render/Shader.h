// Shader globals: values every shader can read by name, set by game systems (the grass
// bends away from the positions in "_GrassAffectors"). Kept here for the renderer to upload
// each frame; headless they are only stored.
//
//   Engine::Shader::SetGlobalVectorArray("_GrassAffectors", positions);
//
// Setting an array replaces it whole (its length too). Globals outlive scene loads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {

class Shader {
public:
    static void SetGlobalVectorArray(const std::string& name, std::span<const Vec4> values);
    static void SetGlobalVectorArray(const std::string& name, const std::vector<Vec4>& values) {
        SetGlobalVectorArray(name, std::span<const Vec4>(values));
    }
    // A copy; empty for a name never set.
    static std::vector<Vec4> GetGlobalVectorArray(const std::string& name);
    static bool HasGlobalVectorArray(const std::string& name);

    static void SetGlobalVector(const std::string& name, Vec4 value);
    // (0, 0, 0, 0) for a name never set.
    static Vec4 GetGlobalVector(const std::string& name);
    static void SetGlobalFloat(const std::string& name, float value);
    static float GetGlobalFloat(const std::string& name);

    // Counts every change of any global, so the renderer uploads only after one.
    static uint64_t GlobalsVersion();
    // Forgets every global (a fresh host, for tests).
    static void ClearGlobals();
};

}  // namespace Engine
