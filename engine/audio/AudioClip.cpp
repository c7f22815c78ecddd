// Audio clips: generation, the RIFF/WAVE reader, Ogg Vorbis streams and the clip cache.
// Sections: clip · WAV reader · Ogg Vorbis · cache.
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"

namespace Engine {

// ---- clip --------------------------------------------------------------------------

double AudioClip::LengthSeconds() const {
    // A rate of 0 or less gives a length of 0 instead of a division by zero. The division is done
    // in double, so 22050 frames at 44100 Hz come out as exactly 0.5.
    return sampleRate > 0 ? static_cast<double>(frames) / static_cast<double>(sampleRate) : 0.0;
}

// Reads one sample as a float whatever the storage format. A frame or channel outside the clip
// reads as silence, so callers may run past the end without checking.
float AudioClip::Sample(size_t frame, int channel) const {
    if (frame >= frames || channel < 0 || channel >= channels) return 0.0f;
    // Samples are interleaved, frame by frame: in a stereo clip, frame 3 of channel 1 sits at 3 *
    // 2 + 1 = 7.
    size_t i = frame * static_cast<size_t>(channels) + static_cast<size_t>(channel);
    if (format == SampleFormat::Float32) return floatSamples[i];
    // Dividing by 32768 maps -32768 to exactly -1, while the largest value, 32767, stays just
    // below 1.
    return static_cast<float>(int16Samples[i]) / 32768.0f;
}

// Makes a mono float clip by calling fn once per frame, in order, with the time in seconds.
// Arguments are checked before fn is called or memory is taken; a refusal is logged and gives
// null.
std::shared_ptr<const AudioClip> AudioClip::Generate(std::string name, float seconds, int sampleRate,
                                                     const std::function<float(float)>& fn) {
    auto refuse = [&](const std::string& why) {
        Log::Error("AudioClip::Generate '" + name + "': " + why);
        return std::shared_ptr<const AudioClip>();
    };
    if (!fn) return refuse("no sample function");
    // This has to come before the frame count is worked out: rounding a value that is not finite
    // has no defined result, and an unbounded length would ask for unbounded memory.
    if (!std::isfinite(seconds) || seconds <= 0.0f || seconds > MaxGeneratedSeconds)
        return refuse("a length of " + std::to_string(seconds) + " s is outside (0, " +
                      std::to_string(static_cast<int>(MaxGeneratedSeconds)) + "]");
    if (sampleRate < 1 || sampleRate > MaxSampleRate)
        return refuse("the sample rate " + std::to_string(sampleRate) + " is outside 1.." +
                      std::to_string(MaxSampleRate));
    // Rounds to the nearest whole frame: 0.5 s at 44100 Hz gives 22050. A length under half a
    // sample rounds to 0 and is refused on the next line.
    auto frames = static_cast<size_t>(std::llround(static_cast<double>(seconds) * sampleRate));
    if (frames == 0) return refuse("the length is shorter than one sample");

    std::shared_ptr<AudioClip> clip(new AudioClip());
    // The name is moved out only after the last possible refusal, because refuse holds it by
    // reference and quotes it in the message.
    clip->name = std::move(name);
    clip->sampleRate = sampleRate;
    clip->channels = 1;
    clip->frames = frames;
    clip->format = SampleFormat::Float32;
    clip->floatSamples.resize(frames);
    for (size_t i = 0; i < frames; i++) {
        // The time is worked out afresh from the frame index, in double, and narrowed only for the
        // call. Adding up a float step instead would drift over a long clip.
        float v = fn(static_cast<float>(static_cast<double>(i) / sampleRate));
        // Not-a-number is tested first because clamp would let it through. Infinities end up at -1
        // or 1.
        clip->floatSamples[i] = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    }
    return clip;
}

// ---- WAV reader --------------------------------------------------------------------

namespace {

// Puts the value together from little-endian bytes, so the result depends neither on the host's
// byte order nor on alignment. The caller makes sure that two bytes can be read.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before its shift; a top byte of 0x80 or more shifted by 24 as a plain int
// would run into the sign bit.
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A chunk id as text for messages; bytes that are not printable show as \xNN.
std::string FourCC(const uint8_t* p) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 4; i++) {
        uint8_t c = p[i];
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            // High half first, then low: the byte 0x0a is written as \x0a.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

constexpr uint16_t FormatPcm = 1;
constexpr uint16_t FormatFloat = 3;
// A wrapper rather than a sample format: the real tag lies further on in the chunk. FromWav
// unwraps it before CheckFormat, which refuses this value like any other unknown tag.
constexpr uint16_t FormatExtensible = 0xFFFE;

// The 'fmt ' fields the reader needs, already in host byte order. FromWav fills them and has
// CheckFormat pass them before any sample is read.
struct WavFormat {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

// Empty when the format is one we play.
std::string CheckFormat(const WavFormat& f) {
    if (f.tag != FormatPcm && f.tag != FormatFloat)
        return "sample format " + std::to_string(f.tag) + " is not supported (PCM 1 or IEEE float 3)";
    // FromWav later divides by the block align. Refusing 0 channels here, together with the block
    // align comparison at the end, keeps that divisor above 0.
    if (f.channels == 0) return "the 'fmt ' chunk gives 0 channels";
    if (f.channels > 2) return std::to_string(f.channels) + " channels; only mono and stereo are supported";
    if (f.sampleRate == 0) return "the sample rate is 0";
    if (f.sampleRate > static_cast<uint32_t>(AudioClip::MaxSampleRate))
        return "the sample rate " + std::to_string(f.sampleRate) + " is beyond " +
               std::to_string(AudioClip::MaxSampleRate);
    if (f.tag == FormatPcm && f.bits != 8 && f.bits != 16)
        return std::to_string(f.bits) + "-bit PCM is not supported (8 or 16 bit)";
    if (f.tag == FormatFloat && f.bits != 32)
        return std::to_string(f.bits) + "-bit float samples are not supported (32 bit)";
    // Bytes per frame, for example 2 channels * 16 bits / 8 = 4. It comes last because it relies
    // on the channel count and bit depth having been accepted above.
    unsigned expected = static_cast<unsigned>(f.channels) * f.bits / 8;
    if (f.blockAlign != expected)
        return "the block align " + std::to_string(f.blockAlign) + " does not match " +
               std::to_string(f.channels) + " channel(s) of " + std::to_string(f.bits) + " bits (" +
               std::to_string(expected) + ")";
    return {};
}

}  // namespace

// Walks the chunks, noting the format and where the samples lie, and converts only after the walk,
// so 'data' may come before 'fmt '. The samples are copied, so the bytes need not outlive the
// call. On failure the result is null and error starts with source; on success error is emptied.
std::shared_ptr<const AudioClip> AudioClip::FromWav(std::span<const uint8_t> bytes, std::string name,
                                                    const std::string& source, std::string& error) {
    auto fail = [&](const std::string& what) {
        error = source + ": " + what;
        return std::shared_ptr<const AudioClip>();
    };
    const uint8_t* b = bytes.data();
    // Sizes and positions are 64-bit so that adding 32-bit sizes from the file cannot wrap around.
    const uint64_t size = bytes.size();
    if (size < 12)
        return fail("too short for a RIFF/WAVE header (" + std::to_string(size) + " bytes, 12 needed)");
    if (std::memcmp(b, "RIFF", 4) != 0) return fail("not a RIFF file (it starts with '" + FourCC(b) + "')");
    if (std::memcmp(b + 8, "WAVE", 4) != 0)
        return fail("a RIFF file of form '" + FourCC(b + 8) + "', not 'WAVE'");
    const uint32_t riffSize = U32(b + 4);
    // The RIFF size counts from byte 8 and so includes the four bytes of 'WAVE'. A size of exactly
    // 4 passes here, gives an end of 12 and then fails for want of a 'fmt ' chunk.
    if (riffSize < 4)
        return fail("the RIFF size " + std::to_string(riffSize) + " cannot even hold the form 'WAVE'");
    // Bytes after the RIFF chunk are someone else's (tags, padding) and are left alone.
    const uint64_t end = 8 + static_cast<uint64_t>(riffSize);
    if (end > size)
        return fail("cut off: the RIFF header promises " + std::to_string(end) + " bytes, the file has " +
                    std::to_string(size));

    WavFormat format;
    bool haveFormat = false;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    uint64_t pos = 12;
    while (pos < end) {
        // An odd last chunk may end without its pad byte; that single byte is no chunk.
        if (end - pos == 1) break;
        // The subtraction cannot wrap, since the loop condition keeps pos below end.
        if (end - pos < 8) return fail("the chunk header at byte " + std::to_string(pos) + " is cut off");
        const uint8_t* header = b + pos;
        const uint64_t chunkSize = U32(header + 4);
        const uint64_t body = pos + 8;
        // Compared with what is left, after the header check has made sure that body is not beyond
        // end. This bound is what allows the later reads inside the chunk.
        if (chunkSize > end - body)
            return fail("the '" + FourCC(header) + "' chunk at byte " + std::to_string(pos) + " claims " +
                        std::to_string(chunkSize) + " bytes, only " + std::to_string(end - body) + " remain");
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (haveFormat) return fail("a second 'fmt ' chunk at byte " + std::to_string(pos));
            // The last field read below is the bit depth at offset 14, two bytes long, hence 16.
            if (chunkSize < 16)
                return fail("the 'fmt ' chunk is " + std::to_string(chunkSize) + " bytes, 16 needed");
            const uint8_t* f = b + body;
            format.tag = U16(f);
            format.channels = U16(f + 2);
            format.sampleRate = U32(f + 4);
            // Offsets 8 to 11 hold the byte rate, which is skipped because nothing here uses it.
            format.blockAlign = U16(f + 12);
            format.bits = U16(f + 14);
            if (format.tag == FormatExtensible) {
                if (chunkSize < 40)
                    return fail("the extensible 'fmt ' chunk is " + std::to_string(chunkSize) +
                                " bytes, 40 needed");
                // The sub-format GUID starts with the plain format tag.
                format.tag = U16(f + 24);
            }
            std::string why = CheckFormat(format);
            if (!why.empty()) return fail(why);
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0 && !data) {
            // Points into the caller's bytes. The first 'data' chunk counts and later ones are
            // stepped over, even when the first is empty, which is then refused after the loop.
            data = b + body;
            dataSize = chunkSize;
        }
        // Chunks start on even offsets, so a 5-byte body moves on by 6. After an odd last chunk
        // without its pad byte, pos lands one past end, which also ends the loop.
        pos = body + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat) return fail("no 'fmt ' chunk");
    if (!data) return fail("no 'data' chunk");
    if (dataSize == 0) return fail("the 'data' chunk holds no samples");
    // With partial frames refused, the frame count below is an exact division and the sample loops
    // stay within the chunk.
    if (dataSize % format.blockAlign != 0)
        return fail("the 'data' chunk size " + std::to_string(dataSize) + " is not a whole number of " +
                    std::to_string(format.blockAlign) + "-byte frames");

    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name = std::move(name);
    clip->sampleRate = static_cast<int>(format.sampleRate);
    clip->channels = format.channels;
    clip->frames = static_cast<size_t>(dataSize / format.blockAlign);
    // Single samples, not frames: 100 stereo frames make 200.
    const size_t count = clip->frames * format.channels;
    if (format.tag == FormatFloat) {
        clip->format = SampleFormat::Float32;
        clip->floatSamples.resize(count);
        for (size_t i = 0; i < count; i++) {
            float v = std::bit_cast<float>(U32(data + 4 * i));
            // Values that are not finite become silence. Finite ones beyond [-1, 1] are kept as
            // they are, unlike in Generate.
            clip->floatSamples[i] = std::isfinite(v) ? v : 0.0f;
        }
    } else {
        clip->format = SampleFormat::Int16;
        clip->int16Samples.resize(count);
        if (format.bits == 8) {
            // 8-bit WAV samples are unsigned with silence at 128. They are centred and widened: 0
            // becomes -32768, 128 becomes 0 and 255 becomes 32512.
            for (size_t i = 0; i < count; i++)
                clip->int16Samples[i] = static_cast<int16_t>((static_cast<int>(data[i]) - 128) * 256);
        } else {
            // 16-bit samples are signed already, so only the type changes: the bytes FF FF read as
            // 65535 and become -1.
            for (size_t i = 0; i < count; i++)
                clip->int16Samples[i] = static_cast<int16_t>(U16(data + 2 * i));
        }
    }
    error.clear();
    return clip;
}

std::shared_ptr<const AudioClip> AudioClip::LoadWav(const std::string& file, std::string& error) {
    std::string readError;
    auto bytes = Files::ReadAll(file, Files::SoundCap, &readError);
    if (!bytes) {
        error = file + ": cannot be read" + (readError.empty() ? std::string() : " (" + readError + ")");
        return nullptr;
    }
    return FromWav(*bytes, std::filesystem::path(file).stem().string(), file, error);
}

// ---- Ogg Vorbis --------------------------------------------------------------------

namespace {

std::string VorbisError(int code) {
    switch (code) {
        case VORBIS_outofmem:
            return "its decoder needs more than " + std::to_string(AudioStream::DecoderBytes >> 10) +
                   " KiB (a setup no music needs)";
        case VORBIS_feature_not_supported:
            return "it uses a Vorbis feature this decoder lacks (floor 0)";
        case VORBIS_too_many_channels:
            return "it has more channels than the decoder takes";
        case VORBIS_file_open_failure:
            return "it cannot be opened";
        case VORBIS_unexpected_eof:
            return "it is cut off";
        case VORBIS_invalid_setup:
        case VORBIS_invalid_stream:
            return "its Vorbis headers are broken";
        case VORBIS_missing_capture_pattern:
        case VORBIS_invalid_first_page:
        case VORBIS_invalid_stream_structure_version:
            return "it is not an Ogg file";
        default:
            return "it is not a readable Ogg Vorbis stream (decoder error " + std::to_string(code) + ")";
    }
}

// The decoder trusts the lengths in a stream's comment header: a negative or oversized one makes it
// write outside its memory. Those lengths are checked here, against the header packet itself, before
// the decoder sees the file. Only the first pages are read; a comment header longer than
// HeaderBytes (no music of ours comes near) is refused as well.
constexpr size_t HeaderBytes = 1 << 20;

std::string CheckCommentHeader(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> head(HeaderBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
    // Packets are laced across pages: a lacing value below 255 ends one.
    std::vector<uint8_t> packet;
    int packets = 0;
    size_t pos = 0;
    while (packets < 2) {
        if (pos + 27 > head.size() || std::memcmp(&head[pos], "OggS", 4) != 0)
            return pos == 0 ? "it is not an Ogg file" : "its Vorbis headers are broken";
        const size_t segments = head[pos + 26];
        size_t body = pos + 27 + segments;
        if (body > head.size()) return "its Vorbis headers are broken";
        for (size_t i = 0; i < segments && packets < 2; i++) {
            const size_t length = head[pos + 27 + i];
            if (body + length > head.size()) return "its comment header is cut short or over 1 MiB";
            if (packets == 1)
                packet.insert(packet.end(), head.begin() + static_cast<std::ptrdiff_t>(body),
                              head.begin() + static_cast<std::ptrdiff_t>(body + length));
            body += length;
            if (length < 255) packets++;
        }
        pos = body;
    }
    // 0x03 "vorbis", the vendor's length and text, the number of comments, each a length and text.
    size_t at = 7;
    auto u32 = [&](uint32_t& v) {
        if (at + 4 > packet.size()) return false;
        v = uint32_t{packet[at]} | uint32_t{packet[at + 1]} << 8 | uint32_t{packet[at + 2]} << 16 |
            uint32_t{packet[at + 3]} << 24;
        at += 4;
        return true;
    };
    uint32_t vendor = 0, count = 0;
    if (packet.size() < 7 || packet[0] != 3 || std::memcmp(&packet[1], "vorbis", 6) != 0 || !u32(vendor) ||
        vendor > packet.size() - at)
        return "its comment header is broken";
    at += vendor;
    if (!u32(count) || count > (packet.size() - at) / 4) return "its comment header is broken";
    for (uint32_t c = 0; c < count; c++) {
        uint32_t length = 0;
        if (!u32(length) || length > packet.size() - at) return "a comment runs past its header";
        at += length;
    }
    return {};
}

}  // namespace

struct AudioStream::Decoder {
    // All the decoder's memory comes from here; a stream that wants more is refused, not grown.
    std::unique_ptr<char[]> arena{new char[DecoderBytes]};
    stb_vorbis* vorbis = nullptr;

    ~Decoder() {
        if (vorbis) stb_vorbis_close(vorbis);
    }
    bool Open(const std::string& file, std::string& why) {
        why = CheckCommentHeader(file);
        if (!why.empty()) return false;
        stb_vorbis_alloc alloc{arena.get(), static_cast<int>(DecoderBytes)};
        int code = 0;
        vorbis = stb_vorbis_open_filename(file.c_str(), &code, &alloc);
        if (!vorbis) why = VorbisError(code);
        return vorbis != nullptr;
    }
};

std::shared_ptr<const AudioClip> AudioClip::OpenOgg(const std::string& file, std::string& error) {
    auto fail = [&](const std::string& what) {
        error = file + ": " + what;
        return std::shared_ptr<const AudioClip>();
    };
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    if (ec) return fail("cannot be read (" + ec.message() + ")");
    if (bytes > MaxOggBytes)
        return fail(std::to_string(bytes) + " bytes is beyond the " + std::to_string(MaxOggBytes >> 20) +
                    " MiB a music file may have");
    AudioStream::Decoder decoder;
    std::string why;
    if (!decoder.Open(file, why)) return fail(why);
    const stb_vorbis_info info = stb_vorbis_get_info(decoder.vorbis);
    if (info.channels < 1 || info.channels > 2)
        return fail(std::to_string(info.channels) + " channels; only mono and stereo are supported");
    if (info.sample_rate < static_cast<unsigned>(MinOggSampleRate) ||
        info.sample_rate > static_cast<unsigned>(MaxOggSampleRate))
        return fail("the sample rate " + std::to_string(info.sample_rate) + " is outside " +
                    std::to_string(MinOggSampleRate) + ".." + std::to_string(MaxOggSampleRate));
    const unsigned frames = stb_vorbis_stream_length_in_samples(decoder.vorbis);
    if (frames == 0) return fail("its length cannot be found (cut off, or no sound in it)");
    const double seconds = static_cast<double>(frames) / info.sample_rate;
    if (seconds > MaxOggSeconds)
        return fail("it claims " + std::to_string(static_cast<long long>(seconds)) + " s, beyond the " +
                    std::to_string(static_cast<int>(MaxOggSeconds)) + " s a track may last");
    // Some sound must come out of it, or the stream would be silence where a track should be.
    if (stb_vorbis_seek_start(decoder.vorbis) == 0) return fail("it cannot be rewound");
    int16_t probe[2 * 256];
    if (stb_vorbis_get_samples_short_interleaved(decoder.vorbis, info.channels, probe, 2 * 256) <= 0)
        return fail("no sound can be decoded from it");

    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name = std::filesystem::path(file).stem().string();
    clip->sampleRate = static_cast<int>(info.sample_rate);
    clip->channels = info.channels;
    clip->frames = frames;
    clip->format = SampleFormat::Int16;
    clip->streamFile = file;
    error.clear();
    return clip;
}

std::unique_ptr<AudioStream> AudioStream::Open(const std::shared_ptr<const AudioClip>& clip,
                                               std::string& error) {
    if (!clip || !clip->Streamed()) {
        error = (clip ? clip->Name() : std::string("(no clip)")) + ": not a streamed clip";
        return nullptr;
    }
    std::unique_ptr<AudioStream> stream(new AudioStream());
    stream->clip = clip;
    stream->decoder = std::make_unique<Decoder>();
    std::string why;
    if (!stream->decoder->Open(clip->StreamFile(), why)) {
        error = clip->StreamFile() + ": " + why;
        return nullptr;
    }
    // The file may have been replaced since it was checked; what it holds now must still fit the clip.
    const stb_vorbis_info info = stb_vorbis_get_info(stream->decoder->vorbis);
    if (info.channels != clip->Channels() || static_cast<int>(info.sample_rate) != clip->SampleRate()) {
        error = clip->StreamFile() + ": it changed since it was opened (now " +
                std::to_string(info.channels) + " channel(s) at " + std::to_string(info.sample_rate) + " Hz)";
        return nullptr;
    }
    error.clear();
    return stream;
}

AudioStream::~AudioStream() = default;

size_t AudioStream::Read(std::span<int16_t> out) {
    const auto channels = static_cast<size_t>(clip->Channels());
    size_t wanted = std::min(out.size() / channels, clip->Frames() - position);
    size_t got = 0;
    while (got < wanted && !failed) {
        const size_t ask = std::min<size_t>(wanted - got, 1u << 14);
        int n = stb_vorbis_get_samples_short_interleaved(
            decoder->vorbis, clip->Channels(), out.data() + got * channels, static_cast<int>(ask * channels));
        if (n <= 0) {
            // Shorter than its header said, or broken from here on: what came so far is all there is.
            failed = true;
            break;
        }
        got += static_cast<size_t>(n);
    }
    position += got;
    return got;
}

bool AudioStream::Seek(size_t frame) {
    frame = std::min(frame, clip->Frames());
    failed = false;
    int ok = frame == 0 ? stb_vorbis_seek_start(decoder->vorbis)
                        : stb_vorbis_seek(decoder->vorbis, static_cast<unsigned>(frame));
    if (!ok) {
        failed = true;
        return false;
    }
    position = frame;
    return true;
}

// ---- cache -------------------------------------------------------------------------

namespace {

// All three tables use the form of the path that Key returns. Load and Add keep a key out of clips
// and released at the same time, so a lookup has one answer.
struct ClipCache {
    std::map<std::string, std::shared_ptr<const AudioClip>> clips;
    // Long clips read from disk, held only while something holds them.
    std::map<std::string, std::weak_ptr<const AudioClip>> released;
    std::set<std::string> reported;
};
ClipCache& Cache() {
    static ClipCache c;
    return c;
}

// "Sounds/zoomOut" and "Sounds/zoomOut.wav" are one clip, as are "Music/x" and "Music/x.ogg".
std::string Key(const std::string& path) {
    for (std::string_view ext : {".wav", ".ogg"})
        if (path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0)
            return path.substr(0, path.size() - ext.size());
    return path;
}

bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::shared_ptr<const AudioClip> AudioClips::Load(const std::string& path, std::string& error) {
    std::string key = Key(path);
    ClipCache& cache = Cache();
    if (auto it = cache.clips.find(key); it != cache.clips.end()) {
        error.clear();
        return it->second;
    }
    if (auto it = cache.released.find(key); it != cache.released.end()) {
        if (auto held = it->second.lock()) {
            error.clear();
            return held;
        }
        cache.released.erase(it);
    }
    if (key.empty() || key.front() == '/' || key.find("..") != std::string::npos) {
        error = "'" + path + "' is not an asset path";
        return nullptr;
    }
    const std::string base = Assets::Root() + "/" + key;
    std::string file;
    if (EndsWith(path, ".ogg"))
        file = base + ".ogg";
    else if (EndsWith(path, ".wav") || Files::Exists(base + ".wav"))
        file = base + ".wav";
    else
        file = base + ".ogg";
    if (!Files::Exists(file)) {
        error = "no clip asset '" + key + "' (looked for " + file + ")";
        return nullptr;
    }
    auto loaded = EndsWith(file, ".ogg") ? AudioClip::OpenOgg(file, error) : AudioClip::LoadWav(file, error);
    if (!loaded) return nullptr;
    auto clip = std::const_pointer_cast<AudioClip>(loaded);
    clip->path = key;
    // A music track is most of the sound memory, and held twice while it plays (here and in the
    // output's buffer): one nobody plays goes, and comes back from disk the next time it is
    // chosen. Short effects stay, since one must start the moment it is asked for.
    if (!clip->Streamed() && clip->LengthSeconds() > AudioClips::KeptSeconds)
        cache.released[key] = clip;
    else
        cache.clips[key] = clip;
    cache.reported.erase(key);
    return clip;
}

std::shared_ptr<const AudioClip> AudioClips::Load(const std::string& path) {
    std::string error;
    auto clip = Load(path, error);
    // insert reports true only for a key not yet in the set, so a clip asked for again and again
    // is logged once.
    if (!clip && Cache().reported.insert(Key(path)).second) Log::Error("AudioClips: " + error);
    return clip;
}

// Puts a clip in the cache under a path, replacing what was there; holders of the earlier clip
// keep it. The result is the cached copy, not the clip passed in, and it is held whatever its
// length.
std::shared_ptr<const AudioClip> AudioClips::Add(const std::string& path,
                                                 const std::shared_ptr<const AudioClip>& clip) {
    std::string key = Key(path);
    if (key.empty() || !clip) return nullptr;
    // Copied because the path is written into it, and the caller's clip is const and may be in use
    // elsewhere.
    std::shared_ptr<AudioClip> copy(new AudioClip(*clip));
    copy->path = key;
    Cache().released.erase(key);
    Cache().clips[key] = copy;
    Cache().reported.erase(key);
    return copy;
}

bool AudioClips::Cached(const std::string& path) {
    const std::string key = Key(path);
    auto it = Cache().released.find(key);
    // A long clip that nobody holds counts as not cached, even while its expired entry is still in
    // the table.
    return Cache().clips.count(key) > 0 || (it != Cache().released.end() && !it->second.expired());
}

// Clips held elsewhere live on, but the next Load of the same path makes a separate object.
void AudioClips::Clear() {
    Cache().clips.clear();
    Cache().released.clear();
    Cache().reported.clear();
}

}  // namespace Engine
