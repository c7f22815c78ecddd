// Shared pieces of the fuzz targets: a quiet log, the property check that ends a run with a
// readable message, and the triage filter for inputs that hit faults being fixed elsewhere.
//
//   - Check(cond, what) aborts with `what` on stderr, so libFuzzer keeps the input as a crash.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// A fresh folder for whatever a target must write (the data folder), made once per process. In
// memory where the system offers it: a disk's flush on every rewrite would be most of a run.
// It goes when the process exits.
inline std::string TempFolder() {
    // Never destroyed: the exit handler that removes it runs after static destructors would.
    static const std::string* folder = [] {
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string pattern = std::string(base) + "/verdalith-fuzz-XXXXXX";
            if (const char* made = ::mkdtemp(pattern.data())) {
                std::atexit([] {
                    std::error_code ignored;
                    std::filesystem::remove_all(*folder, ignored);
                });
                return new std::string(made);
            }
        }
        return new std::string("/tmp");
    }();
    return *folder;
}

inline std::string Text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace FuzzSupport
