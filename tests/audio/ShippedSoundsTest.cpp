// The mower's sounds and the music tracks that scripts/make-game-sounds writes into assets/: each loads
// the way the game asks for it, is as long as the generator makes it, is heard, and loops without a seam.
// The tracks are Ogg Vorbis, streamed: they are decoded here through the same stream the game plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/platform/Assets.h"

namespace {

using Engine::AudioClip;
using Engine::AudioClips;

constexpr int Rate = 22050;

enum class Kind { EffectLoop, MusicLoop, OneOff };

struct Shipped {
    const char* path;  // as scene data names it
    size_t frames;     // what the generator makes: loops are whole seconds, or whole bars of their tempo
    Kind kind;
};

const Shipped Sounds[] = {
    {"Sounds/engine", Rate, Kind::EffectLoop},
    {"Sounds/blades", Rate, Kind::EffectLoop},
    {"Sounds/grass", 2 * Rate, Kind::EffectLoop},
    {"Sounds/upgrade", 30870, Kind::OneOff},                       // 1.4 s
    {"Music/sunnyRows", 144 * Rate * 60 / 126, Kind::MusicLoop},   // 36 bars of four at 126 beats a minute
    {"Music/orchardWaltz", 96 * Rate * 60 / 84, Kind::MusicLoop},  // 32 bars of three at 84
    {"Music/hayride", 176 * Rate * 60 / 140, Kind::MusicLoop},     // 44 bars of four at 140
    {"Sounds/bump", 5512, Kind::OneOff},                           // 0.25 s
    {"Sounds/petals", 13230, Kind::OneOff},                        // 0.6 s
};

std::vector<float> SamplesOf(const std::shared_ptr<const AudioClip>& clip) {
    std::vector<float> out(clip->Frames());
    if (clip->Streamed()) {
        std::string error;
        auto stream = Engine::AudioStream::Open(clip, error);
        EXPECT_TRUE(stream) << error;
        if (!stream) return out;
        std::vector<int16_t> pcm(clip->Frames());
        EXPECT_EQ(stream->Read(pcm), clip->Frames()) << "the whole track decodes";
        EXPECT_FALSE(stream->Failed());
        for (size_t i = 0; i < out.size(); i++) out[i] = static_cast<float>(pcm[i]) / 32768.0f;
        return out;
    }
    for (size_t i = 0; i < out.size(); i++) out[i] = clip->Sample(i, 0);
    return out;
}

float Rms(const std::vector<float>& s, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count; i++) sum += static_cast<double>(s[i]) * s[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
}

// Sign changes a second: a rough brightness, low for a rumble, high for hiss.
float CrossingsPerSecond(const std::vector<float>& s) {
    int n = 0;
    for (size_t i = 1; i < s.size(); i++) n += (s[i - 1] < 0) != (s[i] < 0);
    return static_cast<float>(n) * Rate / static_cast<float>(s.size());
}

class ShippedSounds : public ::testing::Test {
protected:
    void SetUp() override {
        savedRoot = Engine::Assets::Root();
        Engine::Assets::SetRoot(VERDALITH_ASSET_DIR);
        AudioClips::Clear();
    }
    void TearDown() override {
        AudioClips::Clear();
        Engine::Assets::SetRoot(savedRoot);
    }
    static std::shared_ptr<const AudioClip> Load(const Shipped& s) {
        std::string error;
        auto clip = AudioClips::Load(s.path, error);
        EXPECT_NE(clip, nullptr) << error;
        return clip;
    }
    std::string savedRoot;
};

TEST_F(ShippedSounds, EachLoadsAsSixteenBitMonoOfTheChosenLength) {
    for (const Shipped& s : Sounds) {
        SCOPED_TRACE(s.path);
        auto clip = Load(s);
        if (!clip) continue;
        EXPECT_EQ(clip->Name(), std::filesystem::path(s.path).filename().string());
        EXPECT_EQ(clip->Channels(), 1);
        EXPECT_EQ(clip->SampleRate(), Rate);
        EXPECT_EQ(clip->Format(), AudioClip::SampleFormat::Int16);
        EXPECT_EQ(clip->Frames(), s.frames);
        EXPECT_EQ(clip->Streamed(), s.kind == Kind::MusicLoop);
        if (s.kind == Kind::MusicLoop) {
            // A track the player hears for a minute or more before the next one comes.
            EXPECT_GE(clip->Length(), 60.0f);
            EXPECT_LE(clip->Length(), 180.0f);
        }
    }
}

TEST_F(ShippedSounds, EachIsHeardWithHeadroomAndNoOffset) {
    for (const Shipped& s : Sounds) {
        SCOPED_TRACE(s.path);
        auto clip = Load(s);
        if (!clip) continue;
        std::vector<float> samples = SamplesOf(clip);
        EXPECT_GE(Rms(samples, 0, samples.size()), 0.05f) << "all but silent";
        float peak = 0;
        double sum = 0;
        for (float v : samples) {
            peak = std::max(peak, std::fabs(v));
            sum += v;
        }
        EXPECT_LE(peak, 0.95f) << "clipped, or no headroom left for mixing";
        EXPECT_LT(std::fabs(sum / static_cast<double>(samples.size())), 0.01)
            << "a DC offset thumps on start";
    }
}

TEST_F(ShippedSounds, LoopsCloseWithoutASeam) {
    const size_t edge = Rate / 10;
    for (const Shipped& s : Sounds) {
        if (s.kind == Kind::OneOff) continue;
        SCOPED_TRACE(s.path);
        auto clip = Load(s);
        if (!clip) continue;
        std::vector<float> samples = SamplesOf(clip);
        float largestStep = 0;
        for (size_t i = 1; i < samples.size(); i++)
            largestStep = std::max(largestStep, std::fabs(samples[i] - samples[i - 1]));
        // From the last sample back to the first is one more step of the same sound: no larger
        // than any inside it, or the loop clicks each time round.
        EXPECT_LE(std::fabs(samples.front() - samples.back()), largestStep);
        // Faded ends would make the loop dip every time round.
        float head = Rms(samples, 0, edge);
        float tail = Rms(samples, samples.size() - edge, edge);
        EXPECT_GE(head, 0.02f);
        EXPECT_GE(tail, 0.02f);
        if (s.kind == Kind::EffectLoop) {
            // A steady sound is as loud where it ends as where it starts.
            EXPECT_LE(std::max(head, tail) / std::min(head, tail), 2.0f);
        }
    }
}

TEST_F(ShippedSounds, TheJingleStartsAndEndsInSilence) {
    auto clip = Load(Sounds[3]);
    ASSERT_NE(clip, nullptr);
    std::vector<float> samples = SamplesOf(clip);
    EXPECT_LE(std::fabs(samples.front()), 0.01f);
    EXPECT_LE(Rms(samples, samples.size() - 220, 220), 0.005f) << "it must not end on a click";
}

TEST_F(ShippedSounds, TheMowerLoopsGoFromRumbleToHiss) {
    auto engineClip = Load(Sounds[0]);
    auto bladesClip = Load(Sounds[1]);
    auto grassClip = Load(Sounds[2]);
    ASSERT_TRUE(engineClip && bladesClip && grassClip);
    float engine = CrossingsPerSecond(SamplesOf(engineClip));
    float blades = CrossingsPerSecond(SamplesOf(bladesClip));
    float grass = CrossingsPerSecond(SamplesOf(grassClip));
    EXPECT_LT(engine, 400.0f) << "the engine should rumble";
    EXPECT_LT(engine, blades);
    EXPECT_LT(blades, grass);
}

TEST_F(ShippedSounds, TogetherTheyStayUnderTwoMegabytes) {
    uintmax_t bytes = 0;
    for (const Shipped& s : Sounds) {
        std::filesystem::path file = std::filesystem::path(VERDALITH_ASSET_DIR) /
                                     (std::string(s.path) + (s.kind == Kind::MusicLoop ? ".ogg" : ".wav"));
        std::error_code error;
        uintmax_t size = std::filesystem::file_size(file, error);
        ASSERT_FALSE(error) << file << ": " << error.message();
        bytes += size;
    }
    EXPECT_LT(bytes, 2u * 1024u * 1024u);
}

}  // namespace
