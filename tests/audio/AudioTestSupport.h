// Shared pieces of the audio tests: a world fixture with a fresh audio layer, tone clips, and a
// RIFF/WAVE writer that builds files chunk by chunk (so tests can break any part of them).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/platform/Assets.h"
#include "tests/support/Probe.h"

namespace AudioTesting {

// 1/64 s is exact in binary, so play positions after whole frames are exact too.
constexpr float Dt = 1.0f / 64.0f;

// The sine runs at 2200 radians per second, about 350 Hz, which the default 1000 samples per
// second can still represent (the limit is 500 Hz). A rate below about 700 would alias.
inline std::shared_ptr<const Engine::AudioClip> Tone(const std::string& name, float seconds,
                                                     int rate = 1000) {
    return Engine::AudioClip::Generate(name, seconds, rate, [](float t) { return std::sin(t * 2200.0f); });
}

class AudioWorldTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        TestSupport::WorldTest::SetUp();
        savedRoot = Engine::Assets::Root();
        // The audio layer and asset root are process-wide, so they are reset and saved here and
        // put back in TearDown, or one test's backend or root would leak into the next.
        Engine::Audio::Reset();
    }
    void TearDown() override {
        // The world fixture winds down first, while the audio layer the test used is still in
        // place.
        TestSupport::WorldTest::TearDown();
        Engine::Audio::Reset();
        Engine::Assets::SetRoot(savedRoot);
    }
    // Hides the base version to give dt a default: Frames(8) advances exactly 0.125 s.
    void Frames(int n, float dt = Dt) { TestSupport::WorldTest::Frames(n, dt); }
    // Leaves the source stopped. The clip may be null, for tests that play one-shots alone.
    Engine::AudioSource* Source(const std::string& name, std::shared_ptr<const Engine::AudioClip> clip,
                                Engine::Object* parent = nullptr) {
        Engine::Object* o = world.CreateObject(name);
        if (parent) o->SetParent(parent, false);
        auto* s = o->AddComponent<Engine::AudioSource>();
        s->SetClip(std::move(clip));
        return s;
    }
    // The result points into the caller's vector, so keep that vector in a named variable while
    // using it. The first match wins; null means none.
    static const Engine::VoiceInfo* VoiceOf(const std::vector<Engine::VoiceInfo>& voices,
                                            const std::string& object, bool oneShot = false) {
        for (const auto& v : voices)
            if (v.object == object && v.oneShot == oneShot) return &v;
        return nullptr;
    }
    std::string savedRoot;
};

// ---- WAV writer --------------------------------------------------------------------

struct Chunk {
    std::string id;  // four characters
    std::vector<uint8_t> body;
};

// Low byte first, as RIFF wants on any host: 0x1234 becomes 34 12.
inline void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes that must already exist; at + 4 may not exceed the size.
inline void Patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A plain 16-byte 'fmt ' body; blockAlign 0 means the right one.
inline std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                uint16_t blockAlign = 0) {
    // Stereo at 16 bits gives 2 * 16 / 8 = 4. A nonzero argument is written as given, and the byte
    // rate below follows it.
    if (blockAlign == 0) blockAlign = static_cast<uint16_t>(channels * bits / 8);
    std::vector<uint8_t> b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * blockAlign);
    Put16(b, blockAlign);
    Put16(b, bits);
    return b;
}

// The 40-byte extensible form, whose sub-format GUID carries the real tag.
inline std::vector<uint8_t> FmtExtensible(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::vector<uint8_t> b = Fmt(0xFFFE, channels, rate, bits);
    // 2 bytes of valid bits, 4 of channel mask and 16 of GUID make 22; with the 16-byte base and
    // this field, 40.
    Put16(b, 22);    // extra bytes
    Put16(b, bits);  // valid bits
    // Speaker mask: 3 is front left plus front right, 4 is front centre.
    Put32(b, channels == 2 ? 3u : 4u);
    Put16(b, subTag);
    const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), rest, rest + 14);
    return b;
}

// Writes chunks in the order given, without checking ids, duplicates or missing ones, so malformed
// files can be built too.
inline std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks) {
        b.insert(b.end(), c.id.begin(), c.id.end());
        Put32(b, static_cast<uint32_t>(c.body.size()));
        b.insert(b.end(), c.body.begin(), c.body.end());
        // The pad byte keeps chunks on even offsets and is not in the chunk's own size: a 3-byte
        // body records 3 but takes 4.
        if (c.body.size() % 2) b.push_back(0);
    }
    // The RIFF size leaves out the first 8 bytes but includes padding; with no chunks it is 12 - 8
    // = 4.
    Patch32(b, 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

inline std::vector<uint8_t> Int16Data(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    for (int16_t s : samples) Put16(b, static_cast<uint16_t>(s));
    return b;
}

inline std::vector<uint8_t> FloatData(const std::vector<float>& samples) {
    std::vector<uint8_t> b;
    for (float f : samples) {
        uint32_t u;
        // Copies the bit pattern, which a cast to integer would convert instead: 1.0f is stored as
        // 00 00 80 3F.
        std::memcpy(&u, &f, 4);
        Put32(b, u);
    }
    return b;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace AudioTesting
