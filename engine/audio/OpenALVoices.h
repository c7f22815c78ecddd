// The OpenAL Soft backend's device state and how it drives a voice, kept apart from the backend's
// interface (OpenALBackend.cpp), which alone includes this. Sections: state · device · buffers ·
// streams · driving a voice · placement.
//
// A voice's play position lives in one of two places: on the OpenAL source while the source holds
// it (`running`: playing or paused there), otherwise in `held` (stopped, started at pitch 0, or
// the device is lost). Every change of state goes through Drive, which moves the source to what
// the voice's state and pitch ask for.
#pragma once

#include "engine/audio/OpenALBackend.h"

#include <AL/al.h>
#include <AL/alc.h>
#if !defined(__EMSCRIPTEN__)
#include <AL/efx.h>
#endif

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"

// Defined by ALC_EXT_disconnect, which OpenAL Soft has; older headers may lack the name.
#ifndef ALC_CONNECTED
#define ALC_CONNECTED 0x313
#endif

namespace Engine {

// ---- state -------------------------------------------------------------------------

// Names of the backend's own, in a namespace of their own: this header is the backend's alone.
namespace OpenALDetail {

// Inverse distance, clamped: full gain within this distance, 1/d beyond it.
constexpr float ReferenceDistance = 1.0f;
constexpr float MaxDistance = 500.0f;
// Mixer groups may boost a voice above unity; OpenAL clamps to AL_MAX_GAIN, 1 by default.
[[maybe_unused]] constexpr float MaxSourceGain = 100.0f;
// alcGetString's query for the name of an open device (0x1005 in alc.h).
constexpr ALCenum DeviceNameQuery = 0x1005;

enum class Direction { None, Forward, Backward };

// A streamed clip plays from a few buffers that are refilled from its file as they are played out:
// at 22050 Hz six of 4096 frames hold a little over a second, so a frame has to stall that long
// before the music gaps, and a track of any length takes the same memory.
constexpr size_t StreamBufferCount = 6;
constexpr size_t StreamBufferFrames = 4096;

struct Stream {
    struct Queued {
        ALuint buffer = 0;
        size_t start = 0;  // the clip frame the buffer begins at
        size_t frames = 0;
    };
    std::unique_ptr<AudioStream> decoder;
    ALuint buffers[StreamBufferCount] = {};
    std::deque<Queued> queued;  // in play order, the played-out ones not yet taken back first
    std::vector<ALuint> spare;
    std::vector<int16_t> scratch;
    bool ended =
        false;  // nothing more will be queued: the end of a track that does not loop, or a broken file
};

struct ClipBuffers {
    std::weak_ptr<const AudioClip> clip;
    ALuint forward = 0;
    ALuint backward = 0;
};

inline float Finite(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

inline double LengthOf(const std::shared_ptr<const AudioClip>& clip) {
    return clip ? clip->LengthSeconds() : 0.0;
}

// 16-bit samples for OpenAL, whatever the clip holds; reversed frame by frame (channels stay put).
inline std::vector<int16_t> Pcm(const AudioClip& clip, bool reversed) {
    const size_t frames = clip.Frames();
    const auto channels = static_cast<size_t>(clip.Channels());
    std::vector<int16_t> out(frames * channels);
    auto in = clip.Int16Samples();
    auto floats = clip.FloatSamples();
    for (size_t f = 0; f < frames; f++) {
        size_t from = (reversed ? frames - 1 - f : f) * channels;
        for (size_t c = 0; c < channels; c++) {
            int16_t s;
            if (clip.Format() == AudioClip::SampleFormat::Int16) {
                s = in[from + c];
            } else {
                float v = std::clamp(floats[from + c], -1.0f, 1.0f);
                s = static_cast<int16_t>(std::lround(v * 32767.0f));
            }
            out[f * channels + c] = s;
        }
    }
    return out;
}

}  // namespace OpenALDetail

using namespace OpenALDetail;

struct OpenALBackend::Impl {
    struct Voice {
        ALuint source = 0;
        std::shared_ptr<const AudioClip> clip;
        float gain = 1;
        float pitch = 1;
        bool loop = false;
        float blend = 0;
        Vec3 position;
        VoiceState state = VoiceState::Stopped;
        double held = 0;
        double lastKnown = 0;  // the source's position at the last step, should the device vanish
        bool running = false;
        Direction loaded = Direction::None;
        std::unique_ptr<Stream> stream;  // for a streamed clip
    };

    std::string requested;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::string deviceName;
    size_t maxVoices = 0;
    bool canCheckConnection = false;
    bool lost = false;
    bool reportedFull = false;
    std::map<VoiceId, Voice> voices;
    VoiceId next = 1;
    std::map<const AudioClip*, ClipBuffers> buffers;
    std::set<std::string> reportedErrors;
    float listenerGain = 1;
    Vec3 listenerPosition;
    Vec3 listenerRight{1, 0, 0};
    Vec3 listenerUp{0, 1, 0};
    Vec3 listenerForward{0, 0, 1};

    // ---- device --------------------------------------------------------------------

    // OpenAL has one current context per process; make it ours before every call.
    bool Bind() {
        if (!context) return false;
        if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
        return true;
    }

    // Reports each kind of failure once: a call that fails once fails every frame.
    void Check(const char* what) {
        ALenum e = alGetError();
        if (e == AL_NO_ERROR) return;
        if (!reportedErrors.insert(what).second) return;
        const ALchar* text = alGetString(e);
        Log::Error(std::string("Audio: OpenAL ") + what + " failed (" + (text ? text : "unknown error") +
                   ")");
    }

    bool Connected() {
        if (!device || !canCheckConnection) return true;
        ALCint connected = 1;
        alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
        return connected != 0;
    }

    void Lose(const std::string& reason) {
        if (lost || !context) return;
        Bind();
        for (auto& [id, v] : voices) {
            if (v.running) {
                // A vanished device stops its sources and forgets their offsets; the last step's
                // position is the best there is then.
                ALint st = AL_STOPPED;
                alGetSourcei(v.source, AL_SOURCE_STATE, &st);
                v.held = st == AL_PLAYING || st == AL_PAUSED ? SourcePosition(v) : v.lastKnown;
                alSourceStop(v.source);
                v.running = false;
            }
        }
        alGetError();
        lost = true;
        Log::Error("Audio: the OpenAL output '" + deviceName + "' is gone (" + reason +
                   "); sound is off for the rest of the run");
    }

    void Release() {
        if (context) {
            Bind();
            for (auto& [id, v] : voices) {
                CloseStream(v);
                alSourceStop(v.source);
                alDeleteSources(1, &v.source);
            }
            for (auto& [key, b] : buffers) DeleteBuffers(b);
            alGetError();
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
        voices.clear();
        buffers.clear();
        context = nullptr;
        device = nullptr;
        deviceName.clear();
        maxVoices = 0;
        lost = false;
        reportedFull = false;
    }

    // ---- buffers -------------------------------------------------------------------

    static void DeleteBuffers(ClipBuffers& b) {
        if (b.forward) alDeleteBuffers(1, &b.forward);
        if (b.backward) alDeleteBuffers(1, &b.backward);
        b.forward = b.backward = 0;
    }

    // A clip nobody holds any more is on no source either (a voice keeps its clip alive while the
    // buffer is attached), so its buffers can go.
    void Purge() {
        for (auto it = buffers.begin(); it != buffers.end();) {
            if (it->second.clip.expired()) {
                DeleteBuffers(it->second);
                it = buffers.erase(it);
            } else {
                ++it;
            }
        }
    }

    // 0 when OpenAL would not take the clip (logged).
    ALuint BufferFor(const std::shared_ptr<const AudioClip>& clip, Direction direction) {
        if (!clip || clip->Frames() == 0) return 0;
        auto it = buffers.find(clip.get());
        // A dead clip's address may be handed out again to a new one.
        if (it != buffers.end() && it->second.clip.lock() != clip) {
            DeleteBuffers(it->second);
            buffers.erase(it);
            it = buffers.end();
        }
        if (it == buffers.end()) it = buffers.emplace(clip.get(), ClipBuffers{clip, 0, 0}).first;
        const bool reversed = direction == Direction::Backward;
        ALuint& slot = reversed ? it->second.backward : it->second.forward;
        if (slot) return slot;
        std::vector<int16_t> pcm = Pcm(*clip, reversed);
        alGetError();
        alGenBuffers(1, &slot);
        if (alGetError() != AL_NO_ERROR) {
            slot = 0;
            Check("buffer creation");
            return 0;
        }
        alBufferData(slot, clip->Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                     static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip->SampleRate());
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &slot);
            slot = 0;
            if (reportedErrors.insert("clip upload").second)
                Log::Error("Audio: OpenAL would not take the clip '" + clip->Name() + "'; it plays silent");
            return 0;
        }
        return slot;
    }

    // ---- streams -------------------------------------------------------------------

    void CloseStream(Voice& v) {
        if (!v.stream) return;
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        alDeleteBuffers(static_cast<ALsizei>(StreamBufferCount), v.stream->buffers);
        Check("closing a stream");
        v.stream.reset();
    }

    // A voice given a streamed clip gets its buffers and its own decoder; a file that cannot be
    // read leaves the voice without a decoder, silent, and every play of it ends at once.
    void OpenStream(Voice& v) {
        auto stream = std::make_unique<Stream>();
        std::string error;
        stream->decoder = AudioStream::Open(v.clip, error);
        if (!stream->decoder && reportedErrors.insert("stream " + v.clip->StreamFile()).second)
            Log::Error("Audio: " + error + "; it plays silent");
        alGetError();
        alGenBuffers(static_cast<ALsizei>(StreamBufferCount), stream->buffers);
        if (alGetError() != AL_NO_ERROR) {
            Check("buffer creation");
            stream->decoder.reset();
            std::fill(std::begin(stream->buffers), std::end(stream->buffers), 0u);
        }
        stream->scratch.resize(StreamBufferFrames * static_cast<size_t>(v.clip->Channels()));
        v.stream = std::move(stream);
    }

    // Decodes the next piece into `buffer` and queues it; a looping voice goes round to the start.
    // False when nothing more comes.
    bool Fill(Voice& v, ALuint buffer) {
        Stream& st = *v.stream;
        AudioStream& d = *st.decoder;
        if (st.ended) return false;
        size_t start = d.Position();
        size_t got = d.Read(st.scratch);
        if (got == 0 && v.loop && !d.Failed() && start > 0 && d.Seek(0)) {
            start = 0;
            got = d.Read(st.scratch);
        }
        if (d.Failed() && reportedErrors.insert("decoding " + v.clip->StreamFile()).second)
            Log::Error("Audio: " + v.clip->StreamFile() + " is broken at frame " +
                       std::to_string(d.Position()) + " of " + std::to_string(v.clip->Frames()) +
                       "; the track ends there");
        if (got == 0) {
            st.ended = true;
            return false;
        }
        alBufferData(buffer, v.clip->Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                     st.scratch.data(),
                     static_cast<ALsizei>(got * static_cast<size_t>(v.clip->Channels()) * sizeof(int16_t)),
                     v.clip->SampleRate());
        alSourceQueueBuffers(v.source, 1, &buffer);
        if (alGetError() != AL_NO_ERROR) {
            Check("queueing a stream buffer");
            st.ended = true;
            return false;
        }
        st.queued.push_back({buffer, start, got});
        if (d.Failed()) st.ended = true;
        return true;
    }

    // Empties the source's queue and fills it from clip time `t` on; false when nothing could be queued.
    bool Restart(Voice& v, double t) {
        Stream& st = *v.stream;
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        st.queued.clear();
        st.spare.assign(std::begin(st.buffers), std::end(st.buffers));
        st.ended = false;
        const auto frame = static_cast<size_t>(std::llround(std::max(0.0, t) * v.clip->SampleRate()));
        if (!st.decoder->Seek(frame >= v.clip->Frames() ? (v.loop ? 0 : v.clip->Frames()) : frame))
            st.ended = true;
        alGetError();
        while (!st.spare.empty() && Fill(v, st.spare.back())) st.spare.pop_back();
        return !st.queued.empty();
    }

    // Takes back what the source has played and refills it.
    void Refill(Voice& v) {
        Stream& st = *v.stream;
        ALint processed = 0;
        alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
        for (ALint k = 0; k < processed && !st.queued.empty(); k++) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(v.source, 1, &buffer);
            st.queued.pop_front();
            st.spare.push_back(buffer);
        }
        while (!st.spare.empty() && Fill(v, st.spare.back())) st.spare.pop_back();
        Check("refilling a stream");
    }

    static bool Streaming(const Voice& v) { return v.stream && v.stream->decoder; }

    // ---- driving a voice -----------------------------------------------------------

    Voice* Find(VoiceId id) {
        auto it = voices.find(id);
        return it == voices.end() ? nullptr : &it->second;
    }

    // The play position the source holds, in the clip's own time whichever way it plays.
    double SourcePosition(const Voice& v) const {
        if (!v.clip || v.clip->SampleRate() <= 0) return 0.0;
        ALint offset = 0;
        alGetSourcei(v.source, AL_SAMPLE_OFFSET, &offset);
        if (Streaming(v)) {
            // The offset counts from the first buffer still on the queue.
            auto left = static_cast<size_t>(std::max(0, offset));
            for (const Stream::Queued& q : v.stream->queued) {
                if (left < q.frames) return static_cast<double>(q.start + left) / v.clip->SampleRate();
                left -= q.frames;
            }
            return v.stream->queued.empty() ? 0.0 : v.clip->LengthSeconds();
        }
        const auto frames = static_cast<double>(v.clip->Frames());
        double frame = v.loaded == Direction::Backward ? frames - offset : static_cast<double>(offset);
        return std::clamp(frame / v.clip->SampleRate(), 0.0, v.clip->LengthSeconds());
    }

    // A source that stopped by itself ran off the end of its clip: the voice is stopped at 0. Unless
    // the device vanished, which stops every source too.
    void Settle(Voice& v) {
        if (!v.running || lost) return;
        if (Streaming(v)) Refill(v);
        ALint st = AL_STOPPED;
        alGetSourcei(v.source, AL_SOURCE_STATE, &st);
        if (st == AL_PLAYING || st == AL_PAUSED) return;
        if (!Connected()) {
            Lose("the output device was disconnected");
            return;
        }
        if (Streaming(v) && !v.stream->queued.empty()) {
            // Played out faster than it was refilled (a long stall): carry on from what is queued.
            if (v.state == VoiceState::Playing && v.pitch != 0) alSourcePlay(v.source);
            Check("resuming a stream");
            return;
        }
        v.running = false;
        v.state = VoiceState::Stopped;
        v.held = 0;
    }

    double Position(Voice& v) {
        Settle(v);
        return v.running ? SourcePosition(v) : v.held;
    }

    // The sample offset for position `t` on a buffer played in `direction`; a position at the very
    // end wraps for a looping voice and leaves one last sample for one that is not.
    static ALint OffsetFor(const Voice& v, double t, Direction direction) {
        const auto frames = static_cast<long long>(v.clip->Frames());
        long long k = std::llround(t * v.clip->SampleRate());
        if (direction == Direction::Backward) k = frames - k;
        if (k >= frames) k = v.loop ? 0 : frames - 1;
        return static_cast<ALint>(std::max(0LL, k));
    }

    void Launch(Voice& v, double t, Direction direction) {
        if (v.clip && v.clip->Streamed()) {
            // Streams only play forwards; a backward pitch plays them forwards at its size.
            if (!Streaming(v) || !Restart(v, t)) {
                v.state = VoiceState::Stopped;
                v.held = 0;
                return;
            }
            v.loaded = Direction::Forward;
            alSourcef(v.source, AL_PITCH, std::fabs(v.pitch));
            alSourcePlay(v.source);
            v.running = true;
            v.lastKnown = t;
            Check("play");
            return;
        }
        ALuint buffer = BufferFor(v.clip, direction);
        if (!buffer) {
            // Nothing to play: it ends at once, so that whoever waits for it to end is not kept waiting.
            v.state = VoiceState::Stopped;
            v.held = 0;
            return;
        }
        if (v.loaded != direction) {
            alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
            v.loaded = direction;
        }
        alSourcei(v.source, AL_SAMPLE_OFFSET, OffsetFor(v, t, direction));
        alSourcef(v.source, AL_PITCH, std::fabs(v.pitch));
        alSourcePlay(v.source);
        v.running = true;
        v.lastKnown = t;
        Check("play");
    }

    // Brings the source in line with the voice: sounding only while Playing at a pitch that moves.
    void Drive(Voice& v) {
        Settle(v);
        if (lost) return;
        const bool moving = v.state == VoiceState::Playing && v.pitch != 0 && LengthOf(v.clip) > 0;
        if (!moving) {
            if (!v.running) return;
            if (v.state == VoiceState::Stopped) {
                alSourceStop(v.source);
                v.running = false;
            } else {
                alSourcePause(v.source);
            }
            Check("pause");
            return;
        }
        const Direction want =
            v.pitch < 0 && !(v.clip && v.clip->Streamed()) ? Direction::Backward : Direction::Forward;
        if (v.running && v.loaded == want) {
            ALint st = AL_STOPPED;
            alGetSourcei(v.source, AL_SOURCE_STATE, &st);
            if (st != AL_PLAYING) alSourcePlay(v.source);
            Check("resume");
            return;
        }
        // A buffer can only be swapped on a stopped source: carry the position over by hand.
        double t = v.running ? SourcePosition(v) : v.held;
        if (v.running) {
            alSourceStop(v.source);
            v.running = false;
        }
        Launch(v, t, want);
    }

    // ---- placement -----------------------------------------------------------------

    Vec3 ToListener(Vec3 p) const {
        Vec3 d = p - listenerPosition;
        return {Vec3::Dot(d, listenerRight), Vec3::Dot(d, listenerUp), -Vec3::Dot(d, listenerForward)};
    }

    static float FallOff(float distance) {
        float d = std::clamp(distance, ReferenceDistance, MaxDistance);
        return ReferenceDistance / d;
    }

    // Gain and direction of a voice as heard from the listener.
    void Place(Voice& v) {
        const float blend = std::clamp(Finite(v.blend, 0.0f), 0.0f, 1.0f);
        float gain = v.gain;
        Vec3 at;  // the listener's own place: heard plain
        if (blend > 0) {
            Vec3 local = ToListener(v.position);
            float distance = local.Magnitude();
            gain *= 1.0f + (FallOff(distance) - 1.0f) * blend;
            if (distance > 1e-4f) {
                Vec3 ahead{0, 0, -1};
                Vec3 lean = ahead * (1.0f - blend) + local * (blend / distance);
                if (lean.Magnitude() > 1e-4f) at = lean.Normalized();
            }
        }
        alSourcef(v.source, AL_GAIN, gain);
        alSource3f(v.source, AL_POSITION, at.x, at.y, at.z);
        Check("placing a voice");
    }
};

}  // namespace Engine
