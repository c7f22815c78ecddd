// Ogg Vorbis clips: checked on opening, refused with their file's name when broken or out of bounds,
// decoded a piece at a time, found by the clip cache, and played from disk by the virtual backend
// (which only needs the length) and by OpenAL on the null driver (a queue refilled as it plays).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/audio/AudioClip.h"
#include "engine/audio/OpenALBackend.h"
#include "engine/audio/VirtualAudioBackend.h"
#include "engine/core/Log.h"
#include "engine/platform/Assets.h"

namespace {

namespace fs = std::filesystem;
using Engine::AudioClip;
using Engine::AudioClips;
using Engine::AudioStream;
using Engine::Log;
using Engine::VoiceState;

const fs::path Fixtures = fs::path(VERDALITH_FIXTURE_DIR) / "audio";

std::vector<char> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& file, const std::vector<char>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::shared_ptr<const AudioClip> Open(const fs::path& file) {
    std::string error;
    auto clip = AudioClip::OpenOgg(file.string(), error);
    EXPECT_TRUE(clip) << error;
    EXPECT_TRUE(!clip || error.empty());
    return clip;
}

std::vector<int16_t> DecodeAll(const std::shared_ptr<const AudioClip>& clip, size_t piece) {
    std::string error;
    auto stream = AudioStream::Open(clip, error);
    EXPECT_TRUE(stream) << error;
    std::vector<int16_t> out;
    if (!stream) return out;
    std::vector<int16_t> buffer(piece * static_cast<size_t>(clip->Channels()));
    while (size_t n = stream->Read(buffer))
        out.insert(out.end(), buffer.begin(), buffer.begin() + n * clip->Channels());
    EXPECT_FALSE(stream->Failed());
    return out;
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t count, size_t stride = 1, size_t channel = 0) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < from + count; i++, n++) {
        double v = s[i * stride + channel] / 32768.0;
        sum += v * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

class OggFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("verdalith-ogg-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        saved = Engine::Assets::Root();
        Engine::Assets::SetRoot(root.string());
        AudioClips::Clear();
        Log::Clear();
    }
    void TearDown() override {
        AudioClips::Clear();
        Engine::Assets::SetRoot(saved);
        fs::remove_all(root);
    }
    fs::path root;
    std::string saved;
};

TEST(OggClip, OpensWithItsFormatAndLengthAndHoldsNoSamples) {
    auto tone = Open(Fixtures / "tone.ogg");
    ASSERT_TRUE(tone);
    EXPECT_TRUE(tone->Streamed());
    EXPECT_EQ(tone->Name(), "tone");
    EXPECT_EQ(tone->Channels(), 1);
    EXPECT_EQ(tone->SampleRate(), 22050);
    EXPECT_EQ(tone->Frames(), 33075u);
    EXPECT_DOUBLE_EQ(tone->LengthSeconds(), 1.5);
    EXPECT_TRUE(tone->Int16Samples().empty());
    EXPECT_TRUE(tone->FloatSamples().empty());

    auto stereo = Open(Fixtures / "stereo.ogg");
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->Channels(), 2);
    EXPECT_EQ(stereo->SampleRate(), 44100);
    EXPECT_EQ(stereo->Frames(), 22050u);
}

TEST(OggClip, DecodesPieceByPieceToTheSameSoundAndSeeks) {
    auto tone = Open(Fixtures / "tone.ogg");
    ASSERT_TRUE(tone);
    // Pieces of any size give the same frames, all of them and no more.
    std::vector<int16_t> whole = DecodeAll(tone, 40000);
    std::vector<int16_t> pieces = DecodeAll(tone, 1000);
    ASSERT_EQ(whole.size(), 33075u);
    EXPECT_EQ(pieces, whole);
    // The tone is there, fading: 440 Hz is 880 sign changes a second.
    int crossings = 0;
    for (size_t i = 1; i < 22050; i++) crossings += (whole[i - 1] < 0) != (whole[i] < 0);
    EXPECT_NEAR(crossings, 880, 20);
    EXPECT_GT(Rms(whole, 0, 2205), 0.3);
    EXPECT_LT(Rms(whole, 30870, 2205), 0.08);

    std::string error;
    auto stream = AudioStream::Open(tone, error);
    ASSERT_TRUE(stream) << error;
    ASSERT_TRUE(stream->Seek(22050));
    EXPECT_EQ(stream->Position(), 22050u);
    std::vector<int16_t> tail(20000);
    EXPECT_EQ(stream->Read(tail), 33075u - 22050u);
    EXPECT_NEAR(Rms(tail, 0, 2000), Rms(whole, 22050, 2000), 0.02);
    EXPECT_EQ(stream->Read(tail), 0u) << "nothing past the end";
    EXPECT_TRUE(stream->Seek(0));
    EXPECT_EQ(stream->Read(tail), 20000u);

    // Stereo stays interleaved: the tone is in the left channel only.
    auto stereo = Open(Fixtures / "stereo.ogg");
    ASSERT_TRUE(stereo);
    std::vector<int16_t> both = DecodeAll(stereo, 3000);
    ASSERT_EQ(both.size(), 2u * 22050u);
    EXPECT_GT(Rms(both, 1000, 10000, 2, 0), 0.3);
    EXPECT_LT(Rms(both, 1000, 10000, 2, 1), 0.02);
}

TEST_F(OggFiles, BrokenAndOutOfBoundsFilesAreRefusedWithTheirName) {
    const std::vector<char> good = Bytes(Fixtures / "tone.ogg");
    ASSERT_GT(good.size(), 1000u);
    std::vector<char> garbage(4096);
    for (size_t i = 0; i < garbage.size(); i++) garbage[i] = static_cast<char>((i * 7919) >> 3);
    std::vector<char> scrambledHeaders = good;
    for (size_t i = 60; i < 400; i++) scrambledHeaders[i] = static_cast<char>(scrambledHeaders[i] ^ 0x5a);
    std::vector<char> noAudio(good.begin(), good.begin() + 200);
    std::vector<char> wav = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    struct Case {
        const char* name;
        std::vector<char> bytes;
        const char* why;
    } cases[] = {
        {"empty.ogg", {}, ""},
        {"garbage.ogg", garbage, ""},
        {"wav.ogg", wav, "not an Ogg file"},
        {"cut.ogg", noAudio, ""},
        {"headers.ogg", scrambledHeaders, ""},
        {"three.ogg", Bytes(Fixtures / "three.ogg"), "3 channels"},
        // A comment whose length runs far past its header: the decoder would write outside its memory.
        {"comment.ogg", Bytes(Fixtures / "comment-overrun.ogg"), "comment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = root / c.name;
        Write(file, c.bytes);
        std::string error;
        EXPECT_FALSE(AudioClip::OpenOgg(file.string(), error));
        EXPECT_EQ(error.rfind(file.string() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
    // Too big to be a track: refused before a byte of it is decoded.
    {
        const fs::path file = root / "huge.ogg";
        Write(file, good);
        fs::resize_file(file, AudioClip::MaxOggBytes + 1);
        std::string error;
        EXPECT_FALSE(AudioClip::OpenOgg(file.string(), error));
        EXPECT_NE(error.find("MiB"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(AudioClip::OpenOgg((root / "missing.ogg").string(), error));
    EXPECT_NE(error.find("missing.ogg"), std::string::npos) << error;
}

TEST_F(OggFiles, TheCacheFindsTracksAsOggAndNamesABrokenOneOnce) {
    Write(root / "Music/song.ogg", Bytes(Fixtures / "tone.ogg"));
    auto a = AudioClips::Load("Music/song");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->Streamed());
    EXPECT_EQ(a->Path(), "Music/song");
    EXPECT_EQ(AudioClips::Load("Music/song.ogg"), a);
    EXPECT_EQ(Log::ErrorCount(), 0);

    Write(root / "Music/bad.ogg", std::vector<char>(500, 'x'));
    EXPECT_FALSE(AudioClips::Load("Music/bad"));
    EXPECT_FALSE(AudioClips::Load("Music/bad"));
    ASSERT_EQ(Log::ErrorCount(), 1);
    EXPECT_NE(Log::Entries().back().message.find((root / "Music/bad.ogg").string()), std::string::npos);
}

TEST(OggVirtualBackend, AStreamedClipPlaysForItsLengthOnTheFrameClock) {
    auto tone = Open(Fixtures / "tone.ogg");
    ASSERT_TRUE(tone);
    Engine::VirtualAudioBackend backend;
    Engine::VoiceId v = backend.CreateVoice();
    backend.SetClip(v, tone);
    backend.SetState(v, VoiceState::Playing);
    for (int i = 0; i < 95; i++) backend.Step(1.0f / 64.0f);
    EXPECT_EQ(backend.State(v), VoiceState::Playing);
    EXPECT_DOUBLE_EQ(backend.Time(v), 95.0 / 64.0);
    backend.Step(1.0f / 64.0f);
    EXPECT_EQ(backend.State(v), VoiceState::Stopped) << "over at 1.5 s";
}

// ---- OpenAL, on the null driver -----------------------------------------------------

bool Eventually(const std::function<bool()>& done, double seconds = 10.0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class OggOpenAL : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 0);
        Log::Clear();
        std::string error;
        ASSERT_TRUE(backend.Open(error)) << error;
        tone = Open(Fixtures / "tone.ogg");
        ASSERT_TRUE(tone);
    }
    void TearDown() override {
        EXPECT_EQ(Log::ErrorCount(), 0);
        backend.Close();
    }
    // Steps as a frame would and watches the queue: never more than the stream's buffers, however
    // much of the clip has played.
    void Step() {
        backend.Step(1.0f / 60.0f);
        for (Engine::VoiceId v : voices)
            if (auto r = backend.Report(v)) {
                EXPECT_TRUE(r->streamed);
                EXPECT_LE(r->queuedBuffers, Engine::OpenALBackend::StreamBuffers());
            }
    }
    Engine::VoiceId Voice(bool loop) {
        Engine::VoiceId v = backend.CreateVoice();
        backend.SetClip(v, tone);
        backend.SetLoop(v, loop);
        voices.push_back(v);
        return v;
    }
    Engine::OpenALBackend backend;
    std::shared_ptr<const AudioClip> tone;
    std::vector<Engine::VoiceId> voices;
};

TEST_F(OggOpenAL, AStreamPlaysPastItsFirstBuffersToTheEndAndStops) {
    Engine::VoiceId v = Voice(false);
    backend.SetState(v, VoiceState::Playing);
    EXPECT_EQ(backend.Report(v)->queuedBuffers, Engine::OpenALBackend::StreamBuffers());
    // What the first buffers hold is a little over a second; the last half second comes from refills.
    double furthest = 0;
    EXPECT_TRUE(Eventually([&] {
        Step();
        furthest = std::max(furthest, backend.Time(v));
        return backend.State(v) == VoiceState::Stopped;
    }));
    EXPECT_GT(furthest, 1.3);
    EXPECT_EQ(backend.Time(v), 0.0);
}

TEST_F(OggOpenAL, ALoopingStreamGoesRoundAndASeekMovesIt) {
    Engine::VoiceId v = Voice(true);
    backend.SetState(v, VoiceState::Playing);
    double last = 0;
    bool wrapped = false;
    EXPECT_TRUE(Eventually([&] {
        Step();
        double t = backend.Time(v);
        wrapped = wrapped || (last > 1.2 && t < 0.5);
        last = t;
        return wrapped;
    }));
    EXPECT_EQ(backend.State(v), VoiceState::Playing);

    backend.SetTime(v, 1.0);
    EXPECT_GE(backend.Time(v), 0.99);
    backend.SetState(v, VoiceState::Paused);
    const double held = backend.Time(v);
    for (int i = 0; i < 10; i++) Step();
    EXPECT_EQ(backend.State(v), VoiceState::Paused);
    EXPECT_NEAR(backend.Time(v), held, 1e-6);
    backend.SetState(v, VoiceState::Stopped);
    EXPECT_EQ(backend.Time(v), 0.0);
}

TEST_F(OggOpenAL, AStreamWhoseFileWentAwayPlaysSilentAndEnds) {
    fs::path copy = fs::temp_directory_path() / ("verdalith-ogg-gone-" + std::to_string(::getpid()) + ".ogg");
    Write(copy, Bytes(Fixtures / "tone.ogg"));
    auto clip = Open(copy);
    ASSERT_TRUE(clip);
    fs::remove(copy);
    Engine::VoiceId v = backend.CreateVoice();
    backend.SetClip(v, clip);
    backend.SetState(v, VoiceState::Playing);
    EXPECT_EQ(backend.State(v), VoiceState::Stopped);
    ASSERT_EQ(Log::ErrorCount(), 1);
    EXPECT_NE(Log::Entries().back().message.find(copy.string()), std::string::npos);
    Log::Clear();
}

}  // namespace
