// Shared pieces of the fuzz targets: a quiet log, the property check that ends a run with a
// readable message, and the triage filter for inputs that hit faults being fixed elsewhere.
//
//   - Check(cond, what) aborts with `what` on stderr, so libFuzzer keeps the input as a crash.
//   - MutateJsonNumbers: the mutation of targets that read JSON. Byte flips rarely turn a field's
//     0.35 into 1e30 and keep the text JSON, so half the mutations swap one number of the text
//     for a value at the edge of what fields hold; the rest are libFuzzer's own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/core/Log.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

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

inline size_t MutateJsonNumbers(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    std::minstd_rand random(seed);
    if (random() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    static constexpr const char* edges[] = {"0",
                                            "-0",
                                            "1",
                                            "-1",
                                            "0.5",
                                            "1e-30",
                                            "1e-45",
                                            "1e5",
                                            "1e8",
                                            "1e30",
                                            "-1e30",
                                            "3e38",
                                            "-3e38",
                                            "1e39",
                                            "1e308",
                                            "16384",
                                            "16385",
                                            "65536",
                                            "20000000",
                                            "2000000000",
                                            "2147483647",
                                            "2147483648",
                                            "-2147483648",
                                            "4294967296",
                                            "9223372036854775807",
                                            "18446744073709551615"};
    // Spans of number literals: a digit or minus sign after a JSON separator, to the literal's end.
    std::vector<std::pair<size_t, size_t>> numbers;
    for (size_t i = 0; i < size; i++) {
        bool starts = (data[i] == '-' || (data[i] >= '0' && data[i] <= '9')) &&
                      (i == 0 || std::strchr(":[, \n\t", data[i - 1]) != nullptr);
        if (!starts) continue;
        size_t end = i + 1;
        while (end < size && std::strchr("0123456789eE+-.", data[end]) != nullptr && data[end] != 0) end++;
        numbers.emplace_back(i, end);
        i = end;
    }
    if (numbers.empty()) return LLVMFuzzerMutate(data, size, maxSize);
    auto [from, to] = numbers[random() % numbers.size()];
    const char* edge = edges[random() % std::size(edges)];
    size_t length = std::strlen(edge);
    size_t grown = size - (to - from) + length;
    if (grown > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memmove(data + from + length, data + to, size - to);
    std::memcpy(data + from, edge, length);
    return grown;
}

}  // namespace FuzzSupport
