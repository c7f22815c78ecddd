// Decoding the shipped music as the OpenAL backend streams it: 4096 frames a refill. The figure to
// watch is the time per refill against the 186 ms of sound it holds at 22050 Hz, and the decoder's
// memory, which is its fixed arena whatever the track's length.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace {

void BM_MusicRefill(benchmark::State& state) {
    const std::string file = std::string(VERDALITH_ASSET_DIR) + "/Music/hayride.ogg";
    std::string error;
    auto clip = Engine::AudioClip::OpenOgg(file, error);
    if (!clip) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto stream = Engine::AudioStream::Open(clip, error);
    if (!stream) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<int16_t> piece(4096 * static_cast<size_t>(clip->Channels()));
    size_t frames = 0;
    for (auto _ : state) {
        size_t n = stream->Read(piece);
        if (n == 0) {
            stream->Seek(0);
            n = stream->Read(piece);
        }
        frames += n;
        benchmark::DoNotOptimize(piece.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["decoderBytes"] = static_cast<double>(Engine::AudioStream::DecoderBytes);
}
BENCHMARK(BM_MusicRefill)->Unit(benchmark::kMicrosecond);

}  // namespace
