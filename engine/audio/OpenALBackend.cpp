// The OpenAL Soft backend: the interface the audio layer calls, its reports and its registration.
// The device state and the driving of voices are in OpenALVoices.h.
#include "engine/audio/OpenALBackend.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/OpenALVoices.h"
#include "engine/core/Log.h"

namespace Engine {

// ---- the interface -----------------------------------------------------------------

OpenALBackend::OpenALBackend(std::string device) : impl(std::make_unique<Impl>()) {
    impl->requested = std::move(device);
}

OpenALBackend::~OpenALBackend() {
    Close();
}

bool OpenALBackend::Open(std::string& error) {
    Impl& s = *impl;
    error.clear();
    if (s.context) return true;
    const std::string which = s.requested.empty() ? "the default output" : "'" + s.requested + "'";
    s.device = alcOpenDevice(s.requested.empty() ? nullptr : s.requested.c_str());
    if (!s.device) {
        error = "no sound device: " + which + " could not be opened";
        return false;
    }
    // No auxiliary sends: the game uses no effect slots, and each of OpenAL Soft's 256 voices
    // would keep mixing state for two of them.
#if defined(__EMSCRIPTEN__)
    // The browser's OpenAL (over Web Audio) has no effect sends to turn off, and refuses the
    // attribute.
    s.context = alcCreateContext(s.device, nullptr);
#else
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
    s.context = alcCreateContext(s.device, attributes);
#endif
    if (!s.context) {
        const ALCchar* text = alcGetString(s.device, alcGetError(s.device));
        error = "the sound device " + which + " gave no context (" + (text ? text : "unknown error") + ")";
        alcCloseDevice(s.device);
        s.device = nullptr;
        return false;
    }
    s.Bind();
    alGetError();
    const ALCchar* name = alcGetString(s.device, DeviceNameQuery);
    s.deviceName = name ? name : "";
    ALCint mono = 0, stereo = 0;
    alcGetIntegerv(s.device, ALC_MONO_SOURCES, 1, &mono);
    alcGetIntegerv(s.device, ALC_STEREO_SOURCES, 1, &stereo);
    s.maxVoices = static_cast<size_t>(std::max(0, mono) + std::max(0, stereo));
    s.canCheckConnection = alcIsExtensionPresent(s.device, "ALC_EXT_disconnect") == ALC_TRUE;
    // Fall-off and direction are worked out in Place; OpenAL only pans.
    alDistanceModel(AL_NONE);
    alListener3f(AL_POSITION, 0, 0, 0);
    const ALfloat orientation[6] = {0, 0, -1, 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, s.listenerGain);
    s.Check("setting up the listener");
    Log::Info("Audio: OpenAL output '" + s.deviceName + "' is open (" + std::to_string(s.maxVoices) +
              " voices)");
    return true;
}

void OpenALBackend::Close() {
    impl->Release();
}

size_t OpenALBackend::MaxVoices() const {
    return impl->maxVoices;
}

VoiceId OpenALBackend::CreateVoice() {
    Impl& s = *impl;
    if (!s.Bind()) return 0;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR || source == 0) {
        // Running out is normal at a busy moment; Audio's budget decides who is heard.
        if (!s.reportedFull) {
            s.reportedFull = true;
            Log::Info("Audio: OpenAL has no source left for another voice (" +
                      std::to_string(s.voices.size()) + " in use)");
        }
        return 0;
    }
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
#if !defined(__EMSCRIPTEN__)
    // The browser's OpenAL refuses a maximum above 1 and does not clamp to it anyway.
    alSourcef(source, AL_MAX_GAIN, MaxSourceGain);
#endif
    s.Check("setting up a voice");
    VoiceId id = s.next++;
    Impl::Voice& v = s.voices[id];
    v.source = source;
    s.Place(v);
    return id;
}

void OpenALBackend::DestroyVoice(VoiceId voice) {
    Impl& s = *impl;
    auto it = s.voices.find(voice);
    if (it == s.voices.end()) return;
    if (s.Bind()) {
        s.CloseStream(it->second);
        alSourceStop(it->second.source);
        alDeleteSources(1, &it->second.source);
        s.Check("deleting a voice");
    }
    s.voices.erase(it);
}

void OpenALBackend::SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) {
    Impl& s = *impl;
    Impl::Voice* v = s.Find(voice);
    if (!v || !s.Bind()) return;
    s.CloseStream(*v);
    alSourceStop(v->source);
    alSourcei(v->source, AL_BUFFER, 0);
    v->running = false;
    v->loaded = Direction::None;
    v->state = VoiceState::Stopped;
    v->held = 0;
    v->clip = std::move(clip);
    s.Check("changing a clip");
    s.Purge();
    // A stream goes round by refilling its queue; OpenAL's own looping would repeat the queue.
    alSourcei(v->source, AL_LOOPING, v->loop && !(v->clip && v->clip->Streamed()) ? AL_TRUE : AL_FALSE);
    if (v->clip && v->clip->Streamed()) {
        s.OpenStream(*v);
        return;
    }
    // Upload now rather than at the first play, which is when a stall would be heard.
    if (v->clip && !s.lost) s.BufferFor(v->clip, Direction::Forward);
}

void OpenALBackend::SetGain(VoiceId voice, float gain) {
    Impl& s = *impl;
    Impl::Voice* v = s.Find(voice);
    if (!v || !s.Bind()) return;
    v->gain = std::max(0.0f, Finite(gain, 0.0f));
    s.Place(*v);
}

void OpenALBackend::SetPitch(VoiceId voice, float pitch) {
    Impl& s = *impl;
    Impl::Voice* v = s.Find(voice);
    if (!v || !s.Bind() || std::isnan(pitch)) return;
    v->pitch = pitch;
    if (v->running && pitch != 0) alSourcef(v->source, AL_PITCH, std::fabs(pitch));
    s.Check("setting a pitch");
    s.Drive(*v);
}

void OpenALBackend::SetLoop(VoiceId voice, bool loop) {
    Impl& s = *impl;
    Impl::Voice* v = s.Find(voice);
    if (!v || !s.Bind()) return;
    v->loop = loop;
    alSourcei(v->source, AL_LOOPING, loop && !(v->clip && v->clip->Streamed()) ? AL_TRUE : AL_FALSE);
    // A stream that had run to its end may go round again now.
    if (v->stream && loop) v->stream->ended = v->stream->decoder == nullptr || v->stream->decoder->Failed();
    s.Check("setting a loop");
}

void OpenALBackend::SetSpatial(VoiceId voice, float blend, Vec3 position) {
    Impl& s = *impl;
    Impl::Voice* v = s.Find(voice);
    if (!v || !s.Bind()) return;
    v->blend = blend;
    v->position = position;
    s.Place(*v);
}

void OpenALBackend::SetState(VoiceId voice, VoiceState state) {
    Impl& s = *impl;
    Impl::Voice* v = s.Find(voice);
    if (!v || !s.Bind()) return;
    s.Settle(*v);
    switch (state) {
        case VoiceState::Stopped:
            v->state = VoiceState::Stopped;
            v->held = 0;
            break;
        case VoiceState::Paused:
            if (v->state == VoiceState::Playing) v->state = VoiceState::Paused;
            break;
        case VoiceState::Playing: {
            const double length = LengthOf(v->clip);
            if (length <= 0) return;
            if (v->state == VoiceState::Stopped && v->pitch < 0 && v->held <= 0) v->held = length;
            v->state = VoiceState::Playing;
            break;
        }
    }
    s.Drive(*v);
}

void OpenALBackend::SetTime(VoiceId voice, double seconds) {
    Impl& s = *impl;
    Impl::Voice* v = s.Find(voice);
    if (!v || !s.Bind()) return;
    const double t = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, LengthOf(v->clip));
    s.Settle(*v);
    if (v->running && Impl::Streaming(*v)) {
        // A stream is moved by filling its queue afresh from there.
        ALint st = AL_STOPPED;
        alGetSourcei(v->source, AL_SOURCE_STATE, &st);
        if (s.Restart(*v, t)) {
            alSourcePlay(v->source);
            if (st == AL_PAUSED) alSourcePause(v->source);
            v->lastKnown = t;
        } else {
            v->running = false;
            v->state = VoiceState::Stopped;
            v->held = 0;
        }
        s.Check("setting a play position");
    } else if (v->running) {
        alSourcei(v->source, AL_SAMPLE_OFFSET, Impl::OffsetFor(*v, t, v->loaded));
        v->lastKnown = t;
        s.Check("setting a play position");
    } else {
        v->held = t;
    }
}

double OpenALBackend::Time(VoiceId voice) const {
    Impl& s = *impl;
    Impl::Voice* v = s.Find(voice);
    if (!v) return 0.0;
    if (!s.Bind()) return v->held;
    return s.Position(*v);
}

VoiceState OpenALBackend::State(VoiceId voice) const {
    Impl& s = *impl;
    Impl::Voice* v = s.Find(voice);
    if (!v) return VoiceState::Stopped;
    if (s.Bind()) s.Settle(*v);
    return v->state;
}

void OpenALBackend::SetListenerGain(float gain) {
    Impl& s = *impl;
    s.listenerGain = std::max(0.0f, Finite(gain, s.listenerGain));
    if (!s.Bind()) return;
    alListenerf(AL_GAIN, s.listenerGain);
    s.Check("setting the listener gain");
}

void OpenALBackend::SetListener(Vec3 position, Vec3 forward, Vec3 up) {
    Impl& s = *impl;
    Vec3 f = forward.Normalized();
    Vec3 r = Vec3::Cross(up, f).Normalized();
    s.listenerPosition = position;
    // A degenerate pose (no forward, or up along it) keeps the last good facing.
    if (!(f == Vec3()) && !(r == Vec3())) {
        s.listenerForward = f;
        s.listenerRight = r;
        s.listenerUp = Vec3::Cross(f, r);
    }
    if (!s.Bind()) return;
    for (auto& [id, v] : s.voices)
        if (v.blend > 0) s.Place(v);
}

void OpenALBackend::Step(float unscaledDelta) {
    Impl& s = *impl;
    if (!s.Bind()) return;
    if (!s.lost && !s.Connected()) s.Lose("the output device was disconnected");
    if (!s.lost) {
        for (auto& [id, v] : s.voices) {
            s.Settle(v);
            if (v.running) v.lastKnown = s.SourcePosition(v);
        }
        return;
    }
    // Without a device the voices keep time on the frame clock, as the virtual backend's do.
    if (!(unscaledDelta > 0)) return;
    for (auto& [id, v] : s.voices) {
        if (v.state != VoiceState::Playing) continue;
        const double length = LengthOf(v.clip);
        v.held += static_cast<double>(unscaledDelta) * v.pitch;
        const bool ranOut = v.pitch >= 0 ? v.held >= length : v.held <= 0;
        if (!ranOut) continue;
        if (v.loop && length > 0) {
            v.held = std::fmod(v.held, length);
            if (v.held < 0) v.held += length;
        } else {
            v.state = VoiceState::Stopped;
            v.held = 0;
        }
    }
}

bool OpenALBackend::IsOpen() const {
    return impl->context != nullptr;
}

const std::string& OpenALBackend::DeviceName() const {
    return impl->deviceName;
}

bool OpenALBackend::DeviceLost() const {
    return impl->lost;
}

void OpenALBackend::LoseDevice(const std::string& reason) {
    impl->Lose(reason);
}

// ---- reports -----------------------------------------------------------------------

std::optional<OpenALBackend::SourceReport> OpenALBackend::Report(VoiceId voice) const {
    Impl& s = *impl;
    Impl::Voice* v = s.Find(voice);
    if (!v || !s.Bind()) return std::nullopt;
    SourceReport r;
    ALint looping = 0, relative = 0, st = AL_STOPPED;
    alGetSourcef(v->source, AL_GAIN, &r.gain);
    alGetSourcef(v->source, AL_PITCH, &r.pitch);
    alGetSourcei(v->source, AL_LOOPING, &looping);
    alGetSourcei(v->source, AL_SOURCE_RELATIVE, &relative);
    alGetSource3f(v->source, AL_POSITION, &r.position.x, &r.position.y, &r.position.z);
    alGetSourcei(v->source, AL_SOURCE_STATE, &st);
    s.Check("reading a voice back");
    r.looping = looping == AL_TRUE;
    r.relative = relative == AL_TRUE;
    r.backward = v->loaded == Direction::Backward;
    r.sounding = st == AL_PLAYING;
    r.held = st == AL_PAUSED;
    if (v->stream) {
        ALint queued = 0;
        alGetSourcei(v->source, AL_BUFFERS_QUEUED, &queued);
        r.queuedBuffers = static_cast<size_t>(std::max(0, queued));
        r.streamed = true;
    }
    return r;
}

float OpenALBackend::DeviceListenerGain() const {
    Impl& s = *impl;
    if (!s.Bind()) return 0.0f;
    ALfloat gain = 0;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

size_t OpenALBackend::StreamBuffers() {
    return StreamBufferCount;
}

size_t OpenALBackend::CachedBuffers() const {
    size_t n = 0;
    for (const auto& [key, b] : impl->buffers) n += (b.forward ? 1 : 0) + (b.backward ? 1 : 0);
    return n;
}

// ---- registration ------------------------------------------------------------------

namespace {
const AudioBackendRegistration registration("openal", [] {
    return std::unique_ptr<AudioBackend>(std::make_unique<OpenALBackend>());
});
}  // namespace

}  // namespace Engine
