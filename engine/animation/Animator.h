// Animator: drives properties of an object tree from named parameters and from clips.
//
//   - Parameters: floats (SetFloat/GetFloat; an unset name reads 0) and triggers
//     (SetTrigger). A trigger stays set until a clip that listens to it starts, or until
//     ResetTrigger; a trigger no clip listens to simply stays set.
//   - Bindings map a float parameter straight onto a property, every frame:
//       value = parameter * scale + offset, added to the property's rest value when
//       `relative` (the value the target had when the animator first drove it).
//     {"parameter": "Steer", "target": "@body", "property": "localEulerAngles.z", "scale": -8}
//   - Clips key absolute values over time, one Curve per track, keyed in seconds. A clip
//     starts from its beginning when its trigger is set (again: restarts), by Play(name),
//     or before the first frame when `playOnStart`. It runs at `speed` (times its
//     `speedParameter`, when named), holds its last pose when it ends, or wraps when
//     `loop`. On the frame a clip starts it shows its pose at time 0.
//     {"name": "FadeOut", "trigger": "In", "tracks": [{"target": "@fade",
//      "property": "OpacityGroup.alpha", "curve": [{"t": 0, "v": 0}, {"t": 0.5, "v": 1}]}]}
//   - A track or binding without a target drives the animator's own object; one whose
//     target was destroyed is skipped.
//   - Everything is applied after the frame's OnFrame work, sequences and scheduled calls
//     (the animator's AfterFrame), so values set in OnFrame show the same frame. A disabled
//     or hidden animator holds still and keeps its clips' places.
//   - Negative or not-a-number speeds count as 0; non-finite parameter values are refused.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/animation/AnimatedProperty.h"
#include "engine/animation/Curve.h"
#include "engine/scene/Component.h"
#include "engine/scene/Registry.h"

namespace Engine {

struct AnimatorBinding {
    std::string parameter;
    Ref<Object> target;  // unset: the animator's own object
    AnimatedProperty property;
    float scale = 1;
    float offset = 0;
    bool relative = true;

    static void Fields(RecordFields<AnimatorBinding>& f);
};

struct AnimationTrack {
    Ref<Object> target;  // unset: the animator's own object
    AnimatedProperty property;
    Curve curve;

    static void Fields(RecordFields<AnimationTrack>& f);
};

struct AnimationClip {
    std::string name;
    std::string trigger;  // empty: started only by Play or playOnStart
    bool loop = false;
    bool playOnStart = false;
    float length = 0;             // seconds; 0 or less: the last key of its tracks
    std::string speedParameter;   // a float parameter multiplying the playback rate
    std::string offsetParameter;  // a float parameter shifting the clip by that fraction of its length
    std::vector<AnimationTrack> tracks;

    float Length() const;

    static void Fields(RecordFields<AnimationClip>& f);
};

class Animator : public Component {
public:
    float speed = 1;
    bool unscaledTime = false;  // run on real frame time (fades while the game is paused)
    std::vector<AnimatorBinding> bindings;
    std::vector<AnimationClip> clips;

    float Speed() const { return speed; }
    void SetSpeed(float s) { speed = s; }

    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool IsTriggerSet(const std::string& name) const;

    // Starts (or restarts) the named clip; unknown names are logged.
    void Play(const std::string& clipName);
    // Ends the clip where it is: its properties keep their current values.
    void Stop(const std::string& clipName);
    void StopAll();
    bool IsPlaying(const std::string& clipName) const;
    bool IsPlaying() const;
    // Seconds into the clip; 0 when it is not playing or unknown.
    float ClipTime(const std::string& clipName) const;

    // Advances the clips by `deltaSeconds` (before the speeds apply) and writes every
    // binding and track. The frame calls this itself; tools and previews may call it directly.
    void Evaluate(float deltaSeconds);

    void BeforeFirstFrame() override;
    void AfterFrame() override;

private:
    struct ClipState {
        bool playing = false;
        bool fresh = false;  // started since the last evaluation: show time 0 first
        float time = 0;
    };
    struct BindingState {
        bool hasRest = false;
        float rest = 0;
        Ref<Object> restOf;
    };

    int FindClip(const std::string& clipName) const;
    void Start(size_t clip);
    Object* TargetOf(const Ref<Object>& target);
    void Apply(const AnimatedProperty& property, Object& target, float value);

    std::unordered_map<std::string, float> floats;
    std::unordered_set<std::string> triggers;
    std::vector<ClipState> clipStates;
    std::vector<BindingState> bindingStates;
    std::unordered_set<std::string> warned;
};

}  // namespace Engine
