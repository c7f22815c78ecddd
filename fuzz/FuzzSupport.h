// Shared pieces of the fuzz targets: a quiet log, the property check that ends a run with a
// readable message, and the triage filter for inputs that hit faults being fixed elsewhere.
//
//   - Check(cond, what) aborts with `what` on stderr, so libFuzzer keeps the input as a crash.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#include "engine/core/Log.h"

namespace FuzzSupport {

inline void Quiet() {
    static const bool once = [] {
        Engine::Log::SetPrinting(false);
        return true;
    }();
    (void)once;
    Engine::Log::Clear();
}

inline void Check(bool condition, const std::string& what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz property failed: %s\n", what.c_str());
    std::abort();
}

// A fresh folder for whatever a target must write (the data folder), made once per process.
inline std::string TempFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/verdalith-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

inline std::string Text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace FuzzSupport
