/*
 * Checks how audio clips come into being and how long they live. WAV files are built in memory
 * from chunks, then read back sample by sample or damaged in one place to see which error is
 * reported. Clips generated from a function are checked for length, clamping and refusals. The
 * cache tests write files under a temporary asset root and follow clips through loading, holding
 * and clearing. The asset root, the clip cache and the log are shared by the whole process, so the
 * tests that change them put the root and the log's printing back afterwards.
 */
#include "engine/audio/AudioClip.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace AudioTesting;
using Engine::AudioClip;
using Engine::AudioClips;
using Engine::Log;

// Builds the small valid file that many tests damage. It is 52 bytes long: the RIFF size at byte
// 4, the form id at 8, the 'fmt ' chunk at 12, the 'data' header at 36 with its size at 40, and
// four samples from byte 44. Byte offsets and expected messages below depend on this layout, so
// adding a sample here breaks them.
std::vector<uint8_t> GoodMono16() {
    return Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", Int16Data({1, -2, 3, -4})}});
}

// ---- good files --------------------------------------------------------------------

struct GoodCase {
    const char* label;
    // The whole file, as it would be read from disk.
    std::vector<uint8_t> bytes;
    int rate;
    int channels;
    // How the clip stores its samples, which can differ from the file: 8-bit input is kept as
    // Int16.
    AudioClip::SampleFormat format;
    std::vector<float> samples;  // interleaved, as Sample() gives them
};

// Each case is read and compared through Sample(), which gives floats whatever the storage. 8-bit
// samples are unsigned around 128, so 64 becomes (64 - 128) / 128 = -0.5. 16-bit samples are
// divided by 32768, so 16384 becomes 0.5 and the largest, 32767, stays just below 1. Float samples
// pass through unchanged, even 1.5, except that not-a-number becomes 0.
TEST(WavReader, ReadsEveryFormatItPlays) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> list = {'a', 'b', 'c'};  // odd size: followed by a pad byte
    std::vector<GoodCase> cases = {
        {"8-bit mono",
         Riff({{"fmt ", Fmt(1, 1, 11025, 8)}, {"data", {0, 128, 255, 64}}}),
         11025,
         1,
         AudioClip::SampleFormat::Int16,
         {-1.0f, 0.0f, 127.0f / 128.0f, -0.5f}},
        {"16-bit stereo",
         Riff({{"fmt ", Fmt(1, 2, 44100, 16)}, {"data", Int16Data({16384, -16384, 32767, -32768})}}),
         44100,
         2,
         AudioClip::SampleFormat::Int16,
         {0.5f, -0.5f, 32767.0f / 32768.0f, -1.0f}},
        {"float mono, not-a-number silenced",
         Riff({{"fmt ", Fmt(3, 1, 48000, 32)}, {"data", FloatData({0.5f, -0.25f, nan, 1.5f})}}),
         48000,
         1,
         AudioClip::SampleFormat::Float32,
         {0.5f, -0.25f, 0.0f, 1.5f}},
        {"extensible 16-bit",
         Riff({{"fmt ", FmtExtensible(1, 1, 22050, 16)}, {"data", Int16Data({8192, -8192})}}),
         22050,
         1,
         AudioClip::SampleFormat::Int16,
         {0.25f, -0.25f}},
        {"extensible float stereo",
         Riff({{"fmt ", FmtExtensible(3, 2, 8000, 32)}, {"data", FloatData({0.1f, 0.2f})}}),
         8000,
         2,
         AudioClip::SampleFormat::Float32,
         {0.1f, 0.2f}},
        {"odd chunk before, data before fmt",
         Riff({{"LIST", list}, {"data", Int16Data({-16384})}, {"fmt ", Fmt(1, 1, 8000, 16)}}),
         8000,
         1,
         AudioClip::SampleFormat::Int16,
         {-0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts with text in it to show that a successful read clears the error instead of
        // leaving an old one behind.
        std::string error = "stale";
        auto clip = AudioClip::FromWav(c.bytes, "x", "x.wav", error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(clip->SampleRate(), c.rate);
        EXPECT_EQ(clip->Channels(), c.channels);
        EXPECT_EQ(clip->Format(), c.format);
        // A frame holds one sample per channel, so the four values of the 16-bit stereo case make
        // two frames.
        size_t frames = c.samples.size() / static_cast<size_t>(c.channels);
        ASSERT_EQ(clip->Frames(), frames);
        EXPECT_DOUBLE_EQ(clip->LengthSeconds(), static_cast<double>(frames) / c.rate);
        // Splits the interleaved index into frame and channel: in stereo, value 3 is frame 1,
        // channel 1.
        for (size_t i = 0; i < c.samples.size(); i++)
            EXPECT_FLOAT_EQ(clip->Sample(i / c.channels, static_cast<int>(i % c.channels)), c.samples[i])
                << i;
    }
}

TEST(WavReader, IgnoresBytesAfterTheRiffChunk) {
    auto bytes = GoodMono16();
    // The extra bytes look like a chunk header with an enormous size. The RIFF size is left as it
    // was, so the reader has to stop where the RIFF chunk ends, not where the file does; otherwise
    // it would refuse this file.
    bytes.insert(bytes.end(), {'j', 'u', 'n', 'k', 0xff, 0xff, 0xff, 0xff});
    std::string error;
    auto clip = AudioClip::FromWav(bytes, "x", "x.wav", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->Frames(), 4u);
}

// ---- broken files ------------------------------------------------------------------

struct BrokenCase {
    const char* label;
    std::vector<uint8_t> bytes;
    // Part of the expected message, enough to tell this fault from the others.
    const char* fragment;
};

// Lists files with one fault each, together with the words that must name it. Most start from a
// valid file or valid chunks, so a reader that checks in another order still meets just the
// intended fault.
std::vector<BrokenCase> BrokenCases() {
    auto data = Int16Data({1, 2, 3, 4});
    // Takes the bytes by value, so each case damages its own copy. The new size is written as it
    // is, without regard to the real length.
    auto withRiffSize = [](std::vector<uint8_t> b, uint32_t size) {
        Patch32(b, 4, size);
        return b;
    };
    auto withByte = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    auto fmt12 = Fmt(1, 1, 8000, 16);
    // Cuts the chunk short of the 16 bytes that the plain layout needs.
    fmt12.resize(12);
    // Tag 0xFFFE announces the extensible layout, which keeps the real sample format in further
    // bytes, but this chunk ends after the plain 16.
    auto shortExtensible = Fmt(0xFFFE, 1, 8000, 16);
    // The data chunk claims 1000 bytes while the RIFF size still matches the file.
    auto longData = GoodMono16();
    // Byte 40 is the size field of the 'data' chunk, whose header starts at byte 36. Only 8 bytes
    // of samples follow it.
    Patch32(longData, 40, 1000);
    // Five stray bytes inside the RIFF chunk: too few for a chunk header.
    auto strayTail = GoodMono16();
    strayTail.insert(strayTail.end(), {1, 2, 3, 4, 5});
    // The RIFF size leaves out the 8 bytes of its own header. Without this update the five bytes
    // would lie outside the RIFF chunk and be ignored, as in IgnoresBytesAfterTheRiffChunk.
    Patch32(strayTail, 4, static_cast<uint32_t>(strayTail.size() - 8));
    // A promised length is the RIFF size plus 8, hence 4008 for 4000. With 0xFFFFFFFF that sum
    // wraps to 7 in 32 bits, so it has to be computed in a wider type to be seen as too large. A
    // fifth argument to Fmt sets the block align by hand: two channels of 16 bits need 4, and the
    // case gives 2.
    return {
        {"empty", {}, "too short"},
        {"eleven bytes", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, "too short"},
        {"not RIFF", withByte(GoodMono16(), 3, 'X'), "not a RIFF file (it starts with 'RIFX')"},
        {"not WAVE", withByte(GoodMono16(), 8, 'A'), "form 'AAVE', not 'WAVE'"},
        {"binary form id", withByte(GoodMono16(), 11, 0x01), "'WAV\\x01'"},
        {"RIFF size too small", withRiffSize(GoodMono16(), 2), "RIFF size 2"},
        {"RIFF size beyond the file", withRiffSize(GoodMono16(), 4000),
         "promises 4008 bytes, the file has 52"},
        {"RIFF size at the 32-bit limit", withRiffSize(GoodMono16(), 0xFFFFFFFFu), "cut off"},
        {"chunk larger than what remains", longData,
         "'data' chunk at byte 36 claims 1000 bytes, only 8 remain"},
        {"chunk header cut off", strayTail, "chunk header at byte 52 is cut off"},
        {"fmt too short", Riff({{"fmt ", fmt12}, {"data", data}}), "'fmt ' chunk is 12 bytes, 16 needed"},
        {"second fmt", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"fmt ", Fmt(1, 1, 8000, 16)}, {"data", data}}),
         "second 'fmt ' chunk"},
        {"ADPCM", Riff({{"fmt ", Fmt(2, 1, 8000, 4, 1)}, {"data", data}}),
         "sample format 2 is not supported"},
        {"extensible too short", Riff({{"fmt ", shortExtensible}, {"data", data}}),
         "extensible 'fmt ' chunk is 16"},
        {"extensible of another kind", Riff({{"fmt ", FmtExtensible(85, 1, 8000, 16)}, {"data", data}}),
         "sample format 85"},
        {"no channels", Riff({{"fmt ", Fmt(1, 0, 8000, 16, 2)}, {"data", data}}), "0 channels"},
        {"six channels", Riff({{"fmt ", Fmt(1, 6, 8000, 16)}, {"data", Int16Data({1, 2, 3, 4, 5, 6})}}),
         "6 channels; only mono and stereo"},
        {"rate 0", Riff({{"fmt ", Fmt(1, 1, 0, 16)}, {"data", data}}), "sample rate is 0"},
        {"absurd rate", Riff({{"fmt ", Fmt(1, 1, 50000000, 16)}, {"data", data}}), "sample rate 50000000"},
        {"24-bit PCM", Riff({{"fmt ", Fmt(1, 1, 8000, 24)}, {"data", {1, 2, 3}}}),
         "24-bit PCM is not supported"},
        {"64-bit float", Riff({{"fmt ", Fmt(3, 1, 8000, 64)}, {"data", std::vector<uint8_t>(8)}}),
         "64-bit float samples are not supported"},
        {"block align wrong", Riff({{"fmt ", Fmt(1, 2, 8000, 16, 2)}, {"data", data}}),
         "block align 2 does not match 2 channel(s) of 16 bits (4)"},
        {"no fmt", Riff({{"data", data}}), "no 'fmt ' chunk"},
        {"no data", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}}), "no 'data' chunk"},
        {"empty data", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", {}}}), "holds no samples"},
        {"half a frame", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", {1, 2, 3}}}),
         "size 3 is not a whole number of 2-byte frames"},
    };
}

TEST(WavReader, RefusesBrokenFilesSayingWhatIsWrong) {
    for (const auto& c : BrokenCases()) {
        SCOPED_TRACE(c.label);
        std::string error;
        // An exact-size copy: reading one byte past it trips the address sanitizer.
        std::vector<uint8_t> exact(c.bytes);
        auto clip = AudioClip::FromWav(exact, "x", "Sounds/bad.wav", error);
        EXPECT_FALSE(clip);
        // Finding the prefix at position 0 means the message starts with the path, so a log line
        // shows which file is at fault.
        EXPECT_EQ(error.rfind("Sounds/bad.wav: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

// Cuts a valid file at each length from nothing to one byte short. It has an odd-sized chunk with
// its pad byte, an extensible format and stereo data, so the cuts fall inside headers, padding and
// samples.
TEST(WavReader, EveryCutOfAGoodFileIsRefused) {
    auto whole =
        Riff({{"LIST", {'x'}}, {"fmt ", FmtExtensible(1, 2, 8000, 16)}, {"data", Int16Data({1, 2, 3, 4})}});
    for (size_t n = 0; n < whole.size(); n++) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
        std::string error;
        EXPECT_FALSE(AudioClip::FromWav(cut, "x", "cut.wav", error)) << n;
        EXPECT_FALSE(error.empty()) << n;
        // With a RIFF size that agrees with the cut, the chunks themselves must be checked.
        if (n >= 12) {
            // Makes the RIFF size match the shortened file, so the check on the total length
            // passes. The 12-byte minimum ensures that the size field exists and that n - 8 cannot
            // go below zero.
            Patch32(cut, 4, static_cast<uint32_t>(n - 8));
            EXPECT_FALSE(AudioClip::FromWav(cut, "x", "cut.wav", error)) << n;
            // The refusal must come from a chunk check now, not from the total length again.
            EXPECT_EQ(error.find("RIFF header promises"), std::string::npos) << error;
        }
    }
}

// ---- generated clips ---------------------------------------------------------------

TEST(GeneratedClip, SamplesTheFunctionOverTheLength) {
    // 0.5 s at 100 Hz gives 50 samples, with sample i taken at t = i / 100. Sample 49 is therefore
    // 0.49 * 4 - 1 = 0.96, and the end time itself is not sampled.
    auto clip = AudioClip::Generate("ramp", 0.5f, 100, [](float t) { return t * 4.0f - 1.0f; });
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Name(), "ramp");
    // A generated clip has no asset path until AudioClips::Add files it under one.
    EXPECT_EQ(clip->Path(), "");
    EXPECT_EQ(clip->Frames(), 50u);
    EXPECT_FLOAT_EQ(clip->Length(), 0.5f);
    EXPECT_EQ(clip->Channels(), 1);
    EXPECT_FLOAT_EQ(clip->Sample(0, 0), -1.0f);
    EXPECT_FLOAT_EQ(clip->Sample(10, 0), -0.6f);  // t = 0.1
    EXPECT_FLOAT_EQ(clip->Sample(49, 0), 0.96f);
    EXPECT_FLOAT_EQ(clip->Sample(50, 0), 0.0f);  // past the end
    EXPECT_FLOAT_EQ(clip->Sample(0, 1), 0.0f);   // no such channel
}

TEST(GeneratedClip, ClampsLoudValuesAndSilencesNotANumber) {
    // Three samples, at 0, 1 and 2 ms. The limits lie halfway between them, so rounding of t
    // cannot move a sample into the wrong branch.
    auto clip = AudioClip::Generate("wild", 0.003f, 1000, [](float t) {
        if (t < 0.0005f) return 3.0f;
        if (t < 0.0015f) return -7.0f;
        return std::numeric_limits<float>::quiet_NaN();
    });
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->Frames(), 3u);
    EXPECT_FLOAT_EQ(clip->Sample(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(clip->Sample(1, 0), -1.0f);
    EXPECT_FLOAT_EQ(clip->Sample(2, 0), 0.0f);
}

TEST(GeneratedClip, RefusesLengthsAndRatesThatMakeNoSound) {
    Log::Clear();
    // The refusals below are logged on purpose; keeping them off the console avoids errors in the
    // output of a passing test.
    Log::SetPrinting(false);
    struct Case {
        float seconds;
        int rate;
        const char* fragment;
    };
    // Zero, negative, infinite, not-a-number and overlong lengths are refused, as are rates of
    // zero or far too high. The last case has a valid length and rate, but 0.0001 s * 1000 Hz is a
    // tenth of a sample.
    const Case cases[] = {{0.0f, 1000, "length"},
                          {-1.0f, 1000, "length"},
                          {std::numeric_limits<float>::infinity(), 1000, "length"},
                          {std::numeric_limits<float>::quiet_NaN(), 1000, "length"},
                          {601.0f, 1000, "length"},
                          {1.0f, 0, "sample rate"},
                          {1.0f, 10000000, "sample rate"},
                          {0.0001f, 1000, "shorter than one sample"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.rate));
        // Emptied for each case, so a message from the case before cannot satisfy the checks.
        Log::Clear();
        EXPECT_FALSE(AudioClip::Generate("bad", c.seconds, c.rate, [](float) { return 0.0f; }));
        EXPECT_TRUE(Log::Contains("'bad'"));
        EXPECT_TRUE(Log::Contains(c.fragment));
    }
    EXPECT_FALSE(AudioClip::Generate("bad", 1.0f, 1000, nullptr));
    // Reached even when a check above fails, because EXPECT macros do not leave the test.
    Log::SetPrinting(true);
}

// ---- the clip cache ----------------------------------------------------------------

class ClipCacheTest : public ::testing::Test {
protected:
    // Points the asset root at a temporary folder. The old root is remembered before it is
    // replaced, and the cache is emptied so that no clip from another test answers for a path
    // here.
    void SetUp() override {
        saved = Engine::Assets::Root();
        root = fs::temp_directory_path() / ("verdalith-clips-" + std::to_string(::getpid()));
        fs::remove_all(root);
        Engine::Assets::SetRoot(root.string());
        AudioClips::Clear();
        Log::Clear();
        Log::SetPrinting(false);
    }
    // The cache is cleared first, so no clip loaded from the temporary root is still found once
    // the old root is back.
    void TearDown() override {
        AudioClips::Clear();
        Engine::Assets::SetRoot(saved);
        fs::remove_all(root);
        Log::SetPrinting(true);
    }
    std::string saved;
    fs::path root;
};

TEST_F(ClipCacheTest, FindsTheWavUnderTheAssetRootAndKeepsIt) {
    WriteFile(root / "Sounds/zoomOut.wav", GoodMono16());
    // The path has no extension, yet the .wav file is found. The clip's own path is the one
    // without the extension, and its name is the last part.
    auto a = AudioClips::Load("Sounds/zoomOut");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Name(), "zoomOut");
    EXPECT_EQ(a->Path(), "Sounds/zoomOut");
    EXPECT_EQ(a->Frames(), 4u);
    // Gone from disk, the kept clip still answers; the extension is optional.
    fs::remove(root / "Sounds/zoomOut.wav");
    // Compares pointers: both spellings must give the very same clip, not an equal copy.
    EXPECT_EQ(AudioClips::Load("Sounds/zoomOut"), a);
    EXPECT_EQ(AudioClips::Load("Sounds/zoomOut.wav"), a);
    EXPECT_EQ(Log::ErrorCount(), 0);
}

TEST_F(ClipCacheTest, ALongClipIsKeptOnlyWhileItIsHeld) {
    // Six seconds at 1000 Hz: longer than any effect the cache keeps for good.
    std::vector<int16_t> samples(6000, 7);
    WriteFile(root / "Music/track.wav", Riff({{"fmt ", Fmt(1, 1, 1000, 16)}, {"data", Int16Data(samples)}}));
    // Watches the clip without keeping it alive, so it can tell whether anything else still does.
    std::weak_ptr<const AudioClip> was;
    {
        // The only owner outside the cache. When the block ends the clip must be freed, which
        // shows that the cache does not own long clips loaded from files.
        auto playing = AudioClips::Load("Music/track");
        ASSERT_TRUE(playing);
        was = playing;
        EXPECT_EQ(AudioClips::Load("Music/track"), playing) << "one copy while it plays";
        EXPECT_TRUE(AudioClips::Cached("Music/track"));
    }
    EXPECT_TRUE(was.expired()) << "let go once nothing holds it";
    EXPECT_FALSE(AudioClips::Cached("Music/track"));
    auto again = AudioClips::Load("Music/track");
    ASSERT_TRUE(again) << "read again from disk";
    EXPECT_EQ(again->Frames(), 6000u);
    EXPECT_EQ(again->Path(), "Music/track");

    // A long clip made in code has no file to come back from: it stays.
    auto made = AudioClips::Add("Music/made", Tone("made", 6.0f));
    std::weak_ptr<const AudioClip> madeWas = made;
    // Drops the last reference held by the test; from here on the cache alone keeps the clip
    // alive.
    made.reset();
    EXPECT_FALSE(madeWas.expired());
    EXPECT_TRUE(AudioClips::Load("Music/made"));
    EXPECT_EQ(Log::ErrorCount(), 0);
}

TEST_F(ClipCacheTest, ABrokenFileIsNamedOnceAndTriedAgainLater) {
    auto broken = GoodMono16();
    // Leaves 30 of the 52 bytes while the header still promises them all, which is reported as cut
    // off.
    broken.resize(30);
    WriteFile(root / "Sounds/pop.wav", broken);
    EXPECT_FALSE(AudioClips::Load("Sounds/pop"));
    EXPECT_FALSE(AudioClips::Load("Sounds/pop"));
    std::string file = (root / "Sounds/pop.wav").string();
    // Two failed loads, one message: a sound asked for again and again must not fill the log.
    EXPECT_EQ(Log::CountContaining(file + ": cut off"), 1);

    WriteFile(root / "Sounds/pop.wav", GoodMono16());
    // The failure itself is not remembered, so a repaired file loads without the cache being
    // cleared.
    EXPECT_TRUE(AudioClips::Load("Sounds/pop"));
}

TEST_F(ClipCacheTest, RefusesMissingAssetsAndPathsOutsideTheRoot) {
    // A valid clip really lies where "../outside" leads, so the refusal comes from the path and
    // not from a missing file.
    WriteFile(root.parent_path() / "outside.wav", GoodMono16());
    std::string error;
    EXPECT_FALSE(AudioClips::Load("Sounds/none", error));
    EXPECT_NE(error.find("no clip asset 'Sounds/none'"), std::string::npos) << error;
    for (const char* path : {"", "../outside", "/tmp/outside"}) {
        EXPECT_FALSE(AudioClips::Load(path, error)) << path;
        EXPECT_NE(error.find("not an asset path"), std::string::npos) << error;
    }
    // It lies next to the root, where TearDown does not reach.
    fs::remove(root.parent_path() / "outside.wav");
}

TEST_F(ClipCacheTest, AddedClipsAreFoundByPath) {
    auto tone = Tone("beep", 0.25f);
    // Add returns the clip to use from now on: it carries the asset path and keeps the name and
    // length of the one passed in.
    auto kept = AudioClips::Add("Sounds/beep", tone);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Path(), "Sounds/beep");
    EXPECT_EQ(kept->Name(), "beep");
    EXPECT_EQ(kept->Frames(), tone->Frames());
    EXPECT_EQ(AudioClips::Load("Sounds/beep"), kept);
    // An empty path is refused here just as it is by Load.
    EXPECT_FALSE(AudioClips::Add("", tone));
    AudioClips::Clear();
    // The test still holds the clip through kept, so this asks whether the cache knows the path,
    // not whether the clip is alive.
    EXPECT_FALSE(AudioClips::Cached("Sounds/beep"));
}

}  // namespace
