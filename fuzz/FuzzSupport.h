// Shared pieces of the fuzz targets: a quiet log, the property check that ends a run with a
// readable message, and the triage filter for inputs that hit faults being fixed elsewhere.
//
//   - Check(cond, what) aborts with `what` on stderr, so libFuzzer keeps the input as a crash.
//   - KnownOpenFault(text) tells a JSON text that reaches a fault still open on another branch
//     (numbers beyond double, nesting deeper than the engine copes with). The targets skip such
//     inputs (return -1: not kept in the corpus) so that a long run finds the next fault instead
//     of the same one; once the fix lands, set VERDALITH_FUZZ_ALL=1 to fuzz them too.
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

inline bool AllowAll() {
    static const bool all = std::getenv("VERDALITH_FUZZ_ALL") != nullptr;
    return all;
}

inline bool KnownOpenFault(std::string_view text) {
    if (AllowAll()) return false;
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    size_t run = 0;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') inString = true;
        if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
        if (c == ']' || c == '}') depth--;
        // An exponent of two digits, or a long run of digits, can leave the range of a float
        // (or of a double).
        if ((c == 'e' || c == 'E') && i + 1 < text.size()) {
            size_t j = i + 1;
            if (text[j] == '+' || text[j] == '-') j++;
            while (j < text.size() && text[j] == '0') j++;
            size_t digits = 0;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') j++, digits++;
            if (digits >= 2) return true;
        }
        if (c >= '0' && c <= '9') {
            if (++run > 30) return true;
        } else {
            run = 0;
        }
    }
    return deepest > 64;
}

}  // namespace FuzzSupport
