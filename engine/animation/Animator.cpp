/*
 * Plays clips and parameter bindings onto object properties. Setters only store floats and
 * triggers; once a frame AfterFrame hands the frame's delta to Evaluate, which records rest
 * values, turns set triggers into clip starts, advances and samples the clips, and writes the
 * bindings last. A property driven by both a clip and a binding therefore ends up with the
 * binding's value. Playback state sits in clipStates and bindingStates, matched by index to the
 * public clips and bindings lists, so reordering those lists at run time hands state to a
 * different entry.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/scene/Object.h"
#include "engine/time/Time.h"

namespace Engine {

// The strings are the keys used in scene data, so renaming one breaks existing scenes even though
// the code still compiles.
void AnimatorBinding::Fields(RecordFields<AnimatorBinding>& f) {
    f.Field("parameter", &AnimatorBinding::parameter);
    f.Field("target", &AnimatorBinding::target);
    f.Field("property", &AnimatorBinding::property);
    f.Field("scale", &AnimatorBinding::scale);
    f.Field("offset", &AnimatorBinding::offset);
    f.Field("relative", &AnimatorBinding::relative);
}

void AnimationTrack::Fields(RecordFields<AnimationTrack>& f) {
    f.Field("target", &AnimationTrack::target);
    f.Field("property", &AnimationTrack::property);
    f.Field("curve", &AnimationTrack::curve);
}

void AnimationClip::Fields(RecordFields<AnimationClip>& f) {
    f.Field("name", &AnimationClip::name);
    f.Field("trigger", &AnimationClip::trigger);
    f.Field("loop", &AnimationClip::loop);
    f.Field("playOnStart", &AnimationClip::playOnStart);
    f.Field("length", &AnimationClip::length);
    f.Field("speedParameter", &AnimationClip::speedParameter);
    f.Field("offsetParameter", &AnimationClip::offsetParameter);
    f.Field("tracks", &AnimationClip::tracks);
}

// Tracks whose curves end at 0.5 and 2 give 2. The maximum starts from 0, so the result is never
// negative, even with no tracks or with keys at negative times only.
float AnimationClip::Length() const {
    if (length > 0) return length;
    float end = 0;
    for (const AnimationTrack& t : tracks) end = std::max(end, t.curve.EndTime());
    return end;
}

static Registration<Animator> animatorType("Animator", [](auto& t) {
    t.Field("speed", &Animator::speed);
    t.Field("unscaledTime", &Animator::unscaledTime);
    t.Field("bindings", &Animator::bindings);
    t.Field("clips", &Animator::clips);
    t.Op("SetTrigger", &Animator::SetTrigger);
    t.Op("ResetTrigger", &Animator::ResetTrigger);
    t.Op("Play", &Animator::Play);
    t.Op("Stop", &Animator::Stop);
    t.Op("StopAll", &Animator::StopAll);
    t.Op("SetSpeed", &Animator::SetSpeed);
});

namespace {

float NonNegative(float v) {
    return v > 0 ? v : 0.0f;
}  // not-a-number fails the test too

}  // namespace

void Animator::SetFloat(const std::string& name, float value) {
    // A refused value leaves the parameter at its previous value.
    if (!std::isfinite(value)) {
        Log::Error("Animator on '" + Name() + "': parameter '" + name +
                   "' refused a value that is not a finite number");
        return;
    }
    floats[name] = value;
}

float Animator::GetFloat(const std::string& name) const {
    auto it = floats.find(name);
    return it == floats.end() ? 0.0f : it->second;
}

void Animator::SetTrigger(const std::string& name) {
    // Triggers form a set: setting one twice before the next Evaluate starts its clips once.
    triggers.insert(name);
}
void Animator::ResetTrigger(const std::string& name) {
    triggers.erase(name);
}
bool Animator::IsTriggerSet(const std::string& name) const {
    return triggers.count(name) > 0;
}

// With duplicate names the first clip wins; a later one can start only by its trigger or
// playOnStart.
int Animator::FindClip(const std::string& clipName) const {
    for (size_t i = 0; i < clips.size(); i++)
        if (clips[i].name == clipName) return static_cast<int>(i);
    return -1;
}

// The caller must pass an index below clips.size().
void Animator::Start(size_t clip) {
    // The state list only ever grows, so it can be longer than clips; loops over it check both
    // sizes.
    if (clipStates.size() < clips.size()) clipStates.resize(clips.size());
    clipStates[clip] = {true, true, 0.0f};
}

void Animator::Play(const std::string& clipName) {
    int i = FindClip(clipName);
    if (i < 0) {
        Log::Error("Animator on '" + Name() + "': no clip named '" + clipName + "'");
        return;
    }
    Start(static_cast<size_t>(i));
}

// A missing state entry means the clip was never started. The time is not kept for resuming,
// because Start sets it back to 0.
void Animator::Stop(const std::string& clipName) {
    int i = FindClip(clipName);
    if (i >= 0 && static_cast<size_t>(i) < clipStates.size())
        clipStates[static_cast<size_t>(i)].playing = false;
}

void Animator::StopAll() {
    for (ClipState& s : clipStates) s.playing = false;
}

bool Animator::IsPlaying(const std::string& clipName) const {
    int i = FindClip(clipName);
    return i >= 0 && static_cast<size_t>(i) < clipStates.size() && clipStates[static_cast<size_t>(i)].playing;
}

bool Animator::IsPlaying() const {
    for (size_t i = 0; i < clipStates.size() && i < clips.size(); i++)
        if (clipStates[i].playing) return true;
    return false;
}

float Animator::ClipTime(const std::string& clipName) const {
    int i = FindClip(clipName);
    if (i < 0 || static_cast<size_t>(i) >= clipStates.size()) return 0.0f;
    const ClipState& s = clipStates[static_cast<size_t>(i)];
    return s.playing ? s.time : 0.0f;
}

// Tells a target that was never set (use our own object) from one that was set but no longer
// exists (null, which callers skip).
Object* Animator::TargetOf(const Ref<Object>& target) {
    if (!target.WasSet()) return &GetObject();
    return target.Get();
}

void Animator::Apply(const AnimatedProperty& property, Object& target, float value) {
    if (property.Set(target, value)) return;
    // Said once per property and object: a broken binding would otherwise fill the log every frame.
    std::string key = property.Name() + "@" + target.Name();
    // The key is built from names, so two objects with the same name share one report.
    if (warned.insert(key).second)
        Log::Error("Animator on '" + Name() + "': cannot drive '" + property.Name() + "' on '" +
                   target.Name() + "' (unknown property, or the object lacks its component)");
}

// A delta of 0 still writes every pose and binding, without moving the clips on.
void Animator::Evaluate(float deltaSeconds) {
    if (clipStates.size() < clips.size()) clipStates.resize(clips.size());
    if (bindingStates.size() < bindings.size()) bindingStates.resize(bindings.size());

    // Rest values first, before any clip or binding of this pass has written the property.
    for (size_t i = 0; i < bindings.size(); i++) {
        const AnimatorBinding& b = bindings[i];
        BindingState& s = bindingStates[i];
        if (!b.relative) continue;
        Object* target = TargetOf(b.target);
        if (!target) continue;
        // Rest is read once per target. Reading it again would include our own last write: with
        // rest 10 and a binding value of 5, the property would go 15, 20, 25 instead of staying at
        // 15.
        if (s.hasRest && s.restOf.Get() == target) continue;
        float rest = 0;
        // When the property can't be read hasRest stays false, so the next pass tries again.
        s.hasRest = b.property.Get(*target, rest);
        s.rest = rest;
        s.restOf.Reset(target);
    }

    // Triggers are cleared only after every clip was checked, so several clips listening to one
    // trigger all start together.
    std::vector<std::string> consumed;
    for (size_t i = 0; i < clips.size(); i++) {
        const std::string& trigger = clips[i].trigger;
        if (trigger.empty() || !IsTriggerSet(trigger)) continue;
        Start(i);
        consumed.push_back(trigger);
    }
    for (const std::string& t : consumed) triggers.erase(t);

    float step = NonNegative(deltaSeconds) * NonNegative(speed);
    for (size_t i = 0; i < clips.size(); i++) {
        ClipState& s = clipStates[i];
        if (!s.playing) continue;
        const AnimationClip& clip = clips[i];
        float rate = clip.speedParameter.empty() ? 1.0f : NonNegative(GetFloat(clip.speedParameter));
        // A clip started since the last pass skips this step, so its first pose is the one at time
        // 0.
        if (!s.fresh) s.time += step * rate;
        s.fresh = false;

        float length = clip.Length();
        // An offset parameter of 0.25 on a 2 second clip shifts the sample by 0.5 seconds.
        float shift = clip.offsetParameter.empty() ? 0.0f : GetFloat(clip.offsetParameter) * length;
        bool finished = false;
        float sample;
        if (clip.loop) {
            // fmod by a zero length would give not-a-number, hence the separate branch.
            if (length > 0) {
                s.time = std::fmod(s.time, length);
                sample = std::fmod(s.time + shift, length);
                // fmod keeps the sign of its input: with length 2, time 0.2 and shift -0.5 it
                // gives -0.3, which wraps to 1.7.
                if (sample < 0) sample += length;
            } else {
                s.time = 0;
                sample = 0;
            }
        } else {
            // A clip of length 0 finishes on its first pass, after its tracks have been written
            // once.
            if (s.time >= length) {
                s.time = length;
                finished = true;
            }
            // The shift moves only the sample, not s.time, so it doesn't change when the clip
            // ends.
            sample = std::clamp(s.time + shift, 0.0f, length);
        }
        for (const AnimationTrack& track : clip.tracks)
            if (Object* target = TargetOf(track.target))
                Apply(track.property, *target, track.curve.Evaluate(sample));
        // Cleared after the tracks are written, so the final pose is applied on the pass that ends
        // the clip.
        if (finished) s.playing = false;
    }

    for (size_t i = 0; i < bindings.size(); i++) {
        const AnimatorBinding& b = bindings[i];
        Object* target = TargetOf(b.target);
        if (!target) continue;
        // Parameter 0.5 with scale -8 and offset 0 gives -4; a relative binding with rest 10 then
        // writes 6.
        float value = GetFloat(b.parameter) * b.scale + b.offset;
        if (b.relative) value += bindingStates[i].rest;
        Apply(b.property, *target, value);
    }
}

void Animator::BeforeFirstFrame() {
    for (size_t i = 0; i < clips.size(); i++)
        if (clips[i].playOnStart) Start(i);
}

void Animator::AfterFrame() {
    Evaluate(unscaledTime ? Time::UnscaledDeltaTime() : Time::DeltaTime());
}

}  // namespace Engine
