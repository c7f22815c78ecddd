// The OpenAL Soft backend: the AudioBackend (AudioBackend.h) that makes real sound, one OpenAL
// source per voice and one buffer per clip, registered as "openal" for Audio::UseBackend.
//
//   - A streamed clip (Ogg Vorbis music) has no buffer of its own: its voice decodes the file into a
//     few buffers queued on the source and refills them each step, so a long track costs no more
//     memory than a short one. Streams play forwards only; a negative pitch plays them forwards.
//
//   - Open fails without a sound device (no sound card, a device name nobody has); Audio then runs
//     silent on the virtual backend and logs it once. ALSOFT_DRIVERS=null gives a "No Output"
//     device that plays in real time without a sound card, for CI.
//   - OpenAL knows neither a held nor a backward pitch: a pitch of 0 pauses the source while the
//     voice stays Playing, and a negative pitch plays a reversed copy of the clip's buffer.
//   - Spatial voices are placed by hand in the listener's frame: the gain falls off as 1/distance
//     beyond 1 unit (inverse distance, clamped, as game engines default to) and the direction leans
//     from straight ahead towards the source's as the blend goes from 0 to 1. OpenAL's own distance
//     model is off, so what a voice is heard at is its gain times that fall-off, nothing hidden.
//   - A device that goes away mid-run (unplugged, sound server gone) is logged once; its voices
//     then keep time on the frame clock like the virtual backend's, so game code that waits for a
//     clip to end still sees it end.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/audio/AudioBackend.h"

namespace Engine {

class OpenALBackend : public AudioBackend {
public:
    // `device` names an OpenAL output device; empty opens the system's default one.
    explicit OpenALBackend(std::string device = {});
    ~OpenALBackend() override;
    OpenALBackend(const OpenALBackend&) = delete;
    OpenALBackend& operator=(const OpenALBackend&) = delete;

    std::string Name() const override { return "openal"; }
    bool Open(std::string& error) override;
    void Close() override;
    size_t MaxVoices() const override;

    VoiceId CreateVoice() override;
    void DestroyVoice(VoiceId voice) override;
    void SetClip(VoiceId voice, std::shared_ptr<const AudioClip> clip) override;
    void SetGain(VoiceId voice, float gain) override;
    void SetPitch(VoiceId voice, float pitch) override;
    void SetLoop(VoiceId voice, bool loop) override;
    void SetSpatial(VoiceId voice, float blend, Vec3 position) override;
    void SetState(VoiceId voice, VoiceState state) override;
    void SetTime(VoiceId voice, double seconds) override;
    double Time(VoiceId voice) const override;
    VoiceState State(VoiceId voice) const override;
    void SetListenerGain(float gain) override;
    void SetListener(Vec3 position, Vec3 forward, Vec3 up) override;
    void Step(float unscaledDelta) override;

    bool IsOpen() const;
    // The output device's own name; empty while closed.
    const std::string& DeviceName() const;
    bool DeviceLost() const;
    // What the per-frame connection check does when the device is gone; callable by tests to play
    // out an unplugged device. Logged once; later calls do nothing.
    void LoseDevice(const std::string& reason);

    // A voice as OpenAL holds it, read back from the library (tests, developer tools).
    struct SourceReport {
        float gain = 0;   // the voice's gain times its distance fall-off
        float pitch = 0;  // always positive: the size of the voice's pitch
        bool looping = false;
        bool relative = false;  // placed in the listener's frame
        Vec3 position;          // in the listener's frame: +x right, +y up, -z ahead
        bool backward = false;  // the reversed buffer is on the source
        bool sounding = false;  // the source is playing
        bool held = false;      // the source is paused
        bool streamed = false;  // the clip plays from a queue refilled from its file
        size_t queuedBuffers = 0;
    };
    // At most this many buffers are queued for a streamed voice, whatever its clip's length.
    static size_t StreamBuffers();
    // Empty for an unknown voice or a closed device.
    std::optional<SourceReport> Report(VoiceId voice) const;
    // The listener gain OpenAL holds; 0 while closed.
    float DeviceListenerGain() const;
    // Buffers made for clips and still kept (a reversed copy counts as one more).
    size_t CachedBuffers() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace Engine
