// The Ogg Vorbis reader: any bytes, as a music file, are refused with the file's name or opened as a
// streamed clip within the bounds, which then decodes (whole, and again after a seek) to no more
// frames than it claims.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "fuzz/FuzzSupport.h"

using Engine::AudioClip;
using Engine::AudioStream;
using FuzzSupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Quiet();
    const std::string file = FuzzSupport::TempFolder() + "/track.ogg";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string error;
    auto clip = AudioClip::OpenOgg(file, error);
    if (!clip) {
        Check(error.rfind(file + ": ", 0) == 0, "a refused file is not named first: " + error);
        return 0;
    }
    Check(clip->Streamed() && clip->Frames() > 0, "an opened file is no streamed clip with frames");
    Check(clip->Channels() >= 1 && clip->Channels() <= 2, "an opened file has a channel count out of bounds");
    Check(clip->SampleRate() >= AudioClip::MinOggSampleRate &&
              clip->SampleRate() <= AudioClip::MaxOggSampleRate,
          "an opened file has a sample rate out of bounds");
    Check(clip->LengthSeconds() <= AudioClip::MaxOggSeconds, "an opened file is longer than a track may be");
    auto stream = AudioStream::Open(clip, error);
    if (!stream) return 0;
    std::vector<int16_t> piece(4096 * static_cast<size_t>(clip->Channels()));
    size_t total = 0;
    // Bounded: each read gives at least one frame or ends the loop, and never more than the clip holds.
    while (size_t n = stream->Read(piece)) total += n;
    Check(total <= clip->Frames(), "a stream gave more frames than its clip has");
    if (stream->Seek(clip->Frames() / 2)) {
        size_t rest = 0;
        while (size_t n = stream->Read(piece)) rest += n;
        Check(rest <= clip->Frames() - clip->Frames() / 2,
              "a stream gave more frames after a seek than remain");
    }
    return 0;
}
